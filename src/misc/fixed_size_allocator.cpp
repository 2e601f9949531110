/*
 * Hands out equal-sized blocks cut from chunks, with a node header in front of each block. Free
 * nodes of all chunks share one doubly linked list headed by _FreeList: alloc() pops the head,
 * adding a chunk when the list is empty, and free() pushes the node back. A chunk that becomes
 * wholly free deletes itself unless it is the last. alloc() and free() hold _Lock; the node and
 * chunk methods take no lock themselves.
 */
#include "vyx/misc/fixed_size_allocator.h"

#include <cstdlib>
#include <new>

#include "vyx/misc/debug.h"

namespace VXMISC
{

CFixedSizeAllocator::CFixedSizeAllocator(uint32 numBytesPerBlock, uint32 numBlockPerChunk)
{
	vxassert(numBytesPerBlock > 1);
	// Rounds up to a multiple of the alignment, which the mask needs to be a power of two: with
	// 16, a request of 20 gives (20 + 15) & ~15 = 32.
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
	CSpinMutexGuard guard(_Lock);
	if (!_FreeList)
	{
		CChunk* chunk = new CChunk;
		try
		{
			chunk->init(this);
		}
		catch (...)
		{
			// A failed init() throws before it sets Allocator, so the destructor returns early and
			// leaves the list and counters alone.
			delete chunk;
			throw;
		}
	}
	++_NumAlloc;
	return _FreeList->unlink();
}

void CFixedSizeAllocator::free(void* block)
{
	if (!block)
		return;
	CSpinMutexGuard guard(_Lock);
	CNode* node = reinterpret_cast<CNode*>(static_cast<uint8*>(block) - NodeSize);
	vxassert(node->Chunk != NULL);
	vxassert(node->Chunk->Allocator == this);
	if (!node->Chunk || node->Chunk->Allocator != this)
		return;
	--_NumAlloc;
	// Comes last because link() may end in deleting the node's whole chunk, after which node must
	// not be touched.
	node->link();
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
	Mem = static_cast<uint8*>(mem);
	// Must precede the loop, since getNode() reads the stride through Allocator.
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
	// Takes each node off the shared list before the memory goes; every unlink() also lowers
	// NumFreeObjs, which so ends at zero.
	for (uint32 i = 0; i < Allocator->_NumBlockPerChunk; ++i)
		getNode(i)->unlink();
	vxassert(NumFreeObjs == 0);
	vxassert(Allocator->_NumChunks > 0);
	--Allocator->_NumChunks;
	std::free(Mem);
}

CFixedSizeAllocator::CNode* CFixedSizeAllocator::CChunk::getNode(uint32 index)
{
	vxassert(Allocator != NULL);
	vxassert(index < Allocator->getNumBlockPerChunk());
	return reinterpret_cast<CNode*>(Mem + index * Allocator->getNodeStride());
}

void CFixedSizeAllocator::CChunk::grab()
{
	vxassert(NumFreeObjs > 0);
	--NumFreeObjs;
}

void CFixedSizeAllocator::CChunk::add()
{
	vxassert(Allocator);
	vxassert(NumFreeObjs < Allocator->getNumBlockPerChunk());
	++NumFreeObjs;
	if (NumFreeObjs == Allocator->getNumBlockPerChunk() && Allocator->_NumChunks > 1)
		delete this;
}

void* CFixedSizeAllocator::CNode::unlink()
{
	// The back link is the address of the pointer that leads here, _FreeList or another node's
	// Next, so head and middle nodes unlink alike.
	CNode** back = prev();
	vxassert(back != NULL);
	if (Next)
		Next->prev() = back;
	*back = Next;
	vxassert(Chunk->NumFreeObjs > 0);
	Chunk->grab();
	return block();
}

void CFixedSizeAllocator::CNode::link()
{
	vxassert(Chunk);
	vxassert(Chunk->Allocator);
	CFixedSizeAllocator* alloc = Chunk->Allocator;
	Next = alloc->_FreeList;
	prev() = &alloc->_FreeList;
	if (Next)
		Next->prev() = &Next;
	alloc->_FreeList = this;
	Chunk->add();
}

} // namespace VXMISC
