// CVegetableInstanceGroup: the instances of one distance type on one tile, as vertex slots and
// triangles per render pass; with its per-pass record, the point lights of its tile, the
// reservation record and the lighted-instance record.
#ifndef VX3D_VEGETABLE_INSTANCE_GROUP_H
#define VX3D_VEGETABLE_INSTANCE_GROUP_H

#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/tess_list.h"
#include "vyx/3d/vegetable_def.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CVegetableShape;
class CVegetableClipBlock;
class CVegetableSortBlock;
class CPointLightNamed;

// A lighted instance, kept for the lighting update.
struct CVegetableLightedInstance
{
	CVegetableShape* Shape = nullptr;
	// Inverse transpose of the instance's 3x3 part.
	VXMISC::CMatrix NormalMat;
	// Not modulated by the light; alpha 255.
	VXMISC::CRGBA MatAmbient;
	VXMISC::CRGBA MatDiffuse;
	CVegetableUV8 DlmUV;
	// First vertex of the instance in the pass's Vertices.
	VXMISC::uint32 StartIdInRdrPass = 0;
};

// Geometry of one render pass of a group.
class CVegetableRdrPass
{
public:
	CVegetableRdrPass() : TriangleIndices("CVegetableRdrPass") {}

	// Hard allocator and 16-bit indices, else soft allocator and 32-bit indices.
	bool HardMode = true;
	std::vector<VXMISC::uint32> Vertices;
	// 3 allocator slots per triangle, drawn directly.
	CIndexBuffer TriangleIndices;
	// The same triangles as indices into Vertices.
	std::vector<VXMISC::uint32> TriangleLocalIndices;
	std::vector<CVegetableLightedInstance> LightedInstances;
	VXMISC::uint32 NTriangles = 0;
	VXMISC::uint32 NVertices = 0;
	VXMISC::uint32 NLightedInstances = 0;
};

// Up to two point lights of a tile.
class CVegetableLightInfo
{
public:
	VXMISC::uint32 NumLights = 0;
	CPointLightNamed* PointLight[2] = {nullptr, nullptr};
	// Normalised, from the light to the tile.
	VXMISC::CVector Direction[2];
	// 256 = full strength.
	VXMISC::uint32 PointLightFactor[2] = {0, 0};
	VXMISC::CRGBA Color[2];

	// Color[i] = the light's unanimated diffuse x factor / 256.
	void computeCurrentColors();
};

// What a group needs, per pass.
class CVegetableInstanceGroupReserve
{
public:
	struct CVegetableRdrPassReserve
	{
		VXMISC::uint32 NTriangles = 0;
		VXMISC::uint32 NVertices = 0;
		VXMISC::uint32 NLightedInstances = 0;
	};
	CVegetableRdrPassReserve _RdrPass[VX3D_VEGETABLE_NRDRPASS];
};

class CVegetableInstanceGroup : public CTessListNode
{
public:
	CVegetableInstanceGroup();
	~CVegetableInstanceGroup();
	CVegetableInstanceGroup(const CVegetableInstanceGroup&) = delete;
	CVegetableInstanceGroup& operator=(const CVegetableInstanceGroup&) = delete;

	// No pass holds a triangle.
	bool isEmpty() const;
	// Leaves its ring and comes just before igNext in igNext's ring.
	void linkBeforeUL(CVegetableInstanceGroup* igNext);
	void unlinkUL();

	CVegetableLightInfo LightInfo;

	const CVegetableRdrPass& getRdrPass(VXMISC::uint pass) const { return _RdrPass[pass]; }
	CVegetableClipBlock* getClipOwner() const { return _ClipOwner; }
	CVegetableSortBlock* getSortOwner() const { return _SortOwner; }
	CVegetableInstanceGroup* getULNext() const { return _ULNext; }
	CVegetableInstanceGroup* getULPrec() const { return _ULPrec; }
	VXMISC::uint32 getULNumVertices() const { return _ULNumVertices; }
	bool hasZSortPassInstances() const { return _HasZSortPassInstances; }
	VXMISC::uint32 getTriangleQuadrantOrderNumTriangles() const { return _TriangleQuadrantOrderNumTriangles; }
	// Sort value of z-sort triangle tri for quadrant q.
	VXMISC::sint16 getTriangleQuadrantOrder(VXMISC::uint q, VXMISC::uint32 tri) const
	{
		return _TriangleQuadrantOrders[q][tri];
	}

private:
	friend class CVegetableManager;
	friend class CVegetableSortBlock;

	CVegetableClipBlock* _ClipOwner = nullptr;
	CVegetableSortBlock* _SortOwner = nullptr;
	CVegetableRdrPass _RdrPass[VX3D_VEGETABLE_NRDRPASS];
	std::vector<VXMISC::sint16> _TriangleQuadrantOrderArray;
	VXMISC::uint32 _TriangleQuadrantOrderNumTriangles = 0;
	VXMISC::sint16* _TriangleQuadrantOrders[VX3D_VEGETABLE_NUM_QUADRANT] = {};
	bool _HasZSortPassInstances = false;
	CVegetableInstanceGroup* _ULPrec;
	CVegetableInstanceGroup* _ULNext;
	VXMISC::uint32 _ULNumVertices = 0;
};

} // namespace VX3D

#endif
