#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "maths_test_stream.h"
#include "test_support.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;

namespace
{
CRGBA pixelAt(const CBitmap& b, uint32 x, uint32 y)
{
	const uint8* p = b.getPixels().getPtr() + (size_t(y) * b.getWidth() + x) * 4;
	return CRGBA(p[0], p[1], p[2], p[3]);
}

std::vector<uint8> levelBytes(const CBitmap& b, uint32 level = 0)
{
	const CObjectVector<uint8, false>& v = b.getPixels(level);
	return std::vector<uint8>(v.getPtr(), v.getPtr() + v.size());
}

CBitmap rgbaBitmap(uint32 w, uint32 h, const std::vector<CRGBA>& pixels)
{
	CBitmap b;
	b.resize(sint32(w), sint32(h), CBitmap::RGBA);
	// resize rounds sides up to multiples of 4: keep exactly w x h pixels, as the readers do.
	b.getPixels().resize(w * h * 4);
	std::memcpy(b.getPixels().getPtr(), pixels.data(), pixels.size() * 4);
	return b;
}
} // namespace

TEST(Bitmap, NewBitmapAndLevelSizes)
{
	CBitmap b;
	EXPECT_EQ(b.getWidth(), 0u);
	EXPECT_EQ(b.getHeight(), 0u);
	EXPECT_EQ(b.getMipMapCount(), 1u);
	EXPECT_EQ(b.getPixelFormat(), CBitmap::RGBA);
	EXPECT_TRUE(b.getGreyAsAlpha());

	struct Case
	{
		sint32 W, H;
		std::vector<uint32> Widths, Heights; // levels 0, 1, 2, ...
	} cases[] = {
	    {1, 1, {1, 1, 0, 0}, {1, 1, 0, 0}},
	    {4, 1, {4, 2, 1, 0}, {1, 1, 1, 0}},
	    {5, 3, {5, 3, 2, 1, 0}, {3, 2, 1, 1, 0}},
	    {0, 0, {0, 0, 0}, {0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		b.resize(c.W, c.H);
		for (uint32 level = 0; level < c.Widths.size(); ++level)
		{
			EXPECT_EQ(b.getWidth(level), c.Widths[level]) << c.W << "x" << c.H << " level " << level;
			EXPECT_EQ(b.getHeight(level), c.Heights[level]) << c.W << "x" << c.H << " level " << level;
		}
		EXPECT_EQ(b.getWidth(0xffffffffu), 0u);
	}
	b.resize(0, 5);
	EXPECT_EQ(b.getHeight(0xffffffffu), 1u); // a zero side stops halving
}

TEST(Bitmap, SizingRules)
{
	CBitmap b;
	b.resize(5, 5, CBitmap::RGBA);
	EXPECT_EQ(b.getPixels().size(), 256u); // sides rounded up to 8
	b.resize(0, 0);
	EXPECT_EQ(b.getPixels().size(), 0u);
	b.resize(4, 4, CBitmap::DXTC1, true);
	EXPECT_EQ(b.getPixels().size(), 8u);
	EXPECT_EQ(levelBytes(b), std::vector<uint8>(8, 0));

	// resize with DonTKnow keeps the format and drops every mipmap level.
	b.resizeMipMap(1, 2, 2);
	b.setMipMapCount(2);
	b.resize(8, 8);
	EXPECT_EQ(b.getPixelFormat(), CBitmap::DXTC1);
	EXPECT_EQ(b.getMipMapCount(), 1u);
	EXPECT_EQ(b.getPixels(1).size(), 0u);

	struct Full
	{
		sint32 W, H;
		uint32 Count;
	} fulls[] = {{256, 64, 9}, {100, 64, 1}, {1, 1, 1}, {2, 1, 2}};
	for (const Full& f : fulls)
	{
		b.resize(f.W, f.H);
		EXPECT_EQ(b.getFullMipMapCount(), f.Count) << f.W << "x" << f.H;
	}

	// Level 16 is out of range: an assertion, nothing sized.
	VXTEST::CAssertCounter asserts;
	b.resizeMipMap(16, 4, 4);
	EXPECT_EQ(asserts.count(), 1u);

	b.reset(CBitmap::Alpha);
	EXPECT_EQ(b.getWidth(), 0u);
	EXPECT_EQ(b.getPixelFormat(), CBitmap::Alpha);
	EXPECT_EQ(b.getPixels().size(), 0u);
}

TEST(Bitmap, CopySwapAndDetach)
{
	CBitmap src;
	src.resize(4, 4, CBitmap::Luminance, true);
	src.resizeMipMap(1, 2, 2, true);
	src.resizeMipMap(2, 1, 1, true);
	src.setMipMapCount(3);
	src.getPixels(2)[0] = 42;

	CBitmap copy(src);
	EXPECT_EQ(copy.getMipMapCount(), 3u);
	EXPECT_EQ(levelBytes(copy, 2), levelBytes(src, 2));
	copy.getPixels(2)[0] = 7;
	EXPECT_EQ(src.getPixels(2)[0], 42);
	CBitmap& alias = copy;
	copy = alias; // self-assignment does nothing
	EXPECT_EQ(copy.getPixels(2)[0], 7);

	CBitmap other;
	other.makeDummy();
	other.swap(copy);
	EXPECT_EQ(other.getPixelFormat(), CBitmap::Luminance);
	EXPECT_EQ(other.getPixels(2)[0], 7);
	EXPECT_EQ(copy.getWidth(), 32u);

	CObjectVector<uint8, false> levels[2];
	src.detachMipMaps(levels, 2);
	EXPECT_EQ(levels[0].size(), 16u);
	EXPECT_EQ(levels[1].size(), 16u); // sides rounded up to 4
	EXPECT_EQ(src.getWidth(), 0u);
	EXPECT_EQ(src.getMipMapCount(), 1u);
	EXPECT_EQ(src.getPixels(2).size(), 0u);
	EXPECT_EQ(src.getPixelFormat(), CBitmap::RGBA);

	// A maximum of 0 still empties the bitmap.
	other.detachMipMaps(levels, 0);
	EXPECT_EQ(other.getPixels(0).size(), 0u);
	EXPECT_EQ(other.getWidth(), 0u);
	EXPECT_EQ(levels[0].size(), 16u);
}

TEST(Bitmap, DataExportAndPlaceholders)
{
	const CBitmap b = rgbaBitmap(2, 2, {CRGBA::Red, CRGBA::White, CRGBA::Blue, CRGBA::Green});
	std::vector<uint8> top(16), dib(16);
	uint8* p = top.data();
	b.getData(p);
	EXPECT_EQ(top, levelBytes(b));
	p = dib.data();
	b.getDibData(p);
	EXPECT_EQ((std::vector<uint8>(dib.begin(), dib.begin() + 8)), (std::vector<uint8>(top.begin() + 8, top.end())));

	CBitmap dxt;
	dxt.resize(4, 4, CBitmap::DXTC5);
	std::vector<uint8> untouched(16, 0xab);
	p = untouched.data();
	VXTEST::CAssertCounter asserts;
	dxt.getData(p);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(untouched, std::vector<uint8>(16, 0xab));

	CBitmap dummy;
	dummy.makeDummy();
	ASSERT_EQ(dummy.getWidth(), 32u);
	ASSERT_EQ(dummy.getPixels().size(), 4096u);
	const CRGBA grey(128, 128, 128, 64);
	EXPECT_EQ(pixelAt(dummy, 7, 1), CRGBA::White);
	EXPECT_EQ(pixelAt(dummy, 0, 0), grey);
	EXPECT_EQ(pixelAt(dummy, 23, 17), CRGBA::White);
	EXPECT_EQ(pixelAt(dummy, 3, 8), CRGBA::White);
	EXPECT_EQ(pixelAt(dummy, 2, 8), grey);
	EXPECT_EQ(pixelAt(dummy, 7, 15), grey);

	CBitmap two;
	two.makeNotPowerOf2Dummy();
	EXPECT_EQ(pixelAt(two, 7, 1), grey);
	EXPECT_EQ(pixelAt(two, 6, 2), CRGBA::White);
	EXPECT_EQ(pixelAt(two, 8, 4), grey); // the gap of row 4
	EXPECT_EQ(pixelAt(two, 27, 28), CRGBA::White);
}

// ---------------------------------------------------------------------------------------------
// TGA

namespace
{
std::vector<uint8> tgaHeader(uint8 imageType, uint16 w, uint16 h, uint8 depth, uint8 descriptor, uint8 idLength = 0,
                             uint8 colorMapType = 0, uint16 colorMapLength = 0, uint8 colorMapEntrySize = 0)
{
	return {idLength,
	        colorMapType,
	        imageType,
	        0,
	        0,
	        uint8(colorMapLength & 0xff),
	        uint8(colorMapLength >> 8),
	        colorMapEntrySize,
	        0,
	        0,
	        0,
	        0,
	        uint8(w & 0xff),
	        uint8(w >> 8),
	        uint8(h & 0xff),
	        uint8(h >> 8),
	        depth,
	        descriptor};
}

std::vector<uint8> concat(std::vector<uint8> a, const std::vector<uint8>& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// Stored bottom row first: blue, green; then the top row: red, white (24-bit, B G R).
const std::vector<uint8> BottomUpPixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
const std::vector<CRGBA> ExpectedRGBA = {CRGBA::Red, CRGBA::White, CRGBA::Blue, CRGBA::Green};

std::vector<CRGBA> rgbaPixels(const CBitmap& b)
{
	std::vector<CRGBA> out;
	for (uint32 y = 0; y < b.getHeight(); ++y)
		for (uint32 x = 0; x < b.getWidth(); ++x)
			out.push_back(pixelAt(b, x, y));
	return out;
}

uint8 readTGA(CBitmap& b, const std::vector<uint8>& bytes)
{
	VXTEST::CByteStream in(bytes);
	return b.readTGA(in);
}
} // namespace

TEST(TGA, TrueColourBottomUpAndTopFirst)
{
	CBitmap b;
	EXPECT_EQ(readTGA(b, concat(tgaHeader(2, 2, 2, 24, 0), BottomUpPixels)), 24);
	EXPECT_EQ(b.getPixelFormat(), CBitmap::RGBA);
	EXPECT_EQ(b.getPixels().size(), 16u);
	EXPECT_EQ(rgbaPixels(b), ExpectedRGBA);

	// The same picture stored top first (rows swapped, descriptor 0x20).
	const std::vector<uint8> topFirst = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
	CBitmap t;
	EXPECT_EQ(readTGA(t, concat(tgaHeader(2, 2, 2, 24, 0x20), topFirst)), 24);
	EXPECT_EQ(rgbaPixels(t), ExpectedRGBA);

	// 32 bits keep their alpha; an image ID is skipped.
	CBitmap a;
	EXPECT_EQ(readTGA(a, concat(tgaHeader(2, 1, 1, 32, 0x20, 3), {9, 9, 9, 10, 20, 30, 40})), 32);
	EXPECT_EQ(pixelAt(a, 0, 0), CRGBA(30, 20, 10, 40));
}

TEST(TGA, SixteenBitWords)
{
	struct Case
	{
		uint16 Word;
		CRGBA Colour;
	} cases[] = {{0x7fff, CRGBA(255, 255, 255, 255)},
	             {0x8000, CRGBA(0, 0, 0, 255)},
	             {0x03e0, CRGBA(0, 255, 0, 255)},
	             {0x0421, CRGBA(8, 8, 8, 255)}};
	for (const Case& c : cases)
	{
		CBitmap b;
		EXPECT_EQ(readTGA(b, concat(tgaHeader(2, 1, 1, 16, 0), {uint8(c.Word & 0xff), uint8(c.Word >> 8)})), 16);
		EXPECT_EQ(pixelAt(b, 0, 0), c.Colour) << std::hex << c.Word;
		// Run-length 16-bit pixels decode the same way.
		CBitmap r;
		EXPECT_EQ(readTGA(r, concat(tgaHeader(10, 2, 1, 16, 0), {0x81, uint8(c.Word & 0xff), uint8(c.Word >> 8)})), 16);
		EXPECT_EQ(pixelAt(r, 1, 0), c.Colour) << std::hex << c.Word;
	}
}

TEST(TGA, SixteenBitAttributeBitIsAlpha)
{
	// A descriptor of one attribute bit makes bit 15 the pixel's alpha, plain and run-length; a
	// file that sets it on no pixel is opaque, as writers that leave it clear mean it.
	struct Case
	{
		std::vector<uint16> Words;
		std::vector<uint8> Alphas;
	} cases[] = {{{0x7fff, 0x8000, 0xffff, 0x03e0}, {0, 255, 255, 0}}, {{0x7fff, 0x0000}, {255, 255}}};
	for (const Case& c : cases)
		for (uint8 type : {2, 10})
		{
			std::vector<uint8> pixels;
			for (uint16 w : c.Words)
			{
				if (type == 10)
					pixels.push_back(0);
				pixels.push_back(uint8(w & 0xff));
				pixels.push_back(uint8(w >> 8));
			}
			CBitmap b;
			ASSERT_EQ(readTGA(b, concat(tgaHeader(type, uint16(c.Words.size()), 1, 16, 0x21), pixels)), 16);
			for (size_t i = 0; i < c.Words.size(); ++i)
				EXPECT_EQ(pixelAt(b, uint32(i), 0).A, c.Alphas[i]) << std::hex << c.Words[i] << " type " << int(type);
			EXPECT_EQ(pixelAt(b, 0, 0), CRGBA(255, 255, 255, c.Alphas[0]));
		}
}

TEST(TGA, RightToLeftRowsAreMirrored)
{
	// The 2 x 2 picture red, white / blue, green stored in each of the four orders the descriptor
	// names (bit 4: first stored pixel of a row is its right one; bit 5: first stored row is the
	// top one), grey, true colour plain and run-length, from a plain stream and a memory stream.
	const uint8 grey[2][2] = {{1, 2}, {3, 4}};
	const uint8 bgr[2][2][3] = {{{0, 0, 255}, {255, 255, 255}}, {{255, 0, 0}, {0, 255, 0}}};
	for (uint8 descriptor : {0x00, 0x10, 0x20, 0x30})
		for (uint8 type : {2, 3, 10})
		{
			std::vector<uint8> pixels;
			for (uint32 k = 0; k < 2; ++k)
				for (uint32 i = 0; i < 2; ++i)
				{
					const uint32 y = descriptor & 0x20 ? k : 1 - k, x = descriptor & 0x10 ? 1 - i : i;
					if (type == 10)
						pixels.push_back(0);
					if (type == 3)
						pixels.push_back(grey[y][x]);
					else
						pixels.insert(pixels.end(), bgr[y][x], bgr[y][x] + 3);
				}
			const std::vector<uint8> file = concat(tgaHeader(type, 2, 2, type == 3 ? 8 : 24, descriptor), pixels);
			CBitmap fromStream, fromMemory;
			ASSERT_NE(readTGA(fromStream, file), 0);
			CMemStream memory(true);
			memory.fillFrom(file.data(), uint32(file.size()));
			ASSERT_NE(fromMemory.readTGA(memory), 0);
			for (const CBitmap* b : {&fromStream, &fromMemory})
				if (type == 3)
					EXPECT_EQ(levelBytes(*b), (std::vector<uint8>{1, 2, 3, 4})) << int(descriptor);
				else
					EXPECT_EQ(rgbaPixels(*b), ExpectedRGBA) << int(descriptor) << " type " << int(type);
		}
}

TEST(TGA, RunLength)
{
	// One run packet of four 24-bit pixels: opaque, like uncompressed 24-bit pixels.
	CBitmap b;
	EXPECT_EQ(readTGA(b, concat(tgaHeader(10, 2, 2, 24, 0), {0x83, 1, 2, 3})), 24);
	EXPECT_EQ(rgbaPixels(b), std::vector<CRGBA>(4, CRGBA(3, 2, 1, 255)));

	// A raw packet then a run, bottom-up: same as the uncompressed picture.
	CBitmap mixed;
	EXPECT_EQ(readTGA(mixed, concat(tgaHeader(10, 2, 2, 24, 0),
	                                {0x01, 255, 0, 0, 0, 255, 0, 0x00, 0, 0, 255, 0x00, 255, 255, 255})),
	          24);
	EXPECT_EQ(rgbaPixels(mixed), ExpectedRGBA);

	// 32-bit run keeps alpha.
	CBitmap alpha;
	EXPECT_EQ(readTGA(alpha, concat(tgaHeader(10, 1, 1, 32, 0x20), {0x80, 1, 2, 3, 4})), 32);
	EXPECT_EQ(pixelAt(alpha, 0, 0), CRGBA(3, 2, 1, 4));

	// A packet reaching past the last pixel is clipped to the image.
	CBitmap over;
	EXPECT_EQ(readTGA(over, concat(tgaHeader(10, 2, 1, 24, 0x20), {0xff, 7, 8, 9})), 24);
	EXPECT_EQ(over.getPixels().size(), 8u);
	EXPECT_EQ(rgbaPixels(over), std::vector<CRGBA>(2, CRGBA(9, 8, 7, 255)));
	CBitmap overRaw;
	EXPECT_EQ(readTGA(overRaw, concat(tgaHeader(10, 2, 1, 24, 0x20), {0x7f, 1, 1, 1, 2, 2, 2})), 24);
	EXPECT_EQ(rgbaPixels(overRaw), (std::vector<CRGBA>{CRGBA(1, 1, 1, 255), CRGBA(2, 2, 2, 255)}));
}

TEST(TGA, PlainRowsMatchPixelByPixelDecoding)
{
	// Random pixels stored plain and as one-pixel raw packets (decoded pixel by pixel): same bytes
	// at each width around the vector step, both row orders.
	uint32 seed = 5;
	for (uint8 depth : {24, 32})
		for (uint16 w : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 67})
			for (uint8 descriptor : {0x00, 0x20})
			{
				const uint16 h = 3;
				std::vector<uint8> pixels(size_t(w) * h * (depth / 8)), packets;
				for (uint8& v : pixels)
					v = uint8((seed = seed * 1103515245u + 12345u) >> 16);
				for (size_t p = 0; p < pixels.size(); p += depth / 8)
				{
					packets.push_back(0);
					packets.insert(packets.end(), pixels.begin() + long(p), pixels.begin() + long(p + depth / 8));
				}
				CBitmap plain, perPixel;
				ASSERT_EQ(readTGA(plain, concat(tgaHeader(2, w, h, depth, descriptor), pixels)), depth);
				ASSERT_EQ(readTGA(perPixel, concat(tgaHeader(10, w, h, depth, descriptor), packets)), depth);
				const auto& a = plain.getPixels();
				const auto& b = perPixel.getPixels();
				ASSERT_EQ(a.size(), b.size());
				EXPECT_EQ(std::memcmp(a.getPtr(), b.getPtr(), a.size()), 0)
				    << int(depth) << " bits, width " << w << ", descriptor " << int(descriptor);
			}
}

TEST(TGA, RowsDecodedInAMemoryStreamMatchTheStreamRead)
{
	// A plain memory stream's rows are decoded where they lie; any other stream copies them out.
	// Same bytes for grey, 24 and 32 bits at widths around the vector steps, both row orders; the
	// stream ends up after the pixels; a short memory stream is refused as the other one.
	uint32 seed = 11;
	for (uint8 depth : {8, 24, 32})
		for (uint16 w : {1, 3, 4, 5, 6, 7, 9, 67})
			for (uint8 descriptor : {0x00, 0x20})
			{
				const uint16 h = 4;
				std::vector<uint8> pixels(size_t(w) * h * (depth / 8));
				for (uint8& v : pixels)
					v = uint8((seed = seed * 1103515245u + 12345u) >> 16);
				const std::vector<uint8> file =
				    concat(concat(tgaHeader(depth == 8 ? 3 : 2, w, h, depth, descriptor), pixels), {0xAB, 0xCD});
				CBitmap fromStream, fromMemory;
				ASSERT_EQ(readTGA(fromStream, file), depth);
				CMemStream memory(true);
				memory.fillFrom(file.data(), uint32(file.size()));
				ASSERT_EQ(fromMemory.readTGA(memory), depth);
				EXPECT_EQ(memory.getPos(), sint32(file.size() - 2));
				EXPECT_EQ(fromMemory.getPixelFormat(), fromStream.getPixelFormat());
				EXPECT_EQ(levelBytes(fromMemory), levelBytes(fromStream))
				    << int(depth) << " bits, width " << w << ", descriptor " << int(descriptor);

				CMemStream cut(true);
				cut.fillFrom(file.data(), uint32(file.size() - 3));
				CBitmap kept;
				kept.makeDummy();
				EXPECT_THROW(kept.readTGA(cut), EStream);
				EXPECT_EQ(kept.getWidth(), 32u);
			}
}

TEST(TGA, Grey)
{
	// 3 x 2 grey picture, rows top (1 2 3) and bottom (4 5 6), stored bottom first.
	const std::vector<uint8> expected = {1, 2, 3, 4, 5, 6};
	CBitmap plain;
	EXPECT_EQ(readTGA(plain, concat(tgaHeader(3, 3, 2, 8, 0), {4, 5, 6, 1, 2, 3})), 8);
	EXPECT_EQ(plain.getPixelFormat(), CBitmap::Alpha);
	EXPECT_EQ(levelBytes(plain), expected);

	CBitmap rle;
	rle.setGreyAsAlpha(false);
	EXPECT_EQ(readTGA(rle, concat(tgaHeader(11, 3, 2, 8, 0), {0x00, 4, 0x81, 5, 0x02, 1, 2, 3})), 8);
	EXPECT_EQ(rle.getPixelFormat(), CBitmap::Luminance);
	EXPECT_EQ(levelBytes(rle), (std::vector<uint8>{1, 2, 3, 4, 5, 5}));
	CBitmap rle2;
	EXPECT_EQ(readTGA(rle2, concat(tgaHeader(11, 3, 2, 8, 0), {0x02, 4, 5, 6, 0x02, 1, 2, 3})), 8);
	EXPECT_EQ(levelBytes(rle2), levelBytes(plain));
}

TEST(TGA, ColourMapIsSkippedAndMappedImagesRefused)
{
	// A true-colour image that carries a colour map: the map (2 entries of 24 bits) is skipped.
	CBitmap b;
	const std::vector<uint8> map = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
	EXPECT_EQ(readTGA(b, concat(concat(tgaHeader(2, 2, 2, 24, 0, 2, 1, 2, 24), {7, 7}), concat(map, BottomUpPixels))),
	          24);
	EXPECT_EQ(rgbaPixels(b), ExpectedRGBA);
	// Entries of 15 bits take two bytes each.
	CBitmap fifteen;
	EXPECT_EQ(readTGA(fifteen, concat(tgaHeader(2, 2, 2, 24, 0, 0, 1, 2, 15), concat({1, 2, 3, 4}, BottomUpPixels))),
	          24);
	EXPECT_EQ(rgbaPixels(fifteen), ExpectedRGBA);

	// A colour-mapped image (type 1) is refused and the bitmap keeps what it held.
	CBitmap keep;
	keep.makeDummy();
	const std::vector<uint8> before = levelBytes(keep);
	EXPECT_EQ(readTGA(keep, concat(tgaHeader(1, 2, 2, 8, 0, 0, 1, 2, 24), concat(map, {0, 1, 1, 0}))), 0);
	EXPECT_EQ(keep.getWidth(), 32u);
	EXPECT_EQ(levelBytes(keep), before);
}

TEST(TGA, DepthMustFitTheImageType)
{
	struct Case
	{
		uint8 Type, Depth;
	} refused[] = {{2, 8}, {2, 15}, {10, 8}, {3, 16}, {3, 24}, {11, 32}, {2, 0}, {9, 8}, {0, 24}};
	for (const Case& c : refused)
	{
		CBitmap b;
		b.makeDummy();
		std::vector<uint8> bytes = concat(tgaHeader(c.Type, 2, 2, c.Depth, 0), std::vector<uint8>(64, 0x11));
		EXPECT_EQ(readTGA(b, bytes), 0) << int(c.Type) << "/" << int(c.Depth);
		EXPECT_EQ(b.getWidth(), 32u);
		EXPECT_EQ(b.getPixels().size(), 4096u);
	}
}

TEST(TGA, TruncatedAndCorruptedFiles)
{
	const std::vector<uint8> good = concat(tgaHeader(2, 2, 2, 24, 0), BottomUpPixels);
	for (size_t len : {size_t(0), size_t(5), size_t(17), size_t(18), good.size() - 1})
	{
		CBitmap b;
		b.makeDummy();
		EXPECT_THROW(readTGA(b, std::vector<uint8>(good.begin(), good.begin() + len)), EStream) << len;
		EXPECT_EQ(b.getWidth(), 32u) << len; // unchanged
		EXPECT_EQ(b.getPixels().size(), 4096u) << len;
	}
	// A large announced image with a few bytes is refused before anything is allocated; one whose
	// pixels could not be held at all is refused outright.
	CBitmap huge;
	EXPECT_THROW(readTGA(huge, concat(tgaHeader(2, 20000, 20000, 24, 0), {1, 2, 3})), EStream);
	EXPECT_THROW(readTGA(huge, concat(tgaHeader(10, 20000, 20000, 24, 0), {0xff, 1, 2, 3})), EStream);
	EXPECT_EQ(readTGA(huge, concat(tgaHeader(10, 65535, 65535, 24, 0), {0xff, 1, 2, 3})), 0);
	EXPECT_EQ(huge.getWidth(), 0u);
	// A stream that cannot go back to its start.
	struct CNoSeek : VXTEST::CByteStream
	{
		using CByteStream::CByteStream;
		bool seek(sint32, SeekOrigin) override { return false; }
	};
	CNoSeek noSeek(good);
	CBitmap unseekable;
	EXPECT_THROW(unseekable.readTGA(noSeek), ESeekFailed);
	EXPECT_STREQ(ESeekFailed().what(), "Seek failed");

	CBitmap cutRun;
	EXPECT_THROW(readTGA(cutRun, concat(tgaHeader(10, 200, 1, 24, 0), {0x7f, 1, 2})), EStream);

	// Every single-byte corruption of a small run-length file either decodes in bounds or fails cleanly.
	const std::vector<uint8> rle =
	    concat(tgaHeader(10, 3, 3, 32, 0), {0x82, 1,  2,  3,  4,  0x05, 1,  2,  3,  4,  5,  6,  7,  8,  9,
	                                        10,   11, 12, 13, 14, 15,   16, 17, 18, 19, 20, 21, 22, 23, 24});
	for (size_t i = 0; i < rle.size(); ++i)
		for (uint8 v : {uint8(0), uint8(0x7f), uint8(0x80), uint8(0xff)})
		{
			std::vector<uint8> bad = rle;
			bad[i] = v;
			CBitmap b;
			try
			{
				if (readTGA(b, bad))
				{
					const uint64 bytesPerPixel = b.getPixelFormat() == CBitmap::RGBA ? 4 : 1;
					EXPECT_EQ(b.getPixels().size(), uint64(b.getWidth()) * b.getHeight() * bytesPerPixel);
				}
			}
			catch (const EStream&)
			{
			}
		}
}

TEST(TGA, WriteLayout)
{
	// 3 x 2 RGBA at depth 0: 32 bits, type 2, bottom row first as B G R A.
	std::vector<CRGBA> px;
	for (uint8 i = 0; i < 6; ++i)
		px.push_back(CRGBA(uint8(10 * i), uint8(10 * i + 1), uint8(10 * i + 2), uint8(10 * i + 3)));
	CBitmap b = rgbaBitmap(3, 2, px);
	VXTEST::CByteStream out;
	ASSERT_TRUE(b.writeTGA(out));
	const std::vector<uint8> written = out.bytes();
	ASSERT_EQ(written.size(), 18u + 24);
	EXPECT_EQ(written[2], 2);
	EXPECT_EQ(written[16], 32);
	EXPECT_EQ(written[17], 0);
	EXPECT_EQ((std::vector<uint8>(written.begin() + 18, written.begin() + 22)), (std::vector<uint8>{32, 31, 30, 33}));

	CBitmap back;
	out.rewindForReading();
	EXPECT_EQ(back.readTGA(out), 32);
	EXPECT_EQ(rgbaPixels(back), px);

	// The whole header: no ID, no colour map, origin 0, sides little-endian.
	struct
	{
		uint32 Width, Height;
		CBitmap::TPixelFormat Format;
		uint32 Depth;
		bool UpsideDown;
		std::vector<uint8> Header;
	} const headers[] = {
	    {3, 2, CBitmap::RGBA, 32, false, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0}},
	    {300, 1, CBitmap::Luminance, 8, false, {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2c, 1, 1, 0, 8, 0}},
	    {1, 258, CBitmap::RGBA, 16, true, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 1, 16, 0x20}},
	};
	for (const auto& h : headers)
	{
		SCOPED_TRACE(h.Width);
		CBitmap image;
		image.resize(sint32(h.Width), sint32(h.Height), h.Format);
		VXTEST::CByteStream file;
		ASSERT_TRUE(image.writeTGA(file, h.Depth, h.UpsideDown));
		const std::vector<uint8> bytes = file.bytes();
		ASSERT_EQ(bytes.size(), 18u + h.Width * h.Height * h.Depth / 8);
		EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + 18), h.Header);
	}

	// upsideDown announces a top-first file over rows still written bottom first.
	VXTEST::CByteStream flipped;
	ASSERT_TRUE(b.writeTGA(flipped, 32, true));
	EXPECT_EQ(flipped.bytes()[17], 0x20);
	flipped.rewindForReading();
	CBitmap f;
	f.readTGA(flipped);
	EXPECT_EQ(pixelAt(f, 0, 0), px[3]);
}

TEST(TGA, WriteReadRoundTripAtEveryDepth)
{
	std::vector<CRGBA> px;
	for (int i = 0; i < 20; ++i)
		px.push_back(CRGBA(uint8(i * 13), uint8(255 - i * 7), uint8(i * 29), uint8(i * 11)));
	const CBitmap b = rgbaBitmap(5, 4, px);
	for (uint32 depth : {16u, 24u, 32u})
	{
		CBitmap src = b;
		VXTEST::CByteStream s;
		ASSERT_TRUE(src.writeTGA(s, depth)) << depth;
		EXPECT_EQ(s.bytes().size(), 18u + 20 * depth / 8);
		s.rewindForReading();
		CBitmap back;
		EXPECT_EQ(back.readTGA(s), depth);
		for (size_t i = 0; i < px.size(); ++i)
		{
			CRGBA e = px[i];
			if (depth != 32)
				e.A = 255;
			if (depth == 16)
			{
				e.R = uint8((e.R & 0xf8) | (e.R >> 5));
				e.G = uint8((e.G & 0xf8) | (e.G >> 5));
				e.B = uint8((e.B & 0xf8) | (e.B >> 5));
			}
			EXPECT_EQ(rgbaPixels(back)[i], e) << depth << " pixel " << i;
		}
	}

	for (CBitmap::TPixelFormat fmt : {CBitmap::Alpha, CBitmap::Luminance})
	{
		CBitmap g;
		g.resize(3, 2, fmt);
		g.getPixels().resize(6);
		for (uint8 i = 0; i < 6; ++i)
			g.getPixels()[i] = uint8(i * 40);
		VXTEST::CByteStream s;
		ASSERT_TRUE(g.writeTGA(s));
		EXPECT_EQ(s.bytes()[2], 3);
		s.rewindForReading();
		CBitmap back;
		back.setGreyAsAlpha(fmt == CBitmap::Alpha);
		EXPECT_EQ(back.readTGA(s), 8);
		EXPECT_EQ(back.getPixelFormat(), fmt);
		EXPECT_EQ(levelBytes(back), levelBytes(g));
	}
}

TEST(TGA, WriteRefusals)
{
	CBitmap alpha;
	alpha.resize(2, 2, CBitmap::Alpha);
	CBitmap rgba = rgbaBitmap(2, 2, ExpectedRGBA);
	CBitmap dxt;
	dxt.resize(4, 4, CBitmap::DXTC1);
	CBitmap big, tall;
	big.resize(70000, 1, CBitmap::Alpha);
	tall.resize(1, 70000, CBitmap::Alpha);

	struct Case
	{
		const char* Name;
		CBitmap* Bitmap;
		uint32 Depth;
	} cases[] = {{"alpha at 16", &alpha, 16}, {"rgba at 8", &rgba, 8}, {"rgba at 12", &rgba, 12},
	             {"dxtc", &dxt, 0},           {"too wide", &big, 8},   {"too tall", &tall, 8}};
	for (const Case& c : cases)
	{
		VXTEST::CByteStream s;
		EXPECT_FALSE(c.Bitmap->writeTGA(s, c.Depth)) << c.Name;
		EXPECT_TRUE(s.bytes().empty()) << c.Name;
	}
	VXTEST::CByteStream reading(std::vector<uint8>{});
	EXPECT_FALSE(rgba.writeTGA(reading));
	CBitmap cannotRead;
	VXTEST::CByteStream writing;
	EXPECT_EQ(cannotRead.readTGA(writing), 0);
}

namespace
{
// A 4 x 2 RGB picture as the writer stores it at depth, then given an image ID of idBytes bytes.
std::vector<uint8> writtenTGA(uint32 depth, uint8 idBytes)
{
	std::vector<CRGBA> px;
	for (uint8 i = 0; i < 8; ++i)
		px.push_back(CRGBA(uint8(30 * i), uint8(200 - 20 * i), uint8(7 * i), 255));
	CBitmap b = rgbaBitmap(4, 2, px);
	VXTEST::CByteStream out;
	EXPECT_TRUE(b.writeTGA(out, depth));
	std::vector<uint8> bytes = out.bytes();
	bytes[0] = idBytes;
	bytes.insert(bytes.begin() + CBitmap::TGAHeaderBytes, idBytes, uint8('I'));
	return bytes;
}

// What load makes of the bytes: the depth read, or the failure it tells; the bitmap is unchanged
// by a refusal.
std::string loadFailure(const std::vector<uint8>& bytes)
{
	CBitmap b;
	b.makeDummy();
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	try
	{
		if (b.load(in) != 0)
			return b.getLoadFailure().empty() ? "read" : "read, with a failure " + b.getLoadFailure();
	}
	catch (const EStream& e)
	{
		EXPECT_EQ(b.getLoadFailure().empty(), false) << e.what();
	}
	EXPECT_EQ(b.getWidth(), 32u);
	return b.getLoadFailure().empty() ? "refused silently" : b.getLoadFailure();
}
} // namespace

TEST(TGA, DamagedFilesAreToldNotDrawnShifted)
{
	const std::vector<uint8> good = writtenTGA(24, 12);
	ASSERT_EQ(loadFailure(good), "read");
	// With a version 2 footer (and an extension area it points to) the pixels end before them.
	std::vector<uint8> footed = good;
	const std::vector<uint8> extension(495, 0);
	const uint32 at = uint32(footed.size());
	footed.insert(footed.end(), extension.begin(), extension.end());
	const uint8 offset[8] = {uint8(at), uint8(at >> 8), uint8(at >> 16), uint8(at >> 24), 0, 0, 0, 0};
	footed.insert(footed.end(), offset, offset + 8);
	const char signature[] = "TRUEVISION-XFILE.";
	footed.insert(footed.end(), signature, signature + sizeof(signature));
	EXPECT_EQ(loadFailure(footed), "read");
	// Some writers leave the signature's closing NUL out.
	footed.pop_back();
	EXPECT_EQ(loadFailure(footed), "read");

	const auto withByte = [](std::vector<uint8> bytes, size_t at, uint8 value)
	{
		bytes[at] = value;
		return bytes;
	};
	std::vector<uint8> mapped = good;
	mapped[1] = 1;
	mapped[5] = 0xff; // 255 entries of 24 bits
	mapped[7] = 24;
	const std::vector<uint8> rle = concat(tgaHeader(10, 4, 2, 24, 0), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});
	struct Case
	{
		const char* Name;
		std::vector<uint8> Bytes;
		std::string Failure;
	} cases[] = {
	    {"ID length grown", withByte(good, 0, 12 ^ 0x10),
	     "TGA: its 4 x 2 pixels of 24 bits need 24 bytes where 8 remain after its image ID of 28 bytes: the file is "
	     "cut short or its header damaged"},
	    {"ID length shrunk", withByte(good, 0, 12 ^ 0x08),
	     "TGA: its image ID of 4 bytes leaves 32 bytes for its 4 x 2 pixels of 24 bits, which take 24: its header "
	     "is damaged"},
	    {"ID past the end", withByte(good, 0, 0xff), "TGA: its image ID of 255 bytes runs past the end of the file"},
	    {"colour map past the end", mapped,
	     "TGA: its colour map of 255 entries of 24 bits runs past the end of the file"},
	    {"cut in the pixels", std::vector<uint8>(good.begin(), good.end() - 5),
	     "TGA: its 4 x 2 pixels of 24 bits need 24 bytes where 19 remain after its image ID of 12 bytes: the file is "
	     "cut short or its header damaged"},
	    {"trailing bytes",
	     [&]
	     {
		     auto b = good;
		     b.push_back(0);
		     return b;
	     }(),
	     "TGA: its image ID of 12 bytes leaves 25 bytes for its 4 x 2 pixels of 24 bits, which take 24: its header "
	     "is damaged"},
	    {"run-length packet past the end", rle,
	     "TGA: a run-length packet runs past the end of the file at pixel 4 of 8"},
	    {"no picture header", withByte(good, 2, 7), "no TGA, PNG, JPEG or DDS header starts the file"},
	    {"empty", {}, "the file is empty"},
	    {"three bytes", std::vector<uint8>(good.begin(), good.begin() + 3),
	     "the file is shorter than any picture's header"},
	    {"depth of another type", withByte(good, 16, 8), "TGA: pixel depth 8 does not fit image type 2"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(loadFailure(c.Bytes), c.Failure) << c.Name;

	// The reader called alone tells the damage it sees the same way; bytes after the pixels are
	// another record's there.
	CBitmap alone;
	VXTEST::CByteStream in(withByte(good, 0, 12 ^ 0x10));
	EXPECT_THROW(alone.readTGA(in), EStream);
	EXPECT_EQ(alone.getLoadFailure(), cases[0].Failure);
	VXTEST::CByteStream more(concat(good, {1, 2, 3}));
	EXPECT_EQ(alone.readTGA(more), 24);
	EXPECT_EQ(alone.getLoadFailure(), "");
}
