// A fixture of the scheme tests: a system with one located of 14 particles at the origin, seen by
// a viewer at the origin looking along y with a view distance of 1, so that a particle's LOD
// input is its y.
#ifndef VX3D_TEST_PS_SCHEME_FIXTURE_H
#define VX3D_TEST_PS_SCHEME_FIXTURE_H

#include "ps_doubles.h"
#include "vyx/3d/register_3d.h"

namespace VX3DTEST
{

class CPSSchemeFixture : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		registerSerial3d();
		Ps.attach(Loc);
		Loc->resize(16);
		for (uint32 k = 0; k < 14; ++k)
			Loc->newElement(CVector(0, 0, 0), CVector(0, 0, 0));
		Ps.setSysMat(&Sys);
		Ps.setViewMatrix(CMatrix());
		Ps.setMaxViewDist(1.f);
	}
	void TearDown() override
	{
		Ps.setSysMat(nullptr);
		CPSFixture::TearDown();
	}
	CParticleSystem Ps;
	CMatrix Sys;
	CPSLocated* Loc = new CPSLocated;
};

} // namespace VX3DTEST

#endif
