/*
 * Edits the scene's global wind power through a slider of 1000 steps and a two-decimal text.
 * Dragging sends each position to the viewer at once and rewrites only the text. Letting go sends
 * the final position and then refreshes both controls from the power the viewer holds, so the
 * viewer's value wins over the slider's.
 */
#include "global_wind_dlg.h"

#include <algorithm>
#include <cstdio>

#include "main_frame.h"

namespace VXMI
{

namespace
{
constexpr int IdWindSlider = 1341, IdWindText = 1342;
} // namespace

BEGIN_MESSAGE_MAP(CGlobalWindDlg, CToolWindow)
ON_WM_HSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, IdWindSlider, &CGlobalWindDlg::OnReleasedCapture)
END_MESSAGE_MAP()

CGlobalWindDlg::CGlobalWindDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1117, 32883, "global_wind_dlg", true, frame), ObjView(objView)
{
}

namespace
{
void showPower(HWND dialog, float power)
{
	char text[64];
	std::snprintf(text, sizeof(text), "%.2f", double(power));
	::SetDlgItemTextA(dialog, IdWindText, text);
}
} // namespace

BOOL CGlobalWindDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	::SendMessageA(::GetDlgItem(m_hWnd, IdWindSlider), TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
	updateView();
	return TRUE;
}

void CGlobalWindDlg::updateView()
{
	// May be called before the window exists; there are no controls to fill then.
	if (!m_hWnd)
		return;
	const float power = ObjView->getGlobalWindPower();
	showPower(m_hWnd, power);
	// Only the slider is clamped: a power of 1.5 reads "1.50" while the thumb stands at 1000.
	const float clamped = std::clamp(power, 0.f, 1.f);
	::SendMessageA(::GetDlgItem(m_hWnd, IdWindSlider), TBM_SETPOS, TRUE, LPARAM(int(clamped * 1000.f)));
}

void CGlobalWindDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	// A trackbar fills pos only for these two codes, so other scroll messages must not be read as
	// a power.
	if (bar && ::GetDlgCtrlID(bar->m_hWnd) == IdWindSlider && (code == SB_THUMBTRACK || code == SB_THUMBPOSITION))
	{
		const float power = float(pos) / 1000.f;
		ObjView->setGlobalWindPower(power);
		showPower(m_hWnd, power);
		return;
	}
	CToolWindow::OnHScroll(code, pos, bar);
}

void CGlobalWindDlg::OnReleasedCapture(NMHDR*, LRESULT* result)
{
	// The notification carries no position, so the control is asked; 250 gives 0.25.
	const int pos = int(::SendMessageA(::GetDlgItem(m_hWnd, IdWindSlider), TBM_GETPOS, 0, 0));
	ObjView->setGlobalWindPower(float(pos) / 1000.f);
	updateView();
	if (result)
		*result = 0;
}

} // namespace VXMI
