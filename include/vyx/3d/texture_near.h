// CTextureNear: the atlas of the landscape's tile lightmaps: a square texture cut into slots of
// VX_TILE_LIGHTMAP_SIZE texels a side, each holding the 10 x 10 lightmap of one tess block.
#ifndef VX3D_TEXTURE_NEAR_H
#define VX3D_TEXTURE_NEAR_H

#include <string>
#include <vector>

#include "vyx/3d/texture.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

constexpr VXMISC::uint32 VX_TILE_LIGHTMAP_SIZE = 10;

class CTextureNear : public ITexture
{
public:
	// size: a power of 2, at least VX_TILE_LIGHTMAP_SIZE. Every pixel starts at 0.
	explicit CTextureNear(VXMISC::sint size);

	// The slots are written straight into the pixels.
	void doGenerate(bool /* async */ = false) override {}
	std::string getClassName() override { return "CTextureNear"; }
	// Never stored.
	void serial(VXMISC::IStream& f) override;

	VXMISC::sint getNbAvailableTiles() const { return VXMISC::sint(_FreeSlots.size()); }
	// Takes the last free slot, fills it with 10 rows of 10 colours (none without a map) and gives
	// its id.
	VXMISC::uint getTileAndFillRect(const VXMISC::CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE]);
	void refillRect(VXMISC::uint id, const VXMISC::CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE]);
	// The slot is handed out next; its pixels stay.
	void releaseTile(VXMISC::uint id);

	// Slots per row and column.
	VXMISC::uint getSlotsPerLine() const { return _SlotsPerLine; }

private:
	VXMISC::uint _SlotsPerLine = 0;
	std::vector<VXMISC::uint32> _FreeSlots;
	std::vector<bool> _AvailableTiles;
};

} // namespace VX3D

#endif
