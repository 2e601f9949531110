// Bounding sphere.
#include "vyx/misc/bsphere.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VXMISC
{

bool CBSphere::include(const CBSphere& s) const
{
	// A sphere of equal radius is refused even when it coincides with this one. The early exit
	// also keeps r positive, since squaring would hide a negative difference.
	if (s.Radius >= Radius)
		return false;
	const float r = Radius - s.Radius;
	return (s.Center - Center).sqrnorm() <= r * r;
}

bool CBSphere::intersect(const CBSphere& s) const
{
	const float r = Radius + s.Radius;
	return (s.Center - Center).sqrnorm() <= r * r;
}

void CBSphere::applyTransform(const CMatrix& mat, CBSphere& out) const
{
	out.Center = mat.mulPoint(Center);
	if (!mat.hasScalePart())
		out.Radius = Radius;
	else if (mat.hasScaleUniform())
		// A mirroring scale is negative: the sphere keeps its size.
		out.Radius = Radius * std::fabs(mat.getScaleUniform());
	else
	{
		const float m = std::max(mat.getI().sqrnorm(), std::max(mat.getJ().sqrnorm(), mat.getK().sqrnorm()));
		out.Radius = Radius * std::sqrt(m);
	}
}

void CBSphere::setUnion(const CBSphere& sa, const CBSphere& sb)
{
	const CBSphere* s1 = &sa;
	const CBSphere* s2 = &sb;
	const float dist = (sb.Center - sa.Center).norm();
	if (s2->Radius < s1->Radius)
		std::swap(s1, s2);
	const float r1 = s1->Radius, r2 = s2->Radius;
	if (dist <= r2 - r1)
	{
		*this = *s2;
		return;
	}
	// With radii 1 and 2 and a distance of 5, total is 8: the new radius is 4, and the centre lies
	// 4 - 2 = 2 from the larger sphere's centre.
	const float total = r1 + dist + r2;
	CVector dir = s1->Center - s2->Center;
	dir.normalize();
	// Computed in full before Center is written, since sa or sb may be this very sphere.
	const CVector center = s2->Center + dir * (total / 2 - r2);
	Center = center;
	Radius = total / 2;
}

} // namespace VXMISC
