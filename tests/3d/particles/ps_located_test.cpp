// Locateds and their bound objects: priority order, the element protocol on bind, unbind and
// deletion, LOD choice in the passes, external ids, targets, creation in every basis, automatic
// count, and the bindable record.
#include <gtest/gtest.h>

#include "driver_null.h"
#include "ps_doubles.h"
#include "test_3d.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// Drives locateds inside one particle system and checks what reaches the objects bound to them.
// makeLocated sets up a located, a test binds recording doubles to it, and their call logs, tags
// and step lists then show which calls came and in what order. What is attached or bound stays
// with the system, so tests delete only what unbind or detach gave back to them.
class PSLocatedTest : public CPSFixture
{
protected:
	// A located attached to the system, with the given maximum, holding n particles at x = k.
	CPSLocated* makeLocated(uint32 maxSize, uint32 n, TPSMatrixMode mode = PSSystemMatrix)
	{
		// The mode is set before the attach, so the system takes in a located that already has its
		// basis.
		auto* loc = new CPSLocated;
		loc->setMatrixMode(mode);
		EXPECT_TRUE(ps.attach(loc));
		loc->resize(maxSize);
		// The x coordinate names the particle, so a test can tell which one was moved into a freed
		// index. Keep n within maxSize: without automatic count a further newElement returns -1,
		// which is not checked here.
		for (uint32 k = 0; k < n; ++k)
			loc->newElement(CVector(float(k), 0, 0));
		return loc;
	}

	CParticleSystem ps;
	CMatrix sysMat;
};

TEST_F(PSLocatedTest, BoundObjectsAreKeptInPriorityOrder)
{
	CPSLocated* loc = makeLocated(4, 0);
	auto* force = new CRecordingForce;
	auto* renderer = new CRecordingRenderer;
	auto* emitter = new CRecordingEmitter;
	auto* emitter2 = new CRecordingEmitter;
	// The objects go in with the lowest priority first, so a plain append would give a different
	// order from the expected one. Of the two emitters the later one ends up in front: an object
	// goes before those of equal priority.
	for (CPSLocatedBindable* lb : std::initializer_list<CPSLocatedBindable*>{force, renderer, emitter, emitter2})
		EXPECT_TRUE(loc->bind(lb));
	const CPSLocatedBindable* order[] = {emitter2, emitter, renderer, force};
	// This must stop the test on failure, because the loop reads four objects by index.
	ASSERT_EQ(loc->getNbBoundObjects(), 4u);
	for (uint32 k = 0; k < 4; ++k)
		EXPECT_EQ(loc->getBoundObject(k), order[k]) << k;
	EXPECT_EQ(loc->getIndexOf(renderer), 2u);

	// An unknown object asserts and gives 0, which is also the index of the first bound object.
	// The returned value alone therefore does not tell a caller that the object was found.
	VXTEST::CAssertCounter asserts;
	CRecordingBindable stranger;
	EXPECT_EQ(loc->getIndexOf(&stranger), 0u);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PSLocatedTest, BindUnbindAndDeleteKeepTheObjectsAligned)
{
	CPSLocated* loc = makeLocated(8, 3);
	CCallLog log;
	auto* lb = new CRecordingBindable(&log);
	ASSERT_TRUE(loc->bind(lb));
	// Binding to a located that already has particles replays its state: first the maximum, then
	// one creation per particle, so that the object's arrays line up with the located's.
	EXPECT_EQ(log.Calls, (std::vector<std::string>{"resize 8", "new 0", "new 1", "new 2"}));
	EXPECT_EQ(loc->getSize(), 3u);

	// Deleting index 0 moves particle 2 into it, in the located and in the object.
	log.Calls.clear();
	loc->deleteElement(0);
	// One call is enough, since the object makes the same swap in its own array: tags 0, 1, 2
	// become 2, 1.
	EXPECT_EQ(log.Calls, (std::vector<std::string>{"delete 0"}));
	EXPECT_EQ(loc->getPos()[0], CVector(2, 0, 0));
	EXPECT_EQ(lb->Tags[0], 2.f);
	EXPECT_EQ(lb->Tags[1], 1.f);
	loc->checkIntegrity();

	// Two particles are left, so three more make five, and the unbind below has to delete five
	// elements from the object.
	for (uint32 k = 0; k < 3; ++k)
		loc->newElement(CVector(float(10 + k), 0, 0));
	ASSERT_EQ(loc->getSize(), 5u);
	log.Calls.clear();
	// References are released first, then index 0 is deleted once per particle until the object's
	// arrays are empty. The object has no owner afterwards and belongs to the caller, hence the
	// delete at the end.
	CPSLocatedBindable* back = loc->unbind(loc->getIndexOf(lb));
	EXPECT_EQ(back, lb);
	EXPECT_EQ(log.Calls,
	          (std::vector<std::string>{"releaseAllRef", "delete 0", "delete 0", "delete 0", "delete 0", "delete 0"}));
	EXPECT_EQ(lb->Tags.getSize(), 0u);
	EXPECT_EQ(lb->getOwner(), nullptr);
	EXPECT_EQ(loc->getNbBoundObjects(), 0u);
	delete back;
}

TEST_F(PSLocatedTest, ResizeDeletesFromTheTop)
{
	CPSLocated* loc = makeLocated(4, 4);
	CCallLog log;
	loc->bind(new CRecordingBindable(&log));
	log.Calls.clear();
	// Going from the top means no surviving particle has to move: 3, 2 and 1 go and particle 0
	// stays where it was. The shrink comes last, while the deleted indexes are still within the
	// old maximum.
	loc->resize(1);
	EXPECT_EQ(log.Calls, (std::vector<std::string>{"delete 3", "delete 2", "delete 1", "resize 1"}));
	EXPECT_EQ(loc->getSize(), 1u);
	EXPECT_EQ(loc->getMaxSize(), 1u);
	loc->checkIntegrity();
}

TEST_F(PSLocatedTest, BindablesStepByActivityAndLOD)
{
	CPSLocated* loc = makeLocated(4, 0);
	auto* far = new CRecordingBindable;
	far->setLOD(PSLod2Only);
	auto* off = new CRecordingBindable;
	off->setActive(false);
	loc->bind(far);
	loc->bind(off);
	// No particle: nothing is stepped.
	loc->step(PSMotion);
	EXPECT_TRUE(far->Steps.empty());

	loc->newElement();
	// The system at the viewer is at LOD 1.
	ps.setSysMat(&sysMat);
	ASSERT_EQ(ps.getLODLevel(), 1u);
	for (TPSProcessPass pass : {PSMotion, PSSolidRender, PSBlendRender, PSToolRender})
		loc->step(pass);
	// The LOD filters the render passes only. Motion still reaches an object that is not drawn at
	// the current LOD, while an inactive object gets no pass at all.
	EXPECT_EQ(far->Steps, (std::vector<TPSProcessPass>{PSMotion}));
	EXPECT_TRUE(off->Steps.empty());

	// Far along the view direction: LOD 2.
	CMatrix away;
	away.identity();
	// The view direction is y here, and 250 along it is far enough to leave LOD 1.
	away.setPos(CVector(0, 250, 0));
	ps.setSysMat(&away);
	ASSERT_EQ(ps.getLODLevel(), 2u);
	loc->step(PSSolidRender);
	EXPECT_EQ(far->Steps.back(), PSSolidRender);
}

TEST_F(PSLocatedTest, SettingsOfLifeAndMass)
{
	CPSLocated* loc = makeLocated(4, 2);
	// A maximum life of -1 stands for particles that last forever.
	EXPECT_EQ(loc->getMaxLife(), -1.f);
	// The age is made nonzero so that the reset by setInitialLife can be seen.
	loc->getTime()[0] = 3.f;
	loc->setInitialLife(2.f);
	EXPECT_FALSE(loc->getLastForever());
	EXPECT_EQ(loc->getMaxLife(), 2.f);
	EXPECT_EQ(loc->getTime()[0], 0.f);
	bool destroyed = false;
	// The located owns its life scheme. The flag shows that going back to a constant life deletes
	// the scheme.
	loc->setLifeScheme(new CConstantFloat(5.f, &destroyed));
	EXPECT_EQ(loc->getMaxLife(), 5.f);
	loc->setInitialLife(1.f);
	EXPECT_TRUE(destroyed);
	EXPECT_TRUE(loc->setLastForever());
	EXPECT_EQ(loc->getMaxLife(), -1.f);
}

TEST_F(PSLocatedTest, ExternalIdsFollowTheSystem)
{
	CPSLocated* loc = makeLocated(4, 0);
	auto* em = new CRecordingEmitter;
	// The id is set before the bind, so it is the bind that registers it. Changing the id while
	// bound moves the entry to the new id, and zero takes it out.
	em->setExternID(0x41424344);
	loc->bind(em);
	EXPECT_EQ(ps.countBindablesWithExternID(0x41424344), 1u);
	EXPECT_EQ(ps.getBindableByExternID(0x41424344, 0), em);
	em->setExternID(0x41424345);
	EXPECT_EQ(ps.countBindablesWithExternID(0x41424344), 0u);
	EXPECT_EQ(ps.countBindablesWithExternID(0x41424345), 1u);
	em->setExternID(0);
	EXPECT_EQ(em->getExternID(), 0u);
	EXPECT_EQ(ps.countBindablesWithExternID(0x41424345), 0u);

	// Without a system a zero id keeps the old one.
	CRecordingEmitter alone;
	alone.setExternID(7);
	alone.setExternID(0);
	EXPECT_EQ(alone.getExternID(), 7u);

	// A death triggers the emitters registered under the trigger id.
	em->setExternID(0x54524947);
	CPSLocated* dying = makeLocated(4, 2);
	dying->enableTriggerOnDeath(true);
	dying->setTriggerEmitterID(0x54524947);
	dying->deleteElement(0);
	EXPECT_TRUE(em->isEmitTriggered());
}

TEST_F(PSLocatedTest, TargetsAreForgottenOneByOne)
{
	CPSLocated* owner = makeLocated(4, 0);
	CPSLocated* a = makeLocated(4, 1);
	CPSLocated* b = makeLocated(4, 1);
	auto* force = new CRecordingForce;
	owner->bind(force);
	force->attachTarget(a);
	force->attachTarget(b);
	EXPECT_EQ(a->getNonIntegrableForceNbRefs(), 1);
	force->releaseRefTo(a);
	ASSERT_EQ(force->getNbTargets(), 1u);
	EXPECT_EQ(force->getTarget(0), b);
	// The force has to leave the target's observer list as well as drop its reference count, or
	// the target would later notify a force that no longer uses it.
	EXPECT_TRUE(a->getDtorObservers().empty());
	EXPECT_EQ(a->getNonIntegrableForceNbRefs(), 0);
	// Releasing something that is no longer a target changes nothing: b is still the one target.
	force->releaseRefTo(a);
	EXPECT_EQ(force->getNbTargets(), 1u);

	// A zone takes collision data on its target; removing the target tells the zone.
	auto* zone = new CScriptedZone;
	owner->bind(zone);
	zone->attachTarget(a);
	EXPECT_TRUE(a->hasCollisionInfos());
	ps.remove(a);
	EXPECT_EQ(zone->getNbTargets(), 0u);
	// Detaching b makes the force drop it too.
	CParticleSystemProcess* detached = ps.detach(ps.getIndexOf(*b));
	EXPECT_EQ(force->getNbTargets(), 0u);
	EXPECT_EQ(b->getNonIntegrableForceNbRefs(), 0);
	delete detached;
}

TEST_F(PSLocatedTest, CreationRefusesAFullLocated)
{
	CPSLocated* loc = makeLocated(2, 2);
	EXPECT_EQ(loc->newElement(), -1);
	EXPECT_EQ(loc->getSize(), 2u);
	// A refused creation must leave the attribute arrays at equal lengths, with no half-made
	// particle in any of them.
	EXPECT_EQ(loc->getPos().getSize(), 2u);
	EXPECT_EQ(loc->getSpeed().getSize(), 2u);
}

TEST_F(PSLocatedTest, AutomaticCountGrowsByOne)
{
	ps.setAutoCountFlag(true);
	CPSLocated* loc = makeLocated(5, 5);
	auto* lb = new CRecordingBindable;
	loc->bind(lb);
	// The new index is the old size. The maximum goes from 5 to 6 while the position array
	// reserves 8, which leaves room for two more particles.
	EXPECT_EQ(loc->newElement(CVector(9, 0, 0)), 5);
	EXPECT_EQ(loc->getMaxSize(), 6u);
	EXPECT_EQ(loc->getPos().getCapacity(), 8u);
	EXPECT_EQ(lb->Tags.getSize(), 6u);
	loc->checkIntegrity();
}

TEST_F(PSLocatedTest, CreationAgesAndMovesByTheTimeOffset)
{
	CPSLocated* loc = makeLocated(4, 0);
	loc->setInitialLife(2.f);
	CParticleSystem::RealToStepTimeRatio = 0.5f;
	CPSSpawnRequest r;
	r.SpawnPos = CVector(1, 2, 3);
	r.Speed = CVector(1, 0, 0);
	r.LifeTime = 0.5f;
	ASSERT_EQ(loc->newElement(r, false, 0.5f), 0);
	// The offset moves the particle along its speed without the step ratio: 1 + 1 * 0.5 = 1.5.
	EXPECT_EQ(loc->getPos()[0], CVector(1.5f, 2, 3));
	// The age is scaled by the step ratio and is a fraction of the life: 0.5 * 0.5 / 2 = 0.125.
	// The increment is 1 / 2.
	EXPECT_FLOAT_EQ(loc->getTime()[0], 0.5f * 0.5f / 2.f);
	EXPECT_FLOAT_EQ(loc->getTimeIncrement()[0], 0.5f);
	EXPECT_FLOAT_EQ(loc->getInvMass()[0], 1.f);

	// One over a life of zero has no finite value, so a large fixed increment takes its place.
	loc->setInitialLife(0.f);
	ASSERT_EQ(loc->newElement(r, false, 0.5f), 1);
	EXPECT_EQ(loc->getTimeIncrement()[1], 10000000.f);

	// Lasting forever: the age is in seconds and the increment 1 / life.
	CPSLocated* forever = makeLocated(4, 0);
	ASSERT_EQ(forever->newElement(r, false, 0.5f), 0);
	EXPECT_FLOAT_EQ(forever->getTime()[0], 0.25f);
	EXPECT_FLOAT_EQ(forever->getTimeIncrement()[0], 1.f);
}

TEST_F(PSLocatedTest, CreationConvertsBetweenBases)
{
	sysMat.identity();
	sysMat.setPos(CVector(10, 0, 0));
	CMatrix userMat;
	userMat.identity();
	userMat.setPos(CVector(0, 5, 0));
	CPSLocated* user = makeLocated(16, 0, PSUserMatrix);
	ps.setSysMat(&sysMat);
	ps.setUserMatrix(&userMat);
	// The array is indexed by matrix mode, so its order must follow the enum: system, world, user.
	// Each located also needs a particle, because the loop passes index 0 of the source located as
	// the emitting particle.
	CPSLocated* locs[3] = {makeLocated(16, 1, PSSystemMatrix), makeLocated(16, 1, PSWorldMatrix), user};
	user->newElement();
	struct Case
	{
		TPSMatrixMode From, To;
		CVector Expected;
	};
	// Conversions go through the world. From system to user, (1, 2, 3) becomes (11, 2, 3) in the
	// world by the system's +10 in x, then (11, -3, 3) by taking off the user matrix's 5 in y.
	const Case cases[] = {
	    {PSSystemMatrix, PSSystemMatrix, CVector(1, 2, 3)}, {PSSystemMatrix, PSWorldMatrix, CVector(11, 2, 3)},
	    {PSSystemMatrix, PSUserMatrix, CVector(11, -3, 3)}, {PSWorldMatrix, PSSystemMatrix, CVector(-9, 2, 3)},
	    {PSWorldMatrix, PSWorldMatrix, CVector(1, 2, 3)},   {PSWorldMatrix, PSUserMatrix, CVector(1, -3, 3)},
	    {PSUserMatrix, PSSystemMatrix, CVector(-9, 7, 3)},  {PSUserMatrix, PSWorldMatrix, CVector(1, 7, 3)},
	    {PSUserMatrix, PSUserMatrix, CVector(1, 2, 3)},
	};
	for (const Case& c : cases)
	{
		CPSLocated* to = locs[c.To];
		// The last argument is the basis of the speed. It equals the target's basis here, so only
		// the position is converted.
		const sint32 index = to->newElement(CVector(1, 2, 3), CVector(0, 0, 0), locs[c.From], 0, c.To);
		ASSERT_GE(index, 0);
		EXPECT_LT((to->getPos()[index] - c.Expected).norm(), 1e-5f) << c.From << " to " << c.To;
	}
	// A speed in another basis is turned by the conversion matrix (translations do not apply).
	const sint32 i = locs[PSSystemMatrix]->newElement(CVector(0, 0, 0), CVector(0, 1, 0), nullptr, 0, PSWorldMatrix);
	EXPECT_EQ(locs[PSSystemMatrix]->getSpeed()[i], CVector(0, 1, 0));
}

TEST_F(PSLocatedTest, OnceEmittersEmitForParticlesMadeOutsideTheStep)
{
	CPSLocated* loc = makeLocated(4, 0);
	auto* once = new CRecordingEmitter;
	once->setEmissionType(CPSEmitter::once);
	auto* regular = new CRecordingEmitter;
	loc->bind(once);
	loc->bind(regular);
	loc->newElement(CVector(0, 0, 0), CVector(0, 0, 0), nullptr, 0, PSSystemMatrix, true);
	EXPECT_EQ(once->SingleEmits, (std::vector<std::pair<uint32, uint32>>{{0, 1}}));
	EXPECT_TRUE(regular->SingleEmits.empty());
	// The switch is static and also stops this emission, although no particle dies here.
	CPSEmitter::SuppressEmitOnDeath = true;
	loc->newElement(CVector(0, 0, 0), CVector(0, 0, 0), nullptr, 0, PSSystemMatrix, true);
	EXPECT_EQ(once->SingleEmits.size(), 1u);
}

TEST_F(PSLocatedTest, BindableRecordRoundTripsAndDropsNames)
{
	CRecordingBindable lb;
	lb.setName("sparks");
	lb.setLOD(PSLod1Only);
	lb.setExternID(0x41424344);
	std::vector<uint8> bytes = writeBytes(lb);

	// The name is in the bytes either way. The switch acts at load time, so one record gives both
	// results.
	CParticleSystem::LoadNames = true;
	CRecordingBindable named;
	readBytes(named, bytes);
	EXPECT_EQ(named.getName(), "sparks");
	EXPECT_EQ(named.getLOD(), PSLod1Only);
	EXPECT_EQ(named.getExternID(), 0x41424344u);

	CParticleSystem::LoadNames = false;
	CRecordingBindable unnamed;
	readBytes(unnamed, bytes);
	EXPECT_EQ(unnamed.getName(), "");
	EXPECT_EQ(unnamed.getExternID(), 0x41424344u);

	// The same through XML.
	CMemStream xmlBytes(false);
	{
		COXml xml;
		ASSERT_TRUE(xml.init(&xmlBytes));
		xml.xmlPush("BINDABLE");
		lb.serial(xml);
		xml.xmlPop();
	}
	CMemStream in(true);
	in.fillFrom(xmlBytes.buffer(), xmlBytes.length());
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	CRecordingBindable fromXml;
	// Reading has to open and close the same node as the writing did. Names are still switched
	// off, so the name comes back empty here too.
	xml.xmlPush("BINDABLE");
	fromXml.serial(xml);
	xml.xmlPop();
	EXPECT_EQ(fromXml.getName(), "");
	EXPECT_EQ(fromXml.getLOD(), PSLod1Only);
	EXPECT_EQ(fromXml.getExternID(), 0x41424344u);
}

TEST_F(PSLocatedTest, ForceRecordHoldsTheTargetAndBindableRecords)
{
	CParticleSystem::LoadNames = false;
	CRecordingForce force;
	force.setName("wind");
	force.setLOD(PSLod2Only);
	force.setExternID(0x57494E44);
	std::vector<uint8> bytes = writeBytes(force);
	CRecordingForce back;
	readBytes(back, bytes);
	// The target record keeps its name whatever the switch; the bindable record's follows it.
	EXPECT_EQ(back.getName(), "wind");
	EXPECT_EQ(back.getLOD(), PSLod2Only);
	EXPECT_EQ(back.getExternID(), 0x57494E44u);
	EXPECT_EQ(back.getNbTargets(), 0u);
	EXPECT_EQ(writeBytes(back), bytes);
	std::vector<uint8> truncated(bytes.begin(), bytes.end() - 5);
	CRecordingForce cut;
	EXPECT_THROW(readBytes(cut, truncated), EStream);
}

TEST_F(PSLocatedTest, BindableRecordsOfOldAndDamagedForms)
{
	// Version 2: owner and LOD only.
	CMemStream v2(false);
	uint8 ver = 2;
	uint64 owner = 0;
	sint32 lod = PSLod2Only;
	v2.serial(ver, owner, lod);
	// Names are switched on, so the empty name below comes from the record having none and not
	// from the switch.
	CParticleSystem::LoadNames = true;
	CRecordingBindable old;
	readBytes(old, std::vector<uint8>(v2.buffer(), v2.buffer() + v2.length()));
	EXPECT_EQ(old.getLOD(), PSLod2Only);
	EXPECT_EQ(old.getName(), "");
	EXPECT_EQ(old.getExternID(), 0u);

	CRecordingBindable lb;
	std::vector<uint8> good = writeBytes(lb);
	std::vector<uint8> badLod = good;
	// One version byte and an eight-byte owner put the LOD at offset 9. Setting its low byte to 3
	// gives a value that the load refuses.
	badLod[9] = 3; // the LOD follows the version and the null owner
	std::vector<uint8> truncated(good.begin(), good.end() - 2);
	for (const auto& bytes : {badLod, truncated})
	{
		CRecordingBindable back;
		EXPECT_THROW(readBytes(back, bytes), EStream);
	}

	// A process record with a matrix mode outside the three.
	CPSLocated loc;
	CMemStream p(false);
	uint8 pver = 2;
	sint32 mode = 3;
	p.serial(pver, owner, mode);
	CMemStream in(true);
	in.fillFrom(p.buffer(), p.length());
	// The qualified call reads the base part alone, since these bytes hold none of the located's
	// own fields.
	EXPECT_THROW(loc.CParticleSystemProcess::serial(in), EStream);
	// Version 1 keeps a flag: true is the system basis, false the world basis.
	for (bool flag : {true, false})
	{
		CMemStream v1(false);
		uint8 one = 1;
		v1.serial(one, owner, flag);
		CMemStream r(true);
		r.fillFrom(v1.buffer(), v1.length());
		loc.CParticleSystemProcess::serial(r);
		EXPECT_EQ(loc.getMatrixMode(), flag ? PSSystemMatrix : PSWorldMatrix);
	}
}

TEST_F(PSLocatedTest, Icon2dShowsTheSelectedParticleInRed)
{
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
	ASSERT_TRUE(drv.activate());
	ps.setDriver(&drv);
	ps.setSysMat(&sysMat);
	CPSLocated* loc = makeLocated(4, 2);
	auto* lb = new CRecordingBindable;
	loc->bind(lb);
	// Particle 1 of two is selected, so the first draw keeps the normal grey and the second turns
	// red.
	ps.setCurrentEditedElement(loc, 1, lb);
	const CVector segs[2] = {CVector(-1, 0, 0), CVector(1, 0, 0)};
	drv.clearLogs();
	lb->displayIcon2d(segs, 1, 0.5f);
	const auto& draws = drv.getDraws();
	ASSERT_EQ(draws.size(), 2u);
	EXPECT_EQ(draws[0].Material.Color, CRGBA(127, 127, 127, 255));
	EXPECT_EQ(draws[1].Material.Color, CRGBA(255, 0, 0, 255));
	// The system is a fixture member and outlives the local driver, so it must let go of the
	// driver first.
	ps.setDriver(nullptr);
	EXPECT_TRUE(drv.release());
}

} // namespace
