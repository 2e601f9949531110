// The located's motion: plain integration, forces, collisions with zones (nearest wins, bounce,
// destruction, new particles), force registries and parametric motion.
#include <gtest/gtest.h>

#include "ps_doubles.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/3d/ps_util.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

class PSMotionTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		sysMat.identity();
		ps.setSysMat(&sysMat);
	}
	CPSLocated* makeLocated(uint32 maxSize, uint32 n, TPSMatrixMode mode = PSSystemMatrix)
	{
		auto* loc = new CPSLocated;
		EXPECT_TRUE(ps.attach(loc));
		loc->setMatrixMode(mode);
		loc->resize(maxSize);
		for (uint32 k = 0; k < n; ++k)
			loc->newElement(CVector(float(k), 0, 0), CVector(1, 0, 0));
		return loc;
	}
	// A zone bound to a located of its own, targeting target.
	CScriptedZone* makeZone(CPSLocated* target, CPSZone::TCollisionBehaviour behaviour = CPSZone::bounce)
	{
		if (!zoneOwner)
			zoneOwner = makeLocated(1, 0);
		auto* zone = new CScriptedZone;
		zoneOwner->bind(zone);
		zone->attachTarget(target);
		zone->setCollisionBehaviour(behaviour);
		return zone;
	}

	CParticleSystem ps;
	CMatrix sysMat;
	CPSLocated* zoneOwner = nullptr;
};

// Records the bounces its owner reports.
class CBounceRecorder : public CRecordingBindable
{
public:
	void bounceOccurred(uint32 index, TAnimationTime t) override { Bounces.push_back({index, t}); }
	std::vector<std::pair<uint32, float>> Bounces;
};

// A force that adds (0, 1, 0) per second to its target's speeds.
class CPushForce : public CForceBase
{
public:
	std::string getClassName() override { return "CPushForce"; }
	void computeForces(CPSLocated& target) override
	{
		Targets.push_back(&target);
		for (CVector& v : target.getSpeed())
			v += CParticleSystem::StepEllapsedTime * CVector(0, 1, 0);
	}
	std::vector<CPSLocated*> Targets;
};

TEST_F(PSMotionTest, PlainMotionAndForces)
{
	CPSLocated* loc = makeLocated(4, 2);
	CPSLocated* other = makeLocated(4, 1);
	auto* force = new CPushForce;
	other->bind(force);
	force->attachTarget(loc);
	enterSimLoop(ps, 0.5f);
	loc->computeForces();
	EXPECT_EQ(force->Targets, (std::vector<CPSLocated*>{loc}));
	EXPECT_EQ(loc->getSpeed()[0], CVector(1, 0.5f, 0));
	loc->computeMotion();
	EXPECT_EQ(loc->getPos()[0], CVector(0.5f, 0.25f, 0));
	EXPECT_EQ(loc->getPos()[1], CVector(1.5f, 0.25f, 0));
	// The force acts only on its targets.
	other->computeForces();
	EXPECT_EQ(force->Targets.size(), 1u);
	// A force gives no box: a located bound to nothing else has none.
	VXMISC::CAABBox box;
	EXPECT_FALSE(other->computeBBox(box));
}

TEST_F(PSMotionTest, TheNearestCollisionWinsInEitherOrder)
{
	for (bool nearFirst : {true, false})
	{
		CPSLocated* loc = makeLocated(4, 2);
		const CScriptedZone::CHit far{0, 3.f, CVector(3, 0, 0), CVector(-1, 0, 0)};
		const CScriptedZone::CHit near{0, 2.f, CVector(2, 0, 0), CVector(0, -1, 0)};
		makeZone(loc)->Hits = {nearFirst ? near : far};
		makeZone(loc)->Hits = {nearFirst ? far : near};
		enterSimLoop(ps, 1.f);
		CPSLocated::resetCollisions(loc->getSize());
		loc->computeMotion();
		// Uncollided next positions until the collisions are applied.
		EXPECT_EQ(loc->getPos()[1], CVector(2, 0, 0));
		loc->updateCollisions();
		EXPECT_EQ(loc->getPos()[0], CVector(2, 0, 0)) << nearFirst;
		EXPECT_EQ(loc->getSpeed()[0], CVector(0, -1, 0));
		EXPECT_EQ(loc->getPos()[1], CVector(2, 0, 0));
		EXPECT_EQ(loc->getSpeed()[1], CVector(1, 0, 0));
		ps.remove(loc);
	}
}

TEST_F(PSMotionTest, ZonesSeeTheSegmentsOfTheStep)
{
	CPSLocated* loc = makeLocated(4, 2);
	CScriptedZone* zone = makeZone(loc);
	enterSimLoop(ps, 1.f);
	CPSLocated::resetCollisions(loc->getSize());
	const CVector* before = loc->getPos().data();
	loc->computeMotion();
	ASSERT_EQ(zone->Calls, (std::vector<uint32>{0}));
	EXPECT_EQ(zone->LastBefore, before);
	EXPECT_EQ(zone->LastAfter[0], CVector(1, 0, 0));

	// New particles collide between their spawn position and their position at the end of the step.
	loc->newElement(CVector(5, 0, 0));
	loc->getPos()[2] = CVector(6, 0, 0);
	loc->computeNewParticleMotion(2);
	EXPECT_EQ(zone->Calls.back(), 2u);
	EXPECT_EQ(zone->LastBefore[2], CVector(5, 0, 0));
	EXPECT_EQ(zone->LastAfter[2], CVector(6, 0, 0));
}

TEST_F(PSMotionTest, BouncesReportTheTimeLeftAndDestroyingZonesList)
{
	CPSLocated* loc = makeLocated(4, 3);
	// Aged by earlier steps: none was born during this one.
	for (float& age : loc->getTime())
		age = 5.f;
	auto* recorder = new CBounceRecorder;
	loc->bind(recorder);
	// Particle 1 hits a bouncing zone after 0.25 of its unit path, particle 2 a destroying one.
	makeZone(loc)->Hits = {{1, 0.25f, CVector(1.25f, 0, 0), CVector(-2, 0, 0)}};
	makeZone(loc, CPSZone::destroy)->Hits = {{2, 0.5f, CVector(2.5f, 0, 0), CVector(0, 0, 0)}};
	enterSimLoop(ps, 1.f);
	CPSLocated::resetCollisions(loc->getSize());
	loc->computeMotion();
	loc->updateCollisions();
	ASSERT_EQ(recorder->Bounces.size(), 2u);
	std::sort(recorder->Bounces.begin(), recorder->Bounces.end());
	EXPECT_FLOAT_EQ(recorder->Bounces[0].second, 0.75f);
	EXPECT_FLOAT_EQ(recorder->Bounces[1].second, 0.5f);
	EXPECT_EQ(loc->getSpeed()[1], CVector(-2, 0, 0));
	EXPECT_EQ(CParticleSystem::particleToRemove(), (std::vector<uint32>{2}));

	// The destroyed particle goes with the time left after its collision.
	CCallLog log;
	loc->bind(new CRecordingBindable(&log));
	log.Calls.clear();
	loc->removeOldParticles();
	EXPECT_EQ(loc->getSize(), 2u);
	// (The recording object's timed deletion ends in its plain one.)
	EXPECT_EQ(log.Calls, (std::vector<std::string>{"delete 2 after 0.500000", "delete 2"}));
	EXPECT_TRUE(CParticleSystem::particleToRemove().empty());
	EXPECT_EQ(CParticleSystem::particleRemoveListIndex()[2], -1);
}

TEST_F(PSMotionTest, ACollisionAfterDeathIsDropped)
{
	CPSLocated* loc = makeLocated(4, 1);
	loc->setInitialLife(1.f);
	// Aged 1.2 after a step of 1 s: it died 0.2 s before the end, before it reached the zone 0.9 s in.
	loc->getTime()[0] = 1.2f;
	makeZone(loc)->Hits = {{0, 0.9f, CVector(0.9f, 0, 0), CVector(-1, 0, 0)}};
	enterSimLoop(ps, 1.f);
	CPSLocated::resetCollisions(1);
	loc->computeMotion();
	loc->updateCollisions();
	EXPECT_EQ(loc->getSpeed()[0], CVector(1, 0, 0));
	EXPECT_EQ(CPSLocated::collisions()[0].Dist, -1.f);

	// Hit before its death: the collision holds.
	loc->getTime()[0] = 1.05f;
	CPSLocated::resetCollisions(1);
	loc->computeMotion();
	loc->updateCollisions();
	EXPECT_EQ(loc->getSpeed()[0], CVector(-1, 0, 0));
}

TEST_F(PSMotionTest, ParametricMotionFollowsTheStartState)
{
	CPSLocated* loc = makeLocated(4, 2);
	loc->enableParametricMotion(true);
	ASSERT_TRUE(loc->isParametricMotionEnabled());
	loc->performParametricMotion(2.f);
	EXPECT_EQ(loc->getPos()[0], CVector(2, 0, 0));
	EXPECT_EQ(loc->getPos()[1], CVector(3, 0, 0));

	// A trajectory starting at date 2, sampled from date 1 every 0.5: still until its start.
	CPSLocated::CParametricInfo& info = loc->getParametricInfos()[0];
	info.Pos = CVector(0, 0, 0);
	info.Speed = CVector(1, 0, 0);
	info.Date = 2.f;
	CVector samples[4];
	loc->integrateSingle(1.f, 0.5f, 4, 0, samples);
	EXPECT_EQ(samples[0], CVector(0, 0, 0));
	EXPECT_EQ(samples[1], CVector(0, 0, 0));
	EXPECT_EQ(samples[2], CVector(0, 0, 0));
	EXPECT_EQ(samples[3], CVector(0.5f, 0, 0));
	// Strided, entirely before the start.
	CVector strided[4] = {CVector(9, 9, 9), CVector(9, 9, 9), CVector(9, 9, 9), CVector(9, 9, 9)};
	loc->integrateSingle(0.f, 0.25f, 2, 0, strided, 2 * sizeof(CVector));
	EXPECT_EQ(strided[0], CVector(0, 0, 0));
	EXPECT_EQ(strided[1], CVector(9, 9, 9));
	EXPECT_EQ(strided[2], CVector(0, 0, 0));

	loc->enableParametricMotion(false);
	EXPECT_FALSE(loc->isParametricMotionEnabled());
	EXPECT_EQ(loc->getParametricInfos().getSize(), 0u);
}

TEST_F(PSMotionTest, IntegrableForcesIntegrateInRegistryOrder)
{
	CPSLocated* loc = makeLocated(4, 2);
	CPSLocated* owner = makeLocated(1, 0);
	auto* f1 = new CIntegrableForce;
	auto* f2 = new CIntegrableForce;
	f1->Offset = CVector(1, 0, 0);
	f2->Offset = CVector(0, 1, 0);
	owner->bind(f1);
	owner->bind(f2);
	f1->attachTarget(loc);
	f2->attachTarget(loc);
	EXPECT_EQ(loc->getNbIntegrableForces(), 2u);
	ASSERT_TRUE(loc->supportParametricMotion());
	loc->enableParametricMotion(true);
	loc->performParametricMotion(1.f);
	EXPECT_EQ(f1->Calls, (std::vector<std::string>{"integrate 1.000000 0 2"}));
	EXPECT_EQ(f2->Calls, (std::vector<std::string>{"integrate 1.000000 0 2 +"}));
	EXPECT_EQ(loc->getPos()[1], CVector(1, 1, 0));
	CVector samples[3];
	loc->integrateSingle(0.5f, 0.25f, 3, 1, samples);
	EXPECT_EQ(f1->Calls.back(), "single 0.500000 0.250000 3 1");
	EXPECT_EQ(f2->Calls.back(), "single 0.500000 0.250000 3 1 +");
	EXPECT_EQ(samples[2], CVector(1, 1, 0));
}

TEST_F(PSMotionTest, ForcesFromAnotherBasisTurnParametricMotionOff)
{
	CPSLocated* loc = makeLocated(4, 1);
	loc->enableParametricMotion(true);
	CPSLocated* worldOwner = makeLocated(1, 0, PSWorldMatrix);
	auto* force = new CIntegrableForce;
	worldOwner->bind(force);
	force->attachTarget(loc);
	EXPECT_FALSE(loc->supportParametricMotion());
	EXPECT_FALSE(loc->isParametricMotionEnabled());

	// Moving the target into the force's basis makes the force its own again.
	loc->setMatrixMode(PSWorldMatrix);
	EXPECT_TRUE(loc->supportParametricMotion());
	// And out of it once more: the count rises again.
	loc->setMatrixMode(PSUserMatrix);
	EXPECT_FALSE(loc->supportParametricMotion());
	worldOwner->setMatrixMode(PSUserMatrix);
	EXPECT_TRUE(loc->supportParametricMotion());

	// A non-integrable force or a zone forbids it too.
	CPSLocated* plain = makeLocated(4, 1);
	plain->enableParametricMotion(true);
	makeZone(plain);
	EXPECT_FALSE(plain->isParametricMotionEnabled());
	EXPECT_EQ(plain->getNonIntegrableForceNbRefs(), 1);
	VXTEST::CAssertCounter asserts;
	plain->enableParametricMotion(true);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_FALSE(plain->isParametricMotionEnabled());
}

TEST_F(PSMotionTest, ViewerAxesAndConversionsByBasis)
{
	sysMat.identity();
	sysMat.scale(2.f);
	sysMat.setPos(CVector(10, 0, 0));
	ps.setSysMat(&sysMat);
	CMatrix camera;
	camera.setRot(CVector(0.6f, 0, 0.8f), CVector(0, 1, 0), CVector(-0.8f, 0, 0.6f), true);
	ps.setViewMatrix(camera.inverted());
	CPSLocated* world = makeLocated(1, 0, PSWorldMatrix);
	CPSLocated* local = makeLocated(1, 0, PSSystemMatrix);

	// In world the viewer's axis is used as it is, then scaled by the system's scale.
	EXPECT_NEAR((world->computeI() - CVector(1.2f, 0, 1.6f)).norm(), 0.f, 1e-5f);
	EXPECT_NEAR((world->computeJ() - CVector(0, 2, 0)).norm(), 0.f, 1e-5f);
	EXPECT_NEAR((world->computeIWithZAxisAligned() - CVector(2, 0, 0)).norm(), 0.f, 1e-5f);
	EXPECT_NEAR((world->computeKWithZAxisAligned() - CVector(0, 0, 2)).norm(), 0.f, 1e-5f);
	// In the system basis it goes through the inverse first.
	EXPECT_NEAR((local->computeI() - CVector(0.6f, 0, 0.8f)).norm(), 0.f, 1e-5f);
	EXPECT_NEAR((local->computeKWithZAxisAligned() - CVector(0, 0, 1)).norm(), 0.f, 1e-5f);

	// Without user information the user basis is the system's.
	const CVector p(1, 2, 3);
	struct CCase
	{
		TPSMatrixMode Dest, Src;
		CVector Expected;
	};
	const CCase cases[] = {
	    {PSWorldMatrix, PSSystemMatrix, CVector(12, 4, 6)},
	    {PSSystemMatrix, PSWorldMatrix, CVector(-4.5f, 1, 1.5f)},
	    {PSUserMatrix, PSWorldMatrix, CVector(-4.5f, 1, 1.5f)},
	    {PSWorldMatrix, PSUserMatrix, CVector(12, 4, 6)},
	    {PSSystemMatrix, PSUserMatrix, p},
	    {PSUserMatrix, PSSystemMatrix, p},
	    {PSWorldMatrix, PSWorldMatrix, p},
	};
	for (const CCase& c : cases)
	{
		const CVector got = CPSLocated::getConversionMatrix(ps, c.Dest, c.Src).mulPoint(p);
		EXPECT_NEAR((got - c.Expected).norm(), 0.f, 1e-5f) << c.Dest << " from " << c.Src;
	}
	EXPECT_EQ(world->getLocalToWorldMatrix().mulPoint(p), p);
	EXPECT_NEAR((local->getLocalToWorldMatrix().mulPoint(p) - CVector(12, 4, 6)).norm(), 0.f, 1e-5f);
	EXPECT_NEAR((local->getWorldToLocalMatrix().mulPoint(CVector(12, 4, 6)) - p).norm(), 0.f, 1e-5f);
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(CPSLocated::getConversionMatrix(ps, TPSMatrixMode(5), PSWorldMatrix).mulPoint(p), p);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PSMotionTest, BasisFromAVector)
{
	struct CCase
	{
		CVector V, I, J, K;
	};
	const CCase cases[] = {
	    {CVector(2, 0, 0), CVector(0, 0, 1), CVector(0, -1, 0), CVector(1, 0, 0)},
	    {CVector(0, 0, 1), CVector(0, 1, 0), CVector(-1, 0, 0), CVector(0, 0, 1)},
	    {CVector(0, 3, 0), CVector(0, 0, -1), CVector(-1, 0, 0), CVector(0, 1, 0)},
	};
	for (const CCase& c : cases)
	{
		CMatrix m;
		m.setPos(CVector(5, 6, 7));
		CPSUtil::buildBasisFromVector(c.V, m);
		EXPECT_NEAR((m.getI() - c.I).norm(), 0.f, 1e-6f);
		EXPECT_NEAR((m.getJ() - c.J).norm(), 0.f, 1e-6f);
		EXPECT_NEAR((m.getK() - c.K).norm(), 0.f, 1e-6f);
		EXPECT_EQ(m.getPos(), CVector(5, 6, 7));
	}
	// A vector almost along I skips I as the helper axis: the basis stays orthonormal.
	CMatrix m;
	CPSUtil::buildBasisFromVector(CVector(1, 0.0001f, 0), m);
	EXPECT_NEAR(m.getI() * m.getK(), 0.f, 1e-6f);
	EXPECT_NEAR(m.getI().norm(), 1.f, 1e-6f);
	EXPECT_NEAR(m.getJ().norm(), 1.f, 1e-6f);
	// The plane basis of a normal is that basis's I and J.
	const CPlaneBasis pb(CVector(0, 0, 1));
	EXPECT_EQ(pb.X, CVector(0, 1, 0));
	EXPECT_EQ(pb.Y, CVector(-1, 0, 0));
}

} // namespace
