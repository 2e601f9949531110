// The tileset tool's shell; its resources in tileset_tool_resources.cpp.
#include "plugin_entry.h"
#include "resource.h"
#include "rgb_add.h"
#include "tileset_tool.h"

namespace
{

// Gives the host two classes, the tile bank utility and the additive map, and hands the shell's
// module handle and strings to the other code.
CPluginShell Shell({
    .AttachLine = "Vyx Tileset Tool: DllMain",
    .DescriptionString = IDS_LIBDESCRIPTION,
    .Classes = {GetTileset_toolDesc, GetRGBAddDesc},
});

} // namespace

HINSTANCE tilesetModule()
{
	return Shell.module();
}

const char* GetString(int id)
{
	return Shell.string(id);
}

VX_PLUGIN_ENTRY_POINTS(Shell)
