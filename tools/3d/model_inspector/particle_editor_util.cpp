/*
 * Wraps the Win32 string table, message box and folder browser calls so that callers work with
 * standard strings.
 */
#include "particle_editor_util.h"

namespace VXMI
{

namespace
{
// The browser's flags: an edit box, nothing below the domain.
constexpr UINT BrowseEditBox = 0x10;
constexpr UINT BrowseDontGoBelowDomain = 0x2;
} // namespace

std::string psString(UINT id)
{
	// From this library's strings, whoever calls.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CString s;
	s.LoadString(id);
	return s.str();
}

int psMessageBox(const CWnd* owner, const std::string& text, const std::string& caption, UINT type)
{
	return ::MessageBoxA(owner ? owner->m_hWnd : nullptr, text.c_str(), caption.c_str(), type);
}

bool psBrowseFolder(const std::string& title, std::string& path, const CWnd* owner)
{
	// The browser writes the display name here and expects room for MAX_PATH characters.
	char name[MAX_PATH] = {};
	BROWSEINFOA info{};
	info.hwndOwner = owner ? owner->m_hWnd : nullptr;
	info.pszDisplayName = name;
	info.lpszTitle = title.c_str();
	info.ulFlags = BrowseEditBox | BrowseDontGoBelowDomain;
	PIDLIST_ABSOLUTE list = ::SHBrowseForFolderA(&info);
	if (!list)
		return false;
	char chosen[MAX_PATH] = {};
	const bool ok = ::SHGetPathFromIDListA(list, chosen) != 0;
	::CoTaskMemFree(list);
	// An item with no file system path fails the conversion; path then keeps its old value, as it
	// does on cancel.
	if (ok)
		path = chosen;
	return ok;
}

} // namespace VXMI
