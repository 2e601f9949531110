// CMeshMRMInstance, the scene model of an MRM mesh: skinnable by a skeleton, drawn in its skin
// groups and shadow, with the per-instance caches of grouped skinning.
#ifndef VX_3D_MESH_MRM_INSTANCE_H
#define VX_3D_MESH_MRM_INSTANCE_H

#include "vyx/3d/mesh_mrm_skin_instance_base.h"

namespace VX3D
{

class CMeshMRMInstance : public CMeshMRMSkinInstanceBase<CMeshMRMInstance, CMeshMRM, CMeshMRMGeom>
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CMeshMRMInstance; }

	CMeshMRMInstance() = default;
	~CMeshMRMInstance() override;

	// Skin, forwarded to the geometry of the shape; skinnable when the geometry has bones.
	bool isSkinnable() const override;
};

} // namespace VX3D

#endif
