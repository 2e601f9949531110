// The public textures: a common face and the file and memory kinds.
#ifndef VX3D_U_TEXTURE_H
#define VX3D_U_TEXTURE_H

#include <string>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

// Every method but the destructor is pure virtual, so clients work through a pointer or reference
// to a concrete texture. Each enum starts at 0 without gaps and ends in a count, which is not a
// mode to set.
class UTexture
{
public:
	enum TWrapMode
	{
		Repeat = 0,
		Clamp,
		WrapModeCount
	};
	enum TUploadFormat
	{
		Auto = 0,
		RGBA8888,
		RGBA4444,
		RGBA5551,
		RGB888,
		RGB565,
		DXTC1,
		DXTC1Alpha,
		DXTC3,
		DXTC5,
		Luminance,
		Alpha,
		AlphaLuminance,
		DsDt,
		UploadFormatCount
	};
	enum TMagFilter
	{
		Nearest = 0,
		Linear,
		MagFilterCount
	};
	// Mipmaps are off for two values, NearestMipMapOff (0) and LinearMipMapOff (3), so a test for
	// that must cover both.
	enum TMinFilter
	{
		NearestMipMapOff = 0,
		NearestMipMapNearest,
		NearestMipMapLinear,
		LinearMipMapOff,
		LinearMipMapNearest,
		LinearMipMapLinear,
		MinFilterCount
	};

	virtual ~UTexture() {}
	virtual void setWrapS(TWrapMode mode) = 0;
	virtual void setWrapT(TWrapMode mode) = 0;
	virtual TWrapMode getWrapS() const = 0;
	virtual TWrapMode getWrapT() const = 0;
	virtual void setUploadFormat(TUploadFormat format) = 0;
	virtual TUploadFormat getUploadFormat() const = 0;
	virtual void setFilterMode(TMagFilter magf, TMinFilter minf) = 0;
	virtual TMagFilter getMagFilter() const = 0;
	virtual TMinFilter getMinFilter() const = 0;
	virtual bool mipMapOff() const = 0;
	virtual bool mipMapOn() const = 0;
	virtual void setReleasable(bool releasable) = 0;
	virtual VXMISC::CRGBA getPixelColor(VXMISC::sint32 x, VXMISC::sint32 y) const = 0;
	// Null for a cube texture; generates the texture on the first call.
	virtual VXMISC::CBitmap* getBitmap() = 0;
	virtual void releaseBitmap() = 0;
};

// Virtual inheritance leaves a single UTexture in a class that reaches it by several paths. Going
// from a UTexture pointer back to this type takes dynamic_cast, as static_cast cannot leave a
// virtual base.
class UTextureFile : virtual public UTexture
{
public:
	virtual void setFileName(std::string name) = 0;
	virtual std::string getFileName() const = 0;
	virtual bool getAllowDegradation() const = 0;
	virtual void setAllowDegradation(bool allow) = 0;
	virtual void setEnlargeCanvas(bool enlarge) = 0;
	virtual bool getEnlargeCanvas() const = 0;
};

class UTextureMem : virtual public UTexture
{
public:
	// Writable even through a const texture. Writes through this pointer pass no method here, so
	// touch or touchRect has to follow them.
	virtual void* getPointer() const = 0;
	// The whole texture is uploaded again.
	virtual void touch() = 0;
	virtual void touchRect(const VXMISC::CIntRect& rect) = 0;
	virtual VXMISC::uint32 getImageWidth() const = 0;
	virtual VXMISC::uint32 getImageHeight() const = 0;
};

} // namespace VX3D

#endif
