// The tileset tool's entry points and its string loading; its resources in tileset_tool_resources.cpp.
#include "resource.h"
#include "rgb_add.h"
#include "tileset_tool.h"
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

HINSTANCE tilesetModule()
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
			vxdebug("Vyx Tileset Tool: DllMain");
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
				return GetTileset_toolDesc();
			case 1:
				return GetRGBAddDesc();
			default:
				return nullptr;
		}
	}

	VXHOST_API ULONG LibVersion()
	{
		return VERSION_3DSMAX;
	}
}
