// The base of every texture: a bitmap that regenerates itself, with its sampling and upload
// settings, the parts touched since the last upload and its link to a driver copy.
#ifndef VX3D_TEXTURE_H
#define VX3D_TEXTURE_H

#include <list>
#include <string>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/object_arena_allocator.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint8;

class CTextureDrvShare;

// A named group of textures; it only orders the texture-usage report.
class CTextureGroup : public VXMISC::CRefCount
{
public:
	CTextureGroup() = default;
	explicit CTextureGroup(const std::string& name) : Name(name) {}
	std::string Name;
};

class ITexture : public VXMISC::CBitmap, public VXMISC::CRefCount, public VXMISC::IStreamable
{
public:
	VX_USES_DEFAULT_ARENA_OBJECT_ALLOCATOR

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

	enum TWrapMode
	{
		Repeat = 0,
		Clamp,
		WrapModeCount
	};

	enum TMagFilter
	{
		Nearest = 0,
		Linear,
		MagFilterCount
	};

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

	ITexture();
	ITexture(const ITexture& other);
	ITexture& operator=(const ITexture& other);
	~ITexture() override;

	// Slots after the bitmap's three.
	virtual void setFilterMode(TMagFilter magf, TMinFilter minf);
	// Frees the pixels (the driver may call it after upload when the texture is releasable).
	virtual void release();
	virtual bool supportSharing() const { return false; }
	virtual std::string getShareName() const { return std::string(); }
	virtual bool allowDegradation() const { return false; }
	virtual void selectTexture(uint /* index */) {}
	virtual bool isSelectable() const { return false; }
	virtual ITexture* buildSelectedVersion(uint /* index */) { return this; }
	virtual bool isTextureCube() const { return false; }
	virtual bool isBumpMap() const { return false; }
	virtual bool isSpecialTarget() const { return false; }
	// Fills the bitmap.
	virtual void doGenerate(bool async = false) = 0;

	// The base record that every concrete texture writes after its own version.
	void serial(VXMISC::IStream& f) override;

	// Change tracking.
	void touch();
	void touchRect(const VXMISC::CIntRect& rect);
	bool touched() const { return _Touched; }
	bool isAllInvalidated() const { return _Touched && _ListInvalidRect.empty(); }
	const std::list<VXMISC::CIntRect>& getListInvalidRect() const { return _ListInvalidRect; }
	// For the driver, after it uploaded what was touched.
	void clearTouched()
	{
		_Touched = false;
		_ListInvalidRect.clear();
	}
	bool filterOrWrapModeTouched() const { return _FilterOrWrapModeTouched; }
	void clearFilterOrWrapModeTouched() { _FilterOrWrapModeTouched = false; }

	// Generates the pixels unless they are already there.
	void generate(bool async = false);
	bool goodGenerate() const { return _GoodGenerate; }
	// The pixels were filled by their owner: generate() keeps them.
	void validateGenerateFlag() { _GoodGenerate = true; }

	// Settings.
	void setUploadFormat(TUploadFormat format);
	TUploadFormat getUploadFormat() const { return _UploadFormat; }
	void setWrapS(TWrapMode mode);
	void setWrapT(TWrapMode mode);
	TWrapMode getWrapS() const { return _WrapS; }
	TWrapMode getWrapT() const { return _WrapT; }
	TMagFilter getMagFilter() const { return _MagFilter; }
	TMinFilter getMinFilter() const { return _MinFilter; }
	// Whether the minification filter needs the mipmap chain.
	bool mipMapOn() const { return _MinFilter != NearestMipMapOff && _MinFilter != LinearMipMapOff; }
	void setReleasable(bool r) { _Releasable = r; }
	bool getReleasable() const { return _Releasable; }
	void setRenderTarget(bool enable);
	bool getRenderTarget() const { return _RenderTarget; }
	void setTextureGroup(CTextureGroup* group) { _TextureGroup = group; }
	CTextureGroup* getTextureGroup() const { return _TextureGroup; }

	// Deletes this texture's share record (the driver copy dies with its last share).
	void releaseDriverSetup();

	// The driver's link to its copy of this texture.
	VXMISC::CRefPtr<CTextureDrvShare> TextureDrvShare;

protected:
	// Marks the texture for upload without asking for new pixels.
	void setTouched() { _Touched = true; }
	// The defaults of a new texture, for the composites' constructors.
	void setFilterModeNoTouch(TMagFilter magf, TMinFilter minf)
	{
		_MagFilter = magf;
		_MinFilter = minf;
	}
	// Releases a source after use when it allows it.
	static void releaseSource(ITexture* source)
	{
		if (source && source->getReleasable())
			source->release();
	}

private:
	bool _Touched : 1;
	bool _FilterOrWrapModeTouched : 1;
	bool _GoodGenerate;
	bool _Releasable;
	bool _RenderTarget;
	TUploadFormat _UploadFormat;
	TWrapMode _WrapS;
	TWrapMode _WrapT;
	TMinFilter _MinFilter;
	TMagFilter _MagFilter;
	VXMISC::CSmartPtr<CTextureGroup> _TextureGroup;
	std::list<VXMISC::CIntRect> _ListInvalidRect;
};

// Reads or writes a texture reference as a polymorphic pointer of the stream. Reading refuses
// an object that is not a texture and a texture that refers back to one still being read.
void serialTexture(VXMISC::IStream& f, VXMISC::CSmartPtr<ITexture>& texture);

// Marks a composite texture as being read, so that its sources cannot refer back to it.
class CTextureReadGuard
{
public:
	static constexpr uint32 MaxTextureNesting = 64;

	CTextureReadGuard(VXMISC::IStream& f, const ITexture* texture);
	~CTextureReadGuard();
	CTextureReadGuard(const CTextureReadGuard&) = delete;
	CTextureReadGuard& operator=(const CTextureReadGuard&) = delete;

private:
	const ITexture* _Texture;
};

} // namespace VX3D

#endif
