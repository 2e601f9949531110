/*
 * Tests moves in the plane against a single edge, for a point, a circle and a four-cornered box,
 * and intersects pairs of segments. make() must run first: it sets the end points and derives the
 * direction, normal and projections that the circle and box tests use. The move tests give the
 * fraction of the move completed at contact, where 1 means the way is free. testPointMove() gives
 * a rational instead of a float and reports the cases it does not settle through issue.
 */
#include "vyx/pacs/edge_collide.h"

#include <cmath>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

int sgn(double v)
{
	return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

// The largest magnitude a scaled side value may take to convert to sint64.
constexpr double MaxRational = 4.0e18;

} // namespace

// Normal is Dir turned clockwise by a quarter, so an edge along +x has the normal (0, -1). Normal
// * p + LineOffset is then the signed distance of p from the line, and ProjP0 and ProjP1 place the
// ends along Dir.
void CEdgeCollide::make(const CVector2f& p0, const CVector2f& p1)
{
	P0 = p0;
	P1 = p1;
	Dir = P1 - P0;
	Dir.normalize();
	Normal = CVector2f(Dir.y, -Dir.x);
	ProjP0 = Dir * P0;
	ProjP1 = Dir * P1;
	LineOffset = -(Normal * P0);
}

// A result of -1 means that issue has been set; with other results issue is left untouched.
CRational64 CEdgeCollide::testPointMove(const CVector2f& start, const CVector2f& end, TPointMoveIssue& issue) const
{
	if (P0 == P1)
	{
		issue = EdgeNull;
		return CRational64(-1, 1);
	}
	if (start == end)
		return CRational64(1, 1);

	const double p0x = P0.x, p0y = P0.y, p1x = P1.x, p1y = P1.y;
	const double sx = start.x, sy = start.y, ex = end.x, ey = end.y;
	const double edx = p1x - p0x, edy = p1y - p0y;
	const double mdx = ex - sx, mdy = ey - sy;
	// Sides of start and end against the edge's line, and of P0 and P1 against the move's line.
	const double d0 = -edy * (sx - p0x) + edx * (sy - p0y);
	const double d1 = -edy * (ex - p0x) + edx * (ey - p0y);
	const double f0 = -mdy * (p0x - sx) + mdx * (p0y - sy);
	const double f1 = -mdy * (p1x - sx) + mdx * (p1y - sy);
	const int sd0 = sgn(d0), sd1 = sgn(d1), sf0 = sgn(f0), sf1 = sgn(f1);

	if (sd0 == 0 && sd1 == 0)
	{
		const double g0 = edx * (sx - p0x) + edy * (sy - p0y);
		const double g1 = edx * (ex - p0x) + edy * (ey - p0y);
		const double len = edx * edx + edy * edy;
		if (g1 >= 0.0 && g0 <= len)
		{
			issue = ParallelEdges;
			return CRational64(-1, 1);
		}
		return CRational64(1, 1);
	}
	if (sd0 == sd1)
		return CRational64(1, 1);

	const int sgnEdge0 = sf0, sgnEdge1 = sf1;
	vxassert(sgnEdge0 != 0 || sgnEdge1 != 0);
	if (sf0 == sf1)
		return CRational64(1, 1);

	// Tested before StopOnEdge and StartOnEdge, so a move that stops exactly on P0 counts as
	// TraverseEndPoint.
	if (sf0 == 0 || sf1 == 0)
	{
		issue = TraverseEndPoint;
		return CRational64(-1, 1);
	}
	if (sd1 == 0)
	{
		issue = StopOnEdge;
		return CRational64(-1, 1);
	}
	if (sd0 == 0)
	{
		issue = StartOnEdge;
		return CRational64(-1, 1);
	}

	// The sides change evenly along the move: d0 = -1 and d1 = 3 put the crossing at 1/4. The
	// factor 2^20 saves small fractions from being lost when both values are cut to integers.
	double num = (0.0 - d0) * 1024.0 * 1024.0;
	double den = (d1 - d0) * 1024.0 * 1024.0;
	if (std::fabs(den) > MaxRational)
	{
		// Far away points: keep the fraction, in a range that converts.
		num = num / std::fabs(den) * MaxRational;
		den = den < 0.0 ? -MaxRational : MaxRational;
	}
	CRational64 r{sint64(num), sint64(den)};
	if (r.Denominator <= 0)
	{
		r.Numerator = -r.Numerator;
		r.Denominator = -r.Denominator;
	}
	// Both ends so close to the line that the scaled sides truncate to nothing: the crossing is
	// at the start.
	if (r.Denominator == 0)
		return CRational64(0, 1);
	return r;
}

// Solves |q + delta * t| = radius for t. The roots r0 and r1 are the times at which the rim passes
// over the point, and no root means the circle misses it.
float CEdgeCollide::testCircleMoveVertex(const CVector2f& start, const CVector2f& delta, float radius,
                                         const CVector2f& point)
{
	const CVector2f q = start - point;
	const float a = delta * delta;
	if (a == 0.f)
		return (radius > q.norm() && delta * q < 0.f) ? 0.f : 1.f;
	const float b = 2.f * (q * delta);
	const float c = q * q - radius * radius;
	const float disc = b * b - 4.f * a * c;
	if (disc < 0.f)
		return 1.f;
	const float s = std::sqrt(disc);
	float r0 = (-b - s) / (2.f * a), r1 = (-b + s) / (2.f * a);
	if (r0 > r1)
	{
		const float t = r0;
		r0 = r1;
		r1 = t;
	}
	if (r1 <= 0.f)
		return 1.f;
	if (r0 >= 0.f)
		return r0 < 1.f ? r0 : 1.f;
	// The point is inside the circle at the start, and b tells whether the centre moves away from
	// it. With radius 1, q = (0.5, 0) and delta = (1, 0), b is 1 and the move is free; the
	// opposite delta gives 0 and stops at once.
	return b > 0.f ? 1.f : 0.f;
}

float CEdgeCollide::testCircleMove(const CVector2f& start, const CVector2f& delta, float radius,
                                   CVector2f& normal) const
{
	if (delta.x == 0.f && delta.y == 0.f)
		return 1.f;
	double dist = double(Normal * start) + double(LineOffset);
	double speed = double(Normal * delta);
	const bool startSide = dist > 0.0, speedSide = speed > 0.0;
	// From here on dist is the gap between the rim and the line, negative when they overlap. A
	// circle of radius 1 whose centre is 3 away and which moves 4 straight at the line touches it
	// at (3 - 1) / 4 = 0.5.
	dist = std::fabs(dist) - radius;
	speed = std::fabs(speed);
	if (speed < dist)
		return 1.f;

	if (dist >= 0.0)
	{
		if (startSide == speedSide || speed == 0.0)
			return 1.f;
		const double t = dist / speed;
		const double r = speedSide ? radius : -radius;
		const double cx = start.x + delta.x * t + Normal.x * r;
		const double cy = start.y + delta.y * t + Normal.y * r;
		// Touching the line counts only between the two ends; otherwise the end points are tested
		// below.
		const double proj = Dir.x * cx + Dir.y * cy;
		if (ProjP0 <= proj && proj <= ProjP1)
		{
			normal = startSide ? Normal : -Normal;
			return float(t);
		}
	}
	else
	{
		const float p = Dir * start;
		if (ProjP0 <= p && p <= ProjP1)
		{
			// A circle that is leaving goes free if it overlaps by less than half its radius. With
			// radius 1, a centre 0.7 from the line overlaps by 0.3 and may leave, while one at 0.4
			// overlaps by 0.6 and is held.
			if (startSide == speedSide && radius * 0.5 > -dist)
				return 1.f;
			normal = startSide ? Normal : -Normal;
			return 0.f;
		}
	}

	const float t0 = testCircleMoveVertex(start, delta, radius, P0);
	const float t1 = testCircleMoveVertex(start, delta, radius, P1);
	const float t = t0 <= t1 ? t0 : t1;
	if (t < 1.f)
	{
		// t is a copy of t0 or t1, so the comparison is exact; on a tie P1 is taken. The normal
		// points from that end to the centre at contact.
		const CVector2f touched = (t == t1) ? P1 : P0;
		normal = start + delta * t - touched;
		normal.normalize();
	}
	return t;
}

// Follows the point where the two lines cross while q0-q1 moves by delta. u is its place along the
// segment and v along the edge, both 0 to 1 between the ends; du and dv are their changes over the
// whole move. The times returned may lie outside 0 to 1.
bool CEdgeCollide::testEdgeMove(const CVector2f& q0, const CVector2f& q1, const CVector2f& delta, float& tMin,
                                float& tMax, bool& normalOnBox) const
{
	const double eps = double(1e-5f);
	const double qdx = double(q1.x) - q0.x, qdy = double(q1.y) - q0.y;
	const double pdx = double(P1.x) - P0.x, pdy = double(P1.y) - P0.y;
	const double ql = qdx * qdx + qdy * qdy, pl = pdx * pdx + pdy * pdy;
	// A point segment or a point edge has no line to cross.
	if (ql == 0.0 || pl == 0.0)
		return false;
	// Dividing by the squared length makes a projection give 0 at the first end and 1 at the
	// second.
	const double ax = qdx / ql, ay = qdy / ql;
	const double cx = pdx / pl, cy = pdy / pl;
	const double kd = -ay * delta.x + ax * delta.y;
	const double kq = -ay * q0.x + ax * q0.y;
	const double kp = -cy * P0.x + cx * P0.y;
	const double det = ax * cy - ay * cx;
	const double deltaLen = std::sqrt(double(delta.x) * delta.x + double(delta.y) * delta.y);
	if (det == 0.0 || std::fabs(det) < deltaLen * eps)
		return false;

	const double ix = (cx * kq - kp * ax) / det, iy = (cy * kq - kp * ay) / det;
	const double dx = cx * kd / det, dy = cy * kd / det;
	const double u = ax * (ix - q0.x) + ay * (iy - q0.y);
	const double du = ax * (dx - delta.x) + ay * (dy - delta.y);
	const double v = cx * (ix - P0.x) + cy * (iy - P0.y);
	const double dv = cx * dx + cy * dy;

	double tu0, tu1, tv0, tv1;
	bool segParallel = false, edgeParallel = false;
	// u hardly changes, so the crossing stays either on the segment or off it, and v alone decides
	// the times.
	if (du == 0.0 || std::fabs(du) < eps)
	{
		if (u < 0.0 || u > 1.0)
			return false;
		tu0 = tu1 = 0.0;
		segParallel = true;
	}
	else
	{
		tu0 = (0.0 - u) / du;
		tu1 = (1.0 - u) / du;
		if (tu0 > tu1)
			std::swap(tu0, tu1);
	}
	if (dv == 0.0 || std::fabs(dv) < eps)
	{
		if (v < 0.0 || v > 1.0)
			return false;
		tv0 = tv1 = 0.0;
		edgeParallel = true;
	}
	else
	{
		tv0 = (0.0 - v) / dv;
		tv1 = (1.0 - v) / dv;
		if (tv0 > tv1)
			std::swap(tv0, tv1);
	}

	normalOnBox = false;
	if (!segParallel && !edgeParallel)
	{
		// Contact lasts while both u and v are in range: 0.2 to 0.6 and 0.4 to 0.9 overlap from
		// 0.4 to 0.6. If v comes into range last, an end of the edge has met the side of the box,
		// so the box gives the normal.
		if (tv1 < tu0 || tu1 < tv0)
			return false;
		tMin = float(tv0 > tu0 ? tv0 : tu0);
		tMax = float(tv1 < tu1 ? tv1 : tu1);
		normalOnBox = tu0 < tv0;
		return true;
	}
	if (segParallel)
	{
		tMin = float(tv0);
		tMax = float(tv1);
		normalOnBox = true;
		return true;
	}
	tMin = float(tu0);
	tMax = float(tu1);
	return true;
}

// Merges the contact times of the four sides into one span from first to last contact. The side
// with the earliest contact decides the normal.
float CEdgeCollide::testBBoxMove(const CVector2f& start, const CVector2f& delta, const CVector2f corners[4],
                                 CVector2f& normal) const
{
	const bool startSide = (Normal * start + LineOffset) > 0.f;
	bool touched = false, onBoxAtMin = false;
	float tMin = 0.f, tMax = 0.f;
	CVector2f boxNormal;
	for (int i = 0; i < 4; ++i)
	{
		const CVector2f& c0 = corners[i];
		const CVector2f& c1 = corners[(i + 1) & 3];
		float t0, t1;
		bool onBox;
		if (!testEdgeMove(c0, c1, delta, t0, t1, onBox))
			continue;
		if (!touched)
		{
			tMin = t0;
			tMax = t1;
			touched = true;
		}
		else
		{
			if (t0 < tMin)
				tMin = t0;
			if (t1 > tMax)
				tMax = t1;
		}
		if (tMin == t0)
		{
			onBoxAtMin = onBox;
			if (onBox)
			{
				const CVector2f side = c1 - c0;
				boxNormal = CVector2f(-side.y, side.x);
			}
		}
	}
	if (!touched || tMin >= 1.f || tMax <= 0.f)
		return 1.f;
	normal = onBoxAtMin ? boxNormal : (startSide ? Normal : -Normal);
	if (tMin > 0.f)
		return tMin;
	// The box overlaps the edge already. It goes free only if the span behind is more than five
	// times the span ahead: tMin = -3 with tMax = 0.5 passes, tMin = -2 does not.
	return (-tMin * 0.2f > tMax) ? 1.f : 0.f;
}

// Clips the edge by each side in turn and collides if a part is left. The corners must run
// counter-clockwise, so that n points outwards and a positive distance means outside.
bool CEdgeCollide::testBBoxCollide(const CVector2f corners[4]) const
{
	CVector2f p0 = P0, p1 = P1;
	for (int i = 0; i < 4; ++i)
	{
		const CVector2f& c = corners[i];
		const CVector2f s = corners[(i + 1) & 3] - c;
		const CVector2f n(s.y, -s.x);
		const float d0 = n * (p0 - c), d1 = n * (p1 - c);
		if (d0 > 0.f && d1 > 0.f)
			return false;
		if (d0 <= 0.f && d1 <= 0.f)
			continue;
		// With d0 = 1 and d1 = -3 the cut is a quarter of the way from p0, and p0, the outer end,
		// moves there.
		const CVector2f cut = p0 + (p1 - p0) * (-d0 / (d1 - d0));
		if (d1 > 0.f)
			p1 = cut;
		else
			p0 = cut;
	}
	return true;
}

// ta and tb may be null. They are filled even if the crossing lies beyond the ends, but parallel
// segments return false without touching them.
bool CEdgeCollide::intersectSegments(const CFixedVector2& a0, const CFixedVector2& a1, const CFixedVector2& b0,
                                     const CFixedVector2& b1, double* ta, double* tb)
{
	const CVector2f fa0 = a0.unpack(), fa1 = a1.unpack(), fb0 = b0.unpack(), fb1 = b1.unpack();
	const double dax = double(fa1.x) - fa0.x, day = double(fa1.y) - fa0.y;
	const double dbx = double(fb1.x) - fb0.x, dby = double(fb1.y) - fb0.y;
	const double dx = double(fb0.x) - fa0.x, dy = double(fb0.y) - fa0.y;
	const double den = day * dbx - dax * dby;
	if (den == 0.0)
		return false;
	const double a = (dbx * dy - dby * dx) / den;
	const double b = (dax * dy - day * dx) / den;
	if (ta)
		*ta = a;
	if (tb)
		*tb = b;
	return a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0;
}

} // namespace VXPACS
