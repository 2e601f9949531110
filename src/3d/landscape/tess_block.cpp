#include "vyx/3d/tess_block.h"

namespace VX3D
{

void CTessBlock::appendToModifyList(CTessBlock& root, CLandscapeFaceVectorManager&)
{
	if (isInModifyList() || &root == this)
		return;
	_ModifyPrev = &root;
	_ModifyNext = root._ModifyNext;
	if (_ModifyNext)
		_ModifyNext->_ModifyPrev = this;
	root._ModifyNext = this;
	// The face vectors are dropped here once the tess blocks hold them.
}

void CTessBlock::removeFromModifyList()
{
	if (_ModifyPrev)
		_ModifyPrev->_ModifyNext = _ModifyNext;
	if (_ModifyNext)
		_ModifyNext->_ModifyPrev = _ModifyPrev;
	_ModifyPrev = _ModifyNext = nullptr;
}

// Stub until the face vectors come with the tess blocks: there is nothing to free.
void CLandscapeFaceVectorManager::purge() {}

} // namespace VX3D
