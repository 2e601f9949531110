// Triangle of three points.
#ifndef VX_TRIANGLE_H
#define VX_TRIANGLE_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{

class CTriangle
{
public:
	CVector V0, V1, V2;

	CTriangle() = default;
	CTriangle(const CVector& a, const CVector& b, const CVector& c) : V0(a), V1(b), V2(c) {}

	void applyMatrix(const CMatrix& m, CTriangle& out) const;
	// The segment p0-p1 against the triangle, whose plane the caller gives; hit is written once
	// the segment reaches the plane (small tolerances).
	bool intersect(const CVector& p0, const CVector& p1, CVector& hit, const CPlane& plane) const;
	// Gradient, in the triangle's plane, of a value given at the three corners.
	void computeGradient(float v0, float v1, float v2, CVector& grad) const;
};

} // namespace VXMISC

#endif
