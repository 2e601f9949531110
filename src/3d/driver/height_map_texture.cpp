/*
 * Holds the source height map for derived textures, and shares or releases itself along with that
 * source.
 */
#include "vyx/3d/height_map_texture.h"

#include "vyx/misc/debug.h"

#include "height_map.h"

namespace VX3D
{

void IHeightMapTexture::setHeightMap(ITexture* heightMap)
{
	// Setting the same map again must not touch the texture.
	if (heightMap == _HeightMap.getPtr())
		return;
	_HeightMap = heightMap;
	touch();
}

void IHeightMapTexture::release()
{
	ITexture::release();
	releaseSource(_HeightMap);
}

bool IHeightMapTexture::supportSharing() const
{
	return !_DisableSharing && _HeightMap && _HeightMap->supportSharing();
}

std::string IHeightMapTexture::heightMapShareName(const char* prefix) const
{
	vxassert(supportSharing());
	if (!supportSharing())
		return std::string();
	return prefix + _HeightMap->getShareName();
}

// False means a dummy image is already in place and the caller has no height map to read.
bool IHeightMapTexture::prepareHeightMap(bool async)
{
	if (!_HeightMap)
	{
		makeDummy();
		return false;
	}
	if (!generateHeightMap(*_HeightMap, async))
	{
		makeDummy();
		releaseSource(_HeightMap);
		return false;
	}
	return true;
}

} // namespace VX3D
