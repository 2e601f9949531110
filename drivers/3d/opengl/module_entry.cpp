// The entry points of the OpenGL driver module: the driver factory, the interface version and
// the library interface that receives the loader's context.
#include "driver_opengl.h"
#include "vyx/misc/dynloadlib.h"

namespace
{
class COpenGLDriverLibrary : public VXMISC::IVyxLibrary
{
public:
	void onLibraryLoaded(bool /* firstTime */) override {}
	void onLibraryUnloaded(bool /* lastTime */) override {}
};
} // namespace

VXMISC_DECL_LIBRARY_ENTRY(COpenGLDriverLibrary)

extern "C"
{
	VX_EXPORT VX3D::IDriver* VX3D_createIDriverInstance()
	{
		return new VX3D::CDriverGL;
	}

	VX_EXPORT VXMISC::uint32 VX3D_interfaceVersion()
	{
		return VX3D::IDriver::InterfaceVersion;
	}
}
