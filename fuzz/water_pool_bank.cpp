// A .wpf water pool bank read into the pool manager, then written back.
#include "fuzz_target.h"
#include "fuzz_water_pool.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	mgr.reset();
	CMemStream s(true);
	fillInput(s, data, size);
	mgr.serial(s);
	CMemStream out;
	mgr.serial(out);
	mgr.reset();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	makeFuzzWaterPools(mgr);
	CMemStream bank;
	mgr.serial(bank);
	seeds.add(bank);
	mgr.reset();

	// Two pools of the largest grid: near the bound on a bank's maps, still read.
	CWaterPoolSettings s;
	s.GridSize = CWaterHeightMap::MaxSize;
	s.PoolName = "pond";
	for (uint32 id : {1u, 2u})
	{
		s.PoolId = id;
		mgr.createWaterPool(s);
	}
	CMemStream large;
	mgr.serial(large);
	seeds.add(large);
	mgr.reset();
}

const CFuzzTarget target("water_pool_bank", read, writeSeeds);

} // namespace
