/*
 * Checks the two debug meshes made from sampled surface grids: one coloured by sun contribution,
 * the other by the point lights chosen for each cell. makeGrid supplies small grids whose cell
 * centres are easy to predict, and the tests file them in Build under a retriever id. Each mesh
 * call then fills the fixture's Mesh and Base, which the tests read back for vertex order, face
 * corners, colours and material. The point light mesh also needs an instance group with matching
 * grids, since its colours come from the light ids stored there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "vyx/3d/ig_surface_light_build.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/material.h"
#include "test_displayer.h"
#include "vyx/misc/debug.h"
#include <algorithm>
#include <string>

using namespace VXMISC;
using namespace VX3D;

namespace
{

typedef CIGSurfaceLightBuild::CSampleGrid TGrid;

// w x h cells on the surface, one metre apart from the origin, sun as given.
TGrid makeGrid(uint32 w, uint32 h, float originX, uint8 sun = 255)
{
	TGrid g;
	g.OriginX = originX;
	g.Width = w;
	g.Height = h;
	// Cells are stored row by row, so cell (x, y) is at y * w + x. In a 2 x 2 grid, cell (1, 1)
	// has index 3.
	g.Cells.resize(size_t(w) * h);
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
		{
			CIGSurfaceLightBuild::CSampleCell& c = g.Cells[size_t(y) * w + x];
			c.OnSurface = true;
			c.SunContribution = sun;
			c.Centre = CVector(originX + float(x), float(y), 1.f);
		}
	return g;
}

struct SurfaceLightBuildTest : public ::testing::Test
{
	CIGSurfaceLightBuild Build;
	CMesh::CMeshBuild Mesh;
	CMeshBase::CMeshBaseBuild Base;

	// The shift of 100 along x shows up in the vertices: a cell centred at x = 1 must come out at
	// x = 101.
	void sunMesh() { Build.buildSunContributionDebugMesh(Mesh, Base, CVector(100.f, 0.f, 0.f)); }
};

TEST_F(SurfaceLightBuildTest, OnSurfaceBlockGivesTwoFacesOverTheCellCentres)
{
	Build.CellSize = 1.f;
	Build.RetrieverGridMap[3].Grids.push_back(makeGrid(2, 2, 0.f));
	// Left-overs of an earlier mesh are dropped.
	Mesh.Vertices.resize(5);
	Base.Materials.resize(3);
	sunMesh();

	ASSERT_EQ(Mesh.Vertices.size(), 4u);
	EXPECT_EQ(Mesh.Vertices[3], CVector(101.f, 1.f, 1.f));
	EXPECT_EQ(Mesh.VertexFlags, 0x401u);
	ASSERT_EQ(Mesh.Faces.size(), 2u);
	// A block with corners a = 0, b = 1, c = 2, d = 3 is cut along the diagonal b-c into (a, b, c)
	// and (b, d, c), which gives both faces the same winding.
	const sint32 expected[2][3] = {{0, 1, 2}, {1, 3, 2}};
	for (int f = 0; f < 2; ++f)
	{
		EXPECT_EQ(Mesh.Faces[f].MaterialId, 0);
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(Mesh.Faces[f].Corner[k].Vertex, expected[f][k]);
	}
	ASSERT_EQ(Base.Materials.size(), 1u);
	EXPECT_TRUE(Base.Materials[0].getBlend());
	EXPECT_EQ(Base.Materials[0].getSrcBlend(), CMaterial::BlendSrcAlpha);
	EXPECT_EQ(Base.Materials[0].getDstBlend(), CMaterial::BlendInvSrcAlpha);
}

TEST_F(SurfaceLightBuildTest, SunColoursAndOffSurfaceBlocks)
{
	TGrid g = makeGrid(2, 2, 0.f, 255);
	// One corner off the surface costs the block both its faces, but the cell keeps its vertex, so
	// vertex indices still equal cell indices.
	g.Cells[3].OnSurface = false;
	g.Cells[1].SunContribution = 0;
	Build.RetrieverGridMap[1].Grids.push_back(g);
	sunMesh();
	EXPECT_EQ(Mesh.Vertices.size(), 4u);
	EXPECT_TRUE(Mesh.Faces.empty());

	// Dilated stands in for OnSurface, which stays false here, and the block gets its faces back.
	Build.RetrieverGridMap[1].Grids[0].Cells[3].Dilated = true;
	sunMesh();
	ASSERT_EQ(Mesh.Faces.size(), 2u);
	// Corners: a = 0, b = 1, c = 2; then b, d = 3, c.
	EXPECT_EQ(Mesh.Faces[0].Corner[0].Color, CRGBA(255, 255, 255, 128));
	EXPECT_EQ(Mesh.Faces[0].Corner[1].Color, CRGBA(0, 0, 128, 128));
	// Cell 3 has the same sun value as cell 0; its green of 128 instead of 255 is what marks it as
	// dilated.
	EXPECT_EQ(Mesh.Faces[1].Corner[1].Color, CRGBA(255, 128, 255, 128));
}

TEST_F(SurfaceLightBuildTest, GridsFollowEachOtherInRetrieverOrder)
{
	// Inserted in the order 7 then 2 to show that the retriever id decides the mesh order, not the
	// insertion.
	Build.RetrieverGridMap[7].Grids.push_back(makeGrid(2, 2, 50.f));
	Build.RetrieverGridMap[2].Grids.push_back(makeGrid(3, 2, 0.f));
	// A retriever with no surface adds nothing; a single row has no block.
	Build.RetrieverGridMap[4];
	Build.RetrieverGridMap[2].Grids.push_back(makeGrid(4, 1, 20.f));
	sunMesh();
	// Retriever 2 gives 3 x 2 and 4 x 1 cells, then retriever 7 gives 2 x 2, so the grids start at
	// vertices 0, 6 and 10.
	ASSERT_EQ(Mesh.Vertices.size(), 6u + 4u + 4u);
	EXPECT_EQ(Mesh.Vertices[0], CVector(100.f, 0.f, 1.f));
	EXPECT_EQ(Mesh.Vertices[6], CVector(120.f, 0.f, 1.f));
	EXPECT_EQ(Mesh.Vertices[10], CVector(150.f, 0.f, 1.f));
	// The 3 x 2 grid holds two blocks, hence four faces. Faces 4 and 5 belong to retriever 7 and
	// index from its first vertex: corner d is 10 + 3 = 13.
	ASSERT_EQ(Mesh.Faces.size(), 4u + 2u);
	EXPECT_EQ(Mesh.Faces[4].Corner[0].Vertex, 10);
	EXPECT_EQ(Mesh.Faces[5].Corner[1].Vertex, 13);
}

TEST_F(SurfaceLightBuildTest, GridWhoseCellsDoNotMatchItsSizeGetsNoFace)
{
	TGrid g = makeGrid(2, 2, 0.f);
	// The grid now claims 3000000 x 2 cells but holds 4. Vertices follow the cells really present,
	// while faces, which index by width, are left out.
	g.Width = 3000000;
	Build.RetrieverGridMap[0].Grids.push_back(g);
	VXTEST::CAssertCounter asserts;
	sunMesh();
	EXPECT_GE(asserts.count(), 1u);
	EXPECT_TRUE(Mesh.Faces.empty());
	EXPECT_EQ(Mesh.Vertices.size(), 4u);

	// Two colours for four cells: addGridFaces must add nothing rather than read past the end of
	// the colours.
	std::vector<CRGBA> tooFew(2);
	CIGSurfaceLightBuild::addGridFaces(Mesh, makeGrid(2, 2, 0.f), 0, tooFew);
	EXPECT_TRUE(Mesh.Faces.empty());
}

TEST_F(SurfaceLightBuildTest, PointLightColoursFollowTheLightCount)
{
	Build.CellSize = 1.f;
	Build.RetrieverGridMap[3].Grids.push_back(makeGrid(2, 2, 0.f));
	// Retriever 5 is not in the group, retriever 6 has another grid count there.
	Build.RetrieverGridMap[5].Grids.push_back(makeGrid(2, 2, 0.f));
	Build.RetrieverGridMap[6].Grids.push_back(makeGrid(2, 2, 0.f));
	CIGSurfaceLight::TRetrieverGridMap grids;
	for (uint32 id : {3u, 6u})
	{
		CSurfaceLightGrid g;
		g.Width = g.Height = 2;
		g.Cells.resize(4);
		// Retriever 3 gets one grid, as in Build, while retriever 6 gets two against one there, so
		// it is refused.
		grids[id].PerSurface.assign(id == 3 ? 1 : 2, g);
	}
	grids[3].PerSurface[0].Cells[0].LightIds[0] = 0;
	grids[3].PerSurface[0].Cells[0].LightIds[1] = 2;
	grids[3].PerSurface[0].Cells[1].LightIds[0] = 1;
	VXTEST::CRecordingDisplayer warnings("PL_DEBUG_WARNINGS");
	initDebugLogs();
	WarningLog->addDisplayer(&warnings);
	struct Case
	{
		uint32 Lights;
		CRGBA Corner0, Corner1, Corner2;
	};
	// Red shows the first light id of a cell and green the second. With 3 lights, ids 0, 1 and 2
	// read 64, 128 and 192, and an id left unset reads 0. With 300 lights the same ids come out as
	// 0, and with no light as 255.
	for (const Case& c : {Case{3, CRGBA(64, 192, 64, 255), CRGBA(128, 0, 64, 255), CRGBA(0, 0, 64, 255)},
	                      Case{300, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255)},
	                      Case{0, CRGBA(255, 255, 0, 255), CRGBA(255, 0, 0, 255), CRGBA(0, 0, 0, 255)}})
	{
		CInstanceGroup ig;
		ig.build(CVector::Zero, {}, {}, {}, std::vector<CPointLightNamed>(c.Lights), &grids, 1.f);
		Build.buildPLDebugMesh(Mesh, Base, CVector::Zero, ig);
		ASSERT_EQ(Mesh.Vertices.size(), 4u) << "only retriever 3 passes";
		ASSERT_EQ(Mesh.Faces.size(), 2u);
		EXPECT_FALSE(Base.Materials[0].getBlend());
		EXPECT_EQ(Mesh.Faces[0].Corner[0].Color, c.Corner0) << c.Lights;
		EXPECT_EQ(Mesh.Faces[0].Corner[1].Color, c.Corner1) << c.Lights;
		EXPECT_EQ(Mesh.Faces[0].Corner[2].Color, c.Corner2) << c.Lights;
	}
	WarningLog->removeDisplayer(&warnings);
	const std::vector<std::string> texts = warnings.texts();
	auto has = [&](const std::string& t)
	{
		// A substring match, so anything else the log puts around the message does not matter.
		return std::any_of(texts.begin(), texts.end(),
		                   [&](const std::string& s) { return s.find(t) != std::string::npos; });
	};
	EXPECT_TRUE(has("buildPLDebugMesh fails to find retriever '5' in igOut"));
	EXPECT_TRUE(has("buildPLDebugMesh find retriever '6' in igOut, but with bad size: excepting: 1, get: 2"));
}

} // namespace
