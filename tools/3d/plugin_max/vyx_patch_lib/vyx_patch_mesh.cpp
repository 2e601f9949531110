/*
 * Keeps the tile data that belongs to a 3ds Max patch mesh, one UI_PATCH per patch and one
 * UI_VERTEX per vertex, in step with the host PatchMesh, and turns both into a drawable triangle
 * mesh. Topology edits first renumber or release records and bindings, then mark the bindings
 * stale. BuildMesh runs UpdateBinding, which finds the handles around bound vertices and moves
 * them onto their edges, and then refills what the validity intervals call stale. Display and hit
 * testing both start from BuildMesh, and hits go back to tile numbers through MapHit. Renumbering
 * arrays, the vertex edge table and the build counter are shared by all objects.
 */
#include "vyx_patch_mesh.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "path_mesh_alloc.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

// ---------------------------------------------------------------------------------------------
// Tiles and patches

void tileDesc::setCase(int nCase)
{
	vxassert((nCase >= 0) && (nCase < 5));
	if (nCase < 0 || nCase >= 5)
		return;
	// The case sits in the low three bits and the displacement in the four above, so the mask
	// leaves the rest alone: Flags 0x1A (displacement 3, case 2) with case 4 becomes 0x1C.
	Flags = uint16((Flags & ~7) | nCase);
}

// Replaces bits 3 to 6 of Flags and keeps the case below them: 0x1C with displacement 5 becomes
// 0x2C. A value out of range changes nothing.
void tileDesc::setDisplace(int nDisplace)
{
	vxassert((nDisplace >= 0) && (nDisplace < DISPLACE_COUNT));
	if (nDisplace < 0 || nDisplace >= DISPLACE_COUNT)
		return;
	Flags = uint16((Flags & ~(15 << 3)) | (nDisplace << 3));
}

// Sets the tile grid to 2^nU by 2^nV. With keep, the tiles and corner colours that fit both sizes
// stay at the same (u, v), while the rest become empty tiles and white corners. Edge flags are not
// touched, so a caller that reuses a patch sets them itself.
void UI_PATCH::Init(int nU, int nV, bool keep)
{
	vxassert(nU >= 0 && nU <= 4 && nV >= 0 && nV <= 4);
	if (nU < 0 || nU > 4 || nV < 0 || nV > 4)
		return;
	// Rows are packed at the current width, so a resize moves entries within the same array and
	// has to read from a copy: tile (1, 2) goes from index 9 at width 4 to index 17 at width 8.
	const UI_PATCH old = *this;
	Log2TilesU = nU;
	Log2TilesV = nV;
	const int w = 1 << nU, h = 1 << nV;
	// Without keep the old size counts as 0 by 0, so no tile passes the test below and the old
	// exponents are not used.
	const int w0 = keep ? 1 << old.Log2TilesU : 0, h0 = keep ? 1 << old.Log2TilesV : 0;
	const int kw = std::min(w, w0), kh = std::min(h, h0);
	for (int v = 0; v < h; ++v)
		for (int u = 0; u < w; ++u)
		{
			tileDesc& t = Tile[v * w + u];
			if (u < kw && v < kh)
				t = old.Tile[v * w0 + u];
			else
				t.setEmpty();
		}
	// Colours belong to tile corners, hence one more per row and column than tiles: a 4 by 2 patch
	// has 5 by 3 of them.
	for (int v = 0; v <= h; ++v)
		for (int u = 0; u <= w; ++u)
			Color[v * (w + 1) + u] = keep && u <= kw && v <= kh ? old.Color[v * (w0 + 1) + u] : 0xffffff;
}

// An index out of range yields tile 0, so the reference is usable, but writing through it then
// changes tile 0.
tileDesc& UI_PATCH::getTileDesc(int iD)
{
	vxassert(iD < getTileSize());
	return Tile[iD >= 0 && iD < getTileSize() ? iD : 0];
}

const tileDesc& UI_PATCH::getTileDesc(int iD) const
{
	vxassert(iD < getTileSize());
	return Tile[iD >= 0 && iD < getTileSize() ? iD : 0];
}

uint32 UI_PATCH::getColor(int iD) const
{
	vxassert(iD < getColorSize());
	return iD >= 0 && iD < getColorSize() ? Color[iD] : 0;
}

void UI_PATCH::setColor(int iD, uint32 color)
{
	vxassert(iD < getColorSize());
	if (iD >= 0 && iD < getColorSize())
		Color[iD] = color;
}

// Bit 0 of the entry is the flag. The other bits are carried along by setEdgeFlag, Save and Load
// without being read here.
bool UI_PATCH::getEdgeFlag(int edge) const
{
	vxassert((edge >= 0) && (edge < 4));
	return edge >= 0 && edge < 4 && (EdgeFlag[edge] & 1) != 0;
}

void UI_PATCH::setEdgeFlag(int edge, bool flag)
{
	vxassert((edge >= 0) && (edge < 4));
	if (edge >= 0 && edge < 4)
		EdgeFlag[edge] = (EdgeFlag[edge] & ~1u) | (flag ? 1u : 0u);
}

// Compares the complete arrays, including entries beyond the tile and colour counts in use.
bool UI_PATCH::operator==(const UI_PATCH& o) const
{
	if (Log2TilesU != o.Log2TilesU || Log2TilesV != o.Log2TilesV)
		return false;
	if (!std::equal(std::begin(EdgeFlag), std::end(EdgeFlag), std::begin(o.EdgeFlag)))
		return false;
	for (int i = 0; i < MAX_TILES; ++i)
		if (!(Tile[i] == o.Tile[i]))
			return false;
	return std::equal(std::begin(Color), std::end(Color), std::begin(o.Color));
}

// ---------------------------------------------------------------------------------------------
// Edges around vertices

void CVertexEdgeTable::build(const PatchMesh& mesh)
{
	// One array holds everything: a (count, offset) pair per vertex, then the edge lists the
	// offsets point to. For 3 vertices and the edges (0,1) and (1,2), the pairs take 6 entries,
	// the offsets are 6, 7 and 9, and the array ends at 10.
	const int n = std::max(0, mesh.numVerts);
	_Table.assign(size_t(2 * n), 0);
	const int edgeCount = std::min(mesh.numEdges, int(mesh.edges.size()));
	auto valid = [&](int v) { return v >= 0 && v < n; };
	// First pass: count the edges at each vertex to learn how long its list will be. An end
	// outside the mesh is skipped, while the other end of that edge still counts.
	for (int e = 0; e < edgeCount; ++e)
	{
		const PatchEdge& edge = mesh.edges[size_t(e)];
		if (valid(edge.v1))
			++_Table[size_t(2 * edge.v1)];
		if (valid(edge.v2))
			++_Table[size_t(2 * edge.v2)];
	}
	uint32 running = uint32(2 * n);
	for (int v = 0; v < n; ++v)
	{
		_Table[size_t(2 * v + 1)] = running;
		running += _Table[size_t(2 * v)];
		// The count goes back to 0 because the second pass uses it as the write position within
		// the list and so counts it up again.
		_Table[size_t(2 * v)] = 0;
	}
	_Table.resize(running);
	for (int e = 0; e < edgeCount; ++e)
	{
		const PatchEdge& edge = mesh.edges[size_t(e)];
		for (int v : {edge.v1, edge.v2})
			if (valid(v))
			{
				_Table[_Table[size_t(2 * v + 1)] + _Table[size_t(2 * v)]] = uint32(e);
				++_Table[size_t(2 * v)];
			}
	}
}

// The vertex has to belong to the mesh last given to build. A negative one, or a table not built
// yet, gives 0.
uint32 CVertexEdgeTable::getEdgeCount(int vertex) const
{
	if (vertex < 0 || size_t(2 * vertex + 1) >= _Table.size())
		return 0;
	return _Table[size_t(2 * vertex)];
}

// The pointer goes into the table's own array and is good until the next build. A vertex without
// edges gives null, so loops are bounded by getEdgeCount.
const uint32* CVertexEdgeTable::getEdges(int vertex) const
{
	if (getEdgeCount(vertex) == 0)
		return nullptr;
	return _Table.data() + _Table[size_t(2 * vertex + 1)];
}

// One table serves all meshes and is not destroyed. Its contents describe the mesh last built, so
// build has to run before it is read for another one.
CVertexEdgeTable& vertexEdgeTable()
{
	static CVertexEdgeTable* table = new CVertexEdgeTable;
	return *table;
}

bool EdgeHasVertex(int vertex, int edge, const PatchMesh& mesh)
{
	if (edge < 0 || edge >= int(mesh.edges.size()))
		return false;
	return mesh.edges[size_t(edge)].v1 == vertex || mesh.edges[size_t(edge)].v2 == vertex;
}

// ---------------------------------------------------------------------------------------------
// FPatchMesh

FPatchMesh::FPatchMesh()
{
	// The three arrays are borrowed from shared pools and handed back by the destructor. The
	// object owns them for its whole life, and copying moves contents, not pointers.
	CPatchAllocator& pools = GetAllocator();
	UIPatch = pools.AllocPatch.allocate();
	UIVertex = pools.AllocVertex.allocate();
	MapHit = pools.AllocInt.allocate();
}

// Starts with default tiles and the bindings recorded as hooks in the mesh. A null mesh leaves
// what the default constructor made.
FPatchMesh::FPatchMesh(PatchMesh* mesh) : FPatchMesh()
{
	if (!mesh)
		return;
	// The arrays may come back from the pools with another object's entries: this object's data
	// starts from the mesh alone.
	UIPatch->clear();
	UIVertex->clear();
	MapHit->clear();
	// The sizes come before the hooks, because BindingVertex refuses a vertex or patch that has no
	// record yet.
	SetUIPatchSize(mesh->numPatches);
	SetUIVertexSize(mesh->numVerts);
	for (const PatchHook& hook : mesh->hooks)
		AddHook(hook.vert, hook.edge, *mesh);
}

// Delegating first gives the copy arrays of its own. It also means the object counts as
// constructed from then on, so an exception while copying runs the destructor and the arrays go
// back to the pools.
FPatchMesh::FPatchMesh(const FPatchMesh& other) : FPatchMesh()
{
	*UIPatch = *other.UIPatch;
	*UIVertex = *other.UIVertex;
	*MapHit = *other.MapHit;
	copyMembers(other);
}

FPatchMesh& FPatchMesh::operator=(const FPatchMesh& other)
{
	if (this != &other)
	{
		*UIPatch = *other.UIPatch;
		*UIVertex = *other.UIVertex;
		*MapHit = *other.MapHit;
		copyMembers(other);
	}
	return *this;
}

// Copies what lies outside the pooled arrays, which both callers copy beforehand. The validity
// intervals travel together with the display mesh they describe, so a valid source gives a copy
// that needs no rebuild.
void FPatchMesh::copyMembers(const FPatchMesh& other)
{
	ValidGeom = other.ValidGeom;
	ValidTopo = other.ValidTopo;
	ValidTexmap = other.ValidTexmap;
	ValidSelect = other.ValidSelect;
	ValidDisplay = other.ValidDisplay;
	ValidBindingPos = other.ValidBindingPos;
	ValidBindingInfo = other.ValidBindingInfo;
	TileSel = other.TileSel;
	TileSteps = other.TileSteps;
	TileMode = other.TileMode;
	KeepMapping = other.KeepMapping;
	Transitions = other.Transitions;
	DisplayMesh = other.DisplayMesh;
	BuildStamp = other.BuildStamp;
	DisplayMeshTileMode = other.DisplayMeshTileMode;
	SelLevel = other.SelLevel;
}

FPatchMesh::~FPatchMesh()
{
	CPatchAllocator& pools = GetAllocator();
	pools.AllocPatch.free(UIPatch);
	pools.AllocVertex.free(UIVertex);
	pools.AllocInt.free(MapHit);
}

// Unlike UI_PATCH::getTileDesc there is no fallback: the index must be in range. The reference
// does not survive a change of the patch count.
UI_PATCH& FPatchMesh::getUIPatch(int iD)
{
	vxassert(iD < getUIPatchSize());
	return (*UIPatch)[size_t(iD)];
}

const UI_PATCH& FPatchMesh::getUIPatch(int iD) const
{
	vxassert(iD < getUIPatchSize());
	return (*UIPatch)[size_t(iD)];
}

UI_VERTEX& FPatchMesh::getUIVertex(int iD)
{
	vxassert(iD < getUIVertexSize());
	return (*UIVertex)[size_t(iD)];
}

const UI_VERTEX& FPatchMesh::getUIVertex(int iD) const
{
	vxassert(iD < getUIVertexSize());
	return (*UIVertex)[size_t(iD)];
}

// Grows or shrinks at the end: existing patches keep their data, and new ones get 16 by 16 empty
// tiles with white corners. The tile selection is resized along with it, keeping its bits, so that
// both cover the same patches.
void FPatchMesh::SetUIPatchSize(int n)
{
	n = std::max(0, n);
	const size_t old = UIPatch->size();
	// Room is asked for before resize allocates, and for the added patches alone.
	if (size_t(n) > old)
		roomForMemory(itemBytes(size_t(n) - old, sizeof(UI_PATCH)), "the tiles of " + std::to_string(n) + " patches");
	UIPatch->resize(size_t(n));
	for (size_t i = old; i < size_t(n); ++i)
	{
		(*UIPatch)[i] = UI_PATCH();
		(*UIPatch)[i].Init(4, 4, false);
	}
	TileSel.SetSize(NUM_TILE_SEL * n, TRUE);
}

// New records are default ones and records past n are dropped. Bindings that name a dropped vertex
// as their primary are not searched for here.
void FPatchMesh::SetUIVertexSize(int n)
{
	n = std::max(0, n);
	const size_t old = UIVertex->size();
	UIVertex->resize(size_t(n));
	for (size_t i = old; i < size_t(n); ++i)
		(*UIVertex)[i] = UI_VERTEX();
}

namespace
{

// Raw little-endian fields of the scene record.
template <class T> void put(ISave* s, T value)
{
	uint8 bytes[sizeof(T)];
	// Widening a negative value repeats its sign bit, so the bytes come out in two's complement: a
	// 32-bit -2 is written as FE FF FF FF.
	for (size_t i = 0; i < sizeof(T); ++i)
		bytes[i] = uint8(uint64(value) >> (8 * i));
	ULONG written = 0;
	s->Write(bytes, ULONG(sizeof(T)), &written);
}

class CRecordReader
{
public:
	// Borrows the ILoad, which has to outlive the reader.
	explicit CRecordReader(ILoad* l) : _Load(l) {}
	template <class T> bool get(T& value)
	{
		// Reads exactly sizeof(T) bytes, lowest first: 05 01 gives 261 for a 16-bit field. A short
		// or failed read returns false and leaves value as it was, which Load relies on for its
		// defaults.
		uint8 bytes[sizeof(T)];
		ULONG read = 0;
		if (_Load->Read(bytes, ULONG(sizeof(T)), &read) != IO_OK || read != sizeof(T))
			return false;
		uint64 v = 0;
		for (size_t i = 0; i < sizeof(T); ++i)
			v |= uint64(bytes[i]) << (8 * i);
		value = T(v);
		return true;
	}

private:
	ILoad* _Load;
};

// The smallest patch and vertex the record can hold, against which counts are checked.
constexpr uint32 MinPatchBytes = 8 + 4 + 8 + 4 + 4 * 4;
// One byte for the bound flag, then ten 32-bit fields: the type, seven indices, the type again and
// the primary vertex.
constexpr uint32 MinVertexBytes = 1 + 4 * 10;

} // namespace

// Writes the record in the exact order in which Load reads it, with no field tags, so a change of
// layout needs a new version number and a branch in Load. The tile selection is not part of the
// record.
IOResult FPatchMesh::Save(ISave* isave)
{
	put<uint32>(isave, FPATCH_MESH_VERSION);
	put<uint32>(isave, uint32(UIPatch->size()));
	for (const UI_PATCH& p : *UIPatch)
	{
		put<sint32>(isave, p.Log2TilesU);
		put<sint32>(isave, p.Log2TilesV);
		const int tiles = p.getTileSize();
		put<uint32>(isave, uint32(tiles));
		for (int t = 0; t < tiles; ++t)
		{
			const tileDesc& d = p.Tile[t];
			put<uint16>(isave, d.NumLayers);
			put<uint16>(isave, d.Flags);
			// The displacement is also within Flags. Load sets it from this byte after reading the
			// flags, so this one counts.
			put<uint8>(isave, uint8(d.getDisplace()));
			// Three zero bytes fill up the displacement's 32-bit word. Load reads them as
			// reserved.
			for (int l = 0; l < 3; ++l)
				put<uint8>(isave, 0);
			for (int l = 0; l < 3; ++l)
			{
				put<uint32>(isave, uint32(d.Layer[l].Tile));
				// The rotation byte is sign-extended to 32 bits: 0xFF is written as -1, and Load
				// cuts it back to 0xFF.
				put<sint32>(isave, sint32(sint8(d.Layer[l].Rotate)));
			}
		}
		const int colors = p.getColorSize();
		put<uint32>(isave, uint32(colors));
		for (int c = 0; c < colors; ++c)
			put<uint32>(isave, p.Color[c]);
		for (uint32 e : p.EdgeFlag)
			put<uint32>(isave, e);
	}
	put<uint32>(isave, uint32(UIVertex->size()));
	for (const UI_VERTEX& v : *UIVertex)
	{
		const UI_VERTEX::CBinding& b = v.Binding;
		put<uint8>(isave, b.bBound);
		put<uint32>(isave, b.nType);
		// The 16-bit indices are stored as 32 bits without sign, so an unset 0xffff is written as
		// 65535 and comes back as 0xffff.
		for (uint16 f : {b.nEdge, b.nPatch, b.nVecB, b.nVecBFar, b.nVecA, b.nVecAFar, b.nVecT})
			put<uint32>(isave, f);
		// The type goes out a second time after the indices. Load reads both and keeps this one.
		put<uint32>(isave, b.nType);
		put<uint32>(isave, b.nPrimary);
	}
	put<sint32>(isave, TileSteps);
	put<uint8>(isave, TileMode ? 1 : 0);
	put<uint8>(isave, KeepMapping ? 1 : 0);
	put<sint32>(isave, Transitions);
	put<sint32>(isave, SelLevel);
	return IO_OK;
}

// Accepts versions from 1 to the current one. Any failed read or impossible count returns IO_ERROR
// with the object's tiles, vertices and settings unchanged.
IOResult FPatchMesh::Load(ILoad* iload)
{
	CRecordReader r(iload);
	uint32 version = 0;
	if (!r.get(version) || version == 0 || version > FPATCH_MESH_VERSION)
		return IO_ERROR;

	// Everything is read aside and kept only once the whole record has read well.
	uint32 patchCount = 0;
	// A count that could not fit the chunk is refused before memory is taken for it. The product
	// is made in 64 bits: with 40 bytes a patch, 0x20000000 patches would wrap to 0 in 32 bits and
	// pass.
	if (!r.get(patchCount) || uint64(patchCount) * MinPatchBytes > iload->CurChunkLength())
		return IO_ERROR;
	std::vector<UI_PATCH> patches;
	for (uint32 i = 0; i < patchCount; ++i)
	{
		UI_PATCH p;
		// Starting from the patch already held at this index keeps what an older record lacks,
		// such as the edge flags before version 7.
		if (i < UIPatch->size())
			p = (*UIPatch)[i];
		else
			p.Init(4, 4, false);
		if (!r.get(p.Log2TilesU) || !r.get(p.Log2TilesV))
			return IO_ERROR;
		// Must come before the counts are compared and the arrays indexed, since Tile and Color
		// have room for exponents up to 4.
		if (p.Log2TilesU < 0 || p.Log2TilesU > 4 || p.Log2TilesV < 0 || p.Log2TilesV > 4)
			return IO_ERROR;
		uint32 tiles = 0;
		// The stored count has to agree with the exponents, or the following fields would be read
		// from the wrong place.
		if (!r.get(tiles) || tiles != uint32(p.getTileSize()))
			return IO_ERROR;
		for (uint32 t = 0; t < tiles; ++t)
		{
			tileDesc& d = p.Tile[t];
			// Before version 3 a tile was two 32-bit words. They are read to stay in step with the
			// record, and the tile ends up empty.
			if (version < 3)
			{
				uint32 dropped[2];
				if (!r.get(dropped[0]) || !r.get(dropped[1]))
					return IO_ERROR;
				d.setEmpty();
				continue;
			}
			// Layer has three entries, so a larger count would index past it later.
			if (!r.get(d.NumLayers) || d.NumLayers > 3)
				return IO_ERROR;
			d.Flags = 0;
			if (version >= 5 && !r.get(d.Flags))
				return IO_ERROR;
			// From version 9 the displacement has its own byte. Older records get a random one
			// from 0 to 7, replacing what the flags held, so loading them twice can give different
			// displacements.
			if (version >= 9)
			{
				uint8 displace = 0;
				if (!r.get(displace))
					return IO_ERROR;
				d.setDisplace(displace & 15);
			}
			else
				d.setDisplace(crtRand() & 7);
			for (int l = 0; l < 3; ++l)
			{
				uint8 reserved = 0;
				if (!r.get(reserved))
					return IO_ERROR;
			}
			for (int l = 0; l < 3; ++l)
			{
				uint32 tile = 0;
				sint32 rotate = 0;
				if (!r.get(tile) || !r.get(rotate))
					return IO_ERROR;
				d.Layer[l].Tile = uint16(tile);
				d.Layer[l].Rotate = uint8(rotate);
			}
		}
		uint32 colors = 0;
		if (!r.get(colors) || colors != uint32(p.getColorSize()))
			return IO_ERROR;
		for (uint32 c = 0; c < colors; ++c)
		{
			uint32 color = 0;
			if (!r.get(color))
				return IO_ERROR;
			p.setColor(int(c), color);
		}
		// Colours are present in older records and have to be read past, but before version 6 they
		// are replaced by white.
		if (version < 6)
			for (uint32 c = 0; c < colors; ++c)
				p.setColor(int(c), 0xffffff);
		if (version >= 7)
			for (uint32& e : p.EdgeFlag)
				if (!r.get(e))
					return IO_ERROR;
		patches.push_back(p);
	}

	uint32 vertexCount = 0;
	if (!r.get(vertexCount) || uint64(vertexCount) * MinVertexBytes > iload->CurChunkLength())
		return IO_ERROR;
	// The binding indices are taken as stored, not checked against the mesh. UpdateBindingInfo and
	// UpdateBindingPos test them before use and release what does not fit.
	std::vector<UI_VERTEX> vertices(vertexCount);
	for (uint32 i = 0; i < vertexCount; ++i)
	{
		UI_VERTEX::CBinding& b = vertices[i].Binding;
		uint32 kind = 0, fields[7], primary = 0;
		if (!r.get(b.bBound) || !r.get(kind))
			return IO_ERROR;
		for (uint32& f : fields)
			if (!r.get(f))
				return IO_ERROR;
		// Overwrites the type read before the seven indices, so the second copy is kept.
		if (!r.get(kind) || !r.get(primary))
			return IO_ERROR;
		b.nType = uint8(kind);
		b.nEdge = uint16(fields[0]);
		b.nPatch = uint16(fields[1]);
		b.nVecB = uint16(fields[2]);
		b.nVecBFar = uint16(fields[3]);
		b.nVecA = uint16(fields[4]);
		b.nVecAFar = uint16(fields[5]);
		b.nVecT = uint16(fields[6]);
		b.nPrimary = uint16(primary);
	}

	// Starts from the current value because most versions do not store it: the record carries
	// transitions in versions 4 and 9.
	sint32 tileSteps = 0, transitions = Transitions, selLevel = 0;
	uint8 tileMode = 0, keepMapping = 0;
	if (!r.get(tileSteps) || !r.get(tileMode) || !r.get(keepMapping))
		return IO_ERROR;
	if ((version == 4 || version == 9) && !r.get(transitions))
		return IO_ERROR;
	if (!r.get(selLevel))
		return IO_ERROR;

	*UIPatch = std::move(patches);
	// Existing selection bits are kept for the patches that remain, since the record brings none
	// of its own.
	TileSel.SetSize(NUM_TILE_SEL * int(UIPatch->size()), TRUE);
	*UIVertex = std::move(vertices);
	TileSteps = tileSteps;
	TileMode = tileMode != 0;
	KeepMapping = keepMapping != 0;
	Transitions = transitions;
	SelLevel = selLevel;
	// Nothing derived from the old data may be used again: the next BuildMesh finds the handles,
	// places the bound vertices and refills the mesh from the start.
	ValidGeom = ValidTopo = ValidTexmap = ValidSelect = ValidDisplay = NEVER;
	ValidBindingPos = ValidBindingInfo = NEVER;
	return IO_OK;
}

namespace
{

// Calls f(corner) for the four corners of every selected tile of the patches.
template <class F> void forEachSelectedTileCorner(const FPatchMesh& data, PatchMesh& patch, F f)
{
	// The host and the tile data can differ in size while an edit is under way, so the loop stops
	// at the smaller of the two.
	const int count = std::min(patch.numPatches, data.getUIPatchSize());
	for (int p = 0; p < count; ++p)
	{
		const UI_PATCH& ui = data.getUIPatch(p);
		const int w = 1 << ui.Log2TilesU, h = 1 << ui.Log2TilesV;
		for (int v = 0; v < h; ++v)
			for (int u = 0; u < w; ++u)
			{
				// The selection has a fixed row length, whatever the patch's tile count, while
				// Tile rows are packed. Indexing it by the patch's own width would pick other
				// tiles.
				if (!data.TileSel[p * NUM_TILE_SEL + v * MAX_TILE_IN_PATCH + u])
					continue;
				const Patch& hp = patch.patches[size_t(p)];
				// Tile corners as fractions of the patch: with 4 tiles along u, tile 3 runs from
				// 0.75 to 1.
				const float u0 = float(u) / float(w), u1 = float(u + 1) / float(w);
				const float v0 = float(v) / float(h), v1 = float(v + 1) / float(h);
				f(hp.interp(&patch, u0, v0));
				f(hp.interp(&patch, u1, v0));
				f(hp.interp(&patch, u1, v1));
				f(hp.interp(&patch, u0, v1));
			}
	}
}

} // namespace

// Returns the middle of the box around the selected tiles' corners, not their average. The corners
// are transformed before they enter the box, so its sides follow the world axes. The result has a
// meaning only when found comes back true.
Point3 FPatchMesh::GetTileSelCenter(PatchMesh& patch, TimeValue t, INode* node, bool& found)
{
	const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
	Box3 box;
	found = false;
	forEachSelectedTileCorner(*this, patch,
	                          [&](const Point3& p)
	                          {
		                          box += p * tm;
		                          found = true;
	                          });
	return box.Center();
}

// Takes its axes from the node and its origin from the selection. Here the box is built in the
// mesh's own space and its centre is transformed afterwards, so for a rotated node it can differ
// from GetTileSelCenter.
void FPatchMesh::GetTileSelTM(Matrix3& tm, PatchMesh& patch, TimeValue t, INode* node, bool& found)
{
	Box3 box;
	found = false;
	forEachSelectedTileCorner(*this, patch,
	                          [&](const Point3& p)
	                          {
		                          box += p;
		                          found = true;
	                          });
	const Point3 center = node ? box.Center() * node->GetObjectTM(t) : box.Center();
	tm = node ? node->GetNodeTM(t) : Matrix3();
	tm.SetTrans(center);
}

// ---------------------------------------------------------------------------------------------
// Binding of vertices onto the edges of bigger patches

namespace
{

// An index has to lie below both the count the mesh states and the size of its array: with
// numVerts 10 but 8 stored vertices, index 8 is refused.
bool inRange(int i, int n, size_t size)
{
	return i >= 0 && i < n && size_t(i) < size;
}
bool edgeIn(const PatchMesh& m, int e)
{
	return inRange(e, m.numEdges, m.edges.size());
}
bool vertIn(const PatchMesh& m, int v)
{
	return inRange(v, m.numVerts, m.verts.size());
}
bool vecIn(const PatchMesh& m, int v)
{
	return inRange(v, m.numVecs, m.vecs.size());
}
bool patchIn(const PatchMesh& m, int p)
{
	return inRange(p, m.numPatches, m.patches.size());
}

// The primary edge of a binding; -1 when its patch or edge lies outside the mesh.
int primaryEdge(const PatchMesh& m, const UI_VERTEX::CBinding& b)
{
	// The binding may come straight from a scene, so both of its numbers are tested before they
	// index the mesh.
	if (!patchIn(m, b.nPatch) || b.nEdge > 3)
		return -1;
	const int e = m.patches[b.nPatch].edge[b.nEdge];
	return edgeIn(m, e) ? e : -1;
}

// The middle of a cubic and the inner control points of its two halves.
struct CHalves
{
	Point3 Mid, H1, H2, H3, H4;
};
// De Casteljau at one half. In one dimension, 0, 4, 8, 12 gives Mid 6 and the inner points 2, 4,
// 8, 10, so the halves are 0, 2, 4, 6 and 6, 8, 10, 12.
CHalves halve(const Point3& a, const Point3& b, const Point3& c, const Point3& d)
{
	const Point3 ab = (a + b) / 2.f, bc = (b + c) / 2.f, cd = (c + d) / 2.f;
	const Point3 abc = (ab + bc) / 2.f, bcd = (bc + cd) / 2.f;
	return {(abc + bcd) / 2.f, ab, abc, bcd, cd};
}

// The first edge of a joining a and b (-1: none).
int joiningEdge(int a, int b, const CVertexEdgeTable& table, const PatchMesh& m)
{
	// The table must have been built from this same mesh, since its edge numbers are used to index
	// it.
	const uint32 count = table.getEdgeCount(a);
	const uint32* edges = table.getEdges(a);
	for (uint32 i = 0; i < count; ++i)
		if (EdgeHasVertex(b, int(edges[i]), m))
			return int(edges[i]);
	return -1;
}

bool isBorder(const PatchMesh& m, int e)
{
	// A border edge has fewer than two patches. An edge outside the mesh is not a border, so
	// callers need no separate test.
	return edgeIn(m, e) && m.edges[size_t(e)].patches.Count() < 2;
}

bool isCorner(const PatchMesh& m, int patch, int v)
{
	if (!patchIn(m, patch))
		return false;
	for (int c : m.patches[size_t(patch)].v)
		if (c == v)
			return true;
	return false;
}

// The one vertex m between x and nVert (x–m–nVert), with the two edges; -1 when x and nVert are
// joined directly, or when none or several such vertices exist.
int middleVertex(int x, int nVert, int& edgeXM, int& edgeMV, const CVertexEdgeTable& table, const PatchMesh& m)
{
	// A direct edge means there is nothing in between, as with a vertex that splits the big edge
	// alone.
	if (joiningEdge(x, nVert, table, m) != -1)
		return -1;
	int found = -1, count = 0;
	const uint32 n = table.getEdgeCount(x);
	const uint32* edges = table.getEdges(x);
	for (uint32 i = 0; i < n; ++i)
	{
		const PatchEdge& e = m.edges[edges[i]];
		const int other = e.v1 == x ? e.v2 : e.v1;
		if (other == -1)
			continue;
		const int toVert = joiningEdge(other, nVert, table, m);
		if (toVert != -1)
		{
			// The two edge outputs are written for each candidate, so they are good only when the
			// function does not return -1.
			++count;
			found = other;
			edgeXM = int(edges[i]);
			edgeMV = toVert;
		}
	}
	return count == 1 ? found : -1;
}

} // namespace

// Records that a vertex lies on edge nEdge of patch nPatch, replacing any earlier binding. It
// moves nothing: the caller has to mark the binding intervals stale, as AddHook does. Numbers out
// of range return null and change nothing.
UI_VERTEX* FPatchMesh::BindingVertex(int nVertex, int nPatch, int nEdge, int nPrimary, int nType)
{
	vxassert(nVertex >= 0);
	vxassert(nVertex < (sint)getUIVertexSize());
	vxassert(nPrimary >= 0);
	vxassert(nPrimary < (sint)getUIVertexSize());
	vxassert(nPatch >= 0);
	vxassert(nPatch < (sint)getUIPatchSize());
	vxassert(nEdge >= 0);
	vxassert(nEdge < 4);
	vxassert((nType == BIND_25) || (nType == BIND_50) || (nType == BIND_75) || (nType == BIND_SINGLE));
	if (nVertex < 0 || nVertex >= getUIVertexSize() || nPrimary < 0 || nPrimary >= getUIVertexSize() || nPatch < 0 ||
	    nPatch >= getUIPatchSize() || nEdge < 0 || nEdge >= 4 || nType < BIND_25 || nType > BIND_SINGLE)
		return nullptr;
	UI_VERTEX& v = (*UIVertex)[size_t(nVertex)];
	UI_VERTEX::CBinding& b = v.Binding;
	b.bBound = 1;
	b.nPatch = uint16(nPatch);
	b.nEdge = uint16(nEdge);
	b.nPrimary = uint16(nPrimary);
	b.nType = uint8(nType);
	// The handles are unknown until UpdateBindingInfo looks at the edges around the vertex; 0xffff
	// stands for unset.
	b.nVecB = b.nVecBFar = b.nVecA = b.nVecAFar = b.nVecT = 0xffff;
	return &v;
}

// Frees the vertex where it stands. The patch, edge and primary stay in the record, so bBound has
// to be tested before they are read.
void FPatchMesh::UnbindVertex(int vertex)
{
	if (vertex < 0 || vertex >= getUIVertexSize())
		return;
	UI_VERTEX::CBinding& b = (*UIVertex)[size_t(vertex)].Binding;
	b.bBound = 0;
	b.nVecB = b.nVecBFar = b.nVecA = b.nVecAFar = b.nVecT = 0xffff;
}

// Frees the vertices bound on the same edge of the same patch together. The 25, 50 and 75 vertices
// of an edge depend on one another, so one of them cannot stay bound alone. A vertex that is not
// bound changes nothing.
void FPatchMesh::UnbindVertexGroup(int vertex)
{
	if (vertex < 0 || vertex >= getUIVertexSize())
		return;
	const UI_VERTEX::CBinding group = (*UIVertex)[size_t(vertex)].Binding;
	if (!group.bBound)
		return;
	for (int i = 0; i < getUIVertexSize(); ++i)
	{
		const UI_VERTEX::CBinding& b = (*UIVertex)[size_t(i)].Binding;
		if (b.bBound && b.nPatch == group.nPatch && b.nEdge == group.nEdge)
			UnbindVertex(i);
	}
}

// Looks at the patch's own corners that are bound somewhere, and frees the groups they belong to.
// Vertices bound onto this patch's edges are a separate matter, handled by the callers.
void FPatchMesh::UnbindPatchCorners(int nPatch, PatchMesh& patch)
{
	if (!patchIn(patch, nPatch))
		return;
	for (int v : patch.patches[size_t(nPatch)].v)
		if (v >= 0 && v < getUIVertexSize() && (*UIVertex)[size_t(v)].Binding.bBound)
			UnbindVertexGroup(v);
}

void FPatchMesh::UnbindSelectedVertices(PatchMesh& patch)
{
	for (int v = 0; v < patch.numVerts; ++v)
		if (patch.vertSel[v])
			UnbindVertexGroup(v);
}

// Returns the slot, 0 to 3, the edge has in the patch, or -1 when the patch does not use it.
// AddHook counts on -1 for an edge without patches.
int WhereIsTheEdge(int nPatch, int nSeg, const PatchMesh& patch)
{
	if (patchIn(patch, nPatch))
		for (int i = 0; i < 4; ++i)
			if (patch.patches[size_t(nPatch)].edge[i] == nSeg)
				return i;
	vxassert(0);
	return -1;
}

// nVert has to be one end of the edge. An edge outside the mesh gives -1.
int GetOtherVertex(int nVert, int nSeg, const PatchMesh& patch)
{
	if (!edgeIn(patch, nSeg))
		return -1;
	const PatchEdge& e = patch.edges[size_t(nSeg)];
	if (e.v1 == nVert)
		return e.v2;
	vxassert(patch.edges[nSeg].v2 == nVert);
	return e.v1;
}

// Binds a vertex at the middle of an edge that has a single patch. It is its own primary, which
// BIND_SINGLE does not use for finding its neighbours.
void FPatchMesh::AddHook(int nVert, int nSeg, PatchMesh& patch)
{
	if (!edgeIn(patch, nSeg))
	{
		vxassert(0);
		return;
	}
	vxassert(patch.edges[nSeg].patches.Count() < 2);
	const Tab<int>& users = patch.edges[size_t(nSeg)].patches;
	// Without a patch on the edge this is -1, the slot search fails too, and no binding is made.
	const int patch1 = users.Count() > 0 ? users[0] : -1;
	const int nEdge = WhereIsTheEdge(patch1, nSeg, patch);
	vxassert(nEdge >= 0 && patch.patches[patch1].edge[nEdge] == nSeg);
	if (nEdge >= 0)
		BindingVertex(nVert, patch1, nEdge, nVert, BIND_SINGLE);
	ValidBindingInfo = ValidBindingPos = BINDING_EMPTY;
}

// Binds three vertices at the quarters of one edge. The middle one is the primary of all three,
// and UpdateBindingInfo uses that to tell which neighbour lies towards which end.
void FPatchMesh::AddHook(int nVert25, int nVert50, int nVert75, int nSeg, PatchMesh& patch)
{
	if (!edgeIn(patch, nSeg))
	{
		vxassert(0);
		return;
	}
	vxassert(patch.edges[nSeg].patches.Count() < 2);
	const Tab<int>& users = patch.edges[size_t(nSeg)].patches;
	const int patch1 = users.Count() > 0 ? users[0] : -1;
	const int nEdge = WhereIsTheEdge(patch1, nSeg, patch);
	if (nEdge >= 0)
	{
		BindingVertex(nVert25, patch1, nEdge, nVert50, BIND_25);
		BindingVertex(nVert50, patch1, nEdge, nVert50, BIND_50);
		BindingVertex(nVert75, patch1, nEdge, nVert50, BIND_75);
	}
	ValidBindingInfo = ValidBindingPos = BINDING_EMPTY;
}

// Two stages with an interval of their own: which handles belong to a binding, then where they go.
// The first has to run first because the second writes through its handle numbers. A change of
// topology needs both intervals reset, a mere move needs the second.
void FPatchMesh::UpdateBinding(PatchMesh& patch, TimeValue t)
{
	if (!ValidBindingInfo.InInterval(t))
	{
		ValidBindingInfo = FOREVER;
		UpdateBindingInfo(patch);
	}
	if (!ValidBindingPos.InInterval(t))
	{
		ValidBindingPos = FOREVER;
		UpdateBindingPos(patch);
	}
}

// Sorts the edges meeting at each bound vertex into the one towards the start of the big edge (B),
// the one towards its end (A) and the one leading away (T), and notes their handles. A vertex
// lacking one of the three is unbound.
void FPatchMesh::UpdateBindingInfo(PatchMesh& patch)
{
	CVertexEdgeTable& table = vertexEdgeTable();
	table.build(patch);
	const int count = std::min(patch.numVerts, getUIVertexSize());
	for (int i = 0; i < count; ++i)
	{
		UI_VERTEX::CBinding& b = (*UIVertex)[size_t(i)].Binding;
		if (!b.bBound)
			continue;
		const int primary = primaryEdge(patch, b);
		if (primary < 0 || b.nType > BIND_SINGLE ||
		    ((b.nType == BIND_25 || b.nType == BIND_75) && !vertIn(patch, b.nPrimary)))
		{
			// A binding onto nothing the mesh holds (from a damaged scene).
			UnbindVertex(i);
			continue;
		}
		// Before and after follow the direction of the primary edge, from v1 to v2.
		// UpdateBindingPos evaluates the curve in the same direction.
		const int e1 = patch.edges[size_t(primary)].v1, e2 = patch.edges[size_t(primary)].v2;
		int vB = -1, vA = -1, vT = -1;
		const uint32 n = table.getEdgeCount(i);
		const uint32* edges = table.getEdges(i);
		for (uint32 k = 0; k < n; ++k)
		{
			const int s = int(edges[k]);
			bool isB = false, isA = false;
			switch (b.nType)
			{
				case BIND_25:
					// Seen from the quarter point, the start of the big edge comes before it and
					// the middle vertex after it. For BIND_75 the middle vertex comes before and
					// the end of the edge after.
					isB = EdgeHasVertex(e1, s, patch);
					isA = !isB && EdgeHasVertex(b.nPrimary, s, patch);
					break;
				case BIND_75:
					isB = EdgeHasVertex(b.nPrimary, s, patch);
					isA = !isB && EdgeHasVertex(e2, s, patch);
					break;
				case BIND_50:
				{
					const int o = GetOtherVertex(i, s, patch);
					vxassert(o != -1);
					if (o >= 0 && o < getUIVertexSize())
					{
						// The middle vertex has no edge to the ends of the big one, so it knows
						// its neighbours by their bindings. One that was released earlier in this
						// loop no longer counts, and the middle vertex is then released as well.
						const UI_VERTEX::CBinding& ob = (*UIVertex)[size_t(o)].Binding;
						isB = ob.bBound && ob.nType == BIND_25 && ob.nPrimary == i;
						isA = !isB && ob.bBound && ob.nType == BIND_75 && ob.nPrimary == i;
					}
					break;
				}
				default: // BIND_SINGLE
				{
					const int o = GetOtherVertex(i, s, patch);
					vxassert(o != -1);
					isB = EdgeHasVertex(e1, s, patch);
					isA = !isB && EdgeHasVertex(e2, s, patch);
					break;
				}
			}
			if (isB)
			{
				vxassert(vB == -1);
				vB = s;
			}
			else if (isA)
			{
				vxassert(vA == -1);
				vA = s;
			}
			else
				vT = s;
		}
		vxassert(vB != -1);
		vxassert(vA != -1);
		vxassert(vT != -1);
		// A bound vertex needs all three edges: two along the big edge and one into the small
		// patches.
		if (vB == -1 || vA == -1 || vT == -1)
		{
			UnbindVertex(i);
			continue;
		}
		// An edge stores vec12 next to v1 and vec21 next to v2. This picks the handle at the bound
		// vertex's end, and far the one at the opposite end, whichever way round the edge is
		// stored.
		auto at = [&](int s)
		{
			const PatchEdge& e = patch.edges[size_t(s)];
			return uint16(e.v1 == i ? e.vec12 : e.vec21);
		};
		auto far = [&](int s)
		{
			const PatchEdge& e = patch.edges[size_t(s)];
			return uint16(e.v1 == i ? e.vec21 : e.vec12);
		};
		b.nVecB = at(vB);
		b.nVecA = at(vA);
		b.nVecT = at(vT);
		b.nVecBFar = far(vB);
		b.nVecAFar = far(vA);
	}
}

// Moves bound vertices and their handles onto the curve of the big edge, so that the small edges
// together trace the same cubic and no gap opens. It changes the host patch mesh itself.
void FPatchMesh::UpdateBindingPos(PatchMesh& patch)
{
	const int count = std::min(patch.numVerts, getUIVertexSize());
	for (int i = 0; i < count; ++i)
	{
		UI_VERTEX::CBinding& b = (*UIVertex)[size_t(i)].Binding;
		if (!b.bBound)
			continue;
		const int primary = primaryEdge(patch, b);
		const PatchEdge* e = primary >= 0 ? &patch.edges[size_t(primary)] : nullptr;
		// A middle vertex does not write its side handles: they are the far handles of the 25 and
		// 75 vertices, which set them. So they are not required here.
		const bool handles = b.nType == BIND_50 || (vecIn(patch, b.nVecB) && vecIn(patch, b.nVecBFar) &&
		                                            vecIn(patch, b.nVecA) && vecIn(patch, b.nVecAFar));
		if (!e || !vertIn(patch, e->v1) || !vertIn(patch, e->v2) || !vecIn(patch, e->vec12) ||
		    !vecIn(patch, e->vec21) || !vecIn(patch, b.nVecT) || !handles || b.nType > BIND_SINGLE)
		{
			vxassert(b.nType <= BIND_SINGLE);
			// Nothing to place it on: the binding goes rather than reading outside the mesh.
			UnbindVertex(i);
			continue;
		}
		const Point3 p0 = patch.verts[size_t(e->v1)].p, p1 = patch.vecs[size_t(e->vec12)].p;
		const Point3 p2 = patch.vecs[size_t(e->vec21)].p, p3 = patch.verts[size_t(e->v2)].p;
		const Point3 old = patch.verts[size_t(i)].p;
		CHalves q;
		switch (b.nType)
		{
			case BIND_25:
			{
				// Halving the first half again gives the quarter point. With control points 0, 4,
				// 8, 12 the first half is 0, 2, 4, 6 and its middle is 3, a quarter of the way.
				// BIND_75 does the same with the second half and reaches 9.
				const CHalves c = halve(p0, p1, p2, p3);
				q = halve(p0, c.H1, c.H2, c.Mid);
				break;
			}
			case BIND_75:
			{
				const CHalves c = halve(p0, p1, p2, p3);
				q = halve(c.Mid, c.H3, c.H4, p3);
				break;
			}
			default:
				q = halve(p0, p1, p2, p3);
				break;
		}
		if (b.nType != BIND_50)
		{
			// In order along the edge: the handle at the previous vertex, the two on either side
			// of this vertex, and the handle at the next one.
			patch.vecs[b.nVecBFar].p = q.H1;
			patch.vecs[b.nVecB].p = q.H2;
			patch.vecs[b.nVecA].p = q.H3;
			patch.vecs[b.nVecAFar].p = q.H4;
		}
		patch.verts[size_t(i)].p = q.Mid;
		// The handle leading away moves by the same step as its vertex, which keeps the tangent's
		// direction and length. The old position therefore had to be read before the vertex was
		// moved.
		patch.vecs[b.nVecT].p += q.Mid - old;
	}
	// Interior control points depend on the edges, so they are worked out once the whole set of
	// vertices has been placed.
	patch.computeInteriors();
	patch.InvalidateGeomCache();
}

// Tells how vertex nVert can be bound on edge nSeg: 0 as a single vertex joined to both ends, 1 as
// the middle of three with v2 and v3 as the quarter vertices next to v0 and v1, -1 not at all. The
// table has to be built from this mesh. v0 and v1 may be set even when the answer is -1.
int CheckBind(int nVert, int nSeg, int& v0, int& v1, int& v2, int& v3, const CVertexEdgeTable& table,
              const PatchMesh& patch, bool bAssert, bool bOpenEdge)
{
	auto refuse = [&]()
	{
		if (bAssert)
			vxassert(0);
		return -1;
	};
	if (!edgeIn(patch, nSeg))
		return refuse();
	const PatchEdge& seg = patch.edges[size_t(nSeg)];
	v0 = seg.v1;
	v1 = seg.v2;
	if (v0 == -1 || v1 == -1)
		return refuse();
	// An edge needs a patch to bind to. One with two patches is refused only when the caller asks
	// for an open edge.
	if ((seg.patches.Count() > 1 && bOpenEdge) || seg.patches.Count() == 0)
		return refuse();
	const int patch1 = seg.patches[0];
	const int toFirst = joiningEdge(nVert, v0, table, patch), toSecond = joiningEdge(nVert, v1, table, patch);
	// The direct case: border edges run from nVert to both ends. A corner of the edge's own patch
	// is refused, as the patch would be bound onto itself.
	if (toFirst != -1 && toSecond != -1 && isBorder(patch, toFirst) && isBorder(patch, toSecond) &&
	    !isCorner(patch, patch1, nVert))
		return 0;
	int e0 = -1, e1 = -1, e2 = -1, e3 = -1;
	// Otherwise the path has to be v0, mid0, nVert, mid1, v1, with a single candidate on each
	// side.
	const int mid0 = middleVertex(v0, nVert, e1, e0, table, patch);
	const int mid1 = middleVertex(v1, nVert, e3, e2, table, patch);
	if (mid0 != -1 && mid1 != -1 && mid0 != mid1)
	{
		// The four edges of that path have to be borders and all different, so that a path
		// doubling back on itself is not taken for a split edge.
		const int edges[4] = {e0, e1, e2, e3};
		bool ok = true;
		for (int a = 0; a < 4 && ok; ++a)
		{
			ok = isBorder(patch, edges[a]);
			for (int c = a + 1; c < 4 && ok; ++c)
				ok = edges[a] != edges[c];
		}
		if (ok && !isCorner(patch, patch1, nVert) && !isCorner(patch, patch1, mid0) && !isCorner(patch, patch1, mid1))
		{
			v2 = mid0;
			v3 = mid1;
			return 1;
		}
	}
	return refuse();
}

// ---------------------------------------------------------------------------------------------
// Topology upkeep

int GetAdjacent(int nPatch, int slot, const PatchMesh& patch)
{
	// Returns the patch across the given edge, or -1 at a border or for numbers outside the mesh.
	// It depends on the edges' patch lists being current, hence the buildLinkages call in
	// CreateExtrusion.
	if (!patchIn(patch, nPatch) || slot < 0 || slot > 3)
		return -1;
	const int nEdge = patch.patches[size_t(nPatch)].edge[slot];
	if (!edgeIn(patch, nEdge))
		return -1;
	const Tab<int>& users = patch.edges[size_t(nEdge)].patches;
	if (users.Count() > 0 && users[0] == nPatch)
		return users.Count() > 1 ? users[1] : -1;
	vxassert((users.Count() > 1 ? users[1] : -1) == nPatch);
	return users.Count() > 0 ? users[0] : -1;
}

// Returns the slot of nPatch, not of nOther, across which nOther lies. If two edges lead to the
// same patch, the first is returned.
int GetAdjacentSlot(int nOther, int nPatch, const PatchMesh& patch)
{
	for (int i = 0; i < 4; ++i)
		if (GetAdjacent(nPatch, i, patch) == nOther)
			return i;
	return -1;
}

// The bits are those BuildMesh collects in dirty, so a channel invalidated here is refilled by its
// next call. Bindings have intervals of their own and are not affected.
void FPatchMesh::InvalidateChannels(DWORD_t channels)
{
	if (channels & 0x1)
		ValidTopo = NEVER;
	if (channels & 0x2)
		ValidGeom = NEVER;
	if (channels & 0x10)
		ValidSelect = NEVER;
	if (channels & 0x4)
		ValidTexmap = NEVER;
	if (channels & 0x40)
		ValidDisplay = NEVER;
}

// Fills four records from the quarters of one patch. Each piece is turned so that its first tile
// lies at a corner of the old patch, in the order of the corners. Records nFirst to nFirst + 3
// must exist already.
void FPatchMesh::Subdivide(int nPatch, int, int, int, int, int, int nFirst, PatchMesh& patch)
{
	if (nPatch < 0 || nPatch >= getUIPatchSize() || nFirst < 0 || nFirst + 4 > getUIPatchSize())
	{
		vxassert(0);
		return;
	}
	// A copy, because one of the pieces may take the old patch's own slot.
	const UI_PATCH old = (*UIPatch)[size_t(nPatch)];
	const int T = old.getTileSize(), C = old.getColorSize();
	// A direction with a single tile cannot be halved and keeps one. The modulo further down then
	// holds the index in the array: a patch of one tile passes it to all four pieces.
	const int u = std::max(old.Log2TilesU - 1, 0), v = std::max(old.Log2TilesV - 1, 0);
	const int a = 1 << u, b = 1 << v;
	struct CPiece
	{
		bool Turned; // (v, u) instead of (u, v)
		int Rotate;
	};
	// An odd number of quarter turns swaps the two directions, so those pieces also swap their
	// tile counts.
	const CPiece pieces[4] = {{false, 0}, {true, 3}, {false, 2}, {true, 1}};
	for (int k = 0; k < 4; ++k)
	{
		UI_PATCH& piece = (*UIPatch)[size_t(nFirst + k)];
		piece.Init(pieces[k].Turned ? v : u, pieces[k].Turned ? u : v, true);
		for (int y = 0; y < b; ++y)
			for (int x = 0; x < a; ++x)
			{
				int to = 0, from = 0;
				switch (k)
				{
					case 0:
						to = y * a + x, from = 2 * a * y + x;
						break;
					case 1:
						// With an old patch of 4 by 4 tiles, a and b are 2. For x = 0, y = 1 this
						// puts old tile 12, the first of the last row, at index 0 of the second
						// piece.
						to = x * b + (b - 1 - y), from = 2 * a * (b + y) + x;
						break;
					case 2:
						to = (b - 1 - y) * a + (a - 1 - x), from = 2 * a * (b + y) + a + x;
						break;
					default:
						to = (a - 1 - x) * b + y, from = 2 * a * y + a + x;
						break;
				}
				piece.Tile[to] = old.Tile[from % T];
				// Moving a tile to its turned place does not turn its picture, so its rotation is
				// changed by the same number of quarter turns.
				piece.Tile[to].rotate(pieces[k].Rotate);
			}
		for (int y = 0; y <= b; ++y)
			for (int x = 0; x <= a; ++x)
			{
				int to = 0, from = 0;
				switch (k)
				{
					case 0:
						to = (a + 1) * y + x, from = (2 * a + 1) * y + x;
						break;
					case 1:
						to = (b + 1) * x + (b - y), from = (2 * a + 1) * (b + y) + x;
						break;
					case 2:
						to = (a + 1) * (b - y) + (a - x), from = (2 * a + 1) * (b + y) + a + x;
						break;
					default:
						to = (b + 1) * (a - x) + y, from = (2 * a + 1) * y + a + x;
						break;
				}
				piece.Color[to] = old.Color[from % C];
			}
	}
	UI_PATCH* p = &(*UIPatch)[size_t(nFirst)];
	// Because of the turning, edges 0 and 3 of each piece lie on the old outline. The inner edges
	// are not given a flag here.
	p[0].EdgeFlag[0] = old.EdgeFlag[0], p[0].EdgeFlag[3] = old.EdgeFlag[3];
	p[1].EdgeFlag[3] = old.EdgeFlag[0], p[1].EdgeFlag[0] = old.EdgeFlag[1];
	p[2].EdgeFlag[0] = old.EdgeFlag[2], p[2].EdgeFlag[3] = old.EdgeFlag[1];
	p[3].EdgeFlag[0] = old.EdgeFlag[3], p[3].EdgeFlag[3] = old.EdgeFlag[2];
	// Every edge of the old patch is cut in two.
	for (int i = 0; i < getUIVertexSize(); ++i)
	{
		const UI_VERTEX::CBinding& bind = (*UIVertex)[size_t(i)].Binding;
		if (bind.bBound && bind.nPatch == nPatch)
			UnbindVertex(i);
	}
	UnbindPatchCorners(nPatch, patch);
	ValidBindingInfo = ValidBindingPos = BINDING_EMPTY;
}

namespace
{

// Halves patch nPatch into the pieces nFirst and nFirst + 1, across u (alongU) or across v: split
// fills the pieces from a copy of the old patch. Vertices bound on the old patch's cut edges are
// freed; those on its two other edges go to the piece holding that edge, as its edge 3 (first
// piece) or 1 (second).
void halvePatch(FPatchMesh& mesh, int nPatch, int nFirst, PatchMesh& patch, bool alongU,
                const std::function<void(const UI_PATCH& old)>& split)
{
	if (nPatch < 0 || nPatch >= mesh.getUIPatchSize() || nFirst < 0 || nFirst + 2 > mesh.getUIPatchSize())
	{
		vxassert(0);
		return;
	}
	// The callback gets a copy, so it can write the pieces even if one of them reuses the old
	// slot.
	split(UI_PATCH(mesh.getUIPatch(nPatch)));
	// Cutting across u splits edges 1 and 3 and leaves 0 and 2 whole; cutting across v does the
	// opposite. Across u, a vertex bound on edge 2 thus moves to the second piece's edge 1.
	const int cutParity = alongU ? 1 : 0, firstEdge = alongU ? 0 : 3;
	for (int i = 0; i < mesh.getUIVertexSize(); ++i)
	{
		UI_VERTEX::CBinding& bind = mesh.getUIVertex(i).Binding;
		if (!bind.bBound || bind.nPatch != nPatch)
			continue;
		if ((bind.nEdge & 1) == cutParity)
			mesh.UnbindVertex(i);
		else if (bind.nEdge == firstEdge)
			bind.nPatch = uint16(nFirst), bind.nEdge = 3;
		else
		{
			vxassert(bind.nEdge == (alongU ? 2 : 1));
			bind.nPatch = uint16(nFirst + 1), bind.nEdge = 1;
		}
	}
	mesh.UnbindPatchCorners(nPatch, patch);
	mesh.ValidBindingInfo = mesh.ValidBindingPos = BINDING_EMPTY;
}

} // namespace

// Cuts the patch into a low u and a high u half, each turned by a quarter so that the cut runs
// along the piece's u direction. Bindings are handled by halvePatch.
void FPatchMesh::SubdivideU(int nPatch, int, int, int nFirst, PatchMesh& patch)
{
	halvePatch(*this, nPatch, nFirst, patch, true,
	           [&](const UI_PATCH& old)
	           {
		           const int T = old.getTileSize(), C = old.getColorSize();
		           const int u = std::max(old.Log2TilesU - 1, 0);
		           for (int k = 0; k < 2; ++k)
		           {
			           UI_PATCH& piece = (*UIPatch)[size_t(nFirst + k)];
			           piece.Init(old.Log2TilesV, u, true);
			           const int a = 1 << old.Log2TilesV, b = 1 << u;
			           for (int j = 0; j < b; ++j)
				           for (int c = 0; c < a; ++c)
				           {
					           tileDesc& t = piece.Tile[j * a + c];
					           // A row of the piece walks down an old column from the last row to
					           // the first. With 4 by 4 tiles, the second piece's tile 0 is old
					           // tile 2 + 3 * 4 = 14, in the last row and third column.
					           t = old.Tile[(b * k + j + (a - 1 - c) * 2 * b) % T];
					           t.rotate(3);
				           }
			           for (int j = 0; j <= b; ++j)
				           for (int c = 0; c <= a; ++c)
					           piece.Color[(a + 1) * j + c] = old.Color[(b * k + j + (a - c) * (2 * b + 1)) % C];
		           }
		           UI_PATCH* p = &(*UIPatch)[size_t(nFirst)];
		           // The piece's edge numbers are those after the turn: old edge 0 is edge 3 of
		           // the first piece and old edge 2 is edge 1 of the second, matching the bindings
		           // in halvePatch. The cut itself is given no flag.
		           p[0].EdgeFlag[3] = old.EdgeFlag[0], p[0].EdgeFlag[0] = old.EdgeFlag[1],
		           p[0].EdgeFlag[2] = old.EdgeFlag[3];
		           p[1].EdgeFlag[0] = old.EdgeFlag[1], p[1].EdgeFlag[1] = old.EdgeFlag[2],
		           p[1].EdgeFlag[2] = old.EdgeFlag[3];
	           });
}

// Cuts the patch into its lower and upper rows without turning, so tiles keep their rotation. With
// 4 by 4 tiles the second piece starts at old tile 8. If there is one row, the modulo gives it to
// both pieces.
void FPatchMesh::SubdivideV(int nPatch, int, int, int nFirst, PatchMesh& patch)
{
	halvePatch(*this, nPatch, nFirst, patch, false,
	           [&](const UI_PATCH& old)
	           {
		           const int T = old.getTileSize(), C = old.getColorSize();
		           const int v = std::max(old.Log2TilesV - 1, 0);
		           const int a = 1 << old.Log2TilesU, b = 1 << v;
		           for (int k = 0; k < 2; ++k)
		           {
			           UI_PATCH& piece = (*UIPatch)[size_t(nFirst + k)];
			           piece.Init(old.Log2TilesU, v, true);
			           for (int j = 0; j < b; ++j)
				           for (int c = 0; c < a; ++c)
					           piece.Tile[j * a + c] = old.Tile[((k * b + j) * a + c) % T];
			           for (int j = 0; j <= b; ++j)
				           for (int c = 0; c <= a; ++c)
					           piece.Color[(a + 1) * j + c] = old.Color[((a + 1) * (k * b + j) + c) % C];
		           }
		           UI_PATCH* p = &(*UIPatch)[size_t(nFirst)];
		           p[0].EdgeFlag[0] = old.EdgeFlag[0], p[0].EdgeFlag[2] = old.EdgeFlag[2],
		           p[0].EdgeFlag[3] = old.EdgeFlag[3];
		           p[1].EdgeFlag[0] = old.EdgeFlag[0], p[1].EdgeFlag[1] = old.EdgeFlag[1],
		           p[1].EdgeFlag[2] = old.EdgeFlag[2];
	           });
}

// Called when the host mesh already has its new vertices and patches at the end. The sizes from
// before are read first, since they tell old patches from new ones.
void FPatchMesh::CreateExtrusion(PatchMesh* patch)
{
	const int oldV = getUIVertexSize(), oldP = getUIPatchSize();
	SetUIVertexSize(patch->numVerts);
	SetUIPatchSize(patch->numPatches);
	// GetAdjacent below reads the edges' patch lists, which have to include the new patches.
	patch->buildLinkages(-1);
	for (int i = 0; i < oldP; ++i)
		if (patch->patchSel[i])
			for (int j = 0; j < oldV; ++j)
			{
				const UI_VERTEX::CBinding& b = (*UIVertex)[size_t(j)].Binding;
				if (b.bBound && b.nPatch == i)
					UnbindVertexGroup(j);
			}
	ValidBindingInfo = ValidBindingPos = BINDING_EMPTY;
	// Along each direction, the tile count of the old patch the wall touches there.
	auto along = [&](int k, int slotA, int slotB, int& exponent)
	{
		// Takes the neighbour on one side, or the opposite one when that is missing or new itself.
		// When neither is an old patch, the exponent stays at 4.
		int p = GetAdjacent(k, slotA, *patch);
		if (p == -1 || p >= oldP)
			p = GetAdjacent(k, slotB, *patch);
		if (p < 0 || p >= oldP)
			return;
		const int s = GetAdjacentSlot(k, p, *patch);
		vxassert(s != -1);
		const UI_PATCH& adj = (*UIPatch)[size_t(p)];
		// Odd edges run along u and even ones along v, so the slot tells which count meets the
		// wall: a neighbour of 8 by 2 tiles touched at its edge 1 gives 3, that is 8 tiles.
		exponent = (s & 1) ? adj.Log2TilesU : adj.Log2TilesV;
	};
	for (int k = oldP; k < getUIPatchSize(); ++k)
	{
		int u = 4, v = 4;
		along(k, 0, 2, v);
		along(k, 1, 3, u);
		if (u != 4 || v != 4)
			(*UIPatch)[size_t(k)].Init(u, v, false);
	}
}

// Adds one record for the patch the host grew from an edge. It becomes square, with as many tiles
// each way as the old patch has along that edge, so tiles meet without a step. If the edge is not
// on nPatch, the new patch stays at 16 by 16.
void FPatchMesh::AddPatch(int nEdge, int nPatch, PatchMesh* patch)
{
	SetUIPatchSize(getUIPatchSize() + 1);
	int s = -1;
	if (patchIn(*patch, nPatch))
		for (int i = 0; i < 4 && s == -1; ++i)
			if (patch->patches[size_t(nPatch)].edge[i] == nEdge)
				s = i;
	vxassert(s != -1);
	if (s == -1 || nPatch >= getUIPatchSize())
		return;
	const UI_PATCH& adj = (*UIPatch)[size_t(nPatch)];
	const int e = (s & 1) ? adj.Log2TilesU : adj.Log2TilesV;
	UIPatch->back().Init(e, e, false);
}

void FPatchMesh::Attach(FPatchMesh* other)
{
	const int nV = getUIVertexSize(), nP = getUIPatchSize();
	const int oV = other->getUIVertexSize(), oP = other->getUIPatchSize();
	// Copies first: the other may be this mesh.
	const std::vector<UI_VERTEX> verts(*other->UIVertex);
	const std::vector<UI_PATCH> patches(*other->UIPatch);
	SetUIVertexSize(nV + oV);
	SetUIPatchSize(nP + oP);
	for (int i = 0; i < oV; ++i)
	{
		UI_VERTEX& v = (*UIVertex)[size_t(nV + i)];
		v = verts[size_t(i)];
		if (v.Binding.bBound)
		{
			// Numbers from the other mesh shift by the counts held before: with 10 patches and 30
			// vertices here, a binding to patch 2 and primary 5 becomes 12 and 35. The edge slot
			// is relative to the patch and stays.
			v.Binding.nPatch = uint16(v.Binding.nPatch + nP);
			v.Binding.nPrimary = uint16(v.Binding.nPrimary + nV);
		}
	}
	for (int j = 0; j < oP; ++j)
		(*UIPatch)[size_t(nP + j)] = patches[size_t(j)];
	ValidBindingInfo = ValidBindingPos = BINDING_EMPTY;
}

namespace
{

// Working arrays of the renumbering operations, kept between calls.
std::vector<int>& remapArray(int which)
{
	// DeleteAndSweep uses the first two and RemapFromTopologyTags the last two. They are shared by
	// all meshes, so each operation refills them before reading.
	static std::vector<int> arrays[4];
	return arrays[which];
}

} // namespace

// Removes the marked records, closes the gaps and renumbers bindings. The host patch must still
// have its old numbering, because the corners of deleted patches are looked up in it.
void FPatchMesh::DeleteAndSweep(const BitArray& vertexSet, const BitArray& patchSet, PatchMesh& patch)
{
	const int vSize = getUIVertexSize(), pSize = getUIPatchSize();
	const int mapVSize = vertexSet.GetSize(), mapPSize = patchSet.GetSize();
	vxassert(mapVSize == vSize);
	vxassert(mapPSize == pSize);
	// Whole groups are released before anything moves, while the numbers in the bindings still fit
	// the arrays.
	for (int i = 0; i < vSize; ++i)
		if (vertexSet[i])
			UnbindVertexGroup(i);
	for (int i = 0; i < pSize; ++i)
		if (patchSet[i])
			UnbindPatchCorners(i, patch);

	std::vector<int>& vRemap = remapArray(0);
	std::vector<int>& pRemap = remapArray(1);
	vRemap.reserve(1000);
	pRemap.reserve(1000);
	vRemap.assign(size_t(vSize), -1);
	pRemap.assign(size_t(pSize), -1);
	int kept = 0;
	// Packing in place works because kept does not pass i, so no record is overwritten before it
	// is read. Deleting vertex 1 of 4 gives the map 0, -1, 1, 2.
	for (int i = 0; i < vSize; ++i)
		if (!vertexSet[i])
		{
			(*UIVertex)[size_t(kept)] = (*UIVertex)[size_t(i)];
			vRemap[size_t(i)] = kept++;
		}
	SetUIVertexSize(kept);
	kept = 0;
	for (int i = 0; i < pSize; ++i)
		if (!patchSet[i])
		{
			(*UIPatch)[size_t(kept)] = (*UIPatch)[size_t(i)];
			// The tile selection moves with its patch.
			if (kept != i)
				for (int t = 0; t < NUM_TILE_SEL; ++t)
					TileSel.Set(kept * NUM_TILE_SEL + t, TileSel[i * NUM_TILE_SEL + t]);
			pRemap[size_t(i)] = kept++;
		}
	SetUIPatchSize(kept);
	for (UI_VERTEX& v : *UIVertex)
	{
		UI_VERTEX::CBinding& b = v.Binding;
		if (!b.bBound)
			continue;
		// A surviving vertex may still be bound to a patch that is gone. It becomes free here, and
		// the others get the new numbers.
		const int np = b.nPatch < pSize ? pRemap[b.nPatch] : -1;
		const int nv = b.nPrimary < vSize ? vRemap[b.nPrimary] : -1;
		if (np == -1 || nv == -1)
		{
			b.bBound = 0;
			b.nVecB = b.nVecBFar = b.nVecA = b.nVecAFar = b.nVecT = 0xffff;
		}
		else
			b.nPatch = uint16(np), b.nPrimary = uint16(nv);
	}
	ValidBindingInfo = ValidBindingPos = BINDING_EMPTY;
}

// Reorders the records after the host has changed its topology. Each host vertex and patch carries
// its old index in aux1 or aux2, as bFirstTag selects: a vertex now at 3 with tag 8 takes record
// 8, and bindings with primary 8 then name 3.
void FPatchMesh::RemapFromTopologyTags(PatchMesh& patch, bool bFirstTag,
                                       const std::vector<std::array<int, 4>>* oldCorners)
{
	// The arrays grow first so that every host element has a slot. They shrink at the very end,
	// once the old records have been read.
	if (getUIPatchSize() < patch.numPatches)
		SetUIPatchSize(patch.numPatches);
	if (getUIVertexSize() < patch.numVerts)
		SetUIVertexSize(patch.numVerts);
	static std::vector<UI_PATCH> patchCopy;
	static std::vector<UI_VERTEX> vertexCopy;
	patchCopy.reserve(300);
	vertexCopy.reserve(300);
	patchCopy = *UIPatch;
	vertexCopy = *UIVertex;
	const int pSize = getUIPatchSize(), vSize = getUIVertexSize();
	std::vector<int>& vRemap = remapArray(2);
	std::vector<int>& pRemap = remapArray(3);
	vRemap.reserve(300);
	pRemap.reserve(300);
	vRemap.assign(size_t(vSize), -1);
	pRemap.assign(size_t(pSize), -1);
	auto tagOf = [&](int aux1, int aux2) { return bFirstTag ? aux1 : aux2; };
	const int hostV = std::min(patch.numVerts, int(patch.verts.size()));
	const int hostP = std::min(patch.numPatches, int(patch.patches.size()));
	for (int i = 0; i < hostV; ++i)
	{
		const int t = tagOf(patch.verts[size_t(i)].aux1, patch.verts[size_t(i)].aux2);
		// When several elements carry the same tag, the last one becomes the target for bindings,
		// though each of them receives a copy of the record.
		if (t >= 0 && t < vSize)
			vRemap[size_t(t)] = i;
	}
	for (int i = 0; i < hostP; ++i)
	{
		const int t = tagOf(patch.patches[size_t(i)].aux1, patch.patches[size_t(i)].aux2);
		if (t >= 0 && t < pSize)
			pRemap[size_t(t)] = i;
	}
	// An old index that no element claims was deleted. Its group is released while the bindings
	// still hold old numbers.
	for (int i = 0; i < vSize; ++i)
		if (vRemap[size_t(i)] == -1)
			UnbindVertexGroup(i);
	// The host no longer knows the corners of a deleted patch, so they come from oldCorners.
	// Without that argument this step is skipped.
	for (int i = 0; i < pSize; ++i)
		if (pRemap[size_t(i)] == -1 && oldCorners && size_t(i) < oldCorners->size())
			for (int v : (*oldCorners)[size_t(i)])
				if (v >= 0 && v < vSize && (*UIVertex)[size_t(v)].Binding.bBound)
					UnbindVertexGroup(v);
	// The unbinding above counts for the records copied below.
	vertexCopy = *UIVertex;
	for (int h = 0; h < hostP; ++h)
	{
		const int t = tagOf(patch.patches[size_t(h)].aux1, patch.patches[size_t(h)].aux2);
		// Reads from the copy, because the slot with the tagged number may have been overwritten
		// by an earlier turn of the loop.
		if (t >= 0 && t < pSize && t != h && h < pSize)
			(*UIPatch)[size_t(h)] = patchCopy[size_t(t)];
	}
	for (int l = 0; l < hostV && l < vSize; ++l)
	{
		const int t = tagOf(patch.verts[size_t(l)].aux1, patch.verts[size_t(l)].aux2);
		// A vertex without a usable tag is new, and must not keep the binding left in its slot by
		// a former one.
		if (t < 0 || t >= vSize)
		{
			UnbindVertex(l);
			continue;
		}
		UI_VERTEX& rec = (*UIVertex)[size_t(l)];
		if (t != l)
			rec = vertexCopy[size_t(t)];
		if (rec.Binding.bBound)
		{
			// The old numbers are taken from the copy and translated once. If either target is
			// gone, the vertex is freed.
			const UI_VERTEX::CBinding& from = vertexCopy[size_t(t)].Binding;
			const int np = from.nPatch < pSize ? pRemap[from.nPatch] : -1;
			const int nv = from.nPrimary < vSize ? vRemap[from.nPrimary] : -1;
			if (np == -1 || nv == -1)
				UnbindVertex(l);
			else
				rec.Binding.nPatch = uint16(np), rec.Binding.nPrimary = uint16(nv);
		}
	}
	SetUIPatchSize(patch.numPatches);
	SetUIVertexSize(patch.numVerts);
	ValidBindingInfo = ValidBindingPos = BINDING_EMPTY;
}

// ---------------------------------------------------------------------------------------------
// Display mesh and tile hits

namespace
{

// The build stamps of display meshes.
int BuildCounter = 0;

// Texture corners 0..3 of a tile by its transition case: the whole texture or one quarter.
const float TileCorners[5][4][2] = {
    {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
    {{0, 1}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}},
    {{0, 0.5f}, {0, 0}, {0.5f, 0}, {0.5f, 0.5f}},
    {{0.5f, 0.5f}, {0.5f, 0}, {1, 0}, {1, 0.5f}},
    {{0.5f, 1}, {0.5f, 0.5f}, {1, 0.5f}, {1, 1}},
};

// The layer shown: the topmost within the transitions shown (0 for a tile without layers).
int shownLayer(const tileDesc& tile, int transitions)
{
	// With 3 layers and transitions 2 this gives layer 1. The clamp to 0 lets callers index Layer
	// even for a tile without layers.
	return std::clamp(std::min(transitions, int(tile.NumLayers)) - 1, 0, 2);
}

int clampedSteps(int steps)
{
	return std::clamp(steps, -5, 5);
}

} // namespace

// Packs patch and tile into one number with a fixed row of 16: tile (3, 1) of patch 2 is 3 + 16 +
// 512 = 531. BuildMesh stores it per face and also uses it to index TileSel.
int FPatchMesh::GetTileNumber(int nPatch, int nU, int nV)
{
	vxassert(nU >= 0);
	vxassert(nU < MAX_TILE_IN_PATCH);
	vxassert(nV >= 0);
	vxassert(nV < MAX_TILE_IN_PATCH);
	return nU + 16 * nV + 256 * (nPatch & 0xFFFFFF);
}

namespace
{
// Index of corner (s, t) in a patch's colour grid, -1 outside it.
int colorIndex(const FPatchMesh& f, int patch, int s, int t)
{
	if (patch < 0 || patch >= f.getUIPatchSize())
		return -1;
	const UI_PATCH& p = f.getUIPatch(patch);
	// Corners, so one more than tiles each way: in a 4 by 4 patch, corner (4, 4) is 4 + 4 * 5 =
	// 24.
	const int w = (1 << p.Log2TilesU) + 1, h = (1 << p.Log2TilesV) + 1;
	if (s < 0 || s >= w || t < 0 || t >= h)
		return -1;
	return s + t * w;
}
} // namespace

CRGBA FPatchMesh::getColorAt(int patch, int s, int t) const
{
	const int i = colorIndex(*this, patch, s, t);
	vxassert(i >= 0);
	if (i < 0)
		return CRGBA(0, 0, 0, 0);
	const uint32 c = getUIPatch(patch).getColor(i);
	// Stored with alpha in the top byte, then red, green and blue: 0x80FF4020 reads as red FF,
	// green 40, blue 20, alpha 80. The white set by Init therefore has alpha 0.
	return CRGBA(uint8(c >> 16), uint8(c >> 8), uint8(c), uint8(c >> 24));
}

void FPatchMesh::setColorAt(int patch, int s, int t, const CRGBA& color)
{
	const int i = colorIndex(*this, patch, s, t);
	vxassert(i >= 0);
	if (i >= 0)
		getUIPatch(patch).setColor(i, uint32(color.A) << 24 | uint32(color.R) << 16 | uint32(color.G) << 8 | color.B);
}

// Undoes GetTileNumber and converts to the patch's own row length: 531 is patch 2, tile (3, 1),
// which at width 8 is index 11. A patch number out of range goes to the nearest one, so the mesh
// must have at least one patch.
tileDesc& FPatchMesh::getTileDescByNumber(int n)
{
	UI_PATCH& p = getUIPatch(std::clamp(n / 256, 0, std::max(getUIPatchSize() - 1, 0)));
	return p.getTileDesc((n % 256) % 16 + ((n % 256) / 16) * (1 << p.Log2TilesU));
}

tileDesc& FPatchMesh::setTileDescByNumber(int n, const tileDesc& d)
{
	tileDesc& t = getTileDescByNumber(n);
	t = d;
	return t;
}

// Gives the tile number behind a display face. An index out of range gives 0, which is also the
// number of the first tile.
int FPatchMesh::remapTriangle(int iD) const
{
	vxassert(iD < getMapHitSize());
	return iD >= 0 && iD < getMapHitSize() ? (*MapHit)[size_t(iD)] : 0;
}

// Number of quads along u and v. Steps add to the tile exponent: 8 tiles at step 1 give 16 quads,
// at step -1 they give 4, and the result does not drop below 1.
void FPatchMesh::GetPatchTess(int nPatch, int& nU, int& nV) const
{
	vxassert(nPatch < (int)getUIPatchSize());
	nU = nV = 1;
	if (nPatch < 0 || nPatch >= getUIPatchSize())
		return;
	const UI_PATCH& p = (*UIPatch)[size_t(nPatch)];
	const int s = clampedSteps(TileSteps);
	nU = 1 << std::max(0, s + p.Log2TilesU);
	nV = 1 << std::max(0, s + p.Log2TilesV);
}

// Like GetAdjacent, but answers with nPatch itself at a border or for a bad edge, so BuildMesh can
// use the result directly to look up the selection.
int GetAdjacentPatch(int nPatch, int nEdge, PatchMesh& mesh)
{
	if (!patchIn(mesh, nPatch) || nEdge < 0 || nEdge > 3 || !edgeIn(mesh, mesh.patches[size_t(nPatch)].edge[nEdge]))
		return nPatch;
	const PatchEdge* pEdge = &mesh.edges[size_t(mesh.patches[size_t(nPatch)].edge[nEdge])];
	vxassert((pEdge->patches.Count() > 0 && pEdge->patches[0] == nPatch) ||
	         (pEdge->patches.Count() > 1 && pEdge->patches[1] == nPatch));
	int other = -1;
	if (pEdge->patches.Count() > 1)
		other = pEdge->patches[0] == nPatch ? pEdge->patches[1] : pEdge->patches[0];
	return other == -1 ? nPatch : other;
}

// Refills the stale parts of the given mesh, or of DisplayMesh when it is null. The intervals
// belong to this object and not to the target, so when nothing is stale a given mesh is left
// untouched.
void FPatchMesh::BuildMesh(TimeValue t, PatchMesh& patch, Mesh* mesh)
{
	Mesh& target = mesh ? *mesh : DisplayMesh;
	// Comes first because it moves host vertices and handles that the geometry below is sampled
	// from.
	UpdateBinding(patch, t);
	vxassert(ValidBindingPos.InInterval(t));
	vxassert(ValidBindingInfo.InInterval(t));
	unsigned dirty = 0;
	if (!ValidTopo.InInterval(t))
		dirty |= 0x1;
	if (!ValidGeom.InInterval(t))
		dirty |= 0x2;
	if (!ValidTexmap.InInterval(t))
		dirty |= 0x4;
	// A stale selection also sets the topology and geometry bits, so sizes, faces and points are
	// written again with it.
	if (!ValidSelect.InInterval(t))
		dirty |= 0x13;
	if (!ValidDisplay.InInterval(t))
		dirty |= 0x40;
	if (!dirty)
		return;
	const uint64 start = CTime::getPerformanceTicks();
	BuildStamp = BuildCounter++;
	const int s = clampedSteps(TileSteps);
	// From step 0 on, each tile has at least one quad of its own. Below that a quad spans several
	// tiles, so there are no hit numbers and no tile texture coordinates.
	const bool tiles = s >= 0;
	DisplayMeshTileMode = tiles;

	// The patches drawn: quads with user data.
	const int patchCount = std::min({patch.numPatches, int(patch.patches.size()), getUIPatchSize()});
	auto drawn = [&](int p) { return patch.patches[size_t(p)].type == PATCH_QUAD; };
	bool used[MAX_MESHMAPS] = {};
	int lastChannel = -1;
	for (int c = 0; c < MAX_MESHMAPS; ++c)
	{
		// Channel 1 is made even when the host has none, because the tiles' texture coordinates go
		// there unless the mapping is kept.
		used[c] = patch.getNumMapVerts(c) > 0 || (c == 1 && !KeepMapping);
		if (used[c])
			lastChannel = c;
	}
	auto tiledChannel = [&](int c) { return c == 1 && tiles && !KeepMapping; };

	if (dirty & 0x3)
	{
		// Sizes and positions go together: setNumVerts does not keep the old points, so they have
		// to be written again.
		dirty |= 0x3;
		uint64_t vertCount = 0, faceCount = 0;
		for (int p = 0; p < patchCount; ++p)
			if (drawn(p))
			{
				int nU, nV;
				GetPatchTess(p, nU, nV);
				// Neighbouring patches do not share vertices. A patch of 16 by 16 quads takes 289
				// vertices and 512 faces.
				vertCount += uint64_t(nU + 1) * uint64_t(nV + 1);
				faceCount += 2 * uint64_t(nU) * uint64_t(nV);
			}
		// A face, its map faces and its hit entry; a vertex, its map vertices (two a face in the tiled
		// channel). The mesh counts them in ints.
		uint64_t bytes = itemBytes(vertCount, sizeof(Point3)) + itemBytes(faceCount, sizeof(Face) + sizeof(int));
		for (int c = 0; c <= lastChannel; ++c)
			if (used[c])
				bytes += itemBytes(faceCount, sizeof(TVFace)) +
				         itemBytes(tiledChannel(c) ? 2 * faceCount : vertCount, sizeof(UVVert));
		// Three arrays use twice the face count or less as an int, so that is tested as well. If
		// the counts do not fit, the largest possible size is asked for. This happens before
		// anything is resized.
		const bool fits = vertCount <= uint64_t(INT_MAX) && 2 * faceCount <= uint64_t(INT_MAX);
		roomForMemory(fits ? bytes : UINT64_MAX,
		              "the mesh of " + std::to_string(patchCount) + " patches at tile steps " + std::to_string(s));
		const int nv = int(vertCount), nf = int(faceCount);
		target.setNumVerts(nv, FALSE);
		// Faces are kept across the resize because their material numbers are rewritten only when
		// the texture part is stale.
		target.setNumFaces(nf, TRUE);
		if (tiles)
			MapHit->resize(size_t(nf), 0);
		for (int c = 0; c <= lastChannel; ++c)
			if (used[c])
			{
				target.setMapSupport(c, TRUE);
				target.setNumMapFaces(c, nf);
				target.setNumMapVerts(c, tiledChannel(c) ? 2 * nf : nv);
			}
	}

	if (dirty & (0x2 | 0x4 | 0x10))
	{
		if (dirty & 0x10)
			target.edgeSel.ClearAll();
		// First vertex, face and tiled map vertex of the current patch. Patches that are not drawn
		// take no room, so these must advance exactly as the counts above were summed.
		int vbase = 0, fbase = 0, tbase = 0;
		for (int p = 0; p < patchCount; ++p)
		{
			if (!drawn(p))
				continue;
			const Patch& hp = patch.patches[size_t(p)];
			const UI_PATCH& ui = (*UIPatch)[size_t(p)];
			int nU, nV;
			GetPatchTess(p, nU, nV);
			const int row = nU + 1;
			if (dirty & 0x2)
				for (int j = 0; j <= nV; ++j)
					for (int i = 0; i <= nU; ++i)
						target.verts[size_t(vbase + j * row + i)] =
						    hp.interp(&patch, float(i) * (1.f / float(nU)), float(j) * (1.f / float(nV)));
			if (dirty & 0x10)
			{
				// In the order of the host patch's corners: (0,0), (0,1), (1,1), (1,0) in (u, v).
				// The other vertices are hidden, so the four corners are what remains visible.
				const int corners[4] = {vbase, vbase + nV * row, vbase + nV * row + nU, vbase + nU};
				for (int v = vbase; v < vbase + row * (nV + 1); ++v)
					target.vertHide.Set(v);
				for (int k = 0; k < 4; ++k)
				{
					target.vertSel.Set(corners[k], patch.vertSel[hp.v[k]]);
					target.vertHide.Clear(corners[k]);
				}
				for (int k = 0; k < 4; ++k)
				{
					bool selected = false;
					// At patch level an outline edge shows as selected when the patch on either
					// side is selected.
					if (SelLevel == 3)
						selected = patch.patchSel[p] || patch.patchSel[GetAdjacentPatch(p, k, patch)];
					else if (SelLevel == 2 || ShowPatchEdgeSel)
						selected = patch.edgeSel[hp.edge[k]];
					if (!selected)
						continue;
					const int along = (k & 1) ? nU : nV;
					for (int n = 0; n < along; ++n)
					{
						// The quads along edge k: the first column, last row, last column or first
						// row.
						const int quad = k == 0 ? n * nU : k == 1 ? (nV - 1) * nU + n : k == 2 ? n * nU + nU - 1 : n;
						const int f = fbase + 2 * quad;
						// A face has three edge bits, in the order of its vertices as set below.
						// With 4 by 4 quads from face 0, the second quad on edge 2 is quad 7,
						// faces 14 and 15, bit 46.
						const int bit = k == 0 ? 3 * f : k == 1 ? 3 * (f + 1) : k == 2 ? 3 * (f + 1) + 1 : 3 * f + 2;
						target.edgeSel.Set(bit);
					}
				}
			}
			const bool interior = patch.GetShowInterior() != 0;
			for (int j = 0; j < nV; ++j)
				for (int i = 0; i < nU; ++i)
				{
					const int f = fbase + 2 * (j * nU + i);
					const int b = vbase + j * row + i;
					Face& f0 = target.faces[size_t(f)];
					Face& f1 = target.faces[size_t(f + 1)];
					if (dirty & 0x11)
					{
						f0.setVerts(b, b + row, b + 1);
						f1.setVerts(b + row, b + row + 1, b + 1);
						// The diagonal stays invisible in both faces. The others show on the patch
						// outline, or everywhere when the host shows interior edges.
						f0.setEdgeVisFlags(i == 0 || interior, 0, j == 0 || interior);
						f1.setEdgeVisFlags(j == nV - 1 || interior, i == nU - 1 || interior, 0);
						for (Face* face : {&f0, &f1})
						{
							face->smGroup = 1;
							if (hp.flags & PATCH_HIDDEN)
								face->Hide();
							else
								face->Show();
						}
						for (int c = 0; c <= lastChannel; ++c)
						{
							if (!used[c])
								continue;
							TVFace* tf = target.mapFaces(c);
							if (!tf)
								continue;
							if (tiledChannel(c))
							{
								// In the tiled channel each quad owns four map vertices, in rows
								// of 2 * nU with two rows per row of quads. With nU 16, quad (3,
								// 1) starts at 64 + 6 = 70 and its second row at 102.
								const int cc = tbase + 4 * nU * j + 2 * i;
								tf[f].setTVerts(cc, cc + 2 * nU, cc + 1);
								tf[f + 1].setTVerts(cc + 2 * nU, cc + 2 * nU + 1, cc + 1);
							}
							else
							{
								tf[f].setTVerts(b, b + row, b + 1);
								tf[f + 1].setTVerts(b + row, b + row + 1, b + 1);
							}
						}
					}
					// Each tile covers 2^s quads each way, so the shift gives the tile: at step 2,
					// quad 7 is in tile 1.
					const int tu = tiles ? i >> s : 0, tv = tiles ? j >> s : 0;
					if (dirty & 0x4)
					{
						const tileDesc& tile = ui.Tile[tv * (1 << ui.Log2TilesU) + tu];
						// Number 0 is left for tiles without layers, so tile 12 is drawn with
						// material number 13.
						const unsigned short id =
						    tile.NumLayers == 0 ? 0
						                        : (unsigned short)(tile.Layer[shownLayer(tile, Transitions)].Tile + 1);
						f0.setMatID(id);
						f1.setMatID(id);
					}
					if ((dirty & 0x10) && tiles && size_t(f + 1) < MapHit->size())
					{
						const int n = GetTileNumber(p, tu, tv);
						(*MapHit)[size_t(f)] = (*MapHit)[size_t(f + 1)] = n;
						if (SelLevel == 4)
						{
							const bool sel = TileSel[n] != 0;
							target.faceSel.Set(f, sel);
							target.faceSel.Set(f + 1, sel);
							const int q = 1 << s;
							if (sel)
							{
								if (j % q == 0)
									target.edgeSel.Set(3 * f + 2);
								if (i % q == 0)
									target.edgeSel.Set(3 * f);
								if (j % q == q - 1)
									target.edgeSel.Set(3 * (f + 1));
								if (i % q == q - 1)
									target.edgeSel.Set(3 * (f + 1) + 1);
							}
						}
					}
				}
			if (dirty & (0x1 | 0x4))
				for (int c = 0; c <= lastChannel; ++c)
				{
					if (!used[c])
						continue;
					UVVert* tv = target.mapVerts(c);
					if (!tv)
						continue;
					if (tiledChannel(c))
					{
						const int q = 1 << s, A = 2 * q, width = A * (1 << ui.Log2TilesU);
						for (int ty = 0; ty < (1 << ui.Log2TilesV); ++ty)
							for (int tx = 0; tx < (1 << ui.Log2TilesU); ++tx)
							{
								const tileDesc& tile = ui.Tile[ty * (1 << ui.Log2TilesU) + tx];
								// The tile's rotation moves the starting corner of the texture the
								// opposite way: rotation 1 starts from corner 3. The corner lambda
								// wraps the following ones around.
								const int rot = (4 - tile.Layer[shownLayer(tile, Transitions)].Rotate) & 3;
								// The case has three bits but the table five rows, so 5 to 7 from
								// a stored record use the last row.
								const auto& T = TileCorners[std::min(tile.getCase(), 4)];
								auto corner = [&](int k) { return Point3(T[k & 3][0], T[k & 3][1], 0.f); };
								for (int r = 0; r < A; ++r)
									for (int k = 0; k < A; ++k)
									{
										// Inner positions come twice, once for the quads on either
										// side: with q = 2 the four values are 0, 0.5, 0.5 and 1.
										// This order has to match the map faces set above.
										const float fy = float((r + 1) >> 1) / float(q);
										const float fx = float((k + 1) >> 1) / float(q);
										const Point3 B = corner(rot) + (corner(rot + 1) - corner(rot)) * fy;
										const Point3 E = corner(rot + 3) + (corner(rot + 2) - corner(rot + 3)) * fy;
										tv[tbase + (ty * A + r) * width + tx * A + k] = B + (E - B) * fx;
									}
							}
					}
					else
					{
						Point3 P[4];
						const bool zero = c == 1 && !tiles && !KeepMapping;
						const TVPatch* tp = patch.mapPatches(c);
						const PatchTVert* pv = patch.mapVerts(c);
						// Channels taken from the host are read only where the patch has map data
						// and valid map vertex numbers.
						if (!zero && tp && pv && p < patch.getNumMapPatches(c))
							for (int k = 0; k < 4; ++k)
								if (tp[p].tv[k] >= 0 && tp[p].tv[k] < patch.getNumMapVerts(c))
									P[k] = pv[tp[p].tv[k]].p;
						float fv = 0;
						for (int j = 0; j <= nV; ++j, fv += 1.f / float(nV))
						{
							float fu = 0;
							// Bilinear between the four corners: first along v on the two sides,
							// then along u between them, in the same vertex order as the points.
							const Point3 Q0 = P[0] + (P[1] - P[0]) * fv, Q1 = P[3] + (P[2] - P[3]) * fv;
							for (int i = 0; i <= nU; ++i, fu += 1.f / float(nU))
								tv[vbase + j * row + i] = Q0 + (Q1 - Q0) * fu;
						}
					}
				}
			vbase += row * (nV + 1);
			fbase += 2 * nU * nV;
			tbase += 4 * nU * nV;
		}
	}
	if (dirty & 0x1)
		target.InvalidateTopologyCache();
	if (dirty & 0x2)
		target.InvalidateGeomCache();
	// Everything counts as current for all times from here on, so later edits show up only after
	// InvalidateChannels or another reset of an interval.
	ValidGeom = ValidTopo = ValidTexmap = ValidSelect = ValidDisplay = FOREVER;
	vxdebug("%f", CTime::ticksToSeconds(CTime::getPerformanceTicks() - start));
}

// Draws the display mesh, then marks for the selected node: the host's own vertices at vertex
// level and a marker on bound vertices. At patch level, arrow lines are added whether or not the
// node is selected.
int FPatchMesh::Display(TimeValue t, INode* node, ViewExp* vpt, int flags, PatchMesh& patch)
{
	BuildMesh(t, patch, nullptr);
	GraphicsWindow* gw = vpt->getGW();
	gw->setTransform(node->GetObjectTM(t));
	DisplayMesh.dispFlags = 0;
	if (SelLevel == 1)
		DisplayMesh.dispFlags = 0x401, DisplayMesh.selLevel = 2;
	else if (SelLevel >= 2 && SelLevel <= 4)
		DisplayMesh.dispFlags = 0x1000, DisplayMesh.selLevel = 8;
	else
		DisplayMesh.selLevel = 1;
	// Replaces the level chosen above, so patch edges show as selected at any selection level.
	if (ShowPatchEdgeSel)
		DisplayMesh.dispFlags |= 0x1000, DisplayMesh.selLevel = 8;
	RECT damage = vpt->GetDammageRect();
	RECT* rect = (flags & 0x1) ? &damage : nullptr;
	const int compFlags = (flags & 0x2) ? 0x1FF : 0xFF;
	Material* materials = node->Mtls();
	const int materialCount = node->NumMtls();
	DisplayMesh.render(gw, materials, rect, compFlags, materialCount);
	if (SelLevel == 1 && node->Selected())
	{
		UpdateBinding(patch, t);
		patch.dispFlags = 0x401;
		patch.selLevel = PATCH_VERTEX;
		std::vector<bool> wasHidden;
		// The patches are hidden for this one render call and restored right after it. The earlier
		// state is remembered so that patches hidden before stay hidden.
		const bool hide = !(gw->getRndLimits() & 0x1000);
		if (hide)
			for (Patch& p : patch.patches)
			{
				wasHidden.push_back((p.flags & PATCH_HIDDEN) != 0);
				p.flags |= PATCH_HIDDEN;
			}
		patch.render(gw, materials, rect, compFlags, materialCount);
		if (hide)
			for (size_t i = 0; i < patch.patches.size(); ++i)
				if (!wasHidden[i])
					patch.patches[i].flags &= ~PATCH_HIDDEN;
	}
	if (node->Selected())
	{
		gw->setColor(0, 0, 0, 0);
		for (int i = 0; i < std::min(patch.numVerts, getUIVertexSize()); ++i)
			if ((*UIVertex)[size_t(i)].Binding.bBound)
				gw->marker(&patch.verts[size_t(i)].p, 13);
	}
	if (SelLevel == 3)
		for (int p = 0; p < std::min(patch.numPatches, int(patch.patches.size())); ++p)
		{
			const Patch& hp = patch.patches[size_t(p)];
			if (hp.type != PATCH_QUAD)
				continue;
			// Three lines from one point near the edge v = 0: two short ones to the sides and a
			// long one across the patch. They form an arrow that points towards v = 0 and shows
			// how the patch is turned.
			const Point3 from = hp.interp(&patch, 0.5f, 1.f / 6.f);
			for (const auto& [u, v] :
			     {std::pair(1.f / 3.f, 1.f / 3.f), std::pair(2.f / 3.f, 1.f / 3.f), std::pair(0.5f, 5.f / 6.f)})
			{
				Point3 line[2] = {from, hp.interp(&patch, u, v)};
				gw->polyline(2, line, nullptr, nullptr, 0);
			}
		}
	return 0;
}

int FPatchMesh::SubObjectHitTest(GraphicsWindow* gw, Material* ma, HitRegion* hr, DWORD_t flags,
                                 SubPatchHitList& hitList, TimeValue t, PatchMesh& patch)
{
	BuildMesh(t, patch, nullptr);
	// Below step 0 the faces have no tile numbers, so there is nothing to pick.
	if (TileSteps < 0)
		return 0;
	Mesh& mesh = DisplayMesh;
	vxassert(mesh.getNumFaces() == (int)getMapHitSize());
	const DWORD_t meshFlags = 0x2000000 | (flags & (0x1 | 0x4 | 0x8 | 0x10));
	mesh.dispFlags = 0x800;
	mesh.selLevel = 4;
	gw->setRndLimits(gw->getRndLimits() & ~DWORD_t(0x100));
	SubObjHitList hits;
	const int result = mesh.SubObjectHitTest(gw, ma, hr, meshFlags, hits, 1);
	for (MeshSubHitRec* rec = hits.First(); rec; rec = rec->Next())
	{
		vxassert(rec->index >= 0);
		vxassert(rec->index < (int)getMapHitSize());
		vxassert(rec->index < mesh.getNumFaces());
		if (rec->index < 0 || rec->index >= getMapHitSize())
			continue;
		// Faces of the same tile give the same number, so one tile can enter the list several
		// times, with the distance of each face.
		hitList.AddHit(rec->dist, &patch, remapTriangle(rec->index), 5);
	}
	return result;
}

// Turns the tile grid of the selected patches by a quarter, swapping the tile counts, and moves
// bindings on them to the new edge numbers. The display intervals are left alone.
void FPatchMesh::TurnSelected(PatchMesh& patch)
{
	const int count = std::min(patch.numPatches, getUIPatchSize());
	for (int p = 0; p < count; ++p)
	{
		if (!patch.patchSel[p])
			continue;
		UI_PATCH& ui = (*UIPatch)[size_t(p)];
		const UI_PATCH old = ui;
		const int j = 1 << old.Log2TilesU, k = 1 << old.Log2TilesV;
		std::swap(ui.Log2TilesU, ui.Log2TilesV);
		for (int l = 0; l < k; ++l)
			for (int m = 0; m < j; ++m)
			{
				// The old row becomes a column, counted from the far side. In a patch of 4 by 2
				// tiles, tile (1, 0) at index 1 moves to index 1 * 2 + 1 = 3.
				tileDesc& d = ui.Tile[m * k + (k - 1 - l)];
				d = old.Tile[l * j + m];
				d.rotate(3);
			}
		// The same turn for the corner colours, whose rows are one longer, so the - 1 falls away.
		for (int l = 0; l <= k; ++l)
			for (int m = 0; m <= j; ++m)
				ui.Color[m * (k + 1) + (k - l)] = old.Color[l * (j + 1) + m];
	}
	for (UI_VERTEX& v : *UIVertex)
		if (v.Binding.bBound && v.Binding.nPatch < count && patch.patchSel[v.Binding.nPatch])
			v.Binding.nEdge = uint16((v.Binding.nEdge - 1) & 3);
}

// Turns each tile in its place, in all patches whether selected or not. No interval is reset, so
// BuildMesh shows the new rotation once the caller has marked the texture part stale.
void FPatchMesh::RotateAllTiles(PatchMesh& patch, int n)
{
	const int count = std::min(patch.numPatches, getUIPatchSize());
	for (int p = 0; p < count; ++p)
	{
		UI_PATCH& ui = (*UIPatch)[size_t(p)];
		for (int t = 0; t < ui.getTileSize(); ++t)
			ui.Tile[t].rotate(n);
	}
}
