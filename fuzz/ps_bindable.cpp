// A bound object read alone, as the editor's clipboard holds one bound to no located: one
// polymorphic record that must be a bound object (a force, a zone, an emitter...), with no owner;
// its links to locateds pass CPSReadGuard's check for a read outside a system. What reads is
// written back and read again.
#include "fuzz_ps_alone.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_zone.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

uint32 targetCount(CPSLocatedBindable& lb)
{
	auto* tb = dynamic_cast<CPSTargetLocatedBindable*>(&lb);
	return tb ? tb->getNbTargets() : 0;
}

bool same(CPSLocatedBindable& first, CPSLocatedBindable& again)
{
	return again.getClassName() == first.getClassName() && targetCount(again) == targetCount(first);
}

void read(const uint8_t* data, size_t size)
{
	readAloneTwice<CPSLocatedBindable>(data, size, same);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	registerParticleClasses();
	auto* gravity = new CPSGravity(3.f);
	gravity->setIntensityScheme(new CPSFloatBlender(1.f, 2.f));
	gravity->setName("fuzz gravity");
	addAloneSeed(seeds, gravity);
	auto* spring = new CPSSpring(2.f);
	spring->setExternID(7);
	addAloneSeed(seeds, spring);
	auto* plane = new CPSZonePlane;
	plane->setBounceFactor(0.5f);
	addAloneSeed(seeds, plane);
	auto* sphere = new CPSZoneSphere;
	sphere->setCollisionBehaviour(CPSZone::destroy);
	addAloneSeed(seeds, sphere);
	auto* emitter = new CPSEmitterOmni;
	emitter->setEmissionType(CPSEmitter::onDeath);
	addAloneSeed(seeds, emitter);
}

const CFuzzTarget target("ps_bindable", read, writeSeeds);

} // namespace
