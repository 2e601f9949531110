// CPSLocated: one group of particles of a particle system, with its per-particle tables and the
// objects bound to it (CPSLocatedBindable: renderers, emitters, forces, zones, lights, sounds).
#ifndef VX3D_PS_LOCATED_H
#define VX3D_PS_LOCATED_H

#include <string>
#include <vector>

#include "vyx/3d/particle_system_process.h"
#include "vyx/3d/ps_attrib.h"
#include "vyx/3d/ps_attrib_maker.h"
#include "vyx/misc/matrix.h"

namespace VX3D
{

using VXMISC::CMatrix;
using VXMISC::uint16;

class CPSLocated;
class CPSLocatedBindable;
class CPSTargetLocatedBindable;
class CPSForce;
class CPSZone;
class CScene;

// Kinds of bound objects; the located orders its list by their priorities.
enum TPSBindableType
{
	PSBindableForce = 0,
	PSBindableParticle,
	PSBindableEmitter,
	PSBindableLight,
	PSBindableZone,
	PSBindableSound
};
const uint32 PSForcePriority = 4000;
const uint32 PSParticlePriority = 1000;
const uint32 PSEmitterPriority = 500;
const uint32 PSLightPriority = 600;
const uint32 PSZonePriority = 3500;
const uint32 PSSoundPriority = 500;

// The system LODs at which a bound object acts.
enum TPSBindableLod
{
	PSLodBoth = 0,
	PSLod1Only,
	PSLod2Only,
	PSLodCount
};

// The particle that emits, as bound objects and schemes see it at a creation.
struct CPSEmitterState
{
	CPSLocated* EmitterLocated = nullptr;
	CVector Position = CVector(0, 0, 0);
	CVector Speed = CVector(0, 0, 0);
	float InverseMass = 1.f;
	// Normalised age, or seconds when the emitting located lasts forever.
	float Time = 0.f;
};

// One queued creation.
struct CPSSpawnRequest
{
	CPSEmitterState Emitter;
	CVector SpawnPos;
	CVector Speed;
	TPSMatrixMode SpeedCoordSystem = PSSystemMatrix;
	float LifeTime = 0.f;
};

// The queued creations of one process index.
struct CPSSpawnBuffer : public VXMISC::CRefCount
{
	std::vector<CPSSpawnRequest> Buffer;
	uint32 MaxNumSpawns = 0;
};

// A particle's nearest collision of the step; Dist -1 when none. The records that received a
// collision are chained from CPSLocated::FirstCollision.
struct CPSCollisionRecord
{
	CPSCollisionRecord* Next = nullptr;
	float Dist = -1.f;
	CVector NewPos;
	CVector NewSpeed;
	CPSZone* CollisionZone = nullptr;
	uint32 Index = 0;
	void reset()
	{
		Dist = -1.f;
		CollisionZone = nullptr;
		Next = nullptr;
	}
};

// A table a bound object keeps with one entry per particle of its owner. The object walks the
// tables it registered, in registration order, on every new particle, removal and new capacity.
class IPSInstanceTable
{
public:
	virtual void newElement(const CPSEmitterState& info, CPSLocated* owner) = 0;
	virtual void deleteElement(uint32 index, CPSLocated* owner) = 0;
	virtual void resize(uint32 capacity, CPSLocated* owner) = 0;

protected:
	~IPSInstanceTable() = default;
};

// The values a scheme with memory keeps per particle; nothing while there is no such scheme.
template <class T> class CPSSchemeTable final : public IPSInstanceTable
{
public:
	explicit CPSSchemeTable(CPSAttribMaker<T>*& scheme) : _Scheme(scheme) {}
	void newElement(const CPSEmitterState& info, CPSLocated* /* owner */) override
	{
		if (_Scheme && _Scheme->hasMemory())
			_Scheme->newElement(info);
	}
	void deleteElement(uint32 index, CPSLocated* /* owner */) override
	{
		if (_Scheme && _Scheme->hasMemory())
			_Scheme->deleteElement(index);
	}
	void resize(uint32 capacity, CPSLocated* owner) override;

private:
	CPSAttribMaker<T>*& _Scheme;
};

class CPSLocatedBindable : public VXMISC::IStreamable
{
	friend struct CPSReadGuardAccess;

public:
	CPSLocatedBindable();
	CPSLocatedBindable(const CPSLocatedBindable&) = delete;
	CPSLocatedBindable& operator=(const CPSLocatedBindable&) = delete;
	~CPSLocatedBindable() override;

	// Version 4: owner, LOD, name, external id.
	void serial(VXMISC::IStream& f) override;
	// Called by the owner just before it deletes the object.
	virtual void finalize();
	virtual uint32 getType() const = 0;
	virtual uint32 getPriority() const = 0;
	virtual void step(TPSProcessPass pass) = 0;
	virtual void notifyTargetRemoved(CPSLocated* ptr);
	virtual void releaseRefTo(const CParticleSystemProcess* /* other */) {}
	virtual void releaseAllRef() {}
	virtual bool completeBBox(VXMISC::CAABBox& /* box */) const { return false; }
	virtual bool doesProduceBBox() const { return true; }
	virtual bool hasParticles() const { return false; }
	virtual bool hasEmitters() const { return false; }
	virtual void onMatrixModeChanged(TPSMatrixMode /* newMode */) {}
	virtual void motionTypeChanged(bool /* parametric */) {}
	virtual bool usesUserSysCoord() const { return false; }
	virtual void enumTexs(TPSTextureList& /* dest */, IDriver& /* drv */) {}
	virtual void setZBias(float /* value */) {}
	virtual void onShow(bool /* shown */) {}
	// The base walks the registered tables; an object with more per-particle state adds its own.
	virtual void newElement(const CPSEmitterState& emitterInfo);
	// timeUntilNextSimStep: how much of the step remained after the particle's death.
	virtual void deleteElement(uint32 index, TAnimationTime /* timeUntilNextSimStep */) { deleteElement(index); }
	virtual void deleteElement(uint32 index);
	// A capacity the 16-bit particle indexes cannot reach is refused.
	virtual void resize(uint32 size);
	virtual void bounceOccurred(uint32 /* index */, TAnimationTime /* timeToNextSimStep */) {}
	virtual void setOwner(CPSLocated* psl);
	virtual void systemDateChanged() {}

	CPSLocated* getOwner() { return _Owner; }
	const CPSLocated* getOwner() const { return _Owner; }
	uint32 getExternID() const { return _ExternID; }
	void setExternID(uint32 id);
	void setActive(bool active) { _Active = active; }
	bool isActive() const { return _Active; }
	void setLOD(TPSBindableLod lod) { _LOD = lod; }
	TPSBindableLod getLOD() const { return _LOD; }
	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }

	const CMatrix& getSysMat() const;
	const CMatrix& getInvertedSysMat() const;
	const CMatrix& getViewMat() const;
	const CMatrix& getInvertedViewMat() const;
	const CMatrix& getLocalToWorldMatrix() const;
	void setupDriverModelMatrix();
	IDriver* getDriver() const;
	CFontManager* getFontManager();
	CFontGenerator* getFontGenerator();

	// Editor icon: n segments (2 end points each, x and y used) around every particle.
	void displayIcon2d(const CVector tab[], uint32 nbSegs, float scale);

	// Registered tables are kept in step with the owner's particles; they must live as long as
	// the object, and are walked in the order of registration (the order their schemes draw in).
	void registerInstanceTable(IPSInstanceTable& table) { _InstanceTables.push_back(&table); }

	// Whether a capacity fits the 16-bit particle indexes; asserts when it does not, naming the
	// capacity as the caller does ("size < (1 << 16)" or "capacity < (1 << 16)").
	enum class TCapacityName
	{
		Size,
		Capacity
	};
	static bool isValidInstanceCapacity(uint32 size, TCapacityName name = TCapacityName::Size);
	// How this bindable's resize names its capacity in that assertion.
	virtual TCapacityName capacityName() const { return TCapacityName::Size; }

protected:
	// The tables' part of resize, without the capacity check.
	void resizeInstanceTables(uint32 size);

	CPSLocated* _Owner = nullptr;
	uint32 _ExternID = 0;
	TPSBindableLod _LOD = PSLodBoth;
	std::string _Name;
	bool _Active = true;

private:
	std::vector<IPSInstanceTable*> _InstanceTables;
};

// A bound object that also acts on other locateds, its targets (forces, zones).
class CPSTargetLocatedBindable : public CPSLocatedBindable
{
	friend struct CPSReadGuardAccess;

public:
	~CPSTargetLocatedBindable() override;

	// Version 1: owner, name, targets (without the base record).
	void serial(VXMISC::IStream& f) override;
	void finalize() override;
	void notifyTargetRemoved(CPSLocated* ptr) override;
	void releaseRefTo(const CParticleSystemProcess* other) override;
	void releaseAllRef() override;
	virtual void attachTarget(CPSLocated* ptr);
	// Gives back what the object keeps on a target.
	virtual void releaseTargetRsc(CPSLocated* /* target */) {}

	CPSLocated* getTarget(uint32 index);
	const CPSLocated* getTarget(uint32 index) const;
	uint32 getNbTargets() const { return uint32(_Targets.size()); }

protected:
	std::vector<CPSLocated*> _Targets;
};

class CPSLocated : public CParticleSystemProcess
{
	friend struct CPSReadGuardAccess;

public:
	// Start state of a particle under parametric motion.
	struct CParametricInfo
	{
		CVector Pos;
		CVector Speed;
		TAnimationTime Date = 0.f;
	};

	CPSLocated();
	~CPSLocated() override;

	VXMISC_DECLARE_CLASS(CPSLocated)

	void serial(VXMISC::IStream& f) override;
	void step(TPSProcessPass pass) override;
	bool computeBBox(VXMISC::CAABBox& aabbox) override;
	void releaseRefTo(const CParticleSystemProcess* other) override;
	void releaseAllRef() override;
	void setMatrixMode(TPSMatrixMode matrixMode) override;
	bool hasParticles() const override;
	bool hasEmitters() const override;
	uint32 getNumWantedTris() const override;
	bool isParametricMotionEnabled() const override { return (_Flags & FlagParametricMotion) != 0; }
	void performParametricMotion(TAnimationTime date) override;
	void systemDateChanged() override;
	bool isLocated() const override { return true; }
	uint32 getUserMatrixUsageCount() const override;
	void enumTexs(TPSTextureList& dest, IDriver& drv) override;
	void setZBias(float value) override;
	void onShow(bool shown) override;

	// Tables and settings.
	uint32 getSize() const { return _Size; }
	uint32 getMaxSize() const { return _MaxSize; }
	CPSAttrib<CVector>& getPos() { return _Pos; }
	const CPSAttrib<CVector>& getPos() const { return _Pos; }
	CPSAttrib<CVector>& getSpeed() { return _Speed; }
	const CPSAttrib<CVector>& getSpeed() const { return _Speed; }
	CPSAttrib<float>& getInvMass() { return _InvMass; }
	const CPSAttrib<float>& getInvMass() const { return _InvMass; }
	CPSAttrib<float>& getTime() { return _Time; }
	const CPSAttrib<float>& getTime() const { return _Time; }
	CPSAttrib<float>& getTimeIncrement() { return _TimeIncrement; }
	const CPSAttrib<float>& getTimeIncrement() const { return _TimeIncrement; }
	CPSAttrib<CParametricInfo>& getParametricInfos() { return _PInfo; }
	CPSAttrib<CVector>* getCollisionNextPos() { return _CollisionNextPos; }
	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }

	bool getLastForever() const { return (_Flags & FlagLastForever) != 0; }
	bool setLastForever();
	void setInitialLife(TAnimationTime lifeTime);
	void setLifeScheme(CPSAttribMaker<float>* scheme);
	TAnimationTime getInitialLife() const { return _InitialLife; }
	CPSAttribMaker<float>* getLifeScheme() { return _LifeScheme; }
	const CPSAttribMaker<float>* getLifeScheme() const { return _LifeScheme; }
	void setInitialMass(float mass);
	void setMassScheme(CPSAttribMaker<float>* scheme);
	float getInitialMass() const { return _InitialMass; }
	CPSAttribMaker<float>* getMassScheme() { return _MassScheme; }
	TAnimationTime getMaxLife() const;

	void enableTriggerOnDeath(bool on) { on ? _Flags |= FlagTriggerOnDeath : _Flags &= ~FlagTriggerOnDeath; }
	bool isTriggerOnDeathEnabled() const { return (_Flags & FlagTriggerOnDeath) != 0; }
	void setTriggerEmitterID(uint32 id);
	uint32 getTriggerEmitterID() const;
	void forceLODDegradation(bool on) { on ? _Flags |= FlagLODDegradation : _Flags &= ~FlagLODDegradation; }
	bool hasLODDegradation() const { return (_Flags & FlagLODDegradation) != 0; }

	void getLODVect(CVector& v, float& offset, TPSMatrixMode matrixMode);
	float getUserParam(uint32 numParam) const;
	CScene* getScene();
	IDriver* getDriver() const;

	// Bound objects.
	bool bind(CPSLocatedBindable* lb);
	CPSLocatedBindable* unbind(uint32 index);
	void remove(const CPSLocatedBindable* lb);
	CPSLocatedBindable* getBoundObject(uint32 index);
	const CPSLocatedBindable* getBoundObject(uint32 index) const;
	uint32 getNbBoundObjects() const { return uint32(_LocatedBoundCont.size()); }
	uint32 getIndexOf(const CPSLocatedBindable* lb) const;
	bool isBound(const CPSLocatedBindable* lb) const;

	void registerDtorObserver(CPSLocatedBindable* anObserver);
	void unregisterDtorObserver(CPSLocatedBindable* anObserver);
	const std::vector<CPSLocatedBindable*>& getDtorObservers() const { return _DtorObserversVect; }

	void checkIntegrity() const;

	// Creation and deletion.
	void postNewElement(const CVector& pos, const CVector& speed, CPSLocated& emitterLocated, uint32 indexInEmitter,
	                    TPSMatrixMode speedCoordSystem, TAnimationTime lifeTime);
	sint32 newElement(const CPSSpawnRequest& creationRequest, bool doEmitOnce, TAnimationTime ellapsedTime);
	sint32 newElement(const CVector& pos = CVector(0, 0, 0), const CVector& speed = CVector(0, 0, 0),
	                  CPSLocated* emitterLocated = nullptr, uint32 indexInEmitter = 0,
	                  TPSMatrixMode speedCoordSystem = PSSystemMatrix, bool doEmitOnce = false);
	void createSpawnedParticles();
	void deleteElement(uint32 index);
	void deleteElement(uint32 index, TAnimationTime timeUntilNextSimStep);
	void resize(uint32 newSize);

	// Bases (motion).
	const CMatrix& getLocalToWorldMatrix() const;
	const CMatrix& getWorldToLocalMatrix() const;
	static const CMatrix& getConversionMatrix(const CParticleSystem& ps, TPSMatrixMode destMode, TPSMatrixMode srcMode);
	const CMatrix& getConversionMatrix(const CPSLocated& other) const;
	// The driver's model matrix becomes the local-to-world matrix.
	void setupDriverModelMatrix();
	// The viewer's axes in the located's basis, scaled by the system's uniform scale.
	CVector computeI() const;
	CVector computeJ() const;
	CVector computeK() const;
	// I kept horizontal (z = 0), and the world's up axis.
	CVector computeIWithZAxisAligned() const;
	CVector computeKWithZAxisAligned() const;

	// Forces and collisions.
	void registerIntegrableForce(CPSForce* f);
	void unregisterIntegrableForce(CPSForce* f);
	void addNonIntegrableForceRef();
	void releaseNonIntegrableForceRef();
	void integrableForceBasisChanged(TPSMatrixMode basis);
	bool supportParametricMotion() const;
	void queryCollisionInfo();
	void releaseCollisionInfo();
	bool hasCollisionInfos() const { return _CollisionNextPos != nullptr; }
	uint32 getCollisionInfoNbRef() const { return _CollisionInfoNbRef; }
	uint16 getNonIntegrableForceNbRefs() const { return _NonIntegrableForceNbRefs; }
	uint32 getNbIntegrableForces() const { return uint32(_IntegrableForces.size()); }
	// Empties the collided list and makes room for size records.
	static void resetCollisions(uint32 size);
	// Merges a zone's collision of particle index: the nearest of the step wins.
	static void collisionUpdate(const CPSCollisionRecord& collision, uint32 index);
	// Every zone targeting the located tests the segments before -> after from particle first.
	void collide(uint32 firstInstanceIndex, const CVector* posBefore, const CVector* posAfter);
	void computeNewParticleMotion(uint32 firstInstanceIndex);
	void updateCollisions();
	// The part of the step left after particle index's collision.
	TAnimationTime timeAfterCollision(uint32 index, TAnimationTime ageInSeconds) const;
	void enableParametricMotion(bool enable = true);
	void allocateParametricInfos();
	void releaseParametricInfos();
	// stepCount positions of particle index from startDate, dateStep apart, stride bytes apart.
	void integrateSingle(float startDate, float dateStep, uint32 stepCount, uint32 index, CVector* dest,
	                     uint32 stride = sizeof(CVector)) const;

	// The operations of a step.
	void computeMotion();
	void computeForces();
	void updateLife();
	void removeOldParticles();
	void doLODDegradation();
	void computeSpawns(uint32 firstInstanceIndex, bool includeEmitOnce);
	TAnimationTime getAgeInSeconds(uint32 elementIndex) const;
	// Debug checks of the ages and of the removal list.
	void checkLife() const;
	static void checkRemoveArray(uint32 size);

	// Work lists of the step, shared by all locateds (built at load).
	static std::vector<CPSCollisionRecord>& collisions();
	static CPSCollisionRecord* FirstCollision;

	// Particles drawn, counted by the renderers.
	static uint32 NumDrawnParticles;

private:
	enum
	{
		FlagLODDegradation = 1,
		FlagParametricMotion = 2,
		FlagTriggerOnDeath = 4,
		FlagLastForever = 8
	};

	void deleteElementBase(uint32 index);
	// Lists a dead particle for removal at the end of the step (once).
	static void listForRemoval(uint32 index);
	static void fixRemoveListAfterSwap(uint32 index, uint32 movedIndex);
	void notifyDurationChanged();

	uint32 _Size = 0;
	uint32 _MaxSize = 1;
	uint32 _CollisionInfoNbRef = 0;
	CPSAttrib<CVector>* _CollisionNextPos = nullptr;
	TAnimationTime _InitialLife = 1.f;
	CPSAttribMaker<float>* _LifeScheme = nullptr;
	float _InitialMass = 1.f;
	CPSAttribMaker<float>* _MassScheme = nullptr;
	uint8 _Flags = FlagLastForever;
	uint32 _TriggerID = 0x4E4F4E45; // "NONE"
	uint16 _NonIntegrableForceNbRefs = 0;
	uint16 _NumIntegrableForceWithDifferentBasis = 0;
	std::string _Name;
	std::vector<CPSLocatedBindable*> _LocatedBoundCont;
	CPSAttrib<float> _InvMass;
	CPSAttrib<CVector> _Pos;
	CPSAttrib<CVector> _Speed;
	CPSAttrib<float> _Time;
	CPSAttrib<float> _TimeIncrement;
	CPSAttrib<CParametricInfo> _PInfo;
	std::vector<CPSLocatedBindable*> _DtorObserversVect;
	std::vector<CPSForce*> _IntegrableForces;
};

// Of stepCount dates from currentDate, dateStep apart, how many come before trajectoryStart.
uint32 leadingStepsBefore(float trajectoryStart, float currentDate, float dateStep, uint32 stepCount);
// Writes value for those leading steps, and moves the current date, the step count and dest past
// them; returns dest after them.
CVector* fillBufUsingSubdiv(const CVector& value, float trajectoryStart, float& currentDate, float dateStep,
                            uint32& stepCount, CVector* dest, uint32 stride);

// Reads a name, or with CParticleSystem::LoadNames off reads it and drops it.
void serialPSName(VXMISC::IStream& f, std::string& name);

template <class T> void CPSSchemeTable<T>::resize(uint32 capacity, CPSLocated* owner)
{
	if (_Scheme && _Scheme->hasMemory())
		_Scheme->resize(capacity, owner ? owner->getSize() : 0);
}

} // namespace VX3D

#endif
