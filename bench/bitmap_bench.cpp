// Mipmap chain of a 1024x1024 RGBA picture.
#include <benchmark/benchmark.h>

#include "vyx/misc/bitmap.h"

using namespace VXMISC;

namespace
{
void BM_BuildMipMaps1024(benchmark::State& state)
{
	CBitmap source;
	source.resize(1024, 1024, CBitmap::RGBA);
	for (uint32 i = 0; i < source.getPixels().size(); ++i)
		source.getPixels()[i] = uint8(i * 31 + (i >> 12));
	for (auto _ : state)
	{
		// buildMipMaps() changes the bitmap, so every iteration needs a fresh single-level copy,
		// made off the clock.
		state.PauseTiming();
		CBitmap b = source;
		state.ResumeTiming();
		b.buildMipMaps();
		// 1024 is 2 to the power 10, so level 10 is the 1 x 1 end of the chain.
		benchmark::DoNotOptimize(b.getPixels(10).getPtr());
	}
	state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
} // namespace

BENCHMARK(BM_BuildMipMaps1024)->Unit(benchmark::kMillisecond);
