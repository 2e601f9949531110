// CPatch: one bicubic patch of a landscape zone. For now it holds its stored record: packed
// control points, tiles, tile-corner colours, compressed lumels, light influences and flags.
#ifndef VX3D_PATCH_H
#define VX3D_PATCH_H

#include <vector>

#include "vyx/3d/tile_element.h"
#include "vyx/3d/tile_light_influence.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

// A control point packed as three sint16, unpacked with the zone's patch bias and scale.
class CVector3s
{
public:
	VXMISC::sint16 x = 0, y = 0, z = 0;

	CVector3s() = default;
	CVector3s(VXMISC::sint16 ix, VXMISC::sint16 iy, VXMISC::sint16 iz) : x(ix), y(iy), z(iz) {}

	void serial(VXMISC::IStream& f);
	bool operator==(const CVector3s& o) const { return x == o.x && y == o.y && z == o.z; }
};

class CPatch
{
public:
	// Corner i starts edge i: corner 0 at (s, t) = (0, 0), 1 at (0, 1), 2 at (1, 1), 3 at (1, 0).
	CVector3s Vertices[4];
	// Two per edge: 2i next to corner i, 2i + 1 next to corner i + 1.
	CVector3s Tangents[8];
	CVector3s Interiors[4];
	// One 8-byte block per tile.
	std::vector<VXMISC::uint8> CompressedLumels;
	// OrderS x OrderT, tile (u, v) at u + v x OrderS.
	std::vector<CTileElement> Tiles;
	// (OrderS + 1) x (OrderT + 1), corner (u, v) at u + v x (OrderS + 1).
	std::vector<CTileColor> TileColors;
	// (OrderS / 2 + 1) x (OrderT / 2 + 1), one per corner of each 2 x 2-tile block.
	std::vector<CTileLightInfluence> TileLightInfluences;
	VXMISC::uint8 NoiseRotation = 0;

private:
	VXMISC::uint8 _CornerSmoothFlag = 0;

public:
	// Tiles along s and t: 2, 4, 8 or 16 each.
	VXMISC::uint8 OrderS = 0;
	VXMISC::uint8 OrderT = 0;
	// Bits 2..5: smoothing across edges 0..3; bits 0 and 1 belong to the far rendering.
	VXMISC::uint8 Flags = 0;

	// Reading refuses a record whose orders are not 2, 4, 8 or 16 or whose arrays do not fit them.
	void serial(VXMISC::IStream& f);

	void setCornerSmoothFlag(VXMISC::uint corner, bool smooth);
	bool getCornerSmoothFlag(VXMISC::uint corner) const;

	// (OrderS / 2 + 1) x (OrderT / 2 + 1) influences that name no light.
	void clearTileLightInfluences();

	static constexpr VXMISC::uint32 CurrentVersion = 7;
};

} // namespace VX3D

#endif
