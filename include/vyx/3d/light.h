// The description of one light as the driver receives it: plain members, filled by the setups.
#ifndef VX3D_LIGHT_H
#define VX3D_LIGHT_H

#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CLight
{
public:
	enum TLightMode : VXMISC::sint32
	{
		DirectionalLight = 0,
		PointLight = 1,
		SpotLight = 2
	};

	TLightMode Type = DirectionalLight;
	VXMISC::CRGBA AmbientColor;
	VXMISC::CRGBA DiffuseColor;
	VXMISC::CRGBA SpecularColor;
	VXMISC::CVector Position = VXMISC::CVector(0.f, 0.f, 0.f);
	VXMISC::CVector Direction = VXMISC::CVector(0.f, 0.f, 0.f);
	float SpotExponent = 0.f;
	// Radians.
	float SpotCutoff = 0.f;
	float AttConstant = 1.f;
	float AttLinear = 0.f;
	float AttQuadratic = 0.f;

	// Position (0, 0, 0), no spot.
	void setupDirectional(const VXMISC::CRGBA& ambient, const VXMISC::CRGBA& diffuse, const VXMISC::CRGBA& specular,
	                      const VXMISC::CVector& direction, float constant = 1.f, float linear = 0.f,
	                      float quadratic = 0.f);
	// No spot; the direction is kept as given.
	void setupPointLight(const VXMISC::CRGBA& ambient, const VXMISC::CRGBA& diffuse, const VXMISC::CRGBA& specular,
	                     const VXMISC::CVector& position, const VXMISC::CVector& direction, float constant = 1.f,
	                     float linear = 0.f, float quadratic = 0.f);
	void setupSpotLight(const VXMISC::CRGBA& ambient, const VXMISC::CRGBA& diffuse, const VXMISC::CRGBA& specular,
	                    const VXMISC::CVector& position, const VXMISC::CVector& direction, float exponent, float cutoff,
	                    float constant = 1.f, float linear = 0.f, float quadratic = 0.f);
	// The exponent that leaves 0.9 of the intensity at the hot-spot angle (radians). An angle of 0
	// divides by 0.0001, which gives a negative exponent (about -1053.6), as lights made so far expect.
	void setupSpotExponent(float hotSpotAngle);
	// From fade distances: nothing visible when the end is not positive.
	void setupAttenuation(float farAttenuationBegin, float farAttenuationEnd);
	// 1, 0, 0.
	void clearAttenuation();
};

} // namespace VX3D

#endif
