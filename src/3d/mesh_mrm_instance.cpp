#include "vyx/3d/mesh_mrm_instance.h"

#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/scene.h"

namespace VX3D
{

void CMeshMRMInstance::registerBasic()
{
	CScene::registerModel(MeshMRMInstanceClassId, MeshBaseInstanceClassId, CMeshMRMInstance::creator);
}

CMeshMRMInstance::~CMeshMRMInstance()
{
	clearRawSkinCache();
	clearShiftedTriangleCache();
}

void CMeshMRMInstance::clearRawSkinCache()
{
	delete _RawSkinCache;
	_RawSkinCache = nullptr;
}

void CMeshMRMInstance::clearShiftedTriangleCache()
{
	delete _ShiftedTriangleCache;
	_ShiftedTriangleCache = nullptr;
}

} // namespace VX3D
