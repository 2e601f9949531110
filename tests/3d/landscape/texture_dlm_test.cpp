// The dynamic-lightmap atlas: blocks per size class, slots, release and the rectangle writes.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "vyx/3d/texture_dlm.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

CRGBA texelAt(const CTextureDLM& t, uint32 x, uint32 y)
{
	const uint8* p = &t.getPixels()[0] + 4 * (size_t(y) * t.getWidth() + x);
	return CRGBA(p[0], p[1], p[2], p[3]);
}

} // namespace

TEST(TextureDLM, SizeClasses)
{
	const std::pair<uint32, uint32> sizes[] = {{3, 3}, {5, 3}, {17, 3}, {3, 5}, {9, 9}, {17, 17}};
	const uint32 types[] = {0, 1, 3, 4, 10, 15};
	for (uint32 i = 0; i < 6; ++i)
		EXPECT_EQ(CTextureDLM::getTypeForSize(sizes[i].first, sizes[i].second), types[i]);
}

TEST(TextureDLM, AtlasFillsBlockBySizeAndRefusesWhenFull)
{
	CTextureDLM dlm(512, 256);
	EXPECT_EQ(dlm.getNumBlocks(), 392u);
	EXPECT_EQ(dlm.getWidth(), 512u);
	EXPECT_EQ(dlm.getReleasable(), false);
	EXPECT_EQ(texelAt(dlm, 511, 255), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(texelAt(dlm, 0, 0), CRGBA(0, 0, 0, 0));

	// 392 lightmaps of 17 x 17, one per block, all apart; then any size is refused.
	uint32 x, y;
	std::set<std::pair<uint32, uint32>> seen;
	for (uint32 i = 0; i < 392; ++i)
	{
		ASSERT_TRUE(dlm.createLightMap(17, 17, x, y)) << i;
		EXPECT_EQ(x % 18, 0u);
		EXPECT_EQ(y % 18, 0u);
		seen.insert({x, y});
	}
	EXPECT_EQ(seen.size(), 392u);
	EXPECT_FALSE(dlm.hasRoomForLightMap(3, 3));
	EXPECT_FALSE(dlm.createLightMap(3, 3, x, y));
	EXPECT_FALSE(dlm.createLightMap(17, 17, x, y));
	EXPECT_EQ(texelAt(dlm, 511, 255), CRGBA(0, 0, 0, 255));

	// Freed from a full block of one slot: the block goes back empty and serves another size.
	dlm.releaseLightMap(36, 18);
	EXPECT_EQ(dlm.getNumEmptyBlocks(), 1u);
	ASSERT_TRUE(dlm.createLightMap(5, 5, x, y));
	EXPECT_EQ(x, 36u);
	EXPECT_EQ(y, 18u);
}

TEST(TextureDLM, SmallLightmapsShareBlocksRowByRow)
{
	CTextureDLM dlm(512, 256);
	uint32 x, y;
	// One 3 x 3 first: 391 lightmaps of 17 x 17 fit, and 35 more 3 x 3 in the started block.
	ASSERT_TRUE(dlm.createLightMap(3, 3, x, y));
	const uint32 bx = x, by = y;
	for (uint32 i = 0; i < 391; ++i)
		ASSERT_TRUE(dlm.createLightMap(17, 17, x, y)) << i;
	EXPECT_FALSE(dlm.createLightMap(17, 17, x, y));
	std::vector<std::pair<uint32, uint32>> slots;
	for (uint32 i = 0; i < 35; ++i)
	{
		ASSERT_TRUE(dlm.createLightMap(3, 3, x, y)) << i;
		slots.push_back({x, y});
	}
	// Six per row from the block's top-left corner.
	EXPECT_EQ(slots[0], std::make_pair(bx + 3, by));
	EXPECT_EQ(slots[4], std::make_pair(bx + 15, by));
	EXPECT_EQ(slots[5], std::make_pair(bx, by + 3));
	EXPECT_EQ(slots[34], std::make_pair(bx + 15, by + 15));
	EXPECT_FALSE(dlm.createLightMap(3, 3, x, y));

	// A slot freed in a full block is the next one given.
	dlm.releaseLightMap(bx + 6, by + 9);
	ASSERT_TRUE(dlm.createLightMap(3, 3, x, y));
	EXPECT_EQ(x, bx + 6);
	EXPECT_EQ(y, by + 9);
}

TEST(TextureDLM, TheThirtySeventhSmallLightmapOpensABlock)
{
	CTextureDLM dlm(512, 256);
	uint32 x, y, firstX = 0, firstY = 0;
	for (uint32 i = 0; i < 36; ++i)
	{
		ASSERT_TRUE(dlm.createLightMap(3, 3, x, y));
		if (i == 0)
			firstX = x, firstY = y;
	}
	EXPECT_EQ(dlm.getNumEmptyBlocks(), 391u);
	ASSERT_TRUE(dlm.createLightMap(3, 3, x, y));
	EXPECT_EQ(dlm.getNumEmptyBlocks(), 390u);
	EXPECT_FALSE(x / 18 == firstX / 18 && y / 18 == firstY / 18);
	// Emptying the second block gives it back.
	dlm.releaseLightMap(x, y);
	EXPECT_EQ(dlm.getNumEmptyBlocks(), 391u);
}

TEST(TextureDLM, RectangleWritesModulateAndKeepAlpha)
{
	CTextureDLM dlm(64, 32);
	const CRGBA lightmap[4] = {CRGBA(255, 128, 64, 9), CRGBA(100, 100, 100, 9), CRGBA(0, 0, 0, 9),
	                           CRGBA(255, 255, 255, 9)};
	dlm.copyRect(2, 3, 2, 2, lightmap);
	EXPECT_EQ(texelAt(dlm, 3, 3), lightmap[1]);
	EXPECT_EQ(texelAt(dlm, 2, 4), lightmap[2]);

	dlm.fillRect(10, 10, 2, 1, 0);
	EXPECT_EQ(texelAt(dlm, 11, 10), CRGBA(0, 0, 0, 0));
	dlm.fillRect(10, 10, 2, 2, 77);
	EXPECT_EQ(texelAt(dlm, 11, 11), CRGBA(77, 77, 77, 77));

	// 565: red 31 x 255 >> 5 = 247, green 63 x 128 >> 6 = 126, blue 16 x 64 >> 5 = 32.
	const uint16 colours[4] = {uint16((31 << 11) | (63 << 5) | 16), 0, 0xFFFF, 0xFFFF};
	dlm.modulateAndFillRect565(10, 10, 2, 2, lightmap, colours);
	EXPECT_EQ(texelAt(dlm, 10, 10), CRGBA(247, 126, 32, 77));
	EXPECT_EQ(texelAt(dlm, 11, 10), CRGBA(0, 0, 0, 77));
	EXPECT_EQ(texelAt(dlm, 11, 11), CRGBA(247, 251, 247, 77));

	const CRGBA mods[4] = {CRGBA(128, 255, 0, 0), CRGBA(255, 255, 255, 0), CRGBA(1, 1, 1, 0), CRGBA(0, 0, 0, 0)};
	dlm.modulateAndFillRect8888(20, 0, 2, 2, lightmap, mods);
	EXPECT_EQ(texelAt(dlm, 20, 0), CRGBA(127, 127, 0, 0));
	EXPECT_EQ(texelAt(dlm, 21, 0), CRGBA(99, 99, 99, 0));
	dlm.modulateConstantAndFillRect(2, 3, 2, 2, lightmap, CRGBA(255, 0, 128, 0));
	EXPECT_EQ(texelAt(dlm, 2, 3), CRGBA(254, 0, 32, 9));
	EXPECT_EQ(texelAt(dlm, 3, 4), CRGBA(254, 0, 127, 9));
}
