// Plane construction and clipping of segments and convex polygons.
#include "vyx/misc/plane.h"

namespace VXMISC
{

// Normalizing makes plane * point a signed distance, and d makes it zero at the given point:
// normal (0, 0, 2) and point (0, 0, 5) give 0, 0, 1, -5.
void CPlane::make(const CVector& normal, const CVector& point)
{
	CVector n = normal;
	n.normalize();
	a = n.x;
	b = n.y;
	c = n.z;
	d = -(n * point);
}

void CPlane::makeFromPoints(const CVector& p0, const CVector& p1, const CVector& p2)
{
	// Reversing the order of the points turns the normal round, and with it the front and back of
	// every clip.
	make((p1 - p0) ^ (p2 - p1), p1);
}

CVector CPlane::intersect(const CVector& p0, const CVector& p1) const
{
	const float d0 = *this * p0;
	const float d1 = *this * p1;
	const float delta = d1 - d0;
	// Both ends lie at the same distance, so no single crossing exists and the division must be
	// avoided.
	if (delta == 0.f)
		return p0;
	const float t = (0.f - d0) / delta;
	return p0 + (p1 - p0) * t;
}

// Keeps the part at negative distance. False means nothing is left, with both points unchanged. A
// point on the plane counts as not behind, so a segment lying in the plane is dropped here but
// kept by clipSegmentFront.
bool CPlane::clipSegmentBack(CVector& p0, CVector& p1) const
{
	const float d0 = *this * p0;
	const float d1 = *this * p1;
	if (d0 < 0.f && d1 < 0.f)
		return true;
	if (!(d0 < 0.f) && !(d1 < 0.f))
		return false;
	const CVector cross = p0 + (p1 - p0) * ((0.f - d0) / (d1 - d0));
	if (!(d0 < 0.f))
		p0 = cross;
	else
		p1 = cross;
	return true;
}

bool CPlane::clipSegmentFront(CVector& p0, CVector& p1) const
{
	const float d0 = *this * p0;
	const float d1 = *this * p1;
	if (!(d0 < 0.f) && !(d1 < 0.f))
		return true;
	if (d0 < 0.f && d1 < 0.f)
		return false;
	const CVector cross = p0 + (p1 - p0) * ((0.f - d0) / (d1 - d0));
	if (d0 < 0.f)
		p0 = cross;
	else
		p1 = cross;
	return true;
}

// Walks the edges from prev to j, starting with the closing edge. out must not overlap in, since
// points can be written before they are read, and a convex polygon can gain one: cutting a corner
// off a triangle gives 4.
sint32 CPlane::clipPolygonBack(const CVector* in, CVector* out, sint32 nIn) const
{
	if (nIn <= 2)
		return 0;
	sint32 count = 0;
	sint32 prev = nIn - 1;
	for (sint32 j = 0; j < nIn; ++j)
	{
		const bool prevBehind = (*this * in[prev]) < 0.f;
		if ((*this * in[j]) < 0.f)
		{
			if (!prevBehind)
				out[count++] = intersect(in[prev], in[j]);
			out[count++] = in[j];
		}
		else if (prevBehind)
			out[count++] = intersect(in[prev], in[j]);
		prev = j;
	}
	return count;
}

sint32 CPlane::clipPolygonFront(const CVector* in, CVector* out, sint32 nIn) const
{
	if (nIn <= 2)
		return 0;
	sint32 count = 0;
	sint32 prev = nIn - 1;
	for (sint32 j = 0; j < nIn; ++j)
	{
		// Strictly in front, so a polygon lying in the plane yields 0 points here, as it does in
		// clipPolygonBack.
		const bool prevFront = (*this * in[prev]) > 0.f;
		if ((*this * in[j]) > 0.f)
		{
			if (!prevFront)
				out[count++] = intersect(in[prev], in[j]);
			out[count++] = in[j];
		}
		else if (prevFront)
			out[count++] = intersect(in[prev], in[j]);
		prev = j;
	}
	return count;
}

sint32 CPlane::clipPolygonBack(const CVector* in, const CUV* inUV, CVector* out, CUV* outUV, sint32 nIn) const
{
	if (nIn <= 2)
		return 0;
	sint32 count = 0;
	sint32 prev = nIn - 1;
	auto cross = [&](sint32 p, sint32 j) {
		const float dPrev = *this * in[p];
		const float dCur = *this * in[j];
		// Weight of the current point: distances -1 and 3 give -1 / -4 = 0.25. The same t blends
		// the UVs, which keeps them matched to the position.
		float t = dPrev / (dPrev - dCur);
		if (t == 0.f)
			t = 0.00001f;
		out[count] = in[j] * t + in[p] * (1.f - t);
		outUV[count] = inUV[j] * t + inUV[p] * (1.f - t);
		++count;
	};
	for (sint32 j = 0; j < nIn; ++j)
	{
		const bool prevBehind = (*this * in[prev]) < 0.f;
		if ((*this * in[j]) < 0.f)
		{
			if (!prevBehind)
				cross(prev, j);
			out[count] = in[j];
			outUV[count] = inUV[j];
			++count;
		}
		else if (prevBehind)
			cross(prev, j);
		prev = j;
	}
	return count;
}

} // namespace VXMISC
