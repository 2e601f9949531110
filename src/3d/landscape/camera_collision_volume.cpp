/*
 * Measures how near triangles come to Start inside a volume running from Start to End: a ray, a
 * box or a widening cone. One of the build methods must run first; minimizeSqrDistance then takes
 * triangles one by one and only ever lowers the caller's squared distance. For boxes and cones the
 * triangle is shifted so that Start is the origin and clipped by the faces, and a cone then
 * samples what remains. Clipping uses buffers kept in the object, so one object can't serve two
 * threads at once.
 */
#include "vyx/3d/camera_collision_volume.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vyx/misc/triangle.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

CVector divided(const CVector& p, float z)
{
	return CVector(p.x / z, p.y / z, p.z / z);
}

CAABBox boxOfSegment(const CVector& a, const CVector& b, float grow)
{
	const CVector g(grow, grow, grow);
	CAABBox box;
	box.setMinMax(CVector(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)) - g,
	              CVector(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) + g);
	return box;
}

// The cone sampling never needs more than a few tens of steps; the bound only keeps damaged
// coordinates (infinities, NaN) from turning into a huge or undefined count.
constexpr float MaxSampleSteps = 1024.f;

} // namespace

// A cone ends at four times its radius. With radius 0.5 and length 10, EndRadius is 2, StartRatio
// 0.05, EndRatio 0.2 and InvRatioRange about 6.67. A box has equal ratios, and minimizeSqrDistance
// tells the two apart by that.
void CCameraCollisionVolume::build(const CVector& start, const CVector& end, float radius, bool cone)
{
	Start = start;
	End = end;
	Radius = radius;
	Cone = cone;
	SimpleRay = false;
	EndRadius = radius * (cone ? 4.f : 1.f);
	const CVector delta = end - start;
	Length = delta.norm();
	// A null segment has no ratio; it is then tested as a box of no length.
	StartRatio = Length > 0.f ? Radius / Length : 0.f;
	EndRatio = Length > 0.f ? EndRadius / Length : 0.f;
	Direction = delta;
	Direction.normalize();
	InvRatioRange = StartRatio < EndRatio ? 1.f / (EndRatio - StartRatio) : 0.f;

	// A frame holding Direction; a vertical one keeps (1, 0, 0), Direction, (0, 0, 1).
	CMatrix frame;
	frame.setRot(CVector(1.f, 0.f, 0.f), Direction, CVector(0.f, 0.f, 1.f));
	frame.normalize(CMatrix::YZX);
	const CVector i = frame.getI(), k = frame.getK();

	// A cone starts as a point, which makes the volume a pyramid with a square end. Corners are
	// relative to Start, as the clipped triangles are.
	const float r0 = cone ? 0.f : Radius, r1 = EndRadius;
	auto nearCorner = [&](float x, float z) { return i * x + k * z; };
	auto farCorner = [&](float x, float z) { return delta + i * x + k * z; };
	const CVector h = nearCorner(r0, -r0), m = nearCorner(r0, r0), o = nearCorner(-r0, r0), l = nearCorner(-r0, -r0);
	const CVector t = farCorner(r1, -r1), b = farCorner(r1, r1), e = farCorner(-r1, r1), g = farCorner(-r1, -r1);
	Planes[0].makeFromPoints(l, g, e);
	Planes[1].makeFromPoints(m, b, t);
	Planes[2].makeFromPoints(t, b, e);
	Planes[3].makeFromPoints(o, e, b);
	Planes[4].makeFromPoints(h, t, g);
	Planes[5].makeFromPoints(h, o, m);
	// The near face comes last so that a cone can leave it out: its three points coincide there.
	NumPlanes = cone ? 5 : 6;
	// Made so, the faces look into the volume: turned to keep the inside on the negative side.
	for (CPlane& plane : Planes)
		plane.invert();

	BBox = boxOfSegment(Start, End, EndRadius);
}

// Planes and NumPlanes stay as they were, since the ray test returns before any clipping.
void CCameraCollisionVolume::buildRay(const CVector& start, const CVector& end)
{
	Start = start;
	End = end;
	Radius = 0.f;
	Cone = false;
	SimpleRay = true;
	EndRadius = 0.f;
	StartRatio = 0.f;
	EndRatio = 0.f;
	InvRatioRange = 0.f;
	const CVector delta = end - start;
	Length = delta.norm();
	Direction = delta;
	Direction.normalize();
	// A ray along an axis would otherwise have a box without thickness.
	BBox = boxOfSegment(Start, End, 0.01f);
}

// Moves the two ends and builds anew, so the faces stay square to the direction even under a
// skewed matrix.
void CCameraCollisionVolume::buildTransformed(const CCameraCollisionVolume& src, const CMatrix& m)
{
	const CVector start = m.mulPoint(src.Start), end = m.mulPoint(src.End);
	if (src.SimpleRay)
	{
		buildRay(start, end);
		return;
	}
	// The radius is a single number, so uneven scales are averaged: 1, 2 and 3 double it.
	float radius = src.Radius;
	if (m.hasScaleUniform())
		radius *= m.getScaleUniform();
	else if (m.hasScalePart())
		radius *= (m.getI().norm() + m.getJ().norm() + m.getK().norm()) / 3.f;
	build(start, end, radius, src.Cone);
}

// sqrDist is both input and output: start it at a large value and pass it on from triangle to
// triangle. A triangle that misses the volume leaves it alone.
void CCameraCollisionVolume::minimizeSqrDistance(const CVector& t0, const CVector& t1, const CVector& t2,
                                                 float& sqrDist)
{
	if (SimpleRay)
	{
		const CTriangle tri(t0, t1, t2);
		CPlane plane;
		plane.makeFromPoints(t0, t1, t2);
		CVector hit;
		if (tri.intersect(Start, End, hit, plane))
		{
			// The clamp keeps rounding from giving a distance below 0 or beyond Length.
			const float d = std::clamp((hit - Start) * Direction, 0.f, Length);
			sqrDist = std::min(sqrDist, d * d);
		}
		return;
	}

	// 1. The triangle, relative to Start, clipped by the faces.
	CVector* poly = PolyA;
	// A convex polygon gains at most one corner per face, so six faces can turn 3 corners into 9,
	// and both buffers need that room.
	CVector* other = PolyB;
	poly[0] = t0 - Start;
	poly[1] = t1 - Start;
	poly[2] = t2 - Start;
	sint32 count = 3;
	for (sint32 p = 0; p < NumPlanes && count >= 3; ++p)
	{
		count = Planes[p].clipPolygonBack(poly, other, count);
		// After the swap, poly is the latest result whatever the number of faces used.
		std::swap(poly, other);
	}
	if (count < 3)
		return;

	// 2, 3. The nearest point among the corners and edges.
	float best = FLT_MAX;
	for (sint32 p = 0; p < count; ++p)
		best = std::min(best, poly[p].sqrnorm());
	for (sint32 p = 0; p < count; ++p)
	{
		const CVector& a = poly[p];
		const CVector e = poly[(p + 1) % count] - a;
		const float along = -(a * e), len2 = e.sqrnorm();
		// Outside this range an end of the edge is nearest, and the corners have been counted. An
		// edge of no length fails the test, so the division never meets zero. With a = (-1, 2, 0)
		// and e = (4, 0, 0), along is 4, len2 is 16 and the nearest point is (0, 2, 0).
		if (along > 0.f && along < len2)
			best = std::min(best, (a + e * (along / len2)).sqrnorm());
	}

	// 4. Start's projection on the triangle's plane, when it falls strictly inside the polygon.
	CPlane plane;
	plane.makeFromPoints(t0 - Start, t1 - Start, t2 - Start);
	const CVector n(plane.a, plane.b, plane.c);
	if (plane.d * plane.d < best)
	{
		const CVector onPlane = n * plane.d;
		bool negative = false, positive = false, inside = true;
		for (sint32 p = 0; p < count && inside; ++p)
		{
			const CVector& a = poly[p];
			// The signs have to agree, but either will do, so the winding of the polygon doesn't
			// matter. A zero counts as not inside.
			const float v = ((poly[(p + 1) % count] - a) ^ n) * (onPlane - a);
			if (v < 0.f)
				negative = true;
			else if (v > 0.f)
				positive = true;
			else
				inside = false;
			if (negative && positive)
				inside = false;
		}
		if (inside)
			best = plane.d * plane.d;
	}

	// 5. A box.
	if (!(StartRatio < EndRatio))
	{
		// A null segment and a cone of radius 0 end here too, their ratios being equal.
		sqrDist = std::min(sqrDist, best);
		return;
	}
	// 6. A cone: geometry near its border counts as nearly Length away.
	if (best >= sqrDist)
		return;
	// The exact distance found above serves as a quick rejection; the samples set the result.
	sqrDist = std::min(sqrDist, sampleCone(count, poly));
}

// Returns the smallest weighted squared distance over a grid of points on the polygon. The true
// minimum may lie between two samples.
float CCameraCollisionVolume::sampleCone(sint32 count, const CVector* poly) const
{
	float zMin = Length, zMax = 0.f, perimeter = 0.f;
	auto lateral = [&](const CVector& p)
	{
		const float z = p * Direction;
		// At or behind Start there is no slope to divide out, so a fixed offset of length 1 stands
		// in.
		return z > 0.f ? divided(p, z) - Direction : -Direction;
	};
	for (sint32 p = 0; p < count; ++p)
	{
		const float z = poly[p] * Direction;
		zMin = std::min(zMin, z);
		zMax = std::max(zMax, z);
		perimeter += (lateral(poly[(p + 1) % count]) - lateral(poly[p])).norm();
	}
	// One step per twentieth of the depth: a polygon spanning the full length gets about 20.
	const float depthSteps = std::trunc((zMax - zMin) / (Length / 20.f));
	// Counts in slopes, not lengths: a square filling the cone has a perimeter of 8 * EndRatio and
	// gets about 10 steps.
	const float lateralSteps = std::trunc(perimeter / ((EndRatio * 2.f / 10.f) * 4.f));
	float steps = std::max(depthSteps, lateralSteps);
	// Written this way round so that NaN also becomes 1; a plain steps < 1 would let it through to
	// the integer cast.
	if (!(steps >= 1.f))
		steps = 1.f;
	steps = std::min(steps, MaxSampleSteps);
	const sint32 n = sint32(steps);
	const float fn = float(n);

	float result = FLT_MAX;
	for (sint32 k = 0; k + 2 < count; ++k)
	{
		// The polygon is cut into a fan around poly[0]. With n = 10, each triangle gives 66
		// samples, its corners included.
		const CVector a = divided(poly[0], fn), b = divided(poly[k + 1], fn), c = divided(poly[k + 2], fn);
		for (sint32 i = 0; i <= n; ++i)
			for (sint32 j = 0; j <= n - i; ++j)
			{
				const CVector s = a * float(i) + b * float(j) + c * float(n - i - j);
				const float z = s * Direction;
				const float rho = z > 0.f ? (divided(s, z) - Direction).norm() : 1.f;
				// With the ratios 0.05 and 0.2, rho = 0.125 gives f = 0.5 and f2 = 0.25; a point 4
				// away at length 10 then counts as 2.5 + 0.75 * 4 = 5.5. Up to StartRatio the real
				// distance holds, and from EndRatio on it is Length.
				const float f = std::clamp((rho - StartRatio) * InvRatioRange, 0.f, 1.f);
				const float f2 = f * f;
				const float dist = Length * f2 + (1.f - f2) * s.norm();
				result = std::min(result, dist * dist);
			}
	}
	return result;
}

} // namespace VX3D
