// Emitters: settings and their guards, per-instance state, event-driven emission (death,
// bounce, trigger, once, single), speed settling, and the four variants of regular emission.
#include <gtest/gtest.h>

#include <cmath>

#include "ps_doubles.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

class PSEmitterTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		sysMat.identity();
		ps.setSysMat(&sysMat);
	}
	// A located of the system with n particles at (10 k, 0, 0); endless unless a life is given.
	CPSLocated* makeLocated(uint32 maxSize, uint32 n, float life = -1.f)
	{
		// The located is attached and sized before it gets particles, and its life is set before
		// the loop so that the new particles receive it. A life of 0 counts as given; the negative
		// default leaves the located endless.
		auto* loc = new CPSLocated;
		EXPECT_TRUE(ps.attach(loc));
		loc->resize(maxSize);
		if (life >= 0.f)
			loc->setInitialLife(life);
		for (uint32 k = 0; k < n; ++k)
			loc->newElement(CVector(10.f * float(k), 0, 0));
		return loc;
	}
	// An emitter bound to owner, emitting into target.
	CFixedEmitter* makeEmitter(CPSLocated* owner, CPSLocated* target,
	                           CPSEmitter::TEmissionType type = CPSEmitter::regular)
	{
		// The type is set before binding, while no owner can make a check refuse it. The target
		// comes last, with the owner known, so the loop check applies; tests that need a loop
		// therefore set the target themselves before binding.
		auto* em = new CFixedEmitter;
		em->setEmissionType(type);
		EXPECT_TRUE(owner->bind(em));
		EXPECT_TRUE(em->setEmittedType(target));
		return em;
	}
	// The time offsets of the requests queued for loc.
	static std::vector<float> offsets(const CPSLocated& loc)
	{
		std::vector<float> result;
		for (const CPSSpawnRequest& r : queued(loc))
			result.push_back(r.LifeTime);
		return result;
	}
	// The viewer at the distance that gives the automatic LOD emission ratio wanted.
	void placeViewerForEmitRatio(float ratio)
	{
		ps.setupAutoLOD(0.f, 1);
		ps.setMaxDistLODBias(0.f);
		ps.enableAutoLOD(true);
		CMatrix camera;
		camera.identity();
		// The system sits at the origin, so the camera's distance is its y. A wanted ratio of 0.35
		// puts it at 0.65 of the maximum view distance, given a linear fall-off with no bias.
		camera.setPos(CVector(0, (1.f - ratio) * ps.getMaxViewDist(), 0));
		ps.setViewMatrix(camera.inverted());
	}
	void animate(float t) { ps.step(PSMotion, t, shape, model); }

	CParticleSystem ps;
	CMatrix sysMat;
	CShapeDouble shape;
	CParticleSystemModel model;
};

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(PSEmitterTest, DefaultsAndTypeNames)
{
	CFixedEmitter em;
	EXPECT_FLOAT_EQ(em.getPeriod(), 0.02f);
	EXPECT_EQ(em.getGenNb(), 1u);
	EXPECT_EQ(em.getEmissionDelay(), 0.f);
	EXPECT_EQ(em.getMaxEmissionCount(), 0);
	EXPECT_EQ(em.getSpeedInheritanceFactor(), 0.f);
	EXPECT_EQ(em.getEmissionType(), CPSEmitter::regular);
	EXPECT_TRUE(em.getConsistentEmission());
	EXPECT_FALSE(em.getBypassAutoLOD());
	EXPECT_FALSE(em.isSpeedBasisEmissionEnabled());
	EXPECT_FALSE(em.getUseDirectionMatrixMode());
	EXPECT_FALSE(em.isEmitTriggered());
	EXPECT_EQ(em.getDirectionMatrixMode(), PSSystemMatrix);
	EXPECT_EQ(em.getPeriodScheme(), nullptr);
	EXPECT_EQ(em.getGenNbScheme(), nullptr);
	EXPECT_EQ(em.getEmittedType(), nullptr);
	EXPECT_EQ(em.getType(), uint32(PSBindableEmitter));
	EXPECT_EQ(em.getPriority(), 500u);

	const char* const names[] = {"regular", "onDeath", "once", "onBounce", "externEmit"};
	for (uint32 k = 0; k < 5; ++k)
		EXPECT_STREQ(CPSEmitter::getEmissionTypeName(CPSEmitter::TEmissionType(k)), names[k]);
	// A value outside the enumeration must raise one assert and still give an empty string, not a
	// null pointer.
	VXTEST::CAssertCounter asserts;
	EXPECT_STREQ(CPSEmitter::getEmissionTypeName(CPSEmitter::TEmissionType(7)), "");
	EXPECT_EQ(asserts.count(), 1u);

	// Without an owner every setting is stored without checks.
	CPSLocated other;
	// The emitter registers as an observer of its target's destruction, and clearing the target
	// must take it off the list again, or the target would later notify an emitter that had moved
	// on.
	EXPECT_TRUE(em.setEmittedType(&other));
	EXPECT_EQ(other.getDtorObservers().size(), 1u);
	EXPECT_TRUE(em.setEmittedType(nullptr));
	EXPECT_TRUE(other.getDtorObservers().empty());
}

TEST_F(PSEmitterTest, SchemesAreOwnedAndReplaced)
{
	CFixedEmitter em;
	bool gone = false;
	em.setPeriodScheme(new CConstantFloat(0.5f, &gone));
	ASSERT_NE(em.getPeriodScheme(), nullptr);
	// Setting a constant deletes the scheme it replaces, which the flag proves. The emitter owns
	// its scheme, so a test must not use or delete the pointer afterwards.
	em.setPeriod(0.1f);
	EXPECT_TRUE(gone);
	EXPECT_EQ(em.getPeriodScheme(), nullptr);
	EXPECT_FLOAT_EQ(em.getPeriod(), 0.1f);
	em.setGenNbScheme(new CTableScheme<uint32>({3}));
	em.setGenNb(4);
	EXPECT_EQ(em.getGenNbScheme(), nullptr);
	EXPECT_EQ(em.getGenNb(), 4u);
}

TEST_F(PSEmitterTest, EmissionCountsRestartWithANewMaximum)
{
	CPSLocated* owner = makeLocated(8, 3);
	CPSLocated* target = makeLocated(100, 0);
	CFixedEmitter* em = makeEmitter(owner, target);
	// No maximum: no counts, whatever happens to the particles.
	EXPECT_EQ(em->getEmissionCounts().getSize(), 0u);
	// Three particles plus one, minus one, leaves three rows of phase. The phase table follows the
	// owner in any case, while the count table stays empty until a maximum is set.
	owner->newElement();
	owner->deleteElement(0);
	EXPECT_EQ(em->getEmissionCounts().getSize(), 0u);
	EXPECT_EQ(em->getPhase().getSize(), 3u);

	ASSERT_TRUE(em->setMaxEmissionCount(5));
	ASSERT_EQ(em->getEmissionCounts().getSize(), 3u);
	enterSimLoop(ps, 0.02f);
	// In the plain form a step gives one burst per instance at most. The default period of 0.02
	// equals the step, so each of the three counts becomes 1.
	em->setConsistentEmission(false);
	em->computeSpawns(0);
	for (uint8 c : em->getEmissionCounts())
		EXPECT_EQ(c, 1);
	// The same maximum keeps the counts; another one restarts them.
	EXPECT_TRUE(em->setMaxEmissionCount(5));
	EXPECT_EQ(em->getEmissionCounts()[0], 1);
	EXPECT_TRUE(em->setMaxEmissionCount(6));
	for (uint8 c : em->getEmissionCounts())
		EXPECT_EQ(c, 0);
	// New instances start at 0 and the table follows deletions.
	em->computeSpawns(0);
	owner->newElement();
	EXPECT_EQ(em->getEmissionCounts().getSize(), 4u);
	EXPECT_EQ(em->getEmissionCounts()[3], 0);
	// The last row takes the place of the deleted one, as in the owner: the new instance's 0 moves
	// from slot 3 to slot 0.
	owner->deleteElement(0);
	EXPECT_EQ(em->getEmissionCounts()[0], 0);
	EXPECT_EQ(em->getEmissionCounts().getSize(), 3u);
	// Moving to another owner rebuilds them.
	CPSLocatedBindable* back = owner->unbind(owner->getIndexOf(em));
	CPSLocated* next = makeLocated(4, 2);
	next->bind(back);
	// Both tables now follow the new owner: two rows for its two particles, and room for its
	// maximum of 4.
	EXPECT_EQ(em->getEmissionCounts().getSize(), 2u);
	EXPECT_EQ(em->getPhase().getSize(), 2u);
	EXPECT_EQ(em->getEmissionCounts().getMaxSize(), 4u);
}

TEST_F(PSEmitterTest, EmittingForeverDependsOnTypeMaximumAndOwner)
{
	struct CCase
	{
		CPSEmitter::TEmissionType Type;
		uint8 Max;
		bool OwnerForever;
		bool Forever;
	};
	// A maximum ends regular, bounce and extern emission, but not onDeath, which stays endless
	// with a maximum of 3. The once type is finite even on an endless owner, and an owner with a
	// limited life makes regular and onDeath emission finite too.
	const CCase cases[] = {
	    {CPSEmitter::regular, 0, true, true},   {CPSEmitter::regular, 1, true, false},
	    {CPSEmitter::onBounce, 0, true, true},  {CPSEmitter::externEmit, 2, true, false},
	    {CPSEmitter::onDeath, 3, true, true},   {CPSEmitter::once, 0, true, false},
	    {CPSEmitter::regular, 0, false, false}, {CPSEmitter::onDeath, 0, false, false},
	};
	for (const CCase& c : cases)
	{
		CPSLocated* owner = makeLocated(2, 0, c.OwnerForever ? -1.f : 1.f);
		CFixedEmitter* em = makeEmitter(owner, nullptr, c.Type);
		em->setMaxEmissionCount(c.Max);
		EXPECT_EQ(em->testEmitForever(), c.Forever) << em->getEmissionTypeName(c.Type) << " " << int(c.Max);
	}

	CFixedEmitter alone;
	VXTEST::CAssertCounter asserts;
	// Without an owner the question cannot be settled, so the answer is the cautious one, true,
	// together with one assert and a warning.
	EXPECT_TRUE(alone.testEmitForever());
	EXPECT_EQ(asserts.count(), 1u);
	ASSERT_FALSE(warnings().empty());
	EXPECT_EQ(warnings().back(), "<CPSEmitter::testEmitForever> The emitter should be inserted in a CPSLocated "
	                             "instance for this call to work.");
}

TEST_F(PSEmitterTest, LoopsThroughEmittedTypes)
{
	CPSLocated* a = makeLocated(2, 1);
	CPSLocated* b = makeLocated(2, 1);
	CPSLocated* c = makeLocated(2, 1);
	// Set before binding, so that no check refuses them.
	auto* self = new CFixedEmitter;
	self->setEmittedType(a);
	a->bind(self);
	EXPECT_TRUE(self->checkLoop());
	// The self-loop is removed first, since the checks below look at the whole system and would
	// otherwise still find it.
	a->remove(self);
	EXPECT_FALSE(ps.findEmitterLoop());

	CFixedEmitter* ab = makeEmitter(a, b);
	CFixedEmitter* bc = makeEmitter(b, c);
	// So far the chain runs a to b to c and ends there, as c has no emitter. The next emitter adds
	// b to a, which closes a loop for ab and ba. The path from bc still ends at c, so it reports
	// none, although the system as a whole has a loop.
	EXPECT_FALSE(ab->checkLoop());
	auto* ba = new CFixedEmitter;
	ba->setEmittedType(a);
	b->bind(ba);
	EXPECT_TRUE(ab->checkLoop());
	EXPECT_TRUE(ba->checkLoop());
	EXPECT_FALSE(bc->checkLoop());
	EXPECT_TRUE(ps.findEmitterLoop());
}

TEST_F(PSEmitterTest, ALoopIsRefusedAndTheOldTargetKept)
{
	CPSLocated* a = makeLocated(2, 1);
	CPSLocated* b = makeLocated(2, 1);
	CFixedEmitter* em = makeEmitter(a, b);
	// The emitter lives on a, so emitting into a would feed itself. A refusal must leave
	// everything as it was: the target is still b, b still has its one observer, and a has gained
	// none.
	EXPECT_FALSE(em->setEmittedType(a));
	EXPECT_EQ(em->getEmittedType(), b);
	EXPECT_EQ(b->getDtorObservers().size(), 1u);
	EXPECT_TRUE(a->getDtorObservers().empty());
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_EQ(warnings()[0],
	          "<CPSLocated::setEmittedType> Can't set new emitted type : this causes the system to last "
	          "forever, and it has been flagged with 'BypassMaxNumIntegrationSteps'. New emitted type is "
	          "not set");
	// The emitted type going away leaves the emitter without one.
	ps.remove(b);
	EXPECT_EQ(em->getEmittedType(), nullptr);
}

TEST_F(PSEmitterTest, FlaggedSystemRefusesEndlessSettingsWithTheirTexts)
{
	ps.setBypassMaxNumIntegrationSteps(true);
	ASSERT_TRUE(ps.getBypassMaxNumIntegrationSteps());
	CPSLocated* endless = makeLocated(2, 1);
	CPSLocated* target = makeLocated(2, 0, 1.f);
	// The owner never dies, but a once emitter into a target that lives 1 s still ends, so the
	// flagged system accepts this starting point.
	CFixedEmitter* em = makeEmitter(endless, target, CPSEmitter::once);

	EXPECT_FALSE(em->setEmissionType(CPSEmitter::regular));
	EXPECT_EQ(em->getEmissionType(), CPSEmitter::once);
	const std::string tabs8(8, '\t'), tabs5(5, '\t');
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_EQ(warnings()[0], "<CPSEmitter::setEmissionType> can't set emission type to 'regular' with the current "
	                         "configuration : the system has been flagged with " +
	                             tabs8 + "   'BypassMaxNumIntegrationSteps', and should have a finite duration.  " +
	                             tabs8 + "   The flag is not set");

	// The order matters: with a maximum of 3, regular emission on the endless owner becomes
	// finite, and so the type refused above is now accepted. Going back to 0 would make it endless
	// again and is refused.
	EXPECT_TRUE(em->setMaxEmissionCount(3));
	EXPECT_TRUE(em->setEmissionType(CPSEmitter::regular));
	EXPECT_FALSE(em->setMaxEmissionCount(0));
	// The refused call changes neither the maximum nor the count table, which keeps its one row
	// for the owner's one particle.
	EXPECT_EQ(em->getMaxEmissionCount(), 3);
	EXPECT_EQ(em->getEmissionCounts().getSize(), 1u);
	ASSERT_EQ(warnings().size(), 2u);
	const std::string countRefusal = "<CPSEmitter::setMaxEmissionCount> can't set max emission count to 0  " + tabs5 +
	                                 "   with the current configuration : the system has been flagged with     " +
	                                 tabs5 +
	                                 "   'BypassMaxNumIntegrationSteps', and should have a finite duration.    " +
	                                 tabs5 + "   The new value is not set";
	// The log keeps the first 254 characters of a line.
	EXPECT_EQ(warnings()[1], countRefusal.substr(0, 254));

	// A loop makes the flagged system endless.
	EXPECT_FALSE(em->setEmittedType(endless));
	EXPECT_EQ(em->getEmittedType(), target);
	EXPECT_EQ(warnings().size(), 3u);
	EXPECT_TRUE(ps.hasFiniteDuration());
}

TEST_F(PSEmitterTest, DirectionInTheUserBasisHoldsOneReference)
{
	CPSLocated* owner = makeLocated(2, 1);
	CFixedEmitter* em = makeEmitter(owner, nullptr);
	// The mode switch alone takes no reference, because the matrix is still the system's. The user
	// basis is needed once the switch is on and the user matrix is chosen.
	em->setUseDirectionMatrixMode(true);
	EXPECT_EQ(ps.getUserCoordSystemInfo(), nullptr);
	em->setDirectionMatrixMode(PSUserMatrix);
	ASSERT_NE(ps.getUserCoordSystemInfo(), nullptr);
	EXPECT_EQ(ps.getUserCoordSystemInfo()->NumRef, 1);
	EXPECT_TRUE(em->usesUserSysCoord());
	// Choosing the same matrix again must not add a second reference, or one removal would no
	// longer free the user basis.
	em->setDirectionMatrixMode(PSUserMatrix);
	EXPECT_EQ(ps.getUserCoordSystemInfo()->NumRef, 1);
	// The speed basis wins over the direction mode: the reference goes.
	em->setEmitInSpeedBasis(true);
	EXPECT_EQ(ps.getUserCoordSystemInfo(), nullptr);
	em->setEmitInSpeedBasis(false);
	ASSERT_NE(ps.getUserCoordSystemInfo(), nullptr);
	// Removing the emitter gives its reference back.
	owner->remove(em);
	EXPECT_EQ(ps.getUserCoordSystemInfo(), nullptr);
}

TEST_F(PSEmitterTest, HasEmittersWhileTheOwnerHoldsParticles)
{
	CPSLocated* owner = makeLocated(2, 0);
	CFixedEmitter* em = makeEmitter(owner, nullptr);
	// The answer depends on the owner's particles, not on the target, which is null throughout
	// this test.
	EXPECT_FALSE(em->hasEmitters());
	owner->newElement();
	EXPECT_TRUE(em->hasEmitters());
}

// ---------------------------------------------------------------------------------------------
// Event-driven emission

TEST_F(PSEmitterTest, DeathEmitsUnlessSuppressedOrInactive)
{
	CPSLocated* owner = makeLocated(4, 4);
	CPSLocated* target = makeLocated(20, 0);
	CFixedEmitter* em = makeEmitter(owner, target, CPSEmitter::onDeath);
	em->setGenNb(2);

	// Outside the step a death creates its particles directly in the target, so its size shows the
	// result at once. Each death that is let through gives the 2 particles of the generation
	// count.
	CPSEmitter::SuppressEmitOnDeath = true;
	owner->deleteElement(0);
	EXPECT_EQ(target->getSize(), 0u);
	CPSEmitter::SuppressEmitOnDeath = false;
	owner->deleteElement(0);
	EXPECT_EQ(target->getSize(), 2u);
	em->setActive(false);
	owner->deleteElement(0);
	EXPECT_EQ(target->getSize(), 2u);

	// Inside the step the particles are queued with the time left; suppression does not count.
	em->setActive(true);
	CPSEmitter::SuppressEmitOnDeath = true;
	enterSimLoop(ps, 0.1f);
	// This deletes the last particle, which gives two requests carrying the 0.03 passed in. The
	// phase row must go with it, which the check on getPhase confirms.
	owner->deleteElement(0, 0.03f);
	EXPECT_EQ(offsets(*target), (std::vector<float>{0.03f, 0.03f}));
	EXPECT_EQ(owner->getSize(), 0u);
	EXPECT_EQ(em->getPhase().getSize(), 0u);
}

TEST_F(PSEmitterTest, BounceEmitsEvenWhenInactive)
{
	CPSLocated* owner = makeLocated(2, 1);
	CPSLocated* target = makeLocated(20, 0);
	CFixedEmitter* bouncing = makeEmitter(owner, target, CPSEmitter::onBounce);
	CFixedEmitter* regular = makeEmitter(owner, target, CPSEmitter::regular);
	bouncing->setActive(false);
	enterSimLoop(ps, 0.1f);
	// Both emitters are told of the bounce, but the regular one ignores it, so the single request
	// at 0.04 comes from the inactive onBounce emitter.
	bouncing->bounceOccurred(0, 0.04f);
	regular->bounceOccurred(0, 0.04f);
	EXPECT_EQ(offsets(*target), (std::vector<float>{0.04f}));
}

TEST_F(PSEmitterTest, TriggerEmitsForEveryInstanceAtTheEmissionLOD)
{
	struct CCase
	{
		uint32 GenNb;
		float Ratio;
		bool Scheme;
		uint32 PerInstance;
	};
	// The count per instance is the generation count times the LOD ratio, cut to an integer and
	// raised to at least 1: 10 x 0.35 = 3.5 gives 3, while 1 x 0.3 and 0 x 1 both give 1. A scheme
	// follows the same rule as a constant.
	const CCase cases[] = {
	    {1, 0.3f, false, 1}, {10, 0.35f, false, 3}, {0, 1.f, false, 1}, {10, 0.35f, true, 3}, {4, 1.f, true, 4}};
	for (const CCase& c : cases)
	{
		placeViewerForEmitRatio(c.Ratio);
		CPSLocated* owner = makeLocated(4, 2);
		CPSLocated* target = makeLocated(100, 0);
		CFixedEmitter* em = makeEmitter(owner, target, CPSEmitter::externEmit);
		if (c.Scheme)
			em->setGenNbScheme(new CTableScheme<uint32>({c.GenNb}));
		else
			em->setGenNb(c.GenNb);
		// A step without a trigger emits nothing. The trigger then serves one step, after which
		// the emitter clears it.
		animate(0.01f);
		EXPECT_EQ(target->getSize(), 0u);
		em->setEmitTrigger();
		animate(0.01f);
		EXPECT_NEAR(ps.getAutoLODEmitRatio(), c.Ratio, 1e-4f);
		EXPECT_EQ(target->getSize(), 2 * c.PerInstance) << c.GenNb << " at " << c.Ratio;
		EXPECT_FALSE(em->isEmitTriggered());
		ps.remove(owner);
		ps.remove(target);
	}
}

TEST_F(PSEmitterTest, DeathOnATriggerLocatedTriggersItsEmitters)
{
	CPSLocated* dying = makeLocated(4, 2);
	dying->enableTriggerOnDeath(true);
	dying->setTriggerEmitterID(0x54524947);
	CPSLocated* owner = makeLocated(4, 3);
	CPSLocated* target = makeLocated(100, 0);
	CFixedEmitter* em = makeEmitter(owner, target, CPSEmitter::externEmit);
	// The emitter is found by this ID, which must equal the trigger ID of the dying located. The
	// death only arms the trigger; the particles come with the next step, one for each of the
	// owner's three.
	em->setExternID(0x54524947);
	dying->deleteElement(0);
	EXPECT_TRUE(em->isEmitTriggered());
	animate(0.01f);
	EXPECT_EQ(target->getSize(), 3u);
}

TEST_F(PSEmitterTest, OnceEmitsFromTheStartOfTheStepAtAgeZero)
{
	CPSLocated* owner = makeLocated(4, 3, 2.f);
	// With a speed of 1 and a step of 0.1, particle 1 stood at 10 - 0.1 = 9.9 when the step began,
	// which is the spawn position expected below.
	owner->getSpeed()[1] = CVector(1, 0, 0);
	owner->getTime()[1] = 0.5f;
	CPSLocated* target = makeLocated(3, 0);
	CFixedEmitter* em = makeEmitter(owner, target, CPSEmitter::once);
	em->setGenNb(10);
	enterSimLoop(ps, 0.1f);
	// Particles 1 and 2 are served, particle 0 lies below the first index. Each asks for 10, cut
	// to the target's maximum of 3, so 6 are drawn, and the queue keeps 3 of them.
	em->doEmitOnce(1);
	// At most the target's maximum per instance is asked for.
	EXPECT_EQ(em->Emits, 6u);
	ASSERT_EQ(queued(*target).size(), 3u);
	const CPSSpawnRequest& r = queued(*target)[0];
	EXPECT_NEAR(r.SpawnPos.x, 9.9f, 1e-5f);
	EXPECT_EQ(r.Emitter.Time, 0.f);
	EXPECT_EQ(r.LifeTime, 0.f);
	// The request sees its emitter at age 0, but the owner's own time must read 0.5 again once the
	// call is over.
	EXPECT_EQ(owner->getTime()[1], 0.5f);

	// A scheme count of 0 skips its instance; a constant 0 emits nothing.
	queued(*target).clear();
	em->Emits = 0;
	// The three instances ask for 1, 0 and 2 particles, so three are drawn in all.
	em->setGenNbScheme(new CTableScheme<uint32>({1, 0, 2}));
	em->doEmitOnce(0);
	EXPECT_EQ(em->Emits, 3u);
	em->setGenNb(0);
	em->Emits = 0;
	em->doEmitOnce(0);
	EXPECT_EQ(em->Emits, 0u);
}

TEST_F(PSEmitterTest, OnceRunsForNewParticlesOfTheStep)
{
	CPSLocated* source = makeLocated(4, 1);
	CPSLocated* middle = makeLocated(4, 0);
	CPSLocated* target = makeLocated(10, 0);
	CFixedEmitter* feed = makeEmitter(source, middle);
	// Two steps of 0.25 are needed to reach this period: the first leaves the phase at 0.25 and
	// middle empty, the second reaches 0.5 and gives one particle.
	feed->setPeriod(0.5f);
	feed->setConsistentEmission(false);
	CFixedEmitter* once = makeEmitter(middle, target, CPSEmitter::once);
	once->setGenNb(2);
	ps.enableAccurateIntegration(false);
	animate(0.25f);
	EXPECT_EQ(middle->getSize(), 0u);
	animate(0.25f);
	ASSERT_EQ(middle->getSize(), 1u);
	// The once emitter ran for the new particle, and its particles are created in the same step.
	EXPECT_EQ(target->getSize(), 2u);
	// The particle in middle is no longer new, so the once emitter does not run for it a second
	// time.
	animate(0.1f);
	EXPECT_EQ(target->getSize(), 2u);
}

TEST_F(PSEmitterTest, EmittedSpeedsAndTheirBases)
{
	struct CCase
	{
		float Inheritance;
		bool SpeedBasis;
		bool DirectionMode;
		CVector OwnerSpeed, EmitSpeed, Expected;
		TPSMatrixMode Mode;
	};
	// Inheritance adds a share of the owner's speed: (0, 1, 0) + 0.5 x (2, 0, 0) = (1, 1, 0). In
	// the speed basis the emitted z axis turns to the owner's direction, without its length: (0,
	// 0, 1) becomes (1, 0, 0) for an owner speed of 3. With both, (0, 0, 2) gives (0, 2, 0) plus
	// (0, 2, 0).
	const CCase cases[] = {
	    {0.5f, false, false, CVector(2, 0, 0), CVector(0, 1, 0), CVector(1, 1, 0), PSSystemMatrix},
	    {0.5f, false, true, CVector(2, 0, 0), CVector(0, 1, 0), CVector(1, 1, 0), PSSystemMatrix},
	    {0.f, true, true, CVector(3, 0, 0), CVector(0, 0, 1), CVector(1, 0, 0), PSSystemMatrix},
	    {1.f, true, false, CVector(0, 2, 0), CVector(0, 0, 2), CVector(0, 4, 0), PSSystemMatrix},
	    {0.f, false, true, CVector(2, 0, 0), CVector(0, 1, 0), CVector(0, 1, 0), PSWorldMatrix},
	    {0.f, false, false, CVector(2, 0, 0), CVector(0, 1, 0), CVector(0, 1, 0), PSSystemMatrix},
	};
	CPSLocated* owner = makeLocated(2, 1);
	CPSLocated* target = makeLocated(20, 0);
	CFixedEmitter* em = makeEmitter(owner, target);
	enterSimLoop(ps, 0.1f);
	for (const CCase& c : cases)
	{
		owner->getSpeed()[0] = c.OwnerSpeed;
		em->Speed = c.EmitSpeed;
		em->setSpeedInheritanceFactor(c.Inheritance);
		em->setEmitInSpeedBasis(c.SpeedBasis);
		em->setUseDirectionMatrixMode(c.DirectionMode);
		// The world matrix is set in every case, so the expected mode shows when it is honoured:
		// the direction mode must be on, with neither inheritance nor the speed basis in force.
		em->setDirectionMatrixMode(PSWorldMatrix);
		queued(*target).clear();
		em->processEmit(0, 1);
		ASSERT_EQ(queued(*target).size(), 1u);
		const CPSSpawnRequest& r = queued(*target)[0];
		EXPECT_NEAR((r.Speed - c.Expected).norm(), 0.f, 1e-5f) << r.Speed.x << " " << r.Speed.y << " " << r.Speed.z;
		EXPECT_EQ(r.SpeedCoordSystem, c.Mode);
	}
}

TEST_F(PSEmitterTest, SingleEmitCreatesAtOnceWithinWhatTheTargetHolds)
{
	CPSLocated* owner = makeLocated(2, 1);
	CPSLocated* target = makeLocated(10, 0);
	CFixedEmitter* em = makeEmitter(owner, target, CPSEmitter::once);
	em->setGenNb(2);
	// Three emissions of 2 particles each give 6, created at once because no step is running.
	em->singleEmit(0, 3);
	EXPECT_EQ(target->getSize(), 6u);
	// A huge request stops at the target's maximum instead of drawing billions of particles.
	em->setGenNb(0xffffffffu);
	em->Emits = 0;
	// Both factors are the largest 32-bit value, so their product does not fit in 32 bits. The
	// target already holds 6 of 10, which leaves room for 4, and the draws must stay within its
	// maximum as well.
	em->singleEmit(0, 0xffffffffu);
	EXPECT_EQ(target->getSize(), 10u);
	EXPECT_LE(em->Emits, 10u);
}

// ---------------------------------------------------------------------------------------------
// Regular emission

class PSRegularEmissionTest : public PSEmitterTest
{
protected:
	void SetUp() override
	{
		PSEmitterTest::SetUp();
		// The room for 600 is used by the batch test, while the other tests work mostly with this
		// one particle at x = 10 moving at 1 unit per second.
		owner = makeLocated(600, 1);
		owner->getPos()[0] = CVector(10, 0, 0);
		owner->getSpeed()[0] = CVector(1, 0, 0);
		target = makeLocated(1000, 0);
		em = makeEmitter(owner, target);
	}
	// One step of dt: the emission of the step, then what it queued (cleared after).
	std::vector<float> stepOnce(float dt)
	{
		// The emission stage runs alone, so the owner does not move between calls and stays at x =
		// 10. Phase and emission counts do carry over, and so does Emits.
		enterSimLoop(ps, dt);
		em->computeSpawns(0);
		std::vector<float> result = offsets(*target);
		queued(*target).clear();
		return result;
	}

	CPSLocated* owner = nullptr;
	CPSLocated* target = nullptr;
	CFixedEmitter* em = nullptr;
};

TEST_F(PSRegularEmissionTest, PlainEmissionLosesMissedBursts)
{
	em->setPeriod(0.25f);
	em->setConsistentEmission(false);
	// The step spans two periods, but the plain form gives one burst at offset 0 and keeps the
	// remainder: 0.625 - 2 x 0.25 = 0.125. The next step reaches 0.75, again gives one burst, and
	// leaves 0.
	EXPECT_EQ(stepOnce(0.625f), (std::vector<float>{0.f}));
	EXPECT_FLOAT_EQ(em->getPhase()[0], 0.125f);
	EXPECT_EQ(stepOnce(0.625f), (std::vector<float>{0.f}));
	EXPECT_FLOAT_EQ(em->getPhase()[0], 0.f);
}

TEST_F(PSRegularEmissionTest, ConsistentEmissionSpreadsBurstsOverTheStep)
{
	em->setPeriod(0.25f);
	// Bursts fall due at 0.25 and 0.5 in a step that ends at 0.625, so they are 0.375 and 0.125
	// old, and the latest is queued first. The 0.125 left over brings the next step to 0.75, hence
	// three bursts aged 0, 0.25 and 0.5.
	std::vector<float> first = stepOnce(0.625f);
	ASSERT_EQ(first.size(), 2u);
	EXPECT_FLOAT_EQ(first[0], 0.125f);
	EXPECT_FLOAT_EQ(first[1], 0.375f);
	std::vector<float> second = stepOnce(0.625f);
	ASSERT_EQ(second.size(), 3u);
	EXPECT_FLOAT_EQ(second[0], 0.f);
	EXPECT_FLOAT_EQ(second[1], 0.25f);
	EXPECT_FLOAT_EQ(second[2], 0.5f);

	// Each burst starts where the instance was at its date, traced back along its speed.
	em->getPhase()[0] = 0.f;
	enterSimLoop(ps, 0.625f);
	em->computeSpawns(0);
	ASSERT_EQ(queued(*target).size(), 2u);
	EXPECT_FLOAT_EQ(queued(*target)[0].SpawnPos.x, 10.f - 0.125f);
	EXPECT_FLOAT_EQ(queued(*target)[1].SpawnPos.x, 10.f - 0.375f);
}

TEST_F(PSRegularEmissionTest, BurstsOfAStepAreCappedByPhaseAndTargetSize)
{
	em->setPeriod(0.1f);
	// The phase accumulated over a long pause counts for one step at most.
	em->getPhase()[0] = 50.f;
	// Uncapped, a phase of 50 would mean about 500 bursts. The cap leaves those of a single step:
	// 0.35 s covers 3.5 periods, which gives four bursts.
	EXPECT_EQ(stepOnce(0.35f).size(), 4u);
	target->resize(2);
	em->getPhase()[0] = 0.f;
	enterSimLoop(ps, 1.f);
	em->computeSpawns(0);
	// Emits also holds the 4 draws of the first step. The second step spans about ten periods but
	// adds 2, the new maximum of the target.
	EXPECT_EQ(em->Emits, 4u + 2u);
}

TEST_F(PSRegularEmissionTest, DelayComesBeforeTheFirstBurst)
{
	for (bool consistent : {true, false})
	{
		em->setConsistentEmission(consistent);
		em->setEmissionDelay(1.f);
		em->setPeriod(0.5f);
		em->getPhase()[0] = 0.f;
		// The first burst is due after the delay plus one period, at 1.5 s. Five steps of 0.25
		// reach 1.25 and stay silent, and the sixth gives the burst.
		for (int k = 0; k < 5; ++k)
			EXPECT_TRUE(stepOnce(0.25f).empty()) << k;
		EXPECT_EQ(stepOnce(0.25f).size(), 1u);
		// After a burst the phase falls back by whole periods to no less than the delay, so the
		// delay is not waited for again.
		EXPECT_GE(em->getPhase()[0], 1.f);
		EXPECT_LT(em->getPhase()[0], 1.5f);
	}
}

TEST_F(PSRegularEmissionTest, MaximumCountsBurstsOverTheInstanceLife)
{
	em->setPeriod(0.1f);
	ASSERT_TRUE(em->setMaxEmissionCount(3));
	for (bool consistent : {false, true})
	{
		em->setConsistentEmission(consistent);
		// The maximum is the same for both forms, so the counts must be rebuilt by hand; otherwise
		// the second form would start with its 3 bursts already spent.
		em->updateEmissionCountArray();
		em->getPhase()[0] = 0.f;
		uint32 total = 0;
		for (int k = 0; k < 10; ++k)
			total += uint32(stepOnce(0.1f).size());
		EXPECT_EQ(total, 3u);
	}
	// A step that would give four bursts gives the remaining ones only.
	em->updateEmissionCountArray();
	em->getPhase()[0] = 0.f;
	EXPECT_EQ(stepOnce(0.1f).size(), 1u);
	EXPECT_EQ(stepOnce(0.4f).size(), 2u);
	EXPECT_EQ(em->getEmissionCounts()[0], 3);
}

TEST_F(PSRegularEmissionTest, ALargeMaximumDoesNotWrapTheCount)
{
	em->setPeriod(0.01f);
	ASSERT_TRUE(em->setMaxEmissionCount(250));
	// About 300 bursts fall due: 250 are emitted and the instance stops there.
	EXPECT_EQ(stepOnce(3.f).size(), 250u);
	EXPECT_EQ(em->getEmissionCounts()[0], 250);
	EXPECT_TRUE(stepOnce(3.f).empty());
}

TEST_F(PSRegularEmissionTest, ReducedLODThinsBurstsAndNeverResumesAMaximum)
{
	em->setConsistentEmission(false);
	em->setPeriod(0.1f);
	em->setGenNb(10);
	enterSimLoop(ps, 0.2f);
	// Half the LOD: the phase gains half the step, and a burst carries 5 particles.
	em->processRegularEmission(0, 0.5f);
	EXPECT_FLOAT_EQ(em->getPhase()[0], 0.f);
	EXPECT_EQ(queued(*target).size(), 5u);
	queued(*target).clear();

	// A maximum of 3 becomes 1 at LOD 0.5; the count is then pinned at 3.
	ASSERT_TRUE(em->setMaxEmissionCount(3));
	em->getPhase()[0] = 0.f;
	em->processRegularEmission(0, 0.5f);
	EXPECT_EQ(queued(*target).size(), 5u);
	// The second call finds the reduced maximum of 1 reached and raises the count to the full 3.
	// Without this, the return to full LOD in computeSpawns below would give the missing bursts
	// late.
	em->processRegularEmission(0, 0.5f);
	EXPECT_EQ(em->getEmissionCounts()[0], 3);
	queued(*target).clear();
	em->computeSpawns(0);
	EXPECT_TRUE(queued(*target).empty());

	// The consistent form at LOD 0.5: bursts a period / LOD apart.
	em->setConsistentEmission(true);
	em->setMaxEmissionCount(0);
	em->setGenNb(1);
	em->getPhase()[0] = 0.f;
	enterSimLoop(ps, 0.4f);
	// The last argument is the inverse of the LOD, 1 / 0.5 = 2, and the two must agree. It
	// stretches the period from 0.1 to 0.2, so the step of 0.4 holds two bursts, aged 0 and 0.2.
	em->processRegularEmissionConsistent(0, 0.5f, 2.f);
	std::vector<float> got = offsets(*target);
	ASSERT_EQ(got.size(), 2u);
	EXPECT_FLOAT_EQ(got[0], 0.f);
	EXPECT_FLOAT_EQ(got[1], 0.2f);
}

TEST_F(PSRegularEmissionTest, DelayRunsInRealTimeAtReducedLOD)
{
	em->setConsistentEmission(false);
	em->setEmissionDelay(0.3f);
	em->setPeriod(0.1f);
	enterSimLoop(ps, 0.2f);
	// The whole step still lies within the delay, so the phase gains the full 0.2 and not half of
	// it.
	em->processRegularEmission(0, 0.5f);
	EXPECT_FLOAT_EQ(em->getPhase()[0], 0.2f);
	// Past the delay the rest of the step counts at the LOD: 0.3 + 0.1 x 0.5.
	em->processRegularEmission(0, 0.5f);
	EXPECT_FLOAT_EQ(em->getPhase()[0], 0.35f);
	EXPECT_TRUE(queued(*target).empty());
	// The phase goes from 0.35 to 0.45 and passes the delay plus one period, 0.4, so the first
	// burst comes out here.
	em->processRegularEmission(0, 0.5f);
	EXPECT_EQ(queued(*target).size(), 1u);
}

TEST_F(PSRegularEmissionTest, ZeroPeriodIsClampedUnlessTheSystemSaysNo)
{
	em->setPeriod(0.f);
	// 1/75 s: 7 bursts in a tenth of a second.
	EXPECT_EQ(stepOnce(0.1f).size(), 7u);
	em->setConsistentEmission(false);
	EXPECT_EQ(stepOnce(0.1f).size(), 1u);
	// With the threshold off, a period of 0 means one burst per step at offset 0 in both forms. No
	// period is taken off the phase, which grows by the length of the step.
	ps.enableEmitThreshold(false);
	for (bool consistent : {false, true})
	{
		em->setConsistentEmission(consistent);
		const float before = em->getPhase()[0];
		EXPECT_EQ(stepOnce(0.1f), (std::vector<float>{0.f}));
		EXPECT_FLOAT_EQ(em->getPhase()[0], before + 0.1f);
	}

	// A scheme's zeros are clamped too, when its range holds 0.
	ps.enableEmitThreshold(true);
	em->setConsistentEmission(true);
	em->setPeriodScheme(new CTableScheme<float>({0.f, 0.5f}));
	owner->newElement(CVector(0, 0, 0));
	em->getPhase()[0] = em->getPhase()[1] = 0.f;
	// The first instance has the clamped zero period and gives seven bursts. The second has 0.5,
	// which a step of 0.1 does not reach, so it adds none.
	EXPECT_EQ(stepOnce(0.1f).size(), 7u);
}

TEST_F(PSRegularEmissionTest, PeriodsComeInBatches)
{
	// The fixture already made one particle, so the loop starts at 1 to end with 600. The target
	// holds 1000, which leaves its cap out of play.
	for (uint32 k = 1; k < 600; ++k)
		owner->newElement(CVector(0, 0, 0));
	auto* periods = new CTableScheme<float>({0.05f});
	em->setPeriodScheme(periods);
	em->setConsistentEmission(false);
	EXPECT_EQ(stepOnce(0.1f).size(), 600u);
	// The 600 periods are fetched in two calls of make, so the emitter must carry its place in the
	// scheme from one batch to the next.
	EXPECT_EQ(periods->Makes, 2u);
}

TEST_F(PSRegularEmissionTest, NoEmissionAtLODZeroAndNoneForBadInput)
{
	// The automatic LOD's ratio is 0 until the system computes it.
	ps.enableAutoLOD(true);
	ASSERT_EQ(ps.getAutoLODEmitRatio(), 0.f);
	EXPECT_TRUE(stepOnce(0.5f).empty());
	// Bypassing the automatic LOD makes the same emitter emit again although the ratio is still 0.
	em->setBypassAutoLOD(true);
	EXPECT_FALSE(stepOnce(0.5f).empty());

	// A negative period from a scheme gives one burst, not billions.
	em->setPeriodScheme(new CTableScheme<float>({-0.5f}));
	// A period below 0 can be neither divided by nor counted down, so it is expected to yield a
	// single burst.
	EXPECT_EQ(stepOnce(0.5f).size(), 1u);
	// A huge count asks for no more than the target can hold.
	em->setPeriod(0.1f);
	em->setGenNb(4000000000u);
	em->setConsistentEmission(false);
	em->Emits = 0;
	em->getPhase()[0] = 0.f;
	stepOnce(0.1f);
	// One burst is due and asks for 4000000000 particles, which is cut to the 1000 the target can
	// hold before any is drawn.
	EXPECT_EQ(em->Emits, 1000u);
	// Nothing without an emitted type or a step.
	em->setEmittedType(nullptr);
	EXPECT_TRUE(stepOnce(0.5f).empty());
}

TEST_F(PSRegularEmissionTest, ParametricOwnersEmitAlongTheirTrajectory)
{
	owner->enableParametricMotion(true);
	ASSERT_TRUE(owner->isParametricMotionEnabled());
	em->setPeriod(0.25f);
	// The trajectory starts at (10, 0, 0) at date 0 with speed (1, 0, 0); the step ends at 0.625.
	enterSimLoop(ps, 0.625f);
	// Bursts fall due at dates 0.5 and 0.25, and the trajectory x = 10 + t puts them at 10.5 and
	// 10.25, the latest first. Tracing back from the current position, as for other owners, would
	// give 9.875 and 9.625 instead.
	em->computeSpawns(0);
	ASSERT_EQ(queued(*target).size(), 2u);
	EXPECT_FLOAT_EQ(queued(*target)[0].SpawnPos.x, 10.5f);
	EXPECT_FLOAT_EQ(queued(*target)[1].SpawnPos.x, 10.25f);
}

} // namespace
