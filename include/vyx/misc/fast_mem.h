// Fast block copy and cache prefetch, chosen by the processor's features.
#ifndef VX_FAST_MEM_H
#define VX_FAST_MEM_H

#include <cstddef>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CFastMem
{
public:
	typedef void* (*TCopyRoutine)(void* dst, const void* src, size_t n);

	// Copies n bytes between non-overlapping buffers with the routine chosen for this processor.
	static void* memcpy(void* dst, const void* src, size_t n) { return copyRoutine()(dst, src, n); }

	// The installed routine: chosen once, at its first use (thread-safe, whatever the order in
	// which the modules' static objects are built).
	static TCopyRoutine copyRoutine();

	// The streaming copy when the processor has SSE, otherwise the C library's memcpy.
	static TCopyRoutine selectCopyRoutine();

	// Copy in runs of up to 64 blocks of 64 bytes, the destination written around the cache.
	static void* copyStreaming(void* dst, const void* src, size_t n);

	// Brings a range into the cache before it is read.
	static void prefetchRange(const void* p, uint32 n);
	static void prefetchRangeSSE(const void* p, uint32 n);
	static void prefetchRangeMMX(const void* p, uint32 n);
};

} // namespace VXMISC

#endif
