// A stored 2D polygon read, its convex hull built (as the water export outlines a mesh's points)
// and both written back.
#include "fuzz_target.h"
#include "vyx/misc/polygon.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CPolygon2D points;
	points.serial(s);
	CPolygon2D hull;
	if (points.Vertices.size() >= 3)
		points.buildConvexHull(hull);
	CMemStream out;
	points.serial(out);
	hull.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	const auto add = [&](CPolygon2D p)
	{
		CMemStream s;
		p.serial(s);
		seeds.add(s);
	};
	CPolygon2D grid;
	for (int j = 0; j < 5; ++j)
		for (int i = 0; i < 5; ++i)
			grid.Vertices.emplace_back(float(i), float(j));
	add(grid);
	// Repeated and collinear points.
	CPolygon2D ties;
	ties.Vertices = {CVector2f(0, 0), CVector2f(0, 0), CVector2f(2, 0), CVector2f(1, 0),
	                 CVector2f(2, 2), CVector2f(2, 2), CVector2f(0, 2), CVector2f(1, 1)};
	add(ties);
	CPolygon2D line;
	line.Vertices = {CVector2f(0, 0), CVector2f(1, 1), CVector2f(2, 2), CVector2f(3, 3)};
	add(line);
}

const CFuzzTarget target("convex_hull", read, writeSeeds);

} // namespace
