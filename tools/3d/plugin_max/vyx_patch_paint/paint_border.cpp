// Border propagation: a neighbour of a painted tile rebuilt from the corners its handled
// neighbours impose, ring by ring, until the borders agree.
#include <algorithm>

#include "patch_changer.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx_patch_paint.h"

using namespace VXMISC;
using namespace VX3D;

// Rebuilds one tile from the corners of its already visited neighbours, stores it, then recurses
// into the neighbours whose shared edge no longer fits. True means nothing more is needed on this
// branch, which includes empty tiles and tiles visited earlier. False stops the whole recursion.
// Tiles stored before a false stay stored, and rollback is what the caller has for taking them
// back.
bool EPM_PaintMouseProc::PropagateBorder(EPM_PaintTile* tile, TTileSet& visited, const CTileBank& bank,
                                         const EPM_PaintMeshList& meshList, CLandscape* land, CVyxPatchChanger& changer,
                                         std::vector<CRollbackRecord>& rollback, bool firstRing)
{
	const CPaintState& state = paintState();
	if (visited.count(tile) || state.ZouilleHeld)
		return true;
	tileDesc current;
	FetchTileDesc(tile->Mesh, tile->tile, current, meshList, land);
	if (current.NumLayers == 0)
		return true;
	{
		const PatchMesh& pm = *meshList[size_t(tile->Mesh)].PMesh;
		if (pm.selLevel == PATCH_PATCH && !pm.patchSel[tile->patch])
			return false;
	}
	// Inserted before any neighbour is looked at, so the recursion cannot come back to this tile.
	// The visited neighbours are also the ones whose corners count as imposed below.
	visited.insert(tile);
	const bool hasCase = current.getCase() != 0;

	tileSetIndex corners[4];
	int borders[4][3] = {};
	tileDesc desc;
	if (!ReadTileBorders(tile, corners, borders, desc, bank, meshList, land))
		return false;

	bool cornerSet[4] = {false, false, false, false}, modified[4] = {false, false, false, false};
	int conflicts[4] = {0, 0, 0, 0}, loser[4] = {0, 0, 0, 0};
	bool keepEdge[4] = {true, true, true, true};
	bool changed = false;

	// Corners imposed by the handled neighbours.
	for (int e = 0; e < 4; ++e)
	{
		EPM_PaintTile* n = tile->voisins[e];
		if (!n || !visited.count(n))
			continue;
		tileSetIndex nc[4];
		int nb[4][3];
		tileDesc nd;
		if (!ReadTileBorders(n, nc, nb, nd, bank, meshList, land))
			continue;
		// The neighbour's edge that faces edge e. Both tiles walk the shared edge in opposite
		// directions, so the corners swap: with e = 1 and no rotation ne is 3, corner 1 takes the
		// neighbour's corner 0 and corner 2 takes its corner 3. Rotations are brought back into
		// this tile's frame by subtracting rotate[e].
		const int ne = (e + tile->rotate[e] + 2) & 3;
		const tileSetIndex values[2] = {{nc[(ne + 1) & 3].TileSet, (nc[(ne + 1) & 3].Rotate - tile->rotate[e]) & 3},
		                                {nc[ne].TileSet, (nc[ne].Rotate - tile->rotate[e]) & 3}};
		const int at[2] = {e, (e + 1) & 3};
		for (int k = 0; k < 2; ++k)
		{
			const int c = at[k];
			const tileSetIndex& nv = values[k];
			if (!cornerSet[c])
			{
				if (nv != corners[c])
				{
					corners[c] = nv;
					modified[c] = true;
					changed = true;
				}
				cornerSet[c] = true;
			}
			else if (nv != corners[c])
			{
				// Two neighbours disagree on this corner. A half turn between their rotations
				// cannot be settled; otherwise the greater value wins.
				if (((nv.Rotate - corners[c].Rotate) & 3) == 2)
					return false;
				const bool nWins = corners[c] < nv;
				if (nWins)
					corners[c] = nv;
				// loser keeps the edge whose value was dropped, for halfEdge to narrow later.
				// Corner c touches edges c - 1 and c: at e = 1, k = 0, corner 1 was set from edge
				// 0, so a win by edge 1 gives loser[1] = 0.
				if (k == 0)
					loser[c] = nWins ? ((e - 1) & 3) : e;
				else
					loser[c] = nWins ? ((e + 1) & 3) : e;
				++conflicts[c];
				changed = true;
			}
		}
	}

	bool lockedBlock = state.BordersLocked && tile->locked;
	int e1 = -1, e2 = -1;
	if (hasCase && !tile->frozen)
	{
		const int nCase = current.getCase() - 1;
		vxassertmsg(nCase >= 0, ("nCase>=0"));
		vxassertmsg(nCase < 4, ("nCase<4"));
		const int r0 = current.Layer[0].Rotate;
		// The two edges that lead to the other tiles of the same 2 x 2 block, and the cases
		// expected there. For case 1 at rotation 0 these are edge 1 with case 2 and edge 2 with
		// case 4.
		e1 = (nCase + r0 + 1) & 3;
		e2 = (nCase + r0 + 2) & 3;
		const int edges[2] = {e1, e2};
		const int cases[2] = {((nCase + 1) & 3) + 1, ((nCase + 3) & 3) + 1};
		for (int k = 0; k < 2; ++k)
		{
			EPM_PaintTile* n = tile->voisins[edges[k]];
			if (!n)
				continue;
			tileDesc nd;
			FetchTileDesc(n->Mesh, n->tile, nd, meshList, land);
			// A block whose other tiles no longer belong to it counts as changed, so this tile is
			// rebuilt even when its corners agree.
			if (!(nd.NumLayers >= 1 && nd.getCase() == cases[k] && nd.Layer[0].Tile == current.Layer[0].Tile &&
			      nd.Layer[0].Rotate == ((r0 - tile->rotate[edges[k]]) & 3)))
				changed = true;
			if (state.BordersLocked && n->locked)
				lockedBlock = true;
		}
	}

	// A saddle cannot be built.
	for (int k = 0; k < 2; ++k)
		if (corners[k] == corners[(k + 2) & 3] && corners[(k + 1) & 3] != corners[k] &&
		    corners[(k + 3) & 3] != corners[k])
			return false;

	for (int e = 0; e < 4; ++e)
	{
		EPM_PaintTile* n = tile->voisins[e];
		if (!n || modified[e] || modified[(e + 1) & 3])
			keepEdge[e] = false;
		else
		{
			tileDesc nd;
			FetchTileDesc(n->Mesh, n->tile, nd, meshList, land);
			if (nd.NumLayers == 0)
				keepEdge[e] = false;
		}
	}

	// A single layer with unchanged corners already fits. A whole 2 x 2 block also leaves here and
	// keeps its case.
	if (!changed && current.NumLayers == 1)
		return true;
	if (tile->frozen || lockedBlock)
		return false;

	std::vector<tileSetIndex> layers;
	if (!mergeCorners(corners, layers, "nCorner[v].TileSet!=-1"))
		return false;

	// The plain tile, kept in its group when it stays in its tile set.
	tileDesc nd = current;
	int plain = -1;
	if (current.NumLayers == 1 && tileSetOf(bank, current.Layer[0].Tile) == layers[0].TileSet)
	{
		// Groups 1 to 12 sit in flag bits 4 to 15, so group 3 is bit 6. The first group that
		// yields a tile is taken, and group 0 is the fallback.
		const uint32 flags = bank.getTile(current.Layer[0].Tile)->getFlags();
		for (int g = 1; g <= 12 && plain < 0; ++g)
			if (flags & (1u << (4 + g - 1)))
				plain = ChooseTile(layers[0].TileSet, false, false, g, bank);
	}
	if (plain < 0)
		plain = ChooseTile(layers[0].TileSet, false, false, 0, bank);
	if (plain < 0)
		return false;
	nd.Layer[0].Tile = uint16(plain);
	nd.Layer[0].Rotate = uint8(layers[0].Rotate & 3);

	// A half edge: the narrow side where the corner's conflict was lost; with three layers the side
	// the layer's order gives, the neighbour's border turned to face it; else the border of a
	// neighbour already laid or kept, else a random one.
	const auto halfEdge = [&](int c, const tileSetIndex& L, bool in0)
	{
		// The corner of edge c that decides a lost conflict: c itself when in0, else the next one.
		// facingA and facingB are wide and narrow as read from the neighbour's end, so _1110 here
		// is _0111 there.
		const int covered = in0 ? c : (c + 1) & 3;
		const int narrow = in0 ? CTileSet::_1000 : CTileSet::_0001;
		const int wide = in0 ? CTileSet::_1110 : CTileSet::_0111;
		const int facingA = in0 ? CTileSet::_0111 : CTileSet::_1110;
		const int facingB = in0 ? CTileSet::_0001 : CTileSet::_1000;
		EPM_PaintTile* n = tile->voisins[c];
		const int ne = (c + tile->rotate[c] + 2) & 3;
		if (conflicts[covered] != 0 && loser[covered] == c)
			return narrow;
		if (layers.size() == 3)
		{
			const bool below = L < corners[covered];
			const int a = below ? narrow : wide, other = below ? wide : narrow;
			tileSetIndex nc[4];
			int nb[4][3];
			tileDesc ndesc;
			if (n && ReadTileBorders(n, nc, nb, ndesc, bank, meshList, land))
			{
				const int s = FindLayerSlot(tile, c, L.TileSet, L.Rotate, meshList, land);
				if (s >= 0 && nb[ne][s] == CTileSet::getInvertBorder(CTileSet::TBorder(other)))
				{
					// The neighbour holds the opposite choice, so its slot s is switched to match
					// and only that layer's tile is replaced. A frozen or locked neighbour cannot
					// be switched, which ends the attempt.
					nb[ne][s] = CTileSet::getInvertBorder(CTileSet::TBorder(a));
					int nborders[4] = {nb[0][s], nb[1][s], nb[2][s], nb[3][s]};
					const CTileSetTransition* tr =
					    FindTransition(L.TileSet, (tile->rotate[c] + L.Rotate) & 3, nborders, bank);
					if (!tr)
					{
						warnIncompatibleBank();
						return -1;
					}
					if (n->frozen || (state.BordersLocked && n->locked))
						return -1;
					ndesc.Layer[s].Tile = uint16(tr->getTile() & 0xFFFF);
					StoreTileDesc(n->Mesh, n->tile, ndesc, meshList, land, changer, &rollback, true, false);
				}
			}
			return a;
		}
		if (n && visited.count(n))
		{
			tileSetIndex nc[4];
			int nb[4][3];
			tileDesc ndesc;
			const int s = ReadTileBorders(n, nc, nb, ndesc, bank, meshList, land)
			                  ? FindLayerSlot(tile, c, L.TileSet, L.Rotate, meshList, land)
			                  : -1;
			if (s >= 0)
			{
				vxassert(nb[ne][s] == facingA || nb[ne][s] == facingB);
				return int(CTileSet::getInvertBorder(CTileSet::TBorder(nb[ne][s])));
			}
		}
		// Outside the first ring an unvisited neighbour's border is reused if it fits. keepEdge
		// then stays true and the loop at the end can spare that neighbour; a random pick leaves
		// it false, so the neighbour is rebuilt to match.
		if (!firstRing && keepEdge[c])
		{
			keepEdge[c] = false;
			tileSetIndex nc[4];
			int nb[4][3];
			tileDesc ndesc;
			if (n && ReadTileBorders(n, nc, nb, ndesc, bank, meshList, land))
			{
				const int s = FindLayerSlot(tile, c, L.TileSet, L.Rotate, meshList, land);
				if (s >= 0 && (nb[ne][s] == facingA || nb[ne][s] == facingB))
				{
					keepEdge[c] = true;
					return int(CTileSet::getInvertBorder(CTileSet::TBorder(nb[ne][s])));
				}
			}
		}
		keepEdge[c] = false;
		return (crtRand() & 1) ? narrow : wide;
	};
	switch (LayCornerLayers(corners, layers, nd, bank, halfEdge))
	{
		case TLay::Laid:
			break;
		case TLay::NoTransition:
			warnIncompatibleBank();
			return false;
		case TLay::Stopped:
			return false;
	}
	nd.NumLayers = uint16(layers.size());
	nd.setCase(0);
	StoreTileDesc(tile->Mesh, tile->tile, nd, meshList, land, changer, &rollback, true, false);
	// The rebuilt tile has left its 2 x 2 block. Its two partners must be visited too, or they
	// would keep showing parts of a block that is gone.
	if (hasCase)
	{
		if (e1 >= 0)
			keepEdge[e1] = false;
		if (e2 >= 0)
			keepEdge[e2] = false;
	}
	// An unchanged tile past the first ring ends the spread here.
	if (!changed && !firstRing)
		return true;
	for (int e = 0; e < 4; ++e)
	{
		EPM_PaintTile* n = tile->voisins[e];
		if (!n || visited.count(n))
			continue;
		if (modified[e] || modified[(e + 1) & 3] || !keepEdge[e])
			if (!PropagateBorder(n, visited, bank, meshList, land, changer, rollback, false))
				return false;
	}
	return true;
}
