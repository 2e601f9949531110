// The entry points of a null sound driver library, and the export through which tests reach its
// control object. Variants for the loading tests change the version (NULL_SOUND_VERSION) or leave
// an export out (NULL_SOUND_NO_VERSION, NULL_SOUND_NO_FACTORY), or make the factory give null
// (NULL_SOUND_NULL_FACTORY).
#include "sound_driver_null.h"
#include "vyx/misc/dynloadlib.h"

namespace
{
class CNullSoundLibrary : public VXMISC::IVyxLibrary
{
public:
	void onLibraryLoaded(bool /* firstTime */) override {}
	void onLibraryUnloaded(bool /* lastTime */) override {}
};

VXSOUND::CNullSoundControl& control()
{
	static VXSOUND::CNullSoundControl c;
	return c;
}
} // namespace

VXMISC_DECL_LIBRARY_ENTRY(CNullSoundLibrary)

extern "C"
{

	VX_EXPORT VXSOUND::CNullSoundControl* VXSOUND_nullDriverControl()
	{
		return &control();
	}

#ifndef NULL_SOUND_NO_FACTORY
	VX_EXPORT VXSOUND::ISoundDriver*
	VXSOUND_createISoundDriverInstance(VXSOUND::ISoundDriver::IStringMapperProvider* provider)
	{
#ifdef NULL_SOUND_NULL_FACTORY
		(void)provider;
		return nullptr;
#else
		return new VXSOUND::CNullSoundDriver(provider, control());
#endif
	}
#endif

#ifndef NULL_SOUND_NO_VERSION
	VX_EXPORT VXMISC::uint32 VXSOUND_interfaceVersion()
	{
#ifdef NULL_SOUND_VERSION
		return NULL_SOUND_VERSION;
#else
		return VXSOUND::ISoundDriver::InterfaceVersion;
#endif
	}
#endif
}
