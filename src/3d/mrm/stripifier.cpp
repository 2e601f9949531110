#include "vyx/3d/stripifier.h"

#include <algorithm>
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
class CCacheOrder
{
public:
	CCacheOrder(std::vector<uint32>&& corners, uint cacheSize)
	    : _Corners(std::move(corners)), _NumTris(uint32(_Corners.size() / 3)), _Fifo(cacheSize, EmptyEntry)
	{
		size_t numVertices = 0;
		for (uint32 v : _Corners)
			numVertices = std::max(numVertices, size_t(v));
		++numVertices;
		_InCache.assign(numVertices, 0);
		_Done.assign(_NumTris, 0);

		// Each vertex's triangles, highest index first, a triangle once per corner on the vertex.
		_ChainStart.assign(numVertices + 1, 0);
		for (uint32 v : _Corners)
			++_ChainStart[size_t(v) + 1];
		for (size_t v = 0; v < numVertices; ++v)
			_ChainStart[v + 1] += _ChainStart[v];
		_ChainSize.assign(numVertices, 0);
		_Chains.resize(_Corners.size());
		for (uint32 t = _NumTris; t-- > 0;)
		{
			for (uint k = 3; k-- > 0;)
			{
				const uint32 v = _Corners[size_t(t) * 3 + k];
				_Chains[_ChainStart[v] + _ChainSize[v]++] = t;
			}
		}
		_Order.reserve(_Corners.size());
	}

	std::vector<uint32> run()
	{
		const uint size = uint(_Fifo.size());
		std::vector<uint32> scan(size);
		for (uint32 i = 0; i < _NumTris; ++i)
		{
			uint32 current = i;
			while (!_Done[current])
			{
				add(current);
				// The FIFO does not change while it is scanned: a triangle written then is all cached.
				uint live = 0;
				for (uint j = 0; j < size; ++j)
				{
					const uint32 v = entry(j);
					if (v != EmptyEntry)
						scan[live++] = v;
				}
				_Evicted[0].Valid = _Evicted[1].Valid = false;
				uint bestCost = 3;
				bool found = false;
				for (uint j = 0; j < live; ++j)
				{
					const uint32 v = scan[j];
					const uint32* chain = dropDone(v);
					const uint32 n = _ChainSize[v];
					for (uint32 r = 0; r < n; ++r)
					{
						const uint32 t = chain[r];
						if (_Done[t])
							continue;
						const uint missing = notInCache(t);
						if (missing == 0)
						{
							add(t);
							_Evicted[0].Valid = _Evicted[1].Valid = false;
							continue;
						}
						if (missing >= bestCost)
							continue;
						const uint cost = missing + evictionCost(t, missing);
						if (cost < bestCost)
						{
							current = t;
							bestCost = cost;
							found = true;
						}
					}
				}
				if (!found)
					break;
			}
		}
		return std::move(_Order);
	}

private:
	// What the other triangles on the n newest entries would miss once those entries left.
	struct CEviction
	{
		bool Valid = false;
		uint32 Gone[2] = {EmptyEntry, EmptyEntry};
		uint Total = 0;
	};

	uint32 entry(uint j) const
	{
		uint at = _Head + j;
		if (at >= _Fifo.size())
			at -= uint(_Fifo.size());
		return _Fifo[at];
	}

	// The vertex's triangle list without the triangles already written.
	const uint32* dropDone(uint32 v)
	{
		uint32* chain = &_Chains[_ChainStart[v]];
		uint32 kept = 0;
		for (uint32 r = 0, n = _ChainSize[v]; r < n; ++r)
		{
			if (!_Done[chain[r]])
				chain[kept++] = chain[r];
		}
		_ChainSize[v] = kept;
		return chain;
	}

	bool cached(uint32 v) const { return _InCache[v] != 0; }

	uint notInCache(uint32 t) const
	{
		const uint32* c = &_Corners[size_t(t) * 3];
		return uint(!cached(c[0])) + uint(!cached(c[1])) + uint(!cached(c[2]));
	}

	static bool gone(const CEviction& e, uint32 v) { return v == e.Gone[0] || v == e.Gone[1]; }

	uint missingAfter(const CEviction& e, uint32 t) const
	{
		const uint32* c = &_Corners[size_t(t) * 3];
		uint n = 0;
		for (uint k = 0; k < 3; ++k)
			n += uint(!cached(c[k]) || gone(e, c[k]));
		return n;
	}

	// The eviction term of candidate t with n uncached vertices (n is 1 or 2): the sum over the
	// entries at the n newest positions, over the live triangles on them other than t, of what
	// each would miss with those entries gone.
	uint evictionCost(uint32 t, uint n)
	{
		CEviction& e = _Evicted[n - 1];
		if (!e.Valid)
		{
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
				const uint32* chain = &_Chains[_ChainStart[v]];
				for (uint32 r = 0, end = _ChainSize[v]; r < end; ++r)
				{
					if (!_Done[chain[r]])
						e.Total += missingAfter(e, chain[r]);
				}
			}
			e.Valid = true;
		}
		// t itself counts once per corner it has on a leaving entry.
		const uint32* c = &_Corners[size_t(t) * 3];
		uint own = 0;
		for (uint k = 0; k < 3; ++k)
			own += uint(c[k] != EmptyEntry && gone(e, c[k]));
		return e.Total - own * missingAfter(e, t);
	}

	void touch(uint32 v)
	{
		if (_InCache[v] || _Fifo.empty())
			return;
		const uint32 old = _Fifo[_Head];
		if (old != EmptyEntry)
			_InCache[old] = 0;
		_Fifo[_Head] = v;
		if (++_Head == _Fifo.size())
			_Head = 0;
		_InCache[v] = 1;
	}

	void add(uint32 t)
	{
		const uint32* c = &_Corners[size_t(t) * 3];
		for (uint k = 0; k < 3; ++k)
		{
			_Order.push_back(c[k]);
			touch(c[k]);
		}
		_Done[t] = 1;
	}

	std::vector<uint32> _Corners;
	uint32 _NumTris;
	std::vector<uint32> _Fifo;
	uint _Head = 0;
	std::vector<uint8> _InCache;
	std::vector<uint8> _Done;
	std::vector<uint32> _ChainStart, _ChainSize, _Chains;
	CEviction _Evicted[2];
	std::vector<uint32> _Order;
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

	const std::vector<uint32> order = CCacheOrder(std::move(corners), cacheSize).run();

	out.setFormat(format);
	out.setNumIndexes(0);
	out.reserve(numTris * 3);
	out.setNumIndexes(numTris * 3);
	if (numTris == 0)
		return;
	CIndexBufferReadWrite iba;
	out.lock(iba);
	for (uint32 t = 0; t < numTris; ++t)
		iba.setTri(t * 3, order[t * 3], order[t * 3 + 1], order[t * 3 + 2]);
}

} // namespace VX3D
