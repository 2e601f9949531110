// The forces over an intensity per instance: their speed changes, gravity's and the brownian
// force's closed forms, the integrable registrations on their targets, the editor drawings and
// their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver_null.h"
#include "ps_record_fixtures.h"
#include "test_font.h"
#include "test_support.h"
#include "vyx/3d/font_generator.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/misc/crt_rand.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

using VXTEST::CAssertCounter;
using VXTEST::lastAssertExpression;

class PSForcesTest : public CPSRecordFixture
{
protected:
	void SetUp() override
	{
		CPSRecordFixture::SetUp();
		PS.setSysMat(&Identity);
		Src = new CPSLocated;
		Dst = new CPSLocated;
		PS.attach(Src);
		PS.attach(Dst);
		Src->resize(8);
		Dst->resize(2048);
	}
	void TearDown() override
	{
		PS.setSysMat(nullptr);
		CPSRecordFixture::TearDown();
	}
	template <class T> T* bindForce(T* force, CPSLocated* target = nullptr)
	{
		Src->bind(force);
		force->attachTarget(target ? target : Dst);
		return force;
	}
	// One step of dt of every force on Dst.
	void step(CPSForce& force, float dt = 0.5f)
	{
		enterSimLoop(PS, dt);
		force.computeForces(*Dst);
		CParticleSystem::InsideSimLoop = false;
	}
	static void expectNear(const CVector& a, const CVector& b, float eps = 1e-5f)
	{
		EXPECT_NEAR(a.x, b.x, eps);
		EXPECT_NEAR(a.y, b.y, eps);
		EXPECT_NEAR(a.z, b.z, eps);
	}
	template <class T> std::vector<uint8> record(T& obj)
	{
		CMemStream s;
		obj.serial(s);
		return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
	}

	CParticleSystem PS;
	CMatrix Identity;
	CPSLocated* Src = nullptr;
	CPSLocated* Dst = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Speed changes

TEST_F(PSForcesTest, GravityAlongTheConvertedAxis)
{
	auto* g = bindForce(new CPSGravity);
	EXPECT_FLOAT_EQ(g->getIntensity(), 9.8f);
	Src->newElement(CVector(0, 0, 0));
	Dst->newElement(CVector(1, 2, 3), CVector(1, 1, 1));
	step(*g);
	expectNear(Dst->getSpeed()[0], CVector(1, 1, 1 - 0.5f * 9.8f));
	// A system basis turned about x: the step vector gains a y part, all three are added.
	CMatrix turned;
	turned.rotateX(0.5f);
	PS.setSysMat(&turned);
	Dst->setMatrixMode(PSWorldMatrix);
	Dst->getSpeed()[0] = CVector(0, 0, 0);
	step(*g);
	const CVector expected = Dst->getConversionMatrix(*Src).mulVector(CVector(0, 0, -0.5f * 9.8f));
	ASSERT_NE(expected.y, 0.f);
	expectNear(Dst->getSpeed()[0], expected);
}

TEST_F(PSForcesTest, PointForcesDirectionsAndTheirNullCases)
{
	Src->newElement(CVector(0, 0, 0));
	Dst->newElement(CVector(2, 0, 0), CVector(0, 1, 0));
	Dst->newElement(CVector(0, 0, 0), CVector(0, 0, 1));
	struct CRow
	{
		const char* Name;
		std::function<CPSForce*()> Make;
		CVector Speed0, Speed1;
	};
	const CRow rows[] = {
	    {"spring K = 0", [] { return new CPSSpring(0.f); }, CVector(0, 1, 0), CVector(0, 0, 1)},
	    // dt K (c - p) = 0.5 x 2 x (-2, 0, 0); the one at the source is not pulled.
	    {"spring", [] { return new CPSSpring(2.f); }, CVector(-2, 1, 0), CVector(0, 0, 1)},
	    {"repelling spring", [] { return new CPSSpring(-2.f); }, CVector(2, 1, 0), CVector(0, 0, 1)},
	    // dt K / q e = 0.5 x 4 / 4 x (-2, 0, 0); the one on the source is left alone.
	    {"central gravity", [] { return new CPSCentralGravity(4.f); }, CVector(-1, 1, 0), CVector(0, 0, 1)},
	    {"null direction",
	     []
	     {
		     auto* f = new CPSDirectionnalForce(3.f);
		     f->setDirection(CVector(0, 0, 0));
		     return f;
	     },
	     CVector(0, 1, 0), CVector(0, 0, 1)},
	    {"wind", [] { return new CPSDirectionnalForce(2.f); }, CVector(0, 1, -1), CVector(0, 0, 0)},
	    // v += dt K (v ^ b): the speed along b is unchanged; (0, 1, 0) ^ (0, 0, -1) = (-1, 0, 0).
	    {"magnetic", [] { return new CPSMagneticForce(2.f); }, CVector(-1, 1, 0), CVector(0, 0, 1)},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		Dst->getSpeed()[0] = CVector(0, 1, 0);
		Dst->getSpeed()[1] = CVector(0, 0, 1);
		CPSForce* force = bindForce(row.Make());
		step(*force);
		expectNear(Dst->getSpeed()[0], row.Speed0);
		expectNear(Dst->getSpeed()[1], row.Speed1);
		Src->remove(force);
	}
}

TEST_F(PSForcesTest, DirectionFollowsABoundGlobalValue)
{
	auto* wind = bindForce(new CPSDirectionnalForce(1.f));
	Src->newElement(CVector(0, 0, 0));
	Dst->newElement(CVector(0, 0, 0));
	CParticleSystem::setGlobalVectorValue("psforce.wind", CVector(1, 0, 0));
	wind->enableGlobalVectorValue("psforce.wind");
	EXPECT_EQ(wind->getGlobalVectorValueName(), "psforce.wind");
	step(*wind, 1.f);
	expectNear(Dst->getSpeed()[0], CVector(1, 0, 0));
	CParticleSystem::setGlobalVectorValue("psforce.wind", CVector(0, 2, 0));
	step(*wind, 1.f);
	expectNear(Dst->getSpeed()[0], CVector(1, 2, 0));
	EXPECT_EQ(wind->getDirection(), CVector(0, 0, -1));
	// The record holds the name, not the vector.
	CPSDirectionnalForce unbound;
	unbound.enableGlobalVectorValue("psforce.wind");
	const auto bytes = record(unbound);
	const std::string text(bytes.begin(), bytes.end());
	EXPECT_NE(text.find("psforce.wind"), std::string::npos);
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	CPSDirectionnalForce back;
	back.serial(in);
	EXPECT_EQ(back.getGlobalVectorValueName(), "psforce.wind");
	wind->enableGlobalVectorValue("");
	EXPECT_EQ(wind->getGlobalVectorValueName(), "");
	// A magnetic force ignores the binding.
	auto* mag = bindForce(new CPSMagneticForce(1.f));
	mag->enableGlobalVectorValue("psforce.wind");
	mag->setDirection(CVector(0, 0, 1));
	Src->remove(wind);
	Dst->getSpeed()[0] = CVector(0, 0, 5);
	step(*mag, 1.f);
	expectNear(Dst->getSpeed()[0], CVector(0, 0, 5));
}

TEST_F(PSForcesTest, VortexSwirlsWithinItsRadius)
{
	auto* vortex = bindForce(new CPSCylindricVortex(2.f));
	Src->newElement(CVector(0, 0, 0));
	vortex->setScale(0, 2.f);
	EXPECT_EQ(vortex->getScale(0), CVector(2, 2, 2));
	vortex->setScale(0, CVector(5, 5, 5));
	EXPECT_EQ(vortex->getScale(0), CVector(2, 2, 2));
	EXPECT_EQ(vortex->getNormal(0), CVector(0, 0, 1));
	// At half the radius, on the axis, outside.
	Dst->newElement(CVector(1, 0, 0));
	Dst->newElement(CVector(0, 0, 3));
	Dst->newElement(CVector(3, 0, 0), CVector(0, 1, 0));
	vortex->setTangentialViscosity(0.5f);
	step(*vortex, 0.1f);
	// t = z ^ x = y; the speed grows toward (1 - 1/2) at 0.5 x 2 x 0.1 per step.
	expectNear(Dst->getSpeed()[0], CVector(0, 0.5f * 0.5f * 2.f * 0.1f, 0));
	EXPECT_EQ(Dst->getSpeed()[1], CVector(0, 0, 0));
	EXPECT_EQ(Dst->getSpeed()[2], CVector(0, 1, 0));
	// Radial speed is damped by the radial viscosity alone.
	vortex->setTangentialViscosity(0.f);
	vortex->setRadialViscosity(1.f);
	Dst->getSpeed()[0] = CVector(2, 0, 0);
	step(*vortex, 0.25f);
	expectNear(Dst->getSpeed()[0], CVector(1.5f, 0, 0));
	// The mover: the matrix puts the axis and the source.
	CMatrix m;
	m.setRot(CVector(0, 1, 0), CVector(0, 0, 1), CVector(1, 0, 0));
	m.setPos(CVector(4, 5, 6));
	vortex->setMatrix(0, m);
	EXPECT_EQ(vortex->getNormal(0), CVector(1, 0, 0));
	EXPECT_EQ(Src->getPos()[0], CVector(4, 5, 6));
	EXPECT_EQ(vortex->getMatrix(0).getPos(), CVector(4, 5, 6));
	expectNear(vortex->getMatrix(0).getK(), CVector(1, 0, 0));
	// Deleting an instance moves the last one's axis into its place.
	Src->newElement(CVector(0, 0, 0));
	vortex->setNormal(1, CVector(0, 1, 0));
	Src->deleteElement(0);
	EXPECT_EQ(vortex->getNormal(0), CVector(0, 1, 0));
}

TEST_F(PSForcesTest, BrownianImpulsesWrapAroundTheirTable)
{
	auto* brown = bindForce(new CPSBrownianForce(2.f));
	Src->newElement(CVector(0, 0, 0));
	for (uint32 k = 0; k < 1100; ++k)
		Dst->newElement(CVector(0, 0, 0));
	crtSrand(7);
	const uint32 start = uint32(crtRand()) % 1024;
	crtSrand(7);
	step(*brown, 0.5f);
	const CVector* imp = CPSBrownianForce::getImpulsions();
	expectNear(Dst->getSpeed()[0], imp[start]);
	expectNear(Dst->getSpeed()[1024 - start], imp[0]);
	expectNear(Dst->getSpeed()[1099], imp[(start + 1099) % 1024]);
	// The tables: impulses within [-1, 1]; the path closed at both ends.
	for (uint32 k = 0; k < 1024; ++k)
		for (float c : {imp[k].x, imp[k].y, imp[k].z})
		{
			EXPECT_GE(c, -1.f);
			EXPECT_LE(c, 1.f);
		}
	EXPECT_EQ(CPSBrownianForce::getPredefinedSpeed()[0], CVector(0, 0, 0));
	EXPECT_EQ(CPSBrownianForce::getPredefinedPos()[0], CVector(0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Closed forms and registrations

TEST_F(PSForcesTest, IntegrableRegistrationsFollowTheScheme)
{
	CPSLocated* other = new CPSLocated;
	PS.attach(other);
	// A target in another basis also switches.
	other->setMatrixMode(PSWorldMatrix);
	auto* g = bindForce(new CPSGravity);
	g->attachTarget(other);
	EXPECT_EQ(Dst->getNbIntegrableForces(), 1u);
	EXPECT_EQ(other->getNbIntegrableForces(), 1u);
	EXPECT_EQ(Dst->getNonIntegrableForceNbRefs(), 0u);
	g->setIntensityScheme(new CConstantFloat(1.f));
	EXPECT_FALSE(g->isIntegrable());
	for (CPSLocated* t : {Dst, other})
	{
		EXPECT_EQ(t->getNbIntegrableForces(), 0u);
		EXPECT_EQ(t->getNonIntegrableForceNbRefs(), 1u);
	}
	g->setIntensity(3.f);
	for (CPSLocated* t : {Dst, other})
	{
		EXPECT_EQ(t->getNbIntegrableForces(), 1u);
		EXPECT_EQ(t->getNonIntegrableForceNbRefs(), 0u);
	}
	// A scheme again, then the force goes: every registration is given back.
	g->setIntensityScheme(new CConstantFloat(1.f));
	Src->remove(g);
	for (CPSLocated* t : {Dst, other})
	{
		EXPECT_EQ(t->getNbIntegrableForces(), 0u);
		EXPECT_EQ(t->getNonIntegrableForceNbRefs(), 0u);
	}
	// The brownian force behaves the same; attaching to an unbound force is reported.
	CAssertCounter asserts;
	CPSBrownianForce unbound;
	unbound.attachTarget(Dst);
	EXPECT_EQ(lastAssertExpression(), "_Owner");
	unbound.releaseTargetRsc(Dst);
}

TEST_F(PSForcesTest, ClosedFormsOfGravityAndBrownian)
{
	auto* g = bindForce(new CPSGravity(2.f));
	Dst->enableParametricMotion();
	ASSERT_TRUE(Dst->isParametricMotionEnabled());
	Dst->newElement(CVector(1, 2, 3), CVector(1, 0, 4));
	CPSLocated::CParametricInfo& info = Dst->getParametricInfos()[0];
	info.Date = 1.f;
	CVector pos, speed;
	g->integrate(3.f, Dst, 0, 1, &pos, &speed, false, sizeof(CVector), sizeof(CVector));
	expectNear(pos, CVector(3, 2, 3 + 8 - 2 * 2 * 1));
	expectNear(speed, CVector(1, 0, 4 - 4));
	g->integrate(3.f, Dst, 0, 1, &pos, nullptr, true, sizeof(CVector), sizeof(CVector));
	expectNear(pos, CVector(3, 2, 7 - 4));

	// Steps before the birth hold P0; an accumulating pass leaves them.
	CVector path[4];
	g->integrateSingle(0.f, 0.5f, 4, Dst, 0, path, false, sizeof(CVector));
	EXPECT_EQ(path[0], info.Pos);
	EXPECT_EQ(path[1], info.Pos);
	expectNear(path[2], info.Pos);
	expectNear(path[3], CVector(1.5f, 2, 3 + 2 - 0.25f));
	CVector copy[4];
	std::copy(path, path + 4, copy);
	CPSGravity more(1.f);
	more.integrateSingle(0.f, 0.5f, 4, Dst, 0, path, true, sizeof(CVector));
	EXPECT_EQ(path[0], copy[0]);
	EXPECT_EQ(path[1], copy[1]);
	expectNear(path[3], copy[3] - CVector(0, 0, 0.125f));

	// Brownian: equal ages give equal positions, offset by at most K times the path.
	CPSBrownianForce brown(0.5f);
	Dst->newElement(CVector(1, 2, 3), CVector(1, 0, 4));
	Dst->getParametricInfos()[1] = info;
	Dst->getParametricInfos()[1].Date = 2.f;
	CVector p[2];
	brown.integrate(4.f, Dst, 0, 1, &p[0], nullptr, false, sizeof(CVector), 0);
	brown.integrate(5.f, Dst, 1, 1, &p[1], nullptr, false, sizeof(CVector), 0);
	EXPECT_EQ(p[0], p[1]);
	const CVector free = info.Pos + 3.f * info.Speed;
	EXPECT_LE((p[0] - free).norm(), 0.5f * std::sqrt(3.f));
	const uint32 idx = uint32(8192.f * 3.f) & 8191;
	expectNear(p[0], free + 0.5f * CPSBrownianForce::getPredefinedPos()[idx]);
}

// ---------------------------------------------------------------------------------------------
// Editor drawings

TEST_F(PSForcesTest, GravityIconAndText)
{
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
	CFontGenerator fg(ScalableTestFont);
	CFontManager fm;
	PS.setDriver(&drv);
	PS.setFontGenerator(&fg);
	PS.setFontManager(&fm);
	PS.setViewMatrix(CMatrix());
	auto* g = bindForce(new CPSGravity);
	Src->newElement(CVector(1, 0, 0));
	drv.clearLogs();
	g->step(PSToolRender);
	const auto& draws = drv.getDraws();
	ASSERT_GE(draws.size(), 2u);
	EXPECT_EQ(draws[0].Kind, CDriverNull::DrawLines);
	EXPECT_EQ(draws[0].Count, 4u);
	EXPECT_EQ(draws[0].Vertices.size(), 6u * 12u);
	EXPECT_EQ(draws[0].Material.Color, CRGBA(127, 127, 127, 255));
	// The text "G" follows the lines.
	EXPECT_NE(draws.back().Kind, CDriverNull::DrawLines);
	// Central gravity: a square and its diagonals; the edited instance in red.
	auto* c = bindForce(new CPSCentralGravity);
	PS.setCurrentEditedElement(Src, 0, nullptr);
	drv.clearLogs();
	c->step(PSToolRender);
	ASSERT_FALSE(drv.getDraws().empty());
	EXPECT_EQ(drv.getDraws().back().Material.Color, CRGBA(255, 0, 0, 255));
	PS.setCurrentEditedElement(nullptr);
	PS.setFontGenerator(nullptr);
	PS.setFontManager(nullptr);
	PS.setDriver(nullptr);
	EXPECT_TRUE(drv.release());
}

// ---------------------------------------------------------------------------------------------
// Records

TEST_F(PSForcesTest, RecordsRoundTripAndDamagedOnesAreRefused)
{
	Src->newElement(CVector(0, 0, 0));
	std::vector<CPSForceIntensityHelper*> forces = {
	    new CPSDirectionnalForce(2.f), new CPSGravity(3.f),         new CPSCentralGravity(4.f), new CPSSpring(5.f),
	    new CPSMagneticForce(6.f),     new CPSCylindricVortex(7.f), new CPSBrownianForce(8.f)};
	static_cast<CPSDirectionnalForce*>(forces[0])->setDirection(CVector(1, 2, 3));
	static_cast<CPSBrownianForce*>(forces[6])->setParametricFactor(0.25f);
	static_cast<CPSCylindricVortex*>(forces[5])->setRadialViscosity(0.75f);
	forces[3]->setIntensityScheme(new CStoredFloat(1.5f));
	for (CPSForceIntensityHelper* f : forces)
		bindForce(f);
	const std::string bytes = writeBinary(&PS);
	std::unique_ptr<CParticleSystem> back(readBinary(bytes));
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(writeBinary(back.get()), bytes);
	auto* src = static_cast<CPSLocated*>(back->getProcess(0));
	auto* dst = static_cast<CPSLocated*>(back->getProcess(1));
	// Gravity and brownian are integrable, the others count as non-integrable.
	EXPECT_EQ(dst->getNbIntegrableForces(), 2u);
	EXPECT_EQ(dst->getNonIntegrableForceNbRefs(), 5u);
	for (uint32 k = 0; k < src->getNbBoundObjects(); ++k)
		if (src->getBoundObject(k)->getClassName() == "CPSDirectionnalForce")
		{
			EXPECT_EQ(static_cast<CPSDirectionnalForce*>(src->getBoundObject(k))->getDirection(), CVector(1, 2, 3));
		}
	EXPECT_FLOAT_EQ(findBound<CPSBrownianForce>(*src)->getParametricFactor(), 0.25f);
	EXPECT_FLOAT_EQ(findBound<CPSCylindricVortex>(*src)->getRadialViscosity(), 0.75f);
	EXPECT_NE(findBound<CPSSpring>(*src)->getIntensityScheme(), nullptr);
	EXPECT_FLOAT_EQ(findBound<CPSGravity>(*src)->getIntensity(), 3.f);

	// Cut anywhere: refused.
	for (size_t cut = 0; cut < bytes.size(); cut += 7)
	{
		EXPECT_THROW(delete readBinary(bytes.substr(0, cut)), EStream) << cut;
	}
	// Flipped bytes: refused or read whole, never a crash.
	for (size_t at = 0; at < bytes.size(); at += 5)
	{
		std::string corrupt = bytes;
		corrupt[at] = char(corrupt[at] ^ 0x5a);
		try
		{
			delete readBinary(corrupt);
		}
		catch (const Exception&)
		{
		}
	}
}

// The force record of a brownian force, to write older layouts.
class CBrownianAccess : public CPSBrownianForce
{
public:
	using CPSForce::serialForceRecord;
};

// A vortex whose tables can be put out of step.
class CVortexAccess : public CPSCylindricVortex
{
public:
	using CPSCylindricVortex::_Radius;
};

TEST_F(PSForcesTest, OlderAndInconsistentRecords)
{
	// An unbound gravity's record: its version, the helper's, the force record, the intensity
	// (version, constant flag, K: the last 6 bytes).
	CPSGravity gravity(2.f);
	const std::vector<uint8> g = record(gravity);
	const std::vector<uint8> forceRecord(g.begin() + 2, g.end() - 6);
	const std::vector<uint8> intensity(g.end() - 6, g.end());
	auto append = [](std::vector<uint8>& dst, const std::vector<uint8>& src)
	{ dst.insert(dst.end(), src.begin(), src.end()); };
	// Version 1: a byte, the force record, a byte, the intensity; the factor stays 1.
	std::vector<uint8> v1 = {1, 0};
	append(v1, forceRecord);
	v1.push_back(0);
	append(v1, intensity);
	// Version 2: the same, then the helper block and the factor.
	std::vector<uint8> v2 = v1;
	v2[0] = 2;
	v2.push_back(1);
	append(v2, forceRecord);
	append(v2, intensity);
	const float factor = 0.5f;
	const uint8* fb = reinterpret_cast<const uint8*>(&factor);
	v2.insert(v2.end(), fb, fb + 4);
	for (const auto* blob : {&v1, &v2})
	{
		CMemStream in(true);
		in.fillFrom(blob->data(), uint32(blob->size()));
		CPSBrownianForce brown(9.f);
		brown.serial(in);
		EXPECT_FLOAT_EQ(brown.getIntensity(), 2.f);
		EXPECT_FLOAT_EQ(brown.getParametricFactor(), blob == &v1 ? 1.f : 0.5f);
	}
	for (size_t cut = 0; cut < v2.size(); ++cut)
	{
		CMemStream in(true);
		in.fillFrom(v2.data(), uint32(cut));
		CPSBrownianForce brown;
		EXPECT_THROW(brown.serial(in), EStream) << cut;
	}
	// A directional force of version 1 holds its direction after the helper block.
	std::vector<uint8> d1 = {1, 1};
	append(d1, forceRecord);
	append(d1, intensity);
	const float dir[3] = {1, 2, 3};
	const uint8* db = reinterpret_cast<const uint8*>(dir);
	d1.insert(d1.end(), db, db + 12);
	CMemStream din(true);
	din.fillFrom(d1.data(), uint32(d1.size()));
	CPSDirectionnalForce wind;
	wind.serial(din);
	EXPECT_EQ(wind.getDirection(), CVector(1, 2, 3));
	EXPECT_EQ(wind.getGlobalVectorValueName(), "");

	// A version 2 brownian record reads both blocks and registers once with its target.
	{
		CAssertCounter unboundAttach;
		auto* target = new CPSLocated;
		CBrownianAccess writer;
		writer.attachTarget(target);
		// The target's record would hold its observer, the writer, as an object of its own.
		target->unregisterDtorObserver(&writer);
		CMemStream s;
		// The target comes first: a force read alone links back to it.
		IStreamable* written = target;
		s.serialIStreamable(written);
		uint8 ver = 2, ignored = 0, helperVer = 1;
		float fct = 0.5f;
		s.serial(ver, ignored);
		writer.serialForceRecord(s);
		s.serial(ignored);
		writer.serialForceIntensity(s);
		s.serial(helperVer);
		writer.serialForceRecord(s);
		writer.serialForceIntensity(s);
		s.serial(fct);
		target->registerDtorObserver(&writer);
		CMemStream in(true);
		in.fillFrom(s.buffer(), s.length());
		IStreamable* first = nullptr;
		in.serialIStreamable(first);
		auto reader = std::make_unique<CPSBrownianForce>();
		CAssertCounter readAsserts;
		reader->serial(in);
		// A second registration would be reported by the target.
		EXPECT_EQ(readAsserts.count(), 0u);
		ASSERT_EQ(reader->getNbTargets(), 1u);
		CPSLocated* read = reader->getTarget(0);
		EXPECT_EQ(read, first);
		EXPECT_EQ(read->getNbIntegrableForces(), 1u);
		EXPECT_FLOAT_EQ(reader->getParametricFactor(), 0.5f);
		// Each located gives its force's registration back as it goes.
		read->registerDtorObserver(reader.get());
		delete read;
		EXPECT_EQ(reader->getNbTargets(), 0u);
		delete target;
		EXPECT_EQ(writer.getNbTargets(), 0u);
	}

	// Vortex tables out of step with each other are refused.
	CVortexAccess vortex;
	vortex.resize(4);
	vortex.newElement(CPSEmitterState());
	vortex._Radius.insert(2.f);
	const std::vector<uint8> bad = record(vortex);
	CMemStream vin(true);
	vin.fillFrom(bad.data(), uint32(bad.size()));
	CPSCylindricVortex readBack;
	EXPECT_THROW(readBack.serial(vin), EInvalidDataStream);
}

} // namespace
} // namespace VX3DTEST
