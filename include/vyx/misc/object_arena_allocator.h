// Allocator of objects of any size up to a maximum, one fixed-size allocator per size class.
#ifndef VX_OBJECT_ARENA_ALLOCATOR_H
#define VX_OBJECT_ARENA_ALLOCATOR_H

#include <atomic>
#include <cstddef>
#include <vector>

#include "vyx/misc/fixed_size_allocator.h"
#include "vyx/misc/mutex.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// Each object is preceded by a 16-byte header holding the size asked for (and, for the size
// classes, the class's allocator). Requests of at least
// the maximum size go to the system's aligned allocation. Safe to use from several threads.
class CObjectArenaAllocator
{
public:
	CObjectArenaAllocator(uint32 maxAllocSize, uint32 granularity = 4);
	~CObjectArenaAllocator();

	CObjectArenaAllocator(const CObjectArenaAllocator&) = delete;
	CObjectArenaAllocator& operator=(const CObjectArenaAllocator&) = delete;

	// In line: the owner thread's common case, with the rest as a call.
	void* alloc(uint32 size);
	void free(void* object);

	// Blocks handed out by the size classes (large requests are not counted).
	uint32 countAllocatedBlocks() const;

	uint32 getMaxAllocSize() const { return _MaxAllocSize; }
	uint32 getGranularity() const { return _Granularity; }
	uint32 getNumSizeClasses() const { return uint32(_ObjectSizeToAllocator.size()); }
	// The allocator of a size class, null until the class is first used.
	const CFixedSizeAllocator* getSizeClassAllocator(uint32 entry) const;

	// The shared arena (32768 bytes, granularity 4), created on first use and never destroyed.
	static CObjectArenaAllocator* getDefaultAllocator();

	static constexpr uint32 HeaderSize = 16;

private:
	// Read without the lock: a size class, once set, stays until the arena goes.
	std::vector<std::atomic<CFixedSizeAllocator*>> _ObjectSizeToAllocator;
	uint32 _MaxAllocSize;
	uint32 _Granularity;
	// log2 of the granularity when it is a power of two (a shift for the division), else 32.
	uint32 _GranularityShift = 32;
	// Taken only to create a size class.
	mutable CSpinMutex _Lock;

	CFixedSizeAllocator* createSizeClass(uint32 entry, uint32 size);
	// alloc and free through the size class's locking steps, or the system for large blocks.
	void* allocSlow(uint32 size);
	void freeSlow(void* object);
	// The header: the size asked for, and beside it the size class (null for a large block), so
	// that free needs no lookup. A block of a size class keeps it from its last use (the free
	// list overwrites only the size): no store for free to wait on.
	static void* finishBlock(uint8* block, uint32 size, CFixedSizeAllocator* a)
	{
		*reinterpret_cast<uint32*>(block) = size;
		CFixedSizeAllocator** slot = reinterpret_cast<CFixedSizeAllocator**>(block + sizeof(void*));
		if (!a || *slot != a)
			*slot = a;
		return block + HeaderSize;
	}
	uint32 entryOf(uint32 size) const
	{
		const uint32 rounded = size + _Granularity - 1;
		return _GranularityShift < 32 ? rounded >> _GranularityShift : rounded / _Granularity;
	}
};

inline void* CObjectArenaAllocator::alloc(uint32 size)
{
	if (size < _MaxAllocSize) [[likely]]
	{
		CFixedSizeAllocator* a = _ObjectSizeToAllocator[entryOf(size)].load(std::memory_order_acquire);
		if (a) [[likely]]
			if (void* block = a->allocOwned(FixedSizeAllocatorDetail::thisThread())) [[likely]]
				return finishBlock(static_cast<uint8*>(block), size, a);
	}
	return allocSlow(size);
}

inline void CObjectArenaAllocator::free(void* object)
{
	if (!object)
		return;
	uint8* block = static_cast<uint8*>(object) - HeaderSize;
	if (*reinterpret_cast<uint32*>(block) < _MaxAllocSize) [[likely]]
	{
		CFixedSizeAllocator* a = *reinterpret_cast<CFixedSizeAllocator**>(block + sizeof(void*));
		if (a && a->freeOwned(block, FixedSizeAllocatorDetail::thisThread())) [[likely]]
			return;
	}
	freeSlow(object);
}

} // namespace VXMISC

// Routes a class's own new and delete to the shared arena.
#define VX_USES_DEFAULT_ARENA_OBJECT_ALLOCATOR                                                                         \
	void* operator new(size_t size)                                                                                    \
	{                                                                                                                  \
		void* p = VXMISC::CObjectArenaAllocator::getDefaultAllocator()->alloc(VXMISC::uint32(size));                   \
		if (!p)                                                                                                        \
			throw std::bad_alloc();                                                                                    \
		return p;                                                                                                      \
	}                                                                                                                  \
	void operator delete(void* p)                                                                                      \
	{                                                                                                                  \
		VXMISC::CObjectArenaAllocator::getDefaultAllocator()->free(p);                                                 \
	}

#endif
