// Zone streaming through the public landscape: the per-frame refresh at an unchanged position
// once the square around it is loaded, which should cost next to nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "vyx/3d/landscape_user.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A one-patch zone filling the grid square of the id, under its grid name.
void writeZone(const std::filesystem::path& dir, uint16 id)
{
	const CZoneGrid grid;
	uint32 gx, gy;
	grid.zoneOrigin(id, gx, gy);
	// Row coordinates grow downwards while world y grows upwards, so the square lies below -gy: a
	// gy of 160 gives y from -320 to -160.
	const float x = float(gx), y = -float(gy) - 160.f;
	CPatchInfo pi;
	const CVector c[4] = {CVector(x, y, 0), CVector(x, y + 160, 0), CVector(x + 160, y + 160, 0),
	                      CVector(x + 160, y, 0)};
	for (int i = 0; i < 4; ++i)
	{
		pi.Patch.Vertices[i] = c[i];
		const CVector& next = c[(i + 1) & 3];
		// Control points at the thirds of straight edges, all at height 0, keep the patch flat.
		pi.Patch.Tangents[2 * i] = c[i] + (next - c[i]) * (1.f / 3.f);
		pi.Patch.Tangents[2 * i + 1] = c[i] + (next - c[i]) * (2.f / 3.f);
		pi.Patch.Interiors[i] = c[i] + (c[(i + 2) & 3] - c[i]) * (1.f / 3.f);
		pi.BaseVertices[i] = uint16(i);
	}
	pi.OrderS = pi.OrderT = 2;
	pi.Tiles.resize(4);
	// Colours sit on tile corners, so 2 x 2 tiles need 3 x 3 of them.
	pi.TileColors.resize(9);
	CZone zone;
	zone.build(id, {pi}, {}, 0);
	COFile file;
	if (file.open((dir / grid.zoneNameOfId(id)).string()))
	{
		zone.serial(file);
		file.close();
	}
}

void BM_RefreshZonesAroundUnchanged(benchmark::State& state)
{
	const std::filesystem::path dir =
	    std::filesystem::temp_directory_path() / ("vyx_bench_zones_" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	// The row goes in the id's high byte and the column in the low one: row 2, column 1 is 513.
	for (uint16 row = 0; row < 3; ++row)
		for (uint16 column = 0; column < 3; ++column)
			writeZone(dir, uint16((row << 8) | column));
	CPath::addSearchPath(dir.string(), false, false);
	CScene scene(false);
	{
		// The inner block destroys the landscape before the search paths and the folder go, and
		// before the scene it was given.
		CLandscapeUser land(&scene);
		const CVector pos(240, -240, 0);
		// Loading stays outside the timed loop, which then repeats the same position and radius.
		land.loadAllZonesAround(pos, 160);
		for (auto _ : state)
			land.refreshZonesAround(pos, 160);
		state.counters["zones"] = double(land.getZoneManager().getLoadedZoneIds().size());
	}
	CPath::clearMap();
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RefreshZonesAroundUnchanged)->Unit(benchmark::kNanosecond);

} // namespace
