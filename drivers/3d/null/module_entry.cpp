// The entry points of a driver module: the driver factory, the interface version and the
// library interface that receives the loader's context. Variants for the loading tests leave an
// export out or change what it answers (NULL_DRIVER_VERSION, NULL_DRIVER_NO_VERSION,
// NULL_DRIVER_NO_FACTORY, NULL_DRIVER_NULL_FACTORY), or make a driver whose display cannot be
// set (NULL_DRIVER_NO_DISPLAY) or one that takes textures of power-of-two sides only
// (NULL_DRIVER_POWER_OF_TWO).
#include "driver_null.h"
#include "vyx/misc/dynloadlib.h"

namespace
{
class CNullDriverLibrary : public VXMISC::IVyxLibrary
{
public:
	void onLibraryLoaded(bool /* firstTime */) override {}
	void onLibraryUnloaded(bool /* lastTime */) override {}
};
} // namespace

VXMISC_DECL_LIBRARY_ENTRY(CNullDriverLibrary)

extern "C"
{

#ifndef NULL_DRIVER_NO_FACTORY
	VX_EXPORT VX3D::IDriver* VX3D_createIDriverInstance()
	{
#if defined(NULL_DRIVER_NULL_FACTORY)
		return nullptr;
#elif defined(NULL_DRIVER_NO_DISPLAY)
		auto* drv = new VX3D::CDriverNull;
		drv->Results.SetDisplay = false;
		return drv;
#elif defined(NULL_DRIVER_POWER_OF_TWO)
		auto* drv = new VX3D::CDriverNull;
		drv->Caps.NonPowerOfTwoTextures = false;
		return drv;
#else
		return new VX3D::CDriverNull;
#endif
	}
#endif

#ifndef NULL_DRIVER_NO_VERSION
	VX_EXPORT VXMISC::uint32 VX3D_interfaceVersion()
	{
#ifdef NULL_DRIVER_VERSION
		return NULL_DRIVER_VERSION;
#else
		return VX3D::IDriver::InterfaceVersion;
#endif
	}
#endif
}
