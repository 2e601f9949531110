/*
 * Registers the MRM mesh model with the scene, releases its skin state on destruction, and tells
 * whether its geometry is skinned.
 */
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
	releaseSkin();
}

bool CMeshMRMInstance::isSkinnable() const
{
	const CMeshMRMGeom* geom = getMeshGeom();
	return geom && geom->isSkinned();
}

} // namespace VX3D
