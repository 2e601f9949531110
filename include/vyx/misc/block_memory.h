// CBlockMemory: a pool of fixed-size slots for one element type, carved from large blocks and
// recycled through a free list threaded through the free slots themselves.
#ifndef VX_BLOCK_MEMORY_H
#define VX_BLOCK_MEMORY_H

#include <atomic>
#include <cstring>
#include <list>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "vyx/misc/debug.h"
#include "vyx/misc/mutex.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// When set, purge asserts that every element came back.
inline constinit std::atomic<bool> CheckBlockMemoryOnPurge{true};

// The size of a large page, and the alignment of large-page memory.
inline constexpr size_t LargePage = size_t(2) << 20;

// Bytes rounded up to whole large pages.
inline constexpr size_t wholeLargePages(size_t bytes)
{
	return (bytes + LargePage - 1) / LargePage * LargePage;
}

// Memory for records walked every frame in no address order: whole large pages starting on one,
// the system asked to back them so (one page-table entry then covers 512 times as many records).
// Only advice: where the system has no large page to give, the memory keeps small ones. Throws as
// the global allocator does; freed by freeLargePages.
inline void* allocateLargePages(size_t bytes)
{
	void* p = ::operator new(wholeLargePages(bytes), std::align_val_t(LargePage));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
	madvise(p, wholeLargePages(bytes), MADV_HUGEPAGE);
#endif
	return p;
}

inline void freeLargePages(void* p)
{
	::operator delete(p, std::align_val_t(LargePage));
}

// CtorDtor: allocate constructs the element in place and free destroys it. Shared: several
// threads may use the pool at once, a lock guarding each call; a pool that only one thread uses
// at a time (the structures it serves have no lock either) goes without it.
// A pool made for large pages grows its blocks to whole large pages (see allocateLargePages).
template <class T, bool CtorDtor = true, bool Shared = true> class CBlockMemory
{
	// A free slot keeps the link to the next free slot in its first word.
	static_assert(sizeof(T) >= sizeof(void*), "an element must hold the free-list link");
	static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come from the global allocator");

public:
	explicit CBlockMemory(uint32 blockSize, bool largePages = false) : _BlockSize(blockSize), _LargePages(largePages)
	{
		vxassert(blockSize);
		// A pool of zero slots per block could never hand anything out.
		if (_BlockSize == 0)
			_BlockSize = 1;
		if (_LargePages)
			_BlockSize = uint32(wholeLargePages(size_t(_BlockSize) * _EltSize) / _EltSize);
	}
	~CBlockMemory() { purge(); }

	CBlockMemory(const CBlockMemory&) = delete;
	CBlockMemory& operator=(const CBlockMemory&) = delete;

	T* allocate()
	{
		CGuard guard(_Mutex);
		if (_NextFreeElt == nullptr)
		{
			// When the global allocator throws, the allocator is left as it was.
			_Blocks.emplace_front();
			try
			{
				buildFreeList(_Blocks.front());
			}
			catch (...)
			{
				_Blocks.pop_front();
				throw;
			}
			_NextFreeElt = _Blocks.front().Data;
		}
		vxassert(_NextFreeElt);
		uint8* slot = _NextFreeElt;
		_NextFreeElt = nextOf(slot);
		// The next slot handed out is fetched now: pools on hot paths hand out cold records.
		if (_NextFreeElt)
		{
			for (size_t at = 0; at < sizeof(T); at += 64)
				__builtin_prefetch(_NextFreeElt + at, 1);
			// Slots are not line aligned: the last may start a line further.
			__builtin_prefetch(_NextFreeElt + sizeof(T) - 1, 1);
		}
		T* elt;
		if constexpr (CtorDtor)
		{
			try
			{
				elt = new (slot) T;
			}
			catch (...)
			{
				setNext(slot, _NextFreeElt);
				_NextFreeElt = slot;
				throw;
			}
		}
		else
			elt = reinterpret_cast<T*>(slot);
		++_NAllocatedElts;
		return elt;
	}

	void free(T* ptr)
	{
		if (ptr == nullptr)
			return;
		CGuard guard(_Mutex);
		vxassert(_NAllocatedElts>0);
		// Nothing is out: the pointer is not ours to take back.
		if (_NAllocatedElts <= 0)
			return;
		if constexpr (CtorDtor)
			ptr->~T();
		uint8* slot = reinterpret_cast<uint8*>(ptr);
		setNext(slot, _NextFreeElt);
		_NextFreeElt = slot;
		--_NAllocatedElts;
	}

	// Releases every block; the allocator is as new.
	void purge()
	{
		CGuard guard(_Mutex);
		if (CheckBlockMemoryOnPurge.load())
			vxassert(_NAllocatedElts==0);
		while (!_Blocks.empty())
		{
			if (_LargePages)
				freeLargePages(_Blocks.front().Data);
			else
				::operator delete(_Blocks.front().Data);
			_Blocks.pop_front();
		}
		_NextFreeElt = nullptr;
		_NAllocatedElts = 0;
	}

	// Slots a block, grown to whole large pages in a large-page pool.
	uint32 getBlockSize() const { return _BlockSize; }
	bool usesLargePages() const { return _LargePages; }
	// Elements handed out and not freed yet.
	sint32 getNumAllocatedElements() const
	{
		CGuard guard(_Mutex);
		return _NAllocatedElts;
	}
	// Blocks owned, 0 when the allocator holds no memory.
	uint32 getNumBlocks() const
	{
		CGuard guard(_Mutex);
		return uint32(_Blocks.size());
	}

private:
	// Takes the lock of a shared pool.
	class CGuard
	{
	public:
		explicit CGuard(CSpinMutex& m) : _Mutex(m)
		{
			if constexpr (Shared)
				_Mutex.enter();
		}
		~CGuard()
		{
			if constexpr (Shared)
				_Mutex.leave();
		}
		CGuard(const CGuard&) = delete;
		CGuard& operator=(const CGuard&) = delete;

	private:
		CSpinMutex& _Mutex;
	};

	struct CBlock
	{
		uint8* Data = nullptr;
	};

	// Slots need not be pointer-aligned (a 12-byte element, say): the link is copied bytewise.
	static uint8* nextOf(const uint8* slot)
	{
		uint8* next;
		std::memcpy(&next, slot, sizeof(next));
		return next;
	}
	static void setNext(uint8* slot, uint8* next) { std::memcpy(slot, &next, sizeof(next)); }

	// One block's storage, its slots chained in increasing address order.
	void buildFreeList(CBlock& block)
	{
		const size_t eltSize = _EltSize;
		const size_t bytes = size_t(_BlockSize) * eltSize;
		block.Data = static_cast<uint8*>(_LargePages ? allocateLargePages(bytes) : ::operator new(bytes));
		for (size_t i = 0; i + 1 < _BlockSize; ++i)
			setNext(block.Data + i * eltSize, block.Data + (i + 1) * eltSize);
		setNext(block.Data + size_t(_BlockSize - 1) * eltSize, nullptr);
	}

	uint32 _EltSize = uint32(sizeof(T));
	uint32 _BlockSize;
	bool _LargePages;
	sint32 _NAllocatedElts = 0;
	uint8* _NextFreeElt = nullptr;
	mutable CSpinMutex _Mutex;
	std::list<CBlock> _Blocks;
};

} // namespace VXMISC

#endif
