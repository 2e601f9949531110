// The converter's entry points, its resources and its string table.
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

VXUI::CModuleResources resources()
{
	VXUI::CModuleResources r;
	r.Name = "vyx_patch_converter";
	r.Strings = {{IDS_LIBDESCRIPTION, "Fenwa Patchmesh Converter"},
	             {IDS_CATEGORY, "Fenwa Tools"},
	             {IDS_CLASS_NAME, "Fenwa Patchmesh Converter"},
	             {IDS_PARAMS, "Parameters"},
	             {IDS_SPIN, "Spin"}};
	r.Dialogs.push_back({IDD_PANEL,
	                     "",
	                     WS_CHILD | WS_VISIBLE | DS_SETFONT,
	                     108,
	                     17,
	                     "MS Sans Serif",
	                     8,
	                     {VXUI::CControlTemplate{IDC_VERSION, VXUI::KindStatic, "Can't read version", SS_CENTER, 10, 5,
	                                             90, 10}}});
	r.Version = std::array<WORD, 4>{0, 10, 0, 0};
	return r;
}

// Registered at load, before the host attaches the library to its module.
const HINSTANCE RegisteredModule = VXUI::registerModule(resources());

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
