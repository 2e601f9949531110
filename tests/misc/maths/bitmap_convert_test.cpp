/*
 * Checks that converting a bitmap between pixel formats gives exact bytes on each stored level,
 * and that a refused or failed conversion leaves the bitmap as it was. The two helpers build a
 * bitmap from raw bytes and copy a level back out as a vector, so results compare byte for byte.
 * Conversions work on the byte arrays of the levels, so the tests set those arrays directly.
 */
#include <gtest/gtest.h>

#include "allocation_failure.h"
#include "vyx/misc/bitmap.h"

using namespace VXMISC;

namespace
{
// A one-pixel bitmap of the given format and bytes (its level sized without rounding).
CBitmap pixel(CBitmap::TPixelFormat f, std::vector<uint8> bytes, uint8 levels = 1)
{
	CBitmap b;
	b.resize(1, 1, f);
	for (uint8 l = 0; l < levels; ++l)
	{
		// resize has rounded the sides up to multiples of 4, so the array is cut back to one
		// pixel's bytes; otherwise the comparison would see padding.
		b.getPixels(l).resize(uint32(bytes.size()));
		std::copy(bytes.begin(), bytes.end(), b.getPixels(l).getPtr());
	}
	// Set last, because resize puts the count back to 1.
	b.setMipMapCount(levels);
	return b;
}

std::vector<uint8> level(const CBitmap& b, uint32 l = 0)
{
	const auto& p = b.getPixels(l);
	return std::vector<uint8>(p.getPtr(), p.getPtr() + p.size());
}
} // namespace

TEST(BitmapConvert, Table)
{
	typedef CBitmap B;
	struct Case
	{
		B::TPixelFormat From;
		std::vector<uint8> In;
		B::TPixelFormat To;
		std::vector<uint8> Out;
	} cases[] = {
	    {B::RGBA, {255, 0, 0, 10}, B::Luminance, {77}},
	    {B::RGBA, {255, 0, 0, 10}, B::AlphaLuminance, {77, 10}},
	    {B::RGBA, {0, 255, 0, 1}, B::Luminance, {150}},
	    {B::RGBA, {0, 0, 255, 1}, B::Luminance, {28}},
	    {B::RGBA, {255, 255, 255, 3}, B::Luminance, {255}},
	    {B::RGBA, {1, 2, 3, 44}, B::Alpha, {44}},
	    {B::Alpha, {200}, B::RGBA, {255, 255, 255, 200}},
	    {B::Alpha, {200}, B::AlphaLuminance, {0, 200}},
	    {B::Alpha, {200}, B::Luminance, {200}},
	    {B::Luminance, {90}, B::AlphaLuminance, {90, 255}},
	    {B::Luminance, {90}, B::RGBA, {90, 90, 90, 255}},
	    {B::Luminance, {90}, B::Alpha, {90}},
	    {B::AlphaLuminance, {5, 6}, B::RGBA, {5, 5, 5, 6}},
	    {B::AlphaLuminance, {5, 6}, B::Luminance, {5}},
	    {B::AlphaLuminance, {5, 6}, B::Alpha, {6}},
	};
	for (const Case& c : cases)
	{
		// Three levels hold the same bytes, so a conversion that stopped after level 0 would show.
		// Pure red, green and blue give 77, 150 and 28, which add up to the 255 of white.
		CBitmap b = pixel(c.From, c.In, 3);
		ASSERT_TRUE(b.convertToType(c.To)) << c.From << "->" << c.To;
		EXPECT_EQ(b.getPixelFormat(), c.To);
		for (uint32 l = 0; l < 3; ++l)
			EXPECT_EQ(level(b, l), c.Out) << c.From << "->" << c.To << " level " << l;
	}
}

TEST(BitmapConvert, RefusedConversionsChangeNothing)
{
	CBitmap b = pixel(CBitmap::RGBA, {1, 2, 3, 4});
	for (CBitmap::TPixelFormat f : {CBitmap::DXTC5, CBitmap::DXTC1, CBitmap::DXTC1Alpha, CBitmap::DXTC3, CBitmap::DsDt})
	{
		EXPECT_FALSE(b.convertToType(f));
		EXPECT_EQ(b.getPixelFormat(), CBitmap::RGBA);
		EXPECT_EQ(level(b), (std::vector<uint8>{1, 2, 3, 4}));
	}
	CBitmap ds = pixel(CBitmap::DsDt, {1, 2});
	EXPECT_FALSE(ds.convertToRGBA());
	EXPECT_FALSE(ds.convertToLuminance());
	EXPECT_EQ(ds.getPixelFormat(), CBitmap::DsDt);

	// An empty bitmap is already RGBA, so converting to RGBA succeeds, while a real change of
	// format is refused and the format stays.
	CBitmap empty;
	EXPECT_TRUE(empty.convertToType(CBitmap::RGBA));
	EXPECT_FALSE(empty.convertToType(CBitmap::Alpha));
	EXPECT_FALSE(empty.convertToLuminance());
	EXPECT_EQ(empty.getPixelFormat(), CBitmap::RGBA);
}

TEST(BitmapConvert, RoundedLevelsConvertWhole)
{
	// resize sizes a 5x5 level as 8x8: the whole byte array converts.
	CBitmap b;
	b.resize(5, 5, CBitmap::Luminance, true);
	ASSERT_EQ(b.getPixels().size(), 64u);
	ASSERT_TRUE(b.convertToRGBA());
	EXPECT_EQ(b.getPixels().size(), 256u);
	// Byte 255 is the alpha of pixel 63 (63 * 4 + 3), which lies in the padding outside the 5x5
	// picture and still becomes opaque.
	EXPECT_EQ(b.getPixels()[255], 255);
}

TEST(BitmapConvert, DXTCDecodingThatFailsOnALaterLevelLeavesTheBitmapWhole)
{
	// 8x8 DXT1 with its 4x4 level: both decode aside, and only then replace the blocks.
	CBitmap b;
	b.resize(8, 8, CBitmap::DXTC1);
	b.getPixels(1).resize(8);
	for (uint32 l = 0; l < 2; ++l)
		for (uint32 i = 0; i < b.getPixels(l).size(); ++i)
			b.getPixels(l).getPtr()[i] = uint8(i * 37 + l);
	b.setMipMapCount(2);
	const std::vector<uint8> before0 = level(b, 0), before1 = level(b, 1);
	// Both entry points must keep the old blocks when an allocation fails.
	for (bool toType : {false, true})
	{
		VXTEST::CAllocationFailure failure(1); // the first level's buffer, not the second's
		if (toType)
			EXPECT_THROW(b.convertToType(CBitmap::RGBA), EReallocationFailed);
		else
			EXPECT_THROW(b.convertToRGBA(), EReallocationFailed);
		EXPECT_TRUE(failure.happened());
		EXPECT_EQ(b.getPixelFormat(), CBitmap::DXTC1);
		EXPECT_EQ(level(b, 0), before0);
		EXPECT_EQ(level(b, 1), before1);
	}
	// The failure object ended with the loop body, so the same bitmap now decodes, from blocks
	// that survived two failed attempts.
	ASSERT_TRUE(b.convertToRGBA());
	EXPECT_EQ(b.getPixelFormat(), CBitmap::RGBA);
	EXPECT_EQ(b.getPixels(0).size(), 8u * 8u * 4u);
	EXPECT_EQ(b.getPixels(1).size(), 4u * 4u * 4u);
}
