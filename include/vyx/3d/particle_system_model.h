// The scene model of a particle system: its user matrix, which places what it emits, the system
// it steps and its places in the scene's particle-system manager.
#ifndef VX3D_PARTICLE_SYSTEM_MODEL_H
#define VX3D_PARTICLE_SYSTEM_MODEL_H

#include <vector>

#include "vyx/3d/particle_system_manager.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CParticleSystem;

class CParticleSystemModel : public CTransformShape
{
public:
	static void registerBasic();
	static CTransform* creator();
	CParticleSystemModel();
	~CParticleSystemModel() override;

	void setUserMatrix(const CMatrix& m) { _UserMatrix = m; }
	const CMatrix& getUserMatrix() const { return _UserMatrix; }

	// Takes the system: the model joins the manager's lists (the permanently animated one when
	// the system always animates).
	void setParticleSystem(CParticleSystem* ps, CParticleSystemManager* manager);
	// Releases the system and leaves both lists.
	void releasePS();
	CParticleSystem* getPS() const { return _ParticleSystem; }
	CParticleSystemManager* getManager() const { return _Manager; }

	// Steps the system for the animation pass.
	virtual void doAnimate();
	// Releases the system when the model is too far away; true when it did.
	virtual bool refreshRscDeletion(const std::vector<VXMISC::CPlane>& worldFrustumPyramid,
	                                const VXMISC::CVector& viewerPos);
	// Releases the system and marks the model invalid.
	void invalidate();
	bool isInvalidated() const { return _Invalidated; }

	void setEditionMode(bool on) { _EditionMode = on; }
	bool getEditionMode() const { return _EditionMode; }

	CParticleSystemManager::TModelHandle& getModelHandle() { return _ModelHandle; }
	CParticleSystemManager::TAlwaysAnimatedModelHandle& getAnimatedModelHandle() { return _AnimatedModelHandle; }

private:
	CMatrix _UserMatrix;
	VXMISC::CSmartPtr<CParticleSystem> _ParticleSystem;
	CParticleSystemManager* _Manager = nullptr;
	CParticleSystemManager::TModelHandle _ModelHandle;
	CParticleSystemManager::TAlwaysAnimatedModelHandle _AnimatedModelHandle;
	bool _Invalidated = false;
	bool _EditionMode = false;
};

} // namespace VX3D

#endif
