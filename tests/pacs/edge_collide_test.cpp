/*
 * Checks the 2D edge arithmetic and the collision scratch buffers against numbers worked out by
 * hand. The move tests build an edge with one helper, then ask when a moving point, circle,
 * segment or box meets it. Times are fractions of the move, so 1 means a free move and 0 a stop at
 * the start. Point moves answer in exact rationals, where a numerator of -1 hands over to the
 * issue code, while circle and box moves answer in floats. The scratch tests cover the cleared
 * state, node allocation and the ordering of those rationals.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/pacs/collision_scratch.h"
#include "vyx/pacs/edge_collide.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

CEdgeCollide edge(float x0, float y0, float x1, float y1)
{
	CEdgeCollide e;
	e.make(CVector2f(x0, y0), CVector2f(x1, y1));
	return e;
}

} // namespace

TEST(EdgeCollide, MakeSetsTheLine)
{
	const CEdgeCollide e = edge(1, 2, 1, 5);
	// The normal is the direction turned clockwise, (Dir.y, -Dir.x), so (0,1) gives (1,0). The
	// projections are the end points measured along Dir: y 2 and y 5.
	EXPECT_EQ(e.Dir, CVector2f(0, 1));
	EXPECT_EQ(e.Normal, CVector2f(1, 0));
	EXPECT_FLOAT_EQ(e.ProjP0, 2.f);
	EXPECT_FLOAT_EQ(e.ProjP1, 5.f);
	// The signed distance of (3,0) from the line x = 1 is 3 - 1 = 2, which makes LineOffset -1.
	EXPECT_FLOAT_EQ(e.Normal * CVector2f(3, 0) + e.LineOffset, 2.f);
}

TEST(EdgeCollide, PointMoveAnswersIssuesOrAnExactTime)
{
	// Edge from (0,0) to (4,0).
	const CEdgeCollide e = edge(0, 0, 4, 0);
	// An expected -1/1 comes with an issue and 1/1 is a free move. Issue -1 means the code is not
	// compared. The move from (-1,-1) to (1,1) passes exactly through the end point (0,0), while
	// the one at x = 5 crosses the line beyond the edge.
	struct Case
	{
		CVector2f Start, End;
		sint64 Num, Den;
		int Issue;
	} cases[] = {
	    {{1, 0}, {3, 0}, -1, 1, CEdgeCollide::ParallelEdges},
	    {{-3, 0}, {-1, 0}, 1, 1, -1},
	    {{5, 0}, {6, 0}, 1, 1, -1},
	    {{1, 0}, {1, 1}, -1, 1, CEdgeCollide::StartOnEdge},
	    {{1, 1}, {1, 0}, -1, 1, CEdgeCollide::StopOnEdge},
	    {{-1, -1}, {1, 1}, -1, 1, CEdgeCollide::TraverseEndPoint},
	    {{1, 1}, {1, 1}, 1, 1, -1},
	    {{1, 1}, {1, 3}, 1, 1, -1},
	    {{5, 1}, {5, -1}, 1, 1, -1},
	};
	for (const Case& c : cases)
	{
		TPointMoveIssue issue = TPointMoveIssue(-1);
		const CRational64 r = e.testPointMove(c.Start, c.End, issue);
		EXPECT_EQ(r.Numerator, c.Num) << c.Start.x << "," << c.Start.y;
		EXPECT_EQ(r.Denominator, c.Den);
		if (c.Issue >= 0)
		{
			EXPECT_EQ(int(issue), c.Issue);
		}
	}
	TPointMoveIssue issue;
	EXPECT_EQ(edge(1, 1, 1, 1).testPointMove(CVector2f(0, 0), CVector2f(2, 2), issue), CRational64(-1, 1));
	EXPECT_EQ(issue, CEdgeCollide::EdgeNull);

	// A crossing at a quarter of the move, both ways.
	const CRational64 t = e.testPointMove(CVector2f(1, 1), CVector2f(1, -3), issue);
	// From y = 1 to y = -3 the line is reached after 1 of 4 units, hence 1/4.
	EXPECT_GT(t.Denominator, 0);
	EXPECT_EQ(t, CRational64(1, 4));
	EXPECT_EQ(e.testPointMove(CVector2f(1, -1), CVector2f(1, 3), issue), CRational64(1, 4));
}

TEST(EdgeCollide, PointMoveNeverAnswersZeroOverZero)
{
	// Both ends a hair from the line: the scaled sides truncate to nothing.
	const CEdgeCollide e = edge(0, 0, 1, 0);
	TPointMoveIssue issue;
	const CRational64 r = e.testPointMove(CVector2f(0.5f, 1e-30f), CVector2f(0.5f, -1e-30f), issue);
	EXPECT_EQ(r.Numerator, 0);
	EXPECT_EQ(r.Denominator, 1);
}

TEST(EdgeCollide, CircleMove)
{
	const CEdgeCollide e = edge(0, 0, 10, 0);
	// Normal of (0,0)->(10,0) is (0,-1); the circles start below the line (positive side).
	CVector2f n(7, 7);
	// Overlapping by 0.3 and moving away: free.
	EXPECT_EQ(e.testCircleMove(CVector2f(5, -0.7f), CVector2f(0, -1), 1.f, n), 1.f);
	// Overlapping by 0.6: stopped at once with the edge's normal.
	EXPECT_EQ(e.testCircleMove(CVector2f(5, -0.4f), CVector2f(0, -1), 1.f, n), 0.f);
	EXPECT_EQ(n, CVector2f(0, -1));
	// Clear of the line and moving towards it: touches after 1 of 4.
	EXPECT_FLOAT_EQ(e.testCircleMove(CVector2f(5, -2), CVector2f(0, 4), 1.f, n), 0.25f);
	EXPECT_EQ(n, CVector2f(0, -1));
	// Parallel to the edge: never its middle, but an end point can be hit.
	EXPECT_EQ(e.testCircleMove(CVector2f(2, -3), CVector2f(4, 0), 1.f, n), 1.f);
	// The centre runs 0.5 below the line, so a circle of radius 1 touches (0,0) when it is sqrt(1
	// - 0.25) = 0.866 short of it. That is 2.134 of the 4 units, about 0.533.
	EXPECT_FLOAT_EQ(e.testCircleMove(CVector2f(-3, -0.5f), CVector2f(4, 0), 1.f, n), (3.f - std::sqrt(0.75f)) / 4.f);
	// At an end point the normal runs from that point to the circle's centre, not along the edge's
	// own normal.
	EXPECT_NEAR(n.x, -std::sqrt(0.75f), 1e-5);
	// A zero move is free and must not lead to a division by its length.
	EXPECT_EQ(e.testCircleMove(CVector2f(5, -2), CVector2f(0, 0), 1.f, n), 1.f);
}

TEST(EdgeCollide, EdgeMoveAndBoxes)
{
	const CEdgeCollide e = edge(0, 0, 4, 0);
	float t0, t1;
	bool onBox;
	// Parallel to both: false.
	EXPECT_FALSE(e.testEdgeMove(CVector2f(0, 1), CVector2f(4, 1), CVector2f(1, 0), t0, t1, onBox));
	// A vertical segment above the edge moving down onto it.
	ASSERT_TRUE(e.testEdgeMove(CVector2f(2, 1), CVector2f(2, 3), CVector2f(0, -2), t0, t1, onBox));
	// The lower end, at y = 1, reaches the line after half of the move of 2. The upper end, at y =
	// 3, needs 1.5 moves, so these times are not clamped to 1.
	EXPECT_FLOAT_EQ(t0, 0.5f);
	EXPECT_FLOAT_EQ(t1, 1.5f);
	EXPECT_FALSE(onBox);

	// A unit box below the edge, counter-clockwise.
	const CVector2f box[4] = {{1, -2}, {2, -2}, {2, -1}, {1, -1}};
	CVector2f n;
	EXPECT_FLOAT_EQ(e.testBBoxMove(CVector2f(1.5f, -1.5f), CVector2f(0, 2), box, n), 0.5f);
	EXPECT_EQ(n, CVector2f(0, -1));
	EXPECT_EQ(e.testBBoxMove(CVector2f(1.5f, -1.5f), CVector2f(0, -2), box, n), 1.f);
	EXPECT_FALSE(e.testBBoxCollide(box));

	// Overlapping the edge: tMin -0.9, tMax 0.1 moving down leaves freely; moving up it is held.
	const CVector2f over[4] = {{1, -0.1f}, {2, -0.1f}, {2, 0.9f}, {1, 0.9f}};
	EXPECT_TRUE(e.testBBoxCollide(over));
	// The box spans y from -0.1 to 0.9. Going up, it has only 0.1 left to clear and is free. Going
	// down would push the other 0.9 through the edge, so the time is 0.
	EXPECT_EQ(e.testBBoxMove(CVector2f(1.5f, 0.4f), CVector2f(0, 1), over, n), 1.f);
	EXPECT_EQ(e.testBBoxMove(CVector2f(1.5f, 0.4f), CVector2f(0, -1), over, n), 0.f);
}

TEST(EdgeCollide, IntersectSegmentsCountsTouchingEnds)
{
	double ta = -5, tb = -5;
	EXPECT_TRUE(CEdgeCollide::intersectSegments({0, 0}, {256, 0}, {256, 0}, {256, 256}, &ta, &tb));
	EXPECT_DOUBLE_EQ(ta, 1.0);
	EXPECT_DOUBLE_EQ(tb, 0.0);
	EXPECT_TRUE(CEdgeCollide::intersectSegments({0, 0}, {256, 256}, {0, 256}, {256, 0}, nullptr, &tb));
	EXPECT_DOUBLE_EQ(tb, 0.5);
	EXPECT_FALSE(CEdgeCollide::intersectSegments({0, 0}, {256, 0}, {0, 10}, {256, 10}, &ta, &tb));
	// The parallel pair leaves the output alone: 0.5 is still the answer of the diagonals above.
	EXPECT_DOUBLE_EQ(tb, 0.5);
	EXPECT_FALSE(CEdgeCollide::intersectSegments({0, 0}, {10, 0}, {20, -5}, {20, 5}, nullptr, nullptr));
}

TEST(CollisionScratch, StartsClearAndAllocatesNodes)
{
	CCollisionScratch s;
	EXPECT_EQ(std::count(s.ChainLookup.begin(), s.ChainLookup.end(), 0xFFFF), 65536);
	EXPECT_EQ(std::count_if(s.SurfaceLookup.begin(), s.SurfaceLookup.end(),
	                        [](const CSurfaceLookupEntry& e) { return e.isClear(); }),
	          65536);
	EXPECT_TRUE(s.EdgeRanges.empty() && s.CollidingChains.empty() && s.TouchedSurfaces.empty());
	EXPECT_FALSE(s.MoveValid);
	EXPECT_GE(s.EdgeRanges.capacity(), 1024u);
	// The result is the index of the first new node, so 3 nodes start at 0 and the next 2 start at
	// 3.
	EXPECT_EQ(s.allocEdgeNodes(3), 0);
	EXPECT_EQ(s.allocEdgeNodes(2), 3);
	ASSERT_EQ(s.EdgeNodes.size(), 5u);
	for (const CEdgeNode& n : s.EdgeNodes)
		EXPECT_EQ(n.Next, -1);
	s.resetEdgeNodes();
	EXPECT_TRUE(s.EdgeNodes.empty());
}

TEST(CollisionScratch, CrossingsCompareExactly)
{
	CMoveCrossing a, b, c;
	a.Time = CRational64(1, 3);
	b.Time = CRational64(2, 6);
	c.Time = CRational64(34, 100);
	// Equality holds without reducing the fractions: 1 x 6 = 2 x 3. Against 34/100 the products
	// are 100 and 102, so 1/3 is smaller.
	EXPECT_TRUE(a == b);
	EXPECT_FALSE(a < b || b < a);
	EXPECT_TRUE(a < c);
	// Products beyond 64 bits.
	EXPECT_TRUE(CRational64(INT64_MAX - 2, INT64_MAX - 1) < CRational64(INT64_MAX - 1, INT64_MAX));
	// With n = INT64_MAX the cross products are (n-1)(n-1) and n(n-2), which differ by just 1 near
	// 2^126. Rounding to double would make them equal.
	EXPECT_FALSE(CRational64(INT64_MAX - 1, INT64_MAX) < CRational64(INT64_MAX - 2, INT64_MAX - 1));
	EXPECT_TRUE(CSurfaceRef(1, 2) == CSurfaceRef(1, 2));
	EXPECT_FALSE(CSurfaceRef(1, 2) == CSurfaceRef(2, 2));
	EXPECT_FALSE(CSurfaceRef(1, 2) == CSurfaceRef(1, 3));
}
