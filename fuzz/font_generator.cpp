// A font file opened by a font generator, then a few characters rendered, kerned and cached.
#include <fstream>
#include <iterator>

#include "fuzz_target.h"
#include "vyx/3d/font_generator.h"
#include "vyx/3d/texture_font.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".ttf", data, size);
	VX3D::CFontGenerator gen(file.Path);
	for (VX3D::ucchar c : {u'A', u'.', u'\xE000'})
		for (VX3D::uint32 fontSize : {0u, 12u, 63u})
		{
			VX3D::uint32 w, h, pitch, index;
			VX3D::sint32 left, top, advx;
			const VX3D::uint8* bits = gen.getBitmap(c, fontSize, w, h, pitch, left, top, advx, index);
			// Touch the whole bitmap as a reader of it would.
			unsigned sum = 0;
			if (bits)
				for (VX3D::uint32 y = 0; y < h; ++y)
					for (VX3D::uint32 x = 0; x < w; ++x)
						sum += bits[y * pitch + x];
			(void)sum;
			gen.getSizes(c, fontSize, w, h);
		}
	VX3D::sint32 kern;
	gen.getKerning(u'A', u'V', kern);
	// The glyph cache copies what the font renders into its cells.
	VXMISC::CSmartPtr<VX3D::CTextureFont> cache = new VX3D::CTextureFont;
	cache->clearTouched();
	for (VX3D::ucchar c : {u'A', u'.', u'\xE000'})
	{
		VX3D::CTextureFont::SLetterKey key;
		key.Char = c;
		key.FontGenerator = &gen;
		key.Size = 12;
		cache->getLetterInfo(key);
	}
	cache->doGenerate();
}

// The test font of the machine, whole and cut short, and a bitmap font of one bit per pixel.
void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--12-120-75-75-c-80-iso10646-1\nSIZE 12 75 75\n"
	          "FONTBOUNDINGBOX 9 12 0 -2\nSTARTPROPERTIES 3\nPIXEL_SIZE 12\nCHARSET_REGISTRY \"ISO10646\"\n"
	          "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\n"
	          "DWIDTH 10 0\nBBX 9 3 0 0\nBITMAP\nFF80\n8080\nFF80\nENDCHAR\nSTARTCHAR period\nENCODING 46\n"
	          "SWIDTH 500 0\nDWIDTH 3 0\nBBX 2 2 0 0\nBITMAP\nC0\nC0\nENDCHAR\nENDFONT\n");
	std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf", std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
	if (bytes.empty())
		return;
	seeds.add(bytes);
	seeds.add(bytes.substr(0, 4096));
}

const CFuzzTarget target("font_generator", read, writeSeeds);

} // namespace
