// Generated textures at 1024x1024: a bump map and an emboss map from a height map, and four
// 1024x256 textures grouped into one.
#include <benchmark/benchmark.h>

#include <cstring>

#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_mem.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// A shared raw-pixel texture whose heights vary along both axes.
CSmartPtr<CTextureMem> heightMap(const char* name, uint32 width, uint32 height)
{
	uint32 size = width * height * 4;
	uint8* data = new uint8[size];
	for (uint32 i = 0; i < width * height; ++i)
	{
		// The sum wraps at 256: at width 1024, x = 40 and y = 2 give i = 2088 and 280 + 6 + 4 =
		// 290, stored as 34.
		uint8 h = uint8((i % width) * 7 + (i / width) * 3 + (i >> 9));
		data[i * 4] = data[i * 4 + 1] = data[i * 4 + 2] = h;
		data[i * 4 + 3] = 255;
	}
	CTextureMem* t = new CTextureMem(data, size, true, false, width, height, CBitmap::RGBA);
	// Drivers find shared copies by this name, so textures of different content need different
	// names.
	t->setShareName(name);
	t->setReleasable(false);
	return t;
}

void BM_BumpGenerate1024(benchmark::State& state)
{
	CSmartPtr<CTextureBump> bump = new CTextureBump;
	bump->setHeightMap(heightMap("bench_height", 1024, 1024));
	for (auto _ : state)
	{
		// Called directly, so that each iteration does the work again. The height map was made
		// before the loop and is not measured.
		bump->doGenerate();
		benchmark::DoNotOptimize(bump->getPixels(0).getPtr());
	}
	state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

void BM_EmbossGenerate1024(benchmark::State& state)
{
	CSmartPtr<CTextureEmboss> emboss = new CTextureEmboss;
	emboss->setHeightMap(heightMap("bench_height", 1024, 1024));
	for (auto _ : state)
	{
		emboss->doGenerate();
		benchmark::DoNotOptimize(emboss->getPixels(0).getPtr());
	}
	state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

void BM_GroupedGenerate1024(benchmark::State& state)
{
	// parts owns the textures while tab holds plain pointers to them for setTextures. Being
	// declared before grouped, parts is destroyed after it.
	std::vector<CSmartPtr<CTextureMem>> parts;
	std::vector<ITexture*> tab;
	const char* names[4] = {"bench_g0", "bench_g1", "bench_g2", "bench_g3"};
	for (const char* name : names)
	{
		parts.push_back(heightMap(name, 1024, 256));
		tab.push_back(parts.back());
	}
	CSmartPtr<CTextureGrouped> grouped = new CTextureGrouped;
	grouped->setTextures(tab.data(), uint(tab.size()), false);
	for (auto _ : state)
	{
		grouped->doGenerate();
		benchmark::DoNotOptimize(grouped->getPixels(0).getPtr());
	}
	// Four parts of 1024x256 make 1024x1024 pixels, the same count as in the bump and emboss
	// benches, so the three rates compare directly.
	state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

} // namespace

BENCHMARK(BM_BumpGenerate1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbossGenerate1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupedGenerate1024)->Unit(benchmark::kMillisecond);
