/*
 * Registers the skinned instance model with the scene and has each instance release its skin when
 * destroyed.
 */
#include "vyx/3d/mesh_mrm_skinned_instance.h"

#include "vyx/3d/scene.h"

namespace VX3D
{

void CMeshMRMSkinnedInstance::registerBasic()
{
	CScene::registerModel(MeshMRMSkinnedInstanceClassId, MeshBaseInstanceClassId, CMeshMRMSkinnedInstance::creator);
}

CMeshMRMSkinnedInstance::~CMeshMRMSkinnedInstance()
{
	releaseSkin();
}

} // namespace VX3D
