/*
 * Checks the operations that move, mix or read pixels: blits, blends, flips, rotations and colour
 * queries. Most tests start from a picture whose red channel is the pixel index, so the reds read
 * back tell where each pixel came from. Clipping, refused formats and out-of-range coordinates are
 * tested beside the normal results. The blend test switches a global flag to run both code paths
 * and then puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "text_log_capture.h"
#include "vyx/misc/bitmap.h"

using namespace VXMISC;

namespace
{
// Pixel i of a w x h RGBA picture is (i, 10 + i, 20 + i, 255).
CBitmap numbered(uint32 w, uint32 h)
{
	CBitmap b;
	// The array may be longer than w * h pixels, since resize rounds the sides up to 4; the last
	// argument clears it, so the rest stays zero.
	b.resize(sint32(w), sint32(h), CBitmap::RGBA, true);
	for (uint32 i = 0; i < w * h; ++i)
	{
		uint8* p = b.getPixels().getPtr() + i * 4;
		p[0] = uint8(i);
		p[1] = uint8(10 + i);
		p[2] = uint8(20 + i);
		p[3] = 255;
	}
	return b;
}

std::vector<uint8> reds(const CBitmap& b, uint32 level = 0)
{
	std::vector<uint8> r;
	for (uint32 y = 0; y < b.getHeight(level); ++y)
		for (uint32 x = 0; x < b.getWidth(level); ++x)
			r.push_back(b.getPixelColor(sint32(x), sint32(y), level).R);
	return r;
}
} // namespace

TEST(BitmapOps, RectangleBlitClips)
{
	const CBitmap src = numbered(4, 4);
	CBitmap dst = numbered(2, 2);
	// Destination (0, 0) takes source (1, 1), which is pixel 1 * 4 + 1 = 5.
	dst.blit(src, 0, 0, 4, 4, -1, -1);
	EXPECT_EQ(reds(dst), (std::vector<uint8>{5, 6, 9, 10}));

	CBitmap wide;
	wide.resize(6, 6, CBitmap::RGBA, true);
	// The source starts at row 1 and has three rows left, so the height of 10 is cut to 3: reds 4,
	// 8 and 12 land in rows 0 to 2, and row 3 stays 0.
	wide.blit(src, -2, 1, 4, 10, 3, 0);
	// The source's left edge moves the destination to x = 5, where one column remains.
	EXPECT_EQ(wide.getPixelColor(5, 0).R, 4);
	EXPECT_EQ(wide.getPixelColor(5, 2).R, 12);
	EXPECT_EQ(wide.getPixelColor(5, 3).R, 0);
	EXPECT_EQ(wide.getPixelColor(4, 0).R, 0);
	// Adding a width to 0x7fffffff does not fit a sint32; these calls exercise clipping at that
	// limit and only have to return.
	wide.blit(src, 0, 0, 4, 4, 0x7fffffff, 0);
	wide.blit(src, 0x7fffffff, 0, 0x7fffffff, 4, 0, 0);
}

TEST(BitmapOps, WholePictureBlit)
{
	CBitmap dst = numbered(4, 4);
	const CBitmap small = numbered(2, 2);
	// The top row of the small picture falls outside, so its pixel 2 lands at (3, 0). The 2 at (2,
	// 0) is the destination's own.
	EXPECT_TRUE(dst.blit(&small, 3, -1));
	EXPECT_EQ(dst.getPixelColor(3, 0).R, 2);
	EXPECT_EQ(dst.getPixelColor(2, 0).R, 2);
	// A blit that falls wholly outside still counts as done; a difference of format does not.
	EXPECT_TRUE(dst.blit(&small, 9, 0));

	CBitmap grey;
	grey.resize(2, 2, CBitmap::Luminance);
	EXPECT_FALSE(dst.blit(&grey, 0, 0));

	CBitmap dxt, block;
	dxt.resize(8, 8, CBitmap::DXTC1, true);
	block.resize(4, 4, CBitmap::DXTC1, true);
	std::fill(block.getPixels().getPtr(), block.getPixels().getPtr() + 8, uint8(0xAB));
	// Compressed pictures copy by whole 4x4 blocks, so an offset of 2 is refused. Offset (4, 4) is
	// the fourth block of 8 bytes, starting at byte 24.
	EXPECT_FALSE(dxt.blit(&block, 2, 0));
	EXPECT_TRUE(dxt.blit(&block, 4, 4));
	EXPECT_EQ(dxt.getPixels()[3 * 8], 0xAB);
	EXPECT_EQ(dxt.getPixels()[0], 0);
}

TEST(BitmapOps, BlendHasOneResultOnEveryPath)
{
	CBitmap a, b;
	// 27 pixels is an odd number, which leaves a remainder for code that handles several pixels at
	// a time.
	a.resize(9, 3, CBitmap::RGBA, true);
	b.resize(9, 3, CBitmap::RGBA, true);
	for (uint32 i = 0; i < a.getPixels().size(); ++i)
	{
		a.getPixels()[i] = uint8(i * 37);
		b.getPixels()[i] = uint8(255 - i * 11);
	}
	// The flag is shared by the whole program, so its value is kept for the tests that run later.
	const bool saved = MMXAvailable.load();
	for (uint16 factor : {0, 1, 128, 200, 255, 256})
	{
		CBitmap withSimd, plain;
		MMXAvailable = true;
		withSimd.blend(a, b, factor);
		MMXAvailable = false;
		plain.blend(a, b, factor);
		for (uint32 i = 0; i < 9 * 3 * 4; ++i)
		{
			// The factor weighs the second picture: 0 gives a and 256 gives exactly b, which is
			// why it needs more than 8 bits.
			const uint8 expected = uint8((factor * b.getPixels()[i] + (256 - factor) * a.getPixels()[i]) >> 8);
			ASSERT_EQ(withSimd.getPixels()[i], expected) << factor << " " << i;
			ASSERT_EQ(plain.getPixels()[i], expected) << factor << " " << i;
		}
	}
	MMXAvailable = saved;

	CBitmap black, white, mix;
	black.resize(1, 1, CBitmap::RGBA, true);
	white.resize(1, 1, CBitmap::RGBA, true);
	std::fill(white.getPixels().getPtr(), white.getPixels().getPtr() + 4, uint8(255));
	mix.blend(black, white, 128);
	// (128 * 255 + 128 * 0) >> 8 is 127: the result is truncated, not rounded.
	EXPECT_EQ(mix.getPixelColor(0, 0).R, 127);

	// A source in another format is converted on a copy unless it may change.
	CBitmap alpha;
	alpha.resize(1, 1, CBitmap::Alpha, true);
	mix.blend(alpha, white, 0);
	EXPECT_EQ(alpha.getPixelFormat(), CBitmap::Alpha);
	// Factor 0 returns the first picture, whose zero alpha byte became white with alpha 0.
	EXPECT_EQ(mix.getPixelColor(0, 0).R, 255);
	EXPECT_EQ(mix.getPixelColor(0, 0).A, 0);
	mix.blend(alpha, white, 0, true);
	EXPECT_EQ(alpha.getPixelFormat(), CBitmap::RGBA);
}

TEST(BitmapOps, FlipsAndTurns)
{
	CBitmap row = numbered(3, 1);
	row.flipHorizontal();
	EXPECT_EQ(reds(row), (std::vector<uint8>{2, 1, 0}));
	CBitmap col = numbered(1, 3);
	col.flipVertical();
	EXPECT_EQ(reds(col), (std::vector<uint8>{2, 1, 0}));
	// Only the first byte is 1, so a flip would move it; a grey bitmap is left as it is.
	CBitmap grey;
	grey.resize(2, 1, CBitmap::Luminance, true);
	grey.getPixels()[0] = 1;
	grey.flipHorizontal();
	EXPECT_EQ(grey.getPixels()[0], 1);

	// Turning clockwise puts the left pixel on top, counterclockwise the right one.
	CBitmap cw = numbered(2, 1);
	cw.rotateQuarterClockwise();
	ASSERT_EQ(cw.getWidth(), 1u);
	EXPECT_EQ(reds(cw), (std::vector<uint8>{0, 1}));
	CBitmap ccw = numbered(2, 1);
	ccw.rotateQuarterCounterClockwise();
	EXPECT_EQ(reds(ccw), (std::vector<uint8>{1, 0}));

	// A 4x2 picture with its chain: the chain follows the turn.
	CBitmap chained = numbered(4, 2);
	chained.buildMipMaps();
	chained.rotateQuarterClockwise();
	EXPECT_EQ(chained.getWidth(), 2u);
	EXPECT_EQ(chained.getMipMapCount(), 3u);
	// Level 1 was 2x1 and is now 1x2: still two pixels of 4 bytes.
	EXPECT_EQ(chained.getPixels(1).size(), 2u * 4);

	// Every level of every uncompressed format turns.
	CBitmap lum;
	lum.resize(4, 2, CBitmap::Luminance);
	// Cuts off the padding of resize, so that the bytes are exactly the 4x2 picture and its 2x1
	// level.
	lum.getPixels(0).resize(8);
	lum.getPixels(1).resize(2);
	for (uint8 i = 0; i < 8; ++i)
		lum.getPixels(0)[i] = i;
	lum.getPixels(1)[0] = 10;
	lum.getPixels(1)[1] = 11;
	lum.setMipMapCount(2);
	lum.rotateCounterClockwise();
	EXPECT_EQ(lum.getWidth(), 2u);
	EXPECT_EQ(lum.getHeight(), 4u);
	// (x, y) -> (y, w - 1 - x): the top row of the turned picture is the right column.
	EXPECT_EQ(lum.getPixels(0)[0], 3);
	EXPECT_EQ(lum.getPixels(0)[1], 7);
	EXPECT_EQ(lum.getPixels(1)[0], 11);
	EXPECT_EQ(lum.getPixels(1)[1], 10);

	CBitmap dxt;
	dxt.resize(8, 4, CBitmap::DXTC5, true);
	dxt.getPixels()[0] = 42;
	dxt.rotateCounterClockwise();
	EXPECT_EQ(dxt.getWidth(), 8u);
	EXPECT_EQ(dxt.getHeight(), 4u);
	EXPECT_EQ(dxt.getPixels()[0], 42);
}

TEST(BitmapOps, RefusedRotationsWarn)
{
	struct
	{
		CBitmap::TPixelFormat Format;
		// A pointer to the rotation, so that one loop can run three different methods.
		void (CBitmap::*Rotate)();
		const char* Warning;
	} cases[] = {
	    {CBitmap::DXTC5, &CBitmap::rotateCounterClockwise, "rotateCounterClockwise: a bitmap of format"},
	    {CBitmap::DXTC1, &CBitmap::rotateQuarterClockwise, "rotateQuarterClockwise: only an RGBA bitmap is rotated"},
	    {CBitmap::Luminance, &CBitmap::rotateQuarterCounterClockwise,
	     "rotateQuarterCounterClockwise: only an RGBA bitmap"},
	};
	for (const auto& c : cases)
	{
		// A new capture for each case, so a warning can't come from the case before.
		VXTEST::CTextLogCapture logs;
		CBitmap b;
		b.resize(8, 4, c.Format, true);
		(b.*c.Rotate)();
		// A turned 8x4 picture would be 4 wide.
		EXPECT_EQ(b.getWidth(), 8u) << c.Warning;
		EXPECT_TRUE(logs.contains(c.Warning)) << c.Warning;
	}
	// A rotation that happens says nothing.
	VXTEST::CTextLogCapture logs;
	CBitmap rgba = numbered(2, 1);
	rgba.rotateQuarterClockwise();
	rgba.rotateCounterClockwise();
	EXPECT_EQ(logs.lines(), 0u);
}

TEST(BitmapOps, ColourQueries)
{
	const CBitmap b = numbered(2, 1);
	EXPECT_EQ(b.getPixelColor(2, 0), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(b.getPixelColor(-1, 0), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(b.getPixelColor(1, 0), CRGBA(1, 11, 21, 255));
	// Level 40 has no pixels, so it answers opaque black like any other position outside.
	EXPECT_EQ(b.getPixelColor(0, 0, 40), CRGBA(0, 0, 0, 255));

	CBitmap bw;
	bw.resize(2, 1, CBitmap::RGBA, true);
	uint8* p = bw.getPixels().getPtr();
	// The cleared picture has alpha 0; this makes the black pixel opaque, so that only the colour
	// varies between the two.
	p[3] = 255;
	p[4] = p[5] = p[6] = p[7] = 255;
	const CRGBAF mid = bw.getColor(0.5f, 0.5f);
	EXPECT_FLOAT_EQ(mid.R, 0.5f);
	EXPECT_FLOAT_EQ(mid.A, 1.f);
	// Coordinates outside are held at the edge, here the black left pixel, and NaN lands there
	// too.
	EXPECT_EQ(bw.getColor(-3.f, 7.f), CRGBAF(0, 0, 0, 1));
	EXPECT_EQ(bw.getColor(std::nanf(""), 0.f), CRGBAF(0, 0, 0, 1));

	const CBitmap wide = numbered(4, 1);
	EXPECT_EQ(wide.getColor(1.25f, 0.f, true, false), wide.getColor(0.25f, 0.f, true, false));
	// With wrapping in x, -0.25 becomes 0.75, and 0.75 * 4 is exactly pixel 3.
	const CRGBAF wrapped = wide.getColor(-0.25f, 0.f, true, false);
	EXPECT_FLOAT_EQ(wrapped.R, 3.f / 255.f);
	// 0.875 * 4 = 3.5, so reds 3 and 0 mix to 1.5.
	const CRGBAF between = wide.getColor(0.875f, 0.f, true, false); // between pixels 3 and 0
	EXPECT_FLOAT_EQ(between.R, 1.5f / 255.f);
	(void)wide.getColor(1e30f, -1e30f, true, true);

	CBitmap lum;
	lum.resize(1, 1, CBitmap::Luminance, true);
	lum.getPixels()[0] = 51;
	// 51 / 255 = 0.2. Luminance reads as opaque grey; after the conversion to Alpha the same byte
	// reads as white with alpha 0.2.
	EXPECT_EQ(lum.getColor(0, 0), CRGBAF(0.2f, 0.2f, 0.2f, 1));
	lum.convertToAlpha();
	EXPECT_EQ(lum.getColor(0, 0), CRGBAF(1, 1, 1, 0.2f));
	lum.convertToAlphaLuminance();
	// An AlphaLuminance bitmap gives all zeros here, as an empty bitmap does.
	EXPECT_EQ(lum.getColor(0, 0), CRGBAF(0, 0, 0, 0));
	EXPECT_EQ(CBitmap().getColor(0.5f, 0.5f), CRGBAF(0, 0, 0, 0));
}
