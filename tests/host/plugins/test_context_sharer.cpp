// A plug-in that shares the host's engine context, as every engine plug-in does at attach.
#include "host/sdk.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

extern "C"
{
	VXHOST_API int DllMain(HINSTANCE, ULONG reason, void*)
	{
		if (reason == DLL_PROCESS_ATTACH && !IVyxContext::isContextInitialised())
			new CLibraryContext(*GetSharedVyxContext());
		if (reason == DLL_PROCESS_DETACH && IVyxContext::isContextInitialised())
			delete &IVyxContext::getInstance(); // the library context goes with the library
		return 1;
	}
	VXHOST_API const char* LibDescription()
	{
		return SHARER_NAME;
	}
	VXHOST_API int LibNumberClasses()
	{
		return 0;
	}
	VXHOST_API ClassDesc* LibClassDesc(int)
	{
		return nullptr;
	}
	VXHOST_API ULONG LibVersion()
	{
		return VERSION_3DSMAX;
	}
	VXHOST_API void sharerSet(const char* name, void* p)
	{
		IVyxContext::getInstance().setSingletonPointer(name, p);
	}
	VXHOST_API void* sharerGet(const char* name)
	{
		return IVyxContext::getInstance().getSingletonPointer(name);
	}
	VXHOST_API void* sharerOwnContext()
	{
		return &IVyxContext::getInstance();
	}
}

#ifdef SHARER_LOG
namespace
{
// Logs as many warning lines as asked, as a plug-in with much to report does.
Value* sharerLog_cf(Value** args, int count)
{
	check_arg_count(sharerLog, 1, count);
	for (int i = args[0]->to_int(); i > 0; --i)
		vxwarning("line %d of a plug-in that logs much, to fill the log past its size", i);
	return true_value;
}
def_visible_primitive(sharerLog, "sharerLog");
} // namespace
#endif
