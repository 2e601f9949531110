// A file texture chosen among several names by a texture-set index.
#ifndef VX3D_TEXTURE_MULTI_FILE_H
#define VX3D_TEXTURE_MULTI_FILE_H

#include <string>
#include <vector>

#include "vyx/3d/texture.h"

namespace VX3D
{

class CTextureMultiFile : public ITexture
{
public:
	explicit CTextureMultiFile(uint numTexs = 0);

	void setNumTextures(uint numTexs);
	uint getNumFileName() const { return uint(_FileNames.size()); }
	void setFileName(uint index, const char* fileName);
	// The name used for a wanted index, empty when none is.
	const std::string& getFileName(uint index) const;
	// The index used for a wanted index, -1 when none is.
	sint32 getTexIndex(uint index) const;
	sint32 getSelectedTexture() const { return _CurrSelectedTexture; }

	bool supportSharing() const override { return true; }
	std::string getShareName() const override;
	void selectTexture(uint index) override;
	bool isSelectable() const override { return true; }
	ITexture* buildSelectedVersion(uint index) override;
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureMultiFile)

private:
	sint32 _CurrSelectedTexture;
	std::vector<std::string> _FileNames;
};

} // namespace VX3D

#endif
