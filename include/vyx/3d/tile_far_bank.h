// The far tile bank: per tile of the tile bank, its colours reduced to a few pixels, with which
// the landscape paints its distant patches.
#ifndef VX3D_TILE_FAR_BANK_H
#define VX3D_TILE_FAR_BANK_H

#include <algorithm>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint32;

// Six pixel vectors: diffuse and additive colours, each in three orders of reduction.
class CTileFar
{
public:
	enum TPixelType
	{
		diffuse = 0,
		additive = 1,
		alpha = 2,
		typeCount = 2
	};
	enum TOrder
	{
		order0 = 0,
		order1 = 1,
		order2 = 2,
		orderCount = 3
	};

	// Type 0 or 1 copies the pixels; type 2 sets only the alpha of both types (resized to count,
	// new pixels of zero colour).
	void setPixels(TPixelType type, TOrder order, const VXMISC::CRGBA* pixels, uint32 count);
	const VXMISC::CRGBA* getPixels(TPixelType type, TOrder order) const
	{
		vxassert((type == diffuse || type == additive) && order >= order0 && order < orderCount);
		if ((type != diffuse && type != additive) || order < order0 || order >= orderCount)
			return nullptr;
		return _Pixels[type][order].data();
	}
	sint32 getPixelCount(TPixelType type, TOrder order) const
	{
		vxassert((type == diffuse || type == additive) && order >= order0 && order < orderCount);
		if ((type != diffuse && type != additive) || order < order0 || order >= orderCount)
			return 0;
		return sint32(_Pixels[type][order].size());
	}
	// Order 0 of the type holds a pixel.
	bool isFilled(TPixelType type) const
	{
		vxassert(type == diffuse || type == additive);
		return (type == diffuse || type == additive) && !_Pixels[type][order0].empty();
	}
	void erasePixels(TPixelType type);

	void serial(VXMISC::IStream& f);

private:
	std::vector<VXMISC::CRGBA> _Pixels[typeCount][orderCount];
};

class CTileFarBank
{
public:
	// Reading replaces every far tile.
	void serial(VXMISC::IStream& f);

	sint32 getTileCount() const { return sint32(_TileVector.size()); }
	// New tiles are empty.
	void setTileCount(sint32 count)
	{
		_TileVector.resize(size_t(std::max<sint32>(count, 0)));
		_ToldMissing.clear();
	}
	CTileFar* getTile(sint32 index)
	{
		vxassert(index >= 0 && index < getTileCount());
		return index >= 0 && index < getTileCount() ? &_TileVector[size_t(index)] : nullptr;
	}
	const CTileFar* getTile(sint32 index) const
	{
		vxassert(index >= 0 && index < getTileCount());
		return index >= 0 && index < getTileCount() ? &_TileVector[size_t(index)] : nullptr;
	}

	// True the first time a tile past the bank is asked about since the bank was read or resized,
	// so that its warning comes once and not at every far texture rebuild.
	bool firstMissing(VXMISC::uint16 tile) const;

private:
	std::vector<CTileFar> _TileVector;
	mutable std::vector<bool> _ToldMissing;
};

} // namespace VX3D

#endif
