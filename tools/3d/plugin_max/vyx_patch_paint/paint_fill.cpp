/*
 * Fills one whole patch with a tile, with displacement or with a colour. Each fill gets the
 * patch's tile counts from patchTiles, walks the grid with its own changer and applies the
 * gathered changes once at the end. Tile and displacement fills work on the mouse tool's tiles,
 * while the colour fill goes through CPaintColor for each vertex. A patch that does not exist has
 * zero tiles and is left alone.
 */
#include "paint_fill.h"

#include <algorithm>

#include "paint_color.h"
#include "patch_changer.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The tile counts of a patch, 0 when the mesh has no such patch.
void patchTiles(const EPM_PaintMeshList& meshList, int mesh, int patch, int& nU, int& nV)
{
	nU = nV = 0;
	if (mesh < 0 || mesh >= int(meshList.size()))
		return;
	const FPatchMesh& f = *meshList[size_t(mesh)].FMesh;
	if (patch < 0 || patch >= f.getUIPatchSize())
		return;
	nU = 1 << std::clamp(f.getUIPatch(patch).Log2TilesU, 0, 4);
	nV = 1 << std::clamp(f.getUIPatch(patch).Log2TilesV, 0, 4);
}

} // namespace

// Fills block by block, a block being one tile or 2 x 2 tiles for a 256 one. A tileSet of -1
// stores a default tileDesc instead of a chosen tile. Locked blocks are skipped, and blocks beside
// something they cannot join go to ClearATile.
void CFillPatch::fillTile(int mesh, int patch, const EPM_PaintMeshList& meshList, int tileSet, int rotation, int group,
                          bool is256, const CTileBank& bank)
{
	if (!_Landscape || !_MouseProc)
		return;
	int nU, nV;
	patchTiles(meshList, mesh, patch, nU, nV);
	const int step = is256 ? 2 : 1;
	// A 2 x 2 block does not fit a patch one tile wide: nothing to fill there.
	if (nU < step || nV < step)
		return;
	rotation &= 3;
	CVyxPatchChanger changer(_Landscape);
	EPM_PaintMouseProc& eproc = *_MouseProc;
	auto locked = [&](EPM_PaintTile* t)
	{ return is256 ? eproc.Is256Locked(t) : eproc.IsTileLocked(t, meshList, _Landscape); };
	for (int bv = 0; bv < nV; bv += step)
		for (int bu = 0; bu < nU; bu += step)
		{
			int chosen = -1;
			if (tileSet != -1)
			{
				// Chosen once for a block, so the four tiles of a 2 x 2 block share one tile
				// number and differ only by their case.
				chosen = eproc.ChooseTile(tileSet, false, is256, group, bank);
				if (chosen == -1)
					return;
			}
			// The block, rows first.
			EPM_PaintTile* block[4] = {nullptr, nullptr, nullptr, nullptr};
			int count = 0;
			for (int dv = 0; dv < step; ++dv)
				for (int du = 0; du < step; ++du)
				{
					// Tile numbers pack patch, v and u: patch 2, v = 1, u = 3 is 512 + 16 + 3 =
					// 531. Four bits are enough for u and v, as a side has at most 16 tiles.
					EPM_PaintTile* t = eproc.getTile(mesh, patch * 256 + (bv + dv) * 16 + bu + du);
					vxassertmsg(t && t->Mesh == mesh, ("pTile->Mesh==mesh"));
					vxassertmsg(t && t->patch == patch, ("pTile->patch==patch"));
					if (!t || t->Mesh != mesh || t->patch != patch)
						return;
					block[count++] = t;
				}
			bool blockLocked = false, around = false;
			for (int i = 0; i < count && !blockLocked; ++i)
			{
				blockLocked = locked(block[i]);
				for (EPM_PaintTile* n : block[i]->voisins)
					if (n && locked(n))
						around = true;
			}
			if (blockLocked)
				continue;
			if (!around && tileSet != -1)
			{
				// Tiles of other patches must be empty or one layer of this set turned to match.
				for (int i = 0; i < count && !around; ++i)
					for (int e = 0; e < 4 && !around; ++e)
					{
						EPM_PaintTile* n = block[i]->voisins[e];
						// Neighbours in the same patch are not compared, since this fill covers
						// them too.
						if (!n || (n->Mesh == mesh && n->patch == patch))
							continue;
						tileDesc d;
						eproc.FetchTileDesc(n->Mesh, n->tile, d, meshList, _Landscape);
						if (d.NumLayers == 0)
							continue;
						// The rotation is compared in the neighbour's own frame: a fill rotation
						// of 1 across an edge with rotate 3 must be stored there as 0.
						around = d.NumLayers != 1 || tileSetOf(bank, d.Layer[0].Tile) != tileSet ||
						         (d.Layer[0].Rotate & 3) != ((rotation + block[i]->rotate[e]) & 3);
					}
			}
			if (around)
			{
				for (int i = 0; i < count; ++i)
					eproc.ClearATile(block[i], meshList, _Landscape, changer, is256, !is256);
				continue;
			}
			for (int i = 0; i < count; ++i)
			{
				tileDesc d;
				if (tileSet != -1)
				{
					d.NumLayers = 1;
					d.Layer[0].Tile = uint16(chosen);
					d.Layer[0].Rotate = uint8(rotation);
					if (is256)
					{
						// Top-left, top-right, bottom-left, bottom-right.
						static const int offsets[4] = {0, -1, 1, 2};
						// The case follows the rotation so that the four quarters still form one
						// picture. At rotation 0 the block reads 1, 4, 2, 3, and at rotation 1 it
						// reads 4, 3, 1, 2.
						d.setCase(((offsets[i] - rotation) & 3) + 1);
					}
				}
				eproc.StoreTileDesc(mesh, block[i]->tile, d, meshList, _Landscape, changer, nullptr, true, false);
			}
		}
	changer.applyChanges(false);
}

void CFillPatch::fillDisplace(int mesh, int patch, const EPM_PaintMeshList& meshList, const CTileBank& bank)
{
	if (!_Landscape || !_MouseProc)
		return;
	int nU, nV;
	patchTiles(meshList, mesh, patch, nU, nV);
	CVyxPatchChanger changer(_Landscape);
	for (int v = 0; v < nV; ++v)
		for (int u = 0; u < nU; ++u)
		{
			EPM_PaintTile* t = _MouseProc->getTile(mesh, patch * 256 + v * 16 + u);
			vxassertmsg(t && t->Mesh == mesh, ("pTile->Mesh==mesh"));
			vxassertmsg(t && t->patch == patch, ("pTile->patch==patch"));
			// A tile that does not match is left out and the rest of the patch still gets its
			// displacement, whereas fillTile gives up at that point.
			if (t && t->Mesh == mesh && t->patch == patch)
				_MouseProc->PutADisplace(t, bank, meshList, _Landscape, changer);
		}
	changer.applyChanges(true);
}

void CFillPatch::fillColor(int mesh, int patch, const EPM_PaintMeshList& meshList, const CRGBA& colour, int blend,
                           CPaintColor& paintColor)
{
	if (!_Landscape)
		return;
	int nU, nV;
	patchTiles(meshList, mesh, patch, nU, nV);
	// The loops below include their upper bound, so zero counts would still visit vertex (0, 0).
	if (nU == 0)
		return;
	CVyxPatchChanger changer(_Landscape);
	// Vertices are one more than tiles each way: 4 x 2 tiles have 5 x 3 = 15 vertices, the patch's
	// outer edges included.
	for (int t = 0; t <= nV; ++t)
		for (int s = 0; s <= nU; ++s)
			paintColor.writeVertexColor(mesh, patch, s, t, colour, blend, meshList, changer, true);
	changer.applyChanges(false);
}
