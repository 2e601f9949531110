#include <gtest/gtest.h>

#include "vyx/misc/plane.h"

using namespace VXMISC;

namespace
{
const CPlane XEqualsOne(1, 0, 0, -1);
}

TEST(PlaneClip, BackPolygonCases)
{
	// The square cut by x = 1 keeps its left half, starting at the first vertex.
	const CVector square[4] = {CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 2, 0), CVector(0, 2, 0)};
	CVector out[5];
	ASSERT_EQ(XEqualsOne.clipPolygonBack(square, out, 4), 4);
	EXPECT_EQ(out[0], CVector(0, 0, 0));
	EXPECT_EQ(out[1], CVector(1, 0, 0));
	EXPECT_EQ(out[2], CVector(1, 2, 0));
	EXPECT_EQ(out[3], CVector(0, 2, 0));

	// Entirely behind: unchanged; in front or on the plane: nothing; two points: nothing.
	const CVector behind[3] = {CVector(0, 0, 0), CVector(0.5f, 0, 0), CVector(0, 1, 0)};
	ASSERT_EQ(XEqualsOne.clipPolygonBack(behind, out, 3), 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(out[i], behind[i]);
	const CVector onOrFront[3] = {CVector(1, 0, 0), CVector(2, 0, 0), CVector(1, 1, 0)};
	EXPECT_EQ(XEqualsOne.clipPolygonBack(onOrFront, out, 3), 0);
	EXPECT_EQ(XEqualsOne.clipPolygonBack(behind, out, 2), 0);

	// A vertex on the plane is replaced by the crossings of its two edges.
	const CVector touching[3] = {CVector(1, 0, 0), CVector(0, 0, 0), CVector(0, 1, 0)};
	ASSERT_EQ(XEqualsOne.clipPolygonBack(touching, out, 3), 4);
	EXPECT_NEAR(out[0].x, 1.f, 1e-6f);
	EXPECT_NEAR(out[0].y, 0.f, 1e-6f);
	EXPECT_EQ(out[1], CVector(1, 0, 0));
	EXPECT_EQ(out[2], CVector(0, 0, 0));
	EXPECT_EQ(out[3], CVector(0, 1, 0));
}

TEST(PlaneClip, FrontPolygonIsTheMirror)
{
	const CVector square[4] = {CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 2, 0), CVector(0, 2, 0)};
	CVector out[5];
	ASSERT_EQ(XEqualsOne.clipPolygonFront(square, out, 4), 4);
	EXPECT_EQ(out[0], CVector(1, 0, 0));
	EXPECT_EQ(out[1], CVector(2, 0, 0));
	EXPECT_EQ(out[2], CVector(2, 2, 0));
	EXPECT_EQ(out[3], CVector(1, 2, 0));
	EXPECT_EQ((-XEqualsOne).clipPolygonFront(square, out, 4), 4);
	EXPECT_EQ(out[1], CVector(1, 0, 0));
}

TEST(PlaneClip, TextureCoordinatesMoveOffAVertexOnThePlane)
{
	const CVector tri[3] = {CVector(1, 0, 0), CVector(0, 0, 0), CVector(0, 1, 0)};
	const CUV uv[3] = {CUV(1, 0), CUV(0, 0), CUV(0, 1)};
	CVector out[4];
	CUV outUV[4];
	ASSERT_EQ(XEqualsOne.clipPolygonBack(tri, uv, out, outUV, 3), 4);
	// The edge V0-V1 starts on the plane: the crossing is 1e-5 of the way towards V1.
	EXPECT_FLOAT_EQ(out[1].x, 1.f - 0.00001f);
	EXPECT_FLOAT_EQ(outUV[1].u, 1.f - 0.00001f);
	EXPECT_EQ(out[2], tri[1]);
	EXPECT_EQ(outUV[3], uv[2]);
}

TEST(PlaneClip, SegmentsAndIntersection)
{
	CVector p0(2, 5, 0), p1(0, 5, 0);
	EXPECT_TRUE(XEqualsOne.clipSegmentBack(p0, p1));
	EXPECT_EQ(p0, CVector(1, 5, 0));
	EXPECT_EQ(p1, CVector(0, 5, 0));

	// A point on the plane is outside for the back clip, inside for the front clip.
	CVector a(1, 0, 0), b(3, 0, 0);
	EXPECT_FALSE(XEqualsOne.clipSegmentBack(a, b));
	EXPECT_TRUE(XEqualsOne.clipSegmentFront(a, b));
	EXPECT_EQ(a, CVector(1, 0, 0));
	CVector c(0, 0, 0), d(3, 0, 0);
	EXPECT_TRUE(XEqualsOne.clipSegmentFront(c, d));
	EXPECT_EQ(c, CVector(1, 0, 0));
	EXPECT_EQ(d, CVector(3, 0, 0));

	EXPECT_EQ(XEqualsOne.intersect(CVector(0, 0, 0), CVector(0, 4, 0)), CVector(0, 0, 0));
	EXPECT_EQ(XEqualsOne.intersect(CVector(1, 2, 0), CVector(5, 2, 0)), CVector(1, 2, 0));
}

TEST(PlaneMake, FromNormalAndPoints)
{
	CPlane p;
	p.makeFromPoints(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0));
	EXPECT_EQ(p, CPlane(0, 0, 1, -0.f));
	p.makeFromPoints(CVector(0, 0, 2), CVector(1, 0, 2), CVector(0, 1, 2));
	EXPECT_EQ(p.c, 1.f);
	EXPECT_EQ(p * CVector(1, 0, 2), 0.f);
	p.make(CVector(0, 0, 0), CVector(4, 5, 6));
	EXPECT_EQ(p * CVector(7, 8, 9), 0.f);
	p.make(CVector(0, 3, 0), CVector(0, 2, 0));
	EXPECT_EQ(p, CPlane(0, 1, 0, -2));
	p.invert();
	EXPECT_EQ(p, CPlane(0, -1, 0, 2));
}
