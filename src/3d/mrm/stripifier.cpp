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

struct CCacheTriangle
{
	uint32 Vertex[3] = {0, 0, 0};
	bool Done = false;
};

struct CTriangleLink
{
	CTriangleLink* Next = nullptr;
	uint32 Triangle = 0;
	uint32 Vertex = 0;
};

// The hardware FIFO: position 0 is the oldest entry. State bit 0: in the FIFO; bit 1: counted present.
class CFifoVertexCache
{
public:
	CFifoVertexCache(uint cacheSize, uint32 numVertices)
	    : _Fifo(cacheSize, EmptyEntry), _Head(0), _State(numVertices, 0)
	{
	}

	uint size() const { return uint(_Fifo.size()); }
	uint32 entry(uint j) const { return _Fifo[(_Head + j) % _Fifo.size()]; }
	bool inCache(uint32 v) const { return _State[v] == 3; }

	void touch(uint32 v)
	{
		if (_State[v] == 3 || _Fifo.empty())
			return;
		const uint32 old = _Fifo[_Head];
		if (old != EmptyEntry)
			_State[old] = 0;
		_Fifo[_Head] = v;
		_Head = (_Head + 1) % uint(_Fifo.size());
		_State[v] = 3;
	}

	void mark(uint32 v, bool present)
	{
		if (!(_State[v] & 1))
			return;
		_State[v] = present ? 3 : 1;
	}

	uint notInCache(const CCacheTriangle& t) const
	{
		return uint(!inCache(t.Vertex[0])) + uint(!inCache(t.Vertex[1])) + uint(!inCache(t.Vertex[2]));
	}

private:
	std::vector<uint32> _Fifo;
	uint _Head;
	std::vector<uint8> _State;
};

} // namespace

void CStripifier::optimizeTriangles(const CIndexBuffer& in, CIndexBuffer& out, uint cacheSize)
{
	// Copy the input out first: in and out may be the same buffer.
	const uint32 numTris = in.getNumIndexes() / 3;
	const CIndexBuffer::TFormat format = in.getFormat();
	std::vector<CCacheTriangle> tris(numTris);
	{
		CIndexBufferRead iba;
		in.lock(iba);
		if (iba.getFormat() == CIndexBuffer::Indices32)
		{
			const uint32* p = static_cast<const uint32*>(iba.getPtr());
			for (uint32 i = 0; i < numTris * 3; ++i)
				tris[i / 3].Vertex[i % 3] = p[i];
		}
		else
		{
			vxassertmsg(iba.getFormat() == CIndexBuffer::Indices16,
			            ("ibaRead.getFormat() == CIndexBuffer::Indices16"));
			const uint16* p = static_cast<const uint16*>(iba.getPtr());
			for (uint32 i = 0; i < numTris * 3; ++i)
				tris[i / 3].Vertex[i % 3] = p[i];
		}
	}
	uint32 numVertices = 0;
	for (const CCacheTriangle& t : tris)
		numVertices = std::max({numVertices, t.Vertex[0], t.Vertex[1], t.Vertex[2]});
	++numVertices;

	CFifoVertexCache cache(cacheSize, numVertices);
	std::vector<CTriangleLink> links(size_t(numTris) * 3);
	std::vector<CTriangleLink*> heads(numVertices, nullptr);
	for (uint32 i = 0; i < numTris; ++i)
	{
		for (uint k = 0; k < 3; ++k)
		{
			CTriangleLink& l = links[size_t(i) * 3 + k];
			l.Triangle = i;
			l.Vertex = tris[i].Vertex[k];
			l.Next = heads[l.Vertex];
			heads[l.Vertex] = &l;
		}
	}

	std::vector<uint32> order;
	order.reserve(size_t(numTris) * 3);
	auto add = [&](uint32 t)
	{
		for (uint k = 0; k < 3; ++k)
		{
			order.push_back(tris[t].Vertex[k]);
			cache.touch(tris[t].Vertex[k]);
		}
		tris[t].Done = true;
	};

	const uint size = cache.size();
	for (uint32 i = 0; i < numTris; ++i)
	{
		uint32 current = i;
		while (!tris[current].Done)
		{
			add(current);
			uint bestCost = 3;
			bool found = false;
			for (uint j = 0; j < size; ++j)
			{
				const uint32 v = cache.entry(j);
				if (v == EmptyEntry)
					continue;
				for (CTriangleLink* l = heads[v]; l; l = l->Next)
				{
					const uint32 t = l->Triangle;
					if (tris[t].Done)
						continue;
					const uint n = cache.notInCache(tris[t]);
					if (n == 0)
					{
						add(t);
						continue;
					}
					// The n newest entries would leave: what would their other triangles miss?
					uint cost = n;
					const uint from = n < size ? size - n : 0;
					for (uint p = from; p < size; ++p)
					{
						if (cache.entry(p) != EmptyEntry)
							cache.mark(cache.entry(p), false);
					}
					for (uint p = from; p < size; ++p)
					{
						const uint32 e = cache.entry(p);
						if (e == EmptyEntry)
							continue;
						for (CTriangleLink* l2 = heads[e]; l2; l2 = l2->Next)
						{
							if (!tris[l2->Triangle].Done && l2->Triangle != t)
								cost += cache.notInCache(tris[l2->Triangle]);
						}
					}
					for (uint p = from; p < size; ++p)
					{
						if (cache.entry(p) != EmptyEntry)
							cache.mark(cache.entry(p), true);
					}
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
