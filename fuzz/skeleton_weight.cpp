// A skeleton weight template (.swt) read and written back.
#include "fuzz_target.h"
#include "vyx/3d/skeleton_weight.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CSkeletonWeight w;
	w.serial(s);
	CMemStream out;
	// The same serial call reads or writes by the stream's direction: s was opened for input with
	// true, out is left at its default, writing.
	w.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CSkeletonWeight w;
	// Weights at both ends and the middle of 0 to 1.
	w.build({{"bip.pos", 0.f}, {"bip.rotquat", 0.5f}, {"bip.scale", 1.f}});
	CMemStream s;
	w.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("skeleton_weight", read, writeSeeds);

} // namespace
