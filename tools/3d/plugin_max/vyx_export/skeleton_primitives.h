// The script functions of the skeleton and animation export; the primitives' table registers them.
#ifndef VX_SKELETON_PRIMITIVES_H
#define VX_SKELETON_PRIMITIVES_H

#include "host/sdk.h"

Value* export_skeleton_cf(Value** args, int count);
Value* export_animation_cf(Value** args, int count);

#endif
