// A texture over a memory block: an image file held in memory, or raw pixels.
#ifndef VX3D_TEXTURE_MEM_H
#define VX3D_TEXTURE_MEM_H

#include <string>

#include "vyx/3d/texture.h"

namespace VX3D
{

class CTextureMem : public ITexture
{
public:
	CTextureMem();
	// With del, the texture owns data (allocated with new[]) and frees it.
	CTextureMem(uint8* data, uint32 length, bool del, bool isFile = true, uint width = 0, uint height = 0,
	            VXMISC::CBitmap::TPixelFormat texType = VXMISC::CBitmap::RGBA);
	~CTextureMem() override;
	CTextureMem(const CTextureMem&) = delete;
	CTextureMem& operator=(const CTextureMem&) = delete;

	void setPointer(uint8* data, uint32 length, bool del, bool isFile = true, uint width = 0, uint height = 0,
	                VXMISC::CBitmap::TPixelFormat texType = VXMISC::CBitmap::RGBA);
	const uint8* getPointer() const { return _Data; }
	uint32 getLength() const { return _DataSize; }
	bool isDeletable() const { return _Delete; }
	bool isFile() const { return _IsFile; }
	void setShareName(const std::string& name) { _ShareName = name; }
	void setAllowDegradation(bool allow) { _AllowDegradation = allow; }
	uint32 getImageWidth() const { return _TexWidth; }
	uint32 getImageHeight() const { return _TexHeight; }
	VXMISC::CBitmap::TPixelFormat getImageFormat() const { return _TexType; }

	bool supportSharing() const override { return !_ShareName.empty(); }
	std::string getShareName() const override;
	bool allowDegradation() const override { return _AllowDegradation; }
	void doGenerate(bool async = false) override;
	// A memory texture is never written to or read from a stream.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureMem)

	// One shared opaque white 1x1 texture, "#WhitePix1x1".
	static ITexture* getWhitePixelTexture();

private:
	void freeData();

	uint8* _Data;
	uint32 _DataSize;
	bool _Delete;
	bool _IsFile;
	bool _AllowDegradation;
	std::string _ShareName;
	VXMISC::CBitmap::TPixelFormat _TexType;
	uint32 _TexWidth;
	uint32 _TexHeight;
};

} // namespace VX3D

#endif
