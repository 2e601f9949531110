// Animated values: one value of one kind that the channel mixer blends and copies, and the set
// of one value per kind into which tracks evaluate.
#ifndef VX3D_ANIMATED_VALUE_H
#define VX3D_ANIMATED_VALUE_H

#include <string>

#include "vyx/misc/quat.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::CQuat;
using VXMISC::CRGBA;
using VXMISC::CVector;
using VXMISC::sint32;
using VXMISC::uint32;

class IAnimatedValue
{
public:
	virtual ~IAnimatedValue() {}
	// factor weighs this value, 1 - factor the other one. other is of the receiver's own class.
	virtual void blend(const IAnimatedValue& other, float factor) = 0;
	virtual void affect(const IAnimatedValue& other) = 0;
};

// T = float, sint32, CVector, CQuat, CRGBA.
template <class T> class CAnimatedValueBlendable : public IAnimatedValue
{
public:
	T Value{};

	void blend(const IAnimatedValue& other, float factor) override;
	void affect(const IAnimatedValue& other) override
	{
		Value = static_cast<const CAnimatedValueBlendable<T>&>(other).Value;
	}
};

// T = bool, std::string: below one half the other value wins.
template <class T> class CAnimatedValueNotBlendable : public IAnimatedValue
{
public:
	T Value{};

	void blend(const IAnimatedValue& other, float factor) override
	{
		if (factor < 0.5f)
			Value = static_cast<const CAnimatedValueNotBlendable<T>&>(other).Value;
	}
	void affect(const IAnimatedValue& other) override
	{
		Value = static_cast<const CAnimatedValueNotBlendable<T>&>(other).Value;
	}
};

template <> void CAnimatedValueBlendable<float>::blend(const IAnimatedValue& other, float factor);
template <> void CAnimatedValueBlendable<sint32>::blend(const IAnimatedValue& other, float factor);
template <> void CAnimatedValueBlendable<CVector>::blend(const IAnimatedValue& other, float factor);
template <> void CAnimatedValueBlendable<CQuat>::blend(const IAnimatedValue& other, float factor);
template <> void CAnimatedValueBlendable<CRGBA>::blend(const IAnimatedValue& other, float factor);

typedef CAnimatedValueNotBlendable<bool> CAnimatedValueBool;
typedef CAnimatedValueBlendable<sint32> CAnimatedValueInt;
typedef CAnimatedValueBlendable<float> CAnimatedValueFloat;
typedef CAnimatedValueBlendable<CVector> CAnimatedValueVector;
typedef CAnimatedValueNotBlendable<std::string> CAnimatedValueString;
typedef CAnimatedValueBlendable<CQuat> CAnimatedValueQuat;
typedef CAnimatedValueBlendable<CRGBA> CAnimatedValueRGBA;

// The destination of track evaluation: one value of each kind. A track writes the member of its
// kind and returns it; the result is good until the next evaluation into the same set.
class CAnimatedValueSet
{
public:
	CAnimatedValueBool ValueBool;
	CAnimatedValueInt ValueInt;
	CAnimatedValueFloat ValueFloat;
	CAnimatedValueVector ValueVector;
	CAnimatedValueString ValueString;
	CAnimatedValueQuat ValueQuat;
	CAnimatedValueRGBA ValueRGBA;
};

// Float to integer, truncated toward zero; saturated to the sint32 range and 0 for NaN, so that
// values from damaged files convert safely.
sint32 truncateToSint32(float v);

} // namespace VX3D

#endif
