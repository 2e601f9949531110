/*
 * Tests how camera and ray queries, ground snapping, shadows and lighting work over a landscape
 * and registered collision meshes. The fixture shares one landscape, one manager and one entity. A
 * test adds zones or mesh instances, attaches the landscape to the manager where ground is needed,
 * and then queries the manager for meshes or the entity for ground, light and surface. Until the
 * landscape is attached the entity finds no ground, and much of what it answers depends on blocks
 * and a cached triangle kept from earlier calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/light.h"
#include "vyx/3d/material.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/visual_collision_entity.h"
#include "vyx/3d/visual_collision_manager.h"
#include "vyx/3d/visual_collision_mesh.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// A wall in the plane x = 2.5, |y| and |z| up to 2.
void buildWall(CVisualCollisionMesh& mesh, CVertexBuffer& vb)
{
	const std::vector<CVector> v = {CVector(2.5f, -2.f, -2.f), CVector(2.5f, 2.f, -2.f), CVector(2.5f, 2.f, 2.f),
	                                CVector(2.5f, -2.f, 2.f)};
	// The right-hand normal of both triangles points to +X, the direction in which the tests cast
	// their segments. A failed assertion here leaves only this helper, so the calling test would
	// go on with an unbuilt mesh.
	ASSERT_TRUE(mesh.build(v, {0, 1, 2, 0, 2, 3}, vb));
}

class VisualCollision : public VXTEST::CLandscapeTest
{
protected:
	VisualCollision() { Land.init(); }
	~VisualCollision() override
	{
		// The entity goes back to the manager that created it while both the manager and the
		// landscape still exist.
		Mgr.deleteEntity(Entity);
		Land.clear();
	}

	// One zone of one patch.
	void addZone(uint16 id, const CPatchInfo& pi)
	{
		CZone zone;
		// The single patch is built without border vertices, so zones added this way are not
		// linked to each other.
		zone.build(id, {pi}, {});
		ASSERT_TRUE(Land.addZone(zone));
	}

	// Order matters: members are destroyed in reverse, so the landscape outlives the manager it
	// may still be attached to.
	CLandscape Land;
	CVisualCollisionManager Mgr;
	// Must stay below Mgr, because initializers run in declaration order and this one calls the
	// manager.
	CVisualCollisionEntity* Entity = Mgr.createEntity();
};

// ---------------------------------------------------------------------------------------------
// Manager.

TEST_F(VisualCollision, MeshInstanceIdsStartAt1AndAreNeverReused)
{
	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	buildWall(mesh, vb);
	EXPECT_EQ(Mgr.addMeshInstance(&mesh, CMatrix(), false, false), 1u);
	EXPECT_EQ(Mgr.addMeshInstance(&mesh, CMatrix(), false, false), 2u);
	// Removing an id a second time, or one that was never given, must leave the other instances
	// alone.
	Mgr.removeMeshInstance(1);
	Mgr.removeMeshInstance(1);
	Mgr.removeMeshInstance(77);
	// A null mesh registers nothing and takes no id.
	EXPECT_EQ(Mgr.addMeshInstance(nullptr, CMatrix(), false, false), 0u);
	// The next id is 3: the freed 1 is not handed out again and the null mesh used none up.
	// Instances 2 and 3 remain, hence the count of 2.
	EXPECT_EQ(Mgr.addMeshInstance(&mesh, CMatrix(), false, false), 3u);
	EXPECT_EQ(Mgr.getNumMeshInstances(), 2u);
}

TEST_F(VisualCollision, QueriesMeetTheLandscapeAndTheMeshesNearTheSegment)
{
	// Nothing to hit.
	EXPECT_EQ(Mgr.testCameraCollision(CVector(0, 0, 0), CVector(5, 0, 0), 0.1f, false), 1.f);
	EXPECT_FALSE(Mgr.testRayCollision(CVector(0, 0, 0), CVector(5, 0, 0), false));

	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	buildWall(mesh, vb);
	CMatrix placed;
	placed.setPos(CVector(100, 0, 0));
	const uint32 id = Mgr.addMeshInstance(&mesh, placed, false, false);
	// The wall stands at x = 102.5: half way along the segment.
	EXPECT_NEAR(Mgr.testCameraCollision(CVector(100, 0, 0), CVector(105, 0, 0), 0.1f, false), 0.5f, 0.05f);
	EXPECT_TRUE(Mgr.testRayCollision(CVector(100, 0, 0), CVector(105, 0, 0), false));
	// The wall faces along the segment, so setting the last argument drops the hit that the line
	// above finds.
	EXPECT_FALSE(Mgr.testRayCollision(CVector(100, 0, 0), CVector(105, 0, 0), true));
	// Far from it.
	EXPECT_EQ(Mgr.testCameraCollision(CVector(0, 0, 0), CVector(5, 0, 0), 0.1f, false), 1.f);

	std::vector<CVisualCollisionManager::CMeshInstanceInfo> found;
	CAABBox box;
	box.setMinMax(CVector(101, -1, -1), CVector(104, 1, 1));
	Mgr.getMeshesInBox(box, found);
	ASSERT_EQ(found.size(), 1u);
	EXPECT_EQ(found[0].Mesh, &mesh);
	EXPECT_EQ(found[0].ID, id);
	// The box is in world space: the local plane x = 2.5 moved by 100, with no thickness along X.
	EXPECT_EQ(found[0].WorldBBox->getMin(), CVector(102.5f, -2, -2));
	box.setMinMax(CVector(0, 0, 0), CVector(1, 1, 1));
	// The vector still holds the wall from the previous call, so this also checks that the call
	// empties it first.
	Mgr.getMeshesInBox(box, found);
	EXPECT_TRUE(found.empty());
}

TEST_F(VisualCollision, InsideAndOutsideFlagsFollowTheViewer)
{
	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	buildWall(mesh, vb);
	struct Case
	{
		bool SkipInside, SkipOutside, ViewerInside, Hit;
	};
	// An instance is left out only when the flag for the side the viewer is on is set. The last
	// row, with neither flag, is hit from inside too.
	const Case cases[] = {{true, false, true, false},
	                      {true, false, false, true},
	                      {false, true, true, true},
	                      {false, true, false, false},
	                      {false, false, true, true}};
	for (const Case& c : cases)
	{
		const uint32 id = Mgr.addMeshInstance(&mesh, CMatrix(), c.SkipInside, c.SkipOutside);
		Mgr.setViewerInside(c.ViewerInside);
		EXPECT_EQ(Mgr.testRayCollision(CVector(0, 0, 0), CVector(5, 0, 0), false), c.Hit)
		    << c.SkipInside << c.ViewerInside;
		// A free part below 1 means the camera was stopped, so both kinds of query must agree on
		// each case.
		EXPECT_EQ(Mgr.testCameraCollision(CVector(0, 0, 0), CVector(5, 0, 0), 0.1f, false) < 1.f, c.Hit);
		// Listed whatever the side.
		std::vector<CVisualCollisionManager::CMeshInstanceInfo> found;
		CAABBox box;
		box.setMinMax(CVector(-5, -5, -5), CVector(5, 5, 5));
		Mgr.getMeshesInBox(box, found);
		EXPECT_EQ(found.size(), 1u);
		// Without this the next case would find two walls, and the count of 1 above would fail.
		Mgr.removeMeshInstance(id);
	}
}

TEST_F(VisualCollision, ADestroyedMeshIsFreeSpaceButStaysListed)
{
	CVertexBuffer vb;
	auto mesh = std::make_unique<CVisualCollisionMesh>();
	buildWall(*mesh, vb);
	Mgr.addMeshInstance(mesh.get(), CMatrix(), false, false);
	// The mesh dies while its instance is still registered. The manager must notice this by
	// itself, as nothing tells it to remove the instance.
	mesh.reset();
	EXPECT_EQ(Mgr.testCameraCollision(CVector(0, 0, 0), CVector(5, 0, 0), 0.1f, false), 1.f);
	EXPECT_FALSE(Mgr.testRayCollision(CVector(0, 0, 0), CVector(5, 0, 0), false));
	std::vector<CVisualCollisionManager::CMeshInstanceInfo> found;
	CAABBox box;
	box.setMinMax(CVector(-5, -5, -5), CVector(5, 5, 5));
	Mgr.getMeshesInBox(box, found);
	ASSERT_EQ(found.size(), 1u);
	// Code that walks the list has to test Mesh for null before using it.
	EXPECT_EQ(found[0].Mesh, nullptr);
}

TEST_F(VisualCollision, SunContributionCurves)
{
	// The default: sqrt(lumel / 127.5).
	EXPECT_EQ(Mgr.getSunContribution(0), 0);
	// sqrt(64 / 127.5) is about 0.7085, and 255 times that is 180.66, cut down to 180. In the same
	// way 127 gives 254.5 and so 254.
	EXPECT_EQ(Mgr.getSunContribution(64), 180);
	EXPECT_EQ(Mgr.getSunContribution(127), 254);
	// From 128 on the quotient passes 1, so the result has to be capped to fit a byte.
	for (uint i = 128; i < 256; ++i)
		ASSERT_EQ(Mgr.getSunContribution(uint8(i)), 255) << i;
	// With both arguments at 1 the curve is the identity.
	Mgr.setSunContributionCurve(1, 1);
	for (uint i = 0; i < 256; ++i)
		ASSERT_EQ(Mgr.getSunContribution(uint8(i)), i);
	// Above 1 acts as 1; 0 or below gives full sun everywhere; no threshold divides by zero.
	Mgr.setSunContributionCurve(3, 1);
	EXPECT_EQ(Mgr.getSunContribution(77), 77);
	Mgr.setSunContributionCurve(-1, 1);
	EXPECT_EQ(Mgr.getSunContribution(0), 255);
	Mgr.setSunContributionCurve(1, 0);
	// With a threshold of 0, no light still gives no sun, while the smallest lumel above it
	// already gives full sun.
	EXPECT_EQ(Mgr.getSunContribution(0), 0);
	EXPECT_EQ(Mgr.getSunContribution(1), 255);
}

TEST_F(VisualCollision, ShadowsReachOnlyTheInstancesTheyCover)
{
	CDriverNull drv;
	CShadowMapManager smm;
	CShadowMap sm(&smm);
	// The box is relative to the caster position given to each call. At (2, 0, 0) it spans x from
	// 1 to 3 and so contains the wall at 2.5.
	sm.ReceiverBox.setMinMax(CVector(-1, -1, -1), CVector(1, 1, 1));
	CShadowTexMatrices proj;
	CMaterial mat;
	mat.initUnlit();
	mat.setColor(CRGBA(10, 20, 30, 40));

	// No instance under the shadow: neither the driver nor the material is touched.
	Mgr.receiveShadowMap(&drv, &sm, CVector(100, 0, 0), mat, proj);
	// White in light 0 serves as the sign that a shadow was received, so it must not be there
	// beforehand.
	const CRGBA white(255, 255, 255, 255);
	EXPECT_FALSE(mat.isLighted());
	EXPECT_NE(drv.getLight(0).DiffuseColor, white);

	CVertexBuffer vb;
	CVisualCollisionMesh mesh;
	buildWall(mesh, vb);
	// The instance is skipped for a viewer inside. The first call below therefore leaves the light
	// alone although the wall lies under the shadow, and the second, from outside, sets it.
	const uint32 id = Mgr.addMeshInstance(&mesh, CMatrix(), true, false);
	Mgr.setViewerInside(true);
	Mgr.receiveShadowMap(&drv, &sm, CVector(2, 0, 0), mat, proj);
	EXPECT_NE(drv.getLight(0).DiffuseColor, white);
	Mgr.setViewerInside(false);
	Mgr.receiveShadowMap(&drv, &sm, CVector(2, 0, 0), mat, proj);
	// Lit along the map's -J, then the material comes back unlit with its colour.
	EXPECT_EQ(drv.getLight(0).DiffuseColor, white);
	EXPECT_EQ(drv.getLight(0).Type, CLight::DirectionalLight);
	EXPECT_FALSE(mat.isLighted());
	EXPECT_EQ(mat.getColor(), CRGBA(10, 20, 30, 40));
	Mgr.removeMeshInstance(id);
}

// ---------------------------------------------------------------------------------------------
// Entity.

TEST_F(VisualCollision, AnEntitySnapsOntoAFlatZoneAndCachesItsAnswer)
{
	// 40 units over 4 tiles a side makes tiles of 10 units, which puts (10, 5) on a tile edge and
	// (10, 10) on a tile corner.
	addZone(1, VXTEST::makeGroundPatchInfo(0, 0, 40, 4, 5));
	Mgr.attachLandscape(&Land);
	for (bool tess : {false, true})
	{
		Entity->setSnapToTessellation(tess);
		CVector pos(13.3f, 27.1f, 20), normal;
		ASSERT_TRUE(Entity->snapToGround(pos, normal)) << tess;
		// Snapping moves the position along Z only; x and y must come back exactly as given.
		EXPECT_EQ(pos.x, 13.3f);
		EXPECT_EQ(pos.y, 27.1f);
		EXPECT_NEAR(pos.z, 5, 1e-4f);
		EXPECT_NEAR(normal.z, 1, 1e-5f);
	}
	// On a tile edge and a tile corner.
	for (CVector pos : {CVector(10, 5, 6), CVector(10, 10, 6)})
	{
		EXPECT_TRUE(Entity->snapToGround(pos));
		EXPECT_NEAR(pos.z, 5, 1e-4f);
	}

	// The cache answers the same position and the one it returned, without the landscape.
	Entity->setSnapToTessellation(false);
	CVector pos(3, 3, 9), res;
	const CTrianglePatch* tri = Entity->getPatchTriangleUnderUs(pos, res);
	ASSERT_NE(tri, nullptr);
	const uint32 filled = Entity->getNumBlocksFilled();
	// With its zone gone the ground can no longer be looked up, so the same answer below can come
	// only from the cache. The old triangle is compared by address and not read.
	ASSERT_TRUE(Land.removeZone(1));
	CVector again = pos, res2;
	EXPECT_EQ(Entity->getPatchTriangleUnderUs(again, res2), tri);
	EXPECT_EQ(res2, res);
	EXPECT_EQ(Entity->getPatchTriangleUnderUs(res, res2), tri);
	// An unchanged fill count shows that no block was loaded again.
	EXPECT_EQ(Entity->getNumBlocksFilled(), filled);

	// Without a landscape every query fails.
	Mgr.attachLandscape(nullptr);
	// This is the position the cache has just answered, so detaching the landscape must also drop
	// the cached answer.
	EXPECT_EQ(Entity->getPatchTriangleUnderUs(pos, res2), nullptr);
	EXPECT_FALSE(Entity->isCacheValid());
}

TEST_F(VisualCollision, TheNearestGroundWithin100UnitsWins)
{
	// A valley floor at 0 and a bridge at 10 over the same place.
	addZone(1, VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 0));
	addZone(2, VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 10));
	Mgr.attachLandscape(&Land);
	Entity->setSnapToTessellation(false);
	struct Case
	{
		float Z;
		bool Found;
		float Ground;
	};
	// The nearest ground wins whether above or below: from 8 the bridge is 2 away and the floor 8,
	// from 3 they are 7 and 3. From 60 nothing is found although the bridge is 50 below, so the
	// 100 unit limit is not the only one.
	const Case cases[] = {{8, true, 10}, {3, true, 0}, {-15, true, 0}, {25, true, 10}, {60, false, 0}};
	for (const Case& c : cases)
	{
		CVector pos(5, 5, c.Z);
		EXPECT_EQ(Entity->snapToGround(pos), c.Found) << c.Z;
		// A failed snap leaves the height as it was.
		EXPECT_NEAR(pos.z, c.Found ? c.Ground : c.Z, 1e-4f) << c.Z;
	}

	// A steep slope (z = 15 x) loads its blocks high up, but ground more than 100 units
	// below is not found.
	CPatchInfo steep = VXTEST::makeGroundPatchInfo(100, 0, 20, 2, 0);
	// Each control point is put on the plane z = 15 (x - 100), so the whole patch lies on it.
	// There are 8 tangents but 4 vertices and 4 interiors, hence the two loop bounds.
	for (CVector* v : {steep.Patch.Vertices, steep.Patch.Tangents, steep.Patch.Interiors})
		for (int i = 0; i < (v == steep.Patch.Tangents ? 8 : 4); ++i)
			v[i].z = 15 * (v[i].x - 100);
	addZone(3, steep);
	// At x = 101 the ground is at 15: from 100 it is 85 below and found, from 130 it is 115 below
	// and not.
	for (const Case& c : {Case{100, true, 15}, Case{130, false, 0}})
	{
		CVector pos(101, 5, c.Z);
		EXPECT_EQ(Entity->snapToGround(pos), c.Found) << c.Z;
		EXPECT_NEAR(pos.z, c.Found ? c.Ground : c.Z, 0.05f) << c.Z;
	}
}

TEST_F(VisualCollision, GroundAndCeilingTestsPickTheFacingOfTheTriangles)
{
	addZone(1, VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 0));
	// The last argument turns the patch over, so it faces down and counts as a ceiling.
	addZone(2, VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 10, false));
	Mgr.attachLandscape(&Land);
	Entity->setSnapToTessellation(false);
	// The ceiling is 4 away and the floor 6, yet the floor is taken: by default only ground
	// counts.
	CVector pos(5, 5, 6);
	ASSERT_TRUE(Entity->snapToGround(pos));
	EXPECT_NEAR(pos.z, 0, 1e-4f);
	Entity->setGroundTest(false);
	Entity->setCeilingTest(true);
	// Now the floor is the nearer one, 4 against 6, and must be passed over for the ceiling.
	pos = CVector(5, 5, 4);
	ASSERT_TRUE(Entity->snapToGround(pos));
	EXPECT_NEAR(pos.z, 10, 1e-4f);
	Entity->setCeilingTest(false);
	// Another place than before, so a cached answer cannot stand in for the search.
	pos = CVector(6, 6, 4);
	EXPECT_FALSE(Entity->snapToGround(pos));
}

TEST_F(VisualCollision, SmallMovesKeepTheLoadedBlocksAndLargerOnesKeepTheCommonOnes)
{
	addZone(1, VXTEST::makeGroundPatchInfo(0, 0, 160, 16, 0));
	Mgr.attachLandscape(&Land);
	CVector pos(50, 50, 0);
	ASSERT_TRUE(Entity->snapToGround(pos));
	const uint32 first = Entity->getNumBlocksFilled();
	const size_t loaded = Entity->getPatchQuadBlocks().size();
	ASSERT_GT(first, 0u);
	// The fixture's entity is the only one, so the manager's count must equal the blocks it holds.
	EXPECT_EQ(Mgr.getNumPatchQuadBlocks(), sint32(loaded));
	// Up to 10 units on each axis: the same blocks.
	pos = CVector(60, 40, 10);
	ASSERT_TRUE(Entity->snapToGround(pos));
	EXPECT_EQ(Entity->getNumBlocksFilled(), first);
	// Further: only the blocks that enter are filled.
	pos = CVector(75, 50, 0);
	ASSERT_TRUE(Entity->snapToGround(pos));
	const uint32 added = Entity->getNumBlocksFilled() - first;
	EXPECT_GT(added, 0u);
	// Fewer fills than blocks held means that some were carried over from the first place.
	EXPECT_LT(added, uint32(Entity->getPatchQuadBlocks().size()));
	// Blocks left behind must have been given back, or the manager would count more than the
	// entity holds.
	EXPECT_EQ(Mgr.getNumPatchQuadBlocks(), sint32(Entity->getPatchQuadBlocks().size()));
}

TEST_F(VisualCollision, LightAndSurfaceComeFromTheTileUnderThePosition)
{
	// Tile set 0 (surface 7) holds tiles 0..3; tile 5 is beyond the cross-reference table.
	const int set = Land.TileBank.addTileSet("grass");
	Land.TileBank.getTileSet(set)->setSurfaceData(7);
	for (int i = 0; i < 4; ++i)
	{
		int index;
		Land.TileBank.getTileSet(set)->addTile128(index, Land.TileBank);
	}
	// Has to follow the adding of the tiles, since the table maps the tiles present at this point
	// to their set.
	Land.TileBank.computeXRef();
	const int grassTile = Land.TileBank.getTileSet(set)->getTile128(0);
	CPatchInfo pi = VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 0, true, uint16(grassTile));
	// Tile (s, t) = (1, 0), at y in [10, 20) and x in [0, 10): no tile; (0, 1): far beyond the bank.
	pi.Tiles[1].Tile[0] = 0xFFFF;
	// Tiles are stored as t * 2 + s, with s along Y and t along X, so index 2 is the tile queried
	// at (15, 5) below.
	pi.Tiles[2].Tile[0] = 60000;
	// Each tile has 4 x 4 lumels. The value 64 becomes a sun contribution of 180 under the default
	// curve.
	pi.Lumels.assign(size_t(2 * 4) * (2 * 4), 64);
	addZone(1, pi);

	std::vector<CPointLightInfluence> lights;
	uint8 sun = 0;
	CRGBA ambient;
	// No landscape attached yet: full sun and the sun ambient.
	EXPECT_FALSE(Entity->getLightSetup(CRGBA(1, 2, 3, 4), CVector(5, 5, 0), lights, sun, ambient));
	EXPECT_EQ(sun, 255);
	EXPECT_EQ(ambient, CRGBA(1, 2, 3, 4));
	EXPECT_TRUE(lights.empty());

	Mgr.attachLandscape(&Land);
	EXPECT_TRUE(Entity->getLightSetup(CRGBA(1, 2, 3, 4), CVector(5, 5, 0), lights, sun, ambient));
	EXPECT_EQ(sun, 180);
	EXPECT_EQ(ambient, CRGBA(1, 2, 3, 4));

	// Counts from here on: a missing tile, a tile number beyond the bank and a place off the
	// landscape must each fail quietly, without an assertion.
	VXTEST::CAssertCounter asserts;
	uint32 surface = 0;
	EXPECT_TRUE(Entity->getSurfaceInfo(CVector(5, 5, 0), surface));
	EXPECT_EQ(surface, 7u);
	EXPECT_FALSE(Entity->getSurfaceInfo(CVector(5, 15, 0), surface));
	EXPECT_FALSE(Entity->getSurfaceInfo(CVector(15, 5, 0), surface));
	EXPECT_FALSE(Entity->getSurfaceInfo(CVector(500, 500, 0), surface));
	EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(VisualCollision, TheDebugGridDrawsFiveLinesATile)
{
	addZone(1, VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 0));
	Mgr.attachLandscape(&Land);
	CVector pos(5, 5, 0);
	// The snap loads the blocks around the position, which the grid is then drawn from.
	ASSERT_TRUE(Entity->snapToGround(pos));
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
	// Drops whatever the setup logged, so that only the grid is counted.
	drv.clearLogs();
	Entity->drawDebugGrid(drv);
	uint32 lines = 0;
	for (const CDriverNull::CDrawRecord& d : drv.getDraws())
		lines += d.Count;
	// The zone has 2 x 2 tiles of 5 lines each. The counts are summed, so the number of draw calls
	// does not matter.
	EXPECT_EQ(lines, 4u * 5u);
	// The shared line buffer goes back to no driver, as a released driver leaves it.
	EXPECT_TRUE(drv.release());
}

} // namespace
