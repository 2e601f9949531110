/*
 * Checks how a quad tree places elements by size and position, and how plane and ray queries find
 * them. Each test calls setup before inserting, then inspects node links directly or runs a query
 * and iterates over the tree. A query leaves its result in the tree and replaces the previous one,
 * so iteration sees only the latest selection.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vyx/3d/quad_tree.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{
std::vector<int> selected(CQuadTree<int>& tree)
{
	std::vector<int> out;
	for (auto it = tree.begin(); it != tree.end(); ++it)
		out.push_back(*it);
	return out;
}

// An element has four back link slots, one for each cell that lists it, so the non-null ones give
// the number of cells it occupies.
int linkCount(const CQuadTree<int>::CBaseNode* node)
{
	int n = 0;
	for (int i = 0; i < 4; ++i)
		n += node->QuadPrevs[i] != nullptr;
	return n;
}
} // namespace

TEST(QuadTree, DepthFollowsTheElementSize)
{
	CQuadTree<int> tree;
	tree.setup(4, CVector(0, 0, 0), 16.f);
	// Over half the root cell: stays at the root.
	auto big = tree.insert(CVector(-5, 0, -5), CVector(4, 1, 4), 1);
	// The element is 9 units wide, more than 8, half of the root's 16.
	EXPECT_EQ(tree.root().RootNode.QuadNexts[0], big.node());
	// A small one goes down into the sons.
	auto small = tree.insert(CVector(1.2f, 0, 1.2f), CVector(1.6f, 0, 1.6f), 2);
	EXPECT_FALSE(tree.root().isLeaf());
	EXPECT_NE(tree.root().RootNode.QuadNexts[0], small.node());
	EXPECT_EQ(linkCount(small.node()), 1);

	CQuadTree<int> flat;
	flat.setup(0, CVector(0, 0, 0), 16.f);
	auto tiny = flat.insert(CVector(1, 0, 1), CVector(1.1f, 0, 1.1f), 3);
	// Depth 0 allows no sons, so even an element 0.1 wide stays in the root.
	EXPECT_TRUE(flat.root().isLeaf());
	EXPECT_EQ(flat.root().RootNode.QuadNexts[0], tiny.node());
}

TEST(QuadTree, StraddlingElementIsSelectedOnceAndRaysFindCells)
{
	CQuadTree<int> tree;
	tree.setup(3, CVector(0, 0, 0), 16.f);
	// Across x = 0 at its level: linked in two cells.
	auto across = tree.insert(CVector(-0.5f, 0, 2.2f), CVector(0.5f, 0, 2.6f), 7);
	EXPECT_EQ(linkCount(across.node()), 2);
	tree.insert(CVector(5, 0, -6), CVector(5.5f, 0, -5.5f), 8);
	tree.insert(CVector(-6, 0, 5), CVector(-5.5f, 0, 5.5f), 9);

	std::vector<CPlane> all;
	tree.selectByPlanes(all);
	std::vector<int> s = selected(tree);
	EXPECT_EQ(std::count(s.begin(), s.end(), 7), 1);
	EXPECT_EQ(s.size(), 3u);

	// A ray parallel to x through z = 2.2 crosses the cells of element 7 only.
	tree.selectByRay(CVector(-20, 0, 2.4f), CVector(1, 0, 0));
	EXPECT_EQ(selected(tree), std::vector<int>{7});
	// A vertical ray over element 8.
	tree.selectByRay(CVector(5.2f, 10, -5.8f), CVector(0, -1, 0));
	EXPECT_EQ(selected(tree), std::vector<int>{8});
	tree.resetSelection();
	EXPECT_TRUE(selected(tree).empty());
}

TEST(QuadTree, OutsideTheRootStaysAtTheRootAndRemoveAllEmpties)
{
	CQuadTree<int> tree;
	tree.setup(3, CVector(0, 0, 0), 4.f);
	// The root spans -2 to 2 on x and z, so 10 lies outside it.
	auto out = tree.insert(CVector(10, 0, 10), CVector(10.1f, 0, 10.1f), 1);
	EXPECT_EQ(tree.root().RootNode.QuadNexts[0], out.node());
	tree.insert(CVector(0.1f, 0, 0.1f), CVector(0.2f, 0, 0.2f), 2);
	tree.selectByPlanes({});
	EXPECT_EQ(selected(tree).size(), 2u);
	tree.removeAll();
	EXPECT_TRUE(selected(tree).empty());
	EXPECT_TRUE(tree.root().isLeaf());
	EXPECT_EQ(tree.root().RootNode.QuadNexts[0], nullptr);
	// Selecting again shows that the elements are gone, not just the earlier selection.
	tree.selectByPlanes({});
	EXPECT_TRUE(selected(tree).empty());
}
