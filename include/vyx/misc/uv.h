// Texture coordinate.
#ifndef VX_UV_H
#define VX_UV_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CUV
{
public:
	float u = 0.f, v = 0.f;

	constexpr CUV() = default;
	constexpr CUV(float iu, float iv) : u(iu), v(iv) {}

	CUV operator+(const CUV& o) const { return CUV(u + o.u, v + o.v); }
	CUV operator*(float f) const { return CUV(u * f, v * f); }
	bool operator==(const CUV& o) const { return u == o.u && v == o.v; }
	bool operator!=(const CUV& o) const { return !(*this == o); }
};

inline CUV operator*(float f, const CUV& uv)
{
	return uv * f;
}

} // namespace VXMISC

#endif
