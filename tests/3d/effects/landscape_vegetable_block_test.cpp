#include <gtest/gtest.h>

#include <vector>

#include "driver_null.h"
#include "landscape/landscape_fixture.h"
#include "test_support.h"
#include "vegetable_fixture.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_vegetable_block.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/vegetable_manager.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// A driver that can draw vegetation, and in the landscape's bank a tile set growing one
// vegetable of each distance type 1 to 4 and a rock set growing nothing; gives their tiles.
void setupVegetation(CDriverNull& drv, CLandscape& land, uint16& grassTile, uint16& rockTile)
{
	VXTEST::ensureVegetableContext();
	drv.Caps.VertexProgram = true;
	drv.Caps.VertexProgramEmulated = false;
	land.init();
	CVegetableShape quad = VXTEST::makeVegetableQuad(false, false, true, false);
	const std::string shape = VXTEST::writeVegetableShape(quad, "block_test.veget");
	std::vector<CVegetable> vegets(4);
	for (uint32 i = 0; i < 4; ++i)
	{
		vegets[i].ShapeName = shape;
		vegets[i].Density = CNoiseValue(1.f, 0.f, 1.f);
		vegets[i].DistType = i + 1;
	}
	CTileVegetableDesc desc;
	desc.build(vegets);
	int n;
	const sint grass = land.TileBank.addTileSet("grass");
	land.TileBank.getTileSet(grass)->addTile128(n, land.TileBank);
	grassTile = uint16(land.TileBank.getTileSet(grass)->getTile128(n));
	land.TileBank.getTileSet(grass)->setTileVegetableDesc(desc);
	const sint rock = land.TileBank.addTileSet("rock");
	land.TileBank.getTileSet(rock)->addTile128(n, land.TileBank);
	rockTile = uint16(land.TileBank.getTileSet(rock)->getTile128(n));
	land.TileBank.computeXRef();
}

// A landscape of one 2 x 2-tile patch of side 4 whose tiles grow vegetation.
class LandscapeVegetableBlock : public VXTEST::CLandscapeTest
{
protected:
	LandscapeVegetableBlock()
	{
		uint16 grassTile = 0;
		setupVegetation(Drv, Land, grassTile, RockTile);
		CVegetableManager& mgr = Land.getVegetableManager();
		mgr.updateDriver(&Drv);
		Land.TileBank.registerTileVegetableDescs(&mgr);

		// Mirrored about x = y so that its normal points up: s runs along y, t along x.
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(0, 0, 4);
		auto swapXY = [](CVector& v) { std::swap(v.x, v.y); };
		for (CVector& v : pi.Patch.Vertices)
			swapXY(v);
		for (CVector& v : pi.Patch.Tangents)
			swapXY(v);
		for (CVector& v : pi.Patch.Interiors)
			swapXY(v);
		for (CTileElement& t : pi.Tiles)
			t.Tile[0] = grassTile;
		CZone zone;
		zone.build(0, {pi}, {});
		EXPECT_TRUE(Land.addZone(zone));
		Patch = Land.getZone(0)->getPatch(0);
		Patch->addRefTessBlocks();
		Patch->addRefDLMContext();
		Patch->createVegetableBlock(0, 1, 1);
		Block = Patch->TessBlocks[0].VegetableBlock;
	}
	~LandscapeVegetableBlock() override
	{
		Patch->decRefDLMContext(1);
		Land.clear();
	}

	void viewFrom(float dist) { Block->update(Block->getCenter() + CVector(dist, 0, 0), &Land.getVegetableManager()); }
	std::vector<uint> typesOfTile(uint tile) const
	{
		std::vector<uint> types;
		for (uint d = 0; d < VX3D_VEGETABLE_BLOCK_NUMDIST; ++d)
			if (Block->getInstanceGroup(tile, d))
				types.push_back(d);
		return types;
	}

	CDriverNull Drv;
	CLandscape Land;
	CPatch* Patch = nullptr;
	CLandscapeVegetableBlock* Block = nullptr;
	uint16 RockTile = 0;
};

} // namespace

TEST_F(LandscapeVegetableBlock, GroupsComeAndGoWithTheViewerDistance)
{
	ASSERT_TRUE(Block);
	EXPECT_EQ(Land.getVegetableBlockList().size(), 1);
	EXPECT_EQ(Block->getCenter(), CVector(2, 2, 0));
	EXPECT_EQ(Block->getNearestDistType(), 5);
	viewFrom(60.f);
	EXPECT_EQ(typesOfTile(0), std::vector<uint>{});
	viewFrom(25.f);
	EXPECT_EQ(typesOfTile(0), (std::vector<uint>{2, 3, 4}));
	EXPECT_EQ(typesOfTile(3), (std::vector<uint>{2, 3, 4}));
	EXPECT_EQ(Land.getVegetableManager().getActiveClipBlockList().size(), 1);
	viewFrom(20.f);
	EXPECT_EQ(Block->getNearestDistType(), 2);
	viewFrom(15.f);
	EXPECT_EQ(typesOfTile(1), (std::vector<uint>{1, 2, 3, 4}));
	// Exactly on a ring: nothing changes, from either side.
	viewFrom(20.f);
	EXPECT_EQ(Block->getNearestDistType(), 1);
	viewFrom(25.f);
	viewFrom(45.f);
	EXPECT_EQ(typesOfTile(2), std::vector<uint>{4});
	// Instances stand on the tile and bend with the distance of their type.
	const CVegetableInstanceGroup* ig = Block->getInstanceGroup(2, 4);
	const CVegetableRdrPass& p = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED);
	EXPECT_GE(p.NVertices, 4u * 4u);

	// The refinement updates every block against its centre.
	Land.refine(Block->getCenter() + CVector(0, 12, 0));
	EXPECT_EQ(Block->getNearestDistType(), 1);

	Patch->releaseVegetableBlock(0);
	EXPECT_EQ(Patch->TessBlocks[0].VegetableBlock, nullptr);
	EXPECT_EQ(Land.getVegetableBlockList().size(), 0);
	EXPECT_EQ(Land.getVegetableManager().getActiveClipBlockList().size(), 0);
}

TEST_F(LandscapeVegetableBlock, TilesThatGrowNothing)
{
	// Tile 1: vegetation off; tile 2: its second layer's tile set grows nothing.
	Patch->releaseVegetableBlock(0);
	Patch->Tiles[1].setVegetableState(CTileElement::VegetNone);
	Patch->Tiles[2].Tile[1] = RockTile;
	Patch->Tiles[3].setVegetableState(CTileElement::UnderWater);
	Patch->createVegetableBlock(0, 0, 0);
	Block = Patch->TessBlocks[0].VegetableBlock;
	viewFrom(5.f);
	// No vegetable of distance type 0: those groups were deleted as empty.
	EXPECT_EQ(typesOfTile(0), (std::vector<uint>{1, 2, 3, 4}));
	EXPECT_TRUE(typesOfTile(1).empty());
	EXPECT_TRUE(typesOfTile(2).empty());
	EXPECT_EQ(typesOfTile(3), (std::vector<uint>{1, 2, 3, 4}));
}

TEST_F(LandscapeVegetableBlock, TilesGeneratedInAnyOrderMatch)
{
	auto positions = [this](uint tile)
	{
		const CVegetableInstanceGroup* ig = Block->getInstanceGroup(tile, 3);
		const CVegetableRdrPass& p = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED);
		CVertexBuffer& vb = Land.getVegetableManager()
		                        .getVBAllocatorForRdrPassAndVBHardMode(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED, p.HardMode)
		                        .getSoftwareVertexBuffer();
		CVertexBufferRead vba;
		vb.lock(vba);
		std::vector<CVector> out;
		for (uint32 i = 0; i < p.NVertices; ++i)
			out.push_back(
			    *reinterpret_cast<const CVector*>(static_cast<const uint8*>(vba.getVertexCoordPointer(p.Vertices[i])) +
			                                      vb.getValueOffEx(CVertexBuffer::TexCoord2)));
		return out;
	};
	viewFrom(35.f);
	const std::vector<CVector> first = positions(1);
	ASSERT_FALSE(first.empty());
	for (const CVector& c : first)
	{
		EXPECT_GE(c.y, 1.5f);
		EXPECT_LE(c.y, 4.5f);
		EXPECT_LE(c.x, 2.5f);
	}
	viewFrom(60.f);
	// The tile created again, after other groups came and went elsewhere.
	viewFrom(15.f);
	viewFrom(35.f);
	EXPECT_EQ(positions(1), first);
}

namespace
{

const CPlane NoClip[4] = {CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};

// Vegetation on a whole landscape driven frame by frame: a near zone of one 4 x 4-tile patch
// (four tess blocks) of grass, and a far one beyond the tile distance.
class LandscapeVegetation : public VXTEST::CLandscapeTest
{
protected:
	LandscapeVegetation()
	{
		uint16 rockTile = 0;
		setupVegetation(Drv, Land, GrassTile, rockTile);
		addGrass(1, 0.f);
		addGrass(2, 1000.f);
		frame();
	}
	~LandscapeVegetation() override { Land.clear(); }

	void addGrass(uint16 id, float x)
	{
		CPatchInfo pi = VXTEST::makeGroundPatchInfo(x, 0.f, 16.f, 4, 0.f);
		for (CTileElement& t : pi.Tiles)
			t.Tile[0] = GrassTile;
		CZone zone;
		zone.build(id, {pi}, {});
		EXPECT_TRUE(Land.addZone(zone));
	}
	void frame(const CVector& eye = CVector(8, 8, 2))
	{
		Land.setDriver(&Drv);
		Land.clip(eye, {});
		Land.refine(eye);
		Land.render(eye, CVector(0, 1, 0), NoClip, false);
	}
	CPatch& patch(uint16 zone) { return *Land.getZone(zone)->getPatch(0); }
	// The tess blocks of the patch that have their vegetable block, and those that have tiles drawn.
	uint blocks(uint16 zone)
	{
		return count(zone, [](const CTessBlock& b) { return b.VegetableBlock != nullptr; });
	}
	uint drawn(uint16 zone)
	{
		return count(zone, [](const CTessBlock& b) { return b.TileMaterialCount != 0; });
	}
	template <class F> uint count(uint16 zone, F f)
	{
		uint n = 0;
		for (const CTessBlock& b : patch(zone).TessBlocks)
			n += f(b) ? 1 : 0;
		return n;
	}
	// Instance groups of every block, made by the blocks' updates as the viewer comes near.
	uint groups()
	{
		uint n = 0;
		for (const CTessBlock& b : patch(1).TessBlocks)
			if (b.VegetableBlock)
				for (uint tile = 0; tile < 4; ++tile)
					for (uint d = 0; d < VX3D_VEGETABLE_BLOCK_NUMDIST; ++d)
						n += b.VegetableBlock->getInstanceGroup(tile, d) ? 1 : 0;
		return n;
	}

	CDriverNull Drv;
	CLandscape Land;
	uint16 GrassTile = 0;
};

} // namespace

TEST_F(LandscapeVegetation, SwitchingOnGivesEveryDrawnBlockItsVegetation)
{
	ASSERT_TRUE(Land.driverSupportsVegetation());
	ASSERT_EQ(drawn(1), 4u);
	EXPECT_EQ(drawn(2), 0u);
	EXPECT_EQ(blocks(1), 0u);

	Land.setVegetableEnabled(true);
	EXPECT_TRUE(Land.isVegetableActive());
	EXPECT_EQ(blocks(1), 4u);
	EXPECT_EQ(blocks(2), 0u);
	EXPECT_EQ(Land.getVegetableBlockList().size(), 4);
	frame();
	const uint made = groups();
	EXPECT_GT(made, 0u);

	// The same density keeps the blocks and what they grew; another one makes them again, empty.
	Land.setVegetableDensity(Land.getVegetableDensity());
	EXPECT_EQ(groups(), made);
	Land.setVegetableDensity(0.5f);
	EXPECT_EQ(blocks(1), 4u);
	EXPECT_EQ(groups(), 0u);

	Land.setVegetableEnabled(false);
	EXPECT_EQ(blocks(1), 0u);
	EXPECT_EQ(Land.getVegetableBlockList().size(), 0);
	EXPECT_EQ(Land.getVegetableManager().getActiveClipBlockList().size(), 0);
}

// With vegetation on, a block gets its vegetation when its first tile is drawn, and loses it
// with its last one.
TEST_F(LandscapeVegetation, BlocksFollowTheTilesDrawn)
{
	Land.setVegetableEnabled(true);
	ASSERT_TRUE(Land.removeZone(1));
	addGrass(1, 0.f);
	EXPECT_EQ(blocks(1), 0u);
	frame();
	EXPECT_EQ(drawn(1), 4u);
	EXPECT_EQ(blocks(1), 4u);
	EXPECT_EQ(Land.getVegetableBlockList().size(), 4);

	frame(CVector(500, 8, 2));
	EXPECT_EQ(drawn(1), 0u);
	EXPECT_EQ(blocks(1), 0u);
	EXPECT_EQ(Land.getVegetableBlockList().size(), 0);
}

TEST(VegetableLightInfo, TheTwoStrongestLightsReachTheGroup)
{
	CPointLightNamed lights[3];
	const float influence[3] = {0.2f, 0.9f, 0.5f};
	std::vector<CPointLightInfluence> list;
	for (int i = 0; i < 3; ++i)
	{
		lights[i].setPosition(CVector(float(i), 0, 10));
		lights[i].setupAttenuation(100.f, 200.f);
		lights[i].UnanimatedDiffuse = CRGBA(200, 100, 50, 255);
		CPointLightInfluence inf;
		inf.PointLight = &lights[i];
		inf.Influence = influence[i];
		list.push_back(inf);
	}
	CVegetableLightInfo info;
	setupVegetableLightInfo(list, CVector(1, 0, 0), info);
	ASSERT_EQ(info.NumLights, 2u);
	EXPECT_EQ(info.PointLight[0], &lights[1]);
	EXPECT_EQ(info.PointLight[1], &lights[2]);
	EXPECT_EQ(info.PointLightFactor[0], 230u);
	EXPECT_EQ(info.PointLightFactor[1], 128u);
	EXPECT_EQ(info.Direction[0], CVector(0, 0, -1));
	EXPECT_EQ(info.Color[1], CRGBA(100, 50, 25, 127));
	EXPECT_EQ(list[0].BackupInfluence, 0.9f);
}

TEST_F(LandscapeVegetableBlock, LumelsModulateLitInstances)
{
	// A lit shape in the grass tile set.
	CVegetableShape lit = VXTEST::makeVegetableQuad(true, false, false, false);
	std::vector<CVegetable> vegets(1);
	vegets[0].ShapeName = VXTEST::writeVegetableShape(lit, "block_test_lit.veget");
	vegets[0].Density = CNoiseValue(1.f, 0.f, 1.f);
	vegets[0].DistType = 0;
	CTileVegetableDesc desc;
	desc.build(vegets);
	desc.registerToManager(&Land.getVegetableManager());
	Land.TileBank.getTileSet(0)->setTileVegetableDesc(desc);

	// Shade 128 and beyond is full light; 64 about half (the light's diffuse 150 on top).
	struct
	{
		uint8 Shade, Diffuse, Primary;
	} cases[] = {{200, 255, 149}, {128, 255, 149}, {64, 128, 75}};
	for (const auto& c : cases)
	{
		std::vector<uint8> lumels(size_t(Patch->OrderS) * 4 * Patch->OrderT * 4, c.Shade);
		Patch->packShadowMap(lumels.data());
		viewFrom(5.f);
		const CVegetableInstanceGroup* ig = Block->getInstanceGroup(0, 0);
		ASSERT_TRUE(ig);
		const CVegetableRdrPass& p = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_LIGHTED);
		ASSERT_GT(p.NLightedInstances, 0u);
		EXPECT_EQ(p.LightedInstances[0].MatDiffuse, CRGBA(c.Diffuse, c.Diffuse, c.Diffuse, 255));
		CVertexBuffer& vb = Land.getVegetableManager()
		                        .getVBAllocatorForRdrPassAndVBHardMode(VX3D_VEGETABLE_RDRPASS_LIGHTED, p.HardMode)
		                        .getSoftwareVertexBuffer();
		{
			CVertexBufferRead vba;
			vb.lock(vba);
			const CRGBA col =
			    *reinterpret_cast<const CRGBA*>(static_cast<const uint8*>(vba.getVertexCoordPointer(p.Vertices[0])) +
			                                    vb.getValueOffEx(CVertexBuffer::PrimaryColor));
			EXPECT_EQ(col.R, c.Primary) << int(c.Shade);
		}
		viewFrom(60.f);
	}
}
