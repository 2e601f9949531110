// CTextureDLM: the landscape's dynamic-lightmap atlas.
#ifndef VX3D_TEXTURE_DLM_H
#define VX3D_TEXTURE_DLM_H

#include <string>

#include "vyx/3d/texture.h"

namespace VX3D
{

// Stub until the dynamic lightmaps come: it keeps its size only.
class CTextureDLM : public ITexture
{
public:
	CTextureDLM(VXMISC::uint width, VXMISC::uint height);

	void doGenerate(bool /* async */ = false) override {}
	std::string getClassName() override { return "CTextureDLM"; }

	VXMISC::uint getAtlasWidth() const { return _AtlasWidth; }
	VXMISC::uint getAtlasHeight() const { return _AtlasHeight; }

private:
	VXMISC::uint _AtlasWidth;
	VXMISC::uint _AtlasHeight;
};

} // namespace VX3D

#endif
