/*
 * Packs tile settings into bit fields of one 16-bit Flags word, each setter clearing its mask
 * before writing.
 */
#include "vyx/3d/tile_element.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

void CTileElement::setTileOrient(int i, uint8 orient)
{
	vxassert(i >= 0 && i <= 2);
	vxassert(orient <= 3);
	if (i < 0 || i > 2)
		return;
	const uint16 shift = uint16(2 * i);
	// Two bits per index: i = 1 with orient = 3 sets bits 2-3, 0x000C.
	Flags = uint16((Flags & ~(3u << shift)) | ((orient & 3u) << shift));
}

void CTileElement::setTile256Info(bool is256x256, uint8 uvOff)
{
	vxassert(uvOff <= 3);
	// uvOff takes bits 6-7, the 256 flag bit 8: true with 2 gives 0x0180.
	Flags = uint16((Flags & ~0x01C0u) | (((uvOff & 3u) | (is256x256 ? 4u : 0u)) << 6));
}

void CTileElement::setTileSubNoise(uint8 subNoise)
{
	vxassert(subNoise <= 15);
	Flags = uint16((Flags & ~(15u << 9)) | ((subNoise & 15u) << 9));
}

void CTileElement::setVegetableState(TVegetableInfo state)
{
	vxassert(state < VegetInfoLast);
	Flags = uint16((Flags & ~VegetableStateMask) | ((uint16(state) & 3) << VegetableStateShift));
}

void CTileElement::serial(VXMISC::IStream& f)
{
	// Flags is serialized raw, so moving a bit field changes how existing data reads.
	f.xmlSerial(Flags, "FLAGS");
	f.xmlPush("TILES_ID");
	f.serial(Tile[0], Tile[1], Tile[2]);
	f.xmlPop();
}

void CTileColor::serial(VXMISC::IStream& f)
{
	f.xmlSerial(Color, "COLOR");
}

} // namespace VX3D
