/*
 * Puts questions to a landscape directly, with no scene or model around it: point lookups,
 * collision faces, the height field, box searches, shadow rays, vegetation settings and
 * relighting. Tests load zones of one patch each, with noise off so that flat ground gives exact
 * coordinates to compare. Only the shadow test sets a driver, and it must clip, refine and render
 * in that order before it casts a ray, because the receiver's triangles come from drawn tiles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/height_map.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/point_light.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// A zero normal with d = -1 puts every point at -1, on the inner side of all four planes.
const CPlane NoClip[4] = {CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};

class LandscapeQuery : public VXTEST::CLandscapeTest
{
protected:
	LandscapeQuery()
	{
		Land.init();
		Land.setNoiseEnabled(false);
	}
	~LandscapeQuery() override { Land.clear(); }

	// Loads a zone of one flat patch with its low corner at (x, y) and order tiles a side. The
	// local zone ends with the call; the reference returned is to the landscape's own patch and
	// holds until that zone is removed.
	CPatch& addPatch(uint16 id, float x, float y, float size, uint8 order)
	{
		CZone zone;
		zone.build(id, {VXTEST::makeSquarePatchInfo(x, y, size, order, order)}, {});
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(id)->getPatch(0);
	}

	CDriverNull Drv;
	CLandscape Land;
};

TEST_F(LandscapeQuery, AZoneThatIsNotLoadedGivesNeutralAnswers)
{
	const CPatchIdent missing(7, 0);
	const CVector2f uv(0.5f, 0.5f);
	EXPECT_EQ(Land.getTileElement(missing, uv), nullptr);
	EXPECT_EQ(Land.getTesselatedPos(missing, uv), CVector(0, 0, 0));
	EXPECT_EQ(Land.getLumel(missing, uv), 255);
	std::vector<CPointLightInfluence> lights;
	Land.appendTileLightInfluences(missing, uv, lights);
	EXPECT_TRUE(lights.empty());
	CPatchQuadBlock block;
	block.PatchBlockId.PatchId = missing;
	// A marker value: for a missing zone the block must come back as it went in.
	block.Vertices[3] = CVector(1, 2, 3);
	Land.fillPatchQuadBlock(block);
	EXPECT_EQ(block.Vertices[3], CVector(1, 2, 3));
	// Three stale faces go in, to show that the list is emptied and not just left alone as the
	// block is.
	std::vector<CTriangle> faces(3);
	Land.buildCollideFaces(7, 0, faces);
	EXPECT_TRUE(faces.empty());

	// A patch index beyond a loaded zone is an assertion, answered as not loaded.
	addPatch(1, 0, 0, 10, 2);
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(Land.getLumel(CPatchIdent(1, 5), uv), 255);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_NE(Land.getTileElement(CPatchIdent(1, 0), uv), nullptr);
}

TEST_F(LandscapeQuery, CollideFacesCoverEachTileWithTwoTriangles)
{
	CPatch& pa = addPatch(1, 0, 0, 10, 2);
	std::vector<CTriangle> faces;
	Land.buildCollideFaces(1, 0, faces);
	// 2 x 2 tiles with two triangles each make 8. Tiles run along s first, so tile (1, 0) is the
	// second one and owns faces 2 and 3.
	ASSERT_EQ(faces.size(), 8u);
	const auto P = [&](int s, int t) { return pa.computeVertex(float(s) / 2, float(t) / 2); };
	// Tile (s, t) = (1, 0): its two halves along the diagonal (s, t)-(s + 1, t + 1).
	EXPECT_EQ(faces[2].V0, P(1, 0));
	EXPECT_EQ(faces[2].V1, P(1, 1));
	EXPECT_EQ(faces[2].V2, P(2, 1));
	EXPECT_EQ(faces[3].V0, P(1, 0));
	EXPECT_EQ(faces[3].V1, P(2, 1));
	EXPECT_EQ(faces[3].V2, P(2, 0));
	EXPECT_EQ(P(1, 1), CVector(5, 5, 0));

	// A box that only reaches into a corner of the patch's sphere takes every face, or with the
	// split only those it meets.
	addPatch(2, 100, 0, 10, 2);
	// Tiles are 5 wide, so a box ending at (1, 1) meets tile (0, 0) only: 2 faces with the split,
	// all 8 of the patch without it. The zone at x = 100 adds none.
	CAABBoxExt box;
	box.setMinMax(CVector(-2, -2, -1), CVector(1, 1, 1));
	Land.buildCollideFaces(box, faces, false);
	EXPECT_EQ(faces.size(), 8u);
	Land.buildCollideFaces(box, faces, true);
	EXPECT_EQ(faces.size(), 2u);
}

TEST_F(LandscapeQuery, TheHeightFieldIsExactOnItsPointsAndZeroOutside)
{
	CHeightMap map;
	// Points are stored row by row, 3 to a row and 10 by 20 apart, so the field spans x 100 to 120
	// and y 200 to 220. With MaxZ at 255 a stored byte is the height itself: 20 at (110, 200).
	map.resize(3, 2);
	map.OriginX = 100;
	map.OriginY = 200;
	map.SizeX = 10;
	map.SizeY = 20;
	map.MaxZ = 255;
	const uint8 heights[6] = {10, 20, 40, 0, 60, 30};
	for (int i = 0; i < 6; ++i)
		map.Heights[size_t(i)] = heights[i];
	Land.buildHeightField(map);
	for (uint32 y = 0; y < 2; ++y)
		for (uint32 x = 0; x < 3; ++x)
		{
			const float px = 100 + 10.f * x, py = 200 + 20.f * y;
			// The last row and column are the far edge of the grid: outside.
			const float expected = x < 2 && y < 1 ? map.getZ(x, y) : 0.f;
			EXPECT_EQ(Land.getHeightFieldOffset(px, py), CVector(0, 0, expected)) << x << " " << y;
		}
	// Besides points past the edges, huge, infinite and NaN coordinates must give zero; turning
	// such a float into an integer cell index would be undefined behaviour.
	const float inf = std::numeric_limits<float>::infinity();
	for (const CVector2f& p : {CVector2f(99, 210), CVector2f(130, 210), CVector2f(110, 199), CVector2f(1e30f, 210),
	                           CVector2f(inf, 210), CVector2f(std::nanf(""), 210)})
		EXPECT_EQ(Land.getHeightFieldOffset(p.x, p.y), CVector(0, 0, 0)) << p.x;

	// A map too small keeps the field.
	CHeightMap thin;
	// One point across makes no cell, so the earlier field stays and still gives 10 at its first
	// point.
	thin.resize(1, 4);
	Land.buildHeightField(thin);
	EXPECT_EQ(Land.getHeightFieldOffset(100, 200).z, 10.f);

	// 2 x 2 points: one patch whose one-sided tangents make it bilinear.
	CHeightMap square;
	square.resize(2, 2);
	square.MaxZ = 255;
	const uint8 sq[4] = {0, 40, 80, 200};
	for (int i = 0; i < 4; ++i)
		square.Heights[size_t(i)] = sq[i];
	Land.buildHeightField(square);
	// The centre is the mean of the four points, (0 + 40 + 80 + 200) / 4 = 80; the middle of the
	// lower edge is (0 + 40) / 2 = 20.
	EXPECT_NEAR(Land.getHeightFieldOffset(0.5f, 0.5f).z, 80.f, 1e-3f);
	EXPECT_NEAR(Land.getHeightFieldOffset(0.5f, 0.f).z, 20.f, 1e-3f);

	// Zones added afterwards take the offset on their control points.
	CPatch& pa = addPatch(1, 0.25f, 0.25f, 0.5f, 2);
	// The patch was flat at 0, so its corner shows the offset alone. At x = 0.25 the lower edge
	// has 10 and the upper 110; a quarter of the way between them is 35.
	EXPECT_NEAR(pa.computeVertex(0, 0).z, Land.getHeightFieldOffset(0.25f, 0.25f).z, 0.05f);
}

TEST_F(LandscapeQuery, BoxQueriesListThePatchesBlocksAndTriangles)
{
	addPatch(1, 0, 0, 40, 8);
	addPatch(2, 100, 0, 40, 8);
	CAABBox box;
	// Tiles are 40 / 8 = 5 wide, so the box stays within tile (0, 0) of zone 1 and finds a single
	// block.
	box.setMinMax(CVector(1, 1, -1), CVector(3, 3, 1));
	std::vector<CPatchBlockIdent> blocks;
	Land.collectPatchBlocksInBox(box, blocks);
	ASSERT_EQ(blocks.size(), 1u);
	EXPECT_EQ(blocks[0].PatchId.ZoneId, 1u);
	EXPECT_EQ(blocks[0].S0, 0);
	EXPECT_EQ(blocks[0].T0, 0);
	std::vector<CTrianglePatch> tris;
	Land.collectTrianglesInBox(box, tris, 0);
	EXPECT_FALSE(tris.empty());
	for (const CTrianglePatch& t : tris)
		EXPECT_EQ(t.PatchId.ZoneId, 1u);
	std::vector<const CTessFace*> leaves;
	Land.collectTessellationLeaves(leaves);
	// Nothing has been refined, so each of the two patches is still its two root faces.
	EXPECT_EQ(leaves.size(), 4u);
}

TEST_F(LandscapeQuery, DrawnTilesReceiveShadowsAndStopRays)
{
	addPatch(1, 0, 0, 20, 2);
	const CVector eye(5, 5, 2);
	// Nothing is drawn yet, so the ray meets no triangle and gives 1, the whole segment free.
	EXPECT_EQ(Land.getShadowReceiverRayCollision(CVector(5, 5, 10), CVector(5, 5, -10)), 1.f);
	Land.setDriver(&Drv);
	Land.clip(eye, {});
	Land.refine(eye);
	Land.render(eye, CVector(0, 1, 0), NoClip, false);
	EXPECT_GT(Land.getShadowReceiver().getNumTriangleIds(), 0u);
	// From z = 10 to -10 the flat ground at 0 lies halfway along.
	EXPECT_NEAR(Land.getShadowReceiverRayCollision(CVector(5, 5, 10), CVector(5, 5, -10)), 0.5f, 1e-3f);
	// With a radius of 0.5 the contact comes before the centre reaches the ground, hence a smaller
	// fraction than the ray's.
	EXPECT_LT(Land.getShadowReceiverCollision(CVector(5, 5, 10), CVector(6, 5, -10), 0.5f, false), 0.5f);
	// Faces that were never added have no receiver triangle to give back.
	VXTEST::CAssertCounter asserts;
	Land.removeFaceFromShadowReceiver(-1);
	EXPECT_EQ(asserts.count(), 0u);
	Land.clear();
	EXPECT_EQ(Land.getShadowReceiverRayCollision(CVector(5, 5, 10), CVector(5, 5, -10)), 1.f);
}

TEST_F(LandscapeQuery, VegetationSettingsReachTheManager)
{
	EXPECT_FALSE(Land.isVegetableEnabled());
	Land.setVegetableEnabled(true);
	EXPECT_TRUE(Land.isVegetableEnabled());
	// Without a driver that can draw it, vegetation is not active.
	EXPECT_FALSE(Land.isVegetableActive());
	Land.setVegetableDensity(0.25f);
	EXPECT_EQ(Land.getVegetableDensity(), 0.25f);
	// Densities above 1 are held at 1.
	Land.setVegetableDensity(3.f);
	EXPECT_EQ(Land.getVegetableDensity(), 1.f);
	Land.setVegetableWind(CVector(1, 0, 0), 2, 3, 0.5f);
	EXPECT_EQ(Land.getVegetableManager().getWindBendMin(), 0.5f);
	Land.setVegetableEnabled(false);
	EXPECT_FALSE(Land.isVegetableEnabled());
}

TEST_F(LandscapeQuery, LightingAdvancesByTheTimeElapsedAndTheFrequency)
{
	// A 4 x 8 patch costs 16 x 32 far pixels at level 1, 8 x 16 at level 2.
	CPatchInfo pi = VXTEST::makeSquarePatchInfo(0, 0, 40, 4, 8);
	CZone zone;
	zone.build(1, {pi}, {});
	ASSERT_TRUE(Land.addZone(zone));
	CPatch* pa = Land.getZone(1)->getPatch(0);
	float us, ub, vs, vb;
	bool rot;
	// Level 1 takes 4 pixels along a tile side and level 2 takes 2: 512, then 512 + 128 = 640.
	// Freeing the level 2 pass gives its 128 back.
	CPatchRdrPass* p1 = Land.getFarRenderPass(pa, 1, us, ub, vs, vb, rot);
	EXPECT_EQ(Land.getULTotalFarPixels(), 16 * 32);
	CPatchRdrPass* p2 = Land.getFarRenderPass(pa, 2, us, ub, vs, vb, rot);
	EXPECT_EQ(Land.getULTotalFarPixels(), 16 * 32 + 8 * 16);
	Land.freeFarRenderPass(pa, p2, 2);
	EXPECT_EQ(Land.getULTotalFarPixels(), 16 * 32);

	// Relighting walks the far textures' ring; the same time twice relights nothing, and
	// without a frequency only the time is kept.
	CTextureFar* tex = static_cast<CTextureFar*>(p1->TextureDiffuse.getPtr());
	EXPECT_EQ(Land.getULFarCursor(), tex);
	Land.setLightingUpdateFrequency(-1);
	EXPECT_EQ(Land.getLightingUpdateFrequency(), 0.f);
	// Clears the mark left so far, so that only relighting can set it again.
	tex->clearTouched();
	Land.advanceLighting(10);
	// At frequency 0 nothing is relit, but 11 is kept as the last time. The next call with 11
	// therefore sees no time elapsed, even at frequency 1.
	Land.advanceLighting(11);
	EXPECT_FALSE(tex->touched());
	Land.setLightingUpdateFrequency(1);
	Land.advanceLighting(11);
	EXPECT_FALSE(tex->touched());
	// One second at frequency 1 is enough to relight the ring's only texture.
	Land.advanceLighting(12);
	EXPECT_TRUE(tex->touched());
	tex->clearTouched();
	// Relights at once, with no time elapsed.
	Land.updateAllLighting();
	EXPECT_TRUE(tex->touched());
	// The pass goes back with the level it was asked for, which brings the pixel total to 0.
	Land.freeFarRenderPass(pa, p1, 1);
	EXPECT_EQ(Land.getULTotalFarPixels(), 0);
}

} // namespace
