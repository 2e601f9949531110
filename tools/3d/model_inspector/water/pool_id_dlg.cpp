/*
 * Shows a pool's id and name for editing and writes both back only when OK finds an acceptable
 * number; otherwise a message appears and the dialog stays open with PoolID and Name unchanged.
 */
#include "pool_id_dlg.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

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
	// The whole text a number ("5abc" is no id), blanks around it allowed.
	const char* text = id.GetString();
	char* end = nullptr;
	// strtol sets errno on overflow but never clears it, so an old error would reject a good
	// number.
	errno = 0;
	const long value = std::strtol(text, &end, 10);
	// Skips trailing blanks, so "12 " gives 12.
	while (*end == ' ' || *end == '\t')
		++end;
	if (end != text && *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX)
	{
		PoolID = int(value);
		Name = name.GetString();
		EndDialog(IDOK);
	}
	else
		::MessageBoxA(m_hWnd, "Invalid value", "error", MB_OK);
}

} // namespace VXMI
