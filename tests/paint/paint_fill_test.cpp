/*
 * Fills whole patches with a tile set, a displacement or a colour and reads the result back from
 * the objects' data and from the landscape zones. Each test adds objects, calls build() and then
 * fills; with build(false) the test exports the zones and adds them itself before it fills.
 * Undo.current() holds the changes since the last endStroke(), so an empty list means that a fill
 * wrote nothing.
 */
#include <gtest/gtest.h>

#include "paint_color.h"
#include "paint_fill.h"
#include "paint_fixture.h"

using namespace VXPAINTTEST;
using namespace VXMISC;
using namespace VX3D;

namespace
{

class PaintFill : public CPaintTest
{
protected:
	// A tileSet of -1 clears the tiles.
	void fillTile(int mesh, int patch, int tileSet, bool is256 = false, int rotation = 0)
	{
		Fill.fillTile(mesh, patch, Meshes, tileSet, rotation, 0, is256, paintBank());
	}
	// The tile sets of a patch's tiles, rows first (-1 empty).
	std::vector<int> sets(int mesh, int patch, int n = 4)
	{
		std::vector<int> out;
		for (int v = 0; v < n; ++v)
			for (int u = 0; u < n; ++u)
				out.push_back(layerSet(tile(mesh, patch, u, v), 0));
		return out;
	}

	CFillPatch Fill{nullptr, &Land, &Undo, &Proc};
};

} // namespace

TEST_F(PaintFill, OtherSetsAcrossThePatchBorderLeaveItsBorderTilesEmpty)
{
	// Mesh 0 has set B beside the filled patch, mesh 1 set A.
	addObject({Unit, RightOfUnit});
	// Set apart from the first mesh, so that each one runs its own case.
	addObject({Unit, RightOfUnit}, 2, Point3(0, 5, 0));
	build();
	const int neighbourSet[2] = {B, A};
	for (int m = 0; m < 2; ++m)
	{
		// The neighbour is filled while patch 0 is still empty; an empty neighbour holds nothing
		// back, so all 16 tiles are written.
		fillTile(m, 1, neighbourSet[m]);
		EXPECT_EQ(sets(m, 1), std::vector<int>(16, neighbourSet[m]));
		fillTile(m, 0, A);
		const std::vector<int> got = sets(m, 0);
		// Column u = 3 lies along patch 1. Beside B it stays empty (-1) and columns 0 to 2 take A;
		// beside A all 16 tiles take A.
		for (int v = 0; v < 4; ++v)
			for (int u = 0; u < 4; ++u)
				EXPECT_EQ(got[size_t(v * 4 + u)], u == 3 && neighbourSet[m] != A ? -1 : A)
				    << m << ": " << u << "," << v;
	}
	// The zone shows the fill.
	int set, number;
	CTileBank::TTileType kind;
	paintBank().getTileXRef(zoneTile(0, 0, 0, 0).Tile[0], set, number, kind);
	EXPECT_EQ(set, A);
	EXPECT_EQ(zoneTile(0, 0, 3, 0).Tile[0], 0xFFFF);
}

TEST_F(PaintFill, LockedBordersStayAndTheBlocksTouchingThemClear)
{
	addObject({Unit});
	build();
	fill(B);
	paintState().BordersLocked = true;
	fillTile(0, 0, A);
	const std::vector<int> got = sets(0, 0);
	for (int v = 0; v < 4; ++v)
		for (int u = 0; u < 4; ++u)
		{
			// Twelve of the 16 tiles form the locked ring and keep B. Each 2 x 2 block holds three
			// of them and one inner tile, so no block is free to take A and the four inner tiles
			// end up empty.
			const bool border = u == 0 || v == 0 || u == 3 || v == 3;
			EXPECT_EQ(got[size_t(v * 4 + u)], border ? B : -1) << u << "," << v;
		}
}

TEST_F(PaintFill, ClearingKeepsDisplacementsAndDisplaceFillsEveryTile)
{
	addObject({Unit});
	build();
	fill(B);
	// fillDisplace takes its value from here, not from an argument.
	paintState().CurrentDisplace = 5;
	Fill.fillDisplace(0, 0, Meshes, paintBank());
	for (int v = 0; v < 4; ++v)
		for (int u = 0; u < 4; ++u)
			EXPECT_EQ(desc(tile(0, 0, u, v)).getDisplace(), 5);
	EXPECT_EQ(zoneTile(0, 0, 2, 3).getTileSubNoise(), 5);
	fillTile(0, 0, -1);
	for (int v = 0; v < 4; ++v)
		for (int u = 0; u < 4; ++u)
		{
			EXPECT_EQ(desc(tile(0, 0, u, v)).NumLayers, 0);
			EXPECT_EQ(desc(tile(0, 0, u, v)).getDisplace(), 5);
		}
	EXPECT_EQ(zoneTile(0, 0, 1, 1).Tile[0], 0xFFFF);
}

TEST_F(PaintFill, A256FillWritesBlockCasesAndSkipsAPatchOneTileWide)
{
	addObject({Unit});
	addObject({Unit}, 2, Point3(5, 0, 0));
	// Sizes are powers of two: 0 and 2 make a patch of 1 x 4 tiles, too narrow for a 2 x 2 block.
	Objects[1]->Data->getUIPatch(0).Init(0, 2);
	// A zone refuses a patch one tile wide: only the first mesh has one.
	build(false);
	VX3D::CZone zone;
	ASSERT_TRUE(Meshes[0].FMesh->exportZone(Meshes[0].Node, Meshes[0].PMesh, zone, paintSymmetrisations()[0], 0, 160.f,
	                                        1.f, false));
	ASSERT_TRUE(Land.addZone(zone));
	fillTile(0, 0, A, true);
	const int big = paintBank().getTileSet(A)->getTile256(0);
	// A 256 tile covers 2 x 2 tiles, and the case tells which quarter a tile shows: tile (3, 2)
	// has v & 1 = 0 and u & 1 = 1, so case 4.
	const int cases[2][2] = {{1, 4}, {2, 3}}; // [v][u] of each block
	for (int v = 0; v < 4; ++v)
		for (int u = 0; u < 4; ++u)
		{
			const tileDesc d = desc(tile(0, 0, u, v));
			ASSERT_EQ(d.NumLayers, 1);
			EXPECT_EQ(d.Layer[0].Tile, big);
			EXPECT_EQ(d.getCase(), cases[v & 1][u & 1]) << u << "," << v;
		}
	Undo.endStroke();
	fillTile(1, 0, A, true);
	EXPECT_TRUE(Undo.current().empty());
	// An empty tile choice leaves the patch untouched.
	fillTile(1, 0, B, true);
	EXPECT_TRUE(Undo.current().empty());
}

TEST_F(PaintFill, ColourFillWritesEveryVertexOfEveryInstance)
{
	addObject({Unit});
	build(false);
	INode second;
	second.SetNodeTM(0, TransMatrix(Point3(3, 0, 0)));
	EPM_PaintMesh instance = Meshes[0];
	instance.Node = &second;
	instance.Index = 1;
	Meshes.push_back(instance);
	paintSymmetrisations().assign(2, CZoneSymmetrisation());
	// Each zone is exported under the Index of its instance, 0 and 1.
	for (size_t i = 0; i < 2; ++i)
	{
		CZone zone;
		ASSERT_TRUE(Meshes[i].FMesh->exportZone(Meshes[i].Node, Meshes[i].PMesh, zone, paintSymmetrisations()[i],
		                                        int(i), 160.f, 1.f, false));
		ASSERT_TRUE(Land.addZone(zone));
	}
	CPaintColor colour(nullptr, &Land, &Undo, &Proc);
	Fill.fillColor(0, 0, Meshes, CRGBA(0, 0, 255, 255), 256, colour);
	// 25 and not 50: the two instances share one object, whose vertices are recorded once.
	EXPECT_EQ(Undo.current().size(), 25u);
	for (int z = 0; z < 2; ++z)
	{
		const std::vector<CTileColor>& colors = Land.getZone(z)->getPatchColor(0);
		ASSERT_EQ(colors.size(), 25u);
		for (const CTileColor& c : colors)
			EXPECT_EQ(c.Color, CRGBA(0, 0, 255).toRGB565());
	}
	EXPECT_EQ(Objects[0]->Data->getColorAt(0, 4, 4), CRGBA(0, 0, 255, 255));
}

TEST_F(PaintFill, AFillWithASetLackingTheTileSizeSaysSoOnceAPass)
{
	addObject({Unit});
	build();
	// Set b has 128 tiles only: a 256 fill paints nothing, and tells why once.
	fillTile(0, 0, B, true);
	fillTile(0, 0, B, true);
	EXPECT_TRUE(Undo.current().empty());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text,
	          "The tile set b has no 256 tile: nothing painted. Add one to the bank, or toggle 128 "
	          "and 256 tiles (W).");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Tile paint");
	// Its 128 tiles fill as ever, silently.
	fillTile(0, 0, B);
	EXPECT_EQ(sets(0, 0), std::vector<int>(16, B));
	// Still the one box from the 256 fills.
	EXPECT_EQ(Boxes.Calls.size(), 1u);
}
