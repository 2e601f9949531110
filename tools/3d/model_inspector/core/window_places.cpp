/*
 * Stores and restores window rectangles as four registry numbers under one subkey per window.
 * Saving and loading build the same path and share one switch, which turns both into no-ops.
 * Loading moves a window only once all four numbers have been read, then passes the stored
 * rectangle on to the window layer.
 */
#include "window_places.h"

#include <cstring>

#include "ui/model.h"
#include "win/registry.h"

namespace VXMI
{

const char* const RegistryKey = "Software\\Trenic\\vyx\\model_inspector";
const char* const MainFramePlace = "opengl_wnd";

// For example, "tune_mrm_dlg" gives the viewer's key, a backslash and that name; subKey must not
// be null.
std::string registryPath(const char* subKey)
{
	return std::string(RegistryKey) + "\\" + subKey;
}

namespace
{
bool SettingsKept = true;

// Leaves out untouched on failure. The number is stored unsigned and read back signed, so a window
// left of the primary screen survives: -8 is kept as 4294967288 and returns as -8.
bool readDword(const std::string& path, const char* name, LONG& out)
{
	VXWIN::CRegValue value;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, path, name, value) ||
	    value.Type != VXWIN::RegDword || value.Data.size() != 4)
		return false;
	VXMISC::uint32 v = 0;
	std::memcpy(&v, value.Data.data(), 4);
	out = LONG(VXMISC::sint32(v));
	return true;
}
} // namespace

void setSettingsKept(bool kept)
{
	SettingsKept = kept;
}

bool settingsKept()
{
	return SettingsKept;
}

void saveWindowPosition(CWnd* window, const char* subKey)
{
	if (!window || !window->m_hWnd || !SettingsKept)
		return;
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	const std::string path = registryPath(subKey);
	if (!registry.createKey(VXWIN::HKeyCurrentUser, path))
		return;
	RECT r{};
	window->GetWindowRect(&r);
	registry.setValue(VXWIN::HKeyCurrentUser, path, "Left", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.left)));
	registry.setValue(VXWIN::HKeyCurrentUser, path, "Right", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.right)));
	registry.setValue(VXWIN::HKeyCurrentUser, path, "Top", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.top)));
	registry.setValue(VXWIN::HKeyCurrentUser, path, "Bottom", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.bottom)));
}

void loadWindowPosition(CWnd* window, const char* subKey, bool resize)
{
	if (!window || !window->m_hWnd || !SettingsKept)
		return;
	const std::string path = registryPath(subKey);
	RECT r{};
	// The four values are written together: a key without all of them is left alone.
	if (!readDword(path, "Left", r.left) || !readDword(path, "Right", r.right) || !readDword(path, "Top", r.top) ||
	    !readDword(path, "Bottom", r.bottom))
		return;
	UINT flags = SWP_NOZORDER | SWP_NOOWNERZORDER;
	// Without resize the width and height passed below are ignored; with it, Left 100 and Right
	// 500 give a width of 400.
	if (!resize)
		flags |= SWP_NOSIZE;
	window->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
	// Kept with its size then: the screen tells a window grown since over another from one placed so.
	VXUI::setKeptPlace(window->m_hWnd, r);
}

} // namespace VXMI
