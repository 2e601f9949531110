/*
 * Turns a triangle mesh into a chain of levels of detail by collapsing edges, cheapest first, and
 * packs all levels over one shared wedge table. compile() drives it: the build mesh is welded into
 * a base mesh, buildAllLods reduces it from the finest level (last index) to the coarsest (index
 * 0), buildFinalMRM turns corners into wedges and geomorphs, and buildRecord writes vertices,
 * index passes, skin groups and blend shape deltas. The Tmp* members hold the one level being
 * reduced: loadWorkMesh refills them, and the save steps must read them before the next load.
 * _Skinned and _HasSewing must be settled before the base mesh is built.
 */
#include "vyx/3d/mrm_builder.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <memory>

#include "vyx/3d/mesh_vertex_program.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mutex.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// One compile at a time in the process: the wedge comparison settings are shared.
CUnfairMutex& compileMutex()
{
	// Built on the first call, and once even when threads race to it, so the lock does not depend
	// on the order in which static objects are constructed.
	static CUnfairMutex mutex("CMRMBuilder::compileMRM");
	return mutex;
}

// Holds the mutex for a scope, so that each way out of it, an exception included, leaves the
// mutex. A copy would leave it a second time, hence the deleted copies.
class CCompileLock
{
public:
	CCompileLock() { compileMutex().enter(); }
	~CCompileLock() { compileMutex().leave(); }
	CCompileLock(const CCompileLock&) = delete;
	CCompileLock& operator=(const CCompileLock&) = delete;
};

struct CMatrixWeight
{
	uint32 MatrixId = 0;
	float Weight = 0.f;
};

// Equal weights keep the order they were listed in. That makes the outcome repeatable when a
// reduction cuts the list between two equal weights: the matrix listed first stays.
void sortByDecreasingWeight(CMatrixWeight* first, CMatrixWeight* last)
{
	std::stable_sort(first, last, [](const CMatrixWeight& a, const CMatrixWeight& b) { return a.Weight > b.Weight; });
}

// With t = 0 the result is a, with t = 1 it is b. collapseEdge uses the same direction for
// positions, wedges and skins, so a single t describes the whole move.
CMRMValue blend(const CMRMValue& a, const CMRMValue& b, float t)
{
	return a * (1 - t) + b * t;
}

// Packs two wedge ids into one map key, the start in the high half. The casts through uint32 keep
// a negative end from spreading its sign bits over the start: 3 and 5 give 0x0000000300000005.
uint64 wedgePair(sint32 start, sint32 end)
{
	return uint64(uint32(start)) << 32 | uint32(end);
}

// Per vertex of a level, the wedge index lists met so far, the final wedge each made and the final
// wedge it becomes in the next coarser level.
class CCornerWedgeMemo
{
public:
	void reset(size_t numVertices, sint32 numAttributes)
	{
		_Head.assign(numVertices, -1);
		_Entries.clear();
		_Entries.reserve(numVertices);
		// Clamped to the room in CEntry::Attributes, which add() fills without a check of its own.
		_NumAttributes = std::clamp<sint32>(numAttributes, 0, VX3D_MRM_MAX_ATTRIB);
	}

	// Id is the final wedge of the corner in its own level, End the one it morphs into in the next
	// coarser level. They are equal when the corner does not change on the way, and also in
	// entries filed by find(), of which just Id is read.
	struct CKind
	{
		sint32 Id;
		sint32 End;
	};

	// The corner kind of the vertex and wedges, null when not met yet.
	const CKind* lookup(sint32 vertex, const sint32* attributes) const
	{
		// Walks the vertex's chain, newest entry first. The pointer returned leads into _Entries,
		// which add() may reallocate, so copy the kind before filing another one in the same memo.
		// With no attributes to compare, the first entry of the vertex matches.
		for (sint32 e = _Head[size_t(vertex)]; e >= 0; e = _Entries[size_t(e)].Next)
		{
			const CEntry& entry = _Entries[size_t(e)];
			// A plain loop: the lists are a few words, too short for a call to compare them.
			sint32 a = 0;
			while (a < _NumAttributes && attributes[a] == entry.Attributes[a])
				++a;
			if (a == _NumAttributes)
				return &entry.Kind;
		}
		return nullptr;
	}
	// Files a kind not met yet.
	void add(sint32 vertex, const sint32* attributes, CKind kind)
	{
		// The new entry goes to the front of the chain: it takes the old head as its Next, and its
		// own index, the list size before push_back, becomes the head. Nothing here looks for an
		// equal entry, so call this after a failed lookup.
		sint32& head = _Head[size_t(vertex)];
		CEntry entry;
		std::copy(attributes, attributes + _NumAttributes, entry.Attributes);
		entry.Kind = kind;
		entry.Next = head;
		head = sint32(_Entries.size());
		_Entries.push_back(entry);
	}
	// The final wedge of a corner of the vertex and wedges; make() gives it the first time.
	template <class TMake> sint32 find(sint32 vertex, const sint32* attributes, TMake&& make)
	{
		if (const CKind* kind = lookup(vertex, attributes))
			return kind->Id;
		const sint32 id = make();
		add(vertex, attributes, CKind{id, id});
		return id;
	}

private:
	struct CEntry
	{
		sint32 Attributes[VX3D_MRM_MAX_ATTRIB];
		CKind Kind;
		sint32 Next;
	};
	std::vector<sint32> _Head;
	std::vector<CEntry> _Entries;
	sint32 _NumAttributes = 0;
};

} // namespace

CMRMBuilder::CMRMBuilder()
    : NumAttributes(0), _Skinned(false), _SkinReduction(CMRMParameters::SkinReductionMax), _HasSewing(false),
      _CurrentLod(0)
{
}

// ---------------------------------------------------------------------------------------------
// Working mesh

void CMRMBuilder::loadWorkMesh(const CMRMLevelMesh& baseMesh)
{
	// The records of the previous level are reset in place: their lists keep their room.
	for (std::vector<CMRMWedgeBuild>& w : TmpWedges)
		w.clear();
	EdgeQueue.clear();
	NumAttributes = baseMesh.NumAttributes;
	const size_t numBS = baseMesh.BlendShapes.size();
	NumBlendShapes = numBS;

	TmpVertices.resize(baseMesh.Vertices.size());
	for (size_t i = 0; i < TmpVertices.size(); ++i)
	{
		CMRMVertexBuild& v = TmpVertices[i];
		v.Current = baseMesh.Vertices[i];
		v.FaceRefs.clear();
		// -1 marks a live vertex; a collapse stores the index of the survivor here. SavedIndex
		// stays -1 until saveCoarserMesh numbers the survivors.
		v.MergedInto = -1;
		v.SavedIndex = -1;
		v.SewingLink = _HasSewing ? baseMesh.SewingLinks[i] : CMRMSewingLink();
	}
	if (_Skinned)
		TmpSkins.assign(baseMesh.SkinWeights.begin(), baseMesh.SkinWeights.end());
	else
		TmpSkins.clear();
	// Blend shape values are interleaved, all shapes of a vertex side by side: shape k of vertex i
	// is at i * numBS + k, so with 3 shapes vertex 4 holds slots 12 to 14. collapseEdge can then
	// blend the shapes of a vertex with one pointer. The wedge values below use the same layout.
	TmpBlendShapePositions.resize(TmpVertices.size() * numBS);
	for (size_t i = 0; i < TmpVertices.size(); ++i)
	{
		for (size_t k = 0; k < numBS; ++k)
			TmpBlendShapePositions[i * numBS + k] = baseMesh.BlendShapes[k].Vertices[i];
	}
	for (sint32 a = 0; a < NumAttributes; ++a)
	{
		// The wedge lists were emptied at the top, so resize builds each record anew with its
		// default marks, and Current is the one field left to set. Without that clear, merge marks
		// of the previous level would survive here.
		TmpWedges[a].resize(baseMesh.WedgeValues[a].size());
		for (size_t i = 0; i < TmpWedges[a].size(); ++i)
		{
			CMRMWedgeBuild& w = TmpWedges[a][i];
			w.Current = baseMesh.WedgeValues[a][i];
		}
		std::vector<CMRMValue>& values = TmpWedgeBlendShapes[a];
		values.resize(TmpWedges[a].size() * numBS);
		for (size_t i = 0; i < TmpWedges[a].size(); ++i)
		{
			for (size_t k = 0; k < numBS; ++k)
				values[i * numBS + k] = baseMesh.BlendShapes[k].WedgeValues[a][i];
		}
	}
	TmpFaces.resize(baseMesh.Faces.size());
	for (size_t i = 0; i < TmpFaces.size(); ++i)
	{
		CMRMFaceBuild& f = TmpFaces[i];
		static_cast<CMRMLevelFace&>(f) = baseMesh.Faces[i];
		f.Deleted = false;
		for (sint k = 0; k < 3; ++k)
		{
			f.QueueSeq[k] = 0;
			f.EdgeItValid[k] = true;
		}
	}
	TmpCornerAttributes.assign(baseMesh.CornerAttributes.begin(), baseMesh.CornerAttributes.end());
	// Faces are visited in ascending order, so each vertex's list is sorted by face index;
	// findLoadedEdges relies on that to find the first face on an edge. A face that names a vertex
	// twice enters that vertex's list twice.
	for (size_t i = 0; i < TmpFaces.size(); ++i)
	{
		for (const CMRMLevelCorner& c : TmpFaces[i].Corner)
			TmpVertices[c.Vertex].FaceRefs.push_back(sint32(i));
	}
	_VertexCosts.assign(TmpVertices.size(), CVertexCostCache());
	_Tally.reset(TmpVertices.size());
	// The normals kept from the previous reduction fit just the level they were kept for, which is
	// recognised by its address; the face count is a second check. In any other case each normal
	// starts out as not computed.
	if (&baseMesh == _KeptNormalsOf && _KeptNormals.size() == TmpFaces.size())
		_FaceNormals.swap(_KeptNormals);
	else
		_FaceNormals.assign(TmpFaces.size(), CFaceNormal());
	// Forgotten at once, since the swap has used up the kept normals and another mesh could later
	// sit at the same address.
	_KeptNormalsOf = nullptr;
	_CostEpoch = 1;
	EdgeQueue.reserve(TmpFaces.size() * 3);
	EdgeQueue.deferOrder();
	// Must come last: the costs read positions, wedges, face lists, sewing links and the caches
	// set up above.
	queueLoadedFaces();
}

// Fills one record per face slot, slot f * 3 + k being the edge from corner k of face f to the
// next corner: how many faces hold the edge, and the earlier slot that already holds it. Take
// faces 2 = (7, 8, 9) and 5 = (7, 9, 10) as the ones around vertex 7. Vertex 9 is first met in
// slot 8, then as the end of slot 15, so slot 15 gets Faces = 2 and Earlier = 8, while slot 6 (7
// to 8) gets Faces = 1 and Earlier = -1.
void CMRMBuilder::findLoadedEdges()
{
	const size_t numFaces = TmpFaces.size();
	_LoadedEdges.assign(numFaces * 3, CLoadedEdge());
	// The corners of the faces that name a vertex twice.
	_TwiceNamed.assign(TmpVertices.size(), 0);
	for (const CMRMFaceBuild& f : TmpFaces)
	{
		const sint32 v0 = f.Corner[0].Vertex, v1 = f.Corner[1].Vertex, v2 = f.Corner[2].Vertex;
		// A face with a repeated vertex marks all three of its corners. Edges that start at a
		// marked vertex keep their default record, because the counting below needs each face to
		// hold the vertex exactly once.
		if (v0 == v1 || v1 == v2 || v2 == v0)
			_TwiceNamed[size_t(v0)] = _TwiceNamed[size_t(v1)] = _TwiceNamed[size_t(v2)] = 1;
	}
	// Each face of a vertex that no face names twice holds it once, and each other vertex of the
	// face once, as the next corner or the one before: a neighbour met n times is the other end of
	// an edge in n faces. The vertex's faces are in face order, so that the slot a neighbour was
	// first met in is of the first face on the edge.
	_FirstMet.resize(TmpVertices.size());
	std::vector<CVertexTally::CSlot>& tally = _Tally.Slots;
	// Room for the faces of one vertex. The size test in the loop has to come before any write to
	// these arrays.
	sint32 outSlots[CMRMFaceRefs::InPlace], outEnds[CMRMFaceRefs::InPlace];
	for (size_t u = 0; u < TmpVertices.size(); ++u)
	{
		const CMRMFaceRefs& faces = TmpVertices[u].FaceRefs;
		const size_t n = faces.size();
		// The edges from a vertex of more faces are counted with their costs.
		if (_TwiceNamed[u] || n > CMRMFaceRefs::InPlace)
			continue;
		_Tally.begin();
		const uint32 current = _Tally.Current;
		auto meet = [&](sint32 w, sint32 slot)
		{
			CVertexTally::CSlot& t = tally[size_t(w)];
			if (t.Test != current)
			{
				t.Test = current;
				t.Count = 1;
				_FirstMet[size_t(w)] = slot;
			}
			else
				++t.Count;
		};
		const sint32* g = faces.begin();
		for (size_t i = 0; i < n; ++i)
		{
			const CMRMLevelCorner* c = TmpFaces[size_t(g[i])].Corner;
			// The last case needs no test: the face is in the list of u because one of its corners
			// names u.
			const sint k = c[0].Vertex == sint32(u) ? 0 : c[1].Vertex == sint32(u) ? 1 : 2;
			const sint next = k == 2 ? 0 : k + 1, prev = k == 0 ? 2 : k - 1;
			outSlots[i] = g[i] * 3 + k;
			outEnds[i] = c[next].Vertex;
			meet(c[next].Vertex, outSlots[i]);
			meet(c[prev].Vertex, g[i] * 3 + prev);
		}
		// The edges from u.
		for (size_t i = 0; i < n; ++i)
		{
			const size_t w = size_t(outEnds[i]);
			CLoadedEdge& e = _LoadedEdges[size_t(outSlots[i])];
			// Capped at 2 because the border test just asks whether an edge has one face or more.
			// A first meeting in the edge's own slot means that no earlier face holds it.
			e.Faces = std::min<uint32>(tally[w].Count, 2);
			e.Earlier = _FirstMet[w] == outSlots[i] ? -1 : _FirstMet[w];
		}
	}
}

void CMRMBuilder::queueLoadedFaces()
{
	// The level as loaded: every face live, a vertex's faces those that name it. An edge's cost is
	// then of the edge whichever way it runs, and the face slot of an edge an earlier face holds
	// takes that face's cost.
	findLoadedEdges();
	_LoadedCosts.resize(TmpFaces.size() * 3);
	for (size_t i = 0; i < TmpFaces.size(); ++i)
	{
		CMRMFaceBuild& f = TmpFaces[i];
		for (sint k = 0; k < 3; ++k)
		{
			// Slots are visited in ascending order and Earlier is a lower slot, so the cost copied
			// from it has already been computed. The number push() returns is kept per slot, which
			// lets collapseEdges tell the slot's current entry from outdated ones.
			const size_t slot = i * 3 + size_t(k);
			const CLoadedEdge& e = _LoadedEdges[slot];
			const float cost =
			    e.Earlier >= 0 ? _LoadedCosts[size_t(e.Earlier)] : computeCollapseCost(f.getEdge(k), e.Faces);
			_LoadedCosts[slot] = cost;
			f.QueueSeq[k] = EdgeQueue.push(cost, sint32(i), uint32(k));
		}
	}
}

// Follows the merges to the live vertex: if 9 merged into 4 and 4 later into 2, the result is 2.
// The walk ends because collapseEdges refuses an edge with a merged end, so a vertex is merged at
// most once and always into one still live.
sint32 CMRMBuilder::finalVertexOf(sint32 v) const
{
	while (TmpVertices[v].MergedInto >= 0)
		v = TmpVertices[v].MergedInto;
	return v;
}

// Stops at either negative mark: -1 for a live wedge, -2 for one that lost all its faces. Both
// kinds are given an index by saveCoarserMesh, so the result has a counterpart in the coarser
// level.
sint32 CMRMBuilder::finalWedgeOf(sint32 attrib, sint32 w) const
{
	while (TmpWedges[attrib][w].MergedInto >= 0)
		w = TmpWedges[attrib][w].MergedInto;
	return w;
}

void CMRMBuilder::CVertexTally::reset(size_t numVertices)
{
	Slots.assign(numVertices, CSlot());
	Current = 0;
}

// Starts a new count without clearing the slots: a slot's count is valid just while its Test
// equals Current. When Current wraps round to 0, stamps left from long ago could match again, so
// they are all zeroed and counting restarts at 1, which no slot then carries.
void CMRMBuilder::CVertexTally::begin()
{
	if (++Current == 0)
	{
		for (CSlot& s : Slots)
			s.Test = 0;
		Current = 1;
	}
}

bool CMRMBuilder::containsIndex(const std::vector<sint32>& list, sint32 value)
{
	return std::find(list.begin(), list.end(), value) != list.end();
}

bool CMRMBuilder::removeIndex(std::vector<sint32>& list, sint32 value)
{
	const size_t before = list.size();
	list.erase(std::remove(list.begin(), list.end(), value), list.end());
	return list.size() != before;
}

// ---------------------------------------------------------------------------------------------
// Vertex and edge tests

bool CMRMBuilder::isVertexWedgeUniform(sint32 v) const
{
	const CMRMFaceRefs& faces = TmpVertices[v].FaceRefs;
	// A vertex without faces counts as uniform, and the early return keeps faces[0] below valid.
	// Comparing each face with the first one is enough, since equality carries over between the
	// others.
	if (faces.empty())
		return true;
	// The wedges of v's corner in a face, null when v is none of its corners (they then read -1).
	auto wedgesOf = [this, v](sint32 f) -> const sint32*
	{
		const sint k = TmpFaces[f].cornerOf(v);
		return k < 0 ? nullptr : cornerAttributes(f, k);
	};
	const sint32* c0 = wedgesOf(faces[0]);
	for (size_t i = 1; i < faces.size(); ++i)
	{
		const sint32* c = wedgesOf(faces[i]);
		if (c && c0)
		{
			for (sint32 a = 0; a < NumAttributes; ++a)
			{
				if (c[a] != c0[a])
					return false;
			}
			continue;
		}
		for (sint32 a = 0; a < NumAttributes; ++a)
		{
			if ((c ? c[a] : -1) != (c0 ? c0[a] : -1))
				return false;
		}
	}
	return true;
}

bool CMRMBuilder::isVertexMaterialUniform(sint32 v) const
{
	// With no face or a single one the loop does not run, so the first face is not read and the
	// vertex counts as uniform.
	const CMRMFaceRefs& faces = TmpVertices[v].FaceRefs;
	for (size_t i = 1; i < faces.size(); ++i)
	{
		if (TmpFaces[faces[i]].MaterialId != TmpFaces[faces[0]].MaterialId)
			return false;
	}
	return true;
}

bool CMRMBuilder::isVertexInterior(sint32 v) const
{
	// Each face of v adds its two other corners, so a neighbour appears once per face on the edge
	// to it. A closed fan of four triangles lists four neighbours twice each and is interior; with
	// one triangle taken out, two of them are met once and the vertex is on a border. A vertex
	// without faces passes as interior.
	std::vector<sint32>& others = _Others;
	others.clear();
	for (sint32 f : TmpVertices[v].FaceRefs)
	{
		for (sint i = 0; i < 3; ++i)
		{
			const CMRMEdgeKey e = TmpFaces[f].getEdge(i);
			if (e.First == v)
				others.push_back(e.Second);
			else if (e.Second == v)
				others.push_back(e.First);
		}
	}
	// Every neighbour met at least twice.
	_Tally.begin();
	for (sint32 o : others)
		_Tally.add(o);
	for (sint32 o : others)
	{
		if (_Tally.count(o) < 2)
			return false;
	}
	return true;
}

float CMRMBuilder::getNormalSpread(sint32 v) const
{
	return normalSpread(v, [this](sint32 f) { return computeFaceNormal(f); });
}

CVector CMRMBuilder::computeFaceNormal(sint32 face) const
{
	const CMRMFaceBuild& f = TmpFaces[face];
	const CVector& p0 = TmpVertices[f.Corner[0].Vertex].Current;
	const CVector& p1 = TmpVertices[f.Corner[1].Vertex].Current;
	const CVector& p2 = TmpVertices[f.Corner[2].Vertex].Current;
	CVector n = (p1 - p0) ^ (p2 - p0);
	n.normalize();
	return n;
}

// Mean of 1 - cos of the angle between the first face's normal and each other one: 0 on a flat
// surface, 1 at right angles, 2 when opposed. With three faces whose normals give dot products 1
// and 0 with the first, the result is (0 + 1) / 2 = 0.5. Fewer than two faces give 0, which
// computeCollapseCost raises to its minimum.
template <class TNormal> float CMRMBuilder::normalSpread(sint32 v, TNormal&& normal) const
{
	const CMRMFaceRefs& faces = TmpVertices[v].FaceRefs;
	if (faces.size() < 2)
		return 0.f;
	const CVector ref = normal(faces[0]);
	float sum = 0.f;
	for (size_t i = 1; i < faces.size(); ++i)
		sum += 1.f - ref * normal(faces[i]);
	return sum / float(faces.size() - 1);
}

// Compares each face on the edge with the first one found: the same material, and the same wedge
// of each attribute at both ends. A difference means a seam or a material border runs along the
// edge. With one face on the edge, or none, there is nothing to differ and the edge is smooth.
bool CMRMBuilder::isEdgeSmooth(const CMRMEdgeKey& edge) const
{
	const sint32 a = edge.First, b = edge.Second;
	sint32 first = -1;
	for (sint32 fi : TmpVertices[a].FaceRefs)
	{
		const CMRMFaceBuild& f = TmpFaces[fi];
		if (!f.hasVertex(b))
			continue;
		if (first < 0)
		{
			first = fi;
			continue;
		}
		if (f.MaterialId != TmpFaces[first].MaterialId)
			return false;
		for (sint32 at = 0; at < NumAttributes; ++at)
		{
			if (associatedWedge(fi, at, a) != associatedWedge(first, at, a) ||
			    associatedWedge(fi, at, b) != associatedWedge(first, at, b))
				return false;
		}
	}
	return true;
}

// Tells whether a face on the edge is cut off on all three sides by seams or material borders, as
// isEdgeSmooth sees them.
bool CMRMBuilder::isEdgeNearIsolatedFace(const CMRMEdgeKey& edge) const
{
	for (sint32 fi : TmpVertices[edge.First].FaceRefs)
	{
		const CMRMFaceBuild& f = TmpFaces[fi];
		if (!f.hasVertex(edge.Second))
			continue;
		if (!isEdgeSmooth(f.getEdge(0)) && !isEdgeSmooth(f.getEdge(1)) && !isEdgeSmooth(f.getEdge(2)))
			return true;
	}
	return false;
}

// Recomputes the spread of a vertex and stamps it with the current epoch. The two caches age
// differently: a collapse outdates all spreads at once by raising the epoch, but clears just the
// normals of the faces it touched, so a new spread mostly sums normals already at hand.
float CMRMBuilder::updateNormalSpread(sint32 v) const
{
	CVertexCostCache& c = _VertexCosts[size_t(v)];
	// Face normals are kept until a collapse moves or renames a corner of the face.
	c.Spread = normalSpread(v,
	                        [this](sint32 f) -> const CVector&
	                        {
		                        CFaceNormal& n = _FaceNormals[size_t(f)];
		                        if (!n.Valid)
		                        {
			                        n.Normal = computeFaceNormal(f);
			                        n.Valid = 1;
		                        }
		                        return n.Normal;
	                        });
	c.SpreadEpoch = _CostEpoch;
	return c.Spread;
}

inline float CMRMBuilder::cachedNormalSpread(sint32 v) const
{
	const CVertexCostCache& c = _VertexCosts[size_t(v)];
	return c.SpreadEpoch == _CostEpoch ? c.Spread : updateNormalSpread(v);
}

// Not tied to the epoch: the answer is kept until collapseEdge clears it for the two ends of a
// collapsed edge, so moving a neighbour does not cost a new test.
inline bool CMRMBuilder::cachedVertexSmooth(sint32 v) const
{
	CVertexCostCache& c = _VertexCosts[size_t(v)];
	if (!c.SmoothKnown)
	{
		c.Smooth = isVertexSmooth(v);
		c.SmoothKnown = true;
	}
	return c.Smooth;
}

// Returns how many neighbours share exactly one live face with v, and caches the two lowest of
// them in BorderEnds. Unlike isVertexInterior it skips deleted faces and edges whose two ends are
// the same vertex.
uint32 CMRMBuilder::cachedBorder(sint32 v) const
{
	CVertexCostCache& c = _VertexCosts[size_t(v)];
	if (c.BorderKnown)
		return c.BorderCount;
	std::vector<sint32>& others = _Others;
	others.clear();
	for (sint32 f : TmpVertices[v].FaceRefs)
	{
		if (TmpFaces[f].Deleted)
			continue;
		for (sint i = 0; i < 3; ++i)
		{
			const CMRMEdgeKey e = TmpFaces[f].getEdge(i);
			if (e.First == e.Second)
				continue;
			if (e.First == v)
				others.push_back(e.Second);
			else if (e.Second == v)
				others.push_back(e.First);
		}
	}
	// The neighbours met once; the two lowest kept, lowest first.
	_Tally.begin();
	for (sint32 o : others)
		_Tally.add(o);
	c.BorderCount = 0;
	c.BorderEnds[0] = c.BorderEnds[1] = -1;
	for (sint32 o : others)
	{
		if (_Tally.count(o) != 1)
			continue;
		// Neighbours 9, 4 and 6 met in that order leave (9, -1), then (4, 9), then (4, 6), with a
		// count of 3. A neighbour with a tally of 1 is in the list once, so none is counted twice.
		if (c.BorderCount == 0 || o < c.BorderEnds[0])
		{
			c.BorderEnds[1] = c.BorderEnds[0];
			c.BorderEnds[0] = o;
		}
		else if (c.BorderCount == 1 || o < c.BorderEnds[1])
			c.BorderEnds[1] = o;
		++c.BorderCount;
	}
	c.BorderKnown = true;
	return c.BorderCount;
}

bool CMRMBuilder::isStraightBorderVertex(sint32 v) const
{
	// With one border neighbour or more than two there is no single line through the vertex, so it
	// cannot count as straight.
	if (cachedBorder(v) != 2)
		return false;
	const CVertexCostCache& c = _VertexCosts[size_t(v)];
	const CVector& p = TmpVertices[v].Current;
	const CVector d0 = TmpVertices[c.BorderEnds[0]].Current - p;
	const CVector d1 = TmpVertices[c.BorderEnds[1]].Current - p;
	const float l0 = d0.norm(), l1 = d1.norm();
	// A border neighbour at the very place of the vertex gives no direction to compare; taking the
	// vertex away then leaves the outline as it is. The test below multiplies by both lengths
	// instead of dividing, so it is a bound on the sine of the angle.
	if (l0 == 0 || l1 == 0)
		return true;
	// Opposite and in line within about a tenth of a degree.
	return d0 * d1 < 0 && (d0 ^ d1).norm() <= 2e-3f * l0 * l1;
}

// Counts the live faces on the edge and stops as soon as limit is reached. A limit of 0 never
// stops it, since the count is at least 1 when compared, and so gives the full number.
uint32 CMRMBuilder::liveEdgeFaces(const CMRMEdgeKey& edge, uint32 limit) const
{
	uint32 faces = 0;
	for (sint32 f : TmpVertices[edge.First].FaceRefs)
	{
		if (TmpFaces[f].hasVertex(edge.Second) && !TmpFaces[f].Deleted && ++faces == limit)
			break;
	}
	return faces;
}

// edgeFaces is the number of live faces on the edge when the caller knows it, with 2 standing for
// two or more; 0 means not counted yet. An edge left with no live face at all is not along a
// border.
bool CMRMBuilder::isAlongBorder(const CMRMEdgeKey& edge, uint32 edgeFaces) const
{
	// The edge's faces first: inside a surface they settle it without the ends' border counts.
	if (edgeFaces == 0)
		edgeFaces = liveEdgeFaces(edge, 2);
	return edgeFaces == 1 && cachedBorder(edge.First) && cachedBorder(edge.Second);
}

// Tests that the ends share no more neighbours than there are faces on the edge. Inside a plain
// surface an edge has two faces, and their two opposite corners are the common neighbours. A third
// common neighbour w means that the edges from both ends to w would fall together, with the faces
// of both on one edge: 3 > 2 gives false.
bool CMRMBuilder::keepsSurface(const CMRMEdgeKey& edge) const
{
	// Calls f on each corner other than v of v's live faces.
	auto forNeighbours = [this](sint32 v, auto&& f)
	{
		for (sint32 face : TmpVertices[v].FaceRefs)
		{
			if (TmpFaces[face].Deleted)
				continue;
			for (const CMRMLevelCorner& c : TmpFaces[face].Corner)
			{
				if (c.Vertex != v)
					f(c.Vertex);
			}
		}
	};
	// The first end's neighbours counted, then each of the second end's met there once.
	_Tally.begin();
	forNeighbours(edge.First, [this](sint32 n) { _Tally.add(n); });
	uint32 common = 0;
	forNeighbours(edge.Second,
	              [this, &common](sint32 n)
	              {
		              if (_Tally.count(n) == 0)
			              return;
		              ++common;
		              // Zeroed so that the same neighbour, met again through another face of the
		              // second end, is not counted twice.
		              _Tally.Slots[size_t(n)].Count = 0;
	              });
	return common <= liveEdgeFaces(edge);
}

// Edge length times the normal spread of both ends, then raised by penalties. An edge of length 2
// in a flat area costs 2 * 0.01 = 0.02. If both ends lie on seams but the edge itself does not, it
// costs 0.08, and if it would also cut a corner of the border, 800. Links to a sewing interface at
// both ends can replace the result altogether.
float CMRMBuilder::computeCollapseCost(const CMRMEdgeKey& edge, uint32 edgeFaces) const
{
	const sint32 a = edge.First, b = edge.Second;
	const CMRMVertexBuild& va = TmpVertices[a];
	const CMRMVertexBuild& vb = TmpVertices[b];
	float cost = (va.Current - vb.Current).norm();
	float spread = cachedNormalSpread(a) + cachedNormalSpread(b);
	// Without this minimum all edges of a flat area would cost 0, and their lengths would no
	// longer rank them.
	if (spread < 0.01f)
		spread = 0.01f;
	cost *= spread;
	if (!cachedVertexSmooth(a) && !cachedVertexSmooth(b))
	{
		// Both ends lie on a seam or material border. When the edge does not run along it, the
		// collapse would pull two separate seams together; the same penalty applies when the edge
		// belongs to a face cut off on all sides.
		if (isEdgeSmooth(edge) || isEdgeNearIsolatedFace(edge))
			cost *= 4;
	}
	// Along the border a collapse keeps the outline when one end lies straight between its border
	// neighbours; one that cuts a corner goes last.
	if (isAlongBorder(edge, edgeFaces) && !isStraightBorderVertex(a) && !isStraightBorderVertex(b))
		cost *= 10000;
	if (_HasSewing && va.SewingLink.InterfaceId >= 0 && vb.SewingLink.InterfaceId >= 0)
	{
		if (va.SewingLink.InterfaceId != vb.SewingLink.InterfaceId)
			cost *= 10000;
		else
		{
			// On a shared interface the order comes from the sewing mesh, so that meshes built
			// with the same interface can lose the same edges. In a list of 5, position 0 costs -5
			// and position 4 costs -1; ordinary costs are not negative, so the listed edges go
			// first and in list order. An interface edge not listed for this level gets the
			// highest finite cost.
			const CMRMSewingMesh& sewing = _SewingMeshes[va.SewingLink.InterfaceId];
			uint dummy = 0;
			const sint pos = sewing.mustCollapseEdge(
			    uint(_CurrentLod), CMRMEdgeKey(va.SewingLink.InterfaceVertex, vb.SewingLink.InterfaceVertex), dummy);
			if (pos == -1)
				cost = FLT_MAX;
			else
				cost = float(pos - sint(sewing.getNumCollapseEdge(uint(_CurrentLod))));
		}
	}
	return cost;
}

// ---------------------------------------------------------------------------------------------
// Collapse

void CMRMBuilder::queueFaceEdges(sint32 face)
{
	CMRMFaceBuild& f = TmpFaces[face];
	for (sint i = 0; i < 3; ++i)
	{
		// A slot whose mark was cleared, because its edge had lost an end or its face was removed,
		// is not queued again during this level.
		if (!f.EdgeItValid[i])
			continue;
		f.QueueSeq[i] = EdgeQueue.push(computeCollapseCost(f.getEdge(i)), face, uint32(i));
	}
}

void CMRMBuilder::unqueueFaceEdges(sint32 face)
{
	// The entries are left in the queue, dropped, and skipped: no number it hands out is all ones.
	CMRMFaceBuild& f = TmpFaces[face];
	for (uint32& seq : f.QueueSeq)
	{
		if (seq != 0xFFFFFFFFu)
			EdgeQueue.drop(seq);
		seq = 0xFFFFFFFFu;
	}
}

// Takes the cheapest edge until the number of live faces is down to wantedFaces. An edge inside a
// surface removes two faces at once, so the result can be one below the target: from 100 with 99
// wanted it goes to 98. If the queue runs dry first, the level stays above the target.
void CMRMBuilder::collapseEdges(sint32 wantedFaces)
{
	sint32 current = sint32(TmpFaces.size());
	while (current > wantedFaces)
	{
		if (EdgeQueue.empty())
			break;
		const CMRMEdgeQueue::CEntry top = EdgeQueue.top();
		EdgeQueue.pop();
		if (top.Face < 0)
			continue;
		CMRMFaceBuild& f = TmpFaces[top.Face];
		// After a change the edges of a face are queued anew, and their older entries can still
		// surface. An entry that is no longer the slot's current one is skipped here.
		if (!f.queued(top))
			continue;
		const CMRMEdgeKey edge = f.getEdge(sint32(top.Slot));
		// Either end has already been merged away, or both corners now name the same vertex. No
		// collapse is left in this slot, so it is closed for good instead of being queued again.
		if (TmpVertices[edge.First].MergedInto >= 0 || TmpVertices[edge.Second].MergedInto >= 0 ||
		    edge.First == edge.Second)
		{
			f.EdgeItValid[top.Slot] = false;
			continue;
		}
		// A collapse that would fold the surface onto itself (three faces on an edge) goes last: it
		// is queued again at a far higher cost, and taken when it still comes first.
		if (!keepsSurface(edge))
		{
			const float last = computeCollapseCost(edge) * 10000;
			// A cost of 0.02 is queued again at 200. When the entry comes up at 200 with its cost
			// unchanged, 200 > 200 is false and the edge is collapsed, so the loop cannot push it
			// back for ever. Negative sewing costs only get lower by the factor and are taken at
			// once, which keeps their order.
			if (last > top.Cost)
			{
				f.QueueSeq[top.Slot] = EdgeQueue.push(last, top.Face, top.Slot);
				continue;
			}
		}
		current -= collapseEdge(edge);
		// The survivor has moved and its corners may have new wedges, so all edges of its faces
		// get new costs. Edges farther out keep the cost they were queued with. The old entries
		// must be dropped first, because queueFaceEdges overwrites their numbers.
		for (sint32 fi : TmpVertices[edge.First].FaceRefs)
		{
			unqueueFaceEdges(fi);
			queueFaceEdges(fi);
		}
	}
}

// The wedge that the corner at v has in the face, or -1 when v is not a corner of it. Callers that
// index with the result must know that the face holds v.
sint32 CMRMBuilder::associatedWedge(sint32 face, sint32 attrib, sint32 v) const
{
	const sint k = TmpFaces[face].cornerOf(v);
	return k < 0 ? -1 : cornerAttributes(face, k)[attrib];
}

bool CMRMBuilder::faceHasWedge(sint32 face, sint32 attrib, sint32 wedge) const
{
	return cornerAttributes(face, 0)[attrib] == wedge || cornerAttributes(face, 1)[attrib] == wedge ||
	       cornerAttributes(face, 2)[attrib] == wedge;
}

// Reads the marks that collapseEdge sets for the same attribute just before, so it has no meaning
// outside that step. Two wedges may merge when both were on a removed face and both still have a
// live one; a wedge with no live face left needs no merge.
bool CMRMBuilder::areFaceWedgesMergeable(sint32 face, sint32 attrib, sint32 a, sint32 b) const
{
	const sint32 wa = associatedWedge(face, attrib, a);
	const sint32 wb = associatedWedge(face, attrib, b);
	if (wa == -1 || wb == -1)
		return false;
	const CMRMWedgeBuild& A = TmpWedges[attrib][wa];
	const CMRMWedgeBuild& B = TmpWedges[attrib][wb];
	return A.OnRemovedFace && B.OnRemovedFace && A.LiveFaceCount >= 1 && B.LiveFaceCount >= 1;
}

// Merges b into a and returns the number of faces removed. The steps build on each other: the
// blend factor t is chosen from the old surface, then the position, shapes and skin are blended,
// then the wedges around both ends are blended and merged, and after that faces are deleted,
// corners renamed and caches cleared. The index a stays valid, while b keeps its record with
// MergedInto set, so that makeLODMesh can follow it.
sint32 CMRMBuilder::collapseEdge(const CMRMEdgeKey& edge)
{
	const sint32 a = edge.First, b = edge.Second;
	CMRMVertexBuild& va = TmpVertices[a];
	CMRMVertexBuild& vb = TmpVertices[b];
	// The cached vertex costs are of the state before this collapse.
	++_CostEpoch;

	// Where the survivor goes.
	float t = 0.5f;
	const bool aLinked = _HasSewing && va.SewingLink.InterfaceId >= 0;
	const bool bLinked = _HasSewing && vb.SewingLink.InterfaceId >= 0;
	if (!aLinked && !bLinked)
	{
		const bool ia = isVertexInterior(a), ib = isVertexInterior(b);
		// Along the border the vertex that lies straight goes, the other keeps its place.
		const bool along = isAlongBorder(edge);
		const bool straightA = along && isStraightBorderVertex(a), straightB = along && isStraightBorderVertex(b);
		// t is the share of b in the result: 0 leaves the survivor at a's place, 1 moves it to
		// b's. If a is the straight one, t = 1 gives up a's place and keeps b's corner of the
		// outline. Failing that, a border vertex holds its place against an interior one, and then
		// a vertex on a seam against a smooth one. Equal ends meet in the middle.
		if (straightA != straightB)
			t = straightA ? 1.f : 0.f;
		else if (!ia && ib)
			t = 0;
		else if (ia && !ib)
			t = 1;
		else
		{
			const bool sa = cachedVertexSmooth(a), sb = cachedVertexSmooth(b);
			if (!sa && sb)
				t = 0;
			if (sa && !sb)
				t = 1;
		}
	}
	else if (aLinked && bLinked && va.SewingLink.InterfaceId == vb.SewingLink.InterfaceId)
	{
		uint toRemove = 0;
		const sint pos = _SewingMeshes[va.SewingLink.InterfaceId].mustCollapseEdge(
		    uint(_CurrentLod), CMRMEdgeKey(va.SewingLink.InterfaceVertex, vb.SewingLink.InterfaceVertex), toRemove);
		// The sewing mesh says which interface vertex goes. If it is a's, the survivor takes b's
		// place and, further down, b's link. When the ends lie on different interfaces or just one
		// is linked, the branch below keeps the linked end in place, a before b.
		t = (pos != -1 && toRemove == uint(va.SewingLink.InterfaceVertex)) ? 1.f : 0.f;
	}
	else
		t = aLinked ? 0.f : 1.f;

	// From here on positions no longer show the old surface, so each test that chooses t has to be
	// above this line.
	va.Current = va.Current * (1 - t) + vb.Current * t;
	const size_t numBS = NumBlendShapes;
	CVector* positionsA = TmpBlendShapePositions.data() + size_t(a) * numBS;
	const CVector* positionsB = TmpBlendShapePositions.data() + size_t(b) * numBS;
	for (size_t k = 0; k < numBS; ++k)
		positionsA[k] = positionsA[k] * (1 - t) + positionsB[k] * t;
	vb.MergedInto = a;
	if (_Skinned)
		TmpSkins[size_t(a)] = collapseSkinWeight(TmpSkins[size_t(a)], TmpSkins[size_t(b)], t);
	// Linked ends always give t = 0 or 1, so the link goes with the end whose place is kept. At
	// 0.5 neither end is linked, and it does not matter which link is taken.
	if (_HasSewing)
		va.SewingLink = t < 0.5f ? va.SewingLink : vb.SewingLink;

	auto isDeleted = [this](sint32 f) { return TmpFaces[f].Deleted; };
	// A removed face is taken out of the lists of the two collapsed ends, not out of its third
	// corner's list. Such leftovers are purged when that vertex is itself part of a collapse, as
	// here; until then code that walks a face list may meet deleted faces.
	va.FaceRefs.removeIf(isDeleted);
	vb.FaceRefs.removeIf(isDeleted);

	std::vector<sint32>& neighbours = _Neighbours;
	// The faces around both ends, each listed once. The faces that hold both ends are in both
	// lists, and a second entry would spoil the wedge counts below.
	neighbours.assign(va.FaceRefs.begin(), va.FaceRefs.end());
	for (sint32 f : vb.FaceRefs)
	{
		if (!containsIndex(neighbours, f))
			neighbours.push_back(f);
	}
	std::vector<sint32>& removed = _Removed;
	removed.clear();
	for (sint32 f : va.FaceRefs)
	{
		if (TmpFaces[f].hasVertex(b))
		{
			vxassertmsg(!TmpFaces[f].Deleted, ("!TmpFaces[numFace].Deleted"));
			removed.push_back(f);
		}
	}

	std::vector<sint32>& candidates = _Candidates;
	_RemovedValues.resize(removed.size());
	_RemovedBlendShapeValues.resize(removed.size() * numBS);
	for (sint32 at = 0; at < NumAttributes; ++at)
	{
		std::vector<CMRMWedgeBuild>& wedges = TmpWedges[at];
		std::vector<CMRMValue>& shapeValues = TmpWedgeBlendShapes[at];
		// All blended values are computed before any wedge is written. Two removed faces often
		// share a wedge, and writing the first result straight away would feed an already blended
		// value into the second.
		for (size_t r = 0; r < removed.size(); ++r)
		{
			const size_t ia = size_t(associatedWedge(removed[r], at, a));
			const size_t ib = size_t(associatedWedge(removed[r], at, b));
			_RemovedValues[r] = blend(wedges[ia].Current, wedges[ib].Current, t);
			for (size_t k = 0; k < numBS; ++k)
				_RemovedBlendShapeValues[r * numBS + k] =
				    blend(shapeValues[ia * numBS + k], shapeValues[ib * numBS + k], t);
		}
		candidates.clear();
		for (sint32 fi : neighbours)
		{
			for (sint32 v : {a, b})
			{
				const sint32 w = associatedWedge(fi, at, v);
				if (w >= 0 && !containsIndex(candidates, w))
					candidates.push_back(w);
			}
		}
		// Counts the faces that use the wedge and will survive: a wedge on five of the faces, two
		// of them removed, ends with LiveFaceCount = 3. OnRemovedFace marks the wedges the
		// collapse affects, and InterpolatedFace names the last removed face that holds it, whose
		// blended value it will take.
		for (sint32 w : candidates)
		{
			CMRMWedgeBuild& wedge = wedges[w];
			wedge.LiveFaceCount = 0;
			for (sint32 fi : neighbours)
				wedge.LiveFaceCount += faceHasWedge(fi, at, w) ? 1 : 0;
			wedge.OnRemovedFace = false;
			for (size_t r = 0; r < removed.size(); ++r)
			{
				if (faceHasWedge(removed[r], at, w))
				{
					--wedge.LiveFaceCount;
					wedge.OnRemovedFace = true;
					wedge.InterpolatedFace = sint32(r);
				}
			}
		}
		for (sint32 w : candidates)
		{
			CMRMWedgeBuild& wedge = wedges[w];
			// A wedge on none of the removed faces lies beyond a seam. It keeps its value and
			// merely moves along with the vertex.
			if (!wedge.OnRemovedFace)
				continue;
			if (wedge.LiveFaceCount == 0)
			{
				// The wedge disappears together with its faces. -2 instead of an index says that
				// it has no successor; it is still saved, so that the finer level's wedge has a
				// target.
				wedge.MergedInto = -2;
				continue;
			}
			const size_t r = size_t(wedge.InterpolatedFace);
			const sint32 f = removed[r];
			// Both wedges of the removed face get the same blended value, 0.2 and 0.4 with t = 0.5
			// both becoming 0.3. If both live on, b's wedge is then redundant and merges into a's.
			// If a's has no live face left, b's stays and becomes a wedge of the survivor.
			wedge.Current = _RemovedValues[r];
			std::copy_n(_RemovedBlendShapeValues.begin() + ptrdiff_t(r * numBS), numBS,
			            shapeValues.begin() + ptrdiff_t(size_t(w) * numBS));
			if (associatedWedge(f, at, b) == w && areFaceWedgesMergeable(f, at, a, b))
				wedge.MergedInto = associatedWedge(f, at, a);
		}
	}

	for (sint32 fi : removed)
	{
		CMRMFaceBuild& f = TmpFaces[fi];
		f.Deleted = true;
		// Has to run before the edge marks are cleared and the face is forgotten, or its three
		// entries would stay in the queue as current ones.
		unqueueFaceEdges(fi);
		f.invalidAllEdgeIts();
		va.FaceRefs.removeIf([fi](sint32 f) { return f == fi; });
		vb.FaceRefs.removeIf([fi](sint32 f) { return f == fi; });
	}
	// A wedge is named by the corners of one vertex only, and the wedges merged are the leaving
	// vertex's: of the neighbours' corners, only the survivor's can name a merged wedge.
	for (sint32 fi : neighbours)
	{
		CMRMFaceBuild& f = TmpFaces[fi];
		for (sint k = 0; k < 3; ++k)
		{
			if (f.Corner[k].Vertex == b)
				f.Corner[k].Vertex = a;
			if (f.Corner[k].Vertex != a)
				continue;
			sint32* wedges = cornerAttributes(fi, k);
			for (sint32 at = 0; at < NumAttributes; ++at)
			{
				// One step is enough: the target is a wedge of the survivor, and those are not
				// themselves merged during this collapse.
				const sint32 merged = TmpWedges[at][wedges[at]].MergedInto;
				if (merged >= 0)
					wedges[at] = merged;
			}
		}
	}
	// The faces holding both ends were taken out of both lists above, so the two lists have no
	// face in common and the joined one has no duplicates.
	va.FaceRefs.append(vb.FaceRefs);
	// The survivor's faces and corner wedges changed, and the leaving vertex's faces; any other
	// vertex keeps its faces and its corners' wedges.
	_VertexCosts[size_t(a)].SmoothKnown = false;
	_VertexCosts[size_t(b)].SmoothKnown = false;
	// The faces that moved, were renamed or removed; a removed face's normal is null from now on.
	// Their corners' borders are counted again, and the leaving vertex's.
	for (sint32 fi : neighbours)
	{
		_FaceNormals[size_t(fi)].Valid = 0;
		for (const CMRMLevelCorner& c : TmpFaces[fi].Corner)
			_VertexCosts[size_t(c.Vertex)].BorderKnown = false;
	}
	_VertexCosts[size_t(b)].BorderKnown = false;
	// The border tests of the blend factor saw the state before the collapse.
	++_CostEpoch;
	return sint32(removed.size());
}

// Blends two skin records: the weights are scaled by 1 - t and t, equal matrices summed, the list
// sorted and cut, and the rest scaled to a sum of 1. With matrix 3 at 0.6 and 5 at 0.4 against
// matrix 5 at 1, t = 0.5 gives 5: 0.7 and 3: 0.3. SkinReductionMin keeps one of them, now at
// weight 1; SkinReductionMax and SkinReductionBest keep both. At t = 0 or 1 a record is returned
// as it is, without rounding.
CMesh::CSkinWeight CMRMBuilder::collapseSkinWeight(const CMesh::CSkinWeight& sw1, const CMesh::CSkinWeight& sw2,
                                                   float t) const
{
	if (t == 0.f)
		return sw1;
	if (t == 1.f)
		return sw2;
	// Sized for two records that share no matrix, the longest list possible.
	CMatrixWeight list[2 * VX3D_MESH_SKINNING_MAX_MATRIX];
	uint size = 0;
	uint count1 = 0, count2 = 0;
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		const float w = sw1.Weights[i] * (1 - t);
		if (w > 0)
		{
			list[size].MatrixId = sw1.MatrixId[i];
			list[size].Weight = w;
			++size;
			++count1;
		}
	}
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		const float w = sw2.Weights[i] * t;
		// Written as a negation so that a NaN weight is left out as well.
		if (!(w > 0))
			continue;
		++count2;
		uint j = 0;
		while (j < size && list[j].MatrixId != sw2.MatrixId[i])
			++j;
		if (j < size)
			list[j].Weight += w;
		else
		{
			list[size].MatrixId = sw2.MatrixId[i];
			list[size].Weight = w;
			++size;
		}
	}
	sortByDecreasingWeight(list, list + size);

	uint kept = 0;
	switch (_SkinReduction)
	{
		case CMRMParameters::SkinReductionMin:
			kept = std::min(count1, count2);
			break;
		case CMRMParameters::SkinReductionMax:
			kept = std::max(count1, count2);
			break;
		case CMRMParameters::SkinReductionBest:
			kept = std::min(VX3D_MESH_SKINNING_MAX_MATRIX, size);
			break;
		default:
			vxstop;
			kept = 0;
			break;
	}
	// The counts are of weights, the list is of distinct matrices: when sw2 names a matrix twice,
	// count2 can be larger than the list.
	kept = std::min(kept, size);
	vxassertmsg(kept <= VX3D_MESH_SKINNING_MAX_MATRIX, ("nbMatsOut<=VX3D_MESH_SKINNING_MAX_MATRIX"));
	kept = std::min(kept, VX3D_MESH_SKINNING_MAX_MATRIX);

	CMesh::CSkinWeight result;
	float sum = 0.f;
	for (uint i = 0; i < kept; ++i)
		sum += list[i].Weight;
	// With nothing kept the loop does not run, so there is no division by a zero sum and the
	// result stays as constructed.
	for (uint i = 0; i < kept; ++i)
	{
		result.MatrixId[i] = list[i].MatrixId;
		result.Weights[i] = list[i].Weight / sum;
	}
	return result;
}

// ---------------------------------------------------------------------------------------------
// LOD chain

void CMRMBuilder::saveCoarserMesh(CMRMLevelMesh& coarser)
{
	// The target may have been used before, so each list is emptied first; blend shapes are
	// handled by saveCoarserBlendShapes.
	coarser.Vertices.clear();
	coarser.SkinWeights.clear();
	coarser.SewingLinks.clear();
	for (std::vector<CMRMValue>& w : coarser.WedgeValues)
		w.clear();
	coarser.Faces.clear();
	coarser.CornerAttributes.clear();
	coarser.NumAttributes = NumAttributes;
	coarser.Vertices.reserve(TmpVertices.size());

	_SavedVertices.resize(TmpVertices.size());
	// Survivors are numbered in their old order. If vertex 2 of four was merged, the saved indices
	// are 0, 1, -1, 2. The -1 tells makeLODMesh to follow the merges instead.
	for (size_t i = 0; i < TmpVertices.size(); ++i)
	{
		CMRMVertexBuild& v = TmpVertices[i];
		if (v.MergedInto != -1)
		{
			v.SavedIndex = _SavedVertices[i] = -1;
			continue;
		}
		v.SavedIndex = _SavedVertices[i] = sint32(coarser.Vertices.size());
		coarser.Vertices.push_back(v.Current);
		if (_Skinned)
			coarser.SkinWeights.push_back(TmpSkins[i]);
		if (_HasSewing)
			coarser.SewingLinks.push_back(v.SewingLink);
	}
	for (sint32 at = 0; at < NumAttributes; ++at)
	{
		std::vector<sint32>& savedWedges = _SavedWedges[at];
		savedWedges.resize(TmpWedges[at].size());
		for (size_t i = 0; i < TmpWedges[at].size(); ++i)
		{
			CMRMWedgeBuild& w = TmpWedges[at][i];
			// Wedges marked -2 are saved too, although no live corner uses them. The finer level
			// still has corners on them, and makeLODMesh needs an index for each.
			if (w.MergedInto == -1 || w.MergedInto == -2)
			{
				w.SavedIndex = sint32(coarser.WedgeValues[at].size());
				coarser.WedgeValues[at].push_back(w.Current);
			}
			else
				w.SavedIndex = -1;
			savedWedges[i] = w.SavedIndex;
		}
	}
	// Live faces are counted first, so that the faces and the flat attribute list are sized once.
	// The list is then filled by one running pointer in the order face, corner, attribute; a
	// corner or attribute left out would shift all that follow.
	size_t live = 0;
	for (const CMRMFaceBuild& f : TmpFaces)
		live += f.Deleted ? 0 : 1;
	coarser.Faces.resize(live);
	coarser.CornerAttributes.resize(live * 3 * size_t(NumAttributes));
	sint32* saved = coarser.CornerAttributes.data();
	CMRMLevelFace* newFace = coarser.Faces.data();
	for (size_t i = 0; i < TmpFaces.size(); ++i)
	{
		const CMRMFaceBuild& f = TmpFaces[i];
		if (f.Deleted)
			continue;
		for (sint j = 0; j < 3; ++j)
		{
			// A live face names live vertices only, because collapseEdge renames the corners of
			// each face around the vertex that goes.
			newFace->Corner[j].Vertex = _SavedVertices[size_t(f.Corner[j].Vertex)];
			vxassertmsg(newFace->Corner[j].Vertex >= 0, ("newFace.Corner[j].Vertex>=0"));
			const sint32* wedges = cornerAttributes(sint32(i), j);
			for (sint32 at = 0; at < NumAttributes; ++at)
			{
				*saved = _SavedWedges[at][size_t(wedges[at])];
				vxassertmsg(*saved >= 0, ("newFace.Corner[j].Attributes[attId]>=0"));
				++saved;
			}
		}
		newFace->MaterialId = f.MaterialId;
		++newFace;
	}
}

void CMRMBuilder::saveCoarserBlendShapes(std::vector<CMRMLevelBlendShape>& coarserBlendShapes)
{
	// Places the blended shape values at the indices saveCoarserMesh gave out, so it has to run
	// after that and before the next load. The caller has already sized the list to the number of
	// shapes.
	if (coarserBlendShapes.empty())
		return;
	// The highest saved index gives the list length: 41 means 42 entries. Starting from 0 leaves
	// one entry even when nothing was saved.
	sint32 maxVertex = 0;
	for (const CMRMVertexBuild& v : TmpVertices)
		maxVertex = std::max(maxVertex, v.SavedIndex);
	sint32 maxWedge[VX3D_MRM_MAX_ATTRIB] = {};
	for (sint32 at = 0; at < NumAttributes; ++at)
	{
		for (const CMRMWedgeBuild& w : TmpWedges[at])
			maxWedge[at] = std::max(maxWedge[at], w.SavedIndex);
	}
	for (size_t k = 0; k < coarserBlendShapes.size(); ++k)
	{
		CMRMLevelBlendShape& bs = coarserBlendShapes[k];
		bs.Vertices.resize(size_t(maxVertex) + 1);
		bs.NumAttributes = NumAttributes;
		const size_t numBS = NumBlendShapes;
		for (size_t i = 0; i < TmpVertices.size(); ++i)
		{
			if (TmpVertices[i].SavedIndex >= 0)
				bs.Vertices[TmpVertices[i].SavedIndex] = TmpBlendShapePositions[i * numBS + k];
		}
		for (sint32 at = 0; at < NumAttributes; ++at)
		{
			bs.WedgeValues[at].resize(size_t(maxWedge[at]) + 1);
			for (size_t w = 0; w < TmpWedges[at].size(); ++w)
			{
				if (TmpWedges[at][w].SavedIndex >= 0)
					bs.WedgeValues[at][TmpWedges[at][w].SavedIndex] = TmpWedgeBlendShapes[at][w * numBS + k];
			}
		}
	}
}

void CMRMBuilder::makeLODMesh(CMRMLodMesh& lodMesh)
{
	// Maps each vertex and wedge of the finer level to its index in the coarser one. A vertex that
	// survived has that index directly; if 9 merged into 4 and 4 was saved as 3, both 4 and 9 get
	// target 3. It reads the tables saveCoarserMesh has just filled.
	lodMesh.VertexTargets.resize(TmpVertices.size());
	for (size_t v = 0; v < TmpVertices.size(); ++v)
	{
		sint32 coidx = _SavedVertices[v];
		if (coidx < 0)
			coidx = _SavedVertices[size_t(finalVertexOf(sint32(v)))];
		vxassertmsg(coidx >= 0, ("coidx>=0"));
		lodMesh.VertexTargets[v] = coidx;
	}
	for (sint32 at = 0; at < NumAttributes; ++at)
	{
		std::vector<sint32>& targets = lodMesh.WedgeTargets[at];
		targets.resize(TmpWedges[at].size());
		for (size_t w = 0; w < targets.size(); ++w)
		{
			sint32 coidx = _SavedWedges[at][w];
			if (coidx < 0)
				coidx = _SavedWedges[at][size_t(finalWedgeOf(at, sint32(w)))];
			vxassertmsg(coidx >= 0, ("coidx>=0"));
			targets[w] = coidx;
		}
	}
}

void CMRMBuilder::buildCoarserLevel(const CMRMLevelMesh& source, CMRMLodMesh& lod, CMRMLevelMesh& coarser,
                                    uint32 target)
{
	loadWorkMesh(source);
	// Limited to the largest signed value, since a larger target would turn negative in the cast
	// and let the collapses run until the queue is empty.
	collapseEdges(sint32(std::min<uint32>(target, 0x7FFFFFFF)));
	saveCoarserMesh(coarser);
	coarser.BlendShapes.resize(source.BlendShapes.size());
	saveCoarserBlendShapes(coarser.BlendShapes);
	// buildAllLods passes the level itself as source, and then there is nothing to copy. The
	// targets written next are lists apart from the level's own mesh, so the source is not
	// disturbed.
	if (&source != static_cast<const CMRMLevelMesh*>(&lod))
		static_cast<CMRMLevelMesh&>(lod) = source;
	makeLODMesh(lod);
}

void CMRMBuilder::keepNormalsFor(const CMRMLevelMesh& saved)
{
	// A face's normal is of its corners' positions, which the saved level keeps, its live faces in
	// order.
	_KeptNormals.clear();
	// Uses the same filter and order as saveCoarserMesh, so entry n belongs to saved face n.
	// Normals not computed so far are kept as such and made on demand in the next level. Call it
	// before the working faces are reloaded.
	for (size_t i = 0; i < TmpFaces.size(); ++i)
	{
		if (!TmpFaces[i].Deleted)
			_KeptNormals.push_back(_FaceNormals[i]);
	}
	_KeptNormalsOf = &saved;
}

void CMRMBuilder::buildAllLods(const CMRMLevelMesh& baseMesh, std::vector<CMRMLodMesh>& lods, uint32 nWantedLods,
                               uint32 divisor)
{
	buildAllLods(CMRMLevelMesh(baseMesh), lods, nWantedLods, divisor);
}

// Index nWantedLods - 1 receives the base mesh unchanged, and each pass reduces level i into level
// i - 1. The face targets fall evenly to numFaces / divisor, but not below 4: 1000 faces with
// divisor 10 and 4 levels give 700, 400 and 100 for levels 2, 1 and 0. A mesh already at or below
// the coarsest count is not reduced.
void CMRMBuilder::buildAllLods(CMRMLevelMesh&& baseMesh, std::vector<CMRMLodMesh>& lods, uint32 nWantedLods,
                               uint32 divisor)
{
	const uint32 numFaces = uint32(baseMesh.Faces.size());
	vxassertmsg(divisor >= 1, ("divisor>=1"));
	divisor = std::max(divisor, 1u);
	uint32 coarsest = std::max(numFaces / divisor, 4u);
	vxassertmsg(nWantedLods >= 1, ("nWantedLods>=1"));
	nWantedLods = std::max(nWantedLods, 1u);
	lods.clear();
	lods.resize(nWantedLods);

	// With one level there is no reduction, but buildFinalMRM reads NumAttributes, which
	// loadWorkMesh sets. It has to run before the base mesh is moved away.
	if (nWantedLods == 1)
	{
		_CurrentLod = 0;
		loadWorkMesh(baseMesh);
	}
	// Each level is reduced where it is kept, into the record of the next coarser one.
	static_cast<CMRMLevelMesh&>(lods[nWantedLods - 1]) = std::move(baseMesh);
	for (uint32 i = nWantedLods - 1; i >= 1; --i)
	{
		_CurrentLod = sint32(i);
		uint32 target = coarsest;
		// The product is formed in 64 bits, because a large face count times the level number can
		// exceed 32. At i = 1 the second term is 0, so the coarsest level gets exactly its target.
		if (numFaces > coarsest)
			target = coarsest + uint32(uint64(numFaces - coarsest) * (i - 1) / (nWantedLods - 1));
		target = std::max(target, 4u);
		buildCoarserLevel(lods[i], lods[i], lods[i - 1], target);
		keepNormalsFor(lods[i - 1]);
	}
	_KeptNormalsOf = nullptr;
}

void CMRMBuilder::buildFinalMRM(std::vector<CMRMLodMesh>& lods, CMRMMeshFinal& finalMRM)
{
	const size_t n = lods.size();
	finalMRM.Wedges.clear();
	finalMRM.WedgeIndex.clear();
	finalMRM.Lods.clear();
	finalMRM.NumAttributes = NumAttributes;
	finalMRM.Skinned = _Skinned;
	// Static members, common to all builders in the process, which is why compile() holds its lock
	// across this call. They must be set before the first wedge is searched for.
	CMRMMeshFinal::CWedge::NumAttributesToCompare = uint32(std::max(NumAttributes, 0));
	CMRMMeshFinal::CWedge::CompareSkinning = _Skinned;
	finalMRM.Lods.resize(n);

	auto makeWedge = [this](const CMRMLevelMesh& level, sint32 vertex, const sint32* attributes)
	{
		CMRMMeshFinal::CWedge w;
		w.Vertex = level.Vertices[vertex];
		if (_Skinned)
			w.Skin = level.SkinWeights[vertex];
		for (sint32 at = 0; at < NumAttributes; ++at)
			w.Attributes[at] = level.WedgeValues[at][attributes[at]];
		return w;
	};
	// Whether two corners make equal wedges, as makeWedge's would compare.
	auto sameWedge = [this](const CMRMLevelMesh& l0, sint32 v0, const sint32* a0, const CMRMLevelMesh& l1, sint32 v1,
	                        const sint32* a1)
	{
		// Answers without building two wedges. A NaN component compares unequal, so such a corner
		// goes on to the search of the table.
		const CVector &p0 = l0.Vertices[size_t(v0)], &p1 = l1.Vertices[size_t(v1)];
		if (!(p0.x == p1.x && p0.y == p1.y && p0.z == p1.z))
			return false;
		for (sint32 at = 0; at < NumAttributes; ++at)
		{
			if (!(l0.WedgeValues[at][size_t(a0[at])] == l1.WedgeValues[at][size_t(a1[at])]))
				return false;
		}
		if (_Skinned)
		{
			const CMesh::CSkinWeight &s0 = l0.SkinWeights[size_t(v0)], &s1 = l1.SkinWeights[size_t(v1)];
			for (uint32 i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
			{
				if (s0.MatrixId[i] != s1.MatrixId[i] || !(s0.Weights[i] == s1.Weights[i]))
					return false;
			}
		}
		return true;
	};

	// The corners of a level naming the same vertex and wedges make the same final wedge: the
	// table is searched once per such corner kind, its end wedge with it. A level's end wedges
	// are wedges of the next coarser level, made from its vertices and wedges: the memo of that
	// level's start wedges serves them. A corner whose wedge changes on the way to the coarser
	// level takes the geomorph slot of its start and end wedges, slots numbered per level as they
	// are first met; its final face names the slot as -1 - slot until the slots' count, the head
	// of the wedge table, is known.
	CCornerWedgeMemo memos[2];
	finalMRM.WedgeIndex.reserve(lods.empty() ? 0 : lods.back().Vertices.size() * 2);
	// With blend shapes, per level and corner, its start and end wedges.
	const size_t numBS = n == 0 ? 0 : lods[0].BlendShapes.size();
	// Six entries per face: corner k of face j has its start wedge at j * 6 + k * 2 and its end
	// wedge right after it. The blend shape pass at the end reads them back, instead of searching
	// for each corner again.
	std::vector<std::vector<sint32>> cornerWedges(numBS == 0 ? 0 : n);
	sint32 count = 0;
	for (size_t i = 0; i < n; ++i)
	{
		const CMRMLodMesh& lod = lods[i];
		const CMRMLodMesh& prev = lods[i == 0 ? 0 : i - 1];
		// The two memos swap roles by level parity: what was filled as start memo for level i - 1
		// serves as end memo for level i, while the other one is emptied and reused. Level 0 has
		// no coarser level and does not touch its end memo.
		CCornerWedgeMemo& startMemo = memos[i & 1];
		CCornerWedgeMemo& endMemo = memos[(i + 1) & 1];
		startMemo.reset(lod.Vertices.size(), NumAttributes);
		CMRMMeshFinal::CFinalLod& lodDest = finalMRM.Lods[i];
		lodDest.Faces.resize(lod.Faces.size());
		if (numBS > 0)
			cornerWedges[i].resize(lod.Faces.size() * 6);
		_GeomorphMap.clear();
		for (size_t j = 0; j < lod.Faces.size(); ++j)
		{
			const CMRMLevelFace& face = lod.Faces[j];
			CMRMMeshFinal::CFace& dest = lodDest.Faces[j];
			dest.MaterialId = face.MaterialId;
			for (sint k = 0; k < 3; ++k)
			{
				const sint32 v = face.Corner[k].Vertex;
				const sint32* wedges = lod.cornerAttributes(j, k);
				CCornerWedgeMemo::CKind kind;
				if (const CCornerWedgeMemo::CKind* met = startMemo.lookup(v, wedges))
					kind = *met;
				else if (i == 0)
				{
					// The coarsest level has nothing to morph into, so start and end are the same
					// wedge and no geomorph arises.
					kind.Id = finalMRM.findInsertWedge(makeWedge(lod, v, wedges));
					kind.End = kind.Id;
					startMemo.add(v, wedges, kind);
				}
				else
				{
					const sint32 vertex = lod.VertexTargets[size_t(v)];
					sint32 attributes[VX3D_MRM_MAX_ATTRIB];
					for (sint32 at = 0; at < NumAttributes; ++at)
						attributes[at] = lod.WedgeTargets[at][size_t(wedges[at])];
					// A corner the coarser level keeps as it is: the table holds its wedge once, the
					// coarser corner's, which is then found without searching the table.
					const CCornerWedgeMemo::CKind* coarser = endMemo.lookup(vertex, attributes);
					if (coarser && sameWedge(lod, v, wedges, prev, vertex, attributes))
					{
						kind.Id = coarser->Id;
						kind.End = coarser->Id;
					}
					else
					{
						kind.Id = finalMRM.findInsertWedge(makeWedge(lod, v, wedges));
						kind.End =
						    endMemo.find(vertex, attributes,
						                 [&] { return finalMRM.findInsertWedge(makeWedge(prev, vertex, attributes)); });
					}
					startMemo.add(v, wedges, kind);
				}
				const sint32 start = kind.Id, end = kind.End;
				if (numBS > 0)
				{
					cornerWedges[i][j * 6 + size_t(k) * 2] = start;
					cornerWedges[i][j * 6 + size_t(k) * 2 + 1] = end;
				}
				if (start == end)
				{
					dest.WedgeId[k] = start;
					continue;
				}
				// A pair already met returns its slot, a new one takes the next number. Faces
				// refer to slots as negative values for now: slot 0 is written as -1, slot 2 as
				// -3, so they cannot be confused with wedge ids, which start at 0.
				const std::pair<sint32, bool> ins =
				    _GeomorphMap.emplace(wedgePair(start, end), sint32(lodDest.Geomorphs.size()));
				if (ins.second)
				{
					CMRMWedgeGeomorph gm;
					gm.Start = start;
					gm.End = end;
					lodDest.Geomorphs.push_back(gm);
				}
				dest.WedgeId[k] = -1 - ins.first;
			}
		}
		// Levels go from coarse to fine and wedges are only added, so the table as it stands now
		// covers this level and all coarser ones. Each level thus needs just the first WedgeCount
		// entries.
		lodDest.WedgeCount = sint32(finalMRM.Wedges.size());
		// The slots are shared by all levels, so the level with the most geomorphs sets their
		// number.
		count = std::max(count, sint32(lodDest.Geomorphs.size()));
	}

	// The geomorph slots head the wedge table.
	finalMRM.GeomorphSlotCount = count;
	// Putting the slots in front moves each real wedge up by count, which the loop below makes
	// good. With count = 4, a face entry of -3 becomes slot 2 and wedge 5 becomes 9. The geomorph
	// ends always name real wedges and are just shifted.
	finalMRM.Wedges.insert(finalMRM.Wedges.begin(), size_t(count), CMRMMeshFinal::CWedge());
	for (CMRMMeshFinal::CFinalLod& lodDest : finalMRM.Lods)
	{
		lodDest.WedgeCount += count;
		for (CMRMMeshFinal::CFace& f : lodDest.Faces)
		{
			for (sint32& id : f.WedgeId)
				id = id < 0 ? -1 - id : id + count;
		}
		for (CMRMWedgeGeomorph& gm : lodDest.Geomorphs)
		{
			gm.Start += count;
			gm.End += count;
		}
	}

	if (_Skinned)
	{
		// Starts behind the geomorph slots, which hold no skin of their own. The count ends at the
		// first zero weight, which works because the weights are packed to the front in decreasing
		// order.
		for (size_t w = size_t(count); w < finalMRM.Wedges.size(); ++w)
		{
			CMRMMeshFinal::CWedge& wedge = finalMRM.Wedges[w];
			sint32 j = 0;
			while (j < sint32(VX3D_MESH_SKINNING_MAX_MATRIX) && wedge.Skin.Weights[j] != 0)
				++j;
			// A wedge without weight is reported when the skin groups are built.
			wedge.SkinWeightCount = j;
		}
	}

	// Blend shapes.
	finalMRM.BlendShapeFinals.clear();
	if (n == 0)
		return;
	finalMRM.BlendShapeFinals.resize(numBS);
	if (numBS == 0)
		return;
	// One entry per final wedge, in the same order, so that buildRecord can subtract them index by
	// index. Entries that no corner writes, the geomorph slots among them, stay as constructed.
	for (CMRMMeshFinal::CBlendShapeFinal& bsf : finalMRM.BlendShapeFinals)
		bsf.Wedges.resize(finalMRM.Wedges.size());
	auto makeBSWedge = [this](const CMRMLevelBlendShape& bs, sint32 vertex, const sint32* attributes)
	{
		CMRMMeshFinal::CWedge w;
		w.Vertex = bs.Vertices[vertex];
		for (sint32 at = 0; at < NumAttributes; ++at)
			w.Attributes[at] = bs.WedgeValues[at][attributes[at]];
		return w;
	};
	for (size_t i = 0; i < n; ++i)
	{
		const CMRMLodMesh& lod = lods[i];
		const CMRMLodMesh& prev = lods[i == 0 ? 0 : i - 1];
		for (size_t j = 0; j < lod.Faces.size(); ++j)
		{
			for (sint k = 0; k < 3; ++k)
			{
				const sint32 v = lod.Faces[j].Corner[k].Vertex;
				const sint32* wedges = lod.cornerAttributes(j, k);
				const sint32 start = cornerWedges[i][j * 6 + size_t(k) * 2];
				const sint32 end = cornerWedges[i][j * 6 + size_t(k) * 2 + 1];
				// The corner as it is in the next coarser level.
				const sint32 target = i > 0 ? lod.VertexTargets[size_t(v)] : 0;
				sint32 targetWedges[VX3D_MRM_MAX_ATTRIB];
				if (i > 0)
				{
					for (sint32 at = 0; at < NumAttributes; ++at)
						targetWedges[at] = lod.WedgeTargets[at][size_t(wedges[at])];
				}
				for (size_t b = 0; b < numBS; ++b)
				{
					std::vector<CMRMMeshFinal::CWedge>& dest = finalMRM.BlendShapeFinals[b].Wedges;
					dest[size_t(start + count)] = makeBSWedge(lod.BlendShapes[b], v, wedges);
					// A morphing corner also fills its end wedge, with the shape as blended for
					// the coarser level. At level 0 there is no target, and the values set for it
					// above are not used.
					if (i > 0 && start != end)
						dest[size_t(end + count)] = makeBSWedge(prev.BlendShapes[b], target, targetWedges);
				}
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------
// From the mesh build

bool CMRMBuilder::buildMRMSewingMeshes(const CMesh::CMeshBuild& mbuild, uint32 nWantedLods, uint32 divisor)
{
	vxassertmsg(nWantedLods >= 1, ("nWantedLods>=1"));
	vxassertmsg(divisor >= 1, ("divisor>=1"));
	// A false result makes the rest of the build treat the mesh as unsewn. The links must match
	// the vertices one to one, since weldBaseVertices and buildMrmBaseMesh index them by vertex.
	if (mbuild.Interfaces.empty())
		return false;
	if (mbuild.InterfaceLinks.size() != mbuild.Vertices.size())
		return false;
	// A link to an interface or an interface vertex that does not exist leaves the mesh unsewn.
	for (const CMesh::CInterfaceLink& link : mbuild.InterfaceLinks)
	{
		// A negative interface id is valid and means that the vertex lies on no interface; its
		// interface vertex is then not checked.
		if (link.InterfaceId >= sint32(mbuild.Interfaces.size()) ||
		    (link.InterfaceId >= 0 &&
		     link.InterfaceVertexId >= mbuild.Interfaces[size_t(link.InterfaceId)].Vertices.size()))
			return false;
	}
	_SewingMeshes.clear();
	_SewingMeshes.resize(mbuild.Interfaces.size());
	// Level count and divisor are raised to at least 1 just as in buildAllLods, so that
	// _CurrentLod means the same level in the sewing meshes as in the mesh.
	for (size_t i = 0; i < mbuild.Interfaces.size(); ++i)
		_SewingMeshes[i].build(mbuild.Interfaces[i], std::max(nWantedLods, 1u), std::max(divisor, 1u));
	return true;
}

namespace
{

CMRMValue normalValue(const CVector& n)
{
	return CMRMValue(n.x, n.y, n.z, 0.f);
}

// Channels stay in the range 0 to 255 as floats, so that they can be blended like any other value;
// toColor turns them back.
CMRMValue colorValue(const CRGBA& c)
{
	return CMRMValue(float(c.R), float(c.G), float(c.B), float(c.A));
}

CMRMValue texCoordValue(const CUVW& uvw)
{
	return CMRMValue(uvw.U, uvw.V, uvw.W, 0.f);
}

// The attribute values of a corner, in attribute order, for the flags of the base mesh.
uint corneValues(const CMesh::CCorner& c, uint32 flags, CMRMValue* out)
{
	// The order is fixed: normal, primary colour, secondary colour, then the texture stages
	// upwards. buildRecord reads the attributes back with a running index in this same order, so a
	// change here has to be made there as well.
	uint n = 0;
	if (flags & CVertexBuffer::NormalFlag)
		out[n++] = normalValue(c.Normal);
	if (flags & CVertexBuffer::PrimaryColorFlag)
		out[n++] = colorValue(c.Color);
	if (flags & CVertexBuffer::SecondaryColorFlag)
		out[n++] = colorValue(c.Specular);
	for (uint s = 0; s < CVertexBuffer::MaxStage; ++s)
	{
		if (flags & (CVertexBuffer::TexCoord0Flag << s))
			out[n++] = texCoordValue(c.TexCoords[s]);
	}
	return n;
}

} // namespace

void CMRMBuilder::weldBaseVertices(const CMesh::CMeshBuild& mbuild, const std::vector<CMesh::CMeshBuild*>& blendShapes)
{
	const size_t n = mbuild.Vertices.size();
	// The bits of a float: equal bits weld, and no value (NaN included) breaks the order.
	auto bits = [](float f)
	{
		uint32 b;
		std::memcpy(&b, &f, sizeof(b));
		return b;
	};
	auto positionKey = [&bits](const CVector& p) { return std::array<uint32, 3>{bits(p.x), bits(p.y), bits(p.z)}; };
	// Orders vertices by position, then skin, sewing link and the position in each blend shape,
	// and two vertices weld when neither is less. Since bits are compared, 0 and -0 do not weld.
	// The shapes belong in the key because one base vertex can hold a single target per shape:
	// vertices that a shape pulls apart must stay separate.
	auto less = [&](sint32 i, sint32 j)
	{
		const size_t a = size_t(i), b = size_t(j);
		const auto pa = positionKey(mbuild.Vertices[a]), pb = positionKey(mbuild.Vertices[b]);
		if (pa != pb)
			return pa < pb;
		if (_Skinned)
		{
			const CMesh::CSkinWeight &sa = mbuild.SkinWeights[a], &sb = mbuild.SkinWeights[b];
			for (uint k = 0; k < VX3D_MESH_SKINNING_MAX_MATRIX; ++k)
			{
				if (sa.MatrixId[k] != sb.MatrixId[k])
					return sa.MatrixId[k] < sb.MatrixId[k];
				if (bits(sa.Weights[k]) != bits(sb.Weights[k]))
					return bits(sa.Weights[k]) < bits(sb.Weights[k]);
			}
		}
		if (_HasSewing)
		{
			const CMesh::CInterfaceLink &la = mbuild.InterfaceLinks[a], &lb = mbuild.InterfaceLinks[b];
			if (la.InterfaceId != lb.InterfaceId)
				return la.InterfaceId < lb.InterfaceId;
			if (la.InterfaceVertexId != lb.InterfaceVertexId)
				return la.InterfaceVertexId < lb.InterfaceVertexId;
		}
		for (const CMesh::CMeshBuild* bs : blendShapes)
		{
			const auto qa = positionKey(bs->Vertices[a]), qb = positionKey(bs->Vertices[b]);
			if (qa != qb)
				return qa < qb;
		}
		return false;
	};
	std::vector<sint32> order(n);
	for (size_t v = 0; v < n; ++v)
		order[v] = sint32(v);
	// Alike vertices end side by side, the lowest index first.
	std::stable_sort(order.begin(), order.end(), less);
	std::vector<sint32> first(n);
	// In sorted order "not less than" the one before means equal, so a run passes on the index of
	// its first member. If 1 and 3 of four vertices are alike, first is 0, 1, 2, 1.
	for (size_t i = 0; i < n; ++i)
		first[size_t(order[i])] = i > 0 && !less(order[i - 1], order[i]) ? first[size_t(order[i - 1])] : order[i];
	// Base vertices numbered in the order of their first build vertex.
	_BaseVertexOf.assign(n, -1);
	sint32 count = 0;
	for (size_t v = 0; v < n; ++v)
	{
		// The stable sort puts the lowest index first in a run, so first[v] is never above v and
		// new numbers come up in vertex order. In that example the base numbers are 0, 1, 2, 1.
		// buildMrmBaseMesh depends on this.
		const size_t f = size_t(first[v]);
		if (_BaseVertexOf[f] < 0)
			_BaseVertexOf[f] = count++;
		_BaseVertexOf[v] = _BaseVertexOf[f];
	}
}

uint32 CMRMBuilder::buildMrmBaseMesh(const CMesh::CMeshBuild& mbuild, CMRMLevelMesh& baseMesh,
                                     const std::vector<CMesh::CMeshBuild*>& blendShapes)
{
	baseMesh = CMRMLevelMesh();
	weldBaseVertices(mbuild, blendShapes);

	// Collects the attributes the build has, and the set is returned to the caller:
	// buildBlendShapes and buildRecord must use the same flags, or their attribute indices would
	// not match the wedges made here.
	uint32 flags = CVertexBuffer::PositionFlag;
	sint32 numAttributes = 0;
	const uint32 candidates[] = {CVertexBuffer::NormalFlag, CVertexBuffer::PrimaryColorFlag,
	                             CVertexBuffer::SecondaryColorFlag};
	for (uint32 flag : candidates)
	{
		if (mbuild.VertexFlags & flag)
		{
			flags |= flag;
			++numAttributes;
		}
	}
	for (uint s = 0; s < CVertexBuffer::MaxStage; ++s)
	{
		const uint32 flag = CVertexBuffer::TexCoord0Flag << s;
		if (mbuild.VertexFlags & flag)
		{
			flags |= flag;
			++numAttributes;
		}
	}
	baseMesh.NumAttributes = numAttributes;
	for (sint32 a = 0; a < numAttributes && a < sint32(VX3D_MRM_MAX_ATTRIB); ++a)
	{
		_BaseWedgeHeads[a].assign(mbuild.Vertices.size(), -1);
		_BaseWedgeNext[a].clear();
		_BaseWedgeNext[a].reserve(mbuild.Vertices.size());
	}
	vxassertmsg(baseMesh.NumAttributes <= sint32(VX3D_MRM_MAX_ATTRIB), ("baseMesh.NumAttributes<=VX3D_MRM_MAX_ATTRIB"));

	// Each base vertex takes the values of its first build vertex, alike in all of them.
	for (size_t v = 0; v < mbuild.Vertices.size(); ++v)
	{
		// A build vertex opens a new base vertex when its number equals the count so far; others
		// repeat one already added. With numbers 0, 1, 2, 1 the last vertex has 1 against a count
		// of 3 and is skipped.
		if (size_t(_BaseVertexOf[v]) != baseMesh.Vertices.size())
			continue;
		baseMesh.Vertices.push_back(mbuild.Vertices[v]);
		if (_Skinned)
			baseMesh.SkinWeights.push_back(mbuild.SkinWeights[v]);
		if (_HasSewing)
		{
			CMRMSewingLink link;
			link.InterfaceId = mbuild.InterfaceLinks[v].InterfaceId;
			link.InterfaceVertex = sint32(mbuild.InterfaceLinks[v].InterfaceVertexId);
			baseMesh.SewingLinks.push_back(link);
		}
	}
	baseMesh.Faces.resize(mbuild.Faces.size());
	baseMesh.CornerAttributes.assign(mbuild.Faces.size() * 3 * size_t(numAttributes), 0);
	CMRMValue values[VX3D_MRM_MAX_ATTRIB];
	for (size_t i = 0; i < mbuild.Faces.size(); ++i)
	{
		const CMesh::CFace& src = mbuild.Faces[i];
		CMRMLevelFace& dst = baseMesh.Faces[i];
		dst.MaterialId = src.MaterialId;
		for (sint k = 0; k < 3; ++k)
		{
			dst.Corner[k].Vertex = _BaseVertexOf[size_t(src.Corner[k].Vertex)];
			const uint n = corneValues(src.Corner[k], flags, values);
			sint32* wedges = baseMesh.cornerAttributes(i, k);
			// Wedges are looked up under the welded vertex, so faces that used separate but alike
			// build vertices end up on the same wedge when their values agree.
			for (uint a = 0; a < n; ++a)
				wedges[a] = addBaseWedge(baseMesh, sint32(a), dst.Corner[k].Vertex, values[a]);
		}
	}
	for (uint32 a = 0; a < VX3D_MRM_MAX_ATTRIB; ++a)
	{
		_BaseWedgeHeads[a].clear();
		_BaseWedgeNext[a].clear();
	}
	return flags;
}

// Returns the wedge of this vertex with this value, adding it when there is none. Each vertex has
// its own chain, so corners with equal values share a wedge and a seam is just where they differ:
// a cube corner with three face normals has three normal wedges. Two vertices never share one,
// whatever their values, and collapseEdge counts on that.
sint32 CMRMBuilder::addBaseWedge(CMRMLevelMesh& baseMesh, sint32 attrib, sint32 vertex, const CMRMValue& value)
{
	std::vector<CMRMValue>& values = baseMesh.WedgeValues[attrib];
	std::vector<sint32>& next = _BaseWedgeNext[attrib];
	sint32& head = _BaseWedgeHeads[attrib][size_t(vertex)];
	for (sint32 id = head; id >= 0; id = next[size_t(id)])
	{
		if (values[size_t(id)] == value)
			return id;
	}
	const sint32 id = sint32(values.size());
	values.push_back(value);
	next.push_back(head);
	head = id;
	return id;
}

bool CMRMBuilder::blendShapeMatches(const CMesh::CMeshBuild& mbuild, const CMesh::CMeshBuild& bs) const
{
	// The counts are compared first, so that the corner loop can index both face lists alike.
	// Shapes that pass can be read with the vertex and face numbers of the mesh build.
	if (bs.Vertices.size() != mbuild.Vertices.size() || bs.Faces.size() != mbuild.Faces.size())
		return false;
	for (size_t i = 0; i < bs.Faces.size(); ++i)
	{
		for (sint k = 0; k < 3; ++k)
		{
			if (bs.Faces[i].Corner[k].Vertex != mbuild.Faces[i].Corner[k].Vertex)
				return false;
		}
	}
	return true;
}

void CMRMBuilder::buildBlendShapes(CMRMLevelMesh& baseMesh, std::vector<CMesh::CMeshBuild*>& bsList, uint32 flags)
{
	baseMesh.BlendShapes.resize(bsList.size());
	CMRMValue values[VX3D_MRM_MAX_ATTRIB];
	for (size_t i = 0; i < bsList.size(); ++i)
	{
		const CMesh::CMeshBuild& bs = *bsList[i];
		vxassertmsg(_BaseVertexOf.size() == bs.Vertices.size(),
		            ("baseMesh.Vertices.size() == bsList[i]->Vertices.size()"));
		CMRMLevelBlendShape& dst = baseMesh.BlendShapes[i];
		dst.Vertices.assign(baseMesh.Vertices.size(), CVector());
		// Needs _BaseVertexOf from the weld of the same mesh build. Alike vertices write the same
		// entry, with equal positions, because the weld compared the shapes too.
		for (size_t v = 0; v < bs.Vertices.size() && v < _BaseVertexOf.size(); ++v)
			dst.Vertices[size_t(_BaseVertexOf[v])] = bs.Vertices[v];
		dst.NumAttributes = baseMesh.NumAttributes;
		// Starts from the base values, then overwrites them corner by corner through the base
		// mesh's wedge indices. A shape thus has the same wedges as the base, in the same order,
		// and collapseEdge can blend both with the same indices.
		for (sint32 a = 0; a < baseMesh.NumAttributes; ++a)
			dst.WedgeValues[a] = baseMesh.WedgeValues[a];
		for (size_t m = 0; m < baseMesh.Faces.size() && m < bs.Faces.size(); ++m)
		{
			for (sint k = 0; k < 3; ++k)
			{
				const uint n = corneValues(bs.Faces[m].Corner[k], flags, values);
				for (uint a = 0; a < n; ++a)
					dst.WedgeValues[a][baseMesh.cornerAttributes(m, k)[a]] = values[a];
			}
		}
	}
}

void CMRMBuilder::normalizeBaseMeshSkin(CMRMLevelMesh& baseMesh) const
{
	vxassertmsg(_Skinned, ("_Skinned"));
	for (CMesh::CSkinWeight& sw : baseMesh.SkinWeights)
		sw = sortAndNormalizeSkinWeight(sw);
}

// Drops weights that are not positive, sorts the others downwards and scales them to a sum of 1:
// 0.1, 0.5 and 0 become 0.5 / 0.6 = 0.83 and 0.1 / 0.6 = 0.17. The packed order is what the weight
// count in buildFinalMRM relies on. With no positive weight the result stays as constructed.
CMesh::CSkinWeight CMRMBuilder::sortAndNormalizeSkinWeight(const CMesh::CSkinWeight& sw)
{
	CMatrixWeight list[VX3D_MESH_SKINNING_MAX_MATRIX];
	uint size = 0;
	float sum = 0.f;
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		if (sw.Weights[i] > 0)
		{
			list[size].MatrixId = sw.MatrixId[i];
			list[size].Weight = sw.Weights[i];
			sum += sw.Weights[i];
			++size;
		}
	}
	sortByDecreasingWeight(list, list + size);
	CMesh::CSkinWeight result;
	for (uint i = 0; i < size; ++i)
	{
		result.MatrixId[i] = list[i].MatrixId;
		result.Weights[i] = list[i].Weight / sum;
	}
	return result;
}

// ---------------------------------------------------------------------------------------------
// Compile

template <class TRecord>
void CMRMBuilder::compile(const CMesh::CMeshBuild& mbuild, std::vector<CMesh::CMeshBuild*>& bsList,
                          const CMRMParameters& params, TRecord& mrmMesh, uint32 numMaxMaterial)
{
	mbuild.checkFaceVertices();
	// Held until the function returns, so that another builder cannot change the shared comparison
	// settings during buildFinalMRM.
	CCompileLock lock;
	vxassertmsg(params.DistanceFinest >= 0, ("params.DistanceFinest>=0"));
	vxassertmsg(params.DistanceMiddle > params.DistanceFinest, ("params.DistanceMiddle > params.DistanceFinest"));
	vxassertmsg(params.DistanceCoarsest > params.DistanceMiddle, ("params.DistanceCoarsest > params.DistanceMiddle"));
	_SkinReduction = params.SkinReduction;
	// Skinning needs all bits of the flag and one weight record per vertex; otherwise the mesh is
	// compiled as unskinned. This and _HasSewing have to be known before the base mesh is built,
	// because the weld compares skins and links accordingly.
	_Skinned = (mbuild.VertexFlags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag &&
	           mbuild.SkinWeights.size() == mbuild.Vertices.size();
	const uint32 nWantedLods = uint32(params.StepCount);
	const uint32 divisor = uint32(params.Divisor);
	_HasSewing = buildMRMSewingMeshes(mbuild, nWantedLods, divisor);

	// A blend shape that does not follow the mesh build corner for corner cannot be aligned.
	std::vector<CMesh::CMeshBuild*> blendShapes;
	for (size_t i = 0; i < bsList.size(); ++i)
	{
		if (bsList[i] && blendShapeMatches(mbuild, *bsList[i]))
			blendShapes.push_back(bsList[i]);
		else
			vxwarning("MRM: blend shape %u does not match the mesh build; left out", uint32(i));
	}
	CMRMLevelMesh baseMesh;
	// The order matters: this call welds the vertices and fills _BaseVertexOf, which
	// buildBlendShapes needs, and the skins must be sorted and scaled before the first collapse
	// blends them.
	const uint32 flags = buildMrmBaseMesh(mbuild, baseMesh, blendShapes);
	buildBlendShapes(baseMesh, blendShapes, flags);
	if (_Skinned)
		normalizeBaseMeshSkin(baseMesh);

	std::vector<CMRMLodMesh> lods;
	buildAllLods(std::move(baseMesh), lods, nWantedLods, divisor);
	CMRMMeshFinal finalMRM;
	buildFinalMRM(lods, finalMRM);
	buildMeshBuildMrm(finalMRM, mrmMesh, flags, numMaxMaterial, mbuild);
	// Set after the record is built, since buildRecord begins by replacing the whole record with
	// an empty one.
	mrmMesh.DistanceFinest = params.DistanceFinest;
	mrmMesh.DistanceMiddle = params.DistanceMiddle;
	mrmMesh.DistanceCoarsest = params.DistanceCoarsest;
}

void CMRMBuilder::compileMRM(const CMesh::CMeshBuild& mbuild, std::vector<CMesh::CMeshBuild*>& bsList,
                             const CMRMParameters& params, CMeshMRMGeomBuild& mrmMesh, uint32 numMaxMaterial)
{
	compile(mbuild, bsList, params, mrmMesh, numMaxMaterial);
}

void CMRMBuilder::compileMRM(const CMesh::CMeshBuild& mbuild, std::vector<CMesh::CMeshBuild*>& bsList,
                             const CMRMParameters& params, CMeshMRMSkinnedGeom::CMeshBuildMRM& mrmMesh,
                             uint32 numMaxMaterial)
{
	compile(mbuild, bsList, params, mrmMesh, numMaxMaterial);
}

// ---------------------------------------------------------------------------------------------
// Output

CRGBA CMRMBuilder::toColor(const CMRMValue& v)
{
	// Clamped before the cast, as a float outside the range of uint8 has no defined conversion.
	// The fraction is cut, not rounded: 127.9 gives 127.
	auto channel = [](float f) { return uint8(std::clamp(f, 0.f, 255.f)); };
	return CRGBA(channel(v.x), channel(v.y), channel(v.z), channel(v.w));
}

namespace
{

// The two LOD records name their fields differently.
std::vector<CMeshMRMGeom::CRdrPass>& passesOf(CMeshMRMGeom::CLod& lod)
{
	return lod.RdrPasses;
}
std::vector<CMeshMRMSkinnedGeom::CRdrPass>& passesOf(CMeshMRMSkinnedGeom::CLod& lod)
{
	return lod.RdrPass;
}
// Points to the first of an array of lists, one per possible number of weights: list g takes the
// wedges with g + 1 weights.
std::vector<uint32>* groupsOf(CMeshMRMGeom::CLod& lod)
{
	return lod.InfluencedVertices;
}
std::vector<uint32>* groupsOf(CMeshMRMSkinnedGeom::CLod& lod)
{
	return lod.SkinnedVertices;
}

void preparePass(CMeshMRMGeom::CRdrPass& pass, uint32 numFaces, bool wide)
{
	// The index width is chosen before the block is sized. The full number of indices is set here
	// because writeTriangles writes into the locked block by position.
	if (wide)
		pass.PBlock.setFormat(CIndexBuffer::Indices32);
	pass.PBlock.reserve(numFaces * 3);
	pass.PBlock.setNumIndexes(numFaces * 3);
}

void preparePass(CMeshMRMSkinnedGeom::CRdrPass& pass, uint32 numFaces, bool)
{
	// Just reserved, not sized: the matching writeTriangles appends its indices.
	pass.PBlock.reserve(numFaces * 3);
}

// A LOD's triangles in face order into the passes of their materials, each pass's index buffer
// locked once.
void writeTriangles(std::vector<CMeshMRMGeom::CRdrPass>& passes, const std::vector<CMRMMeshFinal::CFace>& faces,
                    const std::vector<sint32>& passOfMaterial)
{
	std::vector<std::unique_ptr<CIndexBufferReadWrite>> locks(passes.size());
	std::vector<uint32> at(passes.size(), 0);
	for (size_t p = 0; p < passes.size(); ++p)
	{
		locks[p] = std::make_unique<CIndexBufferReadWrite>();
		passes[p].PBlock.lock(*locks[p]);
	}
	for (const CMRMMeshFinal::CFace& f : faces)
	{
		// The same test as in the face count of buildRecord, so each pass receives exactly the
		// triangles it was sized for, and the pass looked up next exists. at[p] is the next free
		// index position in pass p.
		if (f.MaterialId < 0 || size_t(f.MaterialId) >= passOfMaterial.size())
			continue;
		const size_t p = size_t(passOfMaterial[size_t(f.MaterialId)]);
		locks[p]->setTri(at[p], uint32(f.WedgeId[0]), uint32(f.WedgeId[1]), uint32(f.WedgeId[2]));
		at[p] += 3;
	}
}

void writeTriangles(std::vector<CMeshMRMSkinnedGeom::CRdrPass>& passes, const std::vector<CMRMMeshFinal::CFace>& faces,
                    const std::vector<sint32>& passOfMaterial)
{
	for (const CMRMMeshFinal::CFace& f : faces)
	{
		if (f.MaterialId < 0 || size_t(f.MaterialId) >= passOfMaterial.size())
			continue;
		for (sint k = 0; k < 3; ++k)
			passes[size_t(passOfMaterial[size_t(f.MaterialId)])].PBlock.push_back(uint16(f.WedgeId[k]));
	}
}

} // namespace

template <class TRecord>
void CMRMBuilder::buildRecord(const CMRMMeshFinal& finalMRM, TRecord& mbuild, uint32 flags, uint32 numMaxMaterial,
                              const CMesh::CMeshBuild& mb)
{
	mbuild = TRecord();
	CVertexBuffer& vb = mbuild.VBuffer;

	// Vertex format.
	bool extended = false;
	// The plain format is used when each texture stage in use has two coordinates. Any other
	// number switches the whole vertex to the extended format, in which each value is declared
	// with its own type and initEx() follows the last one.
	for (uint s = 0; s < CVertexBuffer::MaxStage; ++s)
	{
		if ((flags & (CVertexBuffer::TexCoord0Flag << s)) && mb.NumCoords[s] != 2)
			extended = true;
	}
	if (extended)
	{
		vb.clearValueEx();
		if (flags & CVertexBuffer::PositionFlag)
			vb.addValueEx(CVertexBuffer::Position, CVertexBuffer::Float3);
		if (flags & CVertexBuffer::NormalFlag)
			vb.addValueEx(CVertexBuffer::Normal, CVertexBuffer::Float3);
		if (flags & CVertexBuffer::PrimaryColorFlag)
			vb.addValueEx(CVertexBuffer::PrimaryColor, CVertexBuffer::UChar4);
		if (flags & CVertexBuffer::SecondaryColorFlag)
			vb.addValueEx(CVertexBuffer::SecondaryColor, CVertexBuffer::UChar4);
		for (uint s = 0; s < CVertexBuffer::MaxStage; ++s)
		{
			if (!(flags & (CVertexBuffer::TexCoord0Flag << s)))
				continue;
			const CVertexBuffer::TValue value = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + s);
			if (mb.NumCoords[s] == 2)
				vb.addValueEx(value, CVertexBuffer::Float2);
			else if (mb.NumCoords[s] == 3)
				vb.addValueEx(value, CVertexBuffer::Float3);
			else
				vxassertmsg(0, ("0"));
		}
		vb.initEx();
	}
	else
		vb.setVertexFormat(flags);
	for (uint s = 0; s < CVertexBuffer::MaxStage; ++s)
		vb.setUVRouting(uint8(s), mb.UVRouting[s]);

	const uint32 numWedges = uint32(finalMRM.Wedges.size());
	vb.setNumVertices(numWedges);
	if (_Skinned)
		mbuild.SkinWeights.resize(numWedges);
	// 16-bit pass indices cannot reach past 65535: plain passes widen, skinned ones are cut.
	const bool wide = numWedges > 0x10000;
	if (wide)
		vxwarning("MRM: the final wedge table has %u entries, beyond 16-bit pass indices", numWedges);

	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint32 i = 0; i < numWedges; ++i)
		{
			const CMRMMeshFinal::CWedge& w = finalMRM.Wedges[i];
			vba.setVertexCoord(i, w.Vertex);
			// Runs through the attributes in the order corneValues stored them. Each flag that is
			// set must move it on by one, or all later attributes would be read from the wrong
			// place.
			uint a = 0;
			if (flags & CVertexBuffer::NormalFlag)
			{
				const CMRMValue& n = w.Attributes[a++];
				vba.setNormalCoord(i, CVector(n.x, n.y, n.z));
			}
			if (flags & CVertexBuffer::PrimaryColorFlag)
				vba.setColor(i, toColor(w.Attributes[a++]));
			if (flags & CVertexBuffer::SecondaryColorFlag)
				vba.setSpecular(i, toColor(w.Attributes[a++]));
			for (uint s = 0; s < CVertexBuffer::MaxStage; ++s)
			{
				if (!(flags & (CVertexBuffer::TexCoord0Flag << s)))
					continue;
				const CMRMValue& uv = w.Attributes[a++];
				if (mb.NumCoords[s] == 2)
					vba.setTexCoord(i, uint8(s), uv.x, uv.y);
				else if (mb.NumCoords[s] == 3)
					vba.setValueFloat3Ex(CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + s), i, uv.x, uv.y, uv.z);
				else
					vxassertmsg(0, ("0"));
			}
			if (_Skinned)
				mbuild.SkinWeights[i] = w.Skin;
		}

		// Kept across all levels, so the warning is given once per build, not once per level and
		// wedge.
		bool reportedNoWeight = false;
		mbuild.Lods.resize(finalMRM.Lods.size());
		for (size_t l = 0; l < finalMRM.Lods.size(); ++l)
		{
			const CMRMMeshFinal::CFinalLod& src = finalMRM.Lods[l];
			auto& lod = mbuild.Lods[l];
			lod.NumWedges = uint32(src.WedgeCount);
			lod.Geomorphs.resize(src.Geomorphs.size());
			for (size_t g = 0; g < src.Geomorphs.size(); ++g)
			{
				lod.Geomorphs[g].Start = uint32(src.Geomorphs[g].Start);
				lod.Geomorphs[g].End = uint32(src.Geomorphs[g].End);
			}

			std::vector<uint32> faceCount(numMaxMaterial, 0);
			for (const CMRMMeshFinal::CFace& f : src.Faces)
			{
				vxassertmsg(f.MaterialId >= 0, ("matId>=0"));
				vxassertmsg(f.MaterialId < sint32(numMaxMaterial), ("matId<(sint)nbMats"));
				if (f.MaterialId >= 0 && uint32(f.MaterialId) < numMaxMaterial)
					++faceCount[size_t(f.MaterialId)];
			}
			auto& passes = passesOf(lod);
			std::vector<sint32> passOfMaterial(numMaxMaterial, -1);
			// Materials without faces in this level get no pass: counts of 2, 0 and 5 give
			// passOfMaterial 0, -1 and 1. Passes are therefore in ascending material order.
			for (uint32 m = 0; m < numMaxMaterial; ++m)
			{
				if (faceCount[m] == 0)
					continue;
				passOfMaterial[m] = sint32(passes.size());
				passes.emplace_back();
				passes.back().MaterialId = m;
				preparePass(passes.back(), faceCount[m], wide);
			}
			writeTriangles(passes, src.Faces, passOfMaterial);

			std::vector<uint32>* groups = groupsOf(lod);
			for (uint g = 0; g < VX3D_MESH_SKINNING_MAX_MATRIX; ++g)
				groups[g].clear();
			lod.MatrixInfluences.clear();
			if (!_Skinned)
				continue;
			std::vector<bool> seen(numWedges, false);
			// Files a wedge once per level, under its number of weights. The mark is set before
			// the weight test, so a wedge without weight is not looked at again either.
			auto use = [&](sint32 w)
			{
				if (seen[size_t(w)])
					return;
				seen[size_t(w)] = true;
				const sint32 count = finalMRM.Wedges[size_t(w)].SkinWeightCount;
				if (count <= 0)
				{
					// Not filed under any group.
					if (!reportedNoWeight)
						vxwarning("MRM: skinned wedge %d has no positive weight; left out of the skin groups", w);
					reportedNoWeight = true;
					return;
				}
				groups[count - 1].push_back(uint32(w));
			};
			for (const CMRMMeshFinal::CFace& f : src.Faces)
			{
				for (sint k = 0; k < 3; ++k)
				{
					const sint32 w = f.WedgeId[k];
					// Ids below the slot count are geomorph slots. A slot has no skin itself, so
					// the two wedges it runs between are the ones to be skinned.
					if (w >= finalMRM.GeomorphSlotCount)
						use(w);
					else
					{
						use(src.Geomorphs[size_t(w)].Start);
						use(src.Geomorphs[size_t(w)].End);
					}
				}
			}
			for (uint g = 0; g < VX3D_MESH_SKINNING_MAX_MATRIX; ++g)
			{
				// Faces name the wedges in no particular order; sorted groups are walked in
				// ascending table order. The loop below then collects the matrices the level uses,
				// each once, in the order they are first met.
				std::sort(groups[g].begin(), groups[g].end());
				for (uint32 w : groups[g])
				{
					const CMesh::CSkinWeight& sw = finalMRM.Wedges[w].Skin;
					for (uint j = 0; j < VX3D_MESH_SKINNING_MAX_MATRIX; ++j)
					{
						if (j <= g)
							vxassertmsg(sw.Weights[j] > 0, ("matWeight>0"));
						else
							vxassertmsg(sw.Weights[j] == 0, ("matWeight==0"));
						if (sw.Weights[j] > 0 && std::find(lod.MatrixInfluences.begin(), lod.MatrixInfluences.end(),
						                                   sw.MatrixId[j]) == lod.MatrixInfluences.end())
							lod.MatrixInfluences.push_back(sw.MatrixId[j]);
					}
				}
			}
		}
	}
	mbuild.Skinned = _Skinned;

	// Blend shapes as deltas against the final wedges.
	const bool tangents = mb.MeshVertexProgram && mb.MeshVertexProgram->needTangentSpace();
	mbuild.BlendShapes.resize(finalMRM.BlendShapeFinals.size());
	for (size_t b = 0; b < finalMRM.BlendShapeFinals.size(); ++b)
	{
		const std::vector<CMRMMeshFinal::CWedge>& target = finalMRM.BlendShapeFinals[b].Wedges;
		CBlendShape& bs = mbuild.BlendShapes[b];
		bs.PosDeltas.assign(numWedges, CVector(0, 0, 0));
		bs.NormalDeltas.assign(numWedges, CVector(0, 0, 0));
		bs.UVDeltas.assign(numWedges, CUV(0, 0));
		bs.ColorDeltas.assign(numWedges, CRGBAF(0, 0, 0, 0));
		if (tangents)
			bs.TangentDeltas.assign(numWedges, CVector(0, 0, 0));
		// All ones marks a wedge that the shape leaves alone; keep() replaces it with the wedge's
		// own index. The geomorph slots are alike in both tables, so they give no delta and drop
		// out.
		bs.VertexIds.assign(numWedges, 0xFFFFFFFFu);
		bool usedPos = false, usedNorm = false, usedUV = false, usedCol = false, usedTg = false;
		for (uint32 j = 0; j < numWedges; ++j)
		{
			const CMRMMeshFinal::CWedge& ref = finalMRM.Wedges[j];
			const CMRMMeshFinal::CWedge& tgt = target[j];
			auto keep = [&](bool& used)
			{
				used = true;
				bs.VertexIds[j] = j;
			};
			const CVector dp = tgt.Vertex - ref.Vertex;
			if (dp.norm() > 0.001f)
			{
				bs.PosDeltas[j] = dp;
				keep(usedPos);
			}
			uint a = 0;
			if (flags & CVertexBuffer::NormalFlag)
			{
				const CVector dn(tgt.Attributes[a].x - ref.Attributes[a].x, tgt.Attributes[a].y - ref.Attributes[a].y,
				                 tgt.Attributes[a].z - ref.Attributes[a].z);
				if (dn.norm() > 0.001f)
				{
					bs.NormalDeltas[j] = dn;
					keep(usedNorm);
				}
				++a;
			}
			if (flags & CVertexBuffer::PrimaryColorFlag)
			{
				const CMRMValue& t = tgt.Attributes[a];
				const CMRMValue& r = ref.Attributes[a];
				// Brought to the range 0 to 1 before subtracting, so a channel going from 0 to 255
				// gives 1. The limit applies to the squared length, 0.0001 standing for a length
				// of 0.01, or about 2.5 steps of one channel.
				const CRGBAF dc(t.x / 255.f - r.x / 255.f, t.y / 255.f - r.y / 255.f, t.z / 255.f - r.z / 255.f,
				                t.w / 255.f - r.w / 255.f);
				if (dc.R * dc.R + dc.G * dc.G + dc.B * dc.B + dc.A * dc.A > 0.0001f)
				{
					bs.ColorDeltas[j] = dc;
					keep(usedCol);
				}
				++a;
			}
			// Shapes carry no delta for the secondary colour, but its attribute has to be stepped
			// over to reach the texture coordinates.
			if (flags & CVertexBuffer::SecondaryColorFlag)
				++a;
			if (flags & CVertexBuffer::TexCoord0Flag)
			{
				const CUV du(tgt.Attributes[a].x - ref.Attributes[a].x, tgt.Attributes[a].y - ref.Attributes[a].y);
				if (du.u * du.u + du.v * du.v > 0.0001f)
				{
					bs.UVDeltas[j] = du;
					keep(usedUV);
				}
				++a;
			}
			if (tangents && a < VX3D_MRM_MAX_ATTRIB)
			{
				const CVector dt(tgt.Attributes[a].x - ref.Attributes[a].x, tgt.Attributes[a].y - ref.Attributes[a].y,
				                 tgt.Attributes[a].z - ref.Attributes[a].z);
				if (dt.norm() > 0.001f)
				{
					bs.TangentDeltas[j] = dt;
					keep(usedTg);
				}
			}
		}
		// Keep only the referenced wedges.
		uint32 m = 0;
		// Packs the entries in place. m never passes j, so nothing is overwritten before it is
		// read: if just wedges 2 and 5 changed, they move to entries 0 and 1, and VertexIds
		// becomes 2, 5.
		for (uint32 j = 0; j < numWedges; ++j)
		{
			if (bs.VertexIds[j] == 0xFFFFFFFFu)
				continue;
			bs.VertexIds[m] = bs.VertexIds[j];
			bs.PosDeltas[m] = bs.PosDeltas[j];
			bs.NormalDeltas[m] = bs.NormalDeltas[j];
			bs.UVDeltas[m] = bs.UVDeltas[j];
			bs.ColorDeltas[m] = bs.ColorDeltas[j];
			if (tangents)
				bs.TangentDeltas[m] = bs.TangentDeltas[j];
			++m;
		}
		// A kind of delta that no wedge uses is emptied. The others get the length of VertexIds,
		// zero entries included, so that one index serves all the lists that are left.
		auto cut = [m](auto& list, bool used)
		{
			if (used)
				list.resize(m);
			else
				list.clear();
		};
		cut(bs.PosDeltas, usedPos);
		cut(bs.NormalDeltas, usedNorm);
		cut(bs.UVDeltas, usedUV);
		cut(bs.ColorDeltas, usedCol);
		cut(bs.TangentDeltas, usedTg);
		bs.VertexIds.resize(m);
	}
}

void CMRMBuilder::buildMeshBuildMrm(const CMRMMeshFinal& finalMRM, CMeshMRMGeomBuild& mbuild, uint32 flags,
                                    uint32 numMaxMaterial, const CMesh::CMeshBuild& mb)
{
	buildRecord(finalMRM, mbuild, flags, numMaxMaterial, mb);
}

void CMRMBuilder::buildMeshBuildMrm(const CMRMMeshFinal& finalMRM, CMeshMRMSkinnedGeom::CMeshBuildMRM& mbuild,
                                    uint32 flags, uint32 numMaxMaterial, const CMesh::CMeshBuild& mb)
{
	buildRecord(finalMRM, mbuild, flags, numMaxMaterial, mb);
}

} // namespace VX3D
