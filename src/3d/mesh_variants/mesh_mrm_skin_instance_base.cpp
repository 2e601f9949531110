/*
 * Gives two kinds of MRM mesh instance one shared implementation of skinning, by forwarding calls
 * to the geometry found through the shape. Each method looks the geometry up anew and falls back
 * to null, zero, false or no action when the shape is of another class. setApplySkin matches the
 * bones and counts the skeleton's use of them, and drops the instance's two skin caches when the
 * skin is switched off. The caches belong to the instance, while the geometry and its bone tables
 * are shared through the shape.
 */
#include "vyx/3d/mesh_mrm_skin_instance_base.h"

#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_mrm_skinned_instance.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

namespace
{

// The two geometries name their bone tables differently.
const std::vector<sint32>& boneIds(const CMeshMRMGeom& geom)
{
	// These overloads let one template body serve both geometries; a further geometry type needs
	// its own pair.
	return geom.getBonesId();
}
const std::vector<sint32>& boneIds(const CMeshMRMSkinnedGeom& geom)
{
	return geom.getBoneIds();
}
const std::vector<VXMISC::CBSphere>& boneSpheres(const CMeshMRMGeom& geom)
{
	return geom.getBonesSphere();
}
const std::vector<VXMISC::CBSphere>& boneSpheres(const CMeshMRMSkinnedGeom& geom)
{
	return geom.getBoneSpheres();
}

} // namespace

// Meant for the destructor of the concrete instance, as CMeshMRMInstance does: detaching has to
// happen while that class is still alive, not in the base destructor.
template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::releaseSkin()
{
	detachFromSkeleton();
	vxassertmsg(_FatherSkeletonModel == nullptr, ("_FatherSkeletonModel==NULL"));
	// Switching the skin off through setApplySkin clears both caches, so after the detach they are
	// expected to be null.
	vxassertmsg(_RawSkinCache == nullptr, ("_RawSkinCache== NULL"));
	vxassertmsg(_ShiftedTriangleCache == nullptr, ("_ShiftedTriangleCache== NULL"));
	// Never leaked, even when the assertions returned.
	clearRawSkinCache();
	clearShiftedTriangleCache();
}

template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::clearRawSkinCache()
{
	delete _RawSkinCache;
	// Null marks the cache as absent, which makes repeated calls harmless and satisfies the
	// assertions in releaseSkin.
	_RawSkinCache = nullptr;
}

template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::clearShiftedTriangleCache()
{
	delete _ShiftedTriangleCache;
	_ShiftedTriangleCache = nullptr;
}

template <class TInstance, class TShape, class TGeom>
TGeom* CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::getMeshGeom() const
{
	// Null for a missing shape as well as for one that is not a TShape, so callers need a single
	// test.
	auto* shape = dynamic_cast<TShape*>(static_cast<IShape*>(Shape));
	return shape ? &shape->getMeshGeom() : nullptr;
}

template <class TInstance, class TShape, class TGeom>
bool CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::getSkinBoneBBox(CAABBox& bbox, uint32 boneId)
{
	TGeom* geom = getMeshGeom();
	if (!geom)
		return false;
	// The box is asked for by skeleton bone, so the geometry's bones must be matched to the father
	// skeleton first.
	geom->computeBonesId(_FatherSkeletonModel);
	return geom->getSkinBoneBBox(_FatherSkeletonModel, bbox, boneId);
}

// The base class is told first. Then the bones are matched before the usage update that depends on
// them; with state false the match is skipped, as no new ids are needed.
template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::setApplySkin(bool state)
{
	CMeshBaseInstance::setApplySkin(state);
	if (TGeom* geom = getMeshGeom())
	{
		if (state)
			geom->computeBonesId(_FatherSkeletonModel);
		geom->updateSkeletonUsage(_FatherSkeletonModel, state);
	}
	// Outside the geometry test on purpose: the caches are freed even when the shape gives no
	// geometry.
	if (!state)
	{
		clearRawSkinCache();
		clearShiftedTriangleCache();
	}
}

template <class TInstance, class TShape, class TGeom>
const std::vector<sint32>* CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::getSkinBoneUsage() const
{
	TGeom* geom = getMeshGeom();
	if (!geom)
		return nullptr;
	// The ids are brought up to date before the table is handed out. The returned vector stays the
	// property of the geometry, which other instances of the shape also use.
	geom->computeBonesId(_FatherSkeletonModel);
	return &boneIds(*geom);
}

template <class TInstance, class TShape, class TGeom>
const std::vector<VXMISC::CBSphere>* CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::getSkinBoneSphere() const
{
	TGeom* geom = getMeshGeom();
	if (!geom)
		return nullptr;
	geom->computeBonesId(_FatherSkeletonModel);
	return &boneSpheres(*geom);
}

template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::renderSkin(float alphaMRM)
{
	TGeom* geom = getMeshGeom();
	// self() passes the concrete instance type, which the geometry's methods expect in place of
	// this template base.
	if (geom && getVisibility() != Hide)
		geom->renderSkin(self(), alphaMRM);
}

template <class TInstance, class TShape, class TGeom>
bool CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::supportSkinGrouping() const
{
	const TGeom* geom = getMeshGeom();
	return geom && geom->supportSkinGrouping();
}

template <class TInstance, class TShape, class TGeom>
sint CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::renderSkinGroupGeom(float alphaMRM, uint32 remainingVertices,
                                                                             uint8* dest)
{
	TGeom* geom = getMeshGeom();
	// Without geometry the result is 0 and dest is not written.
	return geom ? geom->renderSkinGroupGeom(self(), alphaMRM, remainingVertices, dest) : 0;
}

template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::renderSkinGroupPrimitives(
    uint32 baseVertex, std::vector<CSkinSpecularRdrPass>& specularRdrPasses, uint32 skinIndex)
{
	if (TGeom* geom = getMeshGeom())
		geom->renderSkinGroupPrimitives(self(), baseVertex, specularRdrPasses, skinIndex);
}

template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::renderSkinGroupSpecularRdrPass(uint32 rdrPass)
{
	if (TGeom* geom = getMeshGeom())
		geom->renderSkinGroupSpecularRdrPass(self(), rdrPass);
}

template <class TInstance, class TShape, class TGeom>
bool CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::supportShadowSkinGrouping() const
{
	const TGeom* geom = getMeshGeom();
	return geom && geom->supportShadowSkinGrouping();
}

template <class TInstance, class TShape, class TGeom>
sint CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::renderShadowSkinGeom(uint32 remainingVertices, uint8* dest)
{
	TGeom* geom = getMeshGeom();
	return geom ? geom->renderShadowSkinGeom(self(), remainingVertices, dest) : 0;
}

template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::renderShadowSkinPrimitives(CMaterial& castMat, IDriver* drv,
                                                                                    uint32 baseVertex)
{
	if (TGeom* geom = getMeshGeom())
		geom->renderShadowSkinPrimitives(self(), castMat, drv, baseVertex);
}

template <class TInstance, class TShape, class TGeom>
bool CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::supportIntersectSkin() const
{
	// Intersection is offered under the same condition as grouped shadow skinning, so a geometry
	// that does not support the one does not report the other.
	return supportShadowSkinGrouping();
}

template <class TInstance, class TShape, class TGeom>
bool CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::intersectSkin(const CMatrix& toRaySpace, float& dist2D,
                                                                       float& distZ, bool computeDist2D)
{
	TGeom* geom = getMeshGeom();
	return geom && geom->intersectSkin(self(), toRaySpace, dist2D, distZ, computeDist2D);
}

template <class TInstance, class TShape, class TGeom>
const CMRMLevelDetail* CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::getLevelDetail() const
{
	const TGeom* geom = getMeshGeom();
	// The address points into the shared geometry, so it must not outlive the shape.
	return geom ? &geom->getLevelDetail() : nullptr;
}

template <class TInstance, class TShape, class TGeom>
void CMeshMRMSkinInstanceBase<TInstance, TShape, TGeom>::changeMRMDistanceSetup(float distanceFinest,
                                                                                float distanceMiddle,
                                                                                float distanceCoarsest)
{
	// The distances are stored in the geometry, so the change reaches each instance that uses the
	// same shape.
	if (TGeom* geom = getMeshGeom())
		geom->changeMRMDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
}

// The template bodies are in this source file, so other sources can link only against the
// combinations instantiated here. A new pair of instance and geometry needs a line of its own.
template class CMeshMRMSkinInstanceBase<CMeshMRMInstance, CMeshMRM, CMeshMRMGeom>;
template class CMeshMRMSkinInstanceBase<CMeshMRMSkinnedInstance, IMeshMRMSkinnedShape, CMeshMRMSkinnedGeom>;

} // namespace VX3D
