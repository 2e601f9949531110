// The scene model of a particle system: for now its user matrix, which places what it emits.
#ifndef VX3D_PARTICLE_SYSTEM_MODEL_H
#define VX3D_PARTICLE_SYSTEM_MODEL_H

#include "vyx/3d/transform_shape.h"

namespace VX3D
{

class CParticleSystemModel : public CTransformShape
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CParticleSystemModel; }

	void setUserMatrix(const CMatrix& m) { _UserMatrix = m; }
	const CMatrix& getUserMatrix() const { return _UserMatrix; }

private:
	CMatrix _UserMatrix;
};

} // namespace VX3D

#endif
