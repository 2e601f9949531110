// Triangle: transform, segment intersection, gradient.
#include "vyx/misc/triangle.h"

namespace VXMISC
{

void CTriangle::applyMatrix(const CMatrix& m, CTriangle& out) const
{
	out.V0 = m.mulPoint(V0);
	out.V1 = m.mulPoint(V1);
	out.V2 = m.mulPoint(V2);
}

// Finds where the segment meets the plane, then tests that point against the three edges. hit is
// already written when the edge test fails, so use it only on true.
bool CTriangle::intersect(const CVector& p0, const CVector& p1, CVector& hit, const CPlane& plane) const
{
	const CVector n(plane.a, plane.b, plane.c);
	const float e = n * p1 - n * p0;
	if (e == 0.f)
		return false;
	// t is the weight of p0, not of p1: with p0 at 3 above the plane and p1 at 1 below, e is -4, t
	// is -1 / -4 = 0.25 and hit is a quarter of p0.
	const float t = (n * p1 + plane.d) / e;
	if (t < -0.0001f || t > 1.0001f)
		return false;
	hit = p0 * t + p1 * (1.f - t);
	const float e0 = ((V1 - V0) ^ n) * (hit - V0);
	const float e1 = ((V2 - V1) ^ n) * (hit - V1);
	const float e2 = ((V0 - V2) ^ n) * (hit - V2);
	// All three values on one side is enough, whichever side it is, so both windings of the
	// corners pass.
	if (e0 < 0.0001f && e1 < 0.0001f && e2 < 0.0001f)
		return true;
	return e0 > -0.0001f && e1 > -0.0001f && e2 > -0.0001f;
}

void CTriangle::computeGradient(float a, float b, float c, CVector& grad) const
{
	CVector e1 = V1 - V0, e2 = V2 - V0;
	CVector n = e1 ^ e2;
	n.normalize();
	e1.normalize();
	const CVector f = n ^ e1;
	const float x0 = 0.f, y0 = 0.f;
	const float x1 = (V1 - V0) * e1, y1 = (V1 - V0) * f;
	const float x2 = (V2 - V0) * e1, y2 = (V2 - V0) * f;
	const float w = (x1 - x2) * (y0 - y2) - (x0 - x2) * (y1 - y2);
	// A zero w would divide by zero, so the factor falls back to 1.
	const float factor = (w == 0.f) ? 1.f : 1.f / w;
	const float gf = ((x1 - x2) * (a - c) - (x0 - x2) * (b - c)) * factor;
	const float ge = ((y0 - y2) * (b - c) - (y1 - y2) * (a - c)) * factor;
	grad = f * gf + e1 * ge;
}

} // namespace VXMISC
