// The posix_memalign a test program's own one hands its calls on to: the sanitizer's or the C
// library's.
#ifndef VX_TEST_NEXT_POSIX_MEMALIGN_H
#define VX_TEST_NEXT_POSIX_MEMALIGN_H

#include <cstddef>
#include <dlfcn.h>

namespace VXTEST
{

typedef int (*TPosixMemalign)(void**, std::size_t, std::size_t);
inline TPosixMemalign nextPosixMemalign()
{
	static const TPosixMemalign next = reinterpret_cast<TPosixMemalign>(dlsym(RTLD_NEXT, "posix_memalign"));
	return next;
}

} // namespace VXTEST

#endif
