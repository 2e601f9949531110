// One cell of the quad-grid clip manager: a quad tree of fixed depth 2 whose leaves keep their
// models in lists by display distance. One frustum test per node accepts or rejects whole groups
// of models, and one distance per leaf skips the models too far for their own display distance.
#ifndef VX3D_QUAD_GRID_CLIP_CLUSTER_H
#define VX3D_QUAD_GRID_CLIP_CLUSTER_H

#include <vector>

#include "vyx/3d/fast_ptr_list.h"
#include "vyx/misc/aabbox.h"

namespace VX3D
{

class CClipTrav;
class CTransformShape;
class CQuadGridClipCluster;

class CQuadGridClipClusterQTreeNode
{
public:
	struct CListNode
	{
		std::vector<CFastPtrList<CTransformShape>> Models;
	};

	CQuadGridClipClusterQTreeNode() = default;
	~CQuadGridClipClusterQTreeNode();
	CQuadGridClipClusterQTreeNode(const CQuadGridClipClusterQTreeNode&) = delete;
	CQuadGridClipClusterQTreeNode& operator=(const CQuadGridClipClusterQTreeNode&) = delete;

	void init(CQuadGridClipCluster* owner, VXMISC::uint depth, bool rootNode, const VXMISC::CAABBox& area);
	void insertModel(const VXMISC::CAABBox& worldBox, VXMISC::uint step, CTransformShape* model);
	void clip(CClipTrav& clipTrav);
	void noFrustumClip(CClipTrav& clipTrav);
	void resetSons(CClipTrav& clipTrav);
	VXMISC::uint32 profileNumChildren(VXMISC::uint step) const;

	bool isEmpty() const { return Empty; }
	bool isLeaf() const { return LeafNode; }
	const CQuadGridClipClusterQTreeNode* getSon(VXMISC::uint i) const { return i < 4 ? Sons[i] : nullptr; }
	const VXMISC::CAABBox& getArea() const { return Area; }
	const VXMISC::CAABBoxExt& getBBoxExt() const { return BBoxExt; }

	CQuadGridClipCluster* Owner = nullptr;
	CQuadGridClipClusterQTreeNode* Sons[4] = {nullptr, nullptr, nullptr, nullptr};
	CListNode ListNode;
	VXMISC::CAABBox BBox;
	VXMISC::CAABBoxExt BBoxExt;
	bool Empty = true;
	bool RootNode = false;
	bool LeafNode = true;
	VXMISC::CAABBox Area;

private:
	// Visits lists from the leaf's distance step to the last.
	void clipLeafLists(CClipTrav& clipTrav);
};

class CQuadGridClipCluster
{
public:
	static constexpr VXMISC::uint Depth = 2;

	// numDist steps below maxDist, and one for the models without a maximum distance.
	CQuadGridClipCluster(VXMISC::uint32 numDist, float maxDist, const VXMISC::CAABBox& box);
	// Leaves the manager's list of cells with models.
	~CQuadGridClipCluster();
	CQuadGridClipCluster(const CQuadGridClipCluster&) = delete;
	CQuadGridClipCluster& operator=(const CQuadGridClipCluster&) = delete;

	void addModel(const VXMISC::CAABBox& worldBox, CTransformShape* model);
	void removeModel(CTransformShape* model);
	// Every model goes back under the clip traversal's root cluster.
	void resetSons(CClipTrav& clipTrav);
	void clip(CClipTrav& clipTrav);

	bool isEmpty() const { return _Root.isEmpty(); }
	// The box of the models added, or the cell's box while empty.
	const VXMISC::CAABBox& getBBox() const { return _Root.isEmpty() ? _Root.Area : _Root.BBox; }
	VXMISC::uint32 getNumDist() const { return _NumDist; }
	float getMaxDist() const { return _MaxDist; }
	// The models of distance step k over all leaves.
	VXMISC::uint32 profile(VXMISC::uint32 step) const { return _Root.profileNumChildren(step); }
	VXMISC::uint32 profileNumChildren(VXMISC::uint32 step) const { return profile(step); }
	// The distance step of a display distance: the last for a negative one.
	VXMISC::uint distanceStep(float dist) const;
	const CQuadGridClipClusterQTreeNode& getRoot() const { return _Root; }

	// The node of the manager's list of cells with models.
	CFastPtrListNode ListNode;

private:
	float _MaxDist;
	VXMISC::uint32 _NumDist;
	[[maybe_unused]] VXMISC::uint32 _NumLists;
	CQuadGridClipClusterQTreeNode _Root;
};

} // namespace VX3D

#endif
