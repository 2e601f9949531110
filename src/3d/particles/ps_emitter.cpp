#include "vyx/3d/ps_emitter.h"

#include "vyx/3d/particle_system.h"

namespace VX3D
{

bool CPSEmitter::SuppressEmitOnDeath = false;

CPSEmitter::~CPSEmitter()
{
	if (_EmittedType)
		_EmittedType->unregisterDtorObserver(this);
	delete _PeriodScheme;
	delete _GenNbScheme;
}

void CPSEmitter::step(TPSProcessPass pass)
{
	if (pass == PSToolRender)
		showTool();
}

void CPSEmitter::notifyTargetRemoved(CPSLocated* ptr)
{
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

bool CPSEmitter::setEmittedType(CPSLocated* et)
{
	// Stub: the refusal of an endless flagged system comes with the emitter's settings.
	if (et == _EmittedType)
		return true;
	if (_EmittedType)
		_EmittedType->unregisterDtorObserver(this);
	_EmittedType = et;
	if (_EmittedType)
		_EmittedType->registerDtorObserver(this);
	return true;
}

void CPSEmitter::newElement(const CPSEmitterState& /* emitterInfo */)
{
	_Phase.insert(0.f);
	if (_MaxEmissionCount)
		_EmissionCount.insert(0);
}

void CPSEmitter::deleteElement(uint32 index)
{
	// Stub: emission on death comes with the emitter's emission code.
	if (index < _Phase.getSize())
		_Phase.remove(index);
	if (_MaxEmissionCount && index < _EmissionCount.getSize())
		_EmissionCount.remove(index);
}

void CPSEmitter::resize(uint32 size)
{
	vxassert(size < (1 << 16));
	_Phase.resize(size);
	_EmissionCount.resize(size);
}

bool CPSEmitter::testEmitForever() const
{
	// Stub until the emitter's settings: a regular emitter without a count limit on an endless
	// owner emits forever.
	return _Owner && _Owner->getLastForever() && _EmissionType == regular && _MaxEmissionCount == 0;
}

bool CPSEmitter::checkLoop() const
{
	// Stub: loops through emitted types are found by the emitter's settings code.
	return false;
}

void CPSEmitter::updateEmitTrigger()
{
	// Stub: triggered emission comes with the emitter's emission code.
	_EmitTriggered = false;
}

void CPSEmitter::computeSpawns(uint32 /* firstInstanceIndex */)
{
	// Stub: regular emission comes with the emitter's emission code.
}

void CPSEmitter::doEmitOnce(uint32 /* firstInstanceIndex */)
{
	// Stub: emission at birth comes with the emitter's emission code.
}

void CPSEmitter::singleEmit(uint32 /* index */, uint32 /* quantity */)
{
	// Stub: single emission comes with the emitter's emission code.
}

} // namespace VX3D
