// The skeleton's shadow map (itself, its skins and what is sticked to it), its boxes and bone
// spheres, the point its lights are chosen at, and its ray test against the skins.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/lod_character_manager.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/vertex_stream_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

#include "skin_stream_batches.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Scratch shared by every skeleton: shadow generation is single-threaded.
struct CShadowSkinScratch
{
	// The vectors keep their capacity from one pass to the next, so refilling them rarely
	// allocates. The pointers are not owned and are of no use once renderSkinsIntoShadowMap has
	// returned.
	std::vector<CTransform*> Skins;
	std::vector<uint32> BaseVertices;
};

CShadowSkinScratch& shadowSkinScratch()
{
	// A sticked skeleton reuses this scratch within the same recursion. That works because
	// renderIntoSkeletonShadowMap finishes the skins of one skeleton before it descends into its
	// sticked sons.
	static CShadowSkinScratch scratch;
	return scratch;
}

// Grows a min/max pair by the cube around the sphere.
void extendByCube(bool& any, CVector& bmin, CVector& bmax, const CBSphere& s)
{
	const CVector r(s.Radius, s.Radius, s.Radius);
	// The first sphere sets both corners outright, so their values on entry do not matter while
	// any is false. A sphere at (2, 0, 0) with radius 1 gives (1, -1, -1) to (3, 1, 1).
	if (!any)
	{
		bmin = s.Center - r;
		bmax = s.Center + r;
		any = true;
		return;
	}
	bmin.minOf(bmin, s.Center - r);
	bmax.maxOf(bmax, s.Center + r);
}

// The box of the positions of the bones that counts(i) keeps, in world or skeleton space;
// false when it keeps none.
template <class TCounts>
bool boxOfBonePositions(const std::vector<CBone>& bones, CAABBox& bbox, bool world, TCounts&& counts)
{
	bool any = false;
	for (uint32 i = 0; i < bones.size(); ++i)
	{
		if (!counts(i))
			continue;
		const CVector p = world ? bones[i].getWorldMatrix().getPos() : bones[i].getLocalSkeletonMatrix().getPos();
		// The box starts as a point at the first kept bone, so that nothing bbox held before can
		// widen it. When no bone is kept, bbox is left untouched.
		if (!any)
		{
			bbox.setCenter(p);
			bbox.setHalfSize(CVector::Zero);
			any = true;
		}
		else
			bbox.extend(p);
	}
	return any;
}

} // namespace

// Shadow map.

void CSkeletonModel::createShadowMap()
{
	if (_ShadowMap || !_OwnerScene)
		return;
	_ShadowMap = new CShadowMap(&_OwnerScene->getRenderTrav().ShadowMapManager);
	_OwnerScene->registerShadowCasterToList(this);
}

void CSkeletonModel::deleteShadowMap()
{
	if (!_ShadowMap)
		return;
	delete _ShadowMap;
	_ShadowMap = nullptr;
	if (_OwnerScene)
		_OwnerScene->unregisterShadowCasterToList(this);
}

void CSkeletonModel::updateShadowMap(IDriver* /* driver */)
{
	vxassert(_ShadowMap);
	if (!_ShadowMap || !_OwnerScene)
		return;
	const uint32 size = _OwnerScene->getShadowMapTextureSize();
	if (_ShadowMap->getTextSize() != size)
		_ShadowMap->initTexture(size);
}

void CSkeletonModel::generateShadowMap(const CVector& lightDir)
{
	HTIMER_SCOPE("VX3D_Skeleton_GenerateShadow");
	if (!Shape || !_OwnerScene || !_ShadowMap)
		return;
	CRenderTrav& rdrTrav = _OwnerScene->getRenderTrav();
	IDriver* driver = rdrTrav.getDriver();
	if (!driver)
		return;
	updateShadowMap(driver);

	CAABBox bbWorld;
	computeWorldBBoxForShadow(bbWorld);

	// Drawing is relative to the skeleton's position, which keeps float precision far from the
	// world origin: a bone at x = 20001 under a skeleton at 20000 is drawn at 1. The camera, the
	// model matrices set by renderIntoSkeletonShadowMap and backPoint must all use this same
	// offset.
	const CVector skelPos = getWorldMatrix().getPos();
	CMatrix localPosMatrix;
	localPosMatrix.identity();
	localPosMatrix.setPos(-skelPos);
	CMatrix cameraMatrix;
	_ShadowMap->buildCasterCameraMatrix(lightDir, localPosMatrix, bbWorld, cameraMatrix);

	// The frustum is the unit cube, so cameraMatrix alone carries the size and placement of the
	// casting volume.
	driver->setFrustum(0, 1, 0, 1, 0, 1, false);
	driver->setupViewMatrix(cameraMatrix.inverted());

	renderIntoSkeletonShadowMap(this, rdrTrav.ShadowMapManager.getCasterShadowMaterial());

	// The point sits a quarter of the height above the bottom of the box, then moves against the
	// light's horizontal direction by the radius of the box's footprint. For a centre at z = 10
	// and a half size of (1, 1, 2), z becomes 9 and the shift is about 1.41.
	CVector backPoint = bbWorld.getCenter();
	const CVector half = bbWorld.getHalfSize();
	backPoint.z -= half.z / 2;
	CVector horizontal(lightDir.x, lightDir.y, 0);
	horizontal.normalize();
	backPoint -= horizontal * CVector(half.x, half.y, 0).norm();
	backPoint -= skelPos;
	_ShadowMap->buildProjectionInfos(cameraMatrix, backPoint, getShadowMapMaxDepth());
}

bool CSkeletonModel::computeWorldBBoxForShadow(CAABBox& worldBB)
{
	if (!isHrcVisible() || !Shape)
		return false;

	bool any = false;
	CVector bmin = CVector::Zero, bmax = CVector::Zero;
	for (const CComputedBone& cb : _ComputedBones)
	{
		CBSphere s;
		cb.Bone->getSkinSphere().applyTransform(cb.Bone->getWorldMatrix(), s);
		extendByCube(any, bmin, bmax, s);
	}
	worldBB.setMinMax(bmin, bmax);

	// Sticked models widen the box so that the camera also frames what hangs on the bones. One
	// that returns false adds nothing.
	for (CTransform* sticked : _StickedSons)
	{
		CAABBox box;
		if (sticked->computeWorldBBoxForShadow(box))
			worldBB = CAABBox::computeAABBoxUnion(worldBB, box);
	}
	return true;
}

void CSkeletonModel::renderIntoSkeletonShadowMap(CSkeletonModel* rootSkeleton, CMaterial& castMat)
{
	if (!isHrcVisible() || !Shape || !_OwnerScene)
		return;
	IDriver* driver = _OwnerScene->getRenderTrav().getDriver();
	if (!driver)
		return;
	CMatrix m = getWorldMatrix();
	// The root's position is subtracted, not this skeleton's own, so that a skeleton sticked to
	// another lands in the space the root's camera was built for. Rotation and scale stay as they
	// are.
	m.setPos(getWorldMatrix().getPos() - (rootSkeleton ? rootSkeleton->getWorldMatrix().getPos() : CVector::Zero));
	driver->setupModelMatrix(m);
	renderSkinsIntoShadowMap(castMat);
	for (CTransform* sticked : _StickedSons)
		sticked->renderIntoSkeletonShadowMap(rootSkeleton, castMat);
}

void CSkeletonModel::renderSkinsIntoShadowMap(CMaterial& castMat)
{
	HTIMER_SCOPE("VX3D_Skin_RenderShadow");
	if (!_OwnerScene)
		return;
	CRenderTrav& rdrTrav = _OwnerScene->getRenderTrav();
	CVertexStreamManager* stream = rdrTrav.getShadowMeshSkinManager();
	IDriver* driver = rdrTrav.getDriver();
	if (!stream || !stream->isInitOk() || !driver)
		return;

	CShadowSkinScratch& scratch = shadowSkinScratch();
	std::vector<CTransform*>& skins = scratch.Skins;
	skins.clear();
	for (const std::vector<CTransform*>* list : {&_OpaqueSkinList, &_TransparentSkinList})
		for (CTransform* skin : *list)
			if (skin->supportShadowSkinGrouping())
				skins.push_back(skin);

	std::vector<uint32>& baseVertices = scratch.BaseVertices;
	auto writeGeom = [&](CTransform* skin, uint32 room, uint8* dest) { return skin->renderShadowSkinGeom(room, dest); };
	// A skin too big for the stream casts nothing.
	auto skipAlone = [](CTransform* /* skin */) {};
	auto drawBatch = [&](size_t first, size_t end)
	{
		for (size_t i = first; i < end; ++i)
			skins[i]->renderShadowSkinPrimitives(castMat, driver, baseVertices[i]);
	};
	// With room for 1000 vertices and skins of 600, 300 and 200, the first two share a batch at
	// base vertices 0 and 600, and the third opens a new batch at 0.
	renderSkinStreamBatches(*stream, skins, baseVertices, writeGeom, skipAlone, drawBatch);
}

// Boxes, spheres, lights.

bool CSkeletonModel::computeComputedBonesBox(CAABBox& bbox, bool world) const
{
	if (!isClipVisible())
		return false;
	return boxOfBonePositions(Bones, bbox, world, [&](uint32 i) { return isBoneComputedNow(i); });
}

void CSkeletonModel::getWorldBoneSpheres(std::vector<CBSphere>& spheres) const
{
	spheres.clear();
	if (!isClipVisible())
		return;
	// spheres[i] belongs to _ComputedBones[i], so its index is not an index into Bones.
	spheres.resize(_ComputedBones.size());
	for (size_t i = 0; i < _ComputedBones.size(); ++i)
	{
		const CBone* bone = _ComputedBones[i].Bone;
		bone->getSkinSphere().applyTransform(bone->getWorldMatrix(), spheres[i]);
	}
}

bool CSkeletonModel::computeBoneSpheresBox(CAABBox& bbox, bool world)
{
	if (!isClipVisible() || _ComputedBones.empty() || _SkinnedSons.empty())
		return false;
	updateSkinRenderLists();
	bool any = false;
	CVector bmin, bmax;
	for (const CComputedBone& cb : _ComputedBones)
	{
		CBSphere s;
		cb.Bone->getSkinSphere().applyTransform(world ? cb.Bone->getWorldMatrix() : cb.Bone->getLocalSkeletonMatrix(),
		                                        s);
		extendByCube(any, bmin, bmax, s);
	}
	bbox.setMinMax(bmin, bmax);
	return true;
}

bool CSkeletonModel::computeAnimatedBonesBox(CAABBox& bbox, bool allBones, bool world)
{
	if (CChannelMixer* mixer = getChannelMixer())
	{
		// Reset around the evaluation, so that the next frame's is not skipped.
		mixer->resetDetailEvalDate();
		mixer->eval(true, 0);
		mixer->resetDetailEvalDate();
	}
	// Identity is passed here instead of getWorldMatrix(). The bones keep the matrices of this
	// call until they are computed again.
	CMatrix identity;
	identity.identity();
	computeEveryBone(identity);

	auto used = [&](uint32 i)
	{
		// A bone past the end of _BoneUsage counts as unused, so it enters the box only with
		// allBones.
		const CBoneUsageRecord* r = i < _BoneUsage.size() ? &_BoneUsage[i] : nullptr;
		return allBones || (r && (r->SkinUsage || r->StickUsage || r->CLodStickUsage));
	};
	return boxOfBonePositions(Bones, bbox, world, used);
}

void CSkeletonModel::getLightHotSpotInWorld(CVector& modelPos, float& modelRadius) const
{
	// Bone 0 gives the point while it is computed; its matrix would be stale otherwise, so the
	// model's own position stands in.
	if (!Bones.empty() && isBoneComputedNow(0))
		modelPos = Bones[0].getWorldMatrix().getPos();
	else
		modelPos = getWorldMatrix().getPos();
	modelRadius = 0;
}

// Ray test.

bool CSkeletonModel::fastIntersect(const CVector& p0, const CVector& dir, float& dist2D, float& distZ,
                                   bool computeDist2D)
{
	if (!getSupportFastIntersect())
		return false;
	dist2D = FLT_MAX;
	distZ = FLT_MAX;

	CVector rayDir = dir.sqrnorm() == 0.f ? CVector(0, 0, 1) : dir;
	rayDir.normalize();
	// In ray space the origin is p0 and the K axis runs along the ray, so the distance to the ray
	// is measured in the XY plane and the depth along Z. toRaySpace takes skeleton space there
	// directly.
	CMatrix rayMatrix;
	rayMatrix.setRotFromAxisK(rayDir);
	rayMatrix.setPos(p0);
	CMatrix toRaySpace;
	toRaySpace.setMulMatrix(rayMatrix.inverted(), getWorldMatrix());

	if (_ShownAsCLod)
	{
		CLodCharacterManager* mngr = _OwnerScene ? _OwnerScene->getLodCharacterManager() : nullptr;
		if (!mngr || !mngr->fastIntersect(_CLodInstance, toRaySpace, dist2D, distZ, computeDist2D))
			return false;
	}
	else
	{
		for (CTransform* skin : _SkinnedSons)
		{
			if (skin->getVisibility() == CTransform::Hide || !skin->supportIntersectSkin())
				continue;
			float d2 = FLT_MAX, dz = FLT_MAX;
			if (!skin->intersectSkin(toRaySpace, d2, dz, computeDist2D))
				continue;
			// A distance of 0 is a hit, and the nearest hit gives the depth. Hits at depths 5 and
			// 3 followed by a miss at distance 0.2 end as dist2D 0 and distZ 3, because misses
			// count only while nothing was hit.
			if (d2 == 0.f)
			{
				dist2D = 0.f;
				distZ = std::min(distZ, dz);
			}
			else if (dist2D > 0.f)
				dist2D = std::min(dist2D, d2);
		}
	}

	// A depth has a meaning only for a hit, so a miss reports 0. The result true says that the
	// test ran; callers tell a hit from a miss by dist2D.
	if (dist2D > 0.f)
		distZ = 0.f;
	return true;
}

} // namespace VX3D
