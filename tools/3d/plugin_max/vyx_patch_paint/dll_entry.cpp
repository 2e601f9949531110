// The patch paint library's entry points and its class descriptor; its rollup template in
// vyx_patch_paint_resources.cpp.
#include "paint_mod.h"
#include "plugin_entry.h"
#include "ui/model.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace
{

HINSTANCE ModuleHandle = nullptr;
bool ControlsInit = false;

// Registered at load, before the host attaches the library to its module.
const HINSTANCE RegisteredModule = VXUI::registerModule(pluginResources());

PaintPatchClassDesc PaintPatchDesc;

} // namespace

HINSTANCE paintModule()
{
	return ModuleHandle ? ModuleHandle : RegisteredModule;
}

HINSTANCE PaintPatchClassDesc::HInstance()
{
	return paintModule();
}

ClassDesc* GetPaintPatchModDesc()
{
	return &PaintPatchDesc;
}

extern "C"
{

	VXHOST_API BOOL DllMain(HINSTANCE instance, ULONG reason, void*)
	{
		if (reason == DLL_PROCESS_DETACH)
		{
			detachPluginContext();
			return TRUE;
		}
		if (attachPluginContext())
			vxdebug("Vyx Patch Paint: DllMain");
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
		return "Vyx patch painter";
	}

	VXHOST_API int LibNumberClasses()
	{
		return 1;
	}

	VXHOST_API ClassDesc* LibClassDesc(int i)
	{
		return i == 0 ? GetPaintPatchModDesc() : nullptr;
	}

	VXHOST_API ULONG LibVersion()
	{
		return VERSION_3DSMAX;
	}

	VXHOST_API int CanAutoDefer()
	{
		return 1;
	}
}
