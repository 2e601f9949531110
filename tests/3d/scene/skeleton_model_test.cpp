// The skeleton model: bone usage, the bones it computes, its skins and sticked sons.
#include <gtest/gtest.h>

#include "../../misc/text_log_capture.h"
#include "test_support.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/track.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Registered for each test by SetUp under the transform shape class. TearDown's clearing of the
// registry drops it again.
constexpr CClassId ThinSkinClassId(0x51c3a7e1, 0x0b5d7f22);

// A skin that uses a fixed list of bones while its skinning is on.
class CThinSkin : public CTransformShape
{
public:
	static CTransform* creator() { return new CThinSkin; }
	std::vector<uint32> UsedBones;
	bool Skinnable = true;
	// A faulty class that forgets to leave its skeleton.
	bool DetachOnDelete = true;

	// Detaching here, in the most derived destructor, matters: a setApplySkin(false) made by the
	// skeleton still reaches the override below, and UsedBones is still alive to be walked. An
	// unbound skin has a null father and skips the call.
	~CThinSkin() override
	{
		if (CSkeletonModel* skel = getFatherSkeletonModel(); skel && DetachOnDelete)
			skel->detachSkeletonSon(this);
	}
	bool isSkinnable() const override { return Skinnable; }
	// Usage moves only on a real change of state, so applying the same state twice counts nothing
	// twice. The flag has to be read before the base call, which takes the new state. An index
	// listed twice in UsedBones would count twice, both ways.
	void setApplySkin(bool state) override
	{
		CSkeletonModel* skel = getFatherSkeletonModel();
		if (skel && state != (getStateFlag(IsSkinned) != 0))
			for (uint32 b : UsedBones)
			{
				if (state)
					skel->incBoneUsage(b, CSkeletonModel::UsedBySkin);
				else
					skel->decBoneUsage(b, CSkeletonModel::UsedBySkin);
			}
		CTransformShape::setApplySkin(state);
	}
};

// A father of -1 marks a root. A dist of 0 sets no switch-off distance for the bone itself, yet it
// still goes off with its father, as "hand" does below "arm".
CBoneBase bone(const std::string& name, sint32 father, float dist, const CVector& pos = CVector::Zero)
{
	CBoneBase b;
	b.BoneName = name;
	b.FatherId = father;
	b.BoneLodDistance = dist;
	b.DefaultPosTrack.setDefaultValue(pos);
	return b;
}

// TTrack is named by the caller and T is deduced from the argument. Nothing here deletes the
// track; the callers pass it straight to addTrack.
template <class TTrack, class T> TTrack* constant(const T& v)
{
	auto* t = new TTrack;
	t->setDefaultValue(v);
	return t;
}

// Compares within 1e-5 on each axis. EXPECT does not stop the test, and a failure is reported with
// a line in this helper, so look at the call stack or the values to find the caller.
void expectNear(const CVector& a, const CVector& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-5f);
	EXPECT_NEAR(a.y, b.y, 1e-5f);
	EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class SkeletonModelTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The registry is a process-wide singleton, so it is emptied first to start each test from
		// the same classes. The thin skin must be registered before skin() can create one.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CScene::registerModel(ThinSkinClassId, TransformShapeClassId, CThinSkin::creator);
		Scene.initDefaultRoots();
		// root > spine > arm > hand, spine > "right hand"; arm and hand go off from 10.
		Shape = new CSkeletonShape;
		// Ids follow the order of this list, 0 to 4, with fathers before sons. Adding up the
		// offsets gives the default places in the skeleton: spine (0, 0, 1), arm (1, 0, 1), hand
		// (2, 0, 1), "right hand" (0, 0, 1). The expected vectors and the five-entry usage lists
		// in the tests rest on this.
		shape().build({bone("root", -1, 0), bone("spine", 0, 0, CVector(0, 0, 1)), bone("arm", 1, 10, CVector(1, 0, 0)),
		               bone("hand", 2, 0, CVector(1, 0, 0)), bone("right hand", 1, 0)});
	}
	void TearDown() override
	{
		// Checked before the scene is released, so asserts raised by the release itself do not
		// count. A test that provokes asserts has to set ExpectedAsserts; otherwise one assert
		// fails it.
		EXPECT_EQ(Asserts.count(), ExpectedAsserts);
		Scene.release();
		// Leaves the shared registry with the basic classes only, for whatever test runs next in
		// this process.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}
	CSkeletonShape& shape() { return *static_cast<CSkeletonShape*>(Shape.getPtr()); }
	// Each call makes another instance of the same shape, so tests with two skeletons get the same
	// bones and ids in both.
	CSkeletonModel* skeleton() { return static_cast<CSkeletonModel*>(shape().createInstance(Scene)); }
	// The list has to be in place before bindSkin, because setApplySkin walks it to raise the
	// usages.
	CThinSkin* skin(std::vector<uint32> bones)
	{
		auto* s = static_cast<CThinSkin*>(Scene.createModel(ThinSkinClassId));
		s->UsedBones = std::move(bones);
		return s;
	}
	// One entry per bone in id order, 1 when computed, so that a whole skeleton compares against
	// one literal list.
	std::vector<uint16> computeNow(const CSkeletonModel& skel) const
	{
		std::vector<uint16> out;
		for (const CSkeletonModel::CBoneUsageRecord& r : skel.getBoneUsageRecords())
			out.push_back(r.ComputeNow ? 1 : 0);
		return out;
	}
	std::vector<uint16> stickUsage(const CSkeletonModel& skel, CSkeletonModel::TBoneUsageType kind) const
	{
		std::vector<uint16> out;
		for (uint32 i = 0; i < skel.Bones.size(); ++i)
			out.push_back(skel.getBoneUsage(i, kind));
		return out;
	}
	// Skeletons stay at the origin unless a test moves them, so dist is also their distance to the
	// camera. The bones react at the next traverseAnimDetail.
	void cameraAt(float dist) { Scene.getClipTrav().CamPos = CVector(dist, 0, 0); }

	CScene Scene{true};
	CSmartPtr<IShape> Shape;
	VXTEST::CAssertCounter Asserts;
	uint32 ExpectedAsserts = 0;
};

} // namespace

TEST_F(SkeletonModelTest, AFreshSkeletonComputesNoBone)
{
	CSkeletonModel* skel = skeleton();
	EXPECT_TRUE(skel->getStateFlag(CTransform::IsSkeleton));
	EXPECT_TRUE(skel->getStateFlag(CTransform::IsShadowMapCaster));
	EXPECT_TRUE(skel->getStateFlag(CTransform::IsForceAnimDetail));
	EXPECT_FALSE(skel->getStateFlag(CTransform::IsTransparent));
	EXPECT_EQ(skel->getRenderFilterType(), 0x100u);
	EXPECT_STREQ(skel->getValueName(CSkeletonModel::SpawnScriptValue), "spawn_script");
	auto* def = dynamic_cast<CTrackDefaultString*>(skel->getDefaultTrack(CSkeletonModel::SpawnScriptValue));
	ASSERT_NE(def, nullptr);
	EXPECT_EQ(def->getDefaultValue(), "");
	ASSERT_EQ(Scene.getSkeletonModelList().size(), 1u);
	EXPECT_EQ(Scene.getSkeletonModelList().front(), skel);

	skel->traverseAnimDetail();
	// With no skin and no sticked son even the root is left out: being in the hierarchy is not
	// enough to be computed.
	EXPECT_EQ(computeNow(*skel), std::vector<uint16>(5, 0));
	EXPECT_TRUE(skel->getComputedBones().empty());
	EXPECT_TRUE(skel->getSkinnedSons().empty());
	EXPECT_TRUE(skel->getStickedSons().empty());
	EXPECT_FALSE(skel->isBoneComputedNow(0));

	Scene.deleteModel(skel);
	EXPECT_TRUE(Scene.getSkeletonModelList().empty());
}

TEST_F(SkeletonModelTest, StickingRaisesTheBoneAndItsFathers)
{
	CSkeletonModel* skel = skeleton();
	CTransform* sword = Scene.createModel(TransformClassId);
	skel->stickObject(sword, 3);
	// From the hand the walk goes 3, 2, 1, 0, adding one to each. "right hand", id 4, is not on
	// that path and stays at 0.
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedBySticked), (std::vector<uint16>{1, 1, 1, 1, 0}));
	EXPECT_TRUE(skel->isBoneUsageDirty());
	EXPECT_EQ(sword->getFatherSkeletonModel(), skel);
	EXPECT_EQ(sword->hrcGetParent(), skel);
	EXPECT_FALSE(sword->getForceCLodSticked());

	skel->traverseAnimDetail();
	EXPECT_EQ(computeNow(*skel), (std::vector<uint16>{1, 1, 1, 1, 0}));
	EXPECT_EQ(skel->getComputedBones().size(), 4u);
	// Fathers come before their sons in the computed list, so entry 3 is the hand and its father
	// pointer leads to the arm.
	EXPECT_EQ(skel->getComputedBones()[3].FatherBone, &skel->Bones[2]);

	// A skeleton sticked raises the LOD-character kind instead.
	CSkeletonModel* rider = skeleton();
	skel->stickObject(rider, 4);
	EXPECT_TRUE(rider->getForceCLodSticked());
	// Bone 4 hangs directly under the spine, so the path is 4, 1, 0. The two kinds are counted
	// apart, which is why the sword's counts are unchanged.
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedByCLodSticked), (std::vector<uint16>{1, 1, 0, 0, 1}));
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedBySticked), (std::vector<uint16>{1, 1, 1, 1, 0}));

	skel->detachSkeletonSon(sword);
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedBySticked), std::vector<uint16>(5, 0));
	EXPECT_EQ(sword->getFatherSkeletonModel(), nullptr);
	EXPECT_EQ(sword->hrcGetParent(), Scene.getRoot());

	// Deleting a sticked model lowers the usage too.
	Scene.deleteModel(rider);
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedByCLodSticked), std::vector<uint16>(5, 0));
	EXPECT_TRUE(skel->getStickedSons().empty());
}

// A model has one father skeleton at a time. Both bindSkin and stickObject first take it off the
// previous one, and the old usages must fall back to zero or bones would stay computed for nobody.
TEST_F(SkeletonModelTest, BindingOrStickingElsewhereDetachesFirst)
{
	CSkeletonModel* a = skeleton();
	CSkeletonModel* b = skeleton();
	CThinSkin* s = skin({1, 3});
	a->stickObject(s, 3);
	ASSERT_TRUE(b->bindSkin(s));
	EXPECT_EQ(stickUsage(*a, CSkeletonModel::UsedBySticked), std::vector<uint16>(5, 0));
	// Skin usage marks just the listed bones. Unlike sticking, it does not raise the fathers: root
	// and arm stay at 0.
	EXPECT_EQ(stickUsage(*b, CSkeletonModel::UsedBySkin), (std::vector<uint16>{0, 1, 0, 1, 0}));
	EXPECT_TRUE(s->getStateFlag(CTransform::IsSkinned));
	// Outside the hierarchy, the clip graph and the update list: the skeleton moves it.
	EXPECT_EQ(s->hrcGetParent(), nullptr);
	EXPECT_EQ(s->clipGetNumParents(), 0u);
	EXPECT_EQ(s->getNextModelToUpdate(), nullptr);
	EXPECT_TRUE(b->areSkinRenderListsDirty());

	a->stickObject(s, 1);
	EXPECT_EQ(stickUsage(*b, CSkeletonModel::UsedBySkin), std::vector<uint16>(5, 0));
	EXPECT_FALSE(s->getStateFlag(CTransform::IsSkinned));
	EXPECT_TRUE(b->getSkinnedSons().empty());
	EXPECT_EQ(stickUsage(*a, CSkeletonModel::UsedBySticked), (std::vector<uint16>{1, 1, 0, 0, 0}));

	// A model that cannot be skinned is refused with nothing changed.
	CThinSkin* rigid = skin({2});
	rigid->Skinnable = false;
	EXPECT_FALSE(b->bindSkin(rigid));
	// Still being under the root shows that the refusal comes before the model is unlinked from
	// anything.
	EXPECT_EQ(rigid->hrcGetParent(), Scene.getRoot());
	EXPECT_TRUE(b->getSkinnedSons().empty());

	// A skin detached goes back under the root, clipped and updated again.
	ASSERT_TRUE(b->bindSkin(s));
	b->detachSkeletonSon(s);
	EXPECT_EQ(s->hrcGetParent(), Scene.getRoot());
	EXPECT_TRUE(s->clipHasParent(Scene.getRoot()));
	EXPECT_FALSE(s->getStateFlag(CTransform::IsSkinned));

	// A skeleton deleted hands its sons back to the root.
	CThinSkin* other = skin({0});
	ASSERT_TRUE(b->bindSkin(other));
	CTransform* hat = Scene.createModel(TransformClassId);
	b->stickObject(hat, 1);
	Scene.deleteModel(b);
	EXPECT_EQ(other->getFatherSkeletonModel(), nullptr);
	EXPECT_EQ(hat->getFatherSkeletonModel(), nullptr);
	EXPECT_EQ(hat->hrcGetParent(), Scene.getRoot());
	EXPECT_TRUE(other->clipHasParent(Scene.getRoot()));
}

TEST_F(SkeletonModelTest, ASkinDeletedStillBoundLeavesTheSkeletonsLists)
{
	CSkeletonModel* skel = skeleton();
	CThinSkin* s = skin({1});
	ASSERT_TRUE(skel->bindSkin(s));
	// The skin's destructor now leaves the skeleton alone, so removal from the list has to happen
	// elsewhere during the deletion, at the price of one assert.
	s->DetachOnDelete = false;
	Scene.deleteModel(s);
	ExpectedAsserts = 1;
	EXPECT_TRUE(skel->getSkinnedSons().empty());
	// Deleting the skeleton now touches no freed son.
	Scene.deleteModel(skel);
}

// As a LOD character the skeleton computes bones of the UsedByCLodSticked kind and ignores the
// other usages. Channels of what is not computed are switched off in the mixer.
TEST_F(SkeletonModelTest, ShownAsLodCharacterComputesOnlyTheForcedBones)
{
	CAnimationSet set;
	auto* anim = new CAnimation;
	anim->addTrack("spawn_script", constant<CTrackDefaultString>(std::string()));
	anim->addTrack("arm.pos", constant<CTrackDefaultVector>(CVector(1, 0, 0)));
	set.addAnimation("a", anim);
	set.build();
	CChannelMixer mixer;
	mixer.setAnimationSet(&set);
	CSkeletonModel* skel = skeleton();
	// With an empty prefix the channels are looked up by plain names such as "arm.pos". The set
	// must already hold the tracks, or the ids checked below would not be valid.
	skel->registerToChannelMixer(&mixer, "");
	ASSERT_GE(skel->getSpawnScriptChannelId(), 0);
	const sint32 armPos = skel->Bones[2].getChannelId(ITransformable::PosValueId);
	ASSERT_GE(armPos, 0);

	CTransform* sword = Scene.createModel(TransformClassId);
	skel->stickObject(sword, 3);
	CSkeletonModel* rider = skeleton();
	skel->stickObject(rider, 4);

	// Without a distance and a LOD character shape nothing switches.
	skel->setShownAsCLod(true);
	EXPECT_FALSE(skel->isShownAsCLod());
	skel->setLodCharacterDistance(10.f);
	skel->getCLodInstance().ShapeId = 0;
	skel->setShownAsCLod(true);
	ASSERT_TRUE(skel->isShownAsCLod());
	skel->traverseAnimDetail();
	// The rider on bone 4 forces 4, 1 and 0. The sword's hand and arm drop out although their
	// sticked usage is still 1.
	EXPECT_EQ(computeNow(*skel), (std::vector<uint16>{1, 1, 0, 0, 1}));
	EXPECT_FALSE(mixer.isChannelLodEnabled(uint32(skel->getSpawnScriptChannelId())));
	EXPECT_FALSE(mixer.isChannelLodEnabled(uint32(armPos)));

	skel->setShownAsCLod(false);
	skel->traverseAnimDetail();
	// Both kinds count again: {1, 1, 1, 1, 0} from the sword joined with {1, 1, 0, 0, 1} from the
	// rider covers all five.
	EXPECT_EQ(computeNow(*skel), (std::vector<uint16>{1, 1, 1, 1, 1}));
	EXPECT_TRUE(mixer.isChannelLodEnabled(uint32(skel->getSpawnScriptChannelId())));
	EXPECT_TRUE(mixer.isChannelLodEnabled(uint32(armPos)));
	// The mixer and the set are locals and die before TearDown releases the skeletons, so the
	// skeletons must let go of them here.
	skel->registerToChannelMixer(nullptr, "");
	rider->registerToChannelMixer(nullptr, "");
}

TEST_F(SkeletonModelTest, ABoneSwitchedOffFollowsItsNearestComputedFather)
{
	CSkeletonModel* skel = skeleton();
	CThinSkin* s = skin({1, 2, 3});
	ASSERT_TRUE(skel->bindSkin(s));

	cameraAt(20.f);
	skel->traverseAnimDetail();
	EXPECT_EQ(skel->getCurrentBoneLod(), 1u);
	// 20 is past the arm's 10, so arm and hand are off. The root is 0 for another reason: the skin
	// does not use it.
	EXPECT_EQ(computeNow(*skel), (std::vector<uint16>{0, 1, 0, 0, 0}));
	// The search goes up from the hand, past the arm that is off, to the spine. The root, with no
	// father to fall back on, keeps its own id.
	EXPECT_EQ(skel->getBoneUsageRecords()[3].SkinMatrixBone, 1u);
	EXPECT_EQ(skel->getBoneUsageRecords()[0].SkinMatrixBone, 0u);
	// Addresses are compared, not values: the hand is given the spine's own matrix.
	EXPECT_EQ(&skel->getBoneSkinMatrix(3), &skel->Bones[1].getBoneSkinMatrix());
	expectNear(skel->getBoneSkinMatrix(3).getPos(), CVector(0, 0, 1));
	// Seen by no clip pass yet.
	EXPECT_FALSE(skel->isBoneComputedNow(1));
	skel->setClipVisible(true);
	EXPECT_TRUE(skel->isBoneComputedNow(1));
	EXPECT_FALSE(skel->isBoneComputedNow(3));
	EXPECT_FALSE(skel->isBoneComputedNow(99));

	// A sticked son keeps the bone on at any level.
	CTransform* ring = Scene.createModel(TransformClassId);
	skel->stickObject(ring, 3);
	skel->traverseAnimDetail();
	// The camera is still at 20. Sticking raises the whole path 3, 2, 1, 0, so the root comes on
	// as well.
	EXPECT_EQ(computeNow(*skel), (std::vector<uint16>{1, 1, 1, 1, 0}));
	EXPECT_EQ(&skel->getBoneSkinMatrix(3), &skel->Bones[3].getBoneSkinMatrix());
	skel->detachSkeletonSon(ring);

	// Bone LOD off: level 0 at any distance.
	skel->enableBoneLod(false);
	skel->traverseAnimDetail();
	EXPECT_EQ(skel->getCurrentBoneLod(), 0u);
	EXPECT_EQ(computeNow(*skel), (std::vector<uint16>{0, 1, 1, 1, 0}));
	EXPECT_EQ(skel->getBoneLodBlend(), 1.f);
	skel->enableBoneLod(true);

	// Half a unit before the level that switches the hand off, it blends towards its father.
	cameraAt(9.75f);
	skel->traverseAnimDetail();
	EXPECT_EQ(skel->getCurrentBoneLod(), 0u);
	// A blend of 1 keeps a bone's own matrix; smaller values draw it towards its father's, so 0.5
	// is the midpoint.
	EXPECT_FLOAT_EQ(skel->getBoneLodBlend(), 0.5f);
	const CSkeletonModel::CComputedBone& hand = skel->getComputedBones().back();
	ASSERT_EQ(hand.Bone, &skel->Bones[3]);
	EXPECT_TRUE(hand.BlendWithFather);
	// The arm goes halfway to the spine, (1, 0, 1) to (0.5, 0, 1); the hand from its own (2, 0, 1)
	// halfway to the arm's blended matrix.
	expectNear(skel->getBoneSkinMatrix(2).getPos(), CVector(0.5f, 0, 1));
	// The father's matrix is already blended when the hand uses it: x is halfway between 2 and
	// 0.5, so 1.25. Blending against the arm's unblended x of 1 would give 1.5.
	expectNear(skel->getBoneSkinMatrix(3).getPos(), CVector(1.25f, 0, 1));
	// Entry 0 is the spine, as the unused root is not in the list. It stays on at the next level
	// and needs no transition.
	EXPECT_FALSE(skel->getComputedBones()[0].BlendWithFather);

	// A blend distance of 0, or below, blends nothing.
	for (float d : {0.f, -3.f})
	{
		// -3 is stored as 0. The camera is still at 9.75, so only the distance of 0 accounts for
		// the full blend of 1.
		skel->setBoneLodBlendDistance(d);
		EXPECT_EQ(skel->getBoneLodBlendDistance(), 0.f);
		skel->traverseAnimDetail();
		EXPECT_EQ(skel->getBoneLodBlend(), 1.f);
		expectNear(skel->getBoneSkinMatrix(3).getPos(), CVector(2, 0, 1));
	}
	skel->setBoneLodBlendDistance(4.f);
	EXPECT_FLOAT_EQ(skel->getBoneLodBlendDistance(), 4.f);
}

TEST_F(SkeletonModelTest, RemapSkinBonesMapsAnAbsentNameToZero)
{
	CSkeletonModel* skel = skeleton();
	VXTEST::CTextLogCapture capture;
	std::vector<sint32> ids;
	std::vector<uint32> remap;
	skel->remapSkinBones({"hand", "nope", "right hand"}, ids, remap);
	EXPECT_EQ(ids, (std::vector<sint32>{3, -1, 4}));
	// The ids keep -1 to tell that a name is missing, while the remap uses 0 so that each entry is
	// a valid bone index.
	EXPECT_EQ(remap, (std::vector<uint32>{3, 0, 4}));
	EXPECT_TRUE(capture.contains("Bone nope not found in the skeleton."));
	// Remapping only looks names up; usages rise when the skin is applied.
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedBySkin), std::vector<uint16>(5, 0));
	EXPECT_EQ(skel->getBoneIdByName("right hand"), 4);
	// The name is matched whole, so a part of "right hand" finds nothing.
	EXPECT_EQ(skel->getBoneIdByName("right"), -1);
}

TEST_F(SkeletonModelTest, UsageChangesOutOfRangeOrAtTheirLimitsChangeNothing)
{
	CSkeletonModel* skel = skeleton();
	VXTEST::CAssertCounter asserts;
	skel->incBoneUsage(5, CSkeletonModel::UsedBySkin);
	skel->decBoneUsage(5, CSkeletonModel::UsedBySticked);
	skel->decBoneUsage(2, CSkeletonModel::UsedBySkin);
	// Two calls use id 5, one past the last bone, and the third would take a count of 0 below
	// zero.
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_FALSE(skel->isBoneUsageDirty());
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedBySkin), std::vector<uint16>(5, 0));

	for (uint32 i = 0; i < 65535; ++i)
		skel->incBoneUsage(4, CSkeletonModel::UsedByCLodSticked);
	// The count is at 65535, the largest 16-bit value. One more would wrap to 0 and make a heavily
	// used bone look unused, so the call asserts and leaves it.
	skel->incBoneUsage(4, CSkeletonModel::UsedByCLodSticked);
	EXPECT_EQ(asserts.count(), 4u);
	EXPECT_EQ(skel->getBoneUsage(4, CSkeletonModel::UsedByCLodSticked), 65535);

	CTransform* lost = Scene.createModel(TransformClassId);
	skel->stickObjectEx(lost, 5, false);
	EXPECT_EQ(asserts.count(), 5u);
	EXPECT_EQ(lost->getFatherSkeletonModel(), nullptr);
	EXPECT_TRUE(skel->getStickedSons().empty());
	EXPECT_EQ(stickUsage(*skel, CSkeletonModel::UsedBySticked), std::vector<uint16>(5, 0));
	// The fixture's counter sees the same asserts as the local one, so TearDown has to expect all
	// five.
	ExpectedAsserts = 5;
}

// 256 is the smallest positive count whose low eight bits are all zero. Were the count narrowed to
// a byte on the way to the decision, the bone would read as unused.
TEST_F(SkeletonModelTest, TwoHundredFiftySixSkinsStillNeedTheirBone)
{
	CSkeletonModel* skel = skeleton();
	for (int i = 0; i < 256; ++i)
		skel->incBoneUsage(1, CSkeletonModel::UsedBySkin);
	skel->traverseAnimDetail();
	EXPECT_EQ(computeNow(*skel), (std::vector<uint16>{0, 1, 0, 0, 0}));
}

TEST_F(SkeletonModelTest, StickedModelsFollowTheirBone)
{
	CSkeletonModel* skel = skeleton();
	skel->setPos(CVector(5, 0, 0));
	CTransform* sword = Scene.createModel(TransformClassId);
	sword->setPos(CVector(0, 1, 0));
	skel->stickObject(sword, 3);
	// The order matters from here on: the models are updated and the hierarchy traversed before
	// the ancestor skeleton is read, then the skeleton computes its bones before the sword takes
	// its place from the hand.
	Scene.updateModels();
	Scene.getHrcTrav().traverse();
	EXPECT_EQ(sword->getAncestorSkeletonModel(), skel);
	skel->traverseAnimDetail();
	sword->traverseAnimDetail();
	// Skeleton at (5, 0, 0), hand at (2, 0, 1) in it, the sword one above.
	expectNear(skel->Bones[3].getWorldMatrix().getPos(), CVector(7, 0, 1));
	expectNear(sword->getWorldMatrix().getPos(), CVector(7, 1, 1));
}

TEST_F(SkeletonModelTest, ForceComputeBoneWorksThroughStickedSkeletons)
{
	CSkeletonModel* skel = skeleton();
	// An id past the last bone is answered with false and, unlike a usage change, raises no
	// assert.
	EXPECT_FALSE(skel->forceComputeBone(5));

	// The base skeleton's spine is animated to (0, 0, 3) by its own mixer.
	CAnimationSet set;
	auto* anim = new CAnimation;
	anim->addTrack("base.spine.pos", constant<CTrackDefaultVector>(CVector(0, 0, 3)));
	anim->addTrack("rider.arm.pos", constant<CTrackDefaultVector>(CVector(0, 2, 0)));
	set.addAnimation("a", anim);
	set.build();
	CChannelMixer baseMixer, riderMixer;
	baseMixer.setAnimationSet(&set);
	riderMixer.setAnimationSet(&set);
	baseMixer.setSlotAnimation(0, 0);
	riderMixer.setSlotAnimation(0, 0);
	// Both mixers play the same animation; the prefix picks the tracks, so "base." with the bone's
	// "spine.pos" finds "base.spine.pos".
	skel->registerToChannelMixer(&baseMixer, "base.");
	skel->setPos(CVector(10, 0, 0));

	CSkeletonModel* rider = skeleton();
	rider->registerToChannelMixer(&riderMixer, "rider.");
	skel->stickObject(rider, 4);
	CTransform* cup = Scene.createModel(TransformClassId);
	rider->stickObject(cup, 2);

	// The rider's arm in its own mixer, the base's "right hand" (under the spine) in the base's.
	cup->forceCompute();
	expectNear(skel->Bones[1].getLocalSkeletonMatrix().getPos(), CVector(0, 0, 3));
	expectNear(skel->Bones[4].getWorldMatrix().getPos(), CVector(10, 0, 3));
	expectNear(rider->getWorldMatrix().getPos(), CVector(10, 0, 3));
	// The rider's spine keeps its default (0, 0, 1); its arm is animated to (0, 2, 0).
	expectNear(rider->Bones[2].getWorldMatrix().getPos(), CVector(10, 2, 4));
	// Adding up: the rider at (10, 0, 3), its spine (0, 0, 1), its arm (0, 2, 0). The animated
	// value replaces the arm's default (1, 0, 0). The cup has no offset of its own.
	expectNear(cup->getWorldMatrix().getPos(), CVector(10, 2, 4));
	// Bones nobody follows stay as they were.
	expectNear(skel->Bones[3].getWorldMatrix().getPos(), CVector::Zero);

	skel->registerToChannelMixer(nullptr, "");
	rider->registerToChannelMixer(nullptr, "");
}

// Climbing from father to father would never end here, so the calls returning at all is as much
// the check as their true result.
TEST_F(SkeletonModelTest, ForceComputeBoneEndsOnALoopOfStickedSkeletons)
{
	CSkeletonModel* a = skeleton();
	CSkeletonModel* b = skeleton();
	a->stickObject(b, 1);
	// Each now hangs under the other.
	b->stickObject(a, 1);
	EXPECT_TRUE(a->forceComputeBone(3));
	EXPECT_TRUE(b->forceComputeBone(3));
	// Opens the loop before TearDown releases the scene.
	b->detachSkeletonSon(a);
}
