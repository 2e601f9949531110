/*
 * Builds the error texts, string-table lookups and folder prompt used by the tool windows. The
 * open-failure texts ask whyNotReadable when they are built, so they describe the file at that
 * moment, and they leave out the reason when none is found.
 */
#include "message_helpers.h"

#include <cstring>

#include "vyx/misc/file.h"

namespace VXMI
{

namespace
{
// Edit flags of the folder chooser.
constexpr UINT BrowseDontGoBelowDomain = 0x0002, BrowseEditBox = 0x0010;
} // namespace

std::string fileErrorText(const std::exception& e)
{
	// An exception of another type, or a write error whose code is 0, yields its plain message.
	std::string text = e.what();
	// A rename error's reason already ends with its cause.
	if (const auto* write = dynamic_cast<const VXMISC::EWriteError*>(&e); write && write->Error)
		text += std::string(": ") + std::strerror(write->Error);
	return text;
}

std::string openFailedText(const std::string& path)
{
	const std::string why = VXMISC::CFile::whyNotReadable(path);
	return "Failed to open file! Cannot read '" + path + "'" + (why.empty() ? "" : ": " + why);
}

std::string notOpenedText(const std::string& path)
{
	const std::string why = VXMISC::CFile::whyNotReadable(path);
	return "File '" + path + "' not opened" + (why.empty() ? "" : ": " + why);
}

std::string openForReadFailedText(const std::string& path)
{
	const std::string why = VXMISC::CFile::whyNotReadable(path);
	return "Can't open the file " + path + " for reading" + (why.empty() ? std::string() : " (" + why + ")") + ".";
}

std::string openForWriteFailedText(const std::string& path, int error)
{
	return "Failed to open file for write! Cannot write '" + path + "'" +
	       (error ? std::string(": ") + std::strerror(error) : std::string());
}

std::string getStrRsc(UINT id)
{
	// Selects this library's module for the resource lookup until the function returns; otherwise
	// the string could be sought in the host program.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CString text;
	if (!text.LoadString(id))
		return std::string();
	return text.GetString();
}

int localizedMessageBox(HWND parent, UINT textId, UINT captionId, UINT style)
{
	// The temporary string lives until the call returns, so its pointer stays valid while the box
	// is open.
	return localizedMessageBox(parent, getStrRsc(textId).c_str(), captionId, style);
}

int localizedMessageBox(HWND parent, const char* text, UINT captionId, UINT style)
{
	const std::string caption = getStrRsc(captionId);
	return ::MessageBoxA(parent, text ? text : "", caption.c_str(), style);
}

// path is written only on success, so a cancelled choice leaves the caller's previous folder in
// place.
bool browseFolder(HWND owner, const std::string& title, std::string& path)
{
	char display[MAX_PATH] = {};
	BROWSEINFOA info{};
	info.hwndOwner = owner;
	info.pszDisplayName = display;
	info.lpszTitle = title.c_str();
	info.ulFlags = BrowseEditBox | BrowseDontGoBelowDomain;
	PIDLIST_ABSOLUTE list = ::SHBrowseForFolderA(&info);
	if (!list)
		return false;
	char folder[MAX_PATH] = {};
	// The path is copied out before the item list is released. The caller owns that list, so it is
	// freed even when the item has no file-system path.
	const bool found = ::SHGetPathFromIDListA(list, folder) != FALSE;
	::CoTaskMemFree(list);
	if (found)
		path = folder;
	return found;
}

} // namespace VXMI
