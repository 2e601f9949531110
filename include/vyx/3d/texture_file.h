// A texture loaded from an image file found through the search paths.
#ifndef VX3D_TEXTURE_FILE_H
#define VX3D_TEXTURE_FILE_H

#include <atomic>
#include <string>

#include "vyx/3d/texture.h"

namespace VX3D
{

class CTextureFile : public ITexture
{
public:
	// Whether the running driver accepts sides that are not powers of two.
	static std::atomic<bool> SupportNonPowerOfTwoTextures;

	CTextureFile();
	explicit CTextureFile(const std::string& fileName);
	CTextureFile(const CTextureFile& other);
	CTextureFile& operator=(const CTextureFile& other);

	void setFileName(const std::string& fileName);
	const std::string& getFileName() const { return _FileName; }
	void setAllowDegradation(bool allow) { _AllowDegradation = allow; }
	void enableSharing(bool enable) { _SupportSharing = enable; }
	void setMipMapSkipAtLoad(uint8 level) { _MipMapSkipAtLoad = level; }
	uint8 getMipMapSkipAtLoad() const { return _MipMapSkipAtLoad; }
	void setExpandCanvasNonPOW2(bool expand) { _ExpandCanvasNonPOW2 = expand; }
	bool getExpandCanvasNonPOW2() const { return _ExpandCanvasNonPOW2; }

	bool supportSharing() const override { return _SupportSharing; }
	std::string getShareName() const override;
	bool allowDegradation() const override { return _AllowDegradation; }
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureFile)

	// Fills a bitmap from an image file; a missing or unreadable file gives a placeholder.
	static void buildBitmapFromFile(VXMISC::CBitmap& dest, const std::string& fileName, bool async,
	                                uint8 mipMapSkip = 0, bool expandCanvasNonPOW2 = false);
	// Its steps after the picture was read from path into dest: the user colour, and the canvas or
	// the placeholder of sides that are not powers of 2.
	static void finishBitmapFromFile(VXMISC::CBitmap& dest, const std::string& fileName, const std::string& path,
	                                 bool async, bool expandCanvasNonPOW2);

private:
	std::string _FileName;
	bool _AllowDegradation;
	bool _SupportSharing;
	bool _ExpandCanvasNonPOW2;
	uint8 _MipMapSkipAtLoad;
};

} // namespace VX3D

#endif
