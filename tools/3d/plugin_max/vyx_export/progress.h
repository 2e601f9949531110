// The modeless progress window of the lighting steps: a bar over the objects, the remaining
// time, fourteen information lines and an "Interrupt" button that the caller polls.
#ifndef VX_VYX_EXPORT_PROGRESS_H
#define VX_VYX_EXPORT_PROGRESS_H

#include <string>

#include "export_options.h"
#include "host/sdk.h"

class CProgressBar : public IProgress
{
public:
	static constexpr int LineCount = 14;

	CProgressBar() = default;

	void initProgressBar(VXMISC::uint32 totalSteps, Interface& ip);
	void uninitProgressBar();
	void updateProgressBar(VXMISC::sint32 step);
	bool isInterrupted() const { return _Interrupted; }
	void setLine(VXMISC::sint32 line, const std::string& text) override;
	void update() override;

	HWND getWindow() const { return _Window; }
	// The time line for a progress reached after elapsed seconds.
	static std::string remainingTimeText(double elapsedSeconds, float progress);

	bool _Interrupted = false;
	float _Progress = 0.f;
	double _StartTime = 0;
	VXMISC::uint32 _Total = 0;
	std::string _Lines[LineCount];
	HWND _Window = nullptr;
};

INT_PTR ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
