// What the particle rows and benchmarks draw: a particle system on the null driver, with one
// located of look-at particles over the white pixel texture.
#ifndef VX_BENCH_LOOK_AT_PARTICLES_H
#define VX_BENCH_LOOK_AT_PARTICLES_H

#include "driver_null.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/texture_mem.h"

namespace VXBENCH
{

// The null driver on a 64 x 64 display; false when it does not open.
inline bool openNullDriver(VX3D::CDriverNull& drv)
{
	return drv.init(0, nullptr) && drv.setDisplay(0, VX3D::CDisplayMode(64, 64, 32, true, false, 0, -1), true, true);
}

// Room for count particles; the system lets go of the driver, which is released, when it goes.
class CLookAtParticles
{
public:
	CLookAtParticles(VX3D::CDriverNull& drv, VXMISC::uint32 count) : _Driver(drv)
	{
		PS.setDriver(&drv);
		PS.setSysMat(&_Identity);
		PS.setViewMatrix(VXMISC::CMatrix());
		Located = new VX3D::CPSLocated;
		PS.attach(Located);
		Located->resize(count);
		LookAt = new VX3D::CPSFaceLookAt(VX3D::CTextureMem::getWhitePixelTexture());
		Located->bind(LookAt);
	}
	~CLookAtParticles()
	{
		PS.setSysMat(nullptr);
		PS.setDriver(nullptr);
		_Driver.release();
	}
	CLookAtParticles(const CLookAtParticles&) = delete;
	CLookAtParticles& operator=(const CLookAtParticles&) = delete;

	VX3D::CParticleSystem PS;
	VX3D::CPSLocated* Located = nullptr;   // owned by PS
	VX3D::CPSFaceLookAt* LookAt = nullptr; // owned by Located

private:
	VX3D::CDriverNull& _Driver;
	VXMISC::CMatrix _Identity;
};

} // namespace VXBENCH

#endif
