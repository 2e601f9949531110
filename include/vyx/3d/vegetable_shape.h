// The vegetable shape: a small textured triangle list with a bend weight per vertex and the flags
// that choose how the vegetable manager lights and blends it. It lives in its own file (.veget).
#ifndef VX3D_VEGETABLE_SHAPE_H
#define VX3D_VEGETABLE_SHAPE_H

#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

// Bend centre of the vertices: the shape's origin, or the point of the z = 0 plane under each vertex.
enum TBendCenterMode
{
	BendCenterNull = 0,
	BendCenterZ,
	BendCenterModeCount
};

// What a vegetable shape is built from.
class CVegetableShapeBuild
{
public:
	// Must have texture coordinates 0; may have normals and a primary colour.
	CVertexBuffer VB;
	// Triangles, read as 32-bit indices.
	CIndexBuffer PB{"CVegetableShapeBuild"};
	bool Lighted = false;
	bool PrecomputedLighting = false;
	bool DoubleSided = false;
	bool AlphaBlend = false;
	bool BestSidedLighting = false;
	// Multiplier of the bend weights.
	float BendWeightFactor = 1.f;
	TBendCenterMode BendCenterMode = BendCenterNull;
};

class CVegetableShape
{
public:
	CVegetableShape() = default;

	bool Lighted = false;
	bool DoubleSided = false;
	bool PrecomputedLighting = false;
	bool AlphaBlend = false;
	bool BestSidedLighting = false;
	TBendCenterMode BendCenterMode = BendCenterNull;
	// Position, texture coordinates 0 (the picture) and 1 (u: the bend weight), normal when lit.
	CVertexBuffer VB;
	// Three vertex indices per triangle.
	std::vector<VXMISC::uint32> TriangleIndices;
	// Scratch of the manager while it adds an instance: where each vertex was placed.
	std::vector<VXMISC::uint32> InstanceVertices;

	void build(const CVegetableShapeBuild& vbuild);
	// The shape file found through the search paths; false when there is none. A damaged file throws.
	bool loadShape(const std::string& shapeName);

	// Version 1, the words "VYX_", "_VEG", "ETAB", "LE__", the flags, the bend centre, the vertices,
	// the indices, then (version 1) best-sided lighting. Reading refuses indices out of range, a
	// count of indices that is not a multiple of 3 and a buffer lacking what the flags need.
	void serial(VXMISC::IStream& f);

	const CVertexBuffer& getVertexBuffer() const { return VB; }
	VXMISC::uint32 getNumIndices() const { return VXMISC::uint32(TriangleIndices.size()); }
};

} // namespace VX3D

#endif
