// A cube map of six face textures; the driver uploads the faces.
#ifndef VX3D_TEXTURE_CUBE_H
#define VX3D_TEXTURE_CUBE_H

#include "vyx/3d/texture.h"

namespace VX3D
{

// Holds one counted reference per face and answers the ITexture hooks for the whole set, reporting
// itself as a shareable cube whichever faces are set.
class CTextureCube : public ITexture
{
public:
	enum TFace
	{
		// Values index _Textures, two per axis with the positive side first: negative_y is 3, and
		// 3 / 2 gives axis 1.
		positive_x = 0,
		negative_x,
		positive_y,
		negative_y,
		positive_z,
		negative_z,
		NumFaces
	};

	CTextureCube() = default;

	void setTexture(TFace face, ITexture* texture);
	ITexture* getTexture(TFace face) const;

	void release() override;
	bool supportSharing() const override { return true; }
	std::string getShareName() const override;
	void selectTexture(uint index) override;
	bool isSelectable() const override;
	ITexture* buildSelectedVersion(uint index) override;
	bool isTextureCube() const override { return true; }
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureCube)

private:
	VXMISC::CSmartPtr<ITexture> _Textures[NumFaces];
};

} // namespace VX3D

#endif
