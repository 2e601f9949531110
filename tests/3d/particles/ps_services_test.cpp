// The particle class registry, the utilities, user parameters and global values, emitter
// precedence, external ids and the particle-system manager.
#include <cmath>

#include "ps_doubles.h"
#include "ps_line_driver.h"
#include "ps_record_fixtures.h"
#include "vyx/3d/particle_system_manager.h"
#include "vyx/3d/ps_util.h"
#include "vyx/misc/crt_rand.h"

using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// Checks the services around particle systems, each test building its own systems and helpers.
// Part of the state is static and outlives a test: the LoadNames flag, the global values, the
// sound server and the generator behind crtRand. A test therefore sets or seeds what it depends
// on, and the global values use names starting with psrv. so that they stay apart from others. The
// two doubles further down, a model that logs its refreshes and a sound server that counts its
// instances, serve the manager tests at the end.
class PSServices : public CPSRecordFixture
{
};

// ---------------------------------------------------------------------------------------------
// Registry

TEST_F(PSServices, EveryRegisteredNameCreatesItsClass)
{
	const char* names[] = {"CPSLocated",      "CParticleSystemShape",   "CPSSound",
	                       "CPSLight",        "CPSFluidFriction",       "CPSTurbul",
	                       "CPSEmitterOmni",  "CPSEmitterDirectionnal", "CPSEmitterRectangle",
	                       "CPSEmitterConic", "CPSSphericalEmitter",    "CPSRadialEmitter"};
	for (const char* name : names)
	{
		SCOPED_TRACE(name);
		std::unique_ptr<IClassable> object(CClassRegistry::create(name));
		// This has to be an ASSERT: the next line dereferences the object, so a name that creates
		// nothing must end the test here.
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(object->getClassName(), name);
	}
	// A second registration fails at its first name.
	try
	{
		CPSUtil::registerParticleClasses();
		// Reached only when the call above returns normally; without it a second registration that
		// throws nothing would pass unnoticed.
		ADD_FAILURE() << "registered twice";
	}
	catch (const ERegisteredClass& e)
	{
		EXPECT_STREQ(e.what(), "Class already registered");
	}
}

TEST_F(PSServices, ConstructionDefaults)
{
	for (bool names : {false, true})
	{
		// The flag must be set before the objects below are constructed, because their names are
		// expected to follow it from construction on. It stays true after the loop.
		CParticleSystem::LoadNames = names;
		CPSTurbul turbul;
		EXPECT_EQ(turbul.getNumOctaves(), 4u);
		EXPECT_FLOAT_EQ(turbul.getIntensity(), 1.f);
		EXPECT_EQ(turbul.getName(), names ? "Turbulence" : "");
		CPSFluidFriction friction;
		EXPECT_EQ(friction.getName(), names ? "FluidFriction" : "");
		CPSSound sound;
		EXPECT_EQ(sound.getName(), names ? "sound" : "");
		EXPECT_EQ(sound.getSoundName(), CSheetId::Unknown);
	}
	std::unique_ptr<IClassable> t(CClassRegistry::create("CPSTurbul"));
	EXPECT_FLOAT_EQ(static_cast<CPSTurbul*>(t.get())->getScale(), 1.f);
}

// ---------------------------------------------------------------------------------------------
// Utilities

TEST_F(PSServices, TrigonometricTablesWrapOnTheLowEightBits)
{
	ASSERT_TRUE(CPSUtil::isCosTableInitialized());
	EXPECT_EQ(CPSUtil::getCos(0), 1.f);
	// Index 64 of 256 is a quarter turn. The float nearest to half pi is not exactly half pi, so
	// its cosine is about -4.4e-8, and the table has to hold that value, not a rounded 0.
	EXPECT_EQ(CPSUtil::getCos(64), std::cos(float(3.14159265358979 / 2.0)));
	EXPECT_NE(CPSUtil::getCos(64), 0.f);
	EXPECT_EQ(CPSUtil::getCos(256), CPSUtil::getCos(0));
	// Negative angles wrap through two's complement: -64 & 255 = 192, and -1 & 255 = 255 below.
	EXPECT_EQ(CPSUtil::getSin(-64), CPSUtil::getSin(192));
	EXPECT_EQ(CPSUtil::getCos(-1), CPSUtil::getCos(255));
}

TEST_F(PSServices, NoiseTableDrawsFromTheEngineGenerator)
{
	crtSrand(11);
	std::vector<float> expected;
	for (uint32 k = 0; k < CPSUtil::NoiseTableSize; ++k)
		expected.push_back(float(crtRand() % 30000) / 30000.f);
	// One draw past the table's worth. Comparing it with the first draw after buildNoiseTable
	// shows that the build consumes exactly NoiseTableSize numbers, no more and no fewer.
	const sint32 after = crtRand();
	// The same seed again, so that the build replays the sequence recorded above.
	crtSrand(11);
	CPSUtil::buildNoiseTable();
	EXPECT_TRUE(std::equal(expected.begin(), expected.end(), CPSUtil::getNoiseTable()));
	EXPECT_EQ(crtRand(), after);
}

TEST_F(PSServices, BasisFromAVector)
{
	CMatrix m;
	CPSUtil::buildBasisFromVector(CVector(1, 0, 0), m);
	EXPECT_EQ(m.getK(), CVector(1, 0, 0));
	// (1, 0, 0) is parallel: (0, 1, 0) is the helper, I = K ^ J.
	EXPECT_EQ(m.getI(), CVector(0, 0, 1));
	CPSUtil::buildBasisFromVector(CVector(0, 0, 1), m);
	// Here (1, 0, 0) is not parallel and serves as the helper: I = K ^ (1, 0, 0) = (0, 1, 0), then
	// J = K ^ I = (-1, 0, 0).
	EXPECT_EQ(m.getI(), CVector(0, 1, 0));
	EXPECT_EQ(m.getJ(), CVector(-1, 0, 0));
}

TEST_F(PSServices, WireDrawings)
{
	CLineDriver drv;
	CPSUtil::drawWireSphere(drv, 2.f, CVector(1, 0, 0), 1, CRGBA::Red);
	ASSERT_EQ(drv.Segments.size(), 12u);
	// The count is asserted first because this loop would pass on an empty list. Only the start
	// points are tested against the radius of 2 around the centre.
	for (const auto& s : drv.Segments)
	{
		EXPECT_NEAR((s.A - CVector(1, 0, 0)).norm(), 2.f, 1e-5f);
		EXPECT_EQ(s.Color, CRGBA::Red);
	}
	// The driver adds each drawing to the same list, so it is emptied before the next one is
	// counted or indexed.
	drv.Segments.clear();
	CPSUtil::drawWireDisc(drv, 1.f, CVector(0, 0, 0), CMatrix(), 3, CRGBA::White);
	ASSERT_EQ(drv.Segments.size(), 3u);
	// The disc is closed: the last segment ends where the first starts, within rounding.
	EXPECT_NEAR((drv.Segments[2].B - drv.Segments[0].A).norm(), 0.f, 1e-5f);
	drv.Segments.clear();
	CAABBox box;
	box.setCenter(CVector(1, 1, 1));
	// A box of no size is still drawn with its 12 edges, each shrunk to the centre point.
	box.setHalfSize(CVector(0, 0, 0));
	CPSUtil::drawWireBox(drv, box, CRGBA::White);
	ASSERT_EQ(drv.Segments.size(), 12u);
	EXPECT_EQ(drv.Segments[5].A, CVector(1, 1, 1));
	drv.Segments.clear();
	// Centre (1, 1, 1) with half size (1, 2, 3) gives min (0, -1, -2) and max (2, 3, 4).
	box.setHalfSize(CVector(1, 2, 3));
	CPSUtil::drawWireBox(drv, box, CRGBA::White);
	// Segment (1, 5): (max.x, min.y, min.z) to (max.x, min.y, max.z).
	EXPECT_EQ(drv.Segments[1].A, CVector(2, -1, -2));
	EXPECT_EQ(drv.Segments[1].B, CVector(2, -1, 4));
	drv.Segments.clear();
	CPSUtil::drawWireCylinder(drv, CVector(0, 0, 0), CMatrix(), CVector(1, 1, 2), 4, CRGBA::White);
	EXPECT_EQ(drv.Segments.size(), 12u);
	CPSUtil::drawArrow(drv, CVector(0, 0, 0), CVector(0, 0, 1), 1.f, CRGBA::White, CRGBA::Red);
	EXPECT_EQ(drv.Triangles, 6u);
}

// ---------------------------------------------------------------------------------------------
// User parameters

TEST_F(PSServices, UserParametersFollowGlobalValues)
{
	// Global values are clamped to 0..1 when set: 1.7 reads back as 1 and -1 as 0. A name that was
	// never set reads as 0.
	CParticleSystem::setGlobalValue("psrv.a", 1.7f);
	EXPECT_EQ(CParticleSystem::getGlobalValue("psrv.a"), 1.f);
	CParticleSystem::setGlobalValue("psrv.a", -1.f);
	EXPECT_EQ(CParticleSystem::getGlobalValue("psrv.a"), 0.f);
	EXPECT_EQ(CParticleSystem::getGlobalValue("psrv.never"), 0.f);

	CParticleSystem one, two;
	// The 0.7 is there to be overwritten: applying a bound name that has no value writes 0 and
	// does not keep the old parameter.
	one.setUserParam(2, 0.7f);
	one.bindGlobalValueToUserParam("psrv.unset", 2);
	one.applyGlobalUserParams();
	EXPECT_EQ(one.getUserParam(2), 0.f);

	one.bindGlobalValueToUserParam("psrv.shared", 0);
	two.bindGlobalValueToUserParam("psrv.shared", 3);
	// The bypass belongs to one slot of one system: both systems are bound to the same name, yet
	// only this one keeps its own 0.25 until the bypass is lifted.
	two.bypassGlobalUserParamValue(3);
	two.setUserParam(3, 0.25f);
	CParticleSystem::setGlobalValue("psrv.shared", 0.5f);
	one.applyGlobalUserParams();
	two.applyGlobalUserParams();
	EXPECT_EQ(one.getUserParam(0), 0.5f);
	EXPECT_EQ(two.getUserParam(3), 0.25f);
	two.bypassGlobalUserParamValue(3, false);
	two.applyGlobalUserParams();
	EXPECT_EQ(two.getUserParam(3), 0.5f);

	one.bindGlobalValueToUserParam("", 0);
	EXPECT_EQ(one.getGlobalValueName(2), "psrv.unset");
	one.bindGlobalValueToUserParam("", 2);
	for (uint32 k = 0; k < CParticleSystem::MaxPSUserParam; ++k)
		EXPECT_EQ(one.getGlobalValueName(k), "");
	// Parameters set directly are clamped like global values: 3 becomes 1.
	one.setUserParam(1, 3.f);
	EXPECT_EQ(one.getUserParam(1), 1.f);
}

TEST_F(PSServices, GlobalVectors)
{
	// The values are process-wide: the next run of this test starts from zero again.
	struct CRestore
	{
		// Done in a destructor so that the value is also reset when the test is left early, for
		// example by an exception.
		~CRestore() { CParticleSystem::setGlobalVectorValue("psrv.v", CVector(0, 0, 0)); }
	} restore;
	EXPECT_EQ(CParticleSystem::getGlobalVectorValue("psrv.v"), CVector(0, 0, 0));
	CParticleSystem::CGlobalVectorValueHandle h = CParticleSystem::getGlobalVectorValueHandle("psrv.v");
	EXPECT_EQ(h.getName(), "psrv.v");
	CParticleSystem::setGlobalVectorValue("psrv.v", CVector(1, 2, 3));
	// The handle was taken before the value was set, so it must refer to the shared value and not
	// hold a copy.
	EXPECT_EQ(h.get(), CVector(1, 2, 3));
}

// ---------------------------------------------------------------------------------------------
// Precedence and external ids

TEST_F(PSServices, ProcessesOrderedByEmitterPrecedence)
{
	auto link = [](CPSLocated* from, CPSLocated* to)
	{
		auto* em = new CFixedEmitter;
		// Bound first and given its target second; the loop further down needs the opposite order.
		from->bind(em);
		em->setEmittedType(to);
	};
	{
		CParticleSystem ps;
		auto *c = new CPSLocated, *b = new CPSLocated, *a = new CPSLocated;
		ps.attach(c);
		ps.attach(b);
		ps.attach(a);
		link(a, b);
		link(b, c);
		std::vector<uint32> order;
		ps.getSortingByEmitterPrecedence(order);
		// Indices follow the attach order, c = 0, b = 1, a = 2. With a emitting b and b emitting
		// c, emitters come before what they emit: 2, 1, 0.
		EXPECT_EQ(order, (std::vector<uint32>{2, 1, 0}));
	}
	{
		// D receives from two emitters; X and Y emit into each other and are left out.
		CParticleSystem ps;
		auto *d = new CPSLocated, *e1 = new CPSLocated, *e2 = new CPSLocated, *x = new CPSLocated, *y = new CPSLocated;
		for (CPSLocated* l : {d, e1, e2, x, y})
			ps.attach(l);
		link(e2, d);
		link(e1, d);
		link(x, y);
		// The editor refuses a loop: made with the emitter still unbound.
		auto* back = new CFixedEmitter;
		back->setEmittedType(x);
		y->bind(back);
		std::vector<uint32> order;
		ps.getSortingByEmitterPrecedence(order);
		// e1 (1) precedes e2 (2) although e2 was linked first, so ties follow the index. d (0)
		// appears once in spite of its two emitters, and x (3) and y (4) are absent.
		EXPECT_EQ(order, (std::vector<uint32>{1, 2, 0}));
	}
	CParticleSystem empty;
	// Starts with a stale entry to show that the result replaces the vector's content, even for a
	// system without processes.
	std::vector<uint32> order{7};
	empty.getSortingByEmitterPrecedence(order);
	EXPECT_TRUE(order.empty());
}

TEST_F(PSServices, BindablesByExternId)
{
	CParticleSystem ps;
	auto* loc = new CPSLocated;
	ps.attach(loc);
	auto* first = new CRecordingBindable;
	auto* second = new CRecordingBindable;
	auto* none = new CRecordingBindable;
	loc->bind(first);
	loc->bind(second);
	loc->bind(none);
	first->setExternID(7);
	second->setExternID(7);
	EXPECT_EQ(ps.countBindablesWithExternID(7), 2u);
	EXPECT_EQ(ps.getBindableByExternID(7, 1), second);
	// Indices count from 0 among the bindables sharing the id, so with two of them index 2 is past
	// the end and gives null.
	EXPECT_EQ(ps.getBindableByExternID(7, 2), nullptr);
	// This bindable was never given an id; unregistering it must leave the other two entries
	// alone.
	ps.unregisterLocatedBindableExternID(none);
	EXPECT_EQ(ps.getExternIDCount(), 2u);
	std::vector<uint32> ids;
	ps.getExternIDs(ids);
	// One entry per bindable, so a shared id is listed twice.
	EXPECT_EQ(ids, (std::vector<uint32>{7, 7}));

	std::vector<CPSTargetLocatedBindable*> targeters;
	auto* force = new CRecordingForce;
	loc->bind(force);
	force->attachTarget(loc);
	ps.getTargeters(loc, targeters);
	EXPECT_EQ(targeters, (std::vector<CPSTargetLocatedBindable*>{force}));
	ps.checkIntegrity();
}

// ---------------------------------------------------------------------------------------------
// Manager

class CRefreshedModel : public CParticleSystemModel
{
public:
	bool refreshRscDeletion(const std::vector<CPlane>&, const CVector&) override
	{
		// Logged before the possible removal, so that a model removing itself still shows up in
		// the visits. Visits must be set before any refresh.
		Visits->push_back(Id);
		if (RemoveSelf)
			getManager()->removeSystemModel(getModelHandle());
		return false;
	}
	void doAnimate() override { ++Animations; }
	int Id = 0;
	std::vector<int>* Visits = nullptr;
	bool RemoveSelf = false;
	int Animations = 0;
};

TEST_F(PSServices, ManagerRefreshesThreeModelsPerFrame)
{
	CParticleSystemManager manager;
	std::vector<int> visits;
	CRefreshedModel models[5];
	// Registered from last to first: the walk meets the newest model first, so the ids come out
	// ascending.
	for (int k = 4; k >= 0; --k)
	{
		models[k].Id = k + 1;
		models[k].Visits = &visits;
		models[k].setParticleSystem(new CParticleSystem, &manager);
	}
	for (int frame = 0; frame < 5; ++frame)
		manager.refreshModels({}, CVector(0, 0, 0));
	// Three visits a frame, each frame resuming where the last one stopped: 1 2 3, 4 5 1, 2 3 4, 5
	// 1 2, 3 4 5. The 15 visits are three full rounds, so the next walk starts at 1 again.
	EXPECT_EQ(visits, (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));

	// A model removed during its own refresh: the walk goes on with the next one.
	visits.clear();
	models[3].RemoveSelf = true;
	manager.refreshModels({}, CVector(0, 0, 0));
	manager.refreshModels({}, CVector(0, 0, 0));
	// The second frame visits 4, which removes itself, then 5 and 1: the removal neither skips a
	// model nor costs a visit.
	EXPECT_EQ(visits, (std::vector<int>{1, 2, 3, 4, 5, 1}));
	EXPECT_EQ(manager.getNumModels(), 4u);
	// Includes the model that has already left the manager, for which the release must not disturb
	// the count.
	for (CRefreshedModel& m : models)
		m.releasePS();
	EXPECT_EQ(manager.getNumModels(), 0u);
}

TEST_F(PSServices, ManagerAnimatesAlwaysAnimatedSystems)
{
	CParticleSystemManager manager;
	CRefreshedModel always, visible;
	auto* ps = new CParticleSystem;
	// Set before the model joins the manager, which then lists it as permanently animated.
	ps->setAnimType(CParticleSystem::AnimAlways);
	always.setParticleSystem(ps, &manager);
	visible.setParticleSystem(new CParticleSystem, &manager);
	EXPECT_EQ(manager.getPermanentlyAnimatedList().size(), 1u);
	manager.animatePermanentSystems(0.1f);
	EXPECT_EQ(always.Animations, 1);
	EXPECT_EQ(visible.Animations, 0);
	// No longer always animated: the entry goes and the handle is no longer valid.
	ps->setAnimType(CParticleSystem::AnimVisible);
	manager.animatePermanentSystems(0.1f);
	EXPECT_EQ(always.Animations, 1);
	EXPECT_FALSE(always.getAnimatedModelHandle().Valid);
	EXPECT_TRUE(manager.getPermanentlyAnimatedList().empty());
}

// A sound server that counts the sounds it made and how many are alive.
class CCountingServer : public UPSSoundServer
{
public:
	struct CInstance : public UPSSoundInstance
	{
		// Alive follows construction and destruction, so the server has to outlive its instances.
		explicit CInstance(CCountingServer& s) : Server(s) { ++Server.Alive; }
		~CInstance() override { --Server.Alive; }
		void setParams(float g, const CVector& p, const CVector& v, float pitch) override
		{
			Gain = g;
			Pos = p;
			Velocity = v;
			Pitch = pitch;
		}
		void play() override
		{
			Playing = true;
			++Plays;
		}
		bool isPlaying() const override { return Playing; }
		void stop() override { Playing = false; }
		// The instance deletes itself: it must come from new, and the pointer is dead after this
		// call.
		void release() override { delete this; }
		float getPitch() const override { return Pitch; }
		void setLooping(bool l) override { Looping = l; }
		bool isLooping() const override { return Looping; }
		CCountingServer& Server;
		float Gain = -1, Pitch = -1;
		CVector Pos, Velocity;
		bool Playing = false, Looping = false;
		int Plays = 0;
	};
	UPSSoundInstance* createSound(const CSheetId&, bool) override
	{
		++Made;
		return new CInstance(*this);
	}
	// Made only grows while Alive also falls, which tells a sound that was kept from one that was
	// stopped and made again.
	int Made = 0;
	int Alive = 0;
};

TEST_F(PSServices, SoundServerSwitchStopsAndRestartsEverySound)
{
	// Declared before the manager and the model, so it is destroyed after them.
	CCountingServer server;
	CParticleSystem::setSoundServer(&server);
	CParticleSystemManager manager;
	CRefreshedModel model;
	auto* ps = new CParticleSystem;
	auto* loc = new CPSLocated;
	ps->attach(loc);
	loc->resize(4);
	auto* sound = new CPSSound;
	loc->bind(sound);
	loc->newElement(CVector(0, 0, 0));
	loc->newElement(CVector(1, 0, 0));
	model.setParticleSystem(ps, &manager);
	EXPECT_EQ(server.Alive, 2);
	// The same server again changes nothing.
	CParticleSystem::setSoundServer(&server);
	EXPECT_EQ(server.Made, 2);
	// Cleared: every sound stops and none comes back.
	CParticleSystem::setSoundServer(nullptr);
	EXPECT_EQ(server.Alive, 0);
	// A pass without a server must create nothing.
	sound->step(PSMotion);
	EXPECT_EQ(server.Made, 2);
	// Set again: the next animation pass recreates them.
	CParticleSystem::setSoundServer(&server);
	sound->step(PSMotion);
	EXPECT_EQ(server.Alive, 2);
	// Two sounds from the first round and two recreated ones.
	EXPECT_EQ(server.Made, 4);
	// The server is a local, so the static pointer to it must be cleared before the test returns.
	CParticleSystem::setSoundServer(nullptr);
	model.releasePS();
}

} // namespace
