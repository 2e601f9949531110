// 2D vector of floats.
#ifndef VX_VECTOR_2F_H
#define VX_VECTOR_2F_H

#include <cmath>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CVector2f
{
public:
	float x = 0.f, y = 0.f;

	constexpr CVector2f() = default;
	constexpr CVector2f(float ix, float iy) : x(ix), y(iy) {}

	CVector2f operator+(const CVector2f& v) const { return CVector2f(x + v.x, y + v.y); }
	CVector2f operator-(const CVector2f& v) const { return CVector2f(x - v.x, y - v.y); }
	CVector2f operator-() const { return CVector2f(-x, -y); }
	CVector2f& operator+=(const CVector2f& v)
	{
		x += v.x;
		y += v.y;
		return *this;
	}
	CVector2f& operator-=(const CVector2f& v)
	{
		x -= v.x;
		y -= v.y;
		return *this;
	}
	CVector2f operator*(float f) const { return CVector2f(x * f, y * f); }
	CVector2f& operator*=(float f)
	{
		x *= f;
		y *= f;
		return *this;
	}
	// Dot product.
	float operator*(const CVector2f& v) const { return x * v.x + y * v.y; }

	bool operator==(const CVector2f& v) const { return x == v.x && y == v.y; }
	bool operator!=(const CVector2f& v) const { return !(*this == v); }

	float sqrnorm() const { return x * x + y * y; }
	float norm() const { return float(std::sqrt(double(x * x + y * y))); }

	// Divides by the norm when above 0; a null vector is left unchanged.
	void normalize()
	{
		const float n = norm();
		if (n > 0.f)
		{
			x /= n;
			y /= n;
		}
	}
	// Component-wise minimum (maximum) of a and b; a's component where the two are equal.
	void minOf(const CVector2f& a, const CVector2f& b)
	{
		x = (b.x < a.x) ? b.x : a.x;
		y = (b.y < a.y) ? b.y : a.y;
	}
	void maxOf(const CVector2f& a, const CVector2f& b)
	{
		x = (b.x > a.x) ? b.x : a.x;
		y = (b.y > a.y) ? b.y : a.y;
	}
	// x decides; equal x leaves it to y.
	bool operator<(const CVector2f& v) const { return x != v.x ? x < v.x : y < v.y; }

	// Two bare floats.
	void serial(IStream& f) { f.serial(x, y); }
};

inline CVector2f operator*(float f, const CVector2f& v)
{
	return v * f;
}

} // namespace VXMISC

#endif
