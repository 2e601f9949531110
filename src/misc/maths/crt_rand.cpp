#include "vyx/misc/crt_rand.h"

#include <atomic>

namespace VXMISC
{

namespace
{
// Atomic so that concurrent callers never tear the state; the sequence stays the runtime's.
std::atomic<uint32> ProcessState{1};
} // namespace

sint32 crtRand()
{
	uint32 old = ProcessState.load(std::memory_order_relaxed);
	uint32 next;
	do
	{
		next = old * 214013u + 2531011u;
	} while (!ProcessState.compare_exchange_weak(old, next, std::memory_order_relaxed));
	return sint32((next >> 16) & 0x7fff);
}

void crtSrand(uint32 seed)
{
	ProcessState.store(seed, std::memory_order_relaxed);
}

uint32 crtRandState()
{
	return ProcessState.load(std::memory_order_relaxed);
}

} // namespace VXMISC
