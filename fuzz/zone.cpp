// A .zone file read into a fresh zone, then written back.
#include "fuzz_target.h"
#include "fuzz_zone.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VX3D::CZone zone;
	readFuzzZone(data, size, zone);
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

const CFuzzTarget target("zone", read, writeSeeds);

} // namespace
