// Collision zones: the crossing tests of the five shapes, the nearest hit of several zones, the
// editor's mover operations, the per-instance tables and the zone records.
#include <gtest/gtest.h>

#include "ps_doubles.h"
#include "ps_record_fixtures.h"
#include "vyx/3d/ps_zone.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// Moves a particle from one point to another past a collision zone and checks what the zone writes
// into the collision table that CPSLocated keeps as static state. SetUp attaches a target for up
// to eight particles, makeZone binds a zone to an owner and points it at that target, hit runs one
// crossing, and check compares the record with a table of cases. The table is shared, so it is
// reset before each computation, and a record that hit returns must be read before the next call.
// The later tests cover the references a target holds, the per-instance tables, and zone records
// written and read back.
class PSZoneTest : public CPSRecordFixture
{
protected:
	void SetUp() override
	{
		CPSRecordFixture::SetUp();
		sysMat.identity();
		ps.setSysMat(&sysMat);
		target = makeLocated(8);
	}
	CPSLocated* makeLocated(uint32 maxSize)
	{
		auto* loc = new CPSLocated;
		// EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function
		// that returns void.
		EXPECT_TRUE(ps.attach(loc));
		loc->resize(maxSize);
		return loc;
	}
	// A zone with one instance at pos, targeting the target.
	template <class Z> Z* makeZone(const CVector& pos = CVector(0, 0, 0), CPSLocated* owner = nullptr)
	{
		// Without a given owner the zone gets a located of its own, so several zones in one test
		// have independent positions.
		if (!owner)
			owner = makeLocated(4);
		auto* zone = new Z;
		// The zone is bound while its owner is still empty. The newElement call that follows then
		// adds a row to the zone's tables together with the owner's particle.
		owner->bind(zone);
		owner->newElement(pos);
		zone->attachTarget(target);
		// With 0.5 a speed of 1 comes back as 0.5 from the plane, disc, rectangle and sphere. The
		// cylinder cases expect the full speed back all the same.
		zone->setBounceFactor(0.5f);
		return zone;
	}
	// The collision the zone records for one particle moving p0 -> p1 at speed v; null when none.
	const CPSCollisionRecord* hit(CPSZone& zone, const CVector& p0, const CVector& p1, const CVector& v)
	{
		// Emptying the target first gives the new particle index 0, the index that the record is
		// read from below.
		while (target->getSize())
			target->deleteElement(0);
		target->newElement(p0, v);
		// A record keeps the nearest hit so far, so a hit left by the previous case could hide the
		// new one. The argument is the number of particles the table has to cover.
		CPSLocated::resetCollisions(1);
		// The positions are passed as arrays starting at particle 0, one start and one end for
		// each particle. The speed is not passed; it was stored in the target by newElement.
		zone.computeCollisions(*target, 0, &p0, &p1);
		const CPSCollisionRecord& rec = CPSLocated::collisions()[0];
		// -1 marks a particle that met nothing. Zero could not serve, since a particle starting on
		// a surface is a real hit at distance 0.
		return rec.Dist == -1.f ? nullptr : &rec;
	}

	// One move with the result expected from it. NewPos is the contact point pushed 0.01 off the
	// surface, so that the next move starts clear of it.
	struct CCase
	{
		const char* Name;
		CVector P0, P1, Speed;
		bool Hit;
		// A length along the move, not a fraction of it: going from z = 3 to z = 0 and meeting a
		// surface at z = 1 gives 2.
		float Dist;
		CVector NewPos, NewSpeed;
	};
	// The zeros only fill the structure, as check stops comparing once a miss is confirmed.
	static CCase miss(const char* name, const CVector& p0, const CVector& p1, const CVector& v)
	{
		return {name, p0, p1, v, false, 0.f, CVector(0, 0, 0), CVector(0, 0, 0)};
	}
	void check(CPSZone& zone, const std::vector<CCase>& cases)
	{
		for (const CCase& c : cases)
		{
			SCOPED_TRACE(c.Name);
			const CPSCollisionRecord* rec = hit(zone, c.P0, c.P1, c.Speed);
			// A failure here leaves check and skips the remaining cases of this table, but the
			// calling test carries on. It also guards the reads of rec below.
			ASSERT_EQ(rec != nullptr, c.Hit);
			if (!rec)
				continue;
			EXPECT_NEAR(rec->Dist, c.Dist, 1e-5f);
			EXPECT_NEAR((rec->NewPos - c.NewPos).norm(), 0.f, 1e-5f)
			    << rec->NewPos.x << " " << rec->NewPos.y << " " << rec->NewPos.z;
			EXPECT_NEAR((rec->NewSpeed - c.NewSpeed).norm(), 0.f, 1e-5f);
			EXPECT_EQ(rec->CollisionZone, &zone);
		}
	}

	CParticleSystem ps;
	CMatrix sysMat;
	CPSLocated* target = nullptr;
};

TEST_F(PSZoneTest, PlaneCatchesFrontToBackMovesOnly)
{
	auto* plane = makeZone<CPSZonePlane>();
	const CVector down(0, 0, -1);
	// The plane is z = 0 facing up. Going from z = 1 to z = -1 meets it after 1, leaves the
	// particle at z = 0.01, and turns the speed from -1 to 0.5. The sliding particle never
	// crosses, yet it counts as a hit at distance 0 because it starts only 0.001 above the plane;
	// it is lifted to 0.011 and its sideways speed is halved too.
	check(*plane, {
	                  {"through", CVector(0, 0, 1), CVector(0, 0, -1), down, true, 1.f, CVector(0, 0, 0.01f),
	                   CVector(0, 0, 0.5f)},
	                  {"starting on it", CVector(0, 0, 0), CVector(0, 0, -1), down, true, 0.f, CVector(0, 0, 0.01f),
	                   CVector(0, 0, 0.5f)},
	                  {"sliding", CVector(0, 0, 0.001f), CVector(1, 0, 0.001f), CVector(1, 0, 0), true, 0.f,
	                   CVector(0, 0, 0.011f), CVector(0.5f, 0, 0)},
	                  miss("back to front", CVector(0, 0, -1), CVector(0, 0, 1), CVector(0, 0, 1)),
	                  miss("above", CVector(0, 0, 2), CVector(0, 0, 1), down),
	              });
	// A tilted normal of any length is normalised; the plane goes through the instance.
	plane->setNormal(0, CVector(0, 0, 3));
	// A matrix without rotation, placed at z = 1, lifts the instance by 1. The move from z = 2 to
	// z = 0 then meets the plane after 1 and ends at 1.01.
	plane->setMatrix(0,
	                 []
	                 {
		                 CMatrix m;
		                 m.setPos(CVector(0, 0, 1));
		                 return m;
	                 }());
	check(*plane,
	      {{"moved", CVector(0, 0, 2), CVector(0, 0, 0), down, true, 1.f, CVector(0, 0, 1.01f), CVector(0, 0, 0.5f)}});
}

TEST_F(PSZoneTest, DiscAndRectangleBoundTheirPlanes)
{
	auto* disc = makeZone<CPSZoneDisc>();
	const CVector down(0, 0, -1);
	// The default radius is 1, so x = 0.5 is caught while x = 1 already counts as outside.
	check(*disc, {
	                 {"inside", CVector(0.5f, 0, 1), CVector(0.5f, 0, -1), down, true, 1.f, CVector(0.5f, 0, 0.01f),
	                  CVector(0, 0, 0.5f)},
	                 // The pushed point is at or past the radius.
	                 miss("on the rim", CVector(1, 0, 1), CVector(1, 0, -1), down),
	                 miss("outside", CVector(2, 0, 1), CVector(2, 0, -1), down),
	             });
	// The default basis: X = (0, 1, 0), Y = (-1, 0, 0); half-extents 1 along X, 2 along Y.
	auto* rect = makeZone<CPSZoneRectangle>(CVector(10, 0, 0));
	// X lies along world y and Y along world -x, so around (10, 0, 0) the rectangle spans x from 8
	// to 12 and y from -1 to 1. The point (11.9, 0.9) is just inside, whereas the edges themselves
	// miss.
	rect->setScale(0, CVector(1, 2, 1));
	check(*rect, {
	                 {"inside", CVector(11.9f, 0.9f, 1), CVector(11.9f, 0.9f, -1), down, true, 1.f,
	                  CVector(11.9f, 0.9f, 0.01f), CVector(0, 0, 0.5f)},
	                 miss("on the width", CVector(10, 1, 1), CVector(10, 1, -1), down),
	                 miss("on the height", CVector(12, 0, 1), CVector(12, 0, -1), down),
	                 miss("back to front", CVector(10, 0, -1), CVector(10, 0, 1), CVector(0, 0, 1)),
	             });
}

TEST_F(PSZoneTest, SphereCatchesEntriesFromOutside)
{
	auto* sphere = makeZone<CPSZoneSphere>();
	const CVector down(0, 0, -1);
	// The hits start outside the unit sphere and end inside it or exactly on it. From z = 3 the
	// surface at z = 1 is 2 away. Moves that start inside are ignored, whether they stay inside or
	// leave.
	check(*sphere, {
	                   {"through", CVector(0, 0, 3), CVector(0, 0, 0), down, true, 2.f, CVector(0, 0, 1.01f),
	                    CVector(0, 0, 0.5f)},
	                   {"ending on the surface", CVector(0, 0, 2), CVector(0, 0, 1), down, true, 1.f,
	                    CVector(0, 0, 1.01f), CVector(0, 0, 0.5f)},
	                   miss("inside at the start", CVector(0, 0, 0.5f), CVector(0, 0, 0.9f), down),
	                   miss("leaving", CVector(0, 0, 0.5f), CVector(0, 0, 3), CVector(0, 0, 1)),
	                   miss("passing beside", CVector(2, 0, 3), CVector(2, 0, -3), down),
	               });
	sphere->setScale(0, 2.f);
	// The table holds the radius with its square, so both numbers have to change together when the
	// scale does.
	EXPECT_EQ(sphere->getRadius()[0], (CRadiusPair{2.f, 4.f}));
	EXPECT_EQ(sphere->getScale(0), CVector(2, 2, 2));
	check(*sphere,
	      {{"scaled", CVector(0, 0, 3), CVector(0, 0, 0), down, true, 1.f, CVector(0, 0, 2.01f), CVector(0, 0, 0.5f)}});
}

TEST_F(PSZoneTest, CylinderCapsSideAndFullReflection)
{
	// Upright: the default basis's X ^ Y is the vertical.
	auto* cyl = makeZone<CPSZoneCylinder>();
	// The top cap is at z = 1 and the side at distance 1 from the axis. In both hits the speed is
	// reversed without loss, from -1 to 1, although the zone's bounce factor is 0.5.
	check(*cyl, {
	                {"onto the top cap", CVector(0.2f, 0, 2), CVector(0.2f, 0, 0.5f), CVector(0, 0, -1), true, 1.f,
	                 CVector(0.2f, 0, 1.01f), CVector(0, 0, 1)},
	                {"through the side", CVector(2, 0, 0), CVector(0.5f, 0, 0), CVector(-1, 0, 0), true, 1.f,
	                 CVector(1.01f, 0, 0), CVector(1, 0, 0)},
	                miss("inside at the start", CVector(0, 0, 0), CVector(0.5f, 0, 0), CVector(1, 0, 0)),
	                miss("passing above", CVector(0, 0, 3), CVector(2, 0, 3), CVector(1, 0, 0)),
	            });
	// Elliptic section: semi-axis 2 along the basis's X, here (0, 1, 0).
	cyl->setScale(0, CVector(2, 1, 1));
	EXPECT_EQ(cyl->getScale(0), CVector(2, 1, 1));
	// From y = 3 the long side at y = 2 is 1 away, and y = 1.5, outside the unit section used
	// before, now lies inside. Along x the semi-axis is still 1, so the start at x = 3 travels 2.
	check(*cyl, {{"elliptic side", CVector(0, 3, 0), CVector(0, 1, 0), CVector(0, -1, 0), true, 1.f,
	              CVector(0, 2.01f, 0), CVector(0, 1, 0)},
	             miss("inside the long axis", CVector(0, 1.5f, 0), CVector(0, 1, 0), CVector(0, -1, 0)),
	             {"short axis", CVector(3, 0, 0), CVector(0.5f, 0, 0), CVector(-1, 0, 0), true, 2.f,
	              CVector(1.01f, 0, 0), CVector(1, 0, 0)}});
}

TEST_F(PSZoneTest, ZonesConvertTheirInstancesIntoTheTargetBasis)
{
	// The zone lives in world space, the target in the system's space moved by (0, 0, 5).
	sysMat.setPos(CVector(0, 0, 5));
	// The matrix was changed after SetUp handed it over, so it is given to the system again before
	// any zone uses it.
	ps.setSysMat(&sysMat);
	CPSLocated* worldOwner = makeLocated(2);
	worldOwner->setMatrixMode(PSWorldMatrix);
	auto* plane = makeZone<CPSZonePlane>(CVector(0, 0, 5), worldOwner);
	// World z = 5 is z = 0 in the target's space, so the results equal those of a plane at the
	// origin. Compared without conversion, a plane at z = 5 would be missed by a move between 1
	// and -1.
	check(*plane, {{"through", CVector(0, 0, 1), CVector(0, 0, -1), CVector(0, 0, -1), true, 1.f, CVector(0, 0, 0.01f),
	                CVector(0, 0, 0.5f)}});
}

TEST_F(PSZoneTest, NearestZoneWinsAndDestroyOnlyWhenNearest)
{
	// A destroying plane at z = 0 and a bouncing plane at z = 1 above it.
	auto* destroyer = makeZone<CPSZonePlane>();
	destroyer->setCollisionBehaviour(CPSZone::destroy);
	auto* bouncer = makeZone<CPSZonePlane>(CVector(0, 0, 1));
	target->newElement(CVector(0, 0, 2), CVector(0, 0, -3));
	target->newElement(CVector(5, 0, 0.5f), CVector(0, 0, -3));
	// The time step is 1, so a speed of -3 would carry particle 0 from z = 2 to z = -1, through
	// both planes, and particle 1 from z = 0.5 to z = -2.5, through the lower one alone.
	enterSimLoop(ps, 1.f);
	CPSLocated::resetCollisions(target->getSize());
	// The steps are run by hand after the reset: the motion is worked out first, and
	// updateCollisions then applies what the zones recorded.
	target->computeMotion();
	target->updateCollisions();
	// Particle 0 met the bouncer first; particle 1 started below it and only met the destroyer.
	EXPECT_EQ(CPSLocated::collisions()[0].CollisionZone, bouncer);
	EXPECT_NEAR(target->getPos()[0].z, 1.01f, 1e-5f);
	// The speed of -3 is reversed and halved.
	EXPECT_NEAR(target->getSpeed()[0].z, 1.5f, 1e-5f);
	EXPECT_EQ(CPSLocated::collisions()[1].CollisionZone, destroyer);
	// Particle 0 is not listed, although its unhindered path also crosses the destroying plane.
	// Particle 1 is only queued: the target still holds two particles further down.
	EXPECT_EQ(CParticleSystem::particleToRemove(), (std::vector<uint32>{1}));

	// On a tie the first zone found stays.
	auto* twin = makeZone<CPSZonePlane>(CVector(0, 0, 1));
	(void)twin;
	CPSLocated::resetCollisions(target->getSize());
	const CVector p0[2] = {CVector(0, 0, 2), CVector(5, 0, 2)}, p1[2] = {CVector(0, 0, -1), CVector(5, 0, -1)};
	ASSERT_EQ(target->getSize(), 2u);
	// Both planes lie at z = 1, so each finds the same distance of 1. The later one must be
	// strictly nearer to replace the record.
	for (CPSZone* z : {static_cast<CPSZone*>(bouncer), static_cast<CPSZone*>(twin)})
		z->computeCollisions(*target, 0, p0, p1);
	EXPECT_EQ(CPSLocated::collisions()[0].CollisionZone, bouncer);
}

TEST_F(PSZoneTest, TargetsTakeCollisionAndNonIntegrableReferences)
{
	// Turned on first to show that attaching a zone switches it off again: the zone takes a
	// non-integrable reference on the target.
	target->enableParametricMotion(true);
	ASSERT_TRUE(target->isParametricMotionEnabled());
	auto* zone = makeZone<CPSZoneSphere>();
	EXPECT_FALSE(target->isParametricMotionEnabled());
	EXPECT_EQ(target->getCollisionInfoNbRef(), 1u);
	EXPECT_EQ(target->getNonIntegrableForceNbRefs(), 1u);
	// Attaching twice takes nothing more.
	VXTEST::CAssertCounter asserts;
	// The repeated call raises one assertion and leaves the count at 1, so a single release is
	// enough to free the target.
	zone->attachTarget(target);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(target->getCollisionInfoNbRef(), 1u);
	// Gives back both references, and with the last collision reference the target's collision
	// data goes as well.
	zone->releaseRefTo(target);
	EXPECT_EQ(target->getCollisionInfoNbRef(), 0u);
	EXPECT_EQ(target->getNonIntegrableForceNbRefs(), 0u);
	EXPECT_FALSE(target->hasCollisionInfos());
}

TEST_F(PSZoneTest, MoversAndInstanceTables)
{
	auto* plane = makeZone<CPSZonePlane>();
	// A plane has no extent, so the scale is ignored and reads back as ones.
	plane->setScale(0, 2.f);
	EXPECT_EQ(plane->getScale(0), CVector(1, 1, 1));
	EXPECT_FALSE(plane->supportsUniformScaling());
	auto* rect = makeZone<CPSZoneRectangle>();
	rect->setScale(0, 2.f);
	// A rectangle scales along its two sides only; the third component stays 1.
	EXPECT_EQ(rect->getScale(0), CVector(2, 2, 1));

	// A rectangle's matrix: basis (X, Y, X ^ Y) at the position.
	CMatrix m;
	m.setRot(CVector(0, 1, 0), CVector(-1, 0, 0), CVector(0, 0, 1));
	m.setPos(CVector(1, 2, 3));
	rect->setMatrix(0, m);
	const CMatrix back = rect->getMatrix(0);
	EXPECT_EQ(back.getI(), CVector(0, 1, 0));
	EXPECT_EQ(back.getJ(), CVector(-1, 0, 0));
	EXPECT_EQ(back.getK(), CVector(0, 0, 1));
	EXPECT_EQ(back.getPos(), CVector(1, 2, 3));
	// Out of range: reported, nothing changes.
	VXTEST::CAssertCounter asserts;
	rect->setMatrix(5, CMatrix());
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(rect->getMatrix(0).getPos(), CVector(1, 2, 3));

	// Deleting disc instance 0 of 3 moves instance 2 into its place.
	CPSLocated* owner = makeLocated(4);
	auto* disc = makeZone<CPSZoneDisc>(CVector(0, 0, 0), owner);
	owner->newElement(CVector(1, 0, 0));
	owner->newElement(CVector(2, 0, 0));
	// Instance 2 gets a normal and a radius of its own, so it can be recognised after the move.
	// The deletion goes through the owner, which keeps the zone's tables in step with its
	// positions.
	disc->setNormal(2, CVector(1, 0, 0));
	disc->setScale(2, 3.f);
	owner->deleteElement(0);
	ASSERT_EQ(disc->getNormals().getSize(), 2u);
	EXPECT_EQ(disc->getNormal(0), CVector(1, 0, 0));
	EXPECT_EQ(disc->getRadius()[0], (CRadiusPair{3.f, 9.f}));
	EXPECT_EQ(owner->getPos()[0], CVector(2, 0, 0));
	EXPECT_EQ(disc->getMatrix(0).getK(), CVector(1, 0, 0));
}

TEST_F(PSZoneTest, DefaultNamesUnderLoadNames)
{
	CParticleSystem::LoadNames = true;
	EXPECT_EQ(CPSZonePlane().getName(), "");
	EXPECT_EQ(CPSZoneSphere().getName(), "ZoneSphere");
	EXPECT_EQ(CPSZoneDisc().getName(), "ZoneDisc");
	EXPECT_EQ(CPSZoneCylinder().getName(), "ZoneCylinder");
	EXPECT_EQ(CPSZoneRectangle().getName(), "CPSZoneRectangle");
	// The flag is static and would change the names of zones made by later tests. The checks above
	// do not stop the test, so this line is reached even when one of them fails.
	CParticleSystem::LoadNames = false;
	EXPECT_EQ(CPSZoneSphere().getName(), "");
}

// A system whose located Z holds one zone of each shape, all targeting T; one zone also
// targets Z itself.
CParticleSystem* makeZoneSystem()
{
	// The caller takes ownership of the returned system.
	auto* ps = new CParticleSystem;
	auto* t = new CPSLocated;
	auto* z = new CPSLocated;
	// The order of attaching fixes the process indices: T is 0 and Z is 1, which the tests below
	// rely on.
	ps->attach(t);
	ps->attach(z);
	t->resize(4);
	z->resize(4);
	// The casts further down depend on this order, from the plane at 0 to the rectangle at 4.
	CPSZone* zones[] = {new CPSZonePlane, new CPSZoneSphere, new CPSZoneDisc, new CPSZoneCylinder,
	                    new CPSZoneRectangle};
	for (CPSZone* zone : zones)
	{
		z->bind(zone);
		zone->attachTarget(t);
	}
	zones[1]->attachTarget(z);
	z->newElement(CVector(1, 2, 3));
	z->newElement(CVector(4, 5, 6));
	t->newElement(CVector(0, 0, 1));
	// Each zone gets at least one value changed from its default, in one instance or the other, so
	// a field lost in the records shows up. The rectangle's bounce factor is left alone and must
	// read back as 1.
	zones[0]->setCollisionBehaviour(CPSZone::destroy);
	zones[0]->setBounceFactor(0.25f);
	static_cast<CPSZonePlane*>(zones[0])->setNormal(1, CVector(1, 0, 0));
	static_cast<CPSZoneSphere*>(zones[1])->setScale(1, 3.f);
	static_cast<CPSZoneDisc*>(zones[2])->setNormal(0, CVector(0, 1, 0));
	static_cast<CPSZoneCylinder*>(zones[3])->setScale(1, CVector(1, 2, 3));
	static_cast<CPSZoneRectangle*>(zones[4])->setScale(0, CVector(5, 6, 1));
	return ps;
}

TEST_F(PSZoneTest, ZoneRecordsRoundTrip)
{
	std::unique_ptr<CParticleSystem> original(makeZoneSystem());
	const std::string bytes = writeBinary(original.get());
	// Form 0 goes through the binary records, form 1 through XML; both must give the same system.
	for (int form = 0; form < 2; ++form)
	{
		SCOPED_TRACE(form);
		std::unique_ptr<CParticleSystem> back(form == 0 ? readBinary(bytes) : readXml(writeXml(original.get())));
		auto* t = static_cast<CPSLocated*>(back->getProcess(0));
		auto* z = static_cast<CPSLocated*>(back->getProcess(1));
		// One collision and one non-integrable reference per zone targeting each located.
		EXPECT_EQ(t->getCollisionInfoNbRef(), 5u);
		EXPECT_EQ(t->getNonIntegrableForceNbRefs(), 5u);
		EXPECT_EQ(z->getCollisionInfoNbRef(), 1u);
		EXPECT_EQ(z->getNonIntegrableForceNbRefs(), 1u);
		// The table of next positions must exist again after reading, with one entry for T's
		// single particle.
		ASSERT_TRUE(t->getCollisionNextPos());
		EXPECT_EQ(t->getCollisionNextPos()->getSize(), 1u);
		auto* plane = findBound<CPSZonePlane>(*z);
		ASSERT_TRUE(plane);
		EXPECT_EQ(plane->getCollisionBehaviour(), CPSZone::destroy);
		EXPECT_EQ(plane->getBounceFactor(), 0.25f);
		EXPECT_EQ(plane->getNormal(1), CVector(1, 0, 0));
		EXPECT_EQ(findBound<CPSZoneSphere>(*z)->getRadius()[1], (CRadiusPair{3.f, 9.f}));
		EXPECT_EQ(findBound<CPSZoneSphere>(*z)->getNbTargets(), 2u);
		EXPECT_EQ(findBound<CPSZoneDisc>(*z)->getNormal(0), CVector(0, 1, 0));
		EXPECT_EQ(findBound<CPSZoneCylinder>(*z)->getScale(1), CVector(1, 2, 3));
		EXPECT_EQ(findBound<CPSZoneRectangle>(*z)->getScale(0), CVector(5, 6, 1));
		EXPECT_EQ(findBound<CPSZoneRectangle>(*z)->getBounceFactor(), 1.f);
		// Only the length is compared: a system read from either form must write as many bytes as
		// the original.
		EXPECT_EQ(writeBinary(back.get()).size(), bytes.size());
	}
}

TEST_F(PSZoneTest, DamagedZoneRecordsAreRefused)
{
	std::unique_ptr<CParticleSystem> original(makeZoneSystem());
	const std::string bytes = writeBinary(original.get());
	expectDamagedSystemsHandled(bytes, 3);

	// A zone table that does not follow its owner's particles.
	std::unique_ptr<CParticleSystem> ps(makeZoneSystem());
	// Adding a row straight to the zone gives the sphere three rows while its owner has two
	// particles.
	findBound<CPSZoneSphere>(*static_cast<CPSLocated*>(ps->getProcess(1)))->newElement(CPSEmitterState());
	// The delete frees the system should the read succeed against expectation.
	EXPECT_THROW(delete readBinary(writeBinary(ps.get())), VXMISC::EInvalidDataStream);
}

} // namespace
