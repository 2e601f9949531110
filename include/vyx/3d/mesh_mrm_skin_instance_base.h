// CMeshMRMSkinInstanceBase, what the plain and the skinned MRM instances share: the skin caches
// and the skin protocol, handed to the MRM geometry of their shape.
#ifndef VX_3D_MESH_MRM_SKIN_INSTANCE_BASE_H
#define VX_3D_MESH_MRM_SKIN_INSTANCE_BASE_H

#include <vector>

#include "vyx/3d/mesh_base_instance.h"

namespace VX3D
{

class CRawSkinCache;
class CShiftedTriangleCache;

// TInstance is the instance class itself (the geometry takes it), TShape the shape class whose
// getMeshGeom() gives the TGeom. Without such a shape each call answers no and does nothing.
// The members are built for the two MRM instances only (mesh_mrm_skin_instance_base.cpp).
template <class TInstance, class TShape, class TGeom> class CMeshMRMSkinInstanceBase : public CMeshBaseInstance
{
public:
	// Both caches are made by the geometry and deleted here, their index data with them.
	void clearRawSkinCache();
	void clearShiftedTriangleCache();

	bool getSkinBoneBBox(CAABBox& bbox, uint32 boneId) override;
	void setApplySkin(bool state) override;
	const std::vector<sint32>* getSkinBoneUsage() const override;
	const std::vector<VXMISC::CBSphere>* getSkinBoneSphere() const override;
	void renderSkin(float alphaMRM) override;
	bool supportSkinGrouping() const override;
	sint renderSkinGroupGeom(float alphaMRM, uint32 remainingVertices, uint8* dest) override;
	void renderSkinGroupPrimitives(uint32 baseVertex, std::vector<CSkinSpecularRdrPass>& specularRdrPasses,
	                               uint32 skinIndex) override;
	void renderSkinGroupSpecularRdrPass(uint32 rdrPass) override;
	bool supportShadowSkinGrouping() const override;
	sint renderShadowSkinGeom(uint32 remainingVertices, uint8* dest) override;
	void renderShadowSkinPrimitives(CMaterial& castMat, IDriver* drv, uint32 baseVertex) override;
	bool supportIntersectSkin() const override;
	bool intersectSkin(const CMatrix& toRaySpace, float& dist2D, float& distZ, bool computeDist2D) override;

	const CMRMLevelDetail* getLevelDetail() const override;
	void changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest) override;

	CRawSkinCache* _RawSkinCache = nullptr;
	CShiftedTriangleCache* _ShiftedTriangleCache = nullptr;

protected:
	// Called by the instance's destructor, while the instance is still whole: leaves the
	// skeleton and deletes the caches.
	void releaseSkin();
	// Null without a shape, or with a shape that is not a TShape.
	TGeom* getMeshGeom() const;

private:
	TInstance* self() { return static_cast<TInstance*>(this); }
};

class CMeshMRM;
class CMeshMRMGeom;
class CMeshMRMInstance;
class CMeshMRMSkinnedGeom;
class CMeshMRMSkinnedInstance;
class IMeshMRMSkinnedShape;
extern template class CMeshMRMSkinInstanceBase<CMeshMRMInstance, CMeshMRM, CMeshMRMGeom>;
extern template class CMeshMRMSkinInstanceBase<CMeshMRMSkinnedInstance, IMeshMRMSkinnedShape, CMeshMRMSkinnedGeom>;

} // namespace VX3D

#endif
