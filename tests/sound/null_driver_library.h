// The null sound driver library the sound runtime loads in the tests, and its control object.
#ifndef VYX_TEST_NULL_DRIVER_LIBRARY_H
#define VYX_TEST_NULL_DRIVER_LIBRARY_H

#include <gtest/gtest.h>

#include <string>

#include "sound_driver_null.h"
#include "vyx/misc/dynloadlib.h"

namespace VXTEST
{

// Makes the null driver's directory the only library search path (the caller restores the saved
// paths) and gives the control object of the library the mixer will load from there.
inline void openNullSoundDriver(VXSOUND::CNullSoundControl*& control)
{
	using VXMISC::CLibrary;
	CLibrary::clearLibrarySearchPaths();
	CLibrary::addLibrarySearchPath(VYX_NULL_SOUND_DRIVER_DIR);
	CLibrary lib;
	ASSERT_TRUE(
	    lib.loadLibrary(std::string(VYX_NULL_SOUND_DRIVER_DIR) + "/" + CLibrary::decorateLibName("vyx_drv_xaudio2_win"),
	                    false, false, false));
	auto get = reinterpret_cast<VXSOUND::CNullSoundControl* (*)()>(lib.getSymbolAddress("VXSOUND_nullDriverControl"));
	ASSERT_NE(get, nullptr);
	control = get();
}

} // namespace VXTEST

#endif
