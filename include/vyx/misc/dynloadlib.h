// Dynamic libraries: loading by (decorated) name, symbols, and the hand-over of the loader's
// context to libraries built on the engine.
#ifndef VX_DYNLOADLIB_H
#define VX_DYNLOADLIB_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IVyxContext;
class CLibraryContext;

typedef void* TLibHandle;

// Library naming of this platform: prefix + base + build suffix + extension.
extern const std::string LibPrefix;
extern const std::string LibSuffix;
extern const std::string LibExtension;

// Through the system (local symbols); failures warn with the system's reason and give null/false.
TLibHandle vxLoadLibrary(const std::string& libName);
void* vxGetSymbolAddress(TLibHandle libHandle, const std::string& symbolName);
bool vxFreeLibrary(TLibHandle libHandle);

// The interface of a library built on the engine: one static instance in the library, whose
// address the library exports in the variable "VyxLibraryEntry".
class IVyxLibrary
{
public:
	IVyxLibrary() = default;
	// Called by the loader with its context; the first load gives the library a context over it.
	virtual void _onLibraryLoaded(IVyxContext& vyxContext);
	virtual void _onLibraryUnloaded();
	virtual ~IVyxLibrary();
	virtual void onLibraryLoaded(bool firstTime) = 0;
	virtual void onLibraryUnloaded(bool lastTime) = 0;

	sint32 getLoadingCounter() const { return _LoadingCounter; }

private:
	IVyxLibrary(const IVyxLibrary&) = delete;
	IVyxLibrary& operator=(const IVyxLibrary&) = delete;

	sint32 _LoadingCounter = 0;
	CLibraryContext* _LibContext = nullptr;
};

class CLibrary
{
public:
	CLibrary();
	// Wraps a library already loaded.
	CLibrary(TLibHandle libHandle, bool ownership);
	CLibrary(const std::string& libName, bool decorate, bool search, bool ownership = true);
	// Frees an owned library without calling its unload hook (freeLibrary does).
	virtual ~CLibrary();

	bool loadLibrary(const std::string& libName, bool decorate, bool search, bool ownership = true);
	void freeLibrary();
	void* getSymbolAddress(const std::string& symbolName);
	bool isLibraryLoaded() const;
	bool hasLibraryInterface() const;
	IVyxLibrary* getLibraryInterface();
	// The name or path loaded ("unknown" for a wrapped handle, empty when nothing is loaded).
	const std::string& getLibName() const { return _LibName; }

	static std::string decorateLibName(const std::string& baseName);
	static std::string undecorateLibName(const std::string& libName);
	static void addLibrarySearchPath(const std::string& path);
	static void addLibrarySearchPaths(const std::vector<std::string>& paths);
	static const std::vector<std::string>& getLibrarySearchPaths() { return _LibSearchPaths; }
	// Forgets every registered path (tests restore theirs with it).
	static void clearLibrarySearchPaths() { _LibSearchPaths.clear(); }

private:
	// Copying would free one library twice: refused.
	CLibrary(const CLibrary& other);
	CLibrary& operator=(const CLibrary& other);

	TLibHandle _LibHandle;
	std::string _LibName;
	bool _Ownership;
	IVyxLibrary* _LibInterface;

	static std::vector<std::string> _LibSearchPaths;
};

} // namespace VXMISC

// In one source of a library built on the engine, after the definition of its IVyxLibrary class:
// defines the library's instance and exports its address as "VyxLibraryEntry".
#define VXMISC_DECL_LIBRARY_ENTRY(className)                                                                           \
	static className VyxLibraryInstance_##className;                                                                   \
	extern "C" VX_EXPORT VXMISC::IVyxLibrary* VyxLibraryEntry;                                                         \
	VXMISC::IVyxLibrary* VyxLibraryEntry = &VyxLibraryInstance_##className;

#endif
