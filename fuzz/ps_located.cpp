// A located read alone, as the editor's clipboard holds one of no system: one polymorphic record
// that must be a located, with no system, whose bound objects (forces and zones targeting it, an
// emitter emitting into it, a particle) come with it: the CParticleSystemProcess record of a
// CPSLocated, read under the CPSReadGuard a located alone takes. What reads is written back and
// read again.
#include "fuzz_ps_alone.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_zone.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

bool same(CPSLocated& first, CPSLocated& again)
{
	return again.getSize() == first.getSize() && again.getNbBoundObjects() == first.getNbBoundObjects();
}

void read(const uint8_t* data, size_t size)
{
	readAloneTwice<CPSLocated>(data, size, same);
}

// Forces and zones targeting the located itself and an emitter emitting into it.
CPSLocated* boundLocated()
{
	auto* loc = new CPSLocated;
	loc->setName("fuzz located");
	loc->resize(4);
	CPSTargetLocatedBindable* targeting[] = {new CPSGravity(2.f), new CPSSpring(3.f), new CPSZonePlane,
	                                         new CPSZoneSphere};
	for (CPSTargetLocatedBindable* lb : targeting)
	{
		loc->bind(lb);
		lb->attachTarget(loc);
	}
	auto* emitter = new CPSEmitterOmni;
	loc->bind(emitter);
	emitter->setEmittedType(loc);
	loc->bind(new CPSDot);
	loc->newElement(CVector(1, 2, 3), CVector(0, 0, 1));
	loc->newElement(CVector(4, 5, 6));
	return loc;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	registerParticleClasses();
	addAloneSeed(seeds, boundLocated());
	auto* schemes = new CPSLocated;
	schemes->resize(2);
	schemes->setLifeScheme(new CPSFloatBlender(1.f, 2.f));
	schemes->setMassScheme(new CPSFloatBlender(0.5f, 1.f));
	schemes->enableTriggerOnDeath(true);
	schemes->newElement();
	addAloneSeed(seeds, schemes);
	auto* parametric = new CPSLocated;
	parametric->resize(3);
	parametric->enableParametricMotion();
	parametric->newElement(CVector(0, 0, 1));
	addAloneSeed(seeds, parametric);
}

const CFuzzTarget target("ps_located", read, writeSeeds);

} // namespace
