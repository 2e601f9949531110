#include "vyx/3d/stripifier.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

constexpr uint32 EmptyEntry = 0xFFFFFFFFu;

// The greedy order: after each triangle written, the triangles around the cached vertices are
// scanned, oldest entry first and along each vertex's triangles from the highest index down. One
// whose vertices are all cached is written at once; otherwise it is scored by its uncached
// vertices plus what the other triangles of the entries it would push out would then miss, and
// the first strictly cheapest (below 3) is written next.
//
// Each vertex's triangles are listed from the highest index down, a triangle once per corner on
// the vertex. When Slotted, every list is at most Slot - 1 long and each vertex has a slot of
// Slot words, its length first: the length and the list are one read away from the vertex, not
// two. Otherwise the lists are packed and found through a table.
constexpr size_t Slot = 8;
// How many triangles ahead of the input position the lists of their vertices are fetched.
constexpr uint32 Ahead = 2;

template <bool Slotted> class CCacheOrder
{
public:
	// counts: per vertex, its corners; most: the highest count.
	CCacheOrder(std::vector<uint32>&& corners, const std::vector<uint32>& counts, uint32 most, uint cacheSize)
	    : _Corners(std::move(corners)), _NumTris(uint32(_Corners.size() / 3)), _Fifo(cacheSize, EmptyEntry)
	{
		const size_t numVertices = counts.size();
		_InCache.assign(numVertices, 0);
		_Missing.assign(_NumTris, 3);
		if constexpr (Slotted)
		{
			// Each slot in one cache line.
			_Chains.assign(Slot * numVertices + 16, 0);
			_Slots = _Chains.data() + ((64 - (reinterpret_cast<uintptr_t>(_Chains.data()) & 63)) & 63) / 4;
		}
		else
		{
			_ChainOf.resize(numVertices);
			uint32 start = 0;
			for (size_t v = 0; v < numVertices; ++v)
			{
				_ChainOf[v].Start = start;
				start += counts[v];
			}
			_Chains.resize(_Corners.size());
		}
		for (uint32 t = _NumTris; t-- > 0;)
		{
			const uint32* c = &_Corners[size_t(t) * 3];
			for (uint k = 3; k-- > 0;)
				chainOf(c[k])[sizeOf(c[k])++] = t;
		}
		_Gone.resize(2 * size_t(most));
	}

	// Writes the order's corners to order.
	void run(uint32* order)
	{
		_Order = order;
		const uint size = uint(_Fifo.size());
		std::vector<uint32> scan(size);
		for (uint32 i = 0; i < _NumTris; ++i)
		{
			// Most triangles start a run of their own: their vertices' lists are fetched ahead.
			if (i + Ahead < _NumTris)
			{
				const uint32* c = &_Corners[size_t(i + Ahead) * 3];
				for (uint k = 0; k < 3; ++k)
					__builtin_prefetch(&sizeOf(c[k]));
			}
			uint32 current = i;
			while (!(_Missing[current] & Written))
			{
				add(current);
				_TotalsValid = false;
				bool found = false;
				if (_ZeroLive == 0)
					found = bestCandidate(scan.data(), current);
				else
				{
					const uint live = liveEntries(scan.data());
					// Some triangle is all cached: the scan writes it on the way. The FIFO does not
					// change while it is scanned, so a triangle written then only leaves the
					// eviction totals. The lists of the two newest entries are read by the eviction
					// term while they are walked: those two are not compacted on the way.
					const uint firstRead = live > 2 ? live - 2 : 0;
					uint bestCost = 3;
					for (uint j = 0; j < live; ++j)
					{
						const uint32 v = scan[j];
						uint32* chain = chainOf(v);
						const uint32 n = sizeOf(v);
						const bool compact = j < firstRead;
						uint32 kept = 0;
						for (uint32 r = 0; r < n; ++r)
						{
							const CLink l = link(chain[r]);
							const uint missing = _Missing[l.Triangle];
							if (missing & Written)
								continue;
							if (compact)
								chain[kept++] = l.Triangle;
							if (missing == 0)
							{
								add(l.Triangle);
								// None of its corners missing, each of its on1 (on2) list entries added on1 (on2).
								if (_TotalsValid)
								{
									uint on1, on2;
									onNewest(l.Vertex, on1, on2);
									_Total[0] -= on1 * on1;
									_Total[1] -= on2 * on2;
								}
								continue;
							}
							if (missing >= bestCost)
								continue;
							// The candidate's own part of the total is at most 3 per cached corner:
							// a candidate that would not be cheaper even without it is passed over.
							if (!_TotalsValid)
								evictionTotals();
							if (missing + _Total[missing - 1] >= bestCost + 3 * (3 - missing))
								continue;
							const uint cost = missing + evictionCost(l, missing);
							if (cost < bestCost)
							{
								current = l.Triangle;
								bestCost = cost;
								found = true;
							}
						}
						if (compact)
							sizeOf(v) = kept;
					}
				}
				if (!found)
					break;
			}
		}
	}

private:
	static constexpr uint8 Written = 0x80;

	// The scan's choice when no live triangle is all cached (so the scan writes none and the
	// eviction terms hold throughout): the first triangle in scan order with the lowest cost
	// below 3. A triangle with no corner on a leaving entry costs its missing count plus that
	// count's eviction total; only those on the one or two newest entries cost less.
	bool bestCandidate(uint32* scan, uint32& current)
	{
		// The one or two newest entries, and the triangles on them with their corners there. The
		// newest entry is empty only while the FIFO is.
		const uint size = uint(_Fifo.size());
		if (size == 0 || entry(size - 1) == EmptyEntry)
			return false;
		const uint32 g1 = entry(size - 1), g2 = size >= 2 ? entry(size - 2) : EmptyEntry;
		_G1 = g1;
		_G2 = g2;
		// The entries in scan order, listed when first needed.
		uint live = 0;
		auto entries = [&]
		{
			if (live == 0)
				live = liveEntries(scan);
			return live;
		};
		const uint8* missing = _Missing.data();
		const uint32* corners = _Corners.data();
		// Each live triangle on a leaving entry adds at least 2 to the eviction totals. Two of them
		// on the newest entry make every plain cost 5 or more, and every cost of a triangle on the
		// leaving entries 3 or more (the other one still counts): none is below 3, and no corner
		// needs reading.
		{
			const uint32* chain = chainOf(g1);
			uint32 first = EmptyEntry;
			for (uint32 r = 0, n = sizeOf(g1); r < n; ++r)
			{
				const uint32 t = chain[r];
				if (missing[t] & Written)
					continue;
				if (first == EmptyEntry)
					first = t;
				else if (t != first)
					return false;
			}
		}
		// The live triangles on the leaving entries in list order, with how many corners each has
		// on the newest entry and on the two newest.
		uint gone = 0, total1 = 0, total2 = 0;
		for (uint g = 0; g < 2; ++g)
		{
			const uint32 v = g == 0 ? g1 : g2;
			if (v == EmptyEntry)
				continue;
			const uint32* chain = chainOf(v);
			for (uint32 r = 0, n = sizeOf(v); r < n; ++r)
			{
				const uint32 t = chain[r];
				const uint m = missing[t];
				if (m & Written)
					continue;
				uint on1, on2;
				onNewest(&corners[size_t(t) * 3], on1, on2);
				if (g == 0)
					total1 += m + on1;
				total2 += m + on2;
				_Gone[gone++] = CGone{t, uint8(m), uint8(on1), uint8(on2)};
			}
		}
		const uint plain[3] = {0, 1 + total1, 2 + total2};
		auto costOf = [&](uint32 t, uint m)
		{
			uint on1, on2;
			onNewest(&corners[size_t(t) * 3], on1, on2);
			const uint on = m == 1 ? on1 : on2;
			return plain[m] - on * (m + on);
		};
		// Scan order: the oldest entry a corner is on, then the higher triangle first.
		auto scanKey = [&](uint32 t)
		{
			const uint32* c = &corners[size_t(t) * 3];
			const uint n = entries();
			uint first = n;
			for (uint j = 0; j < n && first == n; ++j)
			{
				if (c[0] == scan[j] || c[1] == scan[j] || c[2] == scan[j])
					first = j;
			}
			return (uint64(first) << 32) | uint32(~t);
		};

		// Only the triangles on the leaving entries cost less than plain; lowest bounds every cost.
		// No cost of 3 or more is chosen: those are passed over.
		uint lowest = std::min(std::min(plain[1], plain[2]), 3u);
		uint64 goneKey = ~uint64(0);
		uint32 goneBest = 0;
		for (uint r = 0; r < gone; ++r)
		{
			const CGone& c = _Gone[r];
			const uint on = c.Missing == 1 ? c.On1 : c.On2;
			const uint cost = plain[c.Missing] - on * (c.Missing + on);
			if (cost > lowest || cost >= 3)
				continue;
			const uint64 key = scanKey(c.Triangle);
			if (cost < lowest || key < goneKey)
			{
				lowest = cost;
				goneKey = key;
				goneBest = c.Triangle;
			}
		}
		if (lowest >= 3)
			return false;
		if (lowest < plain[1] && lowest < plain[2])
		{
			current = goneBest;
			return true;
		}
		// Otherwise the scan itself, cut short once a triangle reaches the lowest possible cost.
		uint bestCost = 3;
		bool found = false;
		for (uint j = 0, n = entries(); j < n; ++j)
		{
			const uint32* chain = chainOf(scan[j]);
			for (uint32 r = 0, n = sizeOf(scan[j]); r < n; ++r)
			{
				const uint m = missing[chain[r]];
				if (m & Written || m >= bestCost)
					continue;
				const uint cost = costOf(chain[r], m);
				if (cost < bestCost)
				{
					current = chain[r];
					bestCost = cost;
					found = true;
					if (cost == lowest)
						return true;
				}
			}
		}
		return found;
	}

	// What the live triangles on the newest entry, and on the two newest, would miss once those
	// entries left, summed over the entries of their lists.
	void evictionTotals()
	{
		const uint size = uint(_Fifo.size());
		_G1 = size >= 1 ? entry(size - 1) : EmptyEntry;
		_G2 = size >= 2 ? entry(size - 2) : EmptyEntry;
		_Total[0] = _Total[1] = 0;
		for (uint g = 0; g < 2; ++g)
		{
			const uint32 v = g == 0 ? _G1 : _G2;
			if (v == EmptyEntry)
				continue;
			const uint32* chain = chainOf(v);
			for (uint32 r = 0, n = sizeOf(v); r < n; ++r)
			{
				const uint m = _Missing[chain[r]];
				if (m & Written)
					continue;
				uint on1, on2;
				onNewest(&_Corners[size_t(chain[r]) * 3], on1, on2);
				if (g == 0)
					_Total[0] += m + on1;
				_Total[1] += m + on2;
			}
		}
		_TotalsValid = true;
	}

	// How many of the corners c are on the newest entry, and on the two newest.
	void onNewest(const uint32* c, uint& on1, uint& on2) const
	{
		on1 = uint(c[0] == _G1) + uint(c[1] == _G1) + uint(c[2] == _G1);
		on2 = _G2 == EmptyEntry ? on1 : on1 + uint(c[0] == _G2) + uint(c[1] == _G2) + uint(c[2] == _G2);
	}

	// A live triangle on a leaving entry: its missing count and its corners on the newest entry
	// and on the two newest.
	struct CGone
	{
		uint32 Triangle;
		uint8 Missing, On1, On2;
	};
	// Room for the triangles of the two longest lists.
	std::vector<CGone> _Gone;

	// A triangle and its corners.
	struct CLink
	{
		uint32 Triangle;
		const uint32* Vertex;
	};
	CLink link(uint32 t) const { return CLink{t, &_Corners[size_t(t) * 3]}; }

	// The vertices in the FIFO, oldest first; their count.
	uint liveEntries(uint32* scan) const
	{
		uint live = 0;
		for (uint j = 0; j < _Fifo.size(); ++j)
		{
			const uint32 v = entry(j);
			if (v != EmptyEntry)
				scan[live++] = v;
		}
		return live;
	}

	uint32 entry(uint j) const
	{
		uint at = _Head + j;
		if (at >= _Fifo.size())
			at -= uint(_Fifo.size());
		return _Fifo[at];
	}

	// The eviction term of candidate l with n uncached vertices (n is 1 or 2): the sum over the
	// entries at the n newest positions, over the live triangles on them other than l's, of what
	// each would miss with those entries gone.
	uint evictionCost(const CLink& l, uint n)
	{
		if (!_TotalsValid)
			evictionTotals();
		// The candidate counts once per corner it has on a leaving entry.
		uint on1, on2;
		onNewest(l.Vertex, on1, on2);
		const uint on = n == 1 ? on1 : on2;
		return _Total[n - 1] - on * (_Missing[l.Triangle] + on);
	}

	// Adds delta to the missing count of every live triangle on v, once per corner, and drops
	// the written triangles from v's list.
	void countMissing(uint32 v, int delta)
	{
		// Locals throughout: the byte stores could alias any member.
		uint32& size = sizeOf(v);
		uint32* chain = chainOf(v);
		uint8* missing = _Missing.data();
		uint32 zero = _ZeroLive, kept = 0;
		for (uint32 r = 0, n = size; r < n; ++r)
		{
			const uint32 t = chain[r];
			const uint m = missing[t];
			if (m & Written)
				continue;
			const uint now = m + uint(delta);
			zero += uint32(now == 0) - uint32(m == 0);
			missing[t] = uint8(now);
			chain[kept++] = t;
		}
		size = kept;
		_ZeroLive = zero;
	}

	void touch(uint32 v)
	{
		if (_InCache[v] || _Fifo.empty())
			return;
		const uint32 old = _Fifo[_Head];
		if (old != EmptyEntry)
		{
			_InCache[old] = 0;
			countMissing(old, 1);
		}
		_Fifo[_Head] = v;
		if (++_Head == _Fifo.size())
			_Head = 0;
		_InCache[v] = 1;
		countMissing(v, -1);
	}

	void add(uint32 t)
	{
		const uint32* c = &_Corners[size_t(t) * 3];
		for (uint k = 0; k < 3; ++k)
		{
			_Order[_OrderSize++] = c[k];
			touch(c[k]);
		}
		_ZeroLive -= uint32(_Missing[t] == 0);
		_Missing[t] |= Written;
	}

	std::vector<uint32> _Corners;
	uint32 _NumTris;
	std::vector<uint32> _Fifo;
	uint _Head = 0;
	std::vector<uint8> _InCache;
	// Per triangle, its corners not in the cache, or Written set once it is in the order.
	std::vector<uint8> _Missing;
	// The live triangles whose corners are all cached.
	uint32 _ZeroLive = 0;
	// Per vertex, its live triangles from the highest index down, a triangle once per corner
	// there; and their count.
	uint32* chainOf(uint32 v)
	{
		if constexpr (Slotted)
			return _Slots + size_t(v) * Slot + 1;
		else
			return _Chains.data() + _ChainOf[v].Start;
	}
	uint32& sizeOf(uint32 v)
	{
		if constexpr (Slotted)
			return _Slots[size_t(v) * Slot];
		else
			return _ChainOf[v].Size;
	}
	// Packed lists: where each starts in _Chains and its live length.
	struct CChain
	{
		uint32 Start = 0;
		uint32 Size = 0;
	};
	std::vector<CChain> _ChainOf;
	std::vector<uint32> _Chains;
	uint32* _Slots = nullptr;
	// The eviction totals of the newest entry and of the two newest, valid until the FIFO changes;
	// those entries.
	bool _TotalsValid = false;
	uint _Total[2] = {0, 0};
	uint32 _G1 = EmptyEntry, _G2 = EmptyEntry;
	uint32* _Order = nullptr;
	size_t _OrderSize = 0;
};

} // namespace

void CStripifier::optimizeTriangles(const CIndexBuffer& in, CIndexBuffer& out, uint cacheSize)
{
	// Copy the input out first: in and out may be the same buffer.
	const uint32 numTris = in.getNumIndexes() / 3;
	const CIndexBuffer::TFormat format = in.getFormat();
	std::vector<uint32> corners(size_t(numTris) * 3);
	{
		CIndexBufferRead iba;
		in.lock(iba);
		if (iba.getFormat() == CIndexBuffer::Indices32)
		{
			const uint32* p = static_cast<const uint32*>(iba.getPtr());
			std::copy(p, p + corners.size(), corners.begin());
		}
		else
		{
			vxassertmsg(iba.getFormat() == CIndexBuffer::Indices16, ("ibaRead.getFormat() == CIndexBuffer::Indices16"));
			const uint16* p = static_cast<const uint16*>(iba.getPtr());
			std::copy(p, p + corners.size(), corners.begin());
		}
	}

	// Slots when no list is longer than a slot holds and they take at most twice the packed form.
	uint32 highest = 0;
	for (uint32 v : corners)
		highest = std::max(highest, v);
	const size_t numVertices = size_t(highest) + 1;
	std::vector<uint32> counts(numVertices, 0);
	for (uint32 v : corners)
		++counts[v];
	const uint32 most = *std::max_element(counts.begin(), counts.end());
	const bool slotted = most < Slot && Slot * numVertices <= 2 * (corners.size() + 2 * numVertices);
	auto order = [&](uint32* to)
	{
		if (slotted)
			CCacheOrder<true>(std::move(corners), counts, most, cacheSize).run(to);
		else
			CCacheOrder<false>(std::move(corners), counts, most, cacheSize).run(to);
	};

	out.setFormat(format);
	out.setNumIndexes(0);
	out.reserve(numTris * 3);
	out.setNumIndexes(numTris * 3);
	if (numTris == 0)
		return;
	CIndexBufferReadWrite iba;
	out.lock(iba);
	if (iba.getFormat() == CIndexBuffer::Indices32)
		order(static_cast<uint32*>(iba.getPtr()));
	else
	{
		std::vector<uint32> wide(size_t(numTris) * 3);
		order(wide.data());
		uint16* to = static_cast<uint16*>(iba.getPtr());
		for (size_t i = 0; i < wide.size(); ++i)
			to[i] = uint16(wide[i]);
	}
}

} // namespace VX3D
