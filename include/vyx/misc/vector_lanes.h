// A vector's x, y and z in SSE lanes (the fourth 0) and back, and the box of three points as a
// CAABBox builds it, in lanes.
#ifndef VX_VECTOR_LANES_H
#define VX_VECTOR_LANES_H

#include <emmintrin.h>

#include "vyx/misc/vector.h"

namespace VXMISC
{

inline __m128 lanesOf(const CVector& p)
{
	// x and y as one unaligned 8-byte load (a vector is only 4-byte aligned).
	return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x))), _mm_load_ss(&p.z));
}

inline CVector vectorOf(__m128 v)
{
	alignas(16) float f[4];
	_mm_store_ps(f, v);
	return CVector(f[0], f[1], f[2]);
}

// getMin() and getMax() of a CAABBox centred on a with no size, extended by b and then c: the
// same steps on each coordinate, minima and maxima chosen as minOf() and maxOf() choose.
inline void boxCornersOf(const CVector& a, const CVector& b, const CVector& c, CVector& boxMin, CVector& boxMax)
{
	__m128 centre = lanesOf(a), half = _mm_setzero_ps();
	for (const CVector* p : {&b, &c})
	{
		const __m128 v = lanesOf(*p);
		const __m128 lo = _mm_min_ps(v, _mm_sub_ps(centre, half)), hi = _mm_max_ps(v, _mm_add_ps(centre, half));
		centre = _mm_mul_ps(_mm_add_ps(lo, hi), _mm_set1_ps(0.5f));
		half = _mm_sub_ps(hi, centre);
	}
	boxMin = vectorOf(_mm_sub_ps(centre, half));
	boxMax = vectorOf(_mm_add_ps(centre, half));
}

} // namespace VXMISC

#endif
