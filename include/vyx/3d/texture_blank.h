// An empty texture that the driver renders into.
#ifndef VX3D_TEXTURE_BLANK_H
#define VX3D_TEXTURE_BLANK_H

#include "vyx/3d/texture.h"

namespace VX3D
{

class CTextureBlank : public ITexture
{
public:
	void doGenerate(bool /* async */ = false) override {}
	// The base record alone, without a version of its own.
	void serial(VXMISC::IStream& f) override { ITexture::serial(f); }
	VXMISC_DECLARE_CLASS(CTextureBlank)
};

} // namespace VX3D

#endif
