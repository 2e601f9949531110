// CTessBlock: the unit of clipping and drawing of a patch's tessellation (2 x 2 tiles), and the
// list of blocks whose face vectors must be rebuilt before the next render.
#ifndef VX3D_TESS_BLOCK_H
#define VX3D_TESS_BLOCK_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CPatch;
class CLandscapeFaceVectorManager;

class CTessBlock
{
public:
	CTessBlock() = default;
	~CTessBlock() { removeFromModifyList(); }
	// A copy is in no list.
	CTessBlock(const CTessBlock& o) : _Patch(o._Patch) {}
	CTessBlock& operator=(const CTessBlock& o)
	{
		_Patch = o._Patch;
		return *this;
	}

	void init(CPatch* patch) { _Patch = patch; }
	CPatch* getPatch() const { return _Patch; }

	// Nothing when already listed; otherwise goes right after root and drops its face vectors.
	void appendToModifyList(CTessBlock& root, CLandscapeFaceVectorManager& mgr);
	void removeFromModifyList();
	bool isInModifyList() const { return _ModifyPrev != nullptr; }
	// On the root: the first block to rebuild.
	CTessBlock* getNextToModify() const { return _ModifyNext; }

private:
	CPatch* _Patch = nullptr;
	CTessBlock* _ModifyPrev = nullptr;
	CTessBlock* _ModifyNext = nullptr;
};

// Hands out the face vectors of the tess blocks. Stub until the face vectors come with the tess
// blocks: it holds none.
class CLandscapeFaceVectorManager
{
public:
	void purge();
};

} // namespace VX3D

#endif
