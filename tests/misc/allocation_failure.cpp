// posix_memalign of the misc test binary: the next one in line (the sanitizer's or the C
// library's), except for the one allocation a CAllocationFailure refuses.
#include "allocation_failure.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <pthread.h>

#include "next_posix_memalign.h"

namespace
{
std::atomic<bool> Armed{false};
std::atomic<bool> Happened{false};
pthread_t ArmedThread;
long Countdown = 0;
} // namespace

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
	if (Armed.load() && pthread_equal(pthread_self(), ArmedThread) && Countdown-- == 0)
	{
		Armed = false;
		Happened = true;
		return ENOMEM;
	}
	VXTEST::TPosixMemalign next = VXTEST::nextPosixMemalign();
	return next ? next(out, alignment, size) : ENOMEM;
}

namespace VXTEST
{
CAllocationFailure::CAllocationFailure(long skip)
{
	nextPosixMemalign();
	Happened = false;
	Countdown = skip < 0 ? 0 : skip;
	ArmedThread = pthread_self();
	Armed = true;
}
CAllocationFailure::~CAllocationFailure()
{
	Armed = false;
}
bool CAllocationFailure::happened() const
{
	return Happened.load();
}
} // namespace VXTEST
