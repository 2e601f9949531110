// A located read alone, as the editor's clipboard holds one of no system: one polymorphic record
// that must be a located, with no system, whose bound objects (forces and zones targeting it, an
// emitter emitting into it, a particle) come with it. What reads is written back and read again.
#include <memory>

#include "fuzz_target.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/3d/register_3d.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void setUp()
{
	static const bool done = [] {
		registerSerial3d();
		return true;
	}();
	(void)done;
}

std::unique_ptr<CPSLocated> readLocated(IStream& s)
{
	IStreamable* object = nullptr;
	bool created = false;
	try
	{
		if (!s.serialIStreamable(object, created, &IStream::isStreamableOf<CPSLocated>))
			throw EStream(s, "the record is not a located");
	}
	catch (...)
	{
		if (created)
			delete object;
		throw;
	}
	std::unique_ptr<CPSLocated> loc(dynamic_cast<CPSLocated*>(object));
	if (!loc)
		throw EStream(s, "no located");
	if (loc->getOwner())
		throw EStream(s, "a located read alone has no system");
	return loc;
}

void read(const uint8_t* data, size_t size)
{
	setUp();
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<CPSLocated> loc = readLocated(s);
	CMemStream out;
	IStreamable* p = loc.get();
	out.serialIStreamable(p);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	std::unique_ptr<CPSLocated> again = readLocated(back);
	if (again->getSize() != loc->getSize() || again->getNbBoundObjects() != loc->getNbBoundObjects())
		throw EStream("located changed in a round trip");
}

void addSeed(CFuzzSeeds& seeds, CPSLocated* loc)
{
	std::unique_ptr<CPSLocated> owned(loc);
	CMemStream s;
	IStreamable* p = loc;
	s.serialIStreamable(p);
	seeds.add(s);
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
	setUp();
	addSeed(seeds, boundLocated());
	auto* schemes = new CPSLocated;
	schemes->resize(2);
	schemes->setLifeScheme(new CPSFloatBlender(1.f, 2.f));
	schemes->setMassScheme(new CPSFloatBlender(0.5f, 1.f));
	schemes->enableTriggerOnDeath(true);
	schemes->newElement();
	addSeed(seeds, schemes);
	auto* parametric = new CPSLocated;
	parametric->resize(3);
	parametric->enableParametricMotion();
	parametric->newElement(CVector(0, 0, 1));
	addSeed(seeds, parametric);
}

const CFuzzTarget target("ps_located", read, writeSeeds);

} // namespace
