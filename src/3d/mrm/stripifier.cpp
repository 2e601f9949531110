#include "vyx/3d/stripifier.h"

#include <algorithm>
#include <cstring>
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

template <bool Slotted>
class CCacheOrder
{
public:
	// counts: per vertex, its corners.
	CCacheOrder(std::vector<uint32>&& corners, const std::vector<uint32>& counts, uint cacheSize)
	    : _Corners(std::move(corners)), _NumTris(uint32(_Corners.size() / 3)), _Fifo(cacheSize, EmptyEntry)
	{
		const size_t numVertices = counts.size();
		_InCache.assign(numVertices, 0);
		_Missing.assign(_NumTris, 3);
		if constexpr (Slotted)
			_Chains.assign(Slot * numVertices, 0);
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
		_Order.resize(_Corners.size());
	}

	std::vector<uint32> run()
	{
		const uint size = uint(_Fifo.size());
		std::vector<uint32> scan(size);
		for (uint32 i = 0; i < _NumTris; ++i)
		{
			uint32 current = i;
			while (!(_Missing[current] & Written))
			{
				add(current);
				// The FIFO does not change while it is scanned: a triangle written then is all cached.
				_Evicted[0].Valid = _Evicted[1].Valid = false;
				bool found = false;
				if (_ZeroLive == 0)
					found = bestCandidate(scan.data(), current);
				else
				{
					const uint live = liveEntries(scan.data());
					// Some triangle is all cached: the scan writes it on the way. The lists of the
					// two newest entries are read by the eviction term while they are walked: those
					// two are not compacted on the way.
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
								_Evicted[0].Valid = _Evicted[1].Valid = false;
								continue;
							}
							if (missing >= bestCost)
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
		return std::move(_Order);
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
		auto onGone = [&](const uint32* c, uint& on1, uint& on2)
		{
			on1 = uint(c[0] == g1) + uint(c[1] == g1) + uint(c[2] == g1);
			on2 = g2 == EmptyEntry ? on1 : on1 + uint(c[0] == g2) + uint(c[1] == g2) + uint(c[2] == g2);
		};
		const uint32* goneChain[2] = {nullptr, nullptr};
		uint32 goneSize[2] = {0, 0};
		uint total1 = 0, total2 = 0;
		for (uint g = 0; g < 2; ++g)
		{
			const uint32 v = g == 0 ? g1 : g2;
			if (v == EmptyEntry)
				continue;
			goneChain[g] = chainOf(v);
			goneSize[g] = sizeOf(v);
			for (uint32 r = 0; r < goneSize[g]; ++r)
			{
				const uint32 t = goneChain[g][r];
				const uint m = missing[t];
				if (m & Written)
					continue;
				uint on1, on2;
				onGone(&corners[size_t(t) * 3], on1, on2);
				if (g == 0)
					total1 += m + on1;
				total2 += m + on2;
			}
		}
		const uint plain[3] = {0, 1 + total1, 2 + total2};
		auto costOf = [&](uint32 t, uint m)
		{
			uint on1, on2;
			onGone(&corners[size_t(t) * 3], on1, on2);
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
		uint lowest = std::min(plain[1], plain[2]);
		uint64 goneKey = ~uint64(0);
		uint32 goneBest = 0;
		for (uint g = 0; g < 2; ++g)
		{
			for (uint32 r = 0; r < goneSize[g]; ++r)
			{
				const uint32 t = goneChain[g][r];
				const uint m = missing[t];
				if (m & Written)
					continue;
				const uint cost = costOf(t, m);
				if (cost > lowest)
					continue;
				const uint64 key = scanKey(t);
				if (cost < lowest || key < goneKey)
				{
					lowest = cost;
					goneKey = key;
					goneBest = t;
				}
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

	void evictionTotal(uint n)
	{
		CEviction& e = _Evicted[n - 1];
		if (e.Valid)
			return;
		const uint size = uint(_Fifo.size());
		e.Gone[0] = e.Gone[1] = EmptyEntry;
		uint g = 0;
		for (uint p = n < size ? size - n : 0; p < size; ++p)
			e.Gone[g++] = entry(p);
		e.Total = 0;
		for (uint32 v : e.Gone)
		{
			if (v == EmptyEntry)
				continue;
			const uint32* chain = chainOf(v);
			for (uint32 r = 0, end = sizeOf(v); r < end; ++r)
			{
				if (!(_Missing[chain[r]] & Written))
					e.Total += missingAfter(e, link(chain[r]));
			}
		}
		e.Valid = true;
	}

	// A triangle and its corners.
	struct CLink
	{
		uint32 Triangle;
		const uint32* Vertex;
	};
	CLink link(uint32 t) const { return CLink{t, &_Corners[size_t(t) * 3]}; }

	// What the other triangles on the n newest entries would miss once those entries left.
	struct CEviction
	{
		bool Valid = false;
		uint32 Gone[2] = {EmptyEntry, EmptyEntry};
		uint Total = 0;
	};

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

	static bool gone(const CEviction& e, uint32 v) { return v == e.Gone[0] || v == e.Gone[1]; }

	// The corners of a live triangle not cached once the leaving entries are gone.
	uint missingAfter(const CEviction& e, const CLink& l) const
	{
		return _Missing[l.Triangle] + uint(gone(e, l.Vertex[0])) + uint(gone(e, l.Vertex[1])) +
		       uint(gone(e, l.Vertex[2]));
	}

	// The eviction term of candidate l with n uncached vertices (n is 1 or 2): the sum over the
	// entries at the n newest positions, over the live triangles on them other than l's, of what
	// each would miss with those entries gone.
	uint evictionCost(const CLink& l, uint n)
	{
		evictionTotal(n);
		const CEviction& e = _Evicted[n - 1];
		// The candidate counts once per corner it has on a leaving entry.
		uint own = 0;
		for (uint k = 0; k < 3; ++k)
			own += uint(l.Vertex[k] != EmptyEntry && gone(e, l.Vertex[k]));
		return e.Total - own * missingAfter(e, l);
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
			// An entering vertex is the newest entry next scan, which reads these corners.
			if (delta < 0)
				__builtin_prefetch(&_Corners[size_t(t) * 3]);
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
			return _Chains.data() + size_t(v) * Slot + 1;
		else
			return _Chains.data() + _ChainOf[v].Start;
	}
	uint32& sizeOf(uint32 v)
	{
		if constexpr (Slotted)
			return _Chains[size_t(v) * Slot];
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
	CEviction _Evicted[2];
	std::vector<uint32> _Order;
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
			vxassertmsg(iba.getFormat() == CIndexBuffer::Indices16,
			            ("ibaRead.getFormat() == CIndexBuffer::Indices16"));
			const uint16* p = static_cast<const uint16*>(iba.getPtr());
			std::copy(p, p + corners.size(), corners.begin());
		}
	}

	// Slots when no list is longer than a slot holds and they take at most twice the packed form.
	size_t numVertices = 0;
	for (uint32 v : corners)
		numVertices = std::max(numVertices, size_t(v));
	++numVertices;
	std::vector<uint32> counts(numVertices, 0);
	uint32 most = 0;
	for (uint32 v : corners)
		most = std::max(most, ++counts[v]);
	const bool slotted = most < Slot && Slot * numVertices <= 2 * (corners.size() + 2 * numVertices);
	const std::vector<uint32> order = slotted ? CCacheOrder<true>(std::move(corners), counts, cacheSize).run()
	                                          : CCacheOrder<false>(std::move(corners), counts, cacheSize).run();

	out.setFormat(format);
	out.setNumIndexes(0);
	out.reserve(numTris * 3);
	out.setNumIndexes(numTris * 3);
	if (numTris == 0)
		return;
	CIndexBufferReadWrite iba;
	out.lock(iba);
	if (iba.getFormat() == CIndexBuffer::Indices32)
		std::memcpy(iba.getPtr(), order.data(), order.size() * sizeof(uint32));
	else
	{
		const std::vector<uint16> narrow(order.begin(), order.end());
		std::memcpy(iba.getPtr(), narrow.data(), narrow.size() * sizeof(uint16));
	}
}

} // namespace VX3D
