#include "vyx/misc/smart_ptr.h"

namespace VXMISC
{

// Constant-initialised, so objects built during static initialisation may already point at it.
constinit CRefCount::CWeakRecord CRefCount::NullWeakRecord = {nullptr, 2147483647, true};

CRefCount::CWeakRecord* CRefCount::linkWeakRecord(const CRefCount* object)
{
	if (object->WeakRecord->IsNull)
		object->WeakRecord = new CWeakRecord{const_cast<CRefCount*>(object), 0, false};
	++object->WeakRecord->WeakRefs;
	return object->WeakRecord;
}

void CRefCount::unlinkWeakRecord(CWeakRecord* record)
{
	if (record->IsNull)
	{
		// Every thread releases null weak pointers on this one record: count it atomically and
		// put it back to the top before it could reach zero.
		std::atomic_ref<sint32> refs(record->WeakRefs);
		if (refs.fetch_sub(1, std::memory_order_relaxed) == 1)
			refs.store(2147483647, std::memory_order_relaxed);
		return;
	}
	if (--record->WeakRefs == 0)
	{
		if (record->Object)
			record->Object->WeakRecord = &NullWeakRecord;
		delete record;
	}
}

} // namespace VXMISC
