// CHeightMap: a grid of 8-bit heights over the landscape's XY plane, filled from a picture; the
// landscape makes its height field from one.
#ifndef VX3D_HEIGHT_MAP_H
#define VX3D_HEIGHT_MAP_H

#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class CBitmap;
}

namespace VX3D
{

class CHeightMap
{
public:
	// Width x height samples, row by row: sample (x, y) at x + y x width; row 0 is the picture's
	// bottom row.
	std::vector<VXMISC::uint8> Heights;
	// World position of sample (0, 0) and the distance between two samples along x and y.
	float OriginX = 0.f;
	float OriginY = 0.f;
	float SizeX = 1.f;
	float SizeY = 1.f;
	// The height of a sample of 255.
	float MaxZ = 1.f;

	// New samples are 0; the old ones keep their places in Heights.
	void resize(VXMISC::uint32 w, VXMISC::uint32 h);
	// The picture's luminance, flipped so that its top row becomes the last row.
	void buildFromBitmap(const VXMISC::CBitmap& bitmap);
	// Sample (x, y) x MaxZ / 255; 0 outside the map.
	float getZ(VXMISC::uint32 x, VXMISC::uint32 y) const;

	VXMISC::uint32 getWidth() const { return _Width; }
	VXMISC::uint32 getHeight() const { return _Height; }

private:
	VXMISC::uint32 _Width = 0;
	VXMISC::uint32 _Height = 0;
};

} // namespace VX3D

#endif
