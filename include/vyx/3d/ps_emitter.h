// CPSEmitter: the bound object that creates particles in another located, its emitted type. Every
// particle of the owner is one emitter instance with its own phase and emission count; the
// concrete emitters (ps_emitters.h) say where each particle starts and how fast it goes.
#ifndef VX3D_PS_EMITTER_H
#define VX3D_PS_EMITTER_H

#include <string>

#include "vyx/3d/ps_located.h"

namespace VX3D
{

class CPSEmitter : public CPSLocatedBindable
{
	friend struct CPSReadGuardAccess;

public:
	enum TEmissionType
	{
		regular = 0,
		onDeath,
		once,
		onBounce,
		externEmit,
		numEmissionType
	};

	CPSEmitter() = default;
	~CPSEmitter() override;
	// Version 6: the bindable record, emitted type, phases and emission settings.
	void serial(VXMISC::IStream& f) override;

	uint32 getType() const override { return PSBindableEmitter; }
	uint32 getPriority() const override { return PSEmitterPriority; }
	// Emitters remain while their owner holds a particle.
	bool hasEmitters() const override;
	void step(TPSProcessPass pass) override;
	void notifyTargetRemoved(CPSLocated* ptr) override;
	void releaseRefTo(const CParticleSystemProcess* other) override;
	void releaseAllRef() override;
	bool usesUserSysCoord() const override { return isUserMatrixUsed(); }
	void newElement(const CPSEmitterState& emitterInfo) override;
	// Emission on death, then the instance's state goes.
	void deleteElement(uint32 index) override;
	void deleteElement(uint32 index, TAnimationTime timeUntilNextSimStep) override;
	void resize(uint32 size) override;
	void bounceOccurred(uint32 index, TAnimationTime timeToNextSimStep) override;
	void setOwner(CPSLocated* psl) override;
	// The editor's display: a star at every instance, the selected one red.
	virtual void showTool();

	// Position and speed of one particle emitted by instance index from srcPos.
	virtual void emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed) = 0;

	// Settings. The setters that can make a flagged system endless refuse, log and answer false.
	bool setEmittedType(CPSLocated* et);
	CPSLocated* getEmittedType() { return _EmittedType; }
	const CPSLocated* getEmittedType() const { return _EmittedType; }
	bool setEmissionType(TEmissionType type);
	TEmissionType getEmissionType() const { return _EmissionType; }
	bool setMaxEmissionCount(uint8 count);
	uint8 getMaxEmissionCount() const { return _MaxEmissionCount; }
	void setPeriod(float period);
	float getPeriod() const { return _Period; }
	// Takes ownership of the scheme.
	void setPeriodScheme(CPSAttribMaker<float>* scheme);
	CPSAttribMaker<float>* getPeriodScheme() { return _PeriodScheme; }
	const CPSAttribMaker<float>* getPeriodScheme() const { return _PeriodScheme; }
	void setGenNb(uint32 genNb);
	uint32 getGenNb() const { return _GenNb; }
	// Takes ownership of the scheme.
	void setGenNbScheme(CPSAttribMaker<uint32>* scheme);
	CPSAttribMaker<uint32>* getGenNbScheme() { return _GenNbScheme; }
	const CPSAttribMaker<uint32>* getGenNbScheme() const { return _GenNbScheme; }
	void setEmissionDelay(float seconds);
	float getEmissionDelay() const { return _EmissionDelay; }
	void setSpeedInheritanceFactor(float factor) { _SpeedInheritanceFactor = factor; }
	float getSpeedInheritanceFactor() const { return _SpeedInheritanceFactor; }
	void setConsistentEmission(bool on) { _ConsistentEmission = on; }
	bool getConsistentEmission() const { return _ConsistentEmission; }
	void setBypassAutoLOD(bool on) { _BypassAutoLOD = on; }
	bool getBypassAutoLOD() const { return _BypassAutoLOD; }
	void setEmitInSpeedBasis(bool on);
	bool isSpeedBasisEmissionEnabled() const { return _EmitInSpeedBasis; }
	void setUseDirectionMatrixMode(bool on);
	bool getUseDirectionMatrixMode() const { return _UseDirectionMatrixMode; }
	void setDirectionMatrixMode(TPSMatrixMode mode);
	TPSMatrixMode getDirectionMatrixMode() const { return _DirectionMatrixMode; }
	void setEmitTrigger() { _EmitTriggered = true; }
	bool isEmitTriggered() const { return _EmitTriggered; }
	CPSAttrib<float>& getPhase() { return _Phase; }
	const CPSAttrib<float>& getPhase() const { return _Phase; }
	// Regular emissions done per instance (only kept while a maximum is set).
	const CPSAttrib<uint8>& getEmissionCounts() const { return _EmissionCount; }

	// True when emitted speeds are expressed in the user basis.
	bool isUserMatrixUsed() const;
	// True when the emitter emits without end from a located that lasts forever.
	virtual bool testEmitForever() const;
	// True when following the emitted types leads back to the owner.
	virtual bool checkLoop() const;
	// Rebuilds the emission counts: every instance starts again at 0.
	void updateEmissionCountArray();
	static const char* getEmissionTypeName(TEmissionType type);

	// Creation primitives: n particles from instance index, queued for the end of the step,
	// queued from srcPos with a time offset, or created at once.
	void processEmit(uint32 index, sint32 nbToGenerate);
	void processEmitConsistent(const CVector& srcPos, uint32 index, sint32 nbToGenerate, TAnimationTime deltaT);
	void processEmitOutsideSimLoop(uint32 index, sint32 nbToGenerate);

	// Emission entries called by the located during a step.
	virtual void updateEmitTrigger();
	virtual void computeSpawns(uint32 firstInstanceIndex);
	virtual void doEmitOnce(uint32 firstInstanceIndex);
	// quantity times the instance's count, created at once.
	virtual void singleEmit(uint32 index, uint32 quantity);

	// The four variants of regular emission.
	void processRegularEmissionWithNoLOD(uint32 firstInstanceIndex);
	void processRegularEmission(uint32 firstInstanceIndex, float emitLOD);
	void processRegularEmissionConsistentWithNoLOD(uint32 firstInstanceIndex);
	void processRegularEmissionConsistent(uint32 firstInstanceIndex, float emitLOD, float inverseEmitLOD);

	// While set, deaths by plain deletion and creations outside the step do not emit.
	static bool SuppressEmitOnDeath;

protected:
	// The colour of instance index in the editor's display: red when selected, else grey.
	CRGBA getToolColor(uint32 index) const;
	// The automatic LOD's emission ratio, or 1.
	float getEmissionLOD() const;
	uint32 getGenNb(uint32 index);
	// The most particles one request may ask for: what the emitted located can ever hold.
	uint32 getEmissionCapacity() const;
	void updateUserMatrixRefCount(bool now, bool before);
	// A derived emitter's own per-instance values (its strength scheme, its tables) follow the
	// emitter's: a new instance, a removal by either deleteElement, a new capacity.
	virtual void newOwnElement(const CPSEmitterState& /* info */) {}
	virtual void deleteOwnElement(uint32 /* index */) {}
	virtual void resizeOwn(uint32 /* size */) {}

	CPSLocated* _EmittedType = nullptr;
	CPSAttrib<float> _Phase;
	CPSAttrib<uint8> _EmissionCount;
	float _SpeedInheritanceFactor = 0.f;
	TEmissionType _EmissionType = regular;
	float _Period = 0.02f;
	CPSAttribMaker<float>* _PeriodScheme = nullptr;
	uint32 _GenNb = 1;
	CPSAttribMaker<uint32>* _GenNbScheme = nullptr;
	float _EmissionDelay = 0.f;
	uint8 _MaxEmissionCount = 0;
	bool _EmitInSpeedBasis = false;
	bool _ConsistentEmission = true;
	bool _BypassAutoLOD = false;
	bool _UseDirectionMatrixMode = false;
	bool _EmitTriggered = false;
	TPSMatrixMode _DirectionMatrixMode = PSSystemMatrix;

private:
	template <bool WithLOD, bool Consistent>
	void processRegularEmissionT(uint32 firstInstanceIndex, float emitLOD, float inverseEmitLOD);
	// Positions of n bursts of instance index into the shared burst array, the newest last.
	uint32 computeBurstPositions(uint32 index, uint32 numBursts, TAnimationTime deltaT, TAnimationTime step,
	                             bool withLOD, float period);
	// The speed of an emitted particle and the basis it is expressed in.
	struct CSpeedSetup;
	void setupSpeed(uint32 index, CSpeedSetup& setup) const;
};

} // namespace VX3D

#endif
