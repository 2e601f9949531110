/*
 * Gives typed access to a track's value at a time: each interpolate overload evaluates the track
 * and copies the value out if it has the requested kind. They share one value set and one timer,
 * so calls must not overlap between threads.
 */
#include "vyx/3d/track.h"

#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

namespace
{

// One timer for the seven interpolations.
VXMISC::CHTimer InterpolateTimer("VX3D_UTrack_interpolate");

// The value set the interpolations evaluate into, shared by every track.
CAnimatedValueSet InterpolateValues;

template <class TValue, class T> bool interpolateAs(ITrack& track, const float& time, T& res)
{
	VXMISC::CHTimerScope scope(&InterpolateTimer);
	// The cast tests the kind at run time: asking a float track for a CVector returns false and
	// leaves res as it was.
	const TValue* value = dynamic_cast<const TValue*>(&track.eval(time, InterpolateValues));
	if (!value)
		return false;
	// Copied out, since the next call may overwrite the shared set.
	res = value->Value;
	return true;
}

} // namespace

bool ITrack::interpolate(const float& time, bool& res)
{
	return interpolateAs<CAnimatedValueBool>(*this, time, res);
}

bool ITrack::interpolate(const float& time, std::string& res)
{
	return interpolateAs<CAnimatedValueString>(*this, time, res);
}

bool ITrack::interpolate(const float& time, CQuat& res)
{
	return interpolateAs<CAnimatedValueQuat>(*this, time, res);
}

bool ITrack::interpolate(const float& time, CVector& res)
{
	return interpolateAs<CAnimatedValueVector>(*this, time, res);
}

bool ITrack::interpolate(const float& time, CRGBA& res)
{
	return interpolateAs<CAnimatedValueRGBA>(*this, time, res);
}

bool ITrack::interpolate(const float& time, sint32& res)
{
	return interpolateAs<CAnimatedValueInt>(*this, time, res);
}

bool ITrack::interpolate(const float& time, float& res)
{
	return interpolateAs<CAnimatedValueFloat>(*this, time, res);
}

} // namespace VX3D
