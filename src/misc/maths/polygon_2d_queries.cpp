/*
 * Answers geometric questions about a 2D vertex loop whose last vertex joins the first: edge
 * lines, point containment, overlap of two convex polygons and self-crossing. The overlap test
 * picks a segment of non-zero length to learn which side of the edges is inside, then searches
 * both polygons for a separating edge. When the first polygon is a single point, it becomes a
 * containment test. The polygon itself is never changed; the general containment test keeps a
 * scratch list per thread.
 */
#include <algorithm>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/polygon.h"

namespace VXMISC
{

namespace
{
// The accessors return references, so an empty polygon needs an object that outlives the call.
const CVector2f& placeholderVertex()
{
	static const CVector2f zero(0.f, 0.f);
	return zero;
}
} // namespace

const CVector2f& CPolygon2D::getSegRef0(uint32 index) const
{
	vxassert(index < Vertices.size());
	if (Vertices.empty())
		return placeholderVertex();
	return Vertices[std::min<size_t>(index, Vertices.size() - 1)];
}

// Wraps at the end: in a 4-vertex polygon segment 3 runs from vertex 3 to vertex 0.
const CVector2f& CPolygon2D::getSegRef1(uint32 index) const
{
	vxassert(index < Vertices.size());
	if (Vertices.empty())
		return placeholderVertex();
	return index + 1 >= Vertices.size() ? Vertices[0] : Vertices[index + 1];
}

// a * x + b * y + c is 0 on the line and positive to the left of the segment: (0,0) to (1,0) gives
// 0, 1, 0. It is not normalised, so values are distances times the segment's length.
void CPolygon2D::getLineEquation(uint32 index, float& a, float& b, float& c) const
{
	vxassert(index < Vertices.size());
	if (index >= Vertices.size())
	{
		a = b = c = 0.f;
		return;
	}
	const CVector2f& s0 = getSegRef0(index);
	const CVector2f& s1 = getSegRef1(index);
	a = s0.y - s1.y;
	b = s1.x - s0.x;
	c = -s0.x * a - s0.y * b;
}

float CPolygon2D::sumLineEquation(float a, float b, float c) const
{
	// The sum is the vertex count times the value at the mean vertex, so its sign tells the side
	// that vertex is on.
	float sum = 0.f;
	for (const CVector2f& v : Vertices)
		sum += a * v.x + b * v.y + c;
	return sum;
}

// Finds the longest segment by squared length, the closing one included. index is written only on
// success.
bool CPolygon2D::getNonNullSeg(uint32& index) const
{
	vxassert(Vertices.size() > 0);
	const size_t n = Vertices.size();
	if (n == 0)
		return false;
	float best = 0.f;
	bool found = false;
	uint32 bestIndex = 0;
	for (size_t i = 0; i + 1 < n; ++i)
	{
		const float dx = Vertices[i + 1].x - Vertices[i].x;
		const float dy = Vertices[i + 1].y - Vertices[i].y;
		const float d = dy * dy + dx * dx;
		if (d > best)
		{
			best = d;
			bestIndex = (uint32)i;
			found = true;
		}
	}
	const float dx = Vertices[0].x - Vertices[n - 1].x;
	const float dy = Vertices[0].y - Vertices[n - 1].y;
	if (dy * dy + dx * dx > best)
	{
		bestIndex = (uint32)(n - 1);
		found = true;
	}
	if (found)
		index = bestIndex;
	return found;
}

namespace
{
// True when one edge of p has every vertex of q on its outer side or on its line (p convex, with
// at least one segment of non-zero length).
bool edgeSeparates(const CPolygon2D& p, const CPolygon2D& q, uint32 longest)
{
	float a, b, c;
	p.getLineEquation(longest, a, b, c);
	// In a convex polygon the inside has the same sign for all edges, so one reference taken from
	// the longest edge serves them all.
	const float ref = p.sumLineEquation(a, b, c);
	for (uint32 i = 0; i < (uint32)p.Vertices.size(); ++i)
	{
		const CVector2f& s0 = p.getSegRef0(i);
		const CVector2f& s1 = p.getSegRef1(i);
		const float dx = s1.x - s0.x;
		const float dy = s1.y - s0.y;
		// A segment without length has a line equation of 0 everywhere and would seem to separate
		// anything.
		if (dy * dy + dx * dx == 0.f)
			continue;
		p.getLineEquation(i, a, b, c);
		bool inside = false;
		for (const CVector2f& v : q.Vertices)
		{
			if ((a * v.x + b * v.y + c) * ref > 0.f)
			{
				inside = true;
				break;
			}
		}
		if (!inside)
			return true;
	}
	return false;
}
} // namespace

// Both polygons must be convex. Polygons that merely share an edge count as separate, since a
// vertex on the line is not inside.
bool CPolygon2D::intersect(const CPolygon2D& other) const
{
	vxassert(other.Vertices.size() > 0);
	if (Vertices.empty() || other.Vertices.empty())
		return false;
	uint32 longest;
	if (!getNonNullSeg(longest))
		return other.contains(Vertices[0], true);
	if (edgeSeparates(*this, other, longest))
		return false;
	// The edges of the other polygon may separate them too.
	uint32 otherLongest;
	if (!other.getNonNullSeg(otherLongest))
		return true;
	return !edgeSeparates(other, *this, otherLongest);
}

bool CPolygon2D::contains(const CVector2f& p, bool hintIsConvex) const
{
	const size_t n = Vertices.size();
	if (hintIsConvex)
	{
		const float numVerts = (float)n;
		vxassert(numVerts >= 0.f);
		if (n == 0)
			return false;
		// The sign is taken from the first segment whose line does not hold the point.
		bool started = false;
		float h = 0.f;
		for (uint32 i = 0; i < (uint32)n; ++i)
		{
			const CVector2f& s0 = getSegRef0(i);
			const CVector2f& s1 = getSegRef1(i);
			if (!started && s0 == s1)
				continue;
			started = true;
			float a, b, c;
			getLineEquation(i, a, b, c);
			const float v = a * p.x + b * p.y + c;
			// Values of 0 neither set nor contradict the sign, so points on the boundary are
			// inside and either winding works.
			if (h == 0.f)
				h = v;
			else if (v * h < 0.f)
				return false;
		}
		if (!started)
			return p == Vertices[0];
		return true;
	}

	static thread_local std::vector<float> crossings;
	crossings.clear();
	for (uint32 i = 0; i < (uint32)n; ++i)
	{
		const CVector2f& s0 = getSegRef0(i);
		const CVector2f& s1 = getSegRef1(i);
		if (s0.y == p.y && s1.y == p.y && std::min(s0.x, s1.x) <= p.x && p.x <= std::max(s0.x, s1.x))
			return true;
		// Half-open in y, so a vertex passed by two rising edges counts once: at p.y = 5, edges 0
		// to 5 and 5 to 10 give one crossing. It also keeps the divisor from being 0.
		if ((s0.y <= p.y && p.y < s1.y) || (s1.y <= p.y && p.y < s0.y))
			crossings.push_back(s0.x + (p.y - s0.y) * (s1.x - s0.x) / (s1.y - s0.y));
	}
	if (crossings.size() < 2)
		return false;
	std::sort(crossings.begin(), crossings.end());
	// The first interval that holds p.x decides, inside when its index is even; so a
	// point on the left end of an inner interval other than the first is outside.
	for (size_t i = 0; i + 1 < crossings.size(); ++i)
		if (crossings[i] <= p.x && p.x <= crossings[i + 1])
			return i % 2 == 0;
	return false;
}

namespace
{
bool segmentsCrossStrict(const CVector2f& a, const CVector2f& b, const CVector2f& c, const CVector2f& d)
{
	const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y, dx = d.x, dy = d.y;
	// Solves for the crossing's position s along ab and t along cd. For (0,0)-(2,2) and
	// (0,2)-(2,0) denom is 8 and both numerators are 4, so s = t = 0.5. Parallel segments, even
	// overlapping ones, give 0 and do not count.
	const double denom = ax * (dy - cy) + bx * (cy - dy) + dx * (by - ay) + cx * (ay - by);
	if (denom == 0.0)
		return false;
	const double num1 = ax * (dy - cy) + cx * (ay - dy) + dx * (cy - ay);
	if (num1 == 0.0 || num1 == denom)
		return false;
	const double s = num1 / denom;
	if (!(s > 0.0 && s < 1.0))
		return false;
	const double num2 = -(ax * (cy - by) + bx * (ay - cy) + cx * (by - ay));
	if (num2 == 0.0 || num2 == denom)
		return false;
	const double t = num2 / denom;
	return t > 0.0 && t < 1.0;
}
} // namespace

bool CPolygon2D::selfIntersect() const
{
	const size_t n = Vertices.size();
	if (n < 3)
		return false;
	for (uint32 i = 0; i < (uint32)n; ++i)
	{
		const CVector2f& a = getSegRef0(i);
		const CVector2f& b = getSegRef1(i);
		for (uint32 j = 0; j < i; ++j)
		{
			const CVector2f& c = getSegRef0(j);
			const CVector2f& d = getSegRef1(j);
			// Neighbouring edges share a vertex by nature; the test is by value, so other edges
			// meeting at equal points are skipped too.
			if (a == c || a == d || b == c || b == d)
				continue;
			if (segmentsCrossStrict(a, b, c, d))
				return true;
		}
	}
	return false;
}

} // namespace VXMISC
