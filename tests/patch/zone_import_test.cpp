// Zones back to patch meshes, and through export again.
#include <cmath>

#include <gtest/gtest.h>

#include "patch_fixture.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/mem_stream.h"
#include "vyx_patch_mesh.h"

using namespace VXPATCHTEST;
using namespace VX3D;

namespace
{

// Takes patch meshes to zones and back and compares what survives. A PatchMesh holds the geometry
// and the FPatchMesh beside it the tiles, colours and edge flags, so export and import take the
// two together. The shared helper returns the exported patches as CPatchInfo records, from which a
// second zone can be built. The grid test compares stored points and serialised bytes over several
// generations instead.
class ZoneImportTest : public CPatchTest
{
protected:
	std::vector<CPatchInfo> exported(PatchMesh& mesh, FPatchMesh& data)
	{
		CZone zone;
		CZoneSymmetrisation symmetry;
		INode node;
		// EXPECT rather than ASSERT, since gtest's fatal checks need a function that returns void.
		// After a failed export the extraction below still runs.
		EXPECT_TRUE(data.exportZone(&node, &mesh, zone, symmetry, 0, 160.f, 1.f, false));
		std::vector<CPatchInfo> patches;
		std::vector<CBorderVertex> borders;
		zone.extractPatchInfos(patches, borders);
		return patches;
	}
};

} // namespace

TEST_F(ZoneImportTest, EmptyZoneGivesEmptyMeshAndItsId)
{
	CZone zone;
	zone.build(7, {}, {}, 0);
	// The target starts with a quad and the id with -1, so the zeros and the 7 below can only come
	// from the import.
	PatchMesh mesh = quadMesh({{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
	FPatchMesh data(&mesh);
	int id = -1;
	data.importZone(&mesh, zone, id);
	EXPECT_EQ(id, 7);
	EXPECT_EQ(mesh.numPatches, 0);
	EXPECT_EQ(mesh.numVerts, 0);
	EXPECT_EQ(data.getUIPatchSize(), 0);
	EXPECT_EQ(data.getUIVertexSize(), 0);
}

TEST_F(ZoneImportTest, PatchesComeBackApartWithTheirTilesAndRoundTripThroughExport)
{
	PatchMesh mesh = quadMesh({{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, {{{1, 0}, {1, 1}, {2, 1}, {2, 0}}}});
	FPatchMesh data(&mesh);
	UI_PATCH& p = data.getUIPatch(0);
	// Exponents, so 4 by 2 tiles and 5 by 3 colours, the 15 checked below. Indices run along u
	// first: tile 5 is the second of the second row, colour 4 the last of the first row.
	p.Init(2, 1, false);
	tileDesc& t = p.getTileDesc(5);
	t.NumLayers = 2;
	t.Layer[0].Tile = 12;
	t.Layer[0].Rotate = 3;
	t.Layer[1].Tile = 7;
	t.Layer[1].Rotate = 1;
	t.setCase(3);
	t.setDisplace(11);
	p.setColor(4, 0xff0400); // exact in 565
	p.setEdgeFlag(1, true);
	p.setEdgeFlag(3, true);
	const std::vector<CPatchInfo> first = exported(mesh, data);
	ASSERT_EQ(first.size(), 2u);
	// Flags on edges 1 and 3 leave bits 0 and 2 set, 0x5 rather than 0xA, so edge flags cannot be
	// read as smooth bits one for one.
	EXPECT_EQ(first[0].SmoothFlags & 15, 0x5);

	CZone zone;
	zone.build(3, first, {}, 0);
	PatchMesh back;
	FPatchMesh imported;
	int id = -1;
	imported.importZone(&back, zone, id);
	EXPECT_EQ(id, 3);
	// Nothing is shared: two patches give 2 x 4 vertices, 2 x (8 tangents + 4 interiors) = 24
	// vectors and 2 x 4 edges. Quads joined along x = 1 would have 6 vertices and 7 edges.
	EXPECT_EQ(back.numVerts, 8);
	EXPECT_EQ(back.numVecs, 24);
	EXPECT_EQ(back.numEdges, 8);
	for (const PatchEdge& e : back.edges)
		EXPECT_EQ(e.patches.Count(), 1);
	const UI_PATCH& q = imported.getUIPatch(0);
	EXPECT_EQ(q.Log2TilesU, 2);
	EXPECT_EQ(q.Log2TilesV, 1);
	EXPECT_EQ(q.getColorSize(), 15);
	EXPECT_EQ(q.getTileDesc(5).NumLayers, 2);
	EXPECT_EQ(q.getTileDesc(5).Layer[0].Tile, 12);
	EXPECT_EQ(q.getTileDesc(5).getCase(), 3);
	EXPECT_EQ(q.getColor(4), 0xff0400u);
	EXPECT_FALSE(q.getEdgeFlag(0));
	EXPECT_TRUE(q.getEdgeFlag(1));
	EXPECT_FALSE(q.getEdgeFlag(2));
	EXPECT_TRUE(q.getEdgeFlag(3));

	const std::vector<CPatchInfo> again = exported(back, imported);
	ASSERT_EQ(again.size(), first.size());
	for (size_t i = 0; i < first.size(); ++i)
	{
		EXPECT_EQ(again[i].OrderS, first[i].OrderS);
		EXPECT_EQ(again[i].OrderT, first[i].OrderT);
		EXPECT_EQ(again[i].SmoothFlags & 15, first[i].SmoothFlags & 15);
		ASSERT_EQ(again[i].Tiles.size(), first[i].Tiles.size());
		for (size_t k = 0; k < first[i].Tiles.size(); ++k)
		{
			EXPECT_EQ(again[i].Tiles[k].Tile[0], first[i].Tiles[k].Tile[0]);
			EXPECT_EQ(again[i].Tiles[k].Tile[1], first[i].Tiles[k].Tile[1]);
			EXPECT_EQ(again[i].Tiles[k].getTileOrient(0), first[i].Tiles[k].getTileOrient(0));
			EXPECT_EQ(again[i].Tiles[k].getTileSubNoise(), first[i].Tiles[k].getTileSubNoise());
			bool a256 = false, b256 = false;
			uint8_t a = 0, b = 0;
			again[i].Tiles[k].getTile256Info(a256, a);
			first[i].Tiles[k].getTile256Info(b256, b);
			EXPECT_EQ(a256, b256);
			EXPECT_EQ(a, b);
		}
		ASSERT_EQ(again[i].TileColors.size(), first[i].TileColors.size());
		for (size_t c = 0; c < first[i].TileColors.size(); ++c)
			EXPECT_EQ(again[i].TileColors[c].Color, first[i].TileColors[c].Color);
		// The imported patches share no edge, so none is bound to a neighbour. The first export,
		// made from touching quads, is left out of this check.
		for (int e = 0; e < 4; ++e)
			EXPECT_EQ(again[i].BindEdges[e].NPatchs, 0);
	}
}

// A bumpy grid on one cell exported, read back and exported again, generation after generation:
// the points and the box stay those of the first export, and every later file is the same bytes.
TEST_F(ZoneImportTest, RoundTripsKeepTheZone)
{
	std::vector<TQuad> quads;
	for (int y = 0; y < 160; y += 40)
		for (int x = 0; x < 160; x += 40)
			quads.push_back({{{x, y}, {x, y + 40}, {x + 40, y + 40}, {x + 40, y}}});
	PatchMesh mesh = quadMesh(quads);
	// Only the corners are lifted, off round values: (40, 0) gets sin(2) * 3.3 - 0.048, about
	// 2.95. The interiors are computed after this loop because they follow from the moved corners.
	for (PatchVert& v : mesh.verts)
		v.p.z = std::sin(v.p.x * 0.05f) * 3.3f + v.p.y * 0.031f - 0.048f;
	mesh.computeInteriors();
	FPatchMesh data(&mesh);
	INode node;
	CZoneSymmetrisation symmetry;
	CZone first;
	ASSERT_TRUE(data.exportZone(&node, &mesh, first, symmetry, 0, 160.f, 1.f, false));

	const auto bytes = [](CZone& zone)
	{
		VXMISC::CMemStream out;
		zone.serial(out);
		return std::vector<uint8_t>(out.buffer(), out.buffer() + out.length());
	};
	std::vector<std::vector<uint8_t>> files;
	CZone* from = &first;
	CZone generations[3];
	for (CZone& next : generations)
	{
		PatchMesh back;
		FPatchMesh imported;
		int id = -1;
		// Reads the previous generation, not the first export, so a small drift would add up over
		// the three rounds.
		imported.importZone(&back, *from, id);
		ASSERT_TRUE(imported.exportZone(&node, &back, next, symmetry, 0, 160.f, 1.f, false));
		files.push_back(bytes(next));
		from = &next;
	}
	CZone& last = generations[2];
	EXPECT_EQ(last.getPatchScale(), first.getPatchScale());
	EXPECT_EQ(last.getPatchBias(), first.getPatchBias());
	EXPECT_EQ(last.getZoneBB().getCenter(), first.getZoneBB().getCenter());
	EXPECT_EQ(last.getZoneBB().getHalfSize(), first.getZoneBB().getHalfSize());
	ASSERT_EQ(last.getNumPatchs(), first.getNumPatchs());
	for (VXMISC::sint p = 0; p < first.getNumPatchs(); ++p)
	{
		const CPatch& a = *first.getPatch(p);
		const CPatch& b = *last.getPatch(p);
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(b.Vertices[i], a.Vertices[i]) << "patch " << p << " vertex " << i;
		for (int i = 0; i < 8; ++i)
			EXPECT_EQ(b.Tangents[i], a.Tangents[i]) << "patch " << p << " tangent " << i;
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(b.Interiors[i], a.Interiors[i]) << "patch " << p << " interior " << i;
	}
	// files[0] is already the second export. The first one's bytes are never collected; only its
	// points and box are compared.
	EXPECT_EQ(files[1], files[0]);
	EXPECT_EQ(files[2], files[0]);

	// The corner on the cell's corner reads back there.
	PatchMesh back;
	FPatchMesh imported;
	int id = -1;
	imported.importZone(&back, last, id);
	bool corner = false;
	// No tolerance: (160, 160) is the far corner of the last quad and must come back exactly.
	for (const PatchVert& v : back.verts)
		corner = corner || (v.p.x == 160.f && v.p.y == 160.f);
	EXPECT_TRUE(corner);
}
