// Host stand-in: lights and cameras. Their settings live in a parameter block (id 0), so that
// controllers animate them and the scene file keeps them as it keeps any block.
#ifndef VX_HOST_LIGHT_H
#define VX_HOST_LIGHT_H

#include <vector>

#include "host/object.h"

class INode;
class Texmap;

// Light types as the light state gives them.
constexpr int OMNI_LIGHT = 0, TSPOT_LIGHT = 1, DIR_LIGHT = 2, FSPOT_LIGHT = 3, TDIR_LIGHT = 4;
// GetAtten's which.
constexpr int ATTEN1_START = 0, ATTEN1_END = 1, ATTEN_START = 2, ATTEN_END = 3;

struct LightState
{
	int type = OMNI_LIGHT;
	Color color;
	float intens = 1;
	BOOL ambientOnly = FALSE, affectDiffuse = TRUE, affectSpecular = TRUE;
	float hotsize = 0, fallsize = 0; // full cones, degrees
	BOOL useAtten = FALSE;
	float attenStart = 0, attenEnd = 0; // the far ones
	BOOL shadow = FALSE;
};

class VXHOST_API LightObject : public Object
{
public:
	SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
	// 1 with the state filled, else 0.
	virtual int EvalLightState(TimeValue t, Interval& valid, LightState* ls) = 0;
};

// A light's include or exclude list of nodes (not owned; a slot may be null).
constexpr DWORD_t NT_INCLUDE = 1;
class VXHOST_API ExclList
{
public:
	int Count() const { return int(_Nodes.size()); }
	INode* operator[](int i) const { return i >= 0 && i < Count() ? _Nodes[size_t(i)] : nullptr; }
	void Append(INode* n) { _Nodes.push_back(n); }
	void Set(int i, INode* n)
	{
		if (i >= 0 && i < Count())
			_Nodes[size_t(i)] = n;
	}
	void SetFlag(DWORD_t f, bool on = true) { _Flags = on ? _Flags | f : _Flags & ~f; }
	BOOL TestFlag(DWORD_t f) const { return (_Flags & f) != 0; }
	DWORD_t Flags() const { return _Flags; }

private:
	std::vector<INode*> _Nodes;
	DWORD_t _Flags = 0;
};

// The general light: parameters "type", "Color", "Multiplier", "hotspot", "falloff",
// "attenNearStart", "attenNearEnd", "attenFarStart", "attenFarEnd", "useAtten", "ambientOnly",
// "affectDiffuse", "affectSpecular", "castShadows", "projector", "projMap".
class VXHOST_API GenLight : public LightObject
{
public:
	explicit GenLight(Class_ID cid, int type = OMNI_LIGHT);
	Class_ID ClassID() override { return _Cid; }
	void GetClassName(MSTR& s) override { s = "Light"; }
	int EvalLightState(TimeValue t, Interval& valid, LightState* ls) override;
	bool FailEvalLightState = false; // a test knob: evaluation fails

	int Type();
	Point3 GetRGBColor(TimeValue t, Interval& valid);
	float GetIntensity(TimeValue t, Interval& valid);
	float GetHotspot(TimeValue t, Interval& valid);
	float GetFallsize(TimeValue t, Interval& valid);
	float GetAtten(TimeValue t, int which, Interval& valid);
	BOOL GetUseAtten();
	BOOL GetAmbientOnly();
	BOOL GetAffectDiffuse();
	BOOL GetAffectSpecular();
	int GetShadow();
	BOOL GetProjector();
	Texmap* GetProjMap();
	ExclList& GetExclusionList() { return _Excl; }

	enum EParam : ParamID
	{
		PType = 1,
		PColor,
		PMultiplier,
		PHotspot,
		PFalloff,
		PAttenNearStart,
		PAttenNearEnd,
		PAttenFarStart,
		PAttenFarEnd,
		PUseAtten,
		PAmbientOnly,
		PAffectDiffuse,
		PAffectSpecular,
		PCastShadows,
		PProjector,
		PProjMap
	};

private:
	float real(ParamID id, TimeValue t, Interval& valid);
	Class_ID _Cid;
	ExclList _Excl;
};

// The host's light classes, one a light type, and a new light of the class of a type.
constexpr Class_ID OMNI_LIGHT_CLASS_ID(0x1011, 0), SPOT_LIGHT_CLASS_ID(0x1012, 0), DIR_LIGHT_CLASS_ID(0x1013, 0),
    FSPOT_LIGHT_CLASS_ID(0x1014, 0), TDIR_LIGHT_CLASS_ID(0x1015, 0);
VXHOST_API GenLight* NewLight(int type);

constexpr Class_ID TARGET_CAMERA_CLASS_ID(0x1002, 0);

// A camera of any class: parameter "FOV" (radians). Only a target camera's class converts to
// the target camera.
class VXHOST_API CameraObject : public Object
{
public:
	explicit CameraObject(Class_ID cid = TARGET_CAMERA_CLASS_ID);
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = "Camera"; }
	float GetFOV(TimeValue t, Interval& valid);

private:
	Class_ID _Cid;
};

#endif
