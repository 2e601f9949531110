/*
 * Maps progress values from nested steps into one overall range. Each step reports its start,
 * pushes its sub-range onto a stack for as long as it lives and pops it in the destructor, so
 * steps on one callback must end in reverse order of their creation.
 */
#include "vyx/misc/progress_callback.h"

#include "vyx/misc/debug.h"

namespace VXMISC
{

IProgressCallback::IProgressCallback()
{
	_CropedValues.push_back(std::make_pair(0.f, 1.f));
}

IProgressCallback::~IProgressCallback() = default;

void IProgressCallback::progress(float /* progressValue */) {}

float IProgressCallback::getCropedValue(float value) const
{
	vxassert(_CropedValues.size ()>0);
	if (_CropedValues.empty())
		return value;
	const std::pair<float, float>& top = _CropedValues.back();
	return top.first + (top.second - top.first) * value;
}

// Both bounds are scaled by the current top before they are stored, so entries are absolute: 0 to
// 0.5 pushed inside 0.5 to 1 is kept as 0.5 to 0.75.
void IProgressCallback::pushCropedValues(float min, float max)
{
	vxassert(_CropedValues.size ()>0);
	_CropedValues.push_back(std::make_pair(getCropedValue(min), getCropedValue(max)));
}

void IProgressCallback::popCropedValues()
{
	vxassert(_CropedValues.size ()>1);
	// The whole range stays even when the assertion is ignored.
	if (_CropedValues.size() > 1)
		_CropedValues.pop_back();
}

CProgressStep::CProgressStep(IProgressCallback* progress, float begin, float end) : _Progress(progress)
{
	if (_Progress == nullptr)
		return;
	// Must come before the push; afterwards begin would be scaled by the step's own range.
	_Progress->progress(_Progress->getCropedValue(begin));
	_Progress->pushCropedValues(begin, end);
}

CProgressStep::~CProgressStep()
{
	if (_Progress != nullptr)
		_Progress->popCropedValues();
}

} // namespace VXMISC
