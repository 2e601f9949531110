// The shadow skin: a one-bone-per-vertex copy of a skinned mesh for shadows and ray tests.
#ifndef VX_3D_SHADOW_SKIN_H
#define VX_3D_SHADOW_SKIN_H

#include <vector>

#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::uint32;

class CSkeletonModel;

struct CShadowVertex
{
	VXMISC::CVector Vertex;
	// The bone that moves the vertex.
	uint32 MatrixId = 0;
};

class CShadowSkin
{
public:
	std::vector<CShadowVertex> Vertices;
	// Three indices into Vertices per triangle.
	std::vector<uint32> Triangles;

	// Ray test against the skinned triangles; no hit until the shadow code lands.
	bool getRayIntersection(const VXMISC::CMatrix& toRaySpace, CSkeletonModel& skeleton,
	                        const std::vector<uint32>& matrixInfs, float& dist2D, float& distZ, bool computeDist2D);
};

} // namespace VX3D

#endif
