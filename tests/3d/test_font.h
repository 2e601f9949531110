// Fonts of the text tests: the machine's scalable test font, and a bitmap font written by the
// test whose glyphs have exactly the sizes asked for.
#ifndef VX3D_TEST_FONT_H
#define VX3D_TEST_FONT_H

#include <cstdio>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3DTEST
{

inline const char* const ScalableTestFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One glyph of a bitmap font: fully covered, w x h pixels, its bottom yoff above the baseline.
struct CTestGlyph
{
	VXMISC::uint32 Code;
	VXMISC::uint32 Width;
	VXMISC::uint32 Height;
	VXMISC::sint32 YOffset = 0;
	VXMISC::uint32 Advance = 0;
};

// Pixel size of the bitmap fonts: the only size they render.
constexpr VXMISC::uint32 BitmapFontSize = 16;

// Writes a bitmap font file of the glyphs; returns its name.
inline std::string writeBitmapFont(const std::string& name, const std::vector<CTestGlyph>& glyphs)
{
	std::string text = "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--16-160-75-75-c-80-iso10646-1\n"
	                   "SIZE 16 75 75\nFONTBOUNDINGBOX 80 80 0 -8\nSTARTPROPERTIES 5\nPIXEL_SIZE 16\n"
	                   "FONT_ASCENT 14\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
	                   "ENDPROPERTIES\n";
	text += "CHARS " + std::to_string(glyphs.size()) + "\n";
	for (const CTestGlyph& g : glyphs)
	{
		char line[160];
		const VXMISC::uint32 advance = g.Advance ? g.Advance : g.Width + 1;
		std::snprintf(line, sizeof(line),
		              "STARTCHAR u%04X\nENCODING %u\nSWIDTH 500 0\nDWIDTH %u 0\nBBX %u %u 0 %d\nBITMAP\n", g.Code,
		              g.Code, advance, g.Width, g.Height, g.YOffset);
		text += line;
		const VXMISC::uint32 bytes = (g.Width + 7) / 8;
		std::string row;
		for (VXMISC::uint32 b = 0; b < bytes; ++b)
		{
			const VXMISC::uint32 bits = g.Width - b * 8 >= 8 ? 8 : g.Width - b * 8;
			std::snprintf(line, sizeof(line), "%02X", (0xFF00u >> bits) & 0xFF);
			row += line;
		}
		for (VXMISC::uint32 y = 0; y < g.Height; ++y)
			text += row + "\n";
		text += "ENDCHAR\n";
	}
	text += "ENDFONT\n";
	if (FILE* f = std::fopen(name.c_str(), "wb"))
	{
		std::fwrite(text.data(), 1, text.size(), f);
		std::fclose(f);
	}
	return name;
}

} // namespace VX3DTEST

#endif
