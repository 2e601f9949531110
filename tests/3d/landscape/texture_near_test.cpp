/*
 * Checks how 10 x 10 lightmaps are packed into shared near textures and how the landscape numbers
 * and recycles them. The first tests drive one CTextureNear and read texels back. The landscape
 * tests go through CLandscape, where an id joins texture and slot as texture * 2601 + slot. Order
 * matters throughout, because each check builds on the slots taken and released before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/texture_near.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

std::vector<CRGBA> lightmap(uint8 seed)
{
	// The first two channels grow by one per texel, so no two of the 100 texels in a map are alike
	// and a shifted copy shows up.
	std::vector<CRGBA> map(VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE);
	for (size_t i = 0; i < map.size(); ++i)
		map[i] = CRGBA(uint8(seed + i), uint8(i), seed, 255);
	return map;
}

CRGBA texel(CTextureNear& tex, uint x, uint y)
{
	return reinterpret_cast<const CRGBA*>(tex.getPixels(0).getPtr())[y * tex.getWidth(0) + x];
}

} // namespace

TEST(TextureNear, SlotsAreHandedOutFromTheLastAndTheLastReleasedComesBackFirst)
{
	CTextureNear tex(512);
	// 51 slots of 10 texels fit in a width of 512, which gives 51 * 51 = 2601. Slot s starts at x
	// = (s % 51) * 10, y = (s / 51) * 10, so slot 2600 starts at (500, 500).
	EXPECT_EQ(tex.getNbAvailableTiles(), 2601);
	EXPECT_FALSE(tex.getReleasable());
	const std::vector<CRGBA> a = lightmap(1), b = lightmap(2);
	tex.clearTouched();
	EXPECT_EQ(tex.getTileAndFillRect(a.data()), 2600u);
	EXPECT_EQ(texel(tex, 500, 500), a[0]);
	EXPECT_EQ(texel(tex, 509, 509), a[99]);
	ASSERT_EQ(tex.getListInvalidRect().size(), 1u);
	EXPECT_EQ(tex.getListInvalidRect().front().X, 500);
	EXPECT_EQ(tex.getListInvalidRect().front().Width, 10);
	EXPECT_EQ(tex.getTileAndFillRect(b.data()), 2599u);
	EXPECT_EQ(texel(tex, 490, 500), b[0]);
	// The two last columns and rows belong to no slot.
	EXPECT_EQ(texel(tex, 510, 511), CRGBA(0, 0, 0, 0));

	for (int i = 0; i < 2599; ++i)
		tex.getTileAndFillRect(a.data());
	EXPECT_EQ(tex.getNbAvailableTiles(), 0);
	tex.releaseTile(7);
	EXPECT_EQ(tex.getTileAndFillRect(b.data()), 7u);
	// A refill rewrites the slot in place.
	tex.refillRect(7, a.data());
	EXPECT_EQ(texel(tex, 70, 0), a[0]);

	VXTEST::CAssertCounter asserts;
	tex.releaseTile(3);
	// The second release of the same slot must assert and leave the free list alone. Listed twice,
	// slot 3 could be handed to two tiles.
	tex.releaseTile(3);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(tex.getNbAvailableTiles(), 1);
}

TEST(TextureNear, SmallTexturesHoldWhatFitsInThem)
{
	EXPECT_EQ(CTextureNear(16).getNbAvailableTiles(), 1);
	EXPECT_EQ(CTextureNear(32).getNbAvailableTiles(), 9);
	VXTEST::CAssertCounter asserts;
	CTextureNear odd(24);
	EXPECT_EQ(asserts.count(), 1u);
}

class LandscapeNear : public VXTEST::CLandscapeTest
{
protected:
	CLandscape Land;
};

TEST_F(LandscapeNear, TileLightmapIdsRunAcrossNearTexturesAndComeBackToTheirSlot)
{
	const std::vector<CRGBA> map = lightmap(5);
	CPatchRdrPass* pass = nullptr;
	std::vector<uint> ids;
	for (int i = 0; i < 2601; ++i)
		ids.push_back(Land.getTileLightMap(map.data(), pass));
	EXPECT_EQ(ids.front(), 2600u);
	EXPECT_EQ(ids.back(), 0u);
	EXPECT_EQ(Land.getNumNearTextures(), 1u);
	EXPECT_EQ(pass, Land.getNearTexturePass(0));
	EXPECT_EQ(Land.getULTotalNearPixels(), 2601 * 100);
	// The next one opens a second texture, whose first slot is its last.
	EXPECT_EQ(Land.getTileLightMap(map.data(), pass), 2601u + 2600u);
	EXPECT_EQ(Land.getNumNearTextures(), 2u);
	EXPECT_EQ(pass, Land.getNearTexturePass(1));
	EXPECT_EQ(Land.getFreeNearLightmapSlots(), 2600);
	// A freed slot of the first texture is taken before the second's.
	Land.releaseTileLightMap(ids[10]);
	EXPECT_EQ(Land.getTileLightMap(map.data(), pass), ids[10]);
	EXPECT_EQ(pass, Land.getNearTexturePass(0));

	// One texel inside the slot, 4 texels a tile.
	CVector sb;
	Land.getTileLightMapUvScaleBias(2600, sb);
	EXPECT_FLOAT_EQ(sb.x, 501.f / 512.f);
	EXPECT_FLOAT_EQ(sb.y, 501.f / 512.f);
	EXPECT_FLOAT_EQ(sb.z, 1.f / 128.f);
	// Slot 52 of the second texture is column 1, row 1, so it starts at texel 10 and the bias is
	// 11.
	Land.getTileLightMapUvScaleBias(2601 + 52, sb);
	EXPECT_FLOAT_EQ(sb.x, 11.f / 512.f);
	EXPECT_FLOAT_EQ(sb.y, 11.f / 512.f);

	// A refill reaches the slot's texture.
	const std::vector<CRGBA> other = lightmap(90);
	Land.refillTileLightMap(2601 + 2600, other.data());
	CTextureNear& second = static_cast<CTextureNear&>(*Land.getNearTexturePass(1)->TextureDiffuse);
	EXPECT_EQ(texel(second, 500, 500), other[0]);

	VXTEST::CAssertCounter asserts;
	// Id 7803 would belong to a fourth texture, and only two exist.
	Land.releaseTileLightMap(3 * 2601);
	EXPECT_EQ(asserts.count(), 1u);
	Land.releaseTileLightMap(2601 + 2600);
	for (uint id : ids)
		Land.releaseTileLightMap(id);
	EXPECT_EQ(Land.getULTotalNearPixels(), 0);
	EXPECT_EQ(Land.getFreeNearLightmapSlots(), 2 * 2601);
	EXPECT_EQ(Land.getNumTileLightMaps(), 0);
}

TEST_F(LandscapeNear, TheStaticLightTableKeepsHalfIntensity)
{
	Land.setupStaticLight(CRGBA(255, 255, 255), CRGBA(0, 0, 0), 1);
	// This pointer is read again after the later setups, which rewrite the table in place.
	const CRGBA* t = Land.getStaticLightTable();
	EXPECT_EQ(t[0], CRGBA(0, 0, 0, 255));
	EXPECT_EQ(t[255], CRGBA(127, 127, 127, 255));
	EXPECT_EQ(t[128], CRGBA(63, 63, 63, 255));
	// Twice as bright: the brightest channel of the top entries is brought back to 128.
	Land.setupStaticLight(CRGBA(255, 128, 0), CRGBA(0, 0, 0), 2);
	// The factor 2 cancels the halving, so red would reach 255. It is capped at 128 and green
	// shrinks in proportion: 128 * 128 / 255 = 64.
	EXPECT_EQ(t[255], CRGBA(128, 64, 0, 255));
	EXPECT_EQ(t[64], CRGBA(63, 32, 0, 255));
	// Entry 0 is the ambient at half intensity.
	Land.setupStaticLight(CRGBA(0, 0, 0), CRGBA(200, 100, 50), 1);
	EXPECT_EQ(t[0], CRGBA(100, 50, 25, 255));
	EXPECT_EQ(t[255], CRGBA(0, 0, 0, 255));
}
