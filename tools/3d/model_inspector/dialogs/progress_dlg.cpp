/*
 * Shows build progress in a modeless window; text and percentages sent while no window exists are
 * dropped.
 */
#include "progress_dlg.h"

namespace VXMI
{

BOOL CDialogProgress::create(CWnd* parent)
{
	// Makes the dialog template load from this library's resources.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	if (!Create(IDD, parent))
		return FALSE;
	ShowWindow(SW_SHOW);
	return TRUE;
}

BOOL CDialogProgress::OnInitDialog()
{
	CDialog::OnInitDialog();
	SetDlgItemText(1259, "Pogressing....");
	::SendMessageA(::GetDlgItem(m_hWnd, 1258), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
	// Set after the range, so the position is read on the 0..100 scale.
	setProgress(0);
	return TRUE;
}

void CDialogProgress::setText(const char* text)
{
	if (m_hWnd)
		SetDlgItemText(1259, text);
}

void CDialogProgress::setProgress(int percent)
{
	if (m_hWnd)
		::SendMessageA(::GetDlgItem(m_hWnd, 1258), PBM_SETPOS, WPARAM(percent), 0);
}

} // namespace VXMI
