// Record helpers of the particle tests: a system holding every recorded kind, the writers and
// readers of whole systems (binary and XML), and hand-made records of older versions.
#ifndef VX3D_TEST_PS_RECORD_FIXTURES_H
#define VX3D_TEST_PS_RECORD_FIXTURES_H

#include <memory>
#include <string>

#include "ps_doubles.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_isotropic_force.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/register_3d.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/sheet_id.h"

namespace VX3DTEST
{

using VXMISC::CMemStream;
using VXMISC::CSheetId;
using VXMISC::sint32;
using VXMISC::uint64;

// The constant float scheme as a registered class, so that records can hold it.
class CStoredFloat : public CConstantFloat
{
public:
	CStoredFloat(float v = 0.f) : CConstantFloat(v) {}
	// Must be the same string that CPSRecordFixture::SetUp() registers, since a stored scheme is
	// created again by its class name.
	std::string getClassName() override { return "CPSTestStoredFloat"; }
	// Relies on the constructor's default argument. The caller owns the new object.
	static VXMISC::IClassable* creator() { return new CStoredFloat; }
};

inline std::string bytesOf(const CMemStream& s)
{
	// Binary records contain zero bytes, so the length is passed instead of relying on a
	// terminator.
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

inline std::string writeBinary(CParticleSystem* ps)
{
	CMemStream s;
	s.serialPtr(ps);
	return bytesOf(s);
}

// readTo, when given, takes the position the read stopped at.
inline CParticleSystem* readBinary(const std::string& bytes, VXMISC::uint32* readTo = nullptr)
{
	CMemStream s(true);
	s.fillFrom(reinterpret_cast<const VXMISC::uint8*>(bytes.data()), VXMISC::uint32(bytes.size()));
	// Starts null so that the catch block can delete it even when the read fails before a system
	// exists.
	CParticleSystem* ps = nullptr;
	try
	{
		s.serialPtr(ps);
	}
	catch (...)
	{
		// A read that fails midway may already have stored the new system in ps. It is freed here
		// and the same exception goes on to the caller.
		delete ps;
		throw;
	}
	// Set only when the read succeeds. Comparing it with the record's length shows whether the
	// reader consumed all of it.
	if (readTo)
		*readTo = VXMISC::uint32(s.getPos());
	return ps;
}

inline std::string writeXml(CParticleSystem* ps)
{
	CMemStream out;
	{
		// The inner scope destroys the XML writer before bytesOf() copies the stream, so anything
		// it still writes on destruction is included.
		VXMISC::COXml xml;
		EXPECT_TRUE(xml.init(&out, "1.0"));
		xml.xmlPush("PS");
		xml.serialPtr(ps);
		xml.xmlPop();
	}
	return bytesOf(out);
}

inline CParticleSystem* readXml(const std::string& text)
{
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const VXMISC::uint8*>(text.data()), VXMISC::uint32(text.size()));
	VXMISC::CIXml xml;
	// A false return is turned into an exception, so callers see a bad document fail the same way
	// as a bad record.
	if (!xml.init(in))
		throw VXMISC::EStream("not an xml document");
	CParticleSystem* ps = nullptr;
	try
	{
		xml.xmlPush("PS");
		xml.serialPtr(ps);
		xml.xmlPop();
	}
	catch (...)
	{
		delete ps;
		throw;
	}
	return ps;
}

// Every prefix of a system's record (one every step bytes) is refused; a record with any one byte
// inverted is refused or reads into a system that writes again.
inline void expectDamagedSystemsHandled(const std::string& bytes, size_t step)
{
	// step must not be 0 or the loop never ends. With 20 bytes and a step of 7, the lengths tried
	// are 0, 7 and 14. The delete frees the system if a prefix is read after all.
	for (size_t len = 0; len < bytes.size(); len += step)
		EXPECT_THROW(delete readBinary(bytes.substr(0, len)), VXMISC::Exception) << len;
	for (size_t pos = 0; pos < bytes.size(); ++pos)
	{
		std::string damaged = bytes;
		damaged[pos] = char(VXMISC::uint8(damaged[pos]) ^ 0xff);
		try
		{
			std::unique_ptr<CParticleSystem> back(readBinary(damaged));
			// Writing goes through the whole system again, so a badly linked one shows up here. An
			// exception of another type leaves the function and fails the test.
			writeBinary(back.get());
		}
		catch (const VXMISC::Exception&)
		{
		}
	}
}

// Returns the first match in index order, or null. The cast also accepts derived classes, so
// asking for CPSEmitter finds an emitter of any kind. The located keeps ownership.
template <class T> T* findBound(CPSLocated& loc)
{
	for (uint32 k = 0; k < loc.getNbBoundObjects(); ++k)
		if (auto* t = dynamic_cast<T*>(loc.getBoundObject(k)))
			return t;
	return nullptr;
}

// Two locateds: A (2 particles) holds the six emitters into B, a light and a fluid friction on
// B; B (3 particles) holds a sound.
inline CParticleSystem* makeSampleSystem()
{
	auto* ps = new CParticleSystem;
	ps->setName("sample");
	ps->setDestroyCondition(CParticleSystem::noMoreParticles);
	ps->bindGlobalValueToUserParam("psrec.wind", 1);
	auto* a = new CPSLocated;
	auto* b = new CPSLocated;
	a->setName("A");
	b->setName("B");
	// The order of attachment fixes the indices: tests take process 0 as A and process 1 as B.
	ps->attach(a);
	ps->attach(b);
	a->resize(4);
	b->resize(8);
	auto* omni = new CPSEmitterOmni;
	// The conic emitter must stay at index 3, because the static_cast below picks it by position.
	CPSEmitter* emitters[] = {omni,
	                          new CPSEmitterDirectionnal,
	                          new CPSRadialEmitter,
	                          new CPSEmitterConic,
	                          new CPSEmitterRectangle,
	                          new CPSSphericalEmitter};
	for (CPSEmitter* em : emitters)
	{
		a->bind(em);
		em->setEmittedType(b);
	}
	// Reading this scheme back needs the class registration done in CPSRecordFixture::SetUp().
	omni->setPeriodScheme(new CStoredFloat(0.5f));
	static_cast<CPSEmitterConic*>(emitters[3])->setRadius(0.25f);
	a->bind(new CPSLight);
	auto* friction = new CPSFluidFriction(2.f);
	a->bind(friction);
	friction->attachTarget(b);
	auto* sound = new CPSSound;
	sound->setSoundName(CSheetId("psrec.sound"));
	b->bind(sound);
	// Tests expect the tables of bound objects to match these counts: 2 entries for each emitter's
	// phase on A, 3 for the sound on B.
	a->newElement(CVector(1, 0, 0));
	a->newElement(CVector(2, 0, 0));
	for (int k = 1; k <= 3; ++k)
		b->newElement(CVector(float(k), 0, 1));
	return ps;
}

// Hand-made records: the system is object 1, its located 2, an emitter 3.
inline void writeSystemHead(CMemStream& s, uint32 version, sint32 nbProcesses)
{
	// No class name follows the id, unlike in the located and emitter records, because the system
	// is read through a plain serialPtr().
	uint64 id = 1;
	s.serial(id);
	s.serialVersion(version);
	if (version < 19)
	{
		VXMISC::CMatrix m;
		s.serial(m);
	}
	uint64 date = 77;
	// nbProcesses is a promise: that many located records must be written before
	// writeSystemTail().
	s.serial(date, nbProcesses);
}

// Arguments that a version does not hold are ignored. Version 2 stops after the name; version 7
// writes oldAnimAlways but neither animType nor preset.
inline void writeSystemTail(CMemStream& s, uint32 version, sint32 preset, sint32 animType, bool oldAnimAlways,
                            const std::string& boundName, sint32 destroy = 0)
{
	std::string name = "old";
	s.serial(name);
	if (version >= 3)
	{
		// Must stay true for this layout: with accurate integration off, a record leaves out
		// slowDown, threshold and steps.
		bool accurate = true, slowDown = false;
		float threshold = 0.15f, inv = 0.01f, lod = 0.5f;
		uint32 steps = 2;
		s.serial(accurate, slowDown, threshold, steps, inv, lod);
	}
	if (version >= 4)
	{
		bool computeBox = true;
		s.serial(computeBox);
	}
	if (version >= 5)
	{
		bool removeOut = false;
		s.serial(removeOut, destroy);
		// The delay exists only with a destroy condition. Out-of-range values such as 5 get one
		// too.
		if (destroy != 0)
		{
			float delay = 1.f;
			s.serial(delay);
		}
	}
	if (version >= 6)
	{
		bool release = false;
		s.serial(release);
	}
	if (version == 7)
		s.serial(oldAnimAlways);
	if (version >= 8)
		s.serial(animType, preset);
	if (version >= 9)
	{
		// With sharing and auto-LOD off, no start distance, exponent or mode follows.
		bool sharable = false, autoLOD = false, forceLife = false;
		uint64 noScheme = 0;
		s.serial(sharable, autoLOD, forceLife, noScheme);
	}
	if (version >= 11)
	{
		bool balancing = true;
		s.serial(balancing);
	}
	if (version >= 12)
	{
		// One bit for each user parameter: 2 is 1 << 1, so the single name that follows belongs to
		// parameter 1.
		VXMISC::uint8 mask = boundName.empty() ? 0 : 2;
		s.serial(mask);
		if (mask)
		{
			std::string n = boundName;
			s.serial(n);
		}
	}
	if (version >= 14)
	{
		bool clamp = true;
		s.serial(clamp);
	}
	if (version >= 15)
	{
		bool bypass = false;
		s.serial(bypass);
	}
	if (version >= 17)
	{
		bool globalLighting = true;
		s.serial(globalLighting);
	}
	if (version >= 18)
	{
		bool autoDelay = true;
		s.serial(autoDelay);
	}
}

template <class T> void writeTable(CMemStream& s, uint32 maxSize, uint32 count, const T& value)
{
	CPSAttrib<T> table;
	table.resize(std::min<uint32>(maxSize, 65535));
	for (uint32 k = 0; k < count; ++k)
		table.insert(value);
	s.serialVersion(5);
	// Both numbers are written unchecked, so a count of 2 with a maximum of 1 yields the
	// inconsistent table a test needs.
	s.serial(maxSize, count);
	for (uint32 k = 0; k < count; ++k)
	{
		T v = value;
		s.serial(v);
	}
}

// A located (object 2) up to its bound objects' count, nbBound of which must follow, then
// writeLocatedEnd.
inline void writeOldLocated(CMemStream& s, uint32 version, bool oldCollision, sint32 nbBound, uint32 maxSize = 1,
                            uint32 size = 1)
{
	uint64 id = 2;
	std::string className = "CPSLocated";
	s.serial(id, className);
	s.serialVersion(version);
	s.serialVersion(2);
	// The system is already known to the reader as object 1, so its id alone is enough as a link.
	uint64 owner = 1;
	sint32 mode = 0;
	s.serial(owner, mode);
	std::string name = "old";
	s.serial(name);
	writeTable(s, maxSize, size, 1.f);
	writeTable(s, maxSize, size, CVector(1, 2, 3));
	writeTable(s, maxSize, size, CVector(0, 0, 1));
	writeTable(s, maxSize, size, 0.5f);
	writeTable(s, maxSize, size, 0.1f);
	bool lastForever = true;
	// Repeats the numbers that head each of the five tables above; they have to agree in a valid
	// record.
	s.serial(size, maxSize, lastForever);
	// Read but not kept: after loading such a record the located reports no collision infos.
	if (version < 7)
	{
		uint64 collision = oldCollision ? 1 : 0;
		s.serial(collision);
		if (oldCollision)
		{
			s.serialVersion(5);
			uint32 mx = 1, n = 1;
			s.serial(mx, n);
			s.serialVersion(1);
			float d = 0;
			CVector p, q;
			s.serial(d, p, q);
		}
	}
	uint32 collisionRefs = 0;
	bool lifeScheme = false, massScheme = false;
	float life = 2.f, mass = 1.f;
	s.serial(collisionRefs, lifeScheme, life, massScheme, mass);
	// The fields of versions before 7 sit on both sides of the observer count, so the two blocks
	// cannot be merged.
	if (version < 7)
	{
		uint32 oldCount = 0;
		s.serial(oldCount);
	}
	sint32 observers = 0;
	s.serial(observers);
	if (version < 7)
	{
		uint32 oldList = 0;
		bool oldFlag = false;
		s.serial(oldList, oldFlag);
	}
	s.serial(nbBound);
	if (nbBound == 0)
	{
		// Nothing bound: the end follows at once.
		bool lod = false, parametric = false, trigger = false;
		// Tests look for this 7 from version 4 on; version 3 gives the default id instead.
		uint32 triggerId = 7;
		if (version >= 2)
			s.serial(lod);
		if (version >= 3)
			s.serial(parametric);
		if (version >= 4)
			s.serial(trigger, triggerId);
	}
}

// Only for a located written with nbBound above 0. After nbBound 0 these fields are already there,
// and a second copy would shift everything behind them. Keep both copies in step.
inline void writeLocatedEnd(CMemStream& s, uint32 version)
{
	bool lod = false, parametric = false, trigger = false;
	uint32 triggerId = 7;
	if (version >= 2)
		s.serial(lod);
	if (version >= 3)
		s.serial(parametric);
	if (version >= 4)
		s.serial(trigger, triggerId);
}

// An omni emitter (object 3) bound to located 2, with a record of that version.
inline void writeOldOmni(CMemStream& s, uint32 version, CPSEmitter::TEmissionType type, bool dirInSystemBasis)
{
	uint64 id = 3;
	std::string className = "CPSEmitterOmni";
	s.serial(id, className);
	// The omni emitter's own version comes first, then that of the common emitter part, which is
	// the one tests vary.
	s.serialVersion(1);
	s.serialVersion(version);
	// Bindable record.
	s.serialVersion(4);
	uint64 owner = 2;
	sint32 lod = 0;
	std::string name;
	uint32 externId = 0;
	s.serial(owner, lod, name, externId);
	uint64 noEmitted = 0;
	s.serial(noEmitted);
	// One entry, matching the single particle that writeOldLocated() writes by default.
	writeTable(s, 1, 1, 0.f);
	float inheritance = 0.f;
	bool speedBasis = false;
	// Written without a check, so a test can store 9 and expect a refusal.
	sint32 t = sint32(type);
	s.serial(inheritance, speedBasis, t);
	// Other emission types have no period, delay or maximum count in their record.
	if (type == CPSEmitter::regular)
	{
		bool periodScheme = false;
		float period = 0.1f;
		s.serial(periodScheme, period);
		if (version >= 3)
		{
			float delay = 0.5f;
			VXMISC::uint8 maxCount = 3;
			s.serial(delay, maxCount);
		}
	}
	bool genNbScheme = false;
	uint32 genNb = 4;
	s.serial(genNbScheme, genNb);
	// Only versions 2 to 5 hold this flag; version 6 has the two direction mode fields instead. A
	// false flag in a version 5 record reads as direction mode on with PSWorldMatrix.
	if (version > 1 && version < 6)
		s.serial(dirInSystemBasis);
	if (version >= 4)
	{
		bool consistent = true;
		s.serial(consistent);
	}
	if (version >= 5)
	{
		bool bypass = false;
		s.serial(bypass);
	}
	if (version >= 6)
	{
		bool useDirMode = false;
		sint32 dirMode = 0;
		s.serial(useDirMode, dirMode);
	}
	bool strengthScheme = false;
	float strength = 1.f;
	s.serial(strengthScheme, strength);
}

class CPSRecordFixture : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		registerSerial3d();
		// SetUp() runs before each test, but the static initializer registers the class once per
		// process.
		static const bool registered = []
		{
			VXMISC::CClassRegistry::registerClass("CPSTestStoredFloat", CStoredFloat::creator,
			                                      typeid(CStoredFloat).name());
			return true;
		}();
		(void)registered;
		// makeSampleSystem() builds a sheet id from a name, so this has to run before the test
		// body.
		CSheetId::initWithoutSheet();
	}
};

} // namespace VX3DTEST

#endif
