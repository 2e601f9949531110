// The vertex tree paint library's shell; its resources in vyx_vertex_tree_paint_resources.cpp.
#include "plugin_entry.h"
#include "resource.h"
#include "vertex_tree_paint.h"

namespace
{

CPluginShell Shell({
    .AttachLine = "Vyx Vertex Tree Paint: DllMain",
    .DescriptionString = IDS_LIBDESCRIPTION,
    .Classes = {GetVertexPaintDesc},
});

} // namespace

HINSTANCE vertexPaintModule()
{
	return Shell.module();
}

const char* GetString(int id)
{
	return Shell.string(id);
}

VX_PLUGIN_ENTRY_POINTS(Shell)
VX_PLUGIN_CAN_AUTO_DEFER
