/*
 * Pins the results of the 3D polygon's fan split, area, clipping, streaming and basis, and of the
 * 2D polygon's projection, ordering, orientation, convexity, hull and rasterisation. Small shapes
 * are compared with literal values, often as whole vertex vectors, so a changed starting vertex or
 * direction fails a test even when the outline is the same. Output arguments are often prefilled
 * or reused from the call before, which shows whether a method appends, replaces or leaves them
 * alone. Refused input is checked through a counter of raised asserts, or through EStream for
 * damaged streams.
 */
#include <gtest/gtest.h>

#include <thread>

#include "maths_test_stream.h"
#include "test_support.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/polygon.h"

using namespace VXMISC;

namespace
{
// Counter-clockwise seen from +z, starting at the origin. Tests index into it, so the order
// matters: vertex 2 is the corner opposite the origin.
CPolygon square(float size)
{
	CPolygon p;
	p.Vertices = {CVector(0, 0, 0), CVector(size, 0, 0), CVector(size, size, 0), CVector(0, size, 0)};
	return p;
}

CPolygon2D poly2(std::initializer_list<CVector2f> v)
{
	CPolygon2D p;
	p.Vertices = v;
	return p;
}
} // namespace

TEST(Polygon, FanAndArea)
{
	CPolygon pent;
	for (int i = 0; i < 5; ++i)
		pent.Vertices.push_back(CVector(float(i), float(i * i), 0));
	// One triangle is already there because toTriangles appends: 1 + (5 - 2) = 4, and the fan
	// starts at index 1.
	std::vector<CTriangle> tris(1);
	pent.toTriangles(tris);
	ASSERT_EQ(tris.size(), 4u);
	EXPECT_EQ(tris[1].V0, pent.Vertices[0]);
	EXPECT_EQ(tris[1].V2, pent.Vertices[2]);
	EXPECT_EQ(tris[3].V1, pent.Vertices[3]);
	EXPECT_EQ(tris[3].V2, pent.Vertices[4]);
	// Two vertices make no triangle: the vector keeps its 4 entries and the area is 0.
	CPolygon two;
	two.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0)};
	two.toTriangles(tris);
	EXPECT_EQ(tris.size(), 4u);
	EXPECT_EQ(two.computeArea(), 0.f);

	CPolygon sq = square(1);
	EXPECT_EQ(sq.computeArea(), 1.f);
	// Reversing flips the winding, yet the area stays +1: it carries no sign.
	std::reverse(sq.Vertices.begin(), sq.Vertices.end());
	EXPECT_EQ(sq.computeArea(), 1.f);
}

TEST(Polygon, ClipByPlanes)
{
	CPolygon sq = square(2);
	// The plane is x - 1 = 0 and the negative side is kept, so the square from 0 to 2 shrinks to x
	// between 0 and 1.
	const CPlane x1(1, 0, 0, -1);
	sq.clip(&x1, 1);
	EXPECT_EQ(sq.Vertices,
	          (std::vector<CVector>{CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 2, 0), CVector(0, 2, 0)}));

	CPolygon same = square(2);
	// A count of zero and an empty list both mean no clipping, not an empty result.
	same.clip(&x1, 0);
	same.clipByPlanes({});
	EXPECT_EQ(same.Vertices.size(), 4u);
	CPolygon empty;
	empty.clip(&x1, 1);
	EXPECT_TRUE(empty.Vertices.empty());
	// -x + 5 <= 0 keeps x >= 5, which has nothing in common with x <= 1, so the second plane
	// leaves no vertex.
	const CPlane away(-1, 0, 0, 5);
	same.clipByPlanes({x1, away});
	EXPECT_TRUE(same.Vertices.empty());

	// Six box planes: a triangle larger than the box comes out as the box's section.
	CAABBox box;
	box.setHalfSize(CVector(1, 1, 1));
	CPlane planes[6];
	box.makePlanes(planes);
	// At y = 1 this triangle still reaches x = 4.5 on both sides, so it covers the whole section
	// of the box at z = 0. The bounds below allow 1e-5 for rounding at the computed crossings.
	CPolygon big(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0));
	big.clip(planes, 6);
	EXPECT_GE(big.Vertices.size(), 4u);
	for (const CVector& v : big.Vertices)
	{
		EXPECT_LE(std::fabs(v.x), 1.f + 1e-5f);
		EXPECT_LE(std::fabs(v.y), 1.f + 1e-5f);
	}
}

TEST(Polygon, ClipsOnSeveralThreadsAtOnce)
{
	// Each thread clips polygons of its own size, so that the scratch of one would be resized
	// under another if they shared it.
	CAABBox box;
	box.setHalfSize(CVector(1, 1, 1));
	CPlane planes[6];
	box.makePlanes(planes);
	auto ring = [](int n)
	{
		CPolygon p;
		for (int i = 0; i < n; ++i)
		{
			// A radius of 3 keeps each vertex outside the box's sides, so the clip has to replace
			// the whole outline. The rings have 8, 48, 88, 128, 168 and 208 vertices.
			const float a = float(i) * 6.2831853f / float(n);
			p.Vertices.push_back(CVector(3 * std::cos(a), 3 * std::sin(a), 0.25f));
		}
		return p;
	};
	std::vector<std::vector<CVector>> expected;
	for (int t = 0; t < 6; ++t)
	{
		// The reference results are made before any thread starts, one clip at a time.
		CPolygon p = ring(8 + 40 * t);
		p.clip(planes, 6);
		expected.push_back(p.Vertices);
	}
	// One int per thread: the threads write to separate elements and need no lock. A vector of
	// bool would pack several flags into shared storage and lose that.
	std::vector<int> wrong(6, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 6; ++t)
		threads.emplace_back(
		    [&, t]
		    {
			    for (int i = 0; i < 300; ++i)
			    {
				    CPolygon p = ring(8 + 40 * t);
				    p.clip(planes, 6);
				    // Exact comparison of floats is meant here: the same input through the same
				    // steps has to give the same vertices.
				    wrong[t] += p.Vertices != expected[t];
			    }
		    });
	// The counters may be read only after every thread has been joined.
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

TEST(Polygon, ClipOfANonConvexPolygonStaysInItsScratch)
{
	// A comb whose teeth each cross the plane: more crossings than planes.
	CPolygon comb;
	for (int i = 0; i < 20; ++i)
	{
		comb.Vertices.push_back(CVector(float(i), 0, 0));
		comb.Vertices.push_back(CVector(float(i) + 0.5f, 10, 0));
	}
	comb.Vertices.push_back(CVector(20, -1, 0));
	comb.Vertices.push_back(CVector(0, -1, 0));
	const CPlane yBelow5(0, 1, 0, -5);
	comb.clip(&yBelow5, 1);
	// A plane adds at most one vertex to a convex polygon. Here it removes 20 tips and cuts 40
	// edges, so about 42 - 20 + 40 = 62 vertices are expected, and scratch sized for the convex
	// case would be too small.
	EXPECT_GT(comb.Vertices.size(), 42u);
	for (const CVector& v : comb.Vertices)
		EXPECT_LE(v.y, 5.f);
}

TEST(Polygon, SerialRoundTripAndDamage)
{
	CPolygon empty;
	VXTEST::CByteStream out0;
	out0.serial(empty);
	// One leading byte, then the vertex count in four bytes, low byte first; with a count of 0
	// nothing follows.
	EXPECT_EQ(out0.bytes(), (std::vector<uint8>{0, 0, 0, 0, 0}));

	CPolygon sq = square(3);
	VXTEST::CByteStream out;
	out.serial(sq);
	VXTEST::CByteStream in(out.bytes());
	CPolygon back;
	in.serial(back);
	EXPECT_EQ(back.Vertices, sq.Vertices);

	// The count still announces four vertices, so the read runs out of data inside the last one.
	std::vector<uint8> cut = out.bytes();
	cut.resize(cut.size() - 5);
	VXTEST::CByteStream truncated(cut);
	EXPECT_THROW(truncated.serial(back), EStream);
	std::vector<uint8> huge = out.bytes();
	// The count becomes 0x7f000004, far more than the stream holds, and the read has to end in
	// EStream.
	huge[4] = 0x7f; // count's high byte
	VXTEST::CByteStream corrupted(huge);
	EXPECT_THROW(corrupted.serial(back), EStream);
}

TEST(Polygon, BestTripletAndBasis)
{
	// The start values differ from the expected 0, 1, 2, so the checks prove that all three were
	// written.
	uint32 a = 9, b = 9, c = 9;
	square(1).getBestTriplet(a, b, c);
	EXPECT_EQ(a, 0u);
	EXPECT_EQ(b, 1u);
	EXPECT_EQ(c, 2u);
	CPolygon line;
	line.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0)};
	// Collinear points offer no usable triplet, and the output is left as it was: callers have to
	// preset the indices to notice this.
	a = b = c = 7;
	line.getBestTriplet(a, b, c);
	EXPECT_EQ(a, 7u);

	CMatrix basis;
	// Vertex 0 becomes the origin and the first edge gives I. For this counter-clockwise square K
	// points towards -z and J towards -y.
	square(1).buildBasis(basis);
	EXPECT_EQ(basis.getPos(), CVector(0, 0, 0));
	EXPECT_EQ(basis.getI(), CVector(1, 0, 0));
	EXPECT_NEAR(basis.getK().z, -0.70710678f, 1e-6f);
	EXPECT_NEAR(basis.getJ().y, -0.70710678f, 1e-6f);
	EXPECT_EQ(basis.getJ().x, 0.f);

	VXTEST::CAssertCounter asserts;
	CPolygon tooSmall;
	tooSmall.buildBasis(basis);
	EXPECT_GE(asserts.count(), 1u);
}

TEST(Polygon2D, ModelOrderAndSerial)
{
	CPolygon sq = square(2);
	CMatrix m;
	m.setPos(CVector(1, 1, 5));
	// The matrix is applied directly, not inverted: (2, 2, 0) moves to (3, 3, 5), and then z is
	// dropped.
	const CPolygon2D p(sq, m);
	EXPECT_EQ(p.Vertices[2], CVector2f(3, 3));
	const CPolygon2D t(CTriangle(CVector(1, 2, 3), CVector(4, 5, 6), CVector(7, 8, 9)), CMatrix());
	EXPECT_EQ(t.Vertices, (CPolygon2D::TVec2fVect{CVector2f(1, 2), CVector2f(4, 5), CVector2f(7, 8)}));

	// The vertex count decides first, so one vertex sorts before two whatever their coordinates.
	// Equal counts compare x, then y.
	EXPECT_TRUE(poly2({{5, 5}}) < poly2({{0, 0}, {0, 0}}));
	EXPECT_TRUE(poly2({{1, 2}}) < poly2({{1, 3}}));
	EXPECT_TRUE(poly2({{1, 3}}) < poly2({{2, 0}}));
	EXPECT_FALSE(poly2({{1, 3}}) < poly2({{1, 3}}));
	EXPECT_TRUE(poly2({{1, 3}}) == poly2({{1, 3}}));

	CVector2f lo, hi;
	// Each axis is bounded on its own: the upper corner takes x = 5 from the first vertex and y =
	// 7 from the last, and is no vertex itself.
	poly2({{5, 1}, {0, 0}, {2, 7}}).getBoundingRect(lo, hi);
	EXPECT_EQ(lo, CVector2f(0, 0));
	EXPECT_EQ(hi, CVector2f(5, 7));

	VXTEST::CByteStream out;
	CPolygon2D src = p;
	out.serial(src);
	EXPECT_EQ(out.bytes().size(), 1u + 4u + 4u * 8u);
	VXTEST::CByteStream in(out.bytes());
	CPolygon2D back;
	in.serial(back);
	EXPECT_EQ(back, p);
	std::vector<uint8> cut = out.bytes();
	cut.pop_back();
	VXTEST::CByteStream truncated(cut);
	EXPECT_THROW(truncated.serial(back), EStream);
}

TEST(Polygon2D, Orientation)
{
	// The degenerate rows fix a convention: three equal points are not counter-clockwise, while
	// the flat (0,0), (3,0), (1,0) counts as counter-clockwise.
	struct Case
	{
		CPolygon2D Poly;
		bool Ccw;
	} cases[] = {
	    {poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true},
	    {poly2({{0, 1}, {1, 1}, {1, 0}, {0, 0}}), false},
	    {poly2({{0, 0}, {0, 0}, {0, 0}}), false},
	    {poly2({{0, 0}, {3, 0}, {1, 0}}), true},
	    {poly2({{0, 0}, {2, 0}, {1, 1}}), true},
	    {poly2({{1, 1}, {2, 0}, {0, 0}}), false},
	    {poly2({{1, 0}, {2, 2}, {0, 2}}), true},
	    {poly2({{1, 0}, {0, 2}, {2, 2}}), false},
	    // The bottom run wraps from the last vertex to the first.
	    {poly2({{2, 0}, {1, 1}, {0, 0}}), true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.Poly.isCCWOriented(), c.Ccw) << c.Poly.Vertices[0].x << "," << c.Poly.Vertices[1].x;
}

TEST(Polygon2D, ConvexityIgnoresWinding)
{
	EXPECT_TRUE(poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}}).isConvex());
	EXPECT_TRUE(poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).isConvex());
	EXPECT_TRUE(poly2({{0, 0}, {4, 0}, {4, 4}, {2, 6}, {0, 4}}).isConvex());
	EXPECT_TRUE(poly2({{0, 0}, {1, 0}}).isConvex());
	// The notch at (2, 1) turns the other way from the remaining corners. The next line walks the
	// same outline backwards and must agree.
	EXPECT_FALSE(poly2({{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}}).isConvex());
	EXPECT_FALSE(poly2({{0, 4}, {4, 4}, {2, 1}, {4, 0}, {0, 0}}).isConvex());
}

TEST(Polygon2D, ConvexHull)
{
	CPolygon2D hull;
	poly2({{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}}).buildConvexHull(hull);
	// The interior point (2, 1) is dropped. The result runs counter-clockwise and begins with the
	// vertex just before the lowest one.
	EXPECT_EQ(hull.Vertices, (CPolygon2D::TVec2fVect{{0, 4}, {0, 0}, {4, 0}, {4, 4}}));
	const CPolygon2D cw = poly2({{0, 0}, {0, 1}, {1, 0}});
	// A triangle comes back in its own order, here clockwise, so a hull is not sure to be
	// counter-clockwise.
	cw.buildConvexHull(hull);
	EXPECT_EQ(hull, cw);

	// Scattered points: the hull holds the extreme ones and is convex.
	CPolygon2D cloud = poly2({{0, 0}, {10, 1}, {3, 3}, {9, 9}, {5, 2}, {1, 8}, {4, 6}, {-2, 5}});
	cloud.buildConvexHull(hull);
	// The five are (0,0), (10,1), (9,9), (1,8) and (-2,5). The point (5,2), for one, lies above
	// the bottom edge, which is at y = 0.5 there.
	EXPECT_EQ(hull.Vertices.size(), 5u);
	EXPECT_TRUE(hull.isConvex());

	VXTEST::CAssertCounter asserts;
	// The output may not be the polygon itself: the call asserts and leaves all 8 vertices in
	// place.
	cloud.buildConvexHull(cloud);
	EXPECT_EQ(cloud.Vertices.size(), 8u);
	EXPECT_GE(asserts.count(), 1u);
}

// The hull of a plane's grid of 90601 vertices, as the water export builds it.
TEST(Polygon2D, ConvexHullOfLargeGrid)
{
	const uint32 side = 301;
	CPolygon2D grid;
	for (uint32 y = 0; y < side; ++y)
		for (uint32 x = 0; x < side; ++x)
			grid.Vertices.emplace_back(float(x) * 0.1f, float(y) * 0.1f);
	CPolygon2D hull;
	grid.buildConvexHull(hull);
	// Up from the left column's second vertex to the corner, along the bottom row, up the right
	// column, then straight to the top left corner.
	ASSERT_EQ(hull.Vertices.size(), 2 * side + 1);
	// The size is 1 + 301 + 300 + 1 = 603. Points along the bottom and right sides are kept, while
	// those inside the top and left sides are skipped.
	EXPECT_EQ(hull.Vertices[0], grid.Vertices[side]);
	for (uint32 x = 0; x < side; ++x)
		EXPECT_EQ(hull.Vertices[1 + x], grid.Vertices[x]) << x;
	for (uint32 y = 1; y < side; ++y)
		EXPECT_EQ(hull.Vertices[side + y], grid.Vertices[side * y + side - 1]) << y;
	EXPECT_EQ(hull.Vertices.back(), grid.Vertices[side * (side - 1)]);
	EXPECT_TRUE(hull.isConvex());
}

// A vertex repeated is one point of the hull; clouds of collinear points wrap as they did.
TEST(Polygon2D, ConvexHullOfDegenerateClouds)
{
	struct Case
	{
		const char* What;
		CPolygon2D Cloud;
		CPolygon2D::TVec2fVect Hull;
	};
	// Direction and dropped points are fixed too: the third hull runs clockwise and omits (3, 0),
	// and the last keeps all five points of the line, ending at (2, 0).
	const Case cases[] = {
	    {"lowest repeated", poly2({{0, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}}), {{0, 4}, {0, 0}, {4, 0}, {4, 4}}},
	    {"a corner repeated", poly2({{0, 0}, {4, 4}, {4, 0}, {4, 4}, {0, 4}}), {{0, 4}, {0, 0}, {4, 0}, {4, 4}}},
	    {"lowest in the middle of the bottom",
	     poly2({{2, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {3, 0}}),
	     {{4, 0}, {2, 0}, {0, 0}, {0, 4}, {4, 4}}},
	    {"one line", poly2({{0, 0}, {1, 0}, {3, 0}, {2, 0}, {-1, 0}}), {{-1, 0}, {0, 0}, {1, 0}, {3, 0}, {2, 0}}},
	};
	for (const Case& c : cases)
	{
		CPolygon2D hull;
		c.Cloud.buildConvexHull(hull);
		EXPECT_EQ(hull.Vertices, c.Hull) << c.What;
	}
}

TEST(Polygon2D, Rasterisation)
{
	typedef CPolygon2D::TRowBorders TRows;
	typedef std::pair<sint32, sint32> R;
	struct Case
	{
		// Rows hold inclusive x ranges, the first row's y being given apart. A pair whose first
		// value exceeds its second, such as R(1, 0), is an empty row.
		const char* Name;
		CPolygon2D Poly;
		sint32 BordersMin;
		// Whole x values inside the polygon at each whole y, without the topmost y: the triangle
		// spans 1 to 3 at y = 1, and its tip at y = 2 gets no row.
		TRows Borders;
		sint32 OuterMin;
		// Unit cells the polygon touches: the square from 0.5 to 2.5 reaches cells 0 to 2 in rows
		// 0 to 2.
		TRows Outer;
		sint32 InnerMin;
		// Unit cells wholly inside: at y = 1 the triangle has narrowed to x from 1 to 3, so its
		// row 0 holds cells 1 and 2.
		TRows Inner;
	};
	const Case cases[] = {
	    {"unit square", poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 0, {R(0, 1)}, 0, {R(0, 1), R(1, 0)}, 0, {R(0, 0)}},
	    {"offset square",
	     poly2({{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f}, {0.5f, 2.5f}}),
	     1,
	     {R(1, 2), R(1, 2)},
	     0,
	     {R(0, 2), R(0, 2), R(0, 2)},
	     0,
	     {R(1, 0), R(1, 1), R(1, 0)}},
	    {"offset square reversed",
	     poly2({{0.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 0.5f}, {0.5f, 0.5f}}),
	     1,
	     {R(1, 2), R(1, 2)},
	     0,
	     {R(0, 2), R(0, 2), R(0, 2)},
	     0,
	     {R(1, 0), R(1, 1), R(1, 0)}},
	    {"triangle",
	     poly2({{0, 0}, {4, 0}, {2, 2}}),
	     0,
	     {R(0, 4), R(1, 3)},
	     0,
	     {R(0, 4), R(1, 3), R(4, 0)},
	     0,
	     {R(1, 2), R(2, 1)}},
	    {"triangle reversed",
	     poly2({{2, 2}, {4, 0}, {0, 0}}),
	     0,
	     {R(0, 4), R(1, 3)},
	     0,
	     {R(0, 4), R(1, 3), R(4, 0)},
	     0,
	     {R(1, 2), R(2, 1)}},
	};
	for (const Case& c : cases)
	{
		// Seven stale rows and a wrong first row go in, so a call that only adds to them or skips
		// one fails.
		TRows rows(7, R(9, 9));
		sint32 minRow = 99;
		c.Poly.computeBorders(rows, minRow);
		EXPECT_EQ(minRow, c.BordersMin) << c.Name;
		EXPECT_EQ(rows, c.Borders) << c.Name;
		c.Poly.computeOuterBorders(rows, minRow);
		EXPECT_EQ(minRow, c.OuterMin) << c.Name;
		EXPECT_EQ(rows, c.Outer) << c.Name;
		c.Poly.computeInnerBorders(rows, minRow);
		EXPECT_EQ(minRow, c.InnerMin) << c.Name;
		EXPECT_EQ(rows, c.Inner) << c.Name;
	}

	TRows rows;
	sint32 minRow = 0;
	// Negative coordinates round down, not towards zero: -1.5 falls in cell -2 and -0.5 in cell
	// -1.
	poly2({{-1.5f, 0}, {-0.5f, 0}, {-1, 1}}).computeOuterBorders(rows, minRow);
	EXPECT_EQ(minRow, 0);
	EXPECT_EQ(rows, (TRows{R(-2, -1), R(0, -2)}));

	const CPolygon2D flat = poly2({{0.5f, 3.5f}, {4.5f, 3.5f}, {2, 3.5f}});
	// No whole y lies on a line at 3.5, so there are no rows and the first row is 3.5 rounded up.
	// The outer borders still find row 3, cells 0 to 4.
	flat.computeBorders(rows, minRow);
	EXPECT_TRUE(rows.empty());
	EXPECT_EQ(minRow, 4);
	flat.computeInnerBorders(rows, minRow);
	EXPECT_EQ(minRow, -1);
	EXPECT_TRUE(rows.empty());
	flat.computeOuterBorders(rows, minRow);
	EXPECT_EQ(minRow, 3);
	EXPECT_EQ(rows, (TRows{R(0, 4)}));

	const CPolygon2D none;
	rows.assign(3, R(1, 1));
	minRow = 5;
	// Without vertices computeBorders clears the rows but keeps the caller's first row, while the
	// outer and inner versions set it to -1.
	none.computeBorders(rows, minRow);
	EXPECT_TRUE(rows.empty());
	EXPECT_EQ(minRow, 5);
	none.computeOuterBorders(rows, minRow);
	EXPECT_EQ(minRow, -1);
	none.computeInnerBorders(rows, minRow);
	EXPECT_EQ(minRow, -1);
	EXPECT_TRUE(rows.empty());
}

TEST(Polygon2D, RasterisationRefusesCoordinatesOutOfRange)
{
	VXTEST::CAssertCounter asserts;
	const CPolygon2D huge = poly2({{0, 0}, {1e9f, 0}, {0, 1e9f}});
	CPolygon2D::TRowBorders rows;
	sint32 minRow = 3;
	huge.computeOuterBorders(rows, minRow);
	EXPECT_TRUE(rows.empty());
	EXPECT_EQ(minRow, -1);
	huge.computeInnerBorders(rows, minRow);
	EXPECT_TRUE(rows.empty());
	// Comparisons with NaN are false, so a check that only looks for values beyond the limits
	// would let this vertex through.
	const CPolygon2D nan = poly2({{0, 0}, {1, 0}, {0, std::nanf("")}});
	nan.computeBorders(rows, minRow);
	EXPECT_TRUE(rows.empty());
	EXPECT_GE(asserts.count(), 3u);
	asserts = VXTEST::CAssertCounter();
	// The accepted range is half open: -32000 and 31999 pass, 32000 does not.
	poly2({{31999, -32000}}).checkValidBorders();
	EXPECT_EQ(asserts.count(), 0u);
	poly2({{32000, 0}}).checkValidBorders();
	EXPECT_EQ(asserts.count(), 1u);
}
