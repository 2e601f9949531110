// Bound objects of their own kind: point lights, sounds, isotropic forces, and the emitters'
// display in the editor.
#include "ps_doubles.h"
#include "ps_line_driver.h"
#include "ps_record_fixtures.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/ps_sound_impl.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/app_context.h"
#include "vyx/sound/u_source.h"

using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

class PSBoundKinds : public CPSRecordFixture
{
protected:
	void TearDown() override
	{
		// The server pointer is static and outlives the test, while the servers installed here are
		// locals of the test bodies. Without this reset, the next test would start with a pointer
		// to a destroyed object.
		CParticleSystem::setSoundServer(nullptr);
		CPSRecordFixture::TearDown();
	}
	// A system with one located of n particles at (k, 0, 0), placed by an identity matrix.
	CPSLocated* makeLocated(CParticleSystem& ps, uint32 n)
	{
		// The system is given the address of a fixture member, which outlives any system local to
		// a test body.
		ps.setSysMat(&Identity);
		auto* loc = new CPSLocated;
		ps.attach(loc);
		// Room for 8 particles must exist before the loop adds them. A test that needs more has to
		// resize again, as the emission test does with 32.
		loc->resize(8);
		// Particle k sits at x = k, so a position identifies its particle. The speed of 1 along z
		// is the starting value the friction tests compute from.
		for (uint32 k = 0; k < n; ++k)
			loc->newElement(CVector(float(k), 0, 0), CVector(0, 0, 1));
		return loc;
	}
	CMatrix Identity;
};

// ---------------------------------------------------------------------------------------------
// Lights

class PSLights : public PSBoundKinds
{
protected:
	void SetUp() override
	{
		PSBoundKinds::SetUp();
		IVyxContext::getInstance();
		// Clearing first lets every test register the basic models into an empty registry,
		// whatever an earlier test left there.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
	}
	void TearDown() override
	{
		// The particle system is local to the test body, so it is already destroyed when the scene
		// is released.
		Scene.release();
		PSBoundKinds::TearDown();
	}
	CScene Scene{true};
};

TEST_F(PSLights, OneLightPerParticleAtItsWorldPosition)
{
	CParticleSystem ps;
	ps.setScene(&Scene);
	CPSLocated* loc = makeLocated(ps, 3);
	auto* light = new CPSLight;
	// The three particles exist before the light is bound, so the light has to provide for
	// particles already present and not only for those created later.
	loc->bind(light);
	ps.setUserColor(CRGBA(128, 128, 128, 255));
	// This has to run before step, because it turns the user colour into the global colour that
	// modulates the lights: 128 becomes 127 and 255 becomes 254.
	ps.updateGlobalColor(0.f);
	light->step(PSMotion);
	ASSERT_EQ(light->getLights().getSize(), 3u);
	for (uint32 k = 0; k < 3; ++k)
	{
		CPointLightModel* model = light->getLights()[k];
		ASSERT_NE(model, nullptr);
		EXPECT_EQ(model->getPos(), CVector(float(k), 0, 0));
		// White modulated by the global colour (127, 127, 127, 254): (255 x 127) >> 8 per channel.
		EXPECT_EQ(model->PointLight.getDiffuse(), CRGBA(126, 126, 126, 253));
		EXPECT_FLOAT_EQ(model->PointLight.getAttenuationEnd(), 1.f);
	}
	// The last particle's light moves into the deleted one's place.
	CPointLightModel* last = light->getLights()[2];
	// Deleting index 0 of 3 moves entry 2 into slot 0. Comparing pointers shows that the same
	// model is moved, not replaced by a new one.
	loc->deleteElement(0);
	EXPECT_EQ(light->getLights().getSize(), 2u);
	EXPECT_EQ(light->getLights()[0], last);
}

TEST_F(PSLights, ToolDisplayClampsTheStartRadius)
{
	CParticleSystem ps;
	CLineDriver drv;
	ps.setDriver(&drv);
	CPSLocated* loc = makeLocated(ps, 1);
	auto* light = new CPSLight;
	loc->bind(light);
	// The start radius is deliberately larger than the end radius, so the display has to bring 5
	// down to 2.
	light->setAttenStart(5.f);
	light->setAttenEnd(2.f);
	light->show();
	// Three circles of 32 segments per radius.
	ASSERT_EQ(drv.Segments.size(), 6u * 32u);
	ps.setCurrentEditedElement(loc, 0, nullptr);
	drv.Segments.clear();
	light->show();
	// 96 is 3 circles x 32 segments, so just one of the two radii is drawn in blue for the
	// selected particle.
	EXPECT_EQ(drv.countColored(CRGBA(0, 0, 255, 255)), 96u);
	// The particle is at the origin, so the length of a segment's start point is the circle's
	// radius. All 192 points lie at 2, including those of the start radius.
	for (const auto& s : drv.Segments)
		EXPECT_NEAR(s.A.norm(), 2.f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Sounds

class CRecordingServer : public UPSSoundServer
{
public:
	struct CInstance : public UPSSoundInstance
	{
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
		// An instance is created with new and deletes itself here, so a pointer taken from a
		// sound's table must not be dereferenced once the sound has released it.
		void release() override { delete this; }
		float getPitch() const override { return Pitch; }
		void setLooping(bool l) override { Looping = l; }
		bool isLooping() const override { return Looping; }
		float Gain = -1, Pitch = 3;
		CVector Pos, Velocity;
		bool Playing = false, Looping = false;
		int Plays = 0;
	};
	// A creation request never fails, so with this server installed a null entry in a sound's
	// table means that no sound was requested for that particle.
	UPSSoundInstance* createSound(const CSheetId&, bool) override
	{
		++Made;
		return new CInstance;
	}
	int Made = 0;
};

TEST_F(PSBoundKinds, EmissionPercentDecidesWhichParticlesSound)
{
	CRecordingServer server;
	CParticleSystem::setSoundServer(&server);
	for (float percent : {1.f, 0.f, 0.5f})
	{
		SCOPED_TRACE(percent);
		crtSrand(3);
		std::vector<bool> expected;
		// Predicts the choices by replaying the generator from the same seed, one draw per
		// particle. A draw gives 0 to 0.98, so a percent of 1 always sounds and 0 never does, the
		// comparison being strict. At 0.5, a draw of 49 sounds and a draw of 50 stays silent.
		for (int k = 0; k < 20; ++k)
			expected.push_back(double(percent) > double(crtRand() % 99) * 0.01);
		// The same seed again, so that the particles receive the draws predicted above. Any
		// further use of crtRand before or between the insertions would shift the sequence and
		// break the comparison.
		crtSrand(3);
		CParticleSystem ps;
		CPSLocated* loc = makeLocated(ps, 0);
		loc->resize(32);
		auto* sound = new CPSSound;
		// The percent is set before any particle exists, since the choice is made as each one is
		// created.
		sound->setEmissionPercent(percent);
		loc->bind(sound);
		for (int k = 0; k < 20; ++k)
			loc->newElement(CVector(0, 0, 0));
		for (int k = 0; k < 20; ++k)
			EXPECT_EQ(sound->getSounds()[k] != nullptr, bool(expected[k])) << k;
	}
}

TEST_F(PSBoundKinds, SoundsFollowTheirParticles)
{
	CRecordingServer server;
	CParticleSystem ps;
	CPSLocated* loc = makeLocated(ps, 0);
	auto* sound = new CPSSound;
	loc->bind(sound);
	// Made while no server is installed: silent until stopped and reactivated.
	loc->newElement(CVector(0, 0, 0));
	CParticleSystem::setSoundServer(&server);
	for (uint32 k = 1; k < 5; ++k)
		loc->newElement(CVector(float(k), 0, 0), CVector(0, 0, 1));
	// Installing the server does not by itself fill the entry of the particle created earlier. The
	// four sounds made belong to particles 1 to 4.
	EXPECT_EQ(sound->getSounds()[0], nullptr);
	EXPECT_EQ(server.Made, 4);
	sound->setGain(0.5f);
	sound->step(PSMotion);
	// The downcast holds because createSound returns nothing but CInstance. Position and gain
	// reach the instance through step, not at the moment setGain is called.
	auto* i3 = static_cast<CRecordingServer::CInstance*>(sound->getSounds()[3]);
	EXPECT_EQ(i3->Pos, CVector(3, 0, 0));
	EXPECT_EQ(i3->Gain, 0.5f);
	// A looping sound that stopped is started again.
	i3->Looping = true;
	i3->Playing = false;
	sound->step(PSMotion);
	EXPECT_TRUE(i3->Playing);
	// ... but not when the original pitch is kept.
	sound->setUseOriginalPitch(true);
	i3->Playing = false;
	sound->step(PSMotion);
	// Looping is still true, so the pitch setting alone accounts for the difference from the
	// restart above.
	EXPECT_FALSE(i3->Playing);
	// Deleting particle 3 of 5 moves entry 4 into its place.
	UPSSoundInstance* i4 = sound->getSounds()[4];
	// The table stays parallel to the particles: the entry has to move together with the last
	// particle, or a sound would follow the wrong one.
	loc->deleteElement(3);
	EXPECT_EQ(sound->getSounds()[3], i4);
	// The order matters: the sounds are stopped, creation is allowed again, and the following step
	// makes them. Entry 0, null since its particle was created without a server, is then filled as
	// well.
	sound->stopSound();
	sound->reactivateSound();
	sound->step(PSMotion);
	EXPECT_NE(sound->getSounds()[0], nullptr);
}

TEST_F(PSBoundKinds, ReadSoundsStartAtTheFirstPassWithParticles)
{
	CRecordingServer server;
	CParticleSystem::setSoundServer(&server);
	CParticleSystem ps;
	ps.setSysMat(&Identity);
	auto* loc = new CPSLocated;
	ps.attach(loc);
	auto* sound = new CPSSound;
	sound->setSoundName(CSheetId("psrec.sound"));
	loc->bind(sound);
	// The system is written without particles, so what is read back holds a sound with an empty
	// table.
	std::unique_ptr<CParticleSystem> back(readBinary(writeBinary(&ps)));
	back->setSysMat(&Identity);
	auto* readLoc = static_cast<CPSLocated*>(back->getProcess(0));
	auto* readSound = findBound<CPSSound>(*readLoc);
	readSound->step(PSMotion);
	EXPECT_EQ(server.Made, 0);
	// With no server during newElement, the particle cannot get its sound at creation. The single
	// sound counted below must therefore come from the step that follows.
	CParticleSystem::setSoundServer(nullptr);
	readLoc->newElement(CVector(0, 0, 0));
	CParticleSystem::setSoundServer(&server);
	readSound->step(PSMotion);
	EXPECT_EQ(server.Made, 1);
	EXPECT_NE(readSound->getSounds()[0], nullptr);
}

// A source that records what the particle sound gives it.
class CRecordingSource : public VXSOUND::USource
{
public:
	VXSOUND::CSound* getSound() override { return nullptr; }
	void setPriority(uint32) override {}
	void setLooping(bool l) override { Looping = l; }
	bool getLooping() const override { return Looping; }
	void play() override { Playing = true; }
	void stop() override { Playing = false; }
	bool isPlaying() override { return Playing; }
	void clearSpawnCallback() override { Cleared = true; }
	uint32 getTime() override { return 0; }
	void setPos(const CVector& p) override { Pos = p; }
	const CVector& getPos() const override { return Pos; }
	void setVelocity(const CVector& v) override { Velocity = v; }
	void getVelocity(CVector& v) const override { v = Velocity; }
	void setDirection(const CVector&) override {}
	void getDirection(CVector& d) const override { d = CVector(0, 0, 0); }
	// The plain gain is ignored and only the relative gain is recorded, so the gain checks pass
	// only if the instance uses setRelativeGain.
	void setGain(float) override {}
	float getGain() const override { return 1.f; }
	void setRelativeGain(float g) override { Gain = g; }
	float getRelativeGain() const override { return Gain; }
	void setPitch(float p) override { Pitch = p; }
	float getPitch() const override { return Pitch; }
	void setSourceRelativeMode(bool) override {}
	bool getSourceRelativeMode() const override { return false; }
	CVector Pos, Velocity;
	float Gain = -1, Pitch = -1;
	bool Looping = false, Playing = false, Cleared = false;
};

TEST_F(PSBoundKinds, SoundInstanceClampsGainAndPitch)
{
	CPSSoundServImpl server;
	// No mixer: no sound.
	EXPECT_EQ(server.createSound(CSheetId::Unknown, false), nullptr);
	CRecordingSource source;
	auto* instance = new CPSSoundInstanceImpl;
	instance->init(&source, &server, true);
	// Both values are out of range: a gain of 2 is cut to 1 and a pitch of 0 is raised to 0.0001,
	// so the pitch stays above zero. In the second call a gain of -1 becomes 0, while a pitch of 2
	// passes unchanged.
	instance->setParams(2.f, CVector(1, 2, 3), CVector(0, 1, 0), 0.f);
	EXPECT_EQ(source.Gain, 1.f);
	EXPECT_EQ(source.Pitch, 0.0001f);
	EXPECT_EQ(source.Pos, CVector(1, 2, 3));
	EXPECT_EQ(source.Velocity, CVector(0, 1, 0));
	instance->setParams(-1.f, CVector(0, 0, 0), CVector(0, 0, 0), 2.f);
	EXPECT_EQ(source.Gain, 0.f);
	EXPECT_EQ(source.Pitch, 2.f);
	instance->setLooping(true);
	EXPECT_TRUE(instance->isLooping());
	// The end of a spawned source: the instance forgets it and every call is a no-op.
	CPSSoundInstanceImpl::spawnedSourceEndedCallback(&source, instance);
	// The source itself still has Looping set to true; false is the answer of an instance that no
	// longer has a source.
	EXPECT_FALSE(instance->isLooping());
	instance->play();
	EXPECT_FALSE(source.Playing);
	// With the source forgotten, release must not touch it, so Cleared stays false. This also lets
	// the same source serve for the second instance.
	instance->release();
	EXPECT_FALSE(source.Cleared);

	// Released while playing: a spawned source only forgets its callback.
	auto* spawned = new CPSSoundInstanceImpl;
	spawned->init(&source, &server, true);
	// Here the instance still holds its source, so release has to clear the callback; otherwise
	// the source's end would be reported to an instance already given up.
	spawned->release();
	EXPECT_TRUE(source.Cleared);
}

// ---------------------------------------------------------------------------------------------
// Isotropic forces

TEST_F(PSBoundKinds, FluidFrictionDampsEveryTargetParticle)
{
	// Each force instance multiplies the speed by 1 - Coeff x Dt, starting from 1. A coefficient
	// of 2 with a step of 0.25 gives 0.5, and a step of 1 gives -1, so the result is not held at
	// zero. Two instances compound, 0.5 x 0.5 = 0.25, rather than adding up to a full stop.
	struct CCase
	{
		float Coeff, Dt;
		uint32 Instances;
		float SpeedAfter;
	} cases[] = {{2.f, 0.25f, 1, 0.5f}, {2.f, 0.5f, 1, 0.f}, {2.f, 1.f, 1, -1.f}, {2.f, 0.25f, 2, 0.25f}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Dt);
		CParticleSystem ps;
		CPSLocated* target = makeLocated(ps, 2);
		auto* forceLoc = new CPSLocated;
		ps.attach(forceLoc);
		forceLoc->resize(4);
		auto* friction = new CPSFluidFriction(c.Coeff);
		forceLoc->bind(friction);
		for (uint32 k = 0; k < c.Instances; ++k)
			forceLoc->newElement(CVector(0, 0, 0));
		friction->attachTarget(target);
		// The time step has to be set before the forces are computed, because the change of speed
		// is proportional to it.
		enterSimLoop(ps, c.Dt);
		friction->computeForces(*target);
		// Checks the second particle, to show that the force goes beyond the first element of the
		// target.
		EXPECT_FLOAT_EQ(target->getSpeed()[1].z, c.SpeedAfter);
	}
}

TEST_F(PSBoundKinds, IntensitySchemeIsReadAtTheForceInstance)
{
	CParticleSystem ps;
	CPSLocated* target = makeLocated(ps, 1);
	auto* forceLoc = new CPSLocated;
	ps.attach(forceLoc);
	forceLoc->resize(4);
	auto* friction = new CPSFluidFriction;
	forceLoc->bind(friction);
	forceLoc->newElement(CVector(0, 0, 0));
	forceLoc->newElement(CVector(0, 0, 0));
	// Instance 0 has coefficient 0, instance 1 has 2: the target's index plays no part.
	friction->setIntensityScheme(new CTableScheme<float>({0.f, 2.f}));
	friction->attachTarget(target);
	enterSimLoop(ps, 0.25f);
	friction->computeForces(*target);
	// Instance 0 leaves the speed at 1 and instance 1 multiplies it by 1 - 2 x 0.25 = 0.5. Had the
	// scheme been read at the target's index 0, both coefficients would be 0 and the speed would
	// remain 1.
	EXPECT_FLOAT_EQ(target->getSpeed()[0].z, 0.5f);

	// Turbulence changes no particle.
	auto* turbul = new CPSTurbul(1.f, 4);
	forceLoc->bind(turbul);
	turbul->attachTarget(target);
	// Only the turbulence is computed this time, so the 0.5 left by the friction must come out
	// unchanged.
	turbul->computeForces(*target);
	EXPECT_FLOAT_EQ(target->getSpeed()[0].z, 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Emitter display

TEST_F(PSBoundKinds, EmittersShowTheirInstancesAndTheSelection)
{
	CParticleSystem ps;
	CLineDriver drv;
	ps.setDriver(&drv);
	CPSLocated* loc = makeLocated(ps, 3);
	auto* omni = new CPSEmitterOmni;
	auto* other = new CPSEmitterOmni;
	loc->bind(omni);
	loc->bind(other);
	const CRGBA red(255, 0, 0, 255), grey(127, 127, 127, 255);
	omni->showTool();
	// Four segments for each of the three particles.
	EXPECT_EQ(drv.Segments.size(), 12u);
	EXPECT_EQ(drv.countColored(grey), 12u);
	// A null third argument selects the particle without naming a bound object, and the emitter
	// then highlights it.
	ps.setCurrentEditedElement(loc, 2, nullptr);
	// The driver accumulates segments, so they are cleared before every new display to keep counts
	// and indices relative to it.
	drv.Segments.clear();
	omni->showTool();
	EXPECT_EQ(drv.countColored(red), 4u);
	// Instances are drawn in index order, so segments 8 to 11 belong to instance 2.
	EXPECT_EQ(drv.Segments[8].Color, red);
	// The selection now names the other emitter on the same particle, so this one must draw
	// everything unselected.
	ps.setCurrentEditedElement(loc, 2, other);
	drv.Segments.clear();
	omni->showTool();
	EXPECT_EQ(drv.countColored(red), 0u);

	// An empty owner draws nothing.
	CParticleSystem empty;
	empty.setDriver(&drv);
	CPSLocated* none = makeLocated(empty, 0);
	auto* idle = new CPSSphericalEmitter;
	none->bind(idle);
	drv.Segments.clear();
	idle->showTool();
	EXPECT_TRUE(drv.Segments.empty());
}

TEST_F(PSBoundKinds, RectangleEmitterOutline)
{
	CParticleSystem ps;
	CLineDriver drv;
	ps.setDriver(&drv);
	CPSLocated* loc = makeLocated(ps, 0);
	auto* rect = new CPSEmitterRectangle;
	loc->bind(rect);
	// The particle is created after the emitter is bound, which gives the emitter an entry 0 for
	// setScale to change.
	loc->newElement(CVector(5, 5, 0));
	// The x scale of 2 extends the rectangle along world y, from 3 to 7, and the y scale of 1
	// along world x, from 4 to 6. This matches the basis of a (0, 0, 1) normal, whose X axis is
	// (0, 1, 0).
	rect->setScale(0, CVector(2, 1, 1));
	rect->showTool();
	ASSERT_EQ(drv.Segments.size(), 4u);
	std::vector<CVector> corners;
	for (const auto& s : drv.Segments)
		corners.push_back(s.A);
	// Each expected corner must be the start of some segment, in whatever order the outline is
	// drawn.
	for (const CVector& c : {CVector(4, 7, 0), CVector(6, 7, 0), CVector(6, 3, 0), CVector(4, 3, 0)})
		EXPECT_NE(
		    std::find_if(corners.begin(), corners.end(), [&](const CVector& v) { return (v - c).norm() < 1e-5f; }),
		    corners.end())
		    << c.x << " " << c.y;
}

} // namespace
