/*
 * Creates particles in one located, the emitted type, from the instances of another, the owner:
 * periodically, on death, on a bounce, once or on request. The paths take a particle count from a
 * constant or a scheme, cap it by getEmissionCapacity, let emit supply a position and speed per
 * particle, and pass these to the emitted located. Phases, emission counts and scheme memory are
 * held per owner instance, so newElement, deleteElement and resize must follow the owner's own
 * changes. Settings that could make a system endless are tested against it and rolled back or
 * refused.
 */
#include "vyx/3d/ps_emitter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vyx/3d/dru.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_read_guard.h"
#include "vyx/3d/ps_util.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// Shared by all emitters. While true, deleteElement(index) removes an instance without its onDeath
// emission.
bool CPSEmitter::SuppressEmitOnDeath = false;

namespace
{
// Indexed by the TEmissionType value, so the order must follow the enum. An entry missing at the
// end would be a null pointer, not a compile error.
const char* const EmissionTypeNames[CPSEmitter::numEmissionType] = {"regular", "onDeath", "once", "onBounce",
                                                                    "externEmit"};
} // namespace

CPSEmitter::~CPSEmitter()
{
	// The emitter owns both schemes, but only observes the emitted located: that one is
	// unregistered from, not deleted, so it won't later notify a dead observer.
	delete _PeriodScheme;
	delete _GenNbScheme;
	if (_EmittedType)
		_EmittedType->unregisterDtorObserver(this);
}

const char* CPSEmitter::getEmissionTypeName(TEmissionType type)
{
	vxassert(uint32(type) < numEmissionType);
	return uint32(type) < numEmissionType ? EmissionTypeNames[type] : "";
}

bool CPSEmitter::hasEmitters() const
{
	vxassert(_Owner);
	return _Owner && _Owner->getSize() != 0;
}

void CPSEmitter::step(TPSProcessPass pass)
{
	if (pass == PSToolRender)
		showTool();
}

void CPSEmitter::notifyTargetRemoved(CPSLocated* ptr)
{
	// Called when the target itself goes away, so the pointer is just cleared; going through
	// setEmittedType would call back into the located to unregister.
	vxassert(ptr == _EmittedType && _EmittedType);
	CPSLocatedBindable::notifyTargetRemoved(ptr);
	_EmittedType = nullptr;
}

void CPSEmitter::releaseRefTo(const CParticleSystemProcess* other)
{
	if (_EmittedType && _EmittedType == other)
		setEmittedType(nullptr);
}

void CPSEmitter::releaseAllRef()
{
	setEmittedType(nullptr);
}

void CPSEmitter::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(6);
	CPSLocatedBindable::serial(f);
	// The emitted located's own record lists its observers: no registration here.
	if (f.isReading())
	{
		// Another class is refused before it reads; a located half read is the read guard's.
		try
		{
			CPSReadGuard::readLinks(
			    f,
			    [&]()
			    {
				    VXMISC::IStreamable* read = nullptr;
				    bool created = false;
				    const bool accepted =
				        f.serialIStreamable(read, created, &VXMISC::IStream::isStreamableOf<CPSLocated>);
				    // A null link passes the test below and leaves an emitter without a target;
				    // only a refused or wrongly typed object throws.
				    _EmittedType = dynamic_cast<CPSLocated*>(read);
				    if (!accepted || (read && !_EmittedType))
					    throw VXMISC::EInvalidDataStream(f, "particle emitted type is not a located");
			    });
		}
		catch (...)
		{
			// The destructor calls unregisterDtorObserver on a non-null _EmittedType, so a failed
			// read must not leave one behind.
			_EmittedType = nullptr;
			throw;
		}
	}
	else
	{
		VXMISC::IStreamable* written = _EmittedType;
		f.serialIStreamable(written);
	}
	f.serial(_Phase);
	// Emission code indexes _Phase with the owner's instance index, so a stream whose two sizes
	// differ is refused here.
	if (f.isReading() && _Owner && _Phase.getSize() != _Owner->getSize())
		throw VXMISC::EInvalidDataStream(f, "particle emitter phases do not match its located");
	f.serial(_SpeedInheritanceFactor, _EmitInSpeedBasis);
	if (f.isReading())
	{
		// Read as a plain integer and range-checked before the cast, so that _EmissionType never
		// takes an unknown value from a stream.
		sint32 type = 0;
		f.serial(type);
		if (type < 0 || type >= numEmissionType)
			throw VXMISC::EInvalidDataStream(f, "particle emission type out of range");
		_EmissionType = TEmissionType(type);
	}
	else
		f.serialEnum(_EmissionType);
	if (_EmissionType == regular)
	{
		bool periodScheme = _PeriodScheme != nullptr;
		f.serial(periodScheme);
		if (periodScheme)
		{
			if (f.isReading())
			{
				// The old scheme is freed and the pointer cleared before the read, so an exception
				// in serialScheme can't leave a dangling pointer for the destructor.
				delete _PeriodScheme;
				_PeriodScheme = nullptr;
			}
			serialScheme(f, _PeriodScheme);
		}
		else
			f.serial(_Period);
		if (ver >= 3)
		{
			// The counts themselves are not in the stream: after a read they restart at 0 for the
			// instances present.
			f.serial(_EmissionDelay, _MaxEmissionCount);
			if (f.isReading())
				updateEmissionCountArray();
		}
	}
	bool genNbScheme = _GenNbScheme != nullptr;
	f.serial(genNbScheme);
	if (genNbScheme)
	{
		if (f.isReading())
		{
			delete _GenNbScheme;
			_GenNbScheme = nullptr;
		}
		serialScheme(f, _GenNbScheme);
	}
	else
		f.serial(_GenNb);
	// Versions 2 to 5 stored one flag instead of the matrix mode. True maps to no separate
	// direction mode. False maps to the opposite frame: an owner in PSSystemMatrix gets
	// PSWorldMatrix, an owner in another mode gets PSSystemMatrix. Writing uses the newest
	// version, hence the assertion.
	if (ver > 1 && ver < 6)
	{
		vxassert(f.isReading());
		bool emitDirBasis = true;
		f.serial(emitDirBasis);
		if (emitDirBasis)
		{
			_UseDirectionMatrixMode = false;
			_DirectionMatrixMode = PSSystemMatrix;
		}
		else
		{
			_UseDirectionMatrixMode = true;
			_DirectionMatrixMode = _Owner && _Owner->getMatrixMode() == PSSystemMatrix ? PSWorldMatrix : PSSystemMatrix;
		}
	}
	if (ver >= 4)
		f.serial(_ConsistentEmission);
	if (ver >= 5)
		f.serial(_BypassAutoLOD);
	if (ver >= 6)
	{
		f.serial(_UseDirectionMatrixMode);
		serialMatrixMode(f, _DirectionMatrixMode);
	}
}

namespace
{
// Instance index of the owner is the editor's selection.
bool isSelected(const CPSLocatedBindable& lb, const CPSLocated* owner, uint32 index)
{
	const CParticleSystem* ps = owner ? owner->getOwner() : nullptr;
	if (!ps)
		return false;
	CPSLocated* loc = nullptr;
	CPSLocatedBindable* bd = nullptr;
	uint32 edited = 0;
	ps->getCurrentEditedElement(loc, edited, bd);
	// A null bd means that the located is selected rather than one of its bound objects, so its
	// emitters count as selected too.
	return loc == owner && edited == index && (!bd || bd == &lb);
}
} // namespace

CRGBA CPSEmitter::getToolColor(uint32 index) const
{
	return isSelected(*this, _Owner, index) ? CRGBA(255, 0, 0, 255) : CRGBA(127, 127, 127, 255);
}

void CPSEmitter::showTool()
{
	if (!_Owner || _Owner->getSize() == 0)
		return;
	IDriver* driver = getDriver();
	if (!driver)
		return;
	setupDriverModelMatrix();
	const CVector I = _Owner->computeI();
	const CVector K = _Owner->computeK();
	const float sSize = 0.1f;
	CMaterial mat;
	mat.setBlendFunc(CMaterial::TBlend(0), CMaterial::TBlend(0));
	mat.setBlend(true);
	mat.setZWrite(false);
	mat.setZFunc(CMaterial::TZFunc(4));
	mat.setLighting(false, CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(0, 0, 0), 10.f);
	std::vector<CLine> lines;
	for (uint32 k = 0; k < _Owner->getSize(); ++k)
	{
		const CVector& c = _Owner->getPos()[k];
		lines.clear();
		// Four segments cross at the instance, along I, K and the two diagonals of the plane they
		// span, which gives an eight-pointed star. The vector is cleared per instance because each
		// star may have its own colour.
		lines.emplace_back(c - sSize * I, c + sSize * I);
		lines.emplace_back(c - sSize * K, c + sSize * K);
		lines.emplace_back(c - sSize * (I + K), c + sSize * (I + K));
		lines.emplace_back(c - sSize * (I - K), c + sSize * (I - K));
		mat.setColor(getToolColor(k));
		CDRU::drawLinesUnlit(lines, mat, *driver);
	}
}

void CPSEmitter::setOwner(CPSLocated* psl)
{
	// The base call comes first: the count array is sized from the new owner's getMaxSize and
	// getSize.
	CPSLocatedBindable::setOwner(psl);
	updateEmissionCountArray();
}

// ---------------------------------------------------------------------------------------------
// Settings

bool CPSEmitter::setEmittedType(CPSLocated* et)
{
	// The old target is unregistered before the new one is registered, so setting the same located
	// again ends with one registration. Passing null clears the link and is not tested for loops
	// or duration.
	CPSLocated* old = _EmittedType;
	if (_EmittedType)
		_EmittedType->unregisterDtorObserver(this);
	if (et)
		et->registerDtorObserver(this);
	_EmittedType = et;
	CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (!ps)
		return true;
	if (et)
	{
		// The test runs with the new link already in place, which is why a refusal has to undo it.
		// A system flagged to bypass the integration step limit must have a finite duration; for
		// others it is enough that emitters form no loop.
		const bool finite = ps->getBypassMaxNumIntegrationSteps() ? ps->hasFiniteDuration() : !ps->findEmitterLoop();
		if (!finite)
		{
			// The old target comes back without a new check: it was accepted before.
			et->unregisterDtorObserver(this);
			if (old)
				old->registerDtorObserver(this);
			_EmittedType = old;
			vxwarning("<CPSLocated::setEmittedType> Can't set new emitted type : this causes the system to last "
			          "forever, and it has been flagged with 'BypassMaxNumIntegrationSteps'. New emitted type is not "
			          "set");
			return false;
		}
	}
	ps->onDurationChanged();
	return true;
}

bool CPSEmitter::setEmissionType(TEmissionType type)
{
	vxassert(uint32(type) < numEmissionType);
	CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (ps)
	{
		if (ps->getBypassMaxNumIntegrationSteps())
		{
			// testEmitForever reads _EmissionType, so the new type is put in on trial and the old
			// one restored if the owner's instances would then emit forever.
			const TEmissionType old = _EmissionType;
			_EmissionType = type;
			if (testEmitForever())
			{
				_EmissionType = old;
				vxwarning("<CPSEmitter::setEmissionType> can't set emission type to '%s' with the current "
				          "configuration : the system has been flagged with \t\t\t\t\t\t\t\t   "
				          "'BypassMaxNumIntegrationSteps', and should have a finite duration.  \t\t\t\t\t\t\t\t   The "
				          "flag is not set",
				          getEmissionTypeName(type));
				return false;
			}
		}
		ps->onDurationChanged();
	}
	_EmissionType = type;
	return true;
}

bool CPSEmitter::setMaxEmissionCount(uint8 count)
{
	if (count == _MaxEmissionCount)
		return true;
	vxassert(_Owner && _Owner->getOwner());
	CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (ps && ps->getBypassMaxNumIntegrationSteps())
	{
		// The new limit is tried out and taken back at once, whatever the result. It is stored for
		// good only further down, just before the count array is rebuilt from it.
		const uint8 old = _MaxEmissionCount;
		_MaxEmissionCount = count;
		const bool forever = testEmitForever();
		_MaxEmissionCount = old;
		if (forever)
		{
			vxwarning(
			    "<CPSEmitter::setMaxEmissionCount> can't set max emission count to %d  \t\t\t\t\t   with the "
			    "current configuration : the system has been flagged with     \t\t\t\t\t   "
			    "'BypassMaxNumIntegrationSteps', and should have a finite duration.    \t\t\t\t\t   The new value "
			    "is not set",
			    int(count));
			return false;
		}
	}
	if (ps)
		ps->onDurationChanged();
	_MaxEmissionCount = count;
	updateEmissionCountArray();
	return true;
}

void CPSEmitter::setPeriod(float period)
{
	// A scheme takes precedence over the constant wherever the period is read, so it has to go for
	// the new value to have any effect.
	delete _PeriodScheme;
	_PeriodScheme = nullptr;
	_Period = period;
	if (_Owner && _Owner->getOwner())
		_Owner->getOwner()->onDurationChanged();
}

void CPSEmitter::setPeriodScheme(CPSAttribMaker<float>* scheme)
{
	vxassert(scheme);
	// The scheme becomes the emitter's property. Setting the current one again returns early,
	// since replacing it by itself could free the object still in use.
	if (!scheme || scheme == _PeriodScheme)
		return;
	psReplaceScheme(_PeriodScheme, scheme, _Owner);
	if (_Owner && _Owner->getOwner())
		_Owner->getOwner()->onDurationChanged();
}

void CPSEmitter::setGenNb(uint32 genNb)
{
	// getGenNb prefers the scheme, so it is removed to let the constant count.
	delete _GenNbScheme;
	_GenNbScheme = nullptr;
	_GenNb = genNb;
}

void CPSEmitter::setGenNbScheme(CPSAttribMaker<uint32>* scheme)
{
	vxassert(scheme);
	if (!scheme)
		return;
	psReplaceScheme(_GenNbScheme, scheme, _Owner);
}

void CPSEmitter::setEmissionDelay(float seconds)
{
	_EmissionDelay = seconds;
	if (_Owner && _Owner->getOwner())
		_Owner->getOwner()->onDurationChanged();
}

void CPSEmitter::setEmitInSpeedBasis(bool on)
{
	// The use of the user matrix depends on three settings together, so each of their setters
	// samples it before and after the change. Turning the speed basis on while the direction mode
	// is PSUserMatrix, for instance, gives the reference back.
	const bool before = isUserMatrixUsed();
	_EmitInSpeedBasis = on;
	updateUserMatrixRefCount(isUserMatrixUsed(), before);
}

void CPSEmitter::setUseDirectionMatrixMode(bool on)
{
	const bool before = isUserMatrixUsed();
	_UseDirectionMatrixMode = on;
	updateUserMatrixRefCount(isUserMatrixUsed(), before);
}

void CPSEmitter::setDirectionMatrixMode(TPSMatrixMode mode)
{
	vxassert(uint32(mode) < PSMatrixModeCount);
	const bool before = isUserMatrixUsed();
	_DirectionMatrixMode = mode;
	updateUserMatrixRefCount(isUserMatrixUsed(), before);
}

bool CPSEmitter::isUserMatrixUsed() const
{
	return !_EmitInSpeedBasis && _UseDirectionMatrixMode && _DirectionMatrixMode == PSUserMatrix;
}

void CPSEmitter::updateUserMatrixRefCount(bool now, bool before)
{
	CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (!ps)
		return;
	// Only a change of state touches the system's count: calling a setter twice with the same
	// value neither adds nor releases a second reference. Without an owner in a system nothing is
	// counted.
	if (now && !before)
		ps->addRefForUserSysCoordInfo();
	else if (!now && before)
		ps->releaseRefForUserSysCoordInfo();
}

bool CPSEmitter::testEmitForever() const
{
	if (!_Owner)
	{
		vxwarning("<CPSEmitter::testEmitForever> The emitter should be inserted in a CPSLocated instance for this "
		          "call to work.");
		vxassert(0);
		return true;
	}
	// If the owner's instances don't last forever, neither does their emission. Otherwise a limit
	// of 0 means unlimited for regular, onBounce and externEmit, while onDeath is reported as
	// endless whatever the limit.
	if (!_Owner->getLastForever())
		return false;
	switch (_EmissionType)
	{
		case regular:
		case onBounce:
		case externEmit:
			return _MaxEmissionCount == 0;
		case onDeath:
			return true;
		case once:
			return false;
		default:
			vxassert(0);
			return false;
	}
}

bool CPSEmitter::checkLoop() const
{
	vxassert(_Owner && _Owner->getOwner());
	if (!_EmittedType)
		return false;
	// Depth-first walk along the emitted types, looking for a way back to the owner. If A emits B,
	// B emits C and C emits A, the check on A's emitter visits B and C, then meets A and returns
	// true. The visited list ends the walk on a loop that leaves A out, such as B emitting itself.
	std::vector<const CPSLocated*> stack(1, _EmittedType);
	std::vector<const CPSLocated*> visited;
	while (!stack.empty())
	{
		const CPSLocated* loc = stack.back();
		if (loc == _Owner)
			return true;
		stack.pop_back();
		visited.push_back(loc);
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
		{
			const CPSLocatedBindable* lb = loc->getBoundObject(k);
			if (lb->getType() != PSBindableEmitter)
				continue;
			const CPSLocated* next = static_cast<const CPSEmitter*>(lb)->getEmittedType();
			if (next && std::find(visited.begin(), visited.end(), next) == visited.end())
				stack.push_back(next);
		}
	}
	return false;
}

void CPSEmitter::updateEmissionCountArray()
{
	_EmissionCount.clear();
	// A limit of 0 means no limit, and then no counts are kept; other code tests _MaxEmissionCount
	// before it touches the array. With a limit, the capacity follows the owner's maximum and
	// instances already present start again at 0.
	if (!_MaxEmissionCount || !_Owner)
	{
		_EmissionCount.resize(0);
		return;
	}
	_EmissionCount.resize(_Owner->getMaxSize());
	for (uint32 k = 0; k < _Owner->getSize(); ++k)
		_EmissionCount.insert(0);
}

// ---------------------------------------------------------------------------------------------
// Per-instance state

void CPSEmitter::newElement(const CPSEmitterState& emitterInfo)
{
	// The owner must have called resize with enough room before it adds an instance. An example
	// for the test below: after a rebuild for 3 instances, the first 3 phases add no count and the
	// fourth adds one.
	vxassert(_Phase.getSize() != _Phase.getMaxSize());
	_Phase.insert(0.f);
	// Counts rebuilt when the owner was set may already cover the instance.
	if (_MaxEmissionCount && _EmissionCount.getSize() < _Phase.getSize())
		_EmissionCount.insert(0);
	if (_PeriodScheme && _PeriodScheme->hasMemory())
		_PeriodScheme->newElement(emitterInfo);
	if (_GenNbScheme && _GenNbScheme->hasMemory())
		_GenNbScheme->newElement(emitterInfo);
	newOwnElement(emitterInfo);
}

namespace
{
void removeInstance(CPSAttrib<float>& phase, CPSAttrib<uint8>& counts, bool withCounts, CPSAttribMaker<float>* period,
                    CPSAttribMaker<uint32>* genNb, uint32 index)
{
	// Only schemes with memory hold a value per instance; the others compute theirs and have
	// nothing to remove. The index must be the one the owner removes, or the arrays stop matching
	// its instances.
	if (period && period->hasMemory())
		period->deleteElement(index);
	if (genNb && genNb->hasMemory())
		genNb->deleteElement(index);
	if (index < phase.getSize())
		phase.remove(index);
	if (withCounts && index < counts.getSize())
		counts.remove(index);
}
} // namespace

void CPSEmitter::deleteElement(uint32 index)
{
	// The emission comes before the removal because it still needs the dying instance's position,
	// speed and particle count. The count is cut to 0x7fffffff since a larger one would turn
	// negative as sint32 and be ignored.
	if (_EmissionType == onDeath && _EmittedType && _Active && !SuppressEmitOnDeath)
		processEmitOutsideSimLoop(index, sint32(std::min<uint32>(getGenNb(index), 0x7fffffff)));
	removeInstance(_Phase, _EmissionCount, _MaxEmissionCount != 0, _PeriodScheme, _GenNbScheme, index);
	deleteOwnElement(index);
}

void CPSEmitter::deleteElement(uint32 index, TAnimationTime timeUntilNextSimStep)
{
	// Used when the time left until the next simulation step is known: the particles are created
	// with that time instead of directly as in the other overload.
	if (_EmissionType == onDeath && _EmittedType && _Active && _Owner && index < _Owner->getSize())
		processEmitConsistent(_Owner->getPos()[index], index, sint32(std::min<uint32>(getGenNb(index), 0x7fffffff)),
		                      timeUntilNextSimStep);
	removeInstance(_Phase, _EmissionCount, _MaxEmissionCount != 0, _PeriodScheme, _GenNbScheme, index);
	deleteOwnElement(index);
}

void CPSEmitter::resize(uint32 size)
{
	// A refused size leaves the schemes, phases and counts as they were, so they keep equal
	// capacities.
	if (!isValidInstanceCapacity(size, capacityName()))
		return;
	const uint32 present = _Owner ? _Owner->getSize() : 0;
	if (_PeriodScheme && _PeriodScheme->hasMemory())
		_PeriodScheme->resize(size, present);
	if (_GenNbScheme && _GenNbScheme->hasMemory())
		_GenNbScheme->resize(size, present);
	_Phase.resize(size);
	if (_MaxEmissionCount)
		_EmissionCount.resize(size);
	resizeOwn(size);
}

void CPSEmitter::bounceOccurred(uint32 index, TAnimationTime timeToNextSimStep)
{
	if (_EmittedType && _EmissionType == onBounce && _Owner && index < _Owner->getSize())
		processEmitConsistent(_Owner->getPos()[index], index, sint32(std::min<uint32>(getGenNb(index), 0x7fffffff)),
		                      timeToNextSimStep);
}

// ---------------------------------------------------------------------------------------------
// Creation primitives

float CPSEmitter::getEmissionLOD() const
{
	const CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	// The ratio applies only when automatic LOD is on, the system is not shared and the emitter
	// has not opted out. Otherwise the result is exactly 1, which computeSpawns compares against.
	if (ps && ps->isAutoLODEnabled() && !ps->isSharingEnabled() && !_BypassAutoLOD)
		return ps->getAutoLODEmitRatio();
	return 1.f;
}

uint32 CPSEmitter::getGenNb(uint32 index)
{
	return _GenNbScheme ? _GenNbScheme->get(_Owner, index) : _GenNb;
}

uint32 CPSEmitter::getEmissionCapacity() const
{
	if (!_EmittedType)
		return 0;
	const CParticleSystem* ps = _EmittedType->getOwner();
	// With the auto count flag, the present maximum size of the target is not taken as the limit
	// and 65535 is used instead.
	return (ps && ps->getAutoCountFlag()) ? 65535u : _EmittedType->getMaxSize();
}

struct CPSEmitter::CSpeedSetup
{
	TPSMatrixMode Mode = PSSystemMatrix;
	bool SpeedBasis = false;
	CMatrix Basis;
	CVector Inherited = CVector(0, 0, 0);
};

void CPSEmitter::setupSpeed(uint32 index, CSpeedSetup& setup) const
{
	const CVector& ownerSpeed = _Owner->getSpeed()[index];
	setup.Mode = _Owner->getMatrixMode();
	// The three settings are ranked: the speed basis wins, then speed inheritance, and the
	// direction matrix mode applies only if neither is in use. In the first two cases the
	// particles are created in the owner's matrix mode.
	if (_EmitInSpeedBasis)
	{
		setup.SpeedBasis = true;
		CPSUtil::buildBasisFromVector(ownerSpeed, setup.Basis);
		if (_SpeedInheritanceFactor != 0.f)
			setup.Inherited = _SpeedInheritanceFactor * ownerSpeed;
	}
	else if (_SpeedInheritanceFactor != 0.f)
		setup.Inherited = _SpeedInheritanceFactor * ownerSpeed;
	else if (_UseDirectionMatrixMode)
		setup.Mode = _DirectionMatrixMode;
}

namespace
{
// Shared by every consistent emission: the computed position and speed, and the burst positions.
CVector EmittedPos, EmittedSpeed;
std::vector<CVector> BurstPositions;

inline CVector settleSpeed(const CVector& speed, bool speedBasis, const CMatrix& basis, const CVector& inherited)
{
	// Only the emitted speed is turned by the basis. The inherited part is a multiple of the
	// owner's speed, already in the owner's frame, and is added afterwards.
	return (speedBasis ? basis.mulVector(speed) : speed) + inherited;
}
} // namespace

void CPSEmitter::processEmit(uint32 index, sint32 nbToGenerate)
{
	vxassert(_Owner);
	if (!_Owner || !_EmittedType || nbToGenerate <= 0 || index >= _Owner->getSize())
		return;
	const uint32 n = std::min(uint32(nbToGenerate), getEmissionCapacity());
	CSpeedSetup setup;
	setupSpeed(index, setup);
	const CVector srcPos = _Owner->getPos()[index];
	for (uint32 k = 0; k < n; ++k)
	{
		emit(srcPos, index, EmittedPos, EmittedSpeed);
		_EmittedType->postNewElement(EmittedPos,
		                             settleSpeed(EmittedSpeed, setup.SpeedBasis, setup.Basis, setup.Inherited), *_Owner,
		                             index, setup.Mode, 0.f);
	}
}

void CPSEmitter::processEmitConsistent(const CVector& srcPos, uint32 index, sint32 nbToGenerate, TAnimationTime deltaT)
{
	vxassert(_Owner);
	if (!_Owner || !_EmittedType || nbToGenerate <= 0 || index >= _Owner->getSize())
		return;
	const uint32 n = std::min(uint32(nbToGenerate), getEmissionCapacity());
	CSpeedSetup setup;
	setupSpeed(index, setup);
	// Callers pass references into the owner's position array or into BurstPositions. The copy
	// keeps one source for the whole burst, whatever happens to those arrays during emission.
	const CVector src = srcPos;
	for (uint32 k = 0; k < n; ++k)
	{
		emit(src, index, EmittedPos, EmittedSpeed);
		_EmittedType->postNewElement(EmittedPos,
		                             settleSpeed(EmittedSpeed, setup.SpeedBasis, setup.Basis, setup.Inherited), *_Owner,
		                             index, setup.Mode, deltaT);
	}
}

void CPSEmitter::processEmitOutsideSimLoop(uint32 index, sint32 nbToGenerate)
{
	vxassert(_Owner);
	if (!_Owner || !_EmittedType || nbToGenerate <= 0 || index >= _Owner->getSize())
		return;
	const uint32 n = std::min(uint32(nbToGenerate), getEmissionCapacity());
	CSpeedSetup setup;
	setupSpeed(index, setup);
	const CVector srcPos = _Owner->getPos()[index];
	for (uint32 k = 0; k < n; ++k)
	{
		// Local variables here, not the shared EmittedPos and EmittedSpeed, because newElement is
		// called directly and the values must hold for the duration of that call.
		CVector pos, speed;
		emit(srcPos, index, pos, speed);
		// A full located refuses: the rest would be refused too.
		if (_EmittedType->newElement(pos, settleSpeed(speed, setup.SpeedBasis, setup.Basis, setup.Inherited), _Owner,
		                             index, setup.Mode, true) < 0)
			break;
	}
}

void CPSEmitter::singleEmit(uint32 index, uint32 quantity)
{
	vxassert(_Owner);
	if (!_Owner)
		return;
	// The product is formed in 64 bits: 100000 times 50000 is 5000000000, which would wrap in 32
	// bits, and is cut to 0x7fffffff.
	const uint64 n = uint64(quantity) * getGenNb(index);
	processEmitOutsideSimLoop(index, sint32(std::min<uint64>(n, 0x7fffffff)));
}

// ---------------------------------------------------------------------------------------------
// Event-driven emission

void CPSEmitter::updateEmitTrigger()
{
	if (!_EmitTriggered)
		return;
	vxassert(_Owner);
	vxassert(_Owner && _Owner->getOwner());
	if (_Owner && _Owner->getOwner() && _EmittedType)
	{
		const float lod = getEmissionLOD();
		const uint32 size = _Owner->getSize();
		if (_GenNbScheme)
		{
			uint32 counts[1024];
			for (uint32 start = 0; start < size; start += 1024)
			{
				const uint32 batch = std::min<uint32>(1024, size - start);
				auto* values =
				    static_cast<const uint32*>(_GenNbScheme->make(_Owner, start, counts, sizeof(uint32), batch, true));
				for (uint32 k = 0; k < batch; ++k)
					processEmit(start + k, sint32(std::max(1.f, std::min(float(values[k]) * lod, 2147483520.f))));
			}
		}
		else
		{
			// 2147483520 is the largest float below 2 to the power 31, so the conversion to sint32
			// can't overflow.
			const sint32 n = sint32(std::max(1.f, std::min(float(_GenNb) * lod, 2147483520.f)));
			for (uint32 k = 0; k < size; ++k)
				processEmit(k, n);
		}
	}
	// Cleared even if there was no target or no instance: a trigger is used up and not kept for
	// later.
	_EmitTriggered = false;
}

void CPSEmitter::doEmitOnce(uint32 firstInstanceIndex)
{
	if (!_EmittedType)
		return;
	if (!_GenNbScheme && _GenNb == 0)
		return;
	vxassert(_Owner);
	vxassert(CParticleSystem::InsideSimLoop);
	vxassert(_Owner && _Owner->getOwner());
	if (!_Owner || !_Owner->getOwner())
		return;
	const float lod = getEmissionLOD();
	vxassert(lod >= 0.f);
	const uint32 size = _Owner->getSize();
	if (firstInstanceIndex >= size)
	{
		vxassert(!_GenNbScheme);
		return;
	}
	const uint32 capacity = getEmissionCapacity();
	const bool parametric = _Owner->isParametricMotionEnabled();
	uint32 counts[1024];
	for (uint32 start = firstInstanceIndex; start < size; start += 1024)
	{
		const uint32 batch = std::min<uint32>(1024, size - start);
		const uint32* values = nullptr;
		if (_GenNbScheme)
			values = static_cast<const uint32*>(_GenNbScheme->make(_Owner, start, counts, sizeof(uint32), batch, true));
		for (uint32 j = 0; j < batch; ++j)
		{
			const uint32 k = start + j;
			float number;
			if (values)
			{
				// A scheme value may round down to nothing, while the constant count yields at
				// least one: 3 particles at LOD 0.25 give 0 here and 1 in the other branch.
				number = std::floor(float(values[j]) * lod);
				if (number <= 0.f)
					continue;
			}
			else
				number = std::max(1.f, std::floor(float(_GenNb) * lod));
			const uint32 n = uint32(std::min(number, float(capacity)));
			if (!n)
				continue;
			// The burst belongs to the instance's birth, not to the end of the step. Parametric
			// motion has the initial position on record; otherwise the last step is undone, so
			// position 10 with speed 4 and a step of 0.5 gives 8.
			const CVector startPos =
			    parametric ? _Owner->getParametricInfos()[k].Pos
			               : _Owner->getPos()[k] - CParticleSystem::StepEllapsedTime * _Owner->getSpeed()[k];
			float& age = _Owner->getTime()[k];
			const float savedAge = age;
			// The instance is given age 0 during the emission, so anything that reads its age sees
			// a newborn. The real age is then written back through getTime, without relying on the
			// array having stayed in place.
			age = 0.f;
			processEmitConsistent(startPos, k, sint32(n), 0.f);
			_Owner->getTime()[k] = savedAge;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Regular emission

void CPSEmitter::computeSpawns(uint32 firstInstanceIndex)
{
	if (!_EmittedType)
		return;
	vxassert(CParticleSystem::InsideSimLoop);
	if (!_Owner || !_Owner->getSize() || CParticleSystem::StepEllapsedTime == 0.f)
		return;
	CParticleSystem* ps = _Owner->getOwner();
	vxassert(ps);
	if (!ps)
		return;
	const float lod = getEmissionLOD();
	vxassert(_EmissionType == CPSEmitter::regular);
	if (!_ConsistentEmission)
	{
		// LOD 1 has its own variants, which skip the scaling. In the consistent case LOD 0 emits
		// nothing and leaves the phases alone, since the inverse would divide by zero.
		if (lod == 1.f)
			processRegularEmissionWithNoLOD(firstInstanceIndex);
		else
			processRegularEmission(firstInstanceIndex, lod);
	}
	else
	{
		if (lod == 1.f)
			processRegularEmissionConsistentWithNoLOD(firstInstanceIndex);
		else if (lod != 0.f)
			processRegularEmissionConsistent(firstInstanceIndex, lod, 1.f / lod);
	}
}

void CPSEmitter::processRegularEmissionWithNoLOD(uint32 firstInstanceIndex)
{
	processRegularEmissionT<false, false>(firstInstanceIndex, 1.f, 1.f);
}

void CPSEmitter::processRegularEmission(uint32 firstInstanceIndex, float emitLOD)
{
	processRegularEmissionT<true, false>(firstInstanceIndex, emitLOD, 1.f);
}

void CPSEmitter::processRegularEmissionConsistentWithNoLOD(uint32 firstInstanceIndex)
{
	processRegularEmissionT<false, true>(firstInstanceIndex, 1.f, 1.f);
}

void CPSEmitter::processRegularEmissionConsistent(uint32 firstInstanceIndex, float emitLOD, float inverseEmitLOD)
{
	processRegularEmissionT<true, true>(firstInstanceIndex, emitLOD, inverseEmitLOD);
}

namespace
{
const float ClampedPeriod = 1.f / 75.f;

// Particles of one burst at reduced LOD: none for a count of 0, else at least 1.
inline uint32 lodCount(uint32 count, float lod)
{
	if (!count)
		return 0;
	// At LOD 0.25, 10 particles become 2, and 3 become 1 rather than 0.
	return uint32(std::max(1.f, std::floor(float(count) * lod)));
}

inline sint32 toRequest(uint32 n)
{
	return sint32(std::min<uint32>(n, 0x7fffffff));
}
} // namespace

// Advances each instance's phase and fires when it reaches period plus delay. WithLOD slows the
// phase and thins the bursts; Consistent creates every due burst at its own past date instead of
// one at the end of the step. The caller must have checked _EmittedType and the elapsed time.
template <bool WithLOD, bool Consistent>
void CPSEmitter::processRegularEmissionT(uint32 firstInstanceIndex, float emitLOD, float inverseEmitLOD)
{
	vxassert(_Owner);
	vxassert(_Owner && _Owner->getOwner());
	if (!_Owner || !_Owner->getOwner())
		return;
	const uint32 size = _Owner->getSize();
	vxassert(firstInstanceIndex < size);
	if (firstInstanceIndex >= size)
		return;
	const CParticleSystem& ps = *_Owner->getOwner();
	const bool clampPeriod = ps.isEmitThresholdEnabled();
	const float dt = CParticleSystem::StepEllapsedTime;
	const float dtLOD = dt * emitLOD;
	const float step = WithLOD ? dtLOD : dt;
	const float delay = _EmissionDelay;
	const uint8 limit =
	    WithLOD ? uint8(std::max<uint32>(1, uint8(uint32(float(_MaxEmissionCount) * emitLOD)))) : _MaxEmissionCount;
	const uint32 maxBursts = _EmittedType->getMaxSize();

	float periods[512];
	for (uint32 start = firstInstanceIndex; start < size; start += 512)
	{
		const uint32 batch = std::min<uint32>(512, size - start);
		const float* period;
		// A stride of 0 keeps the pointer on the single constant period; a scheme moves it one
		// value per instance.
		uint32 periodStride = 0;
		float constantPeriod = _Period;
		if (_PeriodScheme)
		{
			auto* values = static_cast<float*>(_PeriodScheme->make(_Owner, start, periods, sizeof(float), batch, true));
			// Zeros are replaced only if the scheme wrote into the local array, since another
			// pointer would lead to memory that isn't this method's to change. The range test
			// saves the pass when 0 can't occur.
			if (values == periods && clampPeriod && _PeriodScheme->getMinValue() <= 0.f &&
			    _PeriodScheme->getMaxValue() >= 0.f)
				std::replace(periods, periods + batch, 0.f, ClampedPeriod);
			period = values;
			periodStride = 1;
		}
		else
		{
			if (clampPeriod && constantPeriod == 0.f)
				constantPeriod = ClampedPeriod;
			period = &constantPeriod;
		}

		for (uint32 j = 0; j < batch; ++j, period += periodStride)
		{
			const uint32 k = start + j;
			if (_MaxEmissionCount && _EmissionCount[k] >= limit)
			{
				// With a maximum of 10 and LOD 0.25 the limit is 2. Once it is reached the count
				// jumps to 10, so the instance stays finished even if the LOD rises again.
				if (WithLOD)
					_EmissionCount[k] = _MaxEmissionCount;
				continue;
			}
			float& phase = _Phase[k];
			if (!WithLOD)
				phase += dt;
			else if (delay == 0.f)
				phase += dtLOD;
			else if (phase < delay)
			{
				// The delay runs in real time.
				phase += dt;
				if (phase < delay)
					continue;
				// Only the part beyond the delay is slowed: with delay 1, phase 0.9, a step of 0.3
				// and LOD 0.5, the phase reaches 1.2 and is set to 1.1.
				phase = delay + (phase - delay) * emitLOD;
			}
			else
				phase += dtLOD;

			const float p = *period;
			// Written as a negation, so an instance whose phase or period is NaN is skipped as
			// well.
			if (!(phase >= p + delay))
				continue;
			const uint32 count = getGenNb(k);

			if (!Consistent || p == 0.f)
			{
				// One burst, created at the end of the step; missed bursts are lost.
				if (!Consistent && p != 0.f)
					phase -= std::floor((phase - delay) / p) * p;
				const uint32 number = WithLOD ? lodCount(count, emitLOD) : count;
				if (number)
					processEmit(k, toRequest(number));
				if (_MaxEmissionCount && (!Consistent || !WithLOD || number))
					++_EmissionCount[k];
				continue;
			}

			// Every burst that fell due in the step, each at its own date.
			phase = std::min(phase, p + step + delay);
			// Phase 0.1 plus a step of 1 with period 0.25 and no delay gives 1.1, a quotient of
			// 4.4, 4 bursts and a remainder of 0.1. The cap above limits arrears after a period
			// has shrunk: phase 8 with period and step 0.25 is cut to 0.5, so 2 bursts fire, not
			// 32.
			const float quotient = (phase - delay) / p;
			uint32 bursts = quotient > 0.f ? uint32(std::min(std::floor(quotient), 4294967040.f)) : 0;
			phase -= float(bursts) * p;
			if (_MaxEmissionCount)
			{
				// Summed in 32 bits, as the uint8 count could wrap. With a maximum of 5, a count
				// of 3 and 4 bursts due, the total of 7 is 2 too many, so 2 bursts remain and the
				// count ends at 5.
				const uint32 total = uint32(_EmissionCount[k]) + bursts;
				if (total > _MaxEmissionCount)
				{
					bursts -= total - _MaxEmissionCount;
					_EmissionCount[k] = _MaxEmissionCount;
				}
				else
					_EmissionCount[k] = uint8(total);
			}
			TAnimationTime deltaT = std::max(0.f, phase - delay);
			const uint32 number = WithLOD ? lodCount(count, emitLOD) : count;
			if (!number)
				continue;
			// At reduced LOD the phase runs slower, so one period of phase lasts longer in real
			// time: period 0.5 at LOD 0.25 puts 2 seconds between bursts.
			const float between = WithLOD ? p * inverseEmitLOD : p;
			const uint32 n =
			    computeBurstPositions(k, std::max<uint32>(1, std::min(bursts, maxBursts)), deltaT, between, WithLOD, p);
			// BurstPositions runs from oldest to newest. Going backwards starts at the most recent
			// burst, whose age is deltaT, and adds one interval for each earlier one.
			for (uint32 i = n; i-- > 0;)
			{
				processEmitConsistent(BurstPositions[i], k, toRequest(number), deltaT);
				deltaT += between;
			}
		}
	}
}

uint32 CPSEmitter::computeBurstPositions(uint32 index, uint32 numBursts, TAnimationTime deltaT, TAnimationTime step,
                                         bool withLOD, float period)
{
	BurstPositions.resize(numBursts);
	if (!_Owner->isParametricMotionEnabled())
	{
		const CVector& speed = _Owner->getSpeed()[index];
		// Walks back along the current speed. With position 10, speed 2, deltaT 0.5, step 1 and 3
		// bursts, the entries from last to first are 9, 7 and 5.
		CVector pos = _Owner->getPos()[index] - deltaT * speed;
		for (uint32 i = numBursts; i-- > 0;)
		{
			BurstPositions[i] = pos;
			pos -= step * speed;
		}
		return numBursts;
	}
	// Parametric motion gets its positions by date, not by stepping back. The series starts at the
	// oldest burst, so entry 0 is the oldest here too, as the caller's backward loop expects.
	const float date = _Owner->getOwner()->getSystemDate();
	float first;
	if (!withLOD)
		first = date + CParticleSystem::RealEllapsedTime - deltaT - float(numBursts - 1) * period;
	else
		first = date - deltaT - float(numBursts) * period;
	_Owner->integrateSingle(first, period, numBursts, index, BurstPositions.data(), sizeof(CVector));
	return numBursts;
}

} // namespace VX3D
