#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "test_support.h"
#include "vyx/misc/fixed_size_allocator.h"
#include "vyx/misc/object_arena_allocator.h"

using namespace VXMISC;

namespace
{
bool aligned16(const void* p)
{
	return (reinterpret_cast<uintptr_t>(p) % 16) == 0;
}
} // namespace

TEST(FixedSizeAllocator, RoundsBlocksAndKeepsAtLeastThreePerChunk)
{
	CFixedSizeAllocator a(20, 1);
	EXPECT_EQ(a.getNumBytesPerBlock(), 32u);
	EXPECT_EQ(a.getNodeStride(), 48u);
	EXPECT_EQ(a.getNumBlockPerChunk(), 3u);

	// One chunk: blocks one stride apart, each 16-aligned, handed out in address order.
	void* b0 = a.alloc();
	void* b1 = a.alloc();
	void* b2 = a.alloc();
	EXPECT_TRUE(aligned16(b0) && aligned16(b1) && aligned16(b2));
	EXPECT_EQ(static_cast<uint8*>(b1) - static_cast<uint8*>(b0), 48);
	EXPECT_EQ(static_cast<uint8*>(b2) - static_cast<uint8*>(b1), 48);
	std::memset(b0, 0xAB, 32); // the whole block is usable
	EXPECT_EQ(a.getNumChunks(), 1u);
	a.free(b0);
	a.free(b1);
	a.free(b2);
	a.free(nullptr);
	EXPECT_EQ(a.getNumAllocatedBlocks(), 0u);
}

TEST(FixedSizeAllocator, ChunksComeAndGoAndTheLastFreedIsReusedFirst)
{
	CFixedSizeAllocator a(16, 3);
	void* b[4];
	for (int i = 0; i < 3; ++i)
		b[i] = a.alloc();
	EXPECT_EQ(a.getNumChunks(), 1u);
	b[3] = a.alloc();
	EXPECT_EQ(a.getNumChunks(), 2u);
	EXPECT_EQ(a.getNumAllocatedBlocks(), 4u);

	// The second chunk's block freed: that chunk is released at once.
	a.free(b[3]);
	EXPECT_EQ(a.getNumChunks(), 1u);

	a.free(b[1]);
	EXPECT_EQ(a.alloc(), b[1]);
	a.free(b[0]);
	a.free(b[2]);
	EXPECT_EQ(a.alloc(), b[2]);
	EXPECT_EQ(a.alloc(), b[0]);
	a.free(b[0]);
	a.free(b[1]);
	a.free(b[2]);
	// Everything free: the only chunk stays.
	EXPECT_EQ(a.getNumChunks(), 1u);
	EXPECT_EQ(a.getNumAllocatedBlocks(), 0u);
}

TEST(FixedSizeAllocator, FreeingAnotherAllocatorsBlockIsRefused)
{
	CFixedSizeAllocator a(32, 3), b(32, 3);
	void* p = a.alloc();
	VXTEST::CAssertCounter counter;
	b.free(p);
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "node->Chunk->Allocator == this");
	EXPECT_EQ(a.getNumAllocatedBlocks(), 1u);
	a.free(p);
}

// A block that outlives its allocator keeps its memory (kept reachable here on purpose).
static void* OutlivingBlock = nullptr;

TEST(FixedSizeAllocator, DestroyedWithALiveBlockReleasesNothing)
{
	{
		CFixedSizeAllocator a(64, 4);
		OutlivingBlock = a.alloc();
	}
	std::memset(OutlivingBlock, 0x5A, 64);
	EXPECT_EQ(static_cast<uint8*>(OutlivingBlock)[63], 0x5A);
}

TEST(FixedSizeAllocator, ConcurrentUseKeepsTheListsSound)
{
	CFixedSizeAllocator a(24, 8);
	auto work = [&a]
	{
		std::vector<void*> mine;
		for (int round = 0; round < 2000; ++round)
		{
			mine.push_back(a.alloc());
			*static_cast<int*>(mine.back()) = round;
			if (round % 3 == 2)
			{
				a.free(mine.front());
				mine.erase(mine.begin());
			}
		}
		for (void* p : mine)
			a.free(p);
	};
	std::thread t1(work), t2(work), t3(work);
	t1.join();
	t2.join();
	t3.join();
	EXPECT_EQ(a.getNumAllocatedBlocks(), 0u);
	EXPECT_EQ(a.getNumChunks(), 1u);

	// One thread works alone (without the lock) until others arrive while it is busy.
	CFixedSizeAllocator b(40, 8);
	std::vector<void*> kept;
	for (int i = 0; i < 100; ++i)
		kept.push_back(b.alloc());
	auto churn = [&b]
	{
		for (int round = 0; round < 3000; ++round)
		{
			void* p = b.alloc();
			std::memset(p, round & 0xff, 40);
			b.free(p);
		}
	};
	std::thread u1(churn), u2(churn);
	churn();
	u1.join();
	u2.join();
	for (void* p : kept)
		b.free(p);
	EXPECT_EQ(b.getNumAllocatedBlocks(), 0u);
	EXPECT_EQ(b.getNumChunks(), 1u);
}

TEST(ObjectArenaAllocator, SizeClassesAndLargeRequests)
{
	CObjectArenaAllocator arena(32768, 4);
	EXPECT_EQ(arena.getNumSizeClasses(), 8193u);

	// 29 to 32 bytes share one class: a 48-byte block (32 + the arena header).
	void* a = arena.alloc(29);
	void* b = arena.alloc(32);
	ASSERT_NE(arena.getSizeClassAllocator(8), nullptr);
	EXPECT_EQ(arena.getSizeClassAllocator(8)->getNumBytesPerBlock(), 48u);
	EXPECT_EQ(arena.getSizeClassAllocator(8)->getNumAllocatedBlocks(), 2u);

	void* last = arena.alloc(32767); // the last size class
	void* big = arena.alloc(32768);  // the system's aligned allocation
	ASSERT_NE(arena.getSizeClassAllocator(8192), nullptr);
	EXPECT_EQ(arena.countAllocatedBlocks(), 3u);
	for (void* p : {a, b, last, big})
		EXPECT_TRUE(aligned16(p));
	std::memset(last, 1, 32767);
	std::memset(big, 2, 32768);

	for (void* p : {a, b, last, big})
		arena.free(p);
	arena.free(nullptr);
	EXPECT_EQ(arena.countAllocatedBlocks(), 0u);
}

TEST(ObjectArenaAllocator, BlocksReusedAcrossSizeClassesFreeIntoTheirOwn)
{
	// The memory of released chunks of one class comes back as chunks of others: each block must
	// still be freed into the class that handed it out.
	CObjectArenaAllocator arena(256, 4);
	for (uint32 round = 0; round < 4; ++round)
	{
		const uint32 size = 24 + 40 * round;
		std::vector<void*> blocks;
		for (int i = 0; i < 300; ++i)
		{
			blocks.push_back(arena.alloc(size));
			std::memset(blocks.back(), 0xa5, size);
		}
		const CFixedSizeAllocator* cls = arena.getSizeClassAllocator((size + 3) / 4);
		ASSERT_NE(cls, nullptr);
		EXPECT_EQ(cls->getNumAllocatedBlocks(), 300u);
		for (void* p : blocks)
			arena.free(p);
		EXPECT_EQ(cls->getNumAllocatedBlocks(), 0u);
		EXPECT_EQ(cls->getNumChunks(), 1u);
	}
	EXPECT_EQ(arena.countAllocatedBlocks(), 0u);
}

TEST(ObjectArenaAllocator, OwnerAndLockedPathsHandOutTheSameBlocks)
{
	// The same random calls on an arena used by this thread alone (its lock-free steps) and on one
	// whose size classes another thread has touched (every call locked): the freed blocks are
	// handed out again in the same order, with the same counts, across chunks added and released
	// and large blocks. A block is known by its place among those freed to the arena whose memory
	// it still holds: an address the system took back and gave out again says nothing.
	const uint32 sizes[] = {1, 24, 24, 60, 100, 255, 256, 1000};
	const uint32 maxSize = 256;
	CObjectArenaAllocator owned(maxSize, 4), shared(maxSize, 4);
	std::thread(
	    [&shared, &sizes]
	    {
		    for (uint32 size : sizes)
			    shared.free(shared.alloc(size));
	    })
	    .join();
	struct CRun
	{
		CObjectArenaAllocator* Arena;
		std::vector<std::pair<void*, uint32>> Live; // block and size
		std::vector<void*> Freed;                   // freed to the arena, oldest first
		std::vector<size_t> Trace;                  // of the step
	} runs[] = {{&owned, {}, {}, {}}, {&shared, {}, {}, {}}};
	auto chunks = [](const CObjectArenaAllocator& arena)
	{
		uint32 count = 0;
		for (uint32 i = 0; i < arena.getNumSizeClasses(); ++i)
			if (const CFixedSizeAllocator* cls = arena.getSizeClassAllocator(i))
				count += cls->getNumChunks();
		return count;
	};
	uint32 seed = 77;
	auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
	for (int step = 0; step < 20000; ++step)
	{
		const uint32 r = next();
		const bool doAlloc = runs[0].Live.empty() || (r & 3) != 0 || (step / 2000) % 2 == 1;
		const uint32 size = sizes[(r >> 2) % 8];
		const size_t victim = (r >> 5) % std::max<size_t>(runs[0].Live.size(), 1);
		for (CRun& run : runs)
		{
			run.Trace.clear();
			const uint32 chunksBefore = chunks(*run.Arena);
			if (doAlloc && run.Live.size() < 400)
			{
				void* p = run.Arena->alloc(size);
				ASSERT_NE(p, nullptr);
				std::memset(p, int(step & 0xff), size);
				auto at = std::find(run.Freed.begin(), run.Freed.end(), p);
				run.Trace.push_back(at == run.Freed.end() ? SIZE_MAX : size_t(run.Freed.end() - at));
				if (at != run.Freed.end())
					run.Freed.erase(at);
				run.Live.emplace_back(p, size);
			}
			else if (!run.Live.empty())
			{
				const auto [p, bytes] = run.Live[victim];
				run.Arena->free(p);
				if (bytes < maxSize)
					run.Freed.push_back(p);
				run.Live.erase(run.Live.begin() + std::ptrdiff_t(victim));
			}
			// A chunk given back: the blocks freed into it are the system's again.
			if (chunks(*run.Arena) < chunksBefore)
				run.Freed.clear();
			run.Trace.push_back(run.Arena->countAllocatedBlocks());
			const CFixedSizeAllocator* cls = run.Arena->getSizeClassAllocator(6);
			run.Trace.push_back(cls ? cls->getNumChunks() : 0);
		}
		ASSERT_EQ(runs[0].Trace, runs[1].Trace) << step;
	}
	for (CRun& run : runs)
	{
		for (const auto& [p, bytes] : run.Live)
			run.Arena->free(p);
		EXPECT_EQ(run.Arena->countAllocatedBlocks(), 0u);
	}
}

TEST(ObjectArenaAllocator, DefaultArenaServesClassNewAndIsShared)
{
	struct CPooled
	{
		VX_USES_DEFAULT_ARENA_OBJECT_ALLOCATOR
		double Values[5];
	};
	CObjectArenaAllocator* arena = CObjectArenaAllocator::getDefaultAllocator();
	EXPECT_EQ(arena, CObjectArenaAllocator::getDefaultAllocator());
	EXPECT_EQ(arena->getMaxAllocSize(), 32768u);
	EXPECT_EQ(arena->getGranularity(), 4u);

	const uint32 before = arena->countAllocatedBlocks();
	std::vector<CPooled*> objects;
	auto work = [&]
	{
		for (int i = 0; i < 500; ++i)
		{
			CPooled* p = new CPooled;
			EXPECT_TRUE(aligned16(p));
			delete p;
		}
	};
	std::thread t1(work), t2(work);
	for (int i = 0; i < 10; ++i)
		objects.push_back(new CPooled);
	t1.join();
	t2.join();
	EXPECT_EQ(arena->countAllocatedBlocks(), before + 10);
	for (CPooled* p : objects)
		delete p;
	EXPECT_EQ(arena->countAllocatedBlocks(), before);
}
