// The tiled display mesh, its tile hits and the turning of tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "patch_fixture.h"
#include "vyx_patch_mesh.h"

using namespace VXPATCHTEST;

namespace
{

const TQuad Unit{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};

class PatchDisplayTest : public CPatchTest
{
};

} // namespace

TEST_F(PatchDisplayTest, TessellationFollowsTileStepsAndSkipsTriangles)
{
	PatchMesh m = quadMesh({Unit});
	FPatchMesh data(&m);
	tileDesc& tile = data.getUIPatch(0).getTileDesc(2 * 16 + 3);
	tile.NumLayers = 1;
	tile.Layer[0].Tile = 41;
	data.BuildMesh(0, m);
	const Mesh& mesh = data.DisplayMesh;
	ASSERT_EQ(mesh.getNumVerts(), 289);
	ASSERT_EQ(mesh.getNumFaces(), 512);
	// Quad (3, 2): its two faces carry the tile's material and number.
	const int f = 2 * (2 * 16 + 3);
	EXPECT_EQ(mesh.faces[size_t(f)].getMatID(), 42);
	EXPECT_EQ(mesh.faces[size_t(f + 1)].getMatID(), 42);
	EXPECT_EQ(mesh.faces[0].getMatID(), 0);
	EXPECT_EQ(data.remapTriangle(f), 35);
	EXPECT_EQ(data.remapTriangle(f + 1), 35);
	EXPECT_EQ(mesh.verts[16], m.verts[size_t(m.patches[0].v[3])].p);
	// Only the border shows: the first face's left and bottom edges.
	EXPECT_EQ(mesh.faces[0].flags & 7, 5u);
	EXPECT_EQ(mesh.faces[size_t(f)].flags & 7, 0u);

	struct
	{
		int Steps, Faces;
	} cases[] = {{1, 2 * 32 * 32}, {-5, 2}, {-2, 2 * 4 * 4}};
	for (const auto& c : cases)
	{
		data.TileSteps = c.Steps;
		data.InvalidateChannels(0x57);
		data.BuildMesh(0, m);
		EXPECT_EQ(data.DisplayMesh.getNumFaces(), c.Faces) << c.Steps;
	}
	m.patches[0].type = PATCH_TRI;
	data.InvalidateChannels(0x57);
	data.BuildMesh(0, m);
	EXPECT_EQ(data.DisplayMesh.getNumVerts(), 0);
	EXPECT_EQ(data.DisplayMesh.getNumFaces(), 0);
}

TEST_F(PatchDisplayTest, MappingAndMaterialsFollowRotationCaseAndTransitions)
{
	PatchMesh m = quadMesh({Unit});
	FPatchMesh data(&m);
	data.getUIPatch(0).Init(0, 0, false);
	tileDesc& tile = data.getUIPatch(0).getTileDesc(0);
	tile.NumLayers = 3;
	tile.Layer[0].Tile = 7;
	tile.Layer[1].Tile = 0xFFFF;
	tile.Layer[2].Tile = 9;
	tile.Layer[0].Rotate = 1;
	data.BuildMesh(0, m);
	Mesh& mesh = data.DisplayMesh;
	EXPECT_EQ(mesh.faces[0].getMatID(), 8);
	// Rotation 1: the corner table is read from corner 3.
	ASSERT_EQ(mesh.getNumMapVerts(1), 4);
	EXPECT_EQ(mesh.mapVerts(1)[0], Point3(1, 1, 0));
	EXPECT_EQ(mesh.mapVerts(1)[3], Point3(0, 0, 0));
	// A transition whose layer has no tile; the top one of three; a quarter of a 256 tile.
	for (auto [transitions, id] : {std::pair(2, 0), std::pair(3, 10)})
	{
		data.Transitions = transitions;
		data.InvalidateChannels(0x4);
		data.BuildMesh(0, m);
		EXPECT_EQ(mesh.faces[0].getMatID(), id) << transitions;
	}
	data.Transitions = 1;
	tile.Layer[0].Rotate = 0;
	tile.setCase(3);
	data.InvalidateChannels(0x4);
	data.BuildMesh(0, m);
	EXPECT_EQ(mesh.mapVerts(1)[0], Point3(0.5f, 0.5f, 0));
	EXPECT_EQ(mesh.mapVerts(1)[3], Point3(1, 0, 0));

	// Nothing dirty: a caller's mesh is left as it is.
	Mesh mine;
	mine.setNumVerts(3);
	data.BuildMesh(0, m, &mine);
	EXPECT_EQ(mine.getNumVerts(), 3);
	// Keeping the mapping without host texture vertices builds no channel 1.
	data.KeepMapping = true;
	data.InvalidateChannels(0x57);
	data.BuildMesh(0, m, &mine);
	EXPECT_FALSE(mine.mapSupport(1));
}

TEST_F(PatchDisplayTest, BothTrianglesOfAQuadHitItsTile)
{
	PatchMesh m = quadMesh({Unit});
	FPatchMesh data(&m);
	ViewExp view;
	// Looking down on the xy plane: 100 pixels a unit, the origin at the centre.
	view.SetView(200, 200, Matrix3(), false, 100);
	GraphicsWindow* gw = view.getGW();
	gw->setRndLimits(gw->getRndLimits() | GW_BACKCULL);
	// The centres of the lower and the upper triangle of tile (3, 2) on the screen.
	data.BuildMesh(0, m);
	const Mesh& mesh = data.DisplayMesh;
	const int f = 2 * (2 * 16 + 3);
	for (int face : {f, f + 1})
	{
		Point3 centre;
		for (DWORD_t v : mesh.faces[size_t(face)].v)
			centre += mesh.verts[v] / 3.f;
		Point2 screen;
		ASSERT_TRUE(gw->project(centre, screen));
		IPoint2 p(int(std::lround(screen.x)), int(std::lround(screen.y)));
		HitRegion hr;
		MakeHitRegion(hr, HITTYPE_POINT, 1, 0, &p);
		SubPatchHitList hits;
		EXPECT_TRUE(data.SubObjectHitTest(gw, nullptr, &hr, 0, hits, 0, m));
		ASSERT_EQ(hits.Count(), 1);
		EXPECT_EQ(hits.First()->index, FPatchMesh::GetTileNumber(0, 3, 2));
		EXPECT_EQ(hits.First()->type, 5);
	}
	EXPECT_EQ(FPatchMesh::GetTileNumber(3, 15, 15), 1023);
	data.TileSteps = -1;
	HitRegion hr;
	IPoint2 p(121, 85);
	MakeHitRegion(hr, HITTYPE_POINT, 1, 0, &p);
	SubPatchHitList none;
	EXPECT_EQ(data.SubObjectHitTest(gw, nullptr, &hr, 0, none, 0, m), 0);
	EXPECT_EQ(none.Count(), 0);
}

TEST_F(PatchDisplayTest, FourTurnsRestoreTilesColoursAndBindingEdges)
{
	PatchMesh m = quadMesh({Unit});
	m.patchSel.SetSize(1);
	m.patchSel.Set(0);
	FPatchMesh data(&m);
	UI_PATCH& p = data.getUIPatch(0);
	p.Init(2, 1, false);
	for (int t = 0; t < p.getTileSize(); ++t)
		p.Tile[t].Layer[0].Tile = uint16_t(t);
	for (int c = 0; c < p.getColorSize(); ++c)
		p.Color[c] = uint32_t(c);
	data.BindingVertex(0, 0, 2, 0, BIND_SINGLE);
	const UI_PATCH before = p;
	data.TurnSelected(m);
	EXPECT_EQ(p.Log2TilesU, 1);
	EXPECT_EQ(p.Log2TilesV, 2);
	// Old (0, 0) at (k - 1, 0) of the turned grid, a quarter turn less.
	EXPECT_EQ(p.Tile[1].Layer[0].Tile, 0);
	EXPECT_EQ(p.Tile[1].Layer[0].Rotate, 3);
	EXPECT_EQ(data.getUIVertex(0).Binding.nEdge, 1);
	for (int i = 0; i < 3; ++i)
		data.TurnSelected(m);
	EXPECT_EQ(p, before);
	EXPECT_EQ(data.getUIVertex(0).Binding.nEdge, 2);
}

TEST_F(PatchDisplayTest, DisplayDrawsTheTiledMeshAndMarksBoundVertices)
{
	PatchMesh m = quadMesh({Unit});
	FPatchMesh data(&m);
	INode node;
	node.SetSelected(true);
	ViewExp view;
	data.BindingVertex(0, 0, 2, 0, BIND_SINGLE);
	data.ValidBindingInfo = data.ValidBindingPos = FOREVER;
	data.SelLevel = 3;
	EXPECT_EQ(data.Display(0, &node, &view, 0x2, m), 0);
	const std::vector<std::string>& calls = view.getGW()->Calls();
	ASSERT_FALSE(calls.empty());
	EXPECT_EQ(calls[0], "mesh render 512 511");
	EXPECT_NE(std::find(calls.begin(), calls.end(), "marker 13"), calls.end());
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "polyline 2 open"), 3);
	EXPECT_EQ(data.DisplayMesh.selLevel, 8);
}

TEST_F(PatchDisplayTest, BothRendersDrawWithTheNodesMaterials)
{
	PatchMesh m = quadMesh({Unit});
	FPatchMesh data(&m);
	Mtl multi(MULTI_CLASS_ID);
	Mtl red, green;
	red.Diffuse = Color(1, 0, 0);
	green.Diffuse = Color(0, 1, 0);
	multi.SetNumSubMtls(3);
	multi.SetSubMtl(0, &red);
	multi.SetSubMtl(2, &green);
	INode node;
	node.SetMtl(&multi);
	node.SetSelected(true);
	ViewExp view;
	data.SelLevel = 1;
	EXPECT_EQ(data.Display(0, &node, &view, 0, m), 0);
	Material* list = node.Mtls();
	ASSERT_EQ(node.NumMtls(), 3);
	EXPECT_EQ(Point3(list[0].Kd), Point3(1, 0, 0));
	EXPECT_EQ(Point3(list[2].Kd), Point3(0, 1, 0));
	// The display mesh, then the host patch mesh's vertices.
	const auto& renders = view.getGW()->RenderedMaterials();
	ASSERT_EQ(renders.size(), 2u);
	for (const auto& r : renders)
	{
		EXPECT_EQ(r.List, list);
		EXPECT_EQ(r.Count, 3);
	}
}
