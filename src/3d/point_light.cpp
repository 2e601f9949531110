/*
 * Keeps a point light's position, colour and fade range together with the list of models it
 * lights, and turns a distance into a brightness factor from 0 to 1.
 */
#include "vyx/3d/point_light.h"

#include <algorithm>

#include "vyx/3d/light_contribution.h"

namespace VX3D
{

CLightContribution::CLightContribution()
{
	for (VXMISC::uint32 i = 0; i < VX3D_MAX_LIGHT_CONTRIBUTION; ++i)
	{
		PointLight[i] = nullptr;
		Factor[i] = 0;
		AttFactor[i] = 0;
	}
}

CPointLight& CPointLight::operator=(const CPointLight& o)
{
	_Position = o._Position;
	_Diffuse = o._Diffuse;
	_AttenuationBegin = o._AttenuationBegin;
	_AttenuationEnd = o._AttenuationEnd;
	return *this;
}

CPointLight::~CPointLight() {}

void CPointLight::setupAttenuation(float attenuationBegin, float attenuationEnd)
{
	_AttenuationBegin = std::max(0.f, attenuationBegin);
	_AttenuationEnd = std::max(_AttenuationBegin, attenuationEnd);
}

CPointLight::ItTransformList CPointLight::appendLightedModel(CTransform* model)
{
	return _LightedModels.insert(_LightedModels.end(), model);
}

void CPointLight::removeLightedModel(ItTransformList it)
{
	_LightedModels.erase(it);
}

float CPointLight::computeLinearAttenuation(const VXMISC::CVector&, float dist) const
{
	// Begin 10 and end 30 give 15 / 20 = 0.75 at distance 15. With begin equal to end, a numeric
	// distance meets one of these two tests, so the division is not reached with a zero range.
	if (dist <= _AttenuationBegin)
		return 1.f;
	if (dist >= _AttenuationEnd)
		return 0.f;
	return (_AttenuationEnd - dist) / (_AttenuationEnd - _AttenuationBegin);
}

} // namespace VX3D
