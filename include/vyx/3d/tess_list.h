// CTessList: the intrusive doubly linked list in which tess blocks and tile materials keep their
// faces, vertices and tile faces. Appending and removing are constant time and allocate nothing.
#ifndef VX3D_TESS_LIST_H
#define VX3D_TESS_LIST_H

#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

// The links of an element of a CTessList; both null while in no list.
class CTessListNode
{
public:
	CTessListNode* Prec = nullptr;
	CTessListNode* Next = nullptr;
};

template <class T> class CTessList
{
public:
	T* Root = nullptr;
	VXMISC::sint32 Size = 0;

	// The node becomes the first element.
	void append(T* node)
	{
		vxassert(node);
		if (!node)
			return;
		vxassert(node->Prec==NULL && Root!=node);
		if (node->Prec || Root == node)
			return;
		// Counted only once it is really linked.
		++Size;
		node->Next = Root;
		if (Root)
			Root->Prec = node;
		node->Prec = nullptr;
		Root = node;
	}

	void remove(T* node)
	{
		vxassert(node);
		if (!node)
			return;
		vxassert(node->Prec!=NULL || Root==node);
		if (!node->Prec && Root != node)
			return;
		--Size;
		vxassert(Size>=0);
		if (node->Prec)
			node->Prec->Next = node->Next;
		else
		{
			vxassert(Root==node);
			Root = static_cast<T*>(node->Next);
		}
		if (node->Next)
			node->Next->Prec = node->Prec;
		node->Next = nullptr;
		node->Prec = nullptr;
	}

	// Forgets every element without touching them.
	void clear()
	{
		Root = nullptr;
		Size = 0;
	}

	VXMISC::sint32 size() const { return Size; }
	bool empty() const { return Root == nullptr; }
	static T* next(const T* node) { return static_cast<T*>(node->Next); }
};

} // namespace VX3D

#endif
