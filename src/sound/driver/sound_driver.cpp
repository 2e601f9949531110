/*
 * Loads the sound driver library for a driver type and has its factory build the driver.
 * createDriver maps the type to a library name, finds the factory symbol, compares the interface
 * version if the library exports one, and only then creates. Each way to fail throws its own
 * exception type carrying the library name, so callers can tell a missing library from an
 * unsuitable one.
 */
#include "vyx/sound/driver/sound_driver.h"

#include <dlfcn.h>

#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"

namespace VXSOUND
{

namespace
{
// The loader's own text for a symbol that a loaded library lacks.
std::string missingSymbolReason(const std::string& path, const char* symbol)
{
	// RTLD_NOLOAD yields a handle only if the library is already loaded, so asking for the reason
	// loads nothing.
	void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (!handle)
		return "library not loaded";
	// Clears any earlier error, so that the text read next belongs to this dlsym.
	dlerror();
	const char* reason = dlsym(handle, symbol) ? nullptr : dlerror();
	// Copied before dlclose, which may replace the loader's message.
	std::string text = reason ? reason : "symbol not found";
	dlclose(handle); // drops the reference just taken; the library stays loaded
	return text;
}
} // namespace

// Out of line, so that each class's type information and table have one home.
ESoundDriver::~ESoundDriver() = default;
ESoundDriverNotFound::~ESoundDriverNotFound() = default;
ESoundDriverCorrupted::~ESoundDriverCorrupted() = default;
ESoundDriverOldVersion::~ESoundDriverOldVersion() = default;
ESoundDriverUnknownVersion::~ESoundDriverUnknownVersion() = default;
ESoundDriverCantCreateDriver::~ESoundDriverCantCreateDriver() = default;
IBuffer::~IBuffer() = default;
IReverbEffect::~IReverbEffect() = default;
ISource::~ISource() = default;
IListener::~IListener() = default;
IMusicChannel::~IMusicChannel() = default;
ISoundDriver::IStringMapperProvider::~IStringMapperProvider() = default;
ISoundDriver::~ISoundDriver() = default;

const char* ISoundDriver::getDriverTypeName(TDriver type)
{
	switch (type)
	{
		case DriverAuto:
			return "AUTO";
		case DriverFMod:
			return "FMod";
		case DriverOpenAl:
			return "OpenAL";
		case DriverDSound:
			return "DSound";
		case DriverXAudio2:
			return "XAudio2";
		default:
			return "UNKNOWN";
	}
}

const char* ISoundDriver::getDriverLibraryName(TDriver type)
{
	switch (type)
	{
		case DriverFMod:
			return "vyx_drv_fmod_win";
		case DriverOpenAl:
			return "vyx_drv_openal_win";
		case DriverDSound:
			return "vyx_drv_dsound_win";
		// DriverAuto and unknown values land here too, so they load the same library as
		// DriverXAudio2.
		default:
			return "vyx_drv_xaudio2_win";
	}
}

ISoundDriver* ISoundDriver::createDriver(IStringMapperProvider* provider, TDriver type)
{
	const std::string name = getDriverLibraryName(type);

	// Not owned: a sound driver library is never unloaded.
	VXMISC::CLibrary lib;
	if (!lib.loadLibrary(name, true, true, false))
		throw ESoundDriverNotFound(name);

	auto create = reinterpret_cast<ISDRV_CREATE_PROC>(lib.getSymbolAddress(VXSOUND_CREATE_DRIVER_PROC_NAME));
	if (!create)
	{
		vxinfo("Error: %s", missingSymbolReason(lib.getLibName(), VXSOUND_CREATE_DRIVER_PROC_NAME).c_str());
		throw ESoundDriverCorrupted(name);
	}

	// Where the library lies, from the factory's own address.
	Dl_info where;
	// Serves the log only; if the lookup fails, creation goes on.
	if (dladdr(reinterpret_cast<void*>(create), &where) && where.dli_fname)
	{
		std::string dir = where.dli_fname;
		const std::string::size_type slash = dir.rfind('/');
		dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
		vxinfo("Using the library '%s' that is in the directory: '%s'", name.c_str(), dir.c_str());
	}

	auto version = reinterpret_cast<ISDRV_VERSION_PROC>(lib.getSymbolAddress(VXSOUND_VERSION_PROC_NAME));
	// The check comes before the factory call, so a driver of another interface version is never
	// built. A library without the symbol skips it.
	if (version)
	{
		const uint32 v = version();
		if (v < InterfaceVersion)
			throw ESoundDriverOldVersion(name);
		if (v > InterfaceVersion)
			throw ESoundDriverUnknownVersion(name);
	}

	ISoundDriver* driver = create(provider);
	if (!driver)
		throw ESoundDriverCantCreateDriver(name);
	driver->LibraryFileName = lib.getLibName();
	return driver;
}

} // namespace VXSOUND
