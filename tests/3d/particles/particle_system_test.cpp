// Particle systems: the process list and its guard against endless flagged systems, presets,
// queries, the box, the step's time slicing and queued creations, destroy conditions, the user
// basis, level of detail, load balancing and the global colour.
#include <gtest/gtest.h>

#include <cmath>

#include "ps_doubles.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// The fixture drives one system, ps, through a double of the shape and a model. The system is
// given the address of sysMat, so a test moves the system by writing to sysMat and then animating.
class PSSystemTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		sysMat.identity();
		ps.setSysMat(&sysMat);
	}
	// Attaches before sizing, and the system owns the located from then on, so tests never delete
	// it. With nothing bound yet the located does not make the system endless, which is why this
	// also works on a system flagged to bypass the step limit.
	CPSLocated* addLocated(CParticleSystem& sys, uint32 maxSize = 10)
	{
		auto* loc = new CPSLocated;
		EXPECT_TRUE(sys.attach(loc));
		loc->resize(maxSize);
		return loc;
	}
	// An endless located with a renderer, outside any system.
	static CPSLocated* endlessWithRenderer(bool* destroyed = nullptr)
	{
		auto* loc = new CPSLocated;
		// The renderer reports its own destruction through the flag, which lets a test check that
		// a refused located was deleted along with what was bound to it.
		loc->bind(new CRecordingRenderer(nullptr, destroyed));
		return loc;
	}
	// A finite located with a renderer.
	static CPSLocated* finiteWithRenderer()
	{
		auto* loc = new CPSLocated;
		// A life of one second is what makes this located finite, and it is set before the
		// renderer is bound.
		loc->setInitialLife(1.f);
		loc->bind(new CRecordingRenderer);
		return loc;
	}
	void animate(float t) { ps.step(PSMotion, t, shape, model); }

	CParticleSystem ps;
	CMatrix sysMat;
	CShapeDouble shape;
	CParticleSystemModel model;
};

// Compared word for word with the recorded warning, so a change to the message in the library must
// be made here too.
const char* const AttachRefusal = "<void CParticleSystem::attach> Can't attach object : this causes the system to last "
                                  "forever, and it has been flagged with 'BypassMaxNumIntegrationSteps'. Object is "
                                  "not attached";

TEST_F(PSSystemTest, FlaggedSystemRefusesAnEndlessProcess)
{
	// The flag is accepted because the system is still empty and therefore finite. The refusals
	// below depend on this order: flag first, endless process second.
	ps.setBypassMaxNumIntegrationSteps(true);
	ASSERT_TRUE(ps.getBypassMaxNumIntegrationSteps());
	bool destroyed = false;
	EXPECT_FALSE(ps.attach(endlessWithRenderer(&destroyed)));
	// A refused attach deletes the process it was given. The caller must not use or delete that
	// pointer after attach returns false.
	EXPECT_TRUE(destroyed);
	EXPECT_EQ(ps.getNbProcess(), 0u);
	EXPECT_EQ(warnings(), (std::vector<std::string>{AttachRefusal}));

	// Binding a renderer to an endless located of it, or making a located endless, is refused too.
	CPSLocated* loc = addLocated(ps);
	auto* r = new CRecordingRenderer;
	EXPECT_FALSE(loc->bind(r));
	EXPECT_FALSE(loc->isBound(r));
	// Unlike a refused attach, a refused bind leaves the object with the caller, which has to
	// delete it.
	delete r;
	// With a finite life in place the same kind of bind is accepted. The located now has a
	// renderer, so turning it endless would make the whole system endless and setLastForever has
	// to refuse.
	loc->setInitialLife(1.f);
	loc->bind(new CRecordingRenderer);
	EXPECT_FALSE(loc->setLastForever());
	EXPECT_FALSE(loc->getLastForever());
	// One warning for each refusal: the attach, the bind and setLastForever. The accepted calls in
	// between add none.
	ASSERT_EQ(warnings().size(), 3u);
	EXPECT_EQ(warnings()[2], "<CPSLocated::setLastForever> Can't set flag : this causes the system to last forever, "
	                         "and it has been flagged with 'BypassMaxNumIntegrationSteps'. Flag is not set");

	// An endless system cannot be flagged.
	CParticleSystem endless;
	// The reverse order, endless process first and flag second: here the process stays and it is
	// the flag that is refused.
	endless.attach(endlessWithRenderer());
	endless.setBypassMaxNumIntegrationSteps(true);
	EXPECT_FALSE(endless.getBypassMaxNumIntegrationSteps());
	EXPECT_EQ(warnings().back(), "<CParticleSystem::setBypassMaxNumIntegrationSteps> Can't set flag to true. The "
	                             "system must have a finite duration");
}

TEST_F(PSSystemTest, DetachRenumbersAndSpawnBuffersFollow)
{
	CPSLocated* a = addLocated(ps);
	CPSLocated* b = addLocated(ps);
	CPSLocated* c = addLocated(ps);
	// a emits into c: detaching c's emitter's target drops the reference.
	auto* em = new CRecordingEmitter;
	a->bind(em);
	// The emitter sits on a and targets b. Once a has left the system, the emitter has no target
	// and b's observer list is empty, although all three objects are still alive.
	em->setEmittedType(b);
	CParticleSystemProcess* gone = ps.detach(0);
	EXPECT_EQ(gone, a);
	EXPECT_EQ(a->getOwner(), nullptr);
	EXPECT_EQ(ps.getNbProcess(), 2u);
	// Indices stay dense: with process 0 gone, b moves from 1 to 0 and c from 2 to 1.
	EXPECT_EQ(b->getIndex(), 0u);
	EXPECT_EQ(c->getIndex(), 1u);
	EXPECT_EQ(em->getEmittedType(), nullptr);
	EXPECT_TRUE(b->getDtorObservers().empty());
	// detach hands ownership back to the caller, so the process must be deleted here.
	delete gone;

	// c, now process 1, takes its requests from spawn buffer 1.
	b->newElement();
	auto* emitter = new CRecordingEmitter;
	emitter->Count = 1;
	b->bind(emitter);
	emitter->setEmittedType(c);
	animate(0.01f);
	EXPECT_EQ(c->getSize(), 1u);
	EXPECT_EQ(b->getSize(), 1u);
}

TEST_F(PSSystemTest, RefusedMergeLeavesTheListAsItWas)
{
	CScene* fakeScene = reinterpret_cast<CScene*>(&shape); // only passed through to the shape
	ps.setScene(fakeScene);
	CPSLocated* own = addLocated(ps);
	own->setInitialLife(1.f);
	ps.setBypassMaxNumIntegrationSteps(true);
	ASSERT_TRUE(ps.getBypassMaxNumIntegrationSteps());
	bool refusedDestroyed = false;
	// merge obtains the other system from the shape, and the factory builds a fresh one for each
	// call.
	shape.Factory = [&refusedDestroyed]()
	{
		auto* other = new CParticleSystem;
		// The finite process comes first on purpose of the check: a merge that moved processes one
		// at a time would already have taken this one when it met the endless one. The list must
		// still hold just the original process afterwards.
		other->attach(finiteWithRenderer());
		other->attach(endlessWithRenderer(&refusedDestroyed));
		return other;
	};
	EXPECT_FALSE(ps.merge(&shape));
	ASSERT_EQ(ps.getNbProcess(), 1u);
	EXPECT_EQ(ps.getProcess(0), own);
	EXPECT_EQ(own->getIndex(), 0u);
	// The processes of the refused system are destroyed, not left for the caller.
	EXPECT_TRUE(refusedDestroyed);
	EXPECT_EQ(warnings().back(),
	          "<CParticleSystem::merge> Can't do the merge : this causes the system to last forever, "
	          "and it has been flagged with 'BypassMaxNumIntegrationSteps'. Merge is not done.");

	shape.Factory = []()
	{
		auto* other = new CParticleSystem;
		other->attach(finiteWithRenderer());
		other->attach(finiteWithRenderer());
		return other;
	};
	EXPECT_TRUE(ps.merge(&shape));
	// The one process already there plus the two merged ones. Merged processes must get the new
	// owner and follow on in index, or emission and detaching would go by wrong numbers.
	ASSERT_EQ(ps.getNbProcess(), 3u);
	for (uint32 k = 0; k < 3; ++k)
	{
		EXPECT_EQ(ps.getProcess(k)->getIndex(), k);
		EXPECT_EQ(ps.getProcess(k)->getOwner(), &ps);
	}
}

TEST_F(PSSystemTest, PresetsSetTheLifeManagement)
{
	struct Case
	{
		uint32 Preset;
		bool RemoveOutOfRange;
		CParticleSystem::TDestroyCondition Destroy;
		bool ReleaseRsc;
		CParticleSystem::TAnimType Anim;
		bool Bypass;
		bool ForceLife;
	};
	typedef CParticleSystem P;
	// Each row gives the full set of values a preset must leave behind. Number 5 has no row
	// because it changes no setting and is checked separately below.
	const Case cases[] = {
	    {0, false, P::none, false, P::AnimVisible, false, false},
	    {1, false, P::none, false, P::AnimInCluster, false, false},
	    {2, true, P::noMoreParticles, false, P::AnimAlways, true, false},
	    {3, false, P::noMoreParticles, false, P::AnimVisible, false, false},
	    {4, true, P::noMoreParticles, true, P::AnimVisible, false, false},
	    {6, false, P::none, false, P::AnimVisible, false, true},
	    {7, true, P::noMoreParticles, false, P::AnimAlways, false, false},
	    {8, false, P::none, false, P::AnimAlways, false, true},
	    {9, false, P::noMoreParticles, false, P::AnimVisible, false, true},
	};
	for (const Case& c : cases)
	{
		// A new system for each row keeps one preset's settings from hiding what the next fails to
		// set. It is also empty, hence finite, so preset 2 is able to raise the bypass flag.
		CParticleSystem sys;
		sys.applyPresetBehaviour(c.Preset);
		EXPECT_EQ(sys.getBehaviourType(), c.Preset);
		EXPECT_EQ(sys.getDestroyModelWhenOutOfRange(), c.RemoveOutOfRange) << c.Preset;
		EXPECT_EQ(sys.getDestroyCondition(), c.Destroy) << c.Preset;
		EXPECT_EQ(sys.getReleaseRscWhenHidden(), c.ReleaseRsc) << c.Preset;
		EXPECT_EQ(sys.getAnimType(), c.Anim) << c.Preset;
		EXPECT_EQ(sys.getBypassMaxNumIntegrationSteps(), c.Bypass) << c.Preset;
		EXPECT_EQ(sys.getForceLifeTimeUpdate(), c.ForceLife) << c.Preset;
	}
	// 5 only stores the number; an endless system keeps the bypass flag off with preset 2.
	CParticleSystem sys;
	// Sets a value other than the default first, so that the check can tell "left alone" from
	// "reset to none".
	sys.setDestroyCondition(CParticleSystem::noMoreParticles);
	sys.applyPresetBehaviour(5);
	EXPECT_EQ(sys.getDestroyCondition(), CParticleSystem::noMoreParticles);
	sys.attach(endlessWithRenderer());
	sys.applyPresetBehaviour(2);
	// The refusal of the flag does not undo the preset: its number is stored all the same.
	EXPECT_FALSE(sys.getBypassMaxNumIntegrationSteps());
	EXPECT_EQ(sys.getBehaviourType(), 2u);
	sys.setAnimType(CParticleSystem::AnimVisible);
	// Changing a single setting by hand means the system no longer matches its preset, so the
	// number falls back to 5.
	EXPECT_EQ(sys.getBehaviourType(), 5u);
	EXPECT_STREQ(CParticleSystem::getPresetName(9), "Projectile FX");
}

TEST_F(PSSystemTest, QueriesOverTheProcesses)
{
	CPSLocated* emitting = addLocated(ps);
	CPSLocated* drawn = addLocated(ps, 6);
	emitting->bind(new CRecordingEmitter);
	drawn->bind(new CRecordingRenderer);
	drawn->bind(new CRecordingRenderer);
	// Two kinds of question are kept apart here. hasEmitters and hasParticles need living elements
	// in the located, whereas hasBoundEmitters is true as soon as an emitter is bound.
	EXPECT_FALSE(ps.hasEmitters());
	EXPECT_FALSE(ps.hasParticles());
	EXPECT_TRUE(ps.hasBoundEmitters());
	EXPECT_TRUE(ps.hasActiveEmitters());
	emitting->newElement();
	EXPECT_TRUE(ps.hasEmitters());
	drawn->newElement();
	EXPECT_TRUE(ps.hasParticles());
	// Particles are counted once per renderer: a capacity of 6 drawn by two renderers gives 12,
	// and one living particle gives 2. The located that only emits adds nothing to either number.
	EXPECT_EQ(ps.getMaxParticleCount(), 12u);
	EXPECT_EQ(ps.getParticleCount(), 2u);
	EXPECT_TRUE(ps.hasOpaqueObjects());
	EXPECT_FALSE(ps.hasTransparentObjects());
	EXPECT_FALSE(ps.hasLightableObjects());
	// The forced flag alone makes the system lightable, with no lightable object bound.
	ps.setForceGlobalColorLightingFlag(true);
	EXPECT_TRUE(ps.hasLightableObjects());
	ps.setEmittersActive(false);
	EXPECT_FALSE(ps.hasActiveEmitters());
	ps.updateWantedFaceCount();
	// The recording renderer wants two faces per particle of capacity, so 6 particles × 2
	// renderers × 2 faces = 24.
	EXPECT_EQ(ps.getMaxWantedFaces(), 24u);
	ps.shrinkToCurrentSizes();
	// Capacity drops from 6 to the single particle alive.
	EXPECT_EQ(drawn->getMaxSize(), 1u);
}

TEST_F(PSSystemTest, BoundingBoxes)
{
	CAABBox box;
	ps.computeBBox(box);
	// An empty system gives a null box at the origin, not an inverted or undefined one.
	EXPECT_EQ(box.getCenter(), CVector(0, 0, 0));
	EXPECT_EQ(box.getHalfSize(), CVector(0, 0, 0));

	CPSLocated* loc = addLocated(ps);
	loc->bind(new CRecordingRenderer);
	loc->newElement(CVector(1, 0, 0));
	loc->newElement(CVector(3, 2, 0));
	// The stored box stays until an animation touches it.
	ps.computeBBox(box);
	EXPECT_EQ(box.getHalfSize(), CVector(0, 0, 0));
	animate(0.01f);
	ps.computeBBox(box);
	// After the animation the box spans the two positions exactly, since the double adds no size
	// of its own.
	EXPECT_EQ(box.getMin(), CVector(1, 0, 0));
	EXPECT_EQ(box.getMax(), CVector(3, 2, 0));

	// With automatic computing off the precomputed box is returned, whatever the positions are:
	// the particles lie within 1 to 3, yet the half size is 5.
	ps.setAutoComputeBBox(false);
	CAABBox fixed;
	fixed.setMinMax(CVector(-5, -5, -5), CVector(5, 5, 5));
	ps.setPrecomputedBBox(fixed);
	ps.computeBBox(box);
	EXPECT_EQ(box.getHalfSize(), CVector(5, 5, 5));
}

// The three flags are the input and the rest is what the bindable must see. StepTime is the time
// simulated by a step, while RealTime is the time used for ageing and for the system date.
struct StepCase
{
	const char* Name;
	bool SlowDown;
	bool Bypass;
	bool ForceLife;
	uint32 Steps;
	float StepTime, InvFrameTime, RealTime;
};

class PSStepTest : public PSSystemTest, public ::testing::WithParamInterface<StepCase>
{
protected:
	void SetUp() override { PSSystemTest::SetUp(); }
	void TearDown() override { PSSystemTest::TearDown(); }
};

// One second is animated with a threshold of 0.15 s and at most 2 steps. Covering it in slices
// under the threshold would take 7, so the flags decide whether to lose time, lengthen the steps
// or exceed the limit.
TEST_P(PSStepTest, TimeIsSlicedUnderTheThreshold)
{
	const StepCase& c = GetParam();
	CPSLocated* loc = addLocated(ps);
	// A finite life is needed for the bypass flag to be accepted, and ten seconds outlasts the
	// second animated, so the particle is there for each step.
	loc->setInitialLife(10.f);
	auto* lb = new CRecordingBindable;
	loc->bind(lb);
	loc->newElement();
	ps.setAccurateIntegrationParams(0.15f, 2, c.SlowDown, c.ForceLife);
	ps.setBypassMaxNumIntegrationSteps(c.Bypass);
	animate(1.f);
	ASSERT_EQ(lb->Steps.size(), c.Steps);
	for (uint32 k = 0; k < c.Steps; ++k)
	{
		EXPECT_FLOAT_EQ(lb->StepTimes[k], c.StepTime);
		EXPECT_FLOAT_EQ(lb->InvFrameTimes[k], c.InvFrameTime);
		EXPECT_FLOAT_EQ(lb->RealTimes[k], c.RealTime);
	}
	// The date follows real time, not step time: 2 × 0.15 = 0.3 when slowed down, but 2 × 0.5 = 1
	// when the life keeps real time, although the steps are 0.15 long in both.
	EXPECT_FLOAT_EQ(ps.getSystemDate(), c.RealTime * float(c.Steps));
	// These are static and shared by all systems, so they must be back at rest once the loop ends.
	// CurrentModel, in contrast, keeps pointing at the model.
	EXPECT_EQ(CParticleSystem::RealToStepTimeRatio, 0.f);
	EXPECT_FALSE(CParticleSystem::InsideSimLoop);
	EXPECT_EQ(CParticleSystem::CurrentModel, &model);
	EXPECT_EQ(shape.getProcessOrder(), std::vector<uint32>{0});
}

// Slowed down, 2 steps of 0.15 simulate 0.3 s, hence 1 / 0.3. Not slowed down, the second is split
// into 2 × 0.5. Bypassed, 1 / 0.15 = 6.67 rounds up to 7 steps of 1/7. In the last case motion is
// slowed to 0.15 but each step ages particles by 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, PSStepTest,
                         ::testing::Values(StepCase{"SlowedDown", true, false, false, 2, 0.15f, 1.f / 0.3f, 0.15f},
                                           StepCase{"NotSlowedDown", false, false, false, 2, 0.5f, 1.f, 0.5f},
                                           StepCase{"Bypassed", true, true, false, 7, 1.f / 7.f, 1.f, 1.f / 7.f},
                                           StepCase{"LifeKeepsRealTime", true, false, true, 2, 0.15f, 1.f / 0.3f,
                                                    0.5f}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.Name); });

TEST_F(PSSystemTest, ZeroTimeChangesNothing)
{
	CPSLocated* loc = addLocated(ps);
	auto* lb = new CRecordingBindable;
	loc->bind(lb);
	loc->newElement(CVector(1, 0, 0));
	CAABBox box;
	// The first request computes the box around (1, 0, 0) and stores it.
	ps.computeBBox(box);
	// A value that no step would leave behind, so an early return can be told from a loop that ran
	// and reset the ratio to 0.
	CParticleSystem::RealToStepTimeRatio = 0.25f;
	// Moves the particle without the system knowing. A recomputed box would reach 9, so the old
	// maximum proves that the stored one was used.
	loc->getPos()[0] = CVector(9, 9, 9);
	animate(0.f);
	EXPECT_TRUE(lb->Steps.empty());
	EXPECT_EQ(ps.getSystemDate(), 0.f);
	EXPECT_EQ(CParticleSystem::RealToStepTimeRatio, 0.25f);
	// The box was not touched: the stored one is returned.
	ps.computeBBox(box);
	EXPECT_EQ(box.getMax(), CVector(1, 0, 0));
}

TEST_F(PSSystemTest, RenderPassesCountAndStep)
{
	CPSLocated* loc = addLocated(ps);
	auto* lb = new CRecordingBindable;
	loc->bind(lb);
	loc->newElement();
	ps.step(PSSolidRender, 0.04f, shape, model);
	ps.step(PSBlendRender, 0.04f, shape, model);
	ps.step(PSToolRender, 0.04f, shape, model);
	// All three passes reach the bindable, each with the full elapsed time and without slicing,
	// yet the date ends at 2.
	EXPECT_EQ(ps.getDate(), 2u);
	EXPECT_EQ(lb->Steps, (std::vector<TPSProcessPass>{PSSolidRender, PSBlendRender, PSToolRender}));
	EXPECT_EQ(lb->StepTimes, (std::vector<float>{0.04f, 0.04f, 0.04f}));
	EXPECT_EQ(CParticleSystem::RealToStepTimeRatio, 0.f);
}

TEST_F(PSSystemTest, QueuedCreationsFitTheMaximum)
{
	CPSLocated* source = addLocated(ps);
	CPSLocated* target = addLocated(ps, 3);
	source->newElement();
	auto* em = new CRecordingEmitter;
	// Five requests against a capacity of three: two have to be dropped.
	em->Count = 5;
	source->bind(em);
	em->setEmittedType(target);
	animate(0.01f);
	// The buffer holds at most the target's maximum, and only what fits is created.
	EXPECT_EQ(target->getSize(), 3u);
	// The buffer must be empty after the step, or its requests would be created again in the next
	// one.
	EXPECT_TRUE(CParticleSystem::spawnBuffers()[target->getIndex()]->Buffer.empty());
	EXPECT_EQ(CParticleSystem::creationPositions().size() >= 3, true);

	// With automatic count every request goes through.
	ps.setAutoCountFlag(true);
	animate(0.01f);
	// 3 particles already there plus 5 new ones. The located grows past its former maximum of 3
	// instead of dropping requests.
	EXPECT_EQ(target->getSize(), 8u);
	target->checkIntegrity();
}

TEST_F(PSSystemTest, DestroyConditionsWaitForTheDelay)
{
	CPSLocated* loc = addLocated(ps);
	loc->bind(new CRecordingRenderer);
	ps.setDestroyCondition(CParticleSystem::noMoreParticles);
	// Endless: the estimate is -1 and the delay one second.
	EXPECT_EQ(ps.estimateDuration(), 0.f);
	loc->newElement();
	EXPECT_EQ(ps.estimateDuration(), -1.f);
	EXPECT_EQ(ps.getDestroyDelay(), 1.f);
	// No particle is left now, so the condition itself holds. It is the system date, still short
	// of the one second delay, that keeps the answer false until the date is set to 1.5.
	loc->deleteElement(0);
	EXPECT_FALSE(ps.isDestroyConditionVerified());
	ps.setSystemDate(1.5f);
	EXPECT_TRUE(ps.isDestroyConditionVerified());

	// Condition 2 waits for the emitters' locateds too.
	CPSLocated* emitting = addLocated(ps);
	emitting->bind(new CRecordingEmitter);
	// The drawn located is still empty, so only this living emitter holds the second condition
	// back.
	emitting->newElement();
	ps.setDestroyCondition(CParticleSystem::noMoreParticlesAndEmitters);
	EXPECT_FALSE(ps.isDestroyConditionVerified());
	ps.setDestroyCondition(CParticleSystem::none);
	EXPECT_FALSE(ps.isDestroyConditionVerified());
}

TEST_F(PSSystemTest, DurationFollowsEmissions)
{
	CPSLocated* source = addLocated(ps);
	CPSLocated* target = addLocated(ps);
	target->setInitialLife(2.f);
	auto* em = new CRecordingEmitter;
	source->bind(em);
	em->setEmittedType(target);
	// The last particle is emitted after the delay and all periods, 1 + 5 × 0.2 = 2 s, and lives 2
	// s more, which gives 4.
	em->setMaxEmissionCount(5);
	em->setPeriod(0.2f);
	em->setEmissionDelay(1.f);
	source->newElement();
	EXPECT_FLOAT_EQ(ps.estimateDuration(), 4.f);
	EXPECT_FLOAT_EQ(ps.getDestroyDelay(), 4.f);
	// A change of the process list asks for a new estimate.
	ps.attach(new CPSLocated);
	em->setEmissionDelay(3.f);
	// 3 + 1 + 2 = 6. The emission delay is changed after the attach and still counts, so the
	// estimate is made when the value is read, not inside attach.
	EXPECT_FLOAT_EQ(ps.getDestroyDelay(), 6.f);
}

TEST_F(PSSystemTest, UserBasisReferencesMoveWithTheProcess)
{
	CParticleSystem other;
	auto* loc = new CPSLocated;
	// The mode is chosen before there is an owner, so it is the attach that has to take the
	// reference.
	loc->setMatrixMode(PSUserMatrix);
	ps.attach(loc);
	ASSERT_NE(ps.getUserCoordSystemInfo(), nullptr);
	EXPECT_EQ(ps.getUserCoordSystemInfo()->NumRef, 1);
	// A bindable using the user basis adds one while bound.
	auto* lb = new CRecordingBindable;
	// Must be set before the bind, which is when the reference is taken.
	lb->UsesUserBasis = true;
	loc->bind(lb);
	EXPECT_EQ(ps.getUserCoordSystemInfo()->NumRef, 2);
	loc->remove(lb);
	EXPECT_EQ(ps.getUserCoordSystemInfo()->NumRef, 1);

	// Setting the same owner again must not count the located twice, or the information would
	// outlive its last user.
	loc->setOwner(&ps);
	EXPECT_EQ(ps.getUserCoordSystemInfo()->NumRef, 1);
	CParticleSystemProcess* p = ps.detach(0);
	other.attach(p);
	// Detaching released the last reference, which frees the information. Attaching to the other
	// system created one there, and leaving the user basis below releases that as well.
	EXPECT_EQ(ps.getUserCoordSystemInfo(), nullptr);
	ASSERT_NE(other.getUserCoordSystemInfo(), nullptr);
	loc->setMatrixMode(PSWorldMatrix);
	EXPECT_EQ(other.getUserCoordSystemInfo(), nullptr);

	VXTEST::CAssertCounter asserts;
	other.addRefForUserSysCoordInfo(2);
	// Releasing 3 when only 2 are held asserts. Giving back the 2 then removes the information.
	other.releaseRefForUserSysCoordInfo(3);
	EXPECT_EQ(asserts.count(), 1u);
	other.releaseRefForUserSysCoordInfo(2);
	EXPECT_EQ(other.getUserCoordSystemInfo(), nullptr);
}

TEST_F(PSSystemTest, PositionDeltasSpreadTheFrameMotion)
{
	CPSLocated* loc = addLocated(ps);
	loc->newElement();
	auto* lb = new CRecordingBindable;
	loc->bind(lb);
	std::vector<CVector> now, halfBefore;
	// The deltas are sampled inside the step, through the bindable, because they describe the
	// motion of the slice being simulated.
	lb->OnStep = [&]()
	{
		CVector d;
		ps.interpolateFXPosDelta(d, 0.f);
		now.push_back(d);
		ps.interpolateFXPosDelta(d, 0.05f);
		halfBefore.push_back(d);
	};
	ps.setHiddenFlag(false);
	animate(0.1f); // the first animation after being hidden keeps null deltas
	sysMat.setPos(CVector(4, 0, 0));
	animate(0.1f);
	ASSERT_EQ(now.size(), 2u);
	EXPECT_LT(now[1].norm(), 1e-6f);
	// Half the frame before the end of the step, the system was half way back.
	EXPECT_LT((halfBefore[1] - CVector(-2, 0, 0)).norm(), 1e-5f);
}

TEST_F(PSSystemTest, LevelOfDetailFromTheViewer)
{
	CMatrix view;
	view.identity();
	ps.setViewMatrix(view);
	ps.setMaxViewDist(100.f);
	ps.updateLODRatio();
	// The viewer and the system are both at the origin, so the ratio is 1. At 200, twice the view
	// distance, it is held at 0 and does not go negative.
	EXPECT_EQ(ps.getOneMinusCurrentLODRatio(), 1.f);
	sysMat.setPos(CVector(0, 200, 0));
	ps.setSysMat(&sysMat);
	ps.updateLODRatio();
	EXPECT_EQ(ps.getOneMinusCurrentLODRatio(), 0.f);

	CVector v;
	float offset = 1.f;
	ps.getLODVect(v, offset, PSWorldMatrix);
	// The vector is the viewing direction divided by the view distance, 1 / 100, so a dot product
	// with a position plus the offset gives the distance as a fraction of that range.
	EXPECT_LT((v - CVector(0, 0.01f, 0)).norm(), 1e-7f);
	EXPECT_EQ(offset, 0.f);
	// In the system basis the viewer is 200 behind.
	ps.getLODVect(v, offset, PSSystemMatrix);
	// 200 / 100 = 2.
	EXPECT_FLOAT_EQ(offset, 2.f);

	// Auto-LOD at half the view distance.
	sysMat.setPos(CVector(0, 50, 0));
	ps.enableAutoLOD(true);
	ps.setupAutoLOD(0.1f, 2);
	ps.setMaxDistLODBias(0.05f);
	ps.attach(new CPSLocated);
	animate(0.01f);
	// Emission is full up to 0.1 of the view distance. At 0.5 the remaining part is (1 - 0.5) / (1
	// - 0.1) = 0.556, raised to the exponent 2, and the bias of 0.05 is the floor: 0.05 + 0.95 ×
	// 0.309 = 0.343.
	const float w = 0.5f / 0.9f;
	EXPECT_NEAR(ps.getAutoLODEmitRatio(), 0.05f + 0.95f * w * w, 1e-6f);
	sysMat.setPos(CVector(0, 5, 0));
	animate(0.01f);
	// 5 / 100 = 0.05 lies below the start of 0.1, so nothing is reduced.
	EXPECT_EQ(ps.getAutoLODEmitRatio(), 1.f);
}

TEST_F(PSSystemTest, LoadBalancingShortensTheViewDistance)
{
	CMatrix view;
	view.identity();
	ps.setViewMatrix(view);
	CPSLocated* loc = addLocated(ps, 50); // its renderer wants 100 faces
	loc->bind(new CRecordingRenderer);
	ps.updateWantedFaceCount();
	sysMat.setPos(CVector(0, 150, 0));
	// Faces fall linearly to none at the default view distance of 300: 100 × (1 - 150 / 300) = 50.
	// Beyond it the result is 0, never negative.
	EXPECT_FLOAT_EQ(ps.getWantedFaceCount(150.f), 50.f);
	EXPECT_EQ(ps.getWantedFaceCount(301.f), 0.f);
	ps.setGrantedFaceCount(20);
	// The view distance shrinks until the linear fall passes through 20 faces at 150. From 100
	// faces that is a loss of 80 over 150, so none are left at 100 × 150 / 80 = 187.5, and the
	// inverse is stored.
	EXPECT_FLOAT_EQ(ps.getInvCurrentViewDist(), 80.f / (100.f * 150.f));
	ps.setGrantedFaceCount(60);
	// 60 granted is more than the 50 wanted, so the distance returns to 300 and is not stretched
	// past it.
	EXPECT_FLOAT_EQ(ps.getInvCurrentViewDist(), 1.f / 300.f);
	// Almost at the viewer, nothing granted: the full distance stays.
	sysMat.setPos(CVector(0, 0.00005f, 0));
	ps.setGrantedFaceCount(0);
	EXPECT_FLOAT_EQ(ps.getInvCurrentViewDist(), 1.f / 300.f);
	ps.enableLoadBalancing(false);
	EXPECT_EQ(ps.getWantedFaceCount(0.f), 0.f);
}

TEST_F(PSSystemTest, GlobalColourModulates)
{
	ps.updateGlobalColor(0.f);
	// Even plain white gives 254, because modulating divides by 256: 255 × 255 / 256 is cut to
	// 254.
	EXPECT_EQ(ps.getGlobalColor(), CRGBA(254, 254, 254, 254));
	auto* ramp = new CColorRamp;
	ps.setColorAttenuationScheme(ramp);
	ps.setUserColor(CRGBA(128, 128, 128, 255));
	ps.setLightingColor(CRGBA(0, 255, 255, 255));
	ps.updateGlobalColor(600.f);
	// The distance of 600 is twice the view range, but the ramp is asked for 1, the end of its
	// range, and just once.
	EXPECT_EQ(ramp->Inputs, std::vector<float>{1.f});
	EXPECT_EQ(ps.getGlobalColor(), CRGBA(100, 50, 25, 254));
	// The lighted colour is the global colour modulated by the light: 50 × 255 / 256 gives 49, 25
	// gives 24, 254 gives 253, and the zero red channel removes red.
	EXPECT_EQ(ps.getGlobalColorLighted(), CRGBA(0, 49, 24, 253));
}

TEST(PSEnterLeave, TracesTheOuterScopeOnly)
{
	VXMISC::initDebugLogs();
	VXTEST::CRecordingDisplayer infos;
	VXMISC::InfoLog->addDisplayer(&infos);
	{
		CPSEnterLeave outer("step");
		// Nested scopes only change the depth. The inner one is destroyed first, so the leaving
		// line is written by the outer one when the depth returns to 0, and the block must close
		// before the displayer is removed.
		CPSEnterLeave inner("motion");
	}
	VXMISC::InfoLog->removeDisplayer(&infos);
	EXPECT_EQ(infos.texts(), (std::vector<std::string>{"Entering  step in \n", "Leaving  step in \n"}));
	EXPECT_EQ(CPSEnterLeave::depth(), 0);
}

} // namespace
