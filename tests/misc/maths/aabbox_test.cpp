/*
 * Checks boxes, boxes with cached radii, spheres and triangles against values that can be worked
 * out by hand, with many cases placed exactly on a boundary to fix whether touching counts. The
 * tests are independent, and three of them start from the same box reaching from -1 to 1 on each
 * axis. Serialisation is checked by writing to a byte stream and reading its bytes back, whole,
 * cut and altered. The last test instead compares two ways of computing the same corners, bit for
 * bit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "maths_test_stream.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/vector_lanes.h"

using namespace VXMISC;

namespace
{
CAABBox unitBox()
{
	CAABBox b;
	b.setCenter(CVector(0, 0, 0));
	b.setHalfSize(CVector(1, 1, 1));
	return b;
}
} // namespace

TEST(AABBox, ExtendIncludeIntersect)
{
	CAABBox b;
	// A new box is the single point at the origin, and extending keeps that point: x then runs
	// from 0 to 2, giving centre 1 and half size 1.
	b.extend(CVector(2, 0, 0));
	EXPECT_EQ(b.getCenter(), CVector(1, 0, 0));
	EXPECT_EQ(b.getHalfSize(), CVector(1, 0, 0));

	const CAABBox u = unitBox();
	EXPECT_TRUE(u.include(CVector(1, 0.5f, -1)));
	EXPECT_FALSE(u.include(CVector(1.01f, 0, 0)));
	CAABBox touching;
	// The boxes share only the x = 1 face, which counts as intersecting; the later gap of 0.5 does
	// not.
	touching.setMinMax(CVector(1, -1, -1), CVector(3, 1, 1));
	EXPECT_TRUE(u.intersect(touching));
	touching.setMinMax(CVector(1.5f, -1, -1), CVector(3, 1, 1));
	EXPECT_FALSE(u.intersect(touching));

	CAABBox inner;
	inner.setMinMax(CVector(-1, 0, 0), CVector(1, 1, 1));
	EXPECT_TRUE(u.include(inner));
	EXPECT_FALSE(inner.include(u));

	// The sphere test is coarse: a sphere near a corner counts although it does not touch.
	EXPECT_TRUE(u.intersect(CBSphere(CVector(1.9f, 1.9f, 0), 1)));
	// The gap to the x = 1 face is 1.1, more than the radius. In the case above the gap is 0.9 on
	// both x and y, within the radius, though the nearest edge is about 1.27 away.
	EXPECT_FALSE(u.intersect(CBSphere(CVector(2.1f, 0, 0), 1)));
}

TEST(AABBox, SegmentsAndTriangles)
{
	const CAABBox u = unitBox();
	// Outside the box, crossing the extension of the x = 1 face: another plane rejects it.
	EXPECT_FALSE(u.intersect(CVector(0.5f, 3, 0), CVector(3, 0.5f, 5)));
	EXPECT_FALSE(u.intersect(CVector(2, 2, 0), CVector(2, -2, 0)));
	EXPECT_TRUE(u.intersect(CVector(-5, 0, 0), CVector(5, 0, 0)));

	CVector a(-5, 0, 0), b(5, 0, 0);
	// Both ends are clipped in place; a segment that misses the box, as the next one does, keeps
	// its start as given.
	EXPECT_TRUE(u.clipSegment(a, b));
	EXPECT_EQ(a, CVector(-1, 0, 0));
	EXPECT_EQ(b, CVector(1, 0, 0));
	CVector c(2, 2, 0), d(2, -2, 0);
	EXPECT_FALSE(u.clipSegment(c, d));
	EXPECT_EQ(c, CVector(2, 2, 0));

	// A large triangle through the box without a corner inside it.
	EXPECT_TRUE(u.intersect(CVector(-10, -10, 0), CVector(10, -10, 0), CVector(0, 10, 0)));
	EXPECT_FALSE(u.intersect(CVector(5, 5, 5), CVector(6, 5, 5), CVector(5, 6, 5)));
}

TEST(AABBox, PlanesUnionIntersectionTransform)
{
	const CAABBox u = unitBox();
	CPlane planes[6];
	u.makePlanes(planes);
	// Normals point outwards: this plane is -x - 1, zero on the x = -1 face and negative inside,
	// so the box's centre lies behind all six.
	EXPECT_EQ(planes[0], CPlane(-1, 0, 0, -1));
	EXPECT_EQ(planes[5], CPlane(0, 0, 1, -1));
	for (const CPlane& p : planes)
		EXPECT_LT(p * CVector(0, 0, 0), 0.f);

	// True when some part of the box is strictly in front. Here x + 0.5 reaches 1.5; with -1 it
	// reaches only 0, and touching is not enough. The back test mirrors this with the lowest
	// value.
	EXPECT_TRUE(u.clipFront(CPlane(1, 0, 0, 0.5f)));
	EXPECT_FALSE(u.clipFront(CPlane(1, 0, 0, -1)));
	EXPECT_TRUE(u.clipBack(CPlane(1, 0, 0, 0.5f)));
	EXPECT_FALSE(u.clipBack(CPlane(1, 0, 0, 1)));

	CAABBox far;
	far.setMinMax(CVector(3, 3, 3), CVector(4, 4, 4));
	const CAABBox uni = CAABBox::computeAABBoxUnion(u, far);
	EXPECT_EQ(uni.getMin(), CVector(-1, -1, -1));
	EXPECT_EQ(uni.getMax(), CVector(4, 4, 4));
	CAABBox inter;
	inter.computeIntersection(u, far);
	// Boxes that do not meet give a negative half size: x would run from 3 down to 1, so its half
	// is -1.
	EXPECT_LT(inter.getHalfSize().x, 0.f);

	CMatrix m;
	m.setPos(CVector(10, 0, 0));
	m.rotateZ(float(M_PI / 4));
	const CAABBox t = CAABBox::transformAABBox(m, u);
	EXPECT_NEAR(t.getCenter().x, 10.f, 1e-5f);
	// Turned by 45 degrees, the unit half sides add up along x as cos + sin, about 1.414.
	EXPECT_NEAR(t.getHalfSize().x, std::sqrt(2.f), 1e-5f);
}

TEST(AABBoxExt, RadiiAndQuickPlaneTests)
{
	CAABBox box;
	box.setHalfSize(CVector(1, -2, 2));
	CAABBoxExt ext(box);
	// The outer radius is the length of the half size, sqrt(1 + 4 + 4) = 3; the inner one is the
	// smallest side taken without its sign, so -2 does not win over 1.
	EXPECT_EQ(ext.RadiusMax, 3.f);
	EXPECT_EQ(ext.RadiusMin, 1.f);
	const CPlane px(1, 0, 0, 0);
	ext.setCenter(CVector(-4, 0, 0)); // distance -(RadiusMax + 1)
	EXPECT_FALSE(ext.clipFront(px));
	ext.setCenter(CVector(0, 0, 0));
	EXPECT_TRUE(ext.clipFront(px));
	EXPECT_TRUE(ext.clipBack(px));
	// Between the radii: the exact corner test decides.
	ext.setCenter(CVector(-1.5f, 0, 0));
	// The centre is 1.5 behind the plane, between radii 1 and 3. The box reaches only x = -0.5, so
	// nothing is in front.
	EXPECT_FALSE(ext.clipFront(px));
	EXPECT_TRUE(ext.clipBack(px));
}

TEST(AABBoxExt, SerialIsTheBoxBytesAndRecomputesRadii)
{
	CAABBox box;
	box.setCenter(CVector(1, 2, 3));
	box.setHalfSize(CVector(4, 0.5f, 6));
	CAABBoxExt ext(box);
	VXTEST::CByteStream boxOut, extOut;
	boxOut.serial(box);
	extOut.serial(ext);
	EXPECT_EQ(boxOut.bytes(), extOut.bytes());
	// One leading byte, then six four-byte floats for centre and half size. The radii are not
	// stored, so reading has to derive them again.
	EXPECT_EQ(boxOut.bytes().size(), 1u + 24u);

	VXTEST::CByteStream in(extOut.bytes());
	CAABBoxExt back;
	in.serial(back);
	EXPECT_EQ(back.Center, box.Center);
	EXPECT_EQ(back.HalfSize, box.HalfSize);
	EXPECT_EQ(back.RadiusMin, 0.5f);
	EXPECT_EQ(back.RadiusMax, ext.RadiusMax);

	std::vector<uint8> cut = extOut.bytes();
	cut.resize(cut.size() - 2);
	VXTEST::CByteStream truncated(cut);
	EXPECT_THROW(truncated.serial(back), EStream);
	std::vector<uint8> newer = extOut.bytes();
	// Another value in the leading byte must be refused, not read as box data.
	newer[0] = 7;
	VXTEST::CByteStream corrupted(newer);
	EXPECT_THROW(corrupted.serial(back), EStream);
}

TEST(BSphere, IncludeIntersectUnionTransform)
{
	const CBSphere s(CVector(0, 0, 0), 2);
	EXPECT_TRUE(s.include(CVector(2, 0, 0)));
	EXPECT_TRUE(s.include(CBSphere(CVector(1, 0, 0), 1)));
	// A smaller sphere touching from within is included, as above, but one of equal radius is not,
	// even the sphere itself.
	EXPECT_FALSE(s.include(CBSphere(CVector(0, 0, 0), 2)));
	EXPECT_TRUE(s.intersect(CBSphere(CVector(3, 0, 0), 1)));
	EXPECT_FALSE(s.intersect(CBSphere(CVector(3.1f, 0, 0), 1)));
	EXPECT_TRUE(s.clipFront(CPlane(1, 0, 0, 2)));
	EXPECT_FALSE(s.clipFront(CPlane(1, 0, 0, -2.5f)));
	EXPECT_TRUE(s.clipBack(CPlane(1, 0, 0, -2.5f)));
	EXPECT_FALSE(s.clipBack(CPlane(1, 0, 0, 2.5f)));

	CBSphere u;
	// Together the spheres span x from -1 to 5, hence centre 2 and radius 3. The unions below
	// cover coinciding centres and a sphere wholly inside the other, where the larger one must
	// come back unchanged.
	u.setUnion(CBSphere(CVector(0, 0, 0), 1), CBSphere(CVector(4, 0, 0), 1));
	EXPECT_EQ(u.Center, CVector(2, 0, 0));
	EXPECT_EQ(u.Radius, 3.f);
	u.setUnion(s, s);
	EXPECT_EQ(u.Center, s.Center);
	EXPECT_EQ(u.Radius, s.Radius);
	u.setUnion(CBSphere(CVector(0.5f, 0, 0), 0.5f), s);
	EXPECT_EQ(u.Radius, 2.f);

	CMatrix m;
	m.setPos(CVector(1, 0, 0));
	CBSphere out;
	s.applyTransform(m, out);
	EXPECT_EQ(out.Center, CVector(1, 0, 0));
	EXPECT_EQ(out.Radius, 2.f);
	m.setScale(3.f);
	s.applyTransform(m, out);
	EXPECT_EQ(out.Radius, 6.f);
	// An uneven scale takes its largest factor, so the result still encloses the stretched shape:
	// 2 * 4 = 8.
	m.setScale(CVector(1, 4, 2));
	s.applyTransform(m, out);
	EXPECT_EQ(out.Radius, 8.f);
	// A mirroring scale keeps the sphere's size: a radius is never negative.
	m.setScale(-3.f);
	s.applyTransform(m, out);
	EXPECT_EQ(out.Radius, 6.f);
	m.setScale(CVector(-1, 4, -2));
	s.applyTransform(m, out);
	EXPECT_EQ(out.Radius, 8.f);
}

TEST(Triangle, SegmentIntersectionAndGradient)
{
	const CTriangle tri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0));
	const CPlane plane(0, 0, 1, 0);
	CVector hit;
	EXPECT_TRUE(tri.intersect(CVector(1, 1, 1), CVector(1, 1, -1), hit, plane));
	EXPECT_EQ(hit, CVector(1, 1, 0));
	// This segment does cross the plane, at (5, 5, 0), but the triangle ends at x + y = 4. The
	// next one runs parallel to the plane and never meets it.
	EXPECT_FALSE(tri.intersect(CVector(5, 5, 1), CVector(5, 5, -1), hit, plane));
	EXPECT_FALSE(tri.intersect(CVector(1, 1, 1), CVector(2, 1, 1), hit, plane));
	// t = 1.00005 is within the tolerance: the hit lies slightly beyond p0.
	EXPECT_TRUE(tri.intersect(CVector(1, 1, 0.00005f), CVector(1, 1, 1), hit, plane));
	EXPECT_NEAR(hit.z, 0.f, 1e-7f);
	EXPECT_FALSE(tri.intersect(CVector(1, 1, 0.0002f), CVector(1, 1, 1), hit, plane));
	// Winding does not matter.
	const CTriangle flipped(tri.V0, tri.V2, tri.V1);
	EXPECT_TRUE(flipped.intersect(CVector(1, 1, 1), CVector(1, 1, -1), hit, plane));

	CVector grad;
	// The three numbers are values at V0, V1 and V2: a rise of 4 over the 4 units to V1 is a slope
	// of 1 along x.
	tri.computeGradient(0, 4, 0, grad);
	EXPECT_NEAR(grad.x, 1.f, 1e-6f);
	EXPECT_NEAR(grad.y, 0.f, 1e-6f);
	tri.computeGradient(0, 0, 8, grad);
	EXPECT_NEAR(grad.y, 2.f, 1e-6f);

	CTriangle moved;
	CMatrix m;
	m.setPos(CVector(0, 0, 1));
	tri.applyMatrix(m, moved);
	EXPECT_EQ(moved.V2, CVector(0, 4, 1));
}

TEST(AABBox, BoxCornersInLanesAreTheBoxesToTheBit)
{
	// Comparing bytes tells -0 from 0, which a float comparison treats as equal.
	const auto same = [](const CVector& a, const CVector& b) { return std::memcmp(&a, &b, sizeof(CVector)) == 0; };
	std::vector<CVector> points = {
	    CVector(0, 0, 0),          CVector(-0.f, 0, -0.f),        CVector(1, 2, 3),
	    CVector(1, 2, 3),          CVector(3.4e38f, -1e-38f, 7),  CVector(-3.4e38f, 1e-45f, -7),
	    CVector(0.1f, 0.2f, 0.3f), CVector(1e7f, 1e7f + 1, -1e7f)};
	// More from a fixed sequence, rounding in every place.
	uint32 seed = 12345;
	for (int i = 0; i < 60; ++i)
	{
		float f[3];
		for (float& v : f)
		{
			seed = seed * 1664525u + 1013904223u;
			// The upper 24 bits fit a float exactly and give a fraction from -0.5 to just under
			// 0.5; the low four bits scale it by 1 up to 32768, mixing magnitudes so that sums
			// round.
			v = (float(seed >> 8) / 16777216.f - 0.5f) * float(1 << (seed & 15));
		}
		points.emplace_back(f[0], f[1], f[2]);
	}
	for (size_t i = 0; i < points.size(); ++i)
		for (size_t j = 0; j < points.size(); j += 3)
			for (size_t k = 1; k < points.size(); k += 5)
			{
				CAABBox box;
				box.setCenter(points[i]);
				// The box must start as the single point i and take j before k: each extension may
				// round, so another order could differ in the last bit.
				box.setHalfSize(CVector::Zero);
				box.extend(points[j]);
				box.extend(points[k]);
				CVector lo, hi;
				boxCornersOf(points[i], points[j], points[k], lo, hi);
				ASSERT_TRUE(same(lo, box.getMin()) && same(hi, box.getMax())) << i << " " << j << " " << k;
			}
}
