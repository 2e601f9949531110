#include "pool_id_dlg.h"

#include <cstdio>

namespace VXMI
{

BOOL CChoosePoolID::OnInitDialog()
{
	CDialog::OnInitDialog();
	char id[32];
	std::snprintf(id, sizeof(id), "%d", PoolID);
	SetDlgItemText(1219, id);
	SetDlgItemText(1220, Name.c_str());
	if (DisableIdEdit)
		::EnableWindow(::GetDlgItem(m_hWnd, 1219), FALSE);
	return TRUE;
}

void CChoosePoolID::OnOK()
{
	CString id, name;
	GetDlgItemText(1219, id);
	GetDlgItemText(1220, name);
	int value = 0;
	if (std::sscanf(id.GetString(), "%d", &value) == 1)
	{
		PoolID = value;
		Name = name.GetString();
		EndDialog(IDOK);
	}
	else
		::MessageBoxA(m_hWnd, "Invalid value", "error", MB_OK);
}

} // namespace VXMI
