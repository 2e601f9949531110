// The vertex ids of a buffer that grows by steps, and which of them are free.
#ifndef VX3D_VERTEX_ID_FREE_LIST_H
#define VX3D_VERTEX_ID_FREE_LIST_H

#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CVertexIdFreeList
{
public:
	CVertexIdFreeList(VXMISC::uint32 firstAllocation, VXMISC::uint32 nextAllocation)
	    : _FirstAllocation(firstAllocation), _NextAllocation(nextAllocation)
	{
		_Free.reserve(1024);
	}

	// A free id, lowest first after a growth. With none free the list grows by one step, cut so
	// that a step that would cross hardCap (0: none) ends exactly on it; grow(newCount) is called
	// with the new count before the new ids are handed out.
	template <class F> VXMISC::uint32 allocate(F&& grow, VXMISC::uint32 hardCap = 0)
	{
		if (_Free.empty())
		{
			VXMISC::uint32 step = _Allocated == 0 ? _FirstAllocation : _NextAllocation;
			if (_Allocated < hardCap && hardCap < _Allocated + step)
				step = hardCap - _Allocated;
			_Allocated += step;
			grow(_Allocated);
			_IsFree.resize(_Allocated, false);
			for (VXMISC::uint32 i = 1; i <= step; ++i)
			{
				const VXMISC::uint32 id = _Allocated - i;
				_Free.push_back(id);
				_IsFree[id] = true;
			}
		}
		const VXMISC::uint32 id = _Free.back();
		_Free.pop_back();
		vxassert(id<_Allocated);
		vxassert(_IsFree[id]);
		_IsFree[id] = false;
		return id;
	}

	// An id out of range or already free is refused.
	void release(VXMISC::uint32 vid)
	{
		vxassert(vid<_Allocated);
		if (vid >= _Allocated)
			return;
		vxassert(!_IsFree[vid]);
		if (_IsFree[vid])
			return;
		_IsFree[vid] = true;
		_Free.push_back(vid);
	}

	void clear()
	{
		_Free.clear();
		_IsFree.clear();
		_Allocated = 0;
	}

	VXMISC::uint32 getNumAllocated() const { return _Allocated; }
	VXMISC::uint32 getNumInUse() const { return _Allocated - VXMISC::uint32(_Free.size()); }

private:
	VXMISC::uint32 _FirstAllocation;
	VXMISC::uint32 _NextAllocation;
	std::vector<VXMISC::uint32> _Free;
	std::vector<bool> _IsFree;
	VXMISC::uint32 _Allocated = 0;
};

} // namespace VX3D

#endif
