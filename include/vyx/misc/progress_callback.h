// Progress of long operations, as a fraction of the whole, with nested cropped ranges.
#ifndef VX_PROGRESS_CALLBACK_H
#define VX_PROGRESS_CALLBACK_H

#include <string>
#include <utility>
#include <vector>

namespace VXMISC
{

class IProgressCallback
{
public:
	IProgressCallback();
	virtual ~IProgressCallback();

	// A derived class shows the value; callers inside a cropped range pass getCropedValue(fraction).
	virtual void progress(float progressValue);

	// Maps a fraction of the current step into the whole range.
	float getCropedValue(float value) const;

	// Narrows the current range to its part from min to max.
	void pushCropedValues(float min, float max);

	// Returns to the enclosing range; the whole range is never removed.
	void popCropedValues();

	// Free text for derived classes and their callers.
	std::string DisplayText;

private:
	std::vector<std::pair<float, float>> _CropedValues;
};

// One step of a long operation: shows where the step starts, then narrows the callback's range to
// the step until the scope ends. Nothing happens without a callback.
class CProgressStep
{
public:
	CProgressStep(IProgressCallback* progress, float begin, float end);
	~CProgressStep();
	CProgressStep(const CProgressStep&) = delete;
	CProgressStep& operator=(const CProgressStep&) = delete;

private:
	IProgressCallback* _Progress;
};

} // namespace VXMISC

#endif
