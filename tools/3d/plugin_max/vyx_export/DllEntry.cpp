// The plug-in's shell and its class descriptor; its resources in vyx_export_resources.cpp.
#include "node_properties.h"
#include "plugin_entry.h"
#include "resource.h"
#include "vyx/3d/register_3d.h"
#include "vyx_export.h"

namespace
{

// Presents one utility plug-in to the host: the shell lists GetVyxExportDesc, which returns the
// single static descriptor, and that descriptor hands out the global theCVyxExport. The free
// functions below give other code the shell's module and strings and the current host interface.
class CVyxExportClassDesc : public ClassDesc2
{
public:
	int IsPublic() override { return 1; }
	// Each call returns the same global object, so its state carries over from one use to the
	// next.
	void* Create(BOOL) override { return &theCVyxExport; }
	const char* ClassName() override { return "Vyx Export"; }
	SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x08c02158, 0x5a9e252b); }
	const char* Category() override { return "Vyx Tools"; }
	const char* InternalName() override { return "Vyx export and view"; }
	HINSTANCE HInstance() override { return getVyxExportModule(); }
};
CVyxExportClassDesc VyxExportDesc;

CPluginShell Shell({
    .AttachLine = "Vyx Export: DllMain",
    .DescriptionString = IDS_LIBDESCRIPTION,
    .Classes = {GetVyxExportDesc},
    .OnAttach = VX3D::registerSerial3d,
});

} // namespace

HINSTANCE getVyxExportModule()
{
	return Shell.module();
}

const char* GetString(int id)
{
	return Shell.string(id);
}

HINSTANCE exportModule()
{
	return Shell.moduleOrResources();
}

Interface* exportInterface()
{
	// theIP stands in as long as the utility's own _Ip is null.
	return theCVyxExport._Ip ? theCVyxExport._Ip : theIP;
}

ClassDesc* GetVyxExportDesc()
{
	return &VyxExportDesc;
}

VX_PLUGIN_ENTRY_POINTS(Shell)
VX_PLUGIN_LIB_INIT
