// Window places in the per-user registry, one subkey of the viewer's key per window, and the
// end of a window made with new.
#ifndef VX_MI_WINDOW_PLACES_H
#define VX_MI_WINDOW_PLACES_H

#include <string>

#include "ui/framework.h"

namespace VXMI
{

// "Software\Trenic\vyx\model_inspector", under the current user.
extern const char* const RegistryKey;
std::string registryPath(const char* subKey);
// The subkey of the main frame's place.
extern const char* const MainFramePlace;

// Whether the viewer's kept settings (window places and the main frame's settings) are read and
// written: not while a shot runs, whose windows are headless and whose picture depends on its
// command line alone. Kept by default.
void setSettingsKept(bool kept);
bool settingsKept();

// Writes the window's screen rectangle as "Left", "Right", "Top", "Bottom"; nothing when the key
// cannot be made.
void saveWindowPosition(CWnd* window, const char* subKey);
// Moves the window to the stored place, with the stored size when resize; nothing when the key
// is missing or one of its four values is missing or not a 4-byte number.
void loadWindowPosition(CWnd* window, const char* subKey, bool resize);
// Destroys the window (when it has one) and deletes its object; null does nothing.
template <class T> void destroyAndDeleteWindow(T*& window)
{
	if (!window)
		return;
	if (window->m_hWnd && window->IsWindow())
		window->DestroyWindow();
	delete window;
	window = nullptr;
}

} // namespace VXMI

#endif
