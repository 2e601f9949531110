#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <vector>

#include "test_support.h"
#include "vyx/3d/tess_face_priority_list.h"
#include "vyx/3d/tessellation.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The landscape's split list.
struct PriorityList : public ::testing::Test
{
	PriorityList() { List.init(0.0625f, 2048, 0.7f, 16); }

	CTessFace Faces[4];
	CTessFacePriorityList List;
	CTessFaceRingNode Pulled;
};

} // namespace

TEST_F(PriorityList, FacesComeDueAsTheCentreMoves)
{
	EXPECT_EQ(List.getWrapStart(), 1434u);
	EXPECT_EQ(List.getRollingTables().size(), 17u);
	List.insert(0, 1.f, &Faces[0]);
	EXPECT_EQ(List.countInBucket(0, 16), 1u);
	// Sixteen steps of 1/16 in all: the face reaches bucket 0 and the next shift pulls it.
	List.shift(CVector(0.5f, 0, 0), Pulled);
	EXPECT_TRUE(Pulled.isAlone());
	List.shift(CVector(0, 0.5f, 0), Pulled);
	EXPECT_TRUE(Pulled.isAlone());
	EXPECT_EQ(List.countInBucket(0, 0), 1u);
	List.shift(CVector(), Pulled);
	EXPECT_EQ(Pulled.getNext(), &Faces[0]);

	// Far faces spread over the wrap-around zone; no distance files below bucket 0.
	List.insert(0, 200.f, &Faces[1]);
	EXPECT_EQ(List.countInBucket(0, 1973), 1u);
	List.insert(0, -3.f, &Faces[2]);
	// Re-filing takes the face out of the pulled ring.
	List.insert(0, 0.f, &Faces[0]);
	EXPECT_EQ(List.countInBucket(0, 0), 2u);
	EXPECT_TRUE(Pulled.isAlone());

	// More than the table: everything, and no remainder left.
	List.shift(CVector(200.f, 0.01f, 0), Pulled);
	EXPECT_EQ(Pulled.countOthers(), 3u);
	EXPECT_EQ(List.getRollingTables()[0].Remainder, 0.f);
}

TEST_F(PriorityList, AFaceIsFiledByTheWholeStepsOfItsDistanceAndTheRemainder)
{
	// 0.03 m is 0.48 of a step: no bucket passes, the remainder is kept.
	List.shift(CVector(0.03f, 0, 0), Pulled);
	ASSERT_NEAR(List.getRollingTables()[0].Remainder, 0.48f, 1e-5f);
	const float inf = std::numeric_limits<float>::infinity();
	const struct
	{
		float Distance;
		uint32 Bucket;
	} cases[] = {
	    {0.01f, 0},    // 0.64 steps
	    {0.52f, 8},    // 8.80
	    {0.54f, 9},    // 9.12
	    {1e30f, 2043}, // far beyond the table: the wrap-around zone
	    {inf, 2043},   {std::numeric_limits<float>::quiet_NaN(), 0},
	};
	CTessFace faces[std::size(cases)];
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		SCOPED_TRACE(cases[i].Distance);
		const uint32 before = List.countInBucket(0, cases[i].Bucket);
		List.insert(0, cases[i].Distance, &faces[i]);
		EXPECT_EQ(List.countInBucket(0, cases[i].Bucket), before + 1);
	}
	List.clear();
}

TEST_F(PriorityList, DirectionalTablesAdvanceOnlyTowardsTheirDirection)
{
	// Table 1 looks along +Y.
	EXPECT_NEAR(List.getRollingTables()[1].Direction.y, 1.f, 1e-6f);
	EXPECT_EQ(List.selectQuadrant(CVector(-0.01f, 1, 0)), 1u);
	// Each sign quadrant searches its own tables: this one ends at 337.5 degrees.
	EXPECT_EQ(List.selectQuadrant(CVector(0.01f, 1, 0)), 16u);
	EXPECT_EQ(List.selectQuadrant(CVector(0, -1, 0)), 9u);
	List.insert(1, 0.5f, &Faces[0]);
	List.insert(0, 0.5f, &Faces[1]);
	List.shift(CVector(0, -0.75f, 0), Pulled);
	EXPECT_EQ(Pulled.countOthers(), 1u);
	EXPECT_EQ(Pulled.getNext(), &Faces[1]);
	EXPECT_EQ(List.countInBucket(1, 8), 1u);
	List.shift(CVector(0, 0.5f, 0), Pulled);
	EXPECT_EQ(List.countInBucket(1, 0), 1u);

	// shiftAll hands over every table whole.
	List.insert(5, 30.f, &Faces[2]);
	List.shiftAll(Pulled);
	EXPECT_EQ(Pulled.countOthers(), 2u);

	CTessFacePriorityList merge;
	merge.init(0.0625f, 2048, 0.7f, 0);
	EXPECT_EQ(merge.selectQuadrant(CVector(0, -1, 0)), 0u);
}

TEST_F(PriorityList, AShiftTellsWhereEachPulledBucketsFacesStart)
{
	const auto index = [this](const CTessFaceRingNode* n) { return int(static_cast<const CTessFace*>(n) - Faces); };
	List.insert(0, 0.1f, &Faces[0]);
	List.insert(0, 0.1f, &Faces[1]);
	List.insert(0, 0.3f, &Faces[2]);
	List.insert(1, 0.1f, &Faces[3]);
	std::vector<CTessFaceRingNode*> heads;
	List.shift(CVector(), Pulled, &heads);
	EXPECT_TRUE(heads.empty());
	// Eight steps along +Y pull both tables' buckets; each bucket's faces come newest first, the
	// bucket pulled last first.
	List.shift(CVector(0, 0.5f, 0), Pulled, &heads);
	std::vector<int> ring, starts;
	for (const CTessFaceRingNode* n = Pulled.getNext(); n != &Pulled; n = n->getNext())
		ring.push_back(index(n));
	for (const CTessFaceRingNode* h : heads)
		starts.push_back(index(h));
	EXPECT_EQ(ring, (std::vector<int>{3, 2, 1, 0}));
	EXPECT_EQ(starts, (std::vector<int>{1, 2, 3}));

	// shiftAll appends the heads of every bucket it empties.
	List.insert(0, 100.f, &Faces[0]);
	List.insert(7, 3.f, &Faces[1]);
	List.shiftAll(Pulled, &heads);
	EXPECT_EQ(heads.size(), 5u);
	EXPECT_EQ(index(heads[3]), 0);
	EXPECT_EQ(index(heads[4]), 1);
}

TEST_F(PriorityList, AListWithoutTablesFilesAndPullsNothing)
{
	CTessFacePriorityList none;
	VXTEST::CAssertCounter asserts;
	none.insert(0, 1.f, &Faces[0]);
	List.insert(17, 1.f, &Faces[1]);
	none.shift(CVector(1, 0, 0), Pulled);
	none.shiftAll(Pulled);
	EXPECT_EQ(asserts.count(), 4u);
	EXPECT_TRUE(Faces[0].isAlone());
	EXPECT_TRUE(Faces[1].isAlone());
	EXPECT_TRUE(Pulled.isAlone());

	// Clearing unlinks the faces it holds.
	List.insert(0, 3.f, &Faces[2]);
	List.clear();
	EXPECT_TRUE(Faces[2].isAlone());
}

namespace
{

// Index in faces of each node of every bucket, table by table in bucket order; -1 for a node
// that is not one of faces.
std::vector<int> bucketContents(const CTessFacePriorityList& list, const CTessFace* faces, int numFaces)
{
	std::vector<int> out;
	for (const CTessFacePriorityList::CRollingTable& table : list.getRollingTables())
		for (const CTessFaceRingNode& root : table.Entries)
		{
			for (const CTessFaceRingNode* n = root.getNext(); n != &root; n = n->getNext())
			{
				const CTessFace* f = static_cast<const CTessFace*>(n);
				out.push_back(f >= faces && f < faces + numFaces ? int(f - faces) : -1);
			}
			out.push_back(-2);
		}
	return out;
}

} // namespace

TEST(PriorityListQueue, FilesAsPlainInsertsWould)
{
	// The same random run on two lists: one files at once, the other through the queue, with
	// faces moved to another ring or unlinked while they wait.
	constexpr int NumFaces = 40;
	CTessFace plainFaces[NumFaces], queuedFaces[NumFaces];
	CTessFacePriorityList plain, queued;
	CTessFaceRingNode plainElsewhere, queuedElsewhere;
	plain.init(0.5f, 64, 0.7f, 16);
	queued.init(0.5f, 64, 0.7f, 16);
	uint32 seed = 12345;
	const auto next = [&seed](uint32 n)
	{
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % n;
	};
	for (int round = 0; round < 30; ++round)
	{
		// A face is queued at most once before the queue is flushed, as in the refine's passes.
		bool queuedOnce[NumFaces] = {};
		const int steps = int(next(25));
		for (int s = 0; s < steps; ++s)
		{
			const int i = int(next(NumFaces));
			const uint q = next(17);
			const float d = float(next(4000)) * 0.03f - 5.f;
			switch (next(5))
			{
				case 0:
				case 1:
					if (queuedOnce[i])
						break;
					queuedOnce[i] = true;
					plain.insert(q, d, &plainFaces[i]);
					queued.queueInsert(q, d, &queuedFaces[i]);
					break;
				case 2:
					plainFaces[i].linkAfter(plainElsewhere);
					queuedFaces[i].linkAfter(queuedElsewhere);
					break;
				case 3:
					plainFaces[i].unlinkSelf();
					queuedFaces[i].unlinkSelf();
					break;
				default:
					// A plain insert files what waits first.
					if (next(4) == 0)
					{
						plain.insert(q, d, &plainFaces[i]);
						queued.insert(q, d, &queuedFaces[i]);
						std::fill(std::begin(queuedOnce), std::end(queuedOnce), false);
					}
			}
		}
		queued.flushQueued();
		ASSERT_EQ(bucketContents(queued, queuedFaces, NumFaces), bucketContents(plain, plainFaces, NumFaces))
		    << "round " << round;
		for (int i = 0; i < NumFaces; ++i)
			ASSERT_EQ(queuedFaces[i].isAlone(), plainFaces[i].isAlone()) << "round " << round << " face " << i;
		if (round % 3 == 0)
		{
			CTessFaceRingNode plainPulled, queuedPulled;
			plain.shift(CVector(3.f, 1.f, 0), plainPulled);
			queued.shift(CVector(3.f, 1.f, 0), queuedPulled);
			EXPECT_EQ(queuedPulled.countOthers(), plainPulled.countOthers());
		}
	}
}

TEST_F(PriorityList, QueuedFacesWaitUntilFlushedOrShifted)
{
	List.queueInsert(0, 1.f, &Faces[0]);
	List.queueInsert(0, 1.f, &Faces[1]);
	EXPECT_EQ(List.countInBucket(0, 2), 0u);
	EXPECT_FALSE(Faces[0].isAlone());
	// A face freed while it waits leaves the queue's ring and is not filed.
	Faces[1].unlinkSelf();
	// A shift files what waits before it rolls the tables.
	List.shift(CVector(), Pulled);
	EXPECT_EQ(List.countInBucket(0, 16), 1u);
	EXPECT_TRUE(Faces[1].isAlone());

	// A face queued again before it is filed breaks the queue: debug builds say so.
#ifndef NDEBUG
	{
		VXTEST::CAssertCounter asserts;
		List.queueInsert(1, 1.f, &Faces[3]);
		List.queueInsert(1, 2.f, &Faces[3]);
		EXPECT_EQ(asserts.count(), 1u);
		List.flushQueued();
	}
#endif

	// Clearing files and then unlinks every face, those waiting among them.
	List.queueInsert(3, 2.f, &Faces[2]);
	List.clear();
	EXPECT_TRUE(Faces[0].isAlone());
	EXPECT_TRUE(Faces[2].isAlone());
}
