// The converter's entry points and its string loading; its resources in vyx_patch_converter_resources.cpp.
#include "PO2FPO.h"
#include "fpo.h"
#include "resource.h"
#include "plugin_entry.h"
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

HINSTANCE converterModule()
{
	return ModuleHandle;
}

const char* GetString(int id)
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
			vxinfo("Vyx Export: DllMain");
		if (reason == DLL_PROCESS_ATTACH)
			ModuleHandle = instance;
		vxassert(ModuleHandle);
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
		return GetString(IDS_LIBDESCRIPTION);
	}

	VXHOST_API int LibNumberClasses()
	{
		return 2;
	}

	VXHOST_API ClassDesc* LibClassDesc(int i)
	{
		switch (i)
		{
			case 0:
				return GetPO2FPODesc();
			case 1:
				return GetFPODesc();
			default:
				return nullptr;
		}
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
