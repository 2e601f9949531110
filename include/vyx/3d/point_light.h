// A point or spot light of the scene: colours, attenuation, spot cone, the models it lights now,
// and its driver-light form.
#ifndef VX3D_POINT_LIGHT_H
#define VX3D_POINT_LIGHT_H

#include <list>

#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CTransform;
class CLight;

class CPointLight
{
public:
	// Other values are kept and stored, and light as a point.
	enum TType : VXMISC::sint32
	{
		PointLight = 0,
		SpotLight = 1,
		AmbientLight = 2
	};

	typedef std::list<CTransform*> TTransformList;
	typedef TTransformList::iterator ItTransformList;

	CPointLight();
	// A copy lights no model.
	CPointLight(const CPointLight& o);
	CPointLight& operator=(const CPointLight& o);
	// Resets the models it lights first.
	~CPointLight();

	void setType(TType type) { _Type = type; }
	TType getType() const { return _Type; }
	void setPosition(const VXMISC::CVector& v) { _Position = v; }
	const VXMISC::CVector& getPosition() const { return _Position; }
	void setAmbient(VXMISC::CRGBA c) { _Ambient = c; }
	VXMISC::CRGBA getAmbient() const { return _Ambient; }
	void setDiffuse(VXMISC::CRGBA c) { _Diffuse = c; }
	VXMISC::CRGBA getDiffuse() const { return _Diffuse; }
	void setSpecular(VXMISC::CRGBA c) { _Specular = c; }
	VXMISC::CRGBA getSpecular() const { return _Specular; }
	void setColor(VXMISC::CRGBA c)
	{
		_Diffuse = c;
		_Specular = c;
	}
	void setAddAmbientWithSun(bool state) { _AddAmbientWithSun = state; }
	bool getAddAmbientWithSun() const { return _AddAmbientWithSun; }

	// begin = max(begin, 0), end = max(end, begin).
	void setupAttenuation(float attenuationBegin, float attenuationEnd);
	float getAttenuationBegin() const { return _AttenuationBegin; }
	float getAttenuationEnd() const { return _AttenuationEnd; }
	float getConstantAttenuation() const { return _ConstantAttenuation; }
	float getLinearAttenuation() const { return _LinearAttenuation; }
	float getQuadraticAttenuation() const { return _QuadraticAttenuation; }
	// Radians: begin clamped to [0, pi], end to [begin, pi].
	void setupSpotAngle(float spotAngleBegin, float spotAngleEnd);
	float getSpotAngleBegin() const { return _SpotAngleBegin; }
	float getSpotAngleEnd() const { return _SpotAngleEnd; }
	float getSpotExponent() const { return _SpotExponent; }
	// Stored normalised.
	void setupSpotDirection(const VXMISC::CVector& dir);
	const VXMISC::CVector& getSpotDirection() const { return _SpotDirection; }

	// Version 2: reads versions 0 and 1 with their defaults.
	void serial(VXMISC::IStream& f);

	// Distance (and spot) attenuation in [0, 1] at a model of that radius.
	float computeLinearAttenuation(const VXMISC::CVector& curPos) const;
	float computeLinearAttenuation(const VXMISC::CVector& curPos, float curPosDist, float modelRadius = 0.f) const;

	// The driver light scaled by the factor, with the light's attenuation or none.
	void setupDriverLight(CLight& light, VXMISC::uint8 factor) const;
	void setupDriverLightUserAttenuation(CLight& light, VXMISC::uint8 factor) const;

	// At the front; the position stays valid until removed.
	ItTransformList appendLightedModel(CTransform* model);
	void removeLightedModel(ItTransformList it);
	const TTransformList& getLightedModels() const { return _LightedModels; }
	// Each lighted model resets its lighting, which takes it out of the list.
	void resetLightedModels();

	// The memory purge of the public driver: nothing is kept to purge.
	static void purge() {}

private:
	// The defaults with their derived values computed, once for all constructions.
	explicit CPointLight(TType);
	static const CPointLight& defaults();
	void computeAttenuationFactors();
	void computeSpotAttenuationFactors();
	void copyValues(const CPointLight& o);

	TType _Type = PointLight;
	VXMISC::CVector _Position = VXMISC::CVector::Zero;
	VXMISC::CRGBA _Ambient = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CRGBA _Diffuse = VXMISC::CRGBA(255, 255, 255, 255);
	VXMISC::CRGBA _Specular = VXMISC::CRGBA(255, 255, 255, 255);
	float _AttenuationBegin = 10.f;
	float _AttenuationEnd = 30.f;
	float _OODeltaAttenuation = 0.f;
	float _ConstantAttenuation = 1.f;
	float _LinearAttenuation = 0.f;
	float _QuadraticAttenuation = 0.f;
	VXMISC::CVector _SpotDirection = VXMISC::CVector(0, 1, 0);
	float _SpotAngleBegin = 0.f;
	float _SpotAngleEnd = 0.f;
	float _CosSpotAngleEnd = 0.f;
	float _OOCosSpotAngleDelta = 0.f;
	float _SpotExponent = 0.f;
	bool _AddAmbientWithSun = false;
	TTransformList _LightedModels;
};

// A light near a model and how much it counts there: the working record of the lights' choice.
struct CPointLightInfluence
{
	CPointLight* PointLight = nullptr;
	float Influence = 0.f;
	float BackupInfluence = 0.f;
	float DistanceToModel = 0.f;
	// Greatest influence first.
	bool operator<(const CPointLightInfluence& o) const { return Influence > o.Influence; }
};

} // namespace VX3D

#endif
