// A .zone file read into a fresh zone, then written back.
#include <cstdlib>

#include "fuzz_target.h"
#include "fuzz_zone.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// A zone that reads meets what the landscape checks of it, finite bounds among them.
void writeBack(VX3D::CZone& zone)
{
	if (!zone.checkInvariants().empty())
		std::abort();
	CMemStream out;
	zone.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	addFuzzZoneSeeds(seeds);
	// Named point lights of the old record, whose groups the reader rebuilds.
	CMemStream old;
	writeFuzzZone(old, 2, true);
	seeds.add(old);
}

const CFuzzTarget target("zone", readFuzzZone<writeBack>, writeSeeds);

} // namespace
