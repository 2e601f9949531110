/*
 * Turns two slider positions into one polygon cap for the scene. Dialog set-up, thumb drags and
 * the release of the mouse all end in apply, which sets the cap and then the labels. The positions
 * live only in the sliders, so a drag handler reads back the one that did not move.
 */
#include "tune_mrm_dlg.h"
#include "vyx/3d/scene.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdCurrent = 1198,
	IdMax = 1199,
	IdMaxLabel = 1430,
	IdCurrentLabel = 1431
};
} // namespace

BEGIN_MESSAGE_MAP(CTuneMrmDlg, CToolWindow)
ON_WM_HSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, IdCurrent, &CTuneMrmDlg::OnReleasedCapture)
ON_NOTIFY(NM_RELEASEDCAPTURE, IdMax, &CTuneMrmDlg::OnReleasedCapture)
END_MESSAGE_MAP()

CTuneMrmDlg::CTuneMrmDlg(CModelInspector* objView, VX3D::CScene* scene, CMainFrame* frame)
    : CToolWindow(1148, 32985, "tune_mrm_dlg", true, frame), ObjView(objView), Scene(scene)
{
}

uint32 CTuneMrmDlg::sliderPos(int id) const
{
	return uint32(SendDlgItemMessage(id, TBM_GETPOS, 0, 0));
}

void CTuneMrmDlg::apply(uint32 current, uint32 max)
{
	// Multiplying first keeps the fraction: 2500 and 4 give 50000000 / 10000 = 5000 of 20000
	// polygons. The largest product the sliders allow, 10000 * 20 * 5000 = 1000000000, fits 32
	// bits.
	const uint32 polygons = current * max * 5000 / 10000;
	if (Scene)
		Scene->setGroupLoadMaxPolygon("Skin", polygons);
	if (!m_hWnd)
		return;
	SetDlgItemText(IdCurrentLabel, std::to_string(polygons).c_str());
	SetDlgItemText(IdMaxLabel, std::to_string(max * 5000).c_str());
}

BOOL CTuneMrmDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	// Ranges come before positions, since a trackbar clamps a position to its current range.
	SendDlgItemMessage(IdMax, TBM_SETRANGEMIN, FALSE, 0);
	SendDlgItemMessage(IdMax, TBM_SETRANGEMAX, FALSE, 20);
	SendDlgItemMessage(IdMax, TBM_SETPOS, TRUE, 20);
	SendDlgItemMessage(IdCurrent, TBM_SETRANGEMIN, FALSE, 0);
	SendDlgItemMessage(IdCurrent, TBM_SETRANGEMAX, FALSE, 10000);
	SendDlgItemMessage(IdCurrent, TBM_SETPOS, TRUE, 10000);
	apply(10000, 20);
	return TRUE;
}

void CTuneMrmDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	const HWND from = bar ? reinterpret_cast<CWnd*>(bar)->m_hWnd : nullptr;
	// Only these two codes carry the thumb's position in pos; a click beside the thumb is picked
	// up by OnReleasedCapture.
	if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION)
		return;
	if (from == ::GetDlgItem(m_hWnd, IdCurrent))
		apply(pos, sliderPos(IdMax));
	else if (from == ::GetDlgItem(m_hWnd, IdMax))
		apply(sliderPos(IdCurrent), pos);
}

void CTuneMrmDlg::OnReleasedCapture(NMHDR*, LRESULT* result)
{
	apply(sliderPos(IdCurrent), sliderPos(IdMax));
	if (result)
		*result = 0;
}

} // namespace VXMI
