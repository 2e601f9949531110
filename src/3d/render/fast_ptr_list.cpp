/*
 * Keeps pointers in an unordered array from which an element leaves in constant time, as its node
 * records the owning list and its index there. A node belongs to one list at most, so insert
 * unlinks it first.
 */
#include "vyx/3d/fast_ptr_list.h"

#include <cstddef>

#include "vyx/misc/debug.h"

namespace VX3D
{

void CFastPtrListNode::unlink()
{
	if (_Owner)
		_Owner->erase(this);
	vxassert(_Owner==NULL);
}

void CFastPtrListBase::insert(void* element, CFastPtrListNode* node)
{
	vxassert(element);
	vxassert(node);
	if (!element || !node || node->_Owner == this)
		return;
	node->unlink();
	_Elements.push_back(element);
	_Nodes.push_back(node);
	node->_Owner = this;
	node->_IndexInOwner = uint32(_Nodes.size() - 1);
}

void CFastPtrListBase::erase(CFastPtrListNode* node)
{
	if (!node || node->_Owner != this)
		return;
	uint32 i = node->_IndexInOwner;
	uint32 last = uint32(_Nodes.size() - 1);
	if (i != last)
	{
		// The last entry fills the gap, so erasing changes the order and the moved node needs its
		// new index.
		_Elements[i] = _Elements[last];
		_Nodes[i] = _Nodes[last];
		_Nodes[i]->_IndexInOwner = i;
	}
	_Elements.pop_back();
	_Nodes.pop_back();
	node->_Owner = nullptr;
	node->_IndexInOwner = 0;
}

void CFastPtrListBase::clear()
{
	while (!_Nodes.empty())
		erase(_Nodes.front());
}

} // namespace VX3D
