// What the water pool fuzz targets share: the pools their seeds hold.
#ifndef VYX_FUZZ_WATER_POOL_H
#define VYX_FUZZ_WATER_POOL_H

#include "vyx/3d/water_pool_manager.h"

namespace VYXFUZZ
{

// Empties the manager, then makes two pools in it: a lake of 16 x 16 with waves (id 7) and a still
// pond of 8 x 8 (id 3).
inline void makeFuzzWaterPools(VX3D::CWaterPoolManager& mgr)
{
	mgr.reset();
	VX3D::CWaterPoolSettings s;
	s.GridSize = 16;
	s.PoolId = 7;
	s.PoolName = "lake";
	s.WavesEnabled = true;
	mgr.createWaterPool(s);
	s.GridSize = 8;
	s.PoolId = 3;
	s.PoolName = "pond";
	s.WavesEnabled = false;
	mgr.createWaterPool(s);
}

} // namespace VYXFUZZ

#endif
