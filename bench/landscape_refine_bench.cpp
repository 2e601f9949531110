// The landscape refine of a zone of 8 x 8 patches of 16 x 16 tiles, 40 m each, as a viewer walks
// (1.5 m a frame) or flies (25 m a frame) across it, 2 m over the ground: split and merge tests,
// splits and merges by the priority lists, one refine a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vyx/3d/landscape.h"
#include "vyx/3d/zone.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

constexpr int Side = 8;
constexpr float PatchSize = 40.f;

CPatchInfo makePatch(float x, float y, int index)
{
	CPatchInfo pi;
	const CVector c[4] = {CVector(x, y, 0), CVector(x, y + PatchSize, 0), CVector(x + PatchSize, y + PatchSize, 0),
	                      CVector(x + PatchSize, y, 0)};
	for (int i = 0; i < 4; ++i)
	{
		// A gentle bump in the middle of every edge.
		const CVector& next = c[(i + 1) & 3];
		pi.Patch.Vertices[i] = c[i];
		pi.Patch.Tangents[2 * i] = c[i] + (next - c[i]) * (1.f / 3.f) + CVector(0, 0, 3);
		pi.Patch.Tangents[2 * i + 1] = c[i] + (next - c[i]) * (2.f / 3.f) - CVector(0, 0, 2);
		pi.Patch.Interiors[i] = c[i] + (c[(i + 2) & 3] - c[i]) * (1.f / 3.f) + CVector(0, 0, 4);
		pi.BaseVertices[i] = uint16(4 * index + i);
	}
	pi.OrderS = pi.OrderT = 16;
	pi.Tiles.resize(256);
	pi.TileColors.resize(17 * 17);
	return pi;
}

void refineFlight(benchmark::State& state)
{
	const float step = float(state.range(0)) / 10.f;
	CLandscape land;
	land.init();
	land.setThreshold(0.001f);
	land.setTileNear(40);
	land.setTileMaxSubdivision(1);
	std::vector<CPatchInfo> infos;
	for (int j = 0; j < Side; ++j)
		for (int i = 0; i < Side; ++i)
			infos.push_back(makePatch(float(i) * PatchSize, float(j) * PatchSize, int(infos.size())));
	CZone zone;
	zone.build(1, infos, {});
	land.addZone(zone);

	const float extent = Side * PatchSize;
	float t = 0;
	size_t frames = 0;
	for (auto _ : state)
	{
		// Round and round a circle over the zone.
		t += step / (extent * 0.35f);
		const CVector p(extent * 0.5f + std::cos(t) * extent * 0.35f, extent * 0.5f + std::sin(t) * extent * 0.35f, 2);
		land.refine(p);
		++frames;
	}
	state.counters["faces"] = double(land.getNumTessFaces());
	state.counters["frames"] = double(frames);
}

} // namespace

BENCHMARK(refineFlight)->Arg(15)->Arg(250)->Unit(benchmark::kMicrosecond);
