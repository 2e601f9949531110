// CVegetableSortBlock: the unit of back-to-front sorting of alpha-blended vegetation (one tile),
// with its z-sorted triangles in 8 precomputed orders. CVegetableQuadrant: the 8 directions.
#ifndef VX3D_VEGETABLE_SORT_BLOCK_H
#define VX3D_VEGETABLE_SORT_BLOCK_H

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/tess_list.h"
#include "vyx/3d/vegetable_def.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CVegetableClipBlock;
class CVegetableInstanceGroup;

// Direction k = (-sin(2 pi k / 8), cos(2 pi k / 8), 0).
class CVegetableQuadrant
{
public:
	static const VXMISC::CVector Dirs[VX3D_VEGETABLE_NUM_QUADRANT];
};

class CVegetableSortBlock : public CTessListNode
{
public:
	CVegetableSortBlock();

	// Triangles a block can sort: its sort records number them in 16 bits.
	static constexpr VXMISC::uint32 MaxTriangles = 65535;

	// Rebuilds the sorted lists when dirty.
	void updateSortBlock();

	bool ZSortHardMode = true;

	CVegetableClipBlock* getOwner() const { return _Owner; }
	const VXMISC::CVector& getCenter() const { return _Center; }
	float getRadius() const { return _Radius; }
	bool isDirty() const { return _Dirty; }
	bool isUnderWater() const { return _UnderWater; }
	VXMISC::uint32 getNTriangles() const { return _NTriangles; }
	const CIndexBuffer& getSortedTriangleArray() const { return _SortedTriangleArray; }
	VXMISC::uint32 getSortedTriangleIndex(VXMISC::uint q) const { return _SortedTriangleIndices[q]; }
	// Of the last render: the distance key (negative behind the camera) and the viewing quadrant.
	float getSortKey() const { return _SortKey; }
	VXMISC::uint32 getQuadrantId() const { return _QuadrantId; }
	const CTessList<CVegetableInstanceGroup>& getInstanceGroupList() const { return _InstanceGroupList; }

private:
	friend class CVegetableManager;
	friend class CVegetableBlendLayerModel;

	CVegetableClipBlock* _Owner = nullptr;
	bool _Dirty = false;
	bool _UnderWater = false;
	VXMISC::CVector _Center;
	float _Radius = 0.f;
	float _SortKey = 0.f;
	VXMISC::uint32 _QuadrantId = 0;
	CIndexBuffer _SortedTriangleArray;
	VXMISC::uint32 _SortedTriangleIndices[VX3D_VEGETABLE_NUM_QUADRANT] = {};
	VXMISC::uint32 _NTriangles = 0;
	VXMISC::uint32 _NIndices = 0;
	// Set once an instance was left out for want of room, so that it is told once.
	bool _FullTold = false;
	CTessList<CVegetableInstanceGroup> _InstanceGroupList;
};

} // namespace VX3D

#endif
