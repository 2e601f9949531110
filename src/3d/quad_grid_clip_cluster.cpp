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

CQuadGridClipCluster::CQuadGridClipCluster(uint32 numDist, float maxDist, const CAABBox& box)
    : _MaxDist(maxDist), _BBox(box)
{
	_Levels.resize(size_t(numDist) + 1);
	for (auto& level : _Levels)
		level = new CFastPtrList<CTransformShape>;
}

CQuadGridClipCluster::~CQuadGridClipCluster()
{
	for (auto* level : _Levels)
		delete level;
	_Levels.clear();
	ListNode.unlink();
}

void CQuadGridClipCluster::addModel(const CAABBox& worldBox, CTransformShape* model)
{
	// Inserting through a linked node would move it out of its former list, so callers unlink the
	// model first, as resetSons does.
	vxassert(!model->_QuadClusterListNode.isLinked());
	const uint32 numDist = getNumDist();
	// The last list, one past the distance steps, takes models with a negative distance limit, or
	// all models when _MaxDist is not positive.
	uint32 level = numDist;
	const float distMax = model->getDistMax();
	if (distMax >= 0.f && _MaxDist > 0.f)
	{
		const float l = std::floor(distMax * float(numDist) / _MaxDist);
		// With 4 steps over 100 units, a limit of 60 gives floor(2.4), list 2. A limit of 100 or
		// more lands in the last list too.
		level = l <= 0.f ? 0u : (l >= float(numDist) ? numDist : uint32(l));
	}
	_Levels[level]->insert(model, &model->_QuadClusterListNode);
	if (_Empty)
		_BBox = worldBox;
	else
	{
		_BBox.extend(worldBox.getMin());
		_BBox.extend(worldBox.getMax());
	}
	_Empty = false;
}

void CQuadGridClipCluster::resetSons(CClipTrav& clipTrav)
{
	for (auto* level : _Levels)
	{
		// Unlinking shrinks the list, so the first entry is a new model on each turn. Without a
		// root cluster the models end up unlinked.
		while (!level->empty())
		{
			CTransformShape* model = level->begin()[0];
			model->_QuadClusterListNode.unlink();
			if (clipTrav.RootCluster)
				clipTrav.RootCluster->clipAddChild(model);
		}
	}
	// The old box stays, but this flag makes the next addModel replace it instead of extending it.
	_Empty = true;
}

void CQuadGridClipCluster::clip(CClipTrav& /* clipTrav */)
{
	HTIMER_SCOPE("VX3D_QuadClip_ClusterClip");
	// A model may leave the list while it clips: read it by index each time.
	for (auto* level : _Levels)
		for (uint32 i = 0; i < level->size(); ++i)
			level->begin()[i]->traverseClip();
}

uint32 CQuadGridClipCluster::profileNumChildren(uint32 level) const
{
	return level < _Levels.size() ? _Levels[level]->size() : 0;
}

} // namespace VX3D
