/*
 * Loads shared libraries through dlopen and connects those that export an interface object to the
 * program's context. loadLibrary turns a name into a file path, opens it, looks up the entry
 * variable and hands the context to the interface; freeLibrary goes the other way, telling the
 * interface before the module is closed. The registered search folders are shared by all CLibrary
 * objects, so they have to be added before the loads that rely on them.
 */
#include "vyx/misc/dynloadlib.h"

#include <dlfcn.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/instance_counter.h"
#include "vyx/misc/path.h"

namespace VXMISC
{

const std::string LibPrefix = "lib";
const std::string LibSuffix = "_r";
const std::string LibExtension = ".so";

std::vector<std::string> CLibrary::_LibSearchPaths;

namespace
{
std::string lastDlError()
{
	// dlerror returns null when no error is pending, which a std::string can't be built from;
	// reading the text also clears it, so it is fetched once.
	const char* text = dlerror();
	return text != nullptr ? std::string(text) : std::string();
}

// The folders in which the module holding this code (a library, or the program) finds a library
// by its bare name: its run path first, then the system's. Searched here rather than left to
// dlopen, which a sanitizer's interposed dlopen would answer from the runtime's run path.
std::vector<std::string> loaderSearchPaths()
{
	std::vector<std::string> dirs;
	Dl_info info{};
	void* self = nullptr;
	// RTLD_NOLOAD yields a handle only if the module is already in memory, so nothing new gets
	// loaded; when there is none, the program's own handle serves instead.
	if (dladdr(reinterpret_cast<void*>(&loaderSearchPaths), &info) && info.dli_fname && *info.dli_fname)
		self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
	if (self == nullptr)
		self = dlopen(nullptr, RTLD_LAZY);
	if (self == nullptr)
		return dirs;
	Dl_serinfo size{};
	if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo))
	{
		std::vector<unsigned char> buffer(size.dls_size);
		// RTLD_DI_SERINFO needs the size and count of the first query already set in the buffer,
		// whose tail then receives the path array and its strings.
		auto* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
		*paths = size;
		if (dlinfo(self, RTLD_DI_SERINFO, paths) == 0)
			for (unsigned i = 0; i < paths->dls_cnt; ++i)
				if (paths->dls_serpath[i].dls_name && *paths->dls_serpath[i].dls_name)
					dirs.push_back(CPath::normalizePath(paths->dls_serpath[i].dls_name, true));
	}
	// Even an open with RTLD_NOLOAD takes a reference, which must be given back.
	dlclose(self);
	return dirs;
}
} // namespace

TLibHandle vxLoadLibrary(const std::string& libName)
{
	dlerror();
	// RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
	// the library's symbols from resolving those of libraries loaded later.
	TLibHandle handle = dlopen(libName.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr)
		vxwarning("Load library '%s' failed: %s", libName.c_str(), lastDlError().c_str());
	return handle;
}

void* vxGetSymbolAddress(TLibHandle libHandle, const std::string& symbolName)
{
	dlerror();
	void* result = dlsym(libHandle, symbolName.c_str());
	if (result == nullptr)
		vxwarning("Getting symbol address of '%s' failed: %s", symbolName.c_str(), lastDlError().c_str());
	return result;
}

bool vxFreeLibrary(TLibHandle libHandle)
{
	return dlclose(libHandle) == 0;
}

// ---------------------------------------------------------------------------------------------

void IVyxLibrary::_onLibraryLoaded(IVyxContext& vyxContext)
{
	// Opening the same library twice yields the same interface object, so this count tells the
	// first load from later ones, and the context is built just once.
	++_LoadingCounter;
	if (_LoadingCounter == 1)
	{
		vxassert(!VXMISC::IVyxContext::isContextInitialised());
		_LibContext = new CLibraryContext(vyxContext);
	}
	else
	{
		vxassert(VXMISC::IVyxContext::isContextInitialised());
	}
	onLibraryLoaded(_LoadingCounter == 1);
}

void IVyxLibrary::_onLibraryUnloaded()
{
	vxassert(_LoadingCounter > 0);
	if (_LoadingCounter <= 0)
		return;
	// Called before the decrement: with a count of 1 the library learns that this is its last
	// unload.
	onLibraryUnloaded(_LoadingCounter == 1);
	--_LoadingCounter;
}

IVyxLibrary::~IVyxLibrary()
{
	delete _LibContext;
	_LibContext = nullptr;
	// The library is being unloaded: its module's counter list (no longer known to the manager)
	// would outlive the module.
	if (CModuleInstanceCounters::getInstance()._Counters.empty())
		CModuleInstanceCounters::releaseInstance();
}

// ---------------------------------------------------------------------------------------------

CLibrary::CLibrary() : _LibHandle(nullptr), _Ownership(true), _LibInterface(nullptr) {}

CLibrary::CLibrary(TLibHandle libHandle, bool ownership)
    : _LibHandle(libHandle), _LibName("unknown"), _Ownership(ownership), _LibInterface(nullptr)
{
}

CLibrary::CLibrary(const std::string& libName, bool decorate, bool search, bool ownership)
    : _LibHandle(nullptr), _Ownership(true), _LibInterface(nullptr)
{
	loadLibrary(libName, decorate, search, ownership);
	vxassert(_LibHandle != NULL);
}

CLibrary::CLibrary(const CLibrary&) : _LibHandle(nullptr), _Ownership(false), _LibInterface(nullptr)
{
	vxassert(false);
}

CLibrary& CLibrary::operator=(const CLibrary&)
{
	vxassert(false);
	return *this;
}

CLibrary::~CLibrary()
{
	if (_LibHandle != nullptr && _Ownership)
		vxFreeLibrary(_LibHandle);
}

bool CLibrary::loadLibrary(const std::string& libName, bool decorate, bool search, bool ownership)
{
	_Ownership = ownership;
	std::string name = decorate ? decorateLibName(libName) : libName;

	if (search)
	{
		// The registered paths, then where the loading module finds its own libraries.
		const std::string fileName = CFile::getFilename(name);
		bool found = false;
		// The first folder holding the file wins, in order of registration. Folder and file name
		// are joined without a separator, so the entries must end in one.
		for (const std::string& dir : _LibSearchPaths)
		{
			if (CFile::fileExists(dir + fileName))
			{
				name = dir + fileName;
				found = true;
				break;
			}
		}
		// The loader's folders apply to bare names alone; a name with a folder that no registered
		// path matched goes to dlopen as it is.
		if (!found && fileName == name)
			for (const std::string& dir : loaderSearchPaths())
				if (CFile::fileExists(dir + fileName))
				{
					name = dir + fileName;
					break;
				}
	}

	vxdebug("Loading dynamic library '%s'", name.c_str());
	_LibHandle = vxLoadLibrary(name);
	_LibName = name;

	if (_LibHandle != nullptr)
	{
		// A variable of the library holds the address of its interface.
		void* entry = getSymbolAddress("VyxLibraryEntry");
		// A library without this variable still counts as loaded; it just has no interface.
		if (entry != nullptr)
		{
			_LibInterface = *static_cast<IVyxLibrary**>(entry);
			if (_LibInterface != nullptr)
				_LibInterface->_onLibraryLoaded(IVyxContext::getInstance());
		}
	}
	else
	{
		vxwarning("Loading library %s failed: %s", name.c_str(), "Verify DLL existence");
	}
	return _LibHandle != nullptr;
}

void CLibrary::freeLibrary()
{
	if (_LibHandle == nullptr)
		return;
	vxassert(_Ownership);
	// The interface belongs to the library, so it must be called while the module is still mapped.
	if (_LibInterface != nullptr)
		_LibInterface->_onLibraryUnloaded();
	vxdebug("Freeing dynamic library '%s'", _LibName.c_str());
	vxFreeLibrary(_LibHandle);
	_LibInterface = nullptr;
	_LibHandle = nullptr;
	_Ownership = false;
	_LibName.clear();
}

void* CLibrary::getSymbolAddress(const std::string& symbolName)
{
	vxassert(_LibHandle != NULL);
	if (_LibHandle == nullptr)
		return nullptr;
	return vxGetSymbolAddress(_LibHandle, symbolName);
}

bool CLibrary::isLibraryLoaded() const
{
	return _LibHandle != nullptr;
}

bool CLibrary::hasLibraryInterface() const
{
	return _LibHandle != nullptr && _LibInterface != nullptr;
}

IVyxLibrary* CLibrary::getLibraryInterface()
{
	return hasLibraryInterface() ? _LibInterface : nullptr;
}

std::string CLibrary::decorateLibName(const std::string& baseName)
{
	return LibPrefix + baseName + LibSuffix + LibExtension;
}

std::string CLibrary::undecorateLibName(const std::string& libName)
{
	std::string name = CFile::getFilenameWithoutExtension(libName);
	if (!LibPrefix.empty() && name.compare(0, LibPrefix.size(), LibPrefix) == 0)
		name = name.substr(LibPrefix.size());
	// The size check keeps the subtraction from wrapping on short names. "libfoo_r.so" becomes
	// "libfoo_r", then "foo_r" and at last "foo".
	if (!LibSuffix.empty() && name.size() >= LibSuffix.size() &&
	    name.compare(name.size() - LibSuffix.size(), LibSuffix.size(), LibSuffix) == 0)
		name = name.substr(0, name.size() - LibSuffix.size());
	return name;
}

void CLibrary::addLibrarySearchPath(const std::string& path)
{
	const std::string normalized = CPath::normalizePath(path);
	for (const std::string& known : _LibSearchPaths)
		if (known == normalized)
			return;
	_LibSearchPaths.push_back(normalized);
}

void CLibrary::addLibrarySearchPaths(const std::vector<std::string>& paths)
{
	for (const std::string& path : paths)
		addLibrarySearchPath(path);
}

} // namespace VXMISC
