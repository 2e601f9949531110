// Clipping of convex polygons by the six planes of a box, as the renderer clips by a view pyramid.
#include <benchmark/benchmark.h>

#include <cmath>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/polygon.h"

using namespace VXMISC;

namespace
{
void BM_PolygonClipSixPlanes(benchmark::State& state)
{
	CAABBox box;
	box.setHalfSize(CVector(1, 1, 1));
	CPlane planes[6];
	box.makePlanes(planes);
	// A regular polygon larger than the box, tilted so that every plane cuts it.
	const int n = int(state.range(0));
	CPolygon source;
	for (int i = 0; i < n; ++i)
	{
		const float a = float(i) * 6.2831853f / float(n);
		source.Vertices.push_back(CVector(1.6f * std::cos(a), 1.6f * std::sin(a), 0.4f * std::cos(a + 1.f)));
	}
	CPolygon poly;
	for (auto _ : state)
	{
		poly.Vertices = source.Vertices;
		poly.clip(planes, 6);
		benchmark::DoNotOptimize(poly.Vertices.data());
	}
	state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_PolygonClipSixPlanes)->Arg(3)->Arg(8)->Arg(32);
