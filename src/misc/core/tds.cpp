#include "vyx/misc/tds.h"

#include "vyx/misc/debug.h"

namespace VXMISC
{

CTDS::CTDS()
{
	// A failed allocation leaves a slot that reads null and ignores writes.
	_Allocated = pthread_key_create(&_Handle, nullptr) == 0;
	if (_Allocated)
		pthread_setspecific(_Handle, nullptr);
}

CTDS::~CTDS()
{
	if (_Allocated)
	{
		bool freed = pthread_key_delete(_Handle) == 0;
		vxassert(freed);
	}
}

void* CTDS::getPointer() const
{
	return _Allocated ? pthread_getspecific(_Handle) : nullptr;
}

void CTDS::setPointer(void* pointer)
{
	bool stored = _Allocated && pthread_setspecific(_Handle, pointer) == 0;
	vxassert(stored);
}

} // namespace VXMISC
