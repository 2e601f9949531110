/*
 * Holds a point or spot light, works out how strongly it reaches a position and fills in driver
 * lights from it. The attenuation and cone factors are derived from the begin and end values, so
 * each path that changes those values must compute the factors again or copy them too. A light
 * also lists the models it lights; appendLightedModel() hands out an iterator, with which the
 * model is later taken off the list.
 */
#include "vyx/3d/point_light.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/light.h"
#include "vyx/3d/light_contribution.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

const float Pi = 3.14159265358979323846f;

// Scales by g / 256 and leaves alpha alone; g = 256 returns the colour unchanged.
CRGBA scaled(CRGBA c, uint32 g)
{
	return CRGBA(uint8((c.R * g) >> 8), uint8((c.G * g) >> 8), uint8((c.B * g) >> 8), c.A);
}

} // namespace

CLightContribution::CLightContribution()
{
	for (uint32 i = 0; i < VX3D_MAX_LIGHT_CONTRIBUTION; ++i)
	{
		PointLight[i] = nullptr;
		Factor[i] = 0;
		AttFactor[i] = 0;
	}
}

const CPointLight& CPointLight::defaults()
{
	// Built with the TType constructor because CPointLight() itself calls defaults() and would
	// enter this initialisation again.
	static const CPointLight light(PointLight);
	return light;
}

CPointLight::CPointLight(TType)
{
	_SpotAngleBegin = Pi / 4;
	_SpotAngleEnd = Pi / 2;
	computeAttenuationFactors();
	computeSpotAttenuationFactors();
}

CPointLight::CPointLight()
{
	copyValues(defaults());
}

CPointLight::CPointLight(const CPointLight& o)
{
	copyValues(o);
}

CPointLight& CPointLight::operator=(const CPointLight& o)
{
	if (this != &o)
		copyValues(o);
	return *this;
}

CPointLight::~CPointLight()
{
	resetLightedModels();
}

// The list of lighted models is left out on purpose: its iterators belong to one light, so a copy
// starts with no models and an assigned light keeps its own.
void CPointLight::copyValues(const CPointLight& o)
{
	_Type = o._Type;
	_Position = o._Position;
	_Ambient = o._Ambient;
	_Diffuse = o._Diffuse;
	_Specular = o._Specular;
	_AttenuationBegin = o._AttenuationBegin;
	_AttenuationEnd = o._AttenuationEnd;
	_OODeltaAttenuation = o._OODeltaAttenuation;
	_ConstantAttenuation = o._ConstantAttenuation;
	_LinearAttenuation = o._LinearAttenuation;
	_QuadraticAttenuation = o._QuadraticAttenuation;
	_SpotDirection = o._SpotDirection;
	_SpotAngleBegin = o._SpotAngleBegin;
	_SpotAngleEnd = o._SpotAngleEnd;
	_CosSpotAngleEnd = o._CosSpotAngleEnd;
	_OOCosSpotAngleDelta = o._OOCosSpotAngleDelta;
	_SpotExponent = o._SpotExponent;
	_AddAmbientWithSun = o._AddAmbientWithSun;
}

void CPointLight::computeAttenuationFactors()
{
	const float delta = _AttenuationEnd - _AttenuationBegin;
	// With begin equal to end the 0 is never used, as no distance falls between them. Both at 0
	// means no falloff at all.
	_OODeltaAttenuation = delta > 0.f ? 1.f / delta : 0.f;
	if (_AttenuationBegin == 0.f && _AttenuationEnd == 0.f)
	{
		_ConstantAttenuation = 1.f;
		_LinearAttenuation = 0.f;
		_QuadraticAttenuation = 0.f;
		return;
	}
	CLight l;
	l.setupAttenuation(_AttenuationBegin, _AttenuationEnd);
	_ConstantAttenuation = l.AttConstant;
	_LinearAttenuation = l.AttLinear;
	_QuadraticAttenuation = l.AttQuadratic;
}

void CPointLight::computeSpotAttenuationFactors()
{
	const float cosBegin = std::cos(_SpotAngleBegin);
	_CosSpotAngleEnd = std::cos(_SpotAngleEnd);
	const float delta = cosBegin - _CosSpotAngleEnd;
	// A cone without a soft edge gets a huge slope, which the later clamp turns into a hard step.
	_OOCosSpotAngleDelta = delta > 0.f ? 1.f / delta : 1e10f;
	float divid = std::log((cosBegin + _CosSpotAngleEnd) / 2.f);
	if (divid == 0.f)
		divid = 0.0001f;
	// Chosen so that the mean of the two cosines, raised to the exponent, gives one half. For the
	// default angles the mean is about 0.354 and the exponent log(0.5) / log(0.354), about 0.667.
	_SpotExponent = std::log(0.5f) / divid;
}

void CPointLight::setupAttenuation(float attenuationBegin, float attenuationEnd)
{
	_AttenuationBegin = std::max(0.f, attenuationBegin);
	// Begin wins over a smaller end: (30, 10) becomes 30 and 30, full light up to 30 and none from
	// there on.
	_AttenuationEnd = std::max(_AttenuationBegin, attenuationEnd);
	computeAttenuationFactors();
}

void CPointLight::setupSpotAngle(float spotAngleBegin, float spotAngleEnd)
{
	_SpotAngleBegin = std::clamp(spotAngleBegin, 0.f, Pi);
	_SpotAngleEnd = std::min(std::max(spotAngleEnd, _SpotAngleBegin), Pi);
	computeSpotAttenuationFactors();
}

void CPointLight::setupSpotDirection(const CVector& dir)
{
	// Unit length is needed because computeLinearAttenuation() uses the dot product with this
	// vector as a cosine.
	_SpotDirection = dir.normed();
}

void CPointLight::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(2);
	if (ver >= 2)
		f.serial(_AddAmbientWithSun);
	else if (f.isReading())
		_AddAmbientWithSun = false;
	if (ver >= 1)
	{
		sint32 type = _Type;
		f.serial(type);
		_Type = TType(type);
		f.serial(_SpotDirection);
		f.serial(_SpotAngleBegin, _SpotAngleEnd);
	}
	else if (f.isReading())
	{
		_Type = PointLight;
		_SpotDirection = CVector(0, 1, 0);
		_SpotAngleBegin = Pi / 4;
		_SpotAngleEnd = Pi / 2;
	}
	f.serial(_Position);
	f.serial(_Ambient, _Diffuse, _Specular);
	f.serial(_AttenuationBegin, _AttenuationEnd);
	// The derived factors are not in the stream, so they are rebuilt once the angles and distances
	// have been read.
	if (f.isReading())
	{
		computeAttenuationFactors();
		computeSpotAttenuationFactors();
	}
}

float CPointLight::computeLinearAttenuation(const CVector& curPos) const
{
	return computeLinearAttenuation(curPos, (curPos - _Position).norm());
}

float CPointLight::computeLinearAttenuation(const CVector& curPos, float curPosDist, float modelRadius) const
{
	float gAtt = 1.f;
	if (_AttenuationEnd != 0.f)
	{
		// Distance is taken to the near side of the model's sphere. With begin 10, end 20, a
		// distance of 18 and a radius of 3, x is 15 and the factor 0.5.
		const float x = curPosDist - modelRadius;
		if (x < _AttenuationBegin)
			gAtt = 1.f;
		else if (x < _AttenuationEnd)
			gAtt = (_AttenuationEnd - x) * _OODeltaAttenuation;
		else
			gAtt = 0.f;
	}
	if (_Type == SpotLight)
	{
		float spotAtt;
		// The light sits inside the sphere, so part of the model is lit whatever the direction.
		if (modelRadius > 0.f && curPosDist < modelRadius)
			spotAtt = 1.f;
		else
		{
			float cosine = curPosDist > 0.f ? ((curPos - _Position) * _SpotDirection) / curPosDist : 1.f;
			if (modelRadius > 0.f)
			{
				// The model's extent seen from the light narrows the angle to the axis.
				const float angle = std::acos(std::clamp(cosine, -1.f, 1.f));
				// At distance 10 a radius of 5 spans asin(0.5) = 30 degrees, so a centre 80
				// degrees off the axis counts as 50. The distance is not 0 here, since it is at
				// least the positive radius.
				const float halfSize = std::asin(std::min(1.f, modelRadius / curPosDist));
				cosine = angle <= halfSize ? 1.f : std::cos(angle - halfSize);
			}
			// The test for 1 keeps the axis lit when both angles are 0, where the difference to
			// the end cosine would be 0.
			spotAtt = cosine >= 1.f ? 1.f : (cosine - _CosSpotAngleEnd) * _OOCosSpotAngleDelta;
		}
		gAtt *= std::clamp(spotAtt, 0.f, 1.f);
	}
	return gAtt;
}

void CPointLight::setupDriverLight(CLight& light, uint8 factor) const
{
	// Maps 0..255 onto 0..256 so that a full factor loses nothing in the shift: 255 gives 256, 128
	// gives 129 and 127 stays 127.
	const uint32 g = uint32(factor) + (factor >> 7);
	const CRGBA amb = scaled(_Ambient, g), diff = scaled(_Diffuse, g), spec = scaled(_Specular, g);
	if (_Type == SpotLight)
		light.setupSpotLight(amb, diff, spec, _Position, _SpotDirection, _SpotExponent, Pi / 2, _ConstantAttenuation,
		                     _LinearAttenuation, _QuadraticAttenuation);
	else
		light.setupPointLight(amb, diff, spec, _Position, CVector::Zero, _ConstantAttenuation, _LinearAttenuation,
		                      _QuadraticAttenuation);
}

// Spot lights are set up as point lights too, with constant attenuation 1. Neither distance nor
// cone dims the result, only the factor does.
void CPointLight::setupDriverLightUserAttenuation(CLight& light, uint8 factor) const
{
	const uint32 g = uint32(factor) + (factor >> 7);
	light.setupPointLight(scaled(_Ambient, g), scaled(_Diffuse, g), scaled(_Specular, g), _Position, CVector::Zero, 1.f,
	                      0.f, 0.f);
}

CPointLight::ItTransformList CPointLight::appendLightedModel(CTransform* model)
{
	return _LightedModels.insert(_LightedModels.begin(), model);
}

void CPointLight::removeLightedModel(ItTransformList it)
{
	_LightedModels.erase(it);
}

void CPointLight::resetLightedModels()
{
	// The front is read again each round because resetLighting() may change this list, which would
	// upset a plain iteration.
	while (!_LightedModels.empty())
	{
		CTransform* model = _LightedModels.front();
		model->resetLighting();
		// A model whose lighting was already reset stays listed: take it out here, or the
		// loop would never end.
		if (!_LightedModels.empty() && _LightedModels.front() == model)
			_LightedModels.pop_front();
	}
}

} // namespace VX3D
