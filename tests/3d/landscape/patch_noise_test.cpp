#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "landscape_fixture.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Noise maps: "a" 64 everywhere, "b" -127 everywhere, "c" u - v at (u, v).
uint8 mapByte(char map, uint32 u, uint32 v)
{
	if (map == 'a')
		return 192;
	if (map == 'b')
		return 0;
	return uint8(128 + int(u) - int(v));
}

float mapValue(char map, uint32 u, uint32 v)
{
	const int b = int(mapByte(map, u, v)) - 128;
	return float(b == -128 ? -127 : b) / 127.f;
}

class PatchNoise : public VXTEST::CLandscapeTest
{
protected:
	PatchNoise()
	{
		Land.init();
		CTileBank bank;
		for (char m : {'a', 'b', 'c'})
		{
			CBitmap grey = VX3DTEST::makeBitmap(32, 32,
			                                    [m](uint32 x, uint32 y)
			                                    {
				                                    const uint8 v = mapByte(m, x, y);
				                                    return CRGBA(v, v, v, 255);
			                                    });
			grey.convertToType(CBitmap::Luminance);
			const std::string file = std::string("noise_") + m + ".tga";
			VX3DTEST::writeTga(file, grey, 8);
			const sint s = bank.addTileSet(std::string(1, m));
			int at = 0;
			bank.getTileSet(s)->addTile128(at, bank);
			bank.getTileSet(s)->setDisplacement(CTileSet::FirstDisplace, file, bank);
			Tile[s] = uint16(bank.getTileSet(s)->getTile128(0));
		}
		CMemStream out(false);
		bank.serial(out);
		CMemStream in(true);
		in.fillFrom(out.buffer(), out.length());
		Land.TileBank.serial(in);
		Land.TileBank.setAbsolutePath(VXTEST::workDir().string() + "/");
	}
	~PatchNoise() override { Land.clear(); }

	// A 4 x 4 patch of side 10 at column x (facing -z), all tiles of map m but tile (1, 1) of b.
	CPatchInfo patchInfo(float x, int m, uint8 smooth = 0)
	{
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(x, 0, 10, 4, 4);
		for (CTileElement& te : pi.Tiles)
			te.Tile[0] = Tile[m];
		pi.Tiles[1 + 4].Tile[0] = Tile[1];
		pi.SmoothFlags = smooth;
		return pi;
	}

	CPatch& addZone(uint16 id, const CPatchInfo& pi, const std::vector<CBorderVertex>& borders = {})
	{
		CZone zone;
		zone.build(id, {pi}, borders);
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(id)->getPatch(0);
	}

	static void expectNear(const CVector& a, const CVector& b, const char* what)
	{
		EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
		EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
		EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
	}

	CLandscape Land;
	uint16 Tile[3] = {};
};

TEST_F(PatchNoise, TilesBlendInsideAPatchAndFadeOnEdgesNotSmoothed)
{
	CPatch& pa = addZone(1, patchInfo(0, 0));
	const float a = mapValue('a', 0, 0), b = mapValue('b', 0, 0);
	const CVector down(0, 0, -1);
	struct Case
	{
		float S, T;
		CVector Expected;
		const char* What;
	};
	const Case cases[] = {
	    {1.5f, 1.5f, down * b, "a tile centre takes its own tile"},
	    {2.0f, 1.5f, down * (0.5f * a + 0.5f * b), "an inner border takes half of each"},
	    {1.75f, 1.5f, down * (0.75f * b + 0.25f * a), "a quarter in, three quarters own"},
	    // Edge 0 has no neighbour: inner smoothing with the border tiles repeated, pushed along the
	    // normal scaled by the distance to the edge since the edge is not smooth.
	    {0.25f, 1.5f, down * (0.25f * a), "an edge not smoothed fades"},
	    {0.f, 1.5f, CVector::Zero, "nothing on an edge not smoothed"},
	    {0.f, 0.f, CVector::Zero, "nothing on a corner not smoothed"},
	};
	for (const Case& c : cases)
		expectNear(pa.computeNoiseDisplacement(c.S / 4, c.T / 4), c.Expected, c.What);

	// The vertex takes the push while the landscape's noise is on.
	const CVector surface = pa.unpackIntoCache()->eval(1.5f / 4, 1.5f / 4);
	expectNear(pa.computeVertex(1.5f / 4, 1.5f / 4), surface + down * b, "noise on");
	Land.setNoiseEnabled(false);
	expectNear(pa.computeVertex(1.5f / 4, 1.5f / 4), surface, "noise off");
	Land.setNoiseEnabled(true);
}

TEST_F(PatchNoise, SmoothEdgesAndCornersWithoutNeighboursKeepTheNormal)
{
	CPatch& pa = addZone(1, patchInfo(0, 0, 0xF));
	const float a = mapValue('a', 0, 0);
	const CVector down(0, 0, -1);
	expectNear(pa.computeNoiseDisplacement(0, 1.5f / 4), down * a, "smooth edge, no neighbour");
	// Corner flag clear: the direction fades to nothing exactly at the corner.
	expectNear(pa.computeNoiseDisplacement(0, 0), CVector::Zero, "corner not smoothed");
	const CVector nearCorner = pa.computeNoiseDisplacement(0.1f / 4, 0.2f / 4);
	EXPECT_GT(nearCorner.norm(), 0);
	EXPECT_LT(nearCorner.norm(), a);
	pa.setCornerSmoothFlag(0, true);
	expectNear(pa.computeNoiseDisplacement(0, 0), down * a, "corner smoothed, no neighbours");
	VXTEST::CAssertCounter asserts;
	EXPECT_FALSE(pa.getCornerSmoothFlag(4));
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PatchNoise, RotationTurnsTheMapCoordinates)
{
	CPatch& pa = addZone(1, patchInfo(0, 2, 0xF));
	pa.setCornerSmoothFlag(0, true);
	const CVector down(0, 0, -1);
	struct Case
	{
		uint8 Rotation;
		float S, T;
		uint32 U, V;
	};
	// Points inside the border tiles, where every tile around is map c.
	const Case cases[] = {
	    {0, 0.25f, 0, 1, 0}, {2, 0, 0, 0, 0}, {2, 0.25f, 0, 31, 0}, {1, 0.25f, 0.5f, 30, 1}, {3, 0.25f, 0.5f, 2, 31}};
	for (const Case& c : cases)
	{
		pa.NoiseRotation = c.Rotation;
		expectNear(pa.computeNoiseDisplacement(c.S / 4, c.T / 4), down * mapValue('c', c.U, c.V), "rotation");
	}
}

TEST_F(PatchNoise, BoundPatchesMeetOnTheirSmoothEdge)
{
	// Left patch of map a bound by edge 2 to the right patch of map c (edge 0), both smooth.
	CPatchInfo l = patchInfo(0, 0, 0xF), r = patchInfo(10, 2, 0xF);
	l.BindEdges[2].NPatchs = 1;
	l.BindEdges[2].ZoneId = 2;
	l.BindEdges[2].Edge[0] = 0;
	r.BindEdges[0].NPatchs = 1;
	r.BindEdges[0].ZoneId = 1;
	r.BindEdges[0].Edge[0] = 2;
	CPatch& left = addZone(1, l, {{3, 2, 0}, {2, 2, 1}});
	CPatch& right = addZone(2, r, {{0, 1, 3}, {1, 1, 2}});
	for (float t : {0.5f, 1.25f, 2.f, 3.4f})
	{
		const CVector dl = left.computeNoiseDisplacement(1, t / 4);
		const CVector dr = right.computeNoiseDisplacement(0, t / 4);
		expectNear(dl, dr, "both sides of the edge");
		if (t < 1 || t > 3)
			continue;
		// Away from the corners: half of each side's noise, at each side's own map coordinates.
		const float expected = 0.5f * mapValue('a', 0, 0) + 0.5f * mapValue('c', 0, uint32(4 * t) & 31);
		EXPECT_NEAR(dl.z, -expected, 1e-4f) << t;
	}
}

} // namespace
