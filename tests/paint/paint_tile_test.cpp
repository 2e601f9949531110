#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "paint_fixture.h"
#include "paint_mod.h"

using namespace VXPAINTTEST;
using namespace VXMISC;
using namespace VX3D;

namespace
{

class PaintTile : public CPaintTest
{
protected:
	// Every linked pair of painted tiles shows the same tile set at their shared corners.
	void expectCornersAgree()
	{
		for (auto& mesh : Proc.tileArray)
			for (EPM_PaintTile& t : mesh)
			{
				if (t.Mesh < 0)
					continue;
				tileSetIndex c[4], nc[4];
				int b[4][3], nb[4][3];
				tileDesc d, nd;
				if (!Proc.ReadTileBorders(&t, c, b, d, paintBank(), Meshes, &Land))
					continue;
				for (int e = 0; e < 4; ++e)
				{
					EPM_PaintTile* n = t.voisins[e];
					if (!n || !Proc.ReadTileBorders(n, nc, nb, nd, paintBank(), Meshes, &Land))
						continue;
					const int ne = (e + t.rotate[e] + 2) & 3;
					EXPECT_EQ(c[e].TileSet, nc[(ne + 1) & 3].TileSet) << t.tile << " edge " << e;
					EXPECT_EQ(c[(e + 1) & 3].TileSet, nc[ne].TileSet) << t.tile << " edge " << e;
				}
			}
	}
	int layers(EPM_PaintTile* t) { return desc(t).NumLayers; }
	int plain(int set) { return paintBank().getTileSet(set)->getTile128(0); }
};

void setProperty(INode& node, unsigned long id, const char* text)
{
	const size_t n = std::strlen(text) + 1;
	void* data = MAX_malloc(n);
	std::memcpy(data, text, n);
	node.AddAppDataChunk(Class_ID(0x04d64858, 0x16d1751d), 0x1020, id, ULONG(n), data);
}

} // namespace

TEST_F(PaintTile, PlainTileOnAnEmptyPatchReachesMeshAndZone)
{
	addObject({Unit});
	build();
	EPM_PaintTile* t = tile(0, 0, 1, 2);
	ASSERT_TRUE(paint(t, B));
	EXPECT_EQ(layerSet(t, 0), B);
	EXPECT_EQ(desc(t).getCase(), 0);
	EXPECT_EQ(Objects[0]->Data->getTileDescByNumber(t->tile).Layer[0].Tile, plain(B));
	EXPECT_EQ(zoneTile(0, 0, 1, 2).Tile[0], plain(B));
	EXPECT_EQ(zoneTile(0, 0, 1, 2).Tile[1], 0xFFFF);
	// Empty neighbours stay empty.
	EXPECT_EQ(layers(tile(0, 0, 0, 2)), 0);
	EXPECT_EQ(layers(tile(0, 0, 2, 2)), 0);
	// Recorded once in the stroke under way.
	ASSERT_EQ(Undo.current().size(), 1u);
	EXPECT_EQ(Undo.current()[0].Tile, t->tile);
}

TEST_F(PaintTile, FrozenOrLockedTilesAreRefused)
{
	addObject({Unit});
	build();
	Proc.tileArray[0][0].frozen = true;
	EXPECT_FALSE(paint(tile(0, 0, 0, 0), A));
	Proc.tileArray[0][0].frozen = false;
	paintState().BordersLocked = true;
	EXPECT_FALSE(paint(tile(0, 0, 0, 0), A));
	EXPECT_EQ(layers(tile(0, 0, 0, 0)), 0);
	EXPECT_TRUE(Undo.current().empty());
	// An inner tile is not locked.
	EXPECT_TRUE(paint(tile(0, 0, 1, 1), A));
	// At the patch level only the selected patches take paint.
	Objects[0]->Mesh.selLevel = PATCH_PATCH;
	Objects[0]->Mesh.patchSel.SetSize(1);
	Objects[0]->Mesh.patchSel.ClearAll();
	EXPECT_FALSE(paint(tile(0, 0, 2, 2), A));
	Objects[0]->Mesh.patchSel.Set(0);
	EXPECT_TRUE(paint(tile(0, 0, 2, 2), A));
}

TEST_F(PaintTile, A256BlockWritesItsCasesAndClearsAsAWhole)
{
	addObject({Unit});
	build();
	for (int rotation = 0; rotation < 4; ++rotation)
	{
		ASSERT_TRUE(paint(tile(0, 0, 1, 1), A, true, rotation));
		// Sub-tiles 0 top-left, 1 bottom-left, 2 diagonal, 3 top-right.
		EPM_PaintTile* block[4] = {tile(0, 0, 0, 0), tile(0, 0, 0, 1), tile(0, 0, 1, 1), tile(0, 0, 1, 0)};
		for (int s = 0; s < 4; ++s)
		{
			EXPECT_EQ(desc(block[s]).getCase(), ((s - rotation) & 3) + 1) << s << " rot " << rotation;
			EXPECT_EQ(desc(block[s]).Layer[0].Tile, paintBank().getTileSet(A)->getTile256(0));
		}
	}
	// Displacements survive a clear from any tile of the block.
	for (int k = 0; k < 4; ++k)
		Objects[0]->Data->getTileDescByNumber(tile(0, 0, k & 1, k >> 1)->tile).setDisplace(5 + k);
	ASSERT_TRUE(paint(tile(0, 0, 1, 0), -1));
	for (int k = 0; k < 4; ++k)
	{
		const tileDesc d = desc(tile(0, 0, k & 1, k >> 1));
		EXPECT_EQ(d.NumLayers, 0);
		EXPECT_EQ(d.getDisplace(), 5 + k);
	}
	EXPECT_EQ(zoneTile(0, 0, 0, 0).Tile[0], 0xFFFF);
}

TEST_F(PaintTile, A256BlockWithoutItsDiagonalIsRefused)
{
	// An L of one-tile patches: the block from patch 0 has no diagonal tile.
	addObject({Unit, RightOfUnit, {{{0, 1}, {0, 2}, {1, 2}, {1, 1}}}}, 0);
	// One-tile patches make no zone: the painter works on the mesh alone.
	build(false);
	EXPECT_FALSE(paint(tile(0, 0, 0, 0), A, true));
	EXPECT_EQ(layers(tile(0, 0, 0, 0)), 0);
}

TEST_F(PaintTile, PaintingInsideAnotherSetRebuildsTheRingWithTransitions)
{
	addObject({Unit});
	build();
	fill(A);
	ASSERT_TRUE(paint(tile(0, 0, 1, 1), B));
	EXPECT_EQ(layers(tile(0, 0, 1, 1)), 1);
	EXPECT_EQ(layerSet(tile(0, 0, 1, 1), 0), B);
	for (int u = 0; u < 3; ++u)
		for (int v = 0; v < 3; ++v)
		{
			if (u == 1 && v == 1)
				continue;
			EPM_PaintTile* t = tile(0, 0, u, v);
			ASSERT_EQ(layers(t), 2) << u << "," << v;
			EXPECT_EQ(layerSet(t, 0), A);
			EXPECT_EQ(layerSet(t, 1), B);
		}
	// Out of reach of the new corners: untouched.
	EXPECT_EQ(layers(tile(0, 0, 3, 3)), 1);
	EXPECT_EQ(desc(tile(0, 0, 3, 3)).Layer[0].Tile, plain(A));
	expectCornersAgree();
	// The zone got the transition layer.
	EXPECT_NE(zoneTile(0, 0, 0, 0).Tile[1], 0xFFFF);
}

TEST_F(PaintTile, HeldZouillePaintsOnlyThePaintedTile)
{
	addObject({Unit});
	build();
	fill(A);
	paintState().ZouilleHeld = true;
	ASSERT_TRUE(paint(tile(0, 0, 1, 1), B));
	EXPECT_EQ(layerSet(tile(0, 0, 1, 1), 0), B);
	EXPECT_EQ(layers(tile(0, 0, 0, 1)), 1);
	EXPECT_EQ(layerSet(tile(0, 0, 0, 1), 0), A);
}

TEST_F(PaintTile, RefusedNeighbourRollsBackAndTheTileIsBuiltFromItsCorners)
{
	// A row of four tiles, then a frozen mesh of one plain B tile on its right.
	addObject({Unit});
	Objects[0]->Data->getUIPatch(0).Init(2, 0);
	addObject({Unit}, 0, Point3(1, 0, 0));
	Objects[1]->Node.Freeze(TRUE);
	build(false);
	fill(A);
	tileDesc b;
	b.NumLayers = 1;
	b.Layer[0].Tile = uint16_t(plain(B));
	Objects[1]->Data->setTileDescByNumber(0, b);
	EPM_PaintTile* t = tile(0, 0, 3, 0);
	ASSERT_EQ(t->voisins[2], tile(1, 0, 0, 0));
	// The frozen B tile cannot take an A corner: the tile becomes A below a B transition.
	ASSERT_TRUE(paint(t, A));
	ASSERT_EQ(layers(t), 2);
	EXPECT_EQ(layerSet(t, 0), A);
	EXPECT_EQ(layerSet(t, 1), B);
	EXPECT_EQ(layers(tile(1, 0, 0, 0)), 1);
	EXPECT_EQ(layerSet(tile(1, 0, 0, 0), 0), B);
	EXPECT_EQ(layers(tile(0, 0, 2, 0)), 1);
	expectCornersAgree();
}

TEST_F(PaintTile, GroupsAndSetsWithoutTilesPaintNothing)
{
	addObject({Unit});
	build();
	paintState().TileGroup = 1;
	EXPECT_FALSE(paint(tile(0, 0, 1, 1), A));
	paintState().palette.resize(2);
	paintState().palette[size_t(A)].group128[0] = {1};
	ASSERT_TRUE(paint(tile(0, 0, 1, 1), A));
	EXPECT_EQ(desc(tile(0, 0, 1, 1)).Layer[0].Tile, paintBank().getTileSet(A)->getTile128(1));
	paintState().TileGroup = 0;
	// Set B has no 256 tile.
	EXPECT_FALSE(paint(tile(0, 0, 2, 2), B, true));
}

TEST_F(PaintTile, BrushOfSizeTwoPaintsEveryTileWithinEightStepsOnce)
{
	addObject({Unit}, 4);
	build();
	paintState().ZouilleHeld = true;
	PaintPatchMod::brushSize = 2;
	CVyxPatchChanger changer(&Land);
	TTileSet brush;
	ASSERT_TRUE(Proc.PaintTileAt(5 * 16 + 6, 0, true, paintBank(), A, Meshes, &Land, 0, brush, changer, false));
	int painted = 0;
	for (int u = 0; u < 16; ++u)
		for (int v = 0; v < 16; ++v)
		{
			const bool near = std::abs(u - 6) + std::abs(v - 5) <= 8;
			EXPECT_EQ(layers(tile(0, 0, u, v)) == 1, near) << u << "," << v;
			painted += near;
		}
	EXPECT_EQ(int(Undo.current().size()), painted);

	// A stroke that jumps further than eight steps paints nothing there.
	Undo.endStroke();
	PaintPatchMod::brushSize = 0;
	ASSERT_TRUE(Proc.PaintTileAt(15 * 16 + 15, 0, false, paintBank(), B, Meshes, &Land, 0, brush, changer, false));
	EXPECT_TRUE(Undo.current().empty());
	EXPECT_EQ(Proc.lastStrokeTile, 5 * 16 + 6);
	ASSERT_TRUE(Proc.PaintTileAt(5 * 16 + 9, 0, false, paintBank(), B, Meshes, &Land, 0, brush, changer, false));
	EXPECT_EQ(layerSet(tile(0, 0, 9, 5), 0), B);
}

TEST_F(PaintTile, BrushIn256ModeStepsTwoTilesAtATime)
{
	addObject({Unit}, 4);
	build();
	paintState().ZouilleHeld = true;
	CVyxPatchChanger changer(&Land);
	TTileSet brush;
	Proc.BrushTiles(tile(0, 0, 8, 8), paintBank(), A, Meshes, &Land, 2, brush, false, 0, changer, true);
	// The block itself and one block each way.
	EXPECT_EQ(brush.size(), 5u);
	EXPECT_TRUE(brush.count(tile(0, 0, 10, 8)));
	EXPECT_TRUE(brush.count(tile(0, 0, 8, 6)));
	EXPECT_EQ(desc(tile(0, 0, 11, 9)).getCase(), 3);
}

TEST_F(PaintTile, RotationPathAndNullLandscape)
{
	addObject({Unit}, 4);
	build();
	EXPECT_EQ(EPM_PaintMouseProc::FindRotationPath(tile(0, 0, 0, 0), tile(0, 0, 4, 4), 8, 1), 1);
	EXPECT_EQ(EPM_PaintMouseProc::FindRotationPath(tile(0, 0, 0, 0), tile(0, 0, 5, 4), 8, 0), 255);
	// Without the window's landscape nothing is read and no zone is touched.
	tileDesc d;
	d.NumLayers = 2;
	Proc.FetchTileDesc(0, 0, d, Meshes, nullptr);
	EXPECT_EQ(d.NumLayers, 2);
	CVyxPatchChanger changer(nullptr);
	TTileSet visited;
	EXPECT_TRUE(Proc.PutATile(tile(0, 0, 2, 2), A, 0, paintBank(), false, visited, Meshes, nullptr, changer, false));
	EXPECT_TRUE(changer.changes().empty());
	EXPECT_EQ(Objects[0]->Data->getTileDescByNumber(2 * 16 + 2).NumLayers, 1);
}

TEST_F(PaintTile, MeshListHoldsVisibleNodesDepthFirstWithTheirZoneProperties)
{
	INode root;
	auto* a = new INode;
	auto* hidden = new INode;
	auto* b = new INode;
	root.AttachChild(a);
	a->AttachChild(hidden);
	root.AttachChild(b);
	PatchMesh meshA, meshB;
	FPatchMesh dataA, dataB;
	a->SetObjectRef(new FPO);
	hidden->SetObjectRef(new FPO);
	hidden->Hide(TRUE);
	b->SetObjectRef(new FPO);
	setProperty(*b, ZONE_ROTATE_APPDATA, "3");
	setProperty(*b, ZONE_SYMMETRY_APPDATA, "1");
	const std::vector<CPaintSource> sources = {{b->GetObjectRef(), b, &meshB, &dataB, nullptr, nullptr},
	                                           {hidden->GetObjectRef(), hidden, &meshA, &dataA, nullptr, nullptr},
	                                           {a->GetObjectRef(), a, &meshA, &dataA, nullptr, nullptr}};
	EPM_PaintMeshList list;
	BuildMeshList(list, sources, &root);
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].Node, b);
	EXPECT_EQ(list[0].Rotate, 3);
	EXPECT_TRUE(list[0].Symmetry);
	EXPECT_TRUE(list[0].ListedNode);
	EXPECT_EQ(list[1].Node, a);
	EXPECT_EQ(list[1].Index, 1);
	EXPECT_FALSE(list[1].Symmetry);
	EXPECT_EQ(list[1].FMesh, &dataA);
}

TEST_F(PaintTile, TurnedMeshStoresTilesInItsOwnFrame)
{
	addObject({Unit});
	build();
	Meshes[0].Rotate = 1;
	EPM_PaintTile* t = tile(0, 0, 2, 2);
	ASSERT_TRUE(paint(t, A, false, 2));
	EXPECT_EQ(Objects[0]->Data->getTileDescByNumber(t->tile).Layer[0].Rotate, 3);
	EXPECT_EQ(desc(t).Layer[0].Rotate, 2);
	// An oriented tile set is never turned.
	paintBank().getTileSet(B)->setOriented(true);
	ASSERT_TRUE(paint(tile(0, 0, 1, 1), B, false, 0));
	EXPECT_EQ(Objects[0]->Data->getTileDescByNumber(tile(0, 0, 1, 1)->tile).Layer[0].Rotate, 0);
}

namespace
{

// A flat zone of patches of 2^log2 tiles a side, filled with A in 256 blocks as the patch fill
// leaves it, stroked with B.
class PaintStroke : public PaintTile
{
protected:
	// turn starts each patch's corners at another corner, so that u and v run other ways.
	void makeZone(int patchesX, int patchesY, int log2 = 4, int turn = 0)
	{
		std::vector<TQuad> quads;
		for (int y = 0; y < patchesY; ++y)
			for (int x = 0; x < patchesX; ++x)
			{
				const std::pair<int, int> c[4] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}};
				quads.push_back({{c[turn & 3], c[(turn + 1) & 3], c[(turn + 2) & 3], c[(turn + 3) & 3]}});
			}
		addObject(quads, log2);
		int at = 0;
		paintBank().getTileSet(B)->addTile256(at, paintBank());
		paintBank().computeXRef();
		// Blocks of A from each patch's first tile, as the fill lays them, before the zones are made.
		static constexpr int CaseOf[2][2] = {{1, 2}, {4, 3}};
		for (int p = 0; p < patchesX * patchesY; ++p)
			for (int v = 0; v < 1 << log2; ++v)
				for (int u = 0; u < 1 << log2; ++u)
				{
					tileDesc d;
					d.NumLayers = 1;
					d.Layer[0].Tile = uint16_t(paintBank().getTileSet(A)->getTile256(0));
					d.setCase(CaseOf[u & 1][v & 1]);
					Objects[0]->Data->setTileDescByNumber(p * 256 + v * 16 + u, d);
				}
		build();
		Columns = patchesX << log2;
		Rows = patchesY << log2;
		Grid.assign(size_t(Columns * Rows), nullptr);
		// Which way a patch's u and v run, from its corner tiles' centres.
		const int n = 1 << log2;
		const CVector c0 = tile(0, 0, 0, 0)->center, cu = tile(0, 0, n - 1, 0)->center;
		const bool uAlongX = std::abs(cu.x - c0.x) > std::abs(cu.y - c0.y);
		Tiles = n;
		for (EPM_PaintTile& t : Proc.tileArray[0])
			if (t.Mesh >= 0)
			{
				const CVector o = tile(0, t.patch, 0, 0)->center;
				const CVector e = tile(0, t.patch, n - 1, n - 1)->center;
				const int across = uAlongX ? t.u : t.v, up = uAlongX ? t.v : t.u;
				const int px = t.patch % patchesX, py = t.patch / patchesX;
				const int x = px * n + (e.x > o.x ? across : n - 1 - across);
				const int y = py * n + (e.y > o.y ? up : n - 1 - up);
				ASSERT_EQ(Grid[size_t(y * Columns + x)], nullptr);
				Grid[size_t(y * Columns + x)] = &t;
			}
	}
	// The tile in column x and row y of the zone, from its bottom left.
	EPM_PaintTile* at(int x, int y)
	{
		return x >= 0 && x < Columns && y >= 0 && y < Rows ? Grid[size_t(y * Columns + x)] : nullptr;
	}
	// Drags the brush through the tiles on straight lines between the points, as a mouse stroke.
	void stroke(const std::vector<std::pair<int, int>>& points, int tileSet, bool is256 = true)
	{
		CVyxPatchChanger changer(&Land);
		TTileSet brush;
		std::pair<int, int> p = points[0];
		auto paintAt = [&](bool first)
		{
			EPM_PaintTile* t = at(p.first, p.second);
			ASSERT_NE(t, nullptr) << p.first << "," << p.second;
			Covered.insert(p);
			ASSERT_TRUE(
			    Proc.PaintTileAt(t->tile, 0, first, paintBank(), tileSet, Meshes, &Land, 0, brush, changer, is256));
		};
		paintAt(true);
		for (size_t i = 1; i < points.size(); ++i)
			while (p != points[i])
			{
				p.first += (points[i].first > p.first) - (points[i].first < p.first);
				p.second += (points[i].second > p.second) - (points[i].second < p.second);
				paintAt(false);
			}
		changer.applyChanges(true);
		Undo.endStroke();
	}
	// Only the blocks (or tiles) the brush passed over are B, their ring may hold transitions, the
	// zone shows the mesh's tiles, and every other tile is still plain A.
	void expectOnlyTheStrokePainted(bool is256 = true)
	{
		std::set<std::pair<int, int>> block, ring;
		const int side = is256 ? 2 : 1;
		for (const auto& [sx, sy] : Covered)
		{
			const int x = is256 ? sx & ~1 : sx, y = is256 ? sy & ~1 : sy;
			for (int dx = -1; dx <= side; ++dx)
				for (int dy = -1; dy <= side; ++dy)
					(dx >= 0 && dx < side && dy >= 0 && dy < side ? block : ring).insert({x + dx, y + dy});
		}
		for (int x = 0; x < Columns; ++x)
			for (int y = 0; y < Rows; ++y)
			{
				EPM_PaintTile* t = at(x, y);
				ASSERT_NE(t, nullptr);
				const VX3D::CTileElement& z = zoneTile(0, t->patch, t->u, t->v);
				const tileDesc d = desc(t);
				for (int l = 0; l < 3; ++l)
					EXPECT_EQ(z.Tile[l], l < d.NumLayers ? d.Layer[l].Tile : 0xFFFF) << "zone tile " << x << "," << y;
				if (block.count({x, y}))
				{
					EXPECT_EQ(layers(t), 1) << "block tile " << x << "," << y;
					EXPECT_EQ(layerSet(t, 0), B) << "block tile " << x << "," << y;
				}
				else if (!ring.count({x, y}))
				{
					EXPECT_EQ(layers(t), 1) << "untouched tile " << x << "," << y;
					EXPECT_EQ(layerSet(t, 0), A) << "untouched tile " << x << "," << y;
				}
			}
		expectCornersAgree();
	}

	int Columns = 0, Rows = 0, Tiles = 0;
	std::vector<EPM_PaintTile*> Grid;
	// The tiles under the brush.
	std::set<std::pair<int, int>> Covered;
};

} // namespace

namespace
{

// A stroke, its points given from the zone's columns and rows.
struct CStrokeCase
{
	std::string Name;
	int PatchesX, PatchesY, Turn;
	bool Is256;
	std::vector<std::pair<int, int>> (*Points)(int columns, int rows);
};

void PrintTo(const CStrokeCase& c, std::ostream* out)
{
	*out << c.Name;
}

class PaintStrokes : public PaintStroke, public testing::WithParamInterface<CStrokeCase>
{
};

std::vector<std::pair<int, int>> alongBottom(int c, int)
{
	return {{0, 0}, {c - 1, 0}};
}
std::vector<std::pair<int, int>> alongTop(int c, int r)
{
	return {{c - 1, r - 1}, {0, r - 1}};
}
std::vector<std::pair<int, int>> alongLeft(int, int r)
{
	return {{0, r - 1}, {0, 0}};
}
std::vector<std::pair<int, int>> alongRight(int c, int r)
{
	return {{c - 1, 0}, {c - 1, r - 1}};
}
std::vector<std::pair<int, int>> roundTheEdges(int c, int r)
{
	return {{0, 0}, {c - 1, 0}, {c - 1, r - 1}, {0, r - 1}, {0, 0}};
}
std::vector<std::pair<int, int>> threeSides(int c, int r)
{
	return {{3, r - 3}, {c - 3, r - 3}, {c - 3, 3}, {3, 3}};
}
std::vector<std::pair<int, int>> intoEachCorner(int c, int r)
{
	return {{3, 3},         {0, 0},         {3, 3},         {c - 4, 3}, {c - 1, 0}, {c - 4, 3},
	        {c - 4, r - 4}, {c - 1, r - 1}, {c - 4, r - 4}, {3, r - 4}, {0, r - 1}};
}

std::vector<CStrokeCase> strokeCases()
{
	std::vector<CStrokeCase> cases;
	const struct
	{
		const char* name;
		int x, y;
	} zones[] = {{"Strip", 9, 3}, {"Row", 4, 1}, {"Column", 1, 4}};
	const struct
	{
		const char* name;
		std::vector<std::pair<int, int>> (*points)(int, int);
	} strokes[] = {{"AlongBottom", alongBottom},      {"AlongTop", alongTop},           {"AlongLeft", alongLeft},
	               {"AlongRight", alongRight},        {"RoundTheEdges", roundTheEdges}, {"ThreeSides", threeSides},
	               {"IntoEachCorner", intoEachCorner}};
	for (const auto& z : zones)
		for (int turn = 0; turn < 4; ++turn)
			for (const auto& s : strokes)
				for (const bool is256 : {true, false})
					cases.push_back({std::string(z.name) + "Turned" + std::to_string(turn) + s.name +
					                     (is256 ? "In256Blocks" : "InSingleTiles"),
					                 z.x, z.y, turn, is256, s.points});
	return cases;
}

} // namespace

TEST_P(PaintStrokes, PaintOnlyTheBlocksTheBrushCovers)
{
	const CStrokeCase& c = GetParam();
	makeZone(c.PatchesX, c.PatchesY, 4, c.Turn);
	stroke(c.Points(Columns, Rows), B, c.Is256);
	expectOnlyTheStrokePainted(c.Is256);
}

INSTANTIATE_TEST_SUITE_P(NearCornersAndEdges, PaintStrokes, testing::ValuesIn(strokeCases()),
                         [](const testing::TestParamInfo<CStrokeCase>& info) { return info.param.Name; });

namespace
{

// A click of a wide brush on a corner tile of the strip.
struct CBrushCase
{
	int Corner;
	bool Is256;
	int Size;
};

class PaintBrushAtCorners : public PaintStroke, public testing::WithParamInterface<CBrushCase>
{
};

std::vector<CBrushCase> brushCases()
{
	std::vector<CBrushCase> cases;
	for (int corner = 0; corner < 4; ++corner)
		for (const bool is256 : {true, false})
			for (int size = 1; size <= 2; ++size)
				cases.push_back({corner, is256, size});
	return cases;
}

} // namespace

TEST_P(PaintBrushAtCorners, PaintTheBrushDiamondCutByTheEdges)
{
	const CBrushCase& c = GetParam();
	makeZone(9, 3);
	PaintPatchMod::brushSize = c.Size;
	const int x = (c.Corner & 1) ? Columns - 1 : 0, y = (c.Corner & 2) ? Rows - 1 : 0;
	stroke({{x, y}}, B, c.Is256);
	// The brush reaches 4 or 8 tiles away, in steps of one tile or of one block.
	const int reach = c.Size == 1 ? 4 : 8, step = c.Is256 ? 2 : 1;
	for (int dx = -reach; dx <= reach; dx += step)
		for (int dy = -reach; dy <= reach; dy += step)
			if (std::abs(dx) + std::abs(dy) <= reach && at(x + dx, y + dy))
				Covered.insert({x + dx, y + dy});
	expectOnlyTheStrokePainted(c.Is256);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PaintBrushAtCorners, testing::ValuesIn(brushCases()),
                         [](const testing::TestParamInfo<CBrushCase>& info)
                         {
	                         const CBrushCase& c = info.param;
	                         return std::string("Corner") + std::to_string(c.Corner) +
	                                (c.Is256 ? "In256Blocks" : "InSingleTiles") + "Size" + std::to_string(c.Size);
                         });
