// Scene models: registry, roots, links, freezing, lighting set-up, deferred deletion, frames.
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/fast_ptr_list.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/track.h"
#include "vyx/misc/time_vx.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

const CClassId ProbeClassId(0x0badf00d, 0x00000001);
// Points to a vector that belongs to a test, or is null to record nothing. TearDown releases the
// scene before it clears this pointer, so a test that sets it must have its probes destroyed
// before its vector goes out of scope.
std::vector<int>* DeathLog = nullptr;

// A model that records its destruction.
class CProbeModel : public CTransform
{
public:
	static CTransform* creator() { return new CProbeModel; }
	~CProbeModel() override
	{
		if (DeathLog)
			DeathLog->push_back(Tag);
	}
	// Creators take no arguments, so probe() sets this after creation.
	int Tag = 0;
};

// A clock whose counter the test moves (1000 ticks a second).
class CStepClock : public ITimerSource
{
public:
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

class SceneTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The registry outlives each test. Refill it before initDefaultRoots, since the roots and
		// the camera are made from registered classes.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CScene::registerModel(ProbeClassId, TransformClassId, CProbeModel::creator);
		CTime::setTimerSource(&Clock);
		Scene.initDefaultRoots();
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
	}
	void TearDown() override
	{
		Scene.release();
		// The clock is a fixture member and is installed globally, so it has to be removed before
		// the fixture goes away.
		CTime::setTimerSource(nullptr);
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		DeathLog = nullptr;
	}
	CProbeModel* probe(int tag)
	{
		// The cast is valid while ProbeClassId is registered with CProbeModel's creator; a test
		// that registers another creator must call createModel itself.
		auto* m = static_cast<CProbeModel*>(Scene.createModel(ProbeClassId));
		m->Tag = tag;
		return m;
	}
	bool onUpdateList(CTransform* m)
	{
		// Walks the scene's linked list from its head, so a model is found only while it is really
		// linked for updating.
		for (CTransform* t = Scene.getUpdateModelListHead(); t; t = t->getNextModelToUpdate())
			if (t == m)
				return true;
		return false;
	}
	void frame(double t)
	{
		Scene.animate(t);
		Scene.render();
	}

	CStepClock Clock;
	CScene Scene{true};
	CCamera* Camera = nullptr;
};

TEST(FastPtrListTest, InsertMoveEraseAndDestroy)
{
	CFastPtrList<int> a, b;
	int v[3] = {0, 1, 2};
	CFastPtrListNode n[3];
	for (int i = 0; i < 3; ++i)
		a.insert(&v[i], &n[i]);
	// Inserting a node that is already in the list must not add a second entry.
	a.insert(&v[0], &n[0]);
	EXPECT_EQ(a.size(), 3u);
	a.erase(&n[0]);
	ASSERT_EQ(a.size(), 2u);
	// Erasing fills the hole with the last pointer and corrects that pointer's node: v[2] moves to
	// position 0 and n[2] reports 0. The order of the entries is therefore not kept.
	EXPECT_EQ(a.begin()[0], &v[2]);
	EXPECT_EQ(n[2].indexInOwner(), 0u);
	// A node is in one list at a time, so inserting it into b takes it out of a, which drops from
	// two entries to one.
	b.insert(&v[1], &n[1]);
	EXPECT_EQ(a.size(), 1u);
	EXPECT_EQ(b.size(), 1u);
	b.erase(&n[2]); // not b's node
	EXPECT_EQ(a.size(), 1u);
	{
		// The node's destructor unlinks it, so an object that carries a node leaves its list when
		// it dies: b goes from two entries back to one.
		CFastPtrListNode temp;
		b.insert(&v[0], &temp);
		EXPECT_EQ(b.size(), 2u);
	}
	EXPECT_EQ(b.size(), 1u);
	b.clear();
	// An empty list has no first element to point at, and clearing also unlinks the nodes that
	// were in it.
	EXPECT_EQ(b.begin(), nullptr);
	EXPECT_FALSE(n[1].isLinked());
}

TEST_F(SceneTest, RegistryKeepsTheLastCreatorAndRefusesUnknownIds)
{
	// A second registration under the same id replaces both the creator and the base id.
	CScene::registerModel(ProbeClassId, CClassId::Null, CCamera::creator);
	CTransform* m = Scene.createModel(ProbeClassId);
	EXPECT_NE(dynamic_cast<CCamera*>(m), nullptr);
	EXPECT_EQ(CSceneModelRegistry::instance().find(ProbeClassId)->BaseId, CClassId::Null);
	VXTEST::CAssertCounter asserts;
	// An id nobody registered is a programming error: it asserts, and the caller gets null.
	EXPECT_EQ(Scene.createModel(CClassId(1, 2)), nullptr);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(SceneTest, NewModelsHangUnderTheRootExceptTheSpecialRoots)
{
	CTransform* root = Scene.getRoot();
	// The hierarchy and the clip graph are separate: a new model is put under the root in both and
	// joins the update list.
	EXPECT_EQ(Camera->hrcGetParent(), root);
	EXPECT_TRUE(Camera->clipHasParent(root));
	EXPECT_TRUE(onUpdateList(Camera));
	EXPECT_EQ(root->hrcGetParent(), nullptr);
	EXPECT_EQ(root->clipGetNumParents(), 0u);
	EXPECT_EQ(Scene.getRootCluster()->ClusterName, "ClusterRoot");
	EXPECT_EQ(Scene.getRootCluster()->hrcGetParent(), nullptr);
	// The root cluster is linked for clipping but has no hierarchy parent; the skeleton group
	// below has neither.
	EXPECT_TRUE(Scene.getRootCluster()->clipHasParent(root));
	CRootModel* skelRoot = Scene.getSonsOfAncestorSkeletonModelGroup();
	EXPECT_EQ(skelRoot->hrcGetParent(), nullptr);
	EXPECT_EQ(skelRoot->clipGetNumParents(), 0u);
	EXPECT_EQ(Camera->getStateFlags(), 0xa0u);
	// Index getters past the end assert and give null.
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(Camera->hrcGetChild(0), nullptr);
	EXPECT_EQ(Camera->clipGetParent(5), nullptr);
	EXPECT_EQ(Camera->clipGetChild(0), nullptr);
	EXPECT_EQ(asserts.count(), 3u);
}

TEST_F(SceneTest, LinksIgnoreDuplicatesAndFrozenSons)
{
	CTransform* a = probe(1);
	CTransform* b = probe(2);
	a->clipAddChild(b);
	a->clipAddChild(b);
	EXPECT_EQ(a->clipGetNumChildren(), 1u);
	// The second parent is the root, which the model received when it was created; the repeated
	// link to a adds nothing.
	EXPECT_EQ(b->clipGetNumParents(), 2u);
	b->clipDelFromParent(Scene.getRoot());
	// Removing the root moves the remaining parent to index 0, so parent indices do not survive a
	// removal.
	EXPECT_EQ(b->clipGetParent(0), a);
	b->freezeHRC();
	// The hierarchy of a frozen model cannot be changed, so the link is refused and the root stays
	// its parent.
	a->hrcLinkSon(b);
	EXPECT_EQ(b->hrcGetParent(), Scene.getRoot());
}

TEST_F(SceneTest, DefaultTracksAndChannelMixerOwnership)
{
	CTransform* m = probe(1);
	// The casts also check the track types: position and scale are vectors, rotation is a
	// quaternion. The neutral scale is (1, 1, 1), not zero.
	auto* pos = dynamic_cast<CTrackDefaultVector*>(m->getDefaultTrack(ITransformable::PosValueId));
	auto* rot = dynamic_cast<CTrackDefaultQuat*>(m->getDefaultTrack(ITransformable::RotQuatValueId));
	auto* scale = dynamic_cast<CTrackDefaultVector*>(m->getDefaultTrack(ITransformable::ScaleValueId));
	ASSERT_TRUE(pos && rot && scale);
	EXPECT_EQ(pos->getDefaultValue(), CVector::Zero);
	EXPECT_EQ(scale->getDefaultValue(), CVector(1, 1, 1));
	VXTEST::CAssertCounter asserts;
	// An id without a default track asserts and gives null.
	EXPECT_EQ(m->getDefaultTrack(6), nullptr);
	EXPECT_EQ(asserts.count(), 1u);

	CChannelMixer* mixer = new CChannelMixer;
	m->registerToChannelMixer(mixer, "m.");
	EXPECT_TRUE(m->getStateFlag(CTransform::IsAnimDetailable));
	// Registering with the same mixer again must leave the model attached to it.
	m->registerToChannelMixer(mixer, "m.");
	EXPECT_EQ(m->getChannelMixer(), mixer);
	// A null mixer detaches the model. It comes before the delete below, so the model does not
	// keep a pointer to a dead mixer.
	m->registerToChannelMixer(nullptr, "");
	EXPECT_FALSE(m->getStateFlag(CTransform::IsAnimDetailable));
	delete mixer;
}

TEST_F(SceneTest, FreezeStatesAdvanceOverTwoUpdatesAndKeepTheMatrix)
{
	CTransform* parent = probe(1);
	CTransform* son = probe(2);
	parent->hrcLinkSon(son);
	parent->setPos(CVector(1, 0, 0));
	// The son has no offset of its own, so its world x is the parent's 1.
	frame(0);
	EXPECT_FLOAT_EQ(son->getWorldMatrix().getPos().x, 1.f);

	// Freezing is requested now and takes two frames: Ready after the first, Enabled after the
	// second. Only then does the son leave its parent and the update list.
	son->freezeHRC();
	EXPECT_EQ(son->getFreezeHRCState(), CTransform::FreezeHRCStateRequest);
	EXPECT_TRUE(son->getStateFlag(CTransform::QuadGridClipEnabled));
	frame(0.1);
	EXPECT_EQ(son->getFreezeHRCState(), CTransform::FreezeHRCStateReady);
	frame(0.2);
	EXPECT_EQ(son->getFreezeHRCState(), CTransform::FreezeHRCStateEnabled);
	EXPECT_EQ(son->hrcGetParent(), nullptr);
	EXPECT_FALSE(onUpdateList(son));

	// The son no longer follows: the parent goes to 5 and the son's world x stays 1.
	parent->setPos(CVector(5, 0, 0));
	frame(0.3);
	EXPECT_FLOAT_EQ(son->getWorldMatrix().getPos().x, 1.f);

	// Back under its kept parent; under the root once that parent is gone.
	son->unfreezeHRC();
	EXPECT_EQ(son->hrcGetParent(), parent);
	son->freezeHRC();
	// Two more frames, so that the son is fully frozen and detached before its remembered parent
	// is deleted.
	frame(0.4);
	frame(0.5);
	Scene.deleteModel(parent);
	son->unfreezeHRC();
	EXPECT_EQ(son->hrcGetParent(), Scene.getRoot());
	EXPECT_TRUE(onUpdateList(son));
	EXPECT_FALSE(son->getStateFlag(CTransform::QuadGridClipEnabled));
}

TEST_F(SceneTest, VisibilityActsAtTheNextHierarchyStep)
{
	CTransform* parent = probe(1);
	CTransform* son = probe(2);
	parent->hrcLinkSon(son);
	frame(0);
	son->hide();
	// hide() just records the wish; the visibility that others read changes when the hierarchy is
	// traversed in the next frame.
	EXPECT_TRUE(son->isHrcVisible());
	frame(0.1);
	EXPECT_FALSE(son->isHrcVisible());
	// From here the son takes its visibility from the parent, so hiding and showing the parent is
	// enough to switch it.
	son->heritVisibility();
	parent->hide();
	frame(0.2);
	EXPECT_FALSE(son->isHrcVisible());
	parent->show();
	frame(0.3);
	EXPECT_TRUE(son->isHrcVisible());
	EXPECT_TRUE(son->isClipVisible());
}

TEST_F(SceneTest, FrozenLightSetups)
{
	CTransform* m = probe(1);
	CPointLight lights[7];
	CPointLight* six[VX3D_MAX_LIGHT_CONTRIBUTION];
	for (int i = 0; i < VX3D_MAX_LIGHT_CONTRIBUTION; ++i)
		six[i] = &lights[i];
	m->freezeStaticLightSetup(six, 6, 200, nullptr);
	// A reference to the model's own record, so the checks below see each later change without
	// fetching it again.
	const CLightContribution& lc = m->getLightContribution();
	EXPECT_TRUE(lc.FrozenStaticLightSetup);
	EXPECT_EQ(lc.NumFrozenStaticLight, 6);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(lc.PointLight[i], &lights[i]);
	EXPECT_EQ(lc.SunContribution, 200);
	m->freezeStaticLightSetup(six, 2, 255, nullptr);
	// A smaller set-up must clear the slots it does not use; light 2 of the earlier six may not
	// remain.
	EXPECT_EQ(lc.PointLight[2], nullptr);
	{
		// More than six asserts and copies six.
		VXTEST::CAssertCounter asserts;
		// The array holds six pointers although nine are announced, so the count has to be cut
		// before anything is copied.
		m->freezeStaticLightSetup(six, 9, 255, nullptr);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(lc.NumFrozenStaticLight, 6);
	}
	// Also drops the pointers to the lights, which are local to this test and die before the scene
	// is released.
	m->unfreezeStaticLightSetup();
	EXPECT_FALSE(lc.FrozenStaticLightSetup);
	EXPECT_EQ(lc.PointLight[0], nullptr);
}

TEST_F(SceneTest, DeletionDuringRenderIsDeferredAndReleaseOrder)
{
	std::vector<int> deaths;
	DeathLog = &deaths;
	CTransform* a = probe(1);
	probe(2)->hrcLinkSon(probe(3));
	// Needed for the model to reach the render list that is examined below.
	a->setIsRenderable(true);
	Scene.animate(0);
	Scene.beginPartRender();
	Scene.renderPart(CScene::RenderOpaque);
	auto& list = Scene.getRenderTrav().getRenderList();
	EXPECT_NE(std::find(list.begin(), list.end(), a), list.end());
	// A part render is open, so the model may still be in use and its destruction waits for
	// endPartRender. It leaves the render list at once, so the transparent part cannot draw it.
	Scene.deleteModel(a);
	EXPECT_TRUE(deaths.empty());
	EXPECT_EQ(std::find(list.begin(), list.end(), a), list.end());
	Scene.renderPart(CScene::RenderTransparent);
	Scene.endPartRender();
	EXPECT_EQ(deaths, std::vector<int>{1});

	// Released while rendering: the state ends first and every model dies once.
	Scene.animate(0.1);
	Scene.beginPartRender();
	Scene.release();
	EXPECT_FALSE(Scene.isRendering());
	// The order in which the models die is not part of the check. The log still holds the 1 from
	// the first half, so a second death of that model would show.
	std::sort(deaths.begin(), deaths.end());
	EXPECT_EQ(deaths, (std::vector<int>{1, 2, 3}));
	EXPECT_TRUE(Scene.getModels().empty());
	EXPECT_EQ(Scene.getRoot(), nullptr);
	EXPECT_EQ(Scene.getCam(), nullptr);
}

TEST_F(SceneTest, FrameTimesAndPartProtocol)
{
	Scene.animate(10.0);
	// The first frame has no predecessor to measure from and gets a step of 0.01.
	EXPECT_FLOAT_EQ(Scene.getEllapsedTime(), 0.01f);
	Scene.animate(10.5);
	EXPECT_FLOAT_EQ(Scene.getEllapsedTime(), 0.5f);
	// The current time counts from the first frame: 10.5 - 10.0.
	EXPECT_DOUBLE_EQ(Scene.getCurrentTime(), 0.5);
	// Time running backwards would give -1.5; the small default step is used instead.
	Scene.animate(9.0);
	EXPECT_FLOAT_EQ(Scene.getEllapsedTime(), 0.01f);

	Scene.beginPartRender();
	Scene.renderPart(0);
	// An empty part draws nothing and does not count as a render.
	EXPECT_EQ(Scene.getNumRender(), 0u);
	Scene.renderPart(CScene::RenderFlare);
	EXPECT_EQ(Scene.getNumRender(), 1u);
	// The test clock has not moved yet, so this is the default step, not a measured one.
	EXPECT_DOUBLE_EQ(Scene.getEllapsedSystemTime(), 0.020);
	{
		VXTEST::CAssertCounter asserts;
		// A part may be drawn once between beginPartRender and endPartRender; the second flare
		// pass asserts.
		Scene.renderPart(CScene::RenderFlare);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "(rp & _RenderedPart) == 0");
	}
	Scene.renderPart(CScene::RenderOpaque | CScene::RenderTransparent);
	// The counter goes up with the first real part of a frame and not with those that follow.
	EXPECT_EQ(Scene.getNumRender(), 1u);
	Scene.endPartRender();
	// Ending the frame uses up its time step, so a further render without animate would advance
	// nothing.
	EXPECT_FLOAT_EQ(Scene.getEllapsedTime(), 0.f);

	// 250 ticks at 1000 a second are the 0.25 seconds measured at the next render.
	Clock.Counter += 250;
	Scene.animate(9.5);
	Scene.render();
	EXPECT_DOUBLE_EQ(Scene.getEllapsedSystemTime(), 0.25);
	EXPECT_EQ(Scene.getRenderedPart(), uint32(CScene::RenderAll));
}

} // namespace
