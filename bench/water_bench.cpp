// The wave simulation of one pool: a whole propagation step, and a step spread over frames of a
// fixed duration, with automatic border waves on.
#include <benchmark/benchmark.h>

#include "vyx/3d/water_height_map.h"

using namespace VX3D;

namespace
{

CWaterHeightMap makePool(uint32 size)
{
	CWaterHeightMap hm;
	hm.setSize(size);
	hm.setWaves(1.f, 0.05f, 3, true);
	hm.enableWaves(true);
	return hm;
}

void BM_WaterFullStep(benchmark::State& state)
{
	const uint32 size = uint32(state.range(0));
	CWaterHeightMap hm = makePool(size);
	for (auto _ : state)
	{
		hm.animate(1.f);
		benchmark::DoNotOptimize(hm.getCurrentMap());
	}
	// Cells propagated and filtered per step.
	state.SetItemsProcessed(state.iterations() * int64_t(size - 2) * int64_t(size - 2));
}

void BM_WaterFrame(benchmark::State& state)
{
	const uint32 size = uint32(state.range(0));
	CWaterHeightMap hm = makePool(size);
	for (auto _ : state)
	{
		hm.animate(0.016f);
		benchmark::DoNotOptimize(hm.getCurrentMap());
	}
	state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_WaterFullStep)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_WaterFrame)->Arg(64)->Arg(256);
