// A blend of two textures by a factor from 0 (the first) to 256 (the second).
#ifndef VX3D_TEXTURE_BLEND_H
#define VX3D_TEXTURE_BLEND_H

#include "vyx/3d/texture.h"

namespace VX3D
{

class CTextureBlend : public ITexture
{
public:
	CTextureBlend();

	// False when the factor is unchanged.
	bool setBlendFactor(uint16 factor);
	uint16 getBlendFactor() const { return _BlendFactor; }
	void setBlendTexture(uint index, ITexture* tex);
	ITexture* getBlendTexture(uint index) const { return index < 2 ? _BlendTex[index].getPtr() : nullptr; }
	void enableSharing(bool enabled) { _SharingEnabled = enabled; }
	bool isSharingEnabled() const { return _SharingEnabled; }

	void release() override;
	bool supportSharing() const override;
	std::string getShareName() const override;
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureBlend)

private:
	uint16 _BlendFactor;
	VXMISC::CSmartPtr<ITexture> _BlendTex[2];
	bool _SharingEnabled;
};

} // namespace VX3D

#endif
