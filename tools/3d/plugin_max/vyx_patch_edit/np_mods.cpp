// The plug-in's entry points, its class descriptor and its strings; its resources in
// vyx_patch_edit_resources.cpp.
#include "np.h"
#include "plugin_entry.h"
#include "ui/model.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/sheet_id.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

namespace
{

HINSTANCE ModuleHandle = nullptr;
bool ControlsInit = false;
char StringBuffer[256];

const HINSTANCE RegisteredModule = VXUI::registerModule(pluginResources());

EditPatchClassDesc EditPatchDesc;

} // namespace

HINSTANCE hInstance()
{
	return ModuleHandle ? ModuleHandle : RegisteredModule;
}

const char* GetString(int id)
{
	return loadPluginString(ModuleHandle, id, StringBuffer, int(sizeof(StringBuffer)));
}

ClassDesc* GetEditPatchModDesc()
{
	return &EditPatchDesc;
}

extern "C"
{

	VXHOST_API BOOL DllMain(HINSTANCE instance, ULONG reason, void*)
	{
		if (!IVyxContext::isContextInitialised())
		{
			// One engine context for every plug-in of the process; it lives as long as the process.
			new CLibraryContext(*GetSharedVyxContext());
			vxdebug("Vyx Patch Edit: DllMain");
			CSheetId::initWithoutSheet();
		}
		if (reason == DLL_PROCESS_ATTACH)
		{
			ModuleHandle = instance;
			if (!ControlsInit)
			{
				ControlsInit = true;
				InitCustomControls(ModuleHandle);
				InitCommonControls();
			}
		}
		return TRUE;
	}

	VXHOST_API const char* LibDescription()
	{
		return "Vyx Patch Edit";
	}

	VXHOST_API int LibNumberClasses()
	{
		return 1;
	}

	VXHOST_API ClassDesc* LibClassDesc(int i)
	{
		return i == 0 ? GetEditPatchModDesc() : nullptr;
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
