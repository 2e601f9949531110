// CTileVegetableDesc: the vegetation a tile set scatters on its tiles, one list per distance band.
#ifndef VX3D_TILE_VEGETABLE_DESC_H
#define VX3D_TILE_VEGETABLE_DESC_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CVegetableManager;

// Stub until vegetables exist: the five lists are always empty. The file form is the real one for
// empty lists (version 0, then per list a zero count and its seed); a list that holds vegetables
// is refused as data this build cannot read.
class CTileVegetableDesc
{
public:
	static constexpr VXMISC::uint DistanceTypeCount = 5;

	CTileVegetableDesc() = default;

	bool empty() const { return true; }
	VXMISC::uint32 getSeed(VXMISC::uint distType) const { return distType < DistanceTypeCount ? _Seeds[distType] : 0; }
	void reset();
	// Registers every vegetable of the five lists, in list order (none yet).
	void registerToManager(CVegetableManager* manager);
	void serial(VXMISC::IStream& f);

private:
	VXMISC::uint32 _Seeds[DistanceTypeCount] = {0, 0, 0, 0, 0};
};

} // namespace VX3D

#endif
