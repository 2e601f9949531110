// CMeshMRMSkinnedInstance, the scene model of a skinned MRM mesh: always skinnable, with the
// per-instance caches its geometry builds while a skeleton draws it.
#ifndef VX_3D_MESH_MRM_SKINNED_INSTANCE_H
#define VX_3D_MESH_MRM_SKINNED_INSTANCE_H

#include <vector>

#include "vyx/3d/mesh_base_instance.h"

namespace VX3D
{

class CMeshMRMSkinnedGeom;
class CRawSkinCache;
class CShiftedTriangleCache;

class CMeshMRMSkinnedInstance : public CMeshBaseInstance
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CMeshMRMSkinnedInstance; }

	CMeshMRMSkinnedInstance() = default;
	~CMeshMRMSkinnedInstance() override;

	// Both caches are made by the geometry and deleted here, their index data with them.
	void clearRawSkinCache();
	void clearShiftedTriangleCache();

	// Skin, forwarded to the geometry of the shape; without a shape, no and nothing.
	bool getSkinBoneBBox(CAABBox& bbox, uint32 boneId) override;
	bool isSkinnable() const override { return true; }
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

private:
	// Null without a shape, or with a shape that holds no skinned MRM geometry.
	CMeshMRMSkinnedGeom* getMeshGeom() const;
};

} // namespace VX3D

#endif
