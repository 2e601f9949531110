/*
 * Puts the public text interface on top of an engine text context, adding timers, conversions
 * between public and engine types, and care for the driver's matrices. Formatted text is expanded
 * first, then turned into a ucstring and handled like other text. Direct prints draw at once and
 * then restore the driver's matrix context. Clipped prints only fill a render buffer, which has to
 * be flushed before its text appears. Strings pushed into the cache are afterwards named by the
 * index that textPush returned.
 */
#include "vyx/3d/text_context_user.h"

#include <cstdio>
#include <memory>

#include "vyx/3d/driver_user.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/frustum.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// 2D and cache work is counted under this timer, while 3D text has its own, so the two costs can
// be told apart.
CHTimer UITextTimer("VX3D_UI_TextContext");
CHTimer Text3DTimer("VX3D_Render_TextContext_3D");

// The conversion is by value, which holds only while both enumerations list their hot spots in the
// same order.
CComputedString::THotSpot engineHotSpot(UTextContext::THotSpot hotSpot)
{
	return CComputedString::THotSpot(hotSpot);
}

} // namespace

// String sizes.

CVector UTextContext::CStringInfo::getHotSpotVector(THotSpot hotspot) const
{
	CHTimerScope timerScope(&UITextTimer);
	// A throwaway computed string lends its hot spot calculation; only the width and height are
	// filled in, so the calculation must not need more than these.
	CComputedString str(false);
	str.StringWidth = Width;
	str.StringHeight = Height;
	return str.getHotSpotVector(engineHotSpot(hotspot));
}

// Turns sizes in pixels into fractions of the window: in a window of 800 by 600, a width of 80
// becomes 0.1 and a height of 30 becomes 0.05. The descent is vertical, so it is divided by the
// height. The window must have a size other than zero.
void UTextContext::CStringInfo::divideByWindowSize(UDriver* drv)
{
	uint32 w = 0, h = 0;
	drv->getWindowSize(w, h);
	Width /= float(w);
	Height /= float(h);
	Descent /= float(h);
}

// The reverse of divideByWindowSize, exact only if the window kept its size in between: 0.1 gives
// 80 at a width of 800, but 102.4 at 1024.
void UTextContext::CStringInfo::multiplyByWindowSize(UDriver* drv)
{
	uint32 w = 0, h = 0;
	drv->getWindowSize(w, h);
	Width *= float(w);
	Height *= float(h);
	Descent *= float(h);
}

// The context.

CTextContextUser::CTextContextUser(const std::string& fontFileName, const std::string& fontExFileName, CDriverUser* drv,
                                   CFontManager* fmg)
    : _DriverUser(drv), _Driver(nullptr), _InfoString(true)
{
	// Hot spots are cast between the two enumerations, so a value added to one must be added to
	// the other. This checks the count only; the order has to be kept by hand.
	static_assert((uint)UTextContext::HotSpotCount == (uint)CComputedString::HotSpotCount);
	vxassert(drv);
	_Driver = drv ? drv->getDriver() : nullptr;
	// init needs both the driver and the font manager, so it is not called when either is lacking.
	if (_Driver && fmg)
		_TextContext.init(_Driver, fmg);
	else
		vxassert(_Driver && fmg);
	// No name, no generator: such a context computes nothing.
	if (!fontFileName.empty())
		_TextContext.setFontGenerator(fontFileName, fontExFileName);
}

CTextContextUser::~CTextContextUser() = default;

void CTextContextUser::setColor(CRGBA color)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setColor(color);
}

void CTextContextUser::setFontSize(uint32 fontSize)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setFontSize(fontSize);
}

uint32 CTextContextUser::getFontSize() const
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.getFontSize();
}

void CTextContextUser::setHotSpot(THotSpot hotSpot)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setHotSpot(engineHotSpot(hotSpot));
}

UTextContext::THotSpot CTextContextUser::getHotSpot() const
{
	CHTimerScope timerScope(&UITextTimer);
	return THotSpot(_TextContext.getHotSpot());
}

void CTextContextUser::setScaleX(float scaleX)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setScaleX(scaleX);
}

void CTextContextUser::setScaleY(float scaleY)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setScaleY(scaleY);
}

float CTextContextUser::getScaleX() const
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.getScaleX();
}

float CTextContextUser::getScaleY() const
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.getScaleY();
}

void CTextContextUser::setShaded(bool b)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setShaded(b);
}

bool CTextContextUser::getShaded() const
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.getShaded();
}

void CTextContextUser::setShadeExtent(float shext)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setShadeExtent(shext);
}

void CTextContextUser::setShadeColor(CRGBA color)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setShadeColor(color);
}

CRGBA CTextContextUser::getShadeColor() const
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.getShadeColor();
}

void CTextContextUser::setKeep800x600Ratio(bool keep)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setKeep800x600Ratio(keep);
}

bool CTextContextUser::getKeep800x600Ratio() const
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.getKeep800x600Ratio();
}

uint32 CTextContextUser::textPush(const ucstring& str)
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.textPush(str);
}

// The arguments are expanded here because a variable argument list can't be passed on to another
// function taking "...". The text is cut at 2047 characters by formatTextBuffer, then converted so
// that it takes the same ucstring path as the other overload.
uint32 CTextContextUser::textPush(const char* format, ...)
{
	CHTimerScope timerScope(&UITextTimer);
	va_list args;
	va_start(args, format);
	const std::string text = formatTextBuffer(format, args);
	va_end(args);
	ucstring uc;
	uc.fromString(text);
	return _TextContext.textPush(uc);
}

// Changes the stored string directly, without a new layout, and does nothing when the context
// returns no string for the index.
void CTextContextUser::setCachedStringColor(uint32 index, CRGBA fontColor)
{
	if (CComputedString* str = _TextContext.getCachedString(index))
		str->Color = fontColor;
}

void CTextContextUser::setCachedStringSelection(uint32 index, uint32 selectStart, uint32 selectSize)
{
	if (CComputedString* str = _TextContext.getCachedString(index))
	{
		str->SelectStart = selectStart;
		str->SelectSize = selectSize;
	}
}

// Start 0 with the largest 32-bit size is the value used for no selection; a size of 0 would be a
// different setting.
void CTextContextUser::clearCachedStringSelection(uint32 index)
{
	setCachedStringSelection(index, 0, 0xFFFFFFFF);
}

void CTextContextUser::erase(uint32 index)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.erase(index);
}

// The sizes are computed into a member string that is reused from call to call, so measuring puts
// nothing in the cache. The returned info holds copies of the values and stays valid after the
// next call.
UTextContext::CStringInfo CTextContextUser::getStringInfo(const ucstring& ucstr)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.computeStringInfo(ucstr, _InfoString);
	return CStringInfo(_InfoString.StringWidth, _InfoString.StringHeight, _InfoString.BaselineOffset);
}

UTextContext::CStringInfo CTextContextUser::getStringInfo(uint32 index)
{
	CHTimerScope timerScope(&UITextTimer);
	const CComputedString* str = _TextContext.getCachedString(index);
	// An unknown index gives zero sizes instead of an error.
	if (!str)
		return CStringInfo(0, 0, 0);
	return CStringInfo(str->StringWidth, str->StringHeight, str->BaselineOffset);
}

void CTextContextUser::clear()
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.clear();
}

void CTextContextUser::printAt(float x, float y, const ucstring& ucstr)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.printAt(x, y, ucstr);
	// The engine context draws straight through the driver, behind the back of the user driver,
	// whose matrices are therefore set again here.
	_DriverUser->restoreMatrixContext();
}

void CTextContextUser::printAt(float x, float y, uint32 index)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.printAt(x, y, index);
	_DriverUser->restoreMatrixContext();
}

// Only adds to the buffer, so no matrices are restored here; flushRenderBuffer does that once it
// has drawn. The cast needs a buffer made by newRenderBuffer, because the type is not checked.
void CTextContextUser::printClipAt(URenderStringBuffer& renderBuffer, float x, float y, uint32 index, float xmin,
                                   float ymin, float xmax, float ymax)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.printClipAt(static_cast<CRenderStringBuffer&>(renderBuffer), x, y, index, xmin, ymin, xmax, ymax);
}

void CTextContextUser::printClipAtUnProjected(URenderStringBuffer& renderBuffer, const CFrustum& frustum,
                                              const CMatrix& scaleMatrix, float x, float y, float depth, uint32 index,
                                              float xmin, float ymin, float xmax, float ymax)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.printClipAtUnProjected(static_cast<CRenderStringBuffer&>(renderBuffer), frustum, scaleMatrix, x, y,
	                                    depth, index, xmin, ymin, xmax, ymax);
}

// Fills and flushes in one call, for a caller that has no buffer of its own. Since the buffer is
// shared, the flush has to follow at once, before another context adds text meant for its own font
// manager.
void CTextContextUser::printClipAtNow(float x, float y, uint32 index, float xmin, float ymin, float xmax, float ymax)
{
	// Shared by every text context, for the life of the program.
	static std::unique_ptr<CRenderStringBuffer> shared = std::make_unique<CRenderStringBuffer>();
	printClipAt(*shared, x, y, index, xmin, ymin, xmax, ymax);
	flushRenderBuffer(shared.get());
}

void CTextContextUser::printfAt(float x, float y, const char* format, ...)
{
	CHTimerScope timerScope(&UITextTimer);
	va_list args;
	va_start(args, format);
	const std::string text = formatTextBuffer(format, args);
	va_end(args);
	ucstring uc;
	uc.fromString(text);
	_TextContext.printAt(x, y, uc);
	_DriverUser->restoreMatrixContext();
}

// Formats the text, then leaves the drawing and the restoring of the matrices to print3D.
void CTextContextUser::printf3D(const CMatrix& mat, const char* format, ...)
{
	// Timed by print3D.
	va_list args;
	va_start(args, format);
	const std::string text = formatTextBuffer(format, args);
	va_end(args);
	ucstring uc;
	uc.fromString(text);
	print3D(mat, uc);
}

void CTextContextUser::print3D(const CMatrix& mat, const ucstring& ucstr)
{
	CHTimerScope timerScope(&Text3DTimer);
	if (_Driver)
	{
		// Laid out anew at each call and dropped afterwards, so 3D text takes no index in the
		// cache. The string is always placed by its middle, whatever hot spot the context has.
		CComputedString str(true);
		_TextContext.computeString(ucstr, str);
		str.render3D(*_Driver, mat, CComputedString::Middle);
	}
	// Outside the test, so the matrices are restored even when nothing was drawn.
	_DriverUser->restoreMatrixContext();
}

float CTextContextUser::getLastXBound() const
{
	CHTimerScope timerScope(&UITextTimer);
	return 0.f;
}

// Does nothing when there is no font manager or it has no texture yet.
void CTextContextUser::dumpFontCache(const char* filename) const
{
	CFontManager* fonts = _TextContext.getFontManager();
	if (fonts && fonts->getTexture())
		fonts->getTexture()->dumpTextureFont(filename);
}

// The caller owns the buffer and gives it back through releaseRenderBuffer.
URenderStringBuffer* CTextContextUser::newRenderBuffer()
{
	return new CRenderStringBuffer;
}

void CTextContextUser::releaseRenderBuffer(URenderStringBuffer* buffer)
{
	delete buffer;
}

// Draws all the quads gathered by clipped prints with the font manager's material. An empty buffer
// returns early, which spares the driver calls and the matrix restore.
void CTextContextUser::flushRenderBuffer(URenderStringBuffer* buffer)
{
	vxassert(buffer);
	CRenderStringBuffer* rdr = static_cast<CRenderStringBuffer*>(buffer);
	if (!rdr || rdr->NumQuads == 0 || !_Driver || !_TextContext.getFontManager())
		return;
	rdr->flush(*_Driver, _TextContext.getFontManager()->getFontMaterial());
	_DriverUser->restoreMatrixContextMatrixOnly();
}

// Counterpart of flushRenderBuffer for text added by printClipAtUnProjected; zwrite is handed on
// to the buffer's flush.
void CTextContextUser::flushRenderBufferUnProjected(URenderStringBuffer* buffer, bool zwrite)
{
	vxassert(buffer);
	CRenderStringBuffer* rdr = static_cast<CRenderStringBuffer*>(buffer);
	if (!rdr || rdr->NumQuads == 0 || !_Driver || !_TextContext.getFontManager())
		return;
	rdr->flushUnProjected(*_Driver, _TextContext.getFontManager()->getFontMaterial(), zwrite);
}

// The cached string receives a copy, so the caller keeps its object and may change it later
// without effect on the string. A null pointer, or an object of another class, becomes null in the
// cast and removes the string's colours.
void CTextContextUser::setLetterColors(ULetterColors* letterColors, uint32 index)
{
	CHTimerScope timerScope(&UITextTimer);
	_TextContext.setLetterColors(dynamic_cast<CLetterColors*>(letterColors), index);
}

bool CTextContextUser::isSameLetterColors(ULetterColors* letterColors, uint32 index)
{
	CHTimerScope timerScope(&UITextTimer);
	return _TextContext.isSameLetterColors(dynamic_cast<CLetterColors*>(letterColors), index);
}

// The caller owns the new object.
ULetterColors* CTextContextUser::createLetterColors()
{
	CHTimerScope timerScope(&UITextTimer);
	return new CLetterColors;
}

} // namespace VX3D
