// Plane construction and clipping of segments and convex polygons.
#include "vyx/misc/plane.h"

namespace VXMISC
{

void CPlane::make(const CVector& normal, const CVector& point)
{
	// Normalising first makes the plane's value at a point a signed distance, and d is what brings
	// it to 0 at the given point: normal (0, 0, 2) through (0, 0, 5) gives 0, 0, 1, -5.
	CVector n = normal;
	n.normalize();
	a = n.x;
	b = n.y;
	c = n.z;
	d = -(n * point);
}

// The order of the points picks the front side: (0,0,0), (1,0,0), (0,1,0) give the normal (0, 0,
// 1), and the reverse order flips it.
void CPlane::makeFromPoints(const CVector& p0, const CVector& p1, const CVector& p2)
{
	make((p1 - p0) ^ (p2 - p1), p1);
}

// Works on the whole line through p0 and p1, so the result may lie outside the segment when both
// are on one side. A line parallel to the plane gives p0. With distances -1 and 3, t is 1/4.
CVector CPlane::intersect(const CVector& p0, const CVector& p1) const
{
	const float d0 = *this * p0;
	const float d1 = *this * p1;
	const float delta = d1 - d0;
	if (delta == 0.f)
		return p0;
	const float t = (0.f - d0) / delta;
	return p0 + (p1 - p0) * t;
}

namespace
{
// Keeps the part of the segment on the side that keep accepts; false when none of it is.
template <class TKeep> bool clipSegmentTo(const CPlane& plane, CVector& p0, CVector& p1, TKeep keep)
{
	const float d0 = plane * p0;
	const float d1 = plane * p1;
	const bool keep0 = keep(d0), keep1 = keep(d1);
	if (keep0 && keep1)
		return true;
	if (!keep0 && !keep1)
		return false;
	// The ends lie on different sides here, so d1 - d0 is not 0. The crossing is taken from both
	// old ends before either is replaced.
	const CVector cross = p0 + (p1 - p0) * ((0.f - d0) / (d1 - d0));
	if (!keep0)
		p0 = cross;
	else
		p1 = cross;
	return true;
}

// The walk of the convex polygon clips: each kept vertex, and a crossing wherever the edge from
// the previous vertex enters or leaves the kept side.
template <class TKept, class TCross, class TTake> void clipPolygonWalk(sint32 nIn, TKept kept, TCross cross, TTake take)
{
	// Starting from the last vertex covers the closing edge. A crossing is emitted before vertex
	// j, which keeps the output in loop order.
	sint32 prev = nIn - 1;
	for (sint32 j = 0; j < nIn; ++j)
	{
		const bool prevKept = kept(prev);
		if (kept(j))
		{
			if (!prevKept)
				cross(prev, j);
			take(j);
		}
		else if (prevKept)
			cross(prev, j);
		prev = j;
	}
}
} // namespace

bool CPlane::clipSegmentBack(CVector& p0, CVector& p1) const
{
	return clipSegmentTo(*this, p0, p1, [](float d) { return d < 0.f; });
}

bool CPlane::clipSegmentFront(CVector& p0, CVector& p1) const
{
	return clipSegmentTo(*this, p0, p1, [](float d) { return !(d < 0.f); });
}

// A vertex on the plane is not kept itself, but the edge reaching it from behind puts a crossing
// there. out must not be in: a crossing can be written over a vertex still to be read.
sint32 CPlane::clipPolygonBack(const CVector* in, CVector* out, sint32 nIn) const
{
	if (nIn <= 2)
		return 0;
	sint32 count = 0;
	clipPolygonWalk(
	    nIn, [&](sint32 j) { return (*this * in[j]) < 0.f; },
	    [&](sint32 p, sint32 j) { out[count++] = intersect(in[p], in[j]); }, [&](sint32 j) { out[count++] = in[j]; });
	return count;
}

sint32 CPlane::clipPolygonFront(const CVector* in, CVector* out, sint32 nIn) const
{
	if (nIn <= 2)
		return 0;
	sint32 count = 0;
	clipPolygonWalk(
	    nIn, [&](sint32 j) { return (*this * in[j]) > 0.f; },
	    [&](sint32 p, sint32 j) { out[count++] = intersect(in[p], in[j]); }, [&](sint32 j) { out[count++] = in[j]; });
	return count;
}

sint32 CPlane::clipPolygonBack(const CVector* in, const CUV* inUV, CVector* out, CUV* outUV, sint32 nIn) const
{
	if (nIn <= 2)
		return 0;
	sint32 count = 0;
	auto cross = [&](sint32 p, sint32 j)
	{
		const float dPrev = *this * in[p];
		const float dCur = *this * in[j];
		float t = dPrev / (dPrev - dCur);
		// t is 0 when the previous vertex lies on the plane; the nudge moves the crossing slightly
		// toward the current vertex.
		if (t == 0.f)
			t = 0.00001f;
		out[count] = in[j] * t + in[p] * (1.f - t);
		outUV[count] = inUV[j] * t + inUV[p] * (1.f - t);
		++count;
	};
	auto take = [&](sint32 j)
	{
		out[count] = in[j];
		outUV[count] = inUV[j];
		++count;
	};
	clipPolygonWalk(
	    nIn, [&](sint32 j) { return (*this * in[j]) < 0.f; }, cross, take);
	return count;
}

} // namespace VXMISC
