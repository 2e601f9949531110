// A play list record read and written back.
#include "fuzz_target.h"
#include "vyx/3d/animation_playlist.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// The list is written straight from the state just read, so values taken from the input reach the
// writer unchanged.
void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CAnimationPlaylist list;
	list.serial(s);
	CMemStream out;
	list.serial(out);
}

// Only indices 0 and 1 are set, so the record mixes filled entries with ones left at their
// defaults.
void writeSeeds(CFuzzSeeds& seeds)
{
	CAnimationPlaylist list;
	list.setAnimation(0, 3);
	list.setSkeletonWeight(1, 2, true);
	list.setTimeOrigin(0, 1.5);
	list.setSpeedFactor(0, 2.f);
	list.setStartWeight(0, 0.25f, 1.0);
	list.setEndWeight(0, 1.f, 3.0);
	list.setWeightSmoothness(0, 0.5f);
	CMemStream s;
	list.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("animation_playlist", read, writeSeeds);

} // namespace
