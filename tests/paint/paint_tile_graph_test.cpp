#include <gtest/gtest.h>

#include "paint_fixture.h"
#include "test_support.h"

using namespace VXPAINTTEST;
using namespace VXMISC;

namespace
{
class PaintTileGraph : public CPaintTest
{
};
} // namespace

TEST_F(PaintTileGraph, OnePatchHasSixteenTilesOpenBordersAndLocks)
{
	CPaintObject& o = addObject({Unit});
	build(false);
	int count = 0;
	for (const EPM_PaintTile& t : Proc.tileArray[0])
		count += t.Mesh >= 0;
	EXPECT_EQ(count, 16);
	for (int e = 0; e < 4; ++e)
		EXPECT_TRUE(o.Mesh.edgeSel[o.Mesh.patches[0].edge[e]]);
	// Corner tile (0, 0): open towards u - 1 and v - 1.
	EXPECT_EQ(tile(0, 0, 0, 0)->locked, (1 << 0) | (1 << 3));
	EXPECT_EQ(tile(0, 0, 1, 1)->locked, 0);
	EXPECT_EQ(tile(0, 0, 3, 2)->locked, 1 << 2);
	EXPECT_EQ(tile(0, 0, 1, 1)->voisins[1], tile(0, 0, 1, 2));
	EXPECT_GT(tile(0, 0, 0, 0)->center.x, 0.f);
	EXPECT_LT(tile(0, 0, 0, 0)->center.x, 0.25f);
	Proc.restoreEdgeSelections(Meshes);
	EXPECT_EQ(o.Mesh.edgeSel.NumberSet(), 0);
}

TEST_F(PaintTileGraph, SharedEdgeLinksBothWays)
{
	CPaintObject& o = addObject({Unit, RightOfUnit});
	build(false);
	for (int v = 0; v < 4; ++v)
	{
		EPM_PaintTile* left = tile(0, 0, 3, v);
		EPM_PaintTile* right = tile(0, 1, 0, v);
		EXPECT_EQ(left->voisins[2], right);
		EXPECT_EQ(right->voisins[0], left);
		EXPECT_EQ((left->rotate[2] + right->rotate[0]) & 3, 0);
		EXPECT_EQ(left->locked & 4, 0);
	}
	EXPECT_FALSE(o.Mesh.edgeSel[o.Mesh.patches[0].edge[2]]);
}

TEST_F(PaintTileGraph, BigEdgeBoundToTwoSmallPatchesLinksHalves)
{
	// A 2 x 2 patch on the left; two 1 x 1 patches on its right edge, the middle vertex bound.
	CPaintObject& o = addObject(
	    {{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}, {{{2, 0}, {2, 1}, {3, 1}, {3, 0}}}, {{{2, 1}, {2, 2}, {3, 2}, {3, 1}}}});
	o.Data->getUIPatch(0).Init(3, 3);
	const int middle = VXPATCHTEST::vertexAt(o.Mesh, 2, 1);
	ASSERT_GE(middle, 0);
	UI_VERTEX::CBinding& b = o.Data->getUIVertex(middle).Binding;
	b.bBound = 1;
	b.nType = BIND_SINGLE;
	b.nPatch = 0;
	b.nEdge = 2;
	build(false);
	// Big patch edge 2 (u = 7) runs from v = 7 down to v = 0; the lower small patch covers v 0..3.
	for (int k = 0; k < 4; ++k)
	{
		EPM_PaintTile* small = tile(0, 1, 0, k);
		EPM_PaintTile* big = tile(0, 0, 7, k);
		EXPECT_EQ(small->voisins[0], big) << k;
		EXPECT_EQ(big->voisins[2], small) << k;
		EXPECT_EQ(tile(0, 2, 0, k)->voisins[0], tile(0, 0, 7, k + 4)) << k;
	}
}

TEST_F(PaintTileGraph, BindingOntoAMissingPatchLeavesTheEdgeOpen)
{
	CPaintObject& o = addObject({{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}, {{{2, 0}, {2, 1}, {3, 1}, {3, 0}}}});
	const int corner = VXPATCHTEST::vertexAt(o.Mesh, 2, 1);
	UI_VERTEX::CBinding& b = o.Data->getUIVertex(corner).Binding;
	b.bBound = 1;
	b.nType = BIND_SINGLE;
	b.nPatch = 99;
	b.nEdge = 2;
	VXTEST::CAssertCounter asserts;
	build(false);
	EXPECT_EQ(tile(0, 1, 0, 0)->voisins[0], nullptr);
	EXPECT_TRUE(o.Mesh.edgeSel[o.Mesh.patches[1].edge[0]]);
	EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(PaintTileGraph, MeshesMeetWithinOneUnitOnly)
{
	struct Case
	{
		float gap;
		bool linked;
	};
	for (const Case c : {Case{0.5f, true}, Case{1.0f, false}})
	{
		Objects.clear();
		addObject({Unit});
		addObject({Unit}, 2, Point3(1.f + c.gap, 0, 0));
		build(false);
		EPM_PaintTile* left = tile(0, 0, 3, 1);
		EXPECT_EQ(left->voisins[2] != nullptr, c.linked) << c.gap;
		if (c.linked)
		{
			EXPECT_EQ(left->voisins[2], tile(1, 0, 0, 1));
		}
	}
}

TEST_F(PaintTileGraph, TileCountsThatDoNotFitStayUnlinkedAndLocked)
{
	CPaintObject& o = addObject({Unit, RightOfUnit});
	o.Data->getUIPatch(1).Init(1, 1);
	build(false);
	EXPECT_EQ(tile(0, 0, 3, 0)->voisins[2], nullptr);
	EXPECT_TRUE(tile(0, 0, 3, 0)->locked & 4);
	EXPECT_FALSE(o.Mesh.edgeSel[o.Mesh.patches[0].edge[2]]);
}

TEST_F(PaintTileGraph, MirroredMeshUsesTheOtherEdge)
{
	addObject({Unit});
	addObject({Unit});
	// Mirrored in x about x = 1: its edge 2 lies on the plain mesh's edge 2, run the other way.
	Matrix3 mirror = ScaleMatrix(Point3(-1, 1, 1));
	mirror.SetTrans(Point3(2, 0, 0));
	Objects[1]->Node.SetNodeTM(0, mirror);
	build(false);
	Meshes[1].Symmetry = true;
	ASSERT_TRUE(Proc.buildTileGraph(Meshes, 0));
	for (int v = 0; v < 4; ++v)
	{
		EPM_PaintTile* left = tile(0, 0, 3, v);
		EXPECT_EQ(left->voisins[2], tile(1, 0, 3, v)) << v;
		EXPECT_EQ(left->rotate[2], 0);
		EXPECT_EQ(tile(1, 0, 3, v)->voisins[2], left);
	}
}

TEST_F(PaintTileGraph, FrozenNeighbourLocksAndPickTakesTheNearerTile)
{
	addObject({Unit});
	addObject({Unit}, 2, Point3(0, 0, 2));
	Objects[1]->Node.Freeze(TRUE);
	build(false);
	EXPECT_TRUE(tile(1, 0, 0, 0)->frozen);
	int t = -1, m = -1;
	CVector hit, normal;
	// The faces look down z: from below the lower of the two stacked patches is hit first.
	ASSERT_TRUE(Proc.pickTile(CVector(0.3f, 0.6f, -5), CVector(0, 0, 1), t, m, 0, Meshes, hit, normal));
	EXPECT_EQ(m, 0);
	EXPECT_NEAR(hit.z, 0.f, 1e-4);
	EXPECT_LT(normal.z, 0.f);
	ASSERT_TRUE(Proc.getTile(m, t));
	EXPECT_LT((Proc.getTile(m, t)->center - CVector(0.3f, 0.6f, 0)).norm(), 0.3f);
	// From above the faces are seen from behind.
	EXPECT_FALSE(Proc.pickTile(CVector(0.3f, 0.6f, 5), CVector(0, 0, -1), t, m, 0, Meshes, hit, normal));
	// A ray through the patch's corner, on the edges of its triangles, still hits.
	ASSERT_TRUE(Proc.pickTile(CVector(0, 0, -5), CVector(0, 0, 1), t, m, 0, Meshes, hit, normal));
	EXPECT_EQ(t, 0);
	EXPECT_EQ(m, 0);
}

TEST(PaintTileSetIndex, OrderByTileSetThenOneQuarterTurn)
{
	struct Case
	{
		tileSetIndex a, b;
		bool less;
	};
	const Case cases[] = {{{0, 3}, {1, 0}, true},  {{1, 0}, {0, 0}, false}, {{2, 0}, {2, 1}, true},
	                      {{2, 1}, {2, 1}, false}, {{2, 1}, {2, 0}, false}, {{2, 3}, {2, 0}, true}};
	for (const Case& c : cases)
		EXPECT_EQ(c.a < c.b, c.less) << c.a.TileSet << "," << c.a.Rotate << " " << c.b.TileSet << "," << c.b.Rotate;
	VXTEST::CAssertCounter asserts;
	EXPECT_FALSE((tileSetIndex{2, 0} < tileSetIndex{2, 2}));
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PaintTileGraph, RayOnACornerOrAnEdgePicksOneOfItsTilesEveryTime)
{
	// Four patches of 4 x 4 tiles on bumps, their faces looking down z: shared corners and edges
	// are where rounding falls either way.
	CPaintObject& o =
	    addObject({Unit, RightOfUnit, {{{0, 1}, {0, 2}, {1, 2}, {1, 1}}}, {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}}});
	for (int k = 0; k < o.Mesh.numVerts; ++k)
		o.Mesh.verts[size_t(k)].p.z = 0.1f * float(k * 7 % 5) - 0.2f;
	build(false);
	// A tile corner of the mesh, counted in tiles from its corner (0 to 8 each way).
	auto corner = [&](int i, int j)
	{
		const int px = std::min(i / 4, 1), py = std::min(j / 4, 1);
		const Point3 p =
		    o.Mesh.patches[size_t(px + 2 * py)].interp(&o.Mesh, float(i - 4 * px) / 4.f, float(j - 4 * py) / 4.f);
		return CVector(p.x, p.y, p.z);
	};
	struct Case
	{
		const char* where;
		std::vector<std::pair<int, int>> aim; // the corners whose mean the ray goes through
		std::vector<int> tiles;               // the tiles holding that point, the first in order first
		bool slanted = true; // a slanted ray, off the point by rounding, may pass outside the mesh's border
	};
	const Case cases[] = {
	    {"a face's middle", {{1, 1}, {1, 1}, {1, 2}, {2, 1}}, {17}},
	    {"a tile's diagonal", {{1, 2}, {2, 1}}, {17}},
	    {"an edge between two tiles", {{2, 1}, {2, 2}}, {17, 18}},
	    {"a corner of four tiles", {{2, 2}}, {17, 18, 33, 34}},
	    {"an edge between two patches", {{4, 1}, {4, 2}}, {19, 256 + 16}},
	    {"the corner of four patches", {{4, 4}}, {51, 256 + 48, 512 + 3, 768}},
	    {"the mesh's outer edge", {{0, 1}, {0, 2}}, {16}, false},
	    {"the mesh's outer corner", {{8, 8}}, {768 + 51}, false},
	};
	for (const Case& c : cases)
	{
		CVector at(0, 0, 0);
		for (const auto& [i, j] : c.aim)
			at += corner(i, j);
		at *= 1.f / float(c.aim.size());
		// Straight up onto the point, and slanted.
		for (const CVector& from : {CVector(at.x, at.y, -5), CVector(at.x - 1.5f, at.y + 0.7f, -4)})
		{
			if (from.x != at.x && !c.slanted)
				continue;
			SCOPED_TRACE(std::string(c.where) + (from.x == at.x ? ", straight" : ", slanted"));
			int t = -1, m = -1;
			CVector hit, normal;
			ASSERT_TRUE(Proc.pickTile(from, at - from, t, m, 0, Meshes, hit, normal));
			EXPECT_EQ(m, 0);
			EXPECT_NE(std::find(c.tiles.begin(), c.tiles.end(), t), c.tiles.end()) << t;
			EXPECT_LT((hit - at).norm(), 1e-4f);
			// Straight up, a corner's x and y are the ray's exactly: every tile on it is hit, the first wins.
			if (from.x == at.x && c.aim.size() == 1)
			{
				EXPECT_EQ(t, c.tiles.front());
			}
			int again = -1;
			ASSERT_TRUE(Proc.pickTile(from, at - from, again, m, 0, Meshes, hit, normal));
			EXPECT_EQ(again, t);
		}
	}
}
