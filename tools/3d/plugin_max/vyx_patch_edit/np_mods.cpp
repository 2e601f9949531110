// The plug-in's shell and its class descriptor; its resources in vyx_patch_edit_resources.cpp.
#include "np.h"
#include "plugin_entry.h"

namespace
{

EditPatchClassDesc EditPatchDesc;

CPluginShell Shell({
    .AttachLine = "Vyx Patch Edit: DllMain",
    .Description = "Vyx Patch Edit",
    .Classes = {GetEditPatchModDesc},
    // Its context lives as long as the process.
    .KeepsContext = true,
});

} // namespace

HINSTANCE hInstance()
{
	return Shell.moduleOrResources();
}

const char* GetString(int id)
{
	return Shell.string(id);
}

ClassDesc* GetEditPatchModDesc()
{
	return &EditPatchDesc;
}

VX_PLUGIN_ENTRY_POINTS(Shell)
VX_PLUGIN_CAN_AUTO_DEFER
