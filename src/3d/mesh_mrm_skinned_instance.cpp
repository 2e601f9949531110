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
	detachFromSkeleton();
	vxassertmsg(_FatherSkeletonModel == nullptr, ("_FatherSkeletonModel==NULL"));
	vxassertmsg(_RawSkinCache == nullptr, ("_RawSkinCache== NULL"));
	vxassertmsg(_ShiftedTriangleCache == nullptr, ("_ShiftedTriangleCache== NULL"));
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
	_ShiftedTriangleCache = nullptr;
}

CMeshMRMSkinnedGeom* CMeshMRMSkinnedInstance::getMeshGeom() const
{
	auto* shape = dynamic_cast<IMeshMRMSkinnedShape*>(static_cast<IShape*>(Shape));
	return shape ? &shape->getMeshGeom() : nullptr;
}

bool CMeshMRMSkinnedInstance::getSkinBoneBBox(CAABBox& /* bbox */, uint32 /* boneId */)
{
	return false;
}

void CMeshMRMSkinnedInstance::setApplySkin(bool state)
{
	CMeshBaseInstance::setApplySkin(state);
	if (!state)
	{
		clearRawSkinCache();
		clearShiftedTriangleCache();
	}
}

const std::vector<sint32>* CMeshMRMSkinnedInstance::getSkinBoneUsage() const
{
	return nullptr;
}

const std::vector<VXMISC::CBSphere>* CMeshMRMSkinnedInstance::getSkinBoneSphere() const
{
	return nullptr;
}

void CMeshMRMSkinnedInstance::renderSkin(float alphaMRM)
{
	CMeshMRMSkinnedGeom* geom = getMeshGeom();
	if (geom && getVisibility() != Hide)
		geom->renderSkin(this, alphaMRM);
}

bool CMeshMRMSkinnedInstance::supportSkinGrouping() const
{
	return false;
}

sint CMeshMRMSkinnedInstance::renderSkinGroupGeom(float /* alphaMRM */, uint32 /* remainingVertices */,
                                                  uint8* /* dest */)
{
	return 0;
}

void CMeshMRMSkinnedInstance::renderSkinGroupPrimitives(uint32 /* baseVertex */,
                                                        std::vector<CSkinSpecularRdrPass>& /* specularRdrPasses */,
                                                        uint32 /* skinIndex */)
{
}

void CMeshMRMSkinnedInstance::renderSkinGroupSpecularRdrPass(uint32 /* rdrPass */) {}

bool CMeshMRMSkinnedInstance::supportShadowSkinGrouping() const
{
	return false;
}

sint CMeshMRMSkinnedInstance::renderShadowSkinGeom(uint32 /* remainingVertices */, uint8* /* dest */)
{
	return 0;
}

void CMeshMRMSkinnedInstance::renderShadowSkinPrimitives(CMaterial& /* castMat */, IDriver* /* drv */,
                                                         uint32 /* baseVertex */)
{
}

bool CMeshMRMSkinnedInstance::supportIntersectSkin() const
{
	return supportShadowSkinGrouping();
}

bool CMeshMRMSkinnedInstance::intersectSkin(const CMatrix& /* toRaySpace */, float& /* dist2D */,
                                            float& /* distZ */, bool /* computeDist2D */)
{
	return false;
}

const CMRMLevelDetail* CMeshMRMSkinnedInstance::getLevelDetail() const
{
	const CMeshMRMSkinnedGeom* geom = getMeshGeom();
	return geom ? &geom->getLevelDetail() : nullptr;
}

void CMeshMRMSkinnedInstance::changeMRMDistanceSetup(float distanceFinest, float distanceMiddle,
                                                     float distanceCoarsest)
{
	if (CMeshMRMSkinnedGeom* geom = getMeshGeom())
		geom->changeMRMDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
}

} // namespace VX3D
