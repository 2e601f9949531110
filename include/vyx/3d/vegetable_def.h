// Numbers and small records shared by the vegetation classes.
#ifndef VX3D_VEGETABLE_DEF_H
#define VX3D_VEGETABLE_DEF_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

// Render passes of the vegetation.
#define VX3D_VEGETABLE_RDRPASS_LIGHTED 0
#define VX3D_VEGETABLE_RDRPASS_LIGHTED_2SIDED 1
#define VX3D_VEGETABLE_RDRPASS_UNLIT 2
#define VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED 3
#define VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT 4
#define VX3D_VEGETABLE_NRDRPASS 5

// Viewing directions of the z-sorted triangle orders.
#define VX3D_VEGETABLE_NUM_QUADRANT 8

// Distance types: a vegetable of type d exists while the viewer is nearer than (d + 1) x 10 m.
#define VX3D_VEGETABLE_BLOCK_NUMDIST 5
#define VX3D_VEGETABLE_BLOCK_ELTDIST 10.f

// Water state of the tile an instance stands on.
enum TVegetableWater : VXMISC::uint32
{
	WaterAbove = 0,
	WaterUnder = 1,
	WaterIntersect = 2
};

// The dynamic-lightmap texel of an instance.
struct CVegetableUV8
{
	VXMISC::uint8 U = 0;
	VXMISC::uint8 V = 0;
};

} // namespace VX3D

#endif
