// Particle records: the first byte chooses a per-particle table of one element type or a whole
// particle system (its locateds, emitters, lights, sounds, forces, zones and trail renderers); the
// rest is the record.
// What reads is written back and read again.
#include "fuzz_target.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_attrib.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_isotropic_force.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/misc/sheet_id.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// Reads a table, writes it, and reads that output into a second table. A record that cannot be
// read leaves by the exception of serial, before any comparison.
template <class T> void readTable(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CPSAttrib<T> table;
	table.serial(s);
	CMemStream out;
	table.serial(out);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	CPSAttrib<T> again;
	again.serial(back);
	// Only the element count and the capacity are compared, so a changed element value would pass
	// unnoticed here.
	if (again.getSize() != table.getSize() || again.getMaxSize() != table.getMaxSize())
		throw EStream("particle table changed in a round trip");
}

// Writes the selector byte that read takes off, then the table. The callers pass no more elements
// than maxSize, as with three floats in a table of 8, so count and capacity often differ in the
// seeds.
template <class T> void addSeed(CFuzzSeeds& seeds, uint8 selector, std::vector<T> elements, uint32 maxSize)
{
	CPSAttrib<T> table;
	table.resize(maxSize);
	for (const T& e : elements)
		table.insert(e);
	CMemStream s;
	s.serial(selector);
	table.serial(s);
	seeds.add(s);
}

// Must run before a system is read or written through a polymorphic pointer, and before a sheet id
// is made from a name. The function-local static runs the lambda on the first call only, so
// calling this for each input costs little.
void setUp()
{
	static const bool done = []
	{
		registerSerial3d();
		CSheetId::initWithoutSheet();
		return true;
	}();
	(void)done;
}

// Returns a system that the caller owns, or null if that is what the record gives.
CParticleSystem* readSystem(IStream& s)
{
	CParticleSystem* ps = nullptr;
	try
	{
		s.serialPtr(ps);
	}
	catch (...)
	{
		// If serialPtr had set the pointer before it threw, nothing else would free the half-read
		// system. When it is still null the delete does nothing. The rethrow lets the caller see
		// the original error.
		delete ps;
		throw;
	}
	return ps;
}

void readWholeSystem(const uint8_t* data, size_t size)
{
	setUp();
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<CParticleSystem> ps(readSystem(s));
	CMemStream out;
	// serialPtr needs a pointer variable it can refer to, which the result of get() is not.
	// Ownership stays with the unique_ptr.
	CParticleSystem* p = ps.get();
	out.serialPtr(p);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	std::unique_ptr<CParticleSystem> again(readSystem(back));
	// The null test comes first, so a null result throws before it is dereferenced. Beyond that
	// only the number of processes is compared, not what they hold.
	if (!again || again->getNbProcess() != ps->getNbProcess())
		throw EStream("particle system changed in a round trip");
}

// The system still belongs to the caller, who frees it after the seed is made. The selector 8 must
// stay equal to the case of read that calls readWholeSystem.
void addSystemSeed(CFuzzSeeds& seeds, CParticleSystem* ps)
{
	CMemStream s;
	uint8 selector = 8;
	s.serial(selector);
	s.serialPtr(ps);
	seeds.add(s);
}

// Two locateds: the first emits into the second with every emitter kind, lights it, brakes it
// and holds every zone kind on it; the second sounds and draws every trail kind.
CParticleSystem* sampleSystem(bool withEverything)
{
	auto* ps = new CParticleSystem;
	ps->setDestroyCondition(CParticleSystem::noMoreParticles);
	ps->bindGlobalValueToUserParam("fuzz.param", 2);
	auto* a = new CPSLocated;
	auto* b = new CPSLocated;
	// The order of attachment fixes the process indices: a is 0 and b is 1. rendererAndForceSystem
	// looks them up by those numbers.
	ps->attach(a);
	ps->attach(b);
	a->resize(3);
	b->resize(4);
	if (withEverything)
	{
		CPSEmitter* emitters[] = {new CPSEmitterOmni,  new CPSEmitterDirectionnal, new CPSRadialEmitter,
		                          new CPSEmitterConic, new CPSEmitterRectangle,    new CPSSphericalEmitter};
		for (CPSEmitter* em : emitters)
		{
			// Each object is bound to its own located before it is pointed at the other one. The
			// friction, the turbulence and the zones below follow the same order.
			a->bind(em);
			em->setEmittedType(b);
		}
		a->bind(new CPSLight);
		auto* friction = new CPSFluidFriction(0.5f);
		a->bind(friction);
		friction->attachTarget(b);
		auto* turbul = new CPSTurbul(2.f, 3);
		b->bind(turbul);
		turbul->attachTarget(b);
		auto* sound = new CPSSound;
		sound->setSoundName(CSheetId("fuzz.sound"));
		b->bind(sound);
		CPSZone* zones[] = {new CPSZonePlane, new CPSZoneSphere, new CPSZoneDisc, new CPSZoneCylinder,
		                    new CPSZoneRectangle};
		for (CPSZone* zone : zones)
		{
			a->bind(zone);
			zone->attachTarget(b);
		}
		// Only the plane, the first of the zones, gets this behaviour; the others keep their
		// default.
		zones[0]->setCollisionBehaviour(CPSZone::destroy);
		auto* tail = new CPSTailDot;
		b->bind(tail);
		tail->setColorFading(true);
		auto* ribbon = new CPSRibbon;
		b->bind(ribbon);
		ribbon->setShape(CPSRibbon::SimpleBrace, 4, true);
		ribbon->setRibbonMode(CPSRibbonBase::FixedSize);
		auto* lookAt = new CPSRibbonLookAt;
		b->bind(lookAt);
		lookAt->setTailNbSeg(3);
	}
	// The instances come after all the binding, so the bound objects are there when they are made.
	// Two go into a, which was sized for 3, and one into b, sized for 4, so neither located is
	// full.
	a->newElement(CVector(1, 2, 3), CVector(0, 0, 1));
	a->newElement(CVector(4, 5, 6));
	b->newElement(CVector(0, 0, 0));
	return ps;
}

// The sample system with the renderers on both locateds and every intensity force from the first
// onto the second.
CParticleSystem* rendererAndForceSystem()
{
	// With false the sample holds just the two locateds and their instances. Everything bound
	// below thus joins locateds that already have instances, the reverse of the order in
	// sampleSystem.
	CParticleSystem* ps = sampleSystem(false);
	// The casts hold because sampleSystem attaches two CPSLocated and nothing else.
	auto* a = static_cast<CPSLocated*>(ps->getProcess(0));
	auto* b = static_cast<CPSLocated*>(ps->getProcess(1));
	auto* dot = new CPSDot;
	dot->setColor(CRGBA(1, 2, 3, 4));
	a->bind(dot);
	auto* lookAt = new CPSFaceLookAt(new CTextureFile("fuzz.tga"));
	lookAt->enableMultiTexture();
	lookAt->setMainTexOp(CPSMultiTexturedParticle::EnvBumpMap);
	lookAt->setTexture2(new CTextureFile("fuzz_bump.tga"));
	lookAt->enableAlternateTex();
	lookAt->setTexture2Alternate(new CTextureFile("fuzz_alt.tga"));
	lookAt->setMotionBlurCoeff(0.5f);
	lookAt->setIndependantSizes(true);
	lookAt->setZAlign(true);
	a->bind(lookAt);
	auto* face = new CPSFace;
	ITexture* frames[2] = {new CTextureFile("f0.tga"), new CTextureFile("f1.tga")};
	auto* group = new CTextureGrouped;
	group->setTextures(frames, 2, false);
	face->setTextureGroup(group);
	face->setTextureIndex(1);
	face->hintRotateTheSame(3, 0.5f, 2.f);
	b->bind(face);
	auto* fan = new CPSFanLight(9);
	fan->setPhaseSmoothness(4);
	fan->setTexture(new CTextureFile("fan.tga"));
	a->bind(fan);
	auto* wave = new CPSShockWave(12, 0.3f);
	auto* waveGroup = new CTextureGrouped;
	// The same two texture pointers that went into the group of the face go into this second
	// group.
	waveGroup->setTextures(frames, 2, false);
	wave->setTextureGroup(waveGroup);
	wave->setUFactor(2.f);
	b->bind(wave);
	b->bind(new CPSMesh("fuzz_mesh.shape"));
	auto* constraint = new CPSConstraintMesh;
	const std::string shapes[2] = {"dir/fuzz_a.shape", "fuzz_b.shape"};
	constraint->setShapeList(shapes, 2);
	constraint->hintRotateTheSame(4, 0.5f, 1.f);
	constraint->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	constraint->forceStageModulationByColor(1, true);
	b->bind(constraint);
	auto* wind = new CPSDirectionnalForce(2.f);
	wind->enableGlobalVectorValue("fuzz.wind");
	CPSForce* forces[] = {wind,
	                      new CPSGravity,
	                      new CPSCentralGravity,
	                      new CPSSpring,
	                      new CPSMagneticForce,
	                      new CPSCylindricVortex,
	                      new CPSBrownianForce};
	// As in sampleSystem, a force is bound to its owner a first and only then given b as its
	// target.
	for (CPSForce* force : forces)
	{
		a->bind(force);
		force->attachTarget(b);
	}
	return ps;
}

// The remainder by 9 gives every first byte a case: 8 and 17 both read a whole system, 9 reads a
// float table like 0. An input of one byte passes an empty record on.
void read(const uint8_t* data, size_t size)
{
	if (size == 0)
		return;
	const uint8_t* body = data + 1;
	const size_t bodySize = size - 1;
	switch (data[0] % 9)
	{
		case 8:
			readWholeSystem(body, bodySize);
			break;
		case 0:
			readTable<float>(body, bodySize);
			break;
		case 1:
			readTable<CVector>(body, bodySize);
			break;
		case 2:
			readTable<uint32>(body, bodySize);
			break;
		case 3:
			readTable<sint32>(body, bodySize);
			break;
		case 4:
			readTable<CRGBA>(body, bodySize);
			break;
		case 5:
			readTable<CPlaneBasis>(body, bodySize);
			break;
		case 6:
			readTable<CRadiusPair>(body, bodySize);
			break;
		// This table is only read. Its elements are dropped as they are read, so there is no round
		// trip to compare.
		case 7:
		{
			CMemStream s(true);
			fillInput(s, body, bodySize);
			CPSAttrib<CDummyCollision> table;
			table.serial(s);
		}
	}
}

// The selector given to each seed must match the case in read for the same element type, or the
// seed would be read as a table of another type.
void writeSeeds(CFuzzSeeds& seeds)
{
	addSeed<float>(seeds, 0, {0.5f, 1.f, -3.f}, 8);
	addSeed<CVector>(seeds, 1, {CVector(1, 2, 3), CVector(-4, 5, 6)}, 2);
	addSeed<uint32>(seeds, 2, {1u, 0xffffffffu}, 4);
	addSeed<sint32>(seeds, 3, {-1, 7}, 2);
	addSeed<CRGBA>(seeds, 4, {CRGBA(1, 2, 3, 4)}, 3);
	addSeed<CPlaneBasis>(seeds, 5, {CPlaneBasis(CVector(0, 0, 1)), CPlaneBasis(CVector(1, 0, 0))}, 2);
	addSeed<CRadiusPair>(seeds, 6, {CRadiusPair{1.f, 2.f}}, 1);
	// An old located's collision table: version 1 elements read and dropped.
	CMemStream s;
	// The record is put together by hand, field by field: the selector, table version 5, room for
	// 2, a count of 1, then one element with its own version, a distance and two vectors. The
	// order of the serial calls is the layout.
	uint8 selector = 7, ver = 5, elemVer = 1;
	uint32 maxSize = 2, count = 1;
	float dist = 1.f;
	CVector a(1, 2, 3), b(4, 5, 6);
	s.serial(selector, ver, maxSize, count);
	s.serial(elemVer, dist, a, b);
	seeds.add(s);

	// The systems below need the registered classes, and the sample with everything makes a sheet
	// id from a name.
	setUp();
	// The first pass gives a seed of two bare locateds, the second one with all the bound objects.
	// Each system is freed at the end of its pass, once its bytes have been copied to the stream.
	for (bool everything : {false, true})
	{
		std::unique_ptr<CParticleSystem> ps(sampleSystem(everything));
		addSystemSeed(seeds, ps.get());
	}
	std::unique_ptr<CParticleSystem> rendered(rendererAndForceSystem());
	addSystemSeed(seeds, rendered.get());
}

const CFuzzTarget target("ps_records", read, writeSeeds);

} // namespace
