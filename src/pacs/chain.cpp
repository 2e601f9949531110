/*
 * Cuts a border polyline into sub-chains that run one way in (x, y) order, and offers queries and
 * edits on the pieces. CChain::make splits the points into runs, stores each run in rising order
 * in a float array and a packed array at the same index, and keeps the ids. Forward records
 * whether the stored order is also the border's order, so code that wants a chain's start or stop
 * has to consult it. unify works on the packed pieces that make has filled and gives neighbours
 * the same joint vertex.
 */
#include "vyx/pacs/chain.h"

#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

// b follows a in the (x, y) order.
bool follows(const CVector& b, const CVector& a)
{
	return a.x < b.x || (a.x == b.x && a.y < b.y);
}
bool sameXY(const CVector& a, const CVector& b)
{
	return a.x == b.x && a.y == b.y;
}

// The next strictly monotone run from first: its last vertex and direction. Repeated points are
// stepped over (callers drop them; this only keeps the cut from stalling on one).
bool nextRun(const std::vector<CVector>& v, uint32& first, uint32& last, bool& forward)
{
	const uint32 n = uint32(v.size());
	while (first + 1 < n && sameXY(v[first + 1], v[first]))
		++first;
	if (first + 1 >= n)
		return false;
	forward = follows(v[first + 1], v[first]);
	last = first + 1;
	// The order is strict, so a repeated point ends the run in either direction. For x = 0, 1, 2,
	// 1 the loop stops at index 3 and last becomes 2; the next run then goes backward from 2 to 3.
	while (last < n && (forward ? follows(v[last], v[last - 1]) : follows(v[last - 1], v[last])))
		++last;
	--last;
	return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void CFullSubChain::serial(IStream& f)
{
	f.serialVersion(0);
	f.serialCont(Vertices);
	f.serial(Forward, ParentId, IndexInParent);
}

// ---------------------------------------------------------------------------------------------

void CSubChain::pack(const CFullSubChain& full)
{
	// Length and the bounds are not set here; make fills them in right after.
	Vertices.resize(full.Vertices.size());
	Forward = full.Forward;
	ParentId = full.ParentId;
	IndexInParent = full.IndexInParent;
	for (size_t i = 0; i < Vertices.size(); ++i)
		Vertices[i].pack(full.Vertices[i]);
}

void CSubChain::computeBounds()
{
	if (Vertices.empty())
	{
		Min = Max = CFixedVector2();
		return;
	}
	Min = Max = Vertices.front();
	for (size_t i = 1; i < Vertices.size(); ++i)
	{
		Min.minof(Min, Vertices[i]);
		Max.maxof(Max, Vertices[i]);
	}
}

void CSubChain::moveBy(const CVector& offset)
{
	// The offset is packed once, so the vertices and the bounds move by the same rounded amount
	// and Length still holds.
	const CFixedVector2 o(offset);
	for (CFixedVector2& v : Vertices)
		v += o;
	Min += o;
	Max += o;
}

// Appends the stored vertices passed when going from one edge to another, edge k joining vertices
// k and k + 1. From edge 1 to edge 3 that is 2, 3, and on the way back 3, 2. A negative edge
// stands for an end of the sub-chain: with five vertices and both negative, forward gives 1, 2, 3,
// 4 and backward 3, 2, 1, 0, so the vertex at the starting end is left out.
void CSubChain::traverse(sint32 fromEdge, sint32 toEdge, bool forward, std::vector<CFixedVector2>& path) const
{
	const sint32 n = sint32(Vertices.size());
	if (forward)
	{
		const sint32 from = fromEdge < 0 ? 0 : fromEdge;
		const sint32 to = toEdge < 0 ? n - 1 : toEdge;
		for (sint32 i = from + 1; i <= to && i < n; ++i)
			path.push_back(Vertices[i]);
	}
	else
	{
		const sint32 from = fromEdge < 0 ? n - 2 : fromEdge;
		const sint32 to = toEdge < 0 ? -1 : toEdge;
		for (sint32 i = from < n ? from : n - 1; i >= to + 1 && i >= 0; --i)
			path.push_back(Vertices[i]);
	}
}

// Height is ignored, and a sub-chain with fewer than two vertices gives 1.0e10.
float CSubChain::distance(const CVector& position) const
{
	float best = 1.0e10f;
	const CVector2f pos(position.x, position.y);
	for (size_t k = 0; k + 1 < Vertices.size(); ++k)
	{
		const CVector2f a = Vertices[k].unpack(), b = Vertices[k + 1].unpack();
		const CVector2f d = b - a, p = pos - a;
		const float len = d.norm();
		float dist;
		if (len <= 0.f)
			dist = p.norm();
		else
		{
			const CVector2f u = d * (1.f / len);
			// t is how far along the segment the position projects. From (0, 0) to (10, 0), the
			// point (3, 4) has t = 3 and takes the cross product, 4; (13, 4) has t = 13, past the
			// end, and takes its distance to b, 5.
			const float t = u * p;
			if (t < 0.f)
				dist = p.norm();
			else if (t > len)
				dist = (pos - b).norm();
			else
				dist = std::fabs(u.x * p.y - u.y * p.x);
		}
		if (dist < best)
			best = dist;
	}
	return best;
}

void CSubChain::serial(IStream& f)
{
	uint32 ver = f.serialVersion(1);
	f.serialCont(Vertices);
	f.serial(Forward, ParentId, IndexInParent, Length);
	// Version 0 streams carry no bounds, so they are worked out from the vertices read just above.
	if (ver >= 1)
		f.serial(Min, Max);
	else if (f.isReading())
		computeBounds();
}

// ---------------------------------------------------------------------------------------------

uint32 CChain::countRuns(const std::vector<CVector>& vertices)
{
	uint32 runs = 0, first = 0, last = 0;
	bool forward = true;
	while (nextRun(vertices, first, last, forward))
	{
		++runs;
		first = last;
	}
	return runs;
}

void CChain::make(const std::vector<CVector>& vertices, sint32 left, sint32 right, std::vector<CSubChain>& subChains,
                  uint16 thisId, std::vector<CFullSubChain>& fullSubChains, std::vector<uint32>& freeIds)
{
	// Refused before anything changes, so a failed make leaves the arrays whole.
	const uint64 room = freeIds.size() + (subChains.size() < 65536 ? 65536 - subChains.size() : 0);
	if (countRuns(vertices) > room)
		vxpacsfatal("in VXPACS::CChain::make(): reached the maximum number of ordered chains");

	Left = left;
	Right = right;
	Length = 0.f;

	uint32 first = 0, last = 0;
	bool forward = true;
	while (nextRun(vertices, first, last, forward))
	{
		uint32 id;
		if (!freeIds.empty())
		{
			id = freeIds.back();
			freeIds.pop_back();
		}
		else
		{
			id = uint32(subChains.size());
			subChains.emplace_back();
			fullSubChains.emplace_back();
		}
		SubChains.push_back(uint16(id));

		// Taken after the arrays have grown, since emplace_back may move their elements.
		CFullSubChain& full = fullSubChains[id];
		full.Vertices.clear();
		full.Vertices.reserve(last - first + 1);
		full.Forward = forward;
		full.ParentId = thisId;
		full.IndexInParent = uint16(SubChains.size() - 1);
		// The backward loop compares i before lowering it: first 2 and last 4 give 4, 3, 2, and a
		// first of 0 ends without wrapping the index.
		if (forward)
			for (uint32 i = first; i <= last; ++i)
				full.Vertices.push_back(vertices[i]);
		else
			for (uint32 i = last + 1; i-- > first;)
				full.Vertices.push_back(vertices[i]);

		CSubChain& sub = subChains[id];
		sub.pack(full);
		sub.computeBounds();
		float len = 0.f;
		// Measured on the packed vertices, not on the float ones.
		for (size_t k = 0; k + 1 < sub.Vertices.size(); ++k)
			len += std::sqrt((sub.Vertices[k + 1] - sub.Vertices[k]).sqrnorm());
		sub.Length = len;
		Length += len;

		// The joint vertex belongs to both runs, so the pieces stay connected.
		first = last;
	}
}

void CChain::unify(std::vector<CSubChain>& subChains)
{
	if (SubChains.empty())
		return;
	const CSubChain& s0 = subChains[SubChains[0]];
	if (s0.Vertices.empty())
		return;
	// snap is where the previous piece stops in border order. The next piece's starting vertex is
	// overwritten with it, so the earlier piece wins, even when a gap has been reported.
	CFixedVector2 snap = s0.Forward ? s0.Vertices.back() : s0.Vertices.front();
	for (size_t i = 1; i < SubChains.size(); ++i)
	{
		CSubChain& s = subChains[SubChains[i]];
		if (s.Vertices.empty())
			continue;
		CFixedVector2& joint = s.Forward ? s.Vertices.front() : s.Vertices.back();
		if (joint != snap)
			vxwarning("ochain %d and %d are not stuck together", SubChains[i - 1], SubChains[i]);
		joint = snap;
		snap = s.Forward ? s.Vertices.back() : s.Vertices.front();
	}
}

// Gives a default vertex when there is no sub-chain or the first one is empty. A backward piece
// starts at the back of its stored points.
CFixedVector2 CChain::getStartVertex(const std::vector<CSubChain>& subChains) const
{
	if (SubChains.empty() || subChains[SubChains.front()].Vertices.empty())
		return CFixedVector2();
	const CSubChain& s = subChains[SubChains.front()];
	return s.Forward ? s.Vertices.front() : s.Vertices.back();
}

CFixedVector2 CChain::getStopVertex(const std::vector<CSubChain>& subChains) const
{
	if (SubChains.empty() || subChains[SubChains.back()].Vertices.empty())
		return CFixedVector2();
	const CSubChain& s = subChains[SubChains.back()];
	return s.Forward ? s.Vertices.back() : s.Vertices.front();
}

void CChain::setStartVertex(std::vector<CSubChain>& subChains, const CFixedVector2& v) const
{
	if (SubChains.empty() || subChains[SubChains.front()].Vertices.empty())
		return;
	CSubChain& s = subChains[SubChains.front()];
	(s.Forward ? s.Vertices.front() : s.Vertices.back()) = v;
}

void CChain::setStopVertex(std::vector<CSubChain>& subChains, const CFixedVector2& v) const
{
	if (SubChains.empty() || subChains[SubChains.back()].Vertices.empty())
		return;
	CSubChain& s = subChains[SubChains.back()];
	(s.Forward ? s.Vertices.back() : s.Vertices.front()) = v;
}

void CChain::serial(IStream& f)
{
	f.serialVersion(0);
	// These are ids, not the pieces themselves, so they hold only against a sub-chain array kept
	// in the same order.
	f.serialCont(SubChains);
	f.serial(Left, Right, StartTip, StopTip, Length);
	f.serial(LeftLoop, LeftLoopIndex, RightLoop, RightLoopIndex);
}

} // namespace VXPACS
