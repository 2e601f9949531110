// CBlockMemory: a pool of fixed-size slots for one element type, carved from large blocks and
// recycled through a free list threaded through the free slots themselves.
#ifndef VX_BLOCK_MEMORY_H
#define VX_BLOCK_MEMORY_H

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <new>
#include <vector>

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

// Blocks cut one after another from large pages of its own, freed all together by purge; the
// rest of a page too small for a block is left.
class CLargePageCutter
{
public:
	CLargePageCutter() = default;
	~CLargePageCutter() { purge(); }
	CLargePageCutter(const CLargePageCutter&) = delete;
	CLargePageCutter& operator=(const CLargePageCutter&) = delete;

	// bytes, at most a large page, at a multiple of align (a power of two, at most a large page)
	// from the page's start. Throws as the global allocator does.
	void* cut(size_t bytes, size_t align)
	{
		vxassert(bytes <= LargePage && align > 0 && (align & (align - 1)) == 0 && align <= LargePage);
		size_t at = (_CutAt + align - 1) & ~(align - 1);
		if (_Pages.empty() || at > LargePage || bytes > LargePage - at)
		{
			_Pages.reserve(_Pages.size() + 1);
			_Pages.push_back(allocateLargePages(LargePage));
			at = 0;
		}
		_CutAt = at + bytes;
		return static_cast<uint8*>(_Pages.back()) + at;
	}
	void purge()
	{
		for (void* page : _Pages)
			freeLargePages(page);
		_Pages.clear();
		_CutAt = 0;
	}
	size_t getNumPages() const { return _Pages.size(); }

private:
	std::vector<void*> _Pages;
	size_t _CutAt = 0;
};

// Small blocks of memory walked every frame in no address order (arrays of records, their
// copies), on large pages for the same reason as a large-page pool: a free list per power of two
// from 16 bytes to MaxCutBytes, cut from large pages; bigger blocks come from the global
// allocator. A block may be given back to another heap than the one it came from (each shared
// library has a process heap of its own), whose free list then takes it while the heap it came
// from lives. Safe to use from several threads.
class CLargePageHeap
{
public:
	static constexpr size_t MaxCutBytes = size_t(1) << 20;

	CLargePageHeap() = default;
	CLargePageHeap(const CLargePageHeap&) = delete;
	CLargePageHeap& operator=(const CLargePageHeap&) = delete;

	// Aligned as the global allocator aligns, a block of 64 bytes or more on 64 bytes.
	void* allocate(size_t bytes)
	{
		if (bytes > MaxCutBytes)
			return ::operator new(bytes);
		const uint k = classOf(bytes);
		CSpinMutexGuard guard(_Mutex);
		if (uint8* block = _Free[k])
		{
			_Free[k] = nextOf(block);
			return block;
		}
		const size_t size = size_t(16) << k;
		return _Cutter.cut(size, std::min<size_t>(size, 64));
	}

	// bytes as given to allocate.
	void free(void* p, size_t bytes)
	{
		if (!p)
			return;
		if (bytes > MaxCutBytes)
		{
			::operator delete(p);
			return;
		}
		const uint k = classOf(bytes);
		CSpinMutexGuard guard(_Mutex);
		uint8* block = static_cast<uint8*>(p);
		setNext(block, _Free[k]);
		_Free[k] = block;
	}

	// The heap of the process. Never destroyed: blocks may be given back from static storage.
	static CLargePageHeap& process()
	{
		static CLargePageHeap* const heap = new CLargePageHeap;
		return *heap;
	}

	// Blocks on the free list of the size class of bytes, and the pages cut.
	uint32 getNumFree(size_t bytes) const
	{
		CSpinMutexGuard guard(_Mutex);
		uint32 n = 0;
		if (bytes <= MaxCutBytes)
			for (const uint8* p = _Free[classOf(bytes)]; p; p = nextOf(p))
				++n;
		return n;
	}
	size_t getNumPages() const
	{
		CSpinMutexGuard guard(_Mutex);
		return _Cutter.getNumPages();
	}

private:
	// The class of 16 << k bytes.
	static uint classOf(size_t bytes)
	{
		uint k = 0;
		while ((size_t(16) << k) < bytes)
			++k;
		return k;
	}
	static uint8* nextOf(const uint8* block)
	{
		uint8* next;
		std::memcpy(&next, block, sizeof(next));
		return next;
	}
	static void setNext(uint8* block, uint8* next) { std::memcpy(block, &next, sizeof(next)); }

	static constexpr uint NumClasses = 17;
	static_assert((size_t(16) << (NumClasses - 1)) == MaxCutBytes, "a class for each power of two");
	uint8* _Free[NumClasses] = {};
	CLargePageCutter _Cutter;
	mutable CSpinMutex _Mutex;
};

// A standard allocator over the process's large-page heap.
template <class T> class CLargePageAllocator
{
	static_assert(alignof(T) <= 64, "blocks are aligned on a line at most");

public:
	using value_type = T;
	CLargePageAllocator() = default;
	template <class U> CLargePageAllocator(const CLargePageAllocator<U>&) {}
	T* allocate(size_t n)
	{
		if (n > size_t(-1) / sizeof(T))
			throw std::bad_array_new_length();
		return static_cast<T*>(CLargePageHeap::process().allocate(n * sizeof(T)));
	}
	void deallocate(T* p, size_t n) { CLargePageHeap::process().free(p, n * sizeof(T)); }
	template <class U> bool operator==(const CLargePageAllocator<U>&) const { return true; }
};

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
