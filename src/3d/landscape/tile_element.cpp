#include "vyx/3d/tile_element.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

void CTileElement::setVegetableState(TVegetableInfo state)
{
	vxassert(state < VegetInfoLast);
	Flags = uint16((Flags & ~VegetableStateMask) | ((uint16(state) & 3) << VegetableStateShift));
}

void CTileElement::serial(VXMISC::IStream& f)
{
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
