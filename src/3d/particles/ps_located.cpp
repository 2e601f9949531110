/*
 * Keeps the particles of one located in parallel tables and passes creation, deletion, resizing
 * and steps on to the objects bound to it. Births inside the simulation loop are queued by
 * postNewElement in a shared buffer found by the located's index, and createSpawnedParticles later
 * empties it through newElement. A particle has the same index in the tables and in the bound
 * objects, so these must change together. Forces and collision users are counted here, and the
 * counts decide whether parametric motion is possible and whether the collision table exists.
 */
#include "vyx/3d/ps_located.h"

#include <algorithm>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_force.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/ps_read_guard.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

namespace
{
// Collision records of the located being processed, one per particle index.
std::vector<CPSCollisionRecord> Collisions;

const CMatrix& identityMatrix()
{
	// Static, so that the matrix accessors below can return it by reference.
	static const CMatrix id;
	return id;
}
} // namespace

uint32 CPSLocated::NumDrawnParticles = 0;
CPSCollisionRecord* CPSLocated::FirstCollision = nullptr;

std::vector<CPSCollisionRecord>& CPSLocated::collisions()
{
	return Collisions;
}

CPSLocated::CPSLocated()
{
	CPSReadGuard::created(this);
}

CPSLocated::~CPSLocated()
{
	CPSReadGuard::destroyed(this);
	// Observers forget this located before it goes.
	std::vector<CPSLocatedBindable*> observers = _DtorObserversVect;
	// A copy is walked because an observer may call unregisterDtorObserver from its notification,
	// and that erases from the member vector.
	for (CPSLocatedBindable* observer : observers)
		observer->notifyTargetRemoved(this);
	vxassert(_CollisionInfoNbRef == 0);
	vxassert(_IntegrableForces.size() == 0);
	vxassert(_NonIntegrableForceNbRefs == 0);
	// Bound objects are deleted while this located can still answer them. CPSLight's destructor,
	// for one, asks its owner for the scene.
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
	{
		lb->finalize();
		delete lb;
	}
	_LocatedBoundCont.clear();
	delete _LifeScheme;
	delete _MassScheme;
	delete _CollisionNextPos;
}

void CPSLocated::serial(VXMISC::IStream& f)
{
	// The lambda calls this method again. That second call must find CPSReadGuard::reading() true,
	// so that it skips this branch and does the real reading.
	if (f.isReading() && !CPSReadGuard::reading())
	{
		// Read alone, outside a system's record: checked and cleaned as a whole.
		CPSReadGuard::readLocated(*this, f, [&]() { serial(f); });
		return;
	}
	const uint32 ver = f.serialVersion(7);
	if (ver < 7)
		vxassert(f.isReading());
	CParticleSystemProcess::serial(f);
	serialPSName(f, _Name);
	f.serial(_InvMass, _Pos, _Speed, _Time);
	// Ages restart at zero on reading, so a loaded particle begins its life again.
	if (f.isReading())
		for (float& age : _Time)
			age = 0.f;
	f.serial(_TimeIncrement);
	f.serial(_Size, _MaxSize);
	if (f.isReading())
	{
		// Every table holds the particles, within the maximum.
		if (_MaxSize >= CPSAttrib<float>::SizeLimit || _Size > _MaxSize || _InvMass.getSize() != _Size ||
		    _Pos.getSize() != _Size || _Speed.getSize() != _Size || _Time.getSize() != _Size ||
		    _TimeIncrement.getSize() != _Size)
			throw VXMISC::EInvalidDataStream(f, "particle located tables do not match its size");
		// The size check above has to come first, so that sizes that do not agree never reach
		// these calls. The tables then get room for _MaxSize particles, not just for those read.
		_InvMass.resize(_MaxSize);
		_Pos.resize(_MaxSize);
		_Speed.resize(_MaxSize);
		_Time.resize(_MaxSize);
		_TimeIncrement.resize(_MaxSize);
	}
	bool lastForever = getLastForever();
	f.serial(lastForever);
	if (f.isReading())
		lastForever ? _Flags |= FlagLastForever : _Flags &= ~FlagLastForever;
	if (ver < 7)
	{
		// Versions before 7 have a value here and, if it is not zero, a table after it. Both are
		// read and dropped to keep the stream position right.
		uint64 oldCollision = 0;
		f.serial(oldCollision);
		if (oldCollision)
		{
			CPSAttrib<CDummyCollision> dropped;
			f.serial(dropped);
		}
	}
	// The zones' collision references: the zones read do not take them again (the system's read
	// checks that the count matches the zones that target the located).
	uint32 collisionRefs = _CollisionInfoNbRef;
	f.serial(collisionRefs);
	if (f.isReading())
	{
		// A count above zero must come with a table that has an entry per particle, because
		// queryCollisionInfo creates the table only when the count is zero.
		vxassert(_CollisionInfoNbRef == 0);
		delete _CollisionNextPos;
		_CollisionNextPos = nullptr;
		_CollisionInfoNbRef = collisionRefs;
		if (collisionRefs)
		{
			_CollisionNextPos = new CPSAttrib<CVector>;
			_CollisionNextPos->resize(_MaxSize);
			for (uint32 k = 0; k < _Size; ++k)
				_CollisionNextPos->insert(CVector(0, 0, 0));
		}
	}
	if (f.isReading())
	{
		// Freed before the flags below are read, so that a stream holding a constant does not
		// leave an old scheme in force.
		delete _LifeScheme;
		_LifeScheme = nullptr;
		delete _MassScheme;
		_MassScheme = nullptr;
	}
	bool lifeScheme = _LifeScheme != nullptr;
	f.serial(lifeScheme);
	if (lifeScheme)
		serialScheme(f, _LifeScheme);
	else
		f.serial(_InitialLife);
	bool massScheme = _MassScheme != nullptr;
	f.serial(massScheme);
	if (massScheme)
		serialScheme(f, _MassScheme);
	else
	{
		f.serial(_InitialMass);
		vxassert(_InitialMass > 0);
	}
	if (ver < 7)
	{
		uint32 oldCount = 0;
		f.serial(oldCount);
	}
	if (f.isReading())
		_DtorObserversVect.clear();
	f.serialStreamableCont(_DtorObserversVect);
	if (ver < 7)
	{
		uint32 size = 0;
		f.serial(size);
		vxassert(size == 0);
		bool oldFlag = false;
		f.serial(oldFlag);
	}
	if (f.isReading())
		_LocatedBoundCont.clear();
	f.serialStreamableCont(_LocatedBoundCont);
	if (f.isReading())
		for (CPSLocatedBindable* lb : _LocatedBoundCont)
			if (!lb)
				throw VXMISC::EInvalidDataStream(f, "particle located with a null bound object");
	if (ver >= 2)
	{
		bool lodDegradation = hasLODDegradation();
		f.serial(lodDegradation);
		forceLODDegradation(lodDegradation);
	}
	if (ver >= 3)
	{
		bool parametric = isParametricMotionEnabled();
		f.serial(parametric);
		if (f.isReading())
		{
			// The flag must be cleared before the call, since allocateParametricInfos returns at
			// once when the mode is already on and _PInfo would stay empty.
			_Flags &= ~FlagParametricMotion;
			_PInfo.release();
			if (parametric)
				allocateParametricInfos();
		}
	}
	if (ver >= 4)
	{
		bool trigger = isTriggerOnDeathEnabled();
		f.serial(trigger);
		enableTriggerOnDeath(trigger);
		// Streamed through the field, as the accessors assert that the trigger is enabled while
		// the ID is in the stream either way.
		f.serial(_TriggerID);
	}
}

void CPSLocated::notifyDurationChanged()
{
	if (_Owner)
		_Owner->onDurationChanged();
}

// ---------------------------------------------------------------------------------------------
// Process operations

void CPSLocated::step(TPSProcessPass pass)
{
	if (!_Size)
		return;
	if (pass == PSMotion)
	{
		// Motion ignores the LOD, so an object that is not drawn at the current level still
		// follows its particles.
		for (CPSLocatedBindable* lb : _LocatedBoundCont)
			if (lb->isActive())
				lb->step(pass);
		return;
	}
	// The other passes reach an object only if it is set for both levels or for the system's
	// current one. Without a system the level is taken as 1.
	const uint32 lod = _Owner ? _Owner->getLODLevel() : 1;
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		if (lb->isActive() && (lb->getLOD() == PSLodBoth || uint32(lb->getLOD()) == lod))
			lb->step(pass);
}

bool CPSLocated::computeBBox(VXMISC::CAABBox& box)
{
	// box is written only when true is returned. An empty located, or one where no bound object
	// produces a box, leaves it as it was.
	if (!_Size)
		return false;
	bool produces = false;
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		if (lb->doesProduceBBox())
		{
			produces = true;
			break;
		}
	if (!produces)
		return false;
	CVector bmin = _Pos[0], bmax = _Pos[0];
	for (const CVector& p : _Pos)
	{
		bmin.set(std::min(bmin.x, p.x), std::min(bmin.y, p.y), std::min(bmin.z, p.z));
		bmax.set(std::max(bmax.x, p.x), std::max(bmax.y, p.y), std::max(bmax.z, p.z));
	}
	VXMISC::CAABBox particles;
	particles.setMinMax(bmin, bmax);
	VXMISC::CAABBox result = particles;
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		if (lb->doesProduceBBox())
		{
			// Each object extends its own copy of the particles' box, so margins do not add up.
			// With x from -1 to 3 and two objects adding 0.5 and 1, the union runs from -2 to 4,
			// not from -2.5 to 4.5.
			VXMISC::CAABBox completed = particles;
			if (lb->completeBBox(completed))
				result = VXMISC::CAABBox::computeAABBoxUnion(result, completed);
		}
	box = result;
	return true;
}

void CPSLocated::releaseRefTo(const CParticleSystemProcess* other)
{
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->releaseRefTo(other);
	for (CPSLocatedBindable* observer : _DtorObserversVect)
		if (observer->getOwner() == other)
		{
			observer->notifyTargetRemoved(this);
			break;
		}
}

void CPSLocated::releaseAllRef()
{
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->releaseAllRef();
	std::vector<CPSLocatedBindable*> observers = _DtorObserversVect;
	for (CPSLocatedBindable* observer : observers)
		observer->notifyTargetRemoved(this);
	_DtorObserversVect.clear();
	vxassert(_CollisionInfoNbRef == 0);
	vxassert(_IntegrableForces.size() == 0);
	vxassert(_NonIntegrableForceNbRefs == 0);
}

void CPSLocated::setMatrixMode(TPSMatrixMode matrixMode)
{
	vxassert((uint32)matrixMode <= PSMatrixModeCount);
	if (matrixMode == _MatrixMode || (uint32)matrixMode >= PSMatrixModeCount)
		return;
	// Bound objects are told before the base class takes the new mode, so they can still read the
	// old one from this located.
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->onMatrixModeChanged(matrixMode);
	CParticleSystemProcess::setMatrixMode(matrixMode);
	for (CPSForce* f : _IntegrableForces)
		integrableForceBasisChanged(f->getOwner()->getMatrixMode());
}

bool CPSLocated::hasParticles() const
{
	for (const CPSLocatedBindable* lb : _LocatedBoundCont)
		if (lb->getType() == PSBindableParticle && lb->hasParticles())
			return true;
	return false;
}

bool CPSLocated::hasEmitters() const
{
	for (const CPSLocatedBindable* lb : _LocatedBoundCont)
		if (lb->getType() == PSBindableEmitter && lb->hasEmitters())
			return true;
	return false;
}

uint32 CPSLocated::getNumWantedTris() const
{
	if (!_Owner)
		return 0;
	uint32 total = 0;
	for (const CPSLocatedBindable* lb : _LocatedBoundCont)
		if (lb->getType() == PSBindableParticle)
			if (auto* p = dynamic_cast<const CPSParticle*>(lb))
				total += p->getNumWantedTris();
	return total;
}

void CPSLocated::systemDateChanged()
{
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->systemDateChanged();
}

uint32 CPSLocated::getUserMatrixUsageCount() const
{
	uint32 count = 0;
	for (const CPSLocatedBindable* lb : _LocatedBoundCont)
		if (lb->usesUserSysCoord())
			++count;
	return count + CParticleSystemProcess::getUserMatrixUsageCount();
}

void CPSLocated::enumTexs(TPSTextureList& dest, IDriver& drv)
{
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->enumTexs(dest, drv);
}

void CPSLocated::setZBias(float value)
{
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->setZBias(value);
}

void CPSLocated::onShow(bool shown)
{
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->onShow(shown);
}

// ---------------------------------------------------------------------------------------------
// Settings

bool CPSLocated::setLastForever()
{
	// The flag is set first so that hasFiniteDuration judges the system as it would become. If the
	// system bypasses the step limit and would no longer end, the flag is cleared again and false
	// is returned.
	_Flags |= FlagLastForever;
	if (_Owner && _Owner->getBypassMaxNumIntegrationSteps() && !_Owner->hasFiniteDuration())
	{
		_Flags &= ~FlagLastForever;
		vxwarning("<CPSLocated::setLastForever> Can't set flag : this causes the system to last forever, and it has "
		          "been flagged with 'BypassMaxNumIntegrationSteps'. Flag is not set");
		return false;
	}
	return true;
}

void CPSLocated::setInitialLife(TAnimationTime lifeTime)
{
	// newElement and getMaxLife look at the endless flag and the scheme before the constant, so
	// both have to go for lifeTime to count. Particles already alive start again at age zero.
	_Flags &= ~FlagLastForever;
	_InitialLife = lifeTime;
	delete _LifeScheme;
	_LifeScheme = nullptr;
	for (float& t : _Time)
		t = 0.f;
	notifyDurationChanged();
}

void CPSLocated::setLifeScheme(CPSAttribMaker<float>* scheme)
{
	vxassert(scheme);
	if (!scheme)
		return;
	// A scheme with memory needs a call for each particle created or deleted, and this class makes
	// those calls only for bound objects. The located owns the scheme from here on.
	vxassert(!scheme->hasMemory());
	_Flags &= ~FlagLastForever;
	delete _LifeScheme;
	_LifeScheme = scheme;
	notifyDurationChanged();
}

void CPSLocated::setInitialMass(float mass)
{
	// Must not be zero, because newElement stores the inverse of the mass.
	_InitialMass = mass;
	delete _MassScheme;
	_MassScheme = nullptr;
}

void CPSLocated::setMassScheme(CPSAttribMaker<float>* scheme)
{
	vxassert(scheme);
	if (!scheme)
		return;
	vxassert(!scheme->hasMemory());
	delete _MassScheme;
	_MassScheme = scheme;
}

TAnimationTime CPSLocated::getMaxLife() const
{
	// -1 stands for a life without end, so callers have to test for it before using the result as
	// a time.
	if (getLastForever())
		return -1.f;
	return _LifeScheme ? _LifeScheme->getMaxValue() : _InitialLife;
}

void CPSLocated::setTriggerEmitterID(uint32 id)
{
	// The trigger has to be enabled before its ID is set or read through these accessors.
	vxassert(isTriggerOnDeathEnabled());
	_TriggerID = id;
}

uint32 CPSLocated::getTriggerEmitterID() const
{
	vxassert(isTriggerOnDeathEnabled());
	return _TriggerID;
}

void CPSLocated::getLODVect(CVector& v, float& offset, TPSMatrixMode matrixMode)
{
	vxassert(_Owner);
	if (_Owner)
		_Owner->getLODVect(v, offset, matrixMode);
}

float CPSLocated::getUserParam(uint32 numParam) const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getUserParam(numParam) : 0.f;
}

CScene* CPSLocated::getScene()
{
	vxassert(_Owner);
	return _Owner ? _Owner->getScene() : nullptr;
}

IDriver* CPSLocated::getDriver() const
{
	vxassert(_Owner);
	vxassert(_Owner->getDriver());
	return _Owner ? _Owner->getDriver() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bound objects

bool CPSLocated::bind(CPSLocatedBindable* lb)
{
	vxassert(std::find(_LocatedBoundCont.begin(), _LocatedBoundCont.end(), lb) == _LocatedBoundCont.end());
	if (!lb || isBound(lb))
		return false;
	// Keeps the list in ascending priority, with a new object ahead of those of equal priority.
	// For priorities 1, 3, 3 a new 3 goes to index 1.
	auto it = _LocatedBoundCont.begin();
	while (it != _LocatedBoundCont.end() && (*it)->getPriority() < lb->getPriority())
		++it;
	_LocatedBoundCont.insert(it, lb);
	lb->setOwner(this);
	lb->resize(_MaxSize);

	// Particles that already exist are replayed one by one. _Size is set to k so that the object
	// sees the same count as in a normal birth, where newElement also calls it before raising
	// _Size.
	const uint32 size = _Size;
	const CPSEmitterState empty;
	for (uint32 k = 0; k < size; ++k)
	{
		_Size = k;
		lb->newElement(empty);
	}
	_Size = size;

	if (isParametricMotionEnabled())
		lb->motionTypeChanged(true);

	if (_Owner)
	{
		// Tested only now because the system's duration has to be judged with the object in place.
		// On refusal unbind detaches it, and the caller still owns it, as for every false result.
		if (_Owner->getBypassMaxNumIntegrationSteps() && !_Owner->hasFiniteDuration())
		{
			unbind(getIndexOf(lb));
			vxwarning("<CPSLocated::bind> Can't bind the located : this causes the system to last forever, and it has "
			          "been flagged with 'BypassMaxNumIntegrationSteps'. Located is not bound.");
			return false;
		}
		if (lb->getExternID())
			_Owner->registerLocatedBindableExternID(lb->getExternID(), lb);
		_Owner->onDurationChanged();
	}
	return true;
}

CPSLocatedBindable* CPSLocated::unbind(uint32 index)
{
	vxassert(index < _LocatedBoundCont.size());
	if (index >= _LocatedBoundCont.size())
		return nullptr;
	// Ownership passes to the caller: unlike remove, this runs neither finalize nor delete.
	CPSLocatedBindable* lb = _LocatedBoundCont[index];
	lb->setOwner(nullptr);
	_LocatedBoundCont.erase(_LocatedBoundCont.begin() + index);
	return lb;
}

void CPSLocated::remove(const CPSLocatedBindable* p)
{
	auto it = std::find(_LocatedBoundCont.begin(), _LocatedBoundCont.end(), p);
	vxassert(it != _LocatedBoundCont.end());
	if (it == _LocatedBoundCont.end())
		return;
	CPSLocatedBindable* lb = *it;
	// finalize comes before delete, as in the destructor, so that it runs on an object that is
	// still whole.
	lb->finalize();
	delete lb;
	_LocatedBoundCont.erase(it);
	notifyDurationChanged();
}

CPSLocatedBindable* CPSLocated::getBoundObject(uint32 index)
{
	vxassert(index < _LocatedBoundCont.size());
	return index < _LocatedBoundCont.size() ? _LocatedBoundCont[index] : nullptr;
}

const CPSLocatedBindable* CPSLocated::getBoundObject(uint32 index) const
{
	vxassert(index < _LocatedBoundCont.size());
	return index < _LocatedBoundCont.size() ? _LocatedBoundCont[index] : nullptr;
}

uint32 CPSLocated::getIndexOf(const CPSLocatedBindable* lb) const
{
	// An object that is not bound asserts and gives 0, which is also the index of the first one,
	// so callers should know it is bound.
	for (uint32 k = 0; k < _LocatedBoundCont.size(); ++k)
		if (_LocatedBoundCont[k] == lb)
			return k;
	vxassert(0);
	return 0;
}

bool CPSLocated::isBound(const CPSLocatedBindable* lb) const
{
	return std::find(_LocatedBoundCont.begin(), _LocatedBoundCont.end(), lb) != _LocatedBoundCont.end();
}

void CPSLocated::registerDtorObserver(CPSLocatedBindable* anObserver)
{
	vxassert(std::find(_DtorObserversVect.begin(), _DtorObserversVect.end(), anObserver) == _DtorObserversVect.end());
	// A second entry would have the observer notified twice, so it is refused.
	if (std::find(_DtorObserversVect.begin(), _DtorObserversVect.end(), anObserver) != _DtorObserversVect.end())
		return;
	_DtorObserversVect.push_back(anObserver);
}

void CPSLocated::unregisterDtorObserver(CPSLocatedBindable* anObserver)
{
	auto it = std::find(_DtorObserversVect.begin(), _DtorObserversVect.end(), anObserver);
	vxassert(it != _DtorObserversVect.end());
	if (it != _DtorObserversVect.end())
		_DtorObserversVect.erase(it);
}

void CPSLocated::checkIntegrity() const
{
	// The rule behind creation, deletion and resizing: the tables agree in both size and maximum,
	// and so does the collision table while it exists.
	vxassert(_InvMass.getMaxSize() == _Pos.getMaxSize());
	vxassert(_Pos.getMaxSize() == _Speed.getMaxSize());
	vxassert(_Speed.getMaxSize() == _Time.getMaxSize());
	vxassert(_Time.getMaxSize() == _TimeIncrement.getMaxSize());
	vxassert(_InvMass.getSize() == _Pos.getSize());
	vxassert(_Pos.getSize() == _Speed.getSize());
	vxassert(_Speed.getSize() == _Time.getSize());
	vxassert(_Time.getSize() == _TimeIncrement.getSize());
	if (_CollisionNextPos)
	{
		vxassert(_CollisionNextPos->getSize() == _Pos.getSize());
		vxassert(_CollisionNextPos->getMaxSize() == _Pos.getMaxSize());
	}
}

// ---------------------------------------------------------------------------------------------
// Creation and deletion

void CPSLocated::postNewElement(const CVector& pos, const CVector& speed, CPSLocated& emitterLocated,
                                uint32 indexInEmitter, TPSMatrixMode speedCoordSystem, TAnimationTime lifeTime)
{
	// Queues a birth that createSpawnedParticles carries out later. lifeTime is the part of the
	// step the new particle will already have lived, so taking it from the emitter's age gives
	// that age at the moment of emission.
	vxassert(CParticleSystem::InsideSimLoop);
	if (indexInEmitter >= emitterLocated.getSize())
		return;
	// The emitting particle's life at the moment of emission.
	float emitterLife;
	const float age = emitterLocated._Time[indexInEmitter];
	if (emitterLocated.getLastForever())
		emitterLife = age;
	else if (emitterLocated._LifeScheme)
	{
		// _Time is a fraction of the life here, so lifeTime is scaled by the increment. Age 1.1,
		// lifeTime 0.1, increment 0.5 and a ratio of 1 give 1.05: the emitter was already dead,
		// and nothing is queued.
		emitterLife =
		    age - CParticleSystem::RealToStepTimeRatio * lifeTime * emitterLocated._TimeIncrement[indexInEmitter];
		if (emitterLife >= 1.f)
			return;
	}
	else
	{
		// The same test in time units, turned back into a fraction afterwards. Life 2, age 1.1,
		// lifeTime 0.3 and a ratio of 1 give 2.2 - 0.3 = 1.9, which is below 2, so the emitter was
		// alive and its fraction is 0.95.
		emitterLife = age * emitterLocated._InitialLife - CParticleSystem::RealToStepTimeRatio * lifeTime;
		if (emitterLocated._InitialLife <= emitterLife)
			return;
		if (emitterLocated._InitialLife != 0.f)
			emitterLife /= emitterLocated._InitialLife;
	}
	if (emitterLocated.hasCollisionInfos() && indexInEmitter < Collisions.size())
	{
		const CPSCollisionRecord& col = Collisions[indexInEmitter];
		// A Dist of -1 skips the test. Otherwise a positive dot product means the spawn point and
		// the emitter's position lie on the same side of NewPos, and the birth is dropped.
		if (col.Dist != -1.f && (pos - col.NewPos) * (emitterLocated._Pos[indexInEmitter] - col.NewPos) > 0.f)
			return;
	}
	auto& buffers = CParticleSystem::spawnBuffers();
	if (getIndex() >= buffers.size() || !buffers[getIndex()])
		return;
	CPSSpawnBuffer& buffer = *buffers[getIndex()];
	const bool autoCount = _Owner && _Owner->getAutoCountFlag();
	// The buffer's limit does not hold with automatic count, where newElement raises the maximum
	// instead.
	if (buffer.Buffer.size() >= buffer.MaxNumSpawns && !autoCount)
		return;
	if (_MaxSize >= 65535)
		return;
	CPSSpawnRequest request;
	// The request keeps the emitting particle's values and not its index, which a deletion could
	// make stale before the birth is carried out.
	request.Emitter.EmitterLocated = &emitterLocated;
	request.Emitter.Position = emitterLocated._Pos[indexInEmitter];
	request.Emitter.Speed = emitterLocated._Speed[indexInEmitter];
	request.Emitter.InverseMass = emitterLocated._InvMass[indexInEmitter];
	request.Emitter.Time = emitterLife;
	request.SpawnPos = pos;
	request.Speed = speed;
	request.SpeedCoordSystem = speedCoordSystem;
	request.LifeTime = lifeTime;
	buffer.Buffer.push_back(request);
}

sint32 CPSLocated::newElement(const CPSSpawnRequest& creationRequest, bool doEmitOnce, TAnimationTime ellapsedTime)
{
	if (_Size == _MaxSize)
	{
		// A full located refuses the birth with -1. With automatic count it grows instead, but not
		// beyond 65535 particles.
		if (!(_Owner && _Owner->getAutoCountFlag() && _Size <= 65534))
			return -1;
		// Automatic count: storage for the next power of two, maximum one above the size.
		resize(std::min<uint32>(VXMISC::nextPowerOf2(_Size + 1), 65535));
		// With 5 particles the maximum goes to 8 and then back to 6, so the next birth comes
		// through here again.
		resize(_Size + 1);
		auto& positions = CParticleSystem::creationPositions();
		if (positions.size() < _Size + 1)
			positions.resize(_Size + 1);
	}

	// Position, converted from the emitter's basis into this located's.
	const CPSLocated* emitter = creationRequest.Emitter.EmitterLocated;
	// A request without an emitter is taken to be in this located's basis already, so its position
	// is not converted.
	const TPSMatrixMode e = emitter ? emitter->getMatrixMode() : _MatrixMode;
	const TPSMatrixMode m = _MatrixMode;
	const CVector& p = creationRequest.SpawnPos;
	const float t = creationRequest.LifeTime;
	CVector pos = p;
	if (e != m)
	{
		vxassert(_Owner);
		if (!_Owner)
			return -1;
		CParticleSystem& ps = *_Owner;
		const CMatrix& s = ps.getSysMat();
		const CMatrix& sInv = ps.getInvertedSysMat();
		const CMatrix& u = ps.getUserMatrix();
		const CMatrix& uInv = ps.getInvertedUserMatrix();
		// Both deltas are world-space offsets for time t, so they are applied after s or u and
		// before an inverse. If s only translates by (10, 0, 0) and fDelta is (-1, 0, 0), a
		// system-space origin lands at (9, 0, 0) in the world.
		CVector fDelta, gDelta;
		ps.interpolateFXPosDelta(fDelta, t);
		ps.interpolateUserPosDelta(gDelta, t);
		if (e == PSSystemMatrix && m == PSWorldMatrix)
			pos = s.mulPoint(p) + fDelta;
		else if (e == PSSystemMatrix && m == PSUserMatrix)
			pos = uInv.mulPoint(s.mulPoint(p) + fDelta - gDelta);
		else if (e == PSWorldMatrix && m == PSSystemMatrix)
			pos = sInv.mulPoint(p - fDelta);
		else if (e == PSWorldMatrix && m == PSUserMatrix)
			pos = uInv.mulPoint(p - gDelta);
		else if (e == PSUserMatrix && m == PSSystemMatrix)
			pos = sInv.mulPoint(u.mulPoint(p) + gDelta - fDelta);
		else if (e == PSUserMatrix && m == PSWorldMatrix)
			pos = u.mulPoint(p) + gDelta;
		else
			vxassert(0);
	}
	// The position goes in first: if that fails, no other table has changed. From here on nothing
	// may return early, or the tables would differ in size.
	const sint32 creationIndex = _Pos.insert(pos);
	vxassert(creationIndex != -1);
	if (creationIndex == -1)
		return -1;

	// Speed.
	if (creationRequest.SpeedCoordSystem == m)
		_Speed.insert(creationRequest.Speed);
	else
	{
		vxassert(_Owner);
		CVector speed = creationRequest.Speed;
		// A speed has no origin, so mulVector leaves out the translation, and the position deltas
		// play no part.
		if (_Owner)
			speed = getConversionMatrix(*_Owner, m, creationRequest.SpeedCoordSystem).mulVector(speed);
		_Speed.insert(speed);
	}

	// Mass.
	const float mass = (_MassScheme && emitter) ? _MassScheme->get(creationRequest.Emitter) : _InitialMass;
	// A mass of 4 is stored as 0.25. The scheme is asked only when there is an emitter to take
	// values from; otherwise the constant is used.
	_InvMass.insert(1.f / mass);

	if (CParticleSystem::InsideSimLoop)
	{
		auto& positions = CParticleSystem::creationPositions();
		if (positions.size() <= uint32(creationIndex))
			positions.resize(creationIndex + 1);
		// Records the position at birth, before the motion over the rest of the step is added
		// below.
		positions[creationIndex] = _Pos[creationIndex];
	}

	// Life.
	if (!getLastForever())
	{
		// _Time reaches 1 at the end of the life. Life 2 gives an increment of 0.5, and with t =
		// 0.1 and a ratio of 1 the particle starts at 0.05. A life of 0 gets a huge increment in
		// place of a division by zero.
		const float life = (_LifeScheme && emitter) ? _LifeScheme->get(creationRequest.Emitter) : _InitialLife;
		const float increment = life == 0.f ? 10000000.f : 1.f / life;
		_TimeIncrement.insert(increment);
		_Time.insert(CParticleSystem::RealToStepTimeRatio * t * increment);
	}
	else
	{
		// For an endless particle _Time holds elapsed time, not a fraction. The increment is
		// filled in all the same, so that the tables stay parallel.
		_Time.insert(CParticleSystem::RealToStepTimeRatio * t);
		_TimeIncrement.insert(_InitialLife != 0.f ? 1.f / _InitialLife : 1.f);
	}

	// Motion over the part of the step already lived.
	if (!isParametricMotionEnabled())
		_Pos[creationIndex] += t * _Speed[creationIndex];
	else
	{
		CParametricInfo info;
		info.Pos = _Pos[creationIndex];
		info.Speed = _Speed[creationIndex];
		// Dates the start state at the birth itself. System date 10, elapsed time 0.1, t = 0.04
		// and a ratio of 1 give 10.06.
		info.Date = (_Owner ? _Owner->getSystemDate() : 0.f) + CParticleSystem::RealEllapsedTime -
		            CParticleSystem::RealToStepTimeRatio * t;
		_PInfo.insert(info);
	}

	for (CPSLocatedBindable* lb : _LocatedBoundCont)
	{
		lb->newElement(creationRequest.Emitter);
		if (lb->getType() == PSBindableEmitter)
		{
			// The phase is set back by the part of the step that passed before the birth: a step
			// of 0.1 with t = 0.03 takes off 0.07. A t beyond the step takes off nothing.
			CPSAttrib<float>& phase = static_cast<CPSEmitter*>(lb)->getPhase();
			if (uint32(creationIndex) < phase.getSize())
				phase[creationIndex] -= std::max(0.f, ellapsedTime - t);
		}
	}

	if (doEmitOnce && !CPSEmitter::SuppressEmitOnDeath)
		for (CPSLocatedBindable* lb : _LocatedBoundCont)
			if (lb->getType() == PSBindableEmitter)
			{
				auto* em = static_cast<CPSEmitter*>(lb);
				if (em->getEmissionType() == CPSEmitter::once)
					em->singleEmit(uint32(creationIndex), 1);
			}

	if (_CollisionNextPos)
		_CollisionNextPos->insert(CVector(0, 0, 0));
	++_Size;
	return creationIndex;
}

sint32 CPSLocated::newElement(const CVector& pos, const CVector& speed, CPSLocated* emitterLocated,
                              uint32 indexInEmitter, TPSMatrixMode speedCoordSystem, bool doEmitOnce)
{
	CPSSpawnRequest request;
	if (emitterLocated && indexInEmitter < emitterLocated->getSize())
	{
		request.Emitter.EmitterLocated = emitterLocated;
		request.Emitter.Position = emitterLocated->_Pos[indexInEmitter];
		request.Emitter.Speed = emitterLocated->_Speed[indexInEmitter];
		request.Emitter.InverseMass = emitterLocated->_InvMass[indexInEmitter];
		request.Emitter.Time = emitterLocated->_Time[indexInEmitter];
	}
	request.SpawnPos = pos;
	request.Speed = speed;
	request.SpeedCoordSystem = speedCoordSystem;
	// No part of a step has been lived, so newElement adds no motion and starts the age at zero.
	request.LifeTime = 0.f;
	return newElement(request, doEmitOnce, 0.f);
}

void CPSLocated::createSpawnedParticles()
{
	auto& buffers = CParticleSystem::spawnBuffers();
	if (getIndex() >= buffers.size() || !buffers[getIndex()])
		return;
	CPSSpawnBuffer& buffer = *buffers[getIndex()];
	const uint32 n = uint32(buffer.Buffer.size());
	if (!n)
		return;
	uint32 toCreate = n;
	if (!(_Owner && _Owner->getAutoCountFlag()))
	{
		auto& positions = CParticleSystem::creationPositions();
		if (positions.size() < _MaxSize)
			positions.resize(_MaxSize);
		// Only the free places are filled: a maximum of 100 with 95 particles and 10 requests
		// creates 5. The inner min keeps the unsigned subtraction from wrapping.
		toCreate = std::min(n, _MaxSize - std::min(_Size, _MaxSize));
	}
	for (uint32 k = 0; k < toCreate; ++k)
	{
		const sint32 index = newElement(buffer.Buffer[k], false, CParticleSystem::StepEllapsedTime);
		// Born dead: removed at the end of the step with the others.
		if (index >= 0 && !getLastForever() && _Time[index] >= 1.f)
			listForRemoval(uint32(index));
	}
	// Requests that found no place are dropped too; they do not wait for the next step.
	buffer.Buffer.clear();
}

void CPSLocated::deleteElement(uint32 index)
{
	vxassert(index < _Size);
	if (index >= _Size)
		return;
	// Bound objects go first, while the tables still hold the particle, so they can read its data
	// one last time.
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->deleteElement(index);
	deleteElementBase(index);
}

void CPSLocated::deleteElement(uint32 index, TAnimationTime timeUntilNextSimStep)
{
	vxassert(index < _Size);
	if (index >= _Size)
		return;
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->deleteElement(index, timeUntilNextSimStep);
	deleteElementBase(index);
}

void CPSLocated::deleteElementBase(uint32 index)
{
	// The same index leaves every table, optional ones included, so that an index still names one
	// particle throughout.
	_InvMass.remove(index);
	_Pos.remove(index);
	_Speed.remove(index);
	_Time.remove(index);
	_TimeIncrement.remove(index);
	if (_CollisionNextPos)
		_CollisionNextPos->remove(index);
	if (isParametricMotionEnabled())
		_PInfo.remove(index);
	--_Size;
	if (isTriggerOnDeathEnabled())
	{
		vxassert(_Owner);
		if (_Owner)
		{
			// One ID can stand for several bindables, and every emitter among them is triggered.
			// computeSpawns calls updateEmitTrigger on active emitters before they emit.
			const uint32 n = _Owner->countBindablesWithExternID(_TriggerID);
			for (uint32 k = 0; k < n; ++k)
			{
				CPSLocatedBindable* lb = _Owner->getBindableByExternID(_TriggerID, k);
				if (lb && lb->getType() == PSBindableEmitter)
					static_cast<CPSEmitter*>(lb)->setEmitTrigger();
			}
		}
	}
}

void CPSLocated::resize(uint32 newSize)
{
	if (!CPSLocatedBindable::isValidInstanceCapacity(newSize))
		return;
	if (newSize < _Size)
	{
		// Surplus particles are deleted from the end and through deleteElement, so bound objects
		// follow and triggers on death fire here too.
		for (uint32 k = _Size; k > newSize; --k)
			deleteElement(k - 1);
		_Size = newSize;
	}
	_MaxSize = newSize;
	_InvMass.resize(newSize);
	_Pos.resize(newSize);
	_Speed.resize(newSize);
	_Time.resize(newSize);
	_TimeIncrement.resize(newSize);
	if (isParametricMotionEnabled())
		_PInfo.resize(newSize);
	if (_CollisionNextPos)
		_CollisionNextPos->resize(newSize);
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->resize(newSize);
}

// ---------------------------------------------------------------------------------------------
// Bases

const CMatrix& CPSLocated::getLocalToWorldMatrix() const
{
	vxassert(_Owner);
	if (!_Owner)
		return identityMatrix();
	// The default case is world space, where local and world coordinates are the same.
	switch (_MatrixMode)
	{
		case PSSystemMatrix:
			return _Owner->getSysMat();
		case PSUserMatrix:
			return _Owner->getUserMatrix();
		default:
			return identityMatrix();
	}
}

const CMatrix& CPSLocated::getWorldToLocalMatrix() const
{
	vxassert(_Owner);
	if (!_Owner)
		return identityMatrix();
	switch (_MatrixMode)
	{
		case PSSystemMatrix:
			return _Owner->getInvertedSysMat();
		case PSUserMatrix:
			return _Owner->getInvertedUserMatrix();
		default:
			return identityMatrix();
	}
}

const CMatrix& CPSLocated::getConversionMatrix(const CParticleSystem& ps, TPSMatrixMode destMode, TPSMatrixMode srcMode)
{
	// The destination comes first in the arguments: PSWorldMatrix followed by PSSystemMatrix gives
	// the system matrix, which takes system coordinates to the world.
	if (destMode == srcMode)
		return identityMatrix();
	switch (destMode)
	{
		case PSSystemMatrix:
			if (srcMode == PSWorldMatrix)
				return ps.getInvertedSysMat();
			if (srcMode == PSUserMatrix)
				return ps.getUserToFXMatrix();
			break;
		case PSWorldMatrix:
			if (srcMode == PSSystemMatrix)
				return ps.getSysMat();
			if (srcMode == PSUserMatrix)
				return ps.getUserMatrix();
			break;
		case PSUserMatrix:
			if (srcMode == PSSystemMatrix)
				return ps.getFXToUserMatrix();
			if (srcMode == PSWorldMatrix)
				return ps.getInvertedUserMatrix();
			break;
		default:
			break;
	}
	vxassert(0);
	return identityMatrix();
}

const CMatrix& CPSLocated::getConversionMatrix(const CPSLocated& other) const
{
	vxassert(_Owner);
	if (!_Owner)
		return identityMatrix();
	return getConversionMatrix(*_Owner, _MatrixMode, other._MatrixMode);
}

namespace
{
CVector toLocalAxis(const CPSLocated& loc, const CVector& axis)
{
	CVector v = axis;
	if (loc.getMatrixMode() != PSWorldMatrix)
		v = loc.getWorldToLocalMatrix().mulVector(v);
	// Makes the axis follow the system's scale in every basis. With scale 2 in system space, the
	// inverse shortens a unit axis to 0.5 and this brings it back to 1, which the system matrix
	// shows as 2. In world space the axis itself becomes 2 long.
	const CParticleSystem* ps = loc.getOwner();
	if (ps && ps->getSysMat().hasScalePart())
		v *= ps->getSysMat().getScaleUniform();
	return v;
}
} // namespace

CVector CPSLocated::computeI() const
{
	vxassert(_Owner);
	return _Owner ? toLocalAxis(*this, _Owner->getInvertedViewMat().getI()) : CVector(1, 0, 0);
}

CVector CPSLocated::computeJ() const
{
	vxassert(_Owner);
	return _Owner ? toLocalAxis(*this, _Owner->getInvertedViewMat().getJ()) : CVector(0, 1, 0);
}

CVector CPSLocated::computeK() const
{
	vxassert(_Owner);
	return _Owner ? toLocalAxis(*this, _Owner->getInvertedViewMat().getK()) : CVector(0, 0, 1);
}

CVector CPSLocated::computeIWithZAxisAligned() const
{
	vxassert(_Owner);
	if (!_Owner)
		return CVector(1, 0, 0);
	CVector i = _Owner->getInvertedViewMat().getI();
	// Without its z the axis is horizontal, and normalizing restores the length: (0.6, 0, 0.8)
	// becomes (1, 0, 0).
	i.z = 0.f;
	i.normalize();
	return toLocalAxis(*this, i);
}

CVector CPSLocated::computeKWithZAxisAligned() const
{
	vxassert(_Owner);
	// The axis is the world's vertical and does not turn with the view.
	return _Owner ? toLocalAxis(*this, CVector(0, 0, 1)) : CVector(0, 0, 1);
}

void CPSLocated::setupDriverModelMatrix()
{
	IDriver* drv = getDriver();
	if (drv)
		drv->setupModelMatrix(getLocalToWorldMatrix());
}

// ---------------------------------------------------------------------------------------------
// Forces and collisions

void CPSLocated::registerIntegrableForce(CPSForce* f)
{
	vxassert(std::find(_IntegrableForces.begin(), _IntegrableForces.end(), f) == _IntegrableForces.end());
	if (std::find(_IntegrableForces.begin(), _IntegrableForces.end(), f) != _IntegrableForces.end())
		return;
	_IntegrableForces.push_back(f);
	// A force in another basis is counted and ends parametric motion at once, as
	// supportParametricMotion requires that count to be zero.
	if (f->getOwner() && f->getOwner()->getMatrixMode() != _MatrixMode)
	{
		++_NumIntegrableForceWithDifferentBasis;
		releaseParametricInfos();
	}
}

void CPSLocated::unregisterIntegrableForce(CPSForce* f)
{
	vxassert(f->getOwner());
	auto it = std::find(_IntegrableForces.begin(), _IntegrableForces.end(), f);
	vxassert(it != _IntegrableForces.end());
	if (it == _IntegrableForces.end())
		return;
	_IntegrableForces.erase(it);
	// The force must still have its owner, in the mode it was counted with, or the count would not
	// match the remaining forces.
	if (f->getOwner() && f->getOwner()->getMatrixMode() != _MatrixMode && _NumIntegrableForceWithDifferentBasis)
		--_NumIntegrableForceWithDifferentBasis;
}

void CPSLocated::addNonIntegrableForceRef()
{
	++_NonIntegrableForceNbRefs;
	// Ends parametric motion straight away. Releasing the reference later does not turn it on
	// again; that takes a call to allocateParametricInfos.
	releaseParametricInfos();
}

void CPSLocated::releaseNonIntegrableForceRef()
{
	vxassert(_NonIntegrableForceNbRefs != 0);
	if (_NonIntegrableForceNbRefs)
		--_NonIntegrableForceNbRefs;
}

void CPSLocated::integrableForceBasisChanged(TPSMatrixMode basis)
{
	if (basis == _MatrixMode)
	{
		if (_NumIntegrableForceWithDifferentBasis)
			--_NumIntegrableForceWithDifferentBasis;
	}
	else
	{
		++_NumIntegrableForceWithDifferentBasis;
		releaseParametricInfos();
	}
}

bool CPSLocated::supportParametricMotion() const
{
	return _NonIntegrableForceNbRefs == 0 && _NumIntegrableForceWithDifferentBasis == 0;
}

void CPSLocated::queryCollisionInfo()
{
	if (_CollisionInfoNbRef == 0)
	{
		_CollisionNextPos = new CPSAttrib<CVector>;
		_CollisionNextPos->resize(_MaxSize);
		// The new table gets an entry for each particle already alive, because from now on
		// newElement and deleteElementBase change it along with the others.
		for (uint32 k = 0; k < _Size; ++k)
			_CollisionNextPos->insert(CVector(0, 0, 0));
	}
	++_CollisionInfoNbRef;
}

void CPSLocated::releaseCollisionInfo()
{
	vxassert(_CollisionInfoNbRef);
	if (!_CollisionInfoNbRef)
		return;
	if (--_CollisionInfoNbRef == 0)
	{
		delete _CollisionNextPos;
		_CollisionNextPos = nullptr;
	}
}

void CPSLocated::allocateParametricInfos()
{
	if (isParametricMotionEnabled())
		return;
	vxassert(supportParametricMotion());
	vxassert(_Owner);
	_PInfo.clear();
	_PInfo.resize(_MaxSize);
	// Particles already alive start from their present position and speed, dated with the system's
	// current date. Later births are dated by newElement.
	const float date = _Owner ? _Owner->getSystemDate() : 0.f;
	for (uint32 k = 0; k < _Size; ++k)
		_PInfo.insert(CParametricInfo{_Pos[k], _Speed[k], date});
	// Set only once _PInfo is filled, and before the bound objects are told, so that they find the
	// new mode complete.
	_Flags |= FlagParametricMotion;
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->motionTypeChanged(true);
}

void CPSLocated::releaseParametricInfos()
{
	if (!isParametricMotionEnabled())
		return;
	_PInfo.release();
	_Flags &= ~FlagParametricMotion;
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
		lb->motionTypeChanged(false);
}

// ---------------------------------------------------------------------------------------------
// The operations of a step

void CPSLocated::computeSpawns(uint32 firstInstanceIndex, bool includeEmitOnce)
{
	vxassert(CParticleSystem::InsideSimLoop);
	for (CPSLocatedBindable* lb : _LocatedBoundCont)
	{
		if (!lb->isActive() || lb->getType() != PSBindableEmitter)
			continue;
		auto* em = static_cast<CPSEmitter*>(lb);
		// Runs for every active emitter, whatever its emission type, before that type is tested.
		em->updateEmitTrigger();
		if (em->getEmissionType() == CPSEmitter::regular)
			em->computeSpawns(firstInstanceIndex);
		else if (em->getEmissionType() == CPSEmitter::once)
		{
			vxassert(_Owner);
			// These emitters fire while the system date is still 0. includeEmitOnce lets the
			// caller have them fire at a later date as well.
			if (_Owner && (_Owner->getSystemDate() == 0.f || includeEmitOnce))
				em->doEmitOnce(firstInstanceIndex);
		}
	}
}

} // namespace VX3D
