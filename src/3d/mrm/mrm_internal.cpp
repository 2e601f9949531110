/*
 * Provides the working structures for building a mesh at several levels of detail: two
 * open-addressing hash tables, a queue of edges by cost, a planner of border collapses and a store
 * of distinct wedges. Both tables probe linearly over a power of two slots and stay at most half
 * full, so a probe for a new entry meets a free slot. The queue keeps its cheapest entries in a
 * four-way heap and the others unsorted, and sorts out the two when top() or pop() needs it.
 */
#include "vyx/3d/mrm_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

#include "vyx/3d/mrm_mesh.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Working faces

void CMRMFaceBuild::invalidAllEdgeIts()
{
	for (bool& valid : EdgeItValid)
		valid = false;
}

// ---------------------------------------------------------------------------------------------
// Index table

void CMRMIndexTable::reserve(size_t n)
{
	// Doubles from 16 to the first power of two that holds n entries at half load: n = 9 gives 32.
	// The power of two lets place() wrap with a mask.
	size_t size = 16;
	while (size < n * 2)
		size *= 2;
	if (size <= _Slots.size())
		return;
	std::vector<uint64> old;
	old.swap(_Slots);
	_Slots.assign(size, 0);
	for (uint64 slot : old)
	{
		if (slot != 0)
			place(slot);
	}
}

// No search for an equal item is made: callers look first, as findInsertWedge() does, or the item
// is held twice.
void CMRMIndexTable::insert(uint32 hash, sint32 id)
{
	if ((_Count + 1) * 2 > _Slots.size())
		reserve(_Count + 1);
	// Hash in the upper half, id + 1 in the lower. The added one keeps id 0 with hash 0 from
	// looking like an empty slot, which is 0.
	place(uint64(hash) << 32 | uint32(id + 1));
	++_Count;
}

void CMRMIndexTable::place(uint64 slot)
{
	const size_t mask = _Slots.size() - 1;
	size_t i = uint32(slot >> 32) & mask;
	while (_Slots[i] != 0)
		i = (i + 1) & mask;
	_Slots[i] = slot;
}

uint64 CMRMIndexTable::mixFloat(uint64 h, float f)
{
	// Both 0.f and -0.f leave bits at 0: they compare equal, so wedges that differ only in the
	// sign of a zero must hash alike.
	uint32 bits = 0;
	if (f != 0.f)
		std::memcpy(&bits, &f, 4);
	h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
	return h ^ (h >> 29);
}

// ---------------------------------------------------------------------------------------------
// Key table

namespace
{
// Marks a free slot, so this value can't serve as a key: emplace() would take a free slot for a
// match.
constexpr uint64 EmptyKey = ~uint64(0);

size_t keySlot(uint64 key, size_t mask)
{
	const uint64 h = key * 0x9E3779B97F4A7C15ull;
	return size_t(h ^ (h >> 32)) & mask;
}
} // namespace

void CMRMKeyTable::clear()
{
	std::fill(_Keys.begin(), _Keys.end(), EmptyKey);
	_Count = 0;
}

std::pair<sint32, bool> CMRMKeyTable::emplace(uint64 key, sint32 id)
{
	if ((_Count + 1) * 2 > _Keys.size())
		grow();
	const size_t mask = _Keys.size() - 1;
	for (size_t i = keySlot(key, mask);; i = (i + 1) & mask)
	{
		if (_Keys[i] == key)
			return {_Ids[i], false};
		if (_Keys[i] == EmptyKey)
		{
			_Keys[i] = key;
			_Ids[i] = id;
			++_Count;
			return {id, true};
		}
	}
}

void CMRMKeyTable::grow()
{
	std::vector<uint64> keys(std::max<size_t>(_Keys.size() * 2, 64), EmptyKey);
	std::vector<sint32> ids(keys.size(), 0);
	const size_t mask = keys.size() - 1;
	for (size_t k = 0; k < _Keys.size(); ++k)
	{
		if (_Keys[k] == EmptyKey)
			continue;
		size_t i = keySlot(_Keys[k], mask);
		while (keys[i] != EmptyKey)
			i = (i + 1) & mask;
		keys[i] = _Keys[k];
		ids[i] = _Ids[k];
	}
	_Keys.swap(keys);
	_Ids.swap(ids);
}

// ---------------------------------------------------------------------------------------------
// Edge queue

void CMRMEdgeQueue::deferOrder()
{
	_Ordered = false;
}

// The queue must hold an entry. A key has the cost in its upper half, recoded so that integer
// order is cost order, and below it the sequence number, which finds the face and slot in _Places.
CMRMEdgeQueue::CEntry CMRMEdgeQueue::top()
{
	order();
	const uint64 k = _Heap.front();
	uint32 bits = uint32(k >> 32);
	// Undoes the recoding: a set top bit marks a cost whose sign bit was clear. 0xBF800000 gives
	// 0x3F800000, which is 1.0f, and 0x407FFFFF inverts to 0xBF800000, which is -1.0f.
	bits = (bits & 0x80000000u) ? bits & 0x7FFFFFFFu : ~bits;
	CEntry e;
	std::memcpy(&e.Cost, &bits, 4);
	e.Seq = uint32(k);
	e.Face = _Places[e.Seq].Face;
	e.Slot = _Places[e.Seq].Slot;
	return e;
}

void CMRMEdgeQueue::pop()
{
	order();
	const uint64 k = _Heap.back();
	_Heap.pop_back();
	const size_t n = _Heap.size();
	if (n == 0)
		return;
	// The hole at the top goes down the least children to a leaf, where the last entry, seldom
	// among the cheapest, goes in and up.
	uint64* heap = _Heap.data();
	size_t i = 0;
	for (size_t first = 1; first < n; first = i * 4 + 1)
	{
		const size_t least = leastChild(heap, first, n);
		heap[i] = heap[least];
		i = least;
	}
	heap[i] = k;
	siftUp(i);
}

void CMRMEdgeQueue::siftUp(size_t i)
{
	uint64* heap = _Heap.data();
	const uint64 k = heap[i];
	while (i > 0)
	{
		const size_t parent = (i - 1) / 4;
		if (heap[parent] <= k)
			break;
		heap[i] = heap[parent];
		i = parent;
	}
	heap[i] = k;
}

// The children of i are at i * 4 + 1 to i * 4 + 4; first starts such a group and must be below n.
// The heap's last group may be short and goes through the loop.
size_t CMRMEdgeQueue::leastChild(const uint64* heap, size_t first, size_t n)
{
	if (first + 4 <= n)
	{
		const size_t a = heap[first + 1] < heap[first] ? first + 1 : first;
		const size_t b = heap[first + 3] < heap[first + 2] ? first + 3 : first + 2;
		return heap[b] < heap[a] ? b : a;
	}
	size_t least = first;
	for (size_t c = first + 1; c < n; ++c)
	{
		if (heap[c] < heap[least])
			least = c;
	}
	return least;
}

void CMRMEdgeQueue::siftDown(size_t i)
{
	const size_t n = _Heap.size();
	uint64* heap = _Heap.data();
	const uint64 k = heap[i];
	for (size_t first = i * 4 + 1; first < n; first = i * 4 + 1)
	{
		const size_t least = leastChild(heap, first, n);
		if (k <= heap[least])
			break;
		heap[i] = heap[least];
		i = least;
	}
	heap[i] = k;
}

void CMRMEdgeQueue::order()
{
	// Ordered, unless entries were pushed unordered or the heap ran out of those below the split.
	if (_Ordered && (!_Heap.empty() || _Later.empty()))
		return;
	if (_Later.empty())
		_Later.swap(_Heap);
	else
	{
		_Later.insert(_Later.end(), _Heap.begin(), _Heap.end());
		_Heap.clear();
	}
	// The cheapest eighth of many entries into the heap, the others left aside: keys are unique,
	// so that one above the dearest taken splits them.
	const size_t n = _Later.size(), taken = n < 256 ? n : n / 8;
	const auto cut = _Later.end() - ptrdiff_t(taken);
	if (taken < n)
	{
		// Puts the smallest keys at the end, the dearest of them at cut, so that they come off
		// without moving the others: of 1000 entries, 125 go to the heap and 875 stay.
		std::nth_element(_Later.begin(), cut, _Later.end(), std::greater<uint64>());
		_Split = *cut + 1;
	}
	else
		_Split = ~uint64(0);
	_Heap.assign(cut, _Later.end());
	_Later.erase(cut, _Later.end());
	for (size_t i = _Heap.size() / 4 + 1; i-- > 0;)
	{
		if (i < _Heap.size())
			siftDown(i);
	}
	_Ordered = true;
}

// ---------------------------------------------------------------------------------------------
// Sewing meshes

void CMRMSewingMesh::build(const CMesh::CInterface& meshInterface, uint nWantedLods, uint divisor)
{
	_Lods.clear();
	_Lods.resize(nWantedLods);
	const std::vector<CMesh::CInterfaceVertex>& verts = meshInterface.Vertices;
	const uint n = uint(verts.size());
	if (nWantedLods < 2 || n == 0)
		return;
	divisor = std::max(divisor, 1u);

	std::vector<CSewingEdge> ring(n);
	for (uint i = 0; i < n; ++i)
	{
		ring[i].V0 = i;
		ring[i].V1 = (i + 1) % n;
	}
	const uint nMin = std::max(n / divisor, 3u);
	// Goes from the finest level down, recording under each lod the collapses that lead to lod -
	// 1; level 0 gets none. With 12 vertices, divisor 3 and 3 levels, nMin is 4 and the ring
	// shrinks to 8 at lod 2, then to 4 at lod 1.
	for (uint lod = nWantedLods - 1; lod > 0; --lod)
	{
		const float fTarget =
		    std::floor(float(nMin) + 0.5f + float(lod - 1) * float(sint(n) - sint(nMin)) / float(nWantedLods - 1));
		const uint target = uint(std::max(fTarget, 3.f));
		while (ring.size() > target)
		{
			const uint size = uint(ring.size());
			float bestCost = FLT_MAX;
			uint best = 0;
			for (uint j = 0; j < size; ++j)
			{
				const uint p = (j + size - 1) % size;
				CVector d = verts[ring[j].V1].Pos - verts[ring[j].V0].Pos;
				const float length = d.norm();
				CVector e = verts[ring[p].V1].Pos - verts[ring[p].V0].Pos;
				d.normalize();
				e.normalize();
				// Short edges that run on straight from the one before go first: the factor is 1
				// when straight, 2 at a right angle and 3 when the border turns back.
				const float cost = (2.f - d * e) * length;
				if (cost < bestCost)
				{
					bestCost = cost;
					best = j;
				}
			}
			_Lods[lod].EdgesToCollapse.push_back(ring[best]);
			const uint p = (best + size - 1) % size;
			// The previous edge takes over the end of the removed one, which drops its V0 and
			// keeps the ring closed: 0-1 and 1-2 become 0-2. This has to precede the erase, which
			// shifts the indexes after best.
			ring[p].V1 = ring[best].V1;
			ring.erase(ring.begin() + best);
		}
	}
}

// Matches the edge in either direction and returns its place in the collapse order, or -1.
// vertexToRemove is written only on a match.
sint32 CMRMSewingMesh::mustCollapseEdge(uint lod, const CMRMEdgeKey& edge, uint& vertexToRemove) const
{
	vxassertmsg(lod < _Lods.size(), ("lod<_Lods.size()"));
	if (lod >= _Lods.size())
		return -1;
	const std::vector<CSewingEdge>& edges = _Lods[lod].EdgesToCollapse;
	for (size_t i = 0; i < edges.size(); ++i)
	{
		const sint32 v0 = sint32(edges[i].V0), v1 = sint32(edges[i].V1);
		if ((v0 == edge.First && v1 == edge.Second) || (v0 == edge.Second && v1 == edge.First))
		{
			vertexToRemove = edges[i].V0;
			return sint32(i);
		}
	}
	return -1;
}

uint CMRMSewingMesh::getNumCollapseEdge(uint lod) const
{
	vxassertmsg(lod < _Lods.size(), ("lod<_Lods.size()"));
	if (lod >= _Lods.size())
		return 0;
	return uint(_Lods[lod].EdgesToCollapse.size());
}

// ---------------------------------------------------------------------------------------------
// Final mesh

uint32 CMRMMeshFinal::CWedge::NumAttributesToCompare = 0;
// With both settings at these initial values, wedges are told apart by position alone. Changing
// either while wedges are indexed would leave WedgeIndex with hashes made under the old one.
bool CMRMMeshFinal::CWedge::CompareSkinning = false;

bool CMRMMeshFinal::CWedge::operator<(const CWedge& o) const
{
	if (Vertex.x != o.Vertex.x)
		return Vertex.x < o.Vertex.x;
	if (Vertex.y != o.Vertex.y)
		return Vertex.y < o.Vertex.y;
	if (Vertex.z != o.Vertex.z)
		return Vertex.z < o.Vertex.z;
	vxassertmsg(NumAttributesToCompare <= VX3D_MRM_MAX_ATTRIB, ("NumAttributesToCompare<=VX3D_MRM_MAX_ATTRIB"));
	const uint32 n = std::min(NumAttributesToCompare, VX3D_MRM_MAX_ATTRIB);
	for (uint32 i = 0; i < n; ++i)
	{
		if (!(Attributes[i] == o.Attributes[i]))
			return Attributes[i] < o.Attributes[i];
	}
	if (CompareSkinning)
	{
		for (uint32 i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		{
			if (Skin.MatrixId[i] != o.Skin.MatrixId[i])
				return Skin.MatrixId[i] < o.Skin.MatrixId[i];
			if (Skin.Weights[i] != o.Skin.Weights[i])
				return Skin.Weights[i] < o.Skin.Weights[i];
		}
	}
	return false;
}

bool CMRMMeshFinal::CWedge::operator==(const CWedge& o) const
{
	if (!(Vertex.x == o.Vertex.x && Vertex.y == o.Vertex.y && Vertex.z == o.Vertex.z))
		return false;
	const uint32 n = std::min(NumAttributesToCompare, VX3D_MRM_MAX_ATTRIB);
	for (uint32 i = 0; i < n; ++i)
	{
		if (!(Attributes[i] == o.Attributes[i]))
			return false;
	}
	if (CompareSkinning)
	{
		for (uint32 i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		{
			if (Skin.MatrixId[i] != o.Skin.MatrixId[i] || !(Skin.Weights[i] == o.Skin.Weights[i]))
				return false;
		}
	}
	return true;
}

// Has to read the same fields as operator==, or equal wedges could get different hashes and be
// stored twice.
uint32 CMRMMeshFinal::CWedge::hash() const
{
	uint64 h = 0x243F6A8885A308D3ull;
	h = CMRMIndexTable::mixFloat(h, Vertex.x);
	h = CMRMIndexTable::mixFloat(h, Vertex.y);
	h = CMRMIndexTable::mixFloat(h, Vertex.z);
	const uint32 n = std::min(NumAttributesToCompare, VX3D_MRM_MAX_ATTRIB);
	for (uint32 i = 0; i < n; ++i)
	{
		h = CMRMIndexTable::mixFloat(h, Attributes[i].x);
		h = CMRMIndexTable::mixFloat(h, Attributes[i].y);
		h = CMRMIndexTable::mixFloat(h, Attributes[i].z);
		h = CMRMIndexTable::mixFloat(h, Attributes[i].w);
	}
	if (CompareSkinning)
	{
		for (uint32 i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		{
			h = (h ^ Skin.MatrixId[i]) * 0x9E3779B97F4A7C15ull;
			h = CMRMIndexTable::mixFloat(h, Skin.Weights[i]);
		}
	}
	return CMRMIndexTable::finish(h);
}

// Returns the index in Wedges of an equal wedge, adding w if there is none. WedgeIndex holds those
// indexes, so reordering Wedges without rebuilding it would make them point at the wrong wedges.
sint32 CMRMMeshFinal::findInsertWedge(const CWedge& w)
{
	const uint32 h = w.hash();
	const sint32 found = WedgeIndex.find(h, [&](sint32 id) { return Wedges[size_t(id)] == w; });
	if (found >= 0)
		return found;
	const sint32 id = sint32(Wedges.size());
	Wedges.push_back(w);
	WedgeIndex.insert(h, id);
	return id;
}

} // namespace VX3D
