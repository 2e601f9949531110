/*
 * Checks what a vegetable manager sends to a driver, what it hands to blend layer models, and the
 * state it leaves behind. The fixture ties one manager to a scene and a recording driver; block()
 * adds single quads, render() runs a frame from the origin along +y, and the tests compare the
 * recorded draws. Opaque quads reach the driver during that call. Blended ones are merely listed
 * in a layer, and are drawn when the layer's own render runs. The last two tests build their own
 * manager, for a layer count of zero and for a manager without a scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver_null.h"
#include "test_support.h"
#include "vegetable_fixture.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vegetable_blend_layer_model.h"
#include "vyx/3d/vegetable_manager.h"
#include "vyx/misc/class_id.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeVegetableQuad;

namespace
{

// Keeps, for each draw, the fog state and the program it was made with, and counts buffer switches.
class CRenderDriver : public CDriverNull
{
public:
	// The state is copied at draw time because it cannot be read back later: after a render the
	// program is null again and the caller's fog is restored.
	struct CDraw
	{
		bool Fog;
		CVertexProgram* Program;
		const CVertexBuffer* VB;
		uint32 First;
		uint32 Count;
	};
	std::vector<CDraw> Draws;
	uint32 VBActivations = 0;

	// Adds one record and forwards once, so Draws[i] and the base class's getDraws()[i] describe
	// the same draw, provided neither log was cleared alone.
	bool renderSimpleTriangles(uint32 firstIndex, uint32 ntris) override
	{
		Draws.push_back({isFogActive(), getActiveVertexProgram(), getActiveVertexBuffer(), firstIndex, ntris});
		return CDriverNull::renderSimpleTriangles(firstIndex, ntris);
	}
	bool activeVertexBuffer(CVertexBuffer& vb) override
	{
		++VBActivations;
		return CDriverNull::activeVertexBuffer(vb);
	}
};

class VegetableRender : public testing::Test
{
protected:
	// Hard capacities of 6 vertices: the first quad of each format fits, the next does not.
	VegetableRender() : Mgr(6, 6, 20, 60.f)
	{
		VXTEST::ensureVegetableContext();
		// The registry is a singleton that outlives a test, so it is emptied before the basic
		// models are registered again.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Drv.Caps.VertexProgram = true;
		Mgr.updateDriver(&Drv);
		Mgr.createVegetableBlendLayersModels(&Scene);
		Clip = Mgr.createClipBlock();
	}
	~VegetableRender() override
	{
		// Goes from the inside out: groups, then the sort blocks that held them, then the clip
		// block. A test that deletes one itself must take it out of its vector, or it is deleted
		// twice.
		for (CVegetableInstanceGroup* ig : Igs)
			Mgr.deleteIg(ig);
		for (CVegetableSortBlock* sb : Sorts)
			Mgr.deleteSortBlock(sb);
		Mgr.deleteClipBlock(Clip);
	}

	// A sort block at center holding one instance of the shape at center.
	CVegetableSortBlock* block(CVegetableShape& shape, const CVector& center, TVegetableWater water = WaterAbove)
	{
		// The order matters: the reservation is gathered, compiled into the group, then filled
		// between lock and unlock. The shape, water side and count of 1 reserved must match what
		// addInstance brings.
		CVegetableSortBlock* sb = Mgr.createSortBlock(Clip, center, 1.f);
		Sorts.push_back(sb);
		CVegetableInstanceGroup* ig = Mgr.createIg(sb);
		Igs.push_back(ig);
		CVegetableInstanceGroupReserve reserve;
		Mgr.reserveIgAddInstances(reserve, &shape, water, 1);
		Mgr.reserveIgCompile(ig, reserve);
		CMatrix m;
		m.setPos(center);
		Mgr.lockBuffers();
		Mgr.addInstance(ig, &shape, m, CRGBAF(0.5f, 0.5f, 0.5f, 1), CRGBAF(1, 1, 1, 1), 1.f, 0.f, 1.f, 30.f, water,
		                CVegetableUV8());
		Mgr.unlockBuffers();
		sb->updateSortBlock();
		return sb;
	}

	void render(ITexture* dlm = nullptr) { Mgr.render(CVector(0, 0, 0), CVector(0, 1, 0), {}, dlm, &Drv); }

	// The pass whose program drew, -1 when none.
	int passOf(CVertexProgram* vp, bool fog) const
	{
		for (uint32 p = 0; p < VX3D_VEGETABLE_NRDRPASS; ++p)
			if (vp == Mgr.getVertexProgram(p, fog))
				return int(p);
		return -1;
	}

	// Members are destroyed in reverse order, so the manager goes before the scene and the driver
	// it was given pointers to. Keep Mgr declared below both.
	CRenderDriver Drv;
	CScene Scene{false};
	CVegetableManager Mgr;
	CVegetableClipBlock* Clip;
	std::vector<CVegetableSortBlock*> Sorts;
	std::vector<CVegetableInstanceGroup*> Igs;
};

} // namespace

TEST_F(VegetableRender, NothingVisibleTouchesNoDriver)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	block(lit, CVector(0, 10, 0));
	Drv.enableFog(true);
	Drv.clearLogs();
	Mgr.resetNumFacesRendered();
	// Everything lies in front of this plane: outside.
	Mgr.render(CVector(0, 0, 0), CVector(0, 1, 0), {CPlane(0, 0, 1, 1000)}, nullptr, &Drv);
	EXPECT_TRUE(Drv.getCallLog().empty());
	EXPECT_TRUE(Drv.isFogActive());
	EXPECT_EQ(Mgr.getNumFacesRendered(), 0u);
	// An idle clip block (no group) is not drawn either.
	CVegetableClipBlock* idle = Mgr.createClipBlock();
	Mgr.render(CVector(0, 0, 0), CVector(0, 1, 0), {}, nullptr, &Drv);
	// Draws was not cleared between the two renders, so the single entry is the lit block in the
	// second one; the first render and the idle block added nothing.
	EXPECT_EQ(Drv.Draws.size(), 1u);
	Mgr.deleteClipBlock(idle);
}

TEST_F(VegetableRender, OpaquePassesDrawHardThenSoft)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	CVegetableShape lit2 = makeVegetableQuad(true, false, true, false);
	CVegetableShape unlit = makeVegetableQuad(false, false, false, false);
	CVegetableShape unlit2 = makeVegetableQuad(false, false, true, false);
	// The second of each format overflows its hard buffer.
	block(lit, CVector(0, 5, 0));
	block(lit2, CVector(0, 6, 0));
	block(unlit, CVector(0, 7, 0));
	block(unlit2, CVector(0, 8, 0));
	render();
	ASSERT_EQ(Drv.Draws.size(), 4u);
	// A quad has 4 vertices, so a second one would bring a hard buffer to 8 where 6 fit. The first
	// of each format is therefore hard, in passes 0 and 2, and the later ones are soft, in passes
	// 1 and 3.
	const int expectedPass[4] = {0, 2, 1, 3};
	const bool expectedHard[4] = {true, true, false, false};
	for (size_t i = 0; i < 4; ++i)
	{
		const CRenderDriver::CDraw& d = Drv.Draws[i];
		const uint32 pass = uint32(expectedPass[i]);
		EXPECT_EQ(passOf(d.Program, false), expectedPass[i]) << i;
		CVegetableVBAllocator& a = Mgr.getVBAllocatorForRdrPassAndVBHardMode(pass, expectedHard[i]);
		EXPECT_EQ(d.VB, expectedHard[i] ? &a.getHardwareVertexBuffer() : &a.getSoftwareVertexBuffer()) << i;
		EXPECT_EQ(d.Count, 2u);
		EXPECT_EQ((Drv.getDraws()[i].Material.Flags & IDRV_MAT_TWO_SIDED) != 0,
		          CVegetableManager::doubleSidedRdrPass(pass))
		    << i;
		EXPECT_EQ(Drv.getDraws()[i].Material.AlphaTestThreshold, 0.5f);
	}
	EXPECT_EQ(Drv.getRangeErrors(), 0u);
	EXPECT_EQ(Mgr.getNumFacesRendered(), 8u);
	EXPECT_EQ(Drv.getActiveVertexProgram(), nullptr);
	// Drawn relative to the camera.
	EXPECT_EQ(Drv.getModelMatrix().getPos(), CVector(0, 0, 0));
}

TEST_F(VegetableRender, FogIsOffWhenItStartsBeyondTheLayers)
{
	// The fixture's layers reach 60 m. Fog from 70 m cannot touch them, so it is off during the
	// draw and the program without fog serves; fog from 30 m stays on.
	struct
	{
		float FogStart;
		bool FogWhileDrawing;
	} cases[] = {{70.f, false}, {30.f, true}};
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	block(lit, CVector(0, 5, 0));
	for (const auto& c : cases)
	{
		Drv.Draws.clear();
		Drv.setupFog(c.FogStart, 200.f, CRGBA(0, 0, 0));
		Drv.enableFog(true);
		render();
		ASSERT_EQ(Drv.Draws.size(), 1u);
		EXPECT_EQ(Drv.Draws[0].Fog, c.FogWhileDrawing) << c.FogStart;
		EXPECT_EQ(passOf(Drv.Draws[0].Program, c.FogWhileDrawing), 0) << c.FogStart;
		EXPECT_TRUE(Drv.isFogActive()) << c.FogStart;
	}
}

TEST_F(VegetableRender, DynamicLightmapGoesToStageZero)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	block(lit, CVector(0, 5, 0));
	static uint8 texels[16] = {};
	CSmartPtr<ITexture> dlm = new CTextureMem(texels, 16, false, false, 2, 2);
	render(dlm);
	EXPECT_EQ(Drv.getDraws().back().Material.Textures[0], dlm.getPtr());
	EXPECT_EQ(Mgr.getMaterial().getTexEnvOpRGB(0), CMaterial::Add);
	EXPECT_EQ(Mgr.getMaterial().getTexEnvOpRGB(1), CMaterial::Modulate);
	// Without a lightmap the stage must be emptied again, or the manager's material would keep the
	// texture of the previous render.
	render();
	EXPECT_EQ(Drv.getDraws().back().Material.Textures[0], nullptr);
}

TEST_F(VegetableRender, SortBlocksGoToTheLayerOfTheirDistance)
{
	// A layer is 60 / 20 = 3 m deep and the quotient is truncated. The expected layers fit the
	// straight distance to the centre, not the depth along the view: in the last case sqrt(9 +
	// 894.01) is about 30.05, which gives layer 10, while 29.9 alone would give 9.
	struct
	{
		CVector Center;
		uint32 Layer;
	} cases[] = {
	    {CVector(0, 10.5f, 0), 3},  // 10.5 x 20 / 60 = 3.5
	    {CVector(0, -5, 0), 0},     // behind the camera
	    {CVector(0, 100, 0), 19},   // beyond the last layer
	    {CVector(3, 29.9f, 0), 10}, // just under 10
	};
	CVegetableShape blended = makeVegetableQuad(false, false, true, true);
	std::vector<CVegetableSortBlock*> sbs;
	for (const auto& c : cases)
		sbs.push_back(block(blended, c.Center));
	CVegetableSortBlock* under = block(blended, CVector(0, 10.5f, 0), WaterUnder);
	render();
	// Nothing of the z-sorted pass is drawn by the manager itself.
	EXPECT_TRUE(Drv.Draws.empty());
	for (size_t i = 0; i < sbs.size(); ++i)
	{
		const auto& blocks = Mgr.getBlendLayerModel(cases[i].Layer, false)->SortBlocks;
		EXPECT_NE(std::find(blocks.begin(), blocks.end(), sbs[i]), blocks.end()) << i;
	}
	// A block behind the camera has a negative key, which must be clamped to layer 0 before it can
	// serve as an index.
	EXPECT_LT(sbs[1]->getSortKey(), 0.f);
	EXPECT_EQ(Mgr.getBlendLayerModel(3, true)->SortBlocks, std::vector<CVegetableSortBlock*>{under});
	// Layers stand at i x 3 m along the view.
	EXPECT_EQ(Mgr.getBlendLayerModel(3, false)->getWorldMatrix().getPos(), CVector(0, 9, 0));
	EXPECT_EQ(Mgr.getBlendLayerModel(3, true)->getWorldMatrix().getPos(), CVector(0, 9, 0));
	// A second render does not list them twice.
	render();
	// No layer drew its list between the two renders, so the manager has to empty the lists itself
	// before filling them.
	EXPECT_EQ(Mgr.getBlendLayerModel(19, false)->SortBlocks.size(), 1u);
}

TEST_F(VegetableRender, QuadrantFollowsTheBlockOrTheView)
{
	CVegetableShape blended = makeVegetableQuad(false, false, true, true);
	// Ahead and to the right (-x is quadrant 2's direction, +x quadrant 6's).
	CVegetableSortBlock* right = block(blended, CVector(10, 0.5f, 0));
	// Around the camera: seen along the view, +y is quadrant 0.
	CVegetableSortBlock* around = block(blended, CVector(0.3f, -0.2f, 0));
	render();
	EXPECT_EQ(right->getQuadrantId(), 6u);
	// The centre is about 0.36 m away, within the 1 given to createSortBlock, so the view
	// direction decides. The direction to the centre would point slightly backwards, which is also
	// why the key is negative.
	EXPECT_EQ(around->getQuadrantId(), 0u);
	EXPECT_LT(around->getSortKey(), 0.f);
}

TEST_F(VegetableRender, LayerModelDrawsFarthestFirstAndSwitchesBuffersOnChange)
{
	CVegetableShape blended = makeVegetableQuad(false, false, true, true);
	// The first fits the hard buffer, the next two go soft; all three in layer 3.
	CVegetableSortBlock* nearHard = block(blended, CVector(0, 10.2f, 0));
	CVegetableSortBlock* mid = block(blended, CVector(0, 10.5f, 0));
	CVegetableSortBlock* far = block(blended, CVector(0, 10.8f, 0));
	ASSERT_TRUE(nearHard->ZSortHardMode);
	ASSERT_FALSE(mid->ZSortHardMode);
	render();
	CVegetableBlendLayerModel* layer = Mgr.getBlendLayerModel(3, false);
	// Created from near to far but listed from far to near, so the order comes from sorting.
	// Divided by 3, the distances give 3.4, 3.5 and 3.6, all layer 3.
	ASSERT_EQ(layer->SortBlocks, (std::vector<CVegetableSortBlock*>{far, mid, nearHard}));

	Drv.setupFog(70.f, 200.f, CRGBA(0, 0, 0));
	Drv.enableFog(true);
	Drv.VBActivations = 0;
	Mgr.resetNumFacesRendered();
	layer->render(&Drv);
	// Hard first, then soft for the far two, then hard again.
	EXPECT_EQ(Drv.VBActivations, 3u);
	ASSERT_EQ(Drv.Draws.size(), 3u);
	CVegetableVBAllocator& soft = Mgr.getVBAllocatorForRdrPassAndVBHardMode(4, false);
	CVegetableVBAllocator& hard = Mgr.getVBAllocatorForRdrPassAndVBHardMode(4, true);
	EXPECT_EQ(Drv.Draws[0].VB, &soft.getSoftwareVertexBuffer());
	EXPECT_EQ(Drv.Draws[1].VB, &soft.getSoftwareVertexBuffer());
	EXPECT_EQ(Drv.Draws[2].VB, &hard.getHardwareVertexBuffer());
	for (const CRenderDriver::CDraw& d : Drv.Draws)
	{
		EXPECT_EQ(passOf(d.Program, false), 4);
		EXPECT_FALSE(d.Fog);
		EXPECT_EQ(d.Count, 2u);
	}
	EXPECT_EQ(Drv.Draws[2].First, nearHard->getSortedTriangleIndex(nearHard->getQuadrantId()));
	const CMaterialSnapshot& m = Drv.getDraws().back().Material;
	// Blending without depth writes keeps a quad from hiding those drawn after it. The threshold
	// of 0.1, against 0.5 in the opaque passes, lets fainter texels through.
	EXPECT_NE(m.Flags & IDRV_MAT_BLENDING, 0u);
	EXPECT_EQ(m.Flags & IDRV_MAT_Z_WRITE, 0u);
	EXPECT_EQ(m.AlphaTestThreshold, 0.1f);
	EXPECT_EQ(Drv.getRangeErrors(), 0u);
	EXPECT_EQ(Mgr.getNumFacesRendered(), 6u);
	EXPECT_TRUE(layer->SortBlocks.empty());
	EXPECT_TRUE(Drv.isFogActive());
	EXPECT_EQ(Drv.getActiveVertexProgram(), nullptr);

	// Empty: nothing reaches the driver.
	Drv.clearLogs();
	layer->render(&Drv);
	EXPECT_TRUE(Drv.getCallLog().empty());
}

TEST_F(VegetableRender, DeletedSortBlockLeavesItsLayer)
{
	CVegetableShape blended = makeVegetableQuad(false, false, true, true);
	block(blended, CVector(0, 10.5f, 0));
	render();
	ASSERT_EQ(Mgr.getBlendLayerModel(3, false)->SortBlocks.size(), 1u);
	// The group goes before its block, and both leave the fixture's vectors so that the destructor
	// does not delete them again.
	Mgr.deleteIg(Igs.back());
	Igs.pop_back();
	Mgr.deleteSortBlock(Sorts.back());
	Sorts.pop_back();
	// A pointer left in the list would be followed at the layer's next draw, after the block is
	// gone.
	EXPECT_TRUE(Mgr.getBlendLayerModel(3, false)->SortBlocks.empty());
}

TEST_F(VegetableRender, WindTablesFollowTheBendMinimum)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	block(lit, CVector(0, 5, 0));
	const CVector dir = CVector(3, 4, 0).normed();
	Mgr.setWind(CVector(3, 4, 7), 2.f, 0.5f, 1.f);
	Mgr.setTime(0.);
	render();
	// A minimum of 1 leaves no room to swing: all 64 entries hold 2 x 0.5 = 1 times the direction
	// (0.6, 0.8), and the x steps between them are 0. The wind's z of 7 has no effect.
	for (uint i = 0; i < 64; ++i)
	{
		EXPECT_NEAR(Mgr.getWindLut(i).x, 2 * 0.5f * dir.x, 1e-6f) << i;
		EXPECT_NEAR(Mgr.getWindLut(i).y, 2 * 0.5f * dir.y, 1e-6f) << i;
		EXPECT_NEAR(Mgr.getWindLutDelta(i).x, 0.f, 1e-6f) << i;
	}
	// The axis is the wind direction turned by 90 degrees, (-0.8, 0.6), since leaning along the
	// wind means rotating about the line across it.
	EXPECT_NEAR(Mgr.getAngleAxis().x, -dir.y, 1e-6f);
	EXPECT_NEAR(Mgr.getAngleAxis().y, dir.x, 1e-6f);

	// Without a minimum the bend goes from 0 to twice the power and back; the phase wraps at 16.
	Mgr.setWind(CVector(1, 0, 0), 2.f, 0.5f, 0.f);
	// Time 10 multiplied by the 2 given to setWind makes 20, and 20 - 16 leaves the phase of 4
	// checked below.
	Mgr.setTime(10.);
	render();
	EXPECT_NEAR(Mgr.getWindLut(0).x, 0.f, 1e-6f);
	EXPECT_NEAR(Mgr.getWindLut(32).x, 1.f, 1e-6f);
	EXPECT_NEAR(Mgr.getWindLut(16).x, 0.5f, 1e-6f);
	// The last entry's step leads back to entry 0, so the table can be read across its end without
	// a jump.
	EXPECT_NEAR(Mgr.getWindLutDelta(63).x, Mgr.getWindLut(0).x - Mgr.getWindLut(63).x, 1e-6f);
	EXPECT_NEAR(Mgr.getWindPhaseTime(), 4.0, 1e-6);
}

TEST_F(VegetableRender, LayerModelsLiveInTheScene)
{
	CVegetableBlendLayerModel* above = Mgr.getBlendLayerModel(0, false);
	CVegetableBlendLayerModel* under = Mgr.getBlendLayerModel(19, true);
	ASSERT_NE(above, nullptr);
	ASSERT_NE(under, nullptr);
	EXPECT_EQ(above->VegetableManager, &Mgr);
	EXPECT_EQ(under->getOrderingLayer(), 2);
	EXPECT_TRUE(above->getStateFlag(CTransform::IsTransparent));
	EXPECT_FALSE(above->getStateFlag(CTransform::IsOpaque));
	EXPECT_TRUE(above->getStateFlag(CTransform::IsRenderable));
	EXPECT_EQ(Mgr.getBlendLayerModel(20, false), nullptr);

	// The scene deleting a layer first clears the manager's entry.
	Scene.deleteModel(above);
	EXPECT_EQ(Mgr.getBlendLayerModel(0, false), nullptr);
	CVegetableShape blended = makeVegetableQuad(false, false, true, true);
	block(blended, CVector(0, 1.5f, 0));
	render();
	// 1.5 / 3 = 0.5 puts the block in layer 0 above water, whose model is gone. Render must then
	// drop the block, not list it in the model under water.
	EXPECT_TRUE(Mgr.getBlendLayerModel(0, true)->SortBlocks.empty());

	// A manager that goes takes its layers out of the scene.
	const size_t before = Scene.getModels().size();
	{
		CVegetableManager other(10, 10, 3, 30.f);
		other.createVegetableBlendLayersModels(&Scene);
		EXPECT_EQ(Scene.getModels().size(), before + 6);
	}
	EXPECT_EQ(Scene.getModels().size(), before);
}

TEST(VegetableBlendLayers, OneLayerAtLeast)
{
	// The reach is divided by the number of layers, so a count of 0 has to be raised to 1.
	CVegetableManager mgr(10, 10, 0, 60.f);
	EXPECT_EQ(mgr.getNumBlendLayers(), 1u);
}

TEST(VegetableBlendLayers, WithoutASceneTheZSortedPassIsLeftOut)
{
	VXTEST::ensureVegetableContext();
	CRenderDriver drv;
	drv.Caps.VertexProgram = true;
	CVegetableManager mgr(10, 10, 20, 60.f);
	CVegetableClipBlock* cb = mgr.createClipBlock();
	CVegetableSortBlock* sb = mgr.createSortBlock(cb, CVector(0, 10, 0), 1.f);
	CVegetableInstanceGroup* ig = mgr.createIg(sb);
	CVegetableShape blended = makeVegetableQuad(false, false, true, true);
	CVegetableShape unlit = makeVegetableQuad(false, false, false, false);
	CVegetableInstanceGroupReserve reserve;
	mgr.reserveIgAddInstances(reserve, &blended, WaterAbove, 1);
	mgr.reserveIgAddInstances(reserve, &unlit, WaterAbove, 1);
	mgr.reserveIgCompile(ig, reserve);
	CMatrix m;
	m.setPos(CVector(0, 10, 0));
	mgr.addInstance(ig, &blended, m, CRGBAF(1, 1, 1, 1), CRGBAF(1, 1, 1, 1), 1, 0, 1, 30, WaterAbove, CVegetableUV8());
	mgr.addInstance(ig, &unlit, m, CRGBAF(1, 1, 1, 1), CRGBAF(1, 1, 1, 1), 1, 0, 1, 30, WaterAbove, CVegetableUV8());
	sb->updateSortBlock();
	VXTEST::CAssertCounter asserts;
	mgr.render(CVector(0, 0, 0), CVector(0, 1, 0), {}, nullptr, &drv);
	EXPECT_EQ(asserts.count(), 0u);
	// The one draw is the unlit quad. The blended one has no layer model to be listed in and is
	// skipped without an assert.
	EXPECT_EQ(drv.Draws.size(), 1u);
	mgr.deleteIg(ig);
	mgr.deleteSortBlock(sb);
	mgr.deleteClipBlock(cb);
}
