/*
 * Turns drags of a scroll bar into the blend factor of the water pools. OnInitDialog sets the
 * range 0..255 that OnHScroll relies on when it divides the position by 255.
 */
#include "day_night_dlg.h"

#include "main_frame.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/debug.h"

using VX3D::CVYXU;

namespace VXMI
{

namespace
{
constexpr int IdDayNight = 1002;
} // namespace

BEGIN_MESSAGE_MAP(CDayNightDlg, CToolWindow)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CDayNightDlg::CDayNightDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1089, 32871, "daynight_dlg", false, frame), ObjView(objView)
{
	vxassertmsg(objView, ("viewer"));
}

BOOL CDayNightDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	::SetScrollRange(::GetDlgItem(m_hWnd, IdDayNight), SB_CTL, 0, 255, TRUE);
	return TRUE;
}

void CDayNightDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	// Only the two thumb codes carry a position in pos; at 51 the factor is 0.2. The thumb is
	// moved even without a pool manager.
	if (bar && ::GetDlgCtrlID(bar->m_hWnd) == IdDayNight && (code == SB_THUMBPOSITION || code == SB_THUMBTRACK))
	{
		if (VX3D::CWaterPoolManager* pools = ObjView->getWaterPoolManager())
			pools->setBlendFactor(CVYXU::Driver, float(pos) / 255.f);
		::SetScrollPos(bar->m_hWnd, SB_CTL, int(pos), TRUE);
	}
	CToolWindow::OnHScroll(code, pos, bar);
}

} // namespace VXMI
