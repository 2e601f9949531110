#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "patch_fixture.h"
#include "test_support.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx_patch_mesh.h"

using namespace VXPATCHTEST;
using namespace VXMISC;
using namespace VX3D;

namespace
{

constexpr Class_ID PropertiesClass(0x04d64858, 0x16d1751d);

void setProperty(INode& node, unsigned long id, const std::string& text)
{
	void* data = MAX_malloc(text.size() + 1);
	std::memcpy(data, text.c_str(), text.size() + 1);
	node.RemoveAppDataChunk(PropertiesClass, 0x1020, id);
	node.AddAppDataChunk(PropertiesClass, 0x1020, id, ULONG(text.size() + 1), data);
}

const TQuad Unit{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
const TQuad RightOfUnit{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}};

class ZoneExportTest : public CPatchTest
{
protected:
	// Exports the mesh with its user data; the patch records of the built zone in `patches`.
	bool exportMesh(PatchMesh& mesh, FPatchMesh& data, bool force = false)
	{
		Zone = std::make_unique<CZone>();
		const bool ok = data.exportZone(&Node, &mesh, *Zone, Symmetry, 3, 160.f, 1.f, force);
		Patches.clear();
		std::vector<CBorderVertex> borders;
		Zone->extractPatchInfos(Patches, borders);
		return ok;
	}

	// The patch records of the exported zone as a reader of its file gets them.
	std::vector<CPatchInfo> readBack()
	{
		CMemStream out;
		Zone->serial(out);
		CMemStream in(true);
		in.fillFrom(out.buffer(), out.length());
		CZone read;
		read.serial(in);
		std::vector<CPatchInfo> infos;
		std::vector<CBorderVertex> borders;
		read.extractPatchInfos(infos, borders);
		return infos;
	}

	// The patch's 2 x 2 tiles, the first row tile 48 turned once and tile 49 turned twice,
	// exported as they are: the patch records read back.
	std::vector<CPatchInfo> exportTurnedTiles(PatchMesh& mesh, FPatchMesh& data)
	{
		UI_PATCH& ui = data.getUIPatch(0);
		ui.Init(1, 1, false);
		ui.getTileDesc(0).NumLayers = 1;
		ui.getTileDesc(0).Layer[0] = tileLayer{48, 1};
		ui.getTileDesc(1).NumLayers = 1;
		ui.getTileDesc(1).Layer[0] = tileLayer{49, 2};
		if (!exportMesh(mesh, data))
			ADD_FAILURE() << "the zone with turned tiles is not exported";
		return readBack();
	}

	// A bank file named in the registry: tile set "s", its 48 transitions (0..47), then the
	// plain tiles 48 and 49.
	void registerBank()
	{
		CTileBank bank;
		const sint set = bank.addTileSet("s");
		int at = 0;
		bank.getTileSet(set)->addTile128(at, bank);
		bank.getTileSet(set)->addTile128(at, bank);
		COFile f("zone_test.bank");
		bank.serial(f);
		f.close();
		SetBankPathInRegistry("zone_test.bank");
	}

	INode Node;
	CZoneSymmetrisation Symmetry;
	std::unique_ptr<CZone> Zone;
	std::vector<CPatchInfo> Patches;
};

} // namespace

TEST_F(ZoneExportTest, SharedEdgeBindsBothWaysWithoutReadingAnyBank)
{
	// A bank path that would fail loudly if read.
	std::ofstream("broken.bank") << "garbage";
	SetBankPathInRegistry("broken.bank");
	PatchMesh mesh = quadMesh({Unit, RightOfUnit});
	FPatchMesh data(&mesh);
	Node.SetNodeTM(0, TransMatrix(Point3(0, 0, 5)));
	ASSERT_TRUE(exportMesh(mesh, data));
	EXPECT_TRUE(Boxes.Calls.empty());
	ASSERT_EQ(Patches.size(), 2u);
	EXPECT_EQ(Zone->getZoneId(), 3);
	// Patch 0's edge 2 runs along x = 1, as does patch 1's edge 0.
	const CPatchInfo::CBindInfo& left = Patches[0].BindEdges[2];
	EXPECT_EQ(left.NPatchs, 1);
	EXPECT_EQ(left.Next[0], 1);
	EXPECT_EQ(left.Edge[0], 0);
	EXPECT_EQ(left.ZoneId, 3);
	const CPatchInfo::CBindInfo& right = Patches[1].BindEdges[0];
	EXPECT_EQ(right.NPatchs, 1);
	EXPECT_EQ(right.Next[0], 0);
	EXPECT_EQ(right.Edge[0], 2);
	EXPECT_EQ(Patches[0].BindEdges[0].NPatchs, 0);
	EXPECT_NEAR(Patches[1].Patch.Vertices[2].x, 2.f, 1e-3);
	EXPECT_NEAR(Patches[1].Patch.Vertices[2].z, 5.f, 1e-3);
}

TEST_F(ZoneExportTest, PatchRecordsCarryTilesColoursAndSmoothing)
{
	PatchMesh mesh = quadMesh({Unit});
	FPatchMesh data(&mesh);
	UI_PATCH& ui = data.getUIPatch(0);
	ui.Init(2, 3, false);
	tileDesc& one = ui.getTileDesc(1 * 4 + 2);
	one.NumLayers = 1;
	one.Layer[0] = tileLayer{17, 2};
	one.Layer[1].Tile = 99;
	one.setDisplace(11);
	tileDesc& quarter = ui.getTileDesc(5);
	quarter.NumLayers = 2;
	quarter.Layer[0].Tile = 4;
	quarter.Layer[1] = tileLayer{5, 1};
	quarter.setCase(3);
	ui.setColor(6, 0xFF8000);
	ui.setEdgeFlag(1, true);
	ASSERT_TRUE(exportMesh(mesh, data));
	const CPatchInfo& p = Patches[0];
	EXPECT_EQ(p.OrderS, 4);
	EXPECT_EQ(p.OrderT, 8);
	ASSERT_EQ(p.Tiles.size(), 32u);
	ASSERT_EQ(p.TileColors.size(), 45u);
	EXPECT_EQ(p.SmoothFlags & 15, 0xD);

	const CTileElement& e1 = p.Tiles[6];
	EXPECT_EQ(e1.Tile[0], 17);
	EXPECT_EQ(e1.Tile[1], 0xFFFF);
	EXPECT_EQ(e1.Tile[2], 0xFFFF);
	EXPECT_EQ(e1.getTileOrient(0), 2);
	EXPECT_EQ(e1.getTileSubNoise(), 11);
	bool is256 = true;
	uint8 offset = 9;
	e1.getTile256Info(is256, offset);
	EXPECT_FALSE(is256);
	const CTileElement& e5 = p.Tiles[5];
	EXPECT_EQ(e5.Tile[1], 5);
	EXPECT_EQ(e5.getTileOrient(1), 1);
	e5.getTile256Info(is256, offset);
	EXPECT_TRUE(is256);
	EXPECT_EQ(offset, 2);
	const CTileElement& empty = p.Tiles[0];
	EXPECT_EQ(empty.Tile[0], 0xFFFF);
	empty.getTile256Info(is256, offset);
	EXPECT_FALSE(is256);
	EXPECT_EQ(p.TileColors[6].Color, CRGBA(255, 128, 0, 255).toRGB565());
	EXPECT_EQ(p.TileColors[0].Color, 0xFFFF);
	EXPECT_EQ(p.BaseVertices[2], uint16(mesh.patches[0].v[2]));

	// A turned zone keeps its smoothing and binds; its empty tiles stay empty.
	registerBank();
	setProperty(Node, 0x4b805e6a, "2");
	EXPECT_TRUE(exportMesh(mesh, data));
	const std::vector<CPatchInfo> turned = readBack();
	ASSERT_EQ(turned.size(), 1u);
	EXPECT_EQ(turned[0].SmoothFlags & 15, 0xD);
	EXPECT_EQ(turned[0].BindEdges[1].ZoneId, 3);
	EXPECT_EQ(turned[0].Tiles[0].Tile[0], 0xFFFF);
}

TEST_F(ZoneExportTest, TwoSmallerPatchesOnAnEdge)
{
	// Patch 0 spans x 0..2; its edge 2 runs from (2, 2) to (2, 0) and carries two unit patches.
	PatchMesh mesh = quadMesh({TQuad{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}, TQuad{{{2, 0}, {2, 1}, {3, 1}, {3, 0}}},
	                           TQuad{{{2, 1}, {2, 2}, {3, 2}, {3, 1}}}});
	FPatchMesh data(&mesh);
	UI_VERTEX::CBinding& b = data.getUIVertex(vertexAt(mesh, 2, 1)).Binding;
	b.bBound = 1;
	b.nType = BIND_SINGLE;
	b.nPatch = 0;
	b.nEdge = 2;
	ASSERT_TRUE(exportMesh(mesh, data));
	const CPatchInfo::CBindInfo& big = Patches[0].BindEdges[2];
	EXPECT_EQ(big.NPatchs, 2);
	EXPECT_EQ(big.Next[0], 2); // at the edge's first corner, (2, 2)
	EXPECT_EQ(big.Next[1], 1);
	EXPECT_EQ(big.Edge[0], 0);
	EXPECT_EQ(big.Edge[1], 0);
	for (int small : {1, 2})
	{
		const CPatchInfo::CBindInfo& s = Patches[size_t(small)].BindEdges[0];
		EXPECT_EQ(s.NPatchs, 5);
		EXPECT_EQ(s.Next[0], 0);
		EXPECT_EQ(s.Edge[0], 2);
	}
}

TEST_F(ZoneExportTest, FourSmallerPatchesInOrderAlongTheEdge)
{
	std::vector<TQuad> quads = {TQuad{{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}};
	for (int y = 0; y < 4; ++y)
		quads.push_back(TQuad{{{4, y}, {4, y + 1}, {5, y + 1}, {5, y}}});
	PatchMesh mesh = quadMesh(quads);
	FPatchMesh data(&mesh);
	// From the edge's first corner (4, 4): 25, 50, 75.
	const std::pair<int, int> binds[] = {{3, BIND_25}, {2, BIND_50}, {1, BIND_75}};
	for (const auto& [y, type] : binds)
	{
		UI_VERTEX::CBinding& b = data.getUIVertex(vertexAt(mesh, 4, y)).Binding;
		b.bBound = 1;
		b.nType = uint8(type);
		b.nPatch = 0;
		b.nEdge = 2;
	}
	ASSERT_TRUE(exportMesh(mesh, data));
	const CPatchInfo::CBindInfo& big = Patches[0].BindEdges[2];
	EXPECT_EQ(big.NPatchs, 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(big.Next[i], 4 - i) << i;
	for (int small = 1; small <= 4; ++small)
		EXPECT_EQ(Patches[size_t(small)].BindEdges[0].NPatchs, 5);
}

TEST_F(ZoneExportTest, InconsistentDataIsAnInvalidBind)
{
	PatchMesh mesh = quadMesh({Unit, RightOfUnit});
	FPatchMesh data(&mesh);
	UI_VERTEX::CBinding& b = data.getUIVertex(0).Binding;
	b.bBound = 1;
	b.nType = BIND_SINGLE;
	b.nPatch = 7;
	EXPECT_FALSE(exportMesh(mesh, data));
	EXPECT_TRUE(warned("Invalid bind"));
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{"Invalid bind"});
	EXPECT_EQ(Zone->getNumPatchs(), 0);

	// A binding whose bigger patch shares no corner with the smaller one.
	theListener().Clear();
	PatchMesh apart = quadMesh({Unit, TQuad{{{5, 0}, {5, 1}, {6, 1}, {6, 0}}}});
	FPatchMesh apartData(&apart);
	UI_VERTEX::CBinding& far = apartData.getUIVertex(vertexAt(apart, 5, 0)).Binding;
	far.bBound = 1;
	far.nType = BIND_SINGLE;
	far.nPatch = 0;
	far.nEdge = 2;
	EXPECT_FALSE(exportMesh(apart, apartData));
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{"Invalid bind"});

	theListener().Clear();
	FPatchMesh shortData(&mesh);
	shortData.SetUIVertexSize(2);
	EXPECT_FALSE(exportMesh(mesh, shortData));
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{"Invalid bind"});
}

TEST_F(ZoneExportTest, ATrianglePatchIsRefusedByItsNumber)
{
	PatchMesh mesh = quadMesh({Unit, RightOfUnit});
	mesh.patches[1].type = PATCH_TRI;
	mesh.patches[1].v[3] = -1;
	FPatchMesh data(&mesh);
	const std::string message = "Error: patch 2 is not a quad patch";
	EXPECT_FALSE(exportMesh(mesh, data));
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{message});
	EXPECT_TRUE(warned(message));
	EXPECT_FALSE(warned("Invalid bind"));
	EXPECT_EQ(Zone->getNumPatchs(), 0);
}

// A zone numbers the vertices of its patches in 16 bits: a patch on a vertex past them is refused
// rather than written onto another vertex.
TEST_F(ZoneExportTest, AVertexPastWhatAZoneNumbersIsRefused)
{
	for (const int first : {65532, 65533})
	{
		PatchMesh mesh = quadMesh({Unit});
		// The quad's corners moved to the end of a long vertex list, every reference with them.
		const int corners = mesh.numVerts;
		mesh.setNumVerts(first + corners, TRUE);
		for (int v = 0; v < corners; ++v)
			mesh.verts[size_t(first + v)] = mesh.verts[size_t(v)];
		for (int& v : mesh.patches[0].v)
			v += first;
		for (PatchEdge& e : mesh.edges)
			e.v1 += first, e.v2 += first;
		for (PatchVec& w : mesh.vecs)
			if (w.vert >= 0)
				w.vert += first;
		FPatchMesh data(&mesh);
		theListener().Clear();
		const bool exported = exportMesh(mesh, data);
		if (first + corners <= 65536)
		{
			EXPECT_TRUE(exported);
			ASSERT_EQ(Patches.size(), 1u);
			const uint16* base = Patches[0].BaseVertices;
			EXPECT_EQ(*std::max_element(base, base + 4), 65535);
			continue;
		}
		const std::string message = "Error: patch 1 has vertex 65537: a zone's patches have vertices 1 to 65536";
		EXPECT_FALSE(exported);
		EXPECT_EQ(theListener().Lines(), std::vector<std::string>{message});
		EXPECT_TRUE(warned(message));
		EXPECT_EQ(Zone->getNumPatchs(), 0);
	}
}

TEST_F(ZoneExportTest, TripleEdgesAreRefused)
{
	PatchMesh mesh = quadMesh({Unit, RightOfUnit, RightOfUnit});
	FPatchMesh data(&mesh);
	EXPECT_FALSE(exportMesh(mesh, data));
	EXPECT_EQ(theListener().Text(), "Error: triple edge detected in patch 3 \n");
	EXPECT_TRUE(warned("Error: triple edge detected in patch 3 "));
	EXPECT_EQ(Zone->getNumPatchs(), 0);

	// The text grows with the patches it lists.
	theListener().Clear();
	std::vector<TQuad> many(300, Unit);
	PatchMesh crowded = quadMesh(many);
	FPatchMesh crowdedData(&crowded);
	EXPECT_FALSE(exportMesh(crowded, crowdedData));
	const std::string text = theListener().Text();
	EXPECT_NE(text.find("patch 3 patch 4 "), std::string::npos);
	EXPECT_NE(text.find("patch 300 \n"), std::string::npos);
	EXPECT_GT(text.size(), 2098u);
}

TEST_F(ZoneExportTest, SymmetryNeedsARegisteredBank)
{
	PatchMesh mesh = quadMesh({Unit});
	FPatchMesh data(&mesh);
	setProperty(Node, 0x4b805e6b, "1");
	// The refusal says what the registry named and what came of it.
	const std::string message = "Can't load any tile bank. Select on with the tileset_tool plug-in";
	EXPECT_FALSE(exportMesh(mesh, data));
	const std::string none = message + " (the registry names none: choose one with VyxSetTileBank)";
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{none});
	EXPECT_TRUE(warned(none));
	EXPECT_EQ(Zone->getNumPatchs(), 0);
	theListener().Clear();
	SetBankPathInRegistry("gone.bank");
	EXPECT_FALSE(exportMesh(mesh, data));
	EXPECT_EQ(theListener().Lines(),
	          std::vector<std::string>{message + " (the registry's bank gone.bank is not there)"});

	// A damaged bank shows its error, then fails the same way.
	theListener().Clear();
	std::ofstream("broken.bank") << "garbage that is no bank";
	SetBankPathInRegistry("broken.bank");
	EXPECT_FALSE(exportMesh(mesh, data));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbIconMask, uint32(VXWIN::MbIconWarning));
	EXPECT_EQ(theListener().Lines(),
	          std::vector<std::string>{message + " (the registry's bank broken.bank is no tile bank)"});

	// An engine file of another kind (the bank's far bank) is named as what it holds.
	theListener().Clear();
	{
		VX3D::CTileFarBank far;
		VXMISC::COFile f("bank.farbank");
		far.serial(f);
	}
	SetBankPathInRegistry("bank.farbank");
	EXPECT_FALSE(exportMesh(mesh, data));
	EXPECT_EQ(theListener().Lines(),
	          std::vector<std::string>{
	              message + " (the registry's bank bank.farbank is no tile bank: it holds a far tile bank)"});
}

TEST_F(ZoneExportTest, RotatedAndMirroredZonesAreWrittenTransformed)
{
	registerBank();
	PatchMesh mesh = quadMesh({Unit});
	FPatchMesh data(&mesh);
	const std::vector<CPatchInfo> plain = exportTurnedTiles(mesh, data);
	ASSERT_EQ(plain.size(), 1u);
	ASSERT_EQ(plain[0].Tiles.size(), 4u);

	// A quarter turn: the export asks for the inverse turn, so plain tiles turn back by one
	// (orientation + 3); the corners stay where they are.
	setProperty(Node, 0x4b805e6a, "1");
	ASSERT_TRUE(exportMesh(mesh, data));
	EXPECT_TRUE(theListener().Lines().empty());
	const std::vector<CPatchInfo> rotated = readBack();
	ASSERT_EQ(rotated.size(), 1u);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(rotated[0].Patch.Vertices[i], plain[0].Patch.Vertices[i]) << i;
	EXPECT_EQ(rotated[0].Tiles[0].Tile[0], 48);
	EXPECT_EQ(rotated[0].Tiles[0].getTileOrient(0), 0);
	EXPECT_EQ(rotated[0].Tiles[1].Tile[0], 49);
	EXPECT_EQ(rotated[0].Tiles[1].getTileOrient(0), 1);

	// A mirror: corners 0 and 3, 1 and 2 trade places, the tile columns too; a tile laid the
	// reversed way turns by two more.
	setProperty(Node, 0x4b805e6a, "0");
	setProperty(Node, 0x4b805e6b, "1");
	ASSERT_TRUE(exportMesh(mesh, data));
	const std::vector<CPatchInfo> mirrored = readBack();
	ASSERT_EQ(mirrored.size(), 1u);
	const int swap[4] = {3, 2, 1, 0};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(mirrored[0].Patch.Vertices[i], plain[0].Patch.Vertices[swap[i]]) << i;
	// The patch lies off the cell lines: no tile of it is laid the reversed way.
	for (uint u = 0; u < 2; ++u)
	{
		const uint source = 1 - u;
		EXPECT_EQ(mirrored[0].Tiles[u].Tile[0], plain[0].Tiles[source].Tile[0]) << u;
		EXPECT_EQ(mirrored[0].Tiles[u].getTileOrient(0), plain[0].Tiles[source].getTileOrient(0)) << u;
	}

	// A tile the bank does not hold cannot be mirrored: the export stops.
	data.getUIPatch(0).getTileDesc(0).Layer[0].Tile = 4000;
	EXPECT_FALSE(exportMesh(mesh, data));
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{"Can't transform the zone"});
	EXPECT_TRUE(warned("Can't transform the zone"));
}

TEST_F(ZoneExportTest, AMirroredTileLaidTheReversedWayTurnsByTwoMore)
{
	registerBank();
	// Two edges on the cell lines x = 0 and y = 0, its corners turning the other way round than
	// the cell's: the tiles along them are laid reversed.
	PatchMesh mesh = quadMesh({TQuad{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}});
	FPatchMesh data(&mesh);
	const std::vector<CPatchInfo> plain = exportTurnedTiles(mesh, data);
	ASSERT_EQ(plain.size(), 1u);
	ASSERT_EQ(plain[0].Tiles.size(), 4u);

	setProperty(Node, 0x4b805e6b, "1");
	ASSERT_TRUE(exportMesh(mesh, data));
	ASSERT_EQ(Symmetry.getTileState(0, 0, 0), CZoneSymmetrisation::TileStateSwapped);
	ASSERT_EQ(Symmetry.getTileState(0, 1, 0), CZoneSymmetrisation::TileStateSwapped);
	const std::vector<CPatchInfo> mirrored = readBack();
	ASSERT_EQ(mirrored.size(), 1u);
	// The columns trade places; each reversed tile turns by two.
	EXPECT_EQ(mirrored[0].Tiles[0].Tile[0], 49);
	EXPECT_EQ(mirrored[0].Tiles[0].getTileOrient(0), 0);
	EXPECT_EQ(mirrored[0].Tiles[1].Tile[0], 48);
	EXPECT_EQ(mirrored[0].Tiles[1].getTileOrient(0), 3);
}

TEST_F(ZoneExportTest, ForcedClassificationBuildsTheZone)
{
	registerBank();
	PatchMesh mesh = quadMesh({Unit, RightOfUnit});
	FPatchMesh data(&mesh);
	EXPECT_TRUE(exportMesh(mesh, data, true));
	EXPECT_EQ(Zone->getNumPatchs(), 2);
	EXPECT_EQ(Symmetry.getPatchCount(), 2u);
	EXPECT_EQ(Symmetry.getTileState(1, 255, 2), CZoneSymmetrisation::TileStateNone);
	// Classified, not transformed: the corners are the mesh's.
	EXPECT_NEAR(Patches[1].Patch.Vertices[2].x, 2.f, 1e-3);
}
