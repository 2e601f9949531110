// posix_memalign of the 3d test binary: the next one in line (the sanitizer's or the C library's),
// followed, while a CHeapPeak watches, by a reading of the heap in use.
#include "heap_peak.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>

#include "next_posix_memalign.h"
#include "test_support.h"

namespace
{
std::atomic<bool> Watching{false};
pthread_t WatchedThread;
size_t Start = 0, Peak = 0, Asked = 0;
} // namespace

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
	VXTEST::TPosixMemalign next = VXTEST::nextPosixMemalign();
	const int result = next ? next(out, alignment, size) : ENOMEM;
	if (Watching.load() && pthread_equal(pthread_self(), WatchedThread))
	{
		Asked += size;
		if (const size_t now = VXTEST::liveHeapBytes(); now > Peak)
			Peak = now;
	}
	return result;
}

namespace VXTEST
{
CHeapPeak::CHeapPeak()
{
	nextPosixMemalign();
	WatchedThread = pthread_self();
	Start = Peak = liveHeapBytes();
	Asked = 0;
	Watching = true;
}
CHeapPeak::~CHeapPeak()
{
	Watching = false;
}
size_t CHeapPeak::bytes() const
{
	return Peak > Start ? Peak - Start : 0;
}
size_t CHeapPeak::allocated() const
{
	return Asked;
}
} // namespace VXTEST
