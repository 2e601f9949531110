// Axis-aligned bounding boxes (centre and half size), and the variant that caches two radii.
#ifndef VX_AABBOX_H
#define VX_AABBOX_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{

class CBSphere;

class CAABBox
{
public:
	CVector Center;
	CVector HalfSize;

	CAABBox() = default;

	void setCenter(const CVector& center) { Center = center; }
	void setHalfSize(const CVector& halfSize) { HalfSize = halfSize; }
	const CVector& getCenter() const { return Center; }
	const CVector& getHalfSize() const { return HalfSize; }
	CVector getMin() const { return Center - HalfSize; }
	CVector getMax() const { return Center + HalfSize; }
	void setMinMax(const CVector& bmin, const CVector& bmax)
	{
		Center = (bmin + bmax) * 0.5f;
		HalfSize = bmax - Center;
	}
	// The smallest box holding this one and p.
	void extend(const CVector& p);

	// Bounds inclusive.
	bool include(const CVector& p) const;
	bool include(const CAABBox& box) const;
	// Boxes that only touch intersect.
	bool intersect(const CAABBox& box) const;
	bool intersect(const CVector& a, const CVector& b, const CVector& c) const;
	bool intersect(const CVector& a, const CVector& b) const;
	// The part of the segment inside the box; false (a and b unchanged) when none.
	bool clipSegment(CVector& a, CVector& b) const;
	// Coarse: compares the sphere's extent with the box's on each axis.
	bool intersect(const CBSphere& sphere) const;

	// Some corner strictly in front of (behind) the plane.
	bool clipFront(const CPlane& p) const;
	bool clipBack(const CPlane& p) const;
	// The six face planes, normals pointing out: -x, +x, -y, +y, -z, +z.
	void makePlanes(CPlane planes[6]) const;

	static CAABBox computeAABBoxUnion(const CAABBox& a, const CAABBox& b);
	// No check: boxes that do not overlap give a negative half size.
	void computeIntersection(const CAABBox& a, const CAABBox& b);
	static CAABBox transformAABBox(const CMatrix& mat, const CAABBox& box);

	void serial(IStream& f);

private:
	bool clipSegmentByPlanes(CVector& a, CVector& b) const;
};

// A box with the radii of the spheres around it and inside it (plane normals of unit length).
class CAABBoxExt : public CAABBox
{
public:
	float RadiusMin = 0.f;
	float RadiusMax = 0.f;

	CAABBoxExt() = default;
	CAABBoxExt(const CAABBox& box) : CAABBox(box) { updateRadius(); }
	CAABBoxExt& operator=(const CAABBox& box)
	{
		CAABBox::operator=(box);
		updateRadius();
		return *this;
	}

	void setCenter(const CVector& center) { Center = center; }
	void setHalfSize(const CVector& halfSize)
	{
		HalfSize = halfSize;
		updateRadius();
	}
	void setMinMax(const CVector& bmin, const CVector& bmax)
	{
		CAABBox::setMinMax(bmin, bmax);
		updateRadius();
	}
	void extend(const CVector& p)
	{
		CAABBox::extend(p);
		updateRadius();
	}
	void computeIntersection(const CAABBox& a, const CAABBox& b)
	{
		CAABBox::computeIntersection(a, b);
		updateRadius();
	}

	void updateRadius();
	bool clipFront(const CPlane& p) const;
	bool clipBack(const CPlane& p) const;
	// The bytes of a box; radii recomputed on reading.
	void serial(IStream& f);
};

} // namespace VXMISC

#endif
