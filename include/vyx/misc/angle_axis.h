// A rotation as an axis and an angle in radians about it.
#ifndef VX_ANGLE_AXIS_H
#define VX_ANGLE_AXIS_H

#include "vyx/misc/vector.h"

namespace VXMISC
{

class IStream;

class CAngleAxis
{
public:
	CVector Axis;
	float Angle = 0.f;

	constexpr CAngleAxis() = default;
	constexpr CAngleAxis(const CVector& axis, float angle) : Axis(axis), Angle(angle) {}

	bool operator==(const CAngleAxis& o) const { return Axis == o.Axis && Angle == o.Angle; }
	bool operator!=(const CAngleAxis& o) const { return !(*this == o); }

	// The axis (three floats), then the angle.
	void serial(IStream& f);
};

} // namespace VXMISC

#endif
