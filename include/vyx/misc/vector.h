// 3D vector of floats: a point or a direction.
#ifndef VX_VECTOR_H
#define VX_VECTOR_H

#include <cmath>
#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IStream;

class CVector
{
public:
	float x = 0.f, y = 0.f, z = 0.f;

	static const CVector Zero;
	static const CVector AxisI;
	static const CVector AxisJ;
	static const CVector AxisK;

	constexpr CVector() = default;
	constexpr CVector(float ix, float iy, float iz) : x(ix), y(iy), z(iz) {}

	CVector operator+(const CVector& v) const { return CVector(x + v.x, y + v.y, z + v.z); }
	CVector operator-(const CVector& v) const { return CVector(x - v.x, y - v.y, z - v.z); }
	CVector operator-() const { return CVector(-x, -y, -z); }
	CVector& operator+=(const CVector& v)
	{
		x += v.x;
		y += v.y;
		z += v.z;
		return *this;
	}
	CVector& operator-=(const CVector& v)
	{
		x -= v.x;
		y -= v.y;
		z -= v.z;
		return *this;
	}
	CVector operator*(float f) const { return CVector(x * f, y * f, z * f); }
	CVector& operator*=(float f)
	{
		x *= f;
		y *= f;
		z *= f;
		return *this;
	}
	// Dot product.
	float operator*(const CVector& v) const { return x * v.x + y * v.y + z * v.z; }
	// Cross product.
	CVector operator^(const CVector& v) const
	{
		return CVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
	}

	float sqrnorm() const { return x * x + y * y + z * z; }
	float norm() const { return float(std::sqrt(double(x * x + y * y + z * z))); }
	// A null vector stays null; otherwise scaled by the reciprocal of its norm.
	void normalize()
	{
		float n = norm();
		if (n != 0.f)
			*this *= 1.f / n;
	}
	CVector normed() const
	{
		CVector v = *this;
		v.normalize();
		return v;
	}

	bool operator==(const CVector& v) const { return x == v.x && y == v.y && z == v.z; }
	bool operator!=(const CVector& v) const { return !(*this == v); }
	// Lexicographic order (x, then y, then z); a NaN component compares false.
	bool operator<(const CVector& v) const
	{
		if (x != v.x)
			return x < v.x;
		if (y != v.y)
			return y < v.y;
		return z < v.z;
	}

	// Component-wise minimum / maximum of u and v, stored here.
	void minOf(const CVector& u, const CVector& v)
	{
		x = v.x < u.x ? v.x : u.x;
		y = v.y < u.y ? v.y : u.y;
		z = v.z < u.z ? v.z : u.z;
	}
	void maxOf(const CVector& u, const CVector& v)
	{
		x = v.x > u.x ? v.x : u.x;
		y = v.y > u.y ? v.y : u.y;
		z = v.z > u.z ? v.z : u.z;
	}

	void set(float ix, float iy, float iz)
	{
		x = ix;
		y = iy;
		z = iz;
	}

	// Three bare floats, no version.
	void serial(IStream& f);

	static std::string toString(const CVector& v);
	std::string toString() const { return toString(*this); }
};

inline CVector operator*(float f, const CVector& v)
{
	return v * f;
}

} // namespace VXMISC

#endif
