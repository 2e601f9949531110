// The located's ageing: lives by kind, removal at the place of death with the time left, the
// removal list kept consistent across swaps, endless locateds, and LOD degradation.
#include <gtest/gtest.h>

#include "ps_doubles.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

class PSLifeTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		sysMat.identity();
		ps.setSysMat(&sysMat);
	}
	// n particles at (k, 0, 0) moving along x, with the given life (endless below 0).
	CPSLocated* makeLocated(uint32 maxSize, uint32 n, float life)
	{
		auto* loc = new CPSLocated;
		EXPECT_TRUE(ps.attach(loc));
		loc->resize(maxSize);
		if (life >= 0.f)
			loc->setInitialLife(life);
		for (uint32 k = 0; k < n; ++k)
			loc->newElement(CVector(float(k), 0, 0), CVector(1, 0, 0));
		return loc;
	}
	static std::vector<uint32> listed() { return CParticleSystem::particleToRemove(); }

	CParticleSystem ps;
	CMatrix sysMat;
};

// Records the age and position its owner shows at each timed deletion.
class CDeathRecorder : public CRecordingBindable
{
public:
	void deleteElement(uint32 index, TAnimationTime t) override
	{
		Ages.push_back(_Owner->getTime()[index]);
		Positions.push_back(_Owner->getPos()[index]);
		Times.push_back(t);
		CRecordingBindable::deleteElement(index);
	}
	std::vector<float> Ages, Times;
	std::vector<CVector> Positions;
};

TEST_F(PSLifeTest, AParticleDiesWhereItsLifeEnded)
{
	CPSLocated* loc = makeLocated(4, 2, 2.f);
	auto* recorder = new CDeathRecorder;
	loc->bind(recorder);
	loc->getTime()[1] = 0.9f;
	// The system is older than any life: every particle is checked.
	ps.setSystemDate(10.f);
	enterSimLoop(ps, 0.4f);
	loc->computeMotion();
	loc->updateLife();
	EXPECT_FLOAT_EQ(loc->getTime()[0], 0.2f);
	EXPECT_FLOAT_EQ(loc->getTime()[1], 1.1f);
	EXPECT_EQ(listed(), (std::vector<uint32>{1}));
	loc->removeOldParticles();
	ASSERT_EQ(recorder->Times.size(), 1u);
	EXPECT_NEAR(recorder->Times[0], 0.2f, 1e-5f);
	EXPECT_FLOAT_EQ(recorder->Ages[0], 0.9999f);
	// Moved 0.4 during the step, moved back 0.2.
	EXPECT_NEAR(recorder->Positions[0].x, 1.2f, 1e-5f);
	EXPECT_EQ(loc->getSize(), 1u);
	EXPECT_TRUE(listed().empty());
	EXPECT_EQ(CParticleSystem::particleRemoveListIndex()[1], -1);
}

TEST_F(PSLifeTest, LivesByKind)
{
	// Constant life 0: all listed, ages untouched.
	CPSLocated* instant = makeLocated(4, 3, 0.f);
	enterSimLoop(ps, 0.1f);
	instant->updateLife();
	EXPECT_EQ(listed(), (std::vector<uint32>{0, 1, 2}));
	EXPECT_EQ(instant->getTime()[0], 0.f);
	instant->removeOldParticles();
	EXPECT_EQ(instant->getSize(), 0u);

	// A life scheme ages each particle by its own increment.
	CPSLocated* schemed = makeLocated(4, 0, 1.f);
	schemed->setLifeScheme(new CConstantFloat(0.5f));
	schemed->newElement();
	schemed->newElement();
	// Lives of 0.5 s, as the scheme gives them to emitted particles.
	schemed->getTimeIncrement()[0] = schemed->getTimeIncrement()[1] = 2.f;
	schemed->getTime()[1] = 0.9f;
	schemed->updateLife();
	EXPECT_FLOAT_EQ(schemed->getTime()[0], 0.2f);
	EXPECT_EQ(listed(), (std::vector<uint32>{1}));
	EXPECT_FLOAT_EQ(schemed->getAgeInSeconds(0), 0.1f);
	schemed->removeOldParticles();
	EXPECT_EQ(schemed->getSize(), 1u);

	// Endless: ages in seconds, nothing listed.
	CPSLocated* endless = makeLocated(4, 1, -1.f);
	endless->updateLife();
	endless->updateLife();
	EXPECT_FLOAT_EQ(endless->getAgeInSeconds(0), 0.2f);
	EXPECT_TRUE(listed().empty());

	// A young system: no particle can die yet, none is listed even when aged past 1.
	CPSLocated* young = makeLocated(4, 1, 5.f);
	young->getTime()[0] = 2.f;
	young->updateLife();
	EXPECT_TRUE(listed().empty());
	EXPECT_FLOAT_EQ(young->getAgeInSeconds(0), 10.1f);

	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(young->getAgeInSeconds(3), 0.f);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PSLifeTest, TheListFollowsTheParticlesThatMove)
{
	CPSLocated* loc = makeLocated(4, 4, 1.f);
	ps.setSystemDate(10.f);
	enterSimLoop(ps, 0.1f);
	loc->getTime()[1] = 0.95f;
	loc->getTime()[3] = 0.95f;
	loc->updateLife();
	ASSERT_EQ(listed(), (std::vector<uint32>{1, 3}));
	CPSLocated::checkRemoveArray(4);
	// Deleting 1 moves particle 3 into 1; the second entry follows it.
	loc->removeOldParticles();
	ASSERT_EQ(loc->getSize(), 2u);
	EXPECT_EQ(loc->getPos()[0].x, 0.f);
	EXPECT_EQ(loc->getPos()[1].x, 2.f);
	for (uint32 k = 0; k < 4; ++k)
		EXPECT_EQ(CParticleSystem::particleRemoveListIndex()[k], -1);
}

TEST_F(PSLifeTest, EndlessParticlesDieOnlyOnZones)
{
	CPSLocated* loc = makeLocated(4, 3, -1.f);
	enterSimLoop(ps, 0.1f);
	CParticleSystem::particleToRemove() = {0, 2};
	CParticleSystem::particleRemoveListIndex()[0] = 0;
	CParticleSystem::particleRemoveListIndex()[2] = 1;
	loc->removeOldParticles();
	EXPECT_EQ(loc->getSize(), 3u);
	EXPECT_TRUE(listed().empty());
	EXPECT_EQ(CParticleSystem::particleRemoveListIndex()[2], -1);

	// With a zone, the listed ones go: plainly when the zone did not touch them.
	CPSLocated* zoneOwner = makeLocated(1, 0, -1.f);
	auto* zone = new CScriptedZone;
	zoneOwner->bind(zone);
	zone->attachTarget(loc);
	CCallLog log;
	loc->bind(new CRecordingBindable(&log));
	log.Calls.clear();
	CPSLocated::resetCollisions(loc->getSize());
	CParticleSystem::particleToRemove() = {1};
	CParticleSystem::particleRemoveListIndex()[1] = 0;
	loc->removeOldParticles();
	EXPECT_EQ(log.Calls, (std::vector<std::string>{"delete 1"}));
	EXPECT_EQ(loc->getSize(), 2u);
}

TEST_F(PSLifeTest, ADeathTriggersTheEmittersOfTheTriggerId)
{
	CPSLocated* loc = makeLocated(4, 1, 1.f);
	loc->enableTriggerOnDeath(true);
	loc->setTriggerEmitterID(0x4B494C4C);
	CPSLocated* owner = makeLocated(4, 1, -1.f);
	auto* em = new CFixedEmitter;
	owner->bind(em);
	em->setExternID(0x4B494C4C);
	ps.setSystemDate(10.f);
	enterSimLoop(ps, 2.f);
	loc->updateLife();
	loc->removeOldParticles();
	EXPECT_EQ(loc->getSize(), 0u);
	EXPECT_TRUE(em->isEmitTriggered());
}

TEST_F(PSLifeTest, ParametricParticlesAreMovedBackOnTheirTrajectory)
{
	CPSLocated* loc = makeLocated(4, 1, 1.f);
	loc->enableParametricMotion(true);
	auto* recorder = new CDeathRecorder;
	loc->bind(recorder);
	ps.setSystemDate(10.f);
	loc->getParametricInfos()[0].Date = 9.5f;
	loc->getTime()[0] = 0.6f;
	enterSimLoop(ps, 0.5f);
	loc->updateLife();
	loc->removeOldParticles();
	// Died at 10.4, 0.9 s after the trajectory's start at x = 0.
	ASSERT_EQ(recorder->Positions.size(), 1u);
	EXPECT_NEAR(recorder->Positions[0].x, 0.9f, 1e-4f);
	EXPECT_NEAR(recorder->Times[0], 0.1f, 1e-5f);
}

TEST_F(PSLifeTest, LODDegradationKeepsTheSystemShareOfTheMaximum)
{
	struct CCase
	{
		float ViewerDistance;
		uint32 Left;
	};
	// 150 of 300 gives a ratio of 0.5; 300 and beyond 0.
	const CCase cases[] = {{150.f, 50}, {300.f, 0}, {30.f, 80}};
	for (const CCase& c : cases)
	{
		CPSLocated* loc = makeLocated(100, 80, -1.f);
		loc->forceLODDegradation(true);
		CMatrix camera;
		camera.setPos(CVector(c.ViewerDistance, 0, 0));
		ps.setViewMatrix(camera.inverted());
		ps.updateLODRatio();
		enterSimLoop(ps, 0.1f);
		loc->doLODDegradation();
		EXPECT_EQ(loc->getSize(), c.Left) << c.ViewerDistance;
		EXPECT_FALSE(CParticleSystem::InsideRemoveLoop);
		loc->checkIntegrity();
		ps.remove(loc);
	}

	// Nothing without time, and a nested call is refused.
	CPSLocated* loc = makeLocated(100, 80, -1.f);
	enterSimLoop(ps, 0.f);
	loc->doLODDegradation();
	EXPECT_EQ(loc->getSize(), 80u);
	VXTEST::CAssertCounter asserts;
	CParticleSystem::InsideRemoveLoop = true;
	enterSimLoop(ps, 0.1f);
	loc->doLODDegradation();
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(loc->getSize(), 80u);
}

TEST_F(PSLifeTest, TheStepAgesMovesEmitsAndRemoves)
{
	// A regular emitter on an endless located fills a located of life 0.25 s.
	CPSLocated* source = makeLocated(2, 1, -1.f);
	CPSLocated* target = makeLocated(50, 0, 0.25f);
	auto* em = new CFixedEmitter;
	em->Speed = CVector(0, 1, 0);
	source->bind(em);
	em->setEmittedType(target);
	em->setPeriod(0.1f);
	CShapeDouble shape;
	CParticleSystemModel model;
	ps.enableAccurateIntegration(false);
	for (int k = 0; k < 10; ++k)
		ps.step(PSMotion, 0.1f, shape, model);
	// Two or three bursts alive at any time.
	EXPECT_GE(target->getSize(), 2u);
	EXPECT_LE(target->getSize(), 3u);
	target->checkLife();
	for (const CVector& p : target->getPos())
		EXPECT_LE(p.y, 0.25f + 1e-4f);
}

} // namespace
