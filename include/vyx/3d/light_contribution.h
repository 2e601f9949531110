// What lights a model: up to six point lights with their factors, the merged rest, the sun, or a
// frozen static set-up.
#ifndef VX3D_LIGHT_CONTRIBUTION_H
#define VX3D_LIGHT_CONTRIBUTION_H

#include "vyx/3d/point_light.h"
#include "vyx/misc/rgba.h"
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
	// Influence, for models attenuated per vertex by the driver.
	uint8 Factor[VX3D_MAX_LIGHT_CONTRIBUTION];
	// Influence times the light's attenuation at the model.
	uint8 AttFactor[VX3D_MAX_LIGHT_CONTRIBUTION];
	VXMISC::CRGBA LocalAmbient = VXMISC::CRGBA(0, 0, 0, 255);
	bool FrozenStaticLightSetup = false;
	uint8 NumFrozenStaticLight = 0;
	uint8 SunContribution = 255;
	// The lights left out, folded into one ambient colour.
	bool UseMergedPointLight = false;
	CPointLight* FrozenAmbientLight = nullptr;
	VXMISC::CRGBA MergedPointLight = VXMISC::CRGBA(0, 0, 0, 255);
};

} // namespace VX3D

#endif
