/*
 * Checks the mipmap chain and the resampling of RGBA bitmaps by following the red channel through
 * each step. One helper builds a picture from a list of reds and the other reads the reds of a
 * level back. The expected values pin down rounding, which differs between chain building and the
 * fast halving, and the cases where a call leaves the bitmap alone.
 */
#include <gtest/gtest.h>

#include "vyx/misc/bitmap.h"

using namespace VXMISC;

namespace
{
// A red list shorter than the picture leaves the other reds at 0. Green holds the pixel index,
// wrapping at 256.
CBitmap rgba(uint32 w, uint32 h, const std::vector<uint8>& red)
{
	CBitmap b;
	b.resize(sint32(w), sint32(h), CBitmap::RGBA);
	// Drops the rounding of resize: a 4x2 picture would otherwise hold 4x4 pixels.
	b.getPixels().resize(w * h * 4);
	for (uint32 i = 0; i < w * h; ++i)
	{
		uint8* p = b.getPixels().getPtr() + i * 4;
		p[0] = i < red.size() ? red[i] : 0;
		p[1] = uint8(i);
		p[2] = 7;
		p[3] = 255;
	}
	return b;
}

std::vector<uint8> reds(const CBitmap& b, uint32 level = 0)
{
	std::vector<uint8> r;
	const uint32 n = b.getWidth(level) * b.getHeight(level);
	for (uint32 i = 0; i < n; ++i)
		r.push_back(b.getPixels(level)[i * 4]);
	return r;
}
} // namespace

TEST(BitmapMipMap, ChainAndRounding)
{
	// 4x2 halves to 2x1 and then 1x1, hence three levels. The last red is the average of 1 and 9.
	CBitmap b = rgba(4, 2, {1, 0, 9, 9, 1, 0, 9, 9});
	b.buildMipMaps();
	ASSERT_EQ(b.getMipMapCount(), 3u);
	EXPECT_EQ(b.getPixels(1).size(), 2u * 1 * 4);
	EXPECT_EQ(b.getPixels(2).size(), 4u);
	// 1, 0, 1, 0 averages to 1 here (plus 2) and to 0 in the fast halving (plus 1).
	EXPECT_EQ(reds(b, 1), (std::vector<uint8>{1, 9}));
	EXPECT_EQ(reds(b, 2), (std::vector<uint8>{5}));

	const CRGBA quad[4] = {CRGBA(1, 0, 0), CRGBA(1, 0, 0), CRGBA(0, 0, 0), CRGBA(0, 0, 0)};
	CRGBA half;
	CBitmap::resamplePicture32Fast(quad, &half, 2, 2, 1, 1);
	EXPECT_EQ(half.R, 0);

	// 6 is not a power of two, and b already has its chain: the counts stay at 1 and 3.
	for (CBitmap refused : {rgba(6, 4, {}), b})
	{
		const uint32 levels = refused.getMipMapCount();
		refused.buildMipMaps();
		EXPECT_EQ(refused.getMipMapCount(), levels);
	}
	CBitmap grey;
	grey.resize(4, 4, CBitmap::Luminance);
	grey.buildMipMaps();
	EXPECT_EQ(grey.getMipMapCount(), 1u);

	// A side that has reached 1 stays there while the other goes on halving: 1x8, 1x4, 1x2, 1x1.
	CBitmap tall = rgba(1, 8, {});
	tall.buildMipMaps();
	EXPECT_EQ(tall.getMipMapCount(), 4u);
	EXPECT_EQ(tall.getWidth(3), 1u);
}

TEST(BitmapMipMap, Resample)
{
	CBitmap b = rgba(2, 1, {0, 255});
	b.resample(4, 1);
	EXPECT_EQ(reds(b), (std::vector<uint8>{0, 0, 127, 255}));

	// Shrinking averages the covered pixels and truncates: (0 + 255) / 2 gives 127.
	CBitmap s = rgba(4, 1, {0, 255, 255, 255});
	s.resample(2, 1);
	EXPECT_EQ(reds(s), (std::vector<uint8>{127, 255}));

	CBitmap same = rgba(3, 2, {1, 2, 3, 4, 5, 6});
	const std::vector<uint8> before(same.getPixels().getPtr(), same.getPixels().getPtr() + 24);
	same.resample(3, 2);
	EXPECT_EQ(std::vector<uint8>(same.getPixels().getPtr(), same.getPixels().getPtr() + 24), before);

	// Exact halving takes the integer path (plus 1).
	CBitmap h = rgba(4, 4, {1, 0, 0, 0, 1, 0, 0, 0});
	// The first 2x2 block holds 1, 0, 1, 0: (2 + 1) / 4 gives 0, where adding 2 would give 1.
	h.resample(2, 2);
	EXPECT_EQ(reds(h)[0], 0);

	// One zero side empties both sides and drops the chain.
	CBitmap zero = rgba(4, 4, {});
	zero.buildMipMaps();
	zero.resample(0, 10);
	EXPECT_EQ(zero.getWidth(), 0u);
	EXPECT_EQ(zero.getHeight(), 0u);
	EXPECT_EQ(zero.getMipMapCount(), 1u);

	CBitmap chain = rgba(4, 4, {});
	chain.buildMipMaps();
	// A bitmap with a chain gets a new one when the new sides are powers of two (8, 4, 2, 1 wide);
	// at 6x2 only the base level is left.
	chain.resample(8, 2);
	EXPECT_EQ(chain.getMipMapCount(), 4u);
	chain.resample(6, 2);
	EXPECT_EQ(chain.getMipMapCount(), 1u);

	CBitmap grey;
	grey.resize(2, 2, CBitmap::Luminance);
	grey.resample(4, 4);
	EXPECT_EQ(grey.getWidth(), 2u);
}

TEST(BitmapMipMap, LargeEnlargementsStayInsideTheSource)
{
	// The step summed 64000 times passes the last source pixel.
	for (const uint32 width : {3u, 100u, 480u})
	{
		// Only the last pixel differs, so the last enlarged pixel shows whether sampling ended on
		// it.
		std::vector<uint8> red(width, 10);
		red.back() = 30;
		CBitmap b = rgba(width, 1, red);
		b.resample(64000, 1);
		ASSERT_EQ(b.getWidth(), 64000u);
		EXPECT_NEAR(reds(b).back(), 30, 1) << width;
	}
}

TEST(BitmapMipMap, FailedResampleLeavesTheBitmap)
{
	CBitmap b = rgba(4, 4, {9});
	b.buildMipMaps();
	// No buffer can hold this many pixels. The exception must come before the size, the chain or
	// the pixels change.
	EXPECT_THROW(b.resample(0x7fffffff, 0x7fffffff), EReallocationFailed);
	EXPECT_EQ(b.getWidth(), 4u);
	EXPECT_EQ(b.getMipMapCount(), 3u);
	EXPECT_EQ(reds(b)[0], 9);
}
