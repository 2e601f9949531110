/*
 * Wraps message boxes, string lookup and the shell's folder chooser in plain functions, and runs
 * three small dialogs. Both message box forms end in the one that takes text, with the caption
 * looked up by id. The prompts keep their values in public members: the caller sets them before
 * the dialog opens and reads them after it closes with IDOK.
 */
#include "scene_dialogs.h"

#include <cstdio>

namespace VXMI
{

namespace
{
// Edit flags of the folder chooser.
constexpr UINT BrowseDontGoBelowDomain = 0x0002, BrowseEditBox = 0x0010;
} // namespace

std::string getStrRsc(UINT id)
{
	// Makes this library's module state current, so that LoadString searches its resources and not
	// the host program's. It has to come before the lookup.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CString text;
	if (!text.LoadString(id))
		return std::string();
	return text.GetString();
}

int localizedMessageBox(HWND parent, UINT textId, UINT captionId, UINT style)
{
	return localizedMessageBox(parent, getStrRsc(textId).c_str(), captionId, style);
}

int localizedMessageBox(HWND parent, const char* text, UINT captionId, UINT style)
{
	const std::string caption = getStrRsc(captionId);
	return ::MessageBoxA(parent, text ? text : "", caption.c_str(), style);
}

bool browseFolder(HWND owner, const std::string& title, std::string& path)
{
	char display[MAX_PATH] = {};
	BROWSEINFOA info{};
	info.hwndOwner = owner;
	info.pszDisplayName = display;
	info.lpszTitle = title.c_str();
	info.ulFlags = BrowseEditBox | BrowseDontGoBelowDomain;
	// The returned item list belongs to this function and must be freed on both outcomes below;
	// null means the user cancelled.
	PIDLIST_ABSOLUTE list = ::SHBrowseForFolderA(&info);
	if (!list)
		return false;
	char folder[MAX_PATH] = {};
	const bool found = ::SHGetPathFromIDListA(list, folder) != FALSE;
	::CoTaskMemFree(list);
	// On failure path keeps the caller's old value.
	if (found)
		path = folder;
	return found;
}

// The progress window ---------------------------------------------------------------------------

BOOL CDialogProgress::create(CWnd* parent)
{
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
	// Before create there is no window, and the call does nothing.
	if (m_hWnd)
		::SendMessageA(::GetDlgItem(m_hWnd, 1258), PBM_SETPOS, WPARAM(percent), 0);
}

// The pool id prompt ----------------------------------------------------------------------------

BOOL CChoosePoolID::OnInitDialog()
{
	CDialog::OnInitDialog();
	char id[32];
	std::snprintf(id, sizeof(id), "%d", PoolID);
	SetDlgItemText(1219, id);
	SetDlgItemText(1220, Name.c_str());
	// A disabled field can still be read, so OnOK hands the unchanged id back.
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
	// Text after the number is ignored: "12abc" gives 12. "abc" gives no number, so the prompt
	// stays open and both members keep their values.
	if (std::sscanf(id.GetString(), "%d", &value) == 1)
	{
		PoolID = value;
		Name = name.GetString();
		EndDialog(IDOK);
	}
	else
		::MessageBoxA(m_hWnd, "Invalid value", "error", MB_OK);
}

// The fog prompt --------------------------------------------------------------------------------

void CFogDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1343, FogStart);
	DDX_Text(dx, 1344, FogEnd);
}

} // namespace VXMI
