// The public textures over the engine's: each wrapper holds one counted reference.
#ifndef VX3D_TEXTURE_USER_H
#define VX3D_TEXTURE_USER_H

#include "vyx/3d/texture.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/u_texture.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

// Public calls go to one engine texture, with enum values cast between the two interfaces. The
// base wrapper covers sampling settings and pixel access; the file and memory wrappers add their
// own calls by casting the same stored pointer down, so there is no second pointer to keep in
// step. Settings live in the engine texture, so two wrappers over one texture see each other's
// changes.
class CTextureUser : virtual public UTexture
{
public:
	explicit CTextureUser(ITexture* text) : _Texture(text)
	{
		// The forwarding methods dereference the pointer without testing it, so a wrapper needs a
		// texture from the start.
		vxassert(text);
		// The casts go by number. Equal counts stop the build when one enum gains a value alone,
		// but a reordering passes unnoticed, so both must list their values in the same order.
		static_assert((uint)UTexture::WrapModeCount == (uint)ITexture::WrapModeCount);
		static_assert((uint)UTexture::UploadFormatCount == (uint)ITexture::UploadFormatCount);
		static_assert((uint)UTexture::MagFilterCount == (uint)ITexture::MagFilterCount);
		static_assert((uint)UTexture::MinFilterCount == (uint)ITexture::MinFilterCount);
	}
	~CTextureUser() override = default;

	void setWrapS(TWrapMode mode) override { _Texture->setWrapS(ITexture::TWrapMode(mode)); }
	void setWrapT(TWrapMode mode) override { _Texture->setWrapT(ITexture::TWrapMode(mode)); }
	TWrapMode getWrapS() const override { return TWrapMode(_Texture->getWrapS()); }
	TWrapMode getWrapT() const override { return TWrapMode(_Texture->getWrapT()); }
	void setUploadFormat(TUploadFormat format) override { _Texture->setUploadFormat(ITexture::TUploadFormat(format)); }
	TUploadFormat getUploadFormat() const override { return TUploadFormat(_Texture->getUploadFormat()); }
	void setFilterMode(TMagFilter magf, TMinFilter minf) override
	{
		_Texture->setFilterMode(ITexture::TMagFilter(magf), ITexture::TMinFilter(minf));
	}
	TMagFilter getMagFilter() const override { return TMagFilter(_Texture->getMagFilter()); }
	TMinFilter getMinFilter() const override { return TMinFilter(_Texture->getMinFilter()); }
	bool mipMapOff() const override { return !_Texture->mipMapOn(); }
	bool mipMapOn() const override { return _Texture->mipMapOn(); }
	void setReleasable(bool releasable) override { _Texture->setReleasable(releasable); }
	VXMISC::CRGBA getPixelColor(VXMISC::sint32 x, VXMISC::sint32 y) const override
	{
		return _Texture->getPixelColor(x, y);
	}
	// The bitmap is the engine texture itself, still owned by its references: the caller must not
	// delete it. A cube texture gives null.
	VXMISC::CBitmap* getBitmap() override
	{
		if (_Texture->isTextureCube())
			return nullptr;
		// Generates only when goodGenerate says no, so repeated calls don't rebuild the pixels.
		if (!_Texture->goodGenerate())
		{
			_Texture->generate();
			_Texture->validateGenerateFlag();
		}
		return _Texture.getPtr();
	}
	void releaseBitmap() override { _Texture->release(); }

	// Adds no reference; a caller that outlives the wrapper must take its own.
	ITexture* getITexture() const { return _Texture.getPtr(); }

protected:
	VXMISC::CSmartPtr<ITexture> _Texture;
};

class CTextureFileUser : virtual public UTextureFile, public CTextureUser
{
public:
	explicit CTextureFileUser(CTextureFile* text) : CTextureUser(text) {}
	explicit CTextureFileUser(const std::string& fileName) : CTextureUser(new CTextureFile(fileName)) {}

	void setFileName(std::string name) override { file()->setFileName(name); }
	std::string getFileName() const override { return file()->getFileName(); }
	bool getAllowDegradation() const override { return file()->allowDegradation(); }
	void setAllowDegradation(bool allow) override { file()->setAllowDegradation(allow); }
	void setEnlargeCanvas(bool enlarge) override { file()->setExpandCanvasNonPOW2(enlarge); }
	bool getEnlargeCanvas() const override { return file()->getExpandCanvasNonPOW2(); }

private:
	// The unchecked cast holds because both constructors accept only a CTextureFile.
	CTextureFile* file() const { return static_cast<CTextureFile*>(_Texture.getPtr()); }
};

class CTextureMemUser : virtual public UTextureMem, public CTextureUser
{
public:
	explicit CTextureMemUser(CTextureMem* text) : CTextureUser(text) {}

	// Gives the block as stored, which is an image file rather than pixels when isFile is set.
	void* getPointer() const override { return const_cast<VXMISC::uint8*>(mem()->getPointer()); }
	void touch() override { _Texture->touch(); }
	void touchRect(const VXMISC::CIntRect& rect) override { _Texture->touchRect(rect); }
	VXMISC::uint32 getImageWidth() const override { return mem()->getImageWidth(); }
	VXMISC::uint32 getImageHeight() const override { return mem()->getImageHeight(); }

private:
	CTextureMem* mem() const { return static_cast<CTextureMem*>(_Texture.getPtr()); }
};

} // namespace VX3D

#endif
