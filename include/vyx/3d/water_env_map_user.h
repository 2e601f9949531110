// The public water environment map.
#ifndef VX3D_WATER_ENV_MAP_USER_H
#define VX3D_WATER_ENV_MAP_USER_H

#include "vyx/3d/u_water_env_map.h"

namespace VX3D
{

class CDriverUser;

class CWaterEnvMapUser : public UWaterEnvMap
{
public:
	// Shell until the water environment map wrapper.
	explicit CWaterEnvMapUser(CDriverUser* drv) : _DriverUser(drv) {}
	~CWaterEnvMapUser() override = default;

private:
	CDriverUser* _DriverUser;
};

} // namespace VX3D

#endif
