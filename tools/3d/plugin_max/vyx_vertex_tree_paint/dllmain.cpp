// The vertex tree paint library's entry points and its string loading; its resources in
// vyx_vertex_tree_paint_resources.cpp.
#include "resource.h"
#include "plugin_entry.h"
#include "ui/model.h"
#include "vertex_tree_paint.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace
{

HINSTANCE ModuleHandle = nullptr;
char StringBuffer[256];

// Registered at load, before the host attaches the library to its module.
const HINSTANCE RegisteredModule = VXUI::registerModule(pluginResources());

} // namespace

HINSTANCE vertexPaintModule()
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
			vxdebug("Vyx Vertex Tree Paint: DllMain");
		ModuleHandle = instance;
		if (reason == DLL_PROCESS_ATTACH)
		{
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
		return i == 0 ? GetVertexPaintDesc() : nullptr;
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
