#include "day_night_dlg.h"

#include <algorithm>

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

// The slider moves as the viewer's others do: by 1 for an arrow, 10 for a page, to its ends.
void CDayNightDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	if (bar && ::GetDlgCtrlID(bar->m_hWnd) == IdDayNight)
	{
		int to = ::GetScrollPos(bar->m_hWnd, SB_CTL);
		bool moved = true;
		switch (code)
		{
			case SB_THUMBPOSITION:
			case SB_THUMBTRACK:
				to = int(pos);
				break;
			case SB_LINELEFT:
				to -= 1;
				break;
			case SB_LINERIGHT:
				to += 1;
				break;
			case SB_PAGEUP:
				to -= 10;
				break;
			case SB_PAGEDOWN:
				to += 10;
				break;
			case SB_TOP:
				to = 0;
				break;
			case SB_BOTTOM:
				to = 255;
				break;
			default:
				moved = false;
				break;
		}
		if (moved)
		{
			to = std::clamp(to, 0, 255);
			if (VX3D::CWaterPoolManager* pools = ObjView->getWaterPoolManager())
				pools->setBlendFactor(CVYXU::Driver, float(to) / 255.f);
			::SetScrollPos(bar->m_hWnd, SB_CTL, to, TRUE);
		}
	}
	CToolWindow::OnHScroll(code, pos, bar);
}

} // namespace VXMI
