// A bound object read alone, as the editor's clipboard holds one bound to no located: one
// polymorphic record that must be a bound object (a force, a zone, an emitter...), with no owner.
// What reads is written back and read again.
#include <memory>

#include "fuzz_target.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_forces.h"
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

std::unique_ptr<CPSLocatedBindable> readBindable(IStream& s)
{
	IStreamable* object = nullptr;
	bool created = false;
	try
	{
		if (!s.serialIStreamable(object, created, &IStream::isStreamableOf<CPSLocatedBindable>))
			throw EStream(s, "the record is not a bound object");
	}
	catch (...)
	{
		if (created)
			delete object;
		throw;
	}
	std::unique_ptr<CPSLocatedBindable> lb(dynamic_cast<CPSLocatedBindable*>(object));
	if (!lb)
		throw EStream(s, "no bound object");
	if (lb->getOwner())
		throw EStream(s, "a bound object read alone has no located");
	return lb;
}

uint32 targetCount(CPSLocatedBindable& lb)
{
	auto* tb = dynamic_cast<CPSTargetLocatedBindable*>(&lb);
	return tb ? tb->getNbTargets() : 0;
}

void read(const uint8_t* data, size_t size)
{
	setUp();
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<CPSLocatedBindable> lb = readBindable(s);
	CMemStream out;
	IStreamable* p = lb.get();
	out.serialIStreamable(p);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	std::unique_ptr<CPSLocatedBindable> again = readBindable(back);
	if (again->getClassName() != lb->getClassName() || targetCount(*again) != targetCount(*lb))
		throw EStream("bound object changed in a round trip");
}

void addSeed(CFuzzSeeds& seeds, CPSLocatedBindable* lb)
{
	std::unique_ptr<CPSLocatedBindable> owned(lb);
	CMemStream s;
	IStreamable* p = lb;
	s.serialIStreamable(p);
	seeds.add(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	setUp();
	auto* gravity = new CPSGravity(3.f);
	gravity->setIntensityScheme(new CPSFloatBlender(1.f, 2.f));
	gravity->setName("fuzz gravity");
	addSeed(seeds, gravity);
	auto* spring = new CPSSpring(2.f);
	spring->setExternID(7);
	addSeed(seeds, spring);
	auto* plane = new CPSZonePlane;
	plane->setBounceFactor(0.5f);
	addSeed(seeds, plane);
	auto* sphere = new CPSZoneSphere;
	sphere->setCollisionBehaviour(CPSZone::destroy);
	addSeed(seeds, sphere);
	auto* emitter = new CPSEmitterOmni;
	emitter->setEmissionType(CPSEmitter::onDeath);
	addSeed(seeds, emitter);
}

const CFuzzTarget target("ps_bindable", read, writeSeeds);

} // namespace
