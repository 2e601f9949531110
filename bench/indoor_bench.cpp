// Interior retriever building over a generated 10,000-triangle collision mesh build: 50 x 100
// quads, a material and surface per 10 x 10 block, invisible edges along the low y border.
// With VYX_BENCH_OBJ set to a path, the triangles are also written there as OBJ text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "../tests/pacs/cmb_grid.h"
#include "vyx/pacs/build_indoor.h"

namespace
{

VXPACS::CCollisionMeshBuild generate()
{
	VXPACS::CCollisionMeshBuild b;
	VXTEST::CCmbGrid g;
	g.QuadsX = 50, g.QuadsY = 100, g.QuadSize = 2.f, g.Origin = VXMISC::CVector(-50.f, -100.f, 0.f);
	g.Material = [](VXMISC::uint32 x, VXMISC::uint32 y) { return VXMISC::sint32(x / 10 + 5 * (y / 10)); };
	VXTEST::addCmbGrid(b, g);
	for (VXPACS::CCollisionFace& f : b.Faces)
		f.Surface = f.Material;
	for (VXMISC::sint32 s = 0; s < 5; ++s)
		VXTEST::hideEdgesAtY(b, -100.f, s);
	return b;
}

void BM_ComputeIndoorRetriever(benchmark::State& state)
{
	const VXPACS::CCollisionMeshBuild source = generate();
	if (const char* obj = std::getenv("VYX_BENCH_OBJ"))
	{
		std::ofstream out(obj);
		VXTEST::writeCmbObj(source, out);
	}
	size_t surfaces = 0, chains = 0;
	for (auto _ : state)
	{
		VXPACS::CCollisionMeshBuild b = source;
		VXPACS::CLocalRetriever lr;
		VXMISC::CVector t;
		std::string error;
		benchmark::DoNotOptimize(VXPACS::computeRetriever(b, lr, t, error, true));
		surfaces = lr._Surfaces.size(), chains = lr._Chains.size();
	}
	state.counters["triangles"] = double(source.Faces.size());
	state.counters["surfaces"] = double(surfaces);
	state.counters["chains"] = double(chains);
	std::printf("indoor retriever: %zu surfaces, %zu chains\n", surfaces, chains);
}
BENCHMARK(BM_ComputeIndoorRetriever)->Unit(benchmark::kMillisecond);

} // namespace
