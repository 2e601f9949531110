#include "vyx/misc/model_registry.h"

#include "vyx/misc/debug.h"

namespace VXMISC
{

bool CModelRegistryBase::acceptEntry(const CClassId& idModel, bool creator)
{
	// clang-format off
	vxassert(idModel!=CClassId::Null);
	// clang-format on
	vxassert(creator);
	return idModel != CClassId::Null && creator;
}

bool CModelRegistryBase::acceptRequest(const CClassId& idModel)
{
	// clang-format off
	vxassert(idModel!=CClassId::Null);
	// clang-format on
	return idModel != CClassId::Null;
}

void CModelRegistryBase::reportUnknown()
{
	vxstop;
}

} // namespace VXMISC
