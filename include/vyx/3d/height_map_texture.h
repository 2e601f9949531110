// IHeightMapTexture, what the bump and the emboss textures share: the height map they derive
// their texels from, and sharing by its share name.
#ifndef VX3D_HEIGHT_MAP_TEXTURE_H
#define VX3D_HEIGHT_MAP_TEXTURE_H

#include <string>

#include "vyx/3d/texture.h"

namespace VX3D
{

class IHeightMapTexture : public ITexture
{
public:
	void setHeightMap(ITexture* heightMap);
	ITexture* getHeightMap() const { return _HeightMap; }
	void enableSharing(bool enabled = true) { _DisableSharing = !enabled; }

	void release() override;
	bool supportSharing() const override;

protected:
	// prefix followed by the height map's share name; empty when it cannot be shared.
	std::string heightMapShareName(const char* prefix) const;
	// Generates the height map as RGBA. Without a height map, or when it fails, the texture
	// becomes the dummy (the height map released) and false is returned.
	bool prepareHeightMap(bool async);

	VXMISC::CSmartPtr<ITexture> _HeightMap;
	bool _DisableSharing = false;
};

} // namespace VX3D

#endif
