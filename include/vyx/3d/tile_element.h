// The per-tile record of a patch (three tile layers and their flags) and the tile-corner colour.
#ifndef VX3D_TILE_ELEMENT_H
#define VX3D_TILE_ELEMENT_H

#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

using VXMISC::uint16;
using VXMISC::uint8;

class CTileElement
{
public:
	enum TVegetableInfo
	{
		AboveWater = 0,
		UnderWater,
		IntersectWater,
		VegetNone,
		VegetInfoLast
	};

	// Bits 0..5: the three layers' orientations; 6..7: quarter of a 256 tile; 8: part of a 256
	// tile; 9..12: noise sub-map; 13..14: vegetable state.
	uint16 Flags = 0;
	// Tile bank indices of the three layers, 0xFFFF for an empty layer.
	uint16 Tile[3] = {0xFFFF, 0xFFFF, 0xFFFF};

	// Quarter turns of layer i (0..2).
	void setTileOrient(int i, uint8 orient);
	uint8 getTileOrient(int i) const
	{
		vxassert(i >= 0 && i <= 2);
		if (i < 0 || i > 2)
			return 0;
		return uint8((Flags >> (2 * i)) & 3);
	}
	// Whether the tile is a quarter of a 256-pixel tile, and which quarter (0..3).
	void setTile256Info(bool is256x256, uint8 uvOff);
	void getTile256Info(bool& is256x256, uint8& uvOff) const
	{
		is256x256 = (Flags & 0x0100) != 0;
		uvOff = uint8((Flags >> 6) & 3);
	}
	// Noise sub-map, 0..15.
	void setTileSubNoise(uint8 subNoise);
	uint8 getTileSubNoise() const { return uint8((Flags >> 9) & 15); }

	void setVegetableState(TVegetableInfo state);
	TVegetableInfo getVegetableState() const { return TVegetableInfo((Flags >> VegetableStateShift) & 3); }

	void serial(VXMISC::IStream& f);

	bool operator==(const CTileElement& o) const
	{
		return Flags == o.Flags && Tile[0] == o.Tile[0] && Tile[1] == o.Tile[1] && Tile[2] == o.Tile[2];
	}

	static constexpr uint16 VegetableStateShift = 13;
	static constexpr uint16 VegetableStateMask = 3 << VegetableStateShift;
};

// One tile-corner colour, 5-6-5: red in bits 11..15, green 5..10, blue 0..4.
class CTileColor
{
public:
	uint16 Color = 0;

	void serial(VXMISC::IStream& f);
	bool operator==(const CTileColor& o) const { return Color == o.Color; }
};

} // namespace VX3D

#endif
