// The clip traversal: view pyramid, camera clusters, moving models re-filed, the clip walk, LOD
// characters and the models under skeletons.
#include "vyx/3d/clip_trav.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "vyx/3d/camera.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/quad_grid_clip_manager.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/transform.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

using VXMISC::CVector;
using VXMISC::uint32;

namespace
{

// The process-wide working lists (one clip traversal at a time).
std::vector<CCluster*>& cameraClusters()
{
	static std::vector<CCluster*> list;
	return list;
}

std::vector<CCluster*>& movingParents()
{
	static std::vector<CCluster*> list;
	return list;
}

struct CShadowCasterDist
{
	CTransform* Caster;
	float Dist;
	bool operator<(const CShadowCasterDist& o) const { return Dist < o.Dist; }
};

// The casters around the camera and those seen on screen.
std::vector<CShadowCasterDist>& casterAroundList()
{
	static std::vector<CShadowCasterDist> list;
	return list;
}

std::vector<CShadowCasterDist>& casterScreenList()
{
	static std::vector<CShadowCasterDist> list;
	return list;
}

} // namespace

CClipTrav::CClipTrav() : ClusterGrid(16), _VisibleList(1024, nullptr)
{
	ClusterGrid.create(64, 16.f);
}

void CClipTrav::buildPyramid()
{
	ViewFrustum.getPlanes(ViewPlanes);
	WorldPlanes.resize(6);
	// A plane is moved by the inverse of the matrix that moves points, so multiplying by the
	// world-to-view matrix takes view planes into world space.
	for (size_t i = 0; i < 6; ++i)
		WorldPlanes[i] = ViewPlanes[i] * ViewMatrix;
	// The cluster walk narrows WorldPlanes at portals, so this copy keeps the whole frustum for
	// the shadow caster test.
	FrustumWorldPlanes = WorldPlanes;
}

void CClipTrav::reserveVisibleList(uint32 numModels)
{
	// The list grows here and is not shrunk; the visible entries end at _CurrentNumVisibleModels,
	// not at its size.
	if (_VisibleList.size() < numModels)
		_VisibleList.resize(numModels, nullptr);
}

void CClipTrav::addVisibleModel(CTransform* model)
{
	if (_CurrentNumVisibleModels >= _VisibleList.size())
		_VisibleList.resize(_CurrentNumVisibleModels + 1, nullptr);
	// The model remembers its slot in the list; the next traverse sets it back to -1.
	model->_IndexInVisibleList = VXMISC::sint32(_CurrentNumVisibleModels);
	_VisibleList[_CurrentNumVisibleModels++] = model;
}

void CClipTrav::insertClusterInGrid(CCluster* cluster)
{
	if (!cluster)
		return;
	const CAABBox& box = cluster->WorldBox;
	// eraseClusterFromGrid needs this iterator to find the entry again, so a cluster that is
	// already filed must be erased before it is inserted anew.
	cluster->GridIterator = ClusterGrid.insert(box.getMin(), box.getMax(), cluster);
}

void CClipTrav::eraseClusterFromGrid(CCluster* cluster)
{
	// An iterator without a node means the cluster is not filed. Resetting it after the erase
	// makes a second call do nothing.
	if (!cluster || !cluster->GridIterator.getNode())
		return;
	ClusterGrid.erase(cluster->GridIterator);
	cluster->GridIterator = CQuadGrid<CCluster*>::CIterator();
}

bool CClipTrav::findClustersAt(std::vector<CCluster*>& clusters, const CVector& pos)
{
	// Entries already in the vector are left alone: the search, the root fallback and the filter
	// work from this index on.
	const size_t first = clusters.size();
	ClusterGrid.select(pos, pos);
	for (auto it = ClusterGrid.begin(); it != ClusterGrid.end(); ++it)
		if ((*it)->isIn(pos))
			clusters.push_back(*it);
	if (clusters.size() == first)
	{
		clusters.push_back(RootCluster);
		return true;
	}
	// Only the innermost: a cluster that is the father of another found one goes.
	std::set<CCluster*> ancestors;
	// Climbing stops at a father already in the set, since the earlier climb went on to its
	// ancestors. If A holds B, B holds C and all three are found, A and B enter the set and C is
	// kept.
	for (size_t i = first; i < clusters.size(); ++i)
		for (CCluster* father = clusters[i]->FatherCluster; father; father = father->FatherCluster)
			if (!ancestors.insert(father).second)
				break;
	size_t kept = first;
	for (size_t i = first; i < clusters.size(); ++i)
		if (!ancestors.count(clusters[i]))
			clusters[kept++] = clusters[i];
	clusters.resize(kept);
	return true;
}

// Takes each moving model out of its clusters, the root and its grid cell, then files it under the
// clusters of its own system that its bounding sphere touches. If none takes it, the clip manager
// may, and the root cluster is the last resort. World matrices must be up to date, and the clip
// walk must come afterwards to see the new links.
void CClipTrav::refileMovingObjects()
{
	HTIMER_SCOPE("VX3D_TravClip_MovingObjects");
	CTransform* root = Scene->getRoot();
	std::vector<CTransformShape*>& moving = Scene->getHrcTrav()._MovingObjects;
	std::vector<CCluster*>& parents = movingParents();
	for (CTransformShape* model : moving)
	{
		parents.clear();
		// The parents are copied first because clipDelChild changes the links that clipGetParent
		// reads by index.
		for (uint32 i = 0; i < model->clipGetNumParents(); ++i)
		{
			CTransform* parent = model->clipGetParent(i);
			if (parent && parent->getStateFlag(CTransform::IsCluster))
				parents.push_back(static_cast<CCluster*>(parent));
		}
		for (CCluster* cluster : parents)
			cluster->clipDelChild(model);
		if (root)
			root->clipDelChild(model);
		// Out of its clip manager cell too: it is filed again below.
		model->unlinkFromQuadCluster();
	}
	for (CTransformShape* model : moving)
	{
		CAABBox box;
		model->getAABBox(box);
		const CMatrix& wm = model->getWorldMatrix();
		const CVector c = wm.mulPoint(box.getCenter());
		// The radius is the world distance from the box centre to one corner: a half size of (3,
		// 4, 0) without scale gives 5.
		const float r = (wm.mulPoint(box.getCenter() + box.getHalfSize()) - c).norm();
		const CVector rr(r, r, r);
		CInstanceGroup* system = model->getClusterSystem();
		bool taken = false;
		ClusterGrid.select(c - rr, c + rr);
		for (auto it = ClusterGrid.begin(); it != ClusterGrid.end(); ++it)
		{
			CCluster* cluster = *it;
			if (cluster->OwnerGroup == system && cluster->isIn(c, r))
			{
				cluster->clipAddChild(model);
				// The search goes on after a hit, so a model that straddles two clusters hangs
				// under both and is reached when either one is seen.
				taken = true;
			}
		}
		if (taken)
			continue;
		if (_QuadGridClipManager && model->getStateFlag(CTransform::QuadGridClipEnabled) &&
		    _QuadGridClipManager->linkModel(model))
			continue;
		if (RootCluster)
			RootCluster->clipAddChild(model);
	}
}

// Runs the frame's clip pass, in an order its steps depend on: the pyramid comes before the walk
// that narrows it, the old visible list is emptied before new models enter it, and moving models
// are filed again before the walk. Without a scene the pass stops once the visible list has been
// reset.
void CClipTrav::traverse()
{
	HTIMER_SCOPE("VX3D_TravClip");
	CTransform* root = Scene ? Scene->getRoot() : nullptr;
	++CurrentDate;
	update();
	buildPyramid();
	if (_QuadGridClipManager)
		_QuadGridClipManager->updateClustersFromCamera(CamPos);

	if (Scene)
	{
		HTIMER_SCOPE("VX3D_TravClip_ClearLists");
		Scene->getAnimDetailTrav().clearVisibleList();
		Scene->getLoadBalancingTrav().clearVisibleList();
		Scene->getLightTrav().clearLightedList();
		Scene->getRenderTrav().clearRenderList();
	}

	{
		HTIMER_SCOPE("VX3D_TravClip_ResetVisible");
		// Last frame's models are reached through the list itself, so their flags have to be reset
		// before the count goes to zero.
		for (uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
			if (CTransform* model = _VisibleList[i])
			{
				model->_Visible = false;
				model->_IndexInVisibleList = -1;
			}
		_CurrentNumVisibleModels = 0;
		VisibleClusters.clear();
	}
	if (!Scene)
		return;

	std::vector<CCluster*>& camClusters = cameraClusters();
	{
		HTIMER_SCOPE("VX3D_TravClip_FindCameraCluster");
		camClusters.clear();
		// The root cluster must not be walked as a plain son of the root: it is reached from the
		// camera's clusters, or is linked again below as one of them.
		if (root && RootCluster)
			root->clipDelChild(RootCluster);
		CInstanceGroup* camSystem = Camera ? Camera->getClusterSystem() : nullptr;
		if (camSystem == CTransform::AutoClusterSystem)
			findClustersAt(camClusters, CamPos);
		else
		{
			ClusterGrid.select(CamPos, CamPos);
			for (auto it = ClusterGrid.begin(); it != ClusterGrid.end(); ++it)
				if ((*it)->OwnerGroup == camSystem && (*it)->isIn(CamPos))
					camClusters.push_back(*it);
			if (camClusters.empty())
				camClusters.push_back(RootCluster);
		}
		// The root cluster may be missing in a scene without default roots.
		camClusters.erase(std::remove(camClusters.begin(), camClusters.end(), nullptr), camClusters.end());
		for (CCluster* cluster : camClusters)
		{
			if (root)
				root->clipAddChild(cluster);
			// While this is set, the cluster walk enters the cluster through a portal without
			// narrowing the pyramid.
			cluster->CameraInside = true;
		}
	}

	refileMovingObjects();

	{
		HTIMER_SCOPE("VX3D_TravClip_Traverse");
		if (root)
			root->traverseClip();
		for (CCluster* cluster : camClusters)
		{
			// The flag and the link to the root serve this walk alone; left in place, they would
			// make the next frame start from clusters the camera may have left.
			cluster->CameraInside = false;
			if (root)
				root->clipDelChild(cluster);
		}
	}

	{
		HTIMER_SCOPE("VX3D_TravClip_LoadBalanceCLod");
		// Settles which skeletons show as LOD characters before the models under skeletons are
		// clipped.
		balanceSkeletonLodCharacters();
	}

	{
		HTIMER_SCOPE("VX3D_TravClip_SkeletonClip");
		if (CRootModel* group = Scene->getSonsOfAncestorSkeletonModelGroup())
			group->traverseClip();
		clipShadowCasters();
		for (CSkeletonModel* skel : Scene->getSkeletonModelList())
			skel->updateSkinRenderLists();
	}
}

void CClipTrav::clipShadowCasters()
{
	HTIMER_SCOPE("VX3D_TravClip_ShadowCasters");
	if (!Scene)
		return;
	// Fades move at half the elapsed time: a frame of 0.1 s gives a step of 0.05, so a change of 1
	// takes two seconds.
	const float deltaFade = Scene->getEllapsedTime() * 0.5f;
	const float fadeStart = Scene->getShadowMapDistFadeStart();
	const float fadeEnd = Scene->getShadowMapDistFadeEnd();
	// An empty or reversed fade range gets a huge factor instead of a division by zero, which
	// makes the distance fade an almost hard cut at fadeStart.
	const float invDelta = fadeEnd - fadeStart > 0.f ? 1.f / (fadeEnd - fadeStart) : 1000000.f;
	CShadowMapManager& smm = Scene->getRenderTrav().ShadowMapManager;

	std::vector<CShadowCasterDist>& around = casterAroundList();
	std::vector<CShadowCasterDist>& screen = casterScreenList();
	around.clear();
	screen.clear();
	const std::vector<CTransform*>& casters = Scene->getShadowCasterList();
	for (CTransform* sc : casters)
	{
		vxassert(sc->canCastShadowMap());
		CShadowMap* shadowMap = sc->getShadowMap();
		vxassert(shadowMap);
		// Such a caster is left alone.
		if (!sc->canCastShadowMap() || !shadowMap)
			continue;
		if (sc->_AncestorSkeletonModel || !sc->isHrcVisible())
		{
			// These casters enter neither list, yet their fades move on. The screen part waits in
			// ScreenFadeStep until the caster is in the screen list again.
			shadowMap->AroundFade += deltaFade;
			shadowMap->ScreenFadeStep += deltaFade;
			continue;
		}
		const CVector pos = sc->getWorldMatrix().getPos();
		bool seen = sc->isClipVisible();
		if (!seen)
		{
			// Plane values are positive outside the frustum. A caster that is not visible itself
			// can still throw its shadow into view, so one within its shadow depth plus 3 units
			// counts as seen.
			const float margin = sc->getShadowMapMaxDepth() + 3.f;
			seen = true;
			for (const VXMISC::CPlane& plane : FrustumWorldPlanes)
				if (plane * pos > margin)
				{
					seen = false;
					break;
				}
		}
		if (seen)
			smm.addCaster(sc);
		const float d = (pos - CamPos).norm();
		around.push_back({sc, d});
		if (seen)
			screen.push_back({sc, d});
		// With a fade from 40 to 60, a caster at 50 gets 0.5. The value is not clamped here, so
		// nearer than 40 it is negative.
		shadowMap->DistanceFade = (d - fadeStart) * invDelta;
		shadowMap->AroundFade += deltaFade;
		if (!seen)
			shadowMap->ScreenFadeStep += deltaFade;
	}
	std::sort(around.begin(), around.end());
	std::sort(screen.begin(), screen.end());

	// The casters in this list have already had deltaFade added. Taking away twice that leaves the
	// nearest ones with a net step of -deltaFade, while the rest keep fading out.
	const size_t maxAround = std::min<size_t>(Scene->getShadowMapMaxCasterAround(), around.size());
	for (size_t i = 0; i < maxAround; ++i)
		around[i].Caster->getShadowMap()->AroundFade -= 2.f * deltaFade;
	const size_t maxScreen = std::min<size_t>(Scene->getShadowMapMaxCasterInScreen(), screen.size());
	for (size_t i = 0; i < screen.size(); ++i)
	{
		// The time gathered while off screen is applied in one go, towards showing for the nearest
		// casters and towards hiding for the others, then cleared so that it is not counted twice.
		CShadowMap* sm = screen[i].Caster->getShadowMap();
		if (i < maxScreen)
			sm->ScreenFade -= deltaFade + sm->ScreenFadeStep;
		else
			sm->ScreenFade += deltaFade + sm->ScreenFadeStep;
		sm->ScreenFadeStep = 0.f;
	}

	for (CTransform* sc : casters)
	{
		vxassert(sc->canCastShadowMap());
		// Has to follow the distance, around and screen changes above, and precede the choice of
		// casters to generate.
		if (CShadowMap* sm = sc->getShadowMap())
			sm->updateFades();
	}

	smm.selectCastersToGenerate(Scene);

	// A caster drawn into its map but not on screen still needs its lighting and animation.
	for (CTransform* sc : casters)
		if (sc->isGeneratingShadowMap() && !sc->isClipVisible())
		{
			vxassert(sc->_AncestorSkeletonModel==NULL);
			if (sc->getStateFlag(CTransform::IsFinalLightable))
				Scene->getLightTrav().addLightedModel(sc);
			if (sc->getStateFlag(CTransform::IsSkeleton) && sc->getStateFlag(CTransform::IsAnimDetailable))
				Scene->getAnimDetailTrav().addVisibleModel(sc);
		}
}

// Leaves up to the scene's maximum of skeletons in full form, those with the lowest priority
// values, and shows the others as LOD characters. Skeletons whose priority is not above zero take
// no place in the count and keep their flag as it was.
void CClipTrav::balanceSkeletonLodCharacters()
{
	SkeletonPriorities.clear();
	if (!Scene)
		return;
	for (CSkeletonModel* skel : Scene->getSkeletonModelList())
	{
		const float priority = skel->getLodCharacterPriority(CamPos);
		// Written as a negation so that a NaN is skipped as well.
		if (!(priority > 0.f))
			continue;
		skel->setDisplayLodCharacterFlag(false);
		// A priority above 1 saturates at the largest key instead of overflowing.
		const double key = std::floor(double(priority) * 4294967040.0);
		// A priority of 0.5 gives key 2147483520 and 1 gives 4294967040, which still fits; 2 is
		// past the limit and becomes 0xffffffff.
		const uint32 ukey = key >= 4294967295.0 ? 0xffffffffu : uint32(key);
		SkeletonPriorities.emplace_back(ukey, skel);
	}
	const uint32 maxFull = Scene->getMaxSkeletonsInNotCLodForm();
	// When all fit within the maximum none is switched, so their order does not matter and the
	// sort is spared.
	if (SkeletonPriorities.size() > maxFull)
		std::sort(SkeletonPriorities.begin(), SkeletonPriorities.end(),
		          [](const auto& a, const auto& b) { return a.first < b.first; });
	for (size_t i = std::min<size_t>(maxFull, SkeletonPriorities.size()); i < SkeletonPriorities.size(); ++i)
		SkeletonPriorities[i].second->setDisplayLodCharacterFlag(true);
}

} // namespace VX3D
