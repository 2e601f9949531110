/*
 * Keeps pixel lists per type and order, and streams a bank of tiles after checking two leading
 * values. firstMissing remembers which tiles it was already asked about.
 */
#include "vyx/3d/tile_far_bank.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

void CTileFar::setPixels(TPixelType type, TOrder order, const CRGBA* pixels, uint32 count)
{
	vxassert(order >= order0 && order < orderCount);
	vxassert(count == 0 || pixels);
	if (order < order0 || order >= orderCount || (count != 0 && !pixels))
		return;
	if (type == alpha)
	{
		// Alpha goes into the A channel of this order's list in each type, and resize keeps the
		// colours already there. The colour branch below replaces whole pixels, A included, so
		// alpha has to be set after the colours.
		for (auto& type : _Pixels)
		{
			std::vector<CRGBA>& dest = type[order];
			dest.resize(count);
			for (uint32 i = 0; i < count; ++i)
				dest[i].A = pixels[i].A;
		}
		return;
	}
	vxassert(type == diffuse || type == additive);
	if (type != diffuse && type != additive)
		return;
	_Pixels[type][order].assign(pixels, pixels + count);
}

void CTileFar::erasePixels(TPixelType type)
{
	vxassert(type == diffuse || type == additive);
	if (type != diffuse && type != additive)
		return;
	for (std::vector<CRGBA>& pixels : _Pixels[type])
		pixels.clear();
}

void CTileFar::serial(IStream& f)
{
	f.serialVersion(0);
	for (auto& type : _Pixels)
		for (std::vector<CRGBA>& pixels : type)
			f.serialCont(pixels);
}

void CTileFarBank::serial(IStream& f)
{
	f.serialCheckValue(uint32(0x5F524146)); // "FAR_"
	f.serialCheckValue(uint32(0x4B4E4142)); // "BANK"
	f.serialVersion(0);
	f.serialCont(_TileVector);
	_ToldMissing.clear();
}

bool CTileFarBank::firstMissing(uint16 tile) const
{
	if (_ToldMissing.size() <= tile)
		_ToldMissing.resize(size_t(tile) + 1, false);
	// True on the first question about a tile, false from then on until serial clears the marks.
	if (_ToldMissing[tile])
		return false;
	_ToldMissing[tile] = true;
	return true;
}

} // namespace VX3D
