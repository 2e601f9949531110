// 3D vector of doubles, for sums and differences that must not lose float precision.
#ifndef VX_VECTOR_D_H
#define VX_VECTOR_D_H

#include "vyx/misc/vector.h"

namespace VXMISC
{

// Widens float vectors to double, adds or subtracts them component by component, and rounds to
// float only on conversion back to a CVector.
class CDoubleVector
{
public:
	double x = 0.0, y = 0.0, z = 0.0;

	constexpr CDoubleVector() = default;
	constexpr CDoubleVector(double ix, double iy, double iz) : x(ix), y(iy), z(iz) {}
	// Implicit, so a CVector can stand as the right operand of the operators below.
	constexpr CDoubleVector(const CVector& v) : x(v.x), y(v.y), z(v.z) {}

	// Narrowed component by component.
	CVector asVector() const { return CVector(float(x), float(y), float(z)); }
	// Also implicit: passing this where a CVector is expected rounds each component, 16777217.0
	// becoming 16777216.
	operator CVector() const { return asVector(); }

	CDoubleVector operator+(const CDoubleVector& v) const { return CDoubleVector(x + v.x, y + v.y, z + v.z); }
	CDoubleVector operator-(const CDoubleVector& v) const { return CDoubleVector(x - v.x, y - v.y, z - v.z); }
	CDoubleVector& operator+=(const CDoubleVector& v)
	{
		x += v.x;
		y += v.y;
		z += v.z;
		return *this;
	}
	CDoubleVector& operator-=(const CDoubleVector& v)
	{
		x -= v.x;
		y -= v.y;
		z -= v.z;
		return *this;
	}
	// Exact, with no tolerance: 0.1 + 0.2 differs from 0.3, and a NaN component makes a vector
	// unequal to itself.
	bool operator==(const CDoubleVector& v) const { return x == v.x && y == v.y && z == v.z; }
};

} // namespace VXMISC

#endif
