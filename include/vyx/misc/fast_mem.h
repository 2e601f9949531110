// Fast block copy and cache prefetch, chosen by the processor's features.
#ifndef VX_FAST_MEM_H
#define VX_FAST_MEM_H

#include <cstddef>
#include <cstring>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CFastMem
{
public:
	typedef void* (*TCopyRoutine)(void* dst, const void* src, size_t n);

	// Copies n bytes between non-overlapping buffers. The C library's copy picks its own routine by
	// the processor and beats the streaming copy at every size measured, so it is called directly.
	static void* memcpy(void* dst, const void* src, size_t n) { return std::memcpy(dst, src, n); }

	// The installed routine: chosen once, at its first use (thread-safe, whatever the order in
	// which the modules' static objects are built).
	static TCopyRoutine copyRoutine();

	// The C library's memcpy (see memcpy above).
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
