// The initial state of a particle system around playback.
#include <gtest/gtest.h>

#include <memory>

#include "ps_initial_pos.h"
#include "test_support.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/app_context.h"

using namespace VX3D;
using namespace VXMI;
using namespace VXMISC;

namespace
{

// Each test starts from one located of three particles at x = 0, 1 and 2, with speeds 0, 1 and 2
// along z, and one rectangle emitter bound to it. Loc and Emitter are plain pointers into the
// system; the fixture never deletes them itself.
class PSInitialPosTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The context is a function static, so the first SetUp that finds none builds it and the
		// later tests share it until the process ends.
		if (!IVyxContext::isContextInitialised())
			static CApplicationContext context;
		PS = std::make_unique<CParticleSystem>();
		Loc = new CPSLocated;
		PS->attach(Loc);
		// Room is made before any particle is created; the four that the first test reaches still
		// fit in ten.
		Loc->resize(10);
		Emitter = new CPSEmitterRectangle;
		Loc->bind(Emitter);
		for (uint32 i = 0; i < 3; ++i)
			Loc->newElement(CVector(float(i), 0, 0), CVector(0, 0, float(i)));
		// The emitter's instances are the particles: their matrices keep the positions.
		for (uint32 i = 0; i < 3; ++i)
		{
			// Angles of 0, 0.5 and 1 radian and widths of 2, 3 and 4 make every instance
			// different, so a restore that mixed up indices would show.
			CMatrix m;
			m.rotateZ(0.5f * float(i));
			m.setPos(CVector(float(i), 0, 0));
			Emitter->setMatrix(i, m);
			Emitter->setScale(i, CVector(float(i + 2), 2, 1));
			// Read back from the emitter, so the tests compare with what it reports and not with
			// what it was given.
			Matrices.push_back(Emitter->getMatrix(i));
		}
	}
	std::vector<CMatrix> Matrices;
	std::unique_ptr<CParticleSystem> PS;
	CPSLocated* Loc = nullptr;
	CPSEmitterRectangle* Emitter = nullptr;
};

} // namespace

TEST_F(PSInitialPosTest, RestoreGivesBackCountsPositionsSpeedsAndMovers)
{
	CPSInitialPos snapshot;
	snapshot.copySystemInitialPos(PS.get());
	EXPECT_TRUE(snapshot.isStateMemorized());
	EXPECT_EQ(snapshot.getInstances().size(), 3u);
	// One mover for each of the emitter's three instances, while the sizes hold one pair per
	// located, with its particle count second.
	EXPECT_EQ(snapshot.getMovers().size(), 3u);
	ASSERT_EQ(snapshot.getSizes().size(), 1u);
	EXPECT_EQ(snapshot.getSizes()[0].second, 3u);

	// Played: particles go, move and come; a second located appears and fills.
	Loc->deleteElement(0);
	// One deletion and two births leave four particles against three recorded, so the restore has
	// to drop one as well as rewrite the others.
	Loc->getPos()[0] = CVector(9, 9, 9);
	Loc->newElement(CVector(5, 5, 5));
	Loc->newElement(CVector(6, 6, 6));
	Emitter->setScale(1, CVector(7, 7, 1));
	Emitter->setMatrix(2, CMatrix());
	// This located is unknown to the snapshot. The restore must empty it but leave it in the
	// system.
	auto* added = new CPSLocated;
	PS->attach(added);
	added->resize(4);
	added->newElement(CVector(1, 1, 1));

	snapshot.restoreSystem();
	// Restoring uses the snapshot up; another copy is needed before the next restore.
	EXPECT_FALSE(snapshot.isStateMemorized());
	ASSERT_EQ(Loc->getSize(), 3u);
	EXPECT_EQ(added->getSize(), 0u);
	for (uint32 i = 0; i < 3; ++i)
	{
		EXPECT_EQ(Loc->getPos()[i], CVector(float(i), 0, 0));
		EXPECT_EQ(Loc->getSpeed()[i], CVector(0, 0, float(i)));
		EXPECT_EQ(Emitter->getMatrix(i).getPos(), Matrices[i].getPos());
		EXPECT_EQ(Emitter->getMatrix(i).getI(), Matrices[i].getI());
		EXPECT_EQ(Emitter->getScale(i), CVector(float(i + 2), 2, 1));
	}
}

TEST_F(PSInitialPosTest, UniformMoversTakeTheFirstComponentAndRemovedElementsAreLeftAlone)
{
	// The zone adds three movers to the emitter's three, hence six. Its scale is set from one
	// float, so the check reads x alone: 2, 3 and 4 again after the 10s.
	auto* zone = new CPSZoneSphere;
	Loc->bind(zone);
	for (uint32 i = 0; i < 3; ++i)
		zone->setScale(i, float(i + 2));
	CPSInitialPos snapshot;
	snapshot.copySystemInitialPos(PS.get());
	EXPECT_EQ(snapshot.getMovers().size(), 6u);
	for (uint32 i = 0; i < 3; ++i)
		zone->setScale(i, 10.f);
	snapshot.restoreSystem();
	for (uint32 i = 0; i < 3; ++i)
		EXPECT_EQ(zone->getScale(i).x, float(i + 2));

	// A bound object and a located reported before they go: the restore never reaches them.
	snapshot.copySystemInitialPos(PS.get());
	// The snapshot is told before the object leaves the located, and again before the located
	// leaves the system. Otherwise it would still list them when it restores.
	snapshot.removeLocatedBindable(zone);
	EXPECT_EQ(snapshot.getMovers().size(), 3u);
	Loc->remove(zone);
	snapshot.removeLocated(Loc);
	EXPECT_TRUE(snapshot.getInstances().empty());
	EXPECT_TRUE(snapshot.getSizes().empty());
	PS->remove(Loc);
	snapshot.restoreSystem();
	// The restore does not attach the removed located again.
	EXPECT_EQ(PS->getNbProcess(), 0u);
}

TEST_F(PSInitialPosTest, NoEmitterFiresDuringARestore)
{
	// An emitter on death and one on birth, both into a target located.
	auto* target = new CPSLocated;
	PS->attach(target);
	target->resize(100);
	// Both emitters react to changes in the particle count itself, one to deaths and one to
	// births, which is what a restore could set off by rebuilding the located.
	auto* onDeath = new CPSEmitterOmni;
	Loc->bind(onDeath);
	ASSERT_TRUE(onDeath->setEmittedType(target));
	ASSERT_TRUE(onDeath->setEmissionType(CPSEmitter::onDeath));
	auto* once = new CPSEmitterOmni;
	Loc->bind(once);
	ASSERT_TRUE(once->setEmittedType(target));
	ASSERT_TRUE(once->setEmissionType(CPSEmitter::once));
	CPSInitialPos snapshot;
	snapshot.copySystemInitialPos(PS.get());
	snapshot.restoreSystem();
	// Spawns still waiting are created here, so an emission that was merely queued would show in
	// the target's size.
	target->createSpawnedParticles();
	EXPECT_EQ(target->getSize(), 0u);
	EXPECT_EQ(Loc->getSize(), 3u);
	// The flag belongs to the class, so leaving it set would silence emitters of other systems
	// too.
	EXPECT_FALSE(CPSEmitter::SuppressEmitOnDeath);
}

TEST_F(PSInitialPosTest, WrongStateCallsAssert)
{
	VXTEST::CAssertCounter asserts;
	CPSInitialPos snapshot;
	// Nothing is memorised yet, which gives the first assert. The second comes from copying twice
	// in a row; the first copy and the closing restore add none.
	snapshot.restoreSystem();
	EXPECT_EQ(asserts.count(), 1u);
	snapshot.copySystemInitialPos(PS.get());
	snapshot.copySystemInitialPos(PS.get());
	EXPECT_EQ(asserts.count(), 2u);
	snapshot.restoreSystem();
}

// The system's own box follows the particles put back: a box measured while they played far away
// would hold a restored system out of the view, where the editor never animates it again.
TEST_F(PSInitialPosTest, RestoreGivesTheSystemTheBoxOfTheRestoredParticles)
{
	Loc->bind(new CPSDot);
	ASSERT_TRUE(PS->getAutoComputeBBox());
	CPSInitialPos snapshot;
	snapshot.copySystemInitialPos(PS.get());
	// All three particles go to the same far point, so the centre check proves that the distant
	// box was really measured before the restore.
	for (uint32 i = 0; i < Loc->getSize(); ++i)
		Loc->getPos()[i] = CVector(0, 0, -500.f);
	CAABBox far;
	PS->computeBBox(far);
	ASSERT_EQ(far.getCenter(), CVector(0, 0, -500.f));
	snapshot.restoreSystem();
	CAABBox box;
	PS->computeBBox(box);
	// The box spans just the restored positions, x from 0 to 2, and automatic computing must still
	// be on afterwards.
	EXPECT_EQ(box.getMin(), CVector(0, 0, 0));
	EXPECT_EQ(box.getMax(), CVector(2, 0, 0));
	EXPECT_TRUE(PS->getAutoComputeBBox());
}
