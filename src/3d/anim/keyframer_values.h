// Helpers of the key-framer schemes: the segment parameter and the conversion of interpolated
// values to the kind a track writes.
#ifndef VX3D_KEYFRAMER_VALUES_H
#define VX3D_KEYFRAMER_VALUES_H

#include <cmath>

#include "vyx/3d/animated_value.h"

namespace VX3D
{
namespace KeyFramer
{

// Clamped to 0..1; NaN (a damaged key time) gives 0.
inline float clampUnit(float t)
{
	if (!(t > 0.f))
		return 0.f;
	return t > 1.f ? 1.f : t;
}

// The animated value class a track of value kind T writes.
template <class T> struct TValueOf
{
	typedef CAnimatedValueBlendable<T> Type;
};
template <> struct TValueOf<bool>
{
	typedef CAnimatedValueNotBlendable<bool> Type;
};
template <> struct TValueOf<std::string>
{
	typedef CAnimatedValueNotBlendable<std::string> Type;
};

template <class T> T& valueOf(IAnimatedValue& result)
{
	return static_cast<typename TValueOf<T>::Type&>(result).Value;
}

// An interpolated key value as the track's kind: integers to the nearest, colours from channels
// in 0..1 (opaque).
inline void convert(float v, float& out)
{
	out = v;
}
inline void convert(const CVector& v, CVector& out)
{
	out = v;
}
inline void convert(float v, sint32& out)
{
	out = truncateToSint32(std::floor(v + 0.5f));
}
inline VXMISC::uint8 colourChannel(float c)
{
	float v = c * 255.f;
	if (!(v > 0.f))
		return 0;
	return v >= 255.f ? 255 : VXMISC::uint8(v);
}
inline void convert(const CVector& v, CRGBA& out)
{
	out.set(colourChannel(v.x), colourChannel(v.y), colourChannel(v.z), 255);
}

} // namespace KeyFramer
} // namespace VX3D

#endif
