#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/misc/polygon.h"

using namespace VXMISC;

namespace
{
CPolygon2D poly2(std::initializer_list<CVector2f> v)
{
	CPolygon2D p;
	p.Vertices = v;
	return p;
}

CPolygon2D box(float x0, float y0, float x1, float y1)
{
	return poly2({CVector2f(x0, y0), CVector2f(x1, y0), CVector2f(x1, y1), CVector2f(x0, y1)});
}
} // namespace

TEST(Polygon2DQueries, SegmentsAndLineEquation)
{
	CPolygon2D tri = poly2({CVector2f(0, 0), CVector2f(1, 0), CVector2f(0, 1)});
	EXPECT_EQ(&tri.getSegRef0(2), &tri.Vertices[2]);
	EXPECT_EQ(&tri.getSegRef1(2), &tri.Vertices[0]);
	EXPECT_EQ(&tri.getSegRef1(0), &tri.Vertices[1]);
	float a, b, c;
	tri.getLineEquation(0, a, b, c);
	EXPECT_EQ(a, 0.f);
	EXPECT_EQ(b, 1.f);
	EXPECT_EQ(c, 0.f);
	EXPECT_GT(a * 0.5f + b * 0.2f + c, 0.f);
	EXPECT_FLOAT_EQ(tri.sumLineEquation(a, b, c), 1.f);

	VXTEST::CAssertCounter asserts;
	tri.getLineEquation(3, a, b, c);
	EXPECT_EQ(a, 0.f);
	EXPECT_EQ(asserts.count(), 1u);
	CPolygon2D empty;
	(void)empty.getSegRef1(0);
	EXPECT_EQ(asserts.count(), 2u);
}

TEST(Polygon2DQueries, LongestSegment)
{
	uint32 index = 77;
	EXPECT_FALSE(poly2({CVector2f(0, 0), CVector2f(0, 0), CVector2f(0, 0)}).getNonNullSeg(index));
	EXPECT_EQ(index, 77u);
	ASSERT_TRUE(poly2({CVector2f(0, 0), CVector2f(3, 0), CVector2f(0, 4)}).getNonNullSeg(index));
	EXPECT_EQ(index, 1u);
	ASSERT_TRUE(box(0, 0, 1, 1).getNonNullSeg(index));
	EXPECT_EQ(index, 0u);
	ASSERT_TRUE(poly2({CVector2f(0, 0), CVector2f(0, 0), CVector2f(5, 0)}).getNonNullSeg(index));
	EXPECT_EQ(index, 1u); // closing segment ties, lower index wins
	ASSERT_TRUE(poly2({CVector2f(0, 0), CVector2f(1, 0), CVector2f(5, 0)}).getNonNullSeg(index));
	EXPECT_EQ(index, 2u); // closing segment strictly longer
}

TEST(Polygon2DQueries, ContainsConvex)
{
	const CPolygon2D ccw = box(0, 0, 1, 1);
	const CPolygon2D cw = poly2({CVector2f(0, 1), CVector2f(1, 1), CVector2f(1, 0), CVector2f(0, 0)});
	struct Case
	{
		CVector2f p;
		bool inside;
	} cases[] = {
	    {CVector2f(0.5f, 0.5f), true}, {CVector2f(1, 0.5f), true},      {CVector2f(1.5f, 0.5f), false},
	    {CVector2f(0, 0), true},       {CVector2f(-1, 0), false}, // on the first edge's line, outside
	    {CVector2f(3, 0), false},      {CVector2f(0.5f, -0.1f), false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(ccw.contains(c.p, true), c.inside) << c.p.x << "," << c.p.y;
		EXPECT_EQ(cw.contains(c.p, true), c.inside) << c.p.x << "," << c.p.y;
	}
	// Null first segments are skipped; a single point contains only itself.
	EXPECT_TRUE(
	    poly2({CVector2f(0, 0), CVector2f(0, 0), CVector2f(1, 0), CVector2f(1, 1)}).contains(CVector2f(0.7f, 0.2f)));
	const CPolygon2D point = poly2({CVector2f(2, 3), CVector2f(2, 3)});
	EXPECT_TRUE(point.contains(CVector2f(2, 3)));
	EXPECT_FALSE(point.contains(CVector2f(2, 3.5f)));
	EXPECT_FALSE(CPolygon2D().contains(CVector2f(0, 0)));
}

TEST(Polygon2DQueries, ContainsEvenOdd)
{
	const CPolygon2D sq = box(0, 0, 2, 2);
	struct Case
	{
		CVector2f p;
		bool inside;
	} cases[] = {
	    {CVector2f(1, 1), true},  {CVector2f(1, 0), true},  {CVector2f(2, 1), true},      {CVector2f(1, 2), true},
	    {CVector2f(3, 1), false}, {CVector2f(3, 2), false}, {CVector2f(-0.5f, 1), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(sq.contains(c.p, false), c.inside) << c.p.x << "," << c.p.y;

	// A U shape: the gap between the arms is outside, the arms inside. A point on the left edge
	// of the right arm ends the gap's interval before it starts the arm's: the first interval
	// decides, so it is outside.
	const CPolygon2D u = poly2({CVector2f(0, 0), CVector2f(3, 0), CVector2f(3, 3), CVector2f(2, 3), CVector2f(2, 1),
	                            CVector2f(1, 1), CVector2f(1, 3), CVector2f(0, 3)});
	EXPECT_TRUE(u.contains(CVector2f(0.5f, 2), false));
	EXPECT_FALSE(u.contains(CVector2f(1.5f, 2), false));
	EXPECT_TRUE(u.contains(CVector2f(2.5f, 2), false));
	EXPECT_FALSE(u.contains(CVector2f(2, 2), false));
	EXPECT_TRUE(u.contains(CVector2f(1, 2), false)); // the right end of the first interval
	EXPECT_TRUE(u.contains(CVector2f(1.5f, 0.5f), false));
	EXPECT_FALSE(CPolygon2D().contains(CVector2f(0, 0), false));
}

TEST(Polygon2DQueries, Intersect)
{
	const CPolygon2D a = box(0, 0, 1, 1);
	EXPECT_FALSE(a.intersect(box(1, 0, 2, 1)));            // shared edge only
	EXPECT_TRUE(a.intersect(box(0.5f, 0.5f, 1.5f, 1.5f))); // overlapping
	EXPECT_TRUE(a.intersect(box(-1, -1, 2, 2)));           // inside the other
	EXPECT_FALSE(a.intersect(box(3, 3, 4, 4)));
	// A one-point polygon lying inside the other.
	const CPolygon2D point = poly2({CVector2f(0.5f, 0.5f)});
	EXPECT_TRUE(point.intersect(a));
	EXPECT_TRUE(a.intersect(point));
	EXPECT_FALSE(poly2({CVector2f(5, 5)}).intersect(a));

	// Separated only by an edge of the other polygon: the diagonal edge of the triangle.
	const CPolygon2D tri = poly2({CVector2f(2, 0), CVector2f(2, 2), CVector2f(0, 2)});
	const CPolygon2D small = box(0, 0, 0.9f, 0.9f);
	EXPECT_FALSE(small.intersect(tri));
	EXPECT_FALSE(tri.intersect(small));
	EXPECT_TRUE(box(0, 0, 1.2f, 1.2f).intersect(tri));

	VXTEST::CAssertCounter asserts;
	EXPECT_FALSE(a.intersect(CPolygon2D()));
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(Polygon2DQueries, SelfIntersect)
{
	EXPECT_TRUE(poly2({CVector2f(0, 0), CVector2f(1, 1), CVector2f(1, 0), CVector2f(0, 1)}).selfIntersect());
	EXPECT_FALSE(box(0, 0, 1, 1).selfIntersect());
	EXPECT_FALSE(poly2({CVector2f(0, 0), CVector2f(1, 1)}).selfIntersect());
	// An edge ending exactly on another edge is not a crossing.
	EXPECT_FALSE(poly2({CVector2f(0, 0), CVector2f(4, 0), CVector2f(4, 2), CVector2f(2, 0.0f), CVector2f(0, 2)})
	                 .selfIntersect());
	// Collinear overlapping edges do not count either.
	EXPECT_FALSE(poly2({CVector2f(0, 0), CVector2f(2, 0), CVector2f(1, 0), CVector2f(3, 0)}).selfIntersect());
	// A crossing between edges far apart in the list.
	EXPECT_TRUE(
	    poly2({CVector2f(0, 0), CVector2f(4, 0), CVector2f(4, 4), CVector2f(2, -1), CVector2f(0, 4)}).selfIntersect());
}
