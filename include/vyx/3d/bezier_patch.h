// CBezierPatch: the 16 world-space control points of one bicubic patch.
#ifndef VX3D_BEZIER_PATCH_H
#define VX3D_BEZIER_PATCH_H

#include "vyx/misc/vector.h"

namespace VX3D
{

class CBezierPatch
{
public:
	// Corner i at (s, t) = (0, 0), (0, 1), (1, 1), (1, 0).
	VXMISC::CVector Vertices[4];
	// Two per edge: 2i next to corner i, 2i + 1 next to corner i + 1.
	VXMISC::CVector Tangents[8];
	VXMISC::CVector Interiors[4];
	// Surface evaluation comes with the tessellation.
};

} // namespace VX3D

#endif
