// The plug-in shell: what a plug-in library tells the host, as data, and the one definition of its
// entry points (VX_PLUGIN_ENTRY_POINTS, expanded once in each plug-in's entry source).
#ifndef VX_PLUGIN_ENTRY_H
#define VX_PLUGIN_ENTRY_H

#include <functional>
#include <vector>

#include "host/class_desc.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/misc/log.h"

// What differs between the plug-ins' entry routines.
struct SPluginDescriptor
{
	// Logged, at the entry source's position, when the library binds the engine context.
	const char* AttachLine = nullptr;
	VXMISC::CLog::TLogKind AttachLog = VXMISC::CLog::LOG_DEBUG;
	// LibDescription: the text, or else the string of the library's table.
	const char* Description = nullptr;
	int DescriptionString = 0;
	// LibClassDesc(i): the getters of the class descriptors, in order.
	std::vector<std::function<ClassDesc*()>> Classes = {};
	// The library context stays for the life of the process: a detach leaves it.
	bool KeepsContext = false;
	// Run at each process attach, once the module handle is kept.
	void (*OnAttach)() = nullptr;
};

// One plug-in library's shell: registers its resources under its name when the library loads,
// binds the engine at the first call of the entry routine, keeps the module handle and loads the
// library's strings.
class CPluginShell
{
public:
	explicit CPluginShell(SPluginDescriptor descriptor);

	// The library entry routine: file and line are the entry source's, where the attach line is logged.
	BOOL entry(HINSTANCE instance, ULONG reason, const char* file, int line);
	const char* description();
	int classCount() const { return int(_Descriptor.Classes.size()); }
	ClassDesc* classDesc(int i) const;

	// The module handle from the host, null before the library's first attach.
	HINSTANCE module() const { return _Module; }
	// The module handle, or before the attach the one its resources were registered under.
	HINSTANCE moduleOrResources() const { return _Module ? _Module : _Resources; }
	// String id of the library's table in a buffer of the shell (each call overwrites it), or null
	// before the attach or when the table has no such string.
	const char* string(int id);

private:
	SPluginDescriptor _Descriptor;
	HINSTANCE _Resources = nullptr;
	HINSTANCE _Module = nullptr;
	bool _ControlsStarted = false;
	char _String[256] = {};
};

// Adds the folder of the window stand-in the host loaded to the driver search paths: a copy of the
// plug-in moved out of the tree it came from still finds the drivers there, beside it.
void addPlatformLibraryFolder();

// The library's dialog templates, strings and version, registered under its name when it loads;
// each plug-in defines its own in <plugin>_resources.cpp.
VXUI::CModuleResources pluginResources();

// The entry points every plug-in exports, over its shell.
#define VX_PLUGIN_ENTRY_POINTS(shell)                                                                                  \
	extern "C" VXHOST_API BOOL DllMain(HINSTANCE instance, ULONG reason, void*)                                        \
	{                                                                                                                  \
		return (shell).entry(instance, reason, __FILE__, __LINE__);                                                    \
	}                                                                                                                  \
	extern "C" VXHOST_API const char* LibDescription()                                                                 \
	{                                                                                                                  \
		return (shell).description();                                                                                  \
	}                                                                                                                  \
	extern "C" VXHOST_API int LibNumberClasses()                                                                       \
	{                                                                                                                  \
		return (shell).classCount();                                                                                   \
	}                                                                                                                  \
	extern "C" VXHOST_API ClassDesc* LibClassDesc(int i)                                                               \
	{                                                                                                                  \
		return (shell).classDesc(i);                                                                                   \
	}                                                                                                                  \
	extern "C" VXHOST_API ULONG LibVersion()                                                                           \
	{                                                                                                                  \
		return VERSION_3DSMAX;                                                                                         \
	}

// The optional entry points: an initialisation that does nothing, and the host's leave to defer
// loading the library until its class is needed.
#define VX_PLUGIN_LIB_INIT                                                                                             \
	extern "C" VXHOST_API int LibInit()                                                                                \
	{                                                                                                                  \
		return TRUE;                                                                                                   \
	}
#define VX_PLUGIN_CAN_AUTO_DEFER                                                                                       \
	extern "C" VXHOST_API int CanAutoDefer()                                                                           \
	{                                                                                                                  \
		return 1;                                                                                                      \
	}

#endif
