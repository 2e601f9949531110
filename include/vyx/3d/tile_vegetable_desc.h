// CTileVegetableDesc: the vegetation a tile set scatters on its tiles, one list per distance type,
// each with its seed.
#ifndef VX3D_TILE_VEGETABLE_DESC_H
#define VX3D_TILE_VEGETABLE_DESC_H

#include <vector>

#include "vyx/3d/vegetable.h"
#include "vyx/3d/vegetable_def.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CVegetableManager;

class CTileVegetableDesc
{
public:
	CTileVegetableDesc() = default;

	void clear();
	// Each vegetable goes to the list of its distance type (4 beyond); list d's seed counts the
	// vegetables of the lists before it.
	void build(const std::vector<CVegetable>& vegetables);
	void registerToManager(CVegetableManager* manager);
	const std::vector<CVegetable>& getVegetableList(VXMISC::uint distType) const;
	VXMISC::uint32 getVegetableSeed(VXMISC::uint distType) const;
	bool isEmpty() const { return _Empty; }

	// Version 0, then per distance type its vegetables and its seed.
	void serial(VXMISC::IStream& f);

private:
	std::vector<CVegetable> _VegetableList[VX3D_VEGETABLE_BLOCK_NUMDIST];
	VXMISC::uint32 _VegetableSeed[VX3D_VEGETABLE_BLOCK_NUMDIST] = {0, 0, 0, 0, 0};
	bool _Empty = true;

	void updateEmpty();
};

} // namespace VX3D

#endif
