// CMeshMRMInstance, the scene model of an MRM mesh: the per-instance caches of grouped skinning.
#ifndef VX_3D_MESH_MRM_INSTANCE_H
#define VX_3D_MESH_MRM_INSTANCE_H

#include "vyx/3d/mesh_base_instance.h"

namespace VX3D
{

class CRawSkinCache;
class CShiftedTriangleCache;

class CMeshMRMInstance : public CMeshBaseInstance
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CMeshMRMInstance; }

	CMeshMRMInstance() = default;
	~CMeshMRMInstance() override;

	// Both caches are made by the geometry and deleted here, their index data with them.
	void clearRawSkinCache();
	void clearShiftedTriangleCache();

	CRawSkinCache* _RawSkinCache = nullptr;
	CShiftedTriangleCache* _ShiftedTriangleCache = nullptr;
};

} // namespace VX3D

#endif
