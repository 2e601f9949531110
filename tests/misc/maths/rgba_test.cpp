/*
 * Pins the integer rounding and clamping of colour arithmetic, the HLS and RGB565 conversions, and
 * the text and stream forms. Single-colour results are literal values; the array operations are
 * run with MMXAvailable off and on, then compared with each other and with the single-colour
 * methods. That flag is shared state, so the test saves it first and puts it back at the end.
 * Several expectations depend on alpha being kept by one method and computed by another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "maths_test_stream.h"
#include "vyx/misc/rgba.h"

using namespace VXMISC;

TEST(RGBA, ChannelArithmetic)
{
	const CRGBA white = CRGBA::White, black(0, 0, 0, 0);
	CRGBA r;
	r.add(CRGBA(200, 100, 0, 255), CRGBA(100, 100, 0, 1));
	// Sums stop at 255 instead of wrapping: 200 + 100 gives 255, and alpha 255 + 1 stays 255.
	EXPECT_EQ(r, CRGBA(255, 200, 0, 255));
	r.sub(CRGBA(10, 0, 0, 0), CRGBA(20, 0, 0, 0));
	EXPECT_EQ(r, CRGBA(0, 0, 0, 0));
	r.modulate(white, white);
	// The product is shifted down by 8, not divided by 255: 255 * 255 = 65025 gives 254, so white
	// times white is slightly darker than white.
	EXPECT_EQ(r, CRGBA(254, 254, 254, 254));
	r.modulate(CRGBA(0, 1, 128, 255), white);
	EXPECT_EQ(r, CRGBA(0, 0, 127, 254));
	r.blend(black, white, 128);
	EXPECT_EQ(r, CRGBA(127, 127, 127, 127));
	r.blend(CRGBA(1, 2, 3, 4), CRGBA(200, 201, 202, 203), 0);
	EXPECT_EQ(r, CRGBA(1, 2, 3, 4));
	// The blend factor runs from 0 to 256, not 255; only 256 returns the second colour exactly.
	r.blend(CRGBA(1, 2, 3, 4), CRGBA(200, 201, 202, 203), 256);
	EXPECT_EQ(r, CRGBA(200, 201, 202, 203));
	r.modulateByFactor(CRGBA(255, 128, 2, 0), 256);
	EXPECT_EQ(r, CRGBA(255, 128, 2, 0));
	r.modulateByFactor(CRGBA(255, 255, 255, 255), 512); // low 8 bits of 510
	EXPECT_EQ(r, CRGBA(254, 254, 254, 254));
	// White staying at 255 requires channel weights that add up to 32, with green holding 16 of
	// them.
	EXPECT_EQ(white.toGray(), 255);
	EXPECT_EQ(CRGBA(0, 255, 0, 0).toGray(), (255 * 16) >> 5);

	CBGRA b0(0, 0, 0, 0), b1(255, 255, 255, 255), bb;
	bb.blend(b0, b1, 128);
	EXPECT_EQ(bb, CBGRA(127, 127, 127, 127));
	// The constructor takes red first, but memory holds 3, 2, 1, 4.
	const CBGRA order(1, 2, 3, 4);
	uint8 bytes[4];
	std::memcpy(bytes, &order, 4);
	EXPECT_EQ(bytes[0], 3); // blue first
	EXPECT_EQ(bytes[2], 1);
}

// The mean rounds down on every channel, alpha too, without wrapping at 8 bits; the result may
// be written over one of the sources.
TEST(RGBA, AverageRoundsDown)
{
	CRGBA c(1, 2, 3, 4);
	c.average(CRGBA(255, 0, 10, 255), CRGBA(254, 255, 11, 0));
	// 255 + 254 = 509 halves to 254; a sum cut to 8 bits would be 253 and give 126.
	EXPECT_EQ(c, CRGBA(254, 127, 10, 127));
	c.average(c, CRGBA(0, 1, 255, 255));
	EXPECT_EQ(c, CRGBA(127, 64, 132, 191));
	c.average(CRGBA::White, CRGBA::White);
	EXPECT_EQ(c, CRGBA::White);
}

TEST(RGBA, ArrayOperationsAgreeOnBothPaths)
{
	// Strided sources (8-byte stride) and destinations (12-byte stride), dup 1, 3 and 4.
	const uint numColors = 37;
	std::vector<uint8> src1(numColors * 8), src2(numColors * 8);
	for (size_t i = 0; i < src1.size(); ++i)
	{
		// Odd multipliers run through all byte values before repeating. The four bytes between
		// colours hold data too, so a wrong stride reads different colours.
		src1[i] = uint8(i * 37 + 11);
		src2[i] = uint8(i * 101 + 250);
	}
	const CRGBA* s1 = reinterpret_cast<const CRGBA*>(src1.data());
	const CRGBA* s2 = reinterpret_cast<const CRGBA*>(src2.data());

	typedef void (*TOp)(CRGBA*, const CRGBA*, const CRGBA*, uint, uint, uint, uint);
	struct Op
	{
		const char* Name;
		TOp Fn;
		// The one-colour method that serves as reference for the array version.
		void (CRGBA::*Single)(const CRGBA&, const CRGBA&);
	} ops[] = {{"add", &CRGBA::addColors, &CRGBA::add},
	           {"modulate", &CRGBA::modulateColors, &CRGBA::modulate},
	           {"subtract", &CRGBA::subtractColors, &CRGBA::sub}};

	const bool saved = MMXAvailable.load();
	for (const Op& op : ops)
		for (uint dup : {1u, 3u, 4u})
		{
			std::vector<uint8> results[2];
			for (int packed = 0; packed < 2; ++packed)
			{
				MMXAvailable = packed != 0;
				std::vector<uint8>& dst = results[packed];
				// The fill byte marks what was not written, and 16 spare bytes follow the last
				// destination slot.
				dst.assign(numColors * dup * 12 + 16, 0xcd);
				op.Fn(reinterpret_cast<CRGBA*>(dst.data()), s1, s2, numColors, 8, 12, dup);
				// Nothing past the last copy.
				EXPECT_EQ(dst[numColors * dup * 12], 0xcd);
			}
			// Comparing whole buffers covers the 8 bytes between written colours as well, so both
			// paths must leave the same gaps.
			EXPECT_EQ(results[0], results[1]) << op.Name << " dup " << dup;
			for (uint n = 0; n < numColors; ++n)
			{
				CRGBA a, b, expected;
				std::memcpy(static_cast<void*>(&a), &src1[n * 8], 4);
				std::memcpy(static_cast<void*>(&b), &src2[n * 8], 4);
				(expected.*op.Single)(a, b);
				for (uint k = 0; k < dup; ++k)
				{
					CRGBA got;
					// Copies of one colour are consecutive: with dup 3, copy 2 of colour 5 is slot
					// 17, at byte 204.
					std::memcpy(static_cast<void*>(&got), &results[0][(n * dup + k) * 12], 4);
					ASSERT_EQ(got, expected) << op.Name << " colour " << n << " copy " << k;
				}
			}
		}

	// No colour: nothing written, on both paths.
	for (int packed = 0; packed < 2; ++packed)
	{
		MMXAvailable = packed != 0;
		CRGBA out(9, 9, 9, 9);
		CRGBA::addColors(&out, s1, s2, 0, 4, 4, 4);
		EXPECT_EQ(out, CRGBA(9, 9, 9, 9));
	}
	MMXAvailable = saved;
}

TEST(RGBA, HLS)
{
	float h, l, s;
	// The return value tells whether the colour is a grey, whose hue means nothing. Hue is in
	// degrees; lightness and saturation run from 0 to 1.
	EXPECT_FALSE(CRGBA(255, 0, 0).convertToHLS(h, l, s));
	EXPECT_EQ(h, 0.f);
	EXPECT_EQ(l, 0.5f);
	EXPECT_EQ(s, 1.f);
	EXPECT_TRUE(CRGBA(128, 128, 128).convertToHLS(h, l, s));
	EXPECT_EQ(s, 0.f);
	EXPECT_EQ(l, 128 / 255.f);
	EXPECT_FALSE(CRGBA(0, 0, 255).convertToHLS(h, l, s));
	EXPECT_EQ(h, 240.f);
	// (0 - 128) / 255 * 60 is about -30 degrees, which becomes about 330.
	EXPECT_FALSE(CRGBA(255, 0, 128).convertToHLS(h, l, s)); // negative hue wraps
	EXPECT_GT(h, 300.f);
	EXPECT_LT(h, 360.f);

	CRGBA c(0, 0, 0, 77);
	c.buildFromHLS(0, 0.5f, 1);
	EXPECT_EQ(c, CRGBA(255, 0, 0, 77)); // alpha untouched
	c.buildFromHLS(200, 1.5f, 0.7f);    // lightness clamped to 1: white
	EXPECT_EQ(c, CRGBA(255, 255, 255, 77));
	// No saturation gives a grey, and 0.5 * 255 = 127.5 is cut to 127.
	c.buildFromHLS(0, 0.5f, 0);
	EXPECT_EQ(c, CRGBA(127, 127, 127, 77));
	// Round trip of saturated hues.
	const CRGBA hues[] = {{0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
	for (const CRGBA& hue : hues)
	{
		hue.convertToHLS(h, l, s);
		// Alpha is not part of HLS, so it is preset to match the source.
		CRGBA back(0, 0, 0, 255);
		back.buildFromHLS(h, l, s);
		EXPECT_EQ(back, hue) << hue.toString();
	}
}

TEST(RGBA, TextAndSerial)
{
	EXPECT_EQ(CRGBA(255, 128, 0, 255).toString(), "255 128 0 255");
	// Channels missing from the text are read as 255; values out of range are clamped, and text
	// without a number gives white.
	EXPECT_EQ(CRGBA::parse("10 20"), CRGBA(10, 20, 255, 255));
	EXPECT_EQ(CRGBA::parse("300 -5 0 0"), CRGBA(255, 0, 0, 0));
	EXPECT_EQ(CRGBA::parse(nullptr), CRGBA::White);
	EXPECT_EQ(CRGBA::parse("no number"), CRGBA::White);
	CRGBA c;
	EXPECT_TRUE(c.fromString("1 2 3 4"));
	EXPECT_EQ(c, CRGBA(1, 2, 3, 4));

	VXTEST::CByteStream out;
	CRGBA rgba(1, 2, 3, 4);
	CBGRA bgra(1, 2, 3, 4);
	CRGBAF f(0.5f, -1.f, 2.f, 0.25f);
	out.serial(rgba, bgra, f);
	const std::vector<uint8> written = out.bytes();
	EXPECT_EQ(written.size(), 4u + 4 + 16);
	// Each colour is streamed as its four bytes in memory order with no header, so the CBGRA one
	// starts with blue.
	EXPECT_EQ((std::vector<uint8>(written.begin(), written.begin() + 8)), (std::vector<uint8>{1, 2, 3, 4, 3, 2, 1, 4}));
	out.rewindForReading();
	CRGBA rgba2;
	CBGRA bgra2;
	CRGBAF f2;
	out.serial(rgba2, bgra2, f2);
	EXPECT_EQ(rgba2, rgba);
	EXPECT_EQ(bgra2, bgra);
	EXPECT_EQ(f2, f);
	VXTEST::CByteStream cut(std::vector<uint8>{1, 2, 3});
	EXPECT_THROW(cut.serial(rgba2), EStream);

	// The factor and the sum act on alpha too: 0 * 2 + 1 = 1.
	CRGBAF g = CRGBAF(0.25f, 0.5f, 1.f, 0.f) * 2.f + CRGBAF(1, 1, 1, 1);
	EXPECT_EQ(g, CRGBAF(1.5f, 2.f, 3.f, 1.f));
}

TEST(RGBA, Constants)
{
	EXPECT_EQ(CRGBA::Black, CRGBA(0, 0, 0, 255));
	EXPECT_EQ(CRGBA::Yellow, CRGBA(255, 255, 0, 255));
	EXPECT_EQ(CRGBA::Magenta, CRGBA(255, 0, 255, 255));
	EXPECT_EQ(CRGBA::Cyan, CRGBA(0, 255, 255, 255));
	uint32 word;
	// Red comes first in memory, which makes it the lowest byte of the word on a little-endian
	// machine.
	std::memcpy(&word, &CRGBA::Red, 4);
	EXPECT_EQ(word & 0xff, 255u); // red in the lowest byte
}

TEST(RGBA, RGB565AndBlendRGB)
{
	// Packing truncates; widening replicates the top bits; alpha is never touched.
	struct Case
	{
		// Third row: 0x87 keeps its top 5 bits, 0x10, and widens to 0x80 | 0x04 = 0x84. Green
		// keeps 6 bits: 0x43 gives 0x10, then 0x40 | 0x01 = 0x41.
		CRGBA Colour;
		uint16 Packed;
		CRGBA Widened;
	} cases[] = {
	    {CRGBA(255, 255, 255, 7), 0xffff, CRGBA(255, 255, 255, 7)},
	    {CRGBA(0, 0, 0, 7), 0x0000, CRGBA(0, 0, 0, 7)},
	    {CRGBA(0x87, 0x43, 0x0f, 7), uint16((0x10 << 11) | (0x10 << 5) | 0x01), CRGBA(0x84, 0x41, 0x08, 7)},
	    {CRGBA(255, 0, 0, 7), 0xf800, CRGBA(255, 0, 0, 7)},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.Colour.toRGB565(), c.Packed);
		// The other channels start with unrelated values to show that they are replaced, while
		// alpha 7 must survive.
		CRGBA w(1, 2, 3, 7);
		w.fromRGB565(c.Packed);
		EXPECT_EQ(w, c.Widened);
	}

	CRGBA b(0, 0, 0, 9);
	// Green is (100 * 128 + 200 * 128) >> 8 = 150. The destination keeps its own alpha 9, whatever
	// the sources hold.
	b.blendRGB(CRGBA(0, 100, 200, 0), CRGBA(255, 200, 0, 255), 128);
	EXPECT_EQ(b, CRGBA(127, 150, 100, 9));
	b.blendRGB(CRGBA(10, 20, 30, 0), CRGBA(255, 255, 255, 0), 0);
	EXPECT_EQ(b, CRGBA(10, 20, 30, 9));
}
