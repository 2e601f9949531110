/*
 * Keeps ring-linked faces in buckets and hands back those that a movement has reached. Each
 * rolling table is a circular array of buckets: shift() turns the movement into a number of
 * buckets, passes them to pull() and advances the table's start, so the remaining nodes need not
 * move. Table 0 goes by the length of the movement, the others by its part along a fixed
 * direction. init() has to succeed before shift() or shiftAll().
 */
#include "vyx/3d/tess_face_priority_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vyx/3d/tessellation.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

constexpr double Pi = 3.14159265358979323846;

} // namespace

void CTessFaceRingNode::takeAllFrom(CTessFaceRingNode& other)
{
	if (&other == this || other.isAlone())
		return;
	// Both ends are read before other becomes a ring of its own. Its nodes keep their order and
	// come ahead of those already here.
	CTessFaceRingNode* first = other._Next;
	CTessFaceRingNode* last = other._Prev;
	other._Prev = other._Next = &other;
	// Splice first..last right after this node.
	last->_Next = _Next;
	_Next->_Prev = last;
	_Next = first;
	first->_Prev = this;
}

uint32 CTessFaceRingNode::countOthers() const
{
	uint32 n = 0;
	for (const CTessFaceRingNode* node = _Next; node != this; node = node->_Next)
		++n;
	return n;
}

void CTessFacePriorityList::init(float distStep, uint numEntries, float distMaxMod, uint numQuadrant)
{
	vxassert(distStep > 0);
	vxassert(numEntries > 0 && isPowerOf2(sint32(numEntries)));
	vxassert(distMaxMod < 1);
	vxassert(numQuadrant == 0 || (numQuadrant >= 4 && isPowerOf2(sint32(numQuadrant))));
	// Since this runs before the arguments are checked, refused ones leave the list empty.
	clear();
	if (!(distStep > 0) || numEntries == 0 || !isPowerOf2(sint32(numEntries)) ||
	    (numQuadrant != 0 && (numQuadrant < 4 || !isPowerOf2(sint32(numQuadrant)))))
		return;

	_OODistStep = 1.f / distStep;
	_NEntries = numEntries;
	_LastEntry = numEntries - 1;
	_WrapStart = uint32(std::ceil(float(numEntries) * distMaxMod));
	if (_WrapStart > _LastEntry)
		_WrapStart = _LastEntry;
	_NumQuadrant = numQuadrant;

	_RollingTables.resize(numQuadrant + 1);
	_NumTables = numQuadrant + 1;
	for (uint k = 0; k <= numQuadrant; ++k)
	{
		CRollingTable& table = _RollingTables[k];
		table.Entries = std::vector<CTessFaceRingNode>(numEntries);
		table.EntryStart = 0;
		table.NumEntries = numEntries;
		table.EntryMask = numEntries - 1;
		table.Remainder = 0;
		if (k > 0)
		{
			const float a = float(k - 1) * 2.f * float(Pi) / float(numQuadrant);
			table.Direction = CVector(-std::sin(a), std::cos(a), 0);
		}
	}

	_QuadrantMask = numQuadrant - 1;
	static constexpr uint32 SignQuadrant[4] = {1, 3, 2, 0};
	for (uint32 p = 0; p < 4; ++p)
	{
		// Bit 0 of q stands for negative x and bit 1 for negative y. With 8 directions, q = 1 gets
		// start 0 (+Y) and end 3, one past direction 2 (-X). q = 0 gets 6 and 9, beyond the last
		// index 7, so indices there need wrapping with _QuadrantMask.
		const uint32 q = SignQuadrant[p];
		_QuadrantStart[q] = p * numQuadrant / 4;
		_QuadrantEnd[q] = (p + 1) * numQuadrant / 4 + 1;
	}
}

void CTessFacePriorityList::clear()
{
	flushQueued();
	// Nodes are unlinked before the tables go, or they would keep pointing at destroyed roots.
	for (CRollingTable& table : _RollingTables)
		for (CTessFaceRingNode& root : table.Entries)
			while (!root.isAlone())
				root.getNext()->unlinkSelf();
	_RollingTables.clear();
	_OODistStep = 1.f;
	_NEntries = _LastEntry = _WrapStart = _NumQuadrant = _QuadrantMask = _NumTables = 0;
}

void CTessFacePriorityList::shift(const CVector& deltaPos, CTessFaceRingNode& pulledFaces,
                                  std::vector<CTessFaceRingNode*>* heads)
{
	vxassert(_NEntries > 0);
	flushQueued();
	pulledFaces.unlinkSelf();
	if (_NEntries == 0)
		return;
	for (size_t i = 0; i < _RollingTables.size(); ++i)
	{
		CRollingTable& table = _RollingTables[i];
		float m = i == 0 ? deltaPos.norm() : std::max(0.f, deltaPos * table.Direction);
		m *= _OODistStep;
		// The nearest bucket is pulled on each call, even without movement.
		pull(table.bucket(0), pulledFaces, heads);

		table.Remainder += m;
		uint32 n;
		// The negated comparison sends NaN down this branch too, which pulls the whole table.
		// Otherwise the fraction is carried over: with distStep = 2 and no remainder, a movement
		// of 5 is 2.5 buckets, so n = 2 and 0.5 is kept.
		if (!(table.Remainder < float(_NEntries)))
		{
			n = _NEntries;
			table.Remainder = 0;
		}
		else
		{
			n = uint32(std::floor(table.Remainder));
			table.Remainder -= float(n);
		}
		if (n > 0)
		{
			for (uint32 b = 0; b < n; ++b)
				pull(table.bucket(b), pulledFaces, heads);
			// The n buckets just pulled become the farthest ones.
			table.EntryStart = (table.EntryStart + n) & table.EntryMask;
		}
	}
}

void CTessFacePriorityList::shiftAll(CTessFaceRingNode& pulledFaces, std::vector<CTessFaceRingNode*>* heads)
{
	vxassert(_NEntries > 0);
	flushQueued();
	pulledFaces.unlinkSelf();
	for (CRollingTable& table : _RollingTables)
	{
		table.Remainder = 0;
		for (uint32 b = 0; b < table.NumEntries; ++b)
			pull(table.bucket(b), pulledFaces, heads);
		// NumEntries is a power of two, so the mask brings the start back to where it was.
		table.EntryStart = (table.EntryStart + table.NumEntries) & table.EntryMask;
	}
}

uint32 CTessFacePriorityList::countInBucket(uint t, uint32 b) const
{
	if (t >= _RollingTables.size() || b >= _NEntries)
		return 0;
	const CRollingTable& table = _RollingTables[t];
	return table.Entries[(b + table.EntryStart) & table.EntryMask].countOthers();
}

} // namespace VX3D
