// Biped skeletons export by sampling: the span of their keys, the step, the in-place modes
// switched off while sampling, the rotations kept on one side and the tracks they give.
#include <gtest/gtest.h>

#include <memory>

#include "export_fixture.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/track_keyframer.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

IBipedKey bipedKey(TimeValue t, Point3 pos, Quat rot = Quat())
{
	IBipedKey k;
	k.time = t;
	k.pos = pos;
	k.rot = rot;
	return k;
}

// A body at the scene root keyed at 0 and 1000, a spine (the body's spine limb) and an arm of
// slave controllers, and a plain prop in the arm; in the host's own scene, which scripts see.
class BipedExportTest : public CExportTest
{
protected:
	INode* addNode(const char* name, Object* object, INode* parent = nullptr)
	{
		INode* n = Core->CreateObjectNode(object);
		n->SetName(name);
		if (parent)
			parent->AttachChild(n);
		return n;
	}
	void SetUp() override
	{
		CExportTest::SetUp();
		Core->ResetScene();
		Body = addNode("Bip01", mesh());
		BodyControl = new BipedControl(true);
		BodyControl->SetBipedKey(bipedKey(0, Point3(0, 0, 0)));
		BodyControl->SetBipedKey(bipedKey(1000, Point3(10, 20, 0)));
		Body->SetTMController(BodyControl);
		Spine = addNode("Bip01 Spine", mesh(), Body);
		auto* spine = new BipedControl(false);
		spine->SetBipedKey(bipedKey(0, Point3(0, 0, 1)));
		Spine->SetTMController(spine);
		Arm = addNode("Bip01 L Arm", mesh(), Spine);
		auto* arm = new BipedControl(false);
		arm->SetBipedKey(bipedKey(480, Point3(1, 0, 0), QFromAngAxis(0.5f, Point3(0, 0, 1))));
		Arm->SetTMController(arm);
		BodyControl->SetLimbNode("spine", Spine);
		Prop = addNode("Sword", mesh(), Arm);
		auto* prs = new Control(PRS_CONTROL_CLASS_ID);
		auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
		ILinPoint3Key k;
		k.val = Point3(0, 1, 0);
		pos->SetKey(k);
		prs->SetPositionController(pos);
		Prop->SetTMController(prs);
	}
	void TearDown() override
	{
		SetFrameRate(30);
		Core->ResetScene();
		CExportTest::TearDown();
	}
	CExportVyx exporter() { return CExportVyx(false, false, false, Core, "Vyx Export", nullptr); }

	Interface* Core = GetCOREInterface();
	INode *Body = nullptr, *Spine = nullptr, *Arm = nullptr, *Prop = nullptr;
	BipedControl* BodyControl = nullptr;
};

std::vector<TimeValue> times(const CExportVyx::CAnimationBuildCtx::CBipedNode& n)
{
	std::vector<TimeValue> t;
	for (const auto& k : n.Keys)
		t.push_back(k.Time);
	return t;
}

} // namespace

TEST_F(BipedExportTest, SamplesTheKeySpanAtTheStepWithInPlaceModesOff)
{
	CExportVyx e = exporter();
	CExportVyx::CAnimationBuildCtx ctx;
	e.collectBipedNodes(ctx, *Body);
	ASSERT_EQ(ctx.Nodes.size(), 3u); // the prop is no biped node
	EXPECT_EQ(ctx.Start, 0);
	EXPECT_EQ(ctx.End, 1000);
	ctx.compileBiped();
	EXPECT_EQ(ctx.PosNodes, (std::set<INode*>{Body, Spine}));
	EXPECT_EQ(ctx.getBipedNodeInfo(Arm), &ctx.Nodes[2]);
	EXPECT_EQ(ctx.getBipedNodeInfo(Prop), nullptr);

	BodyControl->InPlaceX = true;
	e.overSampleBipedAnimation(ctx, 30);
	// 0, 160 ... 960: the end is not a multiple of the step.
	const std::vector<TimeValue> want = {0, 160, 320, 480, 640, 800, 960};
	for (const auto& n : ctx.Nodes)
		EXPECT_EQ(times(n), want) << n.Node->GetName();
	// x moved while sampled, so the mode was off; it is back on, and the scale removal is off.
	EXPECT_NEAR(ctx.Nodes[0].Keys.back().Pos.x, 9.6f, 1e-4f);
	EXPECT_NEAR(ctx.Nodes[0].Keys.back().Pos.y, 19.2f, 1e-4f);
	EXPECT_TRUE(BodyControl->InPlaceX);
	EXPECT_FALSE(BodyControl->InPlace);
	EXPECT_FALSE(BodyControl->InPlaceY);
	EXPECT_FALSE(BodyControl->RemovesNonUniformScale());

	// 25 frames a second of 192 ticks: 30 x 192 / 25 = 230 ticks.
	SetFrameRate(25);
	CExportVyx::CAnimationBuildCtx slow;
	e.collectBipedNodes(slow, *Body);
	slow.compileBiped();
	e.overSampleBipedAnimation(slow, 30);
	EXPECT_EQ(times(slow.Nodes[0]), (std::vector<TimeValue>{0, 230, 460, 690, 920}));
	// A step that computes to nothing still advances, one tick at a time.
	CExportVyx::CAnimationBuildCtx fine;
	e.collectBipedNodes(fine, *Body);
	fine.End = 3;
	e.overSampleBipedAnimation(fine, 0);
	EXPECT_EQ(times(fine.Nodes[0]), (std::vector<TimeValue>{0, 1, 2, 3}));
}

TEST_F(BipedExportTest, KeylessBipedSamplesNothingAndGivesNoTrack)
{
	for (INode* n : {Body, Spine, Arm})
		static_cast<BipedControl*>(n->GetTMController())->BipKeys.clear();
	CExportVyx e = exporter();
	CExportVyx::CAnimationBuildCtx ctx;
	e.collectBipedNodes(ctx, *Body);
	EXPECT_EQ(ctx.Start, TIME_PosInfinity);
	EXPECT_EQ(ctx.End, 0);
	ctx.compileBiped();
	e.overSampleBipedAnimation(ctx, 30);
	ITrack *rot = reinterpret_cast<ITrack*>(1), *pos = rot;
	e.createBipedKeyFramer(rot, pos, true, true, FOREVER, ORT_CONSTANT, *Body, &ctx);
	EXPECT_EQ(rot, nullptr);
	EXPECT_EQ(pos, nullptr);
	CAnimation animation;
	e.addAnimation(animation, *Body, "", true);
	EXPECT_EQ(animation.getIdTrackByName("rotquat"), CAnimation::NotFound);
	EXPECT_EQ(animation.getIdTrackByName("pos"), CAnimation::NotFound);
}

TEST_F(BipedExportTest, RotationsStayOnOneSideAndRangeComesFromSamples)
{
	CExportVyx e = exporter();
	CExportVyx::CAnimationBuildCtx ctx;
	CExportVyx::CAnimationBuildCtx::CBipedNode n;
	n.Node = Arm;
	const CQuat q(0.f, 0.f, std::sin(0.3f), std::cos(0.3f));
	n.Keys = {{0, CVector(1, 0, 0), q, CVector(1, 1, 1)}, {160, CVector(2, 0, 0), -q, CVector(1, 1, 1)}};
	ctx.Nodes.push_back(n);
	ctx.compileBiped();
	ITrack *rot = nullptr, *pos = nullptr;
	e.createBipedKeyFramer(rot, pos, true, true, FOREVER, ORT_LOOP, *Arm, &ctx);
	std::unique_ptr<ITrack> rotOwner(rot), posOwner(pos);
	auto* r = dynamic_cast<CTrackKeyFramerLinearQuat*>(rot);
	auto* p = dynamic_cast<CTrackKeyFramerLinearVector*>(pos);
	ASSERT_NE(r, nullptr);
	ASSERT_NE(p, nullptr);
	ASSERT_EQ(r->getKeys().size(), 2u);
	for (const auto& [t, k] : r->getKeys())
	{
		EXPECT_NEAR(k.Value.z, q.z, 1e-6f) << t;
		EXPECT_NEAR(k.Value.w, q.w, 1e-6f) << t;
	}
	EXPECT_FLOAT_EQ(r->getBeginTime(), 0.f);
	EXPECT_FLOAT_EQ(r->getEndTime(), 160.f / 4800.f);
	EXPECT_TRUE(r->getLoopMode());
	EXPECT_TRUE(near(p->getKeys().rbegin()->second.Value, CVector(2, 0, 0)));

	// An explicit controller range holds; only the rotation asked.
	ITrack *r2 = nullptr, *p2 = nullptr;
	e.createBipedKeyFramer(r2, p2, true, false, Interval(0, 4800), ORT_CONSTANT, *Arm, &ctx);
	std::unique_ptr<ITrack> r2Owner(r2);
	ASSERT_NE(r2, nullptr);
	EXPECT_EQ(p2, nullptr);
	EXPECT_FLOAT_EQ(r2->getEndTime(), 1.f);
}

TEST_F(BipedExportTest, TrackNamesOfBodySlavesAndProps)
{
	CExportVyx e = exporter();
	CAnimation animation;
	e.addAnimation(animation, *Body, "", true);
	std::set<std::string> names;
	animation.getTrackNames(names);
	// The body under the bare prefix; slaves flat under the prefix; the spine limb has a position;
	// the prop keeps its own controller track.
	EXPECT_EQ(names, (std::set<std::string>{"pos", "rotquat", "Bip01 Spine.pos", "Bip01 Spine.rotquat",
	                                        "Bip01 L Arm.rotquat", "Sword.pos"}));
	auto* armRot =
	    dynamic_cast<CTrackKeyFramerLinearQuat*>(animation.getTrack(animation.getIdTrackByName("Bip01 L Arm.rotquat")));
	ASSERT_NE(armRot, nullptr);
	EXPECT_EQ(armRot->getKeys().size(), 7u);
	auto* prop =
	    dynamic_cast<CTrackKeyFramerLinearVector*>(animation.getTrack(animation.getIdTrackByName("Sword.pos")));
	ASSERT_NE(prop, nullptr);
	EXPECT_TRUE(near(prop->getKeys().begin()->second.Value, CVector(0, 1, 0)));

	// Under an instance prefix, not as root: the body's own name joins it.
	CAnimation inst;
	e.addAnimation(inst, *Body, "man.", false);
	EXPECT_NE(inst.getIdTrackByName("man.Bip01.pos"), CAnimation::NotFound);
	EXPECT_NE(inst.getIdTrackByName("man.Bip01 L Arm.rotquat"), CAnimation::NotFound);
}

TEST_F(BipedExportTest, NodeNamesAreQuotedAndLongScriptsRefused)
{
	Body->SetName("it's a \\ body");
	BodyControl->InPlace = true;
	bool on = false;
	EXPECT_TRUE(CExportVyx::getBipedControllerBool("it's a \\ body", "inPlaceMode", on));
	EXPECT_TRUE(on);
	CExportVyx::setBipedControllerBool("it's a \\ body", "inPlaceMode", false);
	EXPECT_FALSE(BodyControl->InPlace);
	// Nothing of the name runs as script.
	EXPECT_FALSE(CExportVyx::getBipedControllerBool("x' + 1 + '", "inPlaceMode", on));

	// A name that makes the script longer than 511 characters is refused, not cut.
	const std::string longName(500, 'n');
	Body->SetName(longName.c_str());
	BodyControl->InPlace = true;
	EXPECT_FALSE(CExportVyx::getBipedControllerBool(longName, "inPlaceMode", on));
	CExportVyx::setBipedControllerBool(longName, "inPlaceMode", false);
	EXPECT_TRUE(BodyControl->InPlace);
}
