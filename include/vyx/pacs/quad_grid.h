// Elements filed under boxes in a square grid of cells that wraps in both directions; a
// selection lists the elements of the cells under a box, each once.
#ifndef VX_PACS_QUAD_GRID_H
#define VX_PACS_QUAD_GRID_H

#include <cmath>
#include <list>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"
#include "vyx/pacs/cell_coord.h"
#include "vyx/pacs/fixed_vector_2.h"

namespace VXPACS
{

// Files elements under their boxes in a square array of cells that repeats in both directions, and
// lists those filed in the cells under a query box. Inserting makes one heap node per element and
// stores its pointer in each covered cell; the grid owns the nodes and erasing frees them.
// Selecting threads nodes into one intrusive list that iteration walks, so a new selection
// replaces the last. create has to run before insert or select, because the cell array starts out
// empty.
template <class T> class CQuadGrid
{
public:
	// Prev doubles as the selected mark: null while the node is in no selection, and
	// &_SelectedList for the first selected node.
	struct CQuadGridNode
	{
		CQuadGridNode* Prev = nullptr;
		CQuadGridNode* Next = nullptr;
		T Elt{};
		uint16 X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
	};

	class CIterator
	{
	public:
		CIterator(CQuadGridNode* node = nullptr) : _Node(node) {}
		T& operator*() const { return _Node->Elt; }
		T* operator->() const { return &_Node->Elt; }
		CIterator& operator++()
		{
			_Node = _Node->Next;
			return *this;
		}
		bool operator==(const CIterator& o) const = default;
		CQuadGridNode* node() const { return _Node; }

	private:
		CQuadGridNode* _Node;
	};
	typedef CIterator CIterator_t;

	CQuadGrid() = default;
	// A copy would hold the same node pointers, and both grids would delete them.
	CQuadGrid(const CQuadGrid&) = delete;
	CQuadGrid& operator=(const CQuadGrid&) = delete;
	~CQuadGrid() { clear(); }

	void create(uint32 size, float eltSize)
	{
		clear();
		vxassert(VXMISC::isPowerOf2(sint32(size)));
		// With this limit a node's X1 or Y1 reaches at most 32767 + 32767 = 65534, which fits
		// uint16.
		vxassert(size <= 32768);
		_SizePower = VXMISC::ceilLog2(size);
		_Size = 1u << _SizePower;
		_Grid.assign(size_t(_Size) * _Size, std::list<CQuadGridNode*>());
		vxassert(eltSize > 0);
		_EltSize = eltSize;
	}

	uint32 getSize() const { return _Size; }
	float getEltSize() const { return _EltSize; }
	// Unlike cellIndex this does not wrap, so x and y must be below the size.
	const std::list<CQuadGridNode*>& cell(uint32 x, uint32 y) const { return _Grid[x + (y << _SizePower)]; }

	CIterator insert(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax, const T& elt)
	{
		const VXMISC::CVector a = _ChangeBasis.mulPoint(bmin), b = _ChangeBasis.mulPoint(bmax);
		CQuadGridNode* node = new CQuadGridNode;
		node->Elt = elt;
		sint32 x0, x1, y0, y1;
		selectQuads(a, b, x0, x1, y0, y1);
		node->X0 = uint16(x0), node->X1 = uint16(x1), node->Y0 = uint16(y0), node->Y1 = uint16(y1);
		for (sint32 y = y0; y < y1; ++y)
			for (sint32 x = x0; x < x1; ++x)
				_Grid[cellIndex(x, y)].push_back(node);
		return CIterator(node);
	}

	void select(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax)
	{
		const VXMISC::CVector a = _ChangeBasis.mulPoint(bmin), b = _ChangeBasis.mulPoint(bmax);
		clearSelection();
		sint32 x0, x1, y0, y1;
		selectQuads(a, b, x0, x1, y0, y1);
		for (sint32 y = y0; y < y1; ++y)
			for (sint32 x = x0; x < x1; ++x)
				addQuadNodeToSelection(_Grid[cellIndex(x, y)]);
	}

	CIterator begin() const { return CIterator(_SelectedList.Next); }
	CIterator end() const { return CIterator(nullptr); }

	// Returns the next selected node, so a loop can go on from the answer; for an unselected node
	// the answer is end().
	CIterator erase(CIterator it)
	{
		CQuadGridNode* node = it.node();
		if (node == nullptr)
			return end();
		for (sint32 y = node->Y0; y < node->Y1; ++y)
			for (sint32 x = node->X0; x < node->X1; ++x)
			{
				std::list<CQuadGridNode*>& c = _Grid[cellIndex(x, y)];
				for (auto e = c.begin(); e != c.end(); ++e)
					if (*e == node)
					{
						c.erase(e);
						// A rectangle never spans more than the grid's size, so a cell holds the
						// node at most once.
						break;
					}
			}
		CQuadGridNode* answer = nullptr;
		if (node->Prev != nullptr)
		{
			if (node->Next != nullptr)
				node->Next->Prev = node->Prev;
			node->Prev->Next = node->Next;
			answer = node->Next;
		}
		delete node;
		return CIterator(answer);
	}

	void clear()
	{
		// Selecting first lists each node once, however many cells hold it, so none is deleted
		// twice.
		selectAll();
		while (begin() != end())
			erase(begin());
		_SelectedList.Next = nullptr;
	}

	void selectAll()
	{
		clearSelection();
		for (std::list<CQuadGridNode*>& c : _Grid)
			addQuadNodeToSelection(c);
	}

	void clearSelection()
	{
		CQuadGridNode* n = _SelectedList.Next;
		while (n != nullptr)
		{
			CQuadGridNode* next = n->Next;
			// A Prev left set would make the next selection skip this node.
			n->Prev = n->Next = nullptr;
			n = next;
		}
		_SelectedList.Next = nullptr;
	}

	void addQuadNodeToSelection(std::list<CQuadGridNode*>& cell)
	{
		for (CQuadGridNode* n : cell)
		{
			if (n->Prev != nullptr)
				continue;
			n->Prev = &_SelectedList;
			n->Next = _SelectedList.Next;
			if (_SelectedList.Next != nullptr)
				_SelectedList.Next->Prev = n;
			_SelectedList.Next = n;
		}
	}

	// The cell rectangle [x0, x1) x [y0, y1) of a box, x0 and y0 wrapped into the grid.
	void selectQuads(VXMISC::CVector a, VXMISC::CVector b, sint32& x0, sint32& x1, sint32& y0, sint32& y1) const
	{
		const float inv = 1.0f / _EltSize;
		const float minX = std::min(a.x, b.x) * inv, maxX = std::max(a.x, b.x) * inv;
		const float minY = std::min(a.y, b.y) * inv, maxY = std::max(a.y, b.y) * inv;
		// The range is half-open: with cells of 10, a box from 12 to 35 gives 1 to 4, that is
		// cells 1, 2 and 3.
		x0 = cellCoord(std::floor(minX));
		x1 = cellCoord(std::ceil(maxX));
		y0 = cellCoord(std::floor(minY));
		y1 = cellCoord(std::ceil(maxY));
		wrap(x0, x1);
		wrap(y0, y1);
	}

private:
	std::vector<std::list<CQuadGridNode*>> _Grid;
	uint32 _Size = 16;
	uint32 _SizePower = 4;
	float _EltSize = 1.0f;
	VXMISC::CMatrix _ChangeBasis;
	CQuadGridNode _SelectedList;

	size_t cellIndex(sint32 x, sint32 y) const
	{
		return size_t(uint32(x) & (_Size - 1)) + (size_t(uint32(y) & (_Size - 1)) << _SizePower);
	}

	void wrap(sint32& v0, sint32& v1) const
	{
		// A flat box lying on a cell border would otherwise cover no cell.
		if (v0 == v1)
			++v1;
		if (sint64(v1) - v0 < sint64(_Size))
		{
			v0 &= sint32(_Size - 1);
			v1 &= sint32(_Size - 1);
			// With size 16, -2 to 3 masks to 14 and 3, so v1 becomes 19; cellIndex then maps 14 to
			// 18 onto 14, 15, 0, 1 and 2.
			if (v0 >= v1)
				v1 += sint32(_Size);
		}
		else
		{
			v0 = 0;
			v1 = sint32(_Size);
		}
	}
};

} // namespace VXPACS

#endif
