#include "win/desktop.h"

#include <atomic>

namespace VXWIN
{

namespace
{
std::atomic<int> ComCount{0};
std::atomic<uint32> KeyboardLayout{0x0409};
std::atomic<bool> ScreensaverActive{true};
std::atomic<bool> ScreensaverFails{false};
std::atomic<uint32> DesktopBits{0};
} // namespace

bool coInitialize()
{
	++ComCount;
	return true;
}

void coUninitialize()
{
	if (ComCount > 0)
		--ComCount;
}

int comInitCount()
{
	return ComCount;
}

uint32 getKeyboardLayout()
{
	return KeyboardLayout;
}

void setKeyboardLayout(uint32 layout)
{
	KeyboardLayout = layout;
}

bool setScreensaverActiveFlag(bool active)
{
	if (ScreensaverFails)
		return false;
	ScreensaverActive = active;
	return true;
}

bool screensaverActiveFlag()
{
	return ScreensaverActive;
}

void setScreensaverCallFails(bool fails)
{
	ScreensaverFails = fails;
}

uint32 desktopBitsPerPixel()
{
	return DesktopBits;
}

void setDesktopBitsPerPixel(uint32 bits)
{
	DesktopBits = bits;
}

} // namespace VXWIN
