#include "vyx/3d/particle_system_shape.h"

namespace VX3D
{

void CParticleSystemShape::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	_DefaultPos.serial(f);
	_DefaultRotQuat.serial(f);
	_DefaultScale.serial(f);
}

} // namespace VX3D
