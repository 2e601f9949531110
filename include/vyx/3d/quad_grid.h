// CQuadGrid: a wrapping square grid of cells over the XY plane. Each element is linked into every
// cell its box covers; a selection gathers the elements of the cells a box covers, each once.
#ifndef VX3D_QUAD_GRID_H
#define VX3D_QUAD_GRID_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "vyx/misc/block_memory.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::sint64;
using VXMISC::uint32;

// A node holds the links of a box of up to InlineLinks cells in itself; a bigger box takes them
// from the heap.
template <class T, size_t InlineLinks = 9> class CQuadGrid
{
public:
	struct CNode;

	// One per covered cell of a node; a cell's head has a null Node.
	struct CCellLink
	{
		CCellLink* Next = nullptr;
		CCellLink* Prev = nullptr;
		CNode* Node = nullptr;
	};

	// A node's cell links: the few of a small box inside the node, more on the heap.
	class CCellLinks
	{
	public:
		static constexpr size_t InlineCount = InlineLinks;

		CCellLinks() = default;
		CCellLinks(const CCellLinks&) = delete;
		CCellLinks& operator=(const CCellLinks&) = delete;

		void assign(size_t n, const CCellLink& link)
		{
			if (n > InlineCount)
			{
				_More.assign(n, link);
				_Data = _More.data();
			}
			else
			{
				_More.clear();
				std::fill_n(_Inline, n, link);
				_Data = _Inline;
			}
			_Size = n;
		}
		void clear()
		{
			_More.clear();
			_Data = _Inline;
			_Size = 0;
		}
		size_t size() const { return _Size; }
		CCellLink* data() { return _Data; }
		const CCellLink* data() const { return _Data; }
		CCellLink& operator[](size_t i) { return _Data[i]; }
		CCellLink* begin() { return _Data; }
		CCellLink* end() { return _Data + _Size; }

	private:
		CCellLink _Inline[InlineCount];
		std::vector<CCellLink> _More;
		CCellLink* _Data = _Inline;
		size_t _Size = 0;
	};

	// In the selected or the unselected list, as Selected says; the first node of a list has no
	// Prev and the list's head pointer names it.
	struct CNode
	{
		CNode* Prev = nullptr;
		CNode* Next = nullptr;
		bool Selected = false;
		T Elt{};
		CCellLinks QuadNodes;
	};

	template <class TNode, class TElt> class CIteratorBase
	{
	public:
		CIteratorBase() = default;
		explicit CIteratorBase(TNode* node) : _Node(node) {}
		TElt& operator*() const
		{
			vxassert(_Node);
			return _Node->Elt;
		}
		TElt* operator->() const { return &operator*(); }
		CIteratorBase& operator++()
		{
			vxassert(_Node);
			_Node = _Node->Next;
			return *this;
		}
		CIteratorBase operator++(int)
		{
			CIteratorBase old = *this;
			++*this;
			return old;
		}
		bool operator==(const CIteratorBase& o) const { return _Node == o._Node; }
		bool operator!=(const CIteratorBase& o) const { return _Node != o._Node; }
		TNode* getNode() const { return _Node; }

	private:
		TNode* _Node = nullptr;
	};
	typedef CIteratorBase<CNode, T> CIterator;
	typedef CIteratorBase<const CNode, const T> CConstIterator;

	explicit CQuadGrid(uint32 memoryBlockSize = 16) : _NodeAllocator(memoryBlockSize) { create(16, 1.f); }

	CQuadGrid(const CQuadGrid& other) : _NodeAllocator(other._NodeAllocator.getBlockSize()) { copyFrom(other); }

	CQuadGrid& operator=(const CQuadGrid& other)
	{
		if (this != &other)
			copyFrom(other);
		return *this;
	}

	~CQuadGrid()
	{
		clear();
		_Grid.clear();
		_NodeAllocator.purge();
	}

	// Removes every element and rebuilds size x size cells of side eltSize.
	void create(uint32 size, float eltSize)
	{
		clear();
		_Grid.clear();
		vxassert(VXMISC::isPowerOf2(sint32(size)));
		vxassert(size <= 32768);
		// A size the grid cannot take falls back to the nearest one it can.
		if (size > 32768)
			size = 32768;
		_SizePower = VXMISC::ceilLog2(size);
		_Size = 1u << _SizePower;
		_Grid = std::vector<CCellLink>(size_t(_Size) * _Size);
		for (CCellLink& head : _Grid)
			head.Next = head.Prev = &head;
		vxassert(eltSize > 0);
		_EltSize = eltSize > 0 ? eltSize : 1.f;
	}

	// The basis applies to boxes inserted or selected from now on.
	void changeBase(const VXMISC::CMatrix& base) { _Basis = base; }

	uint32 getSize() const { return _Size; }
	float getEltSize() const { return _EltSize; }
	const VXMISC::CMatrix& getBasis() const { return _Basis; }

	// The new element is not selected.
	CIterator insert(const VXMISC::CVector& bboxMin, const VXMISC::CVector& bboxMax, const T& elt)
	{
		const VXMISC::CVector bmin = _Basis.mulPoint(bboxMin);
		const VXMISC::CVector bmax = _Basis.mulPoint(bboxMax);

		CNode* node = _NodeAllocator.allocate();
		node->Elt = elt;
		node->Selected = false;
		pushFront(_UnSelectedList, node);

		sint32 x0, x1, y0, y1;
		selectQuads(bmin, bmax, x0, x1, y0, y1);
		const sint32 wn = x1 - x0, hn = y1 - y0;
		vxassert(wn > 0 && hn > 0);
		node->QuadNodes.assign(size_t(wn) * size_t(hn), CCellLink());
		for (sint32 y = y0; y < y1; ++y)
			for (sint32 x = x0; x < x1; ++x)
			{
				CCellLink& link = node->QuadNodes[size_t(x - x0) + size_t(y - y0) * size_t(wn)];
				link.Node = node;
				linkAfter(cell(x, y), link);
			}
		return CIterator(node);
	}

	// Returns the next selected element when the erased one was selected, else the end.
	CIterator erase(CIterator it)
	{
		CNode* node = it.getNode();
		if (node == nullptr)
			return CIterator();
		for (CCellLink& link : node->QuadNodes)
			unlinkCell(link);
		node->QuadNodes.clear();
		CNode* next = node->Next;
		const bool selected = node->Selected;
		unlinkList(node);
		_NodeAllocator.free(node);
		return selected ? CIterator(next) : CIterator();
	}

	void clear()
	{
		selectAll();
		while (begin() != end())
			erase(begin());
	}

	void select(const VXMISC::CVector& bboxMin, const VXMISC::CVector& bboxMax)
	{
		const VXMISC::CVector bmin = _Basis.mulPoint(bboxMin);
		const VXMISC::CVector bmax = _Basis.mulPoint(bboxMax);
		clearSelection();
		sint32 x0, x1, y0, y1;
		selectQuads(bmin, bmax, x0, x1, y0, y1);
		for (sint32 y = y0; y < y1; ++y)
			for (sint32 x = x0; x < x1; ++x)
				addQuadNodeToSelection(cell(x, y));
	}

	void clearSelection()
	{
		while (CNode* node = _SelectedList)
		{
			unlinkList(node);
			node->Selected = false;
			pushFront(_UnSelectedList, node);
		}
	}

	void selectAll()
	{
		while (CNode* node = _UnSelectedList)
		{
			unlinkList(node);
			node->Selected = true;
			pushFront(_SelectedList, node);
		}
	}

	CIterator begin() { return CIterator(_SelectedList); }
	CIterator end() { return CIterator(); }
	CConstIterator begin() const { return CConstIterator(_SelectedList); }
	CConstIterator end() const { return CConstIterator(); }

	// The cells covered by a polygon (given in world space, mapped by the basis), each once.
	// The selection is not changed. Uses scratch data shared by every grid of this element type.
	void buildSelectionShape(std::vector<uint32>& quadsOut, const VXMISC::CPolygon2D& poly) const
	{
		quadsOut.clear();
		_ScratchPoly.Vertices.resize(poly.Vertices.size());
		vxassert(_EltSize != 0.f);
		const float oo = 1.f / _EltSize;
		for (size_t i = 0; i < poly.Vertices.size(); ++i)
		{
			const VXMISC::CVector p = _Basis.mulPoint(VXMISC::CVector(poly.Vertices[i].x, poly.Vertices[i].y, 0.f));
			_ScratchPoly.Vertices[i].x = p.x * oo;
			_ScratchPoly.Vertices[i].y = p.y * oo;
		}
		VXMISC::CPolygon2D::TRowBorders borders;
		sint32 minRow = 0;
		_ScratchPoly.computeOuterBorders(borders, minRow);
		if (borders.empty())
			return;

		const size_t cells = size_t(_Size) * _Size;
		if (_Marks.size() < cells)
			_Marks.resize(cells, _Stamp);
		if (++_Stamp == 0)
			std::fill(_Marks.begin(), _Marks.end(), ~uint32(0));

		const uint32 mask = _Size - 1;
		for (size_t r = 0; r < borders.size(); ++r)
		{
			const uint32 row = (uint32(minRow) + uint32(r)) & mask;
			// Columns wrap: a row wider than the grid still lists each cell once.
			const sint64 first = borders[r].first, last = borders[r].second;
			for (sint64 c = first; c <= last && c - first < sint64(_Size); ++c)
			{
				const uint32 index = (uint32(c) & mask) + (row << _SizePower);
				if (_Marks[index] != _Stamp)
				{
					_Marks[index] = _Stamp;
					quadsOut.push_back(index);
				}
			}
		}
	}

	// Selects the elements of the cells (indices from buildSelectionShape), each once.
	void selectFromCells(const std::vector<uint32>& cells)
	{
		clearSelection();
		for (uint32 index : cells)
			if (index < _Grid.size())
				addQuadNodeToSelection(_Grid[index]);
	}

	// Selects the elements of the cells that the segment crosses in the grid plane.
	void selectRay(const VXMISC::CVector& start, const VXMISC::CVector& end)
	{
		clearSelection();
		const float oo = 1.f / _EltSize;
		VXMISC::CVector a = _Basis.mulPoint(start) * oo;
		VXMISC::CVector b = _Basis.mulPoint(end) * oo;
		// Far beyond the grid the cells repeat: one wrap of each axis is enough.
		sint32 x = toCell(std::floor(a.x)), y = toCell(std::floor(a.y));
		const sint32 xEnd = toCell(std::floor(b.x)), yEnd = toCell(std::floor(b.y));
		const float dx = b.x - a.x, dy = b.y - a.y;
		const sint32 stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
		const float inf = std::numeric_limits<float>::infinity();
		const float tDeltaX = dx != 0.f ? std::fabs(1.f / dx) : inf;
		const float tDeltaY = dy != 0.f ? std::fabs(1.f / dy) : inf;
		float tMaxX = dx != 0.f ? ((dx > 0 ? std::floor(a.x) + 1.f - a.x : a.x - std::floor(a.x)) * tDeltaX) : inf;
		float tMaxY = dy != 0.f ? ((dy > 0 ? std::floor(a.y) + 1.f - a.y : a.y - std::floor(a.y)) * tDeltaY) : inf;
		const sint64 maxSteps = 4 * sint64(_Size) + 2;
		for (sint64 n = 0; n < maxSteps; ++n)
		{
			addQuadNodeToSelection(cell(x, y));
			if (x == xEnd && y == yEnd)
				break;
			if (tMaxX < tMaxY)
			{
				if (tMaxX > 1.f)
					break;
				tMaxX += tDeltaX;
				x += stepX;
			}
			else
			{
				if (tMaxY > 1.f)
					break;
				tMaxY += tDeltaY;
				y += stepY;
			}
		}
	}

	// Box to cell rectangle [x0, x1) x [y0, y1), the box already in the grid's basis.
	void selectQuads(VXMISC::CVector bmin, VXMISC::CVector bmax, sint32& x0, sint32& x1, sint32& y0, sint32& y1) const
	{
		boxToCells(bmin, bmax, _Size, _EltSize, x0, x1, y0, y1);
	}

	// The cell rectangle of selectQuads for a grid of size x size cells of side eltSize: x0 and
	// y0 inside the grid, x1 and y1 at most one grid beyond (the cells wrap).
	static void boxToCells(VXMISC::CVector bmin, VXMISC::CVector bmax, uint32 size, float eltSize, sint32& x0,
	                       sint32& x1, sint32& y0, sint32& y1)
	{
		boxToCellsOf(bmin, bmax, size, 1.f / eltSize, x0, x1, y0, y1);
	}
	// The same with oo, 1 / eltSize, given.
	static void boxToCellsOf(VXMISC::CVector bmin, VXMISC::CVector bmax, uint32 size, float oo, sint32& x0, sint32& x1,
	                         sint32& y0, sint32& y1)
	{
		VXMISC::CVector lo, hi;
		lo.minOf(bmin, bmax);
		hi.maxOf(bmin, bmax);
		lo *= oo;
		hi *= oo;
		x0 = toCell(std::floor(lo.x));
		x1 = toCell(std::ceil(hi.x));
		y0 = toCell(std::floor(lo.y));
		y1 = toCell(std::ceil(hi.y));
		wrapRange(x0, x1, size);
		wrapRange(y0, y1, size);
	}

private:
	// Cell coordinates far beyond any grid (and NaN) are brought into range before the integer
	// conversion; a box that wide covers the whole grid either way.
	static sint32 toCell(float v)
	{
		const float limit = 1073741824.f;
		if (!(v > -limit))
			return v < 0.f ? -sint32(limit) : 0;
		if (v > limit)
			return sint32(limit);
		return sint32(v);
	}

	static void wrapRange(sint32& a, sint32& b, uint32 size)
	{
		if (a == b)
			++b;
		if (sint64(b) - a < sint64(size))
		{
			a &= sint32(size - 1);
			b &= sint32(size - 1);
			if (a >= b)
				b += sint32(size);
		}
		else
		{
			a = 0;
			b = sint32(size);
		}
	}

	CCellLink& cell(sint32 x, sint32 y)
	{
		const uint32 mask = _Size - 1;
		return _Grid[(uint32(x) & mask) + ((uint32(y) & mask) << _SizePower)];
	}

	static void linkAfter(CCellLink& head, CCellLink& link)
	{
		link.Prev = &head;
		link.Next = head.Next;
		head.Next->Prev = &link;
		head.Next = &link;
	}
	static void unlinkCell(CCellLink& link)
	{
		if (link.Next)
		{
			link.Next->Prev = link.Prev;
			link.Prev->Next = link.Next;
		}
		link.Next = link.Prev = nullptr;
	}

	static void pushFront(CNode*& head, CNode* node)
	{
		node->Prev = nullptr;
		node->Next = head;
		if (head)
			head->Prev = node;
		head = node;
	}
	// Out of the list its Selected flag names.
	void unlinkList(CNode* node)
	{
		if (node->Prev)
			node->Prev->Next = node->Next;
		else
			(node->Selected ? _SelectedList : _UnSelectedList) = node->Next;
		if (node->Next)
			node->Next->Prev = node->Prev;
		node->Prev = nullptr;
		node->Next = nullptr;
	}

	// The elements of one cell, oldest first.
	void addQuadNodeToSelection(CCellLink& quad)
	{
		vxassert(quad.Node == NULL);
		for (CCellLink* qn = quad.Prev; qn != &quad; qn = qn->Prev)
		{
			vxassert(qn->Node);
			if (qn->Node)
				addToSelection(qn->Node);
		}
	}

	void addToSelection(CNode* node)
	{
		if (node->Selected)
			return;
		unlinkList(node);
		node->Selected = true;
		pushFront(_SelectedList, node);
	}

	// Same cells, basis and links as other (each cell's ring in the same order), nothing selected.
	void copyFrom(const CQuadGrid& other)
	{
		create(other._Size, other._EltSize);
		_Basis = other._Basis;

		std::unordered_map<const CNode*, CNode*> copies;
		CNode* tail = nullptr;
		for (const CNode* list : {other._UnSelectedList, other._SelectedList})
			for (const CNode* n = list; n; n = n->Next)
			{
				CNode* node = _NodeAllocator.allocate();
				node->Elt = n->Elt;
				node->QuadNodes.assign(n->QuadNodes.size(), CCellLink());
				for (CCellLink& link : node->QuadNodes)
					link.Node = node;
				if (tail)
				{
					node->Prev = tail;
					tail->Next = node;
				}
				else
					pushFront(_UnSelectedList, node);
				tail = node;
				copies[n] = node;
			}

		for (size_t i = 0; i < other._Grid.size(); ++i)
		{
			const CCellLink& otherHead = other._Grid[i];
			for (const CCellLink* qn = otherHead.Prev; qn != &otherHead; qn = qn->Prev)
			{
				CNode* node = copies[qn->Node];
				const size_t index = size_t(qn - qn->Node->QuadNodes.data());
				linkAfter(_Grid[i], node->QuadNodes[index]);
			}
		}
	}

	std::vector<CCellLink> _Grid;
	uint32 _Size = 0;
	uint32 _SizePower = 0;
	float _EltSize = 1.f;
	VXMISC::CMatrix _Basis;
	CNode* _SelectedList = nullptr;
	CNode* _UnSelectedList = nullptr;
	VXMISC::CBlockMemory<CNode, true, false> _NodeAllocator;

	// Scratch of buildSelectionShape, shared by the grids of one element type.
	static inline VXMISC::CPolygon2D _ScratchPoly;
	static inline std::vector<uint32> _Marks;
	static inline uint32 _Stamp = 0;
};

} // namespace VX3D

#endif
