/*
 * Streams the turbulence and fluid friction forces and keeps the turbulence octave count above
 * zero. Both forces stream a version, then the isotropic base, then the intensity, and saved data
 * depends on that order.
 */
#include "vyx/3d/ps_isotropic_force.h"

namespace VX3D
{

void CPSTurbulForceFunc::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	f.serial(_Scale, _NumOctaves);
	if (f.isReading() && _NumOctaves == 0)
		throw VXMISC::EInvalidDataStream(f, "turbulence without octaves");
}

CPSFluidFriction::CPSFluidFriction(float intensity)
{
	setIntensity(intensity);
	if (CParticleSystem::LoadNames)
		_Name = "FluidFriction";
}

void CPSFluidFriction::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CIsotropicForceT<CPSFluidFrictionFunctor>::serial(f);
	serialForceIntensity(f);
}

CPSTurbul::CPSTurbul(float scale, uint32 numOctaves)
{
	vxassert(numOctaves > 0);
	_F._Scale = scale;
	// Zero octaves become one, because CPSTurbulForceFunc::serial refuses to read a stream that
	// has none.
	_F._NumOctaves = numOctaves > 0 ? numOctaves : 1;
	setIntensity(1.f);
	if (CParticleSystem::LoadNames)
		_Name = "Turbulence";
}

void CPSTurbul::setNumOctaves(uint32 numOctaves)
{
	vxassert(numOctaves > 0);
	if (numOctaves > 0)
		_F._NumOctaves = numOctaves;
}

void CPSTurbul::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CIsotropicForceT<CPSTurbulForceFunc>::serial(f);
	serialForceIntensity(f);
}

} // namespace VX3D
