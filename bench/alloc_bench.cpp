// Block allocators against the system allocator, the fast copy against memcpy, bit packing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyx/misc/bit_mem_stream.h"
#include "vyx/misc/fast_mem.h"
#include "vyx/misc/fixed_size_allocator.h"
#include "vyx/misc/object_arena_allocator.h"

using namespace VXMISC;

namespace
{

void BM_FixedSizeAllocPair(benchmark::State& state)
{
	// Declared outside the loop, so building and destroying the allocator stay untimed. Each block
	// is freed before the next is asked for: one block at most is live, and the figure is for
	// reuse, not for growth.
	CFixedSizeAllocator a(48, 1024);
	for (auto _ : state)
	{
		void* p = a.alloc();
		benchmark::DoNotOptimize(p);
		a.free(p);
	}
}
BENCHMARK(BM_FixedSizeAllocPair);

void BM_ArenaAllocPair(benchmark::State& state)
{
	CObjectArenaAllocator* arena = CObjectArenaAllocator::getDefaultAllocator();
	for (auto _ : state)
	{
		void* p = arena->alloc(48);
		benchmark::DoNotOptimize(p);
		arena->free(p);
	}
}
BENCHMARK(BM_ArenaAllocPair);

void BM_MallocPair(benchmark::State& state)
{
	for (auto _ : state)
	{
		void* p = std::malloc(48);
		// The pointer has to escape here: a compiler may drop a malloc and free pair whose result
		// nobody uses.
		benchmark::DoNotOptimize(p);
		std::free(p);
	}
}
BENCHMARK(BM_MallocPair);

void BM_FastMemCopy(benchmark::State& state)
{
	const size_t n = size_t(state.range(0));
	std::vector<uint8> src(n, 7), dst(n);
	for (auto _ : state)
	{
		CFastMem::memcpy(dst.data(), src.data(), n);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
// With the library's default factor of 8 the sizes are 4 KiB, 32 KiB, 256 KiB, 2 MiB, 16 MiB and
// 64 MiB. BM_LibcCopy must keep the same range for the two to be compared.
BENCHMARK(BM_FastMemCopy)->Range(4 << 10, 64 << 20);

void BM_LibcCopy(benchmark::State& state)
{
	const size_t n = size_t(state.range(0));
	std::vector<uint8> src(n, 7), dst(n);
	for (auto _ : state)
	{
		std::memcpy(dst.data(), src.data(), n);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_LibcCopy)->Range(4 << 10, 64 << 20);

void BM_BitPacking(benchmark::State& state)
{
	for (auto _ : state)
	{
		CBitMemStream s;
		for (uint32 i = 0; i < 4096; ++i)
		{
			uint32 v = i;
			// Widths cycle from 1 to 32 bits: i = 31 asks for 32, i = 32 for 1 again. The 128
			// cycles of 528 bits come to 8448 bytes a stream.
			s.serial(v, 1 + i % 32);
		}
		benchmark::DoNotOptimize(s.buffer());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_BitPacking);

} // namespace
