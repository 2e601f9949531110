// The host's shared library of the engine: one application context and one set of patch user
// data pools for every plug-in.
#ifndef VX_3DSMAX_SHARED_H
#define VX_3DSMAX_SHARED_H

#include <string>

#include "vyx/misc/app_context.h"

class CPatchAllocator;

// The process-wide application context; the same pointer for every library that asks.
VX_EXPORT VXMISC::IVyxContext* GetSharedVyxContext();
// The logs of every plug-in, made before the first plug-in loads so that they write into
// folder/log.log; without standardOutput no line reaches the standard output. Later calls change
// nothing until ReleaseSharedLogs.
VX_EXPORT void InitSharedLogs(const std::string& folder, bool standardOutput);
// After the plug-ins have gone.
VX_EXPORT void ReleaseSharedLogs();
// The process-wide pools of the patch user data.
VX_EXPORT CPatchAllocator& GetAllocator();

#endif
