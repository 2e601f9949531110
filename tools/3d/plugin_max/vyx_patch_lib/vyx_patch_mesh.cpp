#include "vyx_patch_mesh.h"

#include <algorithm>
#include <cstring>

#include "path_mesh_alloc.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx_3dsmax_shared.h"
#include "win/registry.h"

using namespace VXMISC;

// ---------------------------------------------------------------------------------------------
// Tiles and patches

void tileDesc::setCase(int nCase)
{
	vxassert((nCase >= 0) && (nCase < 5));
	if (nCase < 0 || nCase >= 5)
		return;
	Flags = uint16((Flags & ~7) | nCase);
}

void tileDesc::setDisplace(int nDisplace)
{
	vxassert((nDisplace >= 0) && (nDisplace < DISPLACE_COUNT));
	if (nDisplace < 0 || nDisplace >= DISPLACE_COUNT)
		return;
	Flags = uint16((Flags & ~(15 << 3)) | (nDisplace << 3));
}

void UI_PATCH::Init(int nU, int nV, bool keep)
{
	vxassert(nU >= 0 && nU <= 4 && nV >= 0 && nV <= 4);
	if (nU < 0 || nU > 4 || nV < 0 || nV > 4)
		return;
	const UI_PATCH old = *this;
	Log2TilesU = nU;
	Log2TilesV = nV;
	const int w = 1 << nU, h = 1 << nV;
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
	for (int v = 0; v <= h; ++v)
		for (int u = 0; u <= w; ++u)
			Color[v * (w + 1) + u] = keep && u <= kw && v <= kh ? old.Color[v * (w0 + 1) + u] : 0xffffff;
}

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
	const int n = std::max(0, mesh.numVerts);
	_Table.assign(size_t(2 * n), 0);
	const int edgeCount = std::min(mesh.numEdges, int(mesh.edges.size()));
	auto valid = [&](int v) { return v >= 0 && v < n; };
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

uint32 CVertexEdgeTable::getEdgeCount(int vertex) const
{
	if (vertex < 0 || size_t(2 * vertex + 1) >= _Table.size())
		return 0;
	return _Table[size_t(2 * vertex)];
}

const uint32* CVertexEdgeTable::getEdges(int vertex) const
{
	if (getEdgeCount(vertex) == 0)
		return nullptr;
	return _Table.data() + _Table[size_t(2 * vertex + 1)];
}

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
	CPatchAllocator& pools = GetAllocator();
	UIPatch = pools.AllocPatch.allocate();
	UIVertex = pools.AllocVertex.allocate();
	MapHit = pools.AllocInt.allocate();
}

FPatchMesh::FPatchMesh(PatchMesh* mesh) : FPatchMesh()
{
	if (!mesh)
		return;
	// The arrays may come back from the pools with another object's entries: this object's data
	// starts from the mesh alone.
	UIPatch->clear();
	UIVertex->clear();
	MapHit->clear();
	SetUIPatchSize(mesh->numPatches);
	SetUIVertexSize(mesh->numVerts);
	// Hooks become BIND_SINGLE bindings once binding is written (AddHook); until then they stay
	// unbound.
}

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

void FPatchMesh::SetUIPatchSize(int n)
{
	n = std::max(0, n);
	const size_t old = UIPatch->size();
	UIPatch->resize(size_t(n));
	for (size_t i = old; i < size_t(n); ++i)
	{
		(*UIPatch)[i] = UI_PATCH();
		(*UIPatch)[i].Init(4, 4, false);
	}
	TileSel.SetSize(NUM_TILE_SEL * n, TRUE);
}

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
template <class T>
void put(ISave* s, T value)
{
	uint8 bytes[sizeof(T)];
	for (size_t i = 0; i < sizeof(T); ++i)
		bytes[i] = uint8(uint64(value) >> (8 * i));
	ULONG written = 0;
	s->Write(bytes, ULONG(sizeof(T)), &written);
}

class CRecordReader
{
public:
	explicit CRecordReader(ILoad* l) : _Load(l) {}
	template <class T>
	bool get(T& value)
	{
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
constexpr uint32 MinVertexBytes = 1 + 4 * 10;

} // namespace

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
			put<uint8>(isave, uint8(d.getDisplace()));
			for (int l = 0; l < 3; ++l)
				put<uint8>(isave, 0);
			for (int l = 0; l < 3; ++l)
			{
				put<uint32>(isave, uint32(d.Layer[l].Tile));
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
		for (uint16 f : {b.nEdge, b.nPatch, b.nVecB, b.nVecBFar, b.nVecA, b.nVecAFar, b.nVecT})
			put<uint32>(isave, f);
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

IOResult FPatchMesh::Load(ILoad* iload)
{
	CRecordReader r(iload);
	uint32 version = 0;
	if (!r.get(version) || version == 0 || version > FPATCH_MESH_VERSION)
		return IO_ERROR;

	// Everything is read aside and kept only once the whole record has read well.
	uint32 patchCount = 0;
	if (!r.get(patchCount) || uint64(patchCount) * MinPatchBytes > iload->CurChunkLength())
		return IO_ERROR;
	std::vector<UI_PATCH> patches;
	for (uint32 i = 0; i < patchCount; ++i)
	{
		UI_PATCH p;
		if (i < UIPatch->size())
			p = (*UIPatch)[i];
		else
			p.Init(4, 4, false);
		if (!r.get(p.Log2TilesU) || !r.get(p.Log2TilesV))
			return IO_ERROR;
		if (p.Log2TilesU < 0 || p.Log2TilesU > 4 || p.Log2TilesV < 0 || p.Log2TilesV > 4)
			return IO_ERROR;
		uint32 tiles = 0;
		if (!r.get(tiles) || tiles != uint32(p.getTileSize()))
			return IO_ERROR;
		for (uint32 t = 0; t < tiles; ++t)
		{
			tileDesc& d = p.Tile[t];
			if (version < 3)
			{
				uint32 dropped[2];
				if (!r.get(dropped[0]) || !r.get(dropped[1]))
					return IO_ERROR;
				d.setEmpty();
				continue;
			}
			if (!r.get(d.NumLayers) || d.NumLayers > 3)
				return IO_ERROR;
			d.Flags = 0;
			if (version >= 5 && !r.get(d.Flags))
				return IO_ERROR;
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

	sint32 tileSteps = 0, transitions = Transitions, selLevel = 0;
	uint8 tileMode = 0, keepMapping = 0;
	if (!r.get(tileSteps) || !r.get(tileMode) || !r.get(keepMapping))
		return IO_ERROR;
	if ((version == 4 || version == 9) && !r.get(transitions))
		return IO_ERROR;
	if (!r.get(selLevel))
		return IO_ERROR;

	*UIPatch = std::move(patches);
	TileSel.SetSize(NUM_TILE_SEL * int(UIPatch->size()), TRUE);
	*UIVertex = std::move(vertices);
	TileSteps = tileSteps;
	TileMode = tileMode != 0;
	KeepMapping = keepMapping != 0;
	Transitions = transitions;
	SelLevel = selLevel;
	ValidGeom = ValidTopo = ValidTexmap = ValidSelect = ValidDisplay = NEVER;
	ValidBindingPos = ValidBindingInfo = NEVER;
	return IO_OK;
}

namespace
{

// Calls f(corner) for the four corners of every selected tile of the patches.
template <class F>
void forEachSelectedTileCorner(const FPatchMesh& data, PatchMesh& patch, F f)
{
	const int count = std::min(patch.numPatches, data.getUIPatchSize());
	for (int p = 0; p < count; ++p)
	{
		const UI_PATCH& ui = data.getUIPatch(p);
		const int w = 1 << ui.Log2TilesU, h = 1 << ui.Log2TilesV;
		for (int v = 0; v < h; ++v)
			for (int u = 0; u < w; ++u)
			{
				if (!data.TileSel[p * NUM_TILE_SEL + v * MAX_TILE_IN_PATCH + u])
					continue;
				const Patch& hp = patch.patches[size_t(p)];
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

Point3 FPatchMesh::GetTileSelCenter(PatchMesh& patch, TimeValue t, INode* node, bool& found)
{
	const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
	Box3 box;
	found = false;
	forEachSelectedTileCorner(*this, patch, [&](const Point3& p) {
		box += p * tm;
		found = true;
	});
	return box.Center();
}

void FPatchMesh::GetTileSelTM(Matrix3& tm, PatchMesh& patch, TimeValue t, INode* node, bool& found)
{
	Box3 box;
	found = false;
	forEachSelectedTileCorner(*this, patch, [&](const Point3& p) {
		box += p;
		found = true;
	});
	const Point3 center = node ? box.Center() * node->GetObjectTM(t) : box.Center();
	tm = node ? node->GetNodeTM(t) : Matrix3();
	tm.SetTrans(center);
}

// ---------------------------------------------------------------------------------------------
// Registry values of the tile tools

namespace
{

constexpr long RegistryErrorSuccess = 0;
constexpr long RegistryErrorAccessDenied = 5;
constexpr long RegistryErrorWriteFault = 29;

} // namespace

std::string GetBankPathFromRegistry()
{
	VXWIN::CRegValue value;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Bank Path",
	                                             value))
		return std::string();
	// The whole value up to its terminating zero, however long.
	const auto end = std::find(value.Data.begin(), value.Data.end(), uint8(0));
	return std::string(value.Data.begin(), end);
}

int GetTileSetFromRegistry()
{
	VXWIN::CRegValue value;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Tileset Set",
	                                             value) ||
	    value.Data.size() != 4)
		return -1;
	uint32 n = 0;
	for (int i = 0; i < 4; ++i)
		n |= uint32(value.Data[size_t(i)]) << (8 * i);
	return int(n);
}

long SetBankPathInRegistry(const std::string& path)
{
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	if (!registry.createKey(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY))
		return RegistryErrorAccessDenied;
	if (!registry.setValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Bank Path",
	                       VXWIN::CRegValue::fromString(path)))
		return RegistryErrorWriteFault;
	return RegistryErrorSuccess;
}

long SetTileSetInRegistry(int tileSet)
{
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	if (!registry.createKey(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY))
		return RegistryErrorAccessDenied;
	if (!registry.setValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Tileset Set",
	                       VXWIN::CRegValue::fromDword(uint32(tileSet))))
		return RegistryErrorWriteFault;
	return RegistryErrorSuccess;
}
