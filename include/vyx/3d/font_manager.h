// The owner of the glyph cache texture and of the one material that draws text with it; it turns
// strings into computed strings of quads.
#ifndef VX3D_FONT_MANAGER_H
#define VX3D_FONT_MANAGER_H

#include <string>

#include "vyx/3d/computed_string.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_font.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/ucstring.h"

namespace VX3D
{

using VXMISC::ucstring;

class CFontGenerator;

class CFontManager
{
public:
	CFontManager() = default;

	// The text material, with the glyph texture on stage 0; both made on first use.
	CMaterial* getFontMaterial();

	// The quads of s at fontSize pixels; with keep800x600Ratio the size follows the window's
	// height as if it were 600 pixels high.
	void computeString(const ucstring& s, CFontGenerator* fontGen, const VXMISC::CRGBA& color, uint32 fontSize,
	                   IDriver* driver, CComputedString& output, bool keep800x600Ratio = true);
	// Each byte of s taken as one character.
	void computeString(const std::string& s, CFontGenerator* fontGen, const VXMISC::CRGBA& color, uint32 fontSize,
	                   IDriver* driver, CComputedString& output, bool keep800x600Ratio = true);
	// Only the colour, width, height and baseline, as computeString would set them.
	void computeStringInfo(const ucstring& s, CFontGenerator* fontGen, const VXMISC::CRGBA& color, uint32 fontSize,
	                       IDriver* driver, CComputedString& output, bool keep800x600Ratio = true);

	std::string getCacheInformation() const;
	void setMaxMemory(uint32 maxMemory) { _MaxMemory = maxMemory; }
	// A new, empty glyph texture in place of the old one.
	void invalidate();
	CTextureFont* getTexture() { return _TexFont; }

private:
	// Shared by computeString and computeStringInfo: the letters of s, and the quads with buildQuads.
	void compute(const ucstring& s, CFontGenerator* fontGen, const VXMISC::CRGBA& color, uint32 fontSize,
	             IDriver* driver, CComputedString& output, bool keep800x600Ratio, bool buildQuads);

	uint32 _MemSize = 0;
	uint32 _MaxMemory = 1000000;
	uint32 _NbChar = 0;
	VXMISC::CSmartPtr<CMaterial> _MatFont;
	VXMISC::CSmartPtr<CTextureFont> _TexFont;
};

} // namespace VX3D

#endif
