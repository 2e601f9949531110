// CInstanceLighter: lights the instances and surface cells of an instance group.
// Only what the surface light build refers to is declared so far.
#ifndef VX3D_INSTANCE_LIGHTER_H
#define VX3D_INSTANCE_LIGHTER_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CInstanceLighter
{
public:
	// Sun samples of one instance or surface cell, at most.
	static constexpr VXMISC::uint32 MaxOverSamples = 16;

	// A point light as the lighter sees it.
	struct CPointLightRT;
};

} // namespace VX3D

#endif
