#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "fuzz_cmyk_jpeg.h"
#include "maths_test_stream.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using VXTEST::CByteStream;

namespace
{
typedef std::vector<uint8> TBytes;

void put32(TBytes& b, size_t at, uint32 v)
{
	for (int i = 0; i < 4; ++i)
		b[at + i] = uint8(v >> (8 * i));
}

// "DDS " and a 124-byte header, then the given level data.
TBytes makeDDS(const char* fourCC, uint32 width, uint32 height, uint32 mipMaps, const TBytes& data,
               uint32 rgbBitCount = 0, uint32 flags = 0x81007, uint32 headerSize = 124)
{
	// Sized once for the data too: copied into place, not inserted.
	TBytes b(4 + 124 + data.size(), 0);
	std::memcpy(b.data(), "DDS ", 4);
	put32(b, 4, headerSize);
	put32(b, 8, flags);
	put32(b, 12, height);
	put32(b, 16, width);
	put32(b, 4 + 24, mipMaps);
	put32(b, 4 + 72, 32);
	std::memcpy(&b[4 + 80], fourCC, 4);
	put32(b, 4 + 84, rgbBitCount);
	std::copy(data.begin(), data.end(), b.begin() + 4 + 124);
	return b;
}

TBytes randomBytes(size_t n, unsigned seed)
{
	TBytes b(n);
	for (auto& v : b)
	{
		seed = seed * 1103515245u + 12345u;
		v = uint8(seed >> 16);
	}
	return b;
}

uint8 loadBytes(CBitmap& bitmap, const TBytes& bytes, uint32 mipMapSkip = 0)
{
	CByteStream in(bytes);
	return bitmap.load(in, mipMapSkip);
}

CRGBA pixel(const CBitmap& b, uint32 x, uint32 y, uint32 level = 0)
{
	const uint8* p = b.getPixels(level).getPtr() + (size_t(y) * b.getWidth(level) + x) * 4;
	return CRGBA(p[0], p[1], p[2], p[3]);
}

// Bytes for a 4x4 image of one block.
TBytes dxt1Block(uint16 c0, uint16 c1, uint32 indices)
{
	TBytes b(8);
	b[0] = uint8(c0), b[1] = uint8(c0 >> 8), b[2] = uint8(c1), b[3] = uint8(c1 >> 8);
	put32(b, 4, indices);
	return b;
}

// A bitmap with a recognisable content, to check that refused reads leave it alone.
CBitmap marker()
{
	CBitmap b;
	b.resize(2, 3, CBitmap::Luminance);
	for (uint32 i = 0; i < b.getPixels().size(); ++i)
		b.getPixels()[i] = uint8(i + 1);
	return b;
}

void expectMarker(const CBitmap& b)
{
	EXPECT_EQ(b.getPixelFormat(), CBitmap::Luminance);
	EXPECT_EQ(b.getWidth(), 2u);
	EXPECT_EQ(b.getHeight(), 3u);
	EXPECT_EQ(b.getPixels()[0], 1);
}

CBitmap gradient(uint32 w, uint32 h, CBitmap::TPixelFormat format)
{
	CBitmap b;
	b.resize(sint32(w), sint32(h), format);
	const uint32 bpp = CBitmap::bitPerPixels[format] / 8;
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			for (uint32 k = 0; k < bpp; ++k)
				b.getPixels()[(y * w + x) * bpp + k] = uint8(x * 16 + y * 8 + k * 60);
	return b;
}
// Gentle ramps that JPEG keeps close.
CBitmap smooth(uint32 w, uint32 h, CBitmap::TPixelFormat format)
{
	CBitmap b;
	b.resize(sint32(w), sint32(h), format);
	const uint32 bpp = CBitmap::bitPerPixels[format] / 8;
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			for (uint32 k = 0; k < bpp; ++k)
				b.getPixels()[(y * w + x) * bpp + k] = uint8(20 + x * 4 + y * 3 + k * 30);
	return b;
}
} // namespace

TEST(DDSCodec, BlockDecodingTable)
{
	struct Case
	{
		const char* FourCC;
		uint32 RgbBits;
		TBytes Block;
		CRGBA Pixel0;
		uint8 Depth;
	};
	TBytes dxt3 = dxt1Block(0xF800, 0x001F, 0);
	dxt3.insert(dxt3.begin(), 8, 0xFF);
	TBytes dxt5Desc = dxt1Block(0xF800, 0x001F, 0);
	TBytes dxt5Alpha = {255, 0, 2, 0, 0, 0, 0, 0}; // pixel 0: index 2
	dxt5Desc.insert(dxt5Desc.begin(), dxt5Alpha.begin(), dxt5Alpha.end());
	TBytes dxt5Asc = dxt1Block(0x001F, 0xF800, 0x3);
	TBytes dxt5AscAlpha = {0, 255, 6 | (7 << 3), 0, 0, 0, 0, 0}; // pixel 0: index 6, pixel 1: index 7
	dxt5Asc.insert(dxt5Asc.begin(), dxt5AscAlpha.begin(), dxt5AscAlpha.end());
	const Case cases[] = {
	    {"DXT1", 0, dxt1Block(0xF800, 0x001F, 0), CRGBA(255, 0, 0, 255), 24},
	    {"DXT1", 0, dxt1Block(0xF800, 0x001F, 0xAAAAAAAA), CRGBA(170, 0, 84, 255), 24},
	    {"DXT1", 0, dxt1Block(0xFFFF, 0xFFFF, 0xFFFFFFFF), CRGBA(0, 0, 0, 0), 24},
	    {"DXT1", 16, dxt1Block(0xFFFF, 0xFFFF, 0xFFFFFFFF), CRGBA(0, 0, 0, 0), 32},
	    {"DXT1", 0, dxt1Block(0x001F, 0xF800, 0x2), CRGBA(127, 0, 127, 255), 24},
	    {"DXT3", 0, dxt3, CRGBA(255, 0, 0, 255), 32},
	    {"DXT5", 0, dxt5Desc, CRGBA(255, 0, 0, 218), 32},
	    // Colour of a DXT5 block with color0 < color1 still uses four colours: index 3 is opaque.
	    {"DXT5", 0, dxt5Asc, CRGBA(170, 0, 84, 0), 32},
	};
	for (const Case& c : cases)
	{
		CBitmap b;
		ASSERT_EQ(loadBytes(b, makeDDS(c.FourCC, 4, 4, 1, c.Block, c.RgbBits)), c.Depth) << c.FourCC;
		const CRGBA texel = b.getDXTCTexel(0, 0);
		CBitmap decoded = b;
		ASSERT_TRUE(b.getPixelFormat() == CBitmap::DXTC5   ? decoded.decodeDXTC5()
		            : b.getPixelFormat() == CBitmap::DXTC3 ? decoded.decodeDXTC3()
		                                                   : decoded.decodeDXTC1(c.RgbBits != 0));
		EXPECT_EQ(decoded.getPixelFormat(), CBitmap::RGBA);
		EXPECT_EQ(pixel(decoded, 0, 0), c.Pixel0) << c.FourCC;
		EXPECT_EQ(texel, c.Pixel0) << c.FourCC;
	}
	// Index 7 of the ascending DXT5 alpha table is 255.
	CBitmap b;
	loadBytes(b, makeDDS("DXT5", 4, 4, 1, dxt5Asc));
	EXPECT_EQ(b.getDXTCTexel(1, 0).A, 255);
	EXPECT_EQ(b.getDXTCTexel(4, 0, 0, CRGBA(1, 2, 3, 4)), CRGBA(1, 2, 3, 4)); // outside the level
}

TEST(DDSCodec, DXT1WithAlphaByBitCountOrAlphaPixelsFlag)
{
	// DXT1 blocks keep their transparent texels where the header says so by either sign: an RGB
	// bit count, or the pixel format's alpha-pixels flag that most writers of one-bit alpha set.
	struct Case
	{
		uint32 RgbBits, PixelFlags;
		CBitmap::TPixelFormat Format;
	} cases[] = {{0, 0x4, CBitmap::DXTC1},
	             {16, 0x4, CBitmap::DXTC1Alpha},
	             {0, 0x5, CBitmap::DXTC1Alpha},
	             {0, 0x1, CBitmap::DXTC1Alpha}};
	for (const Case& c : cases)
	{
		TBytes file = makeDDS("DXT1", 4, 4, 1, dxt1Block(0xFFFF, 0xFFFF, 0xFFFFFFFF), c.RgbBits);
		put32(file, 4 + 76, c.PixelFlags);
		CBitmap b;
		EXPECT_EQ(loadBytes(b, file), c.Format == CBitmap::DXTC1 ? 24 : 32) << c.RgbBits << " " << c.PixelFlags;
		EXPECT_EQ(b.getPixelFormat(), c.Format) << c.RgbBits << " " << c.PixelFlags;
	}
}

// The texel query and whole-level decoding agree for every texel, every kind, odd sides included.
TEST(DDSCodec, TexelQueryMatchesWholeLevelDecoding)
{
	struct Case
	{
		const char* FourCC;
		uint32 Width, Height, Levels;
	};
	const Case cases[] = {
	    {"DXT1", 8, 8, 4}, {"DXT3", 8, 4, 4}, {"DXT5", 16, 8, 5}, {"DXT1", 6, 5, 3}, {"DXT5", 13, 7, 4}};
	for (const Case& c : cases)
	{
		const uint32 blockBytes = std::string(c.FourCC) == "DXT1" ? 8 : 16;
		size_t total = 0;
		for (uint32 i = 0, w = c.Width, h = c.Height; i < c.Levels; ++i, w = (w + 1) / 2, h = (h + 1) / 2)
			total += size_t(std::max(1u, (w + 3) / 4)) * std::max(1u, (h + 3) / 4) * blockBytes;
		CBitmap b;
		ASSERT_NE(loadBytes(b, makeDDS(c.FourCC, c.Width, c.Height, c.Levels, randomBytes(total, c.Width))), 0)
		    << c.FourCC;
		ASSERT_EQ(b.getMipMapCount(), c.Levels);
		CBitmap decoded = b;
		if (b.getPixelFormat() == CBitmap::DXTC5)
			decoded.decodeDXTC5();
		else if (b.getPixelFormat() == CBitmap::DXTC3)
			decoded.decodeDXTC3();
		else
			decoded.decodeDXTC1(false);
		for (uint32 level = 0; level < c.Levels; ++level)
		{
			const uint32 w = decoded.getWidth(level), h = decoded.getHeight(level);
			ASSERT_EQ(decoded.getPixels(level).size(), w * h * 4) << c.FourCC << " level " << level;
			for (uint32 y = 0; y < h; ++y)
				for (uint32 x = 0; x < w; ++x)
					ASSERT_EQ(b.getDXTCTexel(x, y, level), pixel(decoded, x, y, level))
					    << c.FourCC << " " << c.Width << "x" << c.Height << " level " << level << " at " << x << ","
					    << y;
		}
	}
}

TEST(DDSCodec, MipMapSkipping)
{
	// 256x256 DXT1, 9 levels; each level's bytes hold its index.
	TBytes data;
	for (uint32 i = 0, side = 256; i < 9; ++i, side = (side + 1) / 2)
	{
		const size_t bytes = size_t(std::max(4u, side)) * std::max(4u, side) / 2;
		data.insert(data.end(), bytes, uint8(i));
	}
	const TBytes file = makeDDS("DXT1", 256, 256, 9, data);
	struct Case
	{
		uint32 Skip, Levels, Width;
		uint8 FirstByte;
	};
	for (const Case& c : {Case{0, 9, 256, 0}, Case{2, 7, 64, 2}, Case{10, 3, 4, 6}})
	{
		CBitmap b;
		ASSERT_EQ(loadBytes(b, file, c.Skip), 24);
		EXPECT_EQ(b.getMipMapCount(), c.Levels) << c.Skip;
		EXPECT_EQ(b.getWidth(), c.Width) << c.Skip;
		EXPECT_EQ(b.getPixels(0)[0], c.FirstByte) << c.Skip;
		EXPECT_EQ(b.getPixels(c.Levels - 1)[0], 8) << c.Skip;
	}
	// A 2x2 level decodes through a 4x4 working level into 16 bytes.
	CBitmap small;
	ASSERT_EQ(loadBytes(small, makeDDS("DXT1", 2, 2, 1, dxt1Block(0xF800, 0xF800, 0))), 24);
	small.decodeDXTC1(false);
	EXPECT_EQ(small.getPixels().size(), 16u);
	EXPECT_EQ(pixel(small, 1, 1), CRGBA(255, 0, 0, 255));
}

TEST(DDSCodec, DamagedFilesAreRefusedAndLeaveTheBitmap)
{
	const TBytes block = dxt1Block(0xF800, 0x001F, 0);
	TBytes truncated = makeDDS("DXT1", 8, 8, 2, TBytes(4 * 8 + 7, 0));
	struct Case
	{
		const char* Name;
		TBytes File;
	};
	const Case cases[] = {
	    {"unknown format", makeDDS("ABCD", 4, 4, 1, block)},
	    {"header size too small", makeDDS("DXT1", 4, 4, 1, block, 0, 0x81007, 80)},
	    {"header size huge", makeDDS("DXT1", 4, 4, 1, block, 0, 0x81007, 0xFFFFFFF0)},
	    {"17 mipmaps", makeDDS("DXT1", 65536, 4, 17, block)},
	    {"17 mipmaps with their data", makeDDS("DXT1", 65536, 4, 17, TBytes(1 << 18, 0))},
	    {"no width", makeDDS("DXT1", 0, 4, 1, block)},
	    {"no height", makeDDS("DXT1", 4, 0, 1, block)},
	    {"level data cut short", truncated},
	    {"header cut short", TBytes(truncated.begin(), truncated.begin() + 60)},
	    {"huge sides, little data", makeDDS("DXT5", 60000, 60000, 1, block)},
	};
	for (const Case& c : cases)
	{
		CBitmap b = marker();
		EXPECT_THROW(loadBytes(b, c.File), EStream) << c.Name;
		expectMarker(b);
	}
	// Without DDSD_LINEARSIZE the file still loads.
	CBitmap b;
	EXPECT_EQ(loadBytes(b, makeDDS("DXT1", 4, 4, 1, block, 0, 0x1007)), 24);
	// A mipmap count of 0 is one level.
	CBitmap one;
	EXPECT_EQ(loadBytes(one, makeDDS("DXT1", 4, 4, 0, block)), 24);
	EXPECT_EQ(one.getMipMapCount(), 1u);
	EXPECT_EQ(one.getPixels(0).size(), 8u);
	// Every single-byte corruption of a small file gives an image or a stream exception.
	const TBytes good = makeDDS("DXT5", 8, 8, 4, randomBytes(16 * 4 + 16 * 3, 7));
	for (size_t i = 4; i < good.size(); ++i)
	{
		TBytes bad = good;
		bad[i] ^= 0xA5;
		CBitmap c;
		try
		{
			if (loadBytes(c, bad) != 0 && c.getPixelFormat() == CBitmap::DXTC5)
				c.decodeDXTC5();
		}
		catch (const EStream&)
		{
		}
	}
}

TEST(DDSCodec, FlippingCompressedLevels)
{
	CBitmap b;
	ASSERT_EQ(loadBytes(b, makeDDS("DXT5", 8, 8, 4, randomBytes(16 * 4 + 16 * 3, 3))), 32);
	const CBitmap original = b;
	for (bool vertical : {false, true})
	{
		CBitmap flipped = original;
		flipped.flipDXTCLevels(vertical);
		CBitmap a = original, c = flipped;
		a.decodeDXTC5();
		c.decodeDXTC5();
		for (uint32 level = 0; level < 3; ++level) // sides 8, 4, 2
		{
			const uint32 w = a.getWidth(level), h = a.getHeight(level);
			for (uint32 y = 0; y < h; ++y)
				for (uint32 x = 0; x < w; ++x)
				{
					CRGBA mirrored = vertical ? pixel(a, x, h - 1 - y, level) : pixel(a, w - 1 - x, y, level);
					ASSERT_EQ(pixel(c, x, y, level), mirrored)
					    << vertical << " level " << level << " " << x << "," << y;
				}
		}
		flipped.flipDXTCLevels(vertical);
		for (uint32 level = 0; level < 2 && !vertical; ++level) // at side 4 and more the flip is its own inverse
			EXPECT_EQ(std::memcmp(flipped.getPixels(level).getPtr(), original.getPixels(level).getPtr(),
			                      original.getPixels(level).size()),
			          0);
	}
	// A 2x2 DXT1 level flipped horizontally clears columns 2 and 3 of its index rows.
	CBitmap two;
	loadBytes(two, makeDDS("DXT1", 2, 2, 1, dxt1Block(1, 2, 0xFFFFFFFF)));
	two.flipDXTCLevels(false);
	EXPECT_EQ(two.getPixels()[4], 0x0F);
	// A side that is not a power of two is not flipped.
	CBitmap odd;
	loadBytes(odd, makeDDS("DXT1", 12, 4, 1, randomBytes(24, 5)));
	const CBitmap oddCopy = odd;
	odd.flipDXTCLevels(true);
	EXPECT_EQ(std::memcmp(odd.getPixels().getPtr(), oddCopy.getPixels().getPtr(), 24), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(PNGCodec, RoundTripsAndDepths)
{
	struct Case
	{
		CBitmap::TPixelFormat Format;
		uint32 WriteDepth;
		uint8 ReadDepth;
		bool GreyAsAlpha;
		CBitmap::TPixelFormat ReadFormat;
	};
	const Case cases[] = {
	    {CBitmap::RGBA, 0, 32, true, CBitmap::RGBA},
	    {CBitmap::RGBA, 32, 32, true, CBitmap::RGBA},
	    {CBitmap::Alpha, 0, 8, true, CBitmap::Alpha},
	    {CBitmap::Luminance, 8, 8, false, CBitmap::Luminance},
	    {CBitmap::AlphaLuminance, 0, 16, true, CBitmap::AlphaLuminance},
	};
	for (const Case& c : cases)
	{
		const CBitmap source = gradient(7, 5, c.Format);
		CBitmap written = source;
		CByteStream out;
		ASSERT_TRUE(written.writePNG(out, c.WriteDepth));
		TBytes bytes = out.bytes();
		CBitmap read;
		read.setGreyAsAlpha(c.GreyAsAlpha);
		ASSERT_EQ(loadBytes(read, bytes), c.ReadDepth) << c.Format;
		EXPECT_EQ(read.getPixelFormat(), c.ReadFormat);
		ASSERT_EQ(read.getWidth(), 7u);
		ASSERT_EQ(read.getHeight(), 5u);
		const size_t pixelBytes = 7 * 5 * CBitmap::bitPerPixels[c.Format] / 8;
		ASSERT_EQ(read.getPixels().size(), pixelBytes);
		EXPECT_EQ(std::memcmp(read.getPixels().getPtr(), source.getPixels().getPtr(), pixelBytes), 0) << c.Format;
	}

	// RGB at 24 bits reads back opaque; RGBA at 8 bits is grey by the colour weights; grey at 32 is opaque grey.
	const CBitmap colour = gradient(4, 4, CBitmap::RGBA);
	struct Conversion
	{
		CBitmap Source;
		uint32 Depth;
		uint8 ReadDepth;
	};
	for (const Conversion& c : {Conversion{colour, 24, 32}, Conversion{colour, 8, 8}, Conversion{colour, 16, 16},
	                            Conversion{gradient(4, 4, CBitmap::Luminance), 32, 32}})
	{
		CBitmap s = c.Source;
		CByteStream out;
		ASSERT_TRUE(s.writePNG(out, c.Depth));
		CBitmap read;
		ASSERT_EQ(loadBytes(read, out.bytes()), c.ReadDepth) << c.Depth;
		const uint8* sp = s.getPixels().getPtr();
		const uint8* rp = read.getPixels().getPtr();
		if (s.getPixelFormat() == CBitmap::RGBA && c.Depth == 24)
			EXPECT_EQ(CRGBA(rp[0], rp[1], rp[2], rp[3]), CRGBA(sp[0], sp[1], sp[2], 255));
		else if (s.getPixelFormat() == CBitmap::RGBA)
		{
			EXPECT_EQ(rp[0], CRGBA(sp[0], sp[1], sp[2]).toGray()) << c.Depth;
			if (c.Depth == 16)
				EXPECT_EQ(rp[1], sp[3]); // the alpha kept beside the grey
		}
		else
			EXPECT_EQ(CRGBA(rp[0], rp[1], rp[2], rp[3]), CRGBA(sp[0], sp[0], sp[0], 255));
	}

	// One-byte pictures at 16 bits: grey gets an opaque alpha, an alpha picture its value twice.
	for (CBitmap::TPixelFormat f : {CBitmap::Luminance, CBitmap::Alpha})
	{
		CBitmap s = gradient(4, 4, f);
		CByteStream out;
		ASSERT_TRUE(s.writePNG(out, 16));
		CBitmap read;
		ASSERT_EQ(loadBytes(read, out.bytes()), 16) << f;
		const uint8 v = s.getPixels()[5];
		EXPECT_EQ(read.getPixels()[10], v) << f;
		EXPECT_EQ(read.getPixels()[11], f == CBitmap::Alpha ? v : 255) << f;
	}

	// 24-bit rows are widened after decoding: every pixel at widths around the vector steps.
	uint32 seed = 3;
	for (uint32 w : {1u, 5u, 6u, 7u, 9u, 16u, 17u, 18u, 19u, 33u})
	{
		CBitmap s = gradient(w, 3, CBitmap::RGBA);
		const uint32 bytes = w * 3 * 4;
		for (uint32 i = 0; i < bytes; ++i)
			s.getPixels()[i] = uint8((seed = seed * 1103515245u + 12345u) >> 16);
		const std::vector<uint8> pixels(s.getPixels().getPtr(), s.getPixels().getPtr() + bytes);
		CByteStream rgb;
		ASSERT_TRUE(s.writePNG(rgb, 24));
		CBitmap read;
		ASSERT_EQ(loadBytes(read, rgb.bytes()), 32) << w;
		ASSERT_EQ(read.getPixels().size(), pixels.size());
		for (uint32 i = 0; i < pixels.size(); ++i)
			ASSERT_EQ(read.getPixels()[i], i % 4 == 3 ? 255 : pixels[i]) << w << " " << i;
	}

	CBitmap b = colour;
	CByteStream out;
	EXPECT_FALSE(b.writePNG(out, 12));
	CBitmap dxt;
	loadBytes(dxt, makeDDS("DXT5", 4, 4, 1, TBytes(16, 0)));
	EXPECT_FALSE(dxt.writePNG(out));
	EXPECT_TRUE(out.bytes().empty());
}

TEST(PNGCodec, TruncatedAndCorruptedFilesLeaveTheBitmap)
{
	CBitmap source = gradient(16, 16, CBitmap::RGBA);
	CByteStream out;
	ASSERT_TRUE(source.writePNG(out));
	const TBytes good = out.bytes();
	std::vector<TBytes> damaged;
	for (size_t cut : {size_t(8), size_t(20), size_t(40), good.size() / 2, good.size() - 13})
		damaged.emplace_back(good.begin(), good.begin() + long(cut));
	for (size_t i = 8; i < good.size(); i += 7)
	{
		TBytes bad = good;
		bad[i] ^= 0x5A;
		damaged.push_back(bad);
	}
	for (const TBytes& bytes : damaged)
	{
		CBitmap b = marker();
		try
		{
			// A damaged ancillary chunk is only warned about: the image may still decode whole.
			if (loadBytes(b, bytes) != 0)
			{
				EXPECT_EQ(b.getPixels().size(), 16u * 16u * 4u);
				continue;
			}
		}
		catch (const EStream&)
		{
		}
		expectMarker(b);
	}
	// A truncated file is always refused.
	for (size_t cut = 8; cut < good.size(); cut += 9)
	{
		CBitmap b = marker();
		EXPECT_THROW(loadBytes(b, TBytes(good.begin(), good.begin() + long(cut))), VXMISC::Exception) << cut;
		expectMarker(b);
	}
	// A header announcing far more pixels than its data can hold (2000 x 2000, its check word
	// mended) is refused before the image is made.
	TBytes large = good;
	const uint8 side[4] = {0, 0, 0x07, 0xD0};
	std::memcpy(&large[16], side, 4);
	std::memcpy(&large[20], side, 4);
	const uint32 crc = uint32(crc32(crc32(0, nullptr, 0), &large[12], 17));
	for (int i = 0; i < 4; ++i)
		large[29 + i] = uint8(crc >> (8 * (3 - i)));
	CBitmap b = marker();
	EXPECT_EQ(loadBytes(b, large), 0);
	EXPECT_EQ(b.getLoadFailure(), "PNG: PNG image larger than its data");
	expectMarker(b);
}

// ---------------------------------------------------------------------------------------------

TEST(JPEGCodec, ColourAndGreyRoundTrips)
{
	const CBitmap source = smooth(24, 16, CBitmap::RGBA);
	CBitmap s = source;
	CByteStream out;
	ASSERT_TRUE(s.writeJPG(out, 95));
	const TBytes bytes = out.bytes();
	CBitmap read;
	ASSERT_EQ(loadBytes(read, bytes), 24);
	EXPECT_EQ(read.getPixelFormat(), CBitmap::RGBA);
	ASSERT_EQ(read.getWidth(), 24u);
	ASSERT_EQ(read.getHeight(), 16u);
	int worst = 0;
	for (uint32 i = 0; i < read.getPixels().size(); ++i)
		worst = std::max(worst, (i % 4 == 3) ? 255 - read.getPixels()[i]
		                                     : std::abs(int(read.getPixels()[i]) - int(source.getPixels()[i])));
	EXPECT_LE(worst, 24);
	EXPECT_EQ(read.getPixels()[3], 255);

	for (bool greyAsAlpha : {true, false})
	{
		CBitmap grey = smooth(16, 8, CBitmap::Luminance);
		CByteStream gout;
		ASSERT_TRUE(grey.writeJPG(gout, 90));
		CBitmap g;
		g.setGreyAsAlpha(greyAsAlpha);
		ASSERT_EQ(loadBytes(g, gout.bytes()), 8);
		EXPECT_EQ(g.getPixelFormat(), greyAsAlpha ? CBitmap::Alpha : CBitmap::Luminance);
		ASSERT_EQ(g.getPixels().size(), 16u * 8u);
		EXPECT_NEAR(g.getPixels()[9], grey.getPixels()[9], 16);
	}

	// Images of several row groups: the decoder reads the end marker while rows are still to
	// be output.
	for (uint32 h : {200u, 256u})
	{
		CBitmap tall = smooth(h, h, CBitmap::RGBA);
		uint32 seed = h;
		for (uint32 i = 0; i < tall.getPixels().size(); ++i)
			tall.getPixels()[i] = uint8(tall.getPixels()[i] + ((seed = seed * 1103515245u + 12345u) >> 27));
		CByteStream tout;
		ASSERT_TRUE(tall.writeJPG(tout, 90));
		CBitmap t;
		ASSERT_EQ(loadBytes(t, tout.bytes()), 24) << h;
		EXPECT_EQ(t.getHeight(), h);
	}

	CBitmap dxt;
	loadBytes(dxt, makeDDS("DXT5", 4, 4, 1, TBytes(16, 0)));
	CByteStream none;
	EXPECT_FALSE(dxt.writeJPG(none));
	EXPECT_TRUE(none.bytes().empty());
}

// Files of printed inks read as the colours they print, whichever way they store them; loaded by
// their signature when a JFIF header comes first (the loader takes no other), and written back as RGB
// they read the same.
TEST(JPEGCodec, CmykAndYcckReadAsTheirColours)
{
	const auto expectQuadrants = [](const CBitmap& b)
	{
		ASSERT_EQ(b.getPixelFormat(), CBitmap::RGBA);
		ASSERT_EQ(b.getWidth(), 32u);
		ASSERT_EQ(b.getHeight(), 16u);
		for (uint32 q = 0; q < 4; ++q)
		{
			// A pixel well inside the quadrant, away from the blur of its edges.
			const uint8* p = &b.getPixels()[((4 + (q / 2) * 8) * 32 + 4 + (q % 2) * 16) * 4];
			for (int k = 0; k < 3; ++k)
				EXPECT_NEAR(p[k], VYXFUZZ::CmykQuadrantColours[q][k], 8) << "quadrant " << q << " channel " << k;
			EXPECT_EQ(p[3], 255);
		}
	};
	struct
	{
		bool Adobe, Ycck;
	} cases[] = {{true, false}, {true, true}, {false, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "adobe " << c.Adobe << " ycck " << c.Ycck);
		CBitmap read;
		CByteStream in(VYXFUZZ::cmykJpeg(32, 16, c.Adobe, c.Ycck));
		ASSERT_EQ(read.readJPG(in), 24);
		expectQuadrants(read);
		CBitmap loaded;
		ASSERT_EQ(loadBytes(loaded, VYXFUZZ::cmykJpeg(32, 16, c.Adobe, c.Ycck, true)), 24);
		expectQuadrants(loaded);
		CByteStream out;
		ASSERT_TRUE(loaded.writeJPG(out, 95));
		CBitmap back;
		ASSERT_EQ(loadBytes(back, out.bytes()), 24);
		expectQuadrants(back);
	}
}

namespace
{
// The library's own decode of a valid file to R G B (or grey) rows, widened to R G B 255.
TBytes plainJpegDecode(const TBytes& file, bool& grey)
{
	jpeg_decompress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_decompress(&info);
	jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
	jpeg_read_header(&info, TRUE);
	grey = info.jpeg_color_space == JCS_GRAYSCALE;
	info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
	jpeg_start_decompress(&info);
	const uint32 components = uint32(info.output_components), width = info.output_width;
	TBytes row(size_t(width) * components), out;
	while (info.output_scanline < info.output_height)
	{
		JSAMPROW p = row.data();
		jpeg_read_scanlines(&info, &p, 1);
		for (uint32 x = 0; x < width; ++x)
		{
			out.insert(out.end(), row.begin() + long(x * components), row.begin() + long((x + 1) * components));
			if (!grey)
				out.push_back(255);
		}
	}
	jpeg_finish_decompress(&info);
	jpeg_destroy_decompress(&info);
	return out;
}

// A flat colour picture coded with tables made for it: some hundred pixel bytes per stored byte,
// past what the reader sizes up front from the file's length.
TBytes flatOptimisedJpeg(uint32 width, uint32 height)
{
	return VYXFUZZ::libjpegFile(
	    width, height, 3, JCS_RGB, [](jpeg_compress_struct& info) { info.optimize_coding = TRUE; },
	    [](uint32, uint8* row, uint32 width)
	    {
		    for (uint32 x = 0; x < width; ++x)
			    row[x * 3] = 200, row[x * 3 + 1] = 90, row[x * 3 + 2] = 30;
	    });
}
} // namespace

TEST(JPEGCodec, RowsMatchTheLibrarysPlainDecodeOnBothStreamKinds)
{
	// Noisy colour and grey pictures, some of several row groups or over a megabyte, and a flat one
	// coded so tightly that its pixel block grows as rows arrive, read from a memory stream (its
	// bytes handed over in place) and from another stream: each gives the library's own R G B rows
	// with an opaque alpha (or its grey rows), byte for byte.
	struct Case
	{
		uint32 Width, Height;
		CBitmap::TPixelFormat Format;
		uint8 Quality;
	} cases[] = {{1, 1, CBitmap::RGBA, 90},     {37, 23, CBitmap::RGBA, 75},      {300, 260, CBitmap::RGBA, 95},
	             {640, 480, CBitmap::RGBA, 90}, {50, 41, CBitmap::Luminance, 90}, {1100, 1000, CBitmap::Luminance, 60}};
	std::vector<TBytes> files;
	for (const Case& c : cases)
	{
		CBitmap source = smooth(c.Width, c.Height, c.Format);
		const TBytes noise = randomBytes(source.getPixels().size(), c.Width * 7 + c.Height);
		for (uint32 i = 0; i < source.getPixels().size(); ++i)
			source.getPixels()[i] = uint8(source.getPixels()[i] + (noise[i] & 15));
		CByteStream out;
		ASSERT_TRUE(source.writeJPG(out, c.Quality));
		files.push_back(out.bytes());
	}
	files.push_back(flatOptimisedJpeg(1024, 768));
	EXPECT_GT(1024u * 768u * 4u, (1u << 20) + 256u * files.back().size());
	for (const TBytes& file : files)
	{
		bool grey = false;
		const TBytes expected = plainJpegDecode(file, grey);
		CMemStream memory(true);
		memory.fillFrom(file.data(), uint32(file.size()));
		CByteStream other(file);
		IStream* streams[] = {&memory, &other};
		for (IStream* in : streams)
		{
			CBitmap read;
			ASSERT_EQ(read.load(*in), grey ? 8 : 24) << file.size();
			const TBytes got(read.getPixels().getPtr(), read.getPixels().getPtr() + read.getPixels().size());
			EXPECT_EQ(got.size(), size_t(read.getWidth()) * read.getHeight() * (grey ? 1 : 4));
			EXPECT_TRUE(got == expected) << file.size() << " bytes, stream " << (in - streams[0]);
		}
		EXPECT_LE(memory.getPos(), sint32(file.size()));
	}

	// A memory stream cut short or damaged is refused as any other, the bitmap kept.
	CBitmap source = smooth(64, 48, CBitmap::RGBA);
	CByteStream out;
	ASSERT_TRUE(source.writeJPG(out, 85));
	const TBytes good = out.bytes();
	for (size_t cut : {size_t(100), good.size() / 2, good.size() - 2})
	{
		CMemStream memory(true);
		memory.fillFrom(good.data(), uint32(cut));
		CBitmap b = marker();
		EXPECT_EQ(b.load(memory), 0) << cut;
		expectMarker(b);
	}
	for (size_t i = 2; i < good.size(); i += 13)
	{
		TBytes bad = good;
		bad[i] ^= 0xFF;
		CMemStream memory(true);
		memory.fillFrom(bad.data(), uint32(bad.size()));
		CBitmap b = marker();
		if (b.load(memory) == 24)
			EXPECT_EQ(b.getPixels().size(), 64u * 48u * 4u);
		else
			expectMarker(b);
	}
}

TEST(JPEGCodec, TruncatedCorruptedOrForeignDataFails)
{
	CBitmap source = gradient(32, 32, CBitmap::RGBA);
	CByteStream out;
	ASSERT_TRUE(source.writeJPG(out, 80));
	// An RGB file, and one of printed inks (YCCK), which the engine does not write.
	for (const TBytes& good : {out.bytes(), VYXFUZZ::cmykJpeg(32, 32, true, true)})
	{
		std::vector<TBytes> damaged;
		for (size_t cut : {size_t(4), size_t(30), size_t(200), good.size() / 2, good.size() - 3})
			damaged.emplace_back(good.begin(), good.begin() + long(cut));
		for (const TBytes& bytes : damaged)
		{
			CBitmap b = marker();
			CByteStream in(bytes);
			EXPECT_EQ(b.readJPG(in), 0) << bytes.size();
			expectMarker(b);
		}
		// Corrupted bytes never crash; a decoded image has its full size.
		for (size_t i = 2; i < good.size(); i += 11)
		{
			TBytes bad = good;
			bad[i] ^= 0xFF;
			CBitmap c = marker();
			CByteStream in(bad);
			if (c.readJPG(in) == 24)
				EXPECT_EQ(c.getPixels().size(), 32u * 32u * 4u);
			else
				expectMarker(c);
		}
	}
	// A PNG handed to the JPEG reader.
	CByteStream png;
	source.writePNG(png);
	CBitmap b = marker();
	CByteStream foreign(png.bytes());
	EXPECT_EQ(b.readJPG(foreign), 0);
	expectMarker(b);
}

namespace
{
// An Exif segment (APP1) whose first directory holds the given entries of 12 bytes, in the byte
// order of littleEndian, each entry a tag, a type, a count and a value.
TBytes exifSegment(bool littleEndian, const std::vector<std::array<uint32, 4>>& entries)
{
	// The marker, its length (set at the end) and the block's name, then the TIFF data.
	TBytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
	auto put = [&](uint32 v, int bytes)
	{
		for (int i = 0; i < bytes; ++i)
			segment.push_back(uint8(v >> (8 * (littleEndian ? i : bytes - 1 - i))));
	};
	segment.push_back(littleEndian ? 'I' : 'M');
	segment.push_back(littleEndian ? 'I' : 'M');
	put(42, 2);
	put(8, 4);
	put(uint32(entries.size()), 2);
	for (const auto& e : entries)
	{
		put(e[0], 2);
		put(e[1], 2);
		put(e[2], 4);
		// A short value sits in the first two of the four value bytes.
		if (e[1] == 3)
			put(e[3], 2), put(0, 2);
		else
			put(e[3], 4);
	}
	put(0, 4);
	segment[2] = uint8((segment.size() - 2) >> 8);
	segment[3] = uint8(segment.size() - 2);
	return segment;
}

// jpeg with the segment put after its JFIF header.
TBytes withSegment(const TBytes& jpeg, const TBytes& segment)
{
	const size_t afterJfif = 4 + ((size_t(jpeg[4]) << 8) | jpeg[5]);
	TBytes out(jpeg.begin(), jpeg.begin() + long(afterJfif));
	out.insert(out.end(), segment.begin(), segment.end());
	out.insert(out.end(), jpeg.begin() + long(afterJfif), jpeg.end());
	return out;
}
} // namespace

TEST(JPEGCodec, ExifOrientationTurnsThePictureUpright)
{
	// A 32 x 16 picture of four flat quarters; the file stores it as a camera held turned would,
	// and its Exif orientation says how to turn it back. Each case gives the stored picture's
	// quarter (left to right, top to bottom) that shows at each corner of the upright one.
	const CRGBA quarters[4] = {CRGBA(250, 0, 0), CRGBA(0, 250, 0), CRGBA(0, 0, 250), CRGBA(250, 250, 250)};
	CBitmap stored;
	stored.resize(32, 16, CBitmap::RGBA);
	for (uint32 y = 0; y < 16; ++y)
		for (uint32 x = 0; x < 32; ++x)
			std::memcpy(&stored.getPixels()[(y * 32 + x) * 4], &quarters[(y / 8) * 2 + x / 16], 4);
	CByteStream out;
	ASSERT_TRUE(stored.writeJPG(out, 95));
	const TBytes plain = out.bytes();
	struct Case
	{
		uint32 Orientation;
		int TopLeft, TopRight, BottomLeft, BottomRight;
	} cases[] = {{1, 0, 1, 2, 3}, {2, 1, 0, 3, 2}, {3, 3, 2, 1, 0}, {4, 2, 3, 0, 1},
	             {5, 0, 2, 1, 3}, {6, 2, 0, 3, 1}, {7, 3, 1, 2, 0}, {8, 1, 3, 0, 2}};
	for (bool littleEndian : {true, false})
		for (const Case& c : cases)
		{
			// The orientation after another entry, as cameras write it.
			const TBytes file = withSegment(
			    plain, exifSegment(littleEndian, {{0x010F, 2, 4, 0x00414141}, {0x0112, 3, 1, c.Orientation}}));
			CBitmap b;
			ASSERT_EQ(loadBytes(b, file), 24) << c.Orientation;
			const bool turned = c.Orientation >= 5;
			ASSERT_EQ(b.getWidth(), turned ? 16u : 32u) << c.Orientation;
			ASSERT_EQ(b.getHeight(), turned ? 32u : 16u) << c.Orientation;
			ASSERT_EQ(b.getPixels().size(), 32u * 16u * 4u);
			// The header alone gives the same sides.
			CByteStream header(file);
			uint32 headerWidth = 0, headerHeight = 0;
			CBitmap::loadSize(header, headerWidth, headerHeight);
			EXPECT_EQ(headerWidth, b.getWidth()) << c.Orientation;
			EXPECT_EQ(headerHeight, b.getHeight()) << c.Orientation;
			const uint32 w = b.getWidth() - 2, h = b.getHeight() - 2;
			const int corner[4] = {c.TopLeft, c.TopRight, c.BottomLeft, c.BottomRight};
			const CRGBA seen[4] = {pixel(b, 1, 1), pixel(b, w, 1), pixel(b, 1, h), pixel(b, w, h)};
			for (int k = 0; k < 4; ++k)
			{
				const CRGBA& want = quarters[corner[k]];
				EXPECT_NEAR(seen[k].R, want.R, 12) << c.Orientation << " corner " << k << " " << littleEndian;
				EXPECT_NEAR(seen[k].G, want.G, 12) << c.Orientation << " corner " << k << " " << littleEndian;
				EXPECT_NEAR(seen[k].B, want.B, 12) << c.Orientation << " corner " << k << " " << littleEndian;
			}
		}

	// An orientation past 8, a directory that runs past its segment, an entry count past it, an
	// orientation of another type, or a segment too short for its header: read as stored.
	CBitmap asStored;
	ASSERT_EQ(loadBytes(asStored, plain), 24);
	TBytes cut = exifSegment(true, {{0x0112, 3, 1, 6}});
	cut.resize(cut.size() - 10);
	cut[3] = uint8(cut.size() - 2);
	TBytes tooMany = exifSegment(true, {{0x0112, 3, 1, 6}});
	tooMany[10 + 8] = 0xFF;
	TBytes farDirectory = exifSegment(false, {{0x0112, 3, 1, 6}});
	farDirectory[10 + 4] = 0x7F;
	const TBytes stub = {0xFF, 0xE1, 0, 6, 'E', 'x', 'i', 'f'};
	for (const TBytes& segment : {exifSegment(true, {{0x0112, 3, 1, 9}}), exifSegment(true, {{0x0112, 4, 1, 6}}), cut,
	                              tooMany, farDirectory, stub})
	{
		CBitmap b;
		ASSERT_EQ(loadBytes(b, withSegment(plain, segment)), 24);
		EXPECT_EQ(b.getWidth(), 32u);
		CByteStream header(withSegment(plain, segment));
		uint32 width = 0, height = 0;
		CBitmap::loadSize(header, width, height);
		EXPECT_EQ(width, 32u);
		EXPECT_EQ(height, 16u);
		EXPECT_TRUE(b.getPixels().size() == asStored.getPixels().size() &&
		            std::memcmp(b.getPixels().getPtr(), asStored.getPixels().getPtr(), b.getPixels().size()) == 0);
	}
}

// Why a picture is not read, told by its first bytes, and by a JPEG's frame found past its
// segments; a JPEG cut or damaged before its frame is told by its first bytes alone.
TEST(JPEGCodec, APictureTheEngineDoesNotReadIsToldWhatItIs)
{
	const std::string inks = "CMYK JPEG without a JFIF header is not a texture format the engine reads: save it as RGB",
	                  noJfif = "JPEG that starts with no JFIF header, as a camera's photo does, is not a texture "
	                           "format the engine reads: save it with one, or as TGA or PNG";
	const TBytes cmyk = VYXFUZZ::cmykJpeg(8, 8, true);
	TBytes badLength = cmyk;
	badLength[5] = 0;
	badLength[4] = 0;
	const TBytes bmp = {'B', 'M', 0, 0, 0, 0};
	// True-colour TGA headers, plain and run-length, of 15 bits a pixel and of 16.
	const auto tga = [](uint8 type, uint8 depth)
	{
		TBytes header(18 + 8, 0);
		header[2] = type, header[12] = 2, header[14] = 2, header[16] = depth;
		return header;
	};
	const std::string fifteen =
	    "15-bit TGA is not a texture format the engine reads: save it as 16, 24 or 32-bit TGA or PNG";
	const struct
	{
		const char* What;
		TBytes Bytes;
		std::string Told;
	} cases[] = {{"inks", cmyk, inks},
	             {"cut", TBytes(cmyk.begin(), cmyk.begin() + 20), noJfif},
	             {"bad length", badLength, noJfif},
	             {"after JFIF", VYXFUZZ::cmykJpeg(8, 8, true, false, true), ""},
	             {"bmp", bmp, "BMP is not a texture format the engine reads: convert it to TGA or PNG"},
	             {"short", TBytes{'B', 'M'}, ""},
	             {"tga 15", tga(2, 15), fifteen},
	             {"tga 15 rle", tga(10, 15), fifteen},
	             {"tga 16", tga(2, 16), ""}};
	for (const auto& c : cases)
	{
		CByteStream in(c.Bytes);
		EXPECT_EQ(unreadPictureFormat(in), c.Told) << c.What;
	}
}

TEST(JPEGCodec, ArithmeticCodedRowsMadeUpPastTheEndAreRefused)
{
	// 213 bytes that declare 48105 x 16411 pixels: the arithmetic decoder meets the end marker
	// at once and would make up every row of a 3 GB image.
	const TBytes bomb = {
	    0xff, 0xd8, 0xff, 0x00, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x28, 0x1c, 0x1e, 0x23, 0x19,
	    0x1e, 0x21, 0x23, 0x28, 0x23, 0x28, 0x2d, 0x2b, 0x30, 0x3c, 0x64, 0x41, 0x3c, 0x37, 0x36, 0x3c, 0x7b, 0x58,
	    0x5d, 0xcd, 0x64, 0x91, 0x80, 0x99, 0x96, 0x8f, 0x80, 0x8c, 0x8a, 0xa0, 0xb4, 0xe6, 0xc3, 0xa0, 0xaa, 0xda,
	    0xad, 0x8a, 0x6d, 0xc8, 0xff, 0xcb, 0xda, 0x01, 0x00, 0x00, 0x00, 0x69, 0x6c, 0x6c, 0x50, 0x72, 0xff, 0xfa,
	    0x7f, 0xe6, 0xfd, 0xff, 0xee, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x2b, 0x2d, 0x2d, 0xf9, 0x3c, 0x30, 0x61, 0x64,
	    0x72, 0x3c, 0x49, 0x41, 0x76, 0x41, 0x64, 0x76, 0x03, 0x5a, 0x8c, 0x77, 0xf8, 0xf8, 0xf8, 0x02, 0x41, 0x00,
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x29, 0xff, 0xff, 0x19, 0xa1, 0xf8, 0xf8, 0xf8,
	    0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x24, 0x03,
	    0x01, 0x00, 0xf8, 0xf8, 0xf8, 0x77, 0x7f, 0x72, 0x69, 0x74, 0xf8, 0xf8, 0xff, 0xc9, 0x00, 0x11, 0x08, 0x40,
	    0x1b, 0xbb, 0xe9, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xf8, 0xf9, 0xfa, 0xff, 0xda,
	    0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xb9, 0x0d, 0x0d, 0x01, 0x00, 0x00,
	    0x00, 0x00, 0x00, 0x00, 0x84, 0x09, 0x0d, 0xf9, 0xf9, 0xf9, 0x70, 0x0d, 0x07, 0xff, 0xd9,
	};
	CBitmap b = marker();
	CByteStream in(bomb);
	EXPECT_EQ(b.readJPG(in), 0);
	expectMarker(b);
}

// ---------------------------------------------------------------------------------------------

TEST(ImageLoading, SignaturesAndSizes)
{
	CBitmap colour = gradient(6, 3, CBitmap::RGBA);
	CByteStream tga, jpg, png;
	ASSERT_TRUE(colour.writeTGA(tga, 24));
	ASSERT_TRUE(colour.writeJPG(jpg));
	ASSERT_TRUE(colour.writePNG(png, 24));
	struct Case
	{
		const char* Name;
		TBytes File;
		uint8 Depth;
		uint32 Width, Height;
	};
	const Case cases[] = {
	    {"TGA", tga.bytes(), 24, 6, 3},
	    {"DDS", makeDDS("DXT5", 8, 4, 1, TBytes(32, 0)), 32, 8, 4},
	    {"JPEG", jpg.bytes(), 24, 6, 3},
	    {"PNG", png.bytes(), 32, 6, 3},
	};
	for (const Case& c : cases)
	{
		CBitmap b;
		EXPECT_EQ(loadBytes(b, c.File), c.Depth) << c.Name;
		EXPECT_EQ(b.getWidth(), c.Width) << c.Name;
		CByteStream in(c.File);
		uint32 w = 1, h = 1;
		CBitmap::loadSize(in, w, h);
		EXPECT_EQ(w, c.Width) << c.Name;
		EXPECT_EQ(h, c.Height) << c.Name;
		EXPECT_EQ(in.getPos(), 0) << c.Name;
		// Cut after the signature: no size, no exception.
		TBytes cut(c.File.begin(), c.File.begin() + 6);
		CByteStream cutIn(cut);
		CBitmap::loadSize(cutIn, w, h);
		EXPECT_EQ(w + h, 0u) << c.Name;
	}

	// Not recognised: a JPEG without APP0, a TGA of type 1, a stream shorter than a signature.
	TBytes exif = jpg.bytes();
	exif[3] = 0xE1;
	TBytes tgaType1 = tga.bytes();
	tgaType1[2] = 1;
	for (const TBytes& bytes : {exif, tgaType1, TBytes{0x89, 'P'}})
	{
		CBitmap b = marker();
		EXPECT_EQ(loadBytes(b, bytes), 0);
		expectMarker(b);
	}
	uint32 w = 1, h = 1;
	CByteStream in(tgaType1);
	CBitmap::loadSize(in, w, h);
	EXPECT_EQ(w + h, 0u);
	CBitmap::loadSize(std::string("no_such_image.png"), w, h);
	EXPECT_EQ(w + h, 0u);
	// A PNG signature followed by other bytes is refused as data.
	TBytes notPng = png.bytes();
	notPng[5] = 0;
	CByteStream notPngIn(notPng);
	EXPECT_THROW(CBitmap::loadSize(notPngIn, w, h), EStream);
}

// ---------------------------------------------------------------------------------------------
// PNG files of kinds the writer does not make, built with the library itself.

namespace
{
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
	TBytes* out = static_cast<TBytes*>(png_get_io_ptr(png));
	out->insert(out->end(), data, data + length);
}

// rows: the packed rows as the file stores them.
TBytes buildPNG(uint32 w, uint32 h, int bitDepth, int colorType, const std::vector<TBytes>& rows,
                const std::vector<png_color>& palette = {}, const TBytes& trans = {},
                int interlace = PNG_INTERLACE_NONE)
{
	TBytes out;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	png_set_write_fn(png, &out, appendBytes, nullptr);
	png_set_IHDR(png, info, w, h, bitDepth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
	             PNG_FILTER_TYPE_DEFAULT);
	if (!palette.empty())
		png_set_PLTE(png, info, palette.data(), int(palette.size()));
	if (!trans.empty())
		png_set_tRNS(png, info, trans.data(), int(trans.size()), nullptr);
	// Indices past the palette's end are written as given (readers must cope with them).
	png_set_check_for_invalid_index(png, 0);
	png_write_info(png, info);
	std::vector<png_bytep> pointers;
	std::vector<TBytes> copy = rows;
	for (auto& r : copy)
		pointers.push_back(r.data());
	png_write_image(png, pointers.data());
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return out;
}

// A gAMA chunk of the given gamma (times 100000) after the header.
void insertGamma(TBytes& file, uint32 gamma)
{
	TBytes chunk = {0, 0, 0, 4, 'g', 'A', 'M', 'A'};
	for (int i = 3; i >= 0; --i)
		chunk.push_back(uint8(gamma >> (8 * i)));
	const uint32 crc = uint32(crc32(crc32(0, nullptr, 0), chunk.data() + 4, 8));
	for (int i = 3; i >= 0; --i)
		chunk.push_back(uint8(crc >> (8 * i)));
	file.insert(file.begin() + 33, chunk.begin(), chunk.end());
}

struct TReadSource
{
	const TBytes* Bytes;
	size_t At;
};

void readSource(png_structp png, png_bytep data, png_size_t length)
{
	TReadSource* src = static_cast<TReadSource*>(png_get_io_ptr(png));
	if (length > src->Bytes->size() - src->At)
		png_error(png, "truncated");
	std::memcpy(data, src->Bytes->data() + src->At, length);
	src->At += length;
}

// The file decoded to RGBA by libpng's own expansion and filler: the plain path.
TBytes libpngRGBA(const TBytes& file)
{
	TBytes pixels;
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	TReadSource src{&file, 0};
	if (setjmp(png_jmpbuf(png)) == 0)
	{
		png_set_read_fn(png, &src, readSource);
		png_read_info(png, info);
		png_set_expand(png);
		png_set_filler(png, 0xff, PNG_FILLER_AFTER);
		png_set_interlace_handling(png);
		if (png_get_bit_depth(png, info) == 16)
			png_set_strip_16(png);
		double gamma = 0;
		if (png_get_gAMA(png, info, &gamma))
			png_set_gamma(png, 2.2, gamma);
		png_read_update_info(png, info);
		const uint32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
		pixels.resize(size_t(w) * h * 4);
		std::vector<png_bytep> rows;
		for (uint32 y = 0; y < h; ++y)
			rows.push_back(pixels.data() + size_t(y) * w * 4);
		png_read_image(png, rows.data());
		png_read_end(png, nullptr);
	}
	else
		pixels.clear();
	png_destroy_read_struct(&png, &info, nullptr);
	return pixels;
}
} // namespace

TEST(PNGCodec, PaletteImagesMatchLibpngsOwnExpansion)
{
	// Random palettes, transparency tables and indices (also past the palette's end), in the
	// widths around the eight-pixel steps, plain and interlaced, with and without gamma.
	uint32 seed = 5;
	auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
	struct
	{
		uint32 Colours, Alphas, Width, Height;
		bool Interlaced, Gamma;
	} cases[] = {{256, 0, 64, 9, false, false}, {256, 256, 33, 5, false, false}, {3, 2, 9, 4, false, false},
	             {1, 1, 1, 1, false, false},    {200, 17, 8, 3, false, false},   {16, 0, 7, 7, false, false},
	             {40, 40, 17, 6, true, false},  {40, 10, 12, 5, false, true}};
	for (const auto& c : cases)
	{
		std::vector<png_color> palette(c.Colours);
		for (png_color& col : palette)
			col = png_color{uint8(next()), uint8(next()), uint8(next())};
		TBytes trans(c.Alphas);
		for (uint8& a : trans)
			a = uint8(next());
		std::vector<TBytes> rows(c.Height, TBytes(c.Width));
		for (TBytes& row : rows)
			for (uint8& i : row)
				i = uint8(next() % (c.Colours + 8 <= 256 ? c.Colours + 8 : 256));
		TBytes file = buildPNG(c.Width, c.Height, 8, PNG_COLOR_TYPE_PALETTE, rows, palette, trans,
		                       c.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE);
		if (c.Gamma)
			insertGamma(file, 66667);
		const TBytes expected = libpngRGBA(file);
		ASSERT_EQ(expected.size(), size_t(c.Width) * c.Height * 4) << c.Colours << " " << c.Width;
		CBitmap b;
		ASSERT_EQ(loadBytes(b, file), 32) << c.Colours << " " << c.Width;
		ASSERT_EQ(b.getPixelFormat(), CBitmap::RGBA);
		ASSERT_EQ(b.getWidth(), c.Width);
		ASSERT_EQ(std::memcmp(b.getPixels().getPtr(), expected.data(), expected.size()), 0)
		    << c.Colours << " colours, " << c.Alphas << " alphas, width " << c.Width;
		// Cut short, the file is refused and the bitmap kept.
		CBitmap cut = marker();
		EXPECT_THROW(loadBytes(cut, TBytes(file.begin(), file.end() - 20)), VXMISC::Exception);
		expectMarker(cut);
	}
}

TEST(PNGCodec, DeepRGBAWithGammaMatchesLibpngsOwnStripAndCorrection)
{
	// Random 16-bit samples and every sample value, under several gammas, with and without
	// significant bits; interlaced and sRGB files take libpng's own path.
	uint32 seed = 11;
	auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
	struct
	{
		png_fixed_point Gamma;
		int SigBits[4];
		uint32 Width, Height;
		bool Interlaced, SRGB;
		// Rows repeated in pairs, pixels in runs of this length (4: runs that one sample ends; 16:
		// the second row of each pair changed in the pixel before every other block of eight, and
		// in every other pair in that block's first pixel too).
		uint32 Run = 0;
	} cases[] = {{45455, {0, 0, 0, 0}, 256, 257, false, false},      {100000, {0, 0, 0, 0}, 33, 5, false, false},
	             {66667, {16, 16, 16, 16}, 17, 9, false, false},     {22000, {10, 12, 11, 8}, 9, 7, false, false},
	             {45455, {0, 0, 0, 0}, 1, 1, false, false},          {55000, {0, 0, 0, 0}, 13, 6, true, false},
	             {45455, {0, 0, 0, 0}, 12, 4, false, true},          {45455, {0, 0, 0, 0}, 23, 9, false, false, 4},
	             {45455, {0, 0, 0, 0}, 61, 7, false, false, 19},     {100000, {0, 0, 0, 0}, 23, 9, false, false, 4},
	             {66667, {16, 16, 16, 16}, 61, 7, false, false, 19}, {100000, {0, 0, 0, 0}, 70, 8, false, false, 16}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.Gamma << " " << c.Width << "x" << c.Height);
		TBytes file;
		png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png_create_info_struct(png);
		png_set_write_fn(png, &file, appendBytes, nullptr);
		png_set_IHDR(png, info, c.Width, c.Height, 16, PNG_COLOR_TYPE_RGB_ALPHA,
		             c.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		             PNG_FILTER_TYPE_DEFAULT);
		png_set_gAMA_fixed(png, info, c.Gamma);
		if (c.SRGB)
			png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
		if (c.SigBits[0])
		{
			png_color_8 sig{};
			sig.red = png_byte(c.SigBits[0]), sig.green = png_byte(c.SigBits[1]);
			sig.blue = png_byte(c.SigBits[2]), sig.alpha = png_byte(c.SigBits[3]);
			png_set_sBIT(png, info, &sig);
		}
		png_write_info(png, info);
		std::vector<TBytes> rows(c.Height, TBytes(size_t(c.Width) * 8));
		uint32 sweep = 0;
		for (uint32 y = 0; y < c.Height; ++y)
			for (size_t i = 0; i + 1 < rows[y].size(); i += 2)
			{
				// The largest image holds every value in every channel.
				uint32 v = c.Width * c.Height >= 65536 ? (sweep++ / 4) & 0xffff : next() & 0xffff;
				if (c.Run)
				{
					const uint32 x = uint32(i / 8), channel = uint32(i / 2 % 4);
					v = (y / 2) * 9000 + (x / c.Run) * 3000 + channel * 700 +
					    (c.Run == 4 && channel == (y / 2) % 4 ? x / 3 : 0) +
					    (c.Run == 16 && y % 2 && (x % 16 == 7 || (y / 2 % 2 && x % 16 == 8)) ? 5000 : 0);
				}
				rows[y][i] = uint8(v >> 8), rows[y][i + 1] = uint8(v);
			}
		std::vector<png_bytep> pointers;
		for (TBytes& row : rows)
			pointers.push_back(row.data());
		png_write_image(png, pointers.data());
		png_write_end(png, nullptr);
		png_destroy_write_struct(&png, &info);

		const TBytes expected = libpngRGBA(file);
		ASSERT_EQ(expected.size(), size_t(c.Width) * c.Height * 4);
		CBitmap b;
		ASSERT_EQ(loadBytes(b, file), 32);
		ASSERT_EQ(b.getPixelFormat(), CBitmap::RGBA);
		ASSERT_EQ(b.getWidth(), c.Width);
		ASSERT_EQ(std::memcmp(b.getPixels().getPtr(), expected.data(), expected.size()), 0);
		// Cut short or with a damaged byte in its data, the file is refused and the bitmap kept.
		CBitmap cut = marker();
		EXPECT_THROW(loadBytes(cut, TBytes(file.begin(), file.end() - 20)), VXMISC::Exception);
		expectMarker(cut);
		TBytes damaged = file;
		damaged[damaged.size() - 30] ^= 0x5a;
		CBitmap bad = marker();
		try
		{
			EXPECT_EQ(loadBytes(bad, damaged), 0);
		}
		catch (const EStream&)
		{
		}
		expectMarker(bad);
	}
	// The 16-bit RGBA file with gAMA that Debian ships, where it is installed.
	std::ifstream shipped("/usr/share/info/gnupg-module-overview.png", std::ios::binary);
	if (shipped)
	{
		const TBytes file((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
		const TBytes expected = libpngRGBA(file);
		CBitmap b;
		ASSERT_EQ(loadBytes(b, file), 32);
		ASSERT_EQ(b.getPixels().size(), expected.size());
		EXPECT_EQ(std::memcmp(b.getPixels().getPtr(), expected.data(), expected.size()), 0);
	}
}

TEST(PNGCodec, LargeImagesReadWhole)
{
	// Images of several megabytes take their own path to the bitmap; rows of odd lengths start
	// anywhere in a line. RGB rows are widened and 16-bit ones (with a gamma that needs no
	// correction) made 8-bit on the way.
	struct
	{
		uint32 Width, Height;
		int ColorType, BitDepth;
		uint32 Channels;
		uint8 Depth;
	} cases[] = {{769, 700, PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, 32},
	             {1031, 1031, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 16},
	             {1027, 700, PNG_COLOR_TYPE_RGB, 8, 3, 32},
	             {771, 700, PNG_COLOR_TYPE_RGB_ALPHA, 16, 8, 32}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " " << c.Channels);
		std::vector<TBytes> rows(c.Height, TBytes(size_t(c.Width) * c.Channels));
		TBytes pixels;
		for (uint32 y = 0; y < c.Height; ++y)
		{
			const TBytes noise = randomBytes(rows[y].size(), y + 1);
			for (size_t i = 0; i < rows[y].size(); ++i)
				rows[y][i] = uint8((i / c.Channels + y) / 16 * 16 + (noise[i] & 7));
			pixels.insert(pixels.end(), rows[y].begin(), rows[y].end());
		}
		TBytes file = buildPNG(c.Width, c.Height, c.BitDepth, c.ColorType, rows);
		if (c.BitDepth == 16)
			insertGamma(file, 45455);
		// Grey with alpha stays two bytes a pixel; the others are RGBA as libpng's own transforms give.
		if (c.Channels != 2)
			pixels = libpngRGBA(file);
		CBitmap b;
		ASSERT_EQ(loadBytes(b, file), c.Depth);
		ASSERT_EQ(b.getPixels().size(), pixels.size());
		EXPECT_EQ(std::memcmp(b.getPixels().getPtr(), pixels.data(), pixels.size()), 0);
		CBitmap cut = marker();
		EXPECT_THROW(loadBytes(cut, TBytes(file.begin(), file.end() - 20)), VXMISC::Exception);
		expectMarker(cut);
	}
}

TEST(PNGCodec, PaletteTransparencyDeepAndPackedGreyInterlaced)
{
	// Palette with transparency: entry 0 clear, entry 1 half, entry 2 opaque (no tRNS entry).
	const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
	CBitmap pal;
	ASSERT_EQ(loadBytes(pal, buildPNG(3, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1, 2}}, palette, {0, 128})), 32);
	EXPECT_EQ(pal.getPixelFormat(), CBitmap::RGBA);
	EXPECT_EQ(pixel(pal, 0, 0), CRGBA(10, 20, 30, 0));
	EXPECT_EQ(pixel(pal, 1, 0), CRGBA(40, 50, 60, 128));
	EXPECT_EQ(pixel(pal, 2, 0), CRGBA(70, 80, 90, 255));

	// 16-bit grey keeps the high bytes, as Alpha or Luminance.
	for (bool greyAsAlpha : {true, false})
	{
		CBitmap grey;
		grey.setGreyAsAlpha(greyAsAlpha);
		ASSERT_EQ(loadBytes(grey, buildPNG(2, 1, 16, PNG_COLOR_TYPE_GRAY, {{0x12, 0x34, 0xAB, 0xCD}})), 8);
		EXPECT_EQ(grey.getPixelFormat(), greyAsAlpha ? CBitmap::Alpha : CBitmap::Luminance);
		EXPECT_EQ(grey.getPixels()[0], 0x12);
		EXPECT_EQ(grey.getPixels()[1], 0xAB);
	}

	// 1-bit grey unpacks to whole bytes.
	CBitmap bits;
	ASSERT_EQ(loadBytes(bits, buildPNG(8, 1, 1, PNG_COLOR_TYPE_GRAY, {{0xA0}})), 8);
	ASSERT_EQ(bits.getPixels().size(), 8u);
	EXPECT_EQ(bits.getPixels()[0], 255);
	EXPECT_EQ(bits.getPixels()[1], 0);
	EXPECT_EQ(bits.getPixels()[2], 255);
	EXPECT_EQ(bits.getPixels()[3], 0);

	// Grey with alpha gives AlphaLuminance at 16 bits; an interlaced RGB image reads whole.
	CBitmap ga;
	ASSERT_EQ(loadBytes(ga, buildPNG(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{7, 9}})), 16);
	EXPECT_EQ(ga.getPixelFormat(), CBitmap::AlphaLuminance);
	std::vector<TBytes> rows;
	for (uint32 y = 0; y < 9; ++y)
	{
		TBytes row;
		for (uint32 x = 0; x < 9; ++x)
			row.insert(row.end(), {uint8(x * 20), uint8(y * 20), uint8(x + y)});
		rows.push_back(row);
	}
	CBitmap inter;
	ASSERT_EQ(loadBytes(inter, buildPNG(9, 9, 8, PNG_COLOR_TYPE_RGB, rows, {}, {}, PNG_INTERLACE_ADAM7)), 32);
	for (uint32 y = 0; y < 9; ++y)
		for (uint32 x = 0; x < 9; ++x)
			ASSERT_EQ(pixel(inter, x, y), CRGBA(uint8(x * 20), uint8(y * 20), uint8(x + y), 255)) << x << "," << y;
}
