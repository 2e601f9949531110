/*
 * Blends animated values of each type in place. The factor is the weight of the value held: 1
 * keeps it, 0 takes the other. The argument is cast without a check, so both sides must have the
 * same type.
 */
#include "vyx/3d/animated_value.h"

#include <cmath>

namespace VX3D
{

sint32 truncateToSint32(float v)
{
	// NaN must go first: it fails both range tests below and would reach the cast, which is
	// undefined for it.
	if (!(v == v))
		return 0;
	// 2^31 is exact in float; everything below it converts without overflow.
	if (v >= 2147483648.f)
		return 0x7fffffff;
	if (v <= -2147483648.f)
		return sint32(-0x7fffffff - 1);
	return sint32(v);
}

template <> void CAnimatedValueBlendable<float>::blend(const IAnimatedValue& other, float factor)
{
	const float o = static_cast<const CAnimatedValueBlendable<float>&>(other).Value;
	// Value 10, other 20 and factor 0.25 give 2.5 + 15 = 17.5.
	Value = Value * factor + (1.f - factor) * o;
}

template <> void CAnimatedValueBlendable<sint32>::blend(const IAnimatedValue& other, float factor)
{
	const sint32 o = static_cast<const CAnimatedValueBlendable<sint32>&>(other).Value;
	// The blend is cut toward zero, not rounded: 1 and 2 at factor 0.5 give 1.
	Value = truncateToSint32(float(Value) * factor + float(o) * (1.f - factor));
}

template <> void CAnimatedValueBlendable<CVector>::blend(const IAnimatedValue& other, float factor)
{
	const CVector& o = static_cast<const CAnimatedValueBlendable<CVector>&>(other).Value;
	Value = Value * factor + o * (1.f - factor);
}

template <> void CAnimatedValueBlendable<CQuat>::blend(const IAnimatedValue& other, float factor)
{
	const CQuat& o = static_cast<const CAnimatedValueBlendable<CQuat>&>(other).Value;
	// slerp runs from this value to the other, hence the inverted factor.
	Value = CQuat::slerp(Value, o, 1.f - factor);
}

template <> void CAnimatedValueBlendable<CRGBA>::blend(const IAnimatedValue& other, float factor)
{
	const CRGBA& o = static_cast<const CAnimatedValueBlendable<CRGBA>&>(other).Value;
	// The weight of this colour in 256ths; kept within 0..256 so that no channel overflows.
	sint32 n = truncateToSint32(factor * 256.f);
	n = n < 0 ? 0 : n > 256 ? 256 : n;
	Value.blend(o, Value, uint32(n));
}

// The blend bodies live only in this file, so the types are instantiated here for other files to
// link against.
template class CAnimatedValueBlendable<float>;
template class CAnimatedValueBlendable<sint32>;
template class CAnimatedValueBlendable<CVector>;
template class CAnimatedValueBlendable<CQuat>;
template class CAnimatedValueBlendable<CRGBA>;
template class CAnimatedValueNotBlendable<bool>;
template class CAnimatedValueNotBlendable<std::string>;

} // namespace VX3D
