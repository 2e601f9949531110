// The Stelvane utility's shell (its string table in stelvane_utility_resources.cpp). It declares no
// plug-in class: its script functions register themselves when the library loads.
#include "max_to_kest.h"
#include "plugin_entry.h"
#include "resource.h"

namespace
{

CPluginShell Shell({
    .AttachLine = "Vyx Stelvane Utility: DllMain",
    .DescriptionString = IDS_LIBDESCRIPTION,
});

} // namespace

HINSTANCE stelvaneModule()
{
	return Shell.module();
}

const char* loadResourceText(int id)
{
	return Shell.string(id);
}

VX_PLUGIN_ENTRY_POINTS(Shell)
VX_PLUGIN_LIB_INIT
