// Tile light influences, the corner interpolation of static point lights and the surface light
// grids of instance groups.
#include <gtest/gtest.h>

#include <vector>

#include "test_3d.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/light_influence_interpolator.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/surface_light_grid.h"
#include "vyx/3d/tile_light_influence.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

float influenceOf(const std::vector<CPointLightInfluence>& list, const CPointLight* light)
{
	float sum = 0.f;
	int found = 0;
	for (const CPointLightInfluence& e : list)
		if (e.PointLight == light)
			sum += e.Influence, ++found;
	EXPECT_EQ(found, 1);
	return sum;
}

} // namespace

TEST(TileLightInfluence, DiffuseFactorsKeepSixteenths)
{
	struct Case
	{
		uint8 Set, Nibble, Read;
	};
	const Case cases[] = {{255, 15, 255}, {8, 0, 0}, {16, 1, 17}, {127, 7, 119}, {0, 0, 0}};
	for (const Case& c : cases)
	{
		CTileLightInfluence tli;
		tli.DiffuseFactors = 0xA5;
		tli.setDiffuseLightFactor(1, c.Set);
		EXPECT_EQ(tli.DiffuseFactors, uint8((c.Nibble << 4) | 0x5)) << int(c.Set);
		EXPECT_EQ(tli.getDiffuseLightFactor(1), c.Read) << int(c.Set);
		tli.setDiffuseLightFactor(0, c.Set);
		EXPECT_EQ(tli.getDiffuseLightFactor(0), c.Read) << int(c.Set);
		EXPECT_EQ(tli.getDiffuseLightFactor(1), c.Read) << int(c.Set);
	}
}

TEST(LightInfluenceInterpolator, CornersSumIntoOneEntryPerLight)
{
	std::vector<CPointLightNamed> lights(5);
	// s = t = 0: corner (0, 0) gets everything, the other corners' lights are listed with 0.
	{
		CLightInfluenceInterpolator interp;
		interp.Corners[0].Lights[0] = &lights[0];
		interp.Corners[0].Lights[1] = &lights[1];
		interp.Corners[1].Lights[0] = &lights[2];
		interp.Corners[3].Lights[0] = &lights[3];
		std::vector<CPointLightInfluence> list(1); // an earlier entry is kept apart
		list[0].PointLight = &lights[0];
		list[0].Influence = 0.5f;
		interp.interpolate(list, 0.f, 0.f);
		ASSERT_EQ(list.size(), 5u);
		EXPECT_EQ(list[0].Influence, 0.5f);
		EXPECT_EQ(list[1].PointLight, &lights[0]);
		EXPECT_EQ(list[1].Influence, 1.f);
		EXPECT_EQ(list[2].Influence, 1.f);
		EXPECT_EQ(list[3].PointLight, &lights[2]);
		EXPECT_EQ(list[3].Influence, 0.f);
		EXPECT_EQ(list[4].Influence, 0.f);
		EXPECT_EQ(list[4].BackupInfluence, 0.f);
	}
	// One light at four corners is one entry of 1; a light at two corners sums them.
	{
		CLightInfluenceInterpolator interp;
		for (auto& c : interp.Corners)
			c.Lights[0] = &lights[4];
		interp.Corners[1].Lights[1] = &lights[1];
		interp.Corners[3].Lights[1] = &lights[1];
		std::vector<CPointLightInfluence> list;
		interp.interpolate(list, 0.25f, 0.5f);
		ASSERT_EQ(list.size(), 2u);
		EXPECT_FLOAT_EQ(influenceOf(list, &lights[4]), 1.f);
		EXPECT_FLOAT_EQ(influenceOf(list, &lights[1]), 0.25f);
	}
}

class SurfaceLightGridTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Light 0 lights corner (0, 0) with its ambient; light 1 everywhere; light 2 the top row.
		std::vector<CPointLightNamed> lights(3);
		lights[0].setAmbient(CRGBA(200, 100, 0, 255));
		lights[1].setAmbient(CRGBA(100, 100, 100, 255));
		lights[1].setAddAmbientWithSun(true);
		CInstanceGroup::TInstanceArray instances(1);
		instances[0].ShapeName = "a.shape";
		CSurfaceLightGrid grid;
		grid.Origin = CVector2f(10.f, 20.f);
		grid.Width = 3;
		grid.Height = 2;
		grid.Cells.resize(6);
		for (uint32 i = 0; i < 6; ++i)
		{
			grid.Cells[i].SunFactor = uint8(40 * i);
			grid.Cells[i].LightIds[0] = 1;
		}
		grid.Cells[0].LightIds[1] = 0;
		grid.Cells[0].AmbientLightId = 0;
		for (uint32 i = 3; i < 6; ++i)
			grid.Cells[i].LightIds[1] = 2;
		grid.Cells[5].AmbientLightId = 1;
		CIGSurfaceLight::TRetrieverGridMap grids;
		grids[7].PerSurface.push_back(grid);
		Group.build(CVector(), instances, {}, {}, lights, &grids, 2.f);
	}

	bool setup(const CVector& pos, std::vector<CPointLightInfluence>& list, uint8& sun, CRGBA& ambient,
	           uint32 retriever = 7, sint32 surface = 0)
	{
		return Group.getSurfaceLight().getStaticLightSetup(SunAmbient, retriever, surface, pos, list, sun, ambient);
	}
	const CPointLight* light(uint32 i) { return &Group.getPointLightArray().getPointLights()[i]; }

	CInstanceGroup Group;
	CRGBA SunAmbient = CRGBA(40, 60, 80, 7);
};

TEST_F(SurfaceLightGridTest, CornerZeroTakesEverything)
{
	std::vector<CPointLightInfluence> list;
	uint8 sun = 0;
	CRGBA ambient(1, 2, 3, 99);
	ASSERT_TRUE(setup(CVector(10.f, 20.f, 0.f), list, sun, ambient));
	EXPECT_EQ(sun, 0);
	ASSERT_EQ(list.size(), 3u);
	EXPECT_FLOAT_EQ(influenceOf(list, light(1)), 1.f);
	EXPECT_FLOAT_EQ(influenceOf(list, light(0)), 1.f);
	EXPECT_FLOAT_EQ(influenceOf(list, light(2)), 0.f);
	// Light 0's own ambient wholly; the alpha is the sun ambient's.
	EXPECT_EQ(ambient, CRGBA(200, 100, 0, 7));
}

TEST_F(SurfaceLightGridTest, PositionsClampToTheGrid)
{
	struct Case
	{
		CVector Pos;
		uint8 Sun;
		float Light2;
	};
	// Cell size 2: corner x at 10, 12, 14; rows at 20, 22. Sun factors 0 40 80 / 120 160 200.
	const Case cases[] = {
	    {CVector(0.f, 0.f, 0.f), 0, 0.f},      // left of and below the grid: corner (0, 0)
	    {CVector(99.f, 99.f, 0.f), 200, 1.f},  // beyond: the last cell, fx = fy = 256
	    {CVector(13.f, 21.f, 0.f), 120, 0.5f}, // middle of cell (1, 0): 40 80 160 200
	    {CVector(14.f, 20.f, 0.f), 80, 0.f},   // last corner of the first row
	};
	for (const Case& c : cases)
	{
		std::vector<CPointLightInfluence> list;
		uint8 sun = 0;
		CRGBA ambient;
		ASSERT_TRUE(setup(c.Pos, list, sun, ambient));
		EXPECT_EQ(sun, c.Sun) << c.Pos.x;
		EXPECT_FLOAT_EQ(influenceOf(list, light(1)), 1.f) << c.Pos.x;
		EXPECT_FLOAT_EQ(influenceOf(list, light(2)), c.Light2) << c.Pos.x;
	}
	// Local ambients blend with the sun ambient where corners have none; light 1 adds the sun's.
	struct AmbientCase
	{
		CVector Pos;
		CRGBA Ambient;
	};
	const AmbientCase ambients[] = {
	    {CVector(11.f, 20.f, 0.f), CRGBA(120, 80, 40, 7)},   // half light 0, half the sun ambient
	    {CVector(14.f, 22.f, 0.f), CRGBA(140, 160, 180, 7)}, // light 1 plus the sun ambient
	    {CVector(12.f, 22.f, 0.f), CRGBA(40, 60, 80, 7)},    // no local ambient
	};
	for (const AmbientCase& c : ambients)
	{
		std::vector<CPointLightInfluence> list;
		uint8 sun;
		CRGBA ambient(0, 0, 0, 0);
		ASSERT_TRUE(setup(c.Pos, list, sun, ambient));
		EXPECT_EQ(ambient, c.Ambient) << c.Pos.x;
	}
}

TEST_F(SurfaceLightGridTest, UnknownSurfacesAndEmptyTablesLeaveDefaults)
{
	std::vector<CPointLightInfluence> list;
	uint8 sun = 0;
	CRGBA ambient;
	EXPECT_FALSE(setup(CVector(), list, sun, ambient, 8));
	EXPECT_FALSE(setup(CVector(), list, sun, ambient, 7, 1));
	EXPECT_FALSE(setup(CVector(), list, sun, ambient, 7, -1));
	EXPECT_EQ(sun, 255);
	EXPECT_EQ(ambient, SunAmbient);
	EXPECT_TRUE(list.empty());

	// A group without lights lists none and takes the sun ambient.
	Group.getPointLightArray().clear();
	ASSERT_TRUE(setup(CVector(10.f, 20.f, 0.f), list, sun, ambient));
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(ambient, CRGBA(40, 60, 80, 7));
}

TEST(SurfaceLightGrid, CornerRecordsReadOldAndBadInput)
{
	CSurfaceLightGrid grid;
	grid.Origin = CVector2f(1.f, 2.f);
	grid.Width = 2;
	grid.Height = 2;
	grid.Cells.resize(4);
	grid.Cells[2].AmbientLightId = 3;
	grid.Cells[2].SunFactor = 9;
	grid.Cells[2].LightIds[0] = 4;
	const std::vector<uint8> bytes = VX3DTEST::writeBytes(grid);
	CSurfaceLightGrid back;
	VX3DTEST::readBytes(back, bytes);
	EXPECT_EQ(back.Cells, grid.Cells);
	EXPECT_EQ(VX3DTEST::writeBytes(back), bytes);

	// Version 0 corner: no ambient id in the record.
	const std::vector<uint8> old = {0, 200, 5, 0xFF};
	CSurfaceLightGrid::CCellCorner corner;
	corner.AmbientLightId = 1;
	VX3DTEST::readBytes(corner, old);
	EXPECT_EQ(corner.AmbientLightId, 0xFF);
	EXPECT_EQ(corner.SunFactor, 200);
	EXPECT_EQ(corner.LightIds[0], 5);

	// Truncated, and a grid whose corners do not fill it.
	std::vector<uint8> cut(bytes.begin(), bytes.end() - 1);
	EXPECT_THROW(VX3DTEST::readBytes(back, cut), EStream);
	std::vector<uint8> bad = bytes;
	bad[9] = 3; // Width
	EXPECT_THROW(VX3DTEST::readBytes(back, bad), EStream);
}
