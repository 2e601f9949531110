// Reading of the height map behind the bump and emboss textures.
#ifndef VX_3D_HEIGHT_MAP_H
#define VX_3D_HEIGHT_MAP_H

#include "vyx/3d/texture.h"

namespace VX3D
{

// Generates the map and converts it to RGBA; false when that fails or leaves no texel.
inline bool generateHeightMap(ITexture& heightMap, bool async)
{
	heightMap.generate(async);
	return heightMap.convertToType(VXMISC::CBitmap::RGBA) && heightMap.getWidth() != 0 && heightMap.getHeight() != 0;
}

// Calls f(x, y, xLeft, xRight, yUp, yDown) on each texel of a map whose edges wrap round.
template <class TFunc> void forEachWrappedTexel(VXMISC::sint32 width, VXMISC::sint32 height, TFunc&& f)
{
	for (VXMISC::sint32 y = 0; y < height; ++y)
	{
		const VXMISC::sint32 yUp = y == 0 ? height - 1 : y - 1;
		const VXMISC::sint32 yDown = y == height - 1 ? 0 : y + 1;
		for (VXMISC::sint32 x = 0; x < width; ++x)
		{
			const VXMISC::sint32 xLeft = x == 0 ? width - 1 : x - 1;
			const VXMISC::sint32 xRight = x == width - 1 ? 0 : x + 1;
			f(x, y, xLeft, xRight, yUp, yDown);
		}
	}
}

} // namespace VX3D

#endif
