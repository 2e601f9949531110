// The patch paint library's shell and its class descriptor; its rollup template in
// vyx_patch_paint_resources.cpp.
#include "paint_mod.h"
#include "plugin_entry.h"

namespace
{

PaintPatchClassDesc PaintPatchDesc;

CPluginShell Shell({
    .AttachLine = "Vyx Patch Paint: DllMain",
    .Description = "Vyx patch painter",
    .Classes = {GetPaintPatchModDesc},
});

} // namespace

HINSTANCE paintModule()
{
	return Shell.moduleOrResources();
}

HINSTANCE PaintPatchClassDesc::HInstance()
{
	return paintModule();
}

ClassDesc* GetPaintPatchModDesc()
{
	return &PaintPatchDesc;
}

VX_PLUGIN_ENTRY_POINTS(Shell)
VX_PLUGIN_CAN_AUTO_DEFER
