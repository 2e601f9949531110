/*
 * Shows Title on the window and exchanges Value with edit control 1054 as text.
 */
#include "set_value_dlg.h"

namespace VXMI
{

BOOL CSetValueDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	SetWindowText(Title.GetString());
	return TRUE;
}

void CSetValueDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1054, Value);
}

} // namespace VXMI
