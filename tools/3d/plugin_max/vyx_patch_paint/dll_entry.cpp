// The patch paint library's entry points, its class descriptor and its rollup template.
#include "paint_mod.h"
#include "plugin_entry.h"
#include "ui/model.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace
{

HINSTANCE ModuleHandle = nullptr;
bool ControlsInit = false;

VXUI::CModuleResources resources()
{
	using VXUI::CControlTemplate;
	VXUI::CModuleResources r;
	r.Name = "vyx_patch_paint";
	r.Dialogs.push_back(
	    {IDD_PAINT_PANEL, "", WS_CHILD | WS_VISIBLE | DS_SETFONT, 108, 29, "MS Sans Serif", 8,
	     {CControlTemplate{IDC_PAINT_BUTTON, VXUI::KindCustButton, "Paint", WS_TABSTOP, 7, 5, 38, 19},
	      CControlTemplate{IDC_PAINT_MESHES, VXUI::KindButton, "Meshes", BS_AUTOCHECKBOX | WS_TABSTOP, 50, 5, 45, 10},
	      CControlTemplate{IDC_PAINT_PRELOAD, VXUI::KindButton, "Preload Tiles", BS_AUTOCHECKBOX | WS_TABSTOP, 50, 15, 50,
	                       10}}});
	return r;
}

// Registered at load, before the host attaches the library to its module.
const HINSTANCE RegisteredModule = VXUI::registerModule(resources());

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
