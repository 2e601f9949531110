/*
 * Times one call to the random number function per iteration.
 */
#include <benchmark/benchmark.h>

#include "vyx/misc/crt_rand.h"

static void BM_CrtRand(benchmark::State& state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(VXMISC::crtRand());
}
BENCHMARK(BM_CrtRand);
