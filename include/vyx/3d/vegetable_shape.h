// The vegetable shape: a small mesh of one material that the landscape scatters and bends, with
// its lighting, sidedness and blending settings. It is stored in its own file, not as a shape.
#ifndef VX3D_VEGETABLE_SHAPE_H
#define VX3D_VEGETABLE_SHAPE_H

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

// What a vegetable shape is built from.
class CVegetableShapeBuild
{
public:
	// Bending about the null point, or about the Z axis.
	enum TBendCenterMode
	{
		BendCenterNull = 0,
		BendCenterZ,
		BendCenterModeCount
	};

	CVertexBuffer VB;
	CIndexBuffer PB{"CVegetableShapeBuild"};
	bool Lighted = false;
	bool PrecomputedLighting = false;
	bool DoubleSided = false;
	bool AlphaBlend = false;
	bool ForceBestSidedLighting = false;
	// The largest bending weight, 0 to 1.
	float BendFactor = 0.f;
	VXMISC::sint32 BendCenter = BendCenterNull;
};

class CVegetableShape
{
public:
	CVegetableShape() = default;

	void build(const CVegetableShapeBuild& vbuild);

	const CVertexBuffer& getVertexBuffer() const { return VB; }
	const CIndexBuffer& getIndexBuffer() const { return TriangleIndices; }

	bool Lighted = false;
	bool PrecomputedLighting = false;
	bool DoubleSided = false;
	bool AlphaBlend = false;
	bool ForceBestSidedLighting = false;
	float BendFactor = 0.f;
	VXMISC::sint32 BendCenter = CVegetableShapeBuild::BendCenterNull;

	// The file: "VEGE", version 0, the settings, the vertex buffer and the triangles.
	void serial(VXMISC::IStream& f);

private:
	CVertexBuffer VB;
	CIndexBuffer TriangleIndices{"CVegetableShape"};
};

} // namespace VX3D

#endif
