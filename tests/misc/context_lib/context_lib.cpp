// A small shared library that links the engine, as a plug-in does: it keeps its own module
// state and, when handed another module's context, shares that one.
#include "vyx/misc/app_context.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"

using namespace VXMISC;

namespace
{
int ModuleCounter = 0;

struct CLibCommand : ICommand
{
	CLibCommand() : ICommand("test", "libCommand", "a command of the library", "") {}
	bool execute(const std::string&, const std::vector<std::string>&, CLog& log, bool, bool) override
	{
		log.displayLine("from %s", LIB_NAME);
		return true;
	}
} LibCommand;
} // namespace

extern "C"
{

	// With a context: share it; without: the library's own context is made on first use.
	VX_EXPORT void ctxlibInit(IVyxContext* shared)
	{
		if (shared != nullptr && !IVyxContext::isContextInitialised())
			new CLibraryContext(*shared);
	}

	// Drops the library's context, taking its commands out of the shared registry.
	VX_EXPORT void ctxlibRelease()
	{
		if (IVyxContext::isContextInitialised())
			delete &IVyxContext::getInstance();
	}

	VX_EXPORT bool ctxlibHasContext()
	{
		return IVyxContext::isContextInitialised();
	}

	VX_EXPORT IVyxContext* ctxlibContext()
	{
		return &IVyxContext::getInstance();
	}

	VX_EXPORT int ctxlibBumpCounter()
	{
		return ++ModuleCounter;
	}

	VX_EXPORT void ctxlibSetSingleton(const char* name, void* p)
	{
		IVyxContext::getInstance().setSingletonPointer(name, p);
	}

	VX_EXPORT void* ctxlibGetSingleton(const char* name)
	{
		return IVyxContext::getInstance().getSingletonPointer(name);
	}

	VX_EXPORT void* ctxlibCommandRegistry()
	{
		return &CCommandRegistry::getInstance();
	}

	VX_EXPORT bool ctxlibInitDebugLogs()
	{
		bool before = IVyxContext::getInstance().getDebugCreated();
		initDebugLogs();
		return before;
	}

	VX_EXPORT void ctxlibInfo(const char* text)
	{
		vxinfo("%s", text);
	}

	VX_EXPORT void ctxlibAssert(int x)
	{
		vxassert(x == 0);
	}
}
