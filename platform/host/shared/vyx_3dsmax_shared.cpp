#include "vyx_3dsmax_shared.h"

VXMISC::IVyxContext* GetSharedVyxContext()
{
	// Made on first use and kept for the process: plug-ins keep pointers to its singletons.
	static VXMISC::CApplicationContext* context = new VXMISC::CApplicationContext;
	return context;
}
