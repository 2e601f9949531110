#include "vyx/3d/ps_read_guard.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_force.h"
#include "vyx/3d/ps_zone.h"

namespace VX3D
{

namespace
{

struct CTracker
{
	std::unordered_set<CParticleSystem*> Systems;
	std::unordered_set<CPSLocated*> Locateds;
	std::unordered_set<CPSLocatedBindable*> Bindables;
	std::unordered_set<CPSAttribMakerBase*> Schemes;
};

// The read in progress on this thread (systems may be read on a loading thread).
thread_local CTracker* Current = nullptr;

} // namespace

// ---------------------------------------------------------------------------------------------

void CPSReadGuard::created(CParticleSystem* ps)
{
	if (Current)
		Current->Systems.insert(ps);
}
void CPSReadGuard::destroyed(CParticleSystem* ps)
{
	if (Current)
		Current->Systems.erase(ps);
}
void CPSReadGuard::created(CPSLocated* loc)
{
	if (Current)
		Current->Locateds.insert(loc);
}
void CPSReadGuard::destroyed(CPSLocated* loc)
{
	if (Current)
		Current->Locateds.erase(loc);
}
void CPSReadGuard::created(CPSLocatedBindable* lb)
{
	if (Current)
		Current->Bindables.insert(lb);
}
void CPSReadGuard::destroyed(CPSLocatedBindable* lb)
{
	if (Current)
		Current->Bindables.erase(lb);
}
void CPSReadGuard::created(CPSAttribMakerBase* scheme)
{
	if (Current)
		Current->Schemes.insert(scheme);
}
void CPSReadGuard::destroyed(CPSAttribMakerBase* scheme)
{
	if (Current)
		Current->Schemes.erase(scheme);
}

bool CPSReadGuard::reading()
{
	return Current != nullptr;
}

void CPSReadGuard::discard(VXMISC::IStreamable* object)
{
	if (!object)
		return;
	if (Current)
	{
		// Graph objects and schemes made by this read are freed with the rest of it.
		if (auto* lb = dynamic_cast<CPSLocatedBindable*>(object); lb && Current->Bindables.count(lb))
			return;
		if (auto* loc = dynamic_cast<CPSLocated*>(object); loc && Current->Locateds.count(loc))
			return;
		if (auto* sc = dynamic_cast<CPSAttribMakerBase*>(object); sc && Current->Schemes.count(sc))
			return;
	}
	delete object;
}

// ---------------------------------------------------------------------------------------------

namespace
{

// True when the graph read is whole and consistent: the processes, each owned by owner (the system
// read, or none for a located read alone), hold every object made.
bool checkGraph(const CParticleSystem* owner, const CTracker& t, const std::vector<CParticleSystemProcess*>& processes)
{
	if (!t.Systems.empty())
		return false;
	std::unordered_set<const CPSLocated*> locateds;
	std::unordered_set<const CPSLocatedBindable*> bindables;
	std::vector<CPSLocated*> locs;
	for (CParticleSystemProcess* p : processes)
	{
		auto* loc = dynamic_cast<CPSLocated*>(p);
		if (!loc || loc->getOwner() != owner || !locateds.insert(loc).second)
			return false;
		locs.push_back(loc);
	}
	for (CPSLocated* loc : locs)
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
		{
			const CPSLocatedBindable* lb = loc->getBoundObject(k);
			if (!lb || lb->getOwner() != loc || !bindables.insert(lb).second)
				return false;
		}
	for (CPSLocated* loc : t.Locateds)
		if (!locateds.count(loc))
			return false;
	for (CPSLocatedBindable* lb : t.Bindables)
		if (!bindables.count(lb))
			return false;

	// What each located must have registered: its observers, collision and force references.
	struct CExpected
	{
		std::multiset<const CPSLocatedBindable*> Observers;
		std::multiset<const CPSForce*> Integrable;
		uint32 NonIntegrable = 0;
		uint32 Collisions = 0;
	};
	std::map<const CPSLocated*, CExpected> expected;
	for (CPSLocated* loc : locs)
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
		{
			CPSLocatedBindable* lb = loc->getBoundObject(k);
			if (auto* em = dynamic_cast<CPSEmitter*>(lb))
			{
				const CPSLocated* et = em->getEmittedType();
				if (et)
				{
					if (!locateds.count(et))
						return false;
					expected[et].Observers.insert(lb);
				}
			}
			if (auto* tb = dynamic_cast<CPSTargetLocatedBindable*>(lb))
			{
				std::unordered_set<const CPSLocated*> seen;
				for (uint32 n = 0; n < tb->getNbTargets(); ++n)
				{
					const CPSLocated* target = tb->getTarget(n);
					if (!target || !locateds.count(target) || !seen.insert(target).second)
						return false;
					CExpected& e = expected[target];
					e.Observers.insert(lb);
					if (auto* force = dynamic_cast<const CPSForce*>(lb))
					{
						if (force->isIntegrable())
							e.Integrable.insert(force);
						else
							++e.NonIntegrable;
					}
					else if (dynamic_cast<const CPSZone*>(lb))
					{
						++e.Collisions;
						++e.NonIntegrable;
					}
				}
			}
		}
	for (CPSLocated* loc : locs)
	{
		const CExpected& e = expected[loc];
		const std::vector<CPSLocatedBindable*>& obs = loc->getDtorObservers();
		if (std::multiset<const CPSLocatedBindable*>(obs.begin(), obs.end()) != e.Observers)
			return false;
		if (loc->getCollisionInfoNbRef() != e.Collisions || loc->getNonIntegrableForceNbRefs() != e.NonIntegrable)
			return false;
		if (e.Collisions != 0 && !loc->getCollisionNextPos())
			return false;
		if (loc->getNbIntegrableForces() != e.Integrable.size())
			return false;
	}
	return true;
}

} // namespace

// Clears every reference of the objects read so that each can be deleted on its own.
struct CPSReadGuardAccess
{
	static void disarm(CParticleSystem& ps)
	{
		ps._ProcessVect.clear();
		ps._ExternIDMap.clear();
		delete ps._UserCoordSystemInfo;
		ps._UserCoordSystemInfo = nullptr;
	}
	static void disarm(CPSLocated& loc)
	{
		loc._LocatedBoundCont.clear();
		loc._DtorObserversVect.clear();
		loc._IntegrableForces.clear();
		loc._CollisionInfoNbRef = 0;
		loc._NonIntegrableForceNbRefs = 0;
		loc._Owner = nullptr;
	}
	static void disarm(CPSLocatedBindable& lb)
	{
		lb._Owner = nullptr;
		lb._ExternID = 0;
		if (auto* tb = dynamic_cast<CPSTargetLocatedBindable*>(&lb))
			tb->_Targets.clear();
		if (auto* em = dynamic_cast<CPSEmitter*>(&lb))
			em->_EmittedType = nullptr;
	}
	// A located's schemes go before the sweep, which would otherwise free them under it.
	static void dropSchemes(CPSLocated& loc)
	{
		delete loc._LifeScheme;
		loc._LifeScheme = nullptr;
		delete loc._MassScheme;
		loc._MassScheme = nullptr;
	}
	static std::vector<CParticleSystemProcess*>& processes(CParticleSystem& ps) { return ps._ProcessVect; }
	static CPSAttribMaker<CRGBA>*& colorScheme(CParticleSystem& ps) { return ps._ColorAttenuationScheme; }
};

namespace
{

// Frees every object the read made without following its references (the root, made before the
// read, was disarmed by the caller), and ends the read.
void freeAll(CTracker& tracker)
{
	for (CParticleSystem* ps : tracker.Systems)
		CPSReadGuardAccess::disarm(*ps);
	for (CPSLocated* loc : tracker.Locateds)
		CPSReadGuardAccess::disarm(*loc);
	for (CPSLocatedBindable* lb : tracker.Bindables)
		CPSReadGuardAccess::disarm(*lb);
	// Each deletion untracks the object and the schemes it owns.
	while (!tracker.Bindables.empty())
		delete *tracker.Bindables.begin();
	while (!tracker.Locateds.empty())
		delete *tracker.Locateds.begin();
	while (!tracker.Systems.empty())
		delete *tracker.Systems.begin();
	while (!tracker.Schemes.empty())
		delete *tracker.Schemes.begin();
	Current = nullptr;
}

// Runs body tracking what it makes; on a throw or a refusal by accepted, frees all of it after
// disarm has cleared the root's links.
void guardedRead(VXMISC::IStream& f, const std::function<void()>& body,
                 const std::function<bool(const CTracker&)>& accepted, const std::function<void()>& disarm,
                 const char* refusal)
{
	CTracker tracker;
	Current = &tracker;
	try
	{
		body();
	}
	catch (...)
	{
		disarm();
		freeAll(tracker);
		throw;
	}
	if (!accepted(tracker))
	{
		disarm();
		freeAll(tracker);
		throw VXMISC::EInvalidDataStream(f, refusal);
	}
	Current = nullptr;
}

} // namespace

void CPSReadGuard::readSystem(CParticleSystem& root, VXMISC::IStream& f, const std::function<void()>& body)
{
	if (Current)
	{
		// A system inside another record: checked and cleaned by the outermost read.
		body();
		return;
	}
	guardedRead(
	    f, body, [&](const CTracker& t) { return checkGraph(&root, t, CPSReadGuardAccess::processes(root)); },
	    [&]()
	    {
		    CPSReadGuardAccess::disarm(root);
		    // The root's scheme is its own; it goes now so that the sweep cannot free it twice.
		    CPSAttribMaker<CRGBA>*& scheme = CPSReadGuardAccess::colorScheme(root);
		    delete scheme;
		    scheme = nullptr;
	    },
	    "particle system record with an inconsistent object graph");
}

void CPSReadGuard::readLocated(CPSLocated& root, VXMISC::IStream& f, const std::function<void()>& body)
{
	if (Current)
	{
		body();
		return;
	}
	guardedRead(
	    f, body, [&](const CTracker& t) { return checkGraph(nullptr, t, {&root}); },
	    [&]()
	    {
		    CPSReadGuardAccess::disarm(root);
		    CPSReadGuardAccess::dropSchemes(root);
	    },
	    "particle located record with an inconsistent object graph");
}

void CPSReadGuard::readLinks(VXMISC::IStream& f, const std::function<void()>& body)
{
	if (Current)
	{
		body();
		return;
	}
	guardedRead(
	    f, body,
	    [](const CTracker& t)
	    { return t.Systems.empty() && t.Locateds.empty() && t.Bindables.empty() && t.Schemes.empty(); },
	    []() {}, "particle link to a located not read before it");
}

// ---------------------------------------------------------------------------------------------
// Schemes

CPSAttribMakerBase::CPSAttribMakerBase()
{
	CPSReadGuard::created(this);
}

CPSAttribMakerBase::CPSAttribMakerBase(const CPSAttribMakerBase& other) : VXMISC::IStreamable(other)
{
	CPSReadGuard::created(this);
}

CPSAttribMakerBase::~CPSAttribMakerBase()
{
	CPSReadGuard::destroyed(this);
}

namespace PSSchemeDetail
{

CPSAttribMakerBase* readScheme(VXMISC::IStream& f, const std::type_info& /* wanted */,
                               CPSAttribMakerBase* (*cast)(VXMISC::IStreamable*))
{
	VXMISC::IStreamable* p = nullptr;
	bool created = false;
	try
	{
		f.serialIStreamable(p, created);
	}
	catch (...)
	{
		if (created)
			CPSReadGuard::discard(p);
		throw;
	}
	if (!p)
		return nullptr;
	CPSAttribMakerBase* scheme = cast(p);
	if (!created || !scheme)
	{
		if (created)
			CPSReadGuard::discard(p);
		throw VXMISC::EInvalidDataStream(f, "particle scheme expected");
	}
	return scheme;
}

} // namespace PSSchemeDetail

} // namespace VX3D
