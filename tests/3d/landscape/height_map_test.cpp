// Height maps: filled from a picture (flipped, as luminance) and read sample by sample.
#include <gtest/gtest.h>

#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/height_map.h"
#include "vyx/misc/bitmap.h"

using namespace VX3D;
using namespace VXMISC;

TEST(HeightMap, FromABitmapBottomRowFirst)
{
	// Top-left white: the last row's first sample.
	CBitmap b = VX3DTEST::makeBitmap(
	    2, 2, [](uint32 x, uint32 y) { return x == 0 && y == 0 ? CRGBA(255, 255, 255, 255) : CRGBA(0, 0, 0, 255); });
	CHeightMap map;
	map.MaxZ = 10;
	map.buildFromBitmap(b);
	ASSERT_EQ(map.getWidth(), 2u);
	ASSERT_EQ(map.getHeight(), 2u);
	EXPECT_EQ(map.Heights, std::vector<uint8>({0, 0, 255, 0}));
	EXPECT_EQ(map.getZ(0, 1), 10.f);
	EXPECT_EQ(map.getZ(1, 1), 0.f);

	// An RGBA picture gives its luminance: grey stays grey, and a colour its weighted mean.
	CBitmap c = VX3DTEST::makeBitmap(
	    3, 1,
	    [](uint32 x, uint32) {
		    return x == 0 ? CRGBA(51, 51, 51, 255) : x == 1 ? CRGBA(255, 0, 0, 255) : CRGBA(0, 0, 255, 255);
	    });
	CBitmap lum = c;
	lum.convertToType(CBitmap::Luminance);
	map.MaxZ = 255;
	map.buildFromBitmap(c);
	EXPECT_EQ(map.getZ(0, 0), 51.f);
	EXPECT_EQ(map.Heights[1], lum.getPixels(0)[1]);
	EXPECT_GT(map.Heights[1], map.Heights[2]);
	// The caller's picture is left as it was.
	EXPECT_EQ(c.getPixelFormat(), CBitmap::RGBA);
}

TEST(HeightMap, ResizeAndOutOfRange)
{
	CHeightMap map;
	map.resize(2, 1);
	map.Heights = {7, 9};
	map.resize(2, 2);
	EXPECT_EQ(map.Heights, std::vector<uint8>({7, 9, 0, 0}));
	map.MaxZ = 2.55f;
	EXPECT_FLOAT_EQ(map.getZ(1, 0), 0.09f);

	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(map.getZ(2, 0), 0.f);
	EXPECT_EQ(map.getZ(0, 2), 0.f);
	EXPECT_EQ(asserts.count(), 2u);
}
