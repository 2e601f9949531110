/*
 * Connects a model in the scene to a skinned MRM geometry, which it reaches through the
 * IMeshMRMSkinnedShape interface and not through one concrete mesh class. Rendering, shadow and
 * intersection calls pass the model itself along, so the geometry can work with the state of this
 * instance. Bone queries run computeBonesId with the father skeleton before reading the geometry's
 * tables. The raw skin and shifted triangle caches belong to the model and go when skinning ends.
 */
#include "vyx/3d/mesh_mrm_skinned_instance.h"

#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

void CMeshMRMSkinnedInstance::registerBasic()
{
	CScene::registerModel(MeshMRMSkinnedInstanceClassId, MeshBaseInstanceClassId, CMeshMRMSkinnedInstance::creator);
}

CMeshMRMSkinnedInstance::~CMeshMRMSkinnedInstance()
{
	// Must precede the checks, which expect the skeleton link to be cut and the caches released by
	// now.
	detachFromSkeleton();
	vxassertmsg(_FatherSkeletonModel == nullptr, ("_FatherSkeletonModel==NULL"));
	vxassertmsg(_RawSkinCache == nullptr, ("_RawSkinCache== NULL"));
	vxassertmsg(_ShiftedTriangleCache == nullptr, ("_ShiftedTriangleCache== NULL"));
	// Frees whatever is still held if execution continues past the checks; on null pointers both
	// calls do nothing.
	clearRawSkinCache();
	clearShiftedTriangleCache();
}

void CMeshMRMSkinnedInstance::clearRawSkinCache()
{
	delete _RawSkinCache;
	_RawSkinCache = nullptr;
}

void CMeshMRMSkinnedInstance::clearShiftedTriangleCache()
{
	delete _ShiftedTriangleCache;
	// Cleared after the delete so that a later call, such as the one in the destructor, does not
	// free the cache twice.
	_ShiftedTriangleCache = nullptr;
}

CMeshMRMSkinnedGeom* CMeshMRMSkinnedInstance::getMeshGeom() const
{
	// Any shape class that implements the interface is accepted. An empty Shape or one without the
	// interface yields null, which the callers test for.
	auto* shape = dynamic_cast<IMeshMRMSkinnedShape*>(static_cast<IShape*>(Shape));
	return shape ? &shape->getMeshGeom() : nullptr;
}

bool CMeshMRMSkinnedInstance::getSkinBoneBBox(CAABBox& bbox, uint32 boneId)
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	if (!geom)
		return false;
	// Has to come before the box query, which takes the same skeleton and a bone id.
	geom->computeBonesId(_FatherSkeletonModel);
	return geom->getSkinBoneBBox(_FatherSkeletonModel, bbox, boneId);
}

void CMeshMRMSkinnedInstance::setApplySkin(bool state)
{
	CMeshBaseInstance::setApplySkin(state);
	if (CMeshMRMSkinnedGeom* geom = getMeshGeom())
	{
		// Bone ids are computed only when turning skinning on, and before the usage update. That
		// update runs in both directions, with state telling which.
		if (state)
			geom->computeBonesId(_FatherSkeletonModel);
		geom->updateSkeletonUsage(_FatherSkeletonModel, state);
	}
	// Outside the geometry test, so the caches are freed even when the shape gives no geometry.
	if (!state)
	{
		clearRawSkinCache();
		clearShiftedTriangleCache();
	}
}

const std::vector<sint32>* CMeshMRMSkinnedInstance::getSkinBoneUsage() const
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	if (!geom)
		return nullptr;
	geom->computeBonesId(_FatherSkeletonModel);
	// The address of the geometry's own table: it stays the geometry's property and can change
	// when the bone ids are computed again.
	return &geom->getBoneIds();
}

const std::vector<VXMISC::CBSphere>* CMeshMRMSkinnedInstance::getSkinBoneSphere() const
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	if (!geom)
		return nullptr;
	geom->computeBonesId(_FatherSkeletonModel);
	return &geom->getBoneSpheres();
}

void CMeshMRMSkinnedInstance::renderSkin(float alphaMRM)
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	// A hidden model is skipped here. The grouped calls make no such test.
	if (geom && getVisibility() != Hide)
		geom->renderSkin(this, alphaMRM);
}

bool CMeshMRMSkinnedInstance::supportSkinGrouping() const
{
	const CMeshMRMSkinnedGeom* geom = getMeshGeom();
	return geom && geom->supportSkinGrouping();
}

sint CMeshMRMSkinnedInstance::renderSkinGroupGeom(float alphaMRM, uint32 remainingVertices, uint8* dest)
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	// A result of 0 also stands for a missing geometry, in which case dest stays untouched.
	return geom ? geom->renderSkinGroupGeom(this, alphaMRM, remainingVertices, dest) : 0;
}

void CMeshMRMSkinnedInstance::renderSkinGroupPrimitives(uint32 baseVertex,
                                                        std::vector<CSkinSpecularRdrPass>& specularRdrPasses,
                                                        uint32 skinIndex)
{
	if (CMeshMRMSkinnedGeom* geom = getMeshGeom())
		geom->renderSkinGroupPrimitives(this, baseVertex, specularRdrPasses, skinIndex);
}

void CMeshMRMSkinnedInstance::renderSkinGroupSpecularRdrPass(uint32 rdrPass)
{
	if (CMeshMRMSkinnedGeom* geom = getMeshGeom())
		geom->renderSkinGroupSpecularRdrPass(this, rdrPass);
}

bool CMeshMRMSkinnedInstance::supportShadowSkinGrouping() const
{
	const CMeshMRMSkinnedGeom* geom = getMeshGeom();
	return geom && geom->supportShadowSkinGrouping();
}

sint CMeshMRMSkinnedInstance::renderShadowSkinGeom(uint32 remainingVertices, uint8* dest)
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	return geom ? geom->renderShadowSkinGeom(this, remainingVertices, dest) : 0;
}

void CMeshMRMSkinnedInstance::renderShadowSkinPrimitives(CMaterial& castMat, IDriver* drv, uint32 baseVertex)
{
	if (CMeshMRMSkinnedGeom* geom = getMeshGeom())
		geom->renderShadowSkinPrimitives(this, castMat, drv, baseVertex);
}

bool CMeshMRMSkinnedInstance::supportIntersectSkin() const
{
	// Tied to shadow skin grouping, so a change to that answer also changes whether intersection
	// is offered.
	return supportShadowSkinGrouping();
}

bool CMeshMRMSkinnedInstance::intersectSkin(const CMatrix& toRaySpace, float& dist2D, float& distZ,
                                            bool computeDist2D)
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	// The geometry call is skipped when there is none, so the two distances then keep the caller's
	// values.
	return geom && geom->intersectSkin(this, toRaySpace, dist2D, distZ, computeDist2D);
}

const CMRMLevelDetail* CMeshMRMSkinnedInstance::getLevelDetail() const
{
	const CMeshMRMSkinnedGeom* geom = getMeshGeom();
	// Null without a geometry, so callers must test it; otherwise it points at data inside the
	// geometry.
	return geom ? &geom->getLevelDetail() : nullptr;
}

void CMeshMRMSkinnedInstance::changeMRMDistanceSetup(float distanceFinest, float distanceMiddle,
                                                     float distanceCoarsest)
{
	// Acts on the geometry, so models that share the shape get the new distances as well.
	if (CMeshMRMSkinnedGeom* geom = getMeshGeom())
		geom->changeMRMDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
}

} // namespace VX3D
