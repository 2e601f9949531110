// Edge tree of a projected polygon and the chord tests of the convex decomposition.
#ifndef VX_POLYGON_EDGE_TREE_H
#define VX_POLYGON_EDGE_TREE_H

#include "vyx/misc/plane.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{

// One fragment of a polygon edge in a BSP tree of the edges (x and y only). A node owns its two
// subtrees; the root is owned by value by its user.
class CEdgeBSPNode
{
public:
	CEdgeBSPNode* Back = nullptr;
	CEdgeBSPNode* Front = nullptr;
	CEdgeBSPNode* Parent = nullptr;
	CPlane Plane;
	CVector P0, P1;
	uint32 Index0 = 0, Index1 = 0;

	static constexpr uint32 NoIndex = 0xffffffffu;

	CEdgeBSPNode() = default;
	// The node of the edge from vertex index1 (p1) to vertex index0 (p0): its front is the right-hand
	// side of that direction.
	CEdgeBSPNode(const CVector& p0, const CVector& p1, uint32 index0, uint32 index1);
	CEdgeBSPNode(const CEdgeBSPNode&) = delete;
	CEdgeBSPNode& operator=(const CEdgeBSPNode&) = delete;
	~CEdgeBSPNode();

	// Frees both subtrees and makes this node the node of the given edge.
	void reset(const CVector& p0, const CVector& p1, uint32 index0, uint32 index1);
	// Files a heap node (split where needed) into the subtree, which takes ownership.
	void insert(CEdgeBSPNode* node);
	// True when p0-p1 crosses a fragment of an edge not ending at vertex index0 or index1.
	bool intersect(const CVector& p0, const CVector& p1, uint32 index0, uint32 index1) const;

private:
	void freeChildren();
};

// Strict crossing of two segments in the XY plane (touching ends and collinear overlap are not).
bool segmentsCross2D(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1);
bool isRightTurn(const CPolygon& poly, uint32 a, uint32 b, uint32 c);
bool isRightTurnOrOn(const CPolygon& poly, uint32 a, uint32 b, uint32 c);
// Whether the chord from vertex a towards vertex b starts inside the polygon's angle at a.
bool isInCone(const CPolygon& poly, uint32 a, uint32 b);
// Whether the chord a-b lies inside the polygon (edges count as diagonals).
bool isDiagonal(const CPolygon& poly, const CEdgeBSPNode& tree, uint32 a, uint32 b);

} // namespace VXMISC

#endif
