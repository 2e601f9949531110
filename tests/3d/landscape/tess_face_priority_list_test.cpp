#include <gtest/gtest.h>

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
