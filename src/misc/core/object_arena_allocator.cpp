/*
 * Allocates small objects from one fixed-size allocator per size class and larger ones from the
 * system heap. A header before each object holds its size and its allocator, and freeing relies on
 * both to find the way back. Size classes are created on first use under _Lock and then read
 * without it.
 */
#include "vyx/misc/object_arena_allocator.h"

#include <cstdint>
#include <cstdlib>

#include "fixed_size_allocator_inline.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

CObjectArenaAllocator::CObjectArenaAllocator(uint32 maxAllocSize, uint32 granularity)
{
	vxassert(granularity > 0);
	vxassert(maxAllocSize > 0);
	if (granularity == 0)
		granularity = 4;
	if (maxAllocSize == 0)
		maxAllocSize = granularity;
	// Rounds up to a multiple of the granularity: 30 with 8 gives 32, and the table gets 32 / 8 +
	// 1 = 5 entries.
	_MaxAllocSize = granularity * ((maxAllocSize + granularity - 1) / granularity);
	_ObjectSizeToAllocator = std::vector<std::atomic<CFixedSizeAllocator*>>(_MaxAllocSize / granularity + 1);
	_Granularity = granularity;
	if ((granularity & (granularity - 1)) == 0)
		_GranularityShift = uint32(__builtin_ctz(granularity));
}

CObjectArenaAllocator::~CObjectArenaAllocator()
{
	for (std::atomic<CFixedSizeAllocator*>& a : _ObjectSizeToAllocator)
		delete a.load(std::memory_order_acquire);
}

CFixedSizeAllocator* CObjectArenaAllocator::createSizeClass(uint32 entry, uint32 size)
{
	CSpinMutexGuard guard(_Lock);
	// Looked up again under the lock, since another thread may have created the class meanwhile.
	// The release store pairs with the acquire loads elsewhere, so readers see a finished
	// allocator.
	CFixedSizeAllocator* a = _ObjectSizeToAllocator[entry].load(std::memory_order_relaxed);
	if (!a)
	{
		uint32 first = size ? size : 1;
		a = new CFixedSizeAllocator(entry * _Granularity + HeaderSize, _MaxAllocSize / first);
		_ObjectSizeToAllocator[entry].store(a, std::memory_order_release);
	}
	return a;
}

void* CObjectArenaAllocator::allocSlow(uint32 size)
{
	uint8* block;
	CFixedSizeAllocator* a = nullptr;
	if (size < _MaxAllocSize)
	{
		// Below the maximum size the entry is always in the table.
		const uint32 entry = entryOf(size);
		a = _ObjectSizeToAllocator[entry].load(std::memory_order_acquire);
		if (!a) [[unlikely]]
			a = createSizeClass(entry, size);
		// The size class keeps its own lock; its allocator is never removed while the arena lives.
		block = static_cast<uint8*>(a->allocInline());
	}
	else
	{
		void* p = nullptr;
		// Widened before the addition, so a size near the uint32 limit does not wrap.
		if (posix_memalign(&p, VX_DEFAULT_MEMORY_ALIGNMENT, size_t(size) + HeaderSize) != 0)
			return nullptr;
		block = static_cast<uint8*>(p);
	}
	return finishBlock(block, size, a);
}

void CObjectArenaAllocator::freeSlow(void* object)
{
	if (!object)
		return;
	uint8* block = static_cast<uint8*>(object) - HeaderSize;
	const uint32 size = *reinterpret_cast<uint32*>(block);
	// Must match the test in allocSlow, or a block would go back to the wrong allocator.
	if (size >= _MaxAllocSize)
	{
		std::free(block);
		return;
	}
	CFixedSizeAllocator* a = *reinterpret_cast<CFixedSizeAllocator**>(block + sizeof(void*));
	if (a) [[likely]]
		a->freeInline(block);
	else
		vxassert(a != NULL);
}

// Blocks taken directly from the heap are not counted.
uint32 CObjectArenaAllocator::countAllocatedBlocks() const
{
	uint32 n = 0;
	for (const std::atomic<CFixedSizeAllocator*>& entry : _ObjectSizeToAllocator)
		if (const CFixedSizeAllocator* a = entry.load(std::memory_order_acquire))
			n += a->getNumAllocatedBlocks();
	return n;
}

const CFixedSizeAllocator* CObjectArenaAllocator::getSizeClassAllocator(uint32 entry) const
{
	return entry < _ObjectSizeToAllocator.size() ? _ObjectSizeToAllocator[entry].load(std::memory_order_acquire)
	                                             : nullptr;
}

CObjectArenaAllocator* CObjectArenaAllocator::getDefaultAllocator()
{
	// Never deleted, so it still works for objects destroyed at program exit.
	static CObjectArenaAllocator* const arena = new CObjectArenaAllocator(32768, 4);
	return arena;
}

} // namespace VXMISC
