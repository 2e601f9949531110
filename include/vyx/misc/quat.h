// Rotation quaternion; (0,0,0,1) is no rotation.
#ifndef VX_QUAT_H
#define VX_QUAT_H

#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{

class IStream;

class CQuat
{
public:
	float x = 0.f, y = 0.f, z = 0.f, w = 1.f;

	static const CQuat Identity;

	constexpr CQuat() = default;
	constexpr CQuat(float ix, float iy, float iz, float iw) : x(ix), y(iy), z(iz), w(iw) {}

	void set(float ix, float iy, float iz, float iw)
	{
		x = ix;
		y = iy;
		z = iz;
		w = iw;
	}

	bool operator==(const CQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
	bool operator!=(const CQuat& q) const { return !(*this == q); }
	bool isIdentity() const { return x == 0.f && y == 0.f && z == 0.f && w == 1.f; }

	// Angle in radians about the (normalised) axis.
	void setAngleAxis(const CVector& axis, float angle);

	static float dotProduct(const CQuat& p, const CQuat& q) { return p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w; }

	CQuat operator+(const CQuat& q) const { return CQuat(x + q.x, y + q.y, z + q.z, w + q.w); }
	CQuat operator-(const CQuat& q) const { return CQuat(x - q.x, y - q.y, z - q.z, w - q.w); }
	CQuat operator*(float t) const { return CQuat(x * t, y * t, z * t, w * t); }
	CQuat operator-() const { return CQuat(-x, -y, -z, -w); }
	// Quaternion product this * q.
	CQuat operator*(const CQuat& q) const
	{
		return CQuat(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
		             w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z);
	}
	CQuat& operator*=(const CQuat& q)
	{
		*this = *this * q;
		return *this;
	}
	// Multiplies by the reciprocal of f, computed in double precision.
	CQuat& operator/=(float f);

	// Negated when its dot product with ref is negative, so that interpolating from ref takes the short way.
	void makeClosest(const CQuat& ref)
	{
		if (dotProduct(*this, ref) < 0.f)
			*this = -*this;
	}

	CQuat conjugate() const { return CQuat(-x, -y, -z, w); }
	float sqrnorm() const { return x * x + y * y + z * z + w * w; }
	// A null quaternion becomes the identity.
	void normalize();
	// A null quaternion stays null.
	void invert();
	CQuat inverted() const
	{
		CQuat q = *this;
		q.invert();
		return q;
	}

	CQuat log() const;
	CQuat exp() const;

	// Not normalised; no sign flip (call makeClosest on q first for the short way).
	static CQuat slerp(const CQuat& p, const CQuat& q, float t);
	// The rotation from p to q in logarithmic form.
	static CQuat logDifference(const CQuat& p, const CQuat& q);
	static CQuat squad(const CQuat& q0, const CQuat& a, const CQuat& b, const CQuat& q1, float t);

	// Four floats x, y, z, w.
	void serial(IStream& f);
};

inline CQuat operator*(float t, const CQuat& q)
{
	return q * t;
}

} // namespace VXMISC

#endif
