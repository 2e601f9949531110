// CMeshMRMSkinnedInstance, the scene model of a skinned MRM mesh: always skinnable, with the
// per-instance caches its geometry builds while a skeleton draws it.
#ifndef VX_3D_MESH_MRM_SKINNED_INSTANCE_H
#define VX_3D_MESH_MRM_SKINNED_INSTANCE_H

#include "vyx/3d/mesh_mrm_skin_instance_base.h"

namespace VX3D
{

class CMeshMRMSkinnedInstance
    : public CMeshMRMSkinInstanceBase<CMeshMRMSkinnedInstance, IMeshMRMSkinnedShape, CMeshMRMSkinnedGeom>
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CMeshMRMSkinnedInstance; }

	CMeshMRMSkinnedInstance() = default;
	~CMeshMRMSkinnedInstance() override;

	// Skin, forwarded to the geometry of the shape; without a shape, no and nothing.
	bool isSkinnable() const override { return true; }
};

} // namespace VX3D

#endif
