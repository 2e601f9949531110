// CMeshInstance, the scene model of a plain mesh: skinnable by a skeleton, and a shadow-map
// caster of its own.
#ifndef VX_3D_MESH_INSTANCE_H
#define VX_3D_MESH_INSTANCE_H

#include <vector>

#include "vyx/3d/mesh_base_instance.h"

namespace VX3D
{

class CMesh;
class CMeshGeom;

class CMeshInstance : public CMeshBaseInstance
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CMeshInstance; }

	CMeshInstance();
	~CMeshInstance() override;

	// Shadows.
	void generateShadowMap(const CVector& lightDir) override;
	CShadowMap* getShadowMap() override { return _ShadowMap; }
	bool computeWorldBBoxForShadow(CAABBox& worldBB) override;
	void renderIntoSkeletonShadowMap(CSkeletonModel* rootSkeleton, CMaterial& castMat) override;
	void createShadowMap() override;
	void deleteShadowMap() override;
	// The map's texture follows the scene's shadow-map size.
	void updateShadowMap(IDriver* driver);

	// Skin.
	bool isSkinnable() const override;
	void setApplySkin(bool state) override;
	const std::vector<sint32>* getSkinBoneUsage() const override;
	const std::vector<VXMISC::CBSphere>* getSkinBoneSphere() const override;
	void renderSkin(float alphaMRM) override;
	bool supportIntersectSkin() const override;
	bool intersectSkin(const CMatrix& toRaySpace, float& dist2D, float& distZ, bool computeDist2D) override;

private:
	// Null without a shape, or with a shape that is not a plain mesh.
	CMesh* getMesh() const;
	CMeshGeom* getMeshGeom() const;
	// Draws every pass of the geometry with one material, at the model matrix.
	void renderGeometry(IDriver* drv, const CMatrix& modelMatrix, CMaterial& material);

	CShadowMap* _ShadowMap = nullptr;
};

} // namespace VX3D

#endif
