// Records of particle systems, their locateds and emitters: round trips in binary and XML, the
// older versions with their defaults, and damaged input.
#include "ps_doubles.h"
#include "ps_record_fixtures.h"

#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_isotropic_force.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_zone.h"

using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

class PSRecords : public CPSRecordFixture
{
};

TEST_F(PSRecords, WholeSystemRoundTripsInBinaryAndXml)
{
	CParticleSystem::LoadNames = true;
	std::unique_ptr<CParticleSystem> ps(makeSampleSystem());
	const std::string bytes = writeBinary(ps.get());
	const std::string xml = writeXml(ps.get());
	for (int form = 0; form < 2; ++form)
	{
		SCOPED_TRACE(form == 0 ? "binary" : "xml");
		std::unique_ptr<CParticleSystem> back(form == 0 ? readBinary(bytes) : readXml(xml));
		ASSERT_EQ(back->getNbProcess(), 2u);
		EXPECT_EQ(back->getName(), "sample");
		EXPECT_EQ(back->getDestroyCondition(), CParticleSystem::noMoreParticles);
		EXPECT_EQ(back->getGlobalValueName(1), "psrec.wind");
		EXPECT_EQ(back->getGlobalValueName(0), "");
		auto* a = static_cast<CPSLocated*>(back->getProcess(0));
		auto* b = static_cast<CPSLocated*>(back->getProcess(1));
		EXPECT_EQ(a->getName(), "A");
		EXPECT_EQ(a->getOwner(), back.get());
		EXPECT_EQ(a->getSize(), 2u);
		EXPECT_EQ(b->getSize(), 3u);
		EXPECT_EQ(b->getPos()[2], CVector(3, 0, 1));
		// Six emitters, a light and a friction force on A; a sound on B.
		ASSERT_EQ(a->getNbBoundObjects(), 8u);
		uint32 emitters = 0;
		for (uint32 k = 0; k < a->getNbBoundObjects(); ++k)
			if (auto* em = dynamic_cast<CPSEmitter*>(a->getBoundObject(k)))
			{
				++emitters;
				EXPECT_EQ(em->getEmittedType(), b);
				EXPECT_EQ(em->getPhase().getSize(), 2u);
			}
		EXPECT_EQ(emitters, 6u);
		auto* friction = findBound<CPSFluidFriction>(*a);
		ASSERT_NE(friction, nullptr);
		ASSERT_EQ(friction->getNbTargets(), 1u);
		EXPECT_EQ(friction->getTarget(0), b);
		EXPECT_EQ(b->getNonIntegrableForceNbRefs(), 1u);
		EXPECT_FLOAT_EQ(friction->getIntensity(), 2.f);
		auto* light = findBound<CPSLight>(*a);
		ASSERT_NE(light, nullptr);
		EXPECT_EQ(light->getLights().getSize(), 2u);
		auto* sound = findBound<CPSSound>(*b);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(sound->getSounds().getSize(), 3u);
		EXPECT_EQ(sound->getSoundName(), CSheetId("psrec.sound"));
		auto* conic = findBound<CPSEmitterConic>(*a);
		ASSERT_NE(conic, nullptr);
		EXPECT_FLOAT_EQ(conic->getRadius(), 0.25f);
		auto* omni = findBound<CPSEmitterOmni>(*a);
		ASSERT_NE(omni->getPeriodScheme(), nullptr);
		EXPECT_FLOAT_EQ(omni->getPeriodScheme()->get(nullptr, 0), 0.5f);
		// Writing what was read gives the same record (XML keeps floats to six decimals).
		if (form == 0)
		{
			EXPECT_EQ(writeBinary(back.get()), bytes);
		}
	}
}

TEST_F(PSRecords, SettingsOnlyStoredWhenTheyCount)
{
	// Accurate integration off drops the three integration fields, destroy condition none drops
	// the delay, auto-LOD with sharing drops the LOD bias.
	CParticleSystem full, lean;
	full.setDestroyCondition(CParticleSystem::noMoreParticles);
	lean.enableAccurateIntegration(false);
	lean.enableAutoLOD(true);
	lean.enableSharing(true);
	const size_t fullSize = writeBinary(&full).size();
	const size_t leanSize = writeBinary(&lean).size();
	// full: +1+4+4 integration, +4 delay; lean: +4+1+1 auto-LOD fields.
	EXPECT_EQ(fullSize - leanSize, 13u - 6u);
	// Sharing and auto-LOD flags, then the start distance, the exponent and the mode.
	lean.setupAutoLOD(0.3125f, 5);
	lean.setAutoLODMode(true);
	const std::string bytes = writeBinary(&lean);
	const float start = 0.3125f;
	const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&start), 4));
	ASSERT_NE(at, std::string::npos);
	ASSERT_GE(at, 2u);
	EXPECT_EQ(bytes.substr(at - 2, 2), std::string("\x01\x01"));
	EXPECT_EQ(bytes.substr(at + 4, 2), std::string("\x05\x01"));
	std::unique_ptr<CParticleSystem> back(readBinary(bytes));
	EXPECT_FALSE(back->isAccurateIntegrationEnabled());
	EXPECT_TRUE(back->isAutoLODEnabled());
	EXPECT_EQ(back->getAutoLODStartDistPercent(), 0.3125f);
	EXPECT_EQ(back->getAutoLODDegradationExponent(), 5u);
	EXPECT_TRUE(back->getAutoLODMode());
}

TEST_F(PSRecords, OlderSystemVersionsReadWithTheirDefaults)
{
	CParticleSystem defaults;
	struct CCase
	{
		uint32 Version;
		sint32 Preset;
		sint32 AnimType;
		bool OldAnimAlways;
		sint32 Destroy;
	} cases[] = {{2, 5, 0, false, 0},
	             {7, 5, 0, true, 0},
	             {12, 2, 0, false, 0},
	             {17, 5, 0, false, 0},
	             {19, 5, 1, false, 1},
	             {19, 12, 1, false, 1},
	             // Each version that adds a field, with the fields that version holds.
	             {3, 5, 0, false, 0},
	             {4, 5, 0, false, 0},
	             {5, 5, 0, false, 1},
	             {6, 5, 0, false, 1},
	             {8, 5, 1, false, 1},
	             {9, 5, 1, false, 1},
	             {11, 5, 1, false, 1},
	             {13, 5, 1, false, 1},
	             {14, 5, 1, false, 1},
	             {15, 5, 1, false, 1},
	             {18, 5, 1, false, 1}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.Version) + " preset " + std::to_string(c.Preset));
		CMemStream s;
		writeSystemHead(s, c.Version, 0);
		writeSystemTail(s, c.Version, c.Preset, c.AnimType, c.OldAnimAlways, "psrec.old", c.Destroy);
		uint32 readTo = 0;
		std::unique_ptr<CParticleSystem> ps(readBinary(bytesOf(s), &readTo));
		EXPECT_EQ(readTo, s.length());
		EXPECT_EQ(ps->getDate(), 77u);
		EXPECT_EQ(ps->getTimeTheshold(), defaults.getTimeTheshold());
		EXPECT_EQ(ps->getMaxNbIntegrations(), defaults.getMaxNbIntegrations());
		EXPECT_TRUE(ps->getAutoComputeDelayBeforeDeathConditionTest());
		if (c.Version == 2)
		{
			EXPECT_EQ(ps->getAnimType(), defaults.getAnimType());
			EXPECT_EQ(ps->getBehaviourType(), uint32(CParticleSystem::UserBehaviour));
			EXPECT_TRUE(ps->isAccurateIntegrationEnabled());
		}
		if (c.Version == 7)
		{
			EXPECT_EQ(ps->getAnimType(), CParticleSystem::AnimInCluster);
		}
		if (c.Version == 12)
		{
			// Spell FX always animates, whatever was stored.
			EXPECT_EQ(ps->getAnimType(), CParticleSystem::AnimAlways);
			EXPECT_EQ(ps->getBehaviourType(), uint32(CParticleSystem::SpellFX));
			EXPECT_EQ(ps->getGlobalValueName(1), "psrec.old");
		}
		if (c.Version == 17)
		{
			EXPECT_TRUE(ps->getForceGlobalColorLightingFlag());
		}
		if (c.Version == 19)
		{
			// User defined and the numbers past the presets keep the number and what was read.
			EXPECT_EQ(ps->getBehaviourType(), uint32(c.Preset));
			EXPECT_EQ(ps->getAnimType(), CParticleSystem::AnimInCluster);
			EXPECT_EQ(ps->getDestroyCondition(), CParticleSystem::noMoreParticles);
		}
	}
}

TEST_F(PSRecords, NamesDroppedWithLoadNamesOff)
{
	CParticleSystem::LoadNames = true;
	std::unique_ptr<CParticleSystem> ps(makeSampleSystem());
	const std::string bytes = writeBinary(ps.get());
	CParticleSystem::LoadNames = false;
	std::unique_ptr<CParticleSystem> back(readBinary(bytes));
	EXPECT_EQ(back->getName(), "");
	EXPECT_EQ(static_cast<CPSLocated*>(back->getProcess(0))->getName(), "");
	// The fields after the names are intact.
	EXPECT_EQ(back->getDestroyCondition(), CParticleSystem::noMoreParticles);
	EXPECT_EQ(static_cast<CPSLocated*>(back->getProcess(1))->getSize(), 3u);
}

TEST_F(PSRecords, LocatedParticlesComeBackWithAgesReset)
{
	CParticleSystem ps;
	auto* loc = new CPSLocated;
	ps.attach(loc);
	loc->resize(4);
	const float ages[3] = {0.2f, 0.5f, 0.9f};
	for (uint32 k = 0; k < 3; ++k)
	{
		loc->newElement(CVector(float(k), 1, 2), CVector(0, 0, float(k)));
		loc->getTime()[k] = ages[k];
	}
	std::unique_ptr<CParticleSystem> back(readBinary(writeBinary(&ps)));
	auto* read = static_cast<CPSLocated*>(back->getProcess(0));
	ASSERT_EQ(read->getSize(), 3u);
	EXPECT_EQ(read->getMaxSize(), 4u);
	for (uint32 k = 0; k < 3; ++k)
	{
		EXPECT_EQ(read->getPos()[k], CVector(float(k), 1, 2));
		EXPECT_EQ(read->getSpeed()[k], CVector(0, 0, float(k)));
		EXPECT_EQ(read->getTime()[k], 0.f);
	}
}

TEST_F(PSRecords, OldLocatedVersionsReadTheirDroppedFields)
{
	struct CCase
	{
		uint32 Version;
		bool OldCollision;
	} cases[] = {{3, false}, {6, false}, {6, true}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.Version) + (c.OldCollision ? " with collisions" : ""));
		CMemStream s;
		writeSystemHead(s, 19, 1);
		writeOldLocated(s, c.Version, c.OldCollision, 0);
		writeSystemTail(s, 19, 5, 0, false, "");
		std::unique_ptr<CParticleSystem> ps(readBinary(bytesOf(s)));
		auto* loc = static_cast<CPSLocated*>(ps->getProcess(0));
		EXPECT_EQ(loc->getSize(), 1u);
		EXPECT_FALSE(loc->isTriggerOnDeathEnabled());
		EXPECT_EQ(loc->getTriggerEmitterID(), c.Version >= 4 ? 7u : 0x4E4F4E45u);
		EXPECT_FALSE(loc->hasCollisionInfos());
	}
}

TEST_F(PSRecords, EmitterRecordsOfOlderVersions)
{
	// Version 5 with the emission direction not in the system basis, owned in system basis.
	{
		CMemStream s;
		writeSystemHead(s, 19, 1);
		writeOldLocated(s, 7, false, 1);
		writeOldOmni(s, 5, CPSEmitter::regular, false);
		writeLocatedEnd(s, 7);
		writeSystemTail(s, 19, 5, 0, false, "");
		std::unique_ptr<CParticleSystem> ps(readBinary(bytesOf(s)));
		auto* em = findBound<CPSEmitterOmni>(*static_cast<CPSLocated*>(ps->getProcess(0)));
		ASSERT_NE(em, nullptr);
		EXPECT_TRUE(em->getUseDirectionMatrixMode());
		EXPECT_EQ(em->getDirectionMatrixMode(), PSWorldMatrix);
		EXPECT_FLOAT_EQ(em->getEmissionDelay(), 0.5f);
		EXPECT_EQ(em->getMaxEmissionCount(), 3u);
		// Written again as version 6, the two settings are kept.
		std::unique_ptr<CParticleSystem> again(readBinary(writeBinary(ps.get())));
		auto* em2 = findBound<CPSEmitterOmni>(*static_cast<CPSLocated*>(again->getProcess(0)));
		EXPECT_TRUE(em2->getUseDirectionMatrixMode());
		EXPECT_EQ(em2->getDirectionMatrixMode(), PSWorldMatrix);
	}
	// Version 2, on death: no period fields; the flag true keeps the system basis.
	{
		CMemStream s;
		writeSystemHead(s, 19, 1);
		writeOldLocated(s, 7, false, 1);
		writeOldOmni(s, 2, CPSEmitter::onDeath, true);
		writeLocatedEnd(s, 7);
		writeSystemTail(s, 19, 5, 0, false, "");
		std::unique_ptr<CParticleSystem> ps(readBinary(bytesOf(s)));
		auto* em = findBound<CPSEmitterOmni>(*static_cast<CPSLocated*>(ps->getProcess(0)));
		ASSERT_NE(em, nullptr);
		EXPECT_EQ(em->getEmissionType(), CPSEmitter::onDeath);
		EXPECT_FALSE(em->getUseDirectionMatrixMode());
		EXPECT_FLOAT_EQ(em->getPeriod(), CPSEmitterOmni().getPeriod());
		EXPECT_EQ(em->getGenNb(), 4u);
		EXPECT_TRUE(em->getConsistentEmission());
	}
}

TEST_F(PSRecords, EmitterSettingsThatAreNotStored)
{
	// A maximum count belongs to regular emission only.
	CParticleSystem ps;
	auto* a = new CPSLocated;
	auto* b = new CPSLocated;
	ps.attach(a);
	ps.attach(b);
	auto* em = new CPSEmitterOmni;
	a->bind(em);
	em->setEmittedType(b);
	em->setMaxEmissionCount(5);
	em->setEmissionType(CPSEmitter::onBounce);
	std::unique_ptr<CParticleSystem> back(readBinary(writeBinary(&ps)));
	auto* read = findBound<CPSEmitterOmni>(*static_cast<CPSLocated*>(back->getProcess(0)));
	EXPECT_EQ(read->getEmissionType(), CPSEmitter::onBounce);
	EXPECT_EQ(read->getMaxEmissionCount(), 0u);

	// A radial emitter starts with its own version, the directional one's and the emitter's.
	CMemStream s;
	CPSRadialEmitter radial;
	radial.serial(s);
	ASSERT_GE(s.length(), 3u);
	EXPECT_EQ(s.buffer()[0], 1);
	EXPECT_EQ(s.buffer()[1], 1);
	EXPECT_EQ(s.buffer()[2], 6);
}

TEST_F(PSRecords, TruncatedRecordsAreRefused)
{
	CParticleSystem::LoadNames = true;
	std::unique_ptr<CParticleSystem> ps(makeSampleSystem());
	const std::string bytes = writeBinary(ps.get());
	for (size_t len = 0; len < bytes.size(); len += (len < 64 ? 1 : 7))
	{
		SCOPED_TRACE(len);
		EXPECT_THROW(delete readBinary(bytes.substr(0, len)), VXMISC::Exception);
	}
	const std::string xml = writeXml(ps.get());
	EXPECT_THROW(delete readXml(xml.substr(0, xml.size() / 2)), VXMISC::Exception);
}

TEST_F(PSRecords, CorruptedRecordsAreRefusedOrReadWhole)
{
	CParticleSystem::LoadNames = true;
	std::unique_ptr<CParticleSystem> ps(makeSampleSystem());
	const std::string bytes = writeBinary(ps.get());
	uint32 refused = 0;
	for (size_t pos = 0; pos < bytes.size(); ++pos)
		for (uint8 mask : {uint8(0x01), uint8(0x80), uint8(0xff)})
		{
			std::string damaged = bytes;
			damaged[pos] = char(uint8(damaged[pos]) ^ mask);
			try
			{
				std::unique_ptr<CParticleSystem> back(readBinary(damaged));
				// What reads is whole: it steps and writes again.
				writeBinary(back.get());
			}
			catch (const VXMISC::Exception&)
			{
				++refused;
			}
		}
	EXPECT_GT(refused, 0u);
}

TEST_F(PSRecords, InconsistentRecordsAreRefused)
{
	struct CCase
	{
		const char* Name;
		std::function<void(CMemStream&)> Write;
	} cases[] = {
	    {"maximum of 65536", [](CMemStream& s) { writeOldLocated(s, 7, false, 0, 65536); }},
	    {"size above the maximum", [](CMemStream& s) { writeOldLocated(s, 7, false, 0, 1, 2); }},
	    {"bad emission type",
	     [](CMemStream& s)
	     {
		     writeOldLocated(s, 7, false, 1);
		     writeOldOmni(s, 6, CPSEmitter::TEmissionType(9), true);
		     writeLocatedEnd(s, 7);
	     }},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CMemStream s;
		writeSystemHead(s, 19, 1);
		c.Write(s);
		writeSystemTail(s, 19, 5, 0, false, "");
		EXPECT_THROW(delete readBinary(bytesOf(s)), VXMISC::EStream);
	}
	// A destroy condition and an anim type out of range, at the end of each range and past it.
	for (sint32 animType : {0, sint32(CParticleSystem::LastValue), 7})
		for (sint32 destroy : {0, sint32(CParticleSystem::last), 5})
		{
			if (animType == 0 && destroy == 0)
				continue;
			CMemStream s;
			writeSystemHead(s, 19, 0);
			writeSystemTail(s, 19, 5, animType, false, "", destroy);
			EXPECT_THROW(delete readBinary(bytesOf(s)), VXMISC::EStream);
		}
}

// One polymorphic record written alone, as the editor's clipboard copies an element.
std::string writeAlone(IStreamable* object)
{
	CMemStream s;
	s.serialIStreamable(object);
	return bytesOf(s);
}

// Reads it back: an engine exception frees what the read made (the sanitizer's leak check sees
// the rest).
template <class T> std::unique_ptr<T> readAlone(const std::string& bytes)
{
	CMemStream s(true);
	s.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	IStreamable* object = nullptr;
	bool created = false;
	try
	{
		if (!s.serialIStreamable(object, created, &IStream::isStreamableOf<T>))
			throw EStream(s, "another kind");
	}
	catch (...)
	{
		if (created)
			delete object;
		throw;
	}
	return std::unique_ptr<T>(dynamic_cast<T*>(object));
}

TEST_F(PSRecords, ALocatedReadAloneKeepsTheLinksToItself)
{
	CPSLocated loc;
	loc.resize(3);
	auto* gravity = new CPSGravity;
	auto* zone = new CPSZoneSphere;
	auto* emitter = new CPSEmitterOmni;
	for (CPSLocatedBindable* lb : std::initializer_list<CPSLocatedBindable*>{gravity, zone, emitter})
		loc.bind(lb);
	gravity->attachTarget(&loc);
	zone->attachTarget(&loc);
	emitter->setEmittedType(&loc);
	loc.newElement(CVector(1, 2, 3));
	const std::string bytes = writeAlone(&loc);

	std::unique_ptr<CPSLocated> back = readAlone<CPSLocated>(bytes);
	ASSERT_TRUE(back);
	EXPECT_EQ(back->getOwner(), nullptr);
	EXPECT_EQ(back->getSize(), 1u);
	ASSERT_EQ(back->getNbBoundObjects(), 3u);
	for (uint32 k = 0; k < 3; ++k)
		EXPECT_EQ(back->getBoundObject(k)->getOwner(), back.get());
	EXPECT_EQ(back->getDtorObservers().size(), 3u);
	EXPECT_EQ(back->getNbIntegrableForces(), 1u);
	EXPECT_EQ(back->getCollisionInfoNbRef(), 1u);
	EXPECT_EQ(writeAlone(back.get()), bytes);
}

TEST_F(PSRecords, RecordsReadAloneRefuseWhatNobodyWouldOwn)
{
	// A located whose gravity acts on a second located: that one would come with it, unowned.
	CPSLocated other;
	CPSLocated acting;
	auto* gravity = new CPSGravity;
	acting.bind(gravity);
	gravity->attachTarget(&other);
	// A located watched by a gravity bound nowhere: the gravity would come unowned.
	CPSLocated watched;
	CPSGravity unbound;
	watched.registerDtorObserver(&unbound);
	const std::string watchedBytes = writeAlone(&watched);
	watched.unregisterDtorObserver(&unbound);
	// A zone of no located acting on a located, and an emitter of none emitting into one.
	CPSLocated target;
	CPSZonePlane zone;
	zone.attachTarget(&target);
	CPSEmitterOmni emitter;
	emitter.setEmittedType(&target);

	EXPECT_THROW(readAlone<CPSLocated>(writeAlone(&acting)), EInvalidDataStream);
	EXPECT_THROW(readAlone<CPSLocated>(watchedBytes), EInvalidDataStream);
	EXPECT_THROW(readAlone<CPSLocatedBindable>(writeAlone(&zone)), EInvalidDataStream);
	EXPECT_THROW(readAlone<CPSLocatedBindable>(writeAlone(&emitter)), EInvalidDataStream);
	zone.releaseAllRef();
	emitter.setEmittedType(nullptr);

	// Alone, they read without those links.
	EXPECT_EQ(readAlone<CPSLocatedBindable>(writeAlone(&zone))->getOwner(), nullptr);
	EXPECT_EQ(dynamic_cast<CPSEmitter&>(*readAlone<CPSLocatedBindable>(writeAlone(&emitter))).getEmittedType(),
	          nullptr);
}

TEST_F(PSRecords, AMissingTargetOfABoundObjectReadAloneIsRefused)
{
	// A plane zone record up to its one target, a null link.
	CMemStream s;
	uint64 id = 1, none = 0;
	std::string className = "CPSZonePlane", name;
	uint8 planeVer = 1, zoneVer = 1, targetVer = 1;
	uint32 count = 1;
	s.serial(id, className, planeVer, zoneVer, targetVer);
	s.serial(none, name, count, none);
	EXPECT_THROW(readAlone<CPSLocatedBindable>(bytesOf(s)), EInvalidDataStream);
}

} // namespace
