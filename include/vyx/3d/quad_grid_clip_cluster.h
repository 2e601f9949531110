// One cell of the quad-grid clip manager: the models filed in it by distance level, with the box
// of their world boxes. Each model of the cell is clipped on its own.
#ifndef VX3D_QUAD_GRID_CLIP_CLUSTER_H
#define VX3D_QUAD_GRID_CLIP_CLUSTER_H

#include <vector>

#include "vyx/3d/fast_ptr_list.h"
#include "vyx/misc/aabbox.h"

namespace VX3D
{

class CClipTrav;
class CTransformShape;

class CQuadGridClipCluster
{
public:
	// numDist levels below maxDist, and one for the models without a maximum distance.
	CQuadGridClipCluster(VXMISC::uint32 numDist, float maxDist, const VXMISC::CAABBox& box);
	// Leaves the manager's list of cells with models.
	~CQuadGridClipCluster();
	CQuadGridClipCluster(const CQuadGridClipCluster&) = delete;
	CQuadGridClipCluster& operator=(const CQuadGridClipCluster&) = delete;

	void addModel(const VXMISC::CAABBox& worldBox, CTransformShape* model);
	// Every model goes back under the clip traversal's root cluster.
	void resetSons(CClipTrav& clipTrav);
	void clip(CClipTrav& clipTrav);

	bool isEmpty() const { return _Empty; }
	// The box of the models added, or the cell's box while empty.
	const VXMISC::CAABBox& getBBox() const { return _BBox; }
	VXMISC::uint32 getNumDist() const { return VXMISC::uint32(_Levels.size()) - 1; }
	VXMISC::uint32 profileNumChildren(VXMISC::uint32 level) const;

	// The node of the manager's list of cells with models.
	CFastPtrListNode ListNode;

private:
	float _MaxDist;
	std::vector<CFastPtrList<CTransformShape>*> _Levels;
	VXMISC::CAABBox _BBox;
	bool _Empty = true;
};

} // namespace VX3D

#endif
