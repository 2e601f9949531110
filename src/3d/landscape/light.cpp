/*
 * Fills in a light's type, colours, placement, spot shape and attenuation. The three setup methods
 * overwrite all of these fields, so the helpers that derive the spot exponent or attenuation from
 * angles and distances must be called after them.
 */
#include "vyx/3d/light.h"

#include <cmath>

using namespace VXMISC;

namespace VX3D
{

void CLight::setupDirectional(const CRGBA& ambient, const CRGBA& diffuse, const CRGBA& specular,
                              const CVector& direction, float constant, float linear, float quadratic)
{
	Type = DirectionalLight;
	AmbientColor = ambient;
	DiffuseColor = diffuse;
	SpecularColor = specular;
	Position = CVector::Zero;
	Direction = direction;
	SpotExponent = 0.f;
	SpotCutoff = 0.f;
	AttConstant = constant;
	AttLinear = linear;
	AttQuadratic = quadratic;
}

void CLight::setupPointLight(const CRGBA& ambient, const CRGBA& diffuse, const CRGBA& specular, const CVector& position,
                             const CVector& direction, float constant, float linear, float quadratic)
{
	setupSpotLight(ambient, diffuse, specular, position, direction, 0.f, 0.f, constant, linear, quadratic);
	// Has to follow the call above, which sets the type to SpotLight.
	Type = PointLight;
}

void CLight::setupSpotLight(const CRGBA& ambient, const CRGBA& diffuse, const CRGBA& specular, const CVector& position,
                            const CVector& direction, float exponent, float cutoff, float constant, float linear,
                            float quadratic)
{
	Type = SpotLight;
	AmbientColor = ambient;
	DiffuseColor = diffuse;
	SpecularColor = specular;
	Position = position;
	Direction = direction;
	SpotExponent = exponent;
	SpotCutoff = cutoff;
	AttConstant = constant;
	AttLinear = linear;
	AttQuadratic = quadratic;
}

void CLight::setupSpotExponent(float hotSpotAngle)
{
	float divid = std::log(std::cos(hotSpotAngle));
	if (divid == 0.f)
		divid = 0.0001f;
	// Solves cos(angle)^exponent = 0.9, so the light keeps 90% of its strength at the hot spot
	// angle, given in radians. A cosine of 0.9 gives exponent 1.
	SpotExponent = std::log(0.9f) / divid;
}

void CLight::setupAttenuation(float farAttenuationBegin, float farAttenuationEnd)
{
	if (farAttenuationEnd <= 0.f)
	{
		// With no range left, the huge constant divides the light down to practically nothing.
		AttConstant = 1000000.f;
		AttLinear = 0.f;
		AttQuadratic = 0.f;
		return;
	}
	const float ratio = farAttenuationBegin / farAttenuationEnd;
	float k;
	if (ratio > 0.5f)
		k = 2.f;
	else if (farAttenuationBegin > 0.f)
		k = 1.f + 2.f * ratio;
	else
		k = 1.f;
	const float range = farAttenuationEnd * k;
	AttConstant = 1.f;
	AttLinear = 0.f;
	// Begin 25 and end 100 give k = 1.5 and a range of 150. At that distance the divisor is 1 +
	// 10, leaving 1/11 of the light.
	AttQuadratic = 10.f / (range * range);
}

void CLight::clearAttenuation()
{
	AttConstant = 1.f;
	AttLinear = 0.f;
	AttQuadratic = 0.f;
}

} // namespace VX3D
