/*
 * Runs the channel mixer and the playlist that drives it. A test object exposes one value each of
 * four kinds with default tracks, and registers them under a prefix; the mixer then writes the
 * animations of its weighted slots into those values on eval(). The fixture builds the set,
 * attaches it to the mixer and registers the object, in that order, because registration finds
 * channels by name. Many tests first store a marker value to tell "not written" from "written with
 * the same value".
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/track_keyframer.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// An animatable with one value of four kinds; defaults pos (9, 9, 9), name "default", identity, 5.
class CThing : public IAnimatable
{
public:
	CAnimatedValueVector Pos;
	CAnimatedValueString Name;
	CAnimatedValueQuat Rot;
	CAnimatedValueFloat F;
	CTrackDefaultVector DefPos;
	CTrackDefaultString DefName;
	CTrackDefaultQuat DefRot;
	CTrackDefaultFloat DefF;

	CThing()
	{
		DefPos.setDefaultValue(CVector(9, 9, 9));
		DefName.setDefaultValue("default");
		DefRot.setDefaultValue(CQuat::Identity);
		DefF.setDefaultValue(5.f);
	}
	IAnimatedValue* getValue(uint32 id) override
	{
		// Ids start at 1, with null at 0. The index is not checked, so callers must stay within 0
		// to 4; the three tables share this order.
		IAnimatedValue* v[] = {nullptr, &Pos, &Name, &Rot, &F};
		return v[id];
	}
	const char* getValueName(uint32 id) const override
	{
		const char* n[] = {"", "pos", "name", "rot", "f"};
		return n[id];
	}
	ITrack* getDefaultTrack(uint32 id) override
	{
		ITrack* t[] = {nullptr, &DefPos, &DefName, &DefRot, &DefF};
		return t[id];
	}
	void registerToChannelMixer(CChannelMixer* mixer, const std::string& prefix) override
	{
		for (uint32 id = 1; id <= 3; ++id)
			addValue(mixer, id, 0, prefix, false);
		// The last argument marks "f" as a detail channel, which the plain pass leaves alone.
		addValue(mixer, 4, 0, prefix, true);
	}
};

template <class TTrack, class T> TTrack* constant(const T& v)
{
	auto* t = new TTrack;
	t->setDefaultValue(v);
	return t;
}

CAnimation* anim(const CVector& pos, const std::string& name, const CQuat& rot, bool withF = true)
{
	auto* a = new CAnimation;
	a->addTrack("t.pos", constant<CTrackDefaultVector>(pos));
	a->addTrack("t.name", constant<CTrackDefaultString>(name));
	a->addTrack("t.rot", constant<CTrackDefaultQuat>(rot));
	// Left out for the second animation, so that a blend meets a channel missing from one slot.
	if (withF)
		a->addTrack("t.f", constant<CTrackDefaultFloat>(1.f));
	return a;
}

struct Mixer : ::testing::Test
{
	// Members are destroyed in reverse order: the object goes first, then the mixer, and the set
	// that the mixer points to goes last.
	CAnimationSet Set;
	CChannelMixer M;
	CThing T;
	CQuat Turn;

	void SetUp() override
	{
		Turn.setAngleAxis(CVector(0, 0, 1), 1.f);
		Set.addAnimation("x", anim(CVector(1, 0, 0), "first", Turn));
		// A quaternion and its negative are the same rotation, so both animations turn the object
		// alike.
		Set.addAnimation("y", anim(CVector(0, 1, 0), "second", -Turn, false));
		auto* w = new CSkeletonWeight;
		// The table silences the position and also names a node that matches no channel.
		w->build({{"t.pos", 0.f}, {"nobody", 0.5f}});
		Set.addSkeletonWeight("nopos", w);
		Set.build();
		M.setAnimationSet(&Set);
		T.registerToChannelMixer(&M, "t.");
	}
};

} // namespace

TEST_F(Mixer, AddChannelSetsTheDefaultAndAnswersIds)
{
	EXPECT_EQ(T.Pos.Value, CVector(9, 9, 9));
	EXPECT_EQ(T.Name.Value, "default");
	EXPECT_TRUE(T.isTouched(1));
	// Adding a value again is allowed and answers the same channel id; the signed type leaves room
	// for -1 when the name is unknown.
	EXPECT_EQ(T.addValue(&M, 1, 0, "t.", false), sint32(Set.getChannelIdByName("t.pos")));
	EXPECT_EQ(T.addValue(&M, 1, 0, "unknown.", false), -1);
}

TEST_F(Mixer, NoActiveSlotWritesNothing)
{
	M.setSlotAnimation(0, 0);
	// A slot of weight 0 is inactive even with an animation set, so the marker survives.
	M.setSlotWeight(0, 0.f);
	T.Pos.Value = CVector(7, 7, 7);
	M.eval(false);
	EXPECT_EQ(T.Pos.Value, CVector(7, 7, 7));
}

TEST_F(Mixer, OneSlotCopiesUnscaled)
{
	M.setSlotAnimation(0, 0);
	// With one active slot its weight doesn't scale the result: x stays 1 rather than 0.25.
	M.setSlotWeight(0, 0.25f);
	M.eval(false);
	EXPECT_EQ(T.Pos.Value, CVector(1, 0, 0));
	EXPECT_EQ(T.Name.Value, "first");
	// The detail channel waits for the detail pass.
	EXPECT_EQ(T.F.Value, 5.f);
	M.eval(true, 1);
	EXPECT_EQ(T.F.Value, 1.f);
}

TEST_F(Mixer, SlotsBlendByWeight)
{
	// Weights count relative to their sum: 1 and 3 give shares of 0.25 and 0.75. A string can't be
	// mixed, so the heavier slot wins, and at equal weights the first one keeps its own.
	struct
	{
		float W0, W1;
		CVector Pos;
		const char* Name;
	} cases[] = {{1, 3, CVector(0.25f, 0.75f, 0), "second"}, {1, 1, CVector(0.5f, 0.5f, 0), "first"}};
	for (const auto& c : cases)
	{
		M.setSlotAnimation(0, 0);
		M.setSlotAnimation(1, 1);
		M.setSlotWeight(0, c.W0);
		M.setSlotWeight(1, c.W1);
		M.eval(false);
		EXPECT_FLOAT_EQ(T.Pos.Value.x, c.Pos.x);
		EXPECT_FLOAT_EQ(T.Pos.Value.y, c.Pos.y);
		EXPECT_EQ(T.Name.Value, c.Name);
		// -Turn is Turn on the other hemisphere: the blend stays Turn.
		EXPECT_NEAR(T.Rot.Value.z, Turn.z, 1e-5f);
		EXPECT_NEAR(T.Rot.Value.w, Turn.w, 1e-5f);
	}
	// Slot 1 lacks "t.f": it gives the default 5 to the blend.
	M.eval(true, 1);
	// Both weights are still 1 from the last case, so this is (1 + 5) / 2.
	EXPECT_FLOAT_EQ(T.F.Value, 3.f);
}

TEST_F(Mixer, SkeletonWeightMasksChannels)
{
	M.setSlotAnimation(0, 0);
	M.setSlotAnimation(1, 1);
	// The position weighs 0 in slot 1, so slot 0 alone decides it.
	M.applySkeletonWeight(1, 0, false);
	M.eval(false);
	EXPECT_EQ(T.Pos.Value, CVector(1, 0, 0));
	// The inverted table turns 0 into 1, so both slots count equally again.
	M.applySkeletonWeight(1, 0, true);
	M.eval(false);
	EXPECT_FLOAT_EQ(T.Pos.Value.x, 0.5f);

	// Emptying keeps the slot weights; resetting then does nothing.
	M.emptySlot(1);
	M.resetSkeletonWeight(1);
	M.setSlotAnimation(1, 1);
	// With slot 0 off, slot 1 is the one active slot and its position arrives unmixed.
	M.setSlotWeight(0, 0.f);
	T.Pos.Value = CVector(7, 7, 7);
	M.eval(false);
	EXPECT_EQ(T.Pos.Value, CVector(0, 1, 0));
}

TEST_F(Mixer, EmptyingTheOnlySlotRestoresDefaults)
{
	M.setSlotAnimation(0, 0);
	M.eval(false);
	EXPECT_EQ(T.Name.Value, "first");
	M.emptySlot(0);
	// Unlike a slot of weight 0, an emptied slot makes the next pass write the defaults back.
	M.eval(false);
	EXPECT_EQ(T.Name.Value, "default");
	EXPECT_EQ(T.Pos.Value, CVector(9, 9, 9));
}

TEST_F(Mixer, DetailDateAndEnableFlags)
{
	M.setSlotAnimation(0, 0);
	M.eval(true, 4);
	EXPECT_EQ(T.F.Value, 1.f);
	T.F.Value = 0.f;
	// The date equals that of the last detail pass, so nothing is evaluated and the marker 0
	// stays. Forgetting the date makes the same call work again.
	M.eval(true, 4);
	EXPECT_EQ(T.F.Value, 0.f);
	M.resetDetailEvalDate();
	M.eval(true, 4);
	EXPECT_EQ(T.F.Value, 1.f);

	const uint32 pos = Set.getChannelIdByName("t.pos");
	M.setChannelEnabled(pos, false);
	EXPECT_FALSE(M.isChannelEnabled(pos));
	// The two flags are separate: disabling a channel leaves its level-of-detail flag on.
	EXPECT_TRUE(M.isChannelLodEnabled(pos));
	EXPECT_FALSE(M.isChannelEnabled(999));
	T.Pos.Value = CVector(7, 7, 7);
	M.eval(false);
	EXPECT_EQ(T.Pos.Value, CVector(7, 7, 7));
	sint32 ids[] = {sint32(pos), 999};
	// Channels named outright are evaluated even when disabled, and the id 999, which no channel
	// has, is skipped.
	M.evalChannels(ids, 2);
	EXPECT_EQ(T.Pos.Value, CVector(1, 0, 0));
}

TEST_F(Mixer, DeadObjectsAreSkippedAndBadSlotsReported)
{
	{
		// The object dies while registered on the same channels as the fixture's, so the next pass
		// must not write through to it.
		CThing gone;
		gone.registerToChannelMixer(&M, "t.");
	}
	M.setSlotAnimation(0, 0);
	M.eval(false);
	VXTEST::CAssertCounter asserts;
	M.setSlotAnimation(8, 0);
	M.setSlotWeight(9, 1.f);
	M.emptySlot(200);
	EXPECT_EQ(M.getSlotAnimation(8), nullptr);
	// One assert for each of the four calls; 8 is already out of range.
	EXPECT_EQ(asserts.count(), 4u);
}

TEST(Playlist, LocalTimesByWrapMode)
{
	CAnimationSet set;
	auto* a = new CAnimation;
	auto* t = new CTrackKeyFramerLinearFloat;
	CTrackKeyFramerLinearFloat::TKey k;
	t->insertKey(k, 0.f);
	t->insertKey(k, 2.f);
	a->addTrack("v", t);
	set.addAnimation("a", a);
	set.build();

	CAnimationPlaylist p;
	p.setAnimation(0, 0);
	p.setTimeOrigin(0, 10.0);
	// The default mode clamps: 1.5 after the origin is taken as it is, and 5 after it stops at the
	// end, 2.
	EXPECT_FLOAT_EQ(p.getLocalTime(0, 11.5, set), 1.5f);
	EXPECT_FLOAT_EQ(p.getLocalTime(0, 15.0, set), 2.f);
	p.setWrapMode(0, CAnimationPlaylist::Repeat);
	// Over a length of 2, 5 wraps to 5 - 4 = 1 and -0.5 to 1.5. Exactly one length before the
	// origin gives the end, 2, and not 0.
	struct
	{
		double Rel;
		float Local;
	} repeat[] = {{5, 1}, {-0.5, 1.5f}, {-2, 2}};
	for (const auto& c : repeat)
		EXPECT_FLOAT_EQ(p.getLocalTime(0, 10.0 + c.Rel, set), c.Local) << c.Rel;
	p.setSpeedFactor(0, 0.f);
	EXPECT_FLOAT_EQ(p.getLocalTime(0, 17.0, set), 0.f);

	// Disable empties the slot outside the range.
	CChannelMixer mixer;
	mixer.setAnimationSet(&set);
	p.setSpeedFactor(0, 1.f);
	p.setWrapMode(0, CAnimationPlaylist::Disable);
	p.setupMixer(mixer, 12.0);
	EXPECT_EQ(mixer.getSlotAnimation(0), a);
	// The end itself still plays at 12.0; just past it, or before the origin, the slot is emptied.
	p.setupMixer(mixer, 12.01);
	EXPECT_EQ(mixer.getSlotAnimation(0), nullptr);
	p.setupMixer(mixer, 9.0);
	EXPECT_EQ(mixer.getSlotAnimation(0), nullptr);

	// An animation of no length repeats at its begin.
	auto* still = new CAnimation;
	still->addTrack("v", constant<CTrackDefaultFloat>(0.f));
	set.addAnimation("still", still);
	p.setAnimation(1, 1);
	p.setWrapMode(1, CAnimationPlaylist::Repeat);
	EXPECT_EQ(p.getLocalTime(1, 3.0, set), 0.f);

	VXTEST::CAssertCounter asserts;
	p.setAnimation(8, 0);
	// Slot 7 is valid and merely unused, so the two asserts come from the calls with slot 8.
	EXPECT_EQ(p.getAnimation(7), CAnimationPlaylist::empty);
	EXPECT_EQ(p.getAnimation(8), CAnimationPlaylist::empty);
	EXPECT_EQ(asserts.count(), 2u);
}

TEST(Playlist, WeightRamp)
{
	// The weight climbs from 0 at time 1 to 1 at time 3. At 1.5 a quarter has passed: linear gives
	// 0.25, full smoothing 3 * 0.0625 - 2 * 0.015625 = 0.15625. Times outside the ramp take the
	// nearer end's weight.
	struct
	{
		double Time;
		float Smooth, Weight;
	} cases[] = {{1, 0, 0},          {2, 0, 0.5f}, {2, 1, 0.5f}, {1.5, 0, 0.25f},
	             {1.5, 1, 0.15625f}, {3, 1, 1},    {0, 1, 0},    {1.5, 0.00009f, 0.25f}};
	for (const auto& c : cases)
		EXPECT_FLOAT_EQ(CAnimationPlaylist::getWeightValue(1, 3, c.Time, 0, 1, c.Smooth), c.Weight) << c.Time;
	// Smoothness below 0.0001 counts as none; from this value on the curve is bent.
	EXPECT_NE(CAnimationPlaylist::getWeightValue(1, 3, 1.5, 0, 1, 0.0001f), 0.25f);
	CAnimationPlaylist p;
	EXPECT_EQ(p.getLocalWeight(3, 100.0), 1.f);
}
