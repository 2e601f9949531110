// The hot steps of the fixed-size allocator, shared by its own source and the arena's, which
// inlines them.
#ifndef VX_FIXED_SIZE_ALLOCATOR_INLINE_H
#define VX_FIXED_SIZE_ALLOCATOR_INLINE_H

#include <pthread.h>

#include "vyx/misc/debug.h"
#include "vyx/misc/fixed_size_allocator.h"

namespace VXMISC
{

namespace FixedSizeAllocatorDetail
{
inline constexpr uintptr_t NoOwner = 0;
inline constexpr uintptr_t SharedUse = ~uintptr_t(0);

// A thread's descriptor is reused only after the thread has gone, so a later thread that
// inherits an ownership never runs beside the one that had it.
inline uintptr_t thisThread()
{
#if defined(__x86_64__)
	return uintptr_t(__builtin_thread_pointer()); // what pthread_self returns, without the call
#else
	return uintptr_t(pthread_self());
#endif
}
} // namespace FixedSizeAllocatorDetail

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

// The owner's lock-free steps with no call in them, for callers that make the rest a tail call:
// each gives up (null, false), having changed nothing, whenever the full step has more to do
// (another thread, an empty list, a chunk to add or release, a fault to report).
[[gnu::always_inline]] inline void* CFixedSizeAllocator::allocOwned(uintptr_t me)
{
	if (_Owner.load(std::memory_order_relaxed) != me)
		return nullptr;
	_OwnerBusy.store(1, std::memory_order_relaxed);
	std::atomic_signal_fence(std::memory_order_seq_cst); // as in CExclusive
	void* block = nullptr;
	CNode* node = _Owner.load(std::memory_order_relaxed) == me ? _FreeList : nullptr;
	if (node && node->Chunk->NumFreeObjs != 0) [[likely]]
	{
		CNode* next = node->Next;
		if (next)
			next->prev() = &_FreeList;
		_FreeList = next;
		--node->Chunk->NumFreeObjs;
		++_NumAlloc;
		block = node->block();
	}
	_OwnerBusy.store(0, std::memory_order_release);
	return block;
}

[[gnu::always_inline]] inline bool CFixedSizeAllocator::freeOwned(void* block, uintptr_t me)
{
	if (_Owner.load(std::memory_order_relaxed) != me)
		return false;
	_OwnerBusy.store(1, std::memory_order_relaxed);
	std::atomic_signal_fence(std::memory_order_seq_cst);
	CNode* node = reinterpret_cast<CNode*>(static_cast<uint8*>(block) - NodeSize);
	CChunk* chunk = node->Chunk;
	bool done = _Owner.load(std::memory_order_relaxed) == me && chunk && chunk->Allocator == this;
	if (done)
	{
		// Not over the count, and no chunk to give back.
		const uint32 freed = chunk->NumFreeObjs + 1;
		done = freed < _NumBlockPerChunk || (freed == _NumBlockPerChunk && _NumChunks <= 1);
	}
	if (done) [[likely]]
	{
		--_NumAlloc;
		CNode* next = _FreeList;
		node->Next = next;
		node->prev() = &_FreeList;
		if (next)
			next->prev() = &node->Next;
		_FreeList = node;
		++chunk->NumFreeObjs;
	}
	_OwnerBusy.store(0, std::memory_order_release);
	return done;
}

[[gnu::always_inline]] inline void* CFixedSizeAllocator::allocInline()
{
	CExclusive alone(*this);
	if (!_FreeList) [[unlikely]]
		addChunk();
	// The head's back link is the list itself.
	CNode* node = _FreeList;
	CNode* next = node->Next;
	if (next)
		next->prev() = &_FreeList;
	_FreeList = next;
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
	CNode* next = _FreeList;
	node->Next = next;
	node->prev() = &_FreeList;
	if (next)
		next->prev() = &node->Next;
	_FreeList = node;
	if (chunk->NumFreeObjs >= _NumBlockPerChunk) [[unlikely]]
		reportCount(chunk);
	// A chunk wholly free goes back to the system, unless it is the last one.
	if (++chunk->NumFreeObjs == _NumBlockPerChunk && _NumChunks > 1) [[unlikely]]
		releaseChunk(chunk);
}

} // namespace VXMISC

#endif
