/*
 * Keeps a polygon's edges in a binary space partition so that a segment can be tested against them
 * without visiting each one, and builds on it the test for whether two vertices may be joined by a
 * diagonal. buildProjectedPolygon must run first: it flattens the vertices to z = 0 and fills the
 * tree. isDiagonal then checks the corners at both ends, which is cheap, before it searches the
 * tree. The tree owns its child nodes and deletes them.
 */
#include "vyx/misc/polygon_edge_tree.h"

#include <vector>

#include "vyx/misc/debug.h"

namespace VXMISC
{

CEdgeBSPNode::CEdgeBSPNode(const CVector& p0, const CVector& p1, uint32 index0, uint32 index1)
{
	// The normal is at right angles to both the edge and the Z axis, so the plane stands upright
	// on the XY plane and splits it along the edge's line.
	Plane.make((p0 - p1) ^ CVector(0.f, 0.f, 1.f), p0);
	P0 = p0;
	P1 = p1;
	Index0 = index0;
	Index1 = index1;
}

CEdgeBSPNode::~CEdgeBSPNode()
{
	freeChildren();
}

// Iterative, so that a deep tree cannot exhaust the stack.
void CEdgeBSPNode::freeChildren()
{
	std::vector<CEdgeBSPNode*> pending;
	if (Front)
		pending.push_back(Front);
	if (Back)
		pending.push_back(Back);
	Front = Back = nullptr;
	while (!pending.empty())
	{
		CEdgeBSPNode* node = pending.back();
		pending.pop_back();
		if (node->Back)
			pending.push_back(node->Back);
		if (node->Front)
			pending.push_back(node->Front);
		// The destructor frees children too, so without this the ones just queued would be deleted
		// twice.
		node->Front = node->Back = nullptr;
		delete node;
	}
}

void CEdgeBSPNode::reset(const CVector& p0, const CVector& p1, uint32 index0, uint32 index1)
{
	freeChildren();
	Parent = nullptr;
	Plane.make((p0 - p1) ^ CVector(0.f, 0.f, 1.f), p0);
	P0 = p0;
	P1 = p1;
	Index0 = index0;
	Index1 = index1;
}

namespace
{
// Descends from start on the given side and attaches the node where the side is free.
void fileNode(CEdgeBSPNode* start, bool front, CEdgeBSPNode* node)
{
	CEdgeBSPNode*& slot = front ? start->Front : start->Back;
	if (slot)
		slot->insert(node);
	else
	{
		slot = node;
		node->Parent = start;
	}
}
} // namespace

// Takes ownership of the node, which must come from new, and may shorten it. An end lying on a
// plane counts as behind it, so an edge collinear with another goes to the back.
void CEdgeBSPNode::insert(CEdgeBSPNode* node)
{
	if (!node)
		return;
	CEdgeBSPNode* at = this;
	for (;;)
	{
		const bool f0 = (at->Plane * node->P0) > 0.f;
		const bool f1 = (at->Plane * node->P1) > 0.f;
		if (f0 == f1)
		{
			CEdgeBSPNode*& slot = f0 ? at->Front : at->Back;
			if (!slot)
			{
				slot = node;
				node->Parent = at;
				return;
			}
			at = slot;
			continue;
		}
		// Split on this plane: the new piece keeps the former P0.
		const CVector ip = at->Plane.intersect(node->P0, node->P1);
		CEdgeBSPNode* piece = new CEdgeBSPNode();
		// Both halves keep the plane and the two vertex indices of the whole edge, so that
		// intersect can still skip either half by index.
		piece->Plane = node->Plane;
		piece->P0 = node->P0;
		piece->P1 = ip;
		piece->Index0 = node->Index0;
		piece->Index1 = node->Index1;
		node->P0 = ip;
		fileNode(at, f0, piece);
		fileNode(at, !f0, node);
		return;
	}
}

// Edges that use index0 or index1 are skipped, so a segment starting at a polygon vertex isn't
// stopped by the edges meeting there. A side is searched only if an end of the segment lies on it,
// and the exact test runs only where the ends lie on different sides of the node's plane.
bool CEdgeBSPNode::intersect(const CVector& p0, const CVector& p1, uint32 index0, uint32 index1) const
{
	std::vector<const CEdgeBSPNode*> pending;
	pending.push_back(this);
	while (!pending.empty())
	{
		const CEdgeBSPNode* node = pending.back();
		pending.pop_back();
		const bool f0 = (node->Plane * p0) > 0.f;
		const bool f1 = (node->Plane * p1) > 0.f;
		if (f0 != f1 && index0 != node->Index0 && index0 != node->Index1 && index1 != node->Index0 &&
		    index1 != node->Index1 && segmentsCross2D(node->P0, node->P1, p0, p1))
			return true;
		// Back pushed first so that the front side is searched first.
		if ((!f0 || !f1) && node->Back)
			pending.push_back(node->Back);
		if ((f0 || f1) && node->Front)
			pending.push_back(node->Front);
	}
	return false;
}

// Finds where the two lines meet, then checks that the point is strictly inside both segments:
// seen from there, the two ends lie in opposite directions, so the dot product is negative. For
// (0,0)-(2,2) and (0,2)-(2,0) the point is (1,1) and both products are -2. Touching at an end
// gives zero and doesn't count, nor do parallel lines. Vertical segments have their own branches
// because their slope would divide by zero.
bool segmentsCross2D(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1)
{
	const float dxA = a0.x - a1.x;
	const float dxB = b0.x - b1.x;
	float x, y;
	if (dxA == 0.f && dxB == 0.f)
		return false;
	if (dxA == 0.f)
	{
		const float slopeB = (b0.y - b1.y) / dxB;
		x = a0.x;
		y = (a0.x - b0.x) * slopeB + b0.y;
	}
	else if (dxB == 0.f)
	{
		const float slopeA = (a0.y - a1.y) / dxA;
		x = b0.x;
		y = (b0.x - a0.x) * slopeA + a0.y;
	}
	else
	{
		const float slopeA = (a0.y - a1.y) / dxA;
		const float slopeB = (b0.y - b1.y) / dxB;
		const float interA = a0.y - a0.x * slopeA;
		const float interB = b0.y - b0.x * slopeB;
		if (slopeA == slopeB)
			return false;
		x = (interB - interA) / (slopeA - slopeB);
		y = slopeA * x + interA;
	}
	const float dotA = (a1.x - x) * (a0.x - x) + (a1.y - y) * (a0.y - y);
	const float dotB = (b1.x - x) * (b0.x - x) + (b1.y - y) * (b0.y - y);
	return dotA < 0.f && dotB < 0.f;
}

namespace
{
// Twice the signed area of the triangle: negative for a right turn with y up, zero when the points
// are in line.
float turnCross(const CPolygon& poly, uint32 a, uint32 b, uint32 c)
{
	const std::vector<CVector>& v = poly.Vertices;
	return (v[b].x - v[a].x) * (v[c].y - v[a].y) - (v[c].x - v[a].x) * (v[b].y - v[a].y);
}

bool validIndices(const CPolygon& poly, uint32 a, uint32 b, uint32 c)
{
	const size_t n = poly.Vertices.size();
	const bool ok = a < n && b < n && c < n;
	vxassert(ok);
	return ok;
}
} // namespace

bool isRightTurn(const CPolygon& poly, uint32 a, uint32 b, uint32 c)
{
	return validIndices(poly, a, b, c) && turnCross(poly, a, b, c) < 0.f;
}

bool isRightTurnOrOn(const CPolygon& poly, uint32 a, uint32 b, uint32 c)
{
	return validIndices(poly, a, b, c) && turnCross(poly, a, b, c) <= 0.f;
}

// Tells whether b, seen from a, lies within the polygon's corner at a, with the interior taken to
// be on the left of the walk (counter-clockwise with y up).
bool isInCone(const CPolygon& poly, uint32 a, uint32 b)
{
	const uint32 n = (uint32)poly.Vertices.size();
	if (!validIndices(poly, a, b, b))
		return false;
	const uint32 next = a + 1 == n ? 0 : a + 1;
	const uint32 prev = a == 0 ? n - 1 : a - 1;
	// At a convex or straight corner b must lie strictly between the two edges. At a reflex corner
	// it's simpler to rule out the outer wedge, so there a point on an edge's line is accepted.
	if (isRightTurnOrOn(poly, a, prev, next))
		return isRightTurn(poly, a, b, next) && isRightTurn(poly, b, a, prev);
	return !(isRightTurn(poly, a, b, prev) && isRightTurn(poly, b, a, next));
}

bool isDiagonal(const CPolygon& poly, const CEdgeBSPNode& tree, uint32 a, uint32 b)
{
	const uint32 n = (uint32)poly.Vertices.size();
	if (!validIndices(poly, a, b, b))
		return false;
	// Neighbours are already joined by an edge, including the pair that closes the ring.
	if (a + 1 == b || b + 1 == a || (a == 0 && b == n - 1) || (b == 0 && a == n - 1))
		return true;
	if (!isInCone(poly, a, b) || !isInCone(poly, b, a))
		return false;
	return !tree.intersect(poly.Vertices[a], poly.Vertices[b], a, b);
}

void CPolygon::buildProjectedPolygon(CPolygon& dest, CEdgeBSPNode& root, const CMatrix& basis) const
{
	const size_t n = Vertices.size();
	vxassert(n > 0);
	CMatrix inv = basis;
	inv.invert();
	dest.Vertices.resize(n);
	for (size_t i = 0; i < n; ++i)
	{
		const CVector p = inv.mulPoint(Vertices[i]);
		dest.Vertices[i] = CVector(p.x, p.y, 0.f);
	}
	if (n == 0)
	{
		root.reset(CVector(0.f, 0.f, 0.f), CVector(0.f, 0.f, 0.f), CEdgeBSPNode::NoIndex, CEdgeBSPNode::NoIndex);
		return;
	}
	const std::vector<CVector>& p = dest.Vertices;
	// The closing edge, from last vertex to first, serves as the root; the loop adds the other n -
	// 1.
	root.reset(p[0], p[n - 1], 0, (uint32)(n - 1));
	for (size_t i = 1; i < n; ++i)
		root.insert(new CEdgeBSPNode(p[i], p[i - 1], (uint32)i, (uint32)(i - 1)));
}

} // namespace VXMISC
