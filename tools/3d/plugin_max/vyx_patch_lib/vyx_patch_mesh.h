// The user data that the landscape tools keep beside a host patch mesh: per patch its tile grid,
// tile layers, corner colours and edge flags, per vertex its binding onto a bigger patch, and the
// display settings; their scene record, the registry values of the tile tools and zone export.
#ifndef VX_PATCH_MESH_H
#define VX_PATCH_MESH_H

#include <array>
#include <string>
#include <vector>

#include "host/sdk.h"
#include "tile_bench_registry.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CZone;
class CZoneSymmetrisation;
} // namespace VX3D

constexpr int DISPLACE_COUNT = 16;
constexpr int MAX_TILE_IN_PATCH = 16;
// Tile selection bits reserved per patch: tile (u, v) is bit patch * 256 + v * 16 + u.
constexpr int NUM_TILE_SEL = MAX_TILE_IN_PATCH * MAX_TILE_IN_PATCH;
constexpr int MAX_TILES = NUM_TILE_SEL;
constexpr int MAX_COLORS = (MAX_TILE_IN_PATCH + 1) * (MAX_TILE_IN_PATCH + 1);
// The record version Save writes.
constexpr uint32_t FPATCH_MESH_VERSION = 9;

// One layer of a tile.
class tileLayer
{
public:
	// Tile number in the tile bank; 0xFFFF: none.
	VXMISC::uint16 Tile = 0xFFFF;
	// Quarter turns.
	VXMISC::uint8 Rotate = 0;
	bool operator==(const tileLayer& o) const = default;
};

// One tile of a patch: up to three layers, its quarter of a 256 tile and its displacement map.
class tileDesc
{
public:
	tileLayer Layer[3];
	// Layers in use, 0..3; 0 is an empty tile.
	VXMISC::uint16 NumLayers = 0;
	// Bits 0-2: 0 or 1 + the quarter of a 256 tile; bits 3-6: the displacement map.
	VXMISC::uint16 Flags = 0;

	void setEmpty()
	{
		NumLayers = 0;
		Flags = 0;
	}
	bool isEmpty() const { return NumLayers == 0; }
	// Adds n quarter turns to the three layers.
	void rotate(int n)
	{
		for (tileLayer& l : Layer)
			l.Rotate = VXMISC::uint8((l.Rotate + n) & 3);
	}
	void setCase(int nCase);
	int getCase() const { return Flags & 7; }
	void setDisplace(int nDisplace);
	int getDisplace() const { return (Flags >> 3) & 15; }
	bool operator==(const tileDesc& o) const = default;
};

// The user data of one host patch.
class UI_PATCH
{
public:
	// Tiles along U and V: 2^Log2TilesU by 2^Log2TilesV, exponents 0..4.
	VXMISC::sint32 Log2TilesU = 0;
	VXMISC::sint32 Log2TilesV = 0;
	// Tile (u, v) at v * 2^Log2TilesU + u.
	tileDesc Tile[MAX_TILES];
	// 0xAARRGGBB per tile corner (zones take RGB only), corner (u, v) at v * (2^Log2TilesU + 1) + u.
	VXMISC::uint32 Color[MAX_COLORS] = {};
	// Per edge; bit 0: the edge is not smoothed.
	VXMISC::uint32 EdgeFlag[4] = {0, 0, 0, 0};

	// Sets the exponents; with keep, the tiles and colours of the old grid that lie in the new one
	// stay where they are, the others become empty tiles and white colours.
	void Init(int nU, int nV, bool keep = false);
	int getTileSize() const { return (1 << Log2TilesU) * (1 << Log2TilesV); }
	int getColorSize() const { return ((1 << Log2TilesU) + 1) * ((1 << Log2TilesV) + 1); }
	tileDesc& getTileDesc(int iD);
	const tileDesc& getTileDesc(int iD) const;
	VXMISC::uint32 getColor(int iD) const;
	void setColor(int iD, VXMISC::uint32 color);
	bool getEdgeFlag(int edge) const;
	void setEdgeFlag(int edge, bool flag);
	bool operator==(const UI_PATCH& o) const;
};

// Binding kinds: the three vertices of an edge bound to four smaller patches, from its first
// corner on (75 before 50), and the middle vertex of one bound to two.
enum
{
	BIND_25 = 0,
	BIND_75,
	BIND_50,
	BIND_SINGLE
};

// The user data of one host vertex: its binding onto an edge of a bigger patch.
class UI_VERTEX
{
public:
	struct CBinding
	{
		VXMISC::uint8 bBound = 0;
		VXMISC::uint8 nType = 0;
		VXMISC::uint16 nEdge = 0;
		VXMISC::uint16 nPatch = 0;
		VXMISC::uint16 nPrimary = 0;
		// Host vectors the binding update keeps; 0xFFFF when not computed.
		VXMISC::uint16 nVecB = 0;
		VXMISC::uint16 nVecBFar = 0;
		VXMISC::uint16 nVecA = 0;
		VXMISC::uint16 nVecAFar = 0;
		VXMISC::uint16 nVecT = 0;
		bool operator==(const CBinding& o) const = default;
	};
	CBinding Binding;
	bool operator==(const UI_VERTEX& o) const = default;
};

// The edges around each vertex of a host mesh: entries 2v and 2v + 1 are the edge count of vertex v
// and where its list starts; the lists follow from entry 2N on.
class CVertexEdgeTable
{
public:
	CVertexEdgeTable() { _Table.reserve(7000); }
	void build(const PatchMesh& mesh);
	VXMISC::uint32 getEdgeCount(int vertex) const;
	// The vertex's edges in ascending order (null when it has none or is out of the table).
	const VXMISC::uint32* getEdges(int vertex) const;
	const std::vector<VXMISC::uint32>& table() const { return _Table; }

private:
	std::vector<VXMISC::uint32> _Table;
};
// The one table of the process.
CVertexEdgeTable& vertexEdgeTable();
bool EdgeHasVertex(int vertex, int edge, const PatchMesh& mesh);

// The user data of a patch object beside its host patch mesh. Its three arrays come from the
// process-wide pools of the host's shared library.
class FPatchMesh
{
public:
	FPatchMesh();
	// Sized to the mesh: new patches get 16 x 16 tiles.
	explicit FPatchMesh(PatchMesh* mesh);
	FPatchMesh(const FPatchMesh& other);
	FPatchMesh& operator=(const FPatchMesh& other);
	~FPatchMesh();

	UI_PATCH& getUIPatch(int iD);
	const UI_PATCH& getUIPatch(int iD) const;
	UI_VERTEX& getUIVertex(int iD);
	const UI_VERTEX& getUIVertex(int iD) const;
	int getUIPatchSize() const { return int(UIPatch->size()); }
	int getUIVertexSize() const { return int(UIVertex->size()); }
	int getMapHitSize() const { return int(MapHit->size()); }
	// Added patches are default records with 16 x 16 tiles; the tile selection follows.
	void SetUIPatchSize(int n);
	// Added vertices are unbound.
	void SetUIVertexSize(int n);

	// The scene record (written as version 9, read from 1 on). Load refuses, the object unchanged,
	// an unknown version and a record that does not fit the fixed grids or the chunk.
	IOResult Save(ISave* isave);
	IOResult Load(ILoad* iload);

	// World-space centre of the selected tiles; found tells whether any tile is selected.
	Point3 GetTileSelCenter(PatchMesh& patch, TimeValue t, INode* node, bool& found);
	// The node's matrix moved to that centre.
	void GetTileSelTM(Matrix3& tm, PatchMesh& patch, TimeValue t, INode* node, bool& found);

	// Builds the engine zone of the patch object of a node, mirrored, rotated or classified
	// through the registered tile bank when the node or the caller asks for it.
	bool exportZone(INode* node, PatchMesh* patchMesh, VX3D::CZone& zone, VX3D::CZoneSymmetrisation& zoneSymmetry,
	                int zoneId, float snapCell, float weldThreshold, bool forceBuildZoneSymmetry);
	// Fills the host mesh and the user data from a zone: every patch with vertices of its own,
	// nothing bound.
	void importZone(PatchMesh* patchMesh, VX3D::CZone& zone, int& zoneId);

	// Binding of vertices onto the edges of bigger patches.
	UI_VERTEX* BindingVertex(int nVertex, int nPatch, int nEdge, int nPrimary, int nType);
	void UnbindVertex(int vertex);
	void UnbindVertexGroup(int vertex);
	void UnbindPatchCorners(int nPatch, PatchMesh& patch);
	void UnbindSelectedVertices(PatchMesh& patch);
	void AddHook(int nVert, int nSeg, PatchMesh& patch);
	void AddHook(int nVert25, int nVert50, int nVert75, int nSeg, PatchMesh& patch);
	void UpdateBinding(PatchMesh& patch, TimeValue t);
	void UpdateBindingInfo(PatchMesh& patch);
	void UpdateBindingPos(PatchMesh& patch);

	// Topology upkeep: the user data follows the host's edits.
	void Subdivide(int nPatch, int, int, int, int, int, int nFirst, PatchMesh& patch);
	void SubdivideU(int nPatch, int, int, int nFirst, PatchMesh& patch);
	void SubdivideV(int nPatch, int, int, int nFirst, PatchMesh& patch);
	void CreateExtrusion(PatchMesh* patch);
	void AddPatch(int nEdge, int nPatch, PatchMesh* patch);
	void Attach(FPatchMesh* other);
	void DeleteAndSweep(const BitArray& vertexSet, const BitArray& patchSet, PatchMesh& patch);
	// The corners that patches had before the edit, for the vanished ones (optional).
	void RemapFromTopologyTags(PatchMesh& patch, bool bFirstTag = false,
	                           const std::vector<std::array<int, 4>>* oldCorners = nullptr);
	void InvalidateChannels(DWORD_t channels);

	// The display mesh, its drawing and the tiles it hits.
	void GetPatchTess(int nPatch, int& nU, int& nV) const;
	void BuildMesh(TimeValue t, PatchMesh& patch, Mesh* mesh = nullptr);
	int Display(TimeValue t, INode* node, ViewExp* vpt, int flags, PatchMesh& patch);
	int SubObjectHitTest(GraphicsWindow* gw, Material* ma, HitRegion* hr, DWORD_t flags, SubPatchHitList& hitList,
	                     TimeValue t, PatchMesh& patch);
	int remapTriangle(int iD) const;
	static int GetTileNumber(int nPatch, int nU, int nV);
	tileDesc& getTileDescByNumber(int n);
	tileDesc& setTileDescByNumber(int n, const tileDesc& d);
	// The colour of corner (s, t) of a patch's grid, alpha in the top byte; a corner outside the
	// grid reads black and is not written.
	VXMISC::CRGBA getColorAt(int patch, int s, int t) const;
	void setColorAt(int patch, int s, int t, const VXMISC::CRGBA& color);
	void TurnSelected(PatchMesh& patch);
	void RotateAllTiles(PatchMesh& patch, int n);

	std::vector<UI_PATCH>* UIPatch;
	std::vector<UI_VERTEX>* UIVertex;
	std::vector<VXMISC::sint32>* MapHit;

	Interval ValidGeom = NEVER, ValidTopo = NEVER, ValidTexmap = NEVER, ValidSelect = NEVER, ValidDisplay = NEVER;
	Interval ValidBindingPos = FOREVER, ValidBindingInfo = FOREVER;
	BitArray TileSel;
	// Tile tessellation offset of the display, -5..5.
	int TileSteps = 0;
	bool TileMode = true;
	bool KeepMapping = false;
	// Tile layers shown, 1..3.
	int Transitions = 1;
	Mesh DisplayMesh;
	int BuildStamp = -1;
	bool DisplayMeshTileMode = false;
	// 0 object, 1 vertex, 2 edge, 3 patch, 4 tile.
	int SelLevel = 0;
	// Shows the host edge selection whatever the level.
	bool ShowPatchEdgeSel = false;

private:
	void copyMembers(const FPatchMesh& other);
};

// Topology queries of zone export.
int GetCornerShared(const PatchMesh* mesh, int patchA, int patchB, int* corner = nullptr);
int GetOtherBoundCorner(const FPatchMesh& userData, const PatchMesh* mesh, int patch, int bigPatch, int corner);
int GetEdgeOfCorners(const PatchMesh* mesh, int patch, int vertexA, int vertexB);
int getCommonEdge(const PatchMesh* mesh, int edge, int patch);

// The empty interval of the binding and topology upkeep: both ends at the most negative time.
constexpr Interval BINDING_EMPTY(TIME_NegInfinity, TIME_NegInfinity);

// Binding queries. CheckBind: -1 when nVert cannot be bound on nSeg, 0 for a hook, 1 for a
// triple (mid0, nVert, mid1).
int CheckBind(int nVert, int nSeg, int& v0, int& v1, int& v2, int& v3, const CVertexEdgeTable& table,
              const PatchMesh& patch, bool bAssert = true, bool bOpenEdge = true);
int GetOtherVertex(int nVert, int nSeg, const PatchMesh& patch);
int WhereIsTheEdge(int nPatch, int nSeg, const PatchMesh& patch);
// The patch across an edge slot of a patch (-1: none), and the first slot of nPatch facing nOther.
int GetAdjacent(int nPatch, int slot, const PatchMesh& patch);
int GetAdjacentSlot(int nOther, int nPatch, const PatchMesh& patch);
// The other patch of an edge slot; the patch itself on a border.
int GetAdjacentPatch(int nPatch, int nEdge, PatchMesh& mesh);

#endif
