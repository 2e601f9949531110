/*
 * Validates model registrations and requests: a null identifier or missing creator trips an
 * assertion and is also returned as false to the caller.
 */
#include "vyx/misc/model_registry.h"

#include "vyx/misc/debug.h"

namespace VXMISC
{

bool CModelRegistryBase::acceptEntry(const CClassId& idModel, bool creator)
{
	vxassert(idModel!=CClassId::Null);
	vxassert(creator);
	return idModel != CClassId::Null && creator;
}

bool CModelRegistryBase::acceptRequest(const CClassId& idModel)
{
	vxassert(idModel!=CClassId::Null);
	return idModel != CClassId::Null;
}

void CModelRegistryBase::reportUnknown()
{
	vxstop;
}

} // namespace VXMISC
