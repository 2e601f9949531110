#include "plugin_entry.h"

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/sheet_id.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

bool attachPluginContext()
{
	bool made = false;
	if (!IVyxContext::isContextInitialised())
	{
		// One engine context for every plug-in of the process.
		if (IVyxContext* shared = GetSharedVyxContext())
			new CLibraryContext(*shared);
		if (IVyxContext::isContextInitialised())
		{
			initDebugLogs(nullptr, true, false);
			CSheetId::initWithoutSheet();
			made = true;
		}
	}
	if (!IVyxContext::isContextInitialised())
		new CApplicationContext;
	return made;
}

void detachPluginContext()
{
	if (DefaultMemDisplayer)
		releaseDebugLogs();
	if (IVyxContext::isContextInitialised())
		delete &IVyxContext::getInstance();
}

const char* loadPluginString(HINSTANCE module, int id, char* buffer, int size)
{
	if (!module || LoadStringA(module, UINT(id), buffer, size) <= 0)
		return nullptr;
	return buffer;
}
