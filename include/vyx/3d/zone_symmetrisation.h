// CZoneSymmetrisation: for every tile layer of a zone's patches, whether its patch lies with s
// along world x or along world y, which tells a mirrored zone how to flip the tile. Seeded on
// patch edges that lie on the zone cell grid, then spread through tiles of one tile set whose
// orientations join up, across tile and patch borders.
#ifndef VX3D_ZONE_SYMMETRISATION_H
#define VX3D_ZONE_SYMMETRISATION_H

#include <string>
#include <vector>

#include "vyx/3d/zone.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CTileBank;

class CZoneSymmetrisation
{
public:
	enum TState
	{
		// Unknown.
		TileStateNone = 0,
		// The patch's s axis runs along world x.
		TileStateAligned = 1,
		// The patch's s axis runs along world y.
		TileStateSwapped = 2
	};

	CZoneSymmetrisation() = default;

	// Layers 0 to 2: the tile layers; 3: the border state of a tile along a border edge; 4: the
	// state given by the parity of that edge. Out of range gives TileStateNone.
	TState getTileState(VXMISC::uint patch, VXMISC::uint tile, VXMISC::uint layer) const;
	TState getTileBorderState(VXMISC::uint patch, VXMISC::uint tile) const { return getTileState(patch, tile, 3); }
	TState getOrientedTileBorderState(VXMISC::uint patch, VXMISC::uint tile) const
	{
		return getTileState(patch, tile, 4);
	}
	// The corner tile between two border edges.
	bool getOrientedTileCorner(VXMISC::uint patch, VXMISC::uint tile) const;

	// Computes every state. Patches that cannot be seeded are reported and left unseeded; false
	// (with "Error during propagation. Topology invalid.") when the zone's binds or tiles are
	// broken. toOriginSpace takes the corner vertices into the space of the cell grid.
	bool build(const std::vector<CPatchInfo>& patchInfo, float snapCell, float weldThreshold, const CTileBank& bank,
	           std::vector<std::string>& errorDesc, const VXMISC::CMatrix& toOriginSpace);

	// Moves value onto the nearest multiple of cellSize when it lies within snap of it.
	static bool snapOnGrid(float& value, float cellSize, float snap);

	VXMISC::uint getPatchCount() const { return VXMISC::uint(_TilesLayerStates.size()); }

private:
	bool setTileState(const std::vector<CPatchInfo>& patchInfo, VXMISC::uint patch, float snapCell, float snap,
	                  const CTileBank& bank, const VXMISC::CMatrix& toOriginSpace);
	bool setOrientedTileState(const std::vector<CPatchInfo>& patchInfo, VXMISC::uint patch, float snapCell, float snap,
	                          const CTileBank& bank, const VXMISC::CMatrix& toOriginSpace);
	bool propagateTileState(const std::vector<CPatchInfo>& patchInfo, VXMISC::uint patch, VXMISC::uint s,
	                        VXMISC::uint t, const CTileBank& bank, bool forced);
	void setLayerState(VXMISC::uint patch, VXMISC::uint tile, VXMISC::uint layer, TState state);
	void setOrientedTileCorner(VXMISC::uint patch, VXMISC::uint tile, bool corner);

	// Per patch, per tile s + t x OrderS: two bits per layer 0 to 4, bit 10 the oriented corner.
	std::vector<std::vector<VXMISC::uint16>> _TilesLayerStates;
};

} // namespace VX3D

#endif
