// The hot steps of the fixed-size allocator, shared by its own source and the arena's, which
// inlines them.
#ifndef VX_FIXED_SIZE_ALLOCATOR_INLINE_H
#define VX_FIXED_SIZE_ALLOCATOR_INLINE_H

#include "vyx/misc/debug.h"
#include "vyx/misc/fixed_size_allocator.h"

namespace VXMISC
{

class CFixedSizeAllocator::CExclusive
{
public:
	[[gnu::always_inline]] explicit CExclusive(const CFixedSizeAllocator& a) : _A(a)
	{
		const uintptr_t me = FixedSizeAllocatorDetail::thisThread();
		uintptr_t owner = a._Owner.load(std::memory_order_relaxed);
		if (owner != me)
			owner = a.settleOwner(me);
		if (owner == me)
		{
			a._OwnerBusy.store(1, std::memory_order_relaxed);
			// Only the compiler is fenced here: settleOwner orders this store and the load below
			// for the thread that ends the ownership.
			std::atomic_signal_fence(std::memory_order_seq_cst);
			_Owned = a._Owner.load(std::memory_order_relaxed) == me;
			if (!_Owned)
				a._OwnerBusy.store(0, std::memory_order_release);
		}
		if (!_Owned)
			a._Lock.enter();
	}
	[[gnu::always_inline]] ~CExclusive()
	{
		if (_Owned)
			_A._OwnerBusy.store(0, std::memory_order_release);
		else
			_A._Lock.leave();
	}
	CExclusive(const CExclusive&) = delete;
	CExclusive& operator=(const CExclusive&) = delete;

private:
	const CFixedSizeAllocator& _A;
	bool _Owned = false;
};

[[gnu::always_inline]] inline void* CFixedSizeAllocator::allocInline()
{
	CExclusive alone(*this);
	if (!_FreeList) [[unlikely]]
		addChunk();
	CNode* node = unlinkHead();
	CChunk* chunk = node->Chunk;
	if (chunk->NumFreeObjs == 0) [[unlikely]]
		reportCount(chunk);
	--chunk->NumFreeObjs;
	++_NumAlloc;
	return node->block();
}

[[gnu::always_inline]] inline void CFixedSizeAllocator::freeInline(void* block)
{
	if (!block)
		return;
	CExclusive alone(*this);
	CNode* node = reinterpret_cast<CNode*>(static_cast<uint8*>(block) - NodeSize);
	CChunk* chunk = node->Chunk;
	// The assertions stay off the path of a sound call.
	if (!chunk || chunk->Allocator != this) [[unlikely]]
	{
		reportForeign(node);
		return;
	}
	--_NumAlloc;
	linkHead(node);
	if (chunk->NumFreeObjs >= _NumBlockPerChunk) [[unlikely]]
		reportCount(chunk);
	// A chunk wholly free goes back to the system, unless it is the last one.
	if (++chunk->NumFreeObjs == _NumBlockPerChunk && _NumChunks > 1) [[unlikely]]
		releaseChunk(chunk);
}

} // namespace VXMISC

#endif
