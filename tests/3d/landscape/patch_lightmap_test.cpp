#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/patchdlm_context.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/texture_near.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The lumels of a patch of orders s x t, one value a lumel from f(lumel x, lumel y).
template <class F> std::vector<uint8> shadowMap(uint8 s, uint8 t, F f)
{
	std::vector<uint8> m(size_t(s) * t * 16);
	for (uint y = 0; y < 4u * t; ++y)
		for (uint x = 0; x < 4u * s; ++x)
			m[y * 4u * s + x] = uint8(f(x, y));
	return m;
}

std::vector<uint8> decode(const uint8* block)
{
	std::vector<uint8> out(16);
	CPatch::decodeLumelBlock(block, out.data());
	return out;
}

class PatchLightmap : public VXTEST::CLandscapeTest
{
protected:
	PatchLightmap()
	{
		Land.init();
		// Lumel value i lights with (i >> 1, i >> 1, i >> 1).
		Land.setupStaticLight(CRGBA(255, 255, 255), CRGBA(0, 0, 0), 1.0078125f);
	}
	~PatchLightmap() override { Land.clear(); }

	// A patch of side 10 at column gx, with its lumels and tile colours, edges smoothed.
	CPatchInfo patchInfo(float x, uint8 s, uint8 t, const std::vector<uint8>& lumels, uint16 color = 0x8410)
	{
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(x, 0, 10, s, t);
		pi.Lumels = lumels;
		for (CTileColor& c : pi.TileColors)
			c.Color = color;
		pi.SmoothFlags = 0xF;
		return pi;
	}

	CPatch& addZone(uint16 id, const CPatchInfo& pi, const std::vector<CBorderVertex>& borders = {})
	{
		CZone zone;
		zone.build(id, {pi}, borders);
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(id)->getPatch(0);
	}

	// Left patch at x 0 bound by edge 2 to the right patch at x 10 (edge 0).
	void addPair(const CPatchInfo& left, const CPatchInfo& right)
	{
		CPatchInfo l = left, r = right;
		l.BindEdges[2].NPatchs = 1;
		l.BindEdges[2].ZoneId = 2;
		l.BindEdges[2].Edge[0] = 0;
		r.BindEdges[0].NPatchs = 1;
		r.BindEdges[0].ZoneId = 1;
		r.BindEdges[0].Edge[0] = 2;
		addZone(1, l, {{3, 2, 0}, {2, 2, 1}});
		addZone(2, r, {{0, 1, 3}, {1, 1, 2}});
	}

	static CRGBA at(const std::vector<CRGBA>& map, uint row, uint col) { return map[row * 10 + col]; }

	// Lumel (x, y) of tile (ts, tt) by the plain formula of static light: the table's light of
	// shadow plus the point-light corners' weighted sum, modulated by the tile colour corners'
	// (weights in 64ths at the lumel's centre).
	CRGBA plainLumel(const CPatch& pa, uint ts, uint tt, uint x, uint y, uint8 shadow) const
	{
		CRGBA tli[4], colors[4];
		pa.getTileTLIColors(ts, tt, tli);
		pa.getTileCornerColors(ts, tt, colors);
		const uint a = 2 * x + 1, b = 2 * y + 1;
		const uint w[4] = {(8 - a) * (8 - b), a * (8 - b), (8 - a) * b, a * b};
		const auto weighted = [&w](const CRGBA c[4], uint ch)
		{
			uint sum = 0;
			for (int i = 0; i < 4; ++i)
				sum += w[i] * (ch == 0 ? c[i].R : ch == 1 ? c[i].G : c[i].B);
			return sum;
		};
		const CRGBA light = Land.getStaticLightTable()[shadow];
		uint8 out[3];
		for (uint ch = 0; ch < 3; ++ch)
		{
			const uint l = ch == 0 ? light.R : ch == 1 ? light.G : light.B;
			const uint lit = std::min(255u, l + (weighted(tli, ch) >> 7));
			out[ch] = uint8(std::min(255u, (lit * weighted(colors, ch)) >> 13));
		}
		return CRGBA(out[0], out[1], out[2], light.A);
	}

	// Zone 1's 4 x 4 patch of random lumels and tile colours (from std::rand).
	CPatch& addRandomPatch()
	{
		const std::vector<uint8> m = shadowMap(4, 4, [](uint, uint) -> uint { return uint(std::rand()) & 255; });
		CPatchInfo pi = patchInfo(0, 4, 4, m);
		for (CTileColor& c : pi.TileColors)
			c.Color = uint16(std::rand());
		return addZone(1, pi);
	}

	// A point light of the zone lighting every tile corner of pa by a random factor.
	static void addPointLight(CZone& zone, CPatch& pa, CRGBA diffuse)
	{
		CPointLightNamed light;
		light.UnanimatedDiffuse = diffuse;
		zone.getPointLightArray().getPointLights().push_back(light);
		for (CTileLightInfluence& tli : pa.TileLightInfluences)
		{
			tli.LightIds[0] = 0;
			tli.setDiffuseLightFactor(0, uint8(std::rand()));
		}
	}

	CLandscape Land;
};

} // namespace

TEST(LumelBlock, EqualValuesAreExactAndTheMinMaxOrderWinsTies)
{
	CPatch pa;
	pa.OrderS = 2;
	pa.OrderT = 2;
	// Tile (0, 0) all 77; tile (1, 0) only 0 and 255; tile (0, 1) the six-value palette's
	// values; tile (1, 1) the eight-value palette's.
	const uint8 six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
	const uint8 eight[8] = {0, 255, 218, 182, 145, 109, 72, 36};
	const std::vector<uint8> m = shadowMap(2, 2,
	                                       [&](uint x, uint y) -> uint
	                                       {
		                                       const uint k = (y % 4) * 4 + x % 4;
		                                       if (y < 4)
			                                       return x < 4 ? 77 : (k % 3 ? 255 : 0);
		                                       return x < 4 ? six[k % 8] : eight[k % 8];
	                                       });
	pa.packShadowMap(m.data());
	ASSERT_EQ(pa.CompressedLumels.size(), 32u);
	std::vector<uint8> back(64);
	pa.unpackShadowMap(back.data());
	for (uint y = 0; y < 4; ++y)
		for (uint x = 0; x < 8; ++x)
			EXPECT_EQ(back[y * 8 + x], m[y * 8 + x]) << x << " " << y;
	const uint8* blocks = pa.CompressedLumels.data();
	EXPECT_EQ(blocks[0], 77);
	EXPECT_EQ(blocks[1], 77);
	// Both orders are exact for 0 and 255: (min, max) stays.
	EXPECT_EQ(blocks[8], 0);
	EXPECT_EQ(blocks[9], 255);
	// The six-value palette decodes 51 as 50 and 102 as 101, still better than eight values.
	EXPECT_EQ(blocks[16], 0);
	EXPECT_EQ(blocks[17], 255);
	const std::vector<uint8> sixBack = decode(blocks + 16);
	EXPECT_EQ(sixBack[2], 50);
	EXPECT_EQ(sixBack[3], 101);
	EXPECT_EQ(sixBack[4], 153);
	// The eight-value palette is exact: (max, min) is strictly better.
	EXPECT_EQ(blocks[24], 255);
	EXPECT_EQ(blocks[25], 0);
	const std::vector<uint8> eightBack = decode(blocks + 24);
	for (uint k = 0; k < 16; ++k)
		EXPECT_EQ(eightBack[k], eight[k % 8]) << k;
	for (uint k = 0; k < 16; ++k)
	{
		EXPECT_EQ(pa.getShadowValue(1, 1, k % 4, k / 4), eight[k % 8]) << k;
		// The single-lumel decoder divides exactly: 51 stays 51.
		EXPECT_EQ(pa.getShadowValue(0, 1, k % 4, k / 4), six[k % 8]) << k;
	}

	// Any bytes decode; a reset patch is dark everywhere.
	uint8 junk[8] = {3, 250, 0xFF, 0x00, 0xA5, 0x5A, 0xFF, 0x13};
	for (uint8 v : decode(junk))
		EXPECT_TRUE(v == 0 || v == 255 || (v >= 3 && v <= 250));
	pa.resetCompressedLumels();
	EXPECT_EQ(pa.getLumel(CVector2f(0.3f, 0.8f)), 0);
	EXPECT_EQ(pa.CompressedLumels.size(), 32u);
}

TEST(LumelBlock, EncodingPacksThreeBitsALumelMostSignificantFirst)
{
	uint8 values[16];
	for (uint k = 0; k < 16; ++k)
		values[k] = k == 0 ? 255 : 0;
	uint8 block[8];
	// (0, 255): 255 is index 1 for lumel 0, the others index 0.
	CPatch::encodeLumelBlock(values, 0, 255, block);
	EXPECT_EQ(block[2], 0x20);
	for (int i = 3; i < 8; ++i)
		EXPECT_EQ(block[i], 0) << i;
	values[0] = 0;
	values[2] = 255;
	CPatch::encodeLumelBlock(values, 0, 255, block);
	EXPECT_EQ(block[2], 0x00);
	EXPECT_EQ(block[3], 0x80);
	for (uint k = 0; k < 16; ++k)
		EXPECT_EQ(CPatch::decodeLumel(block, k), values[k]) << k;
}

TEST_F(PatchLightmap, LumelQueriesRoundToTheNearestLumel)
{
	// Lumel 1 of every row bright, the very last lumel too.
	const std::vector<uint8> m =
	    shadowMap(4, 2, [](uint x, uint y) -> uint { return (x == 1 || (x == 15 && y == 7)) ? 255 : 0; });
	CPatch& pa = addZone(1, patchInfo(0, 4, 2, m));
	EXPECT_EQ(pa.getLumel(CVector2f(0, 0)), 0);
	EXPECT_EQ(pa.getLumel(CVector2f(0.5f / 16.f, 0)), 255);
	EXPECT_EQ(pa.getLumel(CVector2f(0.49f / 16.f, 0)), 0);
	EXPECT_EQ(pa.getLumel(CVector2f(1, 1)), 255);
	EXPECT_EQ(pa.getLumel(CVector2f(5, -3)), 0);
	uint8 tile[4 * 4];
	pa.getTileShadowValues(0, 0, tile, 4);
	EXPECT_EQ(tile[1], 255);
	EXPECT_EQ(tile[4 + 1], 255);
	EXPECT_EQ(tile[2], 0);
}

TEST_F(PatchLightmap, ALonePatchCopiesItsInnerTexelsIntoTheBorder)
{
	const std::vector<uint8> m = shadowMap(2, 2, [](uint x, uint y) -> uint { return 16 * y + 2 * x + 10; });
	CPatch& pa = addZone(1, patchInfo(0, 2, 2, m));
	std::vector<CRGBA> map(100, CRGBA(1, 2, 3, 4));
	pa.computeNearBlockLightmap(0, 0, map.data());
	// Inner texels: the lumels lit by the table (value >> 1), tile colour 0x8410 (132, 130, 132)
	// bringing them nearly back to full range.
	uint8 shadow[4][16];
	for (uint tile = 0; tile < 4; ++tile)
		pa.getTileShadowValues(tile % 2, tile / 2, shadow[tile], 4);
	for (uint row = 1; row < 9; ++row)
		for (uint col = 1; col < 9; ++col)
		{
			const uint v = shadow[(col - 1) / 4 + 2 * ((row - 1) / 4)][((row - 1) % 4) * 4 + (col - 1) % 4] >> 1;
			EXPECT_EQ(at(map, row, col).R, uint8(std::min(255u, (v * 132 * 64) >> 13))) << row << " " << col;
			EXPECT_EQ(at(map, row, col).G, uint8(std::min(255u, (v * 130 * 64) >> 13))) << row << " " << col;
			EXPECT_EQ(at(map, row, col).A, 255);
		}
	for (uint k = 1; k < 9; ++k)
	{
		EXPECT_EQ(at(map, 0, k), at(map, 1, k)) << k;
		EXPECT_EQ(at(map, 9, k), at(map, 8, k)) << k;
		EXPECT_EQ(at(map, k, 0), at(map, k, 1)) << k;
		EXPECT_EQ(at(map, k, 9), at(map, k, 8)) << k;
	}
	EXPECT_EQ(at(map, 0, 0), at(map, 1, 1));
	EXPECT_EQ(at(map, 9, 0), at(map, 8, 1));
	EXPECT_EQ(at(map, 9, 9), at(map, 8, 8));
	EXPECT_EQ(at(map, 0, 9), at(map, 1, 8));
}

TEST_F(PatchLightmap, BordersInsideAPatchAndAcrossASmoothedEdgeReadTheNextTiles)
{
	// A 4 x 4 patch, dark, next to a bright one of the same tile density along the shared edge.
	const std::vector<uint8> dark = shadowMap(4, 4, [](uint x, uint) -> uint { return 20 + 4 * x; });
	const std::vector<uint8> bright = shadowMap(2, 4, [](uint, uint y) -> uint { return 200 + y; });
	addPair(patchInfo(0, 4, 4, dark), patchInfo(10, 2, 4, bright));
	const CPatch& l = *Land.getZone(1)->getPatch(0);
	const CPatch& r = *Land.getZone(2)->getPatch(0);
	std::vector<CRGBA> map(100);
	// The block of tiles 0-1: its edge 2 is inside the patch, lumel column 0 of tiles 2.
	l.computeNearBlockLightmap(0, 0, map.data());
	CRGBA edge[4];
	l.computeTileLumelsEdge(2, 0, 0, edge, 1, false);
	for (uint k = 0; k < 4; ++k)
		EXPECT_EQ(at(map, 1 + k, 9), edge[k]) << k;
	// The block of tiles 2-3 ends on the bound edge: the right patch's edge 0, in the same order.
	l.computeNearBlockLightmap(2, 0, map.data());
	for (uint tile = 0; tile < 2; ++tile)
	{
		r.computeTileLumelsEdge(0, tile, 0, edge, 1, false);
		for (uint k = 0; k < 4; ++k)
			EXPECT_EQ(at(map, 1 + 4 * tile + k, 9), edge[k]) << tile << " " << k;
	}
	EXPECT_GT(at(map, 1, 9).R, at(map, 1, 8).R + 40);
	// Its corner past the bound edge, inside the patch along t, reads the right patch's lumel.
	CRGBA corner;
	r.computeTileLumelsPixel(0, 2, 0, 0, corner);
	EXPECT_EQ(at(map, 9, 9), corner);
	// The patch corner is not smoothed: it keeps its diagonal inner texel.
	EXPECT_EQ(at(map, 0, 9), at(map, 1, 8));

	// Without smoothing the edge copies its own texels.
	Land.getZone(1)->getPatch(0)->setSmoothFlag(2, false);
	l.computeNearBlockLightmap(2, 0, map.data());
	for (uint k = 1; k < 9; ++k)
		EXPECT_EQ(at(map, k, 9), at(map, k, 8)) << k;
}

TEST_F(PatchLightmap, ANeighbourOfTwiceTheDensityIsNotRead)
{
	const std::vector<uint8> dark = shadowMap(2, 2, [](uint, uint) -> uint { return 20; });
	const std::vector<uint8> bright = shadowMap(4, 4, [](uint, uint) -> uint { return 220; });
	addPair(patchInfo(0, 2, 2, dark), patchInfo(10, 4, 4, bright));
	const CPatch& l = *Land.getZone(1)->getPatch(0);
	ASSERT_NE(l.getBindZoneNeighbor(2), nullptr);
	std::vector<CRGBA> map(100);
	l.computeNearBlockLightmap(0, 0, map.data());
	for (uint k = 1; k < 9; ++k)
		EXPECT_EQ(at(map, k, 9), at(map, k, 8)) << k;
}

TEST_F(PatchLightmap, PointLightsAddToStaticLumelsButNotToAutomaticOnesAndTileColoursModulate)
{
	const std::vector<uint8> m = shadowMap(2, 2, [](uint, uint) -> uint { return 100; });
	CPatch& pa = addZone(1, patchInfo(0, 2, 2, m, 0xFFFF));
	CZone& zone = *Land.getZone(1);
	CRGBA base[16], lit[16];
	pa.computeTileLumels(0, 0, base, 4);
	// 100 >> 1 = 50, doubled by white tile colours: 50 x 255 x 64 >> 13.
	EXPECT_EQ(base[0].R, (50 * 255 * 64) >> 13);

	// One point light of diffuse (200, 100, 0) on every influence corner at full factor.
	CPointLightNamed light;
	light.UnanimatedDiffuse = CRGBA(200, 100, 0, 255);
	zone.getPointLightArray().getPointLights().push_back(light);
	for (CTileLightInfluence& tli : pa.TileLightInfluences)
	{
		tli.LightIds[0] = 0;
		tli.setDiffuseLightFactor(0, 255);
	}
	// The light's diffuse by the landscape's point-light colour, then by the factor (255).
	EXPECT_EQ(pa.getTLICornerColor(0, 0), CRGBA(198, 98, 0, 255));
	pa.computeTileLumels(0, 0, lit, 4);
	// Half the light added (198 >> 1 = 99), then the tile colour: saturated in red.
	EXPECT_EQ(lit[5].R, 255);
	EXPECT_EQ(lit[5].G, uint8(((50 + 49) * 255 * 64) >> 13));
	EXPECT_EQ(lit[5].B, base[5].B);
	std::vector<CPointLightInfluence> influences;
	pa.appendTileLightInfluences(CVector2f(1, 0.25f), influences);
	ASSERT_EQ(influences.size(), 1u);
	EXPECT_FLOAT_EQ(influences[0].Influence, 1.f);
	std::vector<CRGBA> half(9);
	pa.computeHalfTLIColors(half.data());
	EXPECT_EQ(half[4], CRGBA(99, 49, 0, 255));
	EXPECT_EQ(half[1], CRGBA(99, 49, 0, 255));

	// Automatic lighting: the normal against the light direction, point lights left out.
	Land.setAutomaticLighting(true);
	Land.setAutomaticLightDirection(CVector(0, 0, 3));
	pa.computeTileLumels(0, 0, lit, 4);
	const CRGBA full = Land.getStaticLightTable()[255];
	for (const CRGBA& c : lit)
		EXPECT_EQ(c.R, uint8(std::min(255u, (uint(full.R) * 255 * 64) >> 13)));
	Land.setAutomaticLightDirection(CVector(0, 0, -1));
	pa.computeTileLumels(0, 0, lit, 4);
	EXPECT_EQ(lit[0].R, 0);
	Land.setAutomaticLighting(false);
	zone.getPointLightArray().clear();
}

TEST_F(PatchLightmap, TessBlocksTakeTheirLightmapWhileTheirTilesAreDrawnAndRelight)
{
	const std::vector<uint8> m = shadowMap(4, 4, [](uint x, uint y) -> uint { return 8 * x + y; });
	CPatch& pa = addZone(1, patchInfo(0, 4, 4, m));
	// Near: every tile at tile level, one lightmap per tess block.
	Land.refine(CVector(5, 5, 1));
	EXPECT_EQ(Land.getNumTileLightMaps(), 4);
	ASSERT_EQ(Land.getNumNearTextures(), 1u);
	CTextureNear& tex = static_cast<CTextureNear&>(*Land.getNearTexturePass(0)->TextureDiffuse);
	const CTessBlock& block = pa.TessBlocks[3];
	// One reference per tile material: the four tiles of the block.
	EXPECT_EQ(block.LightMapRefCount, 4);
	std::vector<CRGBA> expected(100);
	pa.computeNearBlockLightmap(2, 2, expected.data());
	const uint slot = block.LightMapId % 2601;
	const auto texel = [&](uint row, uint col)
	{
		const uint x = 10 * (slot % 51) + col, y = 10 * (slot / 51) + row;
		return reinterpret_cast<const CRGBA*>(tex.getPixels(0).getPtr())[y * 512 + x];
	};
	EXPECT_EQ(texel(4, 5), at(expected, 4, 5));
	// The tile UVs of a tile: its quarter of the block's slot.
	CVector sb;
	pa.getTileLightMapUvInfo(3, 2, sb);
	EXPECT_FLOAT_EQ(sb.x, (10.f * float(slot % 51) + 1 + 4) / 512.f);
	EXPECT_FLOAT_EQ(sb.y, (10.f * float(slot / 51) + 1) / 512.f);

	// A changed light table reaches the lightmap when the block is relit.
	Land.setupStaticLight(CRGBA(0, 0, 0), CRGBA(255, 255, 255), 1);
	const CRGBA before = at(expected, 4, 5);
	pa.computeNearBlockLightmap(2, 2, expected.data());
	ASSERT_NE(at(expected, 4, 5), before);
	EXPECT_EQ(texel(4, 5), before);
	EXPECT_EQ(pa.updateTessBlockLighting(3), 100u);
	for (uint row = 0; row < 10; ++row)
		for (uint col = 0; col < 10; ++col)
			EXPECT_EQ(texel(row, col), at(expected, row, col)) << row << " " << col;

	// Far away the tiles go and so do the lightmaps.
	for (int i = 0; i < 40; ++i)
		Land.refine(CVector(1e5f, 0, 0));
	EXPECT_EQ(Land.getNumTileLightMaps(), 0);
	EXPECT_EQ(Land.getULTotalNearPixels(), 0);
	EXPECT_EQ(Land.getFreeNearLightmapSlots(), 2601);
	VXTEST::CAssertCounter asserts;
	Land.refine(CVector(5, 5, 1));
	EXPECT_EQ(pa.updateTessBlockLighting(99), 0u);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PatchLightmap, ALightKeepsTheDynamicLightmapContextOneFrameLonger)
{
	CPatch& pa = addZone(1, patchInfo(0, 2, 2, {}));
	EXPECT_EQ(pa.getDLMContextRefCount(), 0);
	float us, vs, ub, vb;
	EXPECT_FALSE(pa.getDLMUvScaleBias(us, vs, ub, vb));
	CPointLight light;
	light.setPosition(CVector(5, 5, 3));
	light.setupAttenuation(1, 10);
	CPatchDLMPointLight pl;
	pl.compile(light, CRGBA(255, 255, 255), 30);
	// Frame 1: a light makes the context; its end keeps it.
	pa.addDLMLight(pl);
	EXPECT_TRUE(pa.getDLMUvScaleBias(us, vs, ub, vb));
	pa.endDLMLighting();
	EXPECT_EQ(pa.getDLMContextRefCount(), 1);
	// Frame 2: the same light again.
	pa.beginDLMLighting();
	pa.addDLMLight(pl);
	pa.endDLMLighting();
	EXPECT_EQ(pa.getDLMContextRefCount(), 1);
	// Frame 3: no light: the context goes at its end.
	pa.beginDLMLighting();
	EXPECT_EQ(pa.getDLMContextRefCount(), 1);
	pa.endDLMLighting();
	EXPECT_EQ(pa.getDLMContextRefCount(), 0);
	EXPECT_FALSE(pa.getDLMUvScaleBias(us, vs, ub, vb));
	// A tile material holds it against the lights' end.
	pa.addRefDLMContext();
	pa.addDLMLight(pl);
	pa.endDLMLighting();
	pa.beginDLMLighting();
	pa.endDLMLighting();
	EXPECT_EQ(pa.getDLMContextRefCount(), 1);
	pa.decRefDLMContext();
	EXPECT_EQ(pa.getDLMContextRefCount(), 0);
	VXTEST::CAssertCounter asserts;
	pa.decRefDLMContext();
	EXPECT_EQ(asserts.count(), 1u);
}

// A whole tile's lumels are those of the plain lumel formula, bit for bit, on random lumels,
// tile colours and point-light factors: the tile's static light plus the point-light corners,
// times the tile colour corners, each weighted at the lumel's centre; with automatic lighting
// they are the lumel-by-lumel path's.
TEST_F(PatchLightmap, ATilesLumelsAreThePlainLumelFormulas)
{
	std::srand(5);
	CPatch& pa = addRandomPatch();
	CZone& zone = *Land.getZone(1);
	const auto plain = [&](uint ts, uint tt, uint x, uint y)
	{
		uint8 shadow[16];
		pa.getTileShadowValues(ts, tt, shadow, 4);
		return plainLumel(pa, ts, tt, x, y, shadow[4 * y + x]);
	};
	const auto compare = [&](const char* what)
	{
		for (uint tt = 0; tt < 4; ++tt)
			for (uint ts = 0; ts < 4; ++ts)
			{
				CRGBA tile[16];
				pa.computeTileLumels(ts, tt, tile, 4);
				for (uint k = 0; k < 16; ++k)
				{
					CRGBA expected;
					if (Land.getAutomaticLighting())
						pa.computeTileLumelsPixel(ts, tt, k & 3, k >> 2, expected);
					else
						expected = plain(ts, tt, k & 3, k >> 2);
					ASSERT_EQ(tile[k], expected) << what << " tile " << ts << "," << tt << " lumel " << k;
				}
			}
	};
	compare("unlit");
	addPointLight(zone, pa, CRGBA(200, 140, 60, 255));
	compare("point lights");
	Land.setAutomaticLighting(true);
	Land.setAutomaticLightDirection(CVector(0.3f, 0.2f, -1));
	compare("automatic");
	Land.setAutomaticLighting(false);
	zone.getPointLightArray().clear();
}

// Edge lines and single lumels (which decode one lumel at a time) and tiles whose colour corners
// are all one colour give the plain lumel formula too, bit for bit, with and without point
// lights, on random lumels, colours and light factors.
TEST_F(PatchLightmap, EdgesSingleLumelsAndOneColourTilesAreThePlainLumelFormulas)
{
	std::srand(11);
	CPatch& pa = addRandomPatch();
	CZone& zone = *Land.getZone(1);
	const auto plain = [&](uint ts, uint tt, uint x, uint y, uint8 shadow)
	{ return plainLumel(pa, ts, tt, x, y, shadow); };
	const auto compare = [&](const char* what)
	{
		for (uint tt = 0; tt < 4; ++tt)
			for (uint ts = 0; ts < 4; ++ts)
			{
				uint8 shadow[16];
				pa.getTileShadowValues(ts, tt, shadow, 4);
				CRGBA tile[16];
				pa.computeTileLumels(ts, tt, tile, 4);
				for (uint k = 0; k < 16; ++k)
				{
					const uint x = k & 3, y = k >> 2;
					ASSERT_EQ(tile[k], plain(ts, tt, x, y, shadow[k]))
					    << what << " tile " << ts << "," << tt << " " << k;
					CRGBA one;
					pa.computeTileLumelsPixel(ts, tt, x, y, one);
					ASSERT_EQ(one, plain(ts, tt, x, y, pa.getShadowValue(ts, tt, x, y)))
					    << what << " tile " << ts << "," << tt << " " << k;
				}
				for (uint edge = 0; edge < 4; ++edge)
					for (const bool inverse : {false, true})
					{
						CRGBA line[8];
						pa.computeTileLumelsEdge(ts, tt, edge, line, 2, inverse);
						for (uint i = 0; i < 4; ++i)
						{
							const uint x = edge == 0 ? 0 : (edge == 2 ? 3 : i), y = edge == 1 ? 3 : (edge == 3 ? 0 : i);
							ASSERT_EQ(line[2 * (inverse ? 3 - i : i)],
							          plain(ts, tt, x, y, pa.getShadowValue(ts, tt, x, y)))
							    << what << " tile " << ts << "," << tt << " edge " << edge << " " << i;
						}
					}
			}
	};
	compare("corners");
	const uint16 one = uint16(std::rand());
	for (CTileColor& c : pa.TileColors)
		c.Color = one;
	compare("one colour");
	addPointLight(zone, pa, CRGBA(220, 90, 160, 255));
	compare("one colour, point lights");
	for (CTileColor& c : pa.TileColors)
		c.Color = uint16(std::rand());
	compare("corners, point lights");
	zone.getPointLightArray().clear();
}
