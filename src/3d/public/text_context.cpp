/*
 * Lays out text into computed strings and draws them through a driver or into a render buffer. The
 * font manager does the layout with the context's generator, colour and size. The result is kept
 * in a cache under an index, or in one temporary string when the text is printed at once. Erased
 * indices go on a free list that later pushes take from. The printing methods share one helper,
 * which draws the shade first and the text over it. init and setFontGenerator must both have run
 * before a string can be computed.
 */
#include "vyx/3d/text_context.h"

#include <cstdio>

#include "vyx/3d/font_generator.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/frustum.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// vsnprintf returns the length the whole text would need, so a return of 3000 means the text was
// cut and the result holds its first 2047 characters. A negative return gives an empty string. The
// call uses up args, so the caller may only end it afterwards.
std::string formatTextBuffer(const char* format, va_list args)
{
	char buffer[2048];
	const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
	// A cut or failed format keeps what fits.
	if (written < 0 || written >= 2047)
		buffer[2047] = '\0';
	if (written < 0)
		buffer[0] = '\0';
	return std::string(buffer);
}

CTextContext::CTextContext() = default;

CTextContext::~CTextContext()
{
	_FontGen.reset();
	// The glyph cache holds glyphs of the generator just deleted.
	if (_FontManager)
		_FontManager->invalidate();
}

void CTextContext::init(IDriver* drv, CFontManager* fmg)
{
	vxassert(drv && fmg);
	_Driver = drv;
	_FontManager = fmg;
}

// If making the new generator throws, the context still has the previous one.
void CTextContext::setFontGenerator(const std::string& fontFileName, const std::string& fontExFileName)
{
	// The new one is made before the old one goes.
	std::unique_ptr<CFontGenerator> generator = std::make_unique<CFontGenerator>(fontFileName, fontExFileName);
	_FontGen = std::move(generator);
}

// Without a font manager or a generator, output is left exactly as it was and nothing is reported.
void CTextContext::computeString(const std::string& s, CComputedString& output)
{
	if (_FontManager && _FontGen)
		_FontManager->computeString(s, _FontGen.get(), _Color, _FontSize, _Driver, output, _Keep800x600Ratio);
}

void CTextContext::computeString(const VXMISC::ucstring& s, CComputedString& output)
{
	if (_FontManager && _FontGen)
		_FontManager->computeString(s, _FontGen.get(), _Color, _FontSize, _Driver, output, _Keep800x600Ratio);
}

void CTextContext::computeStringInfo(const VXMISC::ucstring& s, CComputedString& output)
{
	if (_FontManager && _FontGen)
		_FontManager->computeStringInfo(s, _FontGen.get(), _Color, _FontSize, _Driver, output, _Keep800x600Ratio);
}

// Free indices form a stack: the last one erased is the first one reused. When the stack is empty
// a new string is added and its index put in slot 0, so both cases go on through the same lines.
// With 4 strings in use and none free, the new string gets index 4.
template <class TString> uint32 CTextContext::pushString(const TString& str)
{
	vxassert(_FontGen);
	if (_CacheFreeStringsCount == 0)
	{
		_CacheStrings.emplace_back(true);
		if (_CacheFreeStrings.empty())
			_CacheFreeStrings.resize(1);
		_CacheFreeStrings[0] = uint32(_CacheStrings.size() - 1);
		_CacheFreeStringsCount = 1;
	}
	const uint32 index = _CacheFreeStrings[_CacheFreeStringsCount - 1];
	vxassert(index < _CacheStrings.size());
	computeString(str, _CacheStrings[index]);
	// The index leaves the stack only after the string is computed, so a throw in the computation
	// leaves it free.
	--_CacheFreeStringsCount;
	return index;
}

uint32 CTextContext::textPush(const VXMISC::ucstring& str)
{
	return pushString(str);
}

uint32 CTextContext::textPush(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const std::string text = formatTextBuffer(format, args);
	va_end(args);
	return pushString(text);
}

// The string stays in its place, because removing it would shift the indices after it. Its letter
// colours are emptied so that the next text in the slot does not start with them. An index must be
// handed back once per push, as the free list is not searched for duplicates.
void CTextContext::erase(uint32 i)
{
	vxassertmsg((i < _CacheStrings.size()), ("try to erase an unknown text"));
	if (i >= _CacheStrings.size())
		return;
	_CacheStrings[i].LetterColors.clear();
	// Pushes lower the count but not the vector's size, so entries past the count are stale and
	// are overwritten first. With size 3 and count 1, i goes into slot 1 and the count becomes 2.
	if (_CacheFreeStrings.size() == _CacheFreeStringsCount)
		_CacheFreeStrings.push_back(i);
	else
		_CacheFreeStrings[_CacheFreeStringsCount] = i;
	++_CacheFreeStringsCount;
}

// Indices handed out earlier are void after this, and the next push starts again at 0.
void CTextContext::clear()
{
	_CacheFreeStrings.clear();
	_CacheFreeStringsCount = 0;
	_CacheStrings.clear();
}

// The string's own colour is swapped for the shade pass and put back before the main pass, since a
// cached string is drawn again later.
template <class TDraw> void CTextContext::drawShaded(CComputedString& str, float x, float y, const TDraw& draw)
{
	if (_Shaded)
	{
		const CRGBA saved = str.Color;
		// The shade fades with the text: a string alpha of 128 and a shade alpha of 127 give 128 *
		// 128 >> 8 = 64.
		CRGBA shade = _ShadeColor;
		// A shade of alpha 255 keeps the string's alpha exactly.
		shade.A = uint8((uint32(saved.A) * (uint32(_ShadeColor.A) + 1)) >> 8);
		str.Color = shade;
		draw(str, x + _ShadeExtent, y - _ShadeExtent);
		str.Color = saved;
	}
	draw(str, x, y);
}

void CTextContext::printAt(float x, float y, uint32 index)
{
	vxassert(index < _CacheStrings.size());
	if (index >= _CacheStrings.size() || !_Driver)
		return;
	drawShaded(_CacheStrings[index], x, y,
	           [this](CComputedString& s, float px, float py)
	           { s.render2D(*_Driver, px, py, _HotSpot, _ScaleX, _ScaleY); });
}

void CTextContext::printAt(float x, float y, const VXMISC::ucstring& ucstr)
{
	vxassert(_FontGen);
	if (!_FontGen || !_Driver)
		return;
	// The temporary string is overwritten by each call, so nothing may rely on it after the draw.
	computeString(ucstr, _TempString);
	drawShaded(_TempString, x, y,
	           [this](CComputedString& s, float px, float py)
	           { s.render2D(*_Driver, px, py, _HotSpot, _ScaleX, _ScaleY); });
}

void CTextContext::printClipAt(CRenderStringBuffer& renderBuffer, float x, float y, uint32 index, float xmin,
                               float ymin, float xmax, float ymax)
{
	vxassert(index < _CacheStrings.size());
	if (index >= _CacheStrings.size() || !_Driver)
		return;
	drawShaded(_CacheStrings[index], x, y,
	           [&](CComputedString& s, float px, float py)
	           { s.render2DClip(*_Driver, renderBuffer, px, py, xmin, ymin, xmax, ymax); });
}

void CTextContext::printClipAtUnProjected(CRenderStringBuffer& renderBuffer, const CFrustum& frustum,
                                          const VXMISC::CMatrix& scaleMatrix, float x, float y, float depth,
                                          uint32 index, float xmin, float ymin, float xmax, float ymax)
{
	vxassert(index < _CacheStrings.size());
	if (index >= _CacheStrings.size() || !_Driver)
		return;
	CFrustum frust = frustum;
	drawShaded(
	    _CacheStrings[index], x, y,
	    [&](CComputedString& s, float px, float py)
	    { s.render2DUnProjected(*_Driver, renderBuffer, frust, scaleMatrix, px, py, depth, xmin, ymin, xmax, ymax); });
}

// The colours are copied one by one into the cached string, and a null letterColors just removes
// those it had.
void CTextContext::setLetterColors(const CLetterColors* letterColors, uint32 index)
{
	if (index >= _CacheStrings.size())
		return;
	CLetterColors& dest = _CacheStrings[index].LetterColors;
	dest.clear();
	if (letterColors)
		for (uint32 i = 0; i < letterColors->size(); ++i)
			dest.pushLetterColor(letterColors->getLetterIndex(i), letterColors->getLetterColor(i));
}

bool CTextContext::isSameLetterColors(const CLetterColors* letterColors, uint32 index)
{
	if (index >= _CacheStrings.size() || !letterColors)
		return false;
	return _CacheStrings[index].LetterColors.isSameLetterColors(letterColors);
}

} // namespace VX3D
