// 3D and 2D polygons: ordered vertex lists closing from the last vertex back to the first.
#ifndef VX_POLYGON_H
#define VX_POLYGON_H

#include <list>
#include <utility>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VXMISC
{

class CEdgeBSPNode;

class CPolygon
{
public:
	std::vector<CVector> Vertices;

	CPolygon() = default;
	CPolygon(const CVector& a, const CVector& b, const CVector& c);

	// Appends the fan (V0, Vi+1, Vi+2) to the list, which is not cleared.
	void toTriangles(std::vector<CTriangle>& dest) const;
	// Area of the fan from V0.
	float computeArea() const;
	// Keeps the part behind every plane. Expects a convex polygon; not reentrant (shared scratch).
	void clip(const CPlane* planes, uint32 numPlanes);
	void clipByPlanes(const std::vector<CPlane>& planes);
	void serial(IStream& f);
	// Indices of the three vertices spanning the largest triangle (left as given when all are on a line).
	void getBestTriplet(uint32& index0, uint32& index1, uint32& index2) const;
	// XY plane on the polygon's plane, origin at a vertex.
	void buildBasis(CMatrix& dest) const;

	// Vertices mapped into the basis (z = 0) and the tree of the projected edges.
	void buildProjectedPolygon(CPolygon& dest, CEdgeBSPNode& root, const CMatrix& basis) const;
	// Cuts the polygon (counter-clockwise in the basis's XY plane) into convex pieces appended to
	// the list. False for fewer than 3 vertices or when no cut can be found; pieces cut before
	// that stay in the list.
	bool toConvexPolygons(std::list<CPolygon>& outputPolygons, const CMatrix& basis) const;
	// Joins the holes to the boundary by bridge edges; false leaves the polygon unchanged.
	bool mergeHoles(const std::vector<CPolygon>& holes, const CMatrix& basis);
};

// Cyclic stepping through a container.
template <class It, class C> It Next(const It& it, C& cont)
{
	vxassert(cont.size() != 0);
	It next = it;
	++next;
	return next == cont.end() ? cont.begin() : next;
}

template <class It, class C> It Prev(const It& it, C& cont)
{
	vxassert(cont.size() != 0);
	if (it == cont.begin())
	{
		It last = cont.end();
		--last;
		return last;
	}
	It prev = it;
	--prev;
	return prev;
}

class CPolygon2D
{
public:
	typedef std::vector<CVector2f> TVec2fVect;
	// Per row, the first and last cell (first > second: empty row).
	typedef std::vector<std::pair<sint32, sint32>> TRowBorders;

	TVec2fVect Vertices;

	CPolygon2D() = default;
	CPolygon2D(const CPolygon& src, const CMatrix& projMat) { fromPolygon(src, projMat); }
	CPolygon2D(const CTriangle& tri, const CMatrix& projMat);

	// x and y of each vertex through the matrix.
	void fromPolygon(const CPolygon& src, const CMatrix& projMat);
	void serial(IStream& f);

	bool operator==(const CPolygon2D& other) const { return Vertices == other.Vertices; }
	bool operator!=(const CPolygon2D& other) const { return !(*this == other); }
	// Fewer vertices first, then the first differing vertex.
	bool operator<(const CPolygon2D& other) const;

	void getBoundingRect(CVector2f& minCorner, CVector2f& maxCorner) const;
	void getBestTriplet(uint32& index0, uint32& index1, uint32& index2) const;
	// y pointing up: the interior lies left of each edge.
	bool isCCWOriented() const;
	// True for a convex polygon of either winding (and for degenerate ones).
	bool isConvex() const;
	// Gift wrapping; needs 3 vertices and a destination other than this polygon.
	void buildConvexHull(CPolygon2D& dest) const;

	// Rasterisation of a convex polygon into row borders: sampled at integer points, every cell
	// touched, every cell entirely inside.
	void computeBorders(TRowBorders& borders, sint32& minRow) const;
	void computeOuterBorders(TRowBorders& borders, sint32& minRow) const;
	void computeInnerBorders(TRowBorders& borders, sint32& minRow) const;
	// The rasterisers' 16.16 arithmetic takes coordinates in [-MaxBorderCoordinate,
	// MaxBorderCoordinate); checkValidBorders asserts it (its texts name the value itself).
	static constexpr float MaxBorderCoordinate = 32000.f;
	void checkValidBorders() const;

	// Segment i runs from vertex i to vertex i + 1 (the last one back to vertex 0).
	const CVector2f& getSegRef0(uint32 index) const;
	const CVector2f& getSegRef1(uint32 index) const;
	// a·x + b·y + c is positive left of segment index, 0 on its line.
	void getLineEquation(uint32 index, float& a, float& b, float& c) const;
	float sumLineEquation(float a, float b, float c) const;
	// Index of the longest segment; false when every segment has zero length.
	bool getNonNullSeg(uint32& index) const;
	// Overlap of two convex polygons (touching along an edge is no overlap).
	bool intersect(const CPolygon2D& other) const;
	// Points on an edge are inside. The general form is not reentrant (shared scratch list).
	bool contains(const CVector2f& p, bool hintIsConvex = true) const;
	bool selfIntersect() const;
};

} // namespace VXMISC

#endif
