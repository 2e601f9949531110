// Local retriever building over a generated 10,000-triangle collision mesh: 50 x 100 quads, one
// surface per 10 x 10 block, chains on the block borders, border chains outside.
#include <benchmark/benchmark.h>

#include "../tests/pacs/block_retriever.h"
#include "vyx/pacs/local_retriever.h"

namespace
{

void BM_BuildLocalRetriever(benchmark::State& state)
{
	VXTEST::CBlockLayout l;
	// Each block is 20 units wide (10 quads of 2), so the 5 x 10 blocks span x from -50 to 50 and
	// y from -100 to 100.
	l.BlocksX = 5, l.BlocksY = 10, l.QuadsPerBlock = 10, l.QuadSize = 2.f, l.OriginX = -50.f, l.OriginY = -100.f,
	l.Interior = true;
	VXPACS::CLocalRetriever lr;
	for (auto _ : state)
	{
		VXTEST::buildBlockRetriever(lr, l);
		benchmark::DoNotOptimize(lr._ChainGrid._DataSize);
	}
	state.counters["triangles"] = double(lr._InteriorTriangles.size());
	state.counters["surfaces"] = double(lr._Surfaces.size());
	state.counters["chains"] = double(lr._Chains.size());
}
BENCHMARK(BM_BuildLocalRetriever)->Unit(benchmark::kMillisecond);

void BM_TestPosition(benchmark::State& state)
{
	VXTEST::CBlockLayout l;
	l.BlocksX = 5, l.BlocksY = 10, l.QuadsPerBlock = 10, l.QuadSize = 2.f, l.OriginX = -50.f, l.OriginY = -100.f;
	VXPACS::CLocalRetriever lr;
	VXTEST::buildBlockRetriever(lr, l);
	VXPACS::CCollisionScratch scratch;
	VXMISC::sint32 i = 0;
	for (auto _ : state)
	{
		// x stays within -49 to 47 and y within -99 to 97, inside the mesh; 97 and 197 are prime,
		// so a pair repeats only after 19,109 lookups.
		const float x = -49.f + float(i % 97), y = -99.f + float((i * 7) % 197);
		// Both offsets are positive, so the casts round down to the block's column and row: i = 50
		// gives x = 1, y = 54, column 2, row 7, surface 2 + 5 * 7 = 37.
		const VXMISC::sint32 surface = VXMISC::sint32((x + 50.f) / 20.f) + 5 * VXMISC::sint32((y + 100.f) / 20.f);
		benchmark::DoNotOptimize(lr.testPosition(VXPACS::ULocalPos(surface, VXMISC::CVector(x, y, 0)), scratch));
		++i;
	}
}
BENCHMARK(BM_TestPosition);

} // namespace
