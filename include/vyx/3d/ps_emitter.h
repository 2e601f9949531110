// CPSEmitter: the bound object that creates particles in another located, its emitted type.
// The emission itself (periods, counts, triggers) is filled in by the emitter's own sources; what
// is here is the state the located and the system read.
#ifndef VX3D_PS_EMITTER_H
#define VX3D_PS_EMITTER_H

#include "vyx/3d/ps_located.h"

namespace VX3D
{

class CPSEmitter : public CPSLocatedBindable
{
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

	uint32 getType() const override { return PSBindableEmitter; }
	uint32 getPriority() const override { return PSEmitterPriority; }
	// Emitters remain while their owner holds a particle.
	bool hasEmitters() const override { return _Owner && _Owner->getSize() != 0; }
	void step(TPSProcessPass pass) override;
	void notifyTargetRemoved(CPSLocated* ptr) override;
	void releaseRefTo(const CParticleSystemProcess* other) override;
	void releaseAllRef() override;
	void newElement(const CPSEmitterState& emitterInfo) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;
	virtual void showTool() {}

	// The emitted type: the emitter observes its destruction.
	bool setEmittedType(CPSLocated* et);
	CPSLocated* getEmittedType() { return _EmittedType; }
	const CPSLocated* getEmittedType() const { return _EmittedType; }
	TEmissionType getEmissionType() const { return _EmissionType; }
	void setEmissionTypeValue(TEmissionType type) { _EmissionType = type; }
	float getPeriod() const { return _Period; }
	void setPeriodValue(float period) { _Period = period; }
	CPSAttribMaker<float>* getPeriodScheme() { return _PeriodScheme; }
	float getEmitDelay() const { return _EmissionDelay; }
	void setEmitDelayValue(float delay) { _EmissionDelay = delay; }
	uint8 getMaxEmissionCount() const { return _MaxEmissionCount; }
	void setMaxEmissionCountValue(uint8 count) { _MaxEmissionCount = count; }
	CPSAttrib<float>& getPhase() { return _Phase; }
	void setEmitTrigger() { _EmitTriggered = true; }
	bool isEmitTriggered() const { return _EmitTriggered; }

	// True when the emitter emits without end from a located that lasts forever.
	virtual bool testEmitForever() const;
	// True when following the emitted types leads back to the owner.
	virtual bool checkLoop() const;

	// Emission entries called by the located during a step.
	virtual void updateEmitTrigger();
	virtual void computeSpawns(uint32 firstInstanceIndex);
	virtual void doEmitOnce(uint32 firstInstanceIndex);
	virtual void singleEmit(uint32 index, uint32 quantity);

	// While set, deaths by plain deletion and creations outside the step do not emit.
	static bool SuppressEmitOnDeath;

protected:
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
};

} // namespace VX3D

#endif
