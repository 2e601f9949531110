/*
 * Quaternion arithmetic for rotations, with w as the scalar part: conversion from an axis and
 * angle, normalisation, inversion, logarithm and exponential, and interpolation built on these.
 */
#include "vyx/misc/quat.h"

#include <cmath>

#include "vyx/misc/stream.h"

namespace VXMISC
{

constinit const CQuat CQuat::Identity(0.f, 0.f, 0.f, 1.f);

void CQuat::setAngleAxis(const CVector& axis, float angle)
{
	CVector a = axis;
	a.normalize();
	float h = angle / 2.f;
	float s = float(std::sin(double(h)));
	x = a.x * s;
	y = a.y * s;
	z = a.z * s;
	w = float(std::cos(double(h)));
}

CQuat& CQuat::operator/=(float f)
{
	float r = float(1.0 / double(f));
	x *= r;
	y *= r;
	z *= r;
	w *= r;
	return *this;
}

void CQuat::normalize()
{
	float n = float(std::sqrt(double(sqrnorm())));
	// A zero quaternion has no direction to keep, so it becomes the identity rather than dividing
	// by zero.
	if (n == 0.f)
	{
		*this = Identity;
		return;
	}
	*this /= n;
}

void CQuat::invert()
{
	float n = sqrnorm();
	// Conjugate over squared length, so non-unit input works too: (0, 0, 0, 2) gives w = 0.5. Zero
	// is not divided.
	if (n != 0.f)
		*this /= n;
	*this = conjugate();
}

CQuat CQuat::log() const
{
	float r = float(std::sqrt(double(x * x + y * y + z * z)));
	if (double(r) < 1e-6)
		return CQuat(0.f, 0.f, 0.f, 0.f);
	// Rounding can push w just past 1, where acos would give NaN.
	double cw = w > 1.f ? 1.0 : w < -1.f ? -1.0 : double(w);
	float f = float(std::acos(cw) / double(r));
	return CQuat(x * f, y * f, z * f, 0.f);
}

CQuat CQuat::exp() const
{
	double a = std::sqrt(double(x * x + y * y + z * z));
	if (a < 1e-6)
		return CQuat(0.f, 0.f, 0.f, 1.f);
	float f = float(std::sin(a) / a);
	return CQuat(x * f, y * f, z * f, float(std::cos(a)));
}

CQuat CQuat::slerp(const CQuat& p, const CQuat& q, float t)
{
	float c = dotProduct(p, q);
	float wp, wq;
	// For nearly equal inputs sin(angle) approaches zero, so plain linear weights are used.
	if (double(c) >= 1.0 - 1e-6)
	{
		wp = 1.f - t;
		wq = t;
	}
	else
	{
		// Rounding can push c just below -1; acos would give NaN there.
		double angle = std::acos(c < -1.f ? -1.0 : double(c));
		double s = std::sin(angle);
		wp = float(std::sin((1.0 - double(t)) * angle) / s);
		wq = float(std::sin(double(t) * angle) / s);
	}
	return p * wp + q * wq;
}

CQuat CQuat::logDifference(const CQuat& p, const CQuat& q)
{
	CQuat d = p.inverted() * q;
	d.normalize();
	return d.log();
}

CQuat CQuat::squad(const CQuat& q0, const CQuat& a, const CQuat& b, const CQuat& q1, float t)
{
	// The last weight is 0 at both ends and 0.5 halfway, so the curve meets q0 and q1 and only
	// leans towards a and b between them.
	return slerp(slerp(q0, q1, t), slerp(a, b, t), 2.f * t * (1.f - t));
}

void CQuat::serial(IStream& f)
{
	f.serial(x, y, z, w);
}

} // namespace VXMISC
