// The scene's settings, its light animations and play-list manager, and its instancing of shapes
// by name, synchronous and in the background.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "test_support.h"
#include "vyx/3d/animated_lightmap.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/play_list_manager.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/app_context.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Builds a track that holds one value at any time. It is returned as a raw pointer, which the
// callers here pass straight to addTrack.
template <class TTrack, class T> TTrack* constant(const T& v)
{
	auto* t = new TTrack;
	t->setDefaultValue(v);
	return t;
}

// The least a shape needs to be instantiated: it draws nothing and counts no triangles, so the
// tests see just the bank's and the scene's bookkeeping.
class CPlainShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CPlainShape)
	void serial(IStream& f) override { f.serialVersion(0); }
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
};

// A mesh base that plays its own animation.
class CAutoAnimShape : public CMeshBase
{
public:
	VXMISC_DECLARE_CLASS(CAutoAnimShape)
	CAutoAnimShape() { setAutoAnim(true); }
	void serial(IStream& f) override { f.serialVersion(0); }
	void render(IDriver*, CTransformShape*, bool) override {}
	float getNumTriangles(float) override { return 0; }
	CTransformShape* createInstance(CScene& scene) override
	{
		// The cast covers two failures at once: no model created, or a registry entry that makes
		// another class. Both end in a null instance.
		auto* mi = dynamic_cast<CMeshBaseInstance*>(scene.createModel(MeshBaseInstanceClassId));
		if (!mi)
			return nullptr;
		mi->Shape = this;
		instanciateMeshBase(mi, &scene);
		return mi;
	}
};

// Publishes at once, a shape or a failure.
class CInstantLoader : public IAsyncShapeLoader
{
public:
	std::vector<std::string> Loads;
	bool Fail = false;
	void loadMesh(const std::string& name, std::shared_ptr<CAsyncShapeSlot> slot, IDriver*, const CVector&,
	              uint) override
	{
		Loads.push_back(name);
		// The slot is filled before loadMesh returns, so no test depends on thread timing. A null
		// shape stands for a failed load.
		slot->publish(Fail ? nullptr : new CPlainShape);
	}
	// By the time anyone could cancel, the load has already been published, so there is nothing
	// left to stop.
	bool cancelLoadMesh(const std::string&) override { return false; }
};

class SceneFeatures : public ::testing::Test
{
protected:
	void SetUp() override
	{
		IVyxContext::getInstance();
		// The registry is shared by the whole process, so entries left by other tests are dropped
		// first. It must be filled again before the roots and the camera are created through it.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CShapeBank::setAsyncLoader(&Loader);
		Scene.initDefaultRoots();
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		Scene.setShapeBank(&Bank);
	}
	void TearDown() override
	{
		// The scene goes before the bank, so the instances are gone when the bank drops its
		// shapes.
		Scene.release();
		Bank.reset();
		// The loader is set on the class, not on this bank, and points at a fixture member; it
		// must be unset before that member dies.
		CShapeBank::setAsyncLoader(nullptr);
	}
	// One frame at the absolute time t. Waiting instance requests are served by these frames, so
	// the asynchronous tests call it until their model arrives.
	void frame(double t)
	{
		Scene.animate(t);
		Scene.render();
	}

	// Members are destroyed in reverse order: the scene first, then the bank, then the loader they
	// both may use.
	CInstantLoader Loader;
	CShapeBank Bank;
	CScene Scene{true};
	CCamera* Camera = nullptr;
};

} // namespace

TEST_F(SceneFeatures, SettingsAreClampedWhereTheTraversalsNeedIt)
{
	// Sizes are rounded up to a power of two and are at least 2: 3 becomes 4, 65 becomes 128, and
	// 64 stays as it is.
	const std::pair<uint32, uint32> sizes[] = {{0, 2}, {1, 2}, {3, 4}, {64, 64}, {65, 128}};
	for (auto [in, out] : sizes)
	{
		Scene.setShadowMapTextureSize(in);
		EXPECT_EQ(Scene.getShadowMapTextureSize(), out) << in;
	}
	// A negative start is raised to 0, while the end is kept as given.
	Scene.setShadowMapDistFadeStart(-3.f);
	Scene.setShadowMapDistFadeEnd(7.f);
	EXPECT_EQ(Scene.getShadowMapDistFadeStart(), 0.f);
	EXPECT_EQ(Scene.getShadowMapDistFadeEnd(), 7.f);

	Scene.setLightTransitionThreshold(1.5f);
	EXPECT_EQ(Scene.getLightTransitionThreshold(), 1.f);
	Scene.setLightTransitionThreshold(-0.5f);
	EXPECT_EQ(Scene.getLightTransitionThreshold(), 0.f);
	// Eight lights are cut to six, and an update count of 0 is raised to 1.
	Scene.setMaxLightContribution(8);
	EXPECT_EQ(Scene.getMaxLightContribution(), 6u);
	Scene.setCoarseMeshLightingUpdate(0);
	EXPECT_EQ(Scene.getCoarseMeshLightingUpdate(), 1);

	// The wind is kept horizontal: z is dropped, then the rest is normalised. (3, 4, 9) has length
	// 5 in the plane and gives (0.6, 0.8, 0). A purely vertical wind leaves no length to divide by
	// and gives zero.
	Scene.setGlobalWindDirection(CVector(0, 0, 1));
	EXPECT_EQ(Scene.getGlobalWindDirection(), CVector::Zero);
	Scene.setGlobalWindDirection(CVector(3, 4, 9));
	EXPECT_NEAR(Scene.getGlobalWindDirection().x, 0.6f, 1e-6f);
	EXPECT_NEAR(Scene.getGlobalWindDirection().y, 0.8f, 1e-6f);
	EXPECT_EQ(Scene.getGlobalWindDirection().z, 0.f);

	// The direction is stored with unit length and is read back here from the render traversal.
	Scene.setSunDirection(CVector(0, 0, -2));
	EXPECT_EQ(Scene.getRenderTrav().getSunDirection(), CVector(0, 0, -1));
	Scene.setGroupLoadMaxPolygon("Skin", 0);
	EXPECT_EQ(Scene.getGroupLoadMaxPolygon("Skin"), 1u);
	EXPECT_TRUE(Scene.getEnableShadowPolySmooth());
	Scene.enableShadowPolySmooth(false);
	EXPECT_FALSE(Scene.getEnableShadowPolySmooth());
	Scene.setLayersRenderingOrder(false);
	EXPECT_FALSE(Scene.getLayersRenderingOrder());
}

TEST_F(SceneFeatures, LightGroupColoursGrowWhite)
{
	// Reading a group that was never set gives white and does not fail.
	EXPECT_EQ(Scene.getLightmapGroupColor(3), CRGBA(255, 255, 255, 255));
	Scene.setLightGroupColor(5, CRGBA(10, 20, 30, 40));
	// Setting group 5 grows the table to six entries; groups 0 to 4, which nobody set, are filled
	// with white.
	ASSERT_EQ(Scene.getNumLightGroups(), 6u);
	for (uint g = 0; g < 5; ++g)
		EXPECT_EQ(Scene.getLightmapGroupColor(g), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(Scene.getLightmapGroupColor(5), CRGBA(10, 20, 30, 40));
}

TEST_F(SceneFeatures, LightAnimationsFollowTheFirstAnimationOfEachLight)
{
	auto* set = new CAnimationSet;
	auto* a = new CAnimation;
	// A light is known by what follows the last dot, so this track makes a light "b", and looking
	// up "a" finds nothing.
	a->addTrack("LightmapController.a.b", constant<CTrackDefaultRGBA>(CRGBA(128, 255, 0, 255)));
	a->addTrack("LightmapController.c", constant<CTrackDefaultRGBA>(CRGBA(255, 0, 0, 255)));
	// Without the LightmapController prefix a track makes no light, so this one must not disturb
	// light "c".
	a->addTrack("other.c", constant<CTrackDefaultRGBA>(CRGBA(1, 1, 1, 1)));
	auto* z = new CAnimation;
	// The second track for "c" must be ignored: the light keeps the red of animation "a" and does
	// not turn blue.
	z->addTrack("LightmapController.c", constant<CTrackDefaultRGBA>(CRGBA(0, 0, 255, 255)));
	z->addTrack("LightmapController.d", constant<CTrackDefaultRGBA>(CRGBA(0, 255, 0, 255)));
	set->addAnimation("a", a);
	set->addAnimation("z", z);
	set->build();

	// A colour set before the animation set is thrown away when the set arrives, as the count of 0
	// below shows.
	Scene.setLightGroupColor(1, CRGBA(255, 255, 255, 255));
	Scene.setAutomaticAnimationSet(set);
	EXPECT_EQ(Scene.getNumLightGroups(), 0u);
	ASSERT_EQ(Scene.getNumAnimatedLight(), 3u);
	EXPECT_EQ(Scene.getAnimatedLightNameToIndex("b"), 0);
	EXPECT_EQ(Scene.getAnimatedLightNameToIndex("c"), 1);
	EXPECT_EQ(Scene.getAnimatedLightNameToIndex("d"), 2);
	EXPECT_EQ(Scene.getAnimatedLightNameToIndex("a"), -1);
	EXPECT_EQ(Scene.getAnimatedLight(0)->getName(), "LightmapController.a.b");
	EXPECT_EQ(Scene.getLightAnimationPlayListManager()->size(), 3u);

	Scene.setLightGroupColor(0, CRGBA(255, 255, 255, 255));
	frame(0.5);
	// Red comes from animation "a"; blue here would mean the later animation had taken the light
	// over.
	EXPECT_EQ(Scene.getAnimatedLight(1)->getFactor(), CRGBA(255, 0, 0, 255));
	ASSERT_EQ(Scene.getAnimatedLight(0)->getNumGroupColors(), 1u);
	CRGBA expected;
	// The group's colour is multiplied by the light's factor. The expected value comes from the
	// same modulate call, so its rounding need not be repeated here.
	expected.modulate(CRGBA(255, 255, 255, 255), CRGBA(128, 255, 0, 255));
	EXPECT_EQ(Scene.getAnimatedLight(0)->getGroupColor(0), expected);

	// The same set again rebuilds; a null set only clears.
	Scene.setAutomaticAnimationSet(Scene.getAutomaticAnimationSet());
	EXPECT_EQ(Scene.getNumAnimatedLight(), 3u);
	EXPECT_EQ(Scene.getNumLightGroups(), 0u);
	Scene.setLightGroupColor(2, CRGBA(1, 2, 3, 4));
	Scene.setAutomaticAnimationSet(nullptr);
	// Unlike a real set, a null one leaves the group colours alone, though the lights, their names
	// and their play lists are gone.
	EXPECT_EQ(Scene.getLightmapGroupColor(2), CRGBA(1, 2, 3, 4));
	EXPECT_EQ(Scene.getNumAnimatedLight(), 0u);
	EXPECT_EQ(Scene.getLightAnimationPlayListManager()->size(), 0u);
	EXPECT_EQ(Scene.getAnimatedLightNameToIndex("b"), -1);
}

TEST(PlayListManager, WeakNodesSetupAndDeleteAll)
{
	CAnimationSet set;
	auto* anim = new CAnimation;
	anim->addTrack("x", constant<CTrackDefaultRGBA>(CRGBA(1, 2, 3, 4)));
	set.addAnimation("x", anim);
	set.build();

	CAnimatedLightmap light(0);
	auto make = [&](CChannelMixer*& mixer, CAnimationPlaylist*& plist)
	{
		// Each mixer drives value 1 of the shared light through channel "x", and its play list
		// puts animation 0 in slot 0. Both are heap objects because the test deletes some and
		// leaves the others to deleteAll.
		mixer = new CChannelMixer;
		mixer->setAnimationSet(&set);
		mixer->addChannel("x", &light, light.getValue(1), light.getDefaultTrack(1), 1, 0, false);
		plist = new CAnimationPlaylist;
		plist->setAnimation(0, 0);
	};
	CPlayListManager mgr;
	CChannelMixer *m1, *m2;
	CAnimationPlaylist *p1, *p2;
	make(m1, p1);
	make(m2, p2);
	// A play list without a mixer has nothing to drive, so no node is made.
	mgr.addPlaylist(p1, nullptr);
	EXPECT_EQ(mgr.size(), 0u);
	// The second mixer replaces the first.
	mgr.addPlaylist(p1, m1);
	mgr.addPlaylist(p1, m2);
	EXPECT_EQ(mgr.size(), 1u);

	// Setup loads the animations into the mixer's slots but evaluates nothing: the factor becomes
	// (1, 2, 3, 4) only at the animate call that follows.
	mgr.setup(0.0);
	EXPECT_EQ(light.getFactor(), CRGBA(255, 0, 255, 255));
	EXPECT_NE(m2->getSlotAnimation(0), nullptr);
	// The replaced mixer must get no animation, or two mixers would write to the same light.
	EXPECT_EQ(m1->getSlotAnimation(0), nullptr);
	mgr.animate(0.0);
	EXPECT_EQ(light.getFactor(), CRGBA(1, 2, 3, 4));

	// A dead mixer drops its node and leaves the play list alone.
	delete m2;
	mgr.animate(0.0);
	EXPECT_EQ(mgr.size(), 0u);
	p1->setAnimation(1, 0);
	EXPECT_EQ(p1->getAnimation(1), 0u);

	// deleteAll deletes what is alive only.
	mgr.addPlaylist(p1, m1);
	// Both nodes share m1, so deleteAll meets the same mixer twice and must delete it once.
	mgr.addPlaylist(p2, m1);
	delete p2;
	// These pointers turn null when their object is destroyed, which lets the test see the
	// deletion without touching freed memory.
	CRefPtr<CChannelMixer> watch = m1;
	CRefPtr<CAnimationPlaylist> watchList = p1;
	mgr.deleteAll();
	EXPECT_EQ(mgr.size(), 0u);
	EXPECT_EQ(watch, nullptr);
	EXPECT_EQ(watchList, nullptr);
}

TEST_F(SceneFeatures, SynchronousInstancesCopyTheDistanceAndDeleteReleases)
{
	auto* shape = new CPlainShape;
	shape->setDistMax(42.f);
	Bank.add("tree.shape", shape);
	CTransformShape* inst = Scene.createInstance("tree.shape");
	ASSERT_NE(inst, nullptr);
	EXPECT_EQ(inst->getDistMax(), 42.f);
	EXPECT_EQ(inst->Shape, shape);
	// An unknown name gives null in the synchronous path; no background load is started for it.
	EXPECT_EQ(Scene.createInstance("missing.shape"), nullptr);
	Scene.deleteInstance(inst);
	Scene.deleteInstance(nullptr);
	// The pointer is dead by now and serves as a lookup key, without being followed.
	EXPECT_EQ(Scene.getModels().count(inst), 0u);
}

TEST_F(SceneFeatures, AsyncRequestsGetAModelEachAtTheEndOfAFrame)
{
	EXPECT_EQ(CScene::uploadBudget(0.05), 327680u);

	Bank.add("rock.shape", new CPlainShape);
	// A non-null value that is not followed: it proves that the request itself resets the caller's
	// slot to null, instead of leaving that to the later frame.
	CTransformShape* a = reinterpret_cast<CTransformShape*>(1);
	CTransformShape* b = a;
	Scene.createInstanceAsync("rock.shape", &a, CVector::Zero, 0);
	Scene.createInstanceAsync("rock.shape", &b, CVector::Zero, 0);
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(b, nullptr);
	// The shape is already in the bank, so the loader is not asked; even so the models come with
	// the next frame, not from the call.
	EXPECT_TRUE(Loader.Loads.empty());
	frame(0.1);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_NE(a, b);
	EXPECT_EQ(Scene.getNumWaitingInstances(), 0u);

	// A shape loaded in the background arrives a few frames later, its name lower-cased.
	CTransformShape* c = nullptr;
	Scene.createInstanceAsync("Dir/Big.SHAPE", &c, CVector::Zero, 0);
	// The loader is called within the request, with the lower-cased name.
	EXPECT_EQ(Loader.Loads, std::vector<std::string>{"dir/big.shape"});
	// The loop is bounded so that an instance that does not arrive fails the check below instead
	// of hanging the test.
	for (int i = 0; i < 10 && !c; ++i)
		frame(0.2 + i * 0.1);
	EXPECT_NE(c, nullptr);

	// A failed load drops the request; the slot stays null.
	Loader.Fail = true;
	CTransformShape* d = nullptr;
	Scene.createInstanceAsync("broken.shape", &d, CVector::Zero, 0);
	// A failure leaves the slot null, just as waiting does, so the loop watches the number of
	// waiting requests instead.
	for (int i = 0; i < 10 && Scene.getNumWaitingInstances(); ++i)
		frame(2 + i * 0.1);
	EXPECT_EQ(Scene.getNumWaitingInstances(), 0u);
	EXPECT_EQ(d, nullptr);
}

TEST_F(SceneFeatures, AutomaticAnimationsByFileName)
{
	auto* set = new CAnimationSet;
	auto* tree = new CAnimation;
	tree->addTrack("pos", constant<CTrackDefaultVector>(CVector(1, 2, 3)));
	set->addAnimation("tree", tree);
	set->build();
	// The set must be in the scene before the instance is made, because the animation is looked up
	// at creation.
	Scene.setAutomaticAnimationSet(set);

	// The folder and the extension are dropped for the lookup, so "dir/tree.shape" finds the
	// animation "tree". The instance is asked for in another case and still matches.
	Bank.add("dir/tree.shape", new CAutoAnimShape);
	auto* mi = dynamic_cast<CMeshBaseInstance*>(Scene.createInstance("Dir/Tree.SHAPE"));
	ASSERT_NE(mi, nullptr);
	CChannelMixer* mixer = mi->getChannelMixer();
	ASSERT_NE(mixer, nullptr);
	EXPECT_EQ(mixer->getSlotAnimation(0), tree);
	// The test did not make this mixer, so the instance is expected to be marked as the one that
	// deletes it.
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsDeleteChannelMixer));

	// No animation of that name: no mixer.
	Bank.add("bush.shape", new CAutoAnimShape);
	auto* bush = dynamic_cast<CMeshBaseInstance*>(Scene.createInstance("bush.shape"));
	ASSERT_NE(bush, nullptr);
	EXPECT_EQ(bush->getChannelMixer(), nullptr);
	Scene.deleteInstance(mi);
	Scene.deleteInstance(bush);
}
