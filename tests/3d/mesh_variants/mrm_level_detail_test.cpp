/*
 * Checks how a distance becomes a level of detail between 0 and 1, and how that level relates to a
 * face count in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vyx/3d/mrm_level_detail.h"

using namespace VX3D;

namespace
{

CMRMLevelDetail curve(float finest, float middle, float coarsest, VXMISC::uint32 minFaces, VXMISC::uint32 maxFaces)
{
	CMRMLevelDetail d;
	d.DistanceFinest = finest;
	d.DistanceMiddle = middle;
	d.DistanceCoarsest = coarsest;
	d.MinFaceCount = minFaces;
	d.MaxFaceCount = maxFaces;
	// Must come after the distances are set, since the range and the exponent are derived from
	// them.
	d.compileDistanceSetup();
	return d;
}

} // namespace

TEST(MRMLevelDetail, CurvePassesOneHalfAtTheMiddleDistance)
{
	const CMRMLevelDetail d = curve(10, 20, 40, 100, 1000);
	EXPECT_FLOAT_EQ(d.InvDistanceRange, 1.f / 30.f);
	// At distance 20 the share of the range still ahead is (40 - 20) / 30 = 2/3, and 2/3 raised to
	// this exponent, about 1.71, gives the wanted 0.5.
	EXPECT_NEAR(d.DistanceExponent, std::log(0.5) / std::log(2.0 / 3.0), 1e-5);
	const struct
	{
		float dist;
		float level;
	} cases[] = {{0, 1}, {10, 1}, {20, 0.5f}, {40, 0}, {1000, 0}};
	for (const auto& c : cases)
		EXPECT_NEAR(d.getLevelDetailFromDist(c.dist), c.level, 1e-6) << c.dist;
	const float mid = d.getLevelDetailFromDist(30);
	EXPECT_GT(mid, 0.f);
	EXPECT_LT(mid, 0.5f);
}

TEST(MRMLevelDetail, FaceCountsAndTheirLevels)
{
	const CMRMLevelDetail d = curve(10, 20, 40, 100, 1000);
	EXPECT_FLOAT_EQ(d.getNumTriangles(0), 1045.f);
	EXPECT_FLOAT_EQ(d.getNumTriangles(40), 100.f);
	EXPECT_FLOAT_EQ(d.getLevelDetailFromPolyCount(100), 0.f);
	EXPECT_FLOAT_EQ(d.getLevelDetailFromPolyCount(1045), 1.f);
	EXPECT_NEAR(d.getLevelDetailFromPolyCount(d.getNumTriangles(20)), 0.5f, 1e-5);
	// No range of faces: always the finest.
	EXPECT_FLOAT_EQ(curve(10, 20, 40, 50, 50).getLevelDetailFromPolyCount(0), 1.f);
}
