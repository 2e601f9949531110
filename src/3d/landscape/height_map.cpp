/*
 * Turns the luminance of a bitmap into a grid of byte heights and reads single cells back as
 * floats.
 */
#include "vyx/3d/height_map.h"

#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CHeightMap::resize(uint32 w, uint32 h)
{
	_Width = w;
	_Height = h;
	Heights.resize(size_t(w) * h, 0);
}

void CHeightMap::buildFromBitmap(const CBitmap& bitmap)
{
	CBitmap copy = bitmap;
	copy.convertToType(CBitmap::Luminance);
	const uint32 w = copy.getWidth(0), h = copy.getHeight(0);
	resize(w, h);
	const CObjectVector<uint8, false>& pixels = copy.getPixels(0);
	if (pixels.size() < size_t(w) * h)
		return;
	// Rows are flipped: with h = 4, the bitmap's row 3 becomes y = 0.
	for (uint32 i = 0; i < h; ++i)
		for (uint32 j = 0; j < w; ++j)
			Heights[j + size_t(i) * w] = pixels[j + size_t(h - 1 - i) * w];
}

float CHeightMap::getZ(uint32 x, uint32 y) const
{
	vxassert(x < _Width && y < _Height);
	if (x >= _Width || y >= _Height)
		return 0.f;
	// Byte 255 gives MaxZ, byte 51 a fifth of it.
	return float(double(Heights[x + size_t(y) * _Width]) * MaxZ / 255.0);
}

} // namespace VX3D
