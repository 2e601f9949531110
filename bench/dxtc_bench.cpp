// Whole-level DXTC decoding of a 2048x2048 image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;

namespace
{
// A one-level DDS file of the given kind with varied blocks.
CBitmap makeCompressed(const char* fourCC, uint32 blockBytes)
{
	const uint32 side = 2048;
	// Magic plus header, zeroed so that fields not set below stay 0.
	std::vector<uint8> file(4 + 124, 0);
	std::memcpy(file.data(), "DDS ", 4);
	auto put = [&file](size_t at, uint32 v)
	{
		// Low byte first: 2048 is stored as 00 08 00 00.
		for (int i = 0; i < 4; ++i)
			file[at + i] = uint8(v >> (8 * i));
	};
	put(4, 124);
	put(8, 0x81007);
	put(12, side);
	put(16, side);
	put(4 + 24, 1);
	std::memcpy(&file[4 + 80], fourCC, 4);
	uint32 seed = 1;
	// Each block covers 4x4 pixels, so 8-byte blocks give 512 * 512 * 8 = 2,097,152 bytes. The
	// fixed seed repeats the same data on every run.
	for (uint32 i = 0; i < (side / 4) * (side / 4) * blockBytes; ++i)
	{
		seed = seed * 1103515245u + 12345u;
		file.push_back(uint8(seed >> 16));
	}
	CMemStream in(true);
	in.fillFrom(file.data(), uint32(file.size()));
	CBitmap bitmap;
	bitmap.load(in);
	return bitmap;
}

void decode(benchmark::State& state, const char* fourCC, uint32 blockBytes)
{
	const CBitmap compressed = makeCompressed(fourCC, blockBytes);
	for (auto _ : state)
	{
		// Decoding changes the bitmap in place, so each iteration needs a fresh compressed copy,
		// made with the clock stopped.
		state.PauseTiming();
		CBitmap work = compressed;
		state.ResumeTiming();
		bool ok = compressed.getPixelFormat() == CBitmap::DXTC5 ? work.decodeDXTC5() : work.decodeDXTC1(false);
		benchmark::DoNotOptimize(ok);
		benchmark::DoNotOptimize(work.getPixels().getPtr());
	}
	// One iteration decodes about 4.19 million pixels; kIsRate divides the total by the elapsed
	// time.
	state.counters["Mpixel/s"] =
	    benchmark::Counter(double(state.iterations()) * 2048.0 * 2048.0 / 1e6, benchmark::Counter::kIsRate);
}

void BM_DecodeDXT1_2048(benchmark::State& state)
{
	decode(state, "DXT1", 8);
}
void BM_DecodeDXT5_2048(benchmark::State& state)
{
	decode(state, "DXT5", 16);
}
} // namespace

BENCHMARK(BM_DecodeDXT1_2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDXT5_2048)->Unit(benchmark::kMillisecond);
