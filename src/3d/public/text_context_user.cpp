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

// A unit timer named "operation:line", built with the module.
struct CTextTimer
{
	char Name[112];
	CHTimer Timer;
	CTextTimer(const char* operation, int line) : Timer(makeName(Name, operation, line)) {}
	static const char* makeName(char* name, const char* operation, int line)
	{
		std::snprintf(name, sizeof(Name), "%s:%d", operation, line);
		return name;
	}
};

#define VX3D_TEXT_TIMER(id, operation) static CTextTimer id##Timer("VX3D::CTextContextUser::" operation, __LINE__)
#define VX3D_TEXT_SCOPE(id) CHTimerScope timerScope(&id##Timer.Timer)

CHTimer Text3DTimer("VX3D_Render_TextContext_3D");

CComputedString::THotSpot engineHotSpot(UTextContext::THotSpot hotSpot)
{
	return CComputedString::THotSpot(hotSpot);
}

} // namespace

// String sizes.

static CTextTimer HotSpotVectorTimer("VX3D::UTextContext::CStringInfo::getHotSpotVector", __LINE__);
CVector UTextContext::CStringInfo::getHotSpotVector(THotSpot hotspot) const
{
	CHTimerScope timerScope(&HotSpotVectorTimer.Timer);
	CComputedString str(false);
	str.StringWidth = Width;
	str.StringHeight = Height;
	return str.getHotSpotVector(engineHotSpot(hotspot));
}

void UTextContext::CStringInfo::divideByWindowSize(UDriver* drv)
{
	uint32 w = 0, h = 0;
	drv->getWindowSize(w, h);
	Width /= float(w);
	Height /= float(h);
	Descent /= float(h);
}

void UTextContext::CStringInfo::multiplyByWindowSize(UDriver* drv)
{
	uint32 w = 0, h = 0;
	drv->getWindowSize(w, h);
	Width *= float(w);
	Height *= float(h);
	Descent *= float(h);
}

// The context.

CTextContextUser::CTextContextUser(const std::string& fontFileName, const std::string& fontExFileName,
                                   CDriverUser* drv, CFontManager* fmg)
	: _DriverUser(drv), _Driver(nullptr), _InfoString(true)
{
	static_assert((uint)UTextContext::HotSpotCount == (uint)CComputedString::HotSpotCount);
	vxassert(drv);
	_Driver = drv ? drv->getDriver() : nullptr;
	if (_Driver && fmg)
		_TextContext.init(_Driver, fmg);
	else
		vxassert(_Driver && fmg);
	// No name, no generator: such a context computes nothing.
	if (!fontFileName.empty())
		_TextContext.setFontGenerator(fontFileName, fontExFileName);
}

CTextContextUser::~CTextContextUser() = default;

VX3D_TEXT_TIMER(SetColor, "setColor");
void CTextContextUser::setColor(CRGBA color)
{
	VX3D_TEXT_SCOPE(SetColor);
	_TextContext.setColor(color);
}

VX3D_TEXT_TIMER(SetFontSize, "setFontSize");
void CTextContextUser::setFontSize(uint32 fontSize)
{
	VX3D_TEXT_SCOPE(SetFontSize);
	_TextContext.setFontSize(fontSize);
}

VX3D_TEXT_TIMER(GetFontSize, "getFontSize");
uint32 CTextContextUser::getFontSize() const
{
	VX3D_TEXT_SCOPE(GetFontSize);
	return _TextContext.getFontSize();
}

VX3D_TEXT_TIMER(SetHotSpot, "setHotSpot");
void CTextContextUser::setHotSpot(THotSpot hotSpot)
{
	VX3D_TEXT_SCOPE(SetHotSpot);
	_TextContext.setHotSpot(engineHotSpot(hotSpot));
}

VX3D_TEXT_TIMER(GetHotSpot, "getHotSpot");
UTextContext::THotSpot CTextContextUser::getHotSpot() const
{
	VX3D_TEXT_SCOPE(GetHotSpot);
	return THotSpot(_TextContext.getHotSpot());
}

VX3D_TEXT_TIMER(SetScaleX, "setScaleX");
void CTextContextUser::setScaleX(float scaleX)
{
	VX3D_TEXT_SCOPE(SetScaleX);
	_TextContext.setScaleX(scaleX);
}

VX3D_TEXT_TIMER(SetScaleY, "setScaleY");
void CTextContextUser::setScaleY(float scaleY)
{
	VX3D_TEXT_SCOPE(SetScaleY);
	_TextContext.setScaleY(scaleY);
}

VX3D_TEXT_TIMER(GetScaleX, "getScaleX");
float CTextContextUser::getScaleX() const
{
	VX3D_TEXT_SCOPE(GetScaleX);
	return _TextContext.getScaleX();
}

VX3D_TEXT_TIMER(GetScaleY, "getScaleY");
float CTextContextUser::getScaleY() const
{
	VX3D_TEXT_SCOPE(GetScaleY);
	return _TextContext.getScaleY();
}

VX3D_TEXT_TIMER(SetShaded, "setShaded");
void CTextContextUser::setShaded(bool b)
{
	VX3D_TEXT_SCOPE(SetShaded);
	_TextContext.setShaded(b);
}

VX3D_TEXT_TIMER(GetShaded, "getShaded");
bool CTextContextUser::getShaded() const
{
	VX3D_TEXT_SCOPE(GetShaded);
	return _TextContext.getShaded();
}

VX3D_TEXT_TIMER(SetShadeExtent, "setShadeExtent");
void CTextContextUser::setShadeExtent(float shext)
{
	VX3D_TEXT_SCOPE(SetShadeExtent);
	_TextContext.setShadeExtent(shext);
}

VX3D_TEXT_TIMER(SetShadeColor, "setShadeColor");
void CTextContextUser::setShadeColor(CRGBA color)
{
	VX3D_TEXT_SCOPE(SetShadeColor);
	_TextContext.setShadeColor(color);
}

VX3D_TEXT_TIMER(GetShadeColor, "getShadeColor");
CRGBA CTextContextUser::getShadeColor() const
{
	VX3D_TEXT_SCOPE(GetShadeColor);
	return _TextContext.getShadeColor();
}

VX3D_TEXT_TIMER(SetKeep800x600Ratio, "setKeep800x600Ratio");
void CTextContextUser::setKeep800x600Ratio(bool keep)
{
	VX3D_TEXT_SCOPE(SetKeep800x600Ratio);
	_TextContext.setKeep800x600Ratio(keep);
}

VX3D_TEXT_TIMER(GetKeep800x600Ratio, "getKeep800x600Ratio");
bool CTextContextUser::getKeep800x600Ratio() const
{
	VX3D_TEXT_SCOPE(GetKeep800x600Ratio);
	return _TextContext.getKeep800x600Ratio();
}

VX3D_TEXT_TIMER(TextPush, "textPush");
uint32 CTextContextUser::textPush(const ucstring& str)
{
	VX3D_TEXT_SCOPE(TextPush);
	return _TextContext.textPush(str);
}

VX3D_TEXT_TIMER(TextPushFormat, "textPush");
uint32 CTextContextUser::textPush(const char* format, ...)
{
	VX3D_TEXT_SCOPE(TextPushFormat);
	va_list args;
	va_start(args, format);
	const std::string text = formatTextBuffer(format, args);
	va_end(args);
	ucstring uc;
	uc.fromString(text);
	return _TextContext.textPush(uc);
}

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

void CTextContextUser::clearCachedStringSelection(uint32 index)
{
	setCachedStringSelection(index, 0, 0xFFFFFFFF);
}

VX3D_TEXT_TIMER(Erase, "erase");
void CTextContextUser::erase(uint32 index)
{
	VX3D_TEXT_SCOPE(Erase);
	_TextContext.erase(index);
}

VX3D_TEXT_TIMER(GetStringInfoText, "getStringInfo");
UTextContext::CStringInfo CTextContextUser::getStringInfo(const ucstring& ucstr)
{
	VX3D_TEXT_SCOPE(GetStringInfoText);
	_TextContext.computeStringInfo(ucstr, _InfoString);
	return CStringInfo(_InfoString.StringWidth, _InfoString.StringHeight, _InfoString.BaselineOffset);
}

VX3D_TEXT_TIMER(GetStringInfoIndex, "getStringInfo");
UTextContext::CStringInfo CTextContextUser::getStringInfo(uint32 index)
{
	VX3D_TEXT_SCOPE(GetStringInfoIndex);
	const CComputedString* str = _TextContext.getCachedString(index);
	if (!str)
		return CStringInfo(0, 0, 0);
	return CStringInfo(str->StringWidth, str->StringHeight, str->BaselineOffset);
}

VX3D_TEXT_TIMER(Clear, "clear");
void CTextContextUser::clear()
{
	VX3D_TEXT_SCOPE(Clear);
	_TextContext.clear();
}

VX3D_TEXT_TIMER(PrintAtText, "printAt");
void CTextContextUser::printAt(float x, float y, const ucstring& ucstr)
{
	VX3D_TEXT_SCOPE(PrintAtText);
	_TextContext.printAt(x, y, ucstr);
	_DriverUser->restoreMatrixContext();
}

VX3D_TEXT_TIMER(PrintAtIndex, "printAt");
void CTextContextUser::printAt(float x, float y, uint32 index)
{
	VX3D_TEXT_SCOPE(PrintAtIndex);
	_TextContext.printAt(x, y, index);
	_DriverUser->restoreMatrixContext();
}

VX3D_TEXT_TIMER(PrintClipAt, "printClipAt");
void CTextContextUser::printClipAt(URenderStringBuffer& renderBuffer, float x, float y, uint32 index, float xmin,
                                   float ymin, float xmax, float ymax)
{
	VX3D_TEXT_SCOPE(PrintClipAt);
	_TextContext.printClipAt(static_cast<CRenderStringBuffer&>(renderBuffer), x, y, index, xmin, ymin, xmax, ymax);
}

VX3D_TEXT_TIMER(PrintClipAtUnProjected, "printClipAtUnProjected");
void CTextContextUser::printClipAtUnProjected(URenderStringBuffer& renderBuffer, const CFrustum& frustum,
                                              const CMatrix& scaleMatrix, float x, float y, float depth, uint32 index,
                                              float xmin, float ymin, float xmax, float ymax)
{
	VX3D_TEXT_SCOPE(PrintClipAtUnProjected);
	_TextContext.printClipAtUnProjected(static_cast<CRenderStringBuffer&>(renderBuffer), frustum, scaleMatrix, x, y,
	                                    depth, index, xmin, ymin, xmax, ymax);
}

void CTextContextUser::printClipAtNow(float x, float y, uint32 index, float xmin, float ymin, float xmax, float ymax)
{
	// Shared by every text context, for the life of the program.
	static std::unique_ptr<CRenderStringBuffer> shared = std::make_unique<CRenderStringBuffer>();
	printClipAt(*shared, x, y, index, xmin, ymin, xmax, ymax);
	flushRenderBuffer(shared.get());
}

VX3D_TEXT_TIMER(PrintfAt, "printfAt");
void CTextContextUser::printfAt(float x, float y, const char* format, ...)
{
	VX3D_TEXT_SCOPE(PrintfAt);
	va_list args;
	va_start(args, format);
	const std::string text = formatTextBuffer(format, args);
	va_end(args);
	ucstring uc;
	uc.fromString(text);
	_TextContext.printAt(x, y, uc);
	_DriverUser->restoreMatrixContext();
}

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
		CComputedString str(true);
		_TextContext.computeString(ucstr, str);
		str.render3D(*_Driver, mat, CComputedString::Middle);
	}
	_DriverUser->restoreMatrixContext();
}

VX3D_TEXT_TIMER(GetLastXBound, "getLastXBound");
float CTextContextUser::getLastXBound() const
{
	VX3D_TEXT_SCOPE(GetLastXBound);
	return 0.f;
}

void CTextContextUser::dumpFontCache(const char* filename) const
{
	CFontManager* fonts = _TextContext.getFontManager();
	if (fonts && fonts->getTexture())
		fonts->getTexture()->dumpTextureFont(filename);
}

URenderStringBuffer* CTextContextUser::newRenderBuffer()
{
	return new CRenderStringBuffer;
}

void CTextContextUser::releaseRenderBuffer(URenderStringBuffer* buffer)
{
	delete buffer;
}

void CTextContextUser::flushRenderBuffer(URenderStringBuffer* buffer)
{
	vxassert(buffer);
	CRenderStringBuffer* rdr = static_cast<CRenderStringBuffer*>(buffer);
	if (!rdr || rdr->NumQuads == 0 || !_Driver || !_TextContext.getFontManager())
		return;
	rdr->flush(*_Driver, _TextContext.getFontManager()->getFontMaterial());
	_DriverUser->restoreMatrixContextMatrixOnly();
}

void CTextContextUser::flushRenderBufferUnProjected(URenderStringBuffer* buffer, bool zwrite)
{
	vxassert(buffer);
	CRenderStringBuffer* rdr = static_cast<CRenderStringBuffer*>(buffer);
	if (!rdr || rdr->NumQuads == 0 || !_Driver || !_TextContext.getFontManager())
		return;
	rdr->flushUnProjected(*_Driver, _TextContext.getFontManager()->getFontMaterial(), zwrite);
}

VX3D_TEXT_TIMER(SetLetterColors, "setLetterColors");
void CTextContextUser::setLetterColors(ULetterColors* letterColors, uint32 index)
{
	VX3D_TEXT_SCOPE(SetLetterColors);
	_TextContext.setLetterColors(dynamic_cast<CLetterColors*>(letterColors), index);
}

VX3D_TEXT_TIMER(IsSameLetterColors, "isSameLetterColors");
bool CTextContextUser::isSameLetterColors(ULetterColors* letterColors, uint32 index)
{
	VX3D_TEXT_SCOPE(IsSameLetterColors);
	return _TextContext.isSameLetterColors(dynamic_cast<CLetterColors*>(letterColors), index);
}

VX3D_TEXT_TIMER(CreateLetterColors, "createLetterColors");
ULetterColors* CTextContextUser::createLetterColors()
{
	VX3D_TEXT_SCOPE(CreateLetterColors);
	return new CLetterColors;
}

} // namespace VX3D
