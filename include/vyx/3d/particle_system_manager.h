// Animates the permanently animated particle systems and frees far systems' resources.
#ifndef VX3D_PARTICLE_SYSTEM_MANAGER_H
#define VX3D_PARTICLE_SYSTEM_MANAGER_H

#include <vector>

#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CParticleSystemManager
{
public:
	void processAnimate(float /* elapsedTime */) {}
	void refreshModels(const std::vector<VXMISC::CPlane>& /* worldFrustumPyramid */,
	                   const VXMISC::CVector& /* viewerPos */)
	{
	}
};

} // namespace VX3D

#endif
