// The glyph cache of the text system: one 1024 x 1024 alpha texture cut into square cells of
// five sizes, each size a least-recently-used list of the letters it holds. New letters only
// mark their cell; the texels are written when the texture is generated next.
#ifndef VX3D_TEXTURE_FONT_H
#define VX3D_TEXTURE_FONT_H

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "vyx/3d/texture.h"

namespace VX3D
{

using VXMISC::ucchar;

class CFontGenerator;

#define TEXTUREFONT_NBCATEGORY 5

class CTextureFont : public ITexture
{
public:
	static constexpr uint32 TextureSize = 1024;

	// One cell category: the cell size in texels, its lines and cells per line, its first row.
	struct CCategory
	{
		uint32 CellSize;
		uint32 Lines;
		uint32 CellsPerLine;
		uint32 FirstRow;
		uint32 cellCount() const { return Lines * CellsPerLine; }
	};
	static const CCategory Categories[TEXTUREFONT_NBCATEGORY];

	// What the cache is asked for: a character of a generator at a pixel size.
	struct SLetterKey
	{
		ucchar Char = 0;
		CFontGenerator* FontGenerator = nullptr;
		uint32 Size = 0;

		// The whole size and the generator's own number, so that no two keys share an entry.
		struct TValue
		{
			uint32 GeneratorId;
			uint32 Size;
			ucchar Char;
			bool operator==(const TValue& o) const
			{
				return GeneratorId == o.GeneratorId && Size == o.Size && Char == o.Char;
			}
		};
		struct THash
		{
			size_t operator()(const TValue& v) const
			{
				const uint64_t h = (uint64_t(v.GeneratorId) << 32 | v.Size) * 0x9E3779B97F4A7C15ull;
				return size_t(h ^ (h >> 29) ^ v.Char);
			}
		};
		TValue getVal() const;
	};

	// One cell and the letter it holds.
	struct SLetterInfo
	{
		ucchar Char = 0xFFFF;
		CFontGenerator* FontGenerator = nullptr;
		uint32 Size = 0;
		SLetterInfo* Next = nullptr;
		SLetterInfo* Prev = nullptr;
		uint32 Cat = 0;
		float U = 0.f;
		float V = 0.f;
		uint32 CharWidth = 0;
		uint32 CharHeight = 0;
		uint32 GlyphIndex = 0;
		sint32 Top = 0;
		sint32 Left = 0;
		sint32 AdvX = 0;
		// The generator's number: a later generator at the same address is another one.
		uint32 FontGeneratorId = 0;
	};

	CTextureFont();
	~CTextureFont() override = default;
	CTextureFont(const CTextureFont&) = delete;
	CTextureFont& operator=(const CTextureFont&) = delete;

	// The letter of the key, cached when needed; null when its glyph does not fit the largest
	// cell or there is no generator.
	SLetterInfo* getLetterInfo(SLetterKey& k);
	// Writes the dirty cells, or every cell when the whole texture is to be made.
	void doGenerate(bool async = false) override;
	// Rasterises the letter of cell (x, y) of a category.
	void rebuildLetter(sint32 cat, sint32 x, sint32 y);
	// The cache as a 32-bit image whose four channels are the alpha texel; a debugging aid.
	void dumpTextureFont(const char* filename);
	// The glyph cache is never stored.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureFont)

	// The cells of a category, in cell order, and its most and least recently used letters.
	const std::vector<SLetterInfo>& getLetters(uint32 cat) const { return Letters[cat]; }
	const SLetterInfo* getFront(uint32 cat) const { return Front[cat]; }
	const SLetterInfo* getBack(uint32 cat) const { return Back[cat]; }

private:
	void moveToFront(SLetterInfo* letter);
	// Texel position of a cell.
	static void cellOrigin(uint32 cat, uint32 cell, uint32& x, uint32& y);

	std::unordered_map<SLetterKey::TValue, SLetterInfo*, SLetterKey::THash> Accel;
	std::vector<SLetterInfo> Letters[TEXTUREFONT_NBCATEGORY];
	SLetterInfo* Front[TEXTUREFONT_NBCATEGORY];
	SLetterInfo* Back[TEXTUREFONT_NBCATEGORY];
};

} // namespace VX3D

#endif
