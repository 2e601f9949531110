// The plug-in's entry points and its class descriptor; its resources in vyx_export_resources.cpp.
#include "node_properties.h"
#include "plugin_entry.h"
#include "resource.h"
#include "vyx/3d/register_3d.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/sheet_id.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_export.h"
#include "ui/model.h"

using namespace VXMISC;

namespace
{

HINSTANCE ModuleHandle = nullptr;
bool ControlsInit = false;
char StringBuffer[256];

// Registered at load, before the host attaches the library to its module.
const HINSTANCE RegisteredModule = VXUI::registerModule(pluginResources());

class CVyxExportClassDesc : public ClassDesc2
{
public:
	int IsPublic() override { return 1; }
	void* Create(BOOL) override { return &theCVyxExport; }
	const char* ClassName() override { return "Vyx Export"; }
	SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x08c02158, 0x5a9e252b); }
	const char* Category() override { return "Vyx Tools"; }
	const char* InternalName() override { return "Vyx export and view"; }
	HINSTANCE HInstance() override { return ModuleHandle; }
};
CVyxExportClassDesc VyxExportDesc;

} // namespace

HINSTANCE getVyxExportModule()
{
	return ModuleHandle;
}

const char* GetString(int id)
{
	return loadPluginString(ModuleHandle, id, StringBuffer, int(sizeof(StringBuffer)));
}

HINSTANCE exportModule()
{
	return ModuleHandle ? ModuleHandle : RegisteredModule;
}

Interface* exportInterface()
{
	return theCVyxExport._Ip ? theCVyxExport._Ip : theIP;
}

ClassDesc* GetVyxExportDesc()
{
	return &VyxExportDesc;
}

extern "C"
{

	VXHOST_API BOOL DllMain(HINSTANCE instance, ULONG reason, void*)
	{
		if (reason == DLL_PROCESS_DETACH)
		{
			// The library goes with its context and with the displayers it gave the shared logs.
			detachPluginContext();
			return TRUE;
		}
		if (!IVyxContext::isContextInitialised())
		{
			// One engine context for every plug-in of the process.
			new CLibraryContext(*GetSharedVyxContext());
			if (!isVXDebugDisabled())
			{
				initDebugLogs(nullptr, true, false);
				vxdebug("Vyx Export: DllMain");
			}
			CSheetId::initWithoutSheet();
		}
		ModuleHandle = instance;
		VX3D::registerSerial3d();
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
		return 1;
	}

	VXHOST_API ClassDesc* LibClassDesc(int i)
	{
		return i == 0 ? GetVyxExportDesc() : nullptr;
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
