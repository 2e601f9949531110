/*
 * Checks the stroke history of tile painting and the batched landscape edits it works with.
 * Painting adds records to the current stroke, endStroke turns them into one undo step, and undo
 * and redo replay a step on both the mesh's tile descriptions and the landscape zones. Later tests
 * turn to CVyxPatchChanger, which hands out tile or colour arrays by zone and patch and puts the
 * edits into the landscape on applyChanges.
 */
#include <gtest/gtest.h>

#include "../3d/landscape/landscape_fixture.h"
#include "paint_fixture.h"

using namespace VXPAINTTEST;
using namespace VXMISC;
using namespace VX3D;

namespace
{
class PaintUndo : public CPaintTest
{
protected:
	void SetUp() override
	{
		CPaintTest::SetUp();
		addObject({Unit}, 4);
		build();
		paintState().ZouilleHeld = true;
	}
	int layers(int u, int v) { return desc(tile(0, 0, u, v)).NumLayers; }
	void undo() { Undo.undo(Proc, Meshes, &Land, nullptr); }
	void redo() { Undo.redo(Proc, Meshes, &Land, nullptr); }
};
} // namespace

TEST_F(PaintUndo, TenStepsEachWay)
{
	// Eleven strokes against ten kept steps: ending the last one, k = 10, drops the step of tile
	// 0, so the undos below reach back no further than tile 1.
	for (int k = 0; k < 11; ++k)
	{
		ASSERT_TRUE(paint(tile(0, 0, k, 0), A));
		Undo.endStroke();
	}
	EXPECT_EQ(Undo.undoCount(), 10);
	for (int k = 0; k < 10; ++k)
		undo();
	EXPECT_EQ(Undo.undoCount(), 0);
	EXPECT_EQ(Undo.redoCount(), 10);
	// The oldest stroke fell out of the history.
	EXPECT_EQ(layers(0, 0), 1);
	for (int k = 1; k < 11; ++k)
		EXPECT_EQ(layers(k, 0), 0) << k;
	undo();
	EXPECT_EQ(layers(0, 0), 1);
	EXPECT_EQ(Undo.redoCount(), 10);
	// Redo begins with the step undone last, tile 1; tile 2 would need another redo.
	redo();
	EXPECT_EQ(layers(1, 0), 1);
	EXPECT_EQ(layers(2, 0), 0);
	EXPECT_EQ(zoneTile(0, 0, 1, 0).Tile[0], desc(tile(0, 0, 1, 0)).Layer[0].Tile);
	// A new stroke empties the redo steps.
	ASSERT_TRUE(paint(tile(0, 0, 5, 5), B));
	Undo.endStroke();
	EXPECT_EQ(Undo.redoCount(), 0);
	redo();
	EXPECT_EQ(layers(2, 0), 0);
}

TEST_F(PaintUndo, TwiceRepaintedTileComesBackToItsFirstStateWithItsDisplacement)
{
	// Tiles are numbered 16 to a row, so (3, 3) is 3 * 16 + 3 = 51. The 7 differs from the 2 put
	// later, so a displacement that undo missed would show.
	Objects[0]->Data->getTileDescByNumber(3 * 16 + 3).setDisplace(7);
	ASSERT_TRUE(paint(tile(0, 0, 3, 3), A));
	ASSERT_TRUE(paint(tile(0, 0, 3, 3), B));
	paintState().CurrentDisplace = 2;
	CVyxPatchChanger changer(&Land);
	Proc.PutADisplace(tile(0, 0, 3, 3), paintBank(), Meshes, &Land, changer);
	changer.applyChanges(true);
	EXPECT_EQ(desc(tile(0, 0, 3, 3)).getDisplace(), 2);
	// Both paints and the displacement belong to one stroke, so a single undo must pass over the
	// state with A and land on no layers and displacement 7.
	Undo.endStroke();
	undo();
	const tileDesc d = desc(tile(0, 0, 3, 3));
	EXPECT_EQ(d.NumLayers, 0);
	EXPECT_EQ(d.getDisplace(), 7);
	EXPECT_EQ(zoneTile(0, 0, 3, 3).Tile[0], 0xFFFF);
	redo();
	EXPECT_EQ(layerSet(tile(0, 0, 3, 3), 0), B);
	EXPECT_EQ(desc(tile(0, 0, 3, 3)).getDisplace(), 2);
	// Replays are not recorded again.
	EXPECT_TRUE(Undo.current().empty());
}

TEST_F(PaintUndo, UndoWithoutAStepChangesNothing)
{
	ASSERT_TRUE(paint(tile(0, 0, 1, 1), A));
	// The stroke is still open, so there is no step to take back and the paint stays.
	undo();
	redo();
	EXPECT_EQ(layers(1, 1), 1);
	EXPECT_EQ(Undo.undoCount(), 0);
	// An empty stroke is a step of its own.
	Undo.endStroke();
	// This second call closes a stroke without records. The first undo below takes back that one,
	// and the next reaches the paint.
	Undo.endStroke();
	EXPECT_EQ(Undo.undoCount(), 2);
	undo();
	EXPECT_EQ(layers(1, 1), 1);
	undo();
	EXPECT_EQ(layers(1, 1), 0);
}

namespace
{
class PatchChanger : public CPaintTest
{
};
} // namespace

TEST_F(PatchChanger, ColourWorkMakesColourArraysOnly)
{
	addObject({Unit});
	build();
	// A copy, not a reference, so that the comparison after applyChanges is with the tiles as they
	// were.
	const std::vector<CTileElement> tilesBefore = Land.getZone(0)->getPatchTexture(0);
	CVyxPatchChanger changer(&Land);
	std::vector<CTileColor>* colours = changer.getColorArray(0, 0);
	ASSERT_NE(colours, nullptr);
	ASSERT_EQ(colours->size(), 25u);
	(*colours)[3].Color = 0x1234;
	// Asking again gives the same array, so the edit above is kept and there is still one entry.
	EXPECT_EQ(changer.getColorArray(0, 0), colours);
	ASSERT_EQ(changer.changes().size(), 1u);
	EXPECT_EQ(changer.changes().begin()->second.Tiles, nullptr);
	changer.applyChanges(false);
	EXPECT_EQ(Land.getZone(0)->getPatchColor(0)[3].Color, 0x1234);
	EXPECT_EQ(Land.getZone(0)->getPatchTexture(0), tilesBefore);
	// A zone that was never built gets no arrays.
	EXPECT_EQ(changer.getTileArray(7, 0), nullptr);
	EXPECT_EQ(changer.getColorArray(0, 9), nullptr);
	changer.applyChanges(true);
}

TEST_F(PatchChanger, TwoInstancesChangeTwoZones)
{
	addObject({Unit});
	build();
	INode second;
	second.SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
	EPM_PaintMesh instance = Meshes[0];
	// The copied entry still points to the same meshes as the first, so paint on mesh 0 must show
	// in zone 1 too.
	instance.Node = &second;
	instance.Index = 1;
	Meshes.push_back(instance);
	// The graph from build() knew one mesh; it is built again to take in the second.
	ASSERT_TRUE(Proc.buildTileGraph(Meshes, 0));
	paintSymmetrisations().resize(2);
	CZone zone;
	ASSERT_TRUE(
	    Meshes[1].FMesh->exportZone(&second, Meshes[1].PMesh, zone, paintSymmetrisations()[1], 1, 160.f, 1.f, false));
	ASSERT_TRUE(Land.addZone(zone));
	ASSERT_TRUE(paint(tile(0, 0, 2, 1), A));
	EXPECT_EQ(zoneTile(0, 0, 2, 1).Tile[0], desc(tile(0, 0, 2, 1)).Layer[0].Tile);
	EXPECT_EQ(zoneTile(1, 0, 2, 1).Tile[0], desc(tile(0, 0, 2, 1)).Layer[0].Tile);
	// One record per instance.
	ASSERT_EQ(Undo.current().size(), 2u);
	EXPECT_EQ(Undo.current()[1].Mesh, 1);
}

// A painted patch bound to a bigger neighbour of another zone refreshes that neighbour's geometry
// too, although the neighbour was not painted.
TEST_F(PatchChanger, BoundBiggerNeighbourInAnotherZoneIsRefreshed)
{
	CZone big, small;
	VXTEST::buildBigAndSplitZones(big, small);
	ASSERT_TRUE(Land.addZone(big));
	ASSERT_TRUE(Land.addZone(small));
	auto* neighbour = const_cast<CPatch*>(Land.getZone(1)->getPatch(0));
	ASSERT_NE(neighbour, nullptr);
	CTessVertex* corner = neighbour->BaseVertices[0];
	const CVector at = corner->Pos;
	// Displaces the vertex in all three positions, so that finding it back at its old place proves
	// its geometry was computed again.
	corner->Pos = corner->StartPos = corner->EndPos = at + CVector(0, 0, 5);
	CVyxPatchChanger changer(&Land);
	std::vector<CTileElement>* tiles = changer.getTileArray(2, 0);
	ASSERT_NE(tiles, nullptr);
	(*tiles)[0].Tile[0] = 1;
	changer.applyChanges(true);
	EXPECT_EQ(changer.changes().count({1, 0}), 0u);
	EXPECT_EQ(corner->Pos, at);
	EXPECT_EQ(Land.getZone(2)->getPatchTexture(0)[0].Tile[0], 1);
}
