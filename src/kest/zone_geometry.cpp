// Zone and path geometry: inside tests in the horizontal plane, distances in three dimensions.
#include <cfloat>
#include <limits>

#include "vyx/kest/primitive.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VXKEST
{

namespace
{
template <class TVertex>
void boundingRectangle(const std::vector<TVertex>& points, float& minX, float& minY, float& maxX, float& maxY)
{
	minX = maxX = points[0].x;
	minY = maxY = points[0].y;
	for (const TVertex& p : points)
	{
		if (p.x < minX)
			minX = p.x;
		if (p.x > maxX)
			maxX = p.x;
		if (p.y < minY)
			minY = p.y;
		if (p.y > maxY)
			maxY = p.y;
	}
}

template <class TVertex> bool outsideRectangle(const CVector& v, const std::vector<TVertex>& points)
{
	float minX, minY, maxX, maxY;
	boundingRectangle(points, minX, minY, maxX, maxY);
	return v.x < minX || v.y < minY || v.x > maxX || v.y > maxY;
}

// True when the edge (p, q) crosses the horizontal line through v strictly on the +x side of v.
// An edge end at the height of v counts as below it.
bool crosses(const CVector& v, const CVector& p, const CVector& q)
{
	const float dp = p.y - v.y;
	const float dq = q.y - v.y;
	if ((dp <= 0.f && dq <= 0.f) || (dp > 0.f && dq > 0.f))
		return false;
	const float x = float(double(p.x) + double(q.x - p.x) * (double(v.y - p.y) / double(q.y - p.y)));
	return v.x < x;
}

template <class TVertex> bool containsT(const CVector& v, const std::vector<TVertex>& points)
{
	if (points.size() < 3)
		return false;
	if (outsideRectangle(v, points))
		return false;
	uint32 count = 0;
	const size_t n = points.size();
	for (size_t i = 0; i < n; ++i)
	{
		if (crosses(v, points[i], points[(i + 1) % n]))
			++count;
	}
	return (count & 1) != 0;
}

template <class TVertex>
bool containsT(const CVector& v, const std::vector<TVertex>& points, float& distance, CVector& nearest, bool isPath)
{
	float best = std::numeric_limits<float>::max();
	// Among equal distances the first edge keeps its place.
	auto measure = [&](const CVector& a, const CVector& b)
	{
		CVector candidate;
		float d = CPrimZone::distanceToSegment(v, a, b, candidate);
		if (d < best)
		{
			best = d;
			nearest = candidate;
		}
	};

	const size_t n = points.size();
	if (isPath || n < 3)
	{
		if (n == 1)
		{
			distance = (points[0] - v).norm();
			nearest = points[0];
		}
		else if (n == 2)
			distance = CPrimZone::distanceToSegment(v, points[0], points[1], nearest);
		else
		{
			for (size_t i = 0; i + 1 < n; ++i)
				measure(points[i], points[i + 1]);
			distance = best;
		}
		return false;
	}

	if (outsideRectangle(v, points))
	{
		for (size_t i = 0; i < n; ++i)
			measure(points[i], points[(i + 1) % n]);
		distance = best;
		return false;
	}

	uint32 count = 0;
	for (size_t i = 0; i < n; ++i)
	{
		const CVector& p = points[i];
		const CVector& q = points[(i + 1) % n];
		measure(p, q);
		if (crosses(v, p, q))
			++count;
	}
	distance = best;
	return (count & 1) != 0;
}
} // namespace

bool CPrimZone::contains(const CVector& v, const std::vector<CPrimVertex>& points)
{
	return containsT(v, points);
}

bool CPrimZone::contains(const CVector& v, const std::vector<CVector>& points)
{
	return containsT(v, points);
}

bool CPrimZone::contains(const CVector& v, const std::vector<CPrimVertex>& points, float& distance, CVector& nearest,
                         bool isPath)
{
	HTIMER_SCOPE("VXKEST_Contains1");
	return containsT(v, points, distance, nearest, isPath);
}

bool CPrimZone::contains(const CVector& v, const std::vector<CVector>& points, float& distance, CVector& nearest,
                         bool isPath)
{
	HTIMER_SCOPE("VXKEST_Contains2");
	return containsT(v, points, distance, nearest, isPath);
}

float CPrimZone::distanceToSegment(CVector v, const CVector& p1, const CVector& p2, CVector& nearest)
{
	const CVector d = p2 - p1;
	const float length = d.norm();
	if (length == 0.f)
	{
		nearest = p1;
		return (p1 - v).norm();
	}
	const float t = ((v - p1) * (d * (1.f / length))) / length;
	if (t < 0.f)
	{
		nearest = p1;
		return (p1 - v).norm();
	}
	if (t > 1.f)
	{
		nearest = p2;
		return (p2 - v).norm();
	}
	nearest = p1 + d * t;
	return (v - nearest).norm();
}

CVector CPrimZone::getCentroid() const
{
	if (Points.empty())
		return CVector(0.f, 0.f, 0.f);
	CVector sum(0.f, 0.f, 0.f);
	for (const CPrimVertex& p : Points)
		sum += p;
	return sum * (1.f / float(Points.size()));
}

void CPrimZone::getBoundingBox(CVector& cornerMin, CVector& cornerMax) const
{
	const float largest = std::numeric_limits<float>::max();
	cornerMin = CVector(largest, largest, 0.f);
	cornerMax = CVector(-largest, -largest, 0.f);
	for (const CPrimVertex& p : Points)
	{
		if (p.x < cornerMin.x)
			cornerMin.x = p.x;
		if (p.y < cornerMin.y)
			cornerMin.y = p.y;
		if (p.x > cornerMax.x)
			cornerMax.x = p.x;
		if (p.y > cornerMax.y)
			cornerMax.y = p.y;
	}
}

float CPrimZone::getBoundingBoxArea() const
{
	CVector cornerMin, cornerMax;
	getBoundingBox(cornerMin, cornerMax);
	return (cornerMax.x - cornerMin.x) * (cornerMax.y - cornerMin.y);
}

} // namespace VXKEST
