/*
 * Checks a portal's stored state, crossing tests, pyramid narrowing and byte format on small
 * polygons whose results can be worked out by hand. The helpers build a unit square facing +y and
 * a six-plane pyramid, with near and far first and then four sides through the observer. A point
 * inside has a negative value against a plane, so the narrowing test judges new planes by the sign
 * at known points. The serial test writes one portal, then cuts or alters its bytes to get older,
 * newer and damaged input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_3d.h"
#include "vyx/3d/portal.h"
#include "vyx/misc/stream.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// The unit square at y = 0, its normal towards +y: it faces the points of positive y.
std::vector<CVector> square(float fourthOff = 0.f)
{
	// The first three corners fix the plane y = 0, and fourthOff lifts the last one out of it to
	// probe the planarity limit.
	return {CVector(0.f, 0.f, 0.f), CVector(0.f, 0.f, 1.f), CVector(1.f, 0.f, 1.f), CVector(1.f, fourthOff, 0.f)};
}

// A wide view pyramid from the observer along +y (s = 1) or -y (s = -1), planes facing outwards.
std::vector<CPlane> pyramid(const CVector& observer, float s = 1.f)
{
	std::vector<CPlane> planes(6);
	planes[0].make(CVector(0.f, -s, 0.f), observer + CVector(0.f, 0.1f * s, 0.f)); // near
	planes[1].make(CVector(0.f, s, 0.f), observer + CVector(0.f, 100.f * s, 0.f)); // far
	// The four sides pass through the observer at 45 degrees. With s = 1 and the observer at the
	// origin, this one keeps the points where x + y > 0.
	planes[2].make(CVector(-1.f, -s, 0.f), observer);
	planes[3].make(CVector(1.f, -s, 0.f), observer);
	planes[4].make(CVector(0.f, -s, -1.f), observer);
	planes[5].make(CVector(0.f, -s, 1.f), observer);
	return planes;
}

// Every new plane leaves the polygon's centre inside and the observer on it.
void expectEnclosing(const std::vector<CPlane>& planes, const CVector& observer, const CVector& centre)
{
	// Near and far, at 0 and 1, do not pass through the observer, so the check starts at 2.
	for (size_t i = 2; i < planes.size(); ++i)
	{
		EXPECT_LT(planes[i] * centre, 0.f) << i;
		EXPECT_NEAR(planes[i] * observer, 0.f, 1e-5) << i;
	}
}

} // namespace

TEST(Portal, Construction)
{
	CPortal portal;
	EXPECT_TRUE(portal.isOpened());
	EXPECT_EQ(portal.clusterCount(), 0);
	EXPECT_EQ(portal.getOcclusionModel(), "no occlusion");
	EXPECT_EQ(portal.getOpenOcclusionModel(), "no occlusion");
	EXPECT_EQ(portal.getOcclusionModelId(), CStringIdMapper::getGlobalMapper().map("no occlusion"));
}

TEST(Portal, Clusters)
{
	CPortal portal;
	// These addresses point to no real cluster, so attaching, reading back and clearing must work
	// without dereferencing them.
	CCluster* a = reinterpret_cast<CCluster*>(uintptr_t(0x10));
	CCluster* b = reinterpret_cast<CCluster*>(uintptr_t(0x20));
	CCluster* c = reinterpret_cast<CCluster*>(uintptr_t(0x30));
	EXPECT_TRUE(portal.attachCluster(a));
	EXPECT_TRUE(portal.attachCluster(b));
	EXPECT_FALSE(portal.attachCluster(c));
	EXPECT_EQ(portal.getCluster(0), a);
	EXPECT_EQ(portal.getCluster(1), b);
	EXPECT_EQ(portal.clusterCount(), 2);
	portal.clearClusters();
	EXPECT_EQ(portal.clusterCount(), 0);
}

TEST(Portal, PolygonPlanarity)
{
	CPortal portal;
	ASSERT_TRUE(portal.setPolygon(square(0.004f)));
	std::vector<CVector> got;
	portal.getPolygon(got);
	EXPECT_EQ(got, square(0.004f));
	// A corner 0.006 off the plane is refused where 0.004 was accepted. A refused polygon, this
	// one or the two-point one below, must leave the earlier one in place.
	EXPECT_FALSE(portal.setPolygon(square(0.006f)));
	EXPECT_FALSE(portal.setPolygon({CVector(0.f, 0.f, 0.f), CVector(1.f, 0.f, 0.f)}));
	portal.getPolygon(got);
	EXPECT_EQ(got, square(0.004f));
	EXPECT_EQ(portal.getWorldPolygon(), square(0.004f));

	CMatrix m;
	m.identity();
	// The matrix moves the world polygon only: corner 2 goes from (1, 0, 1) to (1, 5, 1), while
	// getPolygon still returns the local corner.
	m.setPos(CVector(0.f, 5.f, 0.f));
	portal.applyMatrix(m);
	EXPECT_EQ(portal.getWorldPolygon()[2], CVector(1.f, 5.f, 1.f));
	portal.getPolygon(got);
	EXPECT_EQ(got[2], CVector(1.f, 0.f, 1.f));
}

TEST(Portal, FacesAndCrossings)
{
	// Until a polygon is set, both queries answer false.
	CPortal portal;
	EXPECT_FALSE(portal.facesPoint(CVector(0.5f, -1.f, 0.5f)));
	EXPECT_FALSE(portal.crossedBySegment(CVector(0.5f, -1.f, 0.5f), CVector(0.5f, 1.f, 0.5f)));
	ASSERT_TRUE(portal.setPolygon(square()));
	EXPECT_TRUE(portal.facesPoint(CVector(0.5f, 1.f, 0.5f)));
	EXPECT_FALSE(portal.facesPoint(CVector(0.5f, -1.f, 0.5f)));

	struct Case
	{
		CVector Start, End;
		bool Crossed;
	};
	// Crossing ignores the side the segment comes from, unlike facesPoint, so the first two cases
	// run the same segment both ways.
	const Case cases[] = {
	    {CVector(0.5f, -1.f, 0.5f), CVector(0.5f, 1.f, 0.5f), true},
	    {CVector(0.5f, 1.f, 0.5f), CVector(0.5f, -1.f, 0.5f), true},
	    // Ending or starting on the plane, inside.
	    {CVector(0.5f, -1.f, 0.5f), CVector(0.5f, 0.f, 0.5f), true},
	    {CVector(0.5f, 0.f, 0.5f), CVector(0.5f, 1.f, 0.5f), true},
	    // Outside the polygon, short of the plane, parallel, on an edge's line.
	    {CVector(2.f, -1.f, 0.5f), CVector(2.f, 1.f, 0.5f), false},
	    {CVector(0.5f, -2.f, 0.5f), CVector(0.5f, -1.f, 0.5f), false},
	    {CVector(0.f, -1.f, 0.5f), CVector(1.f, -1.f, 0.5f), false},
	    {CVector(0.f, -1.f, 0.5f), CVector(0.f, 1.f, 0.5f), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(portal.crossedBySegment(c.Start, c.End), c.Crossed) << c.Start.x << " " << c.Start.y;
}

TEST(Portal, NarrowPyramid)
{
	CPortal portal;
	ASSERT_TRUE(portal.setPolygon(
	    {CVector(-1.f, 5.f, -1.f), CVector(-1.f, 5.f, 1.f), CVector(1.f, 5.f, 1.f), CVector(1.f, 5.f, -1.f)}));
	const CVector centre(0.f, 5.f, 0.f);

	// Seen from the front side and from behind: both give planes facing outwards.
	for (float side : {1.f, -1.f})
	{
		// The normal is +y, so the observer at y = 0 looks up at the portal's back and the one at
		// y = 10 looks down at its front. Both are 5 away, between near and far.
		const CVector observer(0.f, side > 0.f ? 0.f : 10.f, 0.f);
		std::vector<CPlane> planes = pyramid(observer, side);
		const std::vector<CPlane> before = planes;
		ASSERT_TRUE(portal.narrowPyramid(observer, planes)) << side;
		// Near and far stay, and the square, which lies wholly inside the pyramid, adds one plane
		// for each of its four edges: 2 + 4 = 6.
		ASSERT_EQ(planes.size(), 6u);
		EXPECT_EQ(planes[0], before[0]);
		EXPECT_EQ(planes[1], before[1]);
		expectEnclosing(planes, observer, centre);
	}

	// Clipped by the pyramid's planes from index 1: only the half x > 0 is left.
	std::vector<CPlane> narrow = pyramid(CVector(0.f, 0.f, 0.f));
	narrow[2].make(CVector(-1.f, 0.f, 0.f), CVector(0.f, 0.f, 0.f));
	ASSERT_TRUE(portal.narrowPyramid(CVector(0.f, 0.f, 0.f), narrow));
	expectEnclosing(narrow, CVector(0.f, 0.f, 0.f), CVector(0.5f, 5.f, 0.f));
	bool outside = false;
	// The point at x = -0.5 lies within the portal but in the half cut away, so at least one new
	// plane must exclude it.
	for (size_t i = 2; i < narrow.size(); ++i)
		outside |= narrow[i] * CVector(-0.5f, 5.f, 0.f) > 0.f;
	EXPECT_TRUE(outside);

	// Out of the pyramid, or closed: unchanged.
	std::vector<CPlane> away = pyramid(CVector(0.f, 0.f, 0.f));
	// This side keeps only x < -2, while the portal spans x from -1 to 1, so clipping leaves
	// nothing.
	away[3].make(CVector(1.f, 0.f, 0.f), CVector(-2.f, 0.f, 0.f));
	const std::vector<CPlane> awayBefore = away;
	EXPECT_FALSE(portal.narrowPyramid(CVector(0.f, 0.f, 0.f), away));
	EXPECT_EQ(away, awayBefore);
	portal.open(false);
	std::vector<CPlane> planes = pyramid(CVector(0.f, 0.f, 0.f));
	EXPECT_FALSE(portal.narrowPyramid(CVector(0.f, 0.f, 0.f), planes));
	EXPECT_EQ(planes.size(), 6u);
}

TEST(Portal, SerialRoundTrip)
{
	CPortal portal;
	ASSERT_TRUE(portal.setPolygon(square()));
	portal.setName("door");
	// The sizes add up to 69: a version byte, a 4-byte point count, 4 points of 12 bytes, a 4-byte
	// length with the 4 letters of the name, and two zero lengths.
	std::vector<uint8> bytes = writeBytes(portal);
	// Version, 4 points, the name, then two empty model names.
	ASSERT_EQ(bytes.size(), 1u + 4u + 48u + 4u + 4u + 4u + 4u);
	EXPECT_EQ(bytes[0], 1);
	EXPECT_EQ(std::vector<uint8>(bytes.end() - 8, bytes.end()), std::vector<uint8>(8, 0));

	CPortal read;
	// Set beforehand to show that an empty stored name replaces the reader's model with the
	// default instead of leaving it.
	read.setOcclusionModel("stone");
	readBytes(read, bytes);
	EXPECT_EQ(read.getOcclusionModel(), "no occlusion");
	EXPECT_EQ(read.getOpenOcclusionModel(), "no occlusion");
	EXPECT_EQ(read.getName(), "door");
	EXPECT_EQ(read.getWorldPolygon(), square());

	portal.setOcclusionModel("stone");
	portal.setOpenOcclusionModel("");
	bytes = writeBytes(portal);
	readBytes(read, bytes);
	EXPECT_EQ(read.getOcclusionModel(), "stone");
	EXPECT_EQ(read.getOpenOcclusionModel(), "no occlusion");
	// A portal built by the setters alone must write the same bytes as the one read back, so
	// reading neither loses nor adds state.
	CPortal same;
	same.setPolygon(square());
	same.setName("door");
	same.setOcclusionModel("stone");
	EXPECT_EQ(writeBytes(read), writeBytes(same));

	// Version 0 has no models: the reader keeps its own.
	std::vector<uint8> old(bytes.begin(), bytes.begin() + 1 + 4 + 48 + 4 + 4);
	// The first 61 bytes are laid out alike in both versions, so dropping the models and changing
	// the version byte gives valid old data.
	old[0] = 0;
	CPortal fromOld;
	fromOld.setOcclusionModel("wood");
	readBytes(fromOld, old);
	EXPECT_EQ(fromOld.getOcclusionModel(), "wood");
	EXPECT_EQ(fromOld.getName(), "door");

	for (size_t size = 0; size < bytes.size(); size += 3)
	{
		CPortal cut;
		EXPECT_THROW(readBytes(cut, std::vector<uint8>(bytes.begin(), bytes.begin() + sint32(size))), EStream) << size;
	}
	std::vector<uint8> bad = bytes;
	bad[0] = 2;
	EXPECT_THROW(readBytes(read, bad), EStream);
	bad = bytes;
	// The point count fills bytes 1 to 4. With 0x7f here it asks for more points than the
	// remaining bytes can hold, and reading must throw.
	bad[4] = 0x7f;
	EXPECT_THROW(readBytes(read, bad), EStream);
}
