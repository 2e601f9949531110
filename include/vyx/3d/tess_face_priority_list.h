// Rings of tessellation faces and the priority lists that hand faces over for their split and
// merge tests as the refine centre moves.
#ifndef VX3D_TESS_FACE_PRIORITY_LIST_H
#define VX3D_TESS_FACE_PRIORITY_LIST_H

#include <cmath>
#include <limits>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CTessFace;

// A node of a circular doubly linked ring; alone, it points at itself both ways. A ring's root
// holds no face.
class CTessFaceRingNode
{
public:
	CTessFaceRingNode() : _Prev(this), _Next(this) {}
	// A copy is a ring of its own.
	CTessFaceRingNode(const CTessFaceRingNode&) : _Prev(this), _Next(this) {}
	CTessFaceRingNode& operator=(const CTessFaceRingNode&) { return *this; }
	~CTessFaceRingNode() { unlinkSelf(); }

	// Leaves the current ring and goes right after root.
	void linkAfter(CTessFaceRingNode& root)
	{
		if (&root == this)
			return;
		unlinkSelf();
		_Prev = &root;
		_Next = root._Next;
		root._Next->_Prev = this;
		root._Next = this;
	}
	void unlinkSelf()
	{
		_Prev->_Next = _Next;
		_Next->_Prev = _Prev;
		_Prev = _Next = this;
	}
	// Moves every node of other's ring into this one, after this node; other is left alone.
	void takeAllFrom(CTessFaceRingNode& other);

	bool isAlone() const { return _Next == this; }
	CTessFaceRingNode* getNext() const { return _Next; }
	CTessFaceRingNode* getPrev() const { return _Prev; }
	// Number of other nodes in the ring.
	VXMISC::uint32 countOthers() const;

private:
	CTessFaceRingNode* _Prev;
	CTessFaceRingNode* _Next;
};

// Faces filed by the distance the refine centre may move before their split or merge test is due;
// each frame the tables roll by the movement and hand over the faces whose turn has come.
class CTessFacePriorityList
{
public:
	class CRollingTable
	{
	public:
		// Unit direction of a directional table, null for table 0.
		VXMISC::CVector Direction;
		// The fraction of a distance step moved but not shifted yet, in [0, 1).
		float Remainder = 0.f;
		std::vector<CTessFaceRingNode> Entries;
		VXMISC::uint32 EntryStart = 0;
		VXMISC::uint32 NumEntries = 0;
		VXMISC::uint32 EntryMask = 0;

		CTessFaceRingNode& bucket(VXMISC::uint32 logical) { return Entries[(logical + EntryStart) & EntryMask]; }
	};

	CTessFacePriorityList() = default;
	~CTessFacePriorityList() { clear(); }
	CTessFacePriorityList(const CTessFacePriorityList&) = delete;
	CTessFacePriorityList& operator=(const CTessFacePriorityList&) = delete;

	void init(float distStep, VXMISC::uint numEntries, float distMaxMod, VXMISC::uint numQuadrant);
	void clear();
	// Inline: every split test of a face beyond the tile distance asks. With quadrants, init
	// made numQuadrant + 1 tables, which every quadrant's range ends within.
	VXMISC::uint selectQuadrant(const VXMISC::CVector& direction) const
	{
		if (_NumQuadrant == 0)
			return 0;
		const VXMISC::uint32 q = (std::signbit(direction.y) ? 2u : 0u) + (std::signbit(direction.x) ? 1u : 0u);
		float best = -std::numeric_limits<float>::max();
		VXMISC::uint result = 0;
		const CRollingTable* const tables = _RollingTables.data();
		for (VXMISC::uint32 i = _QuadrantStart[q]; i < _QuadrantEnd[q]; ++i)
		{
			const float d = direction * tables[i].Direction;
			if (d > best)
			{
				best = d;
				result = i;
			}
		}
		return result;
	}
	// Files the node (a face) in its table's bucket for distance; inline, as every face tested
	// by the refine is filed again.
	void insert(VXMISC::uint quadrantId, float distance, CTessFaceRingNode* face)
	{
		vxassert(_NEntries > 0 && quadrantId < _NumTables);
		if (quadrantId >= _NumTables || !face)
			return;
		if (_QueueCount > 0)
			flushQueued();
		face->linkAfter(bucketFor(_RollingTables[quadrantId], distance));
	}
	// As insert, but the node is filed a few calls later (or at flushQueued), so that the
	// bucket root and the node first in it are fetched meanwhile; the node waits in a ring of
	// the list's own, and any other link or unlink of it in between is what stays. A node may
	// not be queued again before it is filed.
	void queueInsert(VXMISC::uint quadrantId, float distance, CTessFaceRingNode* face)
	{
		vxassert(_NEntries > 0 && quadrantId < _NumTables);
		if (quadrantId >= _NumTables || !face)
			return;
		assertNotQueued(face);
		CTessFaceRingNode* root = &bucketFor(_RollingTables[quadrantId], distance);
		__builtin_prefetch(root, 1);
		if (_QueueCount == QueueSize)
			fileOldestQueued();
		face->linkAfter(*_Queued.getPrev());
		const VXMISC::uint32 at = (_QueueHead + _QueueCount) & (QueueSize - 1);
		_Queue[at] = {face, root};
		++_QueueCount;
		// Halfway through the queue the root is in: ask for the node it links to.
		if (_QueueCount > QueueSize / 2)
			__builtin_prefetch(_Queue[(at - QueueSize / 2) & (QueueSize - 1)].Root->getNext(), 1);
	}
	// Files every queued node, in queue order.
	void flushQueued()
	{
		while (_QueueCount > 0)
			fileOldestQueued();
	}
	// The faces whose turn has come for a movement of deltaPos join pulledFaces. When heads is
	// given, the first node of every bucket pulled is appended to it: pulledFaces runs from the
	// last of them to the first, each starting the nodes of its bucket.
	void shift(const VXMISC::CVector& deltaPos, CTessFaceRingNode& pulledFaces,
	           std::vector<CTessFaceRingNode*>* heads = nullptr);
	void shiftAll(CTessFaceRingNode& pulledFaces, std::vector<CTessFaceRingNode*>* heads = nullptr);

	float getOODistStep() const { return _OODistStep; }
	VXMISC::uint32 getNumEntries() const { return _NEntries; }
	VXMISC::uint32 getWrapStart() const { return _WrapStart; }
	VXMISC::uint32 getNumQuadrant() const { return _NumQuadrant; }
	const std::vector<CRollingTable>& getRollingTables() const { return _RollingTables; }
	// Faces in logical bucket b of table t (0 when either is missing).
	VXMISC::uint32 countInBucket(VXMISC::uint t, VXMISC::uint32 b) const;

private:
	CTessFaceRingNode& bucketFor(CRollingTable& table, float distance)
	{
		const float d = distance * _OODistStep;
		VXMISC::uint32 bucket = 0;
		if (d > 0)
		{
			// The whole steps of a positive sum: its truncation, not a call to floor. Far beyond
			// the table goes to the wrap-around zone's arithmetic below.
			const float f = d + table.Remainder;
			bucket = f > 0 ? (f < 4294967040.f ? VXMISC::uint32(f) : 0xFFFFFF00u) : 0;
		}
		if (bucket > _LastEntry)
			bucket = _WrapStart + (bucket - _LastEntry) % (_NEntries - _WrapStart);
		return table.bucket(bucket);
	}
	static void pull(CTessFaceRingNode& bucket, CTessFaceRingNode& pulledFaces, std::vector<CTessFaceRingNode*>* heads)
	{
		if (bucket.isAlone())
			return;
		if (heads)
			heads->push_back(bucket.getNext());
		pulledFaces.takeAllFrom(bucket);
	}
	// Debug builds check that no node waits twice: its older place in the queue would be filed.
	void assertNotQueued(const CTessFaceRingNode* face) const;
	// A queued node is filed only if nothing moved it since: it is then the first of _Queued.
	void fileOldestQueued()
	{
		const CQueued& q = _Queue[_QueueHead];
		_QueueHead = (_QueueHead + 1) & (QueueSize - 1);
		--_QueueCount;
		if (_Queued.getNext() == q.Node)
			q.Node->linkAfter(*q.Root);
	}

	struct CQueued
	{
		CTessFaceRingNode* Node;
		CTessFaceRingNode* Root;
	};
	static constexpr VXMISC::uint32 QueueSize = 8;
	CTessFaceRingNode _Queued;
	CQueued _Queue[QueueSize] = {};
	VXMISC::uint32 _QueueHead = 0;
	VXMISC::uint32 _QueueCount = 0;

	float _OODistStep = 1.f;
	VXMISC::uint32 _NEntries = 0;
	VXMISC::uint32 _LastEntry = 0;
	VXMISC::uint32 _WrapStart = 0;
	VXMISC::uint32 _NumQuadrant = 0;
	VXMISC::uint32 _QuadrantMask = 0;
	// Size of _RollingTables, 0 before init.
	VXMISC::uint32 _NumTables = 0;
	VXMISC::uint32 _QuadrantStart[4] = {0, 0, 0, 0};
	VXMISC::uint32 _QuadrantEnd[4] = {0, 0, 0, 0};
	std::vector<CRollingTable> _RollingTables;
};

inline void CTessFacePriorityList::assertNotQueued(const CTessFaceRingNode* face) const
{
#ifndef NDEBUG
	for (VXMISC::uint32 i = 0; i < _QueueCount; ++i)
		vxassert(_Queue[(_QueueHead + i) & (QueueSize - 1)].Node != face);
#else
	(void)face;
#endif
}

} // namespace VX3D

#endif
