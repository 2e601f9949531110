// Keys of the key-framer tracks: the stored value and scheme parameters, and the terms that the
// track computes from them before it evaluates.
#ifndef VX3D_KEY_H
#define VX3D_KEY_H

#include <string>

#include "vyx/misc/angle_axis.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::CAngleAxis;
using VXMISC::CQuat;
using VXMISC::CRGBA;
using VXMISC::CVector;
using VXMISC::IStream;
using VXMISC::sint32;

// T = float, CVector, CQuat, sint32, CRGBA, std::string, bool.
template <class T> class CKey
{
public:
	typedef T TValueType;

	T Value{};
	// 1 / (time of the next key - time of this key).
	float InvDeltaTime = 0.f;

	void serial(IStream& f)
	{
		f.serialVersion(0);
		f.serial(Value);
	}
};

// The five TCB parameters and the ease terms of the segment that starts at the key.
class CKeyTCBBase
{
public:
	float Tension = 0.f;
	float Continuity = 0.f;
	float Bias = 0.f;
	// Fractions of the arriving and the leaving segment.
	float ArriveEase = 0.f;
	float LeaveEase = 0.f;

	float EaseLeave = 0.f;
	float EaseArrive = 0.f;
	// 1 / (2 - EaseLeave - EaseArrive); exactly 0.5 means no easing.
	float EaseScale = 0.5f;
	float EaseLeaveFactor = 0.f;
	float EaseArriveFactor = 0.f;

protected:
	void serialParams(IStream& f) { f.serial(Tension, Continuity, Bias, ArriveEase, LeaveEase); }
};

// T = float, CVector.
template <class T> class CKeyTCB : public CKeyTCBBase
{
public:
	typedef T TValueType;

	T Value{};
	float InvDeltaTime = 0.f;
	T InTangent{};
	T OutTangent{};

	void serial(IStream& f)
	{
		f.serialVersion(0);
		f.serial(Value);
		serialParams(f);
	}
};

// Rotation keys: each value is the step from the previous key.
template <> class CKeyTCB<CAngleAxis> : public CKeyTCBBase
{
public:
	typedef CAngleAxis TValueType;

	CAngleAxis Value;
	float InvDeltaTime = 0.f;
	// The step in the frame of the previous key's accumulated rotation.
	CAngleAxis RelativeRotation;
	CQuat AbsRotation;
	CQuat OutControl;
	CQuat InControl;

	void serial(IStream& f)
	{
		f.serialVersion(0);
		f.serial(Value);
		serialParams(f);
	}
};

// T = float, CVector. Tangents are value changes per unit time; InTangent points back in time.
template <class T> class CKeyBezier
{
public:
	typedef T TValueType;

	T Value{};
	float InvDeltaTime = 0.f;
	T InTangent{};
	T OutTangent{};
	// The value stays at this key's until the next key.
	bool Hold = false;

	void serial(IStream& f)
	{
		f.serialVersion(0);
		f.serial(Value, InTangent, OutTangent, Hold);
	}
};

template <> class CKeyBezier<CQuat>
{
public:
	typedef CQuat TValueType;

	CQuat Value;
	float InvDeltaTime = 0.f;
	CQuat SquadControl;

	void serial(IStream& f)
	{
		f.serialVersion(0);
		f.serial(Value);
	}
};

} // namespace VX3D

#endif
