// Plane a*x + b*y + c*z + d = 0; (a, b, c) is the normal.
#ifndef VX_PLANE_H
#define VX_PLANE_H

#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{

class CPlane
{
public:
	float a = 0.f, b = 0.f, c = 0.f, d = 0.f;

	constexpr CPlane() = default;
	constexpr CPlane(float ia, float ib, float ic, float id) : a(ia), b(ib), c(ic), d(id) {}

	// Signed distance when the normal has unit length; positive in front.
	float operator*(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }

	bool operator==(const CPlane& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
	bool operator!=(const CPlane& p) const { return !(*this == p); }
};

} // namespace VXMISC

#endif
