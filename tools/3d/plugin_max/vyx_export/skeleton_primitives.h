// The script functions of the skeleton and animation export; the primitives' table registers them.
#ifndef VX_SKELETON_PRIMITIVES_H
#define VX_SKELETON_PRIMITIVES_H

#include "host/sdk.h"

#include <string>

// What the skeleton's default pose, which puts the root at the origin unturned, drops of the root's
// world matrix (and whether the root's animation restores it), and the nearest node above it
// whose world is unturned at the origin; empty when nothing is dropped.
std::string skeletonRootWarning(INode& root, TimeValue time, bool animated);

Value* export_skeleton_cf(Value** args, int count);
Value* export_animation_cf(Value** args, int count);

#endif
