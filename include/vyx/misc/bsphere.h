// Bounding sphere.
#ifndef VX_BSPHERE_H
#define VX_BSPHERE_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{

// Culls and bounds with a centre and radius; point inclusion compares squared lengths, so it needs
// no root but loses a negative radius's sign.
class CBSphere
{
public:
	CVector Center;
	float Radius = 0.f;

	CBSphere() = default;
	CBSphere(const CVector& center, float radius) : Center(center), Radius(radius) {}

	// With radius 2, a plane value of -2 passes and -2.5 fails; NaN passes, the comparison being
	// negated.
	bool clipFront(const CPlane& p) const { return !(p * Center < -Radius); }
	bool clipBack(const CPlane& p) const { return !(p * Center > Radius); }
	// Bounds inclusive.
	bool include(const CVector& p) const { return (p - Center).sqrnorm() <= Radius * Radius; }
	bool include(const CBSphere& s) const;
	bool intersect(const CBSphere& s) const;
	void applyTransform(const CMatrix& mat, CBSphere& out) const;
	// The smallest sphere holding both.
	void setUnion(const CBSphere& sa, const CBSphere& sb);
};

} // namespace VXMISC

#endif
