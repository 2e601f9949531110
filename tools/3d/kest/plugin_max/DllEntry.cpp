// The Stelvane utility's entry points and its string loading (its string table in
// stelvane_utility_resources.cpp). It declares no plug-in class: its script functions register
// themselves when the library loads.
#include "max_to_kest.h"
#include "plugin_entry.h"
#include "resource.h"
#include "ui/model.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace
{

HINSTANCE ModuleHandle = nullptr;
bool ControlsInit = false;
char StringBuffer[256];

// Registered at load, before the host attaches the library to its module.
const HINSTANCE RegisteredModule = VXUI::registerModule(pluginResources());

} // namespace

HINSTANCE stelvaneModule()
{
	return ModuleHandle;
}

const char* loadResourceText(int id)
{
	return loadPluginString(ModuleHandle, id, StringBuffer, int(sizeof(StringBuffer)));
}

extern "C"
{

	VXHOST_API BOOL DllMain(HINSTANCE instance, ULONG reason, void*)
	{
		(void)RegisteredModule;
		if (reason == DLL_PROCESS_DETACH)
		{
			detachPluginContext();
			return TRUE;
		}
		if (attachPluginContext())
			vxdebug("Vyx Stelvane Utility: DllMain");
		ModuleHandle = instance;
		if (!ControlsInit)
		{
			ControlsInit = true;
			InitCustomControls(ModuleHandle);
			InitCommonControls();
		}
		return TRUE;
	}

	VXHOST_API const char* LibDescription()
	{
		return loadResourceText(IDS_LIBDESCRIPTION);
	}

	VXHOST_API int LibNumberClasses()
	{
		return 0;
	}

	VXHOST_API ClassDesc* LibClassDesc(int)
	{
		return nullptr;
	}

	VXHOST_API ULONG LibVersion()
	{
		return VERSION_3DSMAX;
	}

	VXHOST_API int LibInit()
	{
		return TRUE;
	}
}
