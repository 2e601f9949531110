/*
 * Runs the instance lighter on small hand-made scenes and checks the sun visibility, point lights
 * and surface cells it writes. The fixture lights the group In into Out with the settings in Desc,
 * against a list of obstacle triangles that each name an owning instance or -1. Some tests call
 * the lighter's helpers directly, such as the light reach test, the influence order and the
 * sampling check. A second fixture adds a landscape, from which instances can take their sun and
 * which can itself be turned into obstacle triangles.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "landscape/landscape_fixture.h"
#include "lighter_fixture.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/ig_surface_light_build.h"
#include "vyx/3d/instance_lighter.h"
#include "vyx/3d/landscape.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXTEST;
using VXTEST::makeGroundPatchInfo;

namespace
{

typedef CInstanceLighter::CTriangle TObstacle;

// A small triangle at height z over (x, y), owned by owner.
TObstacle roof(float x, float y, float z, sint32 owner = -1, float size = 0.2f)
{
	return TObstacle(
	    VXMISC::CTriangle(CVector(x - size, y - size, z), CVector(x + size, y - size, z), CVector(x, y + size, z)),
	    owner);
}

// Desc keeps a plain pointer to Box, which the fixture owns. Box is declared before Desc and so is
// destroyed after it. The warning recorder is a member too, and has to be detached in TearDown
// before it goes away.
struct InstanceLighterTest : public ::testing::Test
{
	CRecordingDisplayer Warnings{"LIGHTER_WARNINGS"};
	std::unique_ptr<CMesh> Box = makeBoxMesh(CVector(-1, -1, 0), CVector(1, 1, 2));
	CInstanceLighter::CLightDesc Desc;
	CInstanceGroup In, Out;

	void SetUp() override
	{
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
		// The sun shines straight down, so a triangle shades a point when it lies above it.
		Desc.SunDirection = CVector(0, 0, -1);
		Desc.PreloadedShapes["box"] = Box.get();
	}
	void TearDown() override { WarningLog->removeDisplayer(&Warnings); }

	bool warned(const std::string& text) const
	{
		for (const std::string& t : Warnings.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}

	// Lights the group with the obstacles; the lighter is new for each call.
	void light(std::vector<TObstacle> obstacles, const std::vector<CPointLightNamed>& lights = {},
	           CIGSurfaceLightBuild* build = nullptr)
	{
		CInstanceLighter lighter;
		for (const CPointLightNamed& l : lights)
			lighter.addPointLight(l);
		// obstacles is this function's own copy, so whatever the lighter does to the list does not
		// reach the caller's.
		lighter.light(In, Out, Desc, obstacles, nullptr, build);
	}
};

TEST_F(InstanceLighterTest, SunSamplesSkipTheInstancesOwnTriangles)
{
	buildGroup(In, {makeInstance("box", CVector::Zero)});
	Desc.OverSampling = 4;
	// Sample 0 is at (-0.5, -0.5, 0.5); the box's own top face covers every sample.
	struct Case
	{
		float RoofZ;
		uint8 Sun;
	};
	// The low roof is narrow and hides only sample 0 of 4, leaving 255 * 3 / 4 = 191. The same
	// roof at height 1002 no longer takes any sun away.
	for (const Case& c : {Case{10.f, 191}, Case{1002.f, 255}})
	{
		std::vector<TObstacle> obstacles;
		// The last argument makes instance 0 the owner of the box's 12 triangles. With an owner of
		// -1 the top face would shade every sample and the result would be 0.
		CInstanceLighter::addShapeTriangles(Box.get(), CMatrix(), obstacles, 0);
		ASSERT_EQ(obstacles.size(), 12u);
		obstacles.push_back(roof(-0.5f, -0.5f, c.RoofZ));
		light(obstacles);
		ASSERT_EQ(Out.getNumInstance(), 1u);
		EXPECT_TRUE(Out.getInstance(0).HasStaticLight);
		EXPECT_EQ(Out.getInstance(0).SunVisibility, c.Sun) << c.RoofZ;
	}
}

TEST_F(InstanceLighterTest, ModesAndInstancesWithoutLighting)
{
	std::unique_ptr<CMesh> lightmapped = makeBoxMesh(CVector(-1, -1, 0), CVector(1, 1, 1), CMaterial::LightMap);
	Desc.PreloadedShapes["lightmapped"] = lightmapped.get();
	CInstanceGroup::CInstance skipped = makeInstance("box", CVector(10, 0, 0));
	skipped.NoStaticLightPrecompute = true;
	// An arbitrary value that the lighter would not produce here: finding 77 in the output proves
	// that the instance was passed through untouched.
	skipped.SunVisibility = 77;
	buildGroup(In, {makeInstance("box", CVector::Zero), skipped, makeInstance("lightmapped", CVector(20, 0, 0))});

	struct Case
	{
		bool NoSun, Shadows;
		uint8 Sun;
	};
	// The roof stands over instance 0 in all three cases. It darkens the instance when shadows are
	// cast and is ignored when they are not; without sun contribution the result is 0.
	for (const Case& c : {Case{true, true, 0}, Case{false, false, 255}, Case{false, true, 0}})
	{
		Desc.NoSunContribution = c.NoSun;
		Desc.CastShadows = c.Shadows;
		light({roof(0, 0, 50)});
		EXPECT_EQ(Out.getInstance(0).SunVisibility, c.Sun) << c.NoSun << c.Shadows;
		EXPECT_FALSE(Out.getInstance(1).HasStaticLight);
		EXPECT_EQ(Out.getInstance(1).SunVisibility, 77);
		EXPECT_TRUE(Out.getInstance(2).NoStaticLightPrecompute);
		EXPECT_FALSE(Out.getInstance(2).HasStaticLight);
	}
}

TEST_F(InstanceLighterTest, UnreadableShapesAreLitAsPointsAtTheirPosition)
{
	// Neither name is among the preloaded shapes. Each gets its own warning, and both instances
	// are still lit from z = 1, under roofs at z = 5.
	buildGroup(In, {makeInstance("walls.pacs_prim", CVector(0, 0, 1)), makeInstance("nowhere", CVector(5, 0, 1))});
	light({roof(0, 0, 5), roof(5, 0, 5)});
	EXPECT_TRUE(warned("EXPORT BUG: Can't read walls.pacs_prim (not a shape), should not be part of .ig!"));
	EXPECT_TRUE(warned("WARNING can't load shape nowhere"));
	for (uint32 i = 0; i < 2; ++i)
	{
		EXPECT_TRUE(Out.getInstance(i).HasStaticLight);
		EXPECT_EQ(Out.getInstance(i).SunVisibility, 0) << i;
	}
}

TEST_F(InstanceLighterTest, IsLitAtSphereConeAndOccluders)
{
	CPointLightNamed spot = makePointLight(CVector::Zero, 10);
	spot.setType(CPointLight::SpotLight);
	spot.setupSpotDirection(CVector(1, 0, 0));
	spot.setupSpotAngle(0.2f, 0.4f);
	CInstanceLighter::CPointLightRT point(makePointLight(CVector::Zero, 10)),
	    ambient(makePointLight(CVector::Zero, 10, 0, CPointLight::AmbientLight)), cone(spot);
	// A wall owned by instance 3 between the light and x = 5.
	const TObstacle wall(VXMISC::CTriangle(CVector(3, -5, -5), CVector(3, 5, -5), CVector(3, 0, 5)), 3);
	// isLitAt is called here without a run of light() before it, so the test prepares the plane
	// and the occluder grid itself. The grid stores the address of planed, which must therefore
	// outlive the calls below.
	TObstacle planed = wall;
	planed.Plane.makeFromPoints(wall.Triangle.V0, wall.Triangle.V1, wall.Triangle.V2);
	for (CInstanceLighter::CPointLightRT* l : {&point, &ambient, &cone})
	{
		// The grid is centred on the light because lookups go by direction from that centre. The
		// order is fixed: create, insert, then compile before the first lookup.
		l->OccluderGrid.create(l->PointLight.getPosition(), 16);
		l->OccluderGrid.insert(planed.Triangle, &planed);
		l->OccluderGrid.compile();
	}
	// The inverse of end minus begin: 1 / (10 - 0) = 0.1. When begin equals end, as in the last
	// check of this test, the range is 0 and a large finite value replaces the division.
	EXPECT_EQ(point.InvAttenuationRange, 0.1f);
	EXPECT_TRUE(point.isLitAt(CVector(0, 10, 0), -1)) << "on the sphere";
	EXPECT_FALSE(point.isLitAt(CVector(0, 10.01f, 0), -1));
	EXPECT_FALSE(point.isLitAt(CVector(5, 0, 0), -1)) << "a cell is hidden by any triangle";
	EXPECT_FALSE(point.isLitAt(CVector(5, 0, 0), 2));
	EXPECT_TRUE(point.isLitAt(CVector(5, 0, 0), 3)) << "the instance's own wall";
	// This point is inside the radius and clear of the wall, so only the light's type can refuse
	// it.
	EXPECT_FALSE(ambient.isLitAt(CVector(0, 1, 0), -1));
	// At x = 2 the point is still in front of the wall at x = 3, which leaves the cone as the only
	// test that matters.
	EXPECT_TRUE(cone.isLitAt(CVector(2, 0, 0), -1));
	EXPECT_FALSE(cone.isLitAt(CVector(0, 2, 0), -1)) << "outside the cone";
	EXPECT_EQ(CInstanceLighter::CPointLightRT(makePointLight(CVector::Zero, 2, 2)).InvAttenuationRange, 1e10f);
}

TEST_F(InstanceLighterTest, InfluenceOrderTakesTheFactorThenTheDistance)
{
	CInstanceLighter::CPointLightRT strong(makePointLight(CVector(1, 0, 0), 10)),
	    weak(makePointLight(CVector(0.5f, 0, 0), 1));
	// Clamped factors both 1: the nearer first.
	CInstanceLighter::CPointLightRT nearFull(makePointLight(CVector(0.5f, 0, 0), 100, 99)),
	    farFull(makePointLight(CVector(2, 0, 0), 100, 99));
	const CInstanceLighter::CLightInfluenceOrder order(CVector::Zero);
	// At the origin, strong gives (10 - 1) / 10 = 0.9 and weak gives (1 - 0.5) / 1 = 0.5, so the
	// farther light wins.
	EXPECT_TRUE(order(&strong, &weak));
	EXPECT_FALSE(order(&weak, &strong));
	// Before clamping the factors are 99.5 and 98. Compared unclamped they would hide the tie that
	// the distance, 0.5 against 2, has to settle.
	EXPECT_TRUE(order(&nearFull, &farFull));
	EXPECT_FALSE(order(&farFull, &nearFull));
}

TEST_F(InstanceLighterTest, PointLightChoiceAndNumbering)
{
	// Light 0 is wide; lights 1 to 254 each reach one instance; light 255 (the 256th used) and
	// light 256 are past what a byte can name.
	std::vector<CPointLightNamed> lights;
	// Reaches from 4900.5 to 5100.5 along x, so of all the instances only the one at 5000 is
	// touched by it, as that instance's second choice.
	lights.push_back(makePointLight(CVector(5000.5f, 0, 0), 100));
	CInstanceGroup::TInstanceArray instances;
	for (uint32 i = 1; i <= 254; ++i)
	{
		lights.push_back(makePointLight(CVector(float(10 * i), 0, 0), 1));
		instances.push_back(makeInstance("", CVector(float(10 * i), 0, 0)));
	}
	lights.push_back(makePointLight(CVector(5000, 0, 0), 1));
	lights.push_back(makePointLight(CVector(7000, 0, 0), 1));
	lights.push_back(makePointLight(CVector(9000, 0, 0), 1));
	instances.push_back(makeInstance("", CVector(5000, 0, 0)));
	instances.push_back(makeInstance("", CVector(7000, 0, 0)));
	Desc.PreloadedShapes[""] = nullptr;
	buildGroup(In, instances);
	light({}, lights);

	const std::vector<CPointLightNamed>& out = Out.getPointLightArray().getPointLights();
	// 257 lights are chosen by some instance, but only 256 are output. Light 256 is dropped, and
	// so is the one at 9000, which reaches nobody.
	EXPECT_EQ(out.size(), 256u);
	EXPECT_TRUE(warned("ERROR: Too many Static Point Lights influence the IG!!"));
	const CInstanceGroup::CInstance& first = Out.getInstance(0);
	EXPECT_EQ(first.Light[0], 1);
	// 255 in a light byte means no light, so a real light numbered 255 cannot be named by an
	// instance.
	EXPECT_EQ(first.Light[1], 255);
	// The 256th light reads as none and moves to the second byte; past it, none at all.
	EXPECT_EQ(Out.getInstance(254).Light[0], 0);
	// This instance prefers light 255 at its own position, then light 0 at half a unit. Number 255
	// cannot be stored, so light 0 takes the first byte.
	EXPECT_EQ(Out.getInstance(254).Light[1], 255);
	EXPECT_EQ(Out.getInstance(255).Light[0], 255);
	EXPECT_EQ(Out.getInstance(255).Light[1], 255);
	for (const CPointLightNamed& l : out)
		EXPECT_NE(l.getPosition(), CVector(9000, 0, 0)) << "nobody chose it";
}

TEST_F(InstanceLighterTest, AmbientLightsCountAsUsedButAreNoPointLight)
{
	Desc.PreloadedShapes[""] = nullptr;
	buildGroup(In, {makeInstance("", CVector(0, 0, 1))});
	const CPointLight::TType ambient = CPointLight::AmbientLight;
	// The instance is 1 from the centre, so it is deeper inside the ambient light of radius 5 than
	// inside the one of radius 3.
	light({}, {makePointLight(CVector::Zero, 5), makePointLight(CVector::Zero, 3, 0, ambient),
	           makePointLight(CVector::Zero, 5, 0, ambient), makePointLight(CVector(100, 0, 0), 5)});
	// The deepest ambient light is chosen; the light nobody reaches is not output.
	ASSERT_EQ(Out.getPointLightArray().getPointLights().size(), 2u);
	EXPECT_EQ(Out.getPointLightArray().getPointLights()[1].getAttenuationEnd(), 5);
	EXPECT_EQ(Out.getInstance(0).Light[0], 0);
	EXPECT_EQ(Out.getInstance(0).Light[1], 255);
	// Ids refer to the output list: the chosen ambient light was number 2 on input and becomes 1
	// once the unused ones are gone.
	EXPECT_EQ(Out.getInstance(0).LocalAmbientId, 1);
}

// A 2 x 2 grid of retriever 4: cell 3 off the surface, the others with four samples.
CIGSurfaceLightBuild makeSurface()
{
	CIGSurfaceLightBuild build;
	build.CellSize = 1;
	CIGSurfaceLightBuild::CSampleGrid grid;
	grid.Width = grid.Height = 2;
	grid.Cells.resize(4);
	for (uint32 k = 0; k < 4; ++k)
	{
		CIGSurfaceLightBuild::CSampleCell& c = grid.Cells[k];
		// Row-major centres ten apart: (0, 0), (10, 0), (0, 10) and (10, 10). The samples of a
		// cell run from its centre to 3 further along x.
		c.Centre = CVector(float(k % 2) * 10, float(k / 2) * 10, 0);
		c.OnSurface = k != 3;
		c.SampleCount = 4;
		for (uint32 s = 0; s < 4; ++s)
			c.Samples[s] = c.Centre + CVector(float(s), 0, 0);
	}
	// A height that no neighbour has, so a test can tell whether dilation replaced it.
	grid.Cells[3].Centre.z = 7;
	build.RetrieverGridMap[4].Grids.push_back(grid);
	return build;
}

TEST_F(InstanceLighterTest, SurfaceCellsAreShadowedLitAndDilated)
{
	// The first roof spans x from -0.5 to 3.5 at y = 0 and so covers all four samples of cell 0.
	// It belongs to instance 0, but surface cells are no instance and are shaded by it all the
	// same. The second covers only the sample at x = 13, leaving cell 1 with 255 * 3 / 4 = 191.
	CIGSurfaceLightBuild build = makeSurface();
	buildGroup(In, {makeInstance("box", CVector(100, 100, 0))});
	// Cell 0 lies under a triangle of instance 0; one sample of cell 1 under another.
	light({roof(1.5f, 0, 5, 0, 4), roof(13, 0, 5, -1, 0.3f)}, {makePointLight(CVector(10, 10, 0), 20)}, &build);

	const CIGSurfaceLight::TRetrieverGridMap& grids = Out.getSurfaceLight().getGrids();
	ASSERT_EQ(grids.count(4), 1u);
	ASSERT_EQ(grids.at(4).PerSurface.size(), 1u);
	const std::vector<CSurfaceLightGrid::CCellCorner>& cells = grids.at(4).PerSurface[0].Cells;
	ASSERT_EQ(cells.size(), 4u);
	EXPECT_EQ(cells[0].SunFactor, 0);
	EXPECT_EQ(cells[1].SunFactor, 191);
	EXPECT_EQ(cells[2].SunFactor, 255);
	// (0 + 191 + 255) / 3, truncated, with the last neighbour's lights and height.
	EXPECT_EQ(cells[3].SunFactor, 148);
	// The lighter writes the dilation back into the caller's build, which is how the debug meshes
	// can show it.
	EXPECT_TRUE(build.RetrieverGridMap[4].Grids[0].Cells[3].Dilated);
	EXPECT_EQ(build.RetrieverGridMap[4].Grids[0].Cells[3].Centre.z, 0);
	// Cell 0 is the farthest lit cell, at about 14.1 from the light of radius 20. Cell 3 has light
	// 0 through its neighbours.
	for (uint32 k = 0; k < 4; ++k)
		EXPECT_EQ(cells[k].LightIds[0], 0) << k;
	EXPECT_EQ(Out.getSurfaceLight().getGridCellSize(), 1);
}

TEST_F(InstanceLighterTest, CellWalkCoversEveryCellOnce)
{
	CIGSurfaceLightBuild build = makeSurface();
	build.RetrieverGridMap[1].Grids.push_back(build.RetrieverGridMap[4].Grids[0]);
	build.RetrieverGridMap[1].Grids.push_back(build.RetrieverGridMap[4].Grids[0]);
	// Retrievers without grids get no destination.
	build.RetrieverGridMap[9];
	buildGroup(In, {});
	CInstanceLighter lighter;
	std::vector<TObstacle> none;
	lighter.light(In, Out, Desc, none, nullptr, &build);
	uint32 count = 0;
	for (lighter.beginCell(); !lighter.isEndCell(); lighter.nextCell())
		++count;
	// Three grids of four cells. Cells off the surface are visited too, so code in the walk has to
	// check for them itself.
	EXPECT_EQ(count, 12u);
	EXPECT_EQ(Out.getSurfaceLight().getGrids().size(), 2u);
	lighter.beginCell();
	// The walk starts at cell (0, 0), so x - 1 is outside the grid. The query answers false there
	// instead of reading a cell.
	EXPECT_FALSE(lighter.isCurrentNeighborCellInSurface(-1, 0));
	EXPECT_TRUE(lighter.isCurrentNeighborCellInSurface(1, 0));
	EXPECT_FALSE(lighter.isCurrentNeighborCellInSurface(1, 1)) << "cell 3 is off the surface";
}

// A bad count is lowered to the nearest valid one below it, with one assert each: 32 to 16, 5 to
// 4, and 1 to 0. A valid count such as 8 passes without an assert.
TEST_F(InstanceLighterTest, BadOverSamplingTakesTheLargestValidCount)
{
	CAssertCounter asserts;
	EXPECT_EQ(CInstanceLighter::checkOverSampling(32), 16u);
	EXPECT_EQ(CInstanceLighter::checkOverSampling(5), 4u);
	EXPECT_EQ(CInstanceLighter::checkOverSampling(1), 0u);
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_EQ(CInstanceLighter::checkOverSampling(8), 8u);
	EXPECT_EQ(asserts.count(), 3u);
}

TEST_F(InstanceLighterTest, CellSizeNotAboveZeroGivesNoGrids)
{
	CIGSurfaceLightBuild build = makeSurface();
	build.CellSize = 0;
	buildGroup(In, {makeInstance("box", CVector::Zero)});
	light({}, {}, &build);
	EXPECT_TRUE(warned("cell size 0 is not above 0"));
	EXPECT_TRUE(Out.getSurfaceLight().getGrids().empty());
	// Only the surface part is given up; the instances of the group are still lit.
	EXPECT_EQ(Out.getInstance(0).SunVisibility, 255);
}

TEST_F(InstanceLighterTest, LightIgSimpleLoadsShadowCastersOnly)
{
	CInstanceGroup::CInstance noShadow = makeInstance("box", CVector(0, 0, 10));
	noShadow.NoShadowCasting = true;
	// Instance 1 hangs right above instance 0 but casts no shadow. Instance 2 casts one, but
	// covers x from 4 to 6, away from instance 0.
	buildGroup(In, {makeInstance("box", CVector(0, 0, 0)), noShadow, makeInstance("box", CVector(5, 0, 10))},
	           {makePointLight(CVector(0, 0, 3), 3)});
	CInstanceLighter lighter;
	CInstanceLighter::lightIgSimple(lighter, In, Out, Desc);
	EXPECT_EQ(Out.getInstance(0).SunVisibility, 255) << "its shadow caster casts none";
	// No light was added to the lighter by hand: this one comes from the input group. It is 2 away
	// from the middle of instance 0, within its radius of 3.
	EXPECT_EQ(Out.getPointLightArray().getPointLights().size(), 1u);
}

} // namespace

namespace
{

// A landscape of one upward zone of side 20 at the origin whose lumels all read 64.
struct InstanceLighterLandscapeTest : public InstanceLighterTest
{
	// Declared before Land, so it is destroyed after the landscape.
	VXTEST::CLandscapeGlobalsGuard Guard;
	CLandscape Land;

	void SetUp() override
	{
		InstanceLighterTest::SetUp();
		Land.init();
		CPatchInfo pi = makeGroundPatchInfo(0, 0, 20, 2, 0);
		// Two tiles a side with four lumels along each tile edge make 8 x 8 values.
		pi.Lumels.assign(8 * 8, 64);
		CZone zone;
		zone.build(1, {pi}, {});
		ASSERT_TRUE(Land.addZone(zone));
	}
	void TearDown() override
	{
		// The landscape is emptied first, while the warning recorder is still attached.
		Land.clear();
		InstanceLighterTest::TearDown();
	}
};

TEST_F(InstanceLighterLandscapeTest, InstancesOverTheLandscapeTakeItsSun)
{
	// One instance over the zone, one beyond it; a roof over both.
	buildGroup(In, {makeInstance("box", CVector(5, 5, 0)), makeInstance("box", CVector(50, 50, 0))});
	struct Case
	{
		bool Shadows;
		uint8 Over, Beyond;
	};
	// Over the zone the lumel value of 64 comes out as 180 whether or not shadows are cast, so the
	// roof there has no say. Beyond the zone the obstacles decide: 0 under the roof, 255 without
	// shadows.
	for (const Case& c : {Case{true, 180, 0}, Case{false, 180, 255}})
	{
		Desc.CastShadows = c.Shadows;
		std::vector<TObstacle> obstacles = {roof(5, 5, 50, -1, 5), roof(50, 50, 50, -1, 5)};
		CInstanceLighter lighter;
		lighter.light(In, Out, Desc, obstacles, &Land);
		EXPECT_EQ(Out.getInstance(0).SunVisibility, c.Over) << c.Shadows;
		EXPECT_EQ(Out.getInstance(1).SunVisibility, c.Beyond) << c.Shadows;
	}
}

TEST_F(InstanceLighterLandscapeTest, LandscapeTrianglesAreTheTileLeavesAndTheTessellationMergesBack)
{
	// Starts with one entry to show that the call appends to the list instead of replacing it.
	std::vector<TObstacle> triangles(1);
	// Zone 9 was never added to the landscape and contributes no triangle. The 1 is the
	// subdivision level below the tile.
	CInstanceLighter::addLandscapeTriangles(Land, {1, 9}, 1, triangles);
	// Two tiles a side, each cut once more: four triangles a tile, after the one already there.
	ASSERT_EQ(triangles.size(), 17u);
	float area = 0;
	for (size_t i = 1; i < triangles.size(); ++i)
	{
		EXPECT_EQ(triangles[i].OwnerInstance, -1);
		const VXMISC::CTriangle& t = triangles[i].Triangle;
		// Half the length of the cross product of two edges is a triangle's area. The sum has to
		// equal the zone's 20 x 20 = 400, which a missing or doubled triangle would upset.
		area += ((t.V1 - t.V0) ^ (t.V2 - t.V0)).norm() / 2;
	}
	EXPECT_NEAR(area, 400.f, 0.1f);
	// Back at tile level.
	std::vector<const CTessFace*> leaves;
	Land.collectTessellationLeaves(leaves);
	// Four tiles of two triangles each, so the extra cut made for the export is gone from the
	// landscape.
	EXPECT_EQ(leaves.size(), 8u);
	// The threshold and subdivision that the call leaves on the landscape; the subdivision of 1 it
	// was given does not stay.
	EXPECT_EQ(Land.getThreshold(), 1000.f);
	EXPECT_EQ(Land.getTileMaxSubdivision(), 0u);
}

} // namespace
