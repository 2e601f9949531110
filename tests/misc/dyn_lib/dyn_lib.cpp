// A library built on the engine, loaded by the dynamic-library tests: it exports its interface
// ("VyxLibraryEntry") and an entry function ("libraryEntry"), and counts what it is told.
#include "vyx/misc/app_context.h"
#include "vyx/misc/dynloadlib.h"

using namespace VXMISC;

namespace
{
int Counts[4] = {0, 0, 0, 0}; // first loads, later loads, last unloads, other unloads
int EntryCalls = 0;
IVyxContext* EntryContext = nullptr;

class CDynTestLibrary : public IVyxLibrary
{
public:
	void onLibraryLoaded(bool firstTime) override { ++Counts[firstTime ? 0 : 1]; }
	void onLibraryUnloaded(bool lastTime) override { ++Counts[lastTime ? 2 : 3]; }
};

void entry(IVyxContext& context)
{
	++EntryCalls;
	EntryContext = &context;
}
} // namespace

VXMISC_DECL_LIBRARY_ENTRY(CDynTestLibrary)

extern "C"
{
	VX_EXPORT TLibraryEntryFunc libraryEntry = &entry;

	VX_EXPORT void dynlibCounts(int* out)
	{
		for (int i = 0; i < 4; ++i)
			out[i] = Counts[i];
		out[4] = EntryCalls;
	}

	VX_EXPORT IVyxContext* dynlibEntryContext()
	{
		return EntryContext;
	}

	// The singleton registered under name in the library's context (null without a context).
	VX_EXPORT void* dynlibSingleton(const char* name)
	{
		if (!IVyxContext::isContextInitialised())
			return nullptr;
		return IVyxContext::getInstance().getSingletonPointer(name);
	}
}
