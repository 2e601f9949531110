#include <gtest/gtest.h>

#include <limits>
#include <list>

#include "test_support.h"
#include "vyx/misc/polygon.h"

using namespace VXMISC;

namespace
{
CPolygon poly3(std::initializer_list<CVector> v)
{
	CPolygon p;
	p.Vertices = v;
	return p;
}

std::vector<CPolygon> pieces(const std::list<CPolygon>& l)
{
	return std::vector<CPolygon>(l.begin(), l.end());
}
} // namespace

TEST(PolygonDecompose, ConvexPolygonsComeBackWhole)
{
	const CPolygon shapes[] = {
	    poly3({CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0)}),
	    poly3({CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)}),
	    poly3({CVector(0, 0, 0), CVector(2, 0, 0), CVector(3, 1, 0), CVector(2, 2, 0), CVector(0, 2, 0),
	           CVector(-1, 1, 0)}),
	};
	for (const CPolygon& p : shapes)
	{
		std::list<CPolygon> out;
		EXPECT_TRUE(p.toConvexPolygons(out, CMatrix()));
		ASSERT_EQ(out.size(), 1u);
		EXPECT_EQ(out.front().Vertices, p.Vertices);
	}
}

TEST(PolygonDecompose, LShapeSplitsIntoTwoPieces)
{
	CPolygon l = poly3(
	    {CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 1, 0), CVector(1, 1, 0), CVector(1, 2, 0), CVector(0, 2, 0)});
	std::list<CPolygon> out;
	ASSERT_TRUE(l.toConvexPolygons(out, CMatrix()));
	std::vector<CPolygon> got = pieces(out);
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].Vertices,
	          (std::vector<CVector>{CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 1, 0), CVector(1, 1, 0)}));
	EXPECT_EQ(got[1].Vertices,
	          (std::vector<CVector>{CVector(0, 0, 0), CVector(1, 1, 0), CVector(1, 2, 0), CVector(0, 2, 0)}));

	// The same polygon lifted into another plane, through a basis, gives the same pieces in 3D.
	CMatrix basis;
	basis.setPos(CVector(10, 20, 30));
	CPolygon moved = l;
	for (CVector& v : moved.Vertices)
		v += CVector(10, 20, 30);
	std::list<CPolygon> out2;
	ASSERT_TRUE(moved.toConvexPolygons(out2, basis));
	ASSERT_EQ(out2.size(), 2u);
	EXPECT_EQ(out2.front().Vertices[3], CVector(11, 21, 30));
}

TEST(PolygonDecompose, ComplexPolygonPiecesCoverItsArea)
{
	// A comb with three teeth: every piece is convex and the areas add up.
	CPolygon comb = poly3({CVector(0, 0, 0), CVector(5, 0, 0), CVector(5, 3, 0), CVector(4, 3, 0), CVector(4, 1, 0),
	                       CVector(3, 1, 0), CVector(3, 3, 0), CVector(2, 3, 0), CVector(2, 1, 0), CVector(1, 1, 0),
	                       CVector(1, 3, 0), CVector(0, 3, 0)});
	std::list<CPolygon> out;
	ASSERT_TRUE(comb.toConvexPolygons(out, CMatrix()));
	EXPECT_GE(out.size(), 3u);
	float area = 0.f;
	for (const CPolygon& piece : out)
	{
		EXPECT_GE(piece.Vertices.size(), 3u);
		CPolygon2D p2(piece, CMatrix());
		EXPECT_TRUE(p2.isConvex());
		EXPECT_FALSE(p2.selfIntersect());
		area += piece.computeArea();
	}
	EXPECT_FLOAT_EQ(area, 5.f * 1.f + 3.f * 2.f);
}

TEST(PolygonDecompose, BackwardGrowthRunsPastTheForwardEnd)
{
	// After two triangles, the piece that starts at (1,-2) keeps only (8,-2) forward, then grows
	// backward through (-2,-1) and on to (-8,1), the vertex after its end. That piece takes the
	// whole remaining list; its two ends are left and make no piece of their own.
	CPolygon p = poly3({CVector(-8, 1, 0), CVector(-8, -1, 0), CVector(-2, -1, 0), CVector(-4, -7, 0),
	                    CVector(1, -2, 0), CVector(8, -2, 0)});
	std::list<CPolygon> out;
	ASSERT_TRUE(p.toConvexPolygons(out, CMatrix()));
	const std::vector<CPolygon> got = pieces(out);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].Vertices, (std::vector<CVector>{CVector(-8, 1, 0), CVector(-8, -1, 0), CVector(-2, -1, 0)}));
	EXPECT_EQ(got[1].Vertices, (std::vector<CVector>{CVector(-2, -1, 0), CVector(-4, -7, 0), CVector(1, -2, 0)}));
	EXPECT_EQ(got[2].Vertices,
	          (std::vector<CVector>{CVector(-8, 1, 0), CVector(-2, -1, 0), CVector(1, -2, 0), CVector(8, -2, 0)}));
}

TEST(PolygonDecompose, FailuresAppendNothing)
{
	std::list<CPolygon> out;
	EXPECT_FALSE(poly3({CVector(0, 0, 0), CVector(1, 0, 0)}).toConvexPolygons(out, CMatrix()));
	EXPECT_FALSE(CPolygon().toConvexPolygons(out, CMatrix()));
	// Clockwise in the basis: no chord is accepted.
	EXPECT_FALSE(poly3({CVector(0, 1, 0), CVector(1, 1, 0), CVector(1, 0, 0), CVector(0, 0, 0)})
	                 .toConvexPolygons(out, CMatrix()));
	EXPECT_TRUE(out.empty());
	// Every vertex in one point: no cut, and it terminates.
	EXPECT_FALSE(poly3({CVector(1, 1, 0), CVector(1, 1, 0), CVector(1, 1, 0), CVector(1, 1, 0)})
	                 .toConvexPolygons(out, CMatrix()));
	// A vertex that is not a number ends the search too.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	std::list<CPolygon> anyOut;
	(void)poly3(
	    {CVector(0, 0, 0), CVector(2, 0, 0), CVector(nan, 1, 0), CVector(1, 1, 0), CVector(1, 2, 0), CVector(0, 2, 0)})
	    .toConvexPolygons(anyOut, CMatrix());
	CPolygon outer = poly3({CVector(0, 0, 0), CVector(4, 0, 0), CVector(4, 4, 0), CVector(0, 4, 0)});
	(void)outer.mergeHoles({poly3({CVector(nan, 1, 0), CVector(1, 2, 0), CVector(2, 2, 0)})}, CMatrix());
}

TEST(PolygonMergeHoles, SquareWithHoleMergesToTenVertices)
{
	CPolygon outer = poly3({CVector(0, 0, 0), CVector(4, 0, 0), CVector(4, 4, 0), CVector(0, 4, 0)});
	std::vector<CPolygon> holes = {poly3({CVector(1, 1, 0), CVector(1, 2, 0), CVector(2, 2, 0), CVector(2, 1, 0)})};
	ASSERT_TRUE(outer.mergeHoles(holes, CMatrix()));
	const std::vector<CVector> expected = {CVector(0, 0, 0), CVector(1, 1, 0), CVector(1, 2, 0), CVector(2, 2, 0),
	                                       CVector(2, 1, 0), CVector(1, 1, 0), CVector(0, 0, 0), CVector(4, 0, 0),
	                                       CVector(4, 4, 0), CVector(0, 4, 0)};
	EXPECT_EQ(outer.Vertices, expected);
	// The merged boundary then splits into convex pieces.
	std::list<CPolygon> out;
	EXPECT_TRUE(outer.toConvexPolygons(out, CMatrix()));
	float area = 0.f;
	for (const CPolygon& piece : out)
		area += piece.computeArea();
	EXPECT_FLOAT_EQ(area, 15.f);
}

TEST(PolygonMergeHoles, HoleBridgedThroughALaterHole)
{
	// The first hole is enclosed by the second (an inner ring), so it can only reach the outer
	// boundary through it.
	CPolygon outer = poly3({CVector(0, 0, 0), CVector(10, 0, 0), CVector(10, 10, 0), CVector(0, 10, 0)});
	CPolygon inner =
	    poly3({CVector(4.2f, 4.4f, 0), CVector(4.2f, 5.3f, 0), CVector(5.1f, 5.3f, 0), CVector(5.1f, 4.4f, 0)});
	// A ring around the inner hole open towards it only through its own boundary.
	CPolygon ring = poly3({CVector(2, 2, 0), CVector(2, 8, 0), CVector(8, 8, 0), CVector(8, 2, 0)});
	std::vector<CPolygon> holes = {inner, ring};
	// The inner hole's vertices see the outer boundary only across the ring's edges: bridged to the ring.
	ASSERT_TRUE(outer.mergeHoles(holes, CMatrix()));
	EXPECT_EQ(outer.Vertices.size(), 4u + (4u + 2u) + 4u + 2u);
}

TEST(PolygonMergeHoles, UnreachableHoleLeavesPolygonUnchanged)
{
	CPolygon outer = poly3({CVector(0, 0, 0), CVector(10, 0, 0), CVector(10, 10, 0), CVector(0, 10, 0)});
	const CPolygon before = outer;
	CPolygon inner =
	    poly3({CVector(4.2f, 4.4f, 0), CVector(4.2f, 5.3f, 0), CVector(5.1f, 5.3f, 0), CVector(5.1f, 4.4f, 0)});
	CPolygon ring = poly3({CVector(2, 2, 0), CVector(2, 8, 0), CVector(8, 8, 0), CVector(8, 2, 0)});
	// The enclosed hole comes last: it can reach no later hole and no outer vertex.
	std::vector<CPolygon> holes = {ring, inner};
	EXPECT_FALSE(outer.mergeHoles(holes, CMatrix()));
	EXPECT_EQ(outer.Vertices, before.Vertices);
	std::vector<CPolygon> empty = {CPolygon()};
	EXPECT_FALSE(outer.mergeHoles(empty, CMatrix()));
	EXPECT_EQ(outer.Vertices, before.Vertices);
	EXPECT_TRUE(outer.mergeHoles({}, CMatrix()));
	EXPECT_EQ(outer.Vertices, before.Vertices);
}
