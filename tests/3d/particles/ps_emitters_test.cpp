// The concrete emitters: where each one places a particle and how fast it sends it, their
// per-instance tables, the editor's mover interface, names and strengths.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "ps_doubles.h"
#include "vyx/3d/ps_emitters.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// Drives the concrete emitters by calling emit directly, so position and speed come back through
// output arguments and no system step is run. The fixture attaches an owner holding one particle
// and an empty target to a single particle system, and bound ties an emitter to both. Emitters
// with random output are sampled Draws times, then judged by bounds and by the spread of
// directions reached. Other tests check what surrounds emit: tables that follow the owner's
// particles, matrices that write the owner's position, default names, emission on death and
// refused capacities.
class PSEmittersTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		sysMat.identity();
		ps.setSysMat(&sysMat);
		owner = new CPSLocated;
		ps.attach(owner);
		owner->resize(8);
		owner->newElement(CVector(1, 2, 3));
		target = new CPSLocated;
		ps.attach(target);
		// The target has capacity but no particles, so a test can read its size as the number
		// emitted.
		target->resize(8);
	}
	// Binds em to the owner, emitting into the target.
	template <class T> T* bound(T* em)
	{
		// EXPECT rather than ASSERT: gtest's fatal assertions need a function returning void, and
		// this one returns em.
		EXPECT_TRUE(owner->bind(em));
		em->setEmittedType(target);
		return em;
	}
	// The octant of v (3 sign bits), or -1 when v touches an axis plane.
	static int octant(const CVector& v)
	{
		if (v.x == 0.f || v.y == 0.f || v.z == 0.f)
			return -1;
		// Bit 0 is x, bit 1 is y, bit 2 is z: (1, -2, 3) gives 1 | 0 | 4 = 5.
		return (v.x > 0 ? 1 : 0) | (v.y > 0 ? 2 : 0) | (v.z > 0 ? 4 : 0);
	}

	CParticleSystem ps;
	CMatrix sysMat;
	CPSLocated* owner = nullptr;
	CPSLocated* target = nullptr;
};

// With evenly spread directions, the chance of missing one of 8 octants is below 8 × (7/8)^400,
// under 1e-21, so the coverage checks do not fail by bad luck.
const uint32 Draws = 400;

TEST_F(PSEmittersTest, DirectionalFiresAlongItsUnnormalisedDirection)
{
	auto* em = bound(new CPSEmitterDirectionnal);
	EXPECT_EQ(em->getDirection(), CVector(0, 0, 1));
	// Length 2 times strength 3 gives 6; a normalised direction would give 3.
	em->setDirection(CVector(0, 2, 0));
	em->setEmissionStrength(3.f);
	CVector pos, speed;
	em->emit(CVector(1, 2, 3), 0, pos, speed);
	EXPECT_EQ(pos, CVector(1, 2, 3));
	EXPECT_EQ(speed, CVector(0, 6, 0));
}

TEST_F(PSEmittersTest, OmniAndSphereCoverEveryOctant)
{
	auto* omni = bound(new CPSEmitterOmni);
	omni->setEmissionStrength(2.f);
	auto* sphere = bound(new CPSSphericalEmitter);
	sphere->setEmissionStrength(3.f);
	sphere->setScale(0, 2.f);
	std::set<int> omniOctants, sphereOctants;
	for (uint32 k = 0; k < Draws; ++k)
	{
		CVector pos, speed;
		omni->emit(CVector(1, 2, 3), 0, pos, speed);
		EXPECT_EQ(pos, CVector(1, 2, 3));
		// A zero speed is tolerated: it has no length to check, and octant files it under -1.
		if (speed != CVector(0, 0, 0))
		{
			EXPECT_NEAR(speed.norm(), 2.f, 1e-5f);
		}
		omniOctants.insert(octant(speed));

		sphere->emit(CVector(1, 2, 3), 0, pos, speed);
		const CVector out = pos - CVector(1, 2, 3);
		EXPECT_NEAR(out.norm(), 2.f, 1e-5f);
		// Speed points outwards with length 3 at radius 2, hence 3 / 2 = 1.5 times the offset.
		EXPECT_NEAR((speed - 1.5f * out).norm(), 0.f, 1e-5f);
		sphereOctants.insert(octant(speed));
	}
	// Drops the on-axis marker, which would otherwise count as a ninth octant or hide a missing
	// one.
	omniOctants.erase(-1);
	sphereOctants.erase(-1);
	EXPECT_EQ(omniOctants.size(), 8u);
	EXPECT_EQ(sphereOctants.size(), 8u);
}

TEST_F(PSEmittersTest, RadialFiresPerpendicularToItsDirection)
{
	auto* em = bound(new CPSRadialEmitter);
	em->setEmissionStrength(1.5f);
	// All three have unit length, and none is parallel to (0.3, 0.5, 0.7), so the cross product
	// that builds a below is never zero.
	const CVector dirs[] = {CVector(0, 0, 1), CVector(1, 0, 0), CVector(0.6f, 0.8f, 0)};
	for (const CVector& dir : dirs)
	{
		em->setDirection(dir);
		std::set<int> quadrants;
		for (uint32 k = 0; k < Draws; ++k)
		{
			CVector pos, speed;
			em->emit(CVector(0, 0, 0), 0, pos, speed);
			// Float rounding of the random basis: a few units of the last place at 1.5.
			EXPECT_NEAR(speed * dir, 0.f, 1e-4f);
			EXPECT_NEAR(speed.norm(), 1.5f, 1e-4f);
			// The side of two axes spanning the plane.
			const CVector a = (dir ^ CVector(0.3f, 0.5f, 0.7f)).normed(), b = dir ^ a;
			quadrants.insert((speed * a > 0 ? 1 : 0) | (speed * b > 0 ? 2 : 0));
		}
		EXPECT_EQ(quadrants.size(), 4u) << dir.x << " " << dir.y << " " << dir.z;
	}
}

TEST_F(PSEmittersTest, ConicFiresInsideItsCone)
{
	auto* em = bound(new CPSEmitterConic);
	em->setEmissionStrength(2.f);
	em->setDirection(CVector(0, 0, 1));
	// Radius 0 shrinks the cone to its axis, so the random part vanishes and exact comparison
	// works.
	em->setRadius(0.f);
	CVector pos, speed;
	em->emit(CVector(0, 0, 0), 0, pos, speed);
	EXPECT_EQ(speed, CVector(0, 0, 2));
	em->setDirection(CVector(1, 0, 0));
	em->emit(CVector(0, 0, 0), 0, pos, speed);
	EXPECT_EQ(speed, CVector(2, 0, 0));

	// Radius 1: within 45 degrees of the direction.
	em->setRadius(1.f);
	// Guards against an emitter that only fires along the axis, which would pass the cone bound.
	// Below 1.99 out of 2 means more than about 5.7 degrees off.
	bool offAxis = false;
	for (uint32 k = 0; k < Draws; ++k)
	{
		em->emit(CVector(0, 0, 0), 0, pos, speed);
		EXPECT_NEAR(speed.norm(), 2.f, 1e-5f);
		EXPECT_GE(speed.x / 2.f, std::cos(3.14159265f / 4.f) - 1e-5f);
		offAxis = offAxis || speed.x < 1.99f;
	}
	EXPECT_TRUE(offAxis);
}

TEST_F(PSEmittersTest, RectangleFiresFromItsSurfaceInItsOwnFrame)
{
	auto* em = bound(new CPSEmitterRectangle);
	em->setEmissionStrength(4.f);
	ASSERT_EQ(em->getBasis().getSize(), 1u);
	// X ^ Y is (0, 0, 1) here, so the default direction (0, 0, -1) is the same in the rectangle's
	// frame and in the world, giving (0, 0, -4) at strength 4.
	EXPECT_EQ(em->getBasis()[0].X, CVector(0, 1, 0));
	EXPECT_EQ(em->getBasis()[0].Y, CVector(-1, 0, 0));
	EXPECT_EQ(em->getDirection(), CVector(0, 0, -1));
	float maxX = 0.f, maxY = 0.f;
	for (uint32 k = 0; k < Draws; ++k)
	{
		CVector pos, speed;
		em->emit(CVector(1, 2, 3), 0, pos, speed);
		const CVector d = pos - CVector(1, 2, 3);
		EXPECT_LE(std::fabs(d.x), 1.f);
		EXPECT_LE(std::fabs(d.y), 1.f);
		EXPECT_EQ(d.z, 0.f);
		maxX = std::max(maxX, std::fabs(d.x));
		maxY = std::max(maxY, std::fabs(d.y));
		EXPECT_EQ(speed, CVector(0, 0, -4));
	}
	// The upper bounds alone would accept a rectangle that emits only from its centre; these show
	// that the half extent of 1 is nearly reached on both axes.
	EXPECT_GT(maxX, 0.9f);
	EXPECT_GT(maxY, 0.9f);

	// The direction is read in the rectangle's frame (X, Y, X ^ Y).
	em->setDirection(CVector(1, 0, 0));
	CVector pos, speed;
	em->emit(CVector(0, 0, 0), 0, pos, speed);
	// The frame's first axis is X = (0, 1, 0), so (1, 0, 0) at strength 4 becomes (0, 4, 0).
	EXPECT_EQ(speed, CVector(0, 4, 0));
}

TEST_F(PSEmittersTest, RectangleAndSphereAsMovers)
{
	auto* rect = bound(new CPSEmitterRectangle);
	auto* sphere = bound(new CPSSphericalEmitter);
	EXPECT_TRUE(rect->supportsUniformScaling());
	EXPECT_TRUE(rect->supportsNonUniformScaling());
	EXPECT_TRUE(sphere->supportsUniformScaling());
	EXPECT_FALSE(sphere->supportsNonUniformScaling());
	EXPECT_FALSE(rect->onlyStoresNormal());

	rect->setScale(0, CVector(2, 3, 9));
	// A rectangle has no depth: the 9 is dropped and z reads back as 1.
	EXPECT_EQ(rect->getScale(0), CVector(2, 3, 1));
	rect->setScale(0, 5.f);
	EXPECT_EQ(rect->getScale(0), CVector(5, 5, 1));
	sphere->setScale(0, CVector(2, 3, 9));
	// A per-axis scale is ignored by the sphere, which keeps its radius of 1.
	EXPECT_EQ(sphere->getScale(0), CVector(1, 1, 1));
	sphere->setScale(0, 4.f);
	EXPECT_EQ(sphere->getScale(0), CVector(4, 4, 4));

	// The matrix carries the owner's position and the rectangle's axes.
	CMatrix m;
	// The third axis equals I ^ J, which matters because the rectangle keeps only X and Y and
	// getMatrix gives K as their cross product.
	m.setRot(CVector(0, 0, 1), CVector(1, 0, 0), CVector(0, 1, 0), true);
	m.setPos(CVector(7, 8, 9));
	rect->setMatrix(0, m);
	EXPECT_EQ(owner->getPos()[0], CVector(7, 8, 9));
	const CMatrix back = rect->getMatrix(0);
	EXPECT_EQ(back.getI(), CVector(0, 0, 1));
	EXPECT_EQ(back.getJ(), CVector(1, 0, 0));
	EXPECT_EQ(back.getK(), CVector(0, 0, 1) ^ CVector(1, 0, 0));
	EXPECT_EQ(back.getPos(), CVector(7, 8, 9));

	m.setPos(CVector(1, 1, 1));
	sphere->setMatrix(0, m);
	EXPECT_EQ(owner->getPos()[0], CVector(1, 1, 1));
	const CMatrix sm = sphere->getMatrix(0);
	// The rotation in m is not kept: the sphere takes the position only and returns unrotated
	// axes.
	EXPECT_EQ(sm.getI(), CVector(1, 0, 0));
	EXPECT_EQ(sm.getPos(), CVector(1, 1, 1));

	// Index 5 is past the owner's single particle; the counter must exist before the call to catch
	// the report.
	VXTEST::CAssertCounter asserts;
	sphere->getMatrix(5);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PSEmittersTest, TablesFollowTheOwnersParticles)
{
	auto* rect = bound(new CPSEmitterRectangle);
	auto* sphere = bound(new CPSSphericalEmitter);
	owner->newElement(CVector(0, 0, 0));
	owner->newElement(CVector(0, 0, 0));
	rect->setScale(2, CVector(6, 7, 0));
	sphere->setScale(2, 9.f);
	// Deletion moves the last particle into the freed slot, so the values set at index 2 are read
	// at 0. Tables that shifted down instead would show them at index 1.
	owner->deleteElement(0);
	ASSERT_EQ(rect->getWidth().getSize(), 2u);
	EXPECT_EQ(rect->getScale(0), CVector(6, 7, 1));
	EXPECT_EQ(sphere->getScale(0), CVector(9, 9, 9));
	EXPECT_EQ(rect->getBasis().getSize(), 2u);
	EXPECT_EQ(sphere->getRadius().getSize(), 2u);
	// Shrinking the owner from 8 to 4 must reach each table's capacity, not just its size.
	owner->resize(4);
	EXPECT_EQ(rect->getHeight().getMaxSize(), 4u);
	EXPECT_EQ(sphere->getRadius().getMaxSize(), 4u);
	EXPECT_EQ(rect->getPhase().getMaxSize(), 4u);
}

TEST_F(PSEmittersTest, StrengthFromASchemePerInstance)
{
	auto* em = bound(new CPSEmitterDirectionnal);
	owner->newElement(CVector(0, 0, 0));
	em->setEmissionStrengthScheme(new CTableScheme<float>({1.f, 5.f}));
	EXPECT_TRUE(em->useEmissionStrengthScheme());
	CVector pos, speed;
	// Instance 1 picks the scheme's second value, 5; index 0 would give 1.
	em->emit(CVector(0, 0, 0), 1, pos, speed);
	EXPECT_EQ(speed, CVector(0, 0, 5));
	// Setting a constant replaces the scheme, so the same instance now fires at 2.
	em->setEmissionStrength(2.f);
	EXPECT_FALSE(em->useEmissionStrengthScheme());
	em->emit(CVector(0, 0, 0), 1, pos, speed);
	EXPECT_EQ(speed, CVector(0, 0, 2));
}

TEST_F(PSEmittersTest, NamesAndClasses)
{
	struct CCase
	{
		std::function<CPSEmitter*()> Make;
		const char* ClassName;
		const char* DefaultName;
	};
	const CCase cases[] = {
	    {[] { return new CPSEmitterOmni; }, "CPSEmitterOmni", "EmitterOmni"},
	    {[] { return new CPSEmitterDirectionnal; }, "CPSEmitterDirectionnal", "DirectionnalEmitter"},
	    {[] { return new CPSRadialEmitter; }, "CPSRadialEmitter", "RadialEmitter"},
	    {[] { return new CPSEmitterConic; }, "CPSEmitterConic", "EmitterConic"},
	    {[] { return new CPSEmitterRectangle; }, "CPSEmitterRectangle", "EmitterRectangle"},
	    {[] { return new CPSSphericalEmitter; }, "CPSSphericalEmitter", "spherical emitter"},
	};
	for (const CCase& c : cases)
	{
		// LoadNames is static and the previous case leaves it true, so it is set again before each
		// construction.
		CParticleSystem::LoadNames = false;
		std::unique_ptr<CPSEmitter> plain(c.Make());
		EXPECT_EQ(plain->getClassName(), c.ClassName);
		EXPECT_EQ(plain->getName(), "");
		CParticleSystem::LoadNames = true;
		std::unique_ptr<CPSEmitter> named(c.Make());
		EXPECT_EQ(named->getName(), c.DefaultName);
		EXPECT_EQ(named->getEmissionType(), CPSEmitter::regular);
	}
}

TEST_F(PSEmittersTest, EmittingOnDeathThroughAConcreteEmitter)
{
	auto* em = bound(new CPSSphericalEmitter);
	em->setEmissionType(CPSEmitter::onDeath);
	em->setGenNb(3);
	em->setScale(0, 0.5f);
	// The deletion itself triggers the emission. The radius of 0.5 must still be readable at that
	// moment, so the emitter's table entry may only go afterwards.
	owner->deleteElement(0);
	ASSERT_EQ(target->getSize(), 3u);
	for (const CVector& p : target->getPos())
		EXPECT_NEAR((p - CVector(1, 2, 3)).norm(), 0.5f, 1e-5f);
	EXPECT_EQ(em->getRadius().getSize(), 0u);
}

} // namespace

// A capacity past the 16-bit indexes is refused with the assertion text each emitter's resize
// names its capacity by.
TEST_F(PSEmittersTest, ACapacityPastTheIndexesIsNamedAsEachResizeNamesIt)
{
	struct CCase
	{
		const char* Name;
		CPSEmitter* Emitter;
		const char* Assertion;
	} cases[] = {
	    {"omni", new CPSEmitterOmni, "capacity < (1 << 16)"},
	    {"directional", new CPSEmitterDirectionnal, "capacity < (1 << 16)"},
	    {"radial", new CPSRadialEmitter, "capacity < (1 << 16)"},
	    {"conic", new CPSEmitterConic, "capacity < (1 << 16)"},
	    {"rectangle", new CPSEmitterRectangle, "size < (1 << 16)"},
	    {"sphere", new CPSSphericalEmitter, "size < (1 << 16)"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		bound(c.Emitter);
		// Created after binding and afresh for each case, so the count covers this emitter's
		// resize calls alone.
		VXTEST::CAssertCounter asserts;
		// 1 << 16 is 65536, the first capacity refused; 65535 still satisfies the condition.
		c.Emitter->resize(1 << 16);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), c.Assertion);
		// An accepted capacity adds no report, so the count stays at 1 after the refusal.
		c.Emitter->resize(16);
		EXPECT_EQ(asserts.count(), 1u);
	}
}
