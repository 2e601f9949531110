// Soft shadows of directional lights: the light is a disc seen from the lumel, and the lumel gets
// the fraction of it that no triangle hides.
#include <cmath>

#include "export_lightmap_accel.h"

using namespace VXMISC;

namespace
{

// Positive when b lies counterclockwise of a, and twice the signed area of the triangle they span:
// the side tests below rest on that sign.
float cross(const CVector2f& a, const CVector2f& b)
{
	return a.x * b.y - a.y * b.x;
}

} // namespace

void CSoftShadowArea::init(uint32 pointCount, const CVector& lumel, const CVector& lightDirection, float radius,
                           float coneLength, float unit)
{
	CMatrix m = lightFrameAlong((-lightDirection).normed());
	m.setPos(lumel);
	ToLightSpace = m.inverted();

	// The back side of each plane is kept: z from 0.01 unit up, z up to coneLength, z from
	// coneLength on. The first keeps z above zero for the division in addOccluder.
	NearPlane.make(CVector(0, 0, -1), CVector(0, 0, 0.01f * unit));
	FarPlane.make(CVector(0, 0, 1), CVector(0, 0, coneLength));
	BeyondPlane.make(CVector(0, 0, -1), CVector(0, 0, coneLength));

	// Counterclockwise, as touchesTriangle needs. Eight points at radius 1 cover 2.83 of the
	// disc's 3.14, which cancels out, as the factor is a ratio to this starting area.
	Polygons.assign(1, TPolygon(pointCount));
	for (uint32 i = 0; i < pointCount; ++i)
	{
		const float angle = float(2.0 * 3.141592653589793 * double(i) / double(pointCount));
		Polygons[0][i] = CVector2f(radius * std::cos(angle), radius * std::sin(angle));
	}
	ConeLength = coneLength;
	Unit = unit;
}

void CSoftShadowArea::addOccluder(const CVector& t0, const CVector& t1, const CVector& t2)
{
	const CVector tri[3] = {ToLightSpace.mulPoint(t0), ToLightSpace.mulPoint(t1), ToLightSpace.mulPoint(t2)};

	// Between the lumel and the disc: seen from the lumel, so enlarged onto the disc's plane.
	// Each clipping of k points gives at most 2 k (k + 1 while rounding keeps them convex).
	CVector a[12] = {tri[0], tri[1], tri[2]}, b[12];
	sint32 count = NearPlane.clipPolygonBack(a, b, 3);
	if (count >= 3)
		count = FarPlane.clipPolygonBack(b, a, count);
	for (sint32 k = 0; k + 2 < count; ++k)
	{
		CVector2f p[3];
		const CVector* q[3] = {&a[0], &a[k + 1], &a[k + 2]};
		for (uint32 i = 0; i < 3; ++i)
		{
			// Scaled about the lumel: x = 1 at z = 2 with ConeLength 10 lands at 5.
			p[i] = CVector2f(q[i]->x * ConeLength / q[i]->z, q[i]->y * ConeLength / q[i]->z);
		}
		subtractTriangle(p[0], p[1], p[2]);
	}

	// Beyond the disc: with its own size.
	count = BeyondPlane.clipPolygonBack(tri, b, 3);
	for (sint32 k = 0; k + 2 < count; ++k)
		subtractTriangle(CVector2f(b[0].x, b[0].y), CVector2f(b[k + 1].x, b[k + 1].y),
		                 CVector2f(b[k + 2].x, b[k + 2].y));
}

void CSoftShadowArea::subtractTriangle(const CVector2f& a, const CVector2f& b, const CVector2f& c)
{
	// Made counterclockwise whatever the caller's order: the other winding would swap inside and
	// outside.
	CVector2f t[3] = {a, c, b};
	if (cross(t[1] - t[0], t[2] - t[0]) < 0.f)
		std::swap(t[0], t[1]);
	std::vector<TPolygon> result;
	result.reserve(Polygons.size() + 2);
	// Only what is still visible gets cut, so triangles that overlap take their common part once.
	for (const TPolygon& s : Polygons)
		if (touchesTriangle(s, t))
			splitByTriangle(s, t, result, Unit);
		else
			result.push_back(s);
	Polygons.swap(result);
}

float CSoftShadowArea::area() const
{
	float total = 0.f;
	for (const TPolygon& s : Polygons)
		for (size_t j = 0; j + 2 < s.size(); ++j)
			total += std::fabs(cross(s[j + 1] - s[0], s[j + 2] - s[0])) / 2.f;
	return total;
}

// Two convex shapes are apart when an edge of one has no point of the other strictly on its inner
// side. Without this test, splitByTriangle, which cuts along whole lines, would split polygons the
// triangle misses.
bool CSoftShadowArea::touchesTriangle(const TPolygon& s, const CVector2f T[3])
{
	for (uint32 i = 0; i < 3; ++i)
	{
		const CVector2f edge = T[(i + 1) % 3] - T[i];
		bool any = false;
		for (const CVector2f& q : s)
			if (cross(edge, q - T[i]) > 0.f)
			{
				any = true;
				break;
			}
		if (!any)
			return false;
	}
	const size_t n = s.size();
	for (size_t i = 0; i < n; ++i)
	{
		const CVector2f edge = s[(i + 1) % n] - s[i];
		bool any = false;
		for (uint32 m = 0; m < 3 && !any; ++m)
			any = cross(edge, T[m] - s[i]) > 0.f;
		if (!any)
			return false;
	}
	return true;
}

// Each edge's line cuts off the part to its right, which is kept; what is left after three cuts
// lies in the triangle and is dropped. The square from (0,0) to (4,4) with triangle (1,1), (3,1),
// (1,3) gives pieces of 4, 7.5 and 2.5: 14 of 16 stay.
void CSoftShadowArea::splitByTriangle(const TPolygon& s, const CVector2f T[3], std::vector<TPolygon>& out, float unit)
{
	TPolygon rest = s;
	for (uint32 i = 0; i < 3; ++i)
	{
		const CVector2f& r = T[i];
		const CVector2f& e = T[(i + 1) % 3];
		const CVector2f edge = e - r;
		TPolygon outside, inside;
		// Starting from the last point covers the closing edge.
		CVector2f prev = rest.back();
		bool prevOutside = cross(edge, prev - r) < 0.f;
		for (const CVector2f& q : rest)
		{
			const bool isOutside = cross(edge, q - r) < 0.f;
			if (isOutside != prevOutside)
			{
				// Both parts get the crossing point, so no gap opens between them.
				const CVector2f x = intersectSegmentLine(prev, q, r, e);
				outside.push_back(x);
				inside.push_back(x);
			}
			(isOutside ? outside : inside).push_back(q);
			prev = q;
			prevOutside = isOutside;
		}
		removeShortEdges(outside, unit);
		removeShortEdges(inside, unit);
		if (outside.size() >= 3)
			out.push_back(std::move(outside));
		rest.swap(inside);
		if (rest.size() < 3)
			break;
	}
}

void CSoftShadowArea::removeShortEdges(TPolygon& poly, float unit)
{
	// Compared with a squared length: edges up to 0.01 unit go. A polygon with only such edges
	// vanishes.
	const float shortest = 0.0001f * unit * unit;
	const size_t n = poly.size();
	size_t kept = 0;
	for (size_t j = 0; j < n; ++j)
	{
		// Read in place: the last point meets whatever index 0 holds by then.
		const CVector2f d = poly[j] - poly[(j + 1) % n];
		if (d.sqrnorm() > shortest)
			poly[kept++] = poly[j];
	}
	poly.resize(kept);
}

CVector2f CSoftShadowArea::intersectSegmentLine(const CVector2f& p0, const CVector2f& p1, const CVector2f& r,
                                                const CVector2f& e)
{
	const CVector2f d1 = p1 - p0, d2 = e - r;
	const float den = cross(d1, d2);
	if (den == 0.f)
		return p0;
	// Segment (0,0) to (4,0) against the line x = 1 gives t = 0.25. The clamps below keep rounding
	// from pushing the point off the segment.
	const float t = cross(r - p0, d2) / den;
	if (t <= 0.f)
		return p0;
	if (t >= 1.f)
		return p1;
	return p0 + d1 * t;
}

bool CSoftShadowArea::computeShadowFactor(CRGBAF& result, const CVector& p, const CVector& e, IRTLightAccel& accel,
                                          const CVector& direction, float radius, float coneLength, float unit)
{
	CSoftShadowArea area;
	area.init(8, p, direction, radius, coneLength, unit);
	const float start = area.area();
	// A disc of no area has no fraction to give.
	if (!(start > 0.f))
		return false;
	accel.selectInRadius(e, radius);
	for (; !accel.isEndSel(); accel.nextSel())
	{
		CTriangle tri;
		if (!accel.getSel().getTriangle(tri))
			continue;
		area.addOccluder(tri.V0, tri.V1, tri.V2);
		// Later triangles can't bring light back, so the rest of the selection is skipped.
		if (area.Polygons.empty())
		{
			result = CRGBAF(0, 0, 0, 0);
			return true;
		}
	}
	const float f = area.area() / start;
	result = CRGBAF(f, f, f, 255.f);
	return true;
}
