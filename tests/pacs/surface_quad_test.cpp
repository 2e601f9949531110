#include <gtest/gtest.h>

#include <cfloat>
#include <array>
#include <cmath>

#include "pacs_test_logs.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/pacs/surface_quad.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

typedef VXTEST::PacsLogFixture SurfaceQuadTest;

template <class T> std::unique_ptr<T> node(uint8 level, float cx, float cy, float half, float z0, float z1)
{
	auto n = std::make_unique<T>();
	n->_Level = level, n->_CenterX = cx, n->_CenterY = cy, n->_HalfSize = half, n->_MinZ = z0, n->_MaxZ = z1;
	n->_Tolerance = 1.f;
	return n;
}

// Root of level 3 over [-4, 4]: child 0 a collapsed level-2 leaf at height 10, child 1 a branch
// whose only child is the level-1 leaf of child 3 (centre (1, -1), height 0).
CSurfaceQuadTree mixedTree()
{
	CSurfaceQuadTree t;
	t.init(1.f, 3, CVector::Zero, 4.f);
	auto root = node<CQuadBranch>(3, 0, 0, 4, 0, 10);
	root->_Children[0] = node<CQuadLeaf>(2, -2, -2, 2, 10, 10);
	auto b = node<CQuadBranch>(2, 2, -2, 2, 0, 0);
	b->_Children[3] = node<CQuadLeaf>(1, 1, -1, 1, 0, 0);
	root->_Children[1] = std::move(b);
	t._Root = std::move(root);
	return t;
}

float mean(float x, float y, const std::vector<std::array<float, 4>>& leaves)
{
	// cx, cy, level, height
	float sum = 0.f, total = 0.f;
	for (const auto& l : leaves)
	{
		const float d = std::sqrt((x - l[0]) * (x - l[0]) + (y - l[1]) * (y - l[1]));
		const float w = float(1.0 / (std::pow(1.5, double(l[2])) * d));
		sum += w * l[3], total += w;
	}
	return sum / total;
}

std::string bytesOf(CSurfaceQuadTree& t)
{
	CMemStream out;
	t.serial(out);
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

void readFrom(CSurfaceQuadTree& t, const std::string& bytes)
{
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	t.serial(in);
}

} // namespace

TEST_F(SurfaceQuadTest, SingleLevelTreeIsOneLeaf)
{
	CSurfaceQuadTree t;
	EXPECT_EQ(t._Tolerance, FLT_MAX);
	EXPECT_EQ(t._MaxLevel, 1);
	t.init(4.f, 1, CVector(10, 10, 0), 8.f);
	t.addPoint(CVector(12, 12, 3));
	t.addPoint(CVector(5, 5, -2));
	t.addPoint(CVector(30, 10, 100));
	ASSERT_NE(t.getRoot(), nullptr);
	EXPECT_TRUE(t.getRoot()->isLeaf());
	EXPECT_EQ(t.getRoot()->getMinZ(), -2.f);
	EXPECT_EQ(t.getRoot()->getMaxZ(), 3.f);
	EXPECT_EQ(t.getLeaf(CVector(10, 10, 0)), t.getRoot());
	EXPECT_FLOAT_EQ(t.getInterpZ(CVector(11, 10, 50)), 0.5f);
}

TEST_F(SurfaceQuadTest, OutsideOrInAnEmptyQuarterThereIsNoLeaf)
{
	CSurfaceQuadTree t;
	t.init(0.5f, 3, CVector::Zero, 4.f);
	t.addPoint(CVector(-1, -1, 0));
	t.addPoint(CVector(1, -1, 2));
	for (const CVector& p : {CVector(5, 0, 7), CVector(2, 2, 7), CVector(-3, 3, 7)})
	{
		EXPECT_EQ(t.getLeaf(p), nullptr);
		EXPECT_EQ(t.getInterpZ(p), 7.f);
	}
	// A point on a centre line goes to the low side.
	const IQuadNode* leaf = t.getLeaf(CVector(0, 0, 0));
	ASSERT_NE(leaf, nullptr);
	EXPECT_EQ(leaf->getMaxZ(), 0.f);
	EXPECT_EQ(leaf->getLevel(), 1);
	EXPECT_TRUE(t.check());
}

TEST_F(SurfaceQuadTest, FlatSurfaceCollapsesToOneLeafOfTheRootLevel)
{
	CSurfaceQuadTree t;
	t.init(4.f, 6, CVector(8, 8, 0), 8.f);
	for (float x = 0; x <= 16; x += 2)
		for (float y = 0; y <= 16; y += 2)
			t.addPoint(CVector(x, y, (x + y) / 10.f));
	EXPECT_FALSE(t.getRoot()->isLeaf());
	t.collapse();
	ASSERT_TRUE(t.getRoot()->isLeaf());
	EXPECT_EQ(t.getRoot()->getLevel(), 6);
	EXPECT_TRUE(t.check());
	// A collapsed leaf must stay within the tolerance.
	t._Root->_MaxZ = 10.f;
	EXPECT_FALSE(t.check());
}

TEST_F(SurfaceQuadTest, SteepPartsStaySplit)
{
	CSurfaceQuadTree t;
	t.init(1.f, 3, CVector::Zero, 4.f);
	t.addPoint(CVector(-3, -3, 0));
	t.addPoint(CVector(-1, -1, 0.5f));
	t.addPoint(CVector(3, 3, 0));
	t.addPoint(CVector(1, 1, 5));
	t.collapse();
	const IQuadNode* root = t.getRoot();
	ASSERT_FALSE(root->isLeaf());
	EXPECT_TRUE(root->getChild(0)->isLeaf());
	EXPECT_EQ(root->getChild(0)->getLevel(), 2);
	EXPECT_FALSE(root->getChild(2)->isLeaf());
	EXPECT_TRUE(t.check());
}

TEST_F(SurfaceQuadTest, InterpolationWeighsByLevelAndDistance)
{
	CSurfaceQuadTree t = mixedTree();
	// From the fine leaf: itself and the coarse neighbour towards lower x.
	EXPECT_FLOAT_EQ(t.getInterpZ(CVector(0.5f, -1.5f, 0)), mean(0.5f, -1.5f, {{1, -1, 1, 0}, {-2, -2, 2, 10}}));
	// From the coarse leaf: the finer neighbour's leaves along the shared side.
	EXPECT_FLOAT_EQ(t.getInterpZ(CVector(-1, -3, 0)), mean(-1, -3, {{-2, -2, 2, 10}, {1, -1, 1, 0}}));
	// At equal distances a level-1 leaf weighs 1.5 times a level-2 leaf: 10 / 2.5.
	EXPECT_FLOAT_EQ(mean(0, 0, {{1, 0, 1, 0}, {-1, 0, 2, 10}}), 4.f);
	// At a leaf's centre the height is that leaf's.
	EXPECT_EQ(t.getInterpZ(CVector(1, -1, 3)), 0.f);
	EXPECT_EQ(t.getInterpZ(CVector(-2, -2, 3)), 10.f);
}

TEST_F(SurfaceQuadTest, CopiesAndMoves)
{
	CSurfaceQuadTree t = mixedTree();
	CSurfaceQuadTree c = t;
	t._Root.reset();
	ASSERT_NE(c.getRoot(), nullptr);
	EXPECT_TRUE(c.getRoot()->getChild(1)->getChild(3)->isLeaf());
	c.moveBy(CVector(10, 0, 1));
	EXPECT_EQ(c._BBox.getCenter(), CVector(10, 0, 1));
	EXPECT_EQ(c.getRoot()->getChild(1)->getChild(3)->getMinZ(), 1.f);
	EXPECT_EQ(c.getInterpZ(CVector(11, -1, 0)), 1.f);
}

TEST_F(SurfaceQuadTest, RoundTripAndDamage)
{
	CSurfaceQuadTree t = mixedTree();
	const std::string bytes = bytesOf(t);
	CSurfaceQuadTree back;
	readFrom(back, bytes);
	EXPECT_EQ(bytesOf(back), bytes);
	EXPECT_EQ(back._MaxLevel, 3);
	EXPECT_EQ(back.getInterpZ(CVector(-1, -3, 0)), t.getInterpZ(CVector(-1, -3, 0)));

	// version, tolerance, level, box (25 bytes), root kind at 31.
	std::string bad = bytes;
	bad[31] = 3;
	EXPECT_THROW(readFrom(back, bad), EInvalidDataStream);
	EXPECT_EQ(back.getRoot(), nullptr);
	EXPECT_TRUE(
	    hasAt(Errors, "While serializing (read) CQuadBranch: unknown child type", "VXPACS::CSurfaceQuadTree::serial"));

	// The root's level (node byte 8) lowered to 1: its branch child is nested past its level.
	bad = bytes;
	bad[32 + 8] = 1;
	EXPECT_THROW(readFrom(back, bad), EInvalidDataStream);
	bad = bytes;
	bad[32 + 8] = 9;
	EXPECT_THROW(readFrom(back, bad), EInvalidDataStream);
	EXPECT_THROW(readFrom(back, bytes.substr(0, bytes.size() - 3)), EStream);

	CSurfaceQuadTree empty;
	EXPECT_EQ(bytesOf(empty).size(), 32u);
}
