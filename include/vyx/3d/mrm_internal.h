// Working records of the MRM builder: the level meshes passed from one reduction step to the
// next, the tables one step edits, and the sewing meshes that fix how shared borders reduce.
#ifndef VX_3D_MRM_INTERNAL_H
#define VX_3D_MRM_INTERNAL_H

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "vyx/3d/mesh.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

constexpr uint32 VX3D_MRM_MAX_ATTRIB = 12;

// One attribute value (normal, colour 0-255, or texture coordinates) as four floats.
struct CMRMValue
{
	float x = 0.f, y = 0.f, z = 0.f, w = 0.f;

	CMRMValue() = default;
	CMRMValue(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}

	CMRMValue operator*(float f) const { return CMRMValue(x * f, y * f, z * f, w * f); }
	CMRMValue operator+(const CMRMValue& o) const { return CMRMValue(x + o.x, y + o.y, z + o.z, w + o.w); }
	bool operator==(const CMRMValue& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
	bool operator<(const CMRMValue& o) const
	{
		if (x != o.x)
			return x < o.x;
		if (y != o.y)
			return y < o.y;
		if (z != o.z)
			return z < o.z;
		return w < o.w;
	}
};

// Ids of records kept elsewhere, found again by hash: open addressing over the 32-bit hash and
// the id, the records themselves compared by the caller.
class CMRMIndexTable
{
public:
	void clear()
	{
		_Slots.clear();
		_Count = 0;
	}
	void reserve(size_t n);
	// The id of a record of this hash that equal(id) accepts, else -1.
	template <class TEqual> sint32 find(uint32 hash, TEqual&& equal) const
	{
		if (_Slots.empty())
			return -1;
		const size_t mask = _Slots.size() - 1;
		for (size_t i = hash & mask;; i = (i + 1) & mask)
		{
			const VXMISC::uint64 slot = _Slots[i];
			if (slot == 0)
				return -1;
			if (uint32(slot >> 32) == hash && equal(sint32(uint32(slot) - 1)))
				return sint32(uint32(slot) - 1);
		}
	}
	// Files id under the hash; the id must not be filed yet.
	void insert(uint32 hash, sint32 id);

	// A hash of float values where zeroes of either sign agree, as they compare equal.
	static VXMISC::uint64 mixFloat(VXMISC::uint64 h, float f);
	static uint32 finish(VXMISC::uint64 h) { return uint32(h ^ (h >> 32)); }

private:
	void place(VXMISC::uint64 slot);

	// hash << 32 | id + 1; 0 is an empty slot.
	std::vector<VXMISC::uint64> _Slots;
	size_t _Count = 0;
};

// Ids by a 64-bit key of all ones never used: open addressing; clear keeps the room.
class CMRMKeyTable
{
public:
	void clear();
	// The id filed under key, or id filed under it now; and whether it was filed now.
	std::pair<sint32, bool> emplace(VXMISC::uint64 key, sint32 id);

private:
	void grow();

	std::vector<VXMISC::uint64> _Keys;
	std::vector<sint32> _Ids;
	size_t _Count = 0;
};

struct CMRMSewingLink
{
	sint32 InterfaceId = -1;
	sint32 InterfaceVertex = 0;
};

// A corner's wedges are kept beside the faces, in the mesh's CornerAttributes.
struct CMRMLevelCorner
{
	sint32 Vertex = 0;
};

struct CMRMLevelFace
{
	CMRMLevelCorner Corner[3];
	sint32 MaterialId = 0;

	// The corner of vertex v, -1 when v is none of them.
	sint32 cornerOf(sint32 v) const
	{
		return Corner[0].Vertex == v ? 0 : Corner[1].Vertex == v ? 1 : Corner[2].Vertex == v ? 2 : -1;
	}
};

struct CMRMLevelBlendShape
{
	std::vector<VXMISC::CVector> Vertices;
	std::vector<CMRMValue> WedgeValues[VX3D_MRM_MAX_ATTRIB];
	sint32 NumAttributes = 0;
};

struct CMRMLevelMesh
{
	std::vector<VXMISC::CVector> Vertices;
	std::vector<CMesh::CSkinWeight> SkinWeights;
	std::vector<CMRMSewingLink> SewingLinks;
	std::vector<CMRMValue> WedgeValues[VX3D_MRM_MAX_ATTRIB];
	sint32 NumAttributes = 0;
	std::vector<CMRMLevelFace> Faces;
	// Per corner of Faces (face * 3 + corner), the wedge of each of the NumAttributes attributes.
	std::vector<sint32> CornerAttributes;
	std::vector<CMRMLevelBlendShape> BlendShapes;

	const sint32* cornerAttributes(size_t face, sint32 corner) const
	{
		return CornerAttributes.data() + (face * 3 + size_t(corner)) * size_t(NumAttributes);
	}
	sint32* cornerAttributes(size_t face, sint32 corner)
	{
		return CornerAttributes.data() + (face * 3 + size_t(corner)) * size_t(NumAttributes);
	}
};

// A level and, per vertex and per wedge, what it becomes in the next coarser level.
struct CMRMLodMesh : public CMRMLevelMesh
{
	std::vector<sint32> VertexTargets;
	std::vector<sint32> WedgeTargets[VX3D_MRM_MAX_ATTRIB];
};

// The faces of a working vertex: the first few in place, so that reading them reads no other
// memory; past those, all in a list of their own.
class CMRMFaceRefs
{
public:
	static constexpr uint32 InPlace = 8;

	const sint32* begin() const { return _Far ? _List.data() : _Near; }
	const sint32* end() const { return begin() + size(); }
	size_t size() const { return _Far ? _List.size() : _Size; }
	bool empty() const { return size() == 0; }
	sint32 operator[](size_t i) const { return begin()[i]; }
	void clear()
	{
		_List.clear();
		_Size = 0;
		_Far = false;
	}
	void push_back(sint32 face)
	{
		if (_Far)
			_List.push_back(face);
		else if (_Size < InPlace)
			_Near[_Size++] = face;
		else
		{
			_List.assign(_Near, _Near + _Size);
			_List.push_back(face);
			_Far = true;
		}
	}
	void append(const CMRMFaceRefs& other)
	{
		for (sint32 face : other)
			push_back(face);
	}
	// Drops the faces pred accepts, keeping the others' order; whether any was dropped.
	template <class TPred> bool removeIf(TPred&& pred)
	{
		if (_Far)
		{
			const size_t before = _List.size();
			_List.erase(std::remove_if(_List.begin(), _List.end(), pred), _List.end());
			return _List.size() != before;
		}
		const uint32 before = _Size;
		_Size = uint32(std::remove_if(_Near, _Near + _Size, pred) - _Near);
		return _Size != before;
	}

private:
	uint32 _Size = 0;
	bool _Far = false;
	sint32 _Near[InPlace] = {};
	std::vector<sint32> _List;
};

// What the collapses read of a vertex; its skin and blend shape positions are kept beside.
struct CMRMVertexBuild
{
	VXMISC::CVector Current;
	sint32 MergedInto = -1;
	CMRMFaceRefs FaceRefs;
	sint32 SavedIndex = -1;
	CMRMSewingLink SewingLink;
};

struct CMRMWedgeBuild
{
	CMRMValue Current;
	// -1 in use, -2 used by no live face, else the wedge it was merged into.
	sint32 MergedInto = -1;
	sint32 SavedIndex = -1;
	// The place, in the collapse's list of removed faces, of the face its new value comes from.
	sint32 InterpolatedFace = 0;
	sint32 LiveFaceCount = 0;
	bool OnRemovedFace = false;
};

// An edge between two vertices; equal whatever the orientation.
struct CMRMEdgeKey
{
	sint32 First = -1;
	sint32 Second = -1;

	CMRMEdgeKey() = default;
	CMRMEdgeKey(sint32 a, sint32 b) : First(a), Second(b) {}
	bool operator==(const CMRMEdgeKey& o) const
	{
		return (First == o.First && Second == o.Second) || (First == o.Second && Second == o.First);
	}
};

// The edges waiting to collapse: cheapest first, equal costs in the order queued, a cost that is
// not a number after all others. An entry names a face's edge slot and the sequence number it was
// queued under; the face drops the entry by no longer holding that number (or by marking the slot
// invalid), and the builder skips such entries when they come to the top; an entry it unqueues it
// drops too, so that it skips it without reading the face. A face whose corners change is queued
// again, so a live entry's edge is its slot's edge.
class CMRMEdgeQueue
{
public:
	struct CEntry
	{
		float Cost;
		uint32 Seq;
		sint32 Face;
		uint32 Slot;
	};

	void clear()
	{
		_Heap.clear();
		_Later.clear();
		_Places.clear();
		_NextSeq = 0;
		_Ordered = true;
		_Split = ~VXMISC::uint64(0);
	}
	bool empty() const { return _Heap.empty() && _Later.empty(); }
	size_t size() const { return _Heap.size() + _Later.size(); }
	void reserve(size_t n)
	{
		_Heap.reserve(n);
		_Places.reserve(n);
	}
	// Queues an entry; returns its sequence number.
	uint32 push(float cost, sint32 face, uint32 slot)
	{
		const uint32 seq = _NextSeq++;
		const VXMISC::uint64 k = key(cost, seq);
		_Places.push_back(CPlace{face, slot});
		if (!_Ordered)
			_Heap.push_back(k);
		else if (k >= _Split)
			_Later.push_back(k);
		else
		{
			_Heap.push_back(k);
			siftUp(_Heap.size() - 1);
		}
		return seq;
	}
	// The pushes that follow are ordered in one go when the queue is next read.
	void deferOrder();
	// An entry no longer wanted: it comes to the top with face -1.
	void drop(uint32 seq) { _Places[seq].Face = -1; }
	// The cheapest entry; the queue must not be empty.
	CEntry top();
	void pop();

private:
	// An entry's order as one number: its cost's bits made to sort as the cost, then its sequence
	// number. The heap has four children a node, a node's children side by side.
	static VXMISC::uint64 key(float cost, uint32 seq)
	{
		// Zeroes of either sign are one cost; every NaN goes last.
		cost += 0.f;
		uint32 bits = 0x7FC00000u;
		if (cost == cost)
			std::memcpy(&bits, &cost, 4);
		bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
		return VXMISC::uint64(bits) << 32 | seq;
	}
	void siftUp(size_t i);
	void siftDown(size_t i);
	// The least of the children from first on, of the n entries.
	static size_t leastChild(const VXMISC::uint64* heap, size_t first, size_t n);
	// Orders the entries pushed since deferOrder, or those set aside once the heap is empty.
	void order();

	struct CPlace
	{
		sint32 Face;
		uint32 Slot;
	};
	std::vector<VXMISC::uint64> _Heap;
	// The entries of keys from _Split on, set aside unordered while the heap holds every key below
	// it: few of a level's entries ever come to the top, and a small heap is quicker to pop.
	std::vector<VXMISC::uint64> _Later;
	VXMISC::uint64 _Split = ~VXMISC::uint64(0);
	// Per sequence number, the face and slot queued under it.
	std::vector<CPlace> _Places;
	uint32 _NextSeq = 0;
	// False while pushed entries wait for one heap build.
	bool _Ordered = true;
};

struct CMRMFaceBuild : public CMRMLevelFace
{
	// Per edge slot, the sequence number of its entry in the edge queue.
	uint32 QueueSeq[3] = {0, 0, 0};
	bool Deleted = false;
	bool EdgeItValid[3] = {false, false, false};

	// Edge 0 runs from corner 0 to 1, edge 1 from 1 to 2, edge 2 from 2 to 0.
	CMRMEdgeKey getEdge(sint32 edge) const
	{
		return CMRMEdgeKey(Corner[edge].Vertex, Corner[edge == 2 ? 0 : edge + 1].Vertex);
	}
	void invalidAllEdgeIts();
	// Whether the queue entry is the live one of its slot.
	bool queued(const CMRMEdgeQueue::CEntry& e) const { return EdgeItValid[e.Slot] && QueueSeq[e.Slot] == e.Seq; }
	bool hasVertex(sint32 v) const { return Corner[0].Vertex == v || Corner[1].Vertex == v || Corner[2].Vertex == v; }
};

struct CSewingEdge
{
	uint32 V0 = 0;
	uint32 V1 = 0;
};

// For one mesh interface, the border edges each LOD collapses, so that every mesh sharing the
// interface reduces it the same way.
class CMRMSewingMesh
{
public:
	struct CLod
	{
		std::vector<CSewingEdge> EdgesToCollapse;
	};

	void build(const CMesh::CInterface& meshInterface, uint nWantedLods, uint divisor);
	// The edge's place in the LOD's list, or -1; on a match vertexToRemove is the leaving vertex.
	sint32 mustCollapseEdge(uint lod, const CMRMEdgeKey& edge, uint& vertexToRemove) const;
	uint getNumCollapseEdge(uint lod) const;
	const std::vector<CLod>& getLods() const { return _Lods; }

private:
	std::vector<CLod> _Lods;
};

} // namespace VX3D

#endif
