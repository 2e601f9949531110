// The public water environment map.
#ifndef VX3D_U_WATER_ENV_MAP_H
#define VX3D_U_WATER_ENV_MAP_H

namespace VX3D
{

class UWaterEnvMap
{
public:
	virtual ~UWaterEnvMap() {}
	// Shell: the map operations come with the water environment map wrapper.
};

} // namespace VX3D

#endif
