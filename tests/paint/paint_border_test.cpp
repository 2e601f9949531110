#include <gtest/gtest.h>

#include "paint_fixture.h"

using namespace VXPAINTTEST;
using namespace VXMISC;
using namespace VX3D;

namespace
{
class PaintBorder : public CPaintTest
{
protected:
	void SetUp() override
	{
		CPaintTest::SetUp();
		CTileBank& bank = paintBank();
		C = bank.addTileSet("c");
		int at = 0;
		bank.getTileSet(C)->addTile128(at, bank);
		bank.computeXRef();
		addObject({Unit}, 3);
		build();
		fill(A);
	}
	int layers(int u, int v) { return desc(tile(0, 0, u, v)).NumLayers; }
	int C = 2;
};
} // namespace

TEST_F(PaintBorder, ASaddleAroundATileRefusesThePropagation)
{
	// B on (1, 2) puts B on corner (2, 2) of tile (2, 1).
	ASSERT_TRUE(paint(tile(0, 0, 1, 2), B));
	ASSERT_EQ(layers(2, 1), 2);
	const tileDesc before = desc(tile(0, 0, 2, 1));
	const tileDesc right = desc(tile(0, 0, 3, 1));
	// C on (3, 0) would put C on its corner (3, 1): A, B, A, C around it.
	ASSERT_TRUE(paint(tile(0, 0, 3, 0), C));
	EXPECT_EQ(desc(tile(0, 0, 2, 1)), before);
	EXPECT_EQ(desc(tile(0, 0, 3, 1)), right);
	// The painted tile fell back to what its neighbours allow.
	EXPECT_EQ(layers(3, 0), 1);
	EXPECT_EQ(layerSet(tile(0, 0, 3, 0), 0), A);
}

TEST_F(PaintBorder, ThreeSetsMeetInThreeLayers)
{
	ASSERT_TRUE(paint(tile(0, 0, 2, 2), B));
	ASSERT_TRUE(paint(tile(0, 0, 3, 3), C));
	// Tile (3, 2) sees A, B and C at its corners.
	ASSERT_EQ(layers(3, 2), 3);
	EXPECT_EQ(layerSet(tile(0, 0, 3, 2), 0), A);
	EXPECT_EQ(layerSet(tile(0, 0, 3, 2), 1), B);
	EXPECT_EQ(layerSet(tile(0, 0, 3, 2), 2), C);
	// Corners B, C, C, A: the B layer's half edges are narrow beside C (above it) and wide beside B.
	tileSetIndex corners[4];
	int borders[4][3];
	tileDesc d;
	ASSERT_TRUE(Proc.ReadTileBorders(tile(0, 0, 3, 2), corners, borders, d, paintBank(), Meshes, &Land));
	EXPECT_EQ(borders[2][1], CTileSet::_1000);
	EXPECT_EQ(borders[3][1], CTileSet::_0111);
	// The last painted tile stays plain; the first one shares a corner with it.
	EXPECT_EQ(layers(3, 3), 1);
	ASSERT_EQ(layers(2, 2), 2);
	EXPECT_EQ(layerSet(tile(0, 0, 2, 2), 0), B);
	EXPECT_EQ(layerSet(tile(0, 0, 2, 2), 1), C);
	// Far tiles are untouched.
	EXPECT_EQ(layers(7, 0), 1);
}

TEST_F(PaintBorder, AgreeingSingleLayerNeighboursAreLeftAlone)
{
	// A on A: every neighbour already agrees.
	ASSERT_TRUE(paint(tile(0, 0, 4, 4), A));
	ASSERT_EQ(Undo.current().size(), 1u);
	EXPECT_EQ(Undo.current()[0].Tile, tile(0, 0, 4, 4)->tile);
	Undo.endStroke();
	// Repainting B keeps the ring's tile sets; each tile of the pass is written once.
	ASSERT_TRUE(paint(tile(0, 0, 4, 4), B));
	Undo.endStroke();
	ASSERT_TRUE(paint(tile(0, 0, 4, 4), B));
	std::set<int> written;
	for (const CPaintChange& c : Undo.current())
		EXPECT_TRUE(written.insert(c.Tile).second) << c.Tile;
	for (int u = 3; u <= 5; ++u)
		for (int v = 3; v <= 5; ++v)
			if (u != 4 || v != 4)
			{
				EXPECT_EQ(layerSet(tile(0, 0, u, v), 0), A);
				EXPECT_EQ(layerSet(tile(0, 0, u, v), 1), B);
			}
}

TEST_F(PaintBorder, TilesOutsideTheBankWarnOncePerPass)
{
	tileDesc bad;
	bad.NumLayers = 1;
	bad.Layer[0].Tile = 5000;
	Objects[0]->Data->setTileDescByNumber(tile(0, 0, 2, 3)->tile, bad);
	// Painting next to it fails the propagation, twice, with one warning box.
	EXPECT_TRUE(paint(tile(0, 0, 1, 3), B));
	EXPECT_TRUE(paint(tile(0, 0, 3, 3), B));
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(desc(tile(0, 0, 2, 3)).Layer[0].Tile, 5000);
}

TEST_F(PaintBorder, FourSetsAroundATileRefuseThePainting)
{
	CTileBank& bank = paintBank();
	const int D = bank.addTileSet("d");
	int at = 0;
	bank.getTileSet(D)->addTile128(at, bank);
	bank.computeXRef();
	ASSERT_TRUE(paint(tile(0, 0, 1, 1), B));
	ASSERT_TRUE(paint(tile(0, 0, 3, 1), C));
	// Tile (2, 2) now shows B, A, A, C; D on (3, 3) would make its fourth corner D.
	const tileDesc before = desc(tile(0, 0, 2, 2));
	ASSERT_EQ(before.NumLayers, 3);
	paint(tile(0, 0, 3, 3), D);
	EXPECT_EQ(desc(tile(0, 0, 2, 2)), before);
	EXPECT_NE(layerSet(tile(0, 0, 3, 3), 0), D);
}
