/*
 * Checks CFontGenerator against an installed scalable font, a bitmap font written on the spot, and
 * names that cannot be opened as fonts. getBitmap() returns the pixels and fills size, pitch,
 * offsets, advance and glyph index through reference arguments, so each test reads both together.
 * Failure shows as a null bitmap and zero values, not as an exception. Generators share one font
 * library whose lifetime follows the count of live generators.
 */
#include <gtest/gtest.h>

#include <memory>

#include "../../misc/text_log_capture.h"
#include "test_font.h"
#include "vyx/3d/font_generator.h"
#include "vyx/misc/file.h"

using namespace VX3D;

namespace
{

const char* const TestFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontGenerator, SharesOneLibraryAndNumbersGenerators)
{
	ASSERT_TRUE(VXMISC::CFile::fileExists(TestFont));
	// Other code in the process may already hold generators, so the counts are compared with this
	// baseline, not with zero.
	const uint32 before = CFontGenerator::liveGenerators();
	{
		CFontGenerator a(TestFont);
		EXPECT_TRUE(CFontGenerator::libraryLoaded());
		CFontGenerator b(TestFont);
		EXPECT_TRUE(a.isOk());
		EXPECT_EQ(b.getUniqueId(), a.getUniqueId() + 1);
		EXPECT_EQ(CFontGenerator::liveGenerators(), before + 2);
	}
	EXPECT_EQ(CFontGenerator::liveGenerators(), before);
	// A generator alive before this test would keep the library loaded, so unloading can be
	// checked only from a baseline of zero.
	if (before == 0)
	{
		EXPECT_FALSE(CFontGenerator::libraryLoaded());
	}
}

TEST(FontGenerator, RendersGlyphsAndFallsBackToDot)
{
	CFontGenerator gen(TestFont);
	uint32 w, h, pitch, index;
	sint32 left, top, advx;
	uint8* bits = gen.getBitmap(u'A', 12, w, h, pitch, left, top, advx, index);
	ASSERT_NE(bits, nullptr);
	EXPECT_GT(w, 4u);
	EXPECT_LT(w, 12u);
	EXPECT_GT(h, 6u);
	EXPECT_LE(h, 12u);
	// Rows are pitch bytes apart, which may exceed w; the loop below therefore indexes with y *
	// pitch + x.
	EXPECT_GE(pitch, w);
	EXPECT_GT(advx, 4);
	EXPECT_EQ(top, sint32(h)); // a capital sits on the baseline
	uint32 covered = 0;
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			covered += bits[y * pitch + x] != 0;
	EXPECT_GT(covered, w * h / 5);

	uint32 sw, sh;
	gen.getSizes(u'A', 12, sw, sh);
	EXPECT_NEAR(double(sw), double(w), 2.0);
	EXPECT_NEAR(double(sh), double(h), 2.0);

	// A private-use character has no glyph: the dot's.
	const uint32 dot = gen.getCharIndex(u'.');
	EXPECT_NE(dot, 0u);
	EXPECT_EQ(gen.getCharIndex(u'\xE000'), dot);
	uint32 dw, dh;
	gen.getBitmap(u'\xE000', 12, dw, dh, pitch, left, top, advx, index);
	EXPECT_EQ(index, dot);
	uint32 pw, ph;
	gen.getBitmap(u'.', 12, pw, ph, pitch, left, top, advx, index);
	EXPECT_EQ(dw, pw);
	EXPECT_EQ(dh, ph);

	// Size 0: nothing, with zero metrics but the glyph found.
	EXPECT_EQ(gen.getBitmap(u'A', 0, w, h, pitch, left, top, advx, index), nullptr);
	// Any nonzero size or pitch would show in this sum, as any set bit would in the OR below.
	EXPECT_EQ(w + h + pitch, 0u);
	EXPECT_EQ(left | top | advx, 0);
	EXPECT_NE(index, 0u);
}

TEST(FontGenerator, KerningLooksGlyphsUp)
{
	CFontGenerator gen(TestFont);
	// Starting at 1 makes the check below fail if getKerning() leaves its argument unwritten.
	sint32 kern = 1;
	gen.getKerning(u'A', u'V', kern);
	// The font's pair table may be in a table the library does not read as kerning.
	EXPECT_LE(kern, 0);
	gen.getKerning(u'x', u'x', kern);
	EXPECT_EQ(kern, 0);
}

TEST(FontGenerator, MissingOrDamagedFontDrawsNothing)
{
	{
		VXMISC::COFile f("broken.ttf");
		const char junk[] = "not a font at all";
		// serialBuffer() takes a non-const pointer, hence the cast; sizeof counts the closing
		// null, so 18 bytes are written.
		f.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(junk)), sizeof(junk));
		f.close();
	}
	for (const char* name : {"missing_font.ttf", "broken.ttf"})
	{
		VXTEST::CTextLogCapture log;
		CFontGenerator gen(name);
		EXPECT_TRUE(log.contains("FT_New_Face() failed with file")) << name;
		EXPECT_FALSE(gen.isOk());
		uint32 w, h, pitch, index;
		sint32 left, top, advx;
		EXPECT_EQ(gen.getBitmap(u'A', 12, w, h, pitch, left, top, advx, index), nullptr);
		EXPECT_EQ(w, 0u);
		// A nonzero start shows that a failed font still writes a zero.
		sint32 kern = 5;
		gen.getKerning(u'A', u'V', kern);
		EXPECT_EQ(kern, 0);
	}
}

TEST(FontGenerator, BitmapFontsGiveOneBytePerPixel)
{
	// 11 pixels wide: two bytes a row in the font, one coverage byte a pixel out of the generator.
	VX3DTEST::writeBitmapFont("mono.bdf", {{'A', 11, 3, 0, 12}});
	CFontGenerator gen("mono.bdf");
	ASSERT_TRUE(gen.isOk());
	uint32 w, h, pitch, index;
	sint32 left, top, advx;
	const uint8* bits = gen.getBitmap(u'A', VX3DTEST::BitmapFontSize, w, h, pitch, left, top, advx, index);
	ASSERT_NE(bits, nullptr);
	EXPECT_EQ(w, 11u);
	EXPECT_EQ(h, 3u);
	EXPECT_EQ(pitch, 11u);
	EXPECT_EQ(advx, 12);
	EXPECT_EQ(top, 3);
	for (uint32 i = 0; i < w * h; ++i)
		EXPECT_EQ(bits[i], 255) << i;
}

} // namespace
