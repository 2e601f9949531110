// 2D point of the collision library, in units of 1/128 m on 16 bits.
#ifndef VX_PACS_FIXED_VECTOR_2_H
#define VX_PACS_FIXED_VECTOR_2_H

#include <cmath>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VXPACS
{

using VXMISC::sint16;
using VXMISC::sint32;
using VXMISC::sint64;
using VXMISC::sint8;
using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint64;
using VXMISC::uint8;

// The low 16 bits of a float truncated toward zero (what a 32-bit conversion then a cast keeps);
// values beyond the integer range, and NaN, give 0 rather than undefined behaviour.
inline sint16 truncToLow16(float v)
{
	if (!(std::fabs(v) < 9.0e18f))
		return 0;
	return sint16(uint16(uint64(sint64(v))));
}

// True when v*128 truncates to a value that fits 16 bits.
inline bool fitsFixed(float v)
{
	const float p = std::trunc(v * 128.f);
	return p >= -32768.f && p <= 32767.f;
}

class CFixedVector2
{
public:
	sint16 x = 0, y = 0;

	constexpr CFixedVector2() = default;
	constexpr CFixedVector2(sint16 ix, sint16 iy) : x(ix), y(iy) {}
	explicit CFixedVector2(const VXMISC::CVector& v) { pack(v); }

	// x*128 and y*128 truncated toward zero, low 16 bits kept; z is ignored.
	void pack(const VXMISC::CVector& v)
	{
		x = truncToLow16(v.x * 128.f);
		y = truncToLow16(v.y * 128.f);
	}
	VXMISC::CVector2f unpack() const { return VXMISC::CVector2f(x / 128.f, y / 128.f); }
	VXMISC::CVector unpack3f(float z = 0.f) const { return VXMISC::CVector(x / 128.f, y / 128.f, z); }

	CFixedVector2 operator-(const CFixedVector2& v) const { return CFixedVector2(sint16(x - v.x), sint16(y - v.y)); }
	CFixedVector2 operator+(const CFixedVector2& v) const { return CFixedVector2(sint16(x + v.x), sint16(y + v.y)); }
	CFixedVector2& operator+=(const CFixedVector2& v)
	{
		x = sint16(x + v.x);
		y = sint16(y + v.y);
		return *this;
	}
	// Each component scaled and truncated toward zero.
	CFixedVector2 operator*(float f) const { return CFixedVector2(truncToLow16(x * f), truncToLow16(y * f)); }
	bool operator==(const CFixedVector2& v) const { return x == v.x && y == v.y; }
	bool operator!=(const CFixedVector2& v) const { return !(*this == v); }

	// Square metres.
	float sqrnorm() const { return (float(x) * float(x) + float(y) * float(y)) / 16384.f; }

	void minof(const CFixedVector2& a, const CFixedVector2& b)
	{
		x = a.x < b.x ? a.x : b.x;
		y = a.y < b.y ? a.y : b.y;
	}
	void maxof(const CFixedVector2& a, const CFixedVector2& b)
	{
		x = a.x > b.x ? a.x : b.x;
		y = a.y > b.y ? a.y : b.y;
	}

	// The (x, y) order of subchain vertices: x decides, then y.
	bool precedes(const CFixedVector2& v) const { return x < v.x || (x == v.x && y < v.y); }

	void serial(VXMISC::IStream& f) { f.serial(x, y); }
};

} // namespace VXPACS

#endif
