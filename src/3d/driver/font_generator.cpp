/*
 * Turns characters into glyph bitmaps, sizes and kerning through FreeType. All generators share
 * one library handle, opened with the first of them and closed with the last, and each owns its
 * own face. Sizing and rendering both go through setSizeAndLoad, which leaves the glyph in the
 * face's slot, so a result taken from there lasts until the next load on that generator.
 * LibraryMutex is held while generators are built, destroyed or looked up, but not during glyph
 * calls.
 */
#include "vyx/3d/font_generator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

namespace VX3D
{

namespace
{

// The font library's own list of error codes and texts.
#undef FTERRORS_H_
// These macros turn the FreeType error header into table rows; with its guard undefined above, it
// can be included again in the middle of ErrorTexts.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST                                                                                              \
	{                                                                                                                  \
		0, nullptr                                                                                                     \
	}                                                                                                                  \
	}                                                                                                                  \
	;
const struct
{
	int Code;
	const char* Text;
} ErrorTexts[] =
#include FT_ERRORS_H

    const char * errorText(FT_Error code)
{
	for (const auto& e : ErrorTexts)
		if (e.Text && e.Code == code)
			return e.Text;
	// Shared by all calls, so the text must be used before the next unknown code overwrites it.
	static char unknown[1024];
	std::snprintf(unknown, sizeof(unknown), "Unknown freetype2 error, errcode: 0x%x", unsigned(code));
	return unknown;
}

// Shared by every generator of the library.
std::mutex LibraryMutex;
FT_Library Library = nullptr;
// Counts generators, including those built while the library failed to load, so that constructor
// and destructor stay balanced.
uint32 LibraryInit = 0;
std::atomic<uint32> NextUniqueId{0};
// The live generators by number, under LibraryMutex.
std::unordered_map<uint32, const CFontGenerator*>& liveById()
{
	static std::unordered_map<uint32, const CFontGenerator*> live;
	return live;
}

FT_Face face(void* f)
{
	return static_cast<FT_Face>(f);
}

} // namespace

CFontGenerator::CFontGenerator(const std::string& fontFileName, const std::string& fontExFileName)
    : _UniqueId(NextUniqueId.fetch_add(1)), _FontFileName(fontFileName)
{
	std::lock_guard<std::mutex> lock(LibraryMutex);
	liveById()[_UniqueId] = this;
	if (LibraryInit == 0)
	{
		FT_Error error = FT_Init_FreeType(&Library);
		if (error)
		{
			Library = nullptr;
			vxerror("FT_Init_FreeType() failed: %s", errorText(error));
		}
	}
	++LibraryInit;
	if (!Library)
		return;

	FT_Face f = nullptr;
	FT_Error error = FT_New_Face(Library, fontFileName.c_str(), 0, &f);
	if (error)
	{
		vxerror("FT_New_Face() failed with file '%s': %s", fontFileName.c_str(), errorText(error));
		return;
	}
	// Stored before the remaining steps, so the destructor frees the face even if metrics or
	// character map fail.
	_Face = f;

	// With no metrics file named, body.ttf looks for body.afm. The face stays usable without one,
	// hence just a warning if attaching fails.
	std::string metrics = fontExFileName;
	if (metrics.empty())
		metrics =
		    VXMISC::CPath::lookup(VXMISC::CFile::getFilenameWithoutExtension(fontFileName) + ".afm", false, false);
	if (!metrics.empty())
	{
		error = FT_Attach_File(f, metrics.c_str());
		if (error)
			vxwarning("FT_Attach_File() failed with file '%s': %s", metrics.c_str(), errorText(error));
	}

	// getCharIndex looks characters up by Unicode value, which needs this map.
	error = FT_Select_Charmap(f, FT_ENCODING_UNICODE);
	if (error)
		vxerror("FT_Select_Charmap() failed with file '%s': %s", fontFileName.c_str(), errorText(error));
}

CFontGenerator::~CFontGenerator()
{
	std::lock_guard<std::mutex> lock(LibraryMutex);
	liveById().erase(_UniqueId);
	// Each generator frees its own face, so faces do not pile up while the library lives.
	if (_Face)
		FT_Done_Face(face(_Face));
	_Face = nullptr;
	vxassert(LibraryInit);
	if (LibraryInit == 0)
		return;
	// Faces must be freed before the library closes, as closing it destroys whatever faces remain.
	if (--LibraryInit == 0)
	{
		if (Library)
			FT_Done_FreeType(Library);
		Library = nullptr;
	}
}

uint32 CFontGenerator::liveGenerators()
{
	std::lock_guard<std::mutex> lock(LibraryMutex);
	return LibraryInit;
}

bool CFontGenerator::isLive(const CFontGenerator* gen, uint32 uniqueId)
{
	std::lock_guard<std::mutex> lock(LibraryMutex);
	// gen is compared, never followed, so a dangling pointer may be passed. The number tells a
	// dead generator from a new one built at the same address.
	auto it = liveById().find(uniqueId);
	return it != liveById().end() && it->second == gen;
}

bool CFontGenerator::libraryLoaded()
{
	std::lock_guard<std::mutex> lock(LibraryMutex);
	return Library != nullptr;
}

uint32 CFontGenerator::getCharIndex(ucchar c)
{
	if (!_Face)
		return 0;
	uint32 index = FT_Get_Char_Index(face(_Face), c);
	// Characters missing from the font show as a dot; if that is missing too, 0 remains,
	// FreeType's missing glyph.
	if (index == 0)
		index = FT_Get_Char_Index(face(_Face), '.');
	return index;
}

bool CFontGenerator::setSizeAndLoad(ucchar c, uint32 size, uint32& glyphIndex)
{
	glyphIndex = 0;
	if (!_Face)
		return false;
	FT_Error error = FT_Set_Pixel_Sizes(face(_Face), size, size);
	if (error)
	{
		vxerror("FT_Set_Pixel_Sizes() failed: %s", errorText(error));
		return false;
	}
	glyphIndex = getCharIndex(c);
	error = FT_Load_Glyph(face(_Face), glyphIndex, FT_LOAD_DEFAULT);
	if (error)
	{
		vxerror("FT_Load_Glyph() failed: %s", errorText(error));
		return false;
	}
	return true;
}

void CFontGenerator::getSizes(ucchar c, uint32 size, uint32& width, uint32& height)
{
	uint32 glyphIndex;
	width = height = 0;
	if (!setSizeAndLoad(c, size, glyphIndex))
		return;
	const FT_Glyph_Metrics& m = face(_Face)->glyph->metrics;
	// Metrics are in 64ths of a pixel, and the shift rounds down: 660 gives 10.
	width = uint32(m.width >> 6);
	height = uint32(m.height >> 6);
}

uint8* CFontGenerator::getBitmap(ucchar c, uint32 size, uint32& width, uint32& height, uint32& pitch, sint32& left,
                                 sint32& top, sint32& advx, uint32& glyphIndex)
{
	width = height = pitch = 0;
	left = top = advx = 0;
	if (!setSizeAndLoad(c, size, glyphIndex) || size == 0)
		return nullptr;
	FT_GlyphSlot slot = face(_Face)->glyph;
	FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
	if (error)
	{
		vxerror("FT_Render_Glyph() failed: %s", errorText(error));
		return nullptr;
	}
	width = slot->bitmap.width;
	height = slot->bitmap.rows;
	left = slot->bitmap_left;
	top = slot->bitmap_top;
	advx = sint32(slot->advance.x >> 6);
	// A damaged bitmap font may give a glyph its size but no pixels: nothing to draw.
	if (!slot->bitmap.buffer || width == 0 || height == 0)
	{
		// A space ends here: no pixels, but left, top, advx and glyphIndex stay set, so the caller
		// can still advance.
		width = height = 0;
		return nullptr;
	}
	if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && slot->bitmap.num_grays == 256)
	{
		// Coverage rows run top down here; a bottom-up bitmap would have a negative pitch.
		pitch = uint32(slot->bitmap.pitch < 0 ? -slot->bitmap.pitch : slot->bitmap.pitch);
		// Points into the glyph slot, which FreeType owns; the caller must not free it.
		return slot->bitmap.buffer;
	}
	// Bitmap fonts give one bit or a few grey levels per pixel: callers read one byte each.
	FT_Bitmap converted;
	FT_Bitmap_Init(&converted);
	error = FT_Bitmap_Convert(Library, &slot->bitmap, &converted, 1);
	if (error || converted.width != width || converted.rows != height)
	{
		if (error)
			vxerror("FT_Bitmap_Convert() failed: %s", errorText(error));
		FT_Bitmap_Done(Library, &converted);
		width = height = 0;
		return nullptr;
	}
	// Stretches grey levels to 0..255: one bit pixels have 2 levels, so 1 gives 255; with 4
	// levels, 2 gives 2 * 255 / 3 = 170.
	const uint32 levels = converted.num_grays > 1 ? converted.num_grays - 1 : 1;
	const uint32 srcPitch = uint32(converted.pitch < 0 ? -converted.pitch : converted.pitch);
	_Coverage.assign(size_t(width) * height, 0);
	for (uint32 y = 0; y < height; ++y)
		for (uint32 x = 0; x < width; ++x)
			_Coverage[size_t(y) * width + x] =
			    uint8(std::min<uint32>(255, uint32(converted.buffer[size_t(y) * srcPitch + x]) * 255 / levels));
	FT_Bitmap_Done(Library, &converted);
	// The rows in _Coverage are packed, and the member outlives converted, so its memory can be
	// returned.
	pitch = width;
	return _Coverage.empty() ? nullptr : _Coverage.data();
}

void CFontGenerator::getKerning(ucchar left, ucchar right, sint32& kernx)
{
	kernx = 0;
	if (!_Face || !FT_HAS_KERNING(face(_Face)))
		return;
	FT_Vector kerning;
	// Kerning is between glyphs, not characters.
	FT_Error error = FT_Get_Kerning(face(_Face), getCharIndex(left), getCharIndex(right), FT_KERNING_DEFAULT, &kerning);
	if (error)
	{
		vxerror("FT_Get_Kerning() failed: %s", errorText(error));
		return;
	}
	// Left in 64ths of a pixel, -128 meaning 2 pixels closer, at the size the face was last given.
	kernx = sint32(kerning.x);
}

} // namespace VX3D
