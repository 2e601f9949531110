// A quad tree over the x and z axes of its basis: elements are stored by their bounding boxes at the
// deepest level whose cells are still larger than them (so in at most 2 x 2 cells there) and found
// again by a set of planes or by a ray line.
#ifndef VX_QUAD_TREE_H
#define VX_QUAD_TREE_H

#include <algorithm>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// Insertion turns a box into the tree's basis, picks a depth from its x and z extent, and hooks
// one heap-allocated node into each cell it overlaps at that depth. A query moves its planes into
// the same basis, walks down the accepted cells and links their elements into one selection list,
// which begin() and end() then walk. Elements are not tested one by one, so a selection holds
// candidates, not exact hits. The tree owns its elements, and a new query or setup() replaces the
// selection.
template <class T> class CQuadTree
{
public:
	// One element's links: the selection list and its lists in up to four quad nodes, one slot per
	// sibling position.
	class CBaseNode
	{
	public:
		CBaseNode* Prev = nullptr;
		CBaseNode* Next = nullptr;
		CBaseNode* QuadPrevs[4] = {nullptr, nullptr, nullptr, nullptr};
		CBaseNode* QuadNexts[4] = {nullptr, nullptr, nullptr, nullptr};

		CBaseNode() = default;
		CBaseNode(const CBaseNode&) = delete;
		CBaseNode& operator=(const CBaseNode&) = delete;
		// Virtual because cells delete their elements, created as CNode, through this base type.
		virtual ~CBaseNode() = default;

		// The first selected element points back to the list's head node, so a null Prev means not
		// selected.
		bool isSelected() const { return Prev != nullptr; }
		// Unlinks the element from the selection and from each of its quad node lists.
		void clear()
		{
			if (Prev)
				Prev->Next = Next;
			if (Next)
				Next->Prev = Prev;
			Prev = Next = nullptr;
			for (int i = 0; i < 4; ++i)
			{
				if (QuadPrevs[i])
				{
					vxassert(QuadPrevs[i]->QuadNexts[i] == this);
					QuadPrevs[i]->QuadNexts[i] = QuadNexts[i];
				}
				if (QuadNexts[i])
				{
					vxassert(QuadNexts[i]->QuadPrevs[i] == this);
					QuadNexts[i]->QuadPrevs[i] = QuadPrevs[i];
				}
				QuadPrevs[i] = QuadNexts[i] = nullptr;
			}
		}
	};

	// Deriving from the links keeps T out of the list heads, which are plain CBaseNode objects
	// without a value.
	class CNode : public CBaseNode
	{
	public:
		explicit CNode(const T& value) : Value(value) {}
		T Value;
	};

	// A handle on a selected element.
	class CIterator
	{
	public:
		CIterator() = default;
		explicit CIterator(CBaseNode* node) : _Node(node) {}
		T& operator*() const { return static_cast<CNode*>(_Node)->Value; }
		CIterator& operator++()
		{
			_Node = _Node->Next;
			return *this;
		}
		bool operator==(const CIterator& o) const = default;
		CBaseNode* node() const { return _Node; }

	private:
		CBaseNode* _Node = nullptr;
	};

	class CQuadNode
	{
	public:
		VXMISC::sint32 Level = 0;
		VXMISC::CVector BBoxMin, BBoxMax;
		bool BBoxNeverRescale = true;
		CQuadNode* Sons[4] = {nullptr, nullptr, nullptr, nullptr};
		CBaseNode RootNode;
		// The node's position among its siblings, and so the link slot its list uses. Same-level
		// cells with equal positions lie a full cell apart, so an element smaller than a cell
		// needs each slot at most once.
		VXMISC::sint32 ListIndex = 0;

		CQuadNode() = default;
		CQuadNode(const CQuadNode&) = delete;
		CQuadNode& operator=(const CQuadNode&) = delete;
		~CQuadNode() { clear(); }

		bool isLeaf() const { return Sons[0] == nullptr; }

		// Deletes the elements of this node and the nodes below it.
		void clear()
		{
			while (RootNode.QuadNexts[ListIndex])
			{
				// Clearing the element moves the list head on and also takes it out of sibling
				// cells, so an element held by four cells is deleted once.
				CBaseNode* e = RootNode.QuadNexts[ListIndex];
				e->clear();
				delete e;
			}
			for (CQuadNode*& son : Sons)
			{
				if (son)
				{
					son->clear();
					delete son;
				}
				son = nullptr;
			}
		}

		void split()
		{
			vxassert(isLeaf());
			if (!isLeaf())
				return;
			const VXMISC::CVector mid = (BBoxMin + BBoxMax) * 0.5f;
			for (int i = 0; i < 4; ++i)
			{
				CQuadNode* son = new CQuadNode;
				son->Level = Level + 1;
				son->ListIndex = i;
				son->BBoxMin = BBoxMin;
				son->BBoxMax = BBoxMax;
				// Bit 0 of i picks the half in x, bit 1 the half in z. With a cell from 0 to 8 on
				// both axes, son 1 covers x 4 to 8 and z 0 to 4.
				if (i & 1)
					son->BBoxMin.x = mid.x;
				else
					son->BBoxMax.x = mid.x;
				if (i & 2)
					son->BBoxMin.z = mid.z;
				else
					son->BBoxMax.z = mid.z;
				Sons[i] = son;
			}
		}

		void addElement(CBaseNode* e)
		{
			vxassert(e->QuadNexts[ListIndex] == nullptr);
			e->QuadNexts[ListIndex] = RootNode.QuadNexts[ListIndex];
			// The head node stands as predecessor of the first element, so unlinking that one
			// updates the head with no special case.
			e->QuadPrevs[ListIndex] = &RootNode;
			if (RootNode.QuadNexts[ListIndex])
				RootNode.QuadNexts[ListIndex]->QuadPrevs[ListIndex] = e;
			RootNode.QuadNexts[ListIndex] = e;
		}

		void widenY(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax)
		{
			// The first box replaces the y range, which until then is only a placeholder or a copy
			// of the parent's; later boxes can only enlarge it.
			if (BBoxNeverRescale)
			{
				BBoxMin.y = bmin.y;
				BBoxMax.y = bmax.y;
				BBoxNeverRescale = false;
			}
			else
			{
				BBoxMin.y = std::min(BBoxMin.y, bmin.y);
				BBoxMax.y = std::max(BBoxMax.y, bmax.y);
			}
		}

		void insert(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax, VXMISC::uint32 depth, CBaseNode* e)
		{
			// A box that sticks out of the root square in x or z stays in the root's list,
			// whatever its depth.
			if (Level == 0 && (bmin.x < BBoxMin.x || bmax.x > BBoxMax.x || bmin.z < BBoxMin.z || bmax.z > BBoxMax.z))
			{
				widenY(bmin, bmax);
				addElement(e);
				return;
			}
			// The comparison includes the upper border but not the lower, so a zero-width box on
			// the line between two sons goes to the lower one only.
			if (!(bmin.x <= BBoxMax.x && bmin.z <= BBoxMax.z && BBoxMin.x < bmax.x && BBoxMin.z < bmax.z))
				return;
			widenY(bmin, bmax);
			if (VXMISC::sint32(depth) == Level)
			{
				addElement(e);
				return;
			}
			if (isLeaf())
				split();
			for (CQuadNode* son : Sons)
				son->insert(bmin, bmax, depth, e);
		}

		// False when every corner of the cell lies strictly on the outer side of one plane.
		bool inPyramid(const std::vector<VXMISC::CPlane>& planes) const
		{
			for (const VXMISC::CPlane& p : planes)
			{
				bool allOut = true;
				for (int c = 0; c < 8 && allOut; ++c)
				{
					const VXMISC::CVector v((c & 1) ? BBoxMax.x : BBoxMin.x, (c & 2) ? BBoxMax.y : BBoxMin.y,
					                        (c & 4) ? BBoxMax.z : BBoxMin.z);
					// The positive side of a plane is outside. A corner on the plane keeps the
					// cell, and an empty plane set accepts every cell.
					allOut = p * v > 0.f;
				}
				if (allOut)
					return false;
			}
			return true;
		}

		void select(const std::vector<VXMISC::CPlane>& planes, CBaseNode& selection)
		{
			if (!inPyramid(planes))
				return;
			for (CBaseNode* e = RootNode.QuadNexts[ListIndex]; e; e = e->QuadNexts[ListIndex])
			{
				// An element overlapping several cells is met more than once; its set Prev keeps
				// it from being linked twice.
				if (e->Prev)
					continue;
				e->Next = selection.Next;
				e->Prev = &selection;
				if (selection.Next)
					selection.Next->Prev = e;
				selection.Next = e;
			}
			if (!isLeaf())
				for (CQuadNode* son : Sons)
					son->select(planes, selection);
		}
	};

	CQuadTree()
	{
		_ChangeBasis.identity();
		_QuadRoot.BBoxMin = VXMISC::CVector(-0.5f, 0.f, -0.5f);
		_QuadRoot.BBoxMax = VXMISC::CVector(0.5f, 0.f, 0.5f);
	}
	CQuadTree(const CQuadTree&) = delete;
	CQuadTree& operator=(const CQuadTree&) = delete;
	// Selected elements hold pointers into _Selection, which is destroyed before _QuadRoot, so
	// they must be unlinked and deleted while both still exist.
	~CQuadTree() { removeAll(); }

	// Boxes already stored and the root square are not converted, so set the basis before setup()
	// and the insertions.
	void changeBase(const VXMISC::CMatrix& base) { _ChangeBasis = base; }

	void setup(VXMISC::uint32 maxDepth, const VXMISC::CVector& center, float size)
	{
		removeAll();
		_MaxDepth = maxDepth;
		_Size = size;
		const VXMISC::CVector c = _ChangeBasis.mulPoint(center);
		_QuadRoot.BBoxMin = c - VXMISC::CVector(size / 2.f, 0.f, size / 2.f);
		_QuadRoot.BBoxMax = c + VXMISC::CVector(size / 2.f, 0.f, size / 2.f);
		_QuadRoot.BBoxNeverRescale = true;
	}

	void removeAll()
	{
		_QuadRoot.clear();
		_Selection.Next = nullptr;
	}

	CIterator insert(const VXMISC::CVector& boxMin, const VXMISC::CVector& boxMax, const T& value)
	{
		const VXMISC::CVector a = _ChangeBasis.mulPoint(boxMin), b = _ChangeBasis.mulPoint(boxMax);
		// The basis may swap or flip axes, so the smaller and larger coordinates are sorted out
		// again.
		const VXMISC::CVector lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
		const VXMISC::CVector hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
		CNode* node = new CNode(value);
		const float boxSize = std::max(hi.x - lo.x, hi.z - lo.z);
		float cell = _Size;
		VXMISC::uint32 depth = 0;
		// Goes down while the next cell still exceeds the box by over 1%. With size 64, maximum
		// depth 5 and a box 3 wide, 3.03 is below 32, 16, 8 and 4 but not 2, giving depth 4 and
		// cells of 4.
		while (boxSize * 1.01f < cell / 2.f && depth < _MaxDepth)
		{
			cell /= 2.f;
			++depth;
		}
		_QuadRoot.insert(lo, hi, depth, node);
		return CIterator(node);
	}

	void resetSelection()
	{
		while (_Selection.Next)
		{
			CBaseNode* e = _Selection.Next;
			_Selection.Next = e->Next;
			if (e->Next)
				e->Next->Prev = &_Selection;
			e->Prev = e->Next = nullptr;
		}
	}

	void selectByPlanes(const std::vector<VXMISC::CPlane>& planes)
	{
		const VXMISC::CMatrix inverse = _ChangeBasis.inverted();
		std::vector<VXMISC::CPlane> local;
		local.reserve(planes.size());
		// Multiplying a plane by the inverse matrix gives the same signed result for a converted
		// point as the original plane for the original point.
		for (const VXMISC::CPlane& p : planes)
			local.push_back(p * inverse);
		// Must come before the walk, which skips elements that still have a Prev.
		resetSelection();
		_QuadRoot.select(local, _Selection);
	}

	void selectByRay(const VXMISC::CVector& source, const VXMISC::CVector& direction)
	{
		VXMISC::CVector x(1.f, 0.f, 0.f);
		VXMISC::CVector d = direction.normed();
		// A direction along x would give a null cross product, so y takes its place as the helper
		// axis.
		if (std::abs(std::abs(d * x) - 1.f) < 1e-6f)
			x = VXMISC::CVector(0.f, 1.f, 0.f);
		const VXMISC::CVector j = (d ^ x).normed();
		const VXMISC::CVector k = (d ^ j).normed();
		// Two pairs of opposite planes meet along the line, so a cell strictly to one side of
		// either plane is rejected. Nothing bounds the line at its source, so cells behind it are
		// selected too. Direction (1, 0, 0) from the origin gives the planes z = 0 and y = 0.
		std::vector<VXMISC::CPlane> planes(4);
		planes[0].make(j, source);
		planes[1].make(k, source);
		planes[2].make(-j, source);
		planes[3].make(-k, source);
		selectByPlanes(planes);
	}

	CIterator begin() { return CIterator(_Selection.Next); }
	CIterator end() { return CIterator(); }

	VXMISC::uint32 getMaxDepth() const { return _MaxDepth; }
	float getSize() const { return _Size; }
	const CQuadNode& root() const { return _QuadRoot; }

private:
	CQuadNode _QuadRoot;
	CBaseNode _Selection;
	VXMISC::uint32 _MaxDepth = 0;
	float _Size = 1.f;
	VXMISC::CMatrix _ChangeBasis;
};

} // namespace VX3D

#endif
