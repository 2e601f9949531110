/*
 * Tests how a zone packs patch descriptions into 16-bit coordinates and gives them back. Each test
 * builds a zone from patch infos or a whole description, then checks the stored patches directly
 * or extracts them again for comparison. Packing uses one bias and one scale for the zone, so
 * coordinates return only to within one packed unit, while tiles, colours and bindings return
 * exactly. Bad input is expected to raise assertions, which a counter collects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/zone.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeSquarePatchInfo;

namespace
{

// A tolerance of 0 asks for exact equality.
void expectNear(const CVector& a, const CVector& b, float tol)
{
	EXPECT_NEAR(a.x, b.x, tol);
	EXPECT_NEAR(a.y, b.y, tol);
	EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(ZoneBuild, NoPatchesGiveTheUnitBoxAndTheVertexFloor)
{
	for (uint32 numVertexMax : {0u, 7u})
	{
		CZone zone;
		zone.build(3, {}, {}, numVertexMax);
		EXPECT_EQ(zone.getZoneId(), 3);
		EXPECT_EQ(zone.getNumPatchs(), 0);
		// The last build argument is a lower bound for the vertex count, and without patches it is
		// the count itself.
		EXPECT_EQ(zone.getNumVertices(), sint32(numVertexMax));
		expectNear(zone.getZoneBB().getCenter(), CVector(), 0);
		expectNear(zone.getZoneBB().getHalfSize(), CVector(1, 1, 1), 0);
		expectNear(zone.getPatchBias(), CVector(), 0);
		// The scale is the largest half size of the box over 32760, here 1 / 32760.
		EXPECT_FLOAT_EQ(zone.getPatchScale(), 1.f / 32760.f);
	}
}

TEST(ZoneBuild, PackingTruncatesTowardZeroAndClamps)
{
	struct Case
	{
		float Value;
		sint16 Packed;
	} cases[] = {{-0.7f, 0}, {0.7f, 0}, {-1.5f, -1}, {40000.f, 32767}, {-40000.f, -32768}, {12.9f, 12}};
	for (const Case& c : cases)
	{
		CVector3s q;
		// The bias is taken off before scaling. With a scale of 1 the packed x is simply the value
		// cut toward zero, so -1.5 gives -1 and not -2.
		q.pack(CVector(c.Value, c.Value * 2 + 3, 0), CVector(0, 3, 0), 1.f);
		EXPECT_EQ(q.x, c.Packed) << c.Value;
		EXPECT_EQ(q.z, 0);
		CVector back;
		q.unpack(back, CVector(0, 3, 0), 1.f);
		// What was cut off or clamped is lost: 12.9 comes back as 12 and 40000 as 32767.
		EXPECT_EQ(back.x, float(c.Packed));
	}

	// A corner on the widest side of the box, h from its centre, packs to 32760 h / (h + 1).
	CZone zone;
	// The half side is 50 and the box gets one unit more, so a corner packs to 32760 * 50 / 51 =
	// 32117.6, cut to 32117.
	zone.build(1, {makeSquarePatchInfo(-50, -50, 100)}, {});
	EXPECT_EQ(zone.getPatch(0)->Vertices[2].x, sint16(32760.f * 50.f / 51.f));
	EXPECT_EQ(zone.getPatch(0)->Vertices[0].y, -sint16(32760.f * 50.f / 51.f));
}

TEST(ZoneBuild, ExtractGivesBackWhatWasBuilt)
{
	std::vector<CPatchInfo> infos = {makeSquarePatchInfo(0, 0, 10, 2, 4), makeSquarePatchInfo(10, 0, 10, 4, 2)};
	infos[0].Patch.Interiors[1].z = 3.3f;
	infos[0].SmoothFlags = 0x5;
	infos[0].NoiseRotation = 2;
	infos[0].setCornerSmoothFlag(3, true);
	infos[0].TessErrorSize = 1.5f;
	infos[0].BindEdges[2].NPatchs = 1;
	infos[0].BindEdges[2].ZoneId = 9;
	infos[0].BindEdges[2].Next[0] = 1;
	for (size_t i = 0; i < infos[0].TileColors.size(); ++i)
		infos[0].TileColors[i].Color = uint16(0x1000 + i);
	// The highest vertex used is 5, which makes the zone count 6 vertices even with a lower bound
	// of 0.
	infos[1].BaseVertices[0] = 3;
	infos[1].BaseVertices[1] = 2;
	infos[1].BaseVertices[2] = 5;
	infos[1].BaseVertices[3] = 4;
	infos[1].Tiles[3].Flags = 0x2000;
	// Influences of the right count are kept; of the wrong count reset, never copied partly.
	infos[0].TileLightInfluences.resize(2 * 3);
	// A patch of 2 x 4 tiles has an influence at every second tile corner, (2 / 2 + 1) * (4 / 2 +
	// 1) = 6 of them.
	for (CTileLightInfluence& tli : infos[0].TileLightInfluences)
		tli.LightIds[0] = tli.LightIds[1] = 0xFF, tli.DiffuseFactors = 0x21;
	// The 4 x 2 patch needs 6 as well, so 2 is a wrong count.
	infos[1].TileLightInfluences.resize(2);
	infos[1].TileLightInfluences[0].LightIds[0] = 0;
	std::vector<CBorderVertex> borders(1);
	borders[0].CurrentVertex = 4;
	borders[0].NeighborZoneId = 9;
	borders[0].NeighborVertex = 1;

	CZone zone;
	zone.build(7, infos, borders, 0);
	EXPECT_EQ(zone.getNumVertices(), 6);
	// This is SmoothFlags 0x5 shifted left by two; the noise rotation and the corner flag set
	// above do not show in it.
	EXPECT_EQ(zone.getPatch(0)->Flags, 0x14);
	// Packed lumels take 8 bytes a tile, while the extracted ones number 16 a tile.
	EXPECT_EQ(zone.getPatch(0)->CompressedLumels.size(), 2u * 4 * 8);
	EXPECT_TRUE(zone.isPatchRenderClipped(0) && zone.isPatchRenderClipped(1));

	std::vector<CPatchInfo> out;
	std::vector<CBorderVertex> outBorders;
	zone.extractPatchInfos(out, outBorders);
	ASSERT_EQ(out.size(), 2u);
	EXPECT_EQ(outBorders, borders);
	// Truncation loses less than one packed unit, so one unit of the zone's scale bounds the error
	// on each axis.
	const float unit = zone.getPatchScale();
	for (size_t j = 0; j < 2; ++j)
	{
		const CPatchInfo& a = infos[j];
		const CPatchInfo& b = out[j];
		for (int i = 0; i < 4; ++i)
		{
			expectNear(b.Patch.Vertices[i], a.Patch.Vertices[i], unit);
			expectNear(b.Patch.Interiors[i], a.Patch.Interiors[i], unit);
			EXPECT_EQ(b.BaseVertices[i], a.BaseVertices[i]);
			EXPECT_EQ(b.BindEdges[i], a.BindEdges[i]);
			EXPECT_EQ(b.getCornerSmoothFlag(i), a.getCornerSmoothFlag(i));
		}
		for (int i = 0; i < 8; ++i)
			expectNear(b.Patch.Tangents[i], a.Patch.Tangents[i], unit);
		EXPECT_EQ(b.OrderS, a.OrderS);
		EXPECT_EQ(b.OrderT, a.OrderT);
		EXPECT_EQ(b.Tiles, a.Tiles);
		EXPECT_EQ(b.TileColors, a.TileColors);
		EXPECT_EQ(b.SmoothFlags, a.SmoothFlags);
		EXPECT_EQ(b.NoiseRotation, a.NoiseRotation);
		EXPECT_EQ(b.TessErrorSize, a.TessErrorSize);
		EXPECT_EQ(b.Lumels.size(), size_t(a.OrderS) * a.OrderT * 16);
	}
	EXPECT_EQ(out[0].TileLightInfluences[5].DiffuseFactors, 0x21);
	ASSERT_EQ(out[1].TileLightInfluences.size(), 3u * 2);
	// All 6 entries are back at no light, including the first, whose light 0 was given.
	for (const CTileLightInfluence& tli : out[1].TileLightInfluences)
		EXPECT_TRUE(tli.LightIds[0] == 0xFF && tli.LightIds[1] == 0xFF && tli.DiffuseFactors == 0);

	// A copy holds the same stored data.
	CZone copy;
	copy.assignFrom(zone);
	std::vector<CPatchInfo> copied;
	copy.extractPatchInfos(copied, outBorders);
	EXPECT_EQ(copy.getNumVertices(), 6);
	EXPECT_EQ(copied[1].BaseVertices[2], 5);
	// Exact equality holds here because both sides are unpacked from the same stored numbers.
	EXPECT_EQ(copied[0].Patch.Interiors[1].z, out[0].Patch.Interiors[1].z);
}

TEST(ZoneBuild, LightIndicesFollowTheSortedLights)
{
	// Sorted by light group, the second light comes first.
	std::vector<CPointLightNamed> lights(2);
	// Sorting swaps the two lights, so index 0 in the influences must become 1 and index 1 must
	// become 0.
	lights[0].LightGroup = 5;
	lights[1].LightGroup = 1;
	CZoneDesc desc;
	desc.ZoneId = 2;
	desc.PointLights = lights;
	desc.Patchs = {makeSquarePatchInfo(0, 0, 10)};
	desc.Patchs[0].TileLightInfluences.resize(4);
	// Both slots start at 0xFF, the mark for no light, which the sorting must not remap.
	for (CTileLightInfluence& tli : desc.Patchs[0].TileLightInfluences)
		tli.LightIds[0] = 0xFF, tli.LightIds[1] = 0xFF;
	desc.Patchs[0].TileLightInfluences[0].LightIds[0] = 0;
	desc.Patchs[0].TileLightInfluences[0].LightIds[1] = 1;
	desc.Patchs[0].TileLightInfluences[1].LightIds[0] = 1;
	// A light that is not there becomes no light.
	desc.Patchs[0].TileLightInfluences[2].LightIds[0] = 2;

	VXTEST::CAssertCounter asserts;
	CZone zone;
	zone.build(desc);
	// Only the reference to light 2 raises an assertion, as just lights 0 and 1 exist.
	EXPECT_EQ(asserts.count(), 1u);
	const std::vector<CTileLightInfluence>& tli = zone.getPatch(0)->TileLightInfluences;
	EXPECT_EQ(tli[0].LightIds[0], 1);
	EXPECT_EQ(tli[0].LightIds[1], 0);
	EXPECT_EQ(tli[1].LightIds[0], 0);
	EXPECT_EQ(tli[2].LightIds[0], 0xFF);
	EXPECT_EQ(tli[3].LightIds[0], 0xFF);

	CZoneDesc out;
	zone.extractPatchInfos(out);
	ASSERT_EQ(out.PointLights.size(), 2u);
	// The lights come back in sorted order, which is the order the stored indices refer to.
	EXPECT_EQ(out.PointLights[0].LightGroup, 1u);
	EXPECT_EQ(out.ZoneId, 2);
}

TEST(ZoneBuild, WrongArraySizesAreKeptAfterTheirAssertion)
{
	CPatchInfo pi = makeSquarePatchInfo(0, 0, 10);
	// The patch has 2 x 2 tiles and 3 x 3 colours, so it now holds 3 tiles instead of 4 and 10
	// colours instead of 9.
	pi.Tiles.pop_back();
	pi.TileColors.push_back(CTileColor());
	// Must exist before the build, whose two assertions, one for each wrong array, it counts.
	VXTEST::CAssertCounter asserts;
	CZone zone;
	zone.build(1, {pi}, {});
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(zone.getPatch(0)->Tiles.size(), 3u);
	EXPECT_EQ(zone.getPatch(0)->TileColors.size(), 10u);
	// The build finishes with the wrong sizes in place, and the invariant check still reports them
	// afterwards.
	EXPECT_FALSE(zone.checkInvariants().empty());
}
