#include "vyx/misc/fixed_size_allocator.h"

#include "fixed_size_allocator_inline.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "vyx/misc/debug.h"

namespace VXMISC
{

using namespace FixedSizeAllocatorDetail;

namespace
{
// The process-wide barrier that lets a thread end another's lock-free use (registered once);
// without it every allocator locks on every call.
bool ownerBarrierReady()
{
	static const bool ready = syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
	return ready;
}
} // namespace

uintptr_t CFixedSizeAllocator::settleOwner(uintptr_t me) const
{
	uintptr_t owner = _Owner.load(std::memory_order_relaxed);
	if (owner == NoOwner)
	{
		const uintptr_t claim = ownerBarrierReady() ? me : SharedUse;
		if (_Owner.compare_exchange_strong(owner, claim))
			return claim;
	}
	if (owner == me || owner == SharedUse)
		return owner;
	CSpinMutexGuard guard(_Lock);
	if (_Owner.load(std::memory_order_relaxed) == SharedUse)
		return SharedUse;
	_Owner.store(SharedUse, std::memory_order_seq_cst);
	// Every running thread of the process passes a full barrier: the owner either sees the
	// change at its check or its busy flag is visible below.
	const long done = syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
	vxassert(done == 0);
	(void)done;
	while (_OwnerBusy.load(std::memory_order_acquire) != 0)
		sched_yield();
	return SharedUse;
}

uint32 CFixedSizeAllocator::getNumAllocatedBlocks() const
{
	CExclusive alone(*this);
	return _NumAlloc;
}

uint32 CFixedSizeAllocator::getNumChunks() const
{
	CExclusive alone(*this);
	return _NumChunks;
}

CFixedSizeAllocator::CFixedSizeAllocator(uint32 numBytesPerBlock, uint32 numBlockPerChunk)
{
	vxassert(numBytesPerBlock > 1);
	_NumBytesPerBlock = (numBytesPerBlock + VX_DEFAULT_MEMORY_ALIGNMENT - 1) & ~uint32(VX_DEFAULT_MEMORY_ALIGNMENT - 1);
	vxassert(_NumBytesPerBlock >= numBytesPerBlock);
	// A free block holds its node's back link, so it is never smaller than one alignment unit.
	if (_NumBytesPerBlock < VX_DEFAULT_MEMORY_ALIGNMENT)
		_NumBytesPerBlock = VX_DEFAULT_MEMORY_ALIGNMENT;
	_NumBlockPerChunk = numBlockPerChunk < 3 ? 3 : numBlockPerChunk;
}

CFixedSizeAllocator::~CFixedSizeAllocator()
{
	// Live blocks keep their memory: nothing is released while any is handed out.
	if (_NumAlloc != 0 || _NumChunks == 0)
		return;
	vxassert(_NumChunks == 1);
	// The only chunk left is the one of the free-list head.
	if (_FreeList)
		delete _FreeList->Chunk;
}

void* CFixedSizeAllocator::alloc()
{
	return allocInline();
}

void CFixedSizeAllocator::free(void* block)
{
	freeInline(block);
}

void CFixedSizeAllocator::addChunk()
{
	CChunk* chunk = new CChunk;
	try
	{
		chunk->init(this);
	}
	catch (...)
	{
		delete chunk;
		throw;
	}
}

void CFixedSizeAllocator::releaseChunk(CChunk* chunk)
{
	delete chunk;
}

void CFixedSizeAllocator::reportCount(const CChunk* chunk) const
{
	vxassert(chunk->NumFreeObjs > 0);
	vxassert(chunk->NumFreeObjs < _NumBlockPerChunk);
}

void CFixedSizeAllocator::reportForeign(const void* block) const
{
	const CNode* node = static_cast<const CNode*>(block);
	vxassert(node->Chunk != NULL);
	vxassert(node->Chunk->Allocator == this);
}

// ---------------------------------------------------------------------------------------------

void CFixedSizeAllocator::CChunk::init(CFixedSizeAllocator* alloc)
{
	vxassert(!Allocator);
	vxassert(alloc != NULL);
	const size_t stride = alloc->getNodeStride();
	const uint32 n = alloc->_NumBlockPerChunk;
	void* mem = nullptr;
	if (posix_memalign(&mem, VX_DEFAULT_MEMORY_ALIGNMENT, n * stride) != 0)
		throw std::bad_alloc();
	// Fresh blocks read as zeros: the arena keeps a field of its header across uses of a block.
	std::memset(mem, 0, n * stride);
	Mem = static_cast<uint8*>(mem);
	Allocator = alloc;
	for (uint32 i = 0; i < n; ++i)
	{
		CNode* node = getNode(i);
		node->Chunk = this;
		node->Next = i + 1 < n ? getNode(i + 1) : alloc->_FreeList;
		node->prev() = i == 0 ? &alloc->_FreeList : &getNode(i - 1)->Next;
	}
	if (alloc->_FreeList)
		alloc->_FreeList->prev() = &getNode(n - 1)->Next;
	alloc->_FreeList = getNode(0);
	NumFreeObjs = n;
	++alloc->_NumChunks;
}

CFixedSizeAllocator::CChunk::~CChunk()
{
	if (!Allocator)
		return; // never initialised
	for (uint32 i = 0; i < Allocator->_NumBlockPerChunk; ++i)
		getNode(i)->unlink();
	vxassert(NumFreeObjs == 0);
	vxassert(Allocator->_NumChunks > 0);
	--Allocator->_NumChunks;
	std::free(Mem);
}

void* CFixedSizeAllocator::CNode::unlink()
{
	CNode** back = prev();
	vxassert(back != NULL);
	if (Next)
		Next->prev() = back;
	*back = Next;
	vxassert(Chunk->NumFreeObjs > 0);
	--Chunk->NumFreeObjs;
	return block();
}

CFixedSizeAllocator::CNode* CFixedSizeAllocator::CChunk::getNode(uint32 index)
{
	vxassert(Allocator != NULL);
	vxassert(index < Allocator->getNumBlockPerChunk());
	return reinterpret_cast<CNode*>(Mem + index * Allocator->getNodeStride());
}

} // namespace VXMISC
