#include "vyx/3d/particle_system_model.h"

#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/scene.h"

namespace VX3D
{

void CParticleSystemModel::registerBasic()
{
	CScene::registerModel(ParticleSystemModelClassId, TransformShapeClassId, CParticleSystemModel::creator);
}

CTransform* CParticleSystemModel::creator()
{
	return new CParticleSystemModel;
}

CParticleSystemModel::CParticleSystemModel() = default;

CParticleSystemModel::~CParticleSystemModel()
{
	releasePS();
}

void CParticleSystemModel::setParticleSystem(CParticleSystem* ps, CParticleSystemManager* manager)
{
	releasePS();
	_ParticleSystem = ps;
	_Manager = manager;
	_Invalidated = false;
	if (!ps || !manager)
		return;
	_ModelHandle = manager->addSystemModel(this);
	if (ps->getAnimType() == CParticleSystem::AnimAlways)
		_AnimatedModelHandle = manager->addPermanentlyAnimatedSystem(this);
}

void CParticleSystemModel::releasePS()
{
	if (_Manager)
	{
		if (_ModelHandle.Valid)
			_Manager->removeSystemModel(_ModelHandle);
		if (_AnimatedModelHandle.Valid)
			_Manager->removePermanentlyAnimatedSystem(_AnimatedModelHandle);
	}
	_ParticleSystem = nullptr;
}

void CParticleSystemModel::doAnimate()
{
	// Stub: the model's full animation (visibility, matrices, lighting, load balancing, user
	// parameters) comes with the model's own code; for now it places and steps its system.
	vxassert(!_Invalidated);
	CParticleSystem* ps = _ParticleSystem;
	auto* shape = dynamic_cast<CParticleSystemShape*>(static_cast<IShape*>(Shape));
	if (!ps || !shape)
		return;
	ps->setHiddenFlag(!isHrcVisible());
	ps->setSysMat(&getWorldMatrix());
	ps->setUserMatrix(&_UserMatrix);
	if (_EditionMode)
		shape->getProcessOrder().clear();
	CScene* scene = getOwnerScene();
	ps->step(PSMotion, scene ? scene->getEllapsedTime() : 0.f, *shape, *this);
}

bool CParticleSystemModel::refreshRscDeletion(const std::vector<VXMISC::CPlane>& /* worldFrustumPyramid */,
                                              const VXMISC::CVector& /* viewerPos */)
{
	// Stub: releasing far systems comes with the model's own code.
	return false;
}

void CParticleSystemModel::invalidate()
{
	releasePS();
	_Invalidated = true;
}

} // namespace VX3D
