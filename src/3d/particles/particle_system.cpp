/*
 * Runs a particle effect as one list of owned processes that is edited, streamed, animated and
 * drawn together. In step, the render passes refresh distance and colour and forward to the
 * processes, while an animation pass cuts the frame into substeps and walks the located processes
 * in emitter order, creating and removing particles. The time values and work lists are static, so
 * the steps of two systems must not overlap. A system matrix must be set before a step. Edits of
 * the process list have to keep owners, indices and the cached duration in line with it.
 */
#include "vyx/3d/particle_system.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <queue>

#include "vyx/3d/dru.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/ps_read_guard.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_util.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Process-wide values

TAnimationTime CParticleSystem::RealEllapsedTime = 0.f;
// Length of one motion substep. RealEllapsedTime is the matching time for the system date, and the
// two differ only when motion is slowed down while life keeps the full frame time.
TAnimationTime CParticleSystem::StepEllapsedTime = 0.f;
// Inverse of the time covered by the substeps together, so that StepEllapsedTime * InvFrameTime is
// the share of the frame that one substep stands for.
float CParticleSystem::InvFrameTime = 0.f;
// RealEllapsedTime divided by StepEllapsedTime. It is meaningful while a pass runs; step sets it
// to 0 when a pass completes.
float CParticleSystem::RealToStepTimeRatio = 1.f;
bool CParticleSystem::InsideSimLoop = false;
bool CParticleSystem::InsideRemoveLoop = false;
CParticleSystemModel* CParticleSystem::CurrentModel = nullptr;
bool CParticleSystem::ShowBBox = false;
bool CParticleSystem::LoadNames = false;

namespace
{
// Work lists of the located code, all empty at load.
std::vector<VXMISC::CSmartPtr<CPSSpawnBuffer>> SpawnBuffers;
std::vector<CVector> CreationPositions;
std::vector<uint32> ParticleToRemove;
std::vector<sint32> ParticleRemoveListIndex;

const CMatrix& identityMatrix()
{
	// A function static, so the getters that fall back on it can return a reference that stays
	// valid.
	static const CMatrix id;
	return id;
}

const char* const PresetNames[CParticleSystem::PresetLast] = {
    "Environment FX",      "Running Environment FX", "Spell FX",          "Looping Spell FX",
    "Minor transitory FX", "User defined",           "Moving Looping FX", "Spawned Environment FX",
    "Ground FX",           "Projectile FX",
};
} // namespace

std::vector<VXMISC::CSmartPtr<CPSSpawnBuffer>>& CParticleSystem::spawnBuffers()
{
	return SpawnBuffers;
}
std::vector<CVector>& CParticleSystem::creationPositions()
{
	return CreationPositions;
}
std::vector<uint32>& CParticleSystem::particleToRemove()
{
	return ParticleToRemove;
}
std::vector<sint32>& CParticleSystem::particleRemoveListIndex()
{
	return ParticleRemoveListIndex;
}

// ---------------------------------------------------------------------------------------------
// Construction

CParticleSystem::CParticleSystem()
{
	CPSReadGuard::created(this);
	_ViewMat.identity();
	_InvertedViewMat.identity();
}

// The system owns its processes, the colour scheme and the user basis record. Of the global value
// bindings it owns just the pointer array: the entries point into the process-wide map and must
// not be deleted here.
CParticleSystem::~CParticleSystem()
{
	CPSReadGuard::destroyed(this);
	for (CParticleSystemProcess* p : _ProcessVect)
		delete p;
	_ProcessVect.clear();
	delete _ColorAttenuationScheme;
	_ColorAttenuationScheme = nullptr;
	delete _UserCoordSystemInfo;
	_UserCoordSystemInfo = nullptr;
	delete[] _UserParamGlobalValue;
	_UserParamGlobalValue = nullptr;
}

namespace
{
// Reads a 32-bit enum, refusing values outside [0, count).
template <class E> void serialCheckedEnum(VXMISC::IStream& f, E& value, sint32 count, const char* what)
{
	if (!f.isReading())
	{
		f.serialEnum(value);
		return;
	}
	// Read as a plain integer and tested before the cast, so a negative or too large number throws
	// and the member keeps its former value.
	sint32 v = 0;
	f.serial(v);
	if (v < 0 || v >= count)
		throw VXMISC::EInvalidDataStream(f, (std::string("particle system ") + what + " out of range").c_str());
	value = E(v);
}
} // namespace

void CParticleSystem::serial(VXMISC::IStream& f)
{
	CPSReadGuard::readSystem(*this, f, [&]() { serialRecord(f); });
}

// The same code reads and writes a record, with later fields guarded by the version number. The
// order of the fields and their guards is the format itself: moving one makes existing records
// unreadable. Reading replaces the current contents, then derives the values that are not stored.
void CParticleSystem::serialRecord(VXMISC::IStream& f)
{
	// The stored delay has to match the processes being written, so an automatic one is estimated
	// afresh.
	if (!f.isReading() && _AutoDestroyDelay)
		_DestroyDelay = estimateDuration();
	const uint32 ver = f.serialVersion(19);
	if (ver < 19)
	{
		// Records before version 19 start with a matrix that is no longer used. It still has to be
		// read, or the fields after it would be taken from the wrong position.
		vxassert(f.isReading());
		CMatrix dropped;
		f.serial(dropped);
	}
	f.serial(_Date);
	if (f.isReading())
	{
		setColorAttenuationScheme(nullptr);
		// The map holds plain pointers to bindables of the processes deleted next, so its entries
		// must go with them.
		_ExternIDMap.clear();
		for (CParticleSystemProcess* p : _ProcessVect)
			delete p;
		_ProcessVect.clear();
	}
	f.serialStreamableCont(_ProcessVect);
	if (f.isReading())
	{
		_FontGenerator = nullptr;
		_FontManager = nullptr;
		delete[] _UserParamGlobalValue;
		_UserParamGlobalValue = nullptr;
		_BypassGlobalUserParam = 0;
		delete _UserCoordSystemInfo;
		_UserCoordSystemInfo = nullptr;
		// The number of users of the user matrix is not stored; it is counted again from the
		// processes just read. Null entries are skipped here and rejected at the end of the read.
		for (CParticleSystemProcess* p : _ProcessVect)
			if (p)
				addRefForUserSysCoordInfo(p->getUserMatrixUsageCount());
	}
	if (ver >= 2)
		serialPSName(f, _Name);
	if (ver >= 3)
	{
		f.serial(_AccurateIntegration);
		if (_AccurateIntegration)
			f.serial(_MotionSlowDown, _TimeThreshold, _MaxSteps);
		f.serial(_InvMaxViewDist, _LODRatio);
		// Only the inverse distance is stored. The current view distance starts at its maximum,
		// without any reduction from load balancing.
		_MaxViewDist = 1.f / _InvMaxViewDist;
		_InvCurrentViewDist = _InvMaxViewDist;
	}
	if (ver >= 4)
	{
		f.serial(_ComputeBBox);
		if (!_ComputeBBox)
			f.serial(_PreComputedBBox);
	}
	if (ver >= 5)
	{
		f.serial(_RemoveModelWhenOutOfRange);
		serialCheckedEnum(f, _DestroyCondition, sint32(last), "destroy condition");
		if (_DestroyCondition != none)
			f.serial(_DestroyDelay);
	}
	if (ver >= 6)
		f.serial(_ReleaseRscWhenHidden);
	// Version 7 alone stores the animation type as one boolean. It has no preset, so UserBehaviour
	// is chosen, which keeps applyPresetBehaviour below from overwriting the fields read.
	if (ver == 7)
	{
		bool animAlways = false;
		f.serial(animAlways);
		_AnimType = animAlways ? AnimInCluster : AnimVisible;
		_LifePreset = UserBehaviour;
	}
	if (ver >= 8)
	{
		serialCheckedEnum(f, _AnimType, sint32(LastValue), "anim type");
		// Any number: the presets past the named ones only keep it.
		sint32 preset = sint32(_LifePreset);
		f.serial(preset);
		_LifePreset = uint32(preset);
	}
	if (ver >= 9)
	{
		f.serial(_Sharable, _AutoLOD);
		if (_AutoLOD)
			f.serial(_AutoLODStartDistPercent, _AutoLODDegradationExponent, _AutoLODSkipParticles);
		f.serial(_ForceLifeTimeUpdate);
		serialScheme(f, _ColorAttenuationScheme);
	}
	if (ver >= 11)
		f.serial(_LoadBalancing);
	if (ver >= 12)
	{
		// One bit for each user parameter bound to a global value, followed by the names of just
		// those. With parameters 0 and 2 bound, the mask is 5 and two names follow. Names are
		// stored because the bindings are pointers into a map; reading looks them up again.
		uint8 mask = 0;
		if (!f.isReading() && _UserParamGlobalValue)
			for (uint32 k = 0; k < MaxPSUserParam; ++k)
				if (_UserParamGlobalValue[k])
					mask |= uint8(1u << k);
		f.serial(mask);
		for (uint32 k = 0; k < MaxPSUserParam; ++k)
			if (mask & (1u << k))
			{
				std::string name;
				if (!f.isReading())
					name = _UserParamGlobalValue[k]->first;
				f.serial(name);
				if (f.isReading())
					bindGlobalValueToUserParam(name, k);
			}
	}
	// Both flags come from the version 9 block above, so that block must be handled first.
	if (ver >= 13 && _AutoLOD && !_Sharable)
		f.serial(_MaxDistLODBias);
	if (ver >= 14)
		f.serial(_ClampEmissionPeriod);
	if (ver >= 15)
		f.serial(_BypassMaxNumIntegrationSteps);
	if (ver >= 17)
		f.serial(_ForceGlobalLighting);
	if (ver >= 18)
		f.serial(_AutoDestroyDelay);
	else
	{
		// Writing uses version 19, so this branch is met only on reading. Older records get an
		// automatic delay, with -1 asking for an estimate at first use.
		vxassert(f.isReading());
		_DestroyDelay = -1.f;
		_AutoDestroyDelay = true;
	}
	if (f.isReading())
	{
		// Must come before the calls below, which dereference the processes without a null test.
		for (CParticleSystemProcess* p : _ProcessVect)
			if (!p)
				throw VXMISC::EInvalidDataStream(f, "particle system record with a null process");
		updateWantedFaceCount();
		// For a preset other than UserBehaviour with an entry in the table, this replaces the
		// corresponding settings read above. It needs the complete process list, because setting
		// the bypass flag checks for a finite duration.
		applyPresetBehaviour(_LifePreset);
		updateProcessIndices();
	}
}

// ---------------------------------------------------------------------------------------------
// Process list

bool CParticleSystem::attach(CParticleSystemProcess* ptr)
{
	vxassert(ptr);
	vxassert(std::find(_ProcessVect.begin(), _ProcessVect.end(), ptr) == _ProcessVect.end());
	// Here a refused pointer is left untouched, whereas the refusal further down deletes the
	// process. A caller that gets false must therefore not use a newly passed process again.
	if (!ptr || isProcess(ptr))
		return false;
	_ProcessVect.push_back(ptr);
	ptr->setOwner(this);
	ptr->setIndex(uint32(_ProcessVect.size() - 1));
	// hasFiniteDuration examines the list, so the process has to be added before the test and
	// taken out again if it fails.
	if (_BypassMaxNumIntegrationSteps && !hasFiniteDuration())
	{
		remove(ptr);
		vxwarning("<void CParticleSystem::attach> Can't attach object : this causes the system to last forever, and it "
		          "has been flagged with 'BypassMaxNumIntegrationSteps'. Object is not attached");
		return false;
	}
	onDurationChanged();
	return true;
}

// Takes the process out of the list and deletes it. Later processes move down one place, so their
// stored indices are rewritten: after removing index 1 of four, the former 2 and 3 become 1 and 2.
void CParticleSystem::remove(CParticleSystemProcess* ptr)
{
	auto it = std::find(_ProcessVect.begin(), _ProcessVect.end(), ptr);
	vxassert(it != _ProcessVect.end());
	if (it == _ProcessVect.end())
		return;
	ptr->setOwner(nullptr);
	_ProcessVect.erase(it);
	delete ptr;
	onDurationChanged();
	updateProcessIndices();
}

// Takes a process out of the list without deleting it; the caller becomes its owner. Gives null
// for an index out of range.
CParticleSystemProcess* CParticleSystem::detach(uint32 index)
{
	vxassert(index < _ProcessVect.size());
	if (index >= _ProcessVect.size())
		return nullptr;
	CParticleSystemProcess* proc = _ProcessVect[index];
	// Done while the process is still listed, so the others drop their references to it before it
	// leaves the system.
	for (CParticleSystemProcess* p : _ProcessVect)
		p->releaseRefTo(proc);
	_ProcessVect.erase(_ProcessVect.begin() + index);
	proc->setOwner(nullptr);
	updateProcessIndices();
	onDurationChanged();
	return proc;
}

// Instantiates the shape and moves the processes of that copy into this system one by one. If one
// is refused, those already moved are handed back to the copy and deleted with it, so this system
// ends up with its former list.
bool CParticleSystem::merge(CParticleSystemShape* pss)
{
	vxassert(pss);
	vxassert(_Scene);
	if (!pss || !_Scene)
		return false;
	// A copy of its own even from a shared shape: its processes move into this system.
	CParticleSystem* duplicate = pss->instantiateSystem(_Scene, true);
	if (!duplicate)
		return false;
	static const char* const refusal = "<CParticleSystem::merge> Can't do the merge : this causes the system to last "
	                                   "forever, and it has been flagged with 'BypassMaxNumIntegrationSteps'. Merge is "
	                                   "not done.";
	// Attached processes also stay in this list until the outcome is known. Undoing the merge then
	// needs no new insertion, only the owners and indices, while a success has to empty the list.
	std::vector<CParticleSystemProcess*>& incoming = duplicate->_ProcessVect;
	std::vector<CParticleSystemProcess*> attached;
	bool refused = false;
	for (size_t k = 0; k < incoming.size(); ++k)
	{
		CParticleSystemProcess* p = incoming[k];
		// Its references move from the other system to this one.
		if (!attach(p))
		{
			// attach destroyed it.
			incoming.erase(incoming.begin() + k);
			refused = true;
			break;
		}
		attached.push_back(p);
	}
	if (!refused && _BypassMaxNumIntegrationSteps && !hasFiniteDuration())
		refused = true;
	if (refused)
	{
		for (CParticleSystemProcess* p : attached)
		{
			// detach renumbers the remaining processes, so getIndexOf is still right for the next
			// one in the loop. It also clears the owner, which is why the copy is set as owner
			// afterwards.
			detach(getIndexOf(*p));
			p->setOwner(duplicate);
		}
		duplicate->updateProcessIndices();
		vxwarning("%s", refusal);
		delete duplicate;
		return false;
	}
	// The copy's destructor deletes what it lists, and these processes now belong to this system.
	incoming.clear();
	delete duplicate;
	onDurationChanged();
	return true;
}

CParticleSystemProcess* CParticleSystem::getProcess(uint32 index)
{
	vxassert(index < _ProcessVect.size());
	return index < _ProcessVect.size() ? _ProcessVect[index] : nullptr;
}

const CParticleSystemProcess* CParticleSystem::getProcess(uint32 index) const
{
	vxassert(index < _ProcessVect.size());
	return index < _ProcessVect.size() ? _ProcessVect[index] : nullptr;
}

bool CParticleSystem::isProcess(const CParticleSystemProcess* process) const
{
	return std::find(_ProcessVect.begin(), _ProcessVect.end(), process) != _ProcessVect.end();
}

// Returns the index stored in the process without searching the list. It is meaningful only for a
// process of this system, and only while attach, detach and remove keep the numbers up to date.
uint32 CParticleSystem::getIndexOf(const CParticleSystemProcess& process) const
{
	return process.getIndex();
}

void CParticleSystem::updateProcessIndices()
{
	for (uint32 k = 0; k < _ProcessVect.size(); ++k)
		_ProcessVect[k]->setIndex(k);
}

// A duration is endless if emitters form a loop, or if a located that lasts forever has a particle
// bound to it or an emitter that emits forever. In the second case the first such object is
// reported; for a loop the output stays null, and findEmitterLoop can name the emitter.
bool CParticleSystem::hasFiniteDuration(CPSLocatedBindable** lastingForeverObj)
{
	if (lastingForeverObj)
		*lastingForeverObj = nullptr;
	if (findEmitterLoop())
		return false;
	for (CParticleSystemProcess* p : _ProcessVect)
	{
		if (!p->isLocated())
			continue;
		auto* loc = static_cast<CPSLocated*>(p);
		if (!loc->getLastForever())
			continue;
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
		{
			CPSLocatedBindable* lb = loc->getBoundObject(k);
			const bool endless =
			    (lb->getType() == PSBindableEmitter && static_cast<CPSEmitter*>(lb)->testEmitForever()) ||
			    lb->getType() == PSBindableParticle;
			if (endless)
			{
				if (lastingForeverObj)
					*lastingForeverObj = lb;
				return false;
			}
		}
	}
	return true;
}

bool CParticleSystem::findEmitterLoop(CPSEmitter** loopEmitter)
{
	if (loopEmitter)
		*loopEmitter = nullptr;
	for (CParticleSystemProcess* p : _ProcessVect)
	{
		if (!p->isLocated())
			continue;
		auto* loc = static_cast<CPSLocated*>(p);
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
		{
			CPSLocatedBindable* lb = loc->getBoundObject(k);
			if (lb->getType() == PSBindableEmitter && static_cast<CPSEmitter*>(lb)->checkLoop())
			{
				if (loopEmitter)
					*loopEmitter = static_cast<CPSEmitter*>(lb);
				return true;
			}
		}
	}
	return false;
}

// Turning the flag off is accepted at once. Turning it on needs a finite duration, because step
// then no longer caps the number of substeps; otherwise a warning is given and the flag keeps its
// value.
void CParticleSystem::setBypassMaxNumIntegrationSteps(bool on)
{
	if (on == _BypassMaxNumIntegrationSteps)
		return;
	if (!on || hasFiniteDuration())
	{
		_BypassMaxNumIntegrationSteps = on;
		checkPreset();
		return;
	}
	vxwarning("<CParticleSystem::setBypassMaxNumIntegrationSteps> Can't set flag to true. The system must have a "
	          "finite duration");
}

// Marks an automatic delay as unknown, so getDestroyDelay estimates it again. A delay set by hand
// is kept.
void CParticleSystem::onDurationChanged()
{
	if (_AutoDestroyDelay)
		_DestroyDelay = -1.f;
}

// ---------------------------------------------------------------------------------------------
// Settings

const char* CParticleSystem::getPresetName(uint32 preset)
{
	return preset < PresetLast ? PresetNames[preset] : "";
}

void CParticleSystem::applyPresetBehaviour(uint32 preset)
{
	struct CPreset
	{
		bool RemoveOutOfRange;
		TDestroyCondition Destroy;
		bool ReleaseRsc;
		TAnimType Anim;
		bool Bypass;
		bool ForceLife;
	};
	// Indexed by preset like PresetNames, so the rows of both tables must stay in the same order.
	// The third row, for example, removes the model out of range, destroys it when no particles
	// are left, animates it always and lifts the cap on substeps.
	static const CPreset presets[PresetLast] = {
	    {false, none, false, AnimVisible, false, false},
	    {false, none, false, AnimInCluster, false, false},
	    {true, noMoreParticles, false, AnimAlways, true, false},
	    {false, noMoreParticles, false, AnimVisible, false, false},
	    {true, noMoreParticles, true, AnimVisible, false, false},
	    {false, none, false, AnimVisible, false, false}, // user defined: not applied
	    {false, none, false, AnimVisible, false, true},
	    {true, noMoreParticles, false, AnimAlways, false, false},
	    {false, none, false, AnimAlways, false, true},
	    {false, noMoreParticles, false, AnimVisible, false, true},
	};
	if (preset < PresetLast && preset != UserBehaviour)
	{
		const CPreset& p = presets[preset];
		setDestroyModelWhenOutOfRange(p.RemoveOutOfRange);
		setDestroyCondition(p.Destroy);
		setReleaseRscWhenHidden(p.ReleaseRsc);
		setAnimType(p.Anim);
		setBypassMaxNumIntegrationSteps(p.Bypass);
		setForceLifeTimeUpdate(p.ForceLife);
	}
	// Stored after the setters, several of which run checkPreset. A number without a row in the
	// table changes no other setting and is just kept.
	_LifePreset = preset;
}

void CParticleSystem::setAnimType(TAnimType animType)
{
	vxassert(animType < LastValue);
	if (animType >= LastValue)
		return;
	_AnimType = animType;
	checkPreset();
}

void CParticleSystem::setDestroyCondition(TDestroyCondition dc)
{
	_DestroyCondition = dc;
	checkPreset();
}

void CParticleSystem::setDestroyModelWhenOutOfRange(bool on)
{
	_RemoveModelWhenOutOfRange = on;
	checkPreset();
}

void CParticleSystem::setReleaseRscWhenHidden(bool on)
{
	_ReleaseRscWhenHidden = on;
	checkPreset();
}

// Frames longer than the threshold are split into at most maxNbIntegrations substeps, unless the
// bypass flag lifts that cap. When the cap is hit, canSlowDown chooses between simulating less
// time and taking longer substeps.
void CParticleSystem::setAccurateIntegrationParams(TAnimationTime threshold, uint32 maxNbIntegrations, bool canSlowDown,
                                                   bool keepEllapsedTimeForLifeUpdate)
{
	_TimeThreshold = threshold;
	_MaxSteps = maxNbIntegrations;
	_MotionSlowDown = canSlowDown;
	_ForceLifeTimeUpdate = keepEllapsedTimeForLifeUpdate;
}

// ---------------------------------------------------------------------------------------------
// Queries

namespace
{
// Calls f on every bound object of every located; stops when f answers true.
template <class F> bool anyBound(const std::vector<CParticleSystemProcess*>& processes, F f)
{
	for (const CParticleSystemProcess* p : processes)
	{
		if (!p->isLocated())
			continue;
		auto* loc = static_cast<const CPSLocated*>(p);
		// The const_cast lets const queries and functions that change the objects share one
		// walker, so a callback can modify objects even when called from a const method.
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
			if (f(*loc, *const_cast<CPSLocatedBindable*>(loc->getBoundObject(k))))
				return true;
	}
	return false;
}
} // namespace

bool CParticleSystem::hasParticles() const
{
	for (const CParticleSystemProcess* p : _ProcessVect)
		if (p->hasParticles())
			return true;
	return false;
}

bool CParticleSystem::hasEmitters() const
{
	for (const CParticleSystemProcess* p : _ProcessVect)
		if (p->hasEmitters())
			return true;
	return false;
}

bool CParticleSystem::locatedsHaveParticles() const
{
	for (const CParticleSystemProcess* p : _ProcessVect)
		if (p->isLocated() && p->hasParticles())
			return true;
	return false;
}

bool CParticleSystem::hasOpaqueObjects() const
{
	return anyBound(_ProcessVect, [](const CPSLocated&, CPSLocatedBindable& lb)
	                { return lb.getType() == PSBindableParticle && static_cast<CPSParticle&>(lb).hasOpaqueFaces(); });
}

bool CParticleSystem::hasTransparentObjects() const
{
	return anyBound(
	    _ProcessVect, [](const CPSLocated&, CPSLocatedBindable& lb)
	    { return lb.getType() == PSBindableParticle && static_cast<CPSParticle&>(lb).hasTransparentFaces(); });
}

// With global lighting forced, the answer is true even for a system without any bound object.
bool CParticleSystem::hasLightableObjects() const
{
	if (_ForceGlobalLighting)
		return true;
	return anyBound(_ProcessVect,
	                [](const CPSLocated&, CPSLocatedBindable& lb)
	                {
		                if (lb.getType() != PSBindableParticle)
			                return false;
		                auto& p = static_cast<CPSParticle&>(lb);
		                return p.hasLightableFaces() || p.usesGlobalColorLighting();
	                });
}

bool CParticleSystem::hasActiveEmitters() const
{
	return anyBound(_ProcessVect, [](const CPSLocated&, CPSLocatedBindable& lb)
	                { return lb.getType() == PSBindableEmitter && lb.isActive(); });
}

bool CParticleSystem::hasBoundEmitters() const
{
	return anyBound(_ProcessVect,
	                [](const CPSLocated&, CPSLocatedBindable& lb) { return lb.getType() == PSBindableEmitter; });
}

// Adds the capacity of a located once for each particle object bound to it: a capacity of 100 with
// two such objects counts 200. The callback returns false so that the walk does not stop early.
uint32 CParticleSystem::getMaxParticleCount() const
{
	uint32 total = 0;
	anyBound(_ProcessVect,
	         [&total](const CPSLocated& loc, CPSLocatedBindable& lb)
	         {
		         if (lb.getType() == PSBindableParticle)
			         total += loc.getMaxSize();
		         return false;
	         });
	return total;
}

uint32 CParticleSystem::getParticleCount() const
{
	uint32 total = 0;
	anyBound(_ProcessVect,
	         [&total](const CPSLocated& loc, CPSLocatedBindable& lb)
	         {
		         if (lb.getType() == PSBindableParticle)
			         total += loc.getSize();
		         return false;
	         });
	return total;
}

// ---------------------------------------------------------------------------------------------
// Forwarders

void CParticleSystem::stepProcesses(TPSProcessPass pass)
{
	for (CParticleSystemProcess* p : _ProcessVect)
		p->step(pass);
}

void CParticleSystem::setZBias(float value)
{
	for (CParticleSystemProcess* p : _ProcessVect)
		p->setZBias(value);
}

void CParticleSystem::enumTexs(TPSTextureList& dest, IDriver& drv)
{
	for (CParticleSystemProcess* p : _ProcessVect)
		p->enumTexs(dest, drv);
}

void CParticleSystem::onShow(bool shown)
{
	for (CParticleSystemProcess* p : _ProcessVect)
		p->onShow(shown);
}

void CParticleSystem::setEmittersActive(bool active)
{
	anyBound(_ProcessVect,
	         [active](const CPSLocated&, CPSLocatedBindable& lb)
	         {
		         if (lb.getType() == PSBindableEmitter)
			         lb.setActive(active);
		         return false;
	         });
}

// Processes are told only when the date really changes. step advances _SystemDate directly and
// does not go through this notification.
void CParticleSystem::setSystemDate(float date)
{
	if (date == _SystemDate)
		return;
	_SystemDate = date;
	for (CParticleSystemProcess* p : _ProcessVect)
		p->systemDateChanged();
}

void CParticleSystem::shrinkToCurrentSizes()
{
	for (CParticleSystemProcess* p : _ProcessVect)
		if (p->isLocated())
		{
			auto* loc = static_cast<CPSLocated*>(p);
			loc->resize(loc->getSize());
		}
}

namespace
{
template <class F> void forEachSound(std::vector<CParticleSystemProcess*>& processes, F f)
{
	for (CParticleSystemProcess* p : processes)
	{
		if (!p->isLocated())
			continue;
		auto* loc = static_cast<CPSLocated*>(p);
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
			if (loc->getBoundObject(k)->getType() == PSBindableSound)
				f(*static_cast<CPSSound*>(loc->getBoundObject(k)));
	}
}
} // namespace

void CParticleSystem::stopSound()
{
	forEachSound(_ProcessVect, [](CPSSound& s) { s.stopSound(); });
}

void CParticleSystem::reactivateSound()
{
	forEachSound(_ProcessVect, [](CPSSound& s) { s.reactivateSound(); });
}

// ---------------------------------------------------------------------------------------------
// Box

void CParticleSystem::recomputeBBox(VXMISC::CAABBox& aabbox)
{
	bool first = true;
	VXMISC::CAABBox result;
	for (CParticleSystemProcess* p : _ProcessVect)
	{
		VXMISC::CAABBox box;
		if (!p->computeBBox(box))
			continue;
		// Boxes can be merged only in one basis, so a box expressed in another one is first
		// converted to the system's.
		if (p->getMatrixMode() != PSSystemMatrix)
			box = VXMISC::CAABBox::transformAABBox(
			    CPSLocated::getConversionMatrix(*this, PSSystemMatrix, p->getMatrixMode()), box);
		// The first box is taken as it is, so the initial value of result does not enlarge the
		// union. If no process gives a box, the result is a box of zero size at the origin.
		result = first ? box : VXMISC::CAABBox::computeAABBoxUnion(result, box);
		first = false;
	}
	if (first)
	{
		result.setCenter(CVector(0, 0, 0));
		result.setHalfSize(CVector(0, 0, 0));
	}
	aabbox = result;
}

// Recomputes the box only if it is automatic and an animation step has run since the last call;
// otherwise the stored one is returned. Both the automatic and the preset box live in
// _PreComputedBBox.
void CParticleSystem::computeBBox(VXMISC::CAABBox& aabbox)
{
	if (_ComputeBBox && _BBoxTouched)
	{
		recomputeBBox(_PreComputedBBox);
		_BBoxTouched = false;
	}
	aabbox = _PreComputedBBox;
}

void CParticleSystem::setPrecomputedBBox(const VXMISC::CAABBox& precompBBox)
{
	// With automatic boxes on, the next recomputation would overwrite the value given here.
	vxassert(!_ComputeBBox);
	_PreComputedBBox = precompBBox;
}

// ---------------------------------------------------------------------------------------------
// Step

void CParticleSystem::step(TPSProcessPass pass, TAnimationTime ellapsedTime, CParticleSystemShape& shape,
                           CParticleSystemModel& model)
{
	CurrentModel = &model;
	vxassert(_CoordSystemInfo.Matrix);
	if (_UserCoordSystemInfo)
		vxassert(_UserCoordSystemInfo->CoordSystemInfo.Matrix);

	if (pass == PSSolidRender || pass == PSBlendRender)
	{
		RealEllapsedTime = StepEllapsedTime = ellapsedTime;
		RealToStepTimeRatio = 1.f;
		// A sharable system refreshes its LOD ratio when drawn; another one keeps the ratio of its
		// last animation step and needs just the distance for the colour.
		const float dist = _Sharable ? updateLODRatio() : getDistanceToViewer();
		updateGlobalColor(dist);
		// Counts render passes: a solid and a blend pass in the same frame add two.
		++_Date;
		stepProcesses(pass);
		if (pass == PSBlendRender && ShowBBox && _Driver)
		{
			VXMISC::CAABBox box;
			computeBBox(box);
			_Driver->setupModelMatrix(getSysMat());
			CPSUtil::drawWireBox(*_Driver, box, CRGBA::White);
		}
		RealToStepTimeRatio = 0.f;
		return;
	}
	if (pass == PSToolRender)
	{
		RealEllapsedTime = StepEllapsedTime = ellapsedTime;
		RealToStepTimeRatio = 1.f;
		stepProcesses(pass);
		RealToStepTimeRatio = 0.f;
		return;
	}

	// Animation.
	if (ellapsedTime <= 0.f)
		return;
	// Only a positive time gets here, so the divisions by ellapsedTime below are defined. Global
	// values are copied first, so the whole step works with the same parameters.
	applyGlobalUserParams();

	uint32 nbPass = 1;
	StepEllapsedTime = ellapsedTime;
	_BBoxTouched = true;
	if (_AccurateIntegration && ellapsedTime > _TimeThreshold)
	{
		// With a threshold of 0.1, a frame of 0.35 gives four substeps of 0.0875. If _MaxSteps is
		// 2, slow-down runs two substeps of 0.1 and simulates only 0.2, while the other choice
		// runs two of 0.175.
		nbPass = uint32(std::ceil(ellapsedTime / _TimeThreshold));
		if (!_BypassMaxNumIntegrationSteps && nbPass > _MaxSteps)
		{
			nbPass = _MaxSteps;
			if (_MotionSlowDown)
			{
				vxassert(_TimeThreshold != 0);
				StepEllapsedTime = _TimeThreshold;
				// Based on the time really simulated, not on the frame time, so that the shares of
				// the substeps still add up to 1 and the system's movement is fully spread over
				// them.
				InvFrameTime = 1.f / (float(nbPass) * _TimeThreshold);
			}
			else
			{
				StepEllapsedTime = ellapsedTime / float(nbPass);
				InvFrameTime = 1.f / ellapsedTime;
			}
		}
		else
		{
			StepEllapsedTime = ellapsedTime / float(nbPass);
			InvFrameTime = 1.f / ellapsedTime;
		}
	}
	else
		InvFrameTime = 1.f / ellapsedTime;

	// Must precede computeAutoLODEmitRatio, which reads the ratio set here.
	updateLODRatio();
	if (_AutoLOD && !_Sharable)
		computeAutoLODEmitRatio();

	// Position deltas: null while the system is or was hidden.
	const CVector sysPos = getSysMat().getPos();
	if (_Hidden || _WasHidden)
	{
		_CoordSystemInfo.CurrentDeltaPos = CVector(0, 0, 0);
		// Moving the old position along makes the increments in the substep loop zero as well.
		// Without this, the first step after being shown would treat the whole path travelled
		// while hidden as movement of one frame.
		_CoordSystemInfo.OldPos = sysPos;
		if (_UserCoordSystemInfo)
		{
			_UserCoordSystemInfo->CoordSystemInfo.CurrentDeltaPos = CVector(0, 0, 0);
			_UserCoordSystemInfo->CoordSystemInfo.OldPos = getUserMatrix().getPos();
		}
	}
	else
	{
		// Offset from the current position back to the previous one; the substeps bring it to
		// zero. For a move from x = 0 to x = 10 in two substeps it starts at -10, then becomes -5
		// and 0.
		_CoordSystemInfo.CurrentDeltaPos = _CoordSystemInfo.OldPos - sysPos;
		if (_UserCoordSystemInfo)
		{
			CCoordSystemInfo& user = _UserCoordSystemInfo->CoordSystemInfo;
			user.CurrentDeltaPos = user.OldPos - getUserMatrix().getPos();
		}
	}

	// With the slow-down case above, a frame of 0.35 and two substeps of 0.1, forcing the life
	// update gives 0.175 per substep and a ratio of 1.75. Particles then age by the full frame
	// although their motion is slowed.
	RealEllapsedTime = _ForceLifeTimeUpdate ? ellapsedTime / float(nbPass) : StepEllapsedTime;
	RealToStepTimeRatio = RealEllapsedTime / StepEllapsedTime;

	// The order is kept in the shape and computed only while it is empty. The tests in the loop
	// below skip entries that are out of range or not located.
	std::vector<uint32>& order = shape.getProcessOrder();
	if (order.empty())
		getSortingByEmitterPrecedence(order);

	InsideSimLoop = true;

	if (SpawnBuffers.size() < _ProcessVect.size())
	{
		// There is one spawn buffer per process index. The list is shared between systems and only
		// grows, so just the new slots need an object.
		const size_t old = SpawnBuffers.size();
		SpawnBuffers.resize(_ProcessVect.size());
		for (size_t k = old; k < SpawnBuffers.size(); ++k)
			SpawnBuffers[k] = new CPSSpawnBuffer;
	}
	for (uint32 k = 0; k < _ProcessVect.size(); ++k)
	{
		if (!_ProcessVect[k]->isLocated())
			continue;
		auto* loc = static_cast<CPSLocated*>(_ProcessVect[k]);
		if (loc->hasLODDegradation())
			loc->doLODDegradation();
		SpawnBuffers[k]->MaxNumSpawns = loc->getMaxSize();
	}

	for (uint32 n = 0; n < nbPass; ++n)
	{
		// With equal substeps that cover the frame, the shares add up to 1, which brings the
		// offset to zero in the last one.
		const float blend = StepEllapsedTime * InvFrameTime;
		_CoordSystemInfo.CurrentDeltaPos += (sysPos - _CoordSystemInfo.OldPos) * blend;
		if (_UserCoordSystemInfo)
		{
			CCoordSystemInfo& user = _UserCoordSystemInfo->CoordSystemInfo;
			user.CurrentDeltaPos += (getUserMatrix().getPos() - user.OldPos) * blend;
		}
		// Outside emitter loops, a located comes before those it emits. Requests made by its
		// emitters are therefore already in the target's buffer when the target is reached, and
		// become particles in the same substep.
		for (uint32 index : order)
		{
			if (index >= _ProcessVect.size() || !_ProcessVect[index]->isLocated())
				continue;
			auto* loc = static_cast<CPSLocated*>(_ProcessVect[index]);
			// Grown to the largest capacity met so far; new entries start at -1.
			if (ParticleRemoveListIndex.size() < loc->getMaxSize())
				ParticleRemoveListIndex.resize(loc->getMaxSize(), -1);
			if (loc->getSize() != 0)
			{
				if (loc->hasCollisionInfos())
					CPSLocated::resetCollisions(loc->getSize());
				if (!loc->isParametricMotionEnabled())
					loc->computeMotion();
				loc->updateLife();
				// Handles the particles that already existed, from index 0 on. Removal comes after
				// spawns and collisions, so a particle that dies in this substep is still present
				// for both.
				loc->computeSpawns(0, false);
				if (loc->hasCollisionInfos())
					loc->updateCollisions();
				if (!ParticleToRemove.empty())
					loc->removeOldParticles();
			}
			if (index < SpawnBuffers.size() && !SpawnBuffers[index]->Buffer.empty())
			{
				// The size shows whether the requests really produced particles. With 10 particles
				// and 3 created, before is 10 and after is 13.
				const uint32 before = loc->getSize();
				loc->createSpawnedParticles();
				const uint32 after = loc->getSize();
				if (after != before)
				{
					if (loc->hasCollisionInfos())
					{
						CPSLocated::resetCollisions(after);
						loc->computeNewParticleMotion(before);
					}
					// Starts at the first new index: the older particles were handled above and
					// would otherwise emit twice in one substep.
					loc->computeSpawns(before, true);
					if (loc->hasCollisionInfos())
						loc->updateCollisions();
					if (!ParticleToRemove.empty())
						loc->removeOldParticles();
				}
			}
			// Forces are computed once creation and removal are done, so they act on the current
			// particles. The next substep's computeMotion comes after them.
			if (!loc->isParametricMotionEnabled())
				loc->computeForces();
		}
		// The date follows the life time, not the motion time, so with a forced life update it
		// advances by the whole frame even when motion is slowed down.
		_SystemDate += RealEllapsedTime;
		stepProcesses(PSMotion);
	}

	// Parametric motion is evaluated from the date, so one call with the final date replaces the
	// integration done in each substep.
	for (CParticleSystemProcess* p : _ProcessVect)
		if (p->isParametricMotionEnabled())
			p->performParametricMotion(_SystemDate);

	updateWantedFaceCount();

	// Requests live until the end of the step: what was not created is dropped, so that nothing
	// reaches the processes of the next system stepped.
	for (uint32 k = 0; k < _ProcessVect.size() && k < SpawnBuffers.size(); ++k)
		SpawnBuffers[k]->Buffer.clear();

	InsideSimLoop = false;
	// Updated only now, because the substeps and the interpolate functions measure movement from
	// the position at the start of the frame.
	_CoordSystemInfo.OldPos = sysPos;
	if (_UserCoordSystemInfo)
		_UserCoordSystemInfo->CoordSystemInfo.OldPos = getUserMatrix().getPos();
	// Remembered so that the first step after the system is shown again still uses null movement.
	_WasHidden = _Hidden;
	RealToStepTimeRatio = 0.f;
}

bool CParticleSystem::isDestroyConditionVerified() const
{
	if (_DestroyCondition == none)
		return false;
	// The delay protects a system that has not produced particles yet: at its start it would
	// already meet a condition such as noMoreParticles.
	if (_SystemDate <= getDestroyDelay())
		return false;
	switch (_DestroyCondition)
	{
		case noMoreParticles:
			return !hasParticles();
		case noMoreParticlesAndEmitters:
			return !hasParticles() && !hasEmitters();
		default:
			vxassert(0);
			return false;
	}
}

// A negative delay means unknown and is estimated on demand, then cached even though the method is
// const. An endless system is estimated at -1, so it stays unknown and is estimated again on the
// next call. The result is at least 1.
TAnimationTime CParticleSystem::getDestroyDelay() const
{
	if (_DestroyDelay < 0.f)
		_DestroyDelay = estimateDuration();
	return std::max(_DestroyDelay, 1.f);
}

// Turning the automatic mode off keeps the delay last stored; turning it on discards that delay.
void CParticleSystem::setAutoComputeDelayBeforeDeathConditionTest(bool on)
{
	if (on == _AutoDestroyDelay)
		return;
	_AutoDestroyDelay = on;
	if (on)
		_DestroyDelay = -1.f;
}

// Estimates when the last particle dies by following emission chains from the located processes
// that hold particles now. Each chain carries the date at which the next located can receive its
// last particles, and the largest end date wins. Particles bound to a located that lasts forever
// give -1 at once.
float CParticleSystem::estimateDuration() const
{
	float result = 0.f;
	typedef std::pair<float, const CPSLocated*> TDated;
	for (const CParticleSystemProcess* p : _ProcessVect)
	{
		if (!p->isLocated())
			continue;
		auto* loc = static_cast<const CPSLocated*>(p);
		if (!loc->getSize())
			continue;
		// Ordered by date, the latest first. It is seeded once per located, however many emitters
		// are bound to it.
		std::priority_queue<TDated> queue;
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
		{
			const CPSLocatedBindable* lb = loc->getBoundObject(k);
			if (lb->getType() == PSBindableParticle)
			{
				if (loc->getLastForever())
					return -1.f;
				result = std::max(result, loc->getMaxLife());
			}
			else if (lb->getType() == PSBindableEmitter && queue.empty())
				queue.push(TDated(0.f, loc));
		}
		std::vector<const CPSLocated*> visited;
		while (!queue.empty())
		{
			TDated top = queue.top();
			queue.pop();
			float date = top.first;
			const CPSLocated* l = top.second;
			visited.push_back(l);
			bool leaf = true;
			for (uint32 k = 0; k < l->getNbBoundObjects(); ++k)
			{
				const CPSLocatedBindable* lb = l->getBoundObject(k);
				if (lb->getType() != PSBindableEmitter)
					continue;
				auto* em = const_cast<CPSEmitter*>(static_cast<const CPSEmitter*>(lb));
				const CPSLocated* target = em->getEmittedType();
				// A located already visited in this search is not followed again, which is what
				// ends the walk when emitters form a loop.
				if (!target || std::find(visited.begin(), visited.end(), target) != visited.end())
					continue;
				float start;
				if (!l->getLastForever())
					start = date + l->getMaxLife();
				else if (em->getEmissionType() == CPSEmitter::regular)
				{
					if (em->getMaxEmissionCount() == 0)
						start = date + em->getEmissionDelay();
					else
					{
						// A varying period is taken at its maximum, which gives the latest
						// possible end.
						const float period =
						    em->getPeriodScheme() ? em->getPeriodScheme()->getMaxValue() : em->getPeriod();
						start = date + em->getEmissionDelay() + float(em->getMaxEmissionCount()) * period;
					}
				}
				else
					start = date;
				queue.push(TDated(start, target));
				leaf = false;
			}
			// Life is added here only at the end of a chain, since the start date of a target
			// already includes the emitter's life. An emitter living 2 whose target lives 3 gives
			// 0 + 2, then 2 + 3 = 5.
			if (leaf)
			{
				if (!l->getLastForever())
					date += l->getMaxLife();
				result = std::max(result, date);
			}
		}
	}
	return result;
}

// ---------------------------------------------------------------------------------------------
// Bases

void CParticleSystem::setSysMat(const CMatrix* m)
{
	// The pointer is kept, so the matrix must outlive its use here. The inverse is computed at the
	// time of the call: after changing the matrix in place, call this again. A null pointer leaves
	// the former inverse.
	_CoordSystemInfo.Matrix = m;
	// Before the first step there is no previous position; taking the current one avoids a false
	// movement in that step.
	if (_SystemDate == 0.f)
		_CoordSystemInfo.OldPos = m ? m->getPos() : CVector(0, 0, 0);
	if (m)
		_CoordSystemInfo.InvMatrix = m->inverted();
}

// Has no effect unless a process uses the user matrix, because the record that holds it exists
// only then.
void CParticleSystem::setUserMatrix(const CMatrix* m)
{
	if (!_UserCoordSystemInfo)
		return;
	CCoordSystemInfo& info = _UserCoordSystemInfo->CoordSystemInfo;
	info.Matrix = m;
	// Without a user matrix the system's position is taken, in line with the fallback of
	// getUserMatrix.
	if (_SystemDate == 0.f)
		info.OldPos =
		    m ? m->getPos() : (_CoordSystemInfo.Matrix ? _CoordSystemInfo.Matrix->getPos() : CVector(0, 0, 0));
	if (m)
	{
		info.InvMatrix = m->inverted();
		// Goes from user space to world and then into the system's basis. It uses the system
		// matrix of this moment, so setSysMat has to be called first when both change.
		CMatrix userToFX = getInvertedSysMat();
		userToFX *= *m;
		_UserCoordSystemInfo->UserBasisToFXBasis = userToFX;
		CMatrix fxToUser = info.InvMatrix;
		fxToUser *= getSysMat();
		_UserCoordSystemInfo->FXBasisToUserBasis = fxToUser;
	}
}

void CParticleSystem::setViewMatrix(const CMatrix& m)
{
	_ViewMat = m;
	_InvertedViewMat = m.inverted();
}

const CMatrix& CParticleSystem::getSysMat() const
{
	return _CoordSystemInfo.Matrix ? *_CoordSystemInfo.Matrix : identityMatrix();
}

const CMatrix& CParticleSystem::getInvertedSysMat() const
{
	return _CoordSystemInfo.InvMatrix;
}

// Falls back to the system matrix when no user matrix is set, so callers always get a usable
// basis. getInvertedUserMatrix tests the same condition, which keeps the two a matching pair.
const CMatrix& CParticleSystem::getUserMatrix() const
{
	if (_UserCoordSystemInfo && _UserCoordSystemInfo->CoordSystemInfo.Matrix)
		return *_UserCoordSystemInfo->CoordSystemInfo.Matrix;
	return getSysMat();
}

const CMatrix& CParticleSystem::getInvertedUserMatrix() const
{
	if (_UserCoordSystemInfo && _UserCoordSystemInfo->CoordSystemInfo.Matrix)
		return _UserCoordSystemInfo->CoordSystemInfo.InvMatrix;
	return getInvertedSysMat();
}

const CMatrix& CParticleSystem::getUserToFXMatrix() const
{
	return _UserCoordSystemInfo ? _UserCoordSystemInfo->UserBasisToFXBasis : identityMatrix();
}

const CMatrix& CParticleSystem::getFXToUserMatrix() const
{
	return _UserCoordSystemInfo ? _UserCoordSystemInfo->FXBasisToUserBasis : identityMatrix();
}

// Creates the user basis record with the first reference. The count must equal the sum of
// getUserMatrixUsageCount over the processes, which checkIntegrity tests.
void CParticleSystem::addRefForUserSysCoordInfo(uint32 numRefs)
{
	if (!numRefs)
		return;
	if (!_UserCoordSystemInfo)
		_UserCoordSystemInfo = new CUserCoordSystemInfo;
	vxassert(_UserCoordSystemInfo);
	_UserCoordSystemInfo->NumRef = uint16(_UserCoordSystemInfo->NumRef + numRefs);
}

// The record is deleted with its last reference, and the user matrix getters then fall back. A
// release larger than the count is refused as a whole, so the count cannot wrap below zero.
void CParticleSystem::releaseRefForUserSysCoordInfo(uint32 numRefs)
{
	if (!numRefs)
		return;
	vxassert(_UserCoordSystemInfo);
	if (!_UserCoordSystemInfo)
		return;
	vxassert(numRefs <= _UserCoordSystemInfo->NumRef);
	if (numRefs > _UserCoordSystemInfo->NumRef)
		return;
	_UserCoordSystemInfo->NumRef = uint16(_UserCoordSystemInfo->NumRef - numRefs);
	if (_UserCoordSystemInfo->NumRef == 0)
	{
		delete _UserCoordSystemInfo;
		_UserCoordSystemInfo = nullptr;
	}
}

// Only entering or leaving PSUserMatrix changes the count; a change between two other modes, or
// none at all, leaves it as it is.
void CParticleSystem::matrixModeChanged(CParticleSystemProcess* proc, TPSMatrixMode oldMode, TPSMatrixMode newMode)
{
	vxassert(proc);
	vxassert(isProcess(proc));
	if (oldMode != PSUserMatrix && newMode == PSUserMatrix)
		addRefForUserSysCoordInfo();
	else if (oldMode == PSUserMatrix && newMode != PSUserMatrix)
		releaseRefForUserSysCoordInfo();
}

// Gives the system's offset at deltaT before the end of the current substep. For the move of 10 in
// two substeps, with a frame of 0.1, the first substep ends at -5; a deltaT of 0.05 subtracts 10 *
// 0.5 and gives -10, the start of the frame. It is valid only inside a step, while OldPos is still
// the former position.
void CParticleSystem::interpolateFXPosDelta(CVector& dest, TAnimationTime deltaT)
{
	vxassert(_CoordSystemInfo.Matrix);
	dest =
	    _CoordSystemInfo.CurrentDeltaPos - (getSysMat().getPos() - _CoordSystemInfo.OldPos) * (deltaT * InvFrameTime);
}

void CParticleSystem::interpolateUserPosDelta(CVector& dest, TAnimationTime deltaT)
{
	if (!_UserCoordSystemInfo)
	{
		interpolateFXPosDelta(dest, deltaT);
		return;
	}
	const CCoordSystemInfo& info = _UserCoordSystemInfo->CoordSystemInfo;
	dest = info.CurrentDeltaPos - (getUserMatrix().getPos() - info.OldPos) * (deltaT * InvFrameTime);
}

// ---------------------------------------------------------------------------------------------
// Level of detail

float CParticleSystem::getDistanceToViewer() const
{
	return (getSysMat().getPos() - _InvertedViewMat.getPos()).norm();
}

float CParticleSystem::updateLODRatio()
{
	const float dist = getDistanceToViewer();
	// At distance 25 with a current view distance of 100 the result is 0.75; beyond the view
	// distance it stays at 0.
	_OneMinusCurrentLODRatio = std::clamp(1.f - dist * _InvCurrentViewDist, 0.f, 1.f);
	return dist;
}

uint32 CParticleSystem::getLODLevel() const
{
	// Measures depth along the J axis of the inverted view matrix, not the straight distance. With
	// a view distance of 100 and _LODRatio 0.5, a depth of 60 gives 0.6 and level 2.
	const CVector d = (getSysMat().getPos() - _InvertedViewMat.getPos()) * _InvCurrentViewDist;
	const float x = std::fabs(d * _InvertedViewMat.getJ());
	return x > _LODRatio ? 2 : 1;
}

// Gives a plane equation for a point p in the requested basis: p * v + offset is its depth from
// the viewer as a fraction of the current view distance. The viewer is converted once, so the
// points need no conversion.
void CParticleSystem::getLODVect(CVector& v, float& offset, TPSMatrixMode matrixMode)
{
	CVector dir = _InvertedViewMat.getJ();
	CVector pos = _InvertedViewMat.getPos();
	switch (matrixMode)
	{
		case PSWorldMatrix:
			break;
		case PSSystemMatrix:
			dir = getInvertedSysMat().mulVector(dir);
			pos = getInvertedSysMat().mulPoint(pos);
			break;
		case PSUserMatrix:
		{
			const CMatrix& inv = getInvertedUserMatrix();
			dir = inv.mulVector(dir);
			pos = inv.mulPoint(pos);
			break;
		}
		default:
			vxassert(0);
			return;
	}
	v = dir * _InvCurrentViewDist;
	offset = -(pos * v);
}

void CParticleSystem::setMaxViewDist(float maxDist)
{
	vxassert(maxDist > 0.f);
	// Written as a negated comparison so that a NaN is refused too, like zero and negative
	// distances.
	if (!(maxDist > 0.f))
		return;
	_MaxViewDist = maxDist;
	// Also drops any reduction made by setGrantedFaceCount until that is called again.
	_InvMaxViewDist = _InvCurrentViewDist = 1.f / maxDist;
}

void CParticleSystem::setLODRatio(float ratio)
{
	vxassert(ratio > 0 && ratio <= 1.f);
	_LODRatio = ratio;
}

void CParticleSystem::setupAutoLOD(float startDistPercent, uint8 degradationExponent)
{
	vxassert(startDistPercent < 1.f);
	vxassert(degradationExponent > 0);
	_AutoLODStartDistPercent = startDistPercent;
	_AutoLODDegradationExponent = degradationExponent;
}

void CParticleSystem::setMaxDistLODBias(float lodBias)
{
	_MaxDistLODBias = std::clamp(lodBias, 0.f, 1.f);
}

void CParticleSystem::computeAutoLODEmitRatio()
{
	const float a = 1.f - _OneMinusCurrentLODRatio;
	if (_AutoLODStartDistPercent >= a)
	{
		_AutoLODEmitRatio = 1.f;
		return;
	}
	// Falls from 1 at the start distance to 0 at the view limit. With start 0.5, a = 0.75 gives w
	// = 0.5 and, for exponent 2, p = 0.25; a bias of 0.2 then gives 0.2 + 0.8 * 0.25 = 0.4. The
	// bias is thus the ratio left at the limit.
	const float w = std::clamp((a - 1.f) / (_AutoLODStartDistPercent - 1.f), 0.f, 1.f);
	float p = w;
	for (uint32 k = 1; k < _AutoLODDegradationExponent; ++k)
		p *= w;
	_AutoLODEmitRatio = std::max(0.f, _MaxDistLODBias + (1.f - _MaxDistLODBias) * p);
}

// ---------------------------------------------------------------------------------------------
// Load balancing

void CParticleSystem::updateWantedFaceCount()
{
	uint32 total = 0;
	for (const CParticleSystemProcess* p : _ProcessVect)
		total += p->getNumWantedTris();
	_MaxWantedFaces = total;
}

// Falls linearly with distance: 1000 faces at half the maximum view distance give 500. Uses the
// maximum distance, not the current one, so an earlier grant does not reduce the next demand.
float CParticleSystem::getWantedFaceCount(float dist) const
{
	if (_LoadBalancing && dist <= _MaxViewDist)
		return (1.f - dist * _InvMaxViewDist) * float(_MaxWantedFaces);
	return 0.f;
}

void CParticleSystem::setGrantedFaceCount(uint32 nbFaces)
{
	if (!_LoadBalancing)
	{
		_InvCurrentViewDist = _InvMaxViewDist;
		return;
	}
	const float dist = getDistanceToViewer();
	const uint32 wanted = uint32(getWantedFaceCount(dist));
	// Solves for the view distance at which the linear fall gives exactly the granted count. With
	// 1000 faces at most, distance 50 and 250 granted, the inverse becomes 750 / 50000 = 0.015,
	// and 1 - 50 * 0.015 leaves 0.25 of the faces. The distance test avoids dividing by almost
	// zero.
	if (nbFaces < wanted && wanted != 0 && _MaxWantedFaces != 0 && dist >= 0.0001f)
		_InvCurrentViewDist = float(_MaxWantedFaces - nbFaces) / (float(_MaxWantedFaces) * dist);
	else
		_InvCurrentViewDist = _InvMaxViewDist;
}

// ---------------------------------------------------------------------------------------------
// Global colour

void CParticleSystem::setColorAttenuationScheme(CPSAttribMaker<CRGBA>* scheme)
{
	// Takes ownership of the scheme. Passing the current one again must return here, or it would
	// be deleted and then kept.
	if (scheme == _ColorAttenuationScheme)
		return;
	delete _ColorAttenuationScheme;
	_ColorAttenuationScheme = scheme;
}

// The scheme is read at the distance as a fraction of the maximum view distance; without one the
// colour starts as white. The user colour is applied first, so the lighted colour includes it as
// well.
void CParticleSystem::updateGlobalColor(float dist)
{
	if (_ColorAttenuationScheme)
		_GlobalColor = _ColorAttenuationScheme->get(std::clamp(dist * _InvMaxViewDist, 0.f, 1.f));
	else
		_GlobalColor = CRGBA::White;
	CRGBA c = _GlobalColor;
	_GlobalColor.modulate(c, _UserColor);
	_GlobalColorLighted.modulate(_GlobalColor, _LightingColor);
}

// ---------------------------------------------------------------------------------------------
// User parameters and external ids

namespace
{
// Process-wide named values, made at load; entries are never removed.
std::map<std::string, float> GlobalValues;
std::map<std::string, CVector> GlobalVectorValues;
} // namespace

void CParticleSystem::setUserParam(uint32 userParamIndex, float value)
{
	vxassert(userParamIndex < MaxPSUserParam);
	if (userParamIndex < MaxPSUserParam)
		_UserParam[userParamIndex] = std::clamp(value, 0.f, 1.f);
}

float CParticleSystem::getUserParam(uint32 userParamIndex) const
{
	vxassert(userParamIndex < MaxPSUserParam);
	return userParamIndex < MaxPSUserParam ? _UserParam[userParamIndex] : 0.f;
}

void CParticleSystem::bindGlobalValueToUserParam(const std::string& globalValueName, uint32 userParamIndex)
{
	vxassert(userParamIndex < MaxPSUserParam);
	if (userParamIndex >= MaxPSUserParam)
		return;
	// An empty name removes the binding. The array is freed with its last binding, so a null array
	// tells step at once that nothing is bound.
	if (globalValueName.empty())
	{
		if (!_UserParamGlobalValue)
			return;
		_UserParamGlobalValue[userParamIndex] = nullptr;
		for (uint32 k = 0; k < MaxPSUserParam; ++k)
			if (_UserParamGlobalValue[k])
				return;
		delete[] _UserParamGlobalValue;
		_UserParamGlobalValue = nullptr;
		return;
	}
	if (!_UserParamGlobalValue)
		_UserParamGlobalValue = new TGlobalValuesMap::value_type* [MaxPSUserParam] {};
	auto it = GlobalValues.find(globalValueName);
	if (it == GlobalValues.end())
		it = GlobalValues.emplace(globalValueName, 0.f).first;
	// Elements of a std::map keep their address when others are inserted, so this pointer stays
	// valid as the map grows.
	_UserParamGlobalValue[userParamIndex] = &*it;
}

std::string CParticleSystem::getGlobalValueName(uint32 userParamIndex) const
{
	vxassert(userParamIndex < MaxPSUserParam);
	if (userParamIndex >= MaxPSUserParam || !_UserParamGlobalValue || !_UserParamGlobalValue[userParamIndex])
		return std::string();
	return _UserParamGlobalValue[userParamIndex]->first;
}

void CParticleSystem::bypassGlobalUserParamValue(uint8& mask, uint32 userParamIndex, bool byPass)
{
	vxassert(userParamIndex < MaxPSUserParam);
	if (userParamIndex >= MaxPSUserParam)
		return;
	// Each parameter has one bit: index 2 sets or clears the value 4 and leaves the other bits
	// alone.
	if (byPass)
		mask |= uint8(1u << userParamIndex);
	else
		mask &= uint8(~(1u << userParamIndex));
}

bool CParticleSystem::isGlobalUserParamValueBypassed(uint8 mask, uint32 userParamIndex)
{
	vxassert(userParamIndex < MaxPSUserParam);
	return userParamIndex < MaxPSUserParam && (mask & (1u << userParamIndex)) != 0;
}

void CParticleSystem::bypassGlobalUserParamValue(uint32 userParamIndex, bool byPass)
{
	bypassGlobalUserParamValue(_BypassGlobalUserParam, userParamIndex, byPass);
}

bool CParticleSystem::isGlobalUserParamValueBypassed(uint32 userParamIndex) const
{
	return isGlobalUserParamValueBypassed(_BypassGlobalUserParam, userParamIndex);
}

// Overwrites bound parameters at each animation step, so a value given to setUserParam for one of
// them lasts only if its bypass bit is set.
void CParticleSystem::applyGlobalUserParams()
{
	if (!_UserParamGlobalValue)
		return;
	for (uint32 k = 0; k < MaxPSUserParam; ++k)
		if (_UserParamGlobalValue[k] && !(_BypassGlobalUserParam & (1u << k)))
			_UserParam[k] = _UserParamGlobalValue[k]->second;
}

void CParticleSystem::setGlobalValue(const std::string& name, float value)
{
	vxassert(!name.empty());
	// Clamped here because applyGlobalUserParams copies the value unchanged, and user parameters
	// must stay in 0 to 1.
	GlobalValues[name] = std::clamp(value, 0.f, 1.f);
}

// An unknown name gives 0 and does not create an entry.
float CParticleSystem::getGlobalValue(const std::string& name)
{
	auto it = GlobalValues.find(name);
	return it == GlobalValues.end() ? 0.f : it->second;
}

void CParticleSystem::setGlobalVectorValue(const std::string& name, const CVector& value)
{
	vxassert(!name.empty());
	GlobalVectorValues[name] = value;
}

CVector CParticleSystem::getGlobalVectorValue(const std::string& name)
{
	vxassert(!name.empty());
	auto it = GlobalVectorValues.find(name);
	return it == GlobalVectorValues.end() ? CVector(0, 0, 0) : it->second;
}

// Creates the value as a null vector if the name is new. The handle points straight at the map
// entry, so later reads and writes need no search and see changes made through
// setGlobalVectorValue.
CParticleSystem::CGlobalVectorValueHandle CParticleSystem::getGlobalVectorValueHandle(const std::string& name)
{
	vxassert(!name.empty());
	auto it = GlobalVectorValues.find(name);
	if (it == GlobalVectorValues.end())
		it = GlobalVectorValues.emplace(name, CVector(0, 0, 0)).first;
	CGlobalVectorValueHandle handle;
	handle._Name = &it->first;
	handle._Value = &it->second;
	return handle;
}

const std::string& CParticleSystem::CGlobalVectorValueHandle::getName() const
{
	vxassert(_Name);
	static const std::string none;
	return _Name ? *_Name : none;
}

const CVector& CParticleSystem::CGlobalVectorValueHandle::get() const
{
	vxassert(_Value);
	static const CVector null(0, 0, 0);
	return _Value ? *_Value : null;
}

void CParticleSystem::CGlobalVectorValueHandle::set(const CVector& value)
{
	vxassert(_Value);
	if (_Value)
		*_Value = value;
}

// ---------------------------------------------------------------------------------------------
// External ids

void CParticleSystem::registerLocatedBindableExternID(uint32 id, CPSLocatedBindable* lb)
{
	vxassert(lb);
	vxassert(lb->getOwner() && lb->getOwner()->getOwner() == this);
	// Id 0 stands for no id and is not stored. Several bindables may share another id.
	if (!lb || id == 0)
		return;
	_ExternIDMap.insert(TExternIDMap::value_type(id, lb));
}

void CParticleSystem::unregisterLocatedBindableExternID(CPSLocatedBindable* lb)
{
	vxassert(lb);
	vxassert(lb->getOwner() && lb->getOwner()->getOwner() == this);
	if (!lb || lb->getExternID() == 0)
		return;
	// Searches under the id the bindable has now, so it must be called before that id changes.
	auto range = _ExternIDMap.equal_range(lb->getExternID());
	for (auto it = range.first; it != range.second; ++it)
		if (it->second == lb)
		{
			_ExternIDMap.erase(it);
			return;
		}
	vxassert(0);
}

uint32 CParticleSystem::countBindablesWithExternID(uint32 id) const
{
	return uint32(_ExternIDMap.count(id));
}

// index selects among the bindables that share the id and is counted down while walking them; past
// the last one the result is null.
CPSLocatedBindable* CParticleSystem::getBindableByExternID(uint32 id, uint32 index)
{
	auto range = _ExternIDMap.equal_range(id);
	for (auto it = range.first; it != range.second; ++it, --index)
		if (index == 0)
			return it->second;
	return nullptr;
}

const CPSLocatedBindable* CParticleSystem::getBindableByExternID(uint32 id, uint32 index) const
{
	return const_cast<CParticleSystem*>(this)->getBindableByExternID(id, index);
}

// The index runs over registered bindables, not distinct ids, so a shared id appears several
// times. The search is linear, and 0 is returned for an index out of range.
uint32 CParticleSystem::getExternID(uint32 index) const
{
	vxassert(index < _ExternIDMap.size());
	if (index >= _ExternIDMap.size())
		return 0;
	auto it = _ExternIDMap.begin();
	std::advance(it, index);
	return it->first;
}

void CParticleSystem::getExternIDs(std::vector<uint32>& dest) const
{
	dest.clear();
	dest.reserve(_ExternIDMap.size());
	for (const auto& e : _ExternIDMap)
		dest.push_back(e.first);
}

// ---------------------------------------------------------------------------------------------
// Precedence and diagnostics

void CParticleSystem::getSortingByEmitterPrecedence(std::vector<uint32>& result) const
{
	// Topological sort: the degree of a process is the number of emitters that still have to come
	// before it. Processes of degree 0 are output, which lowers the degree of what they emit. If 0
	// emits 1 and 2, and 1 emits 2, the degrees 0, 1, 2 lead to the order 0, 1, 2.
	const uint32 n = uint32(_ProcessVect.size());
	std::vector<uint32> degree(n, 0);
	auto forEachEmitted = [&](uint32 k, auto&& fn)
	{
		if (!_ProcessVect[k]->isLocated())
			return;
		const auto* loc = static_cast<const CPSLocated*>(_ProcessVect[k]);
		for (uint32 b = 0; b < loc->getNbBoundObjects(); ++b)
		{
			const CPSLocatedBindable* lb = loc->getBoundObject(b);
			if (lb->getType() != PSBindableEmitter)
				continue;
			const CPSLocated* target = static_cast<const CPSEmitter*>(lb)->getEmittedType();
			if (target && isProcess(target))
				fn(getIndexOf(*target));
		}
	};
	// Two emitters with the same target count twice here and are subtracted twice below, so the
	// degree still reaches 0.
	for (uint32 k = 0; k < n; ++k)
		forEachEmitted(k, [&](uint32 t) { ++degree[t]; });
	const uint32 maxDegree = n ? *std::max_element(degree.begin(), degree.end()) : 0;
	std::vector<std::list<uint32>> buckets(maxDegree + 1);
	// Iterators into a std::list stay valid while other elements come and go, so a process can be
	// moved between buckets without a search.
	std::vector<std::list<uint32>::iterator> place(n);
	for (uint32 k = 0; k < n; ++k)
		place[k] = buckets[degree[k]].insert(buckets[degree[k]].end(), k);
	result.clear();
	result.reserve(n);
	// Processes on an emitter loop, and those fed by it, do not reach degree 0 and are left out of
	// the result.
	while (!buckets.empty() && !buckets[0].empty())
	{
		const uint32 p = buckets[0].front();
		buckets[0].pop_front();
		result.push_back(p);
		forEachEmitted(p,
		               [&](uint32 t)
		               {
			               vxassert(degree[t] != 0);
			               if (degree[t] == 0)
				               return;
			               buckets[degree[t]].erase(place[t]);
			               --degree[t];
			               place[t] = buckets[degree[t]].insert(buckets[degree[t]].end(), t);
		               });
	}
}

// A bindable is added once for each of its targets that matches, so one that lists the located
// twice appears twice.
void CParticleSystem::getTargeters(const CPSLocated* target, std::vector<CPSTargetLocatedBindable*>& targeters)
{
	vxassert(target);
	vxassert(isProcess(target));
	targeters.clear();
	for (CParticleSystemProcess* p : _ProcessVect)
	{
		if (!p->isLocated())
			continue;
		auto* loc = static_cast<CPSLocated*>(p);
		for (uint32 b = 0; b < loc->getNbBoundObjects(); ++b)
			if (auto* tb = dynamic_cast<CPSTargetLocatedBindable*>(loc->getBoundObject(b)))
				for (uint32 t = 0; t < tb->getNbTargets(); ++t)
					if (tb->getTarget(t) == target)
						targeters.push_back(tb);
	}
}

// Checks through assertions alone that the user basis record exists exactly when processes use the
// user matrix, that its count equals their sum, and that each process names this system as its
// owner.
void CParticleSystem::checkIntegrity()
{
	uint32 userMatrixUsageCount = 0;
	for (CParticleSystemProcess* p : _ProcessVect)
		userMatrixUsageCount += p->getUserMatrixUsageCount();
	if (userMatrixUsageCount != 0)
	{
		vxassert(_UserCoordSystemInfo != NULL);
		vxassert(_UserCoordSystemInfo && _UserCoordSystemInfo->NumRef == userMatrixUsageCount);
	}
	else
		vxassert(_UserCoordSystemInfo == NULL);
	for (uint32 k = 0; k < _ProcessVect.size(); ++k)
		vxassert(_ProcessVect[k]->getOwner() == this);
}

void CParticleSystem::dumpHierarchy()
{
	for (uint32 k = 0; k < _ProcessVect.size(); ++k)
	{
		if (!_ProcessVect[k]->isLocated())
			continue;
		auto* loc = static_cast<CPSLocated*>(_ProcessVect[k]);
		// Prints the position in the process list, so the numbers have gaps where a process is not
		// located.
		vxinfo("Located %u : %s @%p", unsigned(k), loc->getName().c_str(), static_cast<void*>(loc));
		for (uint32 b = 0; b < loc->getNbBoundObjects(); ++b)
		{
			CPSLocatedBindable* lb = loc->getBoundObject(b);
			if (lb->getType() != PSBindableEmitter)
				continue;
			CPSLocated* et = static_cast<CPSEmitter*>(lb)->getEmittedType();
			vxinfo("    emitter %s : emit %s @%p", lb->getName().c_str(), et ? et->getName().c_str() : "none",
			       static_cast<void*>(et));
		}
	}
}

} // namespace VX3D
