// A ray for triangle tests that are exact on shared corners and edges.
#include "vyx/misc/triangle_ray.h"

#include <cmath>
#include <utility>

namespace VXMISC
{

namespace
{

float axis(const CVector& v, int k)
{
	return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

} // namespace

CTriangleRay::CTriangleRay(const CVector& origin, const CVector& direction) : _Origin(origin)
{
	// The main axis is the one the ray runs along most; the other two keep the frame right-handed.
	const float ad[3] = {std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z)};
	_Kz = ad[0] > ad[1] ? (ad[0] > ad[2] ? 0 : 2) : (ad[1] > ad[2] ? 1 : 2);
	_Dz = axis(direction, _Kz);
	_Kx = (_Kz + 1) % 3;
	_Ky = (_Kz + 2) % 3;
	if (_Dz < 0.f)
		std::swap(_Kx, _Ky);
	_Sx = _Dz != 0.f ? axis(direction, _Kx) / _Dz : 0.f;
	_Sy = _Dz != 0.f ? axis(direction, _Ky) / _Dz : 0.f;
}

bool CTriangleRay::intersect(const CVector& p0, const CVector& p1, const CVector& p2, CHit& hit) const
{
	if (_Dz == 0.f)
		return false;
	struct CCorner
	{
		float x, y, z;
	};
	auto toRay = [&](const CVector& p)
	{
		const CVector a = p - _Origin;
		return CCorner{axis(a, _Kx) - _Sx * axis(a, _Kz), axis(a, _Ky) - _Sy * axis(a, _Kz), axis(a, _Kz) / _Dz};
	};
	const CCorner a = toRay(p0), b = toRay(p1), c = toRay(p2);
	// Each edge's function, the same products both ways round: an edge two faces share gives them
	// opposite values.
	const double u = double(c.x) * b.y - double(c.y) * b.x;
	const double v = double(a.x) * c.y - double(a.y) * c.x;
	const double w = double(b.x) * a.y - double(b.y) * a.x;
	if (!((u >= 0.0 && v >= 0.0 && w >= 0.0) || (u <= 0.0 && v <= 0.0 && w <= 0.0)))
		return false;
	const double det = u + v + w;
	if (det == 0.0)
		return false;
	const double t = (u * a.z + v * b.z + w * c.z) / det;
	if (!std::isfinite(t))
		return false;
	hit.T = t;
	hit.Bary[0] = u / det;
	hit.Bary[1] = v / det;
	hit.Bary[2] = w / det;
	hit.Front = det > 0.0;
	return true;
}

} // namespace VXMISC
