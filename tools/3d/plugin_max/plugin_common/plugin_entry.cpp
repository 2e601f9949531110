#include "plugin_entry.h"

#include <dlfcn.h>

#include "ui/host_controls.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "vyx/misc/sheet_id.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

void addPlatformLibraryFolder()
{
	Dl_info info{};
	if (!dladdr(reinterpret_cast<void*>(&GetModuleFileNameA), &info) || !info.dli_fname || !*info.dli_fname)
		return;
	if (const std::string dir = CFile::getPath(info.dli_fname); !dir.empty())
		CLibrary::addLibrarySearchPath(dir);
}

CPluginShell::CPluginShell(SPluginDescriptor descriptor)
    : _Descriptor(std::move(descriptor)), _Resources(VXUI::registerModule(pluginResources()))
{
}

BOOL CPluginShell::entry(HINSTANCE instance, ULONG reason, const char* file, int line)
{
	if (reason == DLL_PROCESS_DETACH)
	{
		// The library goes with its context and with the displayers it gave the shared logs.
		if (!_Descriptor.KeepsContext)
		{
			if (DefaultMemDisplayer)
				releaseDebugLogs();
			if (IVyxContext::isContextInitialised())
				delete &IVyxContext::getInstance();
		}
		return TRUE;
	}
	if (!IVyxContext::isContextInitialised())
	{
		// One engine context for every plug-in of the process.
		if (IVyxContext* shared = GetSharedVyxContext())
			new CLibraryContext(*shared);
		if (IVyxContext::isContextInitialised())
		{
			// Logging the line makes the debug logs; a debug line is not logged while vxdebug is off.
			if (_Descriptor.AttachLog != CLog::LOG_DEBUG || !isVXDebugDisabled())
				logLineAt(_Descriptor.AttachLog, line, file, "DllMain", "%s", _Descriptor.AttachLine);
			CSheetId::initWithoutSheet();
		}
		else
		{
			// Without the shared context the library works in one of its own.
			new CApplicationContext;
		}
	}
	if (reason == DLL_PROCESS_ATTACH)
	{
		_Module = instance;
		const HINSTANCE hInstance = _Module;
		vxassert(hInstance);
		if (_Descriptor.OnAttach)
			_Descriptor.OnAttach();
		if (!_ControlsStarted)
		{
			_ControlsStarted = true;
			InitCustomControls(_Module);
			InitCommonControls();
		}
	}
	return TRUE;
}

const char* CPluginShell::description()
{
	return _Descriptor.Description ? _Descriptor.Description : string(_Descriptor.DescriptionString);
}

ClassDesc* CPluginShell::classDesc(int i) const
{
	return i >= 0 && i < classCount() ? _Descriptor.Classes[size_t(i)]() : nullptr;
}

const char* CPluginShell::string(int id)
{
	if (!_Module || LoadStringA(_Module, UINT(id), _String, int(sizeof(_String))) <= 0)
		return nullptr;
	return _String;
}
