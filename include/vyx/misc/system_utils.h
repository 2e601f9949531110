// Small services of the host system: COM, the clipboard as 16-bit text, the keyboard layout,
// the screen saver, a registry branch for settings and the desktop colour depth.
#ifndef VX_SYSTEM_UTILS_H
#define VX_SYSTEM_UTILS_H

#include <string>

#include "vyx/misc/types_vx.h"
#include "vyx/misc/ucstring.h"

namespace VXMISC
{

class CSystemUtils
{
public:
	static bool initCom();
	static bool releaseCom();
	static void setMainWindow(void* window);

	// An empty text is refused and leaves the clipboard alone. The text goes as 16-bit text
	// when the clipboard offers that format now, else as 8-bit text ("?" above 255).
	static bool putClipboardText(const ucstring& text);
	// 16-bit text when offered, else 8-bit text widened byte per character.
	static bool getClipboardText(ucstring& text);

	static bool unicodeSupported();
	// French or Belgian French layout.
	static bool isAzertyLayout();
	static bool screensaverConfigured();
	static bool setScreensaverActive(bool active);

	// The key under HKEY_CURRENT_USER that getRegKey and setRegKey use; empty is the root.
	static std::string getRegistryRoot();
	static void setRegistryRoot(const std::string& root);
	// The string value named entry; empty (with a warning) when the key or value is missing.
	static std::string getRegKey(const std::string& entry);
	// Creates the key when needed; false (with a warning) when it cannot be created.
	static bool setRegKey(const std::string& entry, const std::string& value);

	// 0 when there is no desktop.
	static uint32 desktopColorDepth();
};

// Inserts a carriage return before every line feed that has none (not before a line feed
// that starts the text).
std::string addCarriageReturns(const std::string& text);
std::string removeCarriageReturns(const std::string& text);

} // namespace VXMISC

#endif
