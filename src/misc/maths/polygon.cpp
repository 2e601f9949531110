// 3D polygons (triangulation, area, clipping, basis) and 2D polygons (model, orientation,
// convexity, hull).
#include "vyx/misc/polygon.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace VXMISC
{

// ---------------------------------------------------------------------------------------------
// CPolygon

CPolygon::CPolygon(const CVector& a, const CVector& b, const CVector& c)
{
	Vertices.reserve(3);
	Vertices.push_back(a);
	Vertices.push_back(b);
	Vertices.push_back(c);
}

// Appends a fan around vertex 0, so dest keeps what it had and n vertices add n - 2 triangles. The
// fan covers the polygon properly when it is convex. The count is signed so that n - 2 goes
// negative, not huge, for fewer than two vertices.
void CPolygon::toTriangles(std::vector<CTriangle>& dest) const
{
	const sint32 n = sint32(Vertices.size());
	for (sint32 i = 0; i < n - 2; ++i)
		dest.push_back(CTriangle(Vertices[0], Vertices[i + 1], Vertices[i + 2]));
}

// Sums the cross products of the same fan as toTriangles, each twice a triangle's area, and halves
// at the end: a unit square gives (1 + 1) * 0.5 = 1. The norms carry no sign, so fan triangles
// that overlap in a concave polygon add up instead of cancelling.
float CPolygon::computeArea() const
{
	float area = 0.f;
	const sint32 n = sint32(Vertices.size());
	for (sint32 i = 0; i < n - 2; ++i)
		area += ((Vertices[i + 1] - Vertices[0]) ^ (Vertices[i + 2] - Vertices[0])).norm();
	return std::fabs(area) * 0.5f;
}

// Keeps the part behind all the planes, feeding the result of each pass into the next. A polygon
// of one or two vertices comes out empty once there is a plane, because clipPolygonBack returns 0
// for it.
void CPolygon::clip(const CPlane* planes, uint32 numPlanes)
{
	if (numPlanes == 0 || Vertices.empty())
		return;
	// Kept between the calls of a thread, so that the per-frame clip allocates only for a bigger
	// polygon; each thread has its own.
	thread_local std::vector<CVector> scratchA, scratchB;
	// A plane adds at most one vertex to a convex polygon, so a quad cut by 6 planes needs at most
	// 10 places.
	const size_t room = Vertices.size() + numPlanes;
	scratchA.resize(room);
	scratchB.resize(room);
	std::vector<CVector>* in = &scratchA;
	std::vector<CVector>* out = &scratchB;
	std::copy(Vertices.begin(), Vertices.end(), in->begin());
	sint32 count = sint32(Vertices.size());
	for (uint32 i = 0; i < numPlanes && count != 0; ++i)
	{
		// One pass writes at most two points per input vertex: a polygon that is not convex
		// cannot overrun the scratch.
		if (out->size() < size_t(count) * 2)
			out->resize(size_t(count) * 2);
		count = planes[i].clipPolygonBack(in->data(), out->data(), count);
		// After the swap in is the newest result, whatever the number of passes; the copy back
		// below relies on that.
		std::swap(in, out);
	}
	Vertices.resize(size_t(count));
	std::copy(in->begin(), in->begin() + count, Vertices.begin());
}

void CPolygon::clipByPlanes(const std::vector<CPlane>& planes)
{
	if (planes.empty())
		return;
	clip(planes.data(), uint32(planes.size()));
}

void CPolygon::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.serialCont(Vertices);
}

namespace
{
// The three distinct indices of largest measure, the first found among equals; the indices stay
// as given when no measure is above 0.
template <class TMeasure> void bestTriplet(uint32 n, uint32& index0, uint32& index1, uint32& index2, TMeasure measureOf)
{
	float best = 0.f;
	// Tries each ordered triple, so the cost grows with the cube of n: 10 vertices take 720
	// measures.
	for (uint32 i = 0; i < n; ++i)
		for (uint32 j = 0; j < n; ++j)
		{
			if (j == i)
				continue;
			for (uint32 k = 0; k < n; ++k)
			{
				if (k == i || k == j)
					continue;
				const float measure = measureOf(i, j, k);
				if (measure > best)
				{
					best = measure;
					index0 = i;
					index1 = j;
					index2 = k;
				}
			}
		}
}
} // namespace

// The measure is twice the area of the triangle i, j, k. When all vertices are collinear nothing
// is written, so the caller has to give the indices usable values beforehand.
void CPolygon::getBestTriplet(uint32& index0, uint32& index1, uint32& index2) const
{
	vxassert(Vertices.size() >= 3);
	bestTriplet(uint32(Vertices.size()), index0, index1, index2,
	            [this](uint32 i, uint32 j, uint32 k)
	            { return ((Vertices[j] - Vertices[i]) ^ (Vertices[k] - Vertices[i])).norm(); });
}

// Builds a frame with its origin at one vertex, its first axis along an edge of the largest
// triangle and its third across the polygon's plane.
void CPolygon::buildBasis(CMatrix& dest) const
{
	vxassert(Vertices.size() > 3);
	if (Vertices.size() < 3)
	{
		// No plane at all: an identity rather than reading past the vertices.
		dest.identity();
		return;
	}
	// These values survive when getBestTriplet finds no triangle with an area, so the vertex reads
	// below stay in range.
	uint32 i = 0, j = 1, k = 2;
	getBestTriplet(i, j, k);
	CVector vi = Vertices[j] - Vertices[i];
	vi.normalize();
	CVector va = Vertices[k] - Vertices[i];
	va.normalize();
	// vk is perpendicular to the plane and vj to both other axes; in this order of products vi ^
	// vj points along vk.
	const CVector vk = va ^ vi;
	const CVector vj = vk ^ vi;
	dest.identity();
	dest.setRot(vi, vj, vk, false);
	dest.setPos(Vertices[i]);
}

// ---------------------------------------------------------------------------------------------
// CPolygon2D: model

CPolygon2D::CPolygon2D(const CTriangle& tri, const CMatrix& projMat)
{
	// Only x and y of the projected points are kept, so projMat has to turn the triangle into the
	// xy plane for its shape to survive.
	Vertices.resize(3);
	const CVector p0 = projMat.mulPoint(tri.V0), p1 = projMat.mulPoint(tri.V1), p2 = projMat.mulPoint(tri.V2);
	Vertices[0] = CVector2f(p0.x, p0.y);
	Vertices[1] = CVector2f(p1.x, p1.y);
	Vertices[2] = CVector2f(p2.x, p2.y);
}

// Replaces the old vertices and keeps the order of src. Depth after the projection is dropped, as
// in the constructor from a triangle.
void CPolygon2D::fromPolygon(const CPolygon& src, const CMatrix& projMat)
{
	Vertices.resize(src.Vertices.size());
	for (size_t i = 0; i < src.Vertices.size(); ++i)
	{
		const CVector p = projMat.mulPoint(src.Vertices[i]);
		Vertices[i] = CVector2f(p.x, p.y);
	}
}

void CPolygon2D::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.serialCont(Vertices);
}

// Orders by vertex count, then by the first vertex that differs, so a triangle comes before a
// quad. The same loop started at another vertex counts as a different polygon.
bool CPolygon2D::operator<(const CPolygon2D& other) const
{
	if (Vertices.size() != other.Vertices.size())
		return Vertices.size() < other.Vertices.size();
	for (size_t i = 0; i < Vertices.size(); ++i)
		if (Vertices[i] != other.Vertices[i])
			return Vertices[i] < other.Vertices[i];
	return false;
}

void CPolygon2D::getBoundingRect(CVector2f& minCorner, CVector2f& maxCorner) const
{
	vxassert(!Vertices.empty());
	if (Vertices.empty())
		return;
	// Starting from a vertex and not from zero keeps the origin out of the box. For an empty
	// polygon the corners are left as the caller had them.
	minCorner = maxCorner = Vertices[0];
	for (const CVector2f& v : Vertices)
	{
		minCorner.minOf(minCorner, v);
		maxCorner.maxOf(maxCorner, v);
	}
}

void CPolygon2D::getBestTriplet(uint32& index0, uint32& index1, uint32& index2) const
{
	vxassert(Vertices.size() >= 3);
	bestTriplet(uint32(Vertices.size()), index0, index1, index2,
	            [this](uint32 i, uint32 j, uint32 k)
	            {
		            const CVector2f& vi = Vertices[i];
		            const CVector2f& vj = Vertices[j];
		            const CVector2f& vk = Vertices[k];
		            // Twice the triangle's area, made positive so that the winding does not
		            // matter: (0,0), (4,0), (0,3) give 12.
		            return std::fabs((vj.x - vi.x) * (vk.y - vi.y) - (vj.y - vi.y) * (vk.x - vi.x));
	            });
}

// Judges the winding at the lowest vertices, with y up. In a convex polygon walked
// counterclockwise the bottom edge runs to the right, so the walk leaves the bottom at a larger x
// than where it returns.
bool CPolygon2D::isCCWOriented() const
{
	vxassert(Vertices.size() >= 3);
	if (Vertices.empty())
		return false;
	typedef TVec2fVect::const_iterator TIt;
	float minY = Vertices[0].y, maxY = Vertices[0].y;
	TIt lowest = Vertices.begin();
	for (TIt it = Vertices.begin(); it != Vertices.end(); ++it)
	{
		if (it->y < minY)
		{
			minY = it->y;
			lowest = it;
		}
		if (it->y > maxY)
			maxY = it->y;
	}
	const size_t n = Vertices.size();
	// All vertices lie on one horizontal line and enclose nothing; the x of the first vertex that
	// differs from the lowest decides, and false is returned when none does.
	if (minY == maxY)
	{
		TIt it = Next(lowest, Vertices);
		for (size_t step = 0; step < n && it != lowest; ++step, it = Next(it, Vertices))
			if (it->x != lowest->x)
				return it->x > lowest->x;
		return false;
	}
	// a is the vertex from which the walk leaves the bottom, b the one where it next comes back.
	// For the square (0,0), (1,0), (1,1), (0,1) they are (1,0) and (0,0), hence true.
	TIt a = lowest;
	for (size_t step = 0; step < n && Next(a, Vertices)->y == minY; ++step)
		a = Next(a, Vertices);
	TIt b = Next(a, Vertices);
	for (size_t step = 0; step < n && b->y != minY; ++step)
		b = Next(b, Vertices);
	const TIt p = Prev(b, Vertices);
	if (a->x != b->x)
		return a->x > b->x;
	// With a single lowest vertex a and b coincide, so the turn between its outgoing and incoming
	// edges decides.
	const CVector2f u = *Next(a, Vertices) - *a;
	const CVector2f w = *p - *b;
	return u.x * w.y - u.y * w.x >= 0.f;
}

bool CPolygon2D::isConvex() const
{
	const size_t n = Vertices.size();
	if (n < 3)
		return true;
	// Every vertex must lie on one side of every edge, whichever side that is.
	bool positiveSeen = false, negativeSeen = false;
	for (size_t i = 0; i < n; ++i)
	{
		const size_t j = (i + 1) % n;
		const CVector2f& p = Vertices[i];
		const CVector2f& q = Vertices[j];
		const float len = (p - q).norm();
		if (len == 0.f)
			continue;
		// The third point is raised by h to stand the plane upright on the edge. h only scales the
		// normal, which make normalises, so d below is a distance in any case.
		const float h = len > 10.f ? len : 10.f;
		const CVector p3(p.x, p.y, 0.f), q3(q.x, q.y, 0.f);
		CPlane plane;
		plane.makeFromPoints(p3, q3, p3 + CVector(0.f, 0.f, h));
		for (size_t m = 0; m < n; ++m)
		{
			// The edge's own ends are on the plane by construction; rounding could give them a
			// false sign.
			if (m == i || m == j)
				continue;
			const float d = plane * CVector(Vertices[m].x, Vertices[m].y, 0.f);
			if (d != 0.f)
			{
				if (d > 0.f)
					positiveSeen = true;
				else if (d < 0.f)
					negativeSeen = true;
				if (positiveSeen && negativeSeen)
					return false;
			}
		}
	}
	return true;
}

// Wraps the hull from the lowest vertex r: finds its two hull neighbours o and q, then walks on
// from q until o comes up again. Three vertices are copied as they are, and fewer leave dest
// empty.
void CPolygon2D::buildConvexHull(CPolygon2D& dest) const
{
	vxassert(&dest != this);
	if (&dest == this)
		return;
	const uint32 numVerts = uint32(Vertices.size());
	if (numVerts == 3)
	{
		dest = *this;
		return;
	}
	vxassert(numVerts >= 3);
	dest.Vertices.clear();
	if (numVerts < 3)
		return;

	// The indices the walk may still choose. r and q are taken out, while o stays in because
	// reaching it ends the walk.
	std::set<uint32> leftIndex;
	for (uint32 i = 0; i < numVerts; ++i)
		leftIndex.insert(i);

	uint32 r = 0;
	for (uint32 i = 1; i < numVerts; ++i)
		if (Vertices[i].y < Vertices[r].y)
			r = i;
	leftIndex.erase(r);

	auto unitDir = [this](const CVector2f& from, uint32 to)
	{
		CVector2f d = Vertices[to] - from;
		d.normalize();
		return d;
	};

	// r's neighbours on the hull: the two vertices seen from r at the widest angle. Every other
	// vertex lies above r, so only those near the least and greatest angles can be that pair, and
	// of the vertices seen in one same direction the first two stand for the others. A vertex at r
	// itself has no direction and is left out.
	std::vector<CVector2f> dirs(numVerts);
	uint32 least = r, greatest = r;
	double leastAngle = 0, greatestAngle = 0;
	for (uint32 i = 0; i < numVerts; ++i)
	{
		if (i == r)
			continue;
		dirs[i] = unitDir(Vertices[r], i);
		if (dirs[i].x == 0.f && dirs[i].y == 0.f)
			continue;
		// No vertex is below r, so the angles lie between 0 and pi and compare directly, without a
		// wrap-around.
		const double angle = std::atan2(double(dirs[i].y), double(dirs[i].x));
		if (least == r || angle < leastAngle)
			least = i, leastAngle = angle;
		if (greatest == r || angle > greatestAngle)
			greatest = i, greatestAngle = angle;
	}
	std::vector<uint32> candidates;
	if (least != r && greatest != r)
	{
		// The small margin keeps vertices whose dot product differs from the widest pair's only by
		// rounding.
		const float widest = dirs[least] * dirs[greatest] + 1e-5f;
		std::map<std::pair<float, float>, uint32> seen;
		for (uint32 i = 0; i < numVerts; ++i)
		{
			const CVector2f& d = dirs[i];
			if (i == r || (d.x == 0.f && d.y == 0.f) || !(std::min(d * dirs[least], d * dirs[greatest]) <= widest))
				continue;
			if (++seen[{d.x, d.y}] <= 2)
				candidates.push_back(i);
		}
	}

	// Above the dot product of two unit vectors, so the first pair is accepted. Swapping a pair
	// gives the same product and the first found stays, so the hull's direction follows the input
	// order and is no fixed winding.
	float bestDot = 1.1f;
	uint32 q = 0, o = 0;
	bool found = false;
	for (uint32 qi : candidates)
		for (uint32 oi : candidates)
		{
			if (oi == qi)
				continue;
			const float dp = dirs[oi] * dirs[qi];
			if (dp < bestDot)
			{
				bestDot = dp;
				q = qi;
				o = oi;
				found = true;
			}
		}
	// Fewer than two vertices differ from r, as with four equal points; dest stays empty.
	if (!found)
		return;

	leftIndex.erase(q);
	dest.Vertices.push_back(Vertices[o]);
	dest.Vertices.push_back(Vertices[r]);
	dest.Vertices.push_back(Vertices[q]);
	CVector2f prevPoint = Vertices[r];
	CVector2f curPoint = Vertices[q];
	uint32 k = 0;
	for (;;)
	{
		// dir points back to the previous hull point, so the least dot product marks the smallest
		// turn: a vertex straight ahead gives -1, one at a right angle 0.
		CVector2f dir = prevPoint - curPoint;
		dir.normalize();
		float best = 1.1f;
		auto bestIt = leftIndex.end();
		for (auto it = leftIndex.begin(); it != leftIndex.end(); ++it)
		{
			if (k == 0 && *it == o)
				continue;
			// A vertex at the current point is that point: never a next one.
			const CVector2f to = unitDir(curPoint, *it);
			if (to.x == 0.f && to.y == 0.f)
				continue;
			const float dp = to * dir;
			if (dp < best)
			{
				best = dp;
				bestIt = it;
			}
		}
		vxassert(bestIt != leftIndex.end());
		if (bestIt == leftIndex.end() || *bestIt == o)
			break;
		prevPoint = curPoint;
		curPoint = Vertices[*bestIt];
		dest.Vertices.push_back(curPoint);
		++k;
		// Erased only after its index has been used. Each round removes one index, which bounds
		// the loop.
		leftIndex.erase(bestIt);
	}
}

} // namespace VXMISC
