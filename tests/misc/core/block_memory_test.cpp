/*
 * Checks a pool that hands out fixed-size slots cut from larger blocks: where slots lie, in what
 * order freed ones return, and how the element and block counts move. Elements with a live counter
 * or non-zero default values show when constructors and destructors run. Further tests compare a
 * shared pool with an unshared one, look at large-page blocks, misuse the pool on purpose and run
 * it from several threads. Outside the misuse test, elements go back to their pool before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "test_support.h"
#include "vyx/misc/block_memory.h"

using namespace VXMISC;
using VXTEST::CAssertCounter;

namespace
{

// Counts live elements through its constructor and destructor.
struct CCounted
{
	// One counter serves every pool of CCounted, so a test that reads it sets it to zero first.
	static int Live;
	// Not zero, so that a constructor run on a reused slot can be told from leftover bytes.
	uint64 Value = 0x1122334455667788ull;
	CCounted() { ++Live; }
	~CCounted() { --Live; }
};
int CCounted::Live = 0;

// Twelve bytes: slots that are not pointer-aligned.
struct COdd
{
	uint32 A = 1, B = 2, C = 3;
};

uintptr_t addr(const void* p)
{
	return reinterpret_cast<uintptr_t>(p);
}

// Restores the purge check whatever the test does.
struct CPurgeCheckOff
{
	CPurgeCheckOff() { CheckBlockMemoryOnPurge = false; }
	~CPurgeCheckOff() { CheckBlockMemoryOnPurge = true; }
};

} // namespace

TEST(BlockMemory, FillsOneBlockInAddressOrderThenAddsAnother)
{
	CBlockMemory<uint64> pool(4);
	EXPECT_EQ(pool.getNumBlocks(), 0u);
	std::vector<uint64*> elts;
	for (int i = 0; i < 4; ++i)
		elts.push_back(pool.allocate());
	EXPECT_EQ(pool.getNumBlocks(), 1u);
	// Neighbouring slots are exactly one element apart: the pool keeps nothing of its own between
	// them.
	for (int i = 1; i < 4; ++i)
		EXPECT_EQ(addr(elts[i]), addr(elts[i - 1]) + sizeof(uint64));

	uint64* fifth = pool.allocate();
	EXPECT_EQ(pool.getNumBlocks(), 2u);
	// Where a second block lands is up to the system, so the test only asks that it lies outside
	// the first one's slots.
	EXPECT_TRUE(addr(fifth) < addr(elts[0]) || addr(fifth) > addr(elts[3]));
	EXPECT_EQ(pool.getNumAllocatedElements(), 5);

	elts.push_back(fifth);
	for (uint64* p : elts)
		pool.free(p);
	EXPECT_EQ(pool.getNumAllocatedElements(), 0);
}

TEST(BlockMemory, LastFreedSlotComesBackFirstAndFreedElementsAreDestroyed)
{
	CCounted::Live = 0;
	CBlockMemory<CCounted> pool(8);
	CCounted* a = pool.allocate();
	CCounted* b = pool.allocate();
	CCounted* c = pool.allocate();
	EXPECT_EQ(CCounted::Live, 3);

	pool.free(b);
	EXPECT_EQ(CCounted::Live, 2);
	// The destroyed element's first word now links to the rest of the free list.
	uint64 firstWord;
	std::memcpy(&firstWord, static_cast<void*>(b), sizeof(firstWord));
	// a, b and c hold the first three of 8 slots, so the free list began at the slot right after c
	// when b was freed. That address is now stored in b itself.
	EXPECT_EQ(firstWord, uint64(addr(c) + sizeof(CCounted)));
	pool.free(a);
	// The list is now a, b, then the untouched slots, so the two calls return a and then b.
	EXPECT_EQ(pool.allocate(), a);
	EXPECT_EQ(pool.allocate(), b);
	// The first word of a held a list link while it was free; the default value shows that the
	// constructor ran again.
	EXPECT_EQ(a->Value, 0x1122334455667788ull);

	const sint32 before = pool.getNumAllocatedElements();
	pool.free(nullptr);
	EXPECT_EQ(pool.getNumAllocatedElements(), before);

	pool.free(a);
	pool.free(b);
	pool.free(c);
	EXPECT_EQ(CCounted::Live, 0);
}

TEST(BlockMemory, BlockSizeOneMakesABlockPerElement)
{
	CBlockMemory<void*> pool(1);
	void** a = pool.allocate();
	void** b = pool.allocate();
	EXPECT_EQ(pool.getNumBlocks(), 2u);
	pool.free(a);
	EXPECT_EQ(pool.allocate(), a);
	pool.free(a);
	pool.free(b);
}

// A pool that one thread uses alone hands out and takes back the slots a shared one does, over a
// random run of allocations and frees.
TEST(BlockMemory, AnUnsharedPoolHandsOutTheSlotsASharedOneDoes)
{
	CCounted::Live = 0;
	CBlockMemory<CCounted> shared(5);
	CBlockMemory<CCounted, true, false> alone(5);
	// Each slot named by the order in which its pool first handed it out.
	std::map<const void*, int> sharedNames, aloneNames;
	// The two pools live at different addresses, so slots are compared by number: a new address
	// gets the current map size, 0 for the first, and a known one keeps the number it has.
	const auto name = [](std::map<const void*, int>& names, const void* p)
	{ return names.emplace(p, int(names.size())).first->second; };
	std::vector<CCounted*> sharedLive, aloneLive;
	std::mt19937 rng(5);
	for (int step = 0; step < 400; ++step)
	{
		// About two steps in three allocate, so the pools grow past several blocks of 5 while
		// frees are mixed in. An empty list forces an allocation, as there is nothing to free.
		if (sharedLive.empty() || rng() % 3 != 0)
		{
			sharedLive.push_back(shared.allocate());
			aloneLive.push_back(alone.allocate());
			ASSERT_EQ(name(sharedNames, sharedLive.back()), name(aloneNames, aloneLive.back())) << step;
		}
		else
		{
			// One index serves both lists, since entries at the same position were handed out in
			// the same step.
			const size_t i = rng() % sharedLive.size();
			shared.free(sharedLive[i]);
			alone.free(aloneLive[i]);
			sharedLive.erase(sharedLive.begin() + std::ptrdiff_t(i));
			aloneLive.erase(aloneLive.begin() + std::ptrdiff_t(i));
		}
		ASSERT_EQ(shared.getNumAllocatedElements(), alone.getNumAllocatedElements());
		ASSERT_EQ(shared.getNumBlocks(), alone.getNumBlocks());
	}
	// Both pools count in the same static, hence twice the length of one list.
	EXPECT_EQ(CCounted::Live, 2 * int(sharedLive.size()));
	for (size_t i = 0; i < sharedLive.size(); ++i)
	{
		shared.free(sharedLive[i]);
		alone.free(aloneLive[i]);
	}
	EXPECT_EQ(CCounted::Live, 0);
}

// Blocks of whole large pages, each starting on a large page; the slots go out and come back as
// in any pool, odd-sized ones included.
TEST(BlockMemory, ALargePagePoolFillsWholeAlignedLargePages)
{
	CBlockMemory<COdd, true, false> pool(1000, true);
	EXPECT_TRUE(pool.usesLargePages());
	const size_t page = LargePage;
	// The 1000 elements asked for are raised to what one large page holds; the division drops a
	// tail too short for another COdd.
	EXPECT_EQ(pool.getBlockSize(), page / sizeof(COdd));
	std::vector<COdd*> elts;
	// One element more than a block holds, so the last one opens the second block and, like the
	// first, sits at the start of a page.
	for (uint32 i = 0; i < pool.getBlockSize() + 1; ++i)
		elts.push_back(pool.allocate());
	EXPECT_EQ(pool.getNumBlocks(), 2u);
	EXPECT_EQ(addr(elts.front()) % page, 0u);
	EXPECT_EQ(addr(elts.back()) % page, 0u);
	// Stops before the last element, which is in the other block and need not follow on.
	for (size_t i = 1; i + 1 < elts.size(); ++i)
		ASSERT_EQ(addr(elts[i]), addr(elts[i - 1]) + sizeof(COdd)) << i;
	EXPECT_EQ(elts.back()->C, 3u);
	// The last slot of the first block. It has to come back at once, although the second block
	// still has unused slots.
	COdd* last = elts[elts.size() - 2];
	pool.free(last);
	EXPECT_EQ(pool.allocate(), last);
	for (COdd* p : elts)
		pool.free(p);
	EXPECT_EQ(pool.getNumAllocatedElements(), 0);
	pool.purge();
	EXPECT_EQ(pool.getNumBlocks(), 0u);

	// More than a page's worth asked: the block grows to the next whole page.
	const CBlockMemory<COdd> big(uint32(page / sizeof(COdd)) + 1, true);
	// The doubling comes before the division: two pages in a row may hold one COdd more than twice
	// what a single page holds.
	EXPECT_EQ(big.getBlockSize(), 2 * page / sizeof(COdd));
	// A plain pool keeps the size asked.
	EXPECT_EQ(CBlockMemory<COdd>(1000).getBlockSize(), 1000u);
}

TEST(BlockMemory, PurgeReleasesEverythingAndLeavesAUsableAllocator)
{
	CBlockMemory<COdd> pool(3);
	std::vector<COdd*> elts;
	for (int i = 0; i < 7; ++i)
		elts.push_back(pool.allocate());
	// Seven elements at three to a block make 3 + 3 + 1.
	EXPECT_EQ(pool.getNumBlocks(), 3u);
	for (COdd* p : elts)
		pool.free(p);

	CAssertCounter asserts;
	pool.purge();
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(pool.getNumBlocks(), 0u);
	COdd* p = pool.allocate();
	EXPECT_EQ(pool.getNumBlocks(), 1u);
	EXPECT_EQ(p->C, 3u);
	pool.free(p);
}

TEST(BlockMemory, MisuseAssertsWithoutCorruptingTheCount)
{
	CBlockMemory<uint64> pool(2);
	uint64* p = pool.allocate();
	{
		CAssertCounter asserts;
		// One element is still out, so purge asserts, yet it goes on to release the blocks and
		// reset the count. From here on p dangles and must not be dereferenced.
		pool.purge();
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "_NAllocatedElts==0");
	}
	EXPECT_EQ(pool.getNumAllocatedElements(), 0);
	EXPECT_EQ(pool.getNumBlocks(), 0u);

	// Nothing is out any more: this free is refused.
	uint64 other = 0;
	CAssertCounter asserts;
	// The count is already 0. A free that went through would make it -1 and put the address of a
	// local variable on the free list, to be handed out by the next allocate.
	pool.free(&other);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_NAllocatedElts>0");
	EXPECT_EQ(pool.getNumAllocatedElements(), 0);
	EXPECT_NE(pool.allocate(), &other);
	(void)p;
	// The allocation just above is still out, so purge would assert again; with the check off the
	// count stays at 1. The flag is back on before the pool is destroyed, which by then holds
	// nothing.
	CPurgeCheckOff off;
	pool.purge();
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(BlockMemory, ThreadsAllocatingAndFreeingTogetherKeepTheCount)
{
	CBlockMemory<uint64> pool(64);
	const int threads = 4, rounds = 2000;
	// Sized before the threads start: each worker assigns only its own entry, so the outer vector
	// needs no lock.
	std::vector<std::vector<uint64*>> kept(threads);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; ++t)
		workers.emplace_back(
		    [&, t]
		    {
			    std::vector<uint64*> live;
			    for (int i = 0; i < rounds; ++i)
			    {
				    uint64* p = pool.allocate();
				    *p = uint64(t) << 32 | uint64(i);
				    live.push_back(p);
				    // One free for every three allocations: each thread frees 666 of its 2000
				    // elements and keeps 1334.
				    if (i % 3 == 2)
				    {
					    pool.free(live.front());
					    live.erase(live.begin());
				    }
			    }
			    // The upper half of each value names its thread. Had two threads been given the
			    // same slot, one would have overwritten the other's mark.
			    for (uint64* p : live)
				    EXPECT_EQ(*p >> 32, uint64(t));
			    kept[t] = live;
		    });
	for (std::thread& w : workers)
		w.join();

	std::set<uint64*> distinct;
	size_t total = 0;
	for (const auto& live : kept)
	{
		total += live.size();
		distinct.insert(live.begin(), live.end());
	}
	// The set merges equal addresses, so equal sizes mean that no slot is out twice.
	EXPECT_EQ(distinct.size(), total);
	EXPECT_EQ(pool.getNumAllocatedElements(), sint32(total));
	for (const auto& live : kept)
		for (uint64* p : live)
			pool.free(p);
	EXPECT_EQ(pool.getNumAllocatedElements(), 0);
}
