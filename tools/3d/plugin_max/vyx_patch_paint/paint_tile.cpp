// The tile painter: tile descriptions in the paint frame, the mesh list, tile choice, painting,
// clearing and displacement of tiles and 256 blocks, brushes and the corner build of a tile.
#include <algorithm>

#include "paint_mod.h"
#include "paint_undo.h"
#include "patch_changer.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx_patch_paint.h"
#include "fpo.h"
#include "win/message_box.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Edges and corners of a paint tile are numbered 0 to 3 in this order: left, bottom, right, top.
// Corner c starts edge c, so edge c runs from corner c to corner (c + 1) & 3. FindTransition reads
// its array by the same positions, so the order must not change alone.
constexpr int BankEdge[4] = {CTileBorder::left, CTileBorder::bottom, CTileBorder::right, CTileBorder::top};

// Tiles per row as a power of two, held to 0..4 so that 1 << result stays within 1..16. A patch
// outside the mesh counts as one tile wide.
int log2TilesU(const FPatchMesh& fmesh, int patch)
{
	if (patch < 0 || patch >= fmesh.getUIPatchSize())
		return 0;
	return std::clamp(fmesh.getUIPatch(patch).Log2TilesU, 0, 4);
}

// Whether the goofy state applies to a layer of a mirrored tile.
bool isGoofy(int mesh, int patch, int index, int layerTile, int fallbackSlot)
{
	std::vector<CZoneSymmetrisation>& syms = paintSymmetrisations();
	if (mesh < 0 || mesh >= int(syms.size()))
		return false;
	const CZoneSymmetrisation& sym = syms[size_t(mesh)];
	const int ts = tileSetOf(paintBank(), layerTile);
	const bool oriented = ts >= 0 && paintBank().getTileSet(ts)->getOriented();
	// The state is asked first of slot 4 for a tile of an oriented tile set, or slot 3 for
	// another. A zero answer there leaves the decision to the layer's own slot.
	const int state = sym.getTileState(uint(patch), uint(index), oriented ? 4 : 3);
	if (state != 0)
		return state == CZoneSymmetrisation::TileStateSwapped;
	return sym.getTileState(uint(patch), uint(index), uint(fallbackSlot)) == CZoneSymmetrisation::TileStateSwapped;
}

} // namespace

CPaintState& paintState()
{
	static CPaintState state;
	return state;
}

CTileBank& paintBank()
{
	// Allocated once and never deleted, so no destructor runs when the module unloads. A newly
	// loaded bank is moved into this same object, which keeps references to it valid.
	static CTileBank* bank = new CTileBank;
	return *bank;
}

std::vector<CZoneSymmetrisation>& paintSymmetrisations()
{
	static std::vector<CZoneSymmetrisation>* syms = new std::vector<CZoneSymmetrisation>;
	return *syms;
}

void warnIncompatibleBank()
{
	CPaintState& state = paintState();
	if (state.bankWarningShown)
		return;
	// Set before the box opens, since the box runs its own message loop and a nested call must
	// find the flag already raised. DoPaint lowers it at the start of a pass.
	state.bankWarningShown = true;
	VXWIN::messageBox(nullptr,
	                  "The tile bank is not compatible with your zone.\nPlease use the good bank or erase and repaint "
	                  "the zone.",
	                  "Tile paint", MB_OK | MB_ICONWARNING);
}

// Walks the whole node tree below node and adds one entry for each visible node that references
// the object. Instances therefore share the same meshes and data and differ in node, rotation and
// symmetry. Children of a hidden node are still visited.
void AddNodeMeshes(Object* object, INode* node, EPM_PaintMeshList& meshList, PatchMesh* hostMesh,
                   FPatchMesh* fpatchMesh, PaintPatchData* localData, ModContext* modContext, INode* contextNode,
                   int& counter)
{
	if (!node)
		return;
	if (node->GetObjectRef() == object && !node->IsHidden())
	{
		EPM_PaintMesh entry;
		entry.PMesh = hostMesh;
		entry.FMesh = fpatchMesh;
		entry.Node = node;
		entry.ModCtx = modContext;
		entry.Rotate = getScriptAppData(node, int(ZONE_ROTATE_APPDATA), 0);
		entry.Symmetry = getScriptAppData(node, int(ZONE_SYMMETRY_APPDATA), 0) != 0;
		entry.ListedNode = node == contextNode;
		// The counter is passed by reference through the recursion and across the sources, so
		// Index equals the entry's position in the list. DoPaint uses it to find the saved edge
		// selection of a mesh.
		entry.Index = counter++;
		entry.PData = localData;
		meshList.push_back(entry);
	}
	for (int i = 0; i < node->NumberOfChildren(); ++i)
		AddNodeMeshes(object, node->GetChildNode(i), meshList, hostMesh, fpatchMesh, localData, modContext, contextNode,
		              counter);
}

void BuildMeshList(EPM_PaintMeshList& meshList, const std::vector<CPaintSource>& sources, INode* root)
{
	// Clearing the list and starting the counter at zero belong together: they keep Index equal to
	// the list position.
	meshList.clear();
	int counter = 0;
	for (const CPaintSource& s : sources)
		if (s.PMesh && s.FMesh)
			AddNodeMeshes(s.Obj, root, meshList, s.PMesh, s.FMesh, s.PData, s.ModCtx, s.ContextNode, counter);
}

// Turns and mirrors a description in place. The mesh and tile are needed as well as the
// description because the mirrored result depends on the symmetry state recorded for that tile.
void EPM_PaintMouseProc::OrientDesc(tileDesc& desc, bool symmetry, int rotate, int mesh, int tile,
                                    const EPM_PaintMeshList& meshList)
{
	const CTileBank& bank = paintBank();
	// A tile number has a fixed stride of 16 per row whatever the patch width, while the symmetry
	// states are indexed by packed rows. In a patch 8 tiles wide, tile 277 is patch 1, v 1, u 5,
	// and its packed index is 8 * 1 + 5 = 13.
	const int patch = tile / 256, t = tile % 256, v = t / 16, u = t % 16;
	const int index = (1 << log2TilesU(*meshList[size_t(mesh)].FMesh, patch)) * v + u;
	rotate &= 3;
	// The 256 case is stored as 1..4, with 0 for a tile outside a 256 block, while the transform
	// works on 0..3. This must come before the layer loop, which rewrites the tile and rotation of
	// layer 0 read here.
	if (desc.getCase() != 0 && desc.NumLayers > 0)
	{
		bool sym = symmetry;
		uint rot = uint(rotate);
		CPatchInfo::getTileSymmetryRotate(bank, desc.Layer[0].Tile, sym, rot);
		const bool goofy = symmetry && isGoofy(mesh, patch, index, desc.Layer[0].Tile, 0);
		uint8 c = uint8(desc.getCase() - 1);
		CPatchInfo::transformTile256Offset(bank, c, desc.Layer[0].Rotate, sym, rot, goofy);
		desc.setCase((c & 3) + 1);
	}
	for (int l = 0; l < desc.NumLayers && l < 3; ++l)
	{
		// Fresh copies for each layer, so that an adjustment made for one tile does not carry over
		// to the next.
		bool sym = symmetry;
		uint rot = uint(rotate);
		const bool goofy = symmetry && isGoofy(mesh, patch, index, desc.Layer[l].Tile, l);
		uint number = desc.Layer[l].Tile, rotation = desc.Layer[l].Rotate;
		// When either call fails the layer keeps its tile and rotation; number and rotation are
		// written back only after both succeed.
		if (CPatchInfo::getTileSymmetryRotate(bank, number, sym, rot) &&
		    CPatchInfo::transformTile(bank, number, rotation, sym, rot, goofy))
		{
			desc.Layer[l].Tile = uint16(number);
			desc.Layer[l].Rotate = uint8(rotation & 3);
		}
	}
}

// Reverses an OrientDesc call made with the same arguments, in two steps: the opposite turn
// without mirroring, then the mirroring without a turn. For rotate 3 the first step turns by 1.
void EPM_PaintMouseProc::UnorientDesc(tileDesc& desc, bool symmetry, int rotate, int mesh, int tile,
                                      const EPM_PaintMeshList& meshList)
{
	OrientDesc(desc, false, (4 - rotate) & 3, mesh, tile, meshList);
	OrientDesc(desc, symmetry, 0, mesh, tile, meshList);
}

// Reads a tile from the mesh and brings it into the paint frame, where the node's own rotation and
// symmetry are taken out and neighbouring tiles can be compared. Without a landscape desc is left
// as the caller passed it.
void EPM_PaintMouseProc::FetchTileDesc(int mesh, int tile, tileDesc& desc, const EPM_PaintMeshList& meshList,
                                       CLandscape* land)
{
	if (!land)
		return;
	const EPM_PaintMesh& entry = meshList[size_t(mesh)];
	desc = entry.FMesh->getTileDescByNumber(tile);
	OrientDesc(desc, entry.Symmetry, (4 - entry.Rotate) & 3, mesh, tile, meshList);
}

// Takes a description in the paint frame, writes it to the mesh, then refreshes the landscape
// tiles of each list entry that shares this mesh. The rollback record holds the old description in
// the paint frame too, so it can be passed straight back to this method.
void EPM_PaintMouseProc::StoreTileDesc(int mesh, int tile, const tileDesc& desc, const EPM_PaintMeshList& meshList,
                                       CLandscape* land, CVyxPatchChanger& changer,
                                       std::vector<CRollbackRecord>* rollback, bool recordUndo, bool setDisplace)
{
	const EPM_PaintMesh& entry = meshList[size_t(mesh)];
	tileDesc old;
	FetchTileDesc(mesh, tile, old, meshList, land);
	if (rollback)
		rollback->push_back({old, mesh, tile});
	tileDesc nw = desc;
	// Painting and clearing leave the displacement of a tile alone; it changes only when the
	// caller asks for it.
	if (!setDisplace)
		nw.setDisplace(old.getDisplace());
	tileDesc zoneDesc = nw;
	UnorientDesc(zoneDesc, entry.Symmetry, 0, mesh, tile, meshList);
	tileDesc meshDesc = nw;
	UnorientDesc(meshDesc, entry.Symmetry, (4 - entry.Rotate) & 3, mesh, tile, meshList);
	entry.FMesh->setTileDescByNumber(tile, meshDesc);
	if (!land)
		return;
	const int patch = tile / 256, u = (tile % 256) % 16, v = (tile % 256) / 16;
	const int nU = 1 << log2TilesU(*entry.FMesh, patch);
	for (size_t i = 0; i < meshList.size(); ++i)
	{
		const EPM_PaintMesh& other = meshList[i];
		// Entries with the same FMesh are instances of one object: a write to one shows on all of
		// them.
		if (other.FMesh != entry.FMesh)
			continue;
		std::vector<CTileElement>* tiles = changer.getTileArray(int(i), patch);
		if (tiles)
		{
			tileDesc d = zoneDesc;
			UnorientDesc(d, entry.Symmetry, (4 - entry.Rotate) & 3, mesh, tile, meshList);
			OrientDesc(d, other.Symmetry, (4 - other.Rotate) & 3, int(i), tile, meshList);
			// A mirrored instance has its columns in reverse order: with 8 tiles per row, column 2
			// lies at 8 - 2 - 1 = 5.
			const int column = other.Symmetry ? nU - u - 1 : u;
			const size_t at = size_t(v * nU + column);
			if (at < tiles->size())
			{
				CTileElement& e = (*tiles)[at];
				// All three layer slots are written, because a slot left from a description with
				// more layers would still be drawn; 0xFFFF marks an empty one.
				for (int l = 0; l < 3; ++l)
				{
					if (l < d.NumLayers)
					{
						e.Tile[l] = d.Layer[l].Tile;
						e.setTileOrient(l, d.Layer[l].Rotate);
					}
					else
						e.Tile[l] = 0xFFFF;
				}
				// The landscape element takes the block case as 0..3, one less than the
				// description's 1..4, and an empty tile is never part of a 256 block.
				if (e.Tile[0] == 0xFFFF || d.getCase() == 0)
					e.setTile256Info(false, 0);
				else
					e.setTile256Info(true, uint8(d.getCase() - 1));
				e.setTileSubNoise(uint8(d.getDisplace()));
			}
		}
		// One undo record is pushed per instance of the mesh, even where the changer gave no tile
		// array.
		if (recordUndo && paintState().undo)
		{
			CPaintChange change;
			change.Kind = CPaintChange::TileChange;
			change.Mesh = int(i);
			change.Tile = tile;
			change.Before = old;
			change.After = nw;
			paintState().undo->push(change);
		}
	}
}

// Picks a bank tile number, or -1 when there is nothing to paint with. The pick steps through the
// set with useCycle and is random otherwise; group 0 draws from the whole set, groups 1 to 12 from
// the palette's lists.
int EPM_PaintMouseProc::ChooseTile(int tileSet, bool useCycle, bool is256, int group, const CTileBank& bank)
{
	if (tileSet < 0 || tileSet >= bank.getTileSetCount())
		return -1;
	// The mask keeps the counter from turning negative as an int, which would give a negative
	// remainder and index below.
	const int n = useCycle ? int(cycle++ & 0x7fffffff) : crtRand();
	const CTileSet* set = bank.getTileSet(tileSet);
	const int size = is256 ? set->getNumTile256() : set->getNumTile128();
	if (size == 0)
	{
		// Nothing to paint with: say so once a pass, or the stroke seems to do nothing.
		CPaintState& state = paintState();
		if (!state.sizeWarningShown)
		{
			state.sizeWarningShown = true;
			VXWIN::messageBox(nullptr,
			                  "The tile set " + set->getName() + " has no " + (is256 ? "256" : "128") +
			                      " tile: nothing painted. Add one to the bank, or toggle 128 and 256 tiles (W).",
			                  "Tile paint", MB_OK | MB_ICONWARNING);
		}
		return -1;
	}
	if (group == 0)
		return is256 ? set->getTile256(n % size) : set->getTile128(n % size);
	const std::vector<TileSetPalette>& palette = paintState().palette;
	if (group < 1 || group > 12 || tileSet >= int(palette.size()))
		return -1;
	const std::vector<int>& list =
	    is256 ? palette[size_t(tileSet)].group256[group - 1] : palette[size_t(tileSet)].group128[group - 1];
	if (list.empty())
		return -1;
	// Group lists hold positions within the set's 128 or 256 tiles, not bank tile numbers. With n
	// = 7 and a list of 3 the second entry is taken, and a position past the end of the set is
	// refused.
	const int i = list[size_t(n) % list.size()];
	if (i < 0 || i >= size)
		return -1;
	return is256 ? set->getTile256(i) : set->getTile128(i);
}

// Describes a tile by what its neighbours see: the topmost layer at each corner and the border of
// each layer along each edge. On false, corners and borders may be partly filled while desc is
// untouched; on true, borders of layers the tile does not have stay unset.
bool EPM_PaintMouseProc::ReadTileBorders(EPM_PaintTile* tile, tileSetIndex corners[4], int borders[4][3],
                                         tileDesc& desc, const CTileBank& bank, const EPM_PaintMeshList& meshList,
                                         CLandscape* land)
{
	tileDesc d;
	FetchTileDesc(tile->Mesh, tile->tile, d, meshList, land);
	// An empty tile is an ordinary case and gives no warning, unlike a tile number the bank cannot
	// resolve.
	if (d.NumLayers == 0)
		return false;
	for (int l = 0; l < d.NumLayers && l < 3; ++l)
	{
		const int number = d.Layer[l].Tile;
		if (number >= bank.getTileCount())
		{
			warnIncompatibleBank();
			return false;
		}
		int tileSet, inSet;
		CTileBank::TTileType kind;
		bank.getTileXRef(number, tileSet, inSet, kind);
		if (tileSet < 0)
		{
			warnIncompatibleBank();
			return false;
		}
		const int r = d.Layer[l].Rotate & 3;
		for (int c = 0; c < 4; ++c)
		{
			// A tile that is not a transition covers its edges fully.
			int border = CTileSet::_1111;
			if (kind == CTileBank::transition)
				border = CTileSet::getOrientedBorder(
				    CTileBorder::TBorder(BankEdge[c]),
				    CTileSet::getEdgeType(CTileSet::TTransition(inSet), CTileBorder::TBorder(BankEdge[c])));
			// The bottom layer has to cover the whole tile; a transition there leaves nothing
			// below its open part, so the tile is not readable as layers.
			if (l == 0 && border != CTileSet::_1111)
				return false;
			// A border that begins with 1 covers the first corner of its edge. Layers are read
			// bottom up, so a higher one overwrites the corner. The index turns bank edges into
			// tile edges: for rotation 1, bank edge 3 becomes tile edge 0.
			if (border == CTileSet::_1111 || border == CTileSet::_1110 || border == CTileSet::_1000)
				corners[(r + c) & 3] = tileSetIndex{tileSet, r};
			borders[(r + c) & 3][l] = border;
		}
	}
	desc = d;
	return true;
}

// Finds which layer of the neighbour across an edge carries the given tile set and rotation, or
// -1.
int EPM_PaintMouseProc::FindLayerSlot(EPM_PaintTile* tile, int edge, int tileSet, int rotation,
                                      const EPM_PaintMeshList& meshList, CLandscape* land)
{
	EPM_PaintTile* n = tile->voisins[edge];
	if (!n)
		return -1;
	tileDesc d;
	FetchTileDesc(n->Mesh, n->tile, d, meshList, land);
	int found = -1;
	// The neighbour's rotation is brought into this tile's frame before comparing: a layer at 1
	// across an edge with turn 3 counts as (1 - 3) & 3 = 2. The last match wins, hence the highest
	// layer.
	for (int l = 0; l < d.NumLayers && l < 3; ++l)
		if (tileSetOf(paintBank(), d.Layer[l].Tile) == tileSet &&
		    ((d.Layer[l].Rotate - tile->rotate[edge]) & 3) == (rotation & 3))
			found = l;
	return found;
}

// Searches the transitions of a tile set for the one whose four edges match the wanted borders;
// null when no transition has that shape.
const CTileSetTransition* EPM_PaintMouseProc::FindTransition(int tileSet, int rotation, const int borders[4],
                                                             const CTileBank& bank)
{
	if (tileSet < 0 || tileSet >= bank.getTileSetCount())
		return nullptr;
	int b[4];
	// Undoes the turn that ReadTileBorders applies: for rotation 1, bank edge 0 takes the border
	// wanted on tile edge 1.
	for (int c = 0; c < 4; ++c)
		b[c] = CTileSet::getOrientedBorder(CTileBorder::TBorder(BankEdge[c]),
		                                   CTileSet::TBorder(borders[(c + rotation) & 3]));
	for (int t = 0; t < CTileSet::count; ++t)
	{
		const CTileSet::TTransition tr = CTileSet::TTransition(t);
		if (CTileSet::getEdgeType(tr, CTileBorder::top) == b[3] &&
		    CTileSet::getEdgeType(tr, CTileBorder::bottom) == b[1] &&
		    CTileSet::getEdgeType(tr, CTileBorder::left) == b[0] &&
		    CTileSet::getEdgeType(tr, CTileBorder::right) == b[2])
			return bank.getTileSet(tileSet)->getTransition(t);
	}
	return nullptr;
}

// Lays the transition layers over a bottom layer that the caller has already set, which is why the
// loop starts at 1. The caller also sets NumLayers afterwards. On a result other than Laid, desc
// may hold some of the new layers and must not be stored.
EPM_PaintMouseProc::TLay EPM_PaintMouseProc::LayCornerLayers(
    const tileSetIndex corners[4], const std::vector<tileSetIndex>& layers, tileDesc& desc, const CTileBank& bank,
    const std::function<int(int edge, const tileSetIndex& layer, bool firstIn)>& halfEdge)
{
	for (size_t l = 1; l < layers.size(); ++l)
	{
		const tileSetIndex& L = layers[l];
		int borders[4];
		for (int c = 0; c < 4; ++c)
		{
			// A corner belongs to layer L when its own layer is L or one above it. For corners A,
			// A, B, B and L = B, edge 0 is empty, edge 2 is full, and edges 1 and 3 are half edges
			// whose shape the callback decides, with firstIn false for 1 and true for 3.
			const bool in0 = !(corners[c] < L), in1 = !(corners[(c + 1) & 3] < L);
			if (in0 == in1)
				borders[c] = in0 ? CTileSet::_1111 : CTileSet::_0000;
			else if ((borders[c] = halfEdge(c, L, in0)) < 0)
				return TLay::Stopped;
		}
		const CTileSetTransition* tr = FindTransition(L.TileSet, L.Rotate, borders, bank);
		if (!tr)
			return TLay::NoTransition;
		desc.Layer[l].Tile = uint16(tr->getTile() & 0xFFFF);
		desc.Layer[l].Rotate = uint8(L.Rotate & 3);
	}
	return TLay::Laid;
}

// Empties one tile or a whole 256 block, keeping the displacement. A tile that is part of a 256
// block takes its block with it unless keepSingle is set, since a block with a missing quarter
// would be left otherwise.
bool EPM_PaintMouseProc::ClearATile(EPM_PaintTile* tile, const EPM_PaintMeshList& meshList, CLandscape* land,
                                    CVyxPatchChanger& changer, bool is256, bool keepSingle)
{
	const CPaintState& state = paintState();
	tileDesc d;
	FetchTileDesc(tile->Mesh, tile->tile, d, meshList, land);
	if (d.getCase() != 0 && !keepSingle)
		is256 = true;
	auto clear = [&](EPM_PaintTile* t)
	{
		tileDesc empty;
		StoreTileDesc(t->Mesh, t->tile, empty, meshList, land, changer, nullptr, true, false);
	};
	if (is256)
	{
		// Blocks start at even u and v, so an odd tile steps left and up to reach the origin.
		if (tile->u & 1)
			tile = tile->voisins[0] ? tile->voisins[0] : tile;
		if (tile->v & 1)
			tile = tile->voisins[3] ? tile->voisins[3] : tile;
		int rot;
		EPM_PaintTile* block[4] = {tile, tile->voisins[2], tile->voisins[1], tile->getRightBottom256(0, rot)};
		for (EPM_PaintTile* t : block)
		{
			vxassertmsg(t, ("neighbor[n]"));
			if (!t)
				return false;
		}
		// All four tiles are checked before the first is cleared, so a locked one leaves the block
		// whole.
		if (state.BordersLocked)
			for (EPM_PaintTile* t : block)
				if (t->locked)
					return false;
		for (EPM_PaintTile* t : block)
			clear(t);
		return true;
	}
	if (state.BordersLocked && tile->locked)
		return false;
	clear(tile);
	return true;
}

void EPM_PaintMouseProc::PutADisplace(EPM_PaintTile* tile, const CTileBank& bank, const EPM_PaintMeshList& meshList,
                                      CLandscape* land, CVyxPatchChanger& changer)
{
	tileDesc d;
	FetchTileDesc(tile->Mesh, tile->tile, d, meshList, land);
	if (d.Layer[0].Tile < bank.getTileCount())
	{
		d.setDisplace(std::clamp(paintState().CurrentDisplace, 0, DISPLACE_COUNT - 1));
		StoreTileDesc(tile->Mesh, tile->tile, d, meshList, land, changer, nullptr, true, true);
	}
}

// Paints one tile or 256 block, then lets PropagateBorder fit the surrounding tiles. If a
// neighbour cannot be fitted, all writes are put back and, for a single tile, cornerBuild tries to
// fit the tile to its neighbours instead. Tile set -1 clears.
bool EPM_PaintMouseProc::PutATile(EPM_PaintTile* tile, int tileSet, int rotation, const CTileBank& bank, bool useCycle,
                                  TTileSet& visited, const EPM_PaintMeshList& meshList, CLandscape* land,
                                  CVyxPatchChanger& changer, bool is256)
{
	const CPaintState& state = paintState();
	rotation &= 3;
	if (is256)
	{
		if ((tile->u & 1) && tile->voisins[0])
			tile = tile->voisins[0];
		if ((tile->v & 1) && tile->voisins[3])
			tile = tile->voisins[3];
		if (!tile->fits256(0))
			return false;
	}
	if (tile->frozen || (state.BordersLocked && tile->locked))
		return false;
	{
		const PatchMesh& pm = *meshList[size_t(tile->Mesh)].PMesh;
		// At the patch selection level, painting is confined to the selected patches.
		if (pm.selLevel == PATCH_PATCH && !pm.patchSel[tile->patch])
			return false;
	}
	tileDesc current;
	FetchTileDesc(tile->Mesh, tile->tile, current, meshList, land);
	// Starts a new record of writes; the later writes here and in PropagateBorder add to it, so a
	// failure can be taken back as one.
	_Rollback.clear();
	_Rollback.reserve(300);

	EPM_PaintTile* others[3] = {nullptr, nullptr, nullptr};
	int otherRot[3] = {0, 0, 0};
	if (is256)
	{
		others[0] = tile->voisins[2];
		otherRot[0] = tile->rotate[2];
		others[1] = tile->voisins[1];
		otherRot[1] = tile->rotate[1];
		others[2] = tile->getRightBottom256(0, otherRot[2]);
		int rot2 = 0;
		for (int k = 0; k < 3; ++k)
		{
			vxassertmsg(others[k], ("other"));
			if (!others[k])
				return false;
		}
		vxassertmsg(others[2] == tile->getBottomRight256(0, rot2), ("other==pTile->getBottomRight256 (0, nRot)"));
		for (EPM_PaintTile* o : others)
			if (state.BordersLocked && o->locked)
				return false;
	}
	// Marked before any propagation, so that the border fitting knows this tile as already
	// painted.
	visited.insert(tile);
	if (tileSet == -1)
		return ClearATile(tile, meshList, land, changer, is256, false);
	const int t = ChooseTile(tileSet, useCycle, is256, state.TileGroup, bank);
	if (t == -1)
		return false;
	auto write = [&](EPM_PaintTile* target, int rot, int nCase)
	{
		tileDesc d;
		d.NumLayers = 1;
		d.Layer[0].Tile = uint16(t);
		d.Layer[0].Rotate = uint8(rot & 3);
		d.setCase(nCase);
		StoreTileDesc(target->Mesh, target->tile, d, meshList, land, changer, &_Rollback, true, false);
	};
	if (!is256)
		write(tile, rotation, 0);
	else
	{
		// One 256 tile is written as four quarters, each with its own case. For rotation 0 the
		// origin, right, bottom and diagonal tiles get cases 1, 4, 2 and 3; for rotation 1 they
		// get 4, 3, 1 and 2. Each rotation is reduced by the turn into that tile's frame, which
		// may lie on another patch.
		write(tile, rotation, ((-rotation) & 3) + 1);
		write(others[0], rotation - otherRot[0], ((-1 - rotation) & 3) + 1);
		write(others[1], rotation - otherRot[1], ((1 - rotation) & 3) + 1);
		write(others[2], rotation - otherRot[2], ((2 - rotation) & 3) + 1);
		for (EPM_PaintTile* o : others)
			visited.insert(o);
	}

	bool ok = true;
	// The sides are fitted from a random first one; the mask still visits each of the four once.
	const int start = crtRand();
	for (int i = 0; i < 4 && ok; ++i)
	{
		const int s = (start + i) & 3;
		EPM_PaintTile* side[2] = {nullptr, nullptr};
		if (!is256)
			side[0] = tile->voisins[s];
		else
		{
			int r;
			switch (s)
			{
				case 0:
					side[0] = tile->voisins[3], side[1] = tile->voisins[0];
					break;
				case 1:
					// A side of a block has two outer neighbours. They are reached through a tile
					// whose frame may be turned by r, so origin edge k is edge (k - r) & 3 there:
					// with r = 1, the left edge 0 is edge 3.
					r = tile->rotate[1];
					side[0] = others[1]->voisins[(-r) & 3], side[1] = others[1]->voisins[(1 - r) & 3];
					break;
				case 2:
					tile->getBottomRight256(0, r);
					side[0] = others[2]->voisins[(1 - r) & 3], side[1] = others[2]->voisins[(2 - r) & 3];
					break;
				default:
					r = tile->rotate[2];
					side[0] = others[0]->voisins[(2 - r) & 3], side[1] = others[0]->voisins[(3 - r) & 3];
					break;
			}
		}
		for (EPM_PaintTile* n : side)
			if (n && ok)
				ok = PropagateBorder(n, visited, bank, meshList, land, changer, _Rollback, true);
	}
	if (ok)
		return true;
	// Put back every write of this painting, last first.
	const std::vector<CRollbackRecord> records = _Rollback;
	// Going backwards matters when a tile was written more than once: its oldest description is
	// then put back last. The put-backs are recorded for undo as well, so the undo list stays in
	// step with the mesh.
	for (auto it = records.rbegin(); it != records.rend(); ++it)
		StoreTileDesc(it->Mesh, it->Tile, it->Desc, meshList, land, changer, nullptr, true, false);
	// The corner build makes single layered tiles, so it is not tried for a 256 block or on a tile
	// that belonged to one.
	if (is256 || current.getCase() != 0)
		return false;
	return cornerBuild(tile, tileSet, rotation, bank, meshList, land, changer);
}

// Builds a tile from its surroundings: the readable neighbours fix the corners they touch, the
// painted tile set fills the rest, and transitions are laid between them. Nothing is written until
// the whole tile is known to work.
bool EPM_PaintMouseProc::cornerBuild(EPM_PaintTile* tile, int tileSet, int rotation, const CTileBank& bank,
                                     const EPM_PaintMeshList& meshList, CLandscape* land, CVyxPatchChanger& changer)
{
	tileSetIndex finalCorner[4];
	bool has[4] = {false, false, false, false};
	for (int e = 0; e < 4; ++e)
	{
		EPM_PaintTile* n = tile->voisins[e];
		if (!n)
			continue;
		tileSetIndex nc[4];
		int nb[4][3];
		tileDesc nd;
		if (!ReadTileBorders(n, nc, nb, nd, bank, meshList, land))
			continue;
		// ne is the neighbour's edge that touches edge e, and it runs the other way, so its
		// corners are swapped. With e = 0 and no turn, ne is 2, and the neighbour's corners 3 and
		// 2 meet this tile's corners 0 and 1.
		const int ne = (e + tile->rotate[e] + 2) & 3;
		const tileSetIndex opinion[2] = {{nc[(ne + 1) & 3].TileSet, (nc[(ne + 1) & 3].Rotate - tile->rotate[e]) & 3},
		                                 {nc[ne].TileSet, (nc[ne].Rotate - tile->rotate[e]) & 3}};
		const int at[2] = {e, (e + 1) & 3};
		for (int k = 0; k < 2; ++k)
		{
			if (opinion[k].TileSet == -1)
				continue;
			// Two neighbours that want different layers at one corner cannot both be met.
			if (has[at[k]] && finalCorner[at[k]] != opinion[k])
				return false;
			finalCorner[at[k]] = opinion[k];
			has[at[k]] = true;
		}
	}
	for (int v = 0; v < 4; ++v)
		if (!has[v])
			finalCorner[v] = tileSetIndex{tileSet, rotation};
	std::vector<tileSetIndex> layers;
	if (!mergeCorners(finalCorner, layers, "finalCorner[v].TileSet!=-1"))
		return false;
	tileDesc d;
	FetchTileDesc(tile->Mesh, tile->tile, d, meshList, land);
	// The bottom tile is drawn at random from the whole tile set, not from the chosen palette
	// group.
	const int plain = ChooseTile(layers[0].TileSet, false, false, 0, bank);
	if (plain < 0)
		return false;
	d.Layer[0].Tile = uint16(plain);
	d.Layer[0].Rotate = uint8(layers[0].Rotate & 3);
	// A half edge takes the border its painted neighbour shows on its side, else a narrow one.
	const auto halfEdge = [&](int c, const tileSetIndex& L, bool in0)
	{
		int border = in0 ? CTileSet::_1000 : CTileSet::_0001;
		EPM_PaintTile* n = tile->voisins[c];
		tileSetIndex nc[4];
		int nb[4][3];
		tileDesc nd;
		if (n && ReadTileBorders(n, nc, nb, nd, bank, meshList, land))
		{
			// The neighbour sees the shared edge from its own side, so its border is inverted to
			// make the two halves meet.
			const int s = FindLayerSlot(tile, c, L.TileSet, L.Rotate, meshList, land);
			if (s >= 0)
				border = CTileSet::getInvertBorder(CTileSet::TBorder(nb[(c + tile->rotate[c] + 2) & 3][s]));
		}
		return border;
	};
	if (LayCornerLayers(finalCorner, layers, d, bank, halfEdge) != TLay::Laid)
		return false;
	d.NumLayers = uint16(layers.size());
	d.setCase(0);
	StoreTileDesc(tile->Mesh, tile->tile, d, meshList, land, changer, nullptr, true, false);
	return true;
}

// Spreads from a tile to its neighbours until the radius is used up. The set stops a tile from
// being painted twice, but the walk still continues through painted tiles, because a shorter path
// can arrive with more radius left and reach further.
void EPM_PaintMouseProc::BrushTiles(EPM_PaintTile* tile, const CTileBank& bank, int tileSet,
                                    const EPM_PaintMeshList& meshList, CLandscape* land, int radius, TTileSet& brushSet,
                                    bool useCycle, int rotation, CVyxPatchChanger& changer, bool is256)
{
	if (!brushSet.count(tile))
	{
		brushSet.insert(tile);
		// Each brushed tile starts with its own visited set, so its border fitting is not limited
		// by that of the tile before.
		TTileSet visited;
		if (paintState().PaintSubMode == 2)
			PutADisplace(tile, bank, meshList, land, changer);
		else
			PutATile(tile, tileSet, rotation, bank, useCycle, visited, meshList, land, changer, is256);
	}
	if (radius <= 0)
		return;
	for (int e = 0; e < 4; ++e)
	{
		EPM_PaintTile* n = tile->voisins[e];
		if (!n)
			continue;
		// The rotation is carried along the step, so the pattern keeps its direction where the
		// neighbour's frame is turned. Neighbours draw random tiles; the cycle is for the centre.
		if (!is256)
			BrushTiles(n, bank, tileSet, meshList, land, radius - 1, brushSet, false, (tile->rotate[e] + rotation) & 3,
			           changer, is256);
		else if (EPM_PaintTile* nn = n->voisins[(tile->rotate[e] + e) & 3])
			BrushTiles(nn, bank, tileSet, meshList, land, radius - 2, brushSet, false,
			           (tile->getDoubleStepRotate(e) + rotation) & 3, changer, is256);
	}
}

namespace
{
int brushRadius()
{
	// Even values, so the 256 brush with its steps of two ends exactly at zero.
	static const int radius[3] = {0, 4, 8};
	return radius[std::clamp(PaintPatchMod::brushSize, 0, 2)];
}
} // namespace

// Paints at one point of a stroke and keeps brushRotation in the frame of the tile under the
// brush, so the tiles keep one direction across patches of different orientation.
bool EPM_PaintMouseProc::PaintTileAt(int tileId, int mesh, bool strokeStart, const CTileBank& bank, int tileSet,
                                     const EPM_PaintMeshList& meshList, CLandscape* land, int, TTileSet& brushSet,
                                     CVyxPatchChanger& changer, bool is256)
{
	EPM_PaintTile* tile = getTile(mesh, tileId);
	if (!tile)
		return true;
	brushSet.insert(tile);
	if (strokeStart)
	{
		tileDesc d;
		FetchTileDesc(mesh, tileId, d, meshList, land);
		brushRotation = 0;
		if (d.NumLayers > 0)
		{
			brushRotation = d.Layer[0].Rotate & 3;
			for (int l = 0; l < d.NumLayers && l < 3; ++l)
				if (d.Layer[l].Tile == tileId)
					brushRotation = d.Layer[l].Rotate & 3;
		}
	}
	else
	{
		EPM_PaintTile* last = getTile(lastStrokeMesh, lastStrokeTile);
		// The turn is followed from the last painted tile over at most 8 steps. If there is no
		// such path, nothing is painted and the last tile stays the reference for the next call.
		const int r = last ? FindRotationPath(last, tile, 8, 0) : 255;
		if (r == 255)
			return true;
		brushRotation = (brushRotation + r) & 3;
	}
	// A new set for each point, so tiles covered by an earlier point of the stroke can be painted
	// again; the caller's set receives just the centre tile.
	TTileSet fresh;
	BrushTiles(tile, bank, tileSet, meshList, land, brushRadius(), fresh, strokeStart, brushRotation, changer, is256);
	lastStrokeMesh = mesh;
	lastStrokeTile = tileId;
	return true;
}

bool EPM_PaintMouseProc::PaintDisplaceAt(int tileId, int mesh, const CTileBank& bank, const EPM_PaintMeshList& meshList,
                                         CLandscape* land, int, TTileSet& brushSet, CVyxPatchChanger& changer)
{
	EPM_PaintTile* tile = getTile(mesh, tileId);
	// BrushTiles decides by PaintSubMode, which must be 2 here; with another value it would paint
	// tile set 0. The caller's set is passed on, so tiles already in it are not displaced again.
	if (tile)
		BrushTiles(tile, bank, 0, meshList, land, brushRadius(), brushSet, true, brushRotation, changer, false);
	return true;
}

namespace
{
// Rotation and steps of the shortest path from `from` to `to` within depth steps.
bool rotationPath(EPM_PaintTile* from, EPM_PaintTile* to, int depth, int& rotation, int& steps)
{
	if (from == to)
	{
		rotation = 0;
		steps = 0;
		return true;
	}
	// Tries every path up to the depth, so the work can grow fourfold with each extra step; keep
	// the depth small.
	if (depth <= 0)
		return false;
	bool found = false;
	for (int e = 0; e < 4; ++e)
	{
		if (!from->voisins[e])
			continue;
		int r = 0, s = 0;
		// Only a strictly shorter path replaces the one found, so among equal paths the lowest
		// edge number wins.
		if (rotationPath(from->voisins[e], to, depth - 1, r, s) && (!found || s + 1 < steps))
		{
			found = true;
			steps = s + 1;
			rotation = (from->rotate[e] + r) & 3;
		}
	}
	return found;
}
} // namespace

// The sum of the turns along the shortest path plus the given rotation, as 0..3; 255 means that to
// is not within depth steps.
int EPM_PaintMouseProc::FindRotationPath(EPM_PaintTile* from, EPM_PaintTile* to, int depth, int rotation)
{
	int r = 0, steps = 0;
	if (!rotationPath(from, to, depth, r, steps))
		return 255;
	return (r + rotation) & 3;
}

// Tells whether a locked border protects this tile as it is painted now: a tile of a 256 block
// counts as locked when any tile of its block is.
bool EPM_PaintMouseProc::IsTileLocked(EPM_PaintTile* tile, const EPM_PaintMeshList& meshList, CLandscape* land)
{
	if (!paintState().BordersLocked)
		return false;
	tileDesc d;
	FetchTileDesc(tile->Mesh, tile->tile, d, meshList, land);
	if (d.getCase() == 0)
		return tile->locked != 0;
	if ((tile->u & 1) && tile->voisins[0])
		tile = tile->voisins[0];
	if ((tile->v & 1) && tile->voisins[3])
		tile = tile->voisins[3];
	int rot;
	EPM_PaintTile* block[4] = {tile, tile->voisins[2], tile->voisins[1], tile->getRightBottom256(0, rot)};
	for (EPM_PaintTile* t : block)
		if (t && t->locked)
			return true;
	return false;
}

// Judges the block position the tile falls in without reading its description, so it also answers
// for tiles that do not hold a 256 tile yet.
bool EPM_PaintMouseProc::Is256Locked(EPM_PaintTile* tile)
{
	if (!paintState().BordersLocked)
		return false;
	if ((tile->u & 1) && tile->voisins[0])
		tile = tile->voisins[0];
	if ((tile->v & 1) && tile->voisins[3])
		tile = tile->voisins[3];
	if (tile->locked)
		return true;
	if (tile->voisins[2] &&
	    (tile->voisins[2]->locked || (tile->voisins[2]->voisins[1] && tile->voisins[2]->voisins[1]->locked)))
		return true;
	return tile->voisins[1] && tile->voisins[1]->locked;
}
