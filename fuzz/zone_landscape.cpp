// A .zone file read and added to a landscape, as the viewer and the landscape tools add one, then
// a second zone read from the rest of the input added beside it, two frames refined and rendered
// on the null driver, the zones removed and the landscape cleared.
#include <vector>

#include "../tests/3d/landscape/landscape_zones.h"
#include "driver_null.h"
#include "fuzz_target.h"
#include "fuzz_zone.h"
#include "vyx/3d/landscape.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// Planes that clip nothing.
const CPlane NoClip[4] = {CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};

void addAndDraw(const uint8_t* data, size_t size)
{
	// The module's tests replay this target beside others that read the landscape's globals.
	const VXTEST::CLandscapeGlobalsGuard guard;
	CMemStream s(true);
	fillInput(s, data, size);
	CZone first, second;
	first.serial(s);
	const bool two = s.getPos() < sint32(s.length());
	if (two)
		second.serial(s);

	CDriverNull drv;
	CLandscape land;
	land.init();
	for (int i = 0; i < 4; ++i)
		land.TileBank.getTile(land.TileBank.createTile())->setFileName(CTile::diffuse, "tile.tga");
	land.setDriver(&drv);
	land.addZone(first);
	if (two)
		land.addZone(second);
	for (const CZone* z : {&first, &second})
	{
		const CVector eye = z->getZoneBB().getCenter() + CVector(0, 0, 5);
		land.clip(eye, {});
		land.refine(eye);
		land.render(eye, CVector(0, 1, 0), NoClip, false);
	}
	land.removeZone(first.getZoneId());
	land.clear();
}

// Two one-patch zones side by side, each bound to the other across their shared edge.
void writeBoundPair(CFuzzSeeds& seeds)
{
	CMemStream s;
	for (uint16 id = 1; id <= 2; ++id)
	{
		const float x = id == 1 ? 0.f : 10.f;
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(x, 0, 10);
		// Zone 1's edge 2 (corners 2 and 3) meets zone 2's edge 0 (corners 0 and 1).
		const int edge = id == 1 ? 2 : 0;
		pi.BindEdges[edge].NPatchs = 1;
		pi.BindEdges[edge].ZoneId = id == 1 ? 2 : 1;
		pi.BindEdges[edge].Edge[0] = uint8(2 - edge);
		std::vector<CBorderVertex> borders(2);
		borders[0] = id == 1 ? CBorderVertex{3, 2, 0} : CBorderVertex{0, 1, 3};
		borders[1] = id == 1 ? CBorderVertex{2, 2, 1} : CBorderVertex{1, 1, 2};
		CZone zone;
		zone.build(id, {pi}, borders);
		zone.serial(s);
	}
	seeds.add(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	addFuzzZoneSeeds(seeds);
	writeBoundPair(seeds);
}

const CFuzzTarget target("zone_landscape", addAndDraw, writeSeeds);

} // namespace
