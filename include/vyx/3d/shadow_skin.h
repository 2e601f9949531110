// The shadow skin: a one-bone-per-vertex copy of a skinned mesh for shadows and ray tests.
#ifndef VX_3D_SHADOW_SKIN_H
#define VX_3D_SHADOW_SKIN_H

#include <vector>

#include "vyx/3d/matrix_3x4.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::uint32;

class CIndexBuffer;
class CSkeletonModel;

struct CShadowVertex
{
	VXMISC::CVector Vertex;
	// The bone that moves the vertex.
	uint32 MatrixId = 0;

	// Version 0, the position, the bone.
	void serial(VXMISC::IStream& f);
};

class CShadowSkin
{
public:
	// The skeleton's shared shadow stream holds this many positions.
	static constexpr uint32 MaxGroupVertices = 3000;

	std::vector<CShadowVertex> Vertices;
	// Three indices into Vertices per triangle.
	std::vector<uint32> Triangles;

	// The skeleton may skin it with others in its shared stream.
	bool isGroupable() const { return !Vertices.empty() && Vertices.size() <= MaxGroupVertices; }

	// One skinned position per vertex into dst, which holds at least Vertices.size() entries.
	void applySkin(VXMISC::CVector* dst, const std::vector<CMatrix3x4>& boneMat3x4) const;

	// ib gets Triangles raised by baseVertex, 16 bits, in volatile system memory, named name
	// when it has no name.
	void fillShiftedTriangles(CIndexBuffer& ib, const char* name, uint32 baseVertex) const;

	// Skins the vertices into ray space (the ray is +Z from the origin) and tests the triangles.
	bool getRayIntersection(const VXMISC::CMatrix& toRaySpace, CSkeletonModel& skeleton,
	                        const std::vector<uint32>& matrixInfs, float& dist2D, float& distZ, bool computeDist2D);
};

// Entry b of boneMat3x4 becomes the skin matrix of bone b, for each b of matrixInfs; grows only.
void fillBoneMatrices3x4(std::vector<CMatrix3x4>& boneMat3x4, const std::vector<uint32>& matrixInfs,
                         const CSkeletonModel& skeleton);

} // namespace VX3D

#endif
