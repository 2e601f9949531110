// The public text context: text settings, strings computed once into a cache addressed by index
// and drawn every frame, immediate printing in two and three dimensions.
#ifndef VX3D_U_TEXT_CONTEXT_H
#define VX3D_U_TEXT_CONTEXT_H

#include "vyx/3d/computed_string.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/ucstring.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CFrustum;
class UDriver;

class UTextContext
{
public:
	// The anchor of a string, as the computed string's.
	enum THotSpot
	{
		HotSpotBottomLeft = 0,
		HotSpotMiddleLeft,
		HotSpotTopLeft,
		HotSpotBottomCentre,
		HotSpotCentre,
		HotSpotTopCentre,
		HotSpotBottomRight,
		HotSpotMiddleRight,
		HotSpotTopRight,
		HotSpotCount
	};

	// The size of a string.
	struct CStringInfo
	{
		float Width = 0.f;
		float Height = 0.f;
		float Descent = 0.f;

		CStringInfo() = default;
		CStringInfo(float width, float height, float descent) : Width(width), Height(height), Descent(descent) {}
		// The offset that puts the anchor of a string of this size on the print position.
		VXMISC::CVector getHotSpotVector(THotSpot hotspot) const;
		// Pixels to window fractions, and back.
		void divideByWindowSize(UDriver* drv);
		void multiplyByWindowSize(UDriver* drv);
	};

	virtual ~UTextContext() {}

	virtual void setColor(VXMISC::CRGBA color) = 0;
	virtual void setFontSize(VXMISC::uint32 fontSize) = 0;
	virtual VXMISC::uint32 getFontSize() const = 0;
	virtual void setHotSpot(THotSpot hotSpot) = 0;
	virtual THotSpot getHotSpot() const = 0;
	virtual void setScaleX(float scaleX) = 0;
	virtual void setScaleY(float scaleY) = 0;
	virtual float getScaleX() const = 0;
	virtual float getScaleY() const = 0;
	virtual void setShaded(bool b) = 0;
	virtual bool getShaded() const = 0;
	virtual void setShadeExtent(float shext) = 0;
	virtual void setShadeColor(VXMISC::CRGBA color) = 0;
	virtual VXMISC::CRGBA getShadeColor() const = 0;
	virtual void setKeep800x600Ratio(bool keep) = 0;
	virtual bool getKeep800x600Ratio() const = 0;

	// Computes the text into the cache; the index stays valid until erase or clear.
	virtual VXMISC::uint32 textPush(const VXMISC::ucstring& str) = 0;
	virtual VXMISC::uint32 textPush(const char* format, ...) = 0;
	virtual void setCachedStringColor(VXMISC::uint32 index, VXMISC::CRGBA fontColor) = 0;
	virtual void setCachedStringSelection(VXMISC::uint32 index, VXMISC::uint32 selectStart,
	                                      VXMISC::uint32 selectSize) = 0;
	virtual void clearCachedStringSelection(VXMISC::uint32 index) = 0;
	virtual void erase(VXMISC::uint32 index) = 0;
	virtual CStringInfo getStringInfo(const VXMISC::ucstring& ucstr) = 0;
	virtual CStringInfo getStringInfo(VXMISC::uint32 index) = 0;
	virtual void clear() = 0;

	virtual void printAt(float x, float y, const VXMISC::ucstring& ucstr) = 0;
	virtual void printAt(float x, float y, VXMISC::uint32 index) = 0;
	virtual void printClipAt(URenderStringBuffer& renderBuffer, float x, float y, VXMISC::uint32 index, float xmin,
	                         float ymin, float xmax, float ymax) = 0;
	virtual void printClipAtUnProjected(URenderStringBuffer& renderBuffer, const CFrustum& frustum,
	                                    const VXMISC::CMatrix& scaleMatrix, float x, float y, float depth,
	                                    VXMISC::uint32 index, float xmin, float ymin, float xmax, float ymax) = 0;
	virtual void printClipAtNow(float x, float y, VXMISC::uint32 index, float xmin, float ymin, float xmax,
	                            float ymax) = 0;
	virtual void printfAt(float x, float y, const char* format, ...) = 0;
	virtual void printf3D(const VXMISC::CMatrix& mat, const char* format, ...) = 0;
	virtual void print3D(const VXMISC::CMatrix& mat, const VXMISC::ucstring& ucstr) = 0;
	virtual float getLastXBound() const = 0;
	virtual void dumpFontCache(const char* filename) const = 0;

	// Owned by the caller.
	virtual URenderStringBuffer* newRenderBuffer() = 0;
	virtual void releaseRenderBuffer(URenderStringBuffer* buffer) = 0;
	virtual void flushRenderBuffer(URenderStringBuffer* buffer) = 0;
	virtual void flushRenderBufferUnProjected(URenderStringBuffer* buffer, bool zwrite) = 0;

	virtual void setLetterColors(ULetterColors* letterColors, VXMISC::uint32 index) = 0;
	virtual bool isSameLetterColors(ULetterColors* letterColors, VXMISC::uint32 index) = 0;
	// Owned by the caller.
	virtual ULetterColors* createLetterColors() = 0;
};

} // namespace VX3D

#endif
