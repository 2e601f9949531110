// A point light of the scene: position, colours, attenuation, and the models it lights.
#ifndef VX3D_POINT_LIGHT_H
#define VX3D_POINT_LIGHT_H

#include <list>

#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CTransform;

class CPointLight
{
public:
	typedef std::list<CTransform*> TTransformList;
	typedef TTransformList::iterator ItTransformList;

	CPointLight() = default;
	// A copy lights no model.
	CPointLight(const CPointLight& o)
	    : _Position(o._Position), _Diffuse(o._Diffuse), _AttenuationBegin(o._AttenuationBegin),
	      _AttenuationEnd(o._AttenuationEnd)
	{
	}
	CPointLight& operator=(const CPointLight& o);
	~CPointLight();

	void setPosition(const VXMISC::CVector& v) { _Position = v; }
	const VXMISC::CVector& getPosition() const { return _Position; }
	void setDiffuse(VXMISC::CRGBA c) { _Diffuse = c; }
	VXMISC::CRGBA getDiffuse() const { return _Diffuse; }
	void setupAttenuation(float attenuationBegin, float attenuationEnd);
	float getAttenuationBegin() const { return _AttenuationBegin; }
	float getAttenuationEnd() const { return _AttenuationEnd; }

	ItTransformList appendLightedModel(CTransform* model);
	void removeLightedModel(ItTransformList it);
	const TTransformList& getLightedModels() const { return _LightedModels; }

	// 1 inside the begin distance, 0 beyond the end, linear between.
	float computeLinearAttenuation(const VXMISC::CVector& pos, float dist) const;

private:
	VXMISC::CVector _Position = VXMISC::CVector::Zero;
	VXMISC::CRGBA _Diffuse = VXMISC::CRGBA(255, 255, 255, 255);
	float _AttenuationBegin = 10.f;
	float _AttenuationEnd = 30.f;
	TTransformList _LightedModels;
};

} // namespace VX3D

#endif
