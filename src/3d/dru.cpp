/*
 * Creates rendering drivers out of dynamically loaded libraries. The public factories differ only
 * in the library name and the exception classes they pass to loadDriver, which loads the library,
 * looks up its entry points, compares versions and creates the driver, in that order. A caller
 * gets either a non-null driver or an exception that tells which step failed for which library.
 */
#include "vyx/3d/dru.h"

#include "vyx/3d/driver.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"

namespace VX3D
{

namespace
{

// These signatures must match the exported functions exactly: the symbols are cast to them with
// reinterpret_cast, so the compiler cannot detect a mismatch.
typedef IDriver* (*TCreateDriver)();
typedef VXMISC::uint32 (*TInterfaceVersion)();

// Loads the library (never freed) and creates its driver; each failure throws its own class.
template <class ENotFound, class ECorrupted, class EOldVersion, class EUnknownVersion, class ECantCreate>
IDriver* loadDriver(const char* baseName)
{
	VXMISC::CLibrary lib;
	if (!lib.loadLibrary(baseName, true, true, false))
		throw ENotFound();
	vxinfo("Using the library '%s' that is in the directory: '%s'", baseName, lib.getLibName().c_str());

	auto create = reinterpret_cast<TCreateDriver>(lib.getSymbolAddress("VX3D_createIDriverInstance"));
	if (!create)
		throw ECorrupted();
	auto version = reinterpret_cast<TInterfaceVersion>(lib.getSymbolAddress("VX3D_interfaceVersion"));
	// The version export is optional, and without it the comparison is skipped. When present it
	// must be equal: if InterfaceVersion were 10, a library reporting 9 would throw EOldVersion
	// and one reporting 11 EUnknownVersion.
	if (version)
	{
		VXMISC::uint32 v = version();
		if (v < IDriver::InterfaceVersion)
			throw EOldVersion();
		if (v > IDriver::InterfaceVersion)
			throw EUnknownVersion();
	}
	// Runs after the version check, so a library that reports another interface version never gets
	// to construct a driver.
	IDriver* drv = create();
	if (!drv)
		throw ECantCreate();
	return drv;
}

// The OpenGL ES library has no classes of its own for a bad module or version.
struct EDruOpenglEsDriverCorrupted : public EDru
{
	EDruOpenglEsDriverCorrupted() : EDru("Can't get VX3D_createIDriverInstance from vyx_drv_opengles_win (Bad dll?)") {}
};
struct EDruOpenglEsDriverOldVersion : public EDru
{
	EDruOpenglEsDriverOldVersion() : EDru("vyx_drv_opengles_win is a too old version. Ask for a more recent file") {}
};
struct EDruOpenglEsDriverUnknownVersion : public EDru
{
	EDruOpenglEsDriverUnknownVersion() : EDru("vyx_drv_opengles_win is more recent than the application") {}
};

} // namespace

IDriver* CDRU::createGlDriver()
{
	return loadDriver<EDruOpenglDriverNotFound, EDruOpenglDriverCorrupted, EDruOpenglDriverOldVersion,
	                  EDruOpenglDriverUnknownVersion, EDruOpenglDriverCantCreateDriver>("vyx_drv_opengl_win");
}

IDriver* CDRU::createGlEsDriver()
{
	return loadDriver<EDruOpenglEsDriverNotFound, EDruOpenglEsDriverCorrupted, EDruOpenglEsDriverOldVersion,
	                  EDruOpenglEsDriverUnknownVersion, EDruOpenglEsDriverCantCreateDriver>("vyx_drv_opengles_win");
}

IDriver* CDRU::createD3DDriver()
{
	return loadDriver<EDruDirect3dDriverNotFound, EDruDirect3dDriverCorrupted, EDruDirect3dDriverOldVersion,
	                  EDruDirect3dDriverUnknownVersion, EDruDirect3dDriverCantCreateDriver>("vyx_drv_direct3d_win");
}

} // namespace VX3D
