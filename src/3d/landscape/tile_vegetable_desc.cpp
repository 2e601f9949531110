/*
 * Sorts vegetables into one list per distance type and gives each list a starting seed, so that
 * they are numbered through across the lists. build fills the lists, registerToManager has to
 * follow before the vegetables can generate instances, and serial stores lists and seeds.
 */
#include "vyx/3d/tile_vegetable_desc.h"

#include <algorithm>

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

void CTileVegetableDesc::clear()
{
	for (std::vector<CVegetable>& l : _VegetableList)
		l.clear();
	for (uint32& s : _VegetableSeed)
		s = 0;
	_Empty = true;
}

void CTileVegetableDesc::build(const std::vector<CVegetable>& vegetables)
{
	clear();
	// A DistType past the last list goes into the last one.
	for (const CVegetable& v : vegetables)
		_VegetableList[std::min(v.DistType, uint32(VX3D_VEGETABLE_BLOCK_NUMDIST - 1))].push_back(v);
	uint32 seed = 0;
	for (uint d = 0; d < VX3D_VEGETABLE_BLOCK_NUMDIST; ++d)
	{
		// The seed is the number of vegetables in the lists before: sizes 3, 2, 4 give 0, 3, 5.
		_VegetableSeed[d] = seed;
		seed += uint32(_VegetableList[d].size());
	}
	updateEmpty();
}

void CTileVegetableDesc::updateEmpty()
{
	_Empty = std::all_of(std::begin(_VegetableList), std::end(_VegetableList),
	                     [](const std::vector<CVegetable>& l) { return l.empty(); });
}

void CTileVegetableDesc::registerToManager(CVegetableManager* manager)
{
	for (std::vector<CVegetable>& l : _VegetableList)
		for (CVegetable& v : l)
			v.registerToManager(manager);
}

const std::vector<CVegetable>& CTileVegetableDesc::getVegetableList(uint distType) const
{
	vxassert(distType < VX3D_VEGETABLE_BLOCK_NUMDIST);
	return _VegetableList[std::min(distType, uint(VX3D_VEGETABLE_BLOCK_NUMDIST - 1))];
}

uint32 CTileVegetableDesc::getVegetableSeed(uint distType) const
{
	vxassert(distType < VX3D_VEGETABLE_BLOCK_NUMDIST);
	return _VegetableSeed[std::min(distType, uint(VX3D_VEGETABLE_BLOCK_NUMDIST - 1))];
}

void CTileVegetableDesc::serial(IStream& f)
{
	f.serialVersion(0);
	for (uint d = 0; d < VX3D_VEGETABLE_BLOCK_NUMDIST; ++d)
	{
		f.serialCont(_VegetableList[d]);
		f.serial(_VegetableSeed[d]);
	}
	// _Empty is not in the stream, so it is worked out from the lists.
	if (f.isReading())
		updateEmpty();
}

} // namespace VX3D
