// The glyph cache: cell layout, the category a glyph takes, least-recently-used eviction, keys,
// generation of the dirty cells, and upload of the touched rectangles.
#include <gtest/gtest.h>

#include <memory>

#include "driver_null.h"
#include "test_font.h"
#include "test_support.h"
#include "vyx/3d/font_generator.h"
#include "vyx/3d/texture_font.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;
using VX3DTEST::BitmapFontSize;

namespace
{

// First of the small 7 x 7 letters of the test font.
constexpr ucchar SmallBase = 0x4E00;
constexpr uint32 SmallCount = 1100;

class TextureFont : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// The font search path is a singleton of the context.
		IVyxContext::getInstance();
		std::vector<VX3DTEST::CTestGlyph> glyphs = {
		    {'a', 7, 7}, {'b', 8, 7}, {'c', 63, 10}, {'d', 64, 5}, {'e', 10, 63}, {'f', 20, 20, -3},
		};
		for (uint32 i = 0; i < SmallCount; ++i)
			glyphs.push_back({SmallBase + i, 7, 7});
		FontFile = "cells.bdf";
		VX3DTEST::writeBitmapFont(FontFile, glyphs);
		VX3DTEST::writeBitmapFont("tiny.bdf", {{'a', 7, 7}});
	}
	void SetUp() override
	{
		gen = std::make_unique<CFontGenerator>(FontFile);
		ASSERT_TRUE(gen->isOk());
		tex = new CTextureFont;
	}
	void TearDown() override { EXPECT_EQ(asserts.count(), 0u) << VXTEST::lastAssertExpression(); }

	CTextureFont::SLetterInfo* letter(ucchar c, CFontGenerator* g = nullptr, uint32 size = BitmapFontSize)
	{
		CTextureFont::SLetterKey k;
		k.Char = c;
		k.FontGenerator = g ? g : gen.get();
		k.Size = size;
		return tex->getLetterInfo(k);
	}
	// The texel at (x, y) of a letter's cell.
	uint8 texel(const CTextureFont::SLetterInfo* l, uint32 x, uint32 y)
	{
		const uint32 px = uint32(l->U * 1024) + x, py = uint32(l->V * 1024) + y;
		return tex->getPixels(0)[py * 1024 + px];
	}

	static std::string FontFile;
	VXTEST::CAssertCounter asserts;
	std::unique_ptr<CFontGenerator> gen;
	CSmartPtr<CTextureFont> tex;
};

std::string TextureFont::FontFile;

TEST_F(TextureFont, CellsTileTheTexture)
{
	EXPECT_EQ(tex->getWidth(), 1024u);
	EXPECT_EQ(tex->getHeight(), 1024u);
	EXPECT_EQ(tex->getPixelFormat(), CBitmap::Alpha);
	EXPECT_EQ(tex->getUploadFormat(), ITexture::Alpha);
	EXPECT_FALSE(tex->getReleasable());
	EXPECT_FALSE(tex->mipMapOn());
	EXPECT_EQ(tex->getClassName(), "CTextureFont");

	const uint32 cells[] = {1024, 1536, 672, 128, 16};
	uint32 total = 0, rows = 0;
	for (uint32 cat = 0; cat < TEXTUREFONT_NBCATEGORY; ++cat)
	{
		const CTextureFont::CCategory& c = CTextureFont::Categories[cat];
		EXPECT_EQ(tex->getLetters(cat).size(), cells[cat]);
		EXPECT_EQ(c.FirstRow, rows);
		EXPECT_EQ(tex->getFront(cat), &tex->getLetters(cat).front());
		EXPECT_EQ(tex->getBack(cat), &tex->getLetters(cat).back());
		total += cells[cat];
		rows += c.CellSize * c.Lines;
	}
	EXPECT_EQ(total, 3376u);
	EXPECT_EQ(rows, 1024u);
	// Cell 43 of the 24-texel cells starts their second line; 16 texels of each line are unused.
	const CTextureFont::SLetterInfo& l = tex->getLetters(2)[43];
	EXPECT_FLOAT_EQ(l.U, 24.f / 1024);
	EXPECT_FLOAT_EQ(l.V, 472.f / 1024);
	EXPECT_EQ(l.Char, 0xFFFF);
	EXPECT_EQ(l.FontGenerator, nullptr);
}

TEST_F(TextureFont, GlyphTakesSmallestCellWithItsMargin)
{
	tex->clearTouched();
	const struct
	{
		ucchar Char;
		sint32 Cat; // -1: refused
	} cases[] = {{'a', 0}, {'b', 1}, {'c', 4}, {'e', 4}, {'d', -1}, {'f', 2}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(char(c.Char));
		CTextureFont::SLetterInfo* l = letter(c.Char);
		if (c.Cat < 0)
		{
			EXPECT_EQ(l, nullptr);
			continue;
		}
		ASSERT_NE(l, nullptr);
		EXPECT_EQ(l->Cat, uint32(c.Cat));
		EXPECT_EQ(tex->getFront(uint32(c.Cat)), l);
		EXPECT_EQ(l->Char, c.Char);
		EXPECT_EQ(l->FontGenerator, gen.get());
		EXPECT_EQ(l->Size, BitmapFontSize);
		// The same key finds the same letter.
		EXPECT_EQ(letter(c.Char), l);
	}
	const CTextureFont::SLetterInfo* f = letter('f');
	EXPECT_EQ(f->CharWidth, 20u);
	EXPECT_EQ(f->CharHeight, 20u);
	EXPECT_EQ(f->Top, 17);
	EXPECT_EQ(f->Left, 0);
	EXPECT_EQ(f->AdvX, 21);

	// Each new letter marked its cell with the margin; the first took the last cell.
	ASSERT_EQ(tex->getListInvalidRect().size(), 5u);
	const CIntRect& r = tex->getListInvalidRect().front();
	EXPECT_EQ(r.X, 1016);
	EXPECT_EQ(r.Y, 56);
	EXPECT_EQ(r.Width, 8);
	EXPECT_EQ(r.Height, 8);
	// No generator, nothing to draw.
	CTextureFont::SLetterKey none;
	none.Char = 'a';
	EXPECT_EQ(tex->getLetterInfo(none), nullptr);
}

TEST_F(TextureFont, LeastRecentlyUsedLetterIsEvicted)
{
	const uint32 cells = uint32(tex->getLetters(0).size());
	CTextureFont::SLetterInfo* first = letter(SmallBase);
	for (uint32 i = 1; i < cells; ++i)
		letter(ucchar(SmallBase + i));
	// The category is full: the next letter takes the first one's cell.
	CTextureFont::SLetterInfo* next = letter(ucchar(SmallBase + cells));
	EXPECT_EQ(next, first);
	EXPECT_EQ(first->Char, ucchar(SmallBase + cells));
	EXPECT_EQ(tex->getFront(0), next);
	CTextureFont::SLetterInfo* again = letter(SmallBase);
	EXPECT_NE(again, first);
	EXPECT_EQ(again->Char, SmallBase);

	// Asked again before the category fills, a letter stays and the next oldest goes.
	tex = new CTextureFont;
	first = letter(SmallBase);
	CTextureFont::SLetterInfo* second = letter(SmallBase + 1);
	for (uint32 i = 2; i < cells; ++i)
		letter(ucchar(SmallBase + i));
	EXPECT_EQ(letter(SmallBase), first);
	EXPECT_EQ(tex->getFront(0), first);
	EXPECT_EQ(letter(ucchar(SmallBase + cells)), second);
	EXPECT_EQ(letter(SmallBase), first);
	EXPECT_EQ(first->Char, SmallBase);
	// The list is still whole: walking it from the front meets every cell once.
	uint32 n = 0;
	for (const CTextureFont::SLetterInfo* l = tex->getFront(0); l && n <= cells; l = l->Next)
		++n;
	EXPECT_EQ(n, cells);
}

TEST_F(TextureFont, KeysTellWholeSizesAndGeneratorsApart)
{
	CFontGenerator dejavu(VX3DTEST::ScalableTestFont);
	ASSERT_TRUE(dejavu.isOk());
	CTextureFont::SLetterInfo* small = letter('.', &dejavu, 10);
	CTextureFont::SLetterInfo* big = letter('.', &dejavu, 266);
	ASSERT_NE(small, nullptr);
	ASSERT_NE(big, nullptr);
	EXPECT_NE(small, big);
	EXPECT_EQ(small->Size, 10u);
	EXPECT_EQ(big->Size, 266u);
	EXPECT_GT(big->CharWidth, small->CharWidth);

	// The 257th generator after this one has the same low 8 bits of number.
	CTextureFont::SLetterInfo* mine = letter('a');
	std::unique_ptr<CFontGenerator> later;
	while (!later || later->getUniqueId() != gen->getUniqueId() + 256)
		later = std::make_unique<CFontGenerator>("tiny.bdf");
	CTextureFont::SLetterInfo* theirs = letter('a', later.get());
	ASSERT_NE(theirs, nullptr);
	EXPECT_NE(theirs, mine);
	EXPECT_EQ(theirs->FontGenerator, later.get());
	EXPECT_EQ(letter('a'), mine);
}

TEST_F(TextureFont, GenerateWritesDirtyCellsOrAll)
{
	tex->generate();
	tex->clearTouched();
	CTextureFont::SLetterInfo* a = letter('a');
	CTextureFont::SLetterInfo* f = letter('f');
	EXPECT_EQ(tex->getListInvalidRect().size(), 2u);
	tex->generate();
	for (const CTextureFont::SLetterInfo* l : {a, f})
	{
		const uint32 w = l->CharWidth, h = l->CharHeight;
		EXPECT_EQ(texel(l, 0, 0), 255);
		EXPECT_EQ(texel(l, w - 1, h - 1), 255);
		// The margin keeps letters apart under linear filtering.
		EXPECT_EQ(texel(l, w, 0), 0);
		EXPECT_EQ(texel(l, 0, h), 0);
		EXPECT_EQ(texel(l, w, h), 0);
	}

	// Scribbled texels come back when the whole texture is made again.
	tex->getPixels(0)[uint32(a->V * 1024) * 1024 + uint32(a->U * 1024) + 7] = 99;
	tex->getPixels(0)[uint32(f->V * 1024) * 1024 + uint32(f->U * 1024)] = 0;
	tex->touch();
	EXPECT_TRUE(tex->getListInvalidRect().empty());
	tex->generate();
	EXPECT_EQ(texel(a, 7, 0), 0);
	EXPECT_EQ(texel(f, 0, 0), 255);
}

TEST_F(TextureFont, LettersOfAGoneGeneratorAreDropped)
{
	auto other = std::make_unique<CFontGenerator>(FontFile);
	CTextureFont::SLetterInfo* l = letter('a', other.get());
	ASSERT_NE(l, nullptr);
	other.reset();
	tex->touch();
	tex->generate();
	EXPECT_EQ(l->FontGenerator, nullptr);
	EXPECT_EQ(l->Char, 0xFFFF);
	// A new generator, maybe at the same address, gets letters of its own.
	other = std::make_unique<CFontGenerator>(FontFile);
	CTextureFont::SLetterInfo* fresh = letter('a', other.get());
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(fresh->FontGenerator, other.get());
}

TEST_F(TextureFont, DriverUploadsTouchedRectangles)
{
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
	ASSERT_TRUE(drv.setupTexture(*tex));
	ASSERT_EQ(drv.getUploads().size(), 1u);
	EXPECT_EQ(drv.getUploads()[0].Rect.Width, 1024);
	EXPECT_EQ(drv.getUploads()[0].Bytes, 1024u * 1024u);
	drv.clearLogs();

	const CTextureFont::SLetterInfo* b = letter('b');
	ASSERT_TRUE(drv.setupTexture(*tex));
	ASSERT_EQ(drv.getUploads().size(), 1u);
	const CIntRect& r = drv.getUploads()[0].Rect;
	EXPECT_EQ(r.X, sint32(b->U * 1024));
	EXPECT_EQ(r.Y, sint32(b->V * 1024));
	EXPECT_EQ(r.Width, 9);
	EXPECT_EQ(r.Height, 8);
	EXPECT_EQ(texel(b, 0, 0), 255);
	EXPECT_FALSE(tex->touched());
	tex = nullptr;
	EXPECT_TRUE(drv.release());
}

TEST_F(TextureFont, IsNeverStoredButDumps)
{
	{
		VXTEST::CAssertCounter stops;
		CMemStream out(false);
		EXPECT_THROW(tex->serial(out), EStream);
		EXPECT_EQ(stops.count(), 1u);
		asserts = VXTEST::CAssertCounter();
	}
	const CTextureFont::SLetterInfo* a = letter('a');
	tex->generate();
	tex->dumpTextureFont("cache.tga");
	CIFile in("cache.tga");
	CBitmap image;
	ASSERT_NE(image.load(in), 0);
	EXPECT_EQ(image.getWidth(), 1024u);
	const CRGBA p = image.getPixelColor(sint32(a->U * 1024), sint32(a->V * 1024));
	EXPECT_EQ(p, CRGBA(255, 255, 255, 255));
	EXPECT_EQ(image.getPixelColor(1000, 1000), CRGBA(0, 0, 0, 0));
}

} // namespace
