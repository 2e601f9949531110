#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vyx/misc/fast_mem.h"
#include "vyx/misc/system_info.h"

using namespace VXMISC;

namespace
{
std::vector<uint8> pattern(size_t n)
{
	std::vector<uint8> v(n);
	for (size_t i = 0; i < n; ++i)
		v[i] = uint8(i * 7 + 3);
	return v;
}
} // namespace

TEST(FastMem, StreamingCopyOfBlocksAndTails)
{
	// Sizes around a 64-byte block and a 4 KB run, at unaligned offsets.
	for (size_t n : {0u, 1u, 63u, 64u, 65u, 200u, 4096u, 4096u + 64u + 5u, 70000u})
	{
		std::vector<uint8> src = pattern(n + 3);
		std::vector<uint8> dst(n + 8, 0xEE);
		void* r = CFastMem::copyStreaming(dst.data() + 1, src.data() + 3, n);
		EXPECT_EQ(r, dst.data() + 1);
		EXPECT_EQ(std::memcmp(dst.data() + 1, src.data() + 3, n), 0) << n;
		EXPECT_EQ(dst[0], 0xEE) << n;
		EXPECT_EQ(dst[n + 1], 0xEE) << n; // nothing written past the end
	}
}

TEST(FastMem, RoutineChosenOnceByTheProcessor)
{
	CFastMem::TCopyRoutine chosen = CFastMem::copyRoutine();
	EXPECT_EQ(chosen, CFastMem::copyRoutine());
	EXPECT_EQ(chosen, CFastMem::selectCopyRoutine());
	EXPECT_NE(chosen, &CFastMem::copyStreaming);

	std::vector<uint8> src = pattern(1000), dst(1000);
	CFastMem::memcpy(dst.data(), src.data(), 1000);
	EXPECT_EQ(dst, src);
	// Prefetching only reads.
	CFastMem::prefetchRange(src.data(), 1000);
	CFastMem::prefetchRangeSSE(src.data(), 1000);
	CFastMem::prefetchRangeMMX(src.data(), 1000);
	EXPECT_EQ(dst, src);
}
