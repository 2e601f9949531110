// Desktop stand-ins: COM start-up, the keyboard layout, the screen-saver switch and the
// desktop's colour depth. Headless defaults; tests set what they need.
#ifndef VX_WIN_DESKTOP_H
#define VX_WIN_DESKTOP_H

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

using VXMISC::uint32;

// True for every thread (there is no COM here); the count is kept for tests.
VX_EXPORT bool coInitialize();
VX_EXPORT void coUninitialize();
VX_EXPORT int comInitCount();

// The calling thread's keyboard layout (language id in the low 16 bits); 0x0409 unless set.
VX_EXPORT uint32 getKeyboardLayout();
VX_EXPORT void setKeyboardLayout(uint32 layout);

// The screen-saver switch; the call fails when tests say so.
VX_EXPORT bool setScreensaverActiveFlag(bool active);
VX_EXPORT bool screensaverActiveFlag();
VX_EXPORT void setScreensaverCallFails(bool fails);

// Bits per pixel of the desktop; 0 when there is no desktop (the default here).
VX_EXPORT uint32 desktopBitsPerPixel();
VX_EXPORT void setDesktopBitsPerPixel(uint32 bits);

} // namespace VXWIN

#endif
