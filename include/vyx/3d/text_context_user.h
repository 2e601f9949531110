// The public text context over the engine's: every operation forwards to it, and an immediate
// print gives the driver wrapper its matrix context back.
#ifndef VX3D_TEXT_CONTEXT_USER_H
#define VX3D_TEXT_CONTEXT_USER_H

#include <string>

#include "vyx/3d/text_context.h"
#include "vyx/3d/u_text_context.h"

namespace VX3D
{

// Wraps an engine CTextContext held by value and answers the UTextContext calls with it. Text
// takes two routes: it is handed over as a string with the print call, or pushed once with
// textPush and later named by its index for colour, selection, measuring and printing. Clipped
// prints either go into a render buffer that is flushed later or, with printClipAtNow, need no
// buffer. Code that holds only the public pointer reaches the engine context through
// engineContext.
class CDriverUser;
class CFontManager;

class CTextContextUser : public UTextContext
{
public:
	CTextContextUser(const std::string& fontFileName, const std::string& fontExFileName, CDriverUser* drv,
	                 CFontManager* fmg);
	~CTextContextUser() override;

	void setColor(VXMISC::CRGBA color) override;
	void setFontSize(VXMISC::uint32 fontSize) override;
	VXMISC::uint32 getFontSize() const override;
	void setHotSpot(THotSpot hotSpot) override;
	THotSpot getHotSpot() const override;
	void setScaleX(float scaleX) override;
	void setScaleY(float scaleY) override;
	float getScaleX() const override;
	float getScaleY() const override;
	void setShaded(bool b) override;
	bool getShaded() const override;
	void setShadeExtent(float shext) override;
	void setShadeColor(VXMISC::CRGBA color) override;
	VXMISC::CRGBA getShadeColor() const override;
	void setKeep800x600Ratio(bool keep) override;
	bool getKeep800x600Ratio() const override;
	VXMISC::uint32 textPush(const VXMISC::ucstring& str) override;
	// A plain char literal picks this overload over the ucstring one, so its percent signs count
	// as conversions: the text 50% has to be passed as "50%%".
	VXMISC::uint32 textPush(const char* format, ...) override;
	void setCachedStringColor(VXMISC::uint32 index, VXMISC::CRGBA fontColor) override;
	void setCachedStringSelection(VXMISC::uint32 index, VXMISC::uint32 selectStart, VXMISC::uint32 selectSize) override;
	void clearCachedStringSelection(VXMISC::uint32 index) override;
	void erase(VXMISC::uint32 index) override;
	CStringInfo getStringInfo(const VXMISC::ucstring& ucstr) override;
	CStringInfo getStringInfo(VXMISC::uint32 index) override;
	void clear() override;
	void printAt(float x, float y, const VXMISC::ucstring& ucstr) override;
	void printAt(float x, float y, VXMISC::uint32 index) override;
	void printClipAt(URenderStringBuffer& renderBuffer, float x, float y, VXMISC::uint32 index, float xmin, float ymin,
	                 float xmax, float ymax) override;
	void printClipAtUnProjected(URenderStringBuffer& renderBuffer, const CFrustum& frustum,
	                            const VXMISC::CMatrix& scaleMatrix, float x, float y, float depth, VXMISC::uint32 index,
	                            float xmin, float ymin, float xmax, float ymax) override;
	void printClipAtNow(float x, float y, VXMISC::uint32 index, float xmin, float ymin, float xmax,
	                    float ymax) override;
	void printfAt(float x, float y, const char* format, ...) override;
	void printf3D(const VXMISC::CMatrix& mat, const char* format, ...) override;
	void print3D(const VXMISC::CMatrix& mat, const VXMISC::ucstring& ucstr) override;
	float getLastXBound() const override;
	void dumpFontCache(const char* filename) const override;
	// A raw pointer frees nothing by itself, so the buffer has to go back through
	// releaseRenderBuffer.
	URenderStringBuffer* newRenderBuffer() override;
	void releaseRenderBuffer(URenderStringBuffer* buffer) override;
	void flushRenderBuffer(URenderStringBuffer* buffer) override;
	void flushRenderBufferUnProjected(URenderStringBuffer* buffer, bool zwrite) override;
	void setLetterColors(ULetterColors* letterColors, VXMISC::uint32 index) override;
	bool isSameLetterColors(ULetterColors* letterColors, VXMISC::uint32 index) override;
	ULetterColors* createLetterColors() override;

	// Refers into this object, so it is valid only while the wrapper lives.
	CTextContext& getTextContext() { return _TextContext; }
	// The engine context of a public one; null for null.
	static CTextContext* engineContext(UTextContext* textContext)
	{
		// The null test comes first because reaching a member through a null pointer is undefined.
		// The cast is unchecked: the argument must really be a CTextContextUser. The result points
		// inside the wrapper and must not be deleted.
		return textContext ? &static_cast<CTextContextUser*>(textContext)->_TextContext : nullptr;
	}

private:
	// Declared first, so it is built before the pointers below and its initialiser cannot read
	// them.
	CTextContext _TextContext;
	CDriverUser* _DriverUser;
	IDriver* _Driver;
	CComputedString _InfoString;
};

} // namespace VX3D

#endif
