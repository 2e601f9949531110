#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::buildRowZone;
using VXTEST::makeSquarePatchInfo;

namespace
{

class Landscape : public VXTEST::CLandscapeTest
{
protected:
	Landscape() { Land.init(); }

	CZone* addRow(uint16 id, int gx, int leftId, int rightId)
	{
		CZone zone;
		buildRowZone(zone, id, gx, leftId, rightId);
		EXPECT_TRUE(Land.addZone(zone));
		return Land.getZone(id);
	}

	// A zone of n patches of side 10 in a row along x from the origin.
	CZone* addStrip(uint16 id, int n)
	{
		std::vector<CPatchInfo> infos;
		for (int i = 0; i < n; ++i)
		{
			infos.push_back(makeSquarePatchInfo(10.f * float(i), 0, 10));
			for (int c = 0; c < 4; ++c)
				infos.back().BaseVertices[c] = uint16(4 * i + c);
		}
		CZone zone;
		zone.build(id, infos, {});
		EXPECT_TRUE(Land.addZone(zone));
		return Land.getZone(id);
	}

	std::vector<uint16> gridZoneIds()
	{
		std::vector<uint16> ids;
		CQuadGrid<CLandscape::CPatchIdentEx>& grid = Land.getPatchGrid();
		grid.selectAll();
		for (CQuadGrid<CLandscape::CPatchIdentEx>::CIterator it = grid.begin(); it != grid.end(); ++it)
			ids.push_back(uint16((*it).ZoneId));
		return ids;
	}

	CDriverNull Drv;
	CLandscape Land;
};

} // namespace

TEST_F(Landscape, GlobalsHoldTheirLoadValuesUntilALandscapeWritesThem)
{
	// Every test gives back what it wrote; a landscape that only exists writes nothing.
	using G = CLandscapeGlobals;
	EXPECT_EQ(G::TileNearDistance, 50.f);
	EXPECT_EQ(G::TileFarDistance, 70.f);
	EXPECT_EQ(G::TileNearDistanceSq, 2500.f);
	EXPECT_EQ(G::TileFarDistanceSq, 4900.f);
	EXPECT_FLOAT_EQ(G::OOTileDistanceDeltaSq, 1.f / 2400.f);
	EXPECT_FLOAT_EQ(G::OOThreshold, 1000.f);
	EXPECT_EQ(G::TileTexelBias128, 0.00390625f);
	EXPECT_EQ(G::TileTexelScale256, 0.99609375f);
	Land.refreshGlobalsAndLock(CVector(1, 2, 3));
	EXPECT_EQ(G::TileNearDistance, 100.f);
	EXPECT_EQ(G::TileFarDistance, 120.f);
	EXPECT_EQ(G::TileFarDistanceSq, 14400.f);
	EXPECT_FLOAT_EQ(G::OOTileDistanceDeltaSq, 1.f / (14400.f - 10000.f));
	EXPECT_EQ(G::RefineOrigin, CVector(1, 2, 3));
	EXPECT_EQ(G::NearTileBounds.Radius, 100.f);
	EXPECT_EQ(G::FarTileBounds.Center, CVector(1, 2, 3));
	EXPECT_EQ(G::CurrentTileVBAllocator->getName(), "LandscapeTileVB");
	EXPECT_EQ(G::CurrentFar1VBAllocator->getType(), CLandscapeVBAllocator::Far1);
	// No driver: nothing locked.
	EXPECT_FALSE(Land.isLocked());
	EXPECT_EQ(G::passTriArray().getFormat(), CIndexBuffer::Indices32);
	EXPECT_GE(G::passTriArray().getNumIndexes(), 1000u);
	EXPECT_EQ(G::passTriArray().getPreferredMemory(), CVertexBuffer::RAMVolatile);
}

TEST_F(Landscape, ParametersAreBoundedAndOnlyAChangeReachesTheZones)
{
	Land.refine(CVector());
	EXPECT_FALSE(Land.isFullRetestPending());
	Land.setThreshold(-1);
	EXPECT_EQ(Land.getThreshold(), 0.f);
	EXPECT_EQ(Land.getThresholdChangePending(), 1.f);
	EXPECT_TRUE(Land.isFullRetestPending());
	Land.refreshGlobalsAndLock(CVector());
	EXPECT_EQ(CLandscapeGlobals::OOThreshold, std::numeric_limits<float>::max());

	CZone* zone = addStrip(1, 2);
	zone->getPatch(1)->Far0 = 2;
	Land.refine(CVector());
	Land.setTileNear(5);
	EXPECT_EQ(Land.getTileNear(), 10.f);
	EXPECT_TRUE(Land.isFullRetestPending());
	EXPECT_EQ(zone->getPatch(1)->Far0, -1);
	Land.refine(CVector());
	zone->getPatch(1)->Far0 = 2;
	Land.setTileNear(10);
	EXPECT_EQ(zone->getPatch(1)->Far0, 2);
	EXPECT_FALSE(Land.isFullRetestPending());

	VXTEST::CAssertCounter asserts;
	Land.setTileMaxSubdivision(5);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(Land.getTileMaxSubdivision(), 0u);
	// With threshold 0 every face goes down to the deepest level; a smaller subdivision merges
	// what lies below tile level at once.
	Land.setTileMaxSubdivision(0);
	Land.setTileMaxSubdivision(3);
	EXPECT_EQ(Land.getTileMaxSubdivision(), 3u);
	Land.refine(CVector(5, 5, 0));
	const CPatch& pa = *zone->getPatch(0);
	EXPECT_EQ(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel + 3);
	Land.setTileMaxSubdivision(0);
	EXPECT_EQ(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel);
	EXPECT_EQ(VXTEST::patchLeaves(pa).size(), 8u);
	EXPECT_EQ(pa.NumRenderableFaces, 8);
}

TEST_F(Landscape, TheLockNestsAndAForcedUnlockEndsIt)
{
	Land.setDriver(&Drv);
	Land.lockRenderBuffers();
	Land.lockRenderBuffers();
	Land.unlockRenderBuffers();
	EXPECT_EQ(Land.getLockCount(), 1u);
	EXPECT_TRUE(Land.getTileVBAllocator().isBufferLocked());
	EXPECT_TRUE(Land.getFar0VBAllocator().isBufferLocked());
	EXPECT_TRUE(Land.getFar1VBAllocator().bufferLocked());
	EXPECT_EQ(Land.getTileVBAllocator().getDriver(), &Drv);
	Land.lockRenderBuffers();
	Land.unlockRenderBuffers(true);
	EXPECT_EQ(Land.getLockCount(), 0u);
	EXPECT_FALSE(Land.getTileVBAllocator().isBufferLocked());
	EXPECT_FALSE(Land.getVegetableManager().areBuffersLocked());

	// Clip and refine lock and unlock themselves.
	addStrip(1, 1);
	Land.clip(CVector(), {});
	EXPECT_EQ(Land.getLockCount(), 0u);
	Land.refine(CVector());
	EXPECT_EQ(Land.getLockCount(), 0u);
	Land.refineAllZones(CVector());
	Land.averageTesselationVertices();
	Land.rebuildAllTileUvs();
	EXPECT_EQ(Land.getLockCount(), 0u);
	// Within the tile-near distance refine-all goes down to tile level: two faces a tile.
	EXPECT_EQ(VXTEST::patchLeaves(*Land.getZone(1)->getPatch(0)).size(), 8u);
}

TEST_F(Landscape, TheDriverSetsTheCapabilityFlagsOnce)
{
	struct Case
	{
		bool VertexProgram, Emulated;
		uint32 MaxVertices;
		bool Ok, Vegetation;
	} cases[] = {{true, false, 65535, true, true},
	             {true, false, 40000, true, false},
	             {true, true, 65535, false, false},
	             {false, false, 65535, false, false}};
	for (const Case& c : cases)
	{
		CDriverNull drv;
		drv.Caps.VertexProgram = c.VertexProgram;
		drv.Caps.VertexProgramEmulated = c.Emulated;
		drv.Caps.MaxHardVertexCount = c.MaxVertices;
		CLandscape land;
		land.setDriver(&drv);
		EXPECT_EQ(land.isVertexProgramOk(), c.Ok);
		EXPECT_EQ(land.driverSupportsVegetation(), c.Vegetation);
		// The same driver again changes nothing, even with other capabilities.
		drv.Caps.VertexProgram = !c.VertexProgram;
		land.setDriver(&drv);
		EXPECT_EQ(land.isVertexProgramOk(), c.Ok);
		land.lockRenderBuffers();
		EXPECT_EQ(CLandscapeGlobals::UseVertexProgram, c.Ok);
		land.unlockRenderBuffers(true);
	}
	VXTEST::CAssertCounter asserts;
	Land.setDriver(nullptr);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(Land.getDriver(), nullptr);
}

TEST_F(Landscape, ARefineTestsTheFacesDueAndAllOfThemAfterAThresholdChange)
{
	CZone* zone = addStrip(1, 1);
	const CPatch& pa = *zone->getPatch(0);
	const auto testedAt = [&](uint32 date)
	{ return pa.Son0->ErrorMetricStamp == sint32(date) && pa.Son1->ErrorMetricStamp == sint32(date); };
	// A fresh landscape tests every face at its first refine.
	const CVector far(5000, 5, 0);
	Land.refine(far);
	const uint32 date = CLandscapeGlobals::RefineDate;
	EXPECT_TRUE(testedAt(date));
	EXPECT_TRUE(pa.Son0->isLeaf() && pa.Son1->isLeaf());

	// A small move leaves the roots waiting; a threshold change tests them again.
	Land.refine(far + CVector(0.5f, 0, 0));
	EXPECT_EQ(CLandscapeGlobals::RefineDate, date + 1);
	EXPECT_TRUE(testedAt(date));
	Land.setThreshold(0.002f);
	Land.refine(far + CVector(0.5f, 0, 0));
	EXPECT_TRUE(testedAt(date + 2));

	// A refine switched off tests nothing.
	Land.setThreshold(0.001f);
	Land.setRefineEnabled(false);
	Land.refine(CVector(5, 5, 0));
	EXPECT_TRUE(testedAt(date + 2));
	EXPECT_TRUE(pa.Son0->isLeaf());

	// Faces made during a refine are split-tested in it: down to tile level in one refine, one
	// pass per level and one to find the tile-level leaves done.
	Land.setRefineEnabled(true);
	Land.refine(CVector(5, 5, 0));
	EXPECT_EQ(VXTEST::patchLeaves(pa).size(), 8u);
	EXPECT_EQ(CLandscapeGlobals::SplitPassCount, 3u);
	EXPECT_TRUE(Land.getNewLeaves().isAlone());
}

TEST_F(Landscape, ZonesAreAddedOnceAndRemovedWithTheirGridEntries)
{
	CZone* a = addRow(1, 0, -1, 2);
	CZone second;
	buildRowZone(second, 1, 5, -1, -1);
	EXPECT_FALSE(Land.addZone(second));
	EXPECT_EQ(Land.getZone(1), a);
	EXPECT_EQ(a->getPatch(0)->computeBBox().getCenter().x, 5.f);

	// The neighbour's patch lies inside zone 1's erase box.
	addRow(2, 1, 1, -1);
	// A copy of a loaded zone carries none of its landscape state.
	CZone copy;
	copy.assignFrom(*a);
	EXPECT_FALSE(copy.isCompiled());
	EXPECT_EQ(copy.getPatch(0)->Zone, nullptr);
	EXPECT_EQ(copy.getPatch(0)->BaseVertices[0], nullptr);
	EXPECT_EQ(copy.getPatch(0)->getBindZoneNeighbor(2), nullptr);
	EXPECT_EQ(copy.getPatch(0)->Tiles, a->getPatch(0)->Tiles);
	EXPECT_TRUE(copy.getSharedVertices().empty());
	EXPECT_EQ(gridZoneIds().size(), 2u);
	std::vector<uint16> ids;
	Land.listZoneIds(ids);
	EXPECT_EQ(ids, (std::vector<uint16>{1, 2}));
	EXPECT_TRUE(Land.removeZone(1));
	EXPECT_EQ(gridZoneIds(), std::vector<uint16>{2});
	EXPECT_FALSE(Land.removeZone(1));
	EXPECT_EQ(Land.getZone(1), nullptr);
	EXPECT_FALSE(Land.isLocked());

	Land.clear();
	EXPECT_TRUE(gridZoneIds().empty());
	Land.listZoneIds(ids);
	EXPECT_TRUE(ids.empty());
	// Clearing an empty landscape.
	VXTEST::CAssertCounter asserts;
	Land.clear();
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(Land.getNumSharedTilePasses(), 0u);
	EXPECT_EQ(Land.getTileVBAllocator().getNumVerticesAllocated(), 0u);
	EXPECT_EQ(Land.getFar0VBAllocator().getDriver(), nullptr);
}

TEST_F(Landscape, ZoneNames)
{
	struct Case
	{
		sint Id;
		const char* Name;
	} cases[] = {{0, "1_AA"}, {0x0001, "1_AB"}, {0x0102, "2_AC"}, {0x021B, "3_BB"}};
	for (const Case& c : cases)
	{
		std::string name;
		CLandscape::makeZoneName(c.Id, name);
		EXPECT_EQ(name, c.Name);
	}
}

TEST_F(Landscape, VerifyBindsListsThePatchesWhoseNeighbourDoesNotAnswer)
{
	addRow(1, 0, -1, 2);
	addRow(2, 1, 1, -1);
	EXPECT_NO_THROW(Land.verifyBinds());
	Land.clear();

	// Zone 1 names edge 1 of zone 2's patch, which zone 2 does not bind back.
	CZone left;
	buildRowZone(left, 1, 0, -1, 2);
	std::vector<CPatchInfo> infos;
	std::vector<CBorderVertex> borders;
	left.extractPatchInfos(infos, borders);
	infos[0].BindEdges[2].Edge[0] = 1;
	left.build(1, infos, borders);
	ASSERT_TRUE(Land.addZone(left));
	addRow(2, 1, 1, -1);
	try
	{
		Land.verifyBinds(2);
		ADD_FAILURE() << "no bind error";
	}
	catch (const EBadBind& e)
	{
		ASSERT_EQ(e.BindErrors.size(), 1u);
		EXPECT_EQ(e.BindErrors[0].ZoneId, 2u);
		EXPECT_EQ(e.BindErrors[0].PatchId, 0u);
		EXPECT_STREQ(e.what(), "Landscape Bind Error in (3DSMax indices!! (+1) ): \nzone  1_AC.patch  1;   ");
	}
	try
	{
		Land.verifyBinds();
		ADD_FAILURE() << "no bind error";
	}
	catch (const EBadBind& e)
	{
		EXPECT_EQ(e.BindErrors.size(), 2u);
	}
	EXPECT_NO_THROW(Land.verifyBinds(7));
}

TEST_F(Landscape, BindErrorTextBreaksEveryFourEntries)
{
	EBadBind e;
	for (uint32 i = 0; i < 5; ++i)
		e.BindErrors.emplace_back(0x0101, i);
	const EBadBind copy(e);
	const std::string text = copy.what();
	EXPECT_EQ(text,
	          std::string("Landscape Bind Error in (3DSMax indices!! (+1) ): ") +
	              "\nzone  2_AB.patch  1;   zone  2_AB.patch  2;   zone  2_AB.patch  3;   zone  2_AB.patch  4;   " +
	              "\nzone  2_AB.patch  5;   ");
}

TEST_F(Landscape, ClippingTellsOnlyThePatchesThatChange)
{
	CZone* zone = addStrip(4, 3);
	// No plane: every patch visible, each told once.
	Land.clip(CVector(), {});
	EXPECT_EQ(zone->getClipState(), CZone::ClipIn);
	Land.clip(CVector(), {});
	EXPECT_FALSE(zone->isPatchRenderClipped(2));

	// x > 15 is outside: the plane cuts the zone; the third patch hides, the second straddles.
	const std::vector<CPlane> cut = {CPlane(1, 0, 0, -15)};
	Land.clip(CVector(), cut);
	EXPECT_EQ(zone->getClipState(), CZone::ClipSide);
	EXPECT_TRUE(zone->isPatchRenderClipped(2));
	EXPECT_FALSE(zone->isPatchRenderClipped(1));
	Land.clip(CVector(), cut);

	// Everything outside.
	Land.clip(CVector(), {CPlane(-1, 0, 0, 100)});
	EXPECT_EQ(zone->getClipState(), CZone::ClipOut);
	EXPECT_EQ(zone->getPatchOldRenderClipped(), zone->getPatchRenderClipped());

	// A zone without patches is out whatever the planes.
	CZone empty;
	empty.build(9, {}, {});
	ASSERT_TRUE(Land.addZone(empty));
	Land.clip(CVector(), {});
	EXPECT_EQ(Land.getZone(9)->getClipState(), CZone::ClipOut);
	EXPECT_EQ(Land.getZone(9)->getPatchSphere(0).Radius, 0.f);
}

TEST_F(Landscape, HiddenPatchesRefreshTheirFarLevelsOnceInSixteenFrames)
{
	Land.setDriver(&Drv);
	CZone* zone = addStrip(0x12, 3);
	const std::vector<CPlane> cut = {CPlane(1, 0, 0, -15)};
	Land.clip(CVector(), cut);
	// A hidden patch's far levels are computed only on its frame; the visible ones every frame.
	const auto preRenderAt = [&](uint32 frame)
	{
		for (sint i = 0; i < 3; ++i)
			if (zone->isPatchRenderClipped(uint(i)))
				zone->getPatch(i)->freeFarRenderPasses();
		CLandscapeGlobals::RenderDate = frame;
		Land.refreshGlobalsAndLock(CVector(1000, 0, 0));
		zone->preRender();
		Land.unlockRenderBuffers(true);
	};
	// Patch 2 is hidden: frame (2 + 0x12) mod 16 = 4.
	for (uint32 frame = 0; frame < 16; ++frame)
	{
		preRenderAt(frame);
		EXPECT_EQ(zone->getPatch(2)->Far0, frame == 4 ? 3 : -1) << frame;
		EXPECT_EQ(zone->getPatch(0)->Far0, 3);
	}
	// A zone wholly out: every patch on the frame of its id, 0x12 mod 16 = 2.
	Land.clip(CVector(), {CPlane(-1, 0, 0, 100)});
	for (uint32 frame : {2u, 3u, 18u})
	{
		preRenderAt(frame);
		for (sint i = 0; i < 3; ++i)
			EXPECT_EQ(zone->getPatch(i)->Far0, frame % 16 == 2 ? 3 : -1) << frame;
	}
}

TEST_F(Landscape, TileColoursScaleWithoutOverflowing)
{
	struct Case
	{
		bool Monochrome;
		float Factor;
		uint16 In, Out;
	} cases[] = {{false, 1.f, 0x1234, 0x1234},  {false, 2.f, 0x0821, 0x1042}, {false, 2.f, 0xFFFF, 0xFFFF},
	             {false, 0.5f, 0xFFFF, 0x7BEF}, {true, 0.f, 0x1234, 0},       {true, 1.f, 0xFFFF, 0xFFDF},
	             {true, 1.f, 0xF800, 0x2104},   {true, 1.f, 0x001F, 0x4228}};
	for (const Case& c : cases)
	{
		CPatchInfo pi = makeSquarePatchInfo(0, 0, 10);
		for (CTileColor& tc : pi.TileColors)
			tc.Color = c.In;
		CZone zone;
		zone.build(1, {pi}, {});
		zone.setTileColor(c.Monochrome, c.Factor);
		EXPECT_EQ(zone.getPatchColor(0)[8].Color, c.Out) << std::hex << c.In << " " << c.Factor << c.Monochrome;
	}
}

TEST_F(Landscape, PatchEditsReachTheTessellation)
{
	CZone* zone = addStrip(1, 2);
	Land.clip(CVector(), {});
	std::vector<CTileElement> tiles = zone->getPatchTexture(1);
	tiles[2].Tile[0] = 77;
	std::vector<CTileColor> colors(9);
	colors[4].Color = 0xABCD;
	zone->changePatchTextureAndColor(1, &tiles, &colors);
	EXPECT_EQ(zone->getPatchTexture(1)[2].Tile[0], 77);
	EXPECT_EQ(zone->getPatchColor(1)[4].Color, 0xABCD);
	EXPECT_FALSE(Land.isLocked());
	// Neither array: the tile UVs are rebuilt all the same.
	zone->changePatchTextureAndColor(0, nullptr, nullptr);

	VXTEST::CAssertCounter asserts;
	colors.pop_back();
	tiles[2].Tile[0] = 5;
	zone->changePatchTextureAndColor(1, &tiles, &colors);
	zone->changePatchTextureAndColor(2, &tiles, nullptr);
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(zone->getPatchTexture(1)[2].Tile[0], 77);

	zone->getPatch(1)->BaseVertices[0]->Pos = CVector(99, 99, 99);
	zone->refreshTesselationGeometry(1);
	EXPECT_TRUE(Land.mustRefillVB());
	EXPECT_EQ(zone->getPatch(1)->BaseVertices[0]->Pos, zone->getPatch(1)->computeVertex(0, 0));

	// An excluded patch is left out of refine-all; an index at the count changes nothing.
	Land.excludePatchFromFullRefine(1, 0, true);
	Land.excludePatchFromFullRefine(1, 2, true);
	Land.excludePatchFromFullRefine(3, 0, true);
	EXPECT_EQ(asserts.count(), 3u);
	Land.refineAllZones(CVector(5, 5, 0));
	EXPECT_EQ(VXTEST::patchLeaves(*zone->getPatch(0)).size(), 2u);
	EXPECT_EQ(VXTEST::patchLeaves(*zone->getPatch(1)).size(), 8u);
	EXPECT_TRUE(zone->getPatch(0)->ExcludeFromRefineAll);

	// Vegetable states paint the colours; tile flags copy between patches of one size.
	std::vector<CTileElement> flagged = zone->getPatchTexture(0);
	flagged[3].setVegetableState(CTileElement::UnderWater);
	zone->changePatchTextureAndColor(0, &flagged, nullptr);
	zone->copyTileFlagsToPatch(1, zone->getPatch(0));
	EXPECT_EQ(zone->getPatchTexture(1)[3].getVegetableState(), CTileElement::UnderWater);
	EXPECT_EQ(zone->getPatchTexture(1)[2].Tile[0], 77);
	const CRGBA states[4] = {CRGBA(255, 0, 0), CRGBA(0, 255, 0), CRGBA(0, 0, 255), CRGBA(8, 4, 8)};
	zone->colourTilesByVegetableState(states);
	const uint16 expected[4] = {0xF800, 0x07E0, 0x001F, 0x0821};
	EXPECT_EQ(zone->getPatchColor(1)[0].Color, expected[zone->getPatchTexture(1)[0].getVegetableState()]);
	// Corner (2, 2) belongs to tile (1, 1).
	EXPECT_EQ(zone->getPatchColor(1)[8].Color, expected[CTileElement::UnderWater]);
}
