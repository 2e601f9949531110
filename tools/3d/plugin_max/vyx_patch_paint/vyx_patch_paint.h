// The patch painter's shared declarations: the tile graph of the painted meshes, the mesh list,
// the paint window state that painting reads, and the tile painter.
#ifndef VX_PATCH_PAINT_H
#define VX_PATCH_PAINT_H

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/sdk.h"
#include "vyx/3d/quad_tree.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/vector.h"
#include "vyx_patch_mesh.h"

namespace VX3D
{
class CLandscape;
}
class CVyxPatchChanger;
class CPaintUndo;
class EPM_PaintMesh;
class PaintPatchMod;
class PaintPatchData;

// Node app data of a zone's quarter turns and mirror.
constexpr unsigned long ZONE_ROTATE_APPDATA = 0x4b805e6a;
constexpr unsigned long ZONE_SYMMETRY_APPDATA = 0x4b805e6b;

// One tile of a painted patch, linked to the tiles beyond its four edges: 0 towards u - 1,
// 1 towards v + 1, 2 towards u + 1, 3 towards v - 1.
class EPM_PaintTile
{
public:
	VXMISC::sint32 patch = 0;
	// patch * 256 + v * 16 + u
	VXMISC::sint32 tile = 0;
	// Mesh list entry; -1 in a slot that holds no tile.
	VXMISC::sint16 Mesh = -1;
	VXMISC::uint8 u = 0;
	VXMISC::uint8 v = 0;
	bool frozen = false;
	// Bit e: no neighbour across edge e, or its node is frozen.
	VXMISC::uint8 locked = 0;
	EPM_PaintTile* voisins[4] = {nullptr, nullptr, nullptr, nullptr};
	// Quarter turns from this tile's frame to the neighbour's.
	VXMISC::uint8 rotate[4] = {0, 0, 0, 0};
	VXMISC::CVector center;
	float radius = 0.f;

	EPM_PaintTile* getRightBottom256(int r, int& rot);
	EPM_PaintTile* getBottomRight256(int r, int& rot);
	bool fits256(int r);
	int getDoubleStepRotate(int e) const;

	// Ray against the two triangles of the tile: the nearer hit and its distance along the ray.
	bool intersect(const VXMISC::CVector& origin, const VXMISC::CVector& direction,
	               const std::vector<EPM_PaintMesh>& meshList, TimeValue t, VXMISC::CVector& hit,
	               VXMISC::CVector& normal, float& distance) const;
	// Ray (o, d) against triangle (p0, p1, p2), from its front side only, its edges and corners
	// included: the hit and its distance from o.
	static bool intersectTriangle(const VXMISC::CVector& p0, const VXMISC::CVector& p1, const VXMISC::CVector& p2,
	                              const VXMISC::CVector& o, const VXMISC::CVector& d, VXMISC::CVector& hit,
	                              float& distance);
};

// The tile set kept per tile corner, with its quarter turns.
class tileSetIndex
{
public:
	VXMISC::sint32 TileSet = -1;
	VXMISC::sint32 Rotate = 0;
	bool operator==(const tileSetIndex& o) const { return TileSet == o.TileSet && Rotate == o.Rotate; }
	bool operator!=(const tileSetIndex& o) const { return !(*this == o); }
	// By tile set, then one quarter turn on is greater; two quarter turns apart have no order.
	bool operator<(const tileSetIndex& o) const;
};

// The tile set of a bank tile, -1 when the tile is outside the bank or no set holds it.
int tileSetOf(const VX3D::CTileBank& bank, int tile);
// The layers of a tile from its four corners, each value once, sorted; false when one tile set is
// held two quarter turns apart or more than three values remain. Every corner must have a tile
// set: assertion is the text reported when one has none.
bool mergeCorners(const tileSetIndex corners[4], std::vector<tileSetIndex>& layers, const char* assertion);

// One visible scene node that instances a painted patch object.
class EPM_PaintMesh
{
public:
	PatchMesh* PMesh = nullptr;
	FPatchMesh* FMesh = nullptr;
	INode* Node = nullptr;
	ModContext* ModCtx = nullptr;
	VXMISC::sint32 Rotate = 0;
	bool Symmetry = false;
	bool ListedNode = false;
	VXMISC::sint32 Index = 0;
	// The modifier's data of that context.
	PaintPatchData* PData = nullptr;
};
typedef std::vector<EPM_PaintMesh> EPM_PaintMeshList;

// What a modifier context of the pass paints: its node's object and the meshes of its data.
struct CPaintSource
{
	Object* Obj = nullptr;
	INode* ContextNode = nullptr;
	PatchMesh* PMesh = nullptr;
	FPatchMesh* FMesh = nullptr;
	PaintPatchData* PData = nullptr;
	ModContext* ModCtx = nullptr;
};

// Appends an entry for node and each visible node below it that references object.
void AddNodeMeshes(Object* object, INode* node, EPM_PaintMeshList& meshList, PatchMesh* hostMesh,
                   FPatchMesh* fpatchMesh, PaintPatchData* localData, ModContext* modContext, INode* contextNode,
                   int& counter);
// Every visible instance of each source's object, depth first from the root, source by source.
void BuildMeshList(EPM_PaintMeshList& meshList, const std::vector<CPaintSource>& sources, INode* root);

// What the palette and the painting need of one tile set: the textures of its first tile, of the
// first tile of each group and of its displacement maps (null where missing), and per group the
// positions in its 128 and 256 lists.
struct TileSetPalette
{
	VXMISC::CSmartPtr<VX3D::ITexture> icon;
	VXMISC::CSmartPtr<VX3D::ITexture> groupTexture[12];
	VXMISC::CSmartPtr<VX3D::ITexture> displaceTexture[16];
	std::vector<int> group128[12];
	std::vector<int> group256[12];
	// Tile set s of the bank; a missing displacement map shows its warning once.
	void build(const VX3D::CTileBank& bank, int s);
};

// The paint window state that painting reads; initial values as a pass finds them.
struct CPaintState
{
	// 0 paint, 1 select (the palette), 2 pick, 3 fill, 4 get state; the fill key's slot 0..3.
	int PaintMode = 0;
	int FillSlot = 0;
	// 0 tile, 1 colour, 2 displacement.
	int PaintSubMode = 0;
	// Bank tile sets chosen for tiles and for displacements, -1 none.
	int CurrentTileSet = -1;
	int DisplaceTileSet = -1;
	// 1 paints 256 tiles, 0 128 tiles.
	int Tile256 = 1;
	bool ShowArrows = false;
	bool AutomaticLightingOn = false;
	int CurrentDisplace = 0;
	int TileGroup = 0;
	bool BordersLocked = false;
	bool ZouilleHeld = false;
	// The colour brush: size 0..10, the painting colour (COLORREF 0x00BBGGRR) with its opacity
	// and hardness (0..1), and the second colour swapped in for it.
	int ColorBrushSize = 0;
	VXMISC::uint32 Color1 = 0xFFFFFF, Color2 = 0;
	float Opa1 = 1.f, Opa2 = 1.f, Hard1 = 1.f, Hard2 = 1.f;
	// The window's background (COLORREF).
	VXMISC::uint32 Background = 0x808080;
	// The state the GetState mode shows of the clicked tile, while shown.
	int TileState = 0;
	bool TileStateShown = false;
	// Indexed by bank tile set; missing entries have empty groups.
	std::vector<TileSetPalette> palette;
	// The undo history of the pass; null: nothing recorded.
	CPaintUndo* undo = nullptr;
	// Whether the incompatible-bank warning was shown in this pass.
	bool bankWarningShown = false;
	// Whether this pass told that the chosen tile set has no tile of the painted size.
	bool sizeWarningShown = false;
	// Whether this pass read the registry's tile bank.
	bool bankLoaded = false;
	// The damaged bank whose box was shown, and the box's text: not again while the registry names it.
	std::string bankBoxShown, bankBoxText;
};
CPaintState& paintState();
// Shows once per pass that the bank lacks tile numbers of a zone.
void warnIncompatibleBank();

// The tile bank of the painter, loaded by the paint mode.
VX3D::CTileBank& paintBank();
// The bank of the registry's tile bank path (the tileset tool records it) into paintBank(),
// taken only when read whole; a bank that does not read is shown in a box. Whether one was taken.
bool loadPaintBank();
// One zone symmetrisation per mesh list entry, built with that entry's zone.
std::vector<VX3D::CZoneSymmetrisation>& paintSymmetrisations();

// A tile description to put back when a painting is refused.
struct CRollbackRecord
{
	tileDesc Desc;
	int Mesh = 0;
	int Tile = 0;
};

typedef std::set<EPM_PaintTile*> TTileSet;

// The tile graph and the tile painter of a pass, and the mouse of the paint mode in the host's
// viewports.
class EPM_PaintMouseProc : public MouseCallBack
{
public:
	EPM_PaintMouseProc() = default;
	EPM_PaintMouseProc(PaintPatchMod* mod, IObjParam* i) : pobj(mod), ip(i) {}
	EPM_PaintMouseProc(const EPM_PaintMouseProc&) = delete;
	EPM_PaintMouseProc& operator=(const EPM_PaintMouseProc&) = delete;

	// The tile graph. Builds the tiles of every mesh, links them and marks the open edges; false
	// on a patch whose edge the mesh does not hold. The quad tree is set up over the meshes.
	bool buildTileGraph(EPM_PaintMeshList& meshList, TimeValue t);
	// Puts the meshes' edge selections back as they were before the graph.
	void restoreEdgeSelections(EPM_PaintMeshList& meshList);
	// The nearest tile hit by the ray.
	bool pickTile(const VXMISC::CVector& origin, const VXMISC::CVector& direction, int& tile, int& mesh, TimeValue t,
	              const EPM_PaintMeshList& meshList, VXMISC::CVector& hit, VXMISC::CVector& normal);
	EPM_PaintTile* getTile(int mesh, int tile);

	// Descriptions in the paint frame.
	void FetchTileDesc(int mesh, int tile, tileDesc& desc, const EPM_PaintMeshList& meshList, VX3D::CLandscape* land);
	void StoreTileDesc(int mesh, int tile, const tileDesc& desc, const EPM_PaintMeshList& meshList,
	                   VX3D::CLandscape* land, CVyxPatchChanger& changer, std::vector<CRollbackRecord>* rollback,
	                   bool recordUndo, bool setDisplace);
	static void OrientDesc(tileDesc& desc, bool symmetry, int rotate, int mesh, int tile,
	                       const EPM_PaintMeshList& meshList);
	static void UnorientDesc(tileDesc& desc, bool symmetry, int rotate, int mesh, int tile,
	                         const EPM_PaintMeshList& meshList);

	int ChooseTile(int tileSet, bool cycle, bool is256, int group, const VX3D::CTileBank& bank);
	bool PutATile(EPM_PaintTile* tile, int tileSet, int rotation, const VX3D::CTileBank& bank, bool cycle,
	              TTileSet& visited, const EPM_PaintMeshList& meshList, VX3D::CLandscape* land,
	              CVyxPatchChanger& changer, bool is256);
	bool ClearATile(EPM_PaintTile* tile, const EPM_PaintMeshList& meshList, VX3D::CLandscape* land,
	                CVyxPatchChanger& changer, bool is256, bool keepSingle);
	void PutADisplace(EPM_PaintTile* tile, const VX3D::CTileBank& bank, const EPM_PaintMeshList& meshList,
	                  VX3D::CLandscape* land, CVyxPatchChanger& changer);
	bool ReadTileBorders(EPM_PaintTile* tile, tileSetIndex corners[4], int borders[4][3], tileDesc& desc,
	                     const VX3D::CTileBank& bank, const EPM_PaintMeshList& meshList, VX3D::CLandscape* land);
	int FindLayerSlot(EPM_PaintTile* tile, int edge, int tileSet, int rotation, const EPM_PaintMeshList& meshList,
	                  VX3D::CLandscape* land);
	static const VX3D::CTileSetTransition* FindTransition(int tileSet, int rotation, const int borders[4],
	                                                      const VX3D::CTileBank& bank);
	// Lays the layers above the first (layers, from mergeCorners) into desc: an edge whose two
	// corners are both in a layer, or both out, is full or empty; a half edge takes the border
	// halfEdge gives (edge, layer, whether the edge's first corner is in), -1 stopping the lay.
	// Stopped when a hook stopped it, NoTransition when the bank has no transition for it.
	enum class TLay
	{
		Laid,
		Stopped,
		NoTransition
	};
	static TLay LayCornerLayers(const tileSetIndex corners[4], const std::vector<tileSetIndex>& layers, tileDesc& desc,
	                            const VX3D::CTileBank& bank,
	                            const std::function<int(int edge, const tileSetIndex& layer, bool firstIn)>& halfEdge);
	bool PropagateBorder(EPM_PaintTile* tile, TTileSet& visited, const VX3D::CTileBank& bank,
	                     const EPM_PaintMeshList& meshList, VX3D::CLandscape* land, CVyxPatchChanger& changer,
	                     std::vector<CRollbackRecord>& rollback, bool firstRing);

	void BrushTiles(EPM_PaintTile* tile, const VX3D::CTileBank& bank, int tileSet, const EPM_PaintMeshList& meshList,
	                VX3D::CLandscape* land, int radius, TTileSet& brushSet, bool cycle, int rotation,
	                CVyxPatchChanger& changer, bool is256);
	bool PaintTileAt(int tile, int mesh, bool strokeStart, const VX3D::CTileBank& bank, int tileSet,
	                 const EPM_PaintMeshList& meshList, VX3D::CLandscape* land, int radius, TTileSet& brushSet,
	                 CVyxPatchChanger& changer, bool is256);
	bool PaintDisplaceAt(int tile, int mesh, const VX3D::CTileBank& bank, const EPM_PaintMeshList& meshList,
	                     VX3D::CLandscape* land, int radius, TTileSet& brushSet, CVyxPatchChanger& changer);
	static int FindRotationPath(EPM_PaintTile* from, EPM_PaintTile* to, int depth, int rotation);
	bool IsTileLocked(EPM_PaintTile* tile, const EPM_PaintMeshList& meshList, VX3D::CLandscape* land);
	bool Is256Locked(EPM_PaintTile* tile);
	static int getOffset(int edge, int countU, int countV, bool shifted);

	// A point click starts a painting pass; an abort or a right click goes back to moving.
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

	PaintPatchMod* pobj = nullptr;
	IObjParam* ip = nullptr;

	// Tiles per mesh list entry, 256 slots per patch.
	std::vector<std::vector<EPM_PaintTile>> tileArray;
	// The host edge selections the graph replaced.
	std::vector<BitArray> savedEdgeSel;
	VX3D::CQuadTree<EPM_PaintTile*> tileQuadTree;
	VXMISC::uint32 cycle = 0;
	int brushRotation = 0;
	// The last tile of a tile stroke.
	int lastStrokeMesh = -1;
	int lastStrokeTile = -1;

private:
	bool buildTiles(int mesh, EPM_PaintMeshList& meshList, TimeValue t);
	bool cornerBuild(EPM_PaintTile* tile, int tileSet, int rotation, const VX3D::CTileBank& bank,
	                 const EPM_PaintMeshList& meshList, VX3D::CLandscape* land, CVyxPatchChanger& changer);
	std::vector<CRollbackRecord> _Rollback;
};

// The edge of a patch that runs along the bigger patch its corner's vertex is bound to.
int getBindedEdge(int patch, int corner, PatchMesh& mesh, FPatchMesh& fmesh);

#endif
