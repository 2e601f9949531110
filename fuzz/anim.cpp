// An .anim file read as the loaders read it, then queried, compressed and played.
#include "fuzz_sampled_tracks.h"
#include "fuzz_target.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// The animation is on the heap because the set takes the pointer later. Until then a failed read
// must delete it here, and the rethrow lets the caller still see the failure.
void read(const uint8_t* data, size_t size)
{
	ensureSampledTrackClasses();
	CMemStream s(true);
	fillInput(s, data, size);
	auto* animation = new CAnimation;
	try
	{
		animation->serial(s);
	}
	catch (...)
	{
		delete animation;
		throw;
	}
	// The results are dropped: these calls only run the queries over whatever tracks the input
	// gave.
	animation->getBeginTime();
	animation->getEndTime();
	animation->allTracksLoop();
	CMemStream out;
	animation->serial(out);
	// Played through a header-optimised set, as the viewer plays it.
	CAnimationSet set(true);
	set.setSampleDivisor(2);
	set.addAnimation("a", animation);
	set.build();
	CAnimatedValueSet values;
	// A null track is skipped. The times include a negative one and 1e30, far past any ordinary
	// key.
	for (uint32 i = 0; i < animation->getNumTrack(); ++i)
		if (ITrack* track = animation->getTrack(i))
			for (float t : {-1.f, 0.f, 0.5f, 3.f, 1e30f})
				track->eval(t, values);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CAnimation a;
	a.setName("walk");
	auto* q = new CTrackSampledQuat;
	CQuat turn;
	turn.setAngleAxis(CVector(0, 0, 1), 1.f);
	// A quaternion and its negation are the same rotation, so the last two keys differ in sign
	// alone.
	q->build({0, 1, 3}, {CQuat::Identity, turn, -turn}, 0.f, 1.f);
	a.addTrack("bone.rotquat", q);
	auto* v = new CTrackSampledVector;
	v->build({0, 100, 300}, {CVector(0, 0, 0), CVector(1, 2, 3), CVector(4, 5, 6)}, -1.f, 2.f);
	a.addTrack("bone.pos", v);
	auto* f = new CTrackDefaultFloat;
	f->setDefaultValue(2.f);
	a.addTrack("mesh.opacity", f);
	a.setMinEndTime(4.f);
	a.addSSSShape("spark.shape");
	CMemStream s;
	a.serial(s);
	seeds.add(s);
	// An animation without tracks makes the second seed.
	CAnimation empty;
	CMemStream e;
	empty.serial(e);
	seeds.add(e);
}

const CFuzzTarget target("anim", read, writeSeeds);

} // namespace
