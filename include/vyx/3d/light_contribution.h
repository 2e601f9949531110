// What lights a model: up to six point lights with their factors, or a frozen static set-up.
#ifndef VX3D_LIGHT_CONTRIBUTION_H
#define VX3D_LIGHT_CONTRIBUTION_H

#include "vyx/3d/point_light.h"
#include "vyx/misc/types_vx.h"

#define VX3D_MAX_LIGHT_CONTRIBUTION 6

namespace VX3D
{

using VXMISC::uint8;

class CLightContribution
{
public:
	CLightContribution();

	// Null after the last light when fewer than six.
	CPointLight* PointLight[VX3D_MAX_LIGHT_CONTRIBUTION];
	// The model's place in each light's list of lighted models.
	CPointLight::ItTransformList TransformIterator[VX3D_MAX_LIGHT_CONTRIBUTION];
	uint8 Factor[VX3D_MAX_LIGHT_CONTRIBUTION];
	uint8 AttFactor[VX3D_MAX_LIGHT_CONTRIBUTION];
	bool FrozenStaticLightSetup = false;
	uint8 NumFrozenStaticLight = 0;
	uint8 SunContribution = 255;
	CPointLight* FrozenAmbientLight = nullptr;
};

} // namespace VX3D

#endif
