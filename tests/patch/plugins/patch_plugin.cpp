// A plug-in that links the patch library: it answers which pools its user data comes from, and
// leaves one array of a sized patch object in them.
#include "path_mesh_alloc.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_patch_mesh.h"

extern "C" __attribute__((visibility("default"))) void* patchPluginAllocator()
{
	return &GetAllocator();
}

// Makes and frees a user data object of n patches; returns the array it had.
extern "C" __attribute__((visibility("default"))) const void* patchPluginUseArray(int n)
{
	FPatchMesh data;
	data.SetUIPatchSize(n);
	return data.UIPatch;
}
