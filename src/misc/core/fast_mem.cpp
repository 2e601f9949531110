/*
 * Copies and preloads memory in blocks of 64 bytes, and picks the general copy routine once for
 * the process. The streaming copy reads a run of blocks into the cache before writing it out,
 * while the prefetch functions do the reading half alone.
 */
#include "vyx/misc/fast_mem.h"

#include <cstring>

#include "vyx/misc/system_info.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <xmmintrin.h>
#define VX_FAST_MEM_X86 1
#endif

namespace VXMISC
{

namespace
{

void* libcCopy(void* dst, const void* src, size_t n)
{
	return std::memcpy(dst, src, n);
}

inline uint64 load64(const uint8* p)
{
	// memcpy allows any alignment of p.
	uint64 v;
	std::memcpy(&v, p, 8);
	return v;
}

// Reads a 64-byte block's eight words so that the block lands in the cache.
inline uint64 touchBlock(const uint8* p)
{
	uint64 sum = 0;
	for (int i = 0; i < 8; ++i)
		sum += load64(p + i * 8);
	return sum;
}

inline void prefetchAhead(const uint8* p)
{
#ifdef VX_FAST_MEM_X86
	// A prefetch is a hint that does not fault, so these addresses may lie past the end of the
	// buffer.
	_mm_prefetch(reinterpret_cast<const char*>(p + 64), _MM_HINT_NTA);
	_mm_prefetch(reinterpret_cast<const char*>(p + 96), _MM_HINT_NTA);
#else
	__builtin_prefetch(p + 64, 0, 0);
	__builtin_prefetch(p + 96, 0, 0);
#endif
}

inline void streamStore64(uint8* dst, uint64 v)
{
#if defined(__x86_64__)
	_mm_stream_si64(reinterpret_cast<long long*>(dst), static_cast<long long>(v));
#else
	std::memcpy(dst, &v, 8);
#endif
}

// Keeps the touching reads from being optimised away.
inline void keep(uint64 v)
{
	__asm__ __volatile__("" : : "r"(v));
}

// Built at start-up, so the routine is normally chosen before any thread copies.
struct CCopyRoutineInit
{
	CCopyRoutineInit() { CFastMem::copyRoutine(); }
} CopyRoutineInit;

} // namespace

CFastMem::TCopyRoutine CFastMem::copyRoutine()
{
	// A local static is initialised once even when several threads arrive together.
	static const TCopyRoutine routine = selectCopyRoutine();
	return routine;
}

CFastMem::TCopyRoutine CFastMem::selectCopyRoutine()
{
	return &libcCopy;
}

void* CFastMem::copyStreaming(void* dst, const void* src, size_t n)
{
	const uint8* s = static_cast<const uint8*>(src);
	uint8* d = static_cast<uint8*>(dst);
	// 5000 bytes give 78 blocks and a tail of 8: one run of 64 blocks (4096 bytes), one of 14,
	// then 8 single bytes. The ranges must not overlap, as later runs are read after earlier ones
	// were written.
	size_t tail = n % 64;
	size_t blocks = n / 64;
	const bool anyBlock = blocks != 0;
	uint64 sink = 0;
	while (blocks)
	{
		size_t run = blocks < 64 ? blocks : 64;
		for (size_t i = 0; i < run; ++i)
		{
			prefetchAhead(s + i * 64);
			sink += touchBlock(s + i * 64);
		}
		for (size_t i = 0; i < run; ++i)
			for (int w = 0; w < 8; ++w)
				streamStore64(d + i * 64 + w * 8, load64(s + i * 64 + w * 8));
		s += run * 64;
		d += run * 64;
		blocks -= run;
	}
	if (anyBlock)
	{
#ifdef VX_FAST_MEM_X86
		// Non-temporal stores are weakly ordered: fence them before the bytes are used.
		_mm_sfence();
#endif
		keep(sink);
	}
	for (size_t i = 0; i < tail; ++i)
		d[i] = s[i];
	return dst;
}

void CFastMem::prefetchRange(const void* p, uint32 n)
{
	if (CSystemInfo::hasSSE())
		prefetchRangeSSE(p, n);
	else if (CSystemInfo::hasMMX())
		prefetchRangeMMX(p, n);
}

void CFastMem::prefetchRangeSSE(const void* p, uint32 n)
{
	const uint8* s = static_cast<const uint8*>(p);
	uint64 sink = 0;
	// Whole blocks alone are touched: 100 bytes read one block, fewer than 64 none. These are real
	// reads, so the range must be readable.
	for (uint32 i = 0; i < n / 64; ++i, s += 64)
	{
		prefetchAhead(s);
		sink += touchBlock(s);
	}
	keep(sink);
}

void CFastMem::prefetchRangeMMX(const void* p, uint32 n)
{
	const uint8* s = static_cast<const uint8*>(p);
	uint64 sink = 0;
	for (uint32 i = 0; i < n / 64; ++i, s += 64)
		sink += touchBlock(s);
	keep(sink);
}

} // namespace VXMISC
