/*
 * Keeps a cache of drawn letters in one alpha texture, divided into bands of square cells with one
 * cell size per band. getLetterInfo finds a letter through Accel or gives it the least recently
 * used cell of the smallest band that fits, and marks that cell's rectangle as invalid. The glyph
 * is drawn later, when doGenerate passes the invalid cells to rebuildLetter. The lists in Front
 * and Back order the cells of a band by use, and Accel must agree with what the cells hold, so
 * both change together.
 */
#include "vyx/3d/texture_font.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/font_generator.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

namespace VX3D
{

using namespace VXMISC;

// The columns are cell size, lines, cells per line and first texel row. A band has to start where
// the one before it ends: 24 lines of 16 from row 64 end at 448, the start of the next. The sizes
// must rise, because the search for a fitting cell takes the first match.
const CTextureFont::CCategory CTextureFont::Categories[TEXTUREFONT_NBCATEGORY] = {
    {8, 8, 128, 0}, {16, 24, 64, 64}, {24, 16, 42, 448}, {32, 4, 32, 832}, {64, 1, 16, 960},
};

CTextureFont::SLetterKey::TValue CTextureFont::SLetterKey::getVal() const
{
	// The key holds the generator's id instead of its address, so a new generator that happens to
	// reuse an old address does not match the old letters.
	return TValue{FontGenerator ? FontGenerator->getUniqueId() : 0xFFFFFFFFu, Size, Char};
}

void CTextureFont::cellOrigin(uint32 cat, uint32 cell, uint32& x, uint32& y)
{
	const CCategory& c = Categories[cat];
	x = (cell % c.CellsPerLine) * c.CellSize;
	y = (cell / c.CellsPerLine) * c.CellSize + c.FirstRow;
}

CTextureFont::CTextureFont()
{
	setFilterMode(Linear, LinearMipMapOff);
	setWrapS(Repeat);
	setWrapT(Repeat);
	setUploadFormat(Alpha);
	// Letters are drawn one cell at a time into the existing texels, so the pixels have to stay in
	// memory between updates.
	setReleasable(false);

	resize(TextureSize, TextureSize, CBitmap::Alpha);
	CObjectVector<uint8, false>& texels = getPixels(0);
	std::memset(texels.getPtr(), 0, texels.size());

	// The links point into the vectors, so the vectors must keep their size once the lists are
	// built. Position and U, V belong to the cell and stay the same when another letter moves in.
	for (uint32 cat = 0; cat < TEXTUREFONT_NBCATEGORY; ++cat)
	{
		const uint32 n = Categories[cat].cellCount();
		std::vector<SLetterInfo>& letters = Letters[cat];
		letters.resize(n);
		for (uint32 i = 0; i < n; ++i)
		{
			SLetterInfo& l = letters[i];
			l.Next = i + 1 < n ? &letters[i + 1] : nullptr;
			l.Prev = i > 0 ? &letters[i - 1] : nullptr;
			l.Cat = cat;
			uint32 x, y;
			cellOrigin(cat, i, x, y);
			l.U = float(x) / float(TextureSize);
			l.V = float(y) / float(TextureSize);
		}
		Front[cat] = &letters.front();
		Back[cat] = &letters.back();
	}
}

// Moves a letter to the head of its band's list, which marks it as the most recently used. The
// tail is the next cell to be reused, so letters in steady use keep away from it.
void CTextureFont::moveToFront(SLetterInfo* letter)
{
	const uint32 cat = letter->Cat;
	if (letter == Front[cat])
		return;
	vxassert(letter->Prev);
	letter->Prev->Next = letter->Next;
	if (letter == Back[cat])
		Back[cat] = letter->Prev;
	else
		letter->Next->Prev = letter->Prev;
	letter->Prev = nullptr;
	letter->Next = Front[cat];
	Front[cat]->Prev = letter;
	Front[cat] = letter;
}

// Returns the cell for a key, or null when there is no generator or the glyph is too large. The
// result points to a cell, not to a lasting letter: once the cell reaches the back of its list, a
// later call may give it to another character.
CTextureFont::SLetterInfo* CTextureFont::getLetterInfo(SLetterKey& k)
{
	// A key without a generator has nothing to draw.
	if (!k.FontGenerator)
		return nullptr;
	const SLetterKey::TValue value = k.getVal();
	auto found = Accel.find(value);
	if (found != Accel.end())
	{
		moveToFront(found->second);
		return found->second;
	}

	uint32 width, height, pitch, glyphIndex;
	sint32 left, top, advx;
	k.FontGenerator->getBitmap(k.Char, k.Size, width, height, pitch, left, top, advx, glyphIndex);
	const uint32 largest = Categories[TEXTUREFONT_NBCATEGORY - 1].CellSize;
	// The extra column and row are an empty margin, so a glyph of 15x15 fits a cell of 16 while
	// one of 16x16 needs a cell of 24. The largest glyph that fits is 63x63.
	if (width + 1 > largest || height + 1 > largest)
		return nullptr;
	uint32 cat = 0;
	while (cat < TEXTUREFONT_NBCATEGORY &&
	       (width + 1 > Categories[cat].CellSize || height + 1 > Categories[cat].CellSize))
		++cat;
	vxassert(cat != TEXTUREFONT_NBCATEGORY);

	SLetterInfo* victim = Back[cat];
	// The letter that held the cell leaves Accel first, or its key would go on finding a cell that
	// shows something else.
	if (victim->FontGenerator)
	{
		auto it = Accel.find(SLetterKey::TValue{victim->FontGeneratorId, victim->Size, victim->Char});
		if (it != Accel.end() && it->second == victim)
			Accel.erase(it);
	}
	victim->Char = k.Char;
	victim->FontGenerator = k.FontGenerator;
	victim->FontGeneratorId = value.GeneratorId;
	victim->Size = k.Size;
	victim->Cat = cat;
	victim->CharWidth = width;
	victim->CharHeight = height;
	victim->GlyphIndex = glyphIndex;
	victim->Top = top;
	victim->Left = left;
	victim->AdvX = advx;
	moveToFront(victim);
	Accel[value] = victim;

	uint32 x, y;
	cellOrigin(cat, uint32(victim - Letters[cat].data()), x, y);
	touchRect(CIntRect(sint32(x), sint32(y), sint32(width + 1), sint32(height + 1)));
	return victim;
}

void CTextureFont::doGenerate(bool /* async */)
{
	// With no invalid rectangle on record the whole texture is drawn again from the letters the
	// cells hold.
	if (getListInvalidRect().empty())
	{
		for (uint32 cat = 0; cat < TEXTUREFONT_NBCATEGORY; ++cat)
			for (uint32 line = 0; line < Categories[cat].Lines; ++line)
				for (uint32 x = 0; x < Categories[cat].CellsPerLine; ++x)
					rebuildLetter(sint32(cat), sint32(x), sint32(line));
		return;
	}
	for (const CIntRect& r : getListInvalidRect())
	{
		// The band is the first one whose end is not above the rectangle's bottom. A rectangle at
		// (16, 80) falls in the band of rows 64 to 447, giving column 16 / 16 = 1 and line (80 -
		// 64) / 16 = 1. The margin row matters here: without it an empty glyph at row 64 would
		// have its bottom at 64 and match the band before.
		uint32 cat = 0;
		while (cat < TEXTUREFONT_NBCATEGORY &&
		       sint32(Categories[cat].FirstRow + Categories[cat].Lines * Categories[cat].CellSize) < r.Y + r.Height)
			++cat;
		vxassert(cat < TEXTUREFONT_NBCATEGORY);
		if (cat >= TEXTUREFONT_NBCATEGORY || r.X < 0 || r.Y < sint32(Categories[cat].FirstRow))
			continue;
		const uint32 size = Categories[cat].CellSize;
		rebuildLetter(sint32(cat), sint32(uint32(r.X) / size), sint32((uint32(r.Y) - Categories[cat].FirstRow) / size));
	}
}

void CTextureFont::rebuildLetter(sint32 cat, sint32 x, sint32 y)
{
	if (cat < 0 || cat >= TEXTUREFONT_NBCATEGORY)
		return;
	const CCategory& c = Categories[cat];
	if (x < 0 || y < 0 || uint32(x) >= c.CellsPerLine || uint32(y) >= c.Lines)
		return;
	const uint32 cell = uint32(x) + uint32(y) * c.CellsPerLine;
	SLetterInfo& letter = Letters[cat][cell];
	if (!letter.FontGenerator)
		return;
	// The generator is gone: its letters cannot be drawn again, the cell is free.
	if (!CFontGenerator::isLive(letter.FontGenerator, letter.FontGeneratorId))
	{
		auto it = Accel.find(SLetterKey::TValue{letter.FontGeneratorId, letter.Size, letter.Char});
		if (it != Accel.end() && it->second == &letter)
			Accel.erase(it);
		letter.Char = 0xFFFF;
		letter.FontGenerator = nullptr;
		letter.Size = 0;
		letter.CharWidth = letter.CharHeight = 0;
		return;
	}

	uint32 pitch = 0;
	const uint8* bits = letter.FontGenerator->getBitmap(letter.Char, letter.Size, letter.CharWidth, letter.CharHeight,
	                                                    pitch, letter.Left, letter.Top, letter.AdvX, letter.GlyphIndex);
	uint32 px, py;
	cellOrigin(uint32(cat), cell, px, py);
	uint8* texels = getPixels(0).getPtr();
	// Within the cell, whatever the glyph says; the margin is the column and row after it.
	const uint32 w = std::min(letter.CharWidth, c.CellSize - 1);
	const uint32 h = std::min(letter.CharHeight, c.CellSize - 1);
	if (bits)
		for (uint32 row = 0; row < h; ++row)
			std::memcpy(texels + size_t(py + row) * TextureSize + px, bits + size_t(row) * pitch, w);
	// Clears the column and row after the glyph, so that linear filtering at its edge does not
	// blend in texels of the cell's earlier letter. Since w and h stop at the cell size minus one,
	// the margin stays inside the cell.
	for (uint32 row = 0; row <= h; ++row)
		texels[size_t(py + row) * TextureSize + px + w] = 0;
	for (uint32 col = 0; col <= w; ++col)
		texels[size_t(py + h) * TextureSize + px + col] = 0;
}

void CTextureFont::dumpTextureFont(const char* filename)
{
	CBitmap image;
	image.resize(TextureSize, TextureSize, CBitmap::RGBA);
	const uint8* src = getPixels(0).getPtr();
	uint8* dst = image.getPixels(0).getPtr();
	const uint32 texels = TextureSize * TextureSize;
	if (getPixels(0).size() >= texels)
		for (uint32 i = 0; i < texels; ++i)
			std::memset(dst + size_t(i) * 4, src[i], 4);
	COFile out(filename, false, false, true);
	if (image.writeTGA(out, 32))
		out.close();
}

void CTextureFont::serial(IStream& f)
{
	vxstop;
	throw EStream(f, "CTextureFont is never stored");
}

} // namespace VX3D
