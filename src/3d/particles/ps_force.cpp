#include "vyx/3d/ps_force.h"

#include "vyx/3d/ps_zone.h"

namespace VX3D
{

void CPSForce::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSTargetLocatedBindable::serial(f);
	CPSLocatedBindable::serial(f);
	if (f.isReading())
		registerToTargets();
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
	if (!ptr)
		return;
	if (isIntegrable())
		ptr->registerIntegrableForce(this);
	else
		ptr->addNonIntegrableForceRef();
	CPSTargetLocatedBindable::attachTarget(ptr);
}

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

void CPSZone::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSTargetLocatedBindable::serial(f);
	if (f.isReading())
		for (CPSLocated* target : _Targets)
		{
			target->queryCollisionInfo();
			target->addNonIntegrableForceRef();
		}
}

void CPSZone::attachTarget(CPSLocated* ptr)
{
	if (!ptr)
		return;
	ptr->queryCollisionInfo();
	ptr->addNonIntegrableForceRef();
	CPSTargetLocatedBindable::attachTarget(ptr);
}

void CPSZone::releaseTargetRsc(CPSLocated* target)
{
	target->releaseCollisionInfo();
	target->releaseNonIntegrableForceRef();
}

} // namespace VX3D
