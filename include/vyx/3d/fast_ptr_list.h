// Unordered pointer lists with constant-time removal: each listed object owns the node that
// remembers where it sits, and leaves its list when the node is destroyed.
#ifndef VX3D_FAST_PTR_LIST_H
#define VX3D_FAST_PTR_LIST_H

#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint32;

class CFastPtrListBase;

class CFastPtrListNode
{
public:
	CFastPtrListNode() = default;
	// A copy is a new, unlinked node.
	CFastPtrListNode(const CFastPtrListNode&) {}
	CFastPtrListNode& operator=(const CFastPtrListNode&) { return *this; }
	~CFastPtrListNode() { unlink(); }

	void unlink();
	bool isLinked() const { return _Owner != nullptr; }
	CFastPtrListBase* owner() const { return _Owner; }
	uint32 indexInOwner() const { return _IndexInOwner; }

private:
	friend class CFastPtrListBase;
	CFastPtrListBase* _Owner = nullptr;
	uint32 _IndexInOwner = 0;
};

class CFastPtrListBase
{
public:
	CFastPtrListBase() = default;
	CFastPtrListBase(const CFastPtrListBase&) = delete;
	CFastPtrListBase& operator=(const CFastPtrListBase&) = delete;
	~CFastPtrListBase() { clear(); }

	// Appends, moving the node out of any other list; a node already here stays where it is.
	void insert(void* element, CFastPtrListNode* node);
	// Moves the last entry into the freed place; a node of another list is ignored.
	void erase(CFastPtrListNode* node);
	void clear();

	void** begin() { return _Elements.empty() ? nullptr : _Elements.data(); }
	uint32 size() const { return uint32(_Elements.size()); }
	bool empty() const { return _Elements.empty(); }

private:
	std::vector<void*> _Elements;
	std::vector<CFastPtrListNode*> _Nodes;
};

template <class T> class CFastPtrList : public CFastPtrListBase
{
public:
	void insert(T* element, CFastPtrListNode* node) { CFastPtrListBase::insert(element, node); }
	T** begin() { return reinterpret_cast<T**>(CFastPtrListBase::begin()); }
};

} // namespace VX3D

#endif
