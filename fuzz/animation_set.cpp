// An animation set file read, built and written back.
#include "fuzz_sampled_tracks.h"
#include "fuzz_target.h"
#include "vyx/3d/animation_set.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// The set is written before it is built, so the output reflects what was read. The seeds do it the
// other way round, building first and then writing.
void read(const uint8_t* data, size_t size)
{
	ensureSampledTrackClasses();
	CMemStream s(true);
	fillInput(s, data, size);
	CAnimationSet set;
	set.serial(s);
	for (uint32 i = 0; i < set.getNumChannel(); ++i)
		set.getChannelIdByName(set.getChannelName(i));
	CMemStream out;
	set.serial(out);
	set.build();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CAnimationSet set;
	for (const char* name : {"idle", "run"})
	{
		auto* a = new CAnimation;
		auto* v = new CTrackSampledVector;
		v->build({0, 1, 2}, {CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0)}, 0.f, 1.f);
		// This gives "idle.pos" and "run.pos", one per animation, while "root.rotquat" below is
		// shared by both.
		a->addTrack(std::string(name) + ".pos", v);
		auto* t = new CTrackDefaultQuat;
		a->addTrack("root.rotquat", t);
		set.addAnimation(name, a);
	}
	auto* w = new CSkeletonWeight;
	// One weight names the shared track, the other a track only "idle" has.
	w->build({{"root.rotquat", 0.5f}, {"idle.pos", 1.f}});
	set.addSkeletonWeight("upper", w);
	set.build();
	CMemStream s;
	set.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("animation_set", read, writeSeeds);

} // namespace
