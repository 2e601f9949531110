// The engine-side text context: the driver, font manager and font generator strings are computed
// with, the settings of the strings computed and printed next, and the cache of computed strings
// addressed by index, whose freed indices are reused last freed first.
#ifndef VX3D_TEXT_CONTEXT_H
#define VX3D_TEXT_CONTEXT_H

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "vyx/3d/computed_string.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/ucstring.h"

namespace VX3D
{

class CFontGenerator;
class CFontManager;
class CFrustum;
class IDriver;

class CTextContext
{
public:
	CTextContext();
	// Drops the glyph cache texture, which holds this generator's glyphs.
	~CTextContext();
	CTextContext(const CTextContext&) = delete;
	CTextContext& operator=(const CTextContext&) = delete;

	// Neither is owned.
	void init(IDriver* drv, CFontManager* fmg);
	// A generator over the two files in place of the previous one.
	void setFontGenerator(const std::string& fontFileName, const std::string& fontExFileName = "");
	CFontGenerator* getFontGenerator() const { return _FontGen.get(); }
	IDriver* getDriver() const { return _Driver; }
	CFontManager* getFontManager() const { return _FontManager; }

	void setFontSize(VXMISC::uint32 size) { _FontSize = size; }
	VXMISC::uint32 getFontSize() const { return _FontSize; }
	void setColor(VXMISC::CRGBA color) { _Color = color; }
	VXMISC::CRGBA getColor() const { return _Color; }
	void setHotSpot(CComputedString::THotSpot hotSpot) { _HotSpot = hotSpot; }
	CComputedString::THotSpot getHotSpot() const { return _HotSpot; }
	void setScaleX(float scaleX) { _ScaleX = scaleX; }
	void setScaleY(float scaleY) { _ScaleY = scaleY; }
	float getScaleX() const { return _ScaleX; }
	float getScaleY() const { return _ScaleY; }
	void setShaded(bool shaded) { _Shaded = shaded; }
	bool getShaded() const { return _Shaded; }
	void setShadeExtent(float extent) { _ShadeExtent = extent; }
	float getShadeExtent() const { return _ShadeExtent; }
	void setShadeColor(VXMISC::CRGBA color) { _ShadeColor = color; }
	VXMISC::CRGBA getShadeColor() const { return _ShadeColor; }
	void setKeep800x600Ratio(bool keep) { _Keep800x600Ratio = keep; }
	bool getKeep800x600Ratio() const { return _Keep800x600Ratio; }

	// The quads of the text with the current settings; nothing before init and a generator.
	void computeString(const std::string& s, CComputedString& output);
	void computeString(const VXMISC::ucstring& s, CComputedString& output);
	// Only the sizes, as computeString would set them.
	void computeStringInfo(const VXMISC::ucstring& s, CComputedString& output);

	// The cache.
	VXMISC::uint32 textPush(const VXMISC::ucstring& str);
	// Formatted into at most 2047 characters, each byte one character.
	VXMISC::uint32 textPush(const char* format, ...);
	void erase(VXMISC::uint32 index);
	void clear();
	// Null past the cache.
	CComputedString* getCachedString(VXMISC::uint32 index)
	{
		return index < _CacheStrings.size() ? &_CacheStrings[index] : nullptr;
	}
	VXMISC::uint32 getCacheSize() const { return VXMISC::uint32(_CacheStrings.size()); }

	// Positions are fractions of the window; a shaded string draws its shadow first.
	void printAt(float x, float y, VXMISC::uint32 index);
	void printAt(float x, float y, const VXMISC::ucstring& ucstr);
	void printClipAt(CRenderStringBuffer& renderBuffer, float x, float y, VXMISC::uint32 index, float xmin, float ymin,
	                 float xmax, float ymax);
	void printClipAtUnProjected(CRenderStringBuffer& renderBuffer, const CFrustum& frustum,
	                            const VXMISC::CMatrix& scaleMatrix, float x, float y, float depth, VXMISC::uint32 index,
	                            float xmin, float ymin, float xmax, float ymax);

	// Nothing for an index past the cache (false for the comparison).
	void setLetterColors(const CLetterColors* letterColors, VXMISC::uint32 index);
	bool isSameLetterColors(const CLetterColors* letterColors, VXMISC::uint32 index);

private:
	template <class TString> VXMISC::uint32 pushString(const TString& str);
	// Draws the string once, or its shadow first when shaded.
	template <class TDraw> void drawShaded(CComputedString& str, float x, float y, const TDraw& draw);

	IDriver* _Driver = nullptr;
	CFontManager* _FontManager = nullptr;
	std::unique_ptr<CFontGenerator> _FontGen;
	VXMISC::uint32 _FontSize = 12;
	VXMISC::CRGBA _Color = VXMISC::CRGBA(0, 0, 0, 255);
	CComputedString::THotSpot _HotSpot = CComputedString::BottomLeft;
	float _ScaleX = 1.f;
	float _ScaleY = 1.f;
	bool _Shaded = false;
	float _ShadeExtent = 0.001f;
	VXMISC::CRGBA _ShadeColor = VXMISC::CRGBA(0, 0, 0, 255);
	bool _Keep800x600Ratio = true;
	std::vector<CComputedString> _CacheStrings;
	// A stack: its first _CacheFreeStringsCount entries are reusable indices.
	std::vector<VXMISC::uint32> _CacheFreeStrings;
	VXMISC::uint32 _CacheFreeStringsCount = 0;
	CComputedString _TempString;
};

// The C library's formatting into 2048 characters, cut at 2047.
std::string formatTextBuffer(const char* format, va_list args);

} // namespace VX3D

#endif
