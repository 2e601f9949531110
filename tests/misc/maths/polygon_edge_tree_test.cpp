#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/misc/polygon_edge_tree.h"

using namespace VXMISC;

namespace
{
CPolygon poly3(std::initializer_list<CVector> v)
{
	CPolygon p;
	p.Vertices = v;
	return p;
}

CPolygon lShape()
{
	return poly3(
	    {CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 1, 0), CVector(1, 1, 0), CVector(1, 2, 0), CVector(0, 2, 0)});
}

uint32 countNodes(const CEdgeBSPNode* n)
{
	return n ? 1 + countNodes(n->Front) + countNodes(n->Back) : 0;
}
} // namespace

TEST(PolygonEdgeTree, SegmentsCross2D)
{
	struct Case
	{
		CVector a0, a1, b0, b1;
		bool cross;
	} cases[] = {
	    {CVector(0, 0, 0), CVector(2, 2, 0), CVector(0, 2, 0), CVector(2, 0, 0), true},
	    {CVector(0, 0, 0), CVector(1, 1, 0), CVector(1, 1, 0), CVector(2, 0, 0), false},  // shared end
	    {CVector(0, 0, 0), CVector(0, 2, 0), CVector(0, 1, 0), CVector(0, 3, 0), false},  // both vertical
	    {CVector(1, -1, 0), CVector(1, 1, 0), CVector(0, 0, 0), CVector(2, 0, 0), true},  // a vertical
	    {CVector(0, 0, 0), CVector(2, 0, 0), CVector(1, -1, 0), CVector(1, 1, 0), true},  // b vertical
	    {CVector(0, 0, 0), CVector(2, 0, 0), CVector(0, 1, 0), CVector(2, 1, 0), false},  // parallel
	    {CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, -1, 0), CVector(2, 1, 0), false}, // beyond a's end
	    {CVector(0, 0, 0), CVector(2, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), false},  // T touching
	};
	for (const Case& c : cases)
		EXPECT_EQ(segmentsCross2D(c.a0, c.a1, c.b0, c.b1), c.cross)
		    << c.a0.x << "," << c.a0.y << " " << c.a1.x << "," << c.a1.y << " / " << c.b0.x << "," << c.b0.y;
}

TEST(PolygonEdgeTree, ProjectionAndTree)
{
	CPolygon square = poly3({CVector(0, 0, 5), CVector(1, 0, 5), CVector(1, 1, 5), CVector(0, 1, 5)});
	CMatrix basis;
	basis.setPos(CVector(0, 0, 5));
	CPolygon proj;
	CEdgeBSPNode root;
	square.buildProjectedPolygon(proj, root, basis);
	ASSERT_EQ(proj.Vertices.size(), 4u);
	EXPECT_EQ(proj.Vertices[2], CVector(1, 1, 0));
	// Four fragments, no split; the root is the closing edge 3 -> 0.
	EXPECT_EQ(countNodes(&root), 4u);
	EXPECT_EQ(root.Index0, 0u);
	EXPECT_EQ(root.Index1, 3u);
	// Front of an edge is the right-hand side of its direction: outside for a CCW polygon.
	EXPECT_GT(root.Plane * CVector(-1, 0.5f, 0), 0.f);
	EXPECT_LT(root.Plane * CVector(0.5f, 0.5f, 0), 0.f);

	// A chord crossing an edge is found, except for edges at the chord's own vertices.
	EXPECT_TRUE(
	    root.intersect(CVector(0.5f, 0.5f, 0), CVector(2, 0.5f, 0), CEdgeBSPNode::NoIndex, CEdgeBSPNode::NoIndex));
	EXPECT_FALSE(
	    root.intersect(CVector(0.5f, 0.5f, 0), CVector(0.6f, 0.5f, 0), CEdgeBSPNode::NoIndex, CEdgeBSPNode::NoIndex));
	EXPECT_FALSE(root.intersect(CVector(0.5f, 0.5f, 0), CVector(2, 0.5f, 0), 2, CEdgeBSPNode::NoIndex));
}

TEST(PolygonEdgeTree, SplitFragmentsStillFound)
{
	// Edge 2 -> 3 of this polygon crosses the line of the root edge (x = 0) and is split.
	CPolygon p = poly3({CVector(0, 0, 0), CVector(4, 0, 0), CVector(4, 4, 0), CVector(-3, 1, 0), CVector(0, 2, 0)});
	CPolygon proj;
	CEdgeBSPNode root;
	p.buildProjectedPolygon(proj, root, CMatrix());
	EXPECT_GT(countNodes(&root), 5u);
	// A segment crossing only the far fragment of the split edge.
	EXPECT_TRUE(root.intersect(CVector(-2, 1.4f, 0), CVector(-2, 3, 0), CEdgeBSPNode::NoIndex, CEdgeBSPNode::NoIndex));
	EXPECT_FALSE(root.intersect(CVector(-2, 1.4f, 0), CVector(-2, 3, 0), 2, CEdgeBSPNode::NoIndex));
	// And one crossing only its near fragment.
	EXPECT_TRUE(root.intersect(CVector(2, 3, 0), CVector(2, 4, 0), CEdgeBSPNode::NoIndex, CEdgeBSPNode::NoIndex));
	EXPECT_FALSE(root.intersect(CVector(2, 3.5f, 0), CVector(2, 4, 0), CEdgeBSPNode::NoIndex, CEdgeBSPNode::NoIndex));
}

TEST(PolygonEdgeTree, DiagonalsAndCones)
{
	CPolygon proj;
	CEdgeBSPNode tree;
	lShape().buildProjectedPolygon(proj, tree, CMatrix());
	EXPECT_TRUE(isDiagonal(proj, tree, 0, 3));
	EXPECT_TRUE(isDiagonal(proj, tree, 3, 0));
	EXPECT_FALSE(isDiagonal(proj, tree, 2, 4)); // leaves the polygon at the reflex vertex 3
	EXPECT_TRUE(isDiagonal(proj, tree, 0, 5));  // an edge, no test
	EXPECT_TRUE(isDiagonal(proj, tree, 1, 2));
	EXPECT_FALSE(isInCone(proj, 2, 4));

	// Convex polygon: a chord is a diagonal; reversed (clockwise) it is not.
	CPolygon sq = poly3({CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)});
	CPolygon sqProj;
	CEdgeBSPNode sqTree;
	sq.buildProjectedPolygon(sqProj, sqTree, CMatrix());
	EXPECT_TRUE(isDiagonal(sqProj, sqTree, 0, 2));
	CPolygon cw = poly3({CVector(0, 1, 0), CVector(1, 1, 0), CVector(1, 0, 0), CVector(0, 0, 0)});
	CPolygon cwProj;
	CEdgeBSPNode cwTree;
	cw.buildProjectedPolygon(cwProj, cwTree, CMatrix());
	EXPECT_FALSE(isDiagonal(cwProj, cwTree, 0, 2));

	EXPECT_TRUE(isRightTurn(sqProj, 0, 2, 1));
	EXPECT_FALSE(isRightTurn(sqProj, 0, 1, 2));
	CPolygon line = poly3({CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0)});
	EXPECT_FALSE(isRightTurn(line, 0, 1, 2));
	EXPECT_TRUE(isRightTurnOrOn(line, 0, 1, 2));
}

TEST(PolygonEdgeTree, BadIndicesAreAsserted)
{
	CPolygon proj;
	CEdgeBSPNode tree;
	lShape().buildProjectedPolygon(proj, tree, CMatrix());
	VXTEST::CAssertCounter asserts;
	EXPECT_FALSE(isDiagonal(proj, tree, 0, 17));
	EXPECT_FALSE(isRightTurn(proj, 9, 0, 1));
	EXPECT_GE(asserts.count(), 1u);
}

TEST(PolygonEdgeTree, LargePolygonTreeIsFreedWithoutDeepRecursion)
{
	// A long spiral-like chain gives a deep tree; building and freeing it must not recurse per node.
	CPolygon p;
	const int n = 3000;
	for (int i = 0; i < n; ++i)
		p.Vertices.push_back(CVector((float)i, (float)(i % 2), 0));
	p.Vertices.push_back(CVector((float)n, -5, 0));
	p.Vertices.push_back(CVector(0, -5, 0));
	CPolygon proj;
	CEdgeBSPNode root;
	p.buildProjectedPolygon(proj, root, CMatrix());
	EXPECT_FALSE(
	    root.intersect(CVector(0.5f, -1, 0), CVector(1.5f, -1, 0), CEdgeBSPNode::NoIndex, CEdgeBSPNode::NoIndex));
}
