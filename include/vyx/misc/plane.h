// Plane a*x + b*y + c*z + d = 0; (a, b, c) is the normal.
#ifndef VX_PLANE_H
#define VX_PLANE_H

#include "vyx/misc/types_vx.h"
#include "vyx/misc/uv.h"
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

	// Normal normalised (a null normal stays null), through the point.
	void make(const CVector& normal, const CVector& point);
	// Normal (p1 - p0) ^ (p2 - p1), through p1.
	void makeFromPoints(const CVector& p0, const CVector& p1, const CVector& p2);
	// Where the line p0-p1 meets the plane; p0 when the line is parallel to it.
	CVector intersect(const CVector& p0, const CVector& p1) const;
	// Keep the part behind the plane (value < 0), or in front of or on it (value >= 0); false
	// when nothing is kept.
	bool clipSegmentBack(CVector& p0, CVector& p1) const;
	bool clipSegmentFront(CVector& p0, CVector& p1) const;
	// Clip a convex polygon of nIn vertices, keeping the part strictly behind (or strictly in
	// front of) the plane; out has room for nIn + 1 vertices. Returns the vertex count.
	sint32 clipPolygonBack(const CVector* in, CVector* out, sint32 nIn) const;
	sint32 clipPolygonBack(const CVector* in, const CUV* inUV, CVector* out, CUV* outUV, sint32 nIn) const;
	sint32 clipPolygonFront(const CVector* in, CVector* out, sint32 nIn) const;

	CPlane operator-() const { return CPlane(-a, -b, -c, -d); }
	void invert()
	{
		a = -a;
		b = -b;
		c = -c;
		d = -d;
	}

	bool operator==(const CPlane& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
	bool operator!=(const CPlane& p) const { return !(*this == p); }
};

} // namespace VXMISC

#endif
