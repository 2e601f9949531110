// The host's shared library of the engine: one application context and one set of patch user
// data pools for every plug-in.
#ifndef VX_3DSMAX_SHARED_H
#define VX_3DSMAX_SHARED_H

#include "vyx/misc/app_context.h"

class CPatchAllocator;

// The process-wide application context; the same pointer for every library that asks.
VX_EXPORT VXMISC::IVyxContext* GetSharedVyxContext();
// The process-wide pools of the patch user data.
VX_EXPORT CPatchAllocator& GetAllocator();

#endif
