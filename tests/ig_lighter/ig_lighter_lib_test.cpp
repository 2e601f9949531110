/*
 * Lights small instance groups through CIgLighterLib::lightIg and reads the results from the
 * output group: sun visibility for each instance and light grids for collision surfaces. The
 * fixture holds the shapes, the settings, the retriever bank and the world; a test places floors
 * with place, fills In, then calls lightIg. Surface grids are computed once Setup points to a bank
 * and a world, which SetUp leaves unset. A retriever belongs to the group through its identifier,
 * prefix, group name and suffix together, here "col_hall_". overSampleCell is also called
 * directly, to check the sample points themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../3d/lighter_fixture.h"
#include "cmb_grid.h"
#include "ig_lighter_lib.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/pacs/build_indoor.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/retriever_bank.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXPACS;
using namespace VXTEST;

namespace
{

// An interior floor of quadsX x quadsY one-metre quads from (x, y, 0).
CLocalRetriever floorRetriever(const std::string& id, uint32 quadsX, uint32 quadsY, float x, float y)
{
	// The floor goes through the real retriever computation, so the tests get surfaces built from
	// collision triangles and not written by hand. The identifier is set last, since it decides
	// which group the floor is lit with.
	CCollisionMeshBuild cmb;
	CCmbGrid g;
	g.QuadsX = quadsX;
	g.QuadsY = quadsY;
	g.Origin = CVector(x, y, 0);
	addCmbGrid(cmb, g);
	CLocalRetriever lr;
	CVector t;
	std::string error;
	EXPECT_TRUE(computeRetriever(cmb, lr, t, error, false)) << error;
	lr.setIdentifier(id);
	lr.setLoaded(true);
	return lr;
}

// Desc keeps plain pointers to Box and Plate, which the fixture owns and which therefore outlive
// each lighting. Bank stands before World because World is built with its address.
struct IgLighterLibTest : public ::testing::Test
{
	CRecordingDisplayer Warnings{"IG_LIGHTER_WARNINGS"};
	std::unique_ptr<CMesh> Box = makeBoxMesh(CVector(-1, -1, 0), CVector(1, 1, 2));
	std::unique_ptr<CMesh> Plate = makeBoxMesh(CVector(-3, -3, 0), CVector(3, 3, 0.5f));
	CInstanceLighter::CLightDesc Desc;
	CIgLighterLib::CSurfaceLightingSetup Setup;
	CRetrieverBank Bank;
	CGlobalRetriever World{&Bank};
	CInstanceGroup In, Out;
	std::string Dir;

	void SetUp() override
	{
		initDebugLogs();
		// The displayer is a member of the fixture, so TearDown has to take it off the global log
		// before it is destroyed.
		WarningLog->addDisplayer(&Warnings);
		Desc.SunDirection = CVector(0, 0, -1);
		Desc.PreloadedShapes["box"] = Box.get();
		Desc.PreloadedShapes["plate"] = Plate.get();
		// Needed before a shape can be read back from a stream as its own class.
		registerSerial3d();
		World.resetWorld();
		Setup.CellSize = 2;
		Setup.RayDeltaZ = 0.5f;
		Setup.GroupName = "hall";
		Setup.CollisionPrefix = "col_";
		Setup.CollisionSuffix = "_";
		// A prefix for file names and not a directory. It holds the test's name, so two tests do
		// not write the same files.
		Dir = std::string("ig_lighter_") + testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
	}
	void TearDown() override
	{
		WarningLog->removeDisplayer(&Warnings);
		for (const char* f : {"sun.shape", "pl.shape"})
			std::remove((Dir + f).c_str());
	}

	// Looks for part of a message, since the logged text may hold more around it.
	bool warned(const std::string& text) const
	{
		for (const std::string& t : Warnings.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}
	// Returns the retriever's number in the bank, which is also the key of its grid in the surface
	// light.
	sint32 place(const CLocalRetriever& lr, const CVector& origin = CVector::Zero)
	{
		const sint32 id = sint32(Bank.addRetriever(lr));
		World.makeInstance(id, 0, origin);
		return id;
	}
	void lightIg()
	{
		CInstanceLighter lighter;
		CIgLighterLib::lightIg(lighter, In, Out, Desc, Setup, "hall");
	}
};

TEST_F(IgLighterLibTest, OccluderShadowsOnlyTheInstanceUnderIt)
{
	// The sun shines straight down. The plate covers x and y from -3 to 3 at height 10, so it
	// shades the box at the origin and not the one at x = 20.
	buildGroup(In, {makeInstance("box", CVector(0, 0, 0)), makeInstance("plate", CVector(0, 0, 10)),
	                makeInstance("box", CVector(20, 0, 0))});
	In.setRealtimeSunLit(true);
	lightIg();
	EXPECT_EQ(Out.getInstance(0).SunVisibility, 0);
	EXPECT_EQ(Out.getInstance(1).SunVisibility, 255);
	EXPECT_EQ(Out.getInstance(2).SunVisibility, 255);
	EXPECT_TRUE(Out.getSurfaceLight().getGrids().empty()) << "no bank, no world";
	EXPECT_FALSE(CFile::fileExists(Dir + "sun.shape"));

	// A group whose sun flag is off is dark; an instance casting no interior shadow casts none here.
	In.setRealtimeSunLit(false);
	lightIg();
	EXPECT_FALSE(Out.getRealtimeSunLit());
	// This box stood in full sun a moment ago, so the 0 comes from the group's flag and not from a
	// shadow.
	EXPECT_EQ(Out.getInstance(2).SunVisibility, 0);
	CInstanceGroup::CInstance plate = makeInstance("plate", CVector(0, 0, 10));
	plate.NoShadowForInterior = true;
	buildGroup(In, {makeInstance("box", CVector(0, 0, 0)), plate});
	In.setRealtimeSunLit(true);
	lightIg();
	EXPECT_EQ(Out.getInstance(0).SunVisibility, 255);
}

TEST_F(IgLighterLibTest, SurfaceGridsCoverTheGroupsRetrievers)
{
	// A 10 x 3 floor from (1, 1), cells of 2: origin (0, 0), 7 x 4 cells.
	place(floorRetriever("col_hall_1", 10, 3, 1, 1));
	// Its identifier lacks "col_hall_", so it belongs to another group and must get no grid.
	place(floorRetriever("col_other_1", 2, 2, 50, 50));
	Setup.Bank = &Bank;
	Setup.World = &World;
	Setup.WriteDebugShapes = true;
	Setup.SunDebugShapePath = Dir + "sun.shape";
	Setup.LightDebugShapePath = Dir + "pl.shape";
	// A shape already there shares its file with another name: the new one replaces the name,
	// the shared file is not written over.
	{
		COFile kept(Dir + "kept.bin");
		uint32 mark = 0x600D;
		kept.serial(mark);
		kept.close();
	}
	// A hard link cannot be created over an existing name, so a shape left by an earlier run is
	// removed first.
	std::filesystem::remove(Setup.SunDebugShapePath);
	std::filesystem::create_hard_link(Dir + "kept.bin", Setup.SunDebugShapePath);
	Desc.OverSampling = 4;
	buildGroup(In, {makeInstance("box", CVector(50, 50, 0))}, {makePointLight(CVector(5, 2, 1), 4)});
	lightIg();

	// The floor spans x 1 to 11 and y 1 to 4. Seven steps of 2 from 0 reach x = 12 and four reach
	// y = 6, so the grid goes past the floor on its far sides.
	const CIGSurfaceLight::TRetrieverGridMap& grids = Out.getSurfaceLight().getGrids();
	ASSERT_EQ(grids.size(), 1u) << "the other group's retriever gets no grid";
	ASSERT_EQ(grids.begin()->second.PerSurface.size(), 1u);
	const CSurfaceLightGrid& grid = grids.begin()->second.PerSurface[0];
	EXPECT_EQ(grid.Origin.x, 0);
	EXPECT_EQ(grid.Origin.y, 0);
	EXPECT_EQ(grid.Width, 7u);
	EXPECT_EQ(grid.Height, 4u);
	EXPECT_EQ(Out.getSurfaceLight().getGridCellSize(), 2);
	// A cell on the floor sees the sun and the light; one off it is dilated from its neighbours.
	const CSurfaceLightGrid::CCellCorner& on = grid.Cells[1 * 7 + 2];
	EXPECT_EQ(on.SunFactor, 255);
	EXPECT_EQ(on.LightIds[0], 0);
	EXPECT_EQ(grid.Cells[6].SunFactor, 255);

	for (const std::string& path : {Setup.SunDebugShapePath, Setup.LightDebugShapePath})
	{
		CIFile f;
		ASSERT_TRUE(f.open(path)) << path;
		CShapeStream stream;
		stream.serial(f);
		// The stream hands over a bare pointer, so the test takes ownership of it here.
		std::unique_ptr<IShape> shape(stream.getShapePointer());
		EXPECT_NE(dynamic_cast<CMesh*>(shape.get()), nullptr);
	}
	// Four bytes is the one uint32 written above. A shape written through the shared file would
	// have changed this size.
	EXPECT_EQ(std::filesystem::file_size(Dir + "kept.bin"), 4u);
}

TEST_F(IgLighterLibTest, SecondInstanceOfARetrieverIsDiscarded)
{
	const sint32 id = place(floorRetriever("col_hall_twice", 2, 2, 0, 0));
	// Both instances come from one retriever and share its identifier, so the second, 100 metres
	// away, has no grid of its own.
	World.makeInstance(id, 0, CVector(100, 0, 0));
	Setup.Bank = &Bank;
	Setup.World = &World;
	buildGroup(In, {});
	lightIg();
	// The text is compared letter for letter, "discared" included.
	EXPECT_TRUE(warned("ERROR Found 2 different collision retriever with same identifier: 'col_hall_twice'. The 2nd "
	                   "is discared"));
	EXPECT_EQ(Out.getSurfaceLight().getGrids().size(), 1u);
}

TEST_F(IgLighterLibTest, ASurfaceTooLargeForItsCellsIsLeftWithoutAGrid)
{
	// Cells of 1 cm: the 2 x 2 floor takes 202 x 202 of them, the 100 x 30 one more than the 2^24
	// a grid may hold.
	const sint32 small = place(floorRetriever("col_hall_small", 2, 2, 0, 0));
	// 100 m and 30 m in cells of 1 cm make about 10000 x 3000, some 30 million, against a limit of
	// 16777216.
	const sint32 large = place(floorRetriever("col_hall_large", 100, 30, 10, 0));
	Setup.Bank = &Bank;
	Setup.World = &World;
	Setup.CellSize = 0.01f;
	buildGroup(In, {}, {makePointLight(CVector(1, 1, 1), 4)});
	CAssertCounter asserts;
	lightIg();
	// Refusing the large surface is a warning and not an assertion.
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_TRUE(warned("Surface 0 of col_hall_large is too large for cells of 0.01: no light grid"));

	const CIGSurfaceLight& light = Out.getSurfaceLight();
	ASSERT_EQ(light.getGrids().size(), 2u);
	const CSurfaceLightGrid& lit = light.getGrids().at(uint32(small)).PerSurface.at(0);
	EXPECT_EQ(lit.Width, 202u);
	EXPECT_EQ(lit.Cells.size(), size_t(202) * 202);
	// Row 101, column 101 is about (1.01, 1.01), right under the light at (1, 1, 1).
	EXPECT_EQ(lit.Cells[101 * 202 + 101].LightIds[0], 0);
	// The refused surface keeps its entry with an empty grid, so surface numbers still match their
	// place in PerSurface.
	const CSurfaceLightGrid& none = light.getGrids().at(uint32(large)).PerSurface.at(0);
	EXPECT_EQ(none.Width, 0u);
	EXPECT_TRUE(none.Cells.empty());

	// An object on the large floor takes the sun and no light of the group.
	std::vector<CPointLightInfluence> lights;
	uint8 sun = 0;
	CRGBA ambient;
	// Without cells the call still succeeds: full sun, no lights, and the ambient colour passed in
	// comes back unchanged.
	EXPECT_TRUE(light.getStaticLightSetup(CRGBA(10, 20, 30), uint32(large), 0, CVector(5, 5, 0), lights, sun, ambient));
	EXPECT_EQ(sun, 255);
	EXPECT_TRUE(lights.empty());
	EXPECT_EQ(ambient, CRGBA(10, 20, 30));
}

TEST_F(IgLighterLibTest, OverSampleCellDropsSamplesOffTheSurface)
{
	const sint32 id = place(floorRetriever("col_hall_s", 4, 4, 0, 0));
	const CLocalRetriever& lr = Bank.getRetriever(uint32(id));
	struct Case
	{
		uint32 Request;
		CVector At;
		uint32 Samples;
	};
	// Inside the floor every sample stays; at a corner three quarters fall off.
	for (const Case& c : {Case{16, CVector(2, 2, 0), 16}, Case{8, CVector(2, 2, 0), 8}, Case{2, CVector(2, 2, 0), 2},
	                      Case{4, CVector(0, 0, 0), 1}, Case{16, CVector(-5, -5, 0), 0}})
	{
		CIGSurfaceLightBuild::CSampleCell cell;
		CIgLighterLib::overSampleCell(cell, c.Request, lr, World, 0, ULocalPos(0, c.At), 2, 0.5f);
		EXPECT_EQ(cell.SampleCount, c.Samples) << c.Request << " at " << c.At.x;
		for (uint32 s = 0; s < cell.SampleCount; ++s)
			EXPECT_EQ(cell.Samples[s].z, 0.5f);
	}
	CIGSurfaceLightBuild::CSampleCell cell;
	CIgLighterLib::overSampleCell(cell, 4, lr, World, 0, ULocalPos(0, CVector(2, 2, 0)), 2, 0);
	// The samples run from the low corner to the high one, and with a lift of 0 they stay on the
	// floor.
	EXPECT_EQ(cell.Samples[0], CVector(1.5f, 1.5f, 0));
	EXPECT_EQ(cell.Samples[3], CVector(2.5f, 2.5f, 0));
	// 32 is taken as 16 after its assertion.
	CAssertCounter asserts;
	CIgLighterLib::overSampleCell(cell, 32, lr, World, 0, ULocalPos(0, CVector(2, 2, 0)), 2, 0);
	EXPECT_GE(asserts.count(), 1u);
	EXPECT_EQ(cell.SampleCount, 16);
}

} // namespace
