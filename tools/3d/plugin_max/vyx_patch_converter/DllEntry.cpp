// The converter's shell; its resources in vyx_patch_converter_resources.cpp.
#include "PO2FPO.h"
#include "fpo.h"
#include "plugin_entry.h"
#include "resource.h"

namespace
{

// The one shell behind this library: the module handle, the string lookup and the entry points
// below all go through it, and it lists the descriptors of the modifier and the patch object.
CPluginShell Shell({
    .AttachLine = "Vyx Export: DllMain",
    .AttachLog = VXMISC::CLog::LOG_INFO,
    .DescriptionString = IDS_LIBDESCRIPTION,
    .Classes = {GetPO2FPODesc, GetFPODesc},
});

} // namespace

HINSTANCE converterModule()
{
	return Shell.module();
}

const char* GetString(int id)
{
	return Shell.string(id);
}

VX_PLUGIN_ENTRY_POINTS(Shell)
VX_PLUGIN_LIB_INIT
