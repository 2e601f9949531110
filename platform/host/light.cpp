/*
 * Stores the settings of lights and cameras in parameter blocks and reads them back at a given
 * time. The constructors declare the parameters in block 0 and then fill in defaults; the getters
 * look values up there by ID. Time-dependent getters pass the caller's validity interval on to the
 * block. EvalLightState gathers the getters' results into one LightState, leaving out the
 * projector settings, and NewLight pairs a light type with its class ID.
 */
#include "host/light.h"
#include "host/mtl.h"

GenLight::GenLight(Class_ID cid, int type) : _Cid(cid)
{
	IParamBlock2* pb = AddParamBlock(0, "parameters");
	pb->AddParam(PType, "type", TYPE_INT);
	pb->AddParam(PColor, "Color", TYPE_RGBA);
	pb->AddParam(PMultiplier, "Multiplier", TYPE_FLOAT);
	pb->AddParam(PHotspot, "hotspot", TYPE_FLOAT);
	pb->AddParam(PFalloff, "falloff", TYPE_FLOAT);
	pb->AddParam(PAttenNearStart, "attenNearStart", TYPE_FLOAT);
	pb->AddParam(PAttenNearEnd, "attenNearEnd", TYPE_FLOAT);
	pb->AddParam(PAttenFarStart, "attenFarStart", TYPE_FLOAT);
	pb->AddParam(PAttenFarEnd, "attenFarEnd", TYPE_FLOAT);
	pb->AddParam(PUseAtten, "useAtten", TYPE_BOOL);
	pb->AddParam(PAmbientOnly, "ambientOnly", TYPE_BOOL);
	pb->AddParam(PAffectDiffuse, "affectDiffuse", TYPE_BOOL);
	pb->AddParam(PAffectSpecular, "affectSpecular", TYPE_BOOL);
	pb->AddParam(PCastShadows, "castShadows", TYPE_BOOL);
	pb->AddParam(PProjector, "projector", TYPE_BOOL);
	pb->AddParam(PProjMap, "projMap", TYPE_TEXMAP);
	// The defaults come after the declarations because they address parameters by ID. The
	// attenuation distances, the projector map and the remaining switches get no explicit default
	// here.
	pb->SetValue(PType, 0, type);
	pb->SetValue(PColor, 0, Point3(1, 1, 1));
	pb->SetValue(PMultiplier, 0, 1.f);
	pb->SetValue(PHotspot, 0, 43.f);
	pb->SetValue(PFalloff, 0, 45.f);
	pb->SetValue(PAffectDiffuse, 0, 1);
	pb->SetValue(PAffectSpecular, 0, 1);
}

float GenLight::real(ParamID id, TimeValue t, Interval& valid)
{
	float v = 0;
	GetParamBlock(0)->GetValue(id, t, v, valid);
	return v;
}

int GenLight::Type()
{
	return GetParamBlock(0)->GetInt(PType);
}

Point3 GenLight::GetRGBColor(TimeValue t, Interval& valid)
{
	Point3 c;
	GetParamBlock(0)->GetValue(PColor, t, c, valid);
	return c;
}

float GenLight::GetIntensity(TimeValue t, Interval& valid)
{
	return real(PMultiplier, t, valid);
}

float GenLight::GetHotspot(TimeValue t, Interval& valid)
{
	return real(PHotspot, t, valid);
}

float GenLight::GetFallsize(TimeValue t, Interval& valid)
{
	return real(PFalloff, t, valid);
}

float GenLight::GetAtten(TimeValue t, int which, Interval& valid)
{
	// The ID is found by adding which to PAttenNearStart, so the four attenuation IDs must stay
	// consecutive and in the order of the ATTEN constants. A value outside that range reads as 0
	// and leaves valid untouched.
	if (which < ATTEN1_START || which > ATTEN_END)
		return 0;
	return real(ParamID(PAttenNearStart + which), t, valid);
}

BOOL GenLight::GetUseAtten()
{
	return GetParamBlock(0)->GetInt(PUseAtten) != 0;
}

BOOL GenLight::GetAmbientOnly()
{
	return GetParamBlock(0)->GetInt(PAmbientOnly) != 0;
}

BOOL GenLight::GetAffectDiffuse()
{
	return GetParamBlock(0)->GetInt(PAffectDiffuse) != 0;
}

BOOL GenLight::GetAffectSpecular()
{
	return GetParamBlock(0)->GetInt(PAffectSpecular) != 0;
}

int GenLight::GetShadow()
{
	return GetParamBlock(0)->GetInt(PCastShadows) != 0;
}

BOOL GenLight::GetProjector()
{
	return GetParamBlock(0)->GetInt(PProjector) != 0;
}

Texmap* GenLight::GetProjMap()
{
	return GetParamBlock(0)->GetTexmap(PProjMap);
}

int GenLight::EvalLightState(TimeValue t, Interval& valid, LightState* ls)
{
	// If FailEvalLightState is set or ls is null, 0 is returned before anything is written, so the
	// caller's LightState stays as it was.
	if (FailEvalLightState || !ls)
		return 0;
	ls->type = Type();
	ls->color = Color(GetRGBColor(t, valid));
	ls->intens = GetIntensity(t, valid);
	ls->ambientOnly = GetAmbientOnly();
	ls->affectDiffuse = GetAffectDiffuse();
	ls->affectSpecular = GetAffectSpecular();
	ls->hotsize = GetHotspot(t, valid);
	ls->fallsize = GetFallsize(t, valid);
	ls->useAtten = GetUseAtten();
	ls->attenStart = GetAtten(t, ATTEN_START, valid);
	ls->attenEnd = GetAtten(t, ATTEN_END, valid);
	ls->shadow = GetShadow();
	return 1;
}

GenLight* NewLight(int type)
{
	// Indexed by the light type itself, so the entries must keep the numeric order of the type
	// constants.
	static constexpr Class_ID classes[] = {OMNI_LIGHT_CLASS_ID, SPOT_LIGHT_CLASS_ID, DIR_LIGHT_CLASS_ID,
	                                       FSPOT_LIGHT_CLASS_ID, TDIR_LIGHT_CLASS_ID};
	const bool known = type >= OMNI_LIGHT && type <= TDIR_LIGHT;
	// An unknown type falls back to omni in both arguments, so the class ID and the stored type
	// agree.
	return new GenLight(known ? classes[type] : OMNI_LIGHT_CLASS_ID, known ? type : OMNI_LIGHT);
}

CameraObject::CameraObject(Class_ID cid) : _Cid(cid)
{
	IParamBlock2* pb = AddParamBlock(0, "parameters");
	pb->AddParam(1, "FOV", TYPE_ANGLE);
	// The angle is in radians: 0.785398 is a quarter of pi, or 45 degrees.
	pb->SetValue(1, 0, 0.785398f);
}

float CameraObject::GetFOV(TimeValue t, Interval& valid)
{
	float v = 0;
	GetParamBlock(0)->GetValue(1, t, v, valid);
	return v;
}
