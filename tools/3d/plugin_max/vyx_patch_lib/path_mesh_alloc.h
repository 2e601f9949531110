// The pools that the patch user data takes its arrays from. Arrays go back to their pool, never
// to the heap, and a pool hands them out again as they were left; one set of pools serves every
// plug-in of the process (GetAllocator of the host's shared library).
#ifndef VX_PATH_MESH_ALLOC_H
#define VX_PATH_MESH_ALLOC_H

#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx_patch_mesh.h"

template <class T> class CPathMeshAlloc
{
public:
	explicit CPathMeshAlloc(unsigned reserve = 0) : _Reserve(reserve) {}
	CPathMeshAlloc(const CPathMeshAlloc&) = delete;
	CPathMeshAlloc& operator=(const CPathMeshAlloc&) = delete;

	// The first array not in use, with the elements it held; a new one when all are in use.
	std::vector<T>* allocate()
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		++_Allocated;
		vxdebug("Allocate, %d blocks %d max", _Allocated, int(_Blocks.size()));
		for (const std::shared_ptr<CBlock>& b : _Blocks)
			if (!b->InUse)
			{
				b->InUse = true;
				return &b->Array;
			}
		auto block = std::make_shared<CBlock>();
		block->Array.reserve(_Reserve);
		block->InUse = true;
		_Blocks.push_back(block);
		return &block->Array;
	}

	void free(std::vector<T>* array)
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		--_Allocated;
		vxdebug("Allocate, %d blocks %d max", _Allocated, int(_Blocks.size()));
		for (const std::shared_ptr<CBlock>& b : _Blocks)
			if (&b->Array == array)
			{
				b->InUse = false;
				return;
			}
		vxassert(0);
	}

	int allocatedCount() const
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		return _Allocated;
	}
	int blockCount() const
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		return int(_Blocks.size());
	}

private:
	struct CBlock
	{
		bool InUse = false;
		std::vector<T> Array;
	};
	unsigned _Reserve;
	int _Allocated = 0;
	std::list<std::shared_ptr<CBlock>> _Blocks;
	mutable std::mutex _Mutex;
};

class CPatchAllocator
{
public:
	CPathMeshAlloc<UI_PATCH> AllocPatch{0};
	CPathMeshAlloc<UI_VERTEX> AllocVertex{0};
	CPathMeshAlloc<VXMISC::sint32> AllocInt{0};
};

#endif
