/*
 * Tells the targets of a force whether its effect can be integrated, and holds the strength of
 * forces that have one. For each target a force is either registered as integrable or counted as a
 * non-integrable reference, and attaching, releasing, reading and changes of scheme must keep that
 * choice in step with isIntegrable(). The strength is the constant _K or, while _IntensityScheme
 * is set, whatever that scheme returns for the instance; the scheme is owned here and deleted when
 * replaced by a constant.
 */
#include "vyx/3d/ps_force.h"

namespace VX3D
{

void CPSForce::serialForceRecord(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSTargetLocatedBindable::serial(f);
	CPSLocatedBindable::serial(f);
}

void CPSForce::serial(VXMISC::IStream& f)
{
	// The targets must be read back before registerToTargets() can walk them.
	serialForceRecord(f);
	if (f.isReading())
		registerToTargets();
}

// Swaps one registration for one reference on each target, so it must run once per change from
// integrable to non-integrable; a second call would count the force twice. renewIntegrable() is
// the exact reverse.
void CPSForce::cancelIntegrable()
{
	vxassert(_Owner);
	// Every target, whatever its basis, so that each registration matches isIntegrable().
	for (CPSLocated* target : _Targets)
	{
		target->unregisterIntegrableForce(this);
		target->addNonIntegrableForceRef();
	}
}

void CPSForce::renewIntegrable()
{
	vxassert(_Owner);
	for (CPSLocated* target : _Targets)
	{
		target->registerIntegrableForce(this);
		target->releaseNonIntegrableForceRef();
	}
}

void CPSForce::registerToTargets()
{
	for (CPSLocated* target : _Targets)
	{
		if (isIntegrable())
			target->registerIntegrableForce(this);
		else
			target->addNonIntegrableForceRef();
	}
}

void CPSForce::attachTarget(CPSLocated* ptr)
{
	vxassert(_Owner);
	if (!ptr)
		return;
	if (isIntegrable())
		ptr->registerIntegrableForce(this);
	else
		ptr->addNonIntegrableForceRef();
	CPSTargetLocatedBindable::attachTarget(ptr);
}

// Undoes what attachTarget() or registerToTargets() did. It picks the branch by asking
// isIntegrable() again, so the registration has to be moved whenever that answer changes.
void CPSForce::releaseTargetRsc(CPSLocated* target)
{
	if (isIntegrable())
		target->unregisterIntegrableForce(this);
	else
		target->releaseNonIntegrableForceRef();
}

void CPSForce::onMatrixModeChanged(TPSMatrixMode newMode)
{
	if (!isIntegrable())
		return;
	for (CPSLocated* target : _Targets)
		target->integrableForceBasisChanged(newMode);
}

// ---------------------------------------------------------------------------------------------

CPSForceIntensity::~CPSForceIntensity()
{
	delete _IntensityScheme;
}

void CPSForceIntensity::setIntensity(float value)
{
	delete _IntensityScheme;
	// A null scheme is what makes getIntensity() fall back to _K.
	_IntensityScheme = nullptr;
	_K = value;
}

void CPSForceIntensity::setIntensityScheme(CPSAttribMaker<float>* scheme)
{
	vxassert(scheme);
	if (scheme)
		psReplaceScheme(_IntensityScheme, scheme, getForceIntensityOwner());
}

float CPSForceIntensity::getIntensity(uint32 index)
{
	return _IntensityScheme ? _IntensityScheme->get(getForceIntensityOwner(), index) : _K;
}

void CPSForceIntensity::serialForceIntensity(VXMISC::IStream& f)
{
	f.serialVersion(1);
	// The flag is written ahead of the data so that a reader knows whether a constant or a scheme
	// follows.
	bool constant = _IntensityScheme == nullptr;
	f.serial(constant);
	if (constant)
	{
		if (f.isReading())
		{
			delete _IntensityScheme;
			_IntensityScheme = nullptr;
		}
		f.serial(_K);
	}
	else
	{
		if (f.isReading())
		{
			delete _IntensityScheme;
			// Cleared before the new scheme is read, so that a failed read cannot leave a pointer
			// to the deleted one.
			_IntensityScheme = nullptr;
		}
		serialScheme(f, _IntensityScheme);
	}
}

void CPSForceIntensity::newForceIntensityElement(const CPSEmitterState& info)
{
	// Only a scheme with memory is kept in step with the instances; the others are just asked for
	// a value by index.
	if (_IntensityScheme && _IntensityScheme->hasMemory())
		_IntensityScheme->newElement(info);
}

void CPSForceIntensity::deleteForceIntensityElement(uint32 index)
{
	if (_IntensityScheme && _IntensityScheme->hasMemory())
		_IntensityScheme->deleteElement(index);
}

void CPSForceIntensity::resizeForceIntensity(uint32 size)
{
	if (_IntensityScheme && _IntensityScheme->hasMemory())
	{
		CPSLocated* owner = getForceIntensityOwner();
		_IntensityScheme->resize(size, owner ? owner->getSize() : 0);
	}
}

} // namespace VX3D
