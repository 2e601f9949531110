/*
 * Turns text into textured quads, or into measurements alone, using one font texture and one
 * material shared by every string. Both kinds of request end in compute, which walks the
 * characters with a pen position, asks the texture for each letter and accumulates the extents of
 * the visible ones. Texture and material are created on first use, and invalidate swaps the
 * texture underneath the material. Text lies in the plane y = 0, with x along the line, z upwards
 * and the baseline at z = 0.
 */
#include "vyx/3d/font_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/font_generator.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

CMaterial* CFontManager::getFontMaterial()
{
	if (!_TexFont)
		_TexFont = new CTextureFont;
	if (!_MatFont)
	{
		_MatFont = new CMaterial;
		// Has to precede the calls below: initUnlit turns blending off, clears the textures and
		// selects the Normal shader that the texture environment setters assert.
		_MatFont->initUnlit();
		_MatFont->setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
		_MatFont->setBlend(true);
		_MatFont->setTexture(0, _TexFont);
		_MatFont->texEnvOpRGB(0, CMaterial::Replace);
		_MatFont->texEnvArg0RGB(0, CMaterial::Diffuse, CMaterial::SrcColor);
	}
	return _MatFont;
}

void CFontManager::compute(const ucstring& s, CFontGenerator* fontGen, const CRGBA& color, uint32 fontSize,
                           IDriver* driver, CComputedString& output, bool keep800x600Ratio, bool buildQuads)
{
	output.Color = color;
	if (keep800x600Ratio)
	{
		uint32 width = 0, height = 0;
		if (driver)
			driver->getWindowSize(width, height);
		// With no driver or an empty window there is no ratio to apply, so the call ends with
		// nothing but Color written.
		if (width == 0 || height == 0)
			return;
		// Scales from a reference height of 600 and never goes below 2: size 12 becomes 24 at
		// height 1200, while size 3 at height 300 gives 1.5, floored to 1 and raised to 2.
		fontSize = uint32(std::max(2.0, std::floor(double(fontSize) * double(height) / 600.0)));
	}

	CMaterial* material = getFontMaterial();
	CTextureFont* texture = _TexFont;
	const float texelW = 1.f / float(texture->getWidth());
	const float texelH = 1.f / float(texture->getHeight());

	float penX = 0.f;
	float bottomMin = 1000000.f, topMax = -1000000.f;
	float xmin = FLT_MAX, zmin = FLT_MAX, xmax = -FLT_MAX, zmax = -FLT_MAX;
	uint32 written = 0;
	CVertexBufferReadWrite vba;
	if (buildQuads)
	{
		// Upper bound of four vertices per character; blanks and missing letters use none, so the
		// count is cut to written after the unlock.
		output.Vertices.setNumVertices(4 * uint32(s.size()));
		output.Vertices.lock(vba);
	}
	CTextureFont::SLetterKey key;
	key.FontGenerator = fontGen;
	key.Size = fontSize;
	for (ucchar c : s)
	{
		key.Char = c;
		const CTextureFont::SLetterInfo* letter = texture->getLetterInfo(key);
		if (!letter)
			continue;
		// A letter without pixels, such as a space, draws nothing but still advances the pen
		// below.
		if (letter->CharWidth != 0 && letter->CharHeight != 0)
		{
			// With the pen at 10, Left 1, Top 9 and a letter 8 wide and 12 high, the quad spans x
			// 11 to 19 and z -3 to 9.
			const float x0 = penX + float(letter->Left);
			const float x1 = x0 + float(letter->CharWidth);
			const float z0 = float(letter->Top) - float(letter->CharHeight);
			const float z1 = float(letter->Top);
			if (buildQuads)
			{
				const float uLeft = letter->U, uRight = letter->U + float(letter->CharWidth) * texelW;
				const float vTop = letter->V, vBottom = letter->V + float(letter->CharHeight) * texelH;
				vba.setVertexCoord(written, x0, 0, z0);
				vba.setTexCoord(written++, 0, uLeft, vBottom);
				vba.setVertexCoord(written, x1, 0, z0);
				vba.setTexCoord(written++, 0, uRight, vBottom);
				vba.setVertexCoord(written, x1, 0, z1);
				vba.setTexCoord(written++, 0, uRight, vTop);
				vba.setVertexCoord(written, x0, 0, z1);
				vba.setTexCoord(written++, 0, uLeft, vTop);
			}
			xmin = std::min(xmin, x0);
			xmax = std::max(xmax, x1);
			zmin = std::min(zmin, z0);
			zmax = std::max(zmax, z1);
			bottomMin = std::min(bottomMin, z0);
			topMax = std::max(topMax, float(letter->Top));
		}
		penX += float(letter->AdvX);
	}
	if (buildQuads)
	{
		output.Material = material;
		vba.unlock();
		output.Vertices.setNumVertices(written);
		// If no letter was visible the box stays inverted, with minima at FLT_MAX and maxima at
		// -FLT_MAX.
		output.XMin = xmin;
		output.ZMin = zmin;
		output.XMax = xmax;
		output.ZMax = zmax;
	}
	// The width is the sum of the advances, so it counts trailing spaces and can differ from XMax
	// - XMin.
	output.StringWidth = penX;
	if (bottomMin < topMax)
	{
		output.StringHeight = topMax - bottomMin;
		output.BaselineOffset = -bottomMin;
	}
	else
		output.StringHeight = output.BaselineOffset = 0.f;
}

void CFontManager::computeString(const ucstring& s, CFontGenerator* fontGen, const CRGBA& color, uint32 fontSize,
                                 IDriver* driver, CComputedString& output, bool keep800x600Ratio)
{
	compute(s, fontGen, color, fontSize, driver, output, keep800x600Ratio, true);
}

void CFontManager::computeString(const std::string& s, CFontGenerator* fontGen, const CRGBA& color, uint32 fontSize,
                                 IDriver* driver, CComputedString& output, bool keep800x600Ratio)
{
	// One conversion string for every call: text is computed on the render thread only.
	static ucstring wide;
	wide.resize(s.size());
	// Each byte becomes one character; the cast through uint8 keeps bytes above 127 from being
	// sign-extended.
	for (size_t i = 0; i < s.size(); ++i)
		wide[i] = ucchar(uint8(s[i]));
	computeString(wide, fontGen, color, fontSize, driver, output, keep800x600Ratio);
}

void CFontManager::computeStringInfo(const ucstring& s, CFontGenerator* fontGen, const CRGBA& color, uint32 fontSize,
                                     IDriver* driver, CComputedString& output, bool keep800x600Ratio)
{
	compute(s, fontGen, color, fontSize, driver, output, keep800x600Ratio, false);
}

std::string CFontManager::getCacheInformation() const
{
	return "MaxMemory: " + toString(_MaxMemory) + " MemSize: " + toString(_MemSize) + " NbChar: " + toString(_NbChar);
}

void CFontManager::invalidate()
{
	// Strings computed earlier hold coordinates from the previous texture but share this material,
	// so they need computing again.
	_TexFont = new CTextureFont;
	if (_MatFont)
		_MatFont->setTexture(0, _TexFont);
}

} // namespace VX3D
