/*
 * Keeps small square lightmaps side by side in one large texture and hands out their places by
 * number. getTileAndFillRect takes a number from the free list and draws into it, refillRect
 * redraws it, and releaseTile gives it back. The free list and the per-tile flags change together,
 * so a tile is either listed as free or in use.
 */
#include "vyx/3d/texture_near.h"

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/noise.h"

using namespace VXMISC;

namespace VX3D
{

CTextureNear::CTextureNear(sint size)
{
	vxassert(size>=sint(VX_TILE_LIGHTMAP_SIZE));
	vxassert(VXMISC::isPowerOf2(size));
	if (size < sint(VX_TILE_LIGHTMAP_SIZE))
		size = sint(VX_TILE_LIGHTMAP_SIZE);
	setReleasable(false);
	resize(size, size, CBitmap::RGBA, true);
	setUploadFormat(RGBA8888);
	setFilterMode(Linear, LinearMipMapOff);

	_SlotsPerLine = uint(size) / VX_TILE_LIGHTMAP_SIZE;
	const uint32 n = _SlotsPerLine * _SlotsPerLine;
	_FreeSlots.resize(n);
	for (uint32 i = 0; i < n; ++i)
		_FreeSlots[i] = i;
	_AvailableTiles.assign(n, true);
}

void CTextureNear::serial(IStream&)
{
	vxstop;
}

uint CTextureNear::getTileAndFillRect(const CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE])
{
	vxassert(getNbAvailableTiles()>0);
	if (_FreeSlots.empty())
		return 0;
	const uint id = _FreeSlots.back();
	_FreeSlots.pop_back();
	_AvailableTiles[id] = false;
	refillRect(id, map);
	return id;
}

void CTextureNear::refillRect(uint id, const CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE])
{
	vxassert(id < _AvailableTiles.size());
	if (id >= _AvailableTiles.size() || !map)
		return;
	// Tiles are numbered row by row: with 4 per line, id 6 is column 2, row 1.
	const uint x0 = VX_TILE_LIGHTMAP_SIZE * (id % _SlotsPerLine);
	const uint y0 = VX_TILE_LIGHTMAP_SIZE * (id / _SlotsPerLine);
	const uint w = getWidth(0);
	CRGBA* pix = reinterpret_cast<CRGBA*>(getPixels(0).getPtr());
	for (uint y = 0; y < VX_TILE_LIGHTMAP_SIZE; ++y)
		for (uint x = 0; x < VX_TILE_LIGHTMAP_SIZE; ++x)
			pix[(y0 + y) * w + x0 + x] = map[y * VX_TILE_LIGHTMAP_SIZE + x];
	touchRect(CIntRect(sint(x0), sint(y0), VX_TILE_LIGHTMAP_SIZE, VX_TILE_LIGHTMAP_SIZE));
}

void CTextureNear::releaseTile(uint id)
{
	vxassert(id < _AvailableTiles.size());
	if (id >= _AvailableTiles.size())
		return;
	vxassert(!_AvailableTiles[id]);
	// A second release of the same id stops here; listing it twice would hand one tile to two
	// owners.
	if (_AvailableTiles[id])
		return;
	_AvailableTiles[id] = true;
	_FreeSlots.push_back(id);
}

} // namespace VX3D
