/*
 * Forwards the skinning, shadow, intersection and level-of-detail calls of a model to the geometry
 * of the MRM mesh held in Shape. The mesh is looked up again on each call, and when the shape is
 * absent or of another type the methods return null, false or 0, or do nothing. The bone queries
 * run computeBonesId with the current father skeleton before they read the geometry. The model
 * itself owns two caches, which are freed when skinning is turned off and in the destructor.
 */
#include "vyx/3d/mesh_mrm_instance.h"

#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

void CMeshMRMInstance::registerBasic()
{
	CScene::registerModel(MeshMRMInstanceClassId, MeshBaseInstanceClassId, CMeshMRMInstance::creator);
}

CMeshMRMInstance::~CMeshMRMInstance()
{
	// Detaching comes first because the checks below expect no father skeleton and both caches
	// gone.
	detachFromSkeleton();
	vxassertmsg(_FatherSkeletonModel == nullptr, ("_FatherSkeletonModel==NULL"));
	vxassertmsg(_RawSkinCache == nullptr, ("_RawSkinCache== NULL"));
	vxassertmsg(_ShiftedTriangleCache == nullptr, ("_ShiftedTriangleCache== NULL"));
	// Never leaked, even when the assertions returned.
	clearRawSkinCache();
	clearShiftedTriangleCache();
}

void CMeshMRMInstance::clearRawSkinCache()
{
	delete _RawSkinCache;
	// Resetting the pointer lets this run again, as it does when skinning is turned off before
	// destruction.
	_RawSkinCache = nullptr;
}

void CMeshMRMInstance::clearShiftedTriangleCache()
{
	delete _ShiftedTriangleCache;
	_ShiftedTriangleCache = nullptr;
}

CMeshMRM* CMeshMRMInstance::getMesh() const
{
	// dynamic_cast gives null both for an empty Shape and for a shape of another class, so one
	// test in the callers covers both.
	return dynamic_cast<CMeshMRM*>(static_cast<IShape*>(Shape));
}

CMeshMRMGeom* CMeshMRMInstance::getMeshGeom() const
{
	CMeshMRM* mesh = getMesh();
	return mesh ? &mesh->getMeshGeom() : nullptr;
}

bool CMeshMRMInstance::getSkinBoneBBox(CAABBox& bbox, uint32 boneId)
{
	CMeshMRM* mesh = getMesh();
	if (!mesh)
		return false;
	mesh->computeBonesId(_FatherSkeletonModel);
	return mesh->getMeshGeom().getSkinBoneBBox(_FatherSkeletonModel, bbox, boneId);
}

bool CMeshMRMInstance::isSkinnable() const
{
	const CMeshMRMGeom* geom = getMeshGeom();
	return geom && geom->isSkinned();
}

void CMeshMRMInstance::setApplySkin(bool state)
{
	// The base class switches first. The usage update then gets the father skeleton set at this
	// moment, so when turning skinning off that pointer must still be the skeleton the usage was
	// added to.
	CMeshBaseInstance::setApplySkin(state);
	if (CMeshMRM* mesh = getMesh())
	{
		if (state)
			mesh->computeBonesId(_FatherSkeletonModel);
		mesh->updateSkeletonUsage(_FatherSkeletonModel, state);
	}
	if (!state)
	{
		clearRawSkinCache();
		clearShiftedTriangleCache();
	}
}

const std::vector<sint32>* CMeshMRMInstance::getSkinBoneUsage() const
{
	CMeshMRM* mesh = getMesh();
	if (!mesh)
		return nullptr;
	mesh->computeBonesId(_FatherSkeletonModel);
	// Points into the mesh's geometry rather than to a copy, so the caller must not free it or
	// keep it beyond the mesh.
	return &mesh->getMeshGeom().getBonesId();
}

const std::vector<VXMISC::CBSphere>* CMeshMRMInstance::getSkinBoneSphere() const
{
	CMeshMRM* mesh = getMesh();
	if (!mesh)
		return nullptr;
	mesh->computeBonesId(_FatherSkeletonModel);
	return &mesh->getMeshGeom().getBonesSphere();
}

void CMeshMRMInstance::renderSkin(float alphaMRM)
{
	CMeshMRMGeom* geom = getMeshGeom();
	// Visibility is tested here but not in the grouped skin methods below, which leave that choice
	// to their caller.
	if (geom && getVisibility() != Hide)
		geom->renderSkin(this, alphaMRM);
}

bool CMeshMRMInstance::supportSkinGrouping() const
{
	const CMeshMRMGeom* geom = getMeshGeom();
	return geom && geom->supportSkinGrouping();
}

sint CMeshMRMInstance::renderSkinGroupGeom(float alphaMRM, uint32 remainingVertices, uint8* dest)
{
	CMeshMRMGeom* geom = getMeshGeom();
	// Without a geometry the result is 0 and dest is not written.
	return geom ? geom->renderSkinGroupGeom(this, alphaMRM, remainingVertices, dest) : 0;
}

void CMeshMRMInstance::renderSkinGroupPrimitives(uint32 baseVertex, std::vector<CSkinSpecularRdrPass>& specularRdrPasses,
                                                 uint32 skinIndex)
{
	if (CMeshMRMGeom* geom = getMeshGeom())
		geom->renderSkinGroupPrimitives(this, baseVertex, specularRdrPasses, skinIndex);
}

void CMeshMRMInstance::renderSkinGroupSpecularRdrPass(uint32 rdrPass)
{
	if (CMeshMRMGeom* geom = getMeshGeom())
		geom->renderSkinGroupSpecularRdrPass(this, rdrPass);
}

bool CMeshMRMInstance::supportShadowSkinGrouping() const
{
	const CMeshMRMGeom* geom = getMeshGeom();
	return geom && geom->supportShadowSkinGrouping();
}

sint CMeshMRMInstance::renderShadowSkinGeom(uint32 remainingVertices, uint8* dest)
{
	CMeshMRMGeom* geom = getMeshGeom();
	return geom ? geom->renderShadowSkinGeom(this, remainingVertices, dest) : 0;
}

void CMeshMRMInstance::renderShadowSkinPrimitives(CMaterial& castMat, IDriver* drv, uint32 baseVertex)
{
	if (CMeshMRMGeom* geom = getMeshGeom())
		geom->renderShadowSkinPrimitives(this, castMat, drv, baseVertex);
}

bool CMeshMRMInstance::supportIntersectSkin() const
{
	// Intersection has no test of its own: it is offered exactly when shadow skin grouping is.
	return supportShadowSkinGrouping();
}

bool CMeshMRMInstance::intersectSkin(const CMatrix& toRaySpace, float& dist2D, float& distZ, bool computeDist2D)
{
	CMeshMRMGeom* geom = getMeshGeom();
	// With no geometry this returns false and leaves dist2D and distZ unchanged, so they mean
	// nothing unless the result is true.
	return geom && geom->intersectSkin(this, toRaySpace, dist2D, distZ, computeDist2D);
}

const CMRMLevelDetail* CMeshMRMInstance::getLevelDetail() const
{
	const CMeshMRMGeom* geom = getMeshGeom();
	return geom ? &geom->getLevelDetail() : nullptr;
}

void CMeshMRMInstance::changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
{
	// The distances are set on the mesh, not on this model, so other models that hold the same
	// mesh are affected too.
	if (CMeshMRM* mesh = getMesh())
		mesh->changeMRMDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
}

} // namespace VX3D
