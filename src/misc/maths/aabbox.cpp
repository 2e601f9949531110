// Axis-aligned bounding boxes.
#include "vyx/misc/aabbox.h"

#include <cmath>

#include "vyx/misc/bsphere.h"
#include "vyx/misc/polygon.h"

namespace VXMISC
{

void CAABBox::extend(const CVector& p)
{
	CVector bmin = getMin(), bmax = getMax();
	bmin.minOf(bmin, p);
	bmax.maxOf(bmax, p);
	setMinMax(bmin, bmax);
}

// Bounds are inclusive, so a point lying exactly on a face counts as inside.
bool CAABBox::include(const CVector& p) const
{
	const CVector bmin = getMin(), bmax = getMax();
	return bmin.x <= p.x && p.x <= bmax.x && bmin.y <= p.y && p.y <= bmax.y && bmin.z <= p.z && p.z <= bmax.z;
}

bool CAABBox::include(const CAABBox& box) const
{
	const CVector amin = getMin(), amax = getMax(), bmin = box.getMin(), bmax = box.getMax();
	return amin.x <= bmin.x && bmax.x <= amax.x && amin.y <= bmin.y && bmax.y <= amax.y && amin.z <= bmin.z &&
	       bmax.z <= amax.z;
}

// Two boxes are apart as soon as their ranges are disjoint on one axis. The comparisons are
// strict, so boxes that merely touch do intersect.
bool CAABBox::intersect(const CAABBox& box) const
{
	const CVector amin = getMin(), amax = getMax(), bmin = box.getMin(), bmax = box.getMax();
	if (amax.x < bmin.x || bmax.x < amin.x)
		return false;
	if (amax.y < bmin.y || bmax.y < amin.y)
		return false;
	if (amax.z < bmin.z || bmax.z < amin.z)
		return false;
	return true;
}

bool CAABBox::intersect(const CVector& a, const CVector& b, const CVector& c) const
{
	if (include(a) || include(b) || include(c))
		return true;
	// A triangle can cross the box with all its corners outside, so it is cut by the six face
	// planes; whatever is left of it lies in the box.
	CPlane planes[6];
	makePlanes(planes);
	CPolygon poly(a, b, c);
	poly.clip(planes, 6);
	return !poly.Vertices.empty();
}

// Cuts a and b in place, plane after plane, and may already have moved them when it returns false.
// Callers that must keep their points pass copies.
bool CAABBox::clipSegmentByPlanes(CVector& a, CVector& b) const
{
	CPlane planes[6];
	makePlanes(planes);
	for (const CPlane& p : planes)
		if (!p.clipSegmentBack(a, b))
			return false;
	return true;
}

bool CAABBox::intersect(const CVector& a, const CVector& b) const
{
	if (include(a) || include(b))
		return true;
	CVector ca = a, cb = b;
	return clipSegmentByPlanes(ca, cb);
}

bool CAABBox::clipSegment(CVector& a, CVector& b) const
{
	if (include(a) && include(b))
		return true;
	CVector ca = a, cb = b;
	if (!clipSegmentByPlanes(ca, cb))
		return false;
	// Written back on success alone, so a segment that misses the box leaves the caller's points
	// as they were.
	a = ca;
	b = cb;
	return true;
}

// Compares the sphere's extent with the box axis by axis. False means they are apart, but true can
// also come for a sphere just off a corner: with a box from -1 to 1 and a radius of 1 at (1.9,
// 1.9, 1.9), each axis overlaps while the corner is about 1.56 away.
bool CAABBox::intersect(const CBSphere& s) const
{
	const CVector bmin = getMin(), bmax = getMax();
	const float r = s.Radius;
	const CVector& c = s.Center;
	if (c.x + r < bmin.x || c.x - r > bmax.x)
		return false;
	if (c.y + r < bmin.y || c.y - r > bmax.y)
		return false;
	if (c.z + r < bmin.z || c.z - r > bmax.z)
		return false;
	return true;
}

namespace
{
template <class F> bool anyCorner(const CAABBox& box, F test)
{
	const CVector& c = box.Center;
	const CVector& h = box.HalfSize;
	for (int i = 0; i < 8; ++i)
	{
		// Bits 0, 1 and 2 of i pick the sign on x, y and z, so i = 5 gives the corner (+x, -y,
		// +z).
		const CVector p(c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z));
		if (test(p))
			return true;
	}
	return false;
}
} // namespace

bool CAABBox::clipFront(const CPlane& p) const
{
	return anyCorner(*this, [&](const CVector& v) { return p * v > 0.f; });
}

bool CAABBox::clipBack(const CPlane& p) const
{
	return anyCorner(*this, [&](const CVector& v) { return p * v < 0.f; });
}

// The normals point outwards, so the inside of the box is behind all six planes, which is what the
// clipping to the back side counts on. bmin lies on three of the faces and bmax on the other
// three.
void CAABBox::makePlanes(CPlane planes[6]) const
{
	const CVector bmin = getMin(), bmax = getMax();
	planes[0].make(CVector(-1, 0, 0), bmin);
	planes[1].make(CVector(1, 0, 0), bmax);
	planes[2].make(CVector(0, -1, 0), bmin);
	planes[3].make(CVector(0, 1, 0), bmax);
	planes[4].make(CVector(0, 0, -1), bmin);
	planes[5].make(CVector(0, 0, 1), bmax);
}

CAABBox CAABBox::computeAABBoxUnion(const CAABBox& a, const CAABBox& b)
{
	CVector bmin, bmax;
	bmin.minOf(a.getMin(), b.getMin());
	bmax.maxOf(a.getMax(), b.getMax());
	CAABBox r;
	r.setMinMax(bmin, bmax);
	return r;
}

// The bounds are built in locals, so a or b may be this box. Disjoint boxes give a minimum above
// the maximum: 0..1 and 2..3 yield 2 and 1. Use intersect() beforehand to tell that case apart.
void CAABBox::computeIntersection(const CAABBox& a, const CAABBox& b)
{
	CVector bmin, bmax;
	bmin.maxOf(a.getMin(), b.getMin());
	bmax.minOf(a.getMax(), b.getMax());
	setMinMax(bmin, bmax);
}

// Returns the axis-aligned box around the eight transformed corners, which can be larger than the
// turned box: a half size of 1 on x and y becomes about 1.41 after 45 degrees around z.
CAABBox CAABBox::transformAABBox(const CMatrix& mat, const CAABBox& box)
{
	const CVector& c = box.Center;
	const CVector& h = box.HalfSize;
	CVector bmin, bmax;
	for (int i = 0; i < 8; ++i)
	{
		const CVector p = mat.mulPoint(
		    CVector(c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)));
		if (i == 0)
			bmin = bmax = p;
		else
		{
			bmin.minOf(bmin, p);
			bmax.maxOf(bmax, p);
		}
	}
	CAABBox r;
	r.setMinMax(bmin, bmax);
	return r;
}

void CAABBox::serial(IStream& f)
{
	(void)f.serialVersion(0);
	// The order of these two fields is the stream layout, for reading as well as writing.
	f.serial(Center);
	f.serial(HalfSize);
}

// Derives the radii of the spheres around and inside the box: a half size of (3, 4, 12) gives
// RadiusMax 13 and RadiusMin 3. Call it after HalfSize changes, as both clip tests rely on the
// radii.
void CAABBoxExt::updateRadius()
{
	RadiusMax = HalfSize.norm();
	RadiusMin = std::min(std::fabs(HalfSize.x), std::min(std::fabs(HalfSize.y), std::fabs(HalfSize.z)));
}

bool CAABBoxExt::clipFront(const CPlane& p) const
{
	// This is a signed distance, comparable with the radii, just when the plane's normal has unit
	// length. With radii 13 and 3, d = -14 is wholly behind, d = -2 reaches the front, and d = -5
	// needs the corner test.
	const float d = p * Center;
	if (d < -RadiusMax)
		return false;
	if (d > -RadiusMin)
		return true;
	return CAABBox::clipFront(p);
}

bool CAABBoxExt::clipBack(const CPlane& p) const
{
	const float d = p * Center;
	if (d > RadiusMax)
		return false;
	if (d < RadiusMin)
		return true;
	return CAABBox::clipBack(p);
}

void CAABBoxExt::serial(IStream& f)
{
	CAABBox::serial(f);
	// The radii are not in the stream, so they are rebuilt from the HalfSize just read.
	if (f.isReading())
		updateRadius();
}

} // namespace VXMISC
