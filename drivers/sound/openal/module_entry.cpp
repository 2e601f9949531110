// The entry points of the OpenAL sound driver library.
#include "sound_driver_al.h"
#include "vyx/misc/dynloadlib.h"

namespace
{
class CSoundDriverALLibrary : public VXMISC::IVyxLibrary
{
public:
	void onLibraryLoaded(bool /* firstTime */) override {}
	void onLibraryUnloaded(bool /* lastTime */) override {}
};
} // namespace

VXMISC_DECL_LIBRARY_ENTRY(CSoundDriverALLibrary)

extern "C"
{
	// The new driver has no device open yet: initDevice must succeed before createSource, which
	// throws while there is no context.
	VX_EXPORT VXSOUND::ISoundDriver*
	VXSOUND_createISoundDriverInstance(VXSOUND::ISoundDriver::IStringMapperProvider* provider)
	{
		return new VXSOUND::CSoundDriverAL(provider);
	}

	// Answers without creating a driver, so a loader can compare versions first.
	VX_EXPORT VXMISC::uint32 VXSOUND_interfaceVersion()
	{
		return VXSOUND::ISoundDriver::InterfaceVersion;
	}
}
