// The cells of the quad-grid clip manager.
#include "vyx/3d/quad_grid_clip_cluster.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/clip_trav.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Both tests run before the cast, so a value that uint cannot hold is never converted; the negated
// compare also sends NaN to 0. With numDist 10, -2 gives 0, 3 gives 3 and 12 gives 10.
uint clampStep(float l, uint32 numDist)
{
	if (!(l > 0.f))
		return 0;
	return l >= float(numDist) ? numDist : uint(l);
}

void extendBox(CAABBox& box, bool& empty, const CAABBox& other)
{
	if (empty)
	{
		box = other;
		empty = false;
	}
	else
	{
		box.extend(other.getMin());
		box.extend(other.getMax());
	}
}

} // namespace

// ---------------------------------------------------------------------------------------------

CQuadGridClipClusterQTreeNode::~CQuadGridClipClusterQTreeNode()
{
	for (CQuadGridClipClusterQTreeNode*& son : Sons)
	{
		delete son;
		son = nullptr;
	}
	for (size_t i = 0; i < ListNode.Models.size(); ++i)
		vxassert(ListNode.Models[i].empty());
}

void CQuadGridClipClusterQTreeNode::init(CQuadGridClipCluster* owner, uint depth, bool rootNode, const CAABBox& area)
{
	Owner = owner;
	RootNode = rootNode;
	Area = area;
	Empty = true;
	if (depth > 0)
	{
		LeafNode = false;
		const CVector c = area.getCenter();
		const CVector hs = area.getHalfSize() * 0.5f;
		// The corner order fixes the son numbers that insertModel() relies on: bit 0 is the
		// greater x, bit 1 the greater y. For x from 0 to 100, the centre of son 0 is at (50 + 0)
		// / 2 = 25 and its half size is 25.
		const CVector corners[4] = {
		    CVector(area.getMin().x, area.getMin().y, 0.f), CVector(area.getMax().x, area.getMin().y, 0.f),
		    CVector(area.getMin().x, area.getMax().y, 0.f), CVector(area.getMax().x, area.getMax().y, 0.f)};
		for (uint i = 0; i < 4; ++i)
		{
			CAABBox sonArea;
			CVector sc = (c + corners[i]) * 0.5f;
			sc.z = 0.f;
			sonArea.setCenter(sc);
			sonArea.setHalfSize(hs);
			Sons[i] = new CQuadGridClipClusterQTreeNode;
			Sons[i]->init(owner, depth - 1, false, sonArea);
		}
	}
	else
	{
		LeafNode = true;
		// The lists cannot move: the vector is made at its size once.
		ListNode.Models = std::vector<CFastPtrList<CTransformShape>>(size_t(owner->getNumDist()) + 1);
	}
}

void CQuadGridClipClusterQTreeNode::insertModel(const CAABBox& worldBox, uint step, CTransformShape* model)
{
	if (LeafNode)
	{
		extendBox(BBox, Empty, worldBox);
		ListNode.Models[step].insert(model, &model->_QuadClusterListNode);
	}
	else
	{
		// The whole model goes to the son that holds its box centre, so the box may reach past
		// Area; clipping therefore tests BBox, grown from the inserted boxes. A centre on the
		// dividing line goes to the greater side.
		const CVector ac = Area.getCenter(), bc = worldBox.getCenter();
		uint son;
		if (ac.y > bc.y)
			son = ac.x > bc.x ? 0 : 1;
		else
			son = ac.x > bc.x ? 2 : 3;
		Sons[son]->insertModel(worldBox, step, model);
		extendBox(BBox, Empty, Sons[son]->BBox);
	}
	BBoxExt = CAABBoxExt(BBox);
}

void CQuadGridClipClusterQTreeNode::clipLeafLists(CClipTrav& clipTrav)
{
	const float maxDist = Owner->getMaxDist();
	const uint32 numDist = Owner->getNumDist();
	// Distance from the camera to the near side of the bounding sphere, negative inside it. With
	// maxDist 1000 and numDist 10, 350 gives step 3: lists 0 to 2 hold models whose own limit is
	// below 300, so they are skipped unread.
	const float dist = (clipTrav.CamPos - BBoxExt.getCenter()).norm() - BBoxExt.RadiusMax;
	const uint d = maxDist > 0.f ? clampStep(std::floor(dist * float(numDist) / maxDist), numDist) : 0;
	// A model may leave its list while it clips: read it by index each time.
	for (uint k = d; k < ListNode.Models.size(); ++k)
	{
		CFastPtrList<CTransformShape>& list = ListNode.Models[k];
		for (uint32 i = 0; i < list.size(); ++i)
			list.begin()[i]->traverseClip();
	}
}

// One plane that rejects the box drops the whole branch. A box that crosses a plane passes the
// question on to its sons, and a box inside all planes is walked without further plane tests.
void CQuadGridClipClusterQTreeNode::clip(CClipTrav& clipTrav)
{
	if (Empty)
		return;
	bool visible = true, intersect = false;
	{
		HTIMER_SCOPE("VX3D_QuadClip_NodeClip");
		for (const CPlane& p : clipTrav.WorldPlanes)
		{
			if (!BBoxExt.clipBack(p))
			{
				visible = false;
				break;
			}
			if (!intersect && BBoxExt.clipFront(p))
				intersect = true;
		}
	}
	if (!visible)
		return;
	if (intersect)
	{
		if (LeafNode)
		{
			HTIMER_SCOPE("VX3D_QuadClip_SonsClip");
			clipLeafLists(clipTrav);
		}
		else
		{
			for (CQuadGridClipClusterQTreeNode* son : Sons)
				son->clip(clipTrav);
		}
	}
	else
	{
		HTIMER_SCOPE("VX3D_QuadClip_SonsShowNoClip");
		// The flag holds just for this branch; left raised, it would still be set for the nodes
		// tested after it.
		clipTrav.ForceNoFrustumClip = true;
		noFrustumClip(clipTrav);
		clipTrav.ForceNoFrustumClip = false;
	}
}

void CQuadGridClipClusterQTreeNode::noFrustumClip(CClipTrav& clipTrav)
{
	if (Empty)
		return;
	if (LeafNode)
		clipLeafLists(clipTrav);
	else
		for (CQuadGridClipClusterQTreeNode* son : Sons)
			son->noFrustumClip(clipTrav);
}

void CQuadGridClipClusterQTreeNode::resetSons(CClipTrav& clipTrav)
{
	for (CFastPtrList<CTransformShape>& list : ListNode.Models)
	{
		while (!list.empty())
		{
			CTransformShape* model = list.begin()[0];
			// Unlinking shortens the list, and that alone ends the loop. Without a root cluster
			// the model is just left in no cell.
			model->_QuadClusterListNode.unlink();
			if (clipTrav.RootCluster)
				clipTrav.RootCluster->clipAddChild(model);
		}
	}
	for (CQuadGridClipClusterQTreeNode* son : Sons)
		if (son)
			son->resetSons(clipTrav);
}

uint32 CQuadGridClipClusterQTreeNode::profileNumChildren(uint step) const
{
	uint32 n = step < ListNode.Models.size() ? ListNode.Models[step].size() : 0;
	for (const CQuadGridClipClusterQTreeNode* son : Sons)
		if (son)
			n += son->profileNumChildren(step);
	return n;
}

// ---------------------------------------------------------------------------------------------

CQuadGridClipCluster::CQuadGridClipCluster(uint32 numDist, float maxDist, const CAABBox& box)
    : _MaxDist(maxDist), _NumDist(numDist), _NumLists(numDist + 1)
{
	_Root.init(this, Depth, true, box);
}

CQuadGridClipCluster::~CQuadGridClipCluster()
{
	ListNode.unlink();
}

// Uses the same scale as clipLeafLists(), so that a model's step compares with the camera's. A
// negative distance means no limit: it selects the last list, which is read however far away the
// leaf is.
uint CQuadGridClipCluster::distanceStep(float dist) const
{
	if (dist < 0.f)
		return _NumDist;
	if (!(_MaxDist > 0.f))
		return 0;
	return clampStep(std::floor(dist * float(_NumDist) / _MaxDist), _NumDist);
}

void CQuadGridClipCluster::addModel(const CAABBox& worldBox, CTransformShape* model)
{
	vxassert(!model->_QuadClusterListNode.isLinked());
	if (model->_QuadClusterListNode.isLinked())
		return;
	_Root.insertModel(worldBox, distanceStep(model->getDistMax()), model);
}

void CQuadGridClipCluster::removeModel(CTransformShape* model)
{
	// The boxes on the way up are not shrunk, so they may stay larger than the models left in
	// them.
	model->_QuadClusterListNode.unlink();
}

void CQuadGridClipCluster::resetSons(CClipTrav& clipTrav)
{
	_Root.resetSons(clipTrav);
}

void CQuadGridClipCluster::clip(CClipTrav& clipTrav)
{
	HTIMER_SCOPE("VX3D_QuadClip_ClusterClip");
	_Root.clip(clipTrav);
}

} // namespace VX3D
