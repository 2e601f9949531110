// The progress window: its messages are taken one at a time by update, never waited for.
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "resource.h"
#include "ui/host_controls.h"
#include "ui/model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{

// Both readings that make up the elapsed time, the start in initProgressBar and the one in the
// dialog procedure, come from this performance clock, so their difference is in seconds.
double nowSeconds()
{
	return CTime::ticksToSeconds(CTime::getPerformanceTicks());
}

} // namespace

// The progress is a divisor and must not be 0; the WM_PAINT branch calls this after testing for a
// value above 0. With 30 s elapsed at 0.25, 30 x 0.75 / 0.25 leaves 90 s, shown as 00 h 01 m 30 s.
std::string CProgressBar::remainingTimeText(double elapsedSeconds, float progress)
{
	// What is left at the pace so far: elapsed x (1 - p) / p.
	const double left = elapsedSeconds * (1.0 - double(progress)) / double(progress);
	// A progress above 1 makes the rest negative and shows 0. The upper bound is the largest
	// uint32, because converting a larger double would be undefined.
	const uint32 seconds = left > 0 ? uint32(std::min(left, 4294967295.0)) : 0;
	char text[64];
	std::snprintf(text, sizeof(text), "Time remaining : %02u h %02u m %02u s", seconds / 3600, (seconds / 60) % 60,
	              seconds % 60);
	return text;
}

// CreateDialogParamA sends WM_INITDIALOG before it returns, so the start time and total are set
// first. The window keeps a pointer to this object, which must therefore outlive it.
void CProgressBar::initProgressBar(uint32 totalSteps, Interface&)
{
	_StartTime = nowSeconds();
	_Total = totalSteps;
	_Window = CreateDialogParamA(VXUI::findModule("vyx_export"), MAKEINTRESOURCE(IDD_CALCULATING), nullptr,
	                             ProgressDlgProc, LPARAM(this));
}

// DestroyWindow runs the WM_DESTROY branch at once, which sets _Interrupted; the flag then stays
// set until the next WM_INITDIALOG clears it.
void CProgressBar::uninitProgressBar()
{
	if (_Window)
		DestroyWindow(_Window);
	_Window = nullptr;
}

void CProgressBar::updateProgressBar(sint32 step)
{
	// No steps to make: the bar stays at 0.
	_Progress = _Total ? float(double(step) / double(_Total)) : 0.f;
	update();
}

void CProgressBar::setLine(sint32 line, const std::string& text)
{
	vxassert(line >= 0 && line < LineCount);
	if (line >= 0 && line < LineCount)
		_Lines[line] = text;
}

void CProgressBar::update()
{
	MSG msg;
	// At most one message is taken per call, so repaints and clicks on the button advance at the
	// rate at which the caller calls in.
	if (_Window && PeekMessageA(&msg, _Window, 0, 0, PM_REMOVE) && IsDialogMessageA(_Window, &msg))
	{
		TranslateMessage(&msg);
		DispatchMessageA(&msg);
	}
}

INT_PTR ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
	const double now = nowSeconds();
	// The user data is null until WM_INITDIALOG stores the object, hence the tests of bar in the
	// other branches.
	auto* bar = reinterpret_cast<CProgressBar*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
	switch (message)
	{
		case WM_INITDIALOG:
			bar = reinterpret_cast<CProgressBar*>(lParam);
			SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
			CenterWindow(dialog, theCVyxExport._Ip ? theCVyxExport._Ip->GetMAXHWnd() : nullptr);
			ShowWindow(dialog, SW_SHOWNORMAL);
			if (bar)
			{
				bar->_Progress = 0.f;
				bar->_Interrupted = false;
			}
			return TRUE;
		case WM_PAINT:
		{
			if (!bar)
				return TRUE;
			SendDlgItemMessageA(dialog, IDC_PROGRESS1, PBM_SETPOS, WPARAM(int(bar->_Progress * 100.f)), 0);
			if (bar->_Progress > 0.f)
			{
				const std::string text = bar->_Interrupted
				                             ? "INTERRUPTED - Finishing current object..."
				                             : CProgressBar::remainingTimeText(now - bar->_StartTime, bar->_Progress);
				SetDlgItemTextA(dialog, IDC_STATICTIMELEFT, text.c_str());
				SendMessageA(GetDlgItem(dialog, IDC_BUTTONCANCEL), WM_PAINT, 0, 0);
			}
			std::string all;
			for (const std::string& line : bar->_Lines)
				all += line + "\n";
			SetDlgItemTextA(dialog, IDC_STATICINFO, all.c_str());
			return TRUE;
		}
		case WM_COMMAND:
			// The click only raises a flag; the work goes on until the caller asks isInterrupted.
			if (bar && LOWORD(wParam) == IDC_BUTTONCANCEL && HIWORD(wParam) == BN_CLICKED)
				bar->_Interrupted = true;
			return TRUE;
		case WM_DESTROY:
			if (bar)
				bar->_Interrupted = true;
			return TRUE;
		default:
			return FALSE;
	}
}
