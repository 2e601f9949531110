#include "vyx/3d/particle_system_model.h"

#include "vyx/3d/scene.h"

namespace VX3D
{

void CParticleSystemModel::registerBasic()
{
	CScene::registerModel(ParticleSystemModelClassId, TransformShapeClassId, CParticleSystemModel::creator);
}

} // namespace VX3D
