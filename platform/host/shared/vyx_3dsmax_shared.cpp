#include "vyx_3dsmax_shared.h"

#include "path_mesh_alloc.h"

VXMISC::IVyxContext* GetSharedVyxContext()
{
	// Made on first use and kept for the process: plug-ins keep pointers to its singletons.
	static VXMISC::CApplicationContext* context = new VXMISC::CApplicationContext;
	return context;
}

CPatchAllocator& GetAllocator()
{
	// Kept for the process: pooled arrays are never released while plug-ins may hold them.
	static CPatchAllocator* allocator = new CPatchAllocator;
	return *allocator;
}
