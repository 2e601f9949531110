// Allocator of blocks of one fixed size, carved from chunks that go back to the system when empty.
#ifndef VX_FIXED_SIZE_ALLOCATOR_H
#define VX_FIXED_SIZE_ALLOCATOR_H

#include <atomic>
#include <cstdint>

#include <pthread.h>

#include "vyx/misc/mutex.h"
#include "vyx/misc/types_vx.h"

#ifndef VX_DEFAULT_MEMORY_ALIGNMENT
#define VX_DEFAULT_MEMORY_ALIGNMENT 16
#endif

namespace VXMISC
{

// Every block is preceded by a 16-byte node header and is 16-byte aligned. Safe to use from
// several threads: the first thread to use the allocator works without the lock until another
// thread arrives; from then on every call holds the allocator's spin lock.
class CFixedSizeAllocator
{
public:
	CFixedSizeAllocator(uint32 numBytesPerBlock, uint32 numBlockPerChunk);
	~CFixedSizeAllocator();

	CFixedSizeAllocator(const CFixedSizeAllocator&) = delete;
	CFixedSizeAllocator& operator=(const CFixedSizeAllocator&) = delete;

	void* alloc();
	void free(void* block);

	uint32 getNumBytesPerBlock() const { return _NumBytesPerBlock; }
	uint32 getNumBlockPerChunk() const { return _NumBlockPerChunk; }
	uint32 getNumAllocatedBlocks() const;
	uint32 getNumChunks() const;

	// Bytes from one block's header to the next in a chunk.
	size_t getNodeStride() const { return size_t(_NumBytesPerBlock) + NodeSize; }

	static constexpr uint32 NodeSize = 16;

private:
	friend class CObjectArenaAllocator;
	class CChunk;

	// alloc and free, inlined where the arena calls them.
	void* allocInline();
	void freeInline(void* block);
	// The owner thread's steps that need no call, inlined in the arena's alloc and free.
	void* allocOwned(uintptr_t me);
	bool freeOwned(void* block, uintptr_t me);
	// The free list's head taken (the list not empty), a node put at the head; no count changes.
	struct CNode;
	CNode* unlinkHead();
	void linkHead(CNode* node);
	// The rare steps, out of line so that the inlined ones stay small.
	[[gnu::noinline]] void addChunk();
	[[gnu::noinline]] void releaseChunk(CChunk* chunk);
	[[gnu::noinline, gnu::cold]] void reportCount(const CChunk* chunk) const;
	[[gnu::noinline, gnu::cold]] void reportForeign(const void* node) const; // node: its CNode

	// The header in front of each block. It holds the chunk and the next free node; the back link
	// of a free node (the address of the pointer that points at it) lives in the first bytes of
	// its free block, which keeps the header at 16 bytes with 64-bit pointers.
	struct CNode
	{
		CChunk* Chunk;
		CNode* Next;

		void* block() { return reinterpret_cast<uint8*>(this) + NodeSize; }
		CNode**& prev() { return *reinterpret_cast<CNode***>(block()); }
		void* unlink();
	};
	static_assert(sizeof(CNode) <= NodeSize, "node header must fit in 16 bytes");

	class CChunk
	{
	public:
		CChunk() = default;
		~CChunk();
		void init(CFixedSizeAllocator* alloc);
		CNode* getNode(uint32 index);

		uint32 NumFreeObjs = 0;
		CFixedSizeAllocator* Allocator = nullptr;
		uint8* Mem = nullptr;
	};

	CNode* _FreeList = nullptr;
	uint32 _NumChunks = 0;
	uint32 _NumBytesPerBlock;
	uint32 _NumBlockPerChunk;
	uint32 _NumAlloc = 0;
	mutable CSpinMutex _Lock;
	// The thread allowed to work without the lock, none yet, or shared (every call locks).
	mutable std::atomic<uintptr_t> _Owner{0};
	// Set by the owner while it works without the lock.
	mutable std::atomic<uint32> _OwnerBusy{0};

	// Held around each call: on the owning thread it takes no lock, on any other the spin lock.
	class CExclusive;
	// Claims the allocator for thread me if no thread has, else ends the owner's lock-free use
	// once it has left any call in progress; returns the owner (me, or shared use).
	uintptr_t settleOwner(uintptr_t me) const;
};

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

inline CFixedSizeAllocator::CNode* CFixedSizeAllocator::unlinkHead()
{
	// The head's back link is the list itself.
	CNode* node = _FreeList;
	CNode* next = node->Next;
	if (next)
		next->prev() = &_FreeList;
	_FreeList = next;
	return node;
}

inline void CFixedSizeAllocator::linkHead(CNode* node)
{
	CNode* next = _FreeList;
	node->Next = next;
	node->prev() = &_FreeList;
	if (next)
		next->prev() = &node->Next;
	_FreeList = node;
}

// The owner's lock-free steps with no call in them, for callers that make the rest a tail call:
// each gives up (null, false), having changed nothing, whenever the full step has more to do
// (another thread, an empty list, a chunk to add or release, a fault to report).
[[gnu::always_inline]] inline void* CFixedSizeAllocator::allocOwned(uintptr_t me)
{
	if (_Owner.load(std::memory_order_relaxed) != me)
		return nullptr;
	_OwnerBusy.store(1, std::memory_order_relaxed);
	std::atomic_signal_fence(std::memory_order_seq_cst); // the order of the exclusive section
	void* block = nullptr;
	CNode* node = _Owner.load(std::memory_order_relaxed) == me ? _FreeList : nullptr;
	if (node && node->Chunk->NumFreeObjs != 0) [[likely]]
	{
		unlinkHead();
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
		linkHead(node);
		++chunk->NumFreeObjs;
	}
	_OwnerBusy.store(0, std::memory_order_release);
	return done;
}

} // namespace VXMISC

#endif
