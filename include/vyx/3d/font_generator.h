// Renders the characters of one font file into 8-bit coverage bitmaps. All generators share
// one font library, made with the first and released with the last.
#ifndef VX3D_FONT_GENERATOR_H
#define VX3D_FONT_GENERATOR_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::ucchar;
using VXMISC::uint32;
using VXMISC::uint8;

class CFontGenerator
{
public:
	// An empty fontExFileName looks for <font name>.afm through the search paths.
	CFontGenerator(const std::string& fontFileName, const std::string& fontExFileName = "");
	virtual ~CFontGenerator();
	CFontGenerator(const CFontGenerator&) = delete;
	CFontGenerator& operator=(const CFontGenerator&) = delete;

	// The glyph's metric size in pixels.
	void getSizes(ucchar c, uint32 size, uint32& width, uint32& height);
	// The coverage bytes of c at size pixels, rows from the top, pitch bytes apart; valid until
	// the next call. Null with zero metrics for size 0 or a font that did not open.
	uint8* getBitmap(ucchar c, uint32 size, uint32& width, uint32& height, uint32& pitch, sint32& left, sint32& top,
	                 sint32& advx, uint32& glyphIndex);
	// Kerning of the pair in 26.6 fixed point; 0 without kerning.
	void getKerning(ucchar left, ucchar right, sint32& kernx);
	// The glyph of c, or of '.' when the font has none.
	uint32 getCharIndex(ucchar c);

	uint32 getUniqueId() const { return _UniqueId; }
	const std::string& getFontFileName() const { return _FontFileName; }
	// False when the font file could not be opened: nothing is drawn.
	bool isOk() const { return _Face != nullptr; }

	// The number of live generators, and whether the font library exists.
	static uint32 liveGenerators();
	static bool libraryLoaded();
	// Whether gen is a live generator numbered uniqueId (a later one may reuse the address).
	static bool isLive(const CFontGenerator* gen, uint32 uniqueId);

private:
	bool setSizeAndLoad(ucchar c, uint32 size, uint32& glyphIndex);

	uint32 _UniqueId;
	std::string _FontFileName;
	void* _Face = nullptr; // the font library's face handle
	// A glyph of fewer grey levels, spread to 0..255.
	std::vector<uint8> _Coverage;
};

} // namespace VX3D

#endif
