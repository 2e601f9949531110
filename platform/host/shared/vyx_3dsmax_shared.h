// The host's shared library of the engine: one application context and one set of patch user
// data pools for every plug-in, and the skeleton root rule that the host's listing and the export
// share.
#ifndef VX_3DSMAX_SHARED_H
#define VX_3DSMAX_SHARED_H

#include <string>

#include "host/max_types.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"

class CPatchAllocator;
class INode;

// The process-wide application context; the same pointer for every library that asks.
VX_EXPORT VXMISC::IVyxContext* GetSharedVyxContext();
// The logs of every plug-in, made before the first plug-in loads so that they write into
// folder/log.log, which is kept with one backup, log.log.1, near 1 MB each; without
// standardOutput no line reaches the standard output. Later calls change nothing until
// ReleaseSharedLogs.
VX_EXPORT void InitSharedLogs(const std::string& folder, bool standardOutput);
// After the plug-ins have gone.
VX_EXPORT void ReleaseSharedLogs();
// The process-wide pools of the patch user data.
VX_EXPORT CPatchAllocator& GetAllocator();
// Hands a warning for the user to the teller a batch host installs, which tells it beside the
// call that gave it.
VX_EXPORT void TellUserWarning(const std::string& text);
// A warning for the user of a call that goes on (what it skipped, a setting it stores though it
// looks wrong): on the caller's warning log, and told.
#define vxwarnuser(text)                                                                                               \
	do                                                                                                                 \
	{                                                                                                                  \
		const std::string warned_ = (text);                                                                            \
		vxwarning("%s", warned_.c_str());                                                                              \
		TellUserWarning(warned_);                                                                                      \
	} while (false)
using TUserWarningTeller = void (*)(const std::string& text);
// Returns the previous teller; null: the warning log only.
VX_EXPORT TUserWarningTeller SetUserWarningTeller(TUserWarningTeller teller);
// Hands the reason a call fails for, in a user's words, to the teller a batch host installs,
// which tells it in place of the lines the call logged (the log keeps those).
VX_EXPORT void TellUserFailure(const std::string& text);
// Returns the previous teller; null: the failure is told by its logged lines.
VX_EXPORT TUserWarningTeller SetUserFailureTeller(TUserWarningTeller teller);

// The angle of a world matrix's turn in degrees, its axes' lengths left out.
VX_EXPORT double TurnDegrees(const Matrix3& world);
// Where a skeleton's default pose puts its root: unturned at the origin.
VX_EXPORT bool StandsUnturnedAtOrigin(const Matrix3& world);
// The node to export the skeleton above node from, so that its default pose drops nothing: the
// highest node above it (itself included, the scene's root left out) that stands unturned at the
// origin at time; the highest node above it when none does.
VX_EXPORT INode* SkeletonRootAbove(INode& node, TimeValue time);

#endif
