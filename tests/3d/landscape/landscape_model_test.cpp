/*
 * Runs a landscape model inside a scene on the null driver and reads back what was drawn or
 * uploaded. The fixture loads a zone of one patch and gives the clip traversal planes that cut
 * nothing; the tests then move the camera, narrow the pyramid or step a clock, and call either the
 * model's own traversals or a whole scene render. The model registry, the timer source and the
 * landscape's clip planes are global, so the code here that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_far.h"
#include "vyx/3d/track.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/time_vx.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeSquarePatchInfo;

namespace
{

// An instance of a shape that is a landscape model.
class CLandscapeInstance : public CTransformShape, public CLandscapeModel
{
};

// Gives its prepared instance.
class CLandscapeShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CLandscapeShape)
	CLandscapeInstance* Instance = nullptr;
	void serial(IStream& f) override { f.serialVersion(0); }
	// Hands out the same object at every call without owning it, so the instance must outlive its
	// use by the scene.
	CTransformShape* createInstance(CScene&) override { return Instance; }
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
};

// A clock whose counter the test moves (1000 ticks a second).
class CStepClock : public ITimerSource
{
public:
	// 5000 ticks read as 5 s; a step of 1000 takes the clock to 6 s.
	sint64 Counter = 5000;
	bool queryFrequency(sint64& f) override
	{
		f = 1000;
		return true;
	}
	bool queryCounter(sint64& c) override
	{
		c = Counter;
		return true;
	}
	uint64 milliseconds() override { return uint64(Counter); }
};

class LandscapeModel : public VXTEST::CLandscapeTest
{
protected:
	// The registry outlives a test, so it is emptied and refilled before createModel looks up the
	// landscape's class id.
	LandscapeModel()
	{
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.getRenderTrav().setDriver(&Drv);
		Model = static_cast<CLandscapeModel*>(Scene.createModel(LandscapeModelClassId));
		CZone zone;
		zone.build(1, {makeSquarePatchInfo(0, 0, 40, 4, 4)}, {});
		EXPECT_TRUE(Model->Landscape.addZone(zone));
		// A plane with a zero normal has the same value at every point, its d: -1 for near down to
		// -6 for bottom. The distinct values let a test see which plane was copied where.
		CClipTrav& clip = Scene.getClipTrav();
		// Near, far, left, top, right, bottom: all far behind, clipping nothing.
		for (size_t i = 0; i < 6; ++i)
			clip.FrustumWorldPlanes[i] = CPlane(0, 0, 0, -float(i + 1));
		clip.WorldPlanes = clip.FrustumWorldPlanes;
	}
	~LandscapeModel() override
	{
		Scene.deleteModel(Model);
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		// These planes are static and outlive the scene, so the next test must not inherit them.
		for (CPlane& p : CLandscapeGlobals::CurrentClipPlanes)
			p = CPlane();
	}

	// Each traversal holds the position twice, in its camera matrix and in CamPos, and both must
	// agree. The orientation stays the matrix's default.
	void cameraAt(const CVector& p)
	{
		CMatrix m;
		m.setPos(p);
		Scene.getClipTrav().setCamMatrix(m);
		Scene.getRenderTrav().setCamMatrix(m);
		Scene.getClipTrav().CamPos = p;
		Scene.getRenderTrav().CamPos = p;
	}

	// Declared before Scene and so destroyed after it: the render traversal holds a pointer to
	// this driver.
	CDriverNull Drv;
	CScene Scene{true};
	CLandscapeModel* Model = nullptr;
};

TEST_F(LandscapeModel, IsRegisteredAndClippedThroughTheRootCluster)
{
	ASSERT_NE(Model, nullptr);
	EXPECT_EQ(Model->Landscape.getScene(), &Scene);
	EXPECT_TRUE(Model->clipHasParent(Scene.getRootCluster()));
	EXPECT_FALSE(Model->clipHasParent(Scene.getRoot()));
	EXPECT_EQ(Model->getRenderFilterType(), 1u);
	EXPECT_FALSE(Model->AdditiveEnabled);
}

TEST_F(LandscapeModel, TwoDifferentPyramidsInAFrameClipWithTheFullFrustum)
{
	CClipTrav& clip = Scene.getClipTrav();
	const std::vector<CPlane> narrow = {CPlane(1, 0, 0, -5), CPlane(0, 1, 0, -5)};
	const std::vector<CPlane> other = {CPlane(-1, 0, 0, -5)};
	// The date marks the frame: traversals under one date are weighed together.
	clip.CurrentDate = 10;
	clip.WorldPlanes = narrow;
	Model->traverseClip();
	Model->traverseClip();
	EXPECT_EQ(Model->CurrentPyramid.size(), narrow.size());
	EXPECT_FALSE(Model->isPyramidFullFrustum());
	// A second, different pyramid under the same date: neither one alone covers what both let
	// through, so the model falls back on the six planes of the whole frustum.
	clip.WorldPlanes = other;
	Model->traverseClip();
	EXPECT_TRUE(Model->isPyramidFullFrustum());
	EXPECT_EQ(Model->CurrentPyramid.size(), 6u);
	// A new frame starts from the pyramid it comes through.
	clip.CurrentDate = 11;
	Model->traverseClip();
	EXPECT_FALSE(Model->isPyramidFullFrustum());
	EXPECT_EQ(Model->CurrentPyramid.size(), other.size());
}

TEST_F(LandscapeModel, ClipsRefinesAndRendersAroundTheChosenCentre)
{
	cameraAt(CVector(5, 5, 2));
	Model->CurrentPyramid.clear();
	Model->clipAndRenderLandscape();
	EXPECT_FALSE(Model->Landscape.isLocked());
	// The side planes in the order left, right, top, bottom: 2, 4, 3, 5.
	const float expected[4] = {-3, -5, -4, -6};
	// Plane i has d = -(i + 1), so left, index 2, gives -3 and right, index 4, gives -5.
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(Model->ClipPlanes[i].d, expected[i]) << i;
	EXPECT_EQ(Model->Landscape.getPZBModelPosition(), CVector(5, 5, 2));
	EXPECT_FALSE(Drv.getDraws().empty());
	const CPatch& pa = *Model->Landscape.getZone(1)->getPatch(0);
	// Repeated frames from an unmoved camera let the tessellation settle before its depth is read.
	for (int i = 0; i < 10; ++i)
		Model->clipAndRenderLandscape();
	EXPECT_EQ(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel);

	// A user centre far away: the tessellation goes coarse, the model position stays the camera's.
	Model->setRefineCenterAuto(false);
	Model->setRefineCenterUser(CVector(5000, 0, 0));
	for (int i = 0; i < 20; ++i)
		Model->clipAndRenderLandscape();
	EXPECT_LT(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel);
	EXPECT_EQ(Model->Landscape.getPZBModelPosition(), CVector(5, 5, 2));
	EXPECT_EQ(Model->Landscape.getLastRefineCenter(), CVector(5000, 0, 0));
}

TEST_F(LandscapeModel, WithoutASixPlaneFrustumNothingIsDrawn)
{
	cameraAt(CVector(5, 5, 2));
	// The side planes are picked by index up to 5, which a list of four cannot supply. The model
	// must then draw nothing and still leave no lock behind.
	Scene.getClipTrav().FrustumWorldPlanes.resize(4);
	Drv.clearLogs();
	Model->clipAndRenderLandscape();
	EXPECT_TRUE(Drv.getDraws().empty());
	EXPECT_FALSE(Model->Landscape.isLocked());
	// Only the size comes back: planes 4 and 5 are default-built now, not the fixture's.
	Scene.getClipTrav().FrustumWorldPlanes.resize(6);
}

TEST_F(LandscapeModel, TheRenderTraversalDrawsEachListedLandscapeOnce)
{
	cameraAt(CVector(5, 5, 2));
	CRenderTrav& rt = Scene.getRenderTrav();
	rt.clearRenderLandscapeList();
	// This only lists the model. The logs are cleared after it, so the draws checked below come
	// from renderLandscapes alone.
	Model->traverseRender();
	Drv.clearLogs();
	rt.renderLandscapes();
	EXPECT_FALSE(Drv.getDraws().empty());
	rt.clearRenderLandscapeList();
	Drv.clearLogs();
	rt.renderLandscapes();
	EXPECT_TRUE(Drv.getDraws().empty());
}

TEST_F(LandscapeModel, AnInstanceThatIsALandscapeFindsTheScenesAnimatedLights)
{
	// The zone's light is named after animated light "c", unknown while the landscape has no scene.
	CLandscapeInstance instance;
	CZoneDesc desc;
	desc.ZoneId = 1;
	desc.Patchs = {makeSquarePatchInfo(0, 0, 40, 4, 4)};
	desc.PointLights.resize(1);
	desc.PointLights[0].AnimatedLightName = "c";
	CZone zone;
	zone.build(desc);
	ASSERT_TRUE(instance.Landscape.addZone(zone));
	// Looks the light up afresh at each call, because the index changes once the landscape gets
	// its scene.
	const auto lightIndex = [&]
	{ return instance.Landscape.getZone(1)->getPointLightArray().getPointLightGroups().at(0).AnimatedLightIndex; };
	ASSERT_EQ(lightIndex(), -1);

	auto* set = new CAnimationSet;
	auto* anim = new CAnimation;
	auto* b = new CTrackDefaultRGBA;
	b->setDefaultValue(CRGBA(1, 2, 3, 255));
	auto* c = new CTrackDefaultRGBA;
	c->setDefaultValue(CRGBA(4, 5, 6, 255));
	// A light's track is its name behind the prefix "LightmapController.". With b present too, c
	// gets index 1, which neither the unresolved -1 nor a zero default could pass for.
	anim->addTrack("LightmapController.b", b);
	anim->addTrack("LightmapController.c", c);
	set->addAnimation("lights", anim);
	set->build();
	Scene.setAutomaticAnimationSet(set);
	ASSERT_EQ(Scene.getAnimatedLightNameToIndex("c"), 1);

	CShapeBank bank;
	auto* shape = new CLandscapeShape;
	shape->Instance = &instance;
	bank.add("land.shape", shape);
	Scene.setShapeBank(&bank);
	// The zone was loaded before the instance had a scene, so creating the instance must also
	// resolve the names of lights already loaded: the index goes from -1 to 1.
	EXPECT_EQ(Scene.createInstance("land.shape"), static_cast<CTransformShape*>(&instance));
	EXPECT_EQ(lightIndex(), 1);
	// The bank is a local and the scene outlives it, so the scene must let go of it before the
	// return.
	Scene.setShapeBank(nullptr);
	Scene.setAutomaticAnimationSet(nullptr);
	instance.Landscape.clear();
}

TEST_F(LandscapeModel, LightingFollowsTheRealTimeOfAPausedScene)
{
	CStepClock clock;
	CTime::setTimerSource(&clock);
	// Gives the timer back even when a failed ASSERT returns early. Declared after clock, it is
	// destroyed first, so the timer source never points at a dead clock.
	struct CClockBack
	{
		~CClockBack() { CTime::setTimerSource(nullptr); }
	} clockBack;
	auto* camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
	Scene.setCam(camera);
	// Far from the patch: it draws with a far texture, relit as time goes.
	camera->setPerspectiveFrustum(1.5f, 1.f, 0.1f, 1000.f);
	camera->setPos(CVector(20, -400, 20));
	Model->Landscape.setLightingUpdateFrequency(1);
	Scene.render();
	const CTextureFar* tex = Model->Landscape.getULFarCursor();
	ASSERT_NE(tex, nullptr);
	// No animate: the animation time stands still, the real time goes on by a second, and the
	// relit patch goes up to the driver again.
	const auto uploadsOfTex = [&]
	{
		// Matched by texture pointer, so uploads of other textures do not count.
		return std::count_if(Drv.getUploads().begin(), Drv.getUploads().end(),
		                     [&](const CDriverNull::CUploadRecord& u) { return u.Texture == tex; });
	};
	Drv.clearLogs();
	// The clock has not moved since the first render, so no time has elapsed and nothing is relit.
	Scene.render();
	EXPECT_EQ(uploadsOfTex(), 0);
	clock.Counter += 1000;
	Scene.render();
	// 5000 + 1000 ticks at 1000 a second make 6 s.
	EXPECT_DOUBLE_EQ(Scene.getCurrentSystemTime(), 6.0);
	EXPECT_EQ(Scene.getCurrentTime(), 0.0);
	EXPECT_GT(uploadsOfTex(), 0);
	// The scene points at its camera, so the pointer is dropped before the camera is deleted.
	Scene.setCam(nullptr);
	Scene.deleteModel(camera);
}

} // namespace
