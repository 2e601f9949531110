// The tile graph of a painting pass: every tile of every painted patch, linked across patch edges,
// vertex binds and meshes whose edges meet, and the ray pick among them.
#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/misc/triangle_ray.h"
#include "vyx_patch_paint.h"

using namespace VXMISC;

namespace
{

// Index step from one tile to the next along each patch edge, with a tile at v * 16 + u inside its
// patch. Edge 0 is the u = 0 side walked towards higher v, edge 1 the last v row walked towards
// higher u, and edges 2 and 3 run back the other way.
constexpr int EdgeStep[4] = {16, 1, -16, -1};

void minOf(CVector& a, const CVector& b)
{
	a.x = std::min(a.x, b.x), a.y = std::min(a.y, b.y), a.z = std::min(a.z, b.z);
}

void maxOf(CVector& a, const CVector& b)
{
	a.x = std::max(a.x, b.x), a.y = std::max(a.y, b.y), a.z = std::max(a.z, b.z);
}

CVector toVector(const Point3& p)
{
	return CVector(p.x, p.y, p.z);
}

// The world position of a patch surface point.
CVector surfacePoint(PatchMesh& mesh, const Patch& patch, float u, float v, const Matrix3& tm)
{
	return toVector(patch.interp(&mesh, u, v) * tm);
}

bool validPatch(const PatchMesh& mesh, int p)
{
	return p >= 0 && p < mesh.numPatches && p < int(mesh.patches.size());
}

bool validEdge(const PatchMesh& mesh, int e)
{
	return e >= 0 && e < mesh.numEdges && e < int(mesh.edges.size());
}

// The vertex must also exist in the FPatchMesh, because callers go on to read its binding from
// there.
bool validVertex(const PatchMesh& mesh, const FPatchMesh& fmesh, int v)
{
	return v >= 0 && v < mesh.numVerts && v < int(mesh.verts.size()) && v < fmesh.getUIVertexSize();
}

// The clamp keeps the count between 1 and 16, so a patch can never outgrow its block of 16 by 16
// tile slots.
int tilesU(FPatchMesh& fmesh, int patch)
{
	return 1 << std::clamp(fmesh.getUIPatch(patch).Log2TilesU, 0, 4);
}

int tilesV(FPatchMesh& fmesh, int patch)
{
	return 1 << std::clamp(fmesh.getUIPatch(patch).Log2TilesV, 0, 4);
}

// Whether vertex w is bound with the same patch and edge as the binding b.
bool boundAlike(const FPatchMesh& fmesh, const PatchMesh& mesh, int w, const UI_VERTEX::CBinding& b, int type)
{
	if (!validVertex(mesh, fmesh, w))
		return false;
	const UI_VERTEX::CBinding& o = fmesh.getUIVertex(w).Binding;
	return o.bBound && o.nPatch == b.nPatch && o.nEdge == b.nEdge && o.nType == type;
}

} // namespace

// Takes the neighbour across edge r + 2, then one of that neighbour's own neighbours. With no
// first neighbour it returns null and leaves rot unwritten; if only the second is absent, rot is
// written and the result is still null.
EPM_PaintTile* EPM_PaintTile::getRightBottom256(int r, int& rot)
{
	EPM_PaintTile* n = voisins[(r + 2) & 3];
	if (!n)
		return nullptr;
	const int k = (r - rotate[(r + 2) & 3] + 1) & 3;
	rot = n->rotate[k];
	return n->voisins[k];
}

EPM_PaintTile* EPM_PaintTile::getBottomRight256(int r, int& rot)
{
	EPM_PaintTile* n = voisins[(r + 1) & 3];
	if (!n)
		return nullptr;
	const int k = (((r - rotate[(r + 1) & 3]) & 3) + 2) & 3;
	rot = n->rotate[k];
	return n->voisins[k];
}

// Both two-step routes, one crossing edge r + 2 first and the other edge r + 1 first, must end on
// the very same tile. An open edge on either route makes the answer false.
bool EPM_PaintTile::fits256(int r)
{
	int rot;
	if (!voisins[(r + 2) & 3] || !voisins[(r + 1) & 3])
		return false;
	EPM_PaintTile* a = getRightBottom256(r, rot);
	if (!a)
		return false;
	return a == getBottomRight256(r, rot);
}

// Adds the turns of two straight steps across edge e. Edge e of this tile is edge e + rotate[e] in
// the neighbour's frame, hence the index of the second lookup. The sum is not reduced, so turns of
// 3 and 3 give 6, which means 2 quarter turns modulo 4.
int EPM_PaintTile::getDoubleStepRotate(int e) const
{
	if (!voisins[e])
		return 0;
	return rotate[e] + voisins[e]->rotate[(e + rotate[e]) & 3];
}

int tileSetOf(const VX3D::CTileBank& bank, int tile)
{
	if (tile < 0 || tile >= bank.getTileCount())
		return -1;
	int tileSet, number;
	VX3D::CTileBank::TTileType kind;
	bank.getTileXRef(tile, tileSet, number, kind);
	return tileSet;
}

// Collects the distinct corner entries in sorted order and fails if there are four of them or if
// one tile set appears in two opposite rotations. After a failure, layers may hold a partial or
// oversized list.
bool mergeCorners(const tileSetIndex corners[4], std::vector<tileSetIndex>& layers, const char* assertion)
{
	layers.clear();
	for (int v = 0; v < 4; ++v)
	{
		vxassertmsg(corners[v].TileSet != -1, ("%s", assertion));
		bool listed = false;
		for (const tileSetIndex& l : layers)
		{
			// Opposite rotations must be turned away before the sort, since operator< cannot order
			// them and asserts. What remains of one tile set is at most two rotations a quarter
			// turn apart.
			if (l == corners[v])
				listed = true;
			else if (l.TileSet == corners[v].TileSet && ((l.Rotate - corners[v].Rotate) & 3) == 2)
				return false;
		}
		if (!listed)
			layers.push_back(corners[v]);
	}
	std::sort(layers.begin(), layers.end());
	return layers.size() <= 3;
}

bool tileSetIndex::operator<(const tileSetIndex& o) const
{
	if (TileSet < o.TileSet)
		return true;
	if (TileSet > o.TileSet)
		return false;
	// Rotation order is cyclic: the smaller one is a quarter turn behind. Rotate 3 sorts before 0,
	// as (0 - 3) & 3 is 1, while 0 against 3 gives 3 and returns false. This is a usable order
	// only for sets without opposite rotations.
	const int d = (o.Rotate - Rotate) & 3;
	if (d == 1)
		return true;
	if (d == 2)
		vxassertmsg(0, ("tileSetIndex::operator <"));
	return false;
}

// Tells which of the two patch edges meeting at corner n lies along the bigger patch's edge: edge
// n, towards the next corner, or edge n - 1, from the previous one. Corner n must be a valid,
// bound vertex. The small patch runs along the shared edge against the big patch's direction, so
// the corner after a 25 bind is the big edge's start, and the one before it is the 50 bind.
int getBindedEdge(int patch, int n, PatchMesh& mesh, FPatchMesh& fmesh)
{
	const Patch& F = mesh.patches[size_t(patch)];
	const int w = F.v[n];
	const UI_VERTEX::CBinding& b = fmesh.getUIVertex(w).Binding;
	const int prev = (n - 1) & 3, next = (n + 1) & 3;
	const bool bigValid = validPatch(mesh, b.nPatch) && b.nEdge < 4;
	const Patch* P = bigValid ? &mesh.patches[b.nPatch] : nullptr;
	switch (b.nType)
	{
		case BIND_25:
			if (boundAlike(fmesh, mesh, F.v[prev], b, BIND_50))
				return prev;
			vxassert(P && P->v[b.nEdge] == F.v[next]);
			return n;
		case BIND_75:
			if (boundAlike(fmesh, mesh, F.v[next], b, BIND_50))
				return n;
			vxassert(P && P->v[(b.nEdge + 1) & 3] == F.v[prev]);
			return prev;
		case BIND_50:
			if (boundAlike(fmesh, mesh, F.v[prev], b, BIND_75))
				return prev;
			vxassert(boundAlike(fmesh, mesh, F.v[next], b, BIND_25));
			return n;
		case BIND_SINGLE:
			if (P && P->v[b.nEdge] == F.v[next])
				return n;
			vxassert(P && P->v[(b.nEdge + 1) & 3] == F.v[prev]);
			return prev;
		default:
			vxassert(0);
			return 0;
	}
}

// Slot, within the patch, of the tile where the walk along an edge starts. With 8 by 4 tiles, edge
// 2 starts at 3 * 16 + 7 = 55. A mirrored mesh passes shifted to start at the edge's other end,
// and the caller then negates EdgeStep.
int EPM_PaintMouseProc::getOffset(int edge, int countU, int countV, bool shifted)
{
	switch ((edge + (shifted ? 1 : 0)) & 3)
	{
		case 0:
			return 0;
		case 1:
			return (countV - 1) * 16;
		case 2:
			return (countV - 1) * 16 + countU - 1;
		default:
			return countU - 1;
	}
}

// Patches with fewer than 256 tiles leave unused slots in the array; these keep a negative Mesh
// and come back as null, like an index out of range.
EPM_PaintTile* EPM_PaintMouseProc::getTile(int mesh, int tile)
{
	if (mesh < 0 || mesh >= int(tileArray.size()) || tile < 0 || tile >= int(tileArray[size_t(mesh)].size()))
		return nullptr;
	EPM_PaintTile* t = &tileArray[size_t(mesh)][size_t(tile)];
	return t->Mesh < 0 ? nullptr : t;
}

bool EPM_PaintMouseProc::buildTiles(int i, EPM_PaintMeshList& meshList, TimeValue t)
{
	EPM_PaintMesh& entry = meshList[size_t(i)];
	PatchMesh& mesh = *entry.PMesh;
	FPatchMesh& fmesh = *entry.FMesh;
	fmesh.ShowPatchEdgeSel = true;
	fmesh.BuildMesh(t, mesh);
	// The selection is saved before the linking marks open edges in it. Building again without
	// restoreEdgeSelections in between would save those marks as if they were the user's
	// selection.
	savedEdgeSel[size_t(i)] = mesh.edgeSel;
	std::vector<EPM_PaintTile>& tiles = tileArray[size_t(i)];
	const int numPatches = std::min(mesh.numPatches, fmesh.getUIPatchSize());
	// Each patch gets 256 slots whatever its tile count, so patch and position follow from the
	// index: patch 2, v 3, u 5 is slot 565. Tiles point at each other inside this vector, so it
	// must not be resized once the links are set.
	tiles.assign(size_t(std::max(numPatches, 0)) * 256, EPM_PaintTile());
	const Matrix3 tm = entry.Node->GetObjectTM(t);
	for (int p = 0; p < numPatches; ++p)
	{
		const Patch& patch = mesh.patches[size_t(p)];
		const int nU = tilesU(fmesh, p), nV = tilesV(fmesh, p);
		for (int u = 0; u < nU; ++u)
			for (int v = 0; v < nV; ++v)
			{
				const int s = p * 256 + v * 16 + u;
				EPM_PaintTile& tile = tiles[size_t(s)];
				tile.Mesh = sint16(i);
				tile.patch = p;
				tile.tile = s;
				tile.u = uint8(u);
				tile.v = uint8(v);
				tile.voisins[3] = v > 0 ? &tiles[size_t(s - 16)] : nullptr;
				tile.voisins[1] = v + 1 < nV ? &tiles[size_t(s + 16)] : nullptr;
				tile.voisins[0] = u > 0 ? &tiles[size_t(s - 1)] : nullptr;
				tile.voisins[2] = u + 1 < nU ? &tiles[size_t(s + 1)] : nullptr;
				const float u0 = float(u) / float(nU), u1 = float(u + 1) / float(nU);
				const float v0 = float(v) / float(nV), v1 = float(v + 1) / float(nV);
				const CVector c[4] = {surfacePoint(mesh, patch, u0, v0, tm), surfacePoint(mesh, patch, u1, v0, tm),
				                      surfacePoint(mesh, patch, u1, v1, tm), surfacePoint(mesh, patch, u0, v1, tm)};
				tile.center = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
				tile.radius = 0.f;
				for (const CVector& corner : c)
					tile.radius = std::max(tile.radius, (corner - tile.center).norm());
			}
	}
	return true;
}

// Works in passes that depend on their order: tiles of all meshes first, then the tree, the links
// across patch edges, and last the locks. An invalid edge index ends it with false, with the
// selections already saved and therefore still restorable.
bool EPM_PaintMouseProc::buildTileGraph(EPM_PaintMeshList& meshList, TimeValue t)
{
	tileArray.assign(meshList.size(), {});
	savedEdgeSel.assign(meshList.size(), BitArray());
	tileQuadTree.removeAll();
	for (size_t i = 0; i < meshList.size(); ++i)
		buildTiles(int(i), meshList, t);

	// The tree covers every tile.
	bool any = false;
	CVector lo, hi;
	for (const auto& tiles : tileArray)
		for (const EPM_PaintTile& tile : tiles)
			if (tile.Mesh >= 0)
			{
				const CVector r(tile.radius, tile.radius, tile.radius);
				if (!any)
					lo = tile.center - r, hi = tile.center + r;
				minOf(lo, tile.center - r);
				maxOf(hi, tile.center + r);
				any = true;
			}
	const CVector extent = hi - lo;
	// The lower limit of 1 keeps the tree's size positive when the tiles have hardly any extent.
	tileQuadTree.setup(8, (lo + hi) * 0.5f, std::max({extent.x, extent.y, extent.z, 1.f}));
	for (size_t i = 0; i < meshList.size(); ++i)
	{
		PatchMesh& mesh = *meshList[i].PMesh;
		const Matrix3 tm = meshList[i].Node->GetObjectTM(t);
		for (EPM_PaintTile& tile : tileArray[i])
		{
			if (tile.Mesh < 0)
				continue;
			FPatchMesh& fmesh = *meshList[i].FMesh;
			const Patch& patch = mesh.patches[size_t(tile.patch)];
			const float nU = float(tilesU(fmesh, tile.patch)), nV = float(tilesV(fmesh, tile.patch));
			CVector bmin, bmax;
			for (int c = 0; c < 4; ++c)
			{
				const float cu = float(tile.u + ((c == 1 || c == 2) ? 1 : 0)) / nU;
				const float cv = float(tile.v + (c >= 2 ? 1 : 0)) / nV;
				const CVector p = surfacePoint(mesh, patch, cu, cv, tm);
				if (c == 0)
					bmin = bmax = p;
				minOf(bmin, p);
				maxOf(bmax, p);
			}
			// The box spans the same four corners that the ray test builds its triangles from. The
			// tree keeps the tile's address, which is another reason not to move the tiles.
			tileQuadTree.insert(bmin, bmax, &tile);
		}
	}

	// Links between patches.
	for (size_t i = 0; i < meshList.size(); ++i)
	{
		EPM_PaintMesh& entry = meshList[i];
		PatchMesh& mesh = *entry.PMesh;
		FPatchMesh& fmesh = *entry.FMesh;
		const Matrix3 tm = entry.Node->GetObjectTM(t);
		const int numPatches = int(tileArray[i].size() / 256);
		for (int F = 0; F < numPatches; ++F)
		{
			const Patch& pf = mesh.patches[size_t(F)];
			for (int G = 0; G < 4; ++G)
			{
				const int L = pf.edge[G];
				if (!validEdge(mesh, L))
				{
					vxassertmsg(L != -1, ("edgeVoisin!=-1"));
					return false;
				}
				int nMesh = -1, M = -1, O = -1, K = 0, J = 0;
				// Same mesh, across the edge.
				const Tab<int>& users = mesh.edges[size_t(L)].patches;
				if (users.Count() > 0)
				{
					// An edge lists its patches in no particular order relative to F, so the other
					// one is whichever entry is not F. A border edge gives -1, which validPatch
					// turns down.
					const int other = users[0] == F ? (users.Count() > 1 ? users[1] : -1) : users[0];
					if (other != F && validPatch(mesh, other) && other < numPatches)
					{
						const int where = WhereIsTheEdge(other, L, mesh);
						if (where >= 0 && where < 4)
							nMesh = int(i), M = other, O = where;
					}
				}
				// Bound on a bigger patch.
				if (nMesh < 0)
				{
					int Q = -1;
					const int v0 = pf.v[G], v1 = pf.v[(G + 1) & 3];
					if (validVertex(mesh, fmesh, v0) && fmesh.getUIVertex(v0).Binding.bBound)
						Q = G;
					// When both ends are bound, the end corner replaces the start corner as the
					// one examined; getBindedEdge then has to confirm that its binding runs along
					// G.
					if (validVertex(mesh, fmesh, v1) && fmesh.getUIVertex(v1).Binding.bBound)
						Q = (G + 1) & 3;
					// A binding onto a patch or edge the mesh does not have leaves the edge open.
					const UI_VERTEX::CBinding* b = Q != -1 ? &fmesh.getUIVertex(pf.v[Q]).Binding : nullptr;
					if (b && validPatch(mesh, b->nPatch) && b->nPatch < numPatches && b->nEdge < 4 && b->nType <= 3 &&
					    getBindedEdge(F, Q, mesh, fmesh) == G)
					{
						{
							static const int KOf[4] = {2, 2, 2, 1};
							static const int JFirst[4] = {3, 1, 2, 2};
							static const int JSecond[4] = {2, 0, 1, 0};
							nMesh = int(i), M = b->nPatch, O = b->nEdge;
							// K is the shift from the big edge's tile count to F's share, 2 for a
							// quarter and 1 for a half. J counts the quarters between the big
							// edge's far end and the point where F's edge begins. An edge running
							// from the 50 bind to the 25 bind has K = 2 and J = 2.
							K = KOf[b->nType];
							J = Q == G ? JFirst[b->nType] : JSecond[b->nType];
						}
					}
				}
				// Another mesh whose edge meets this one.
				if (nMesh < 0 && validVertex(mesh, fmesh, pf.v[G]) && validVertex(mesh, fmesh, pf.v[(G + 1) & 3]))
				{
					CVector a = toVector(mesh.verts[size_t(pf.v[G])].p * tm);
					CVector b = toVector(mesh.verts[size_t(pf.v[(G + 1) & 3])].p * tm);
					// Mirroring reverses the direction in which an edge runs in the world, so the
					// ends are swapped to keep the comparison below valid for mirrored and plain
					// meshes alike.
					if (entry.Symmetry)
						std::swap(a, b);
					for (size_t r = 0; r < meshList.size(); ++r)
					{
						if (r == i)
							continue;
						PatchMesh& rmesh = *meshList[r].PMesh;
						const Matrix3 rtm = meshList[r].Node->GetObjectTM(t);
						const int rPatches = int(tileArray[r].size() / 256);
						for (int e = 0; e < rmesh.numEdges && e < int(rmesh.edges.size()); ++e)
						{
							const Tab<int>& ps = rmesh.edges[size_t(e)].patches;
							if (ps.Count() < 1 || !validPatch(rmesh, ps[0]) || ps[0] >= rPatches)
								continue;
							const int X = ps[0];
							const int xe = WhereIsTheEdge(X, e, rmesh);
							if (xe < 0 || xe > 3)
								continue;
							const Patch& px = rmesh.patches[size_t(X)];
							const int cv = px.v[xe], dv = px.v[(xe + 1) & 3];
							if (cv < 0 || cv >= int(rmesh.verts.size()) || dv < 0 || dv >= int(rmesh.verts.size()))
								continue;
							CVector c = toVector(rmesh.verts[size_t(cv)].p * rtm);
							CVector d = toVector(rmesh.verts[size_t(dv)].p * rtm);
							if (meshList[r].Symmetry)
								std::swap(c, d);
							// Facing edges run in opposite directions, so the start of one must
							// meet the end of the other, each within one unit. The break leaves
							// only the loop over this mesh's edges; a match in a later mesh
							// replaces this one.
							if ((a - d).norm() < 1.f && (c - b).norm() < 1.f)
							{
								nMesh = int(r), M = X, O = xe, K = 0, J = 0;
								break;
							}
						}
					}
				}
				if (nMesh < 0)
				{
					// Open edges are marked in the mesh's edge selection, which stays that way
					// until restoreEdgeSelections. The second argument of SetSize keeps the bits
					// already set.
					mesh.edgeSel.SetSize(mesh.numEdges, 1);
					mesh.edgeSel.Set(L);
					continue;
				}
				mesh.edgeSel.SetSize(mesh.numEdges, 1);
				mesh.edgeSel.Clear(L);

				FPatchMesh& nfmesh = *meshList[size_t(nMesh)].FMesh;
				const int nUF = tilesU(fmesh, F), nVF = tilesV(fmesh, F);
				const int nUM = tilesU(nfmesh, M), nVM = tilesV(nfmesh, M);
				const int nG = (G & 1) ? nUF : nVF;
				const int nO = (O & 1) ? nUM : nVM;
				// Tiles are linked one to one, so the covered share of the other edge must have
				// exactly as many tiles as this edge: 16 tiles with K = 2 match 4. Otherwise the
				// tiles stay unlinked here.
				if ((nO >> K) != nG)
					continue;
				const bool symF = entry.Symmetry, symN = meshList[size_t(nMesh)].Symmetry;
				// Mirroring exchanges edges 0 and 2 and leaves 1 and 3 in place; 2 - 3 gives -1,
				// which the mask below brings back to 3.
				const int Gp = symF ? 2 - G : G, Op = symN ? 2 - O : O;
				// Zero means both patches have the same orientation, as when edge 2 meets edge 0.
				// Edge 0 meeting edge 1 gives (1 - 0 + 2) & 3 = 3, and the way back is stored as
				// 1.
				const int rotation = (Op - Gp + 2) & 3;
				const int dirF = symF ? -1 : 1, dirN = symN ? -1 : 1;
				int t1 = F * 256 + getOffset(G, nUF, nVF, symF);
				int t2 = M * 256 + getOffset(O, nUM, nVM, symN);
				// The other edge is walked backwards, so t2 starts at its last tile and then skips
				// J quarters. On an unmirrored edge 0 with 16 tiles and J = 2, the offset is 240 -
				// 128 = 112, which is v = 7; four tiles then cover v 7 down to 4.
				t2 += (nO - 1) * EdgeStep[O] * dirN;
				t2 -= (EdgeStep[O] * dirN * nO * J) >> 2;
				std::vector<EPM_PaintTile>& tilesF = tileArray[i];
				std::vector<EPM_PaintTile>& tilesN = tileArray[size_t(nMesh)];
				for (int k = 0; k < nG; ++k)
				{
					if (t1 < F * 256 || t1 >= F * 256 + 256 || t2 < M * 256 || t2 >= M * 256 + 256)
						break;
					EPM_PaintTile* p1 = &tilesF[size_t(t1)];
					EPM_PaintTile* p2 = &tilesN[size_t(t2)];
					p1->voisins[G] = p2;
					p1->rotate[G] = uint8(rotation);
					// A shared edge inside a mesh is reached from both of its patches, so the link
					// may already be there, but it must then lead to the same tile.
					vxassert(p2->voisins[O] == nullptr || p2->voisins[O] == p1);
					p2->voisins[O] = p1;
					p2->rotate[O] = uint8((-rotation) & 3);
					t1 += EdgeStep[G] * dirF;
					t2 -= EdgeStep[O] * dirN;
				}
			}
		}
	}

	// Locks.
	for (size_t i = 0; i < meshList.size(); ++i)
		for (EPM_PaintTile& tile : tileArray[i])
		{
			if (tile.Mesh < 0)
				continue;
			tile.frozen = meshList[i].Node->IsFrozen() != 0;
			tile.locked = 0;
			// This needs the finished links, because a later patch can still fill in an earlier
			// one's neighbours. Bit e is set when edge e is open or leads to a frozen node: edges
			// 0 and 3 together give 9.
			for (int e = 0; e < 4; ++e)
				if (!tile.voisins[e] || meshList[size_t(tile.voisins[e]->Mesh)].Node->IsFrozen())
					tile.locked |= uint8(1 << e);
		}
	return true;
}

void EPM_PaintMouseProc::restoreEdgeSelections(EPM_PaintMeshList& meshList)
{
	for (size_t i = 0; i < meshList.size() && i < savedEdgeSel.size(); ++i)
	{
		meshList[i].PMesh->edgeSel = savedEdgeSel[i];
		meshList[i].FMesh->ShowPatchEdgeSel = false;
	}
}

// Accepts only front faces at or ahead of the origin; the negated comparison also rejects a NaN
// distance. Distance is measured along the normalised direction, so it does not depend on the
// length passed in. On a miss, hit and distance are left alone.
bool EPM_PaintTile::intersectTriangle(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& o,
                                      const CVector& direction, CVector& hit, float& distance)
{
	// Exact on shared corners and edges: a ray on one is inside every face that holds it.
	const CVector d = direction.normed();
	CTriangleRay::CHit h;
	if (!CTriangleRay(o, d).intersect(p0, p1, p2, h) || !h.Front || !(h.T >= 0.0))
		return false;
	distance = float(h.T);
	hit = o + d * distance;
	return true;
}

bool EPM_PaintTile::intersect(const CVector& origin, const CVector& direction, const EPM_PaintMeshList& meshList,
                              TimeValue t, CVector& hit, CVector& normal, float& distance) const
{
	const EPM_PaintMesh& entry = meshList[size_t(Mesh)];
	PatchMesh& mesh = *entry.PMesh;
	FPatchMesh& fmesh = *entry.FMesh;
	const Patch& p = mesh.patches[size_t(patch)];
	const Matrix3 tm = entry.Node->GetObjectTM(t);
	const float nU = float(tilesU(fmesh, patch)), nV = float(tilesV(fmesh, patch));
	CVector c[4] = {surfacePoint(mesh, p, u / nU, v / nV, tm), surfacePoint(mesh, p, u / nU, (v + 1) / nV, tm),
	                surfacePoint(mesh, p, (u + 1) / nU, (v + 1) / nV, tm),
	                surfacePoint(mesh, p, (u + 1) / nU, v / nV, tm)};
	// Swapping the corners reverses their winding, which makes up for the mirroring. Without it
	// the front face test would reject the visible side of a mirrored mesh.
	if (entry.Symmetry)
	{
		std::swap(c[0], c[3]);
		std::swap(c[1], c[2]);
	}
	// One normal, taken from three of the corners, serves both triangles. It is written even when
	// the ray misses.
	normal = ((c[1] - c[0]) ^ (c[2] - c[0])).normed();
	CVector h;
	float along;
	bool found = false;
	if (intersectTriangle(c[0], c[1], c[3], origin, direction, h, along))
		hit = h, distance = along, found = true;
	// The two triangles share the diagonal from c[1] to c[3]. On a tile that is not flat a ray can
	// hit both, and the nearer hit is kept.
	if (intersectTriangle(c[1], c[2], c[3], origin, direction, h, along) && (!found || along < distance))
		hit = h, distance = along, found = true;
	return found;
}

// Finds the tile nearest along the ray among those the tree selects. The output arguments also
// hold the best result so far, so they are read only once something was found and stay unchanged
// on a miss.
bool EPM_PaintMouseProc::pickTile(const CVector& origin, const CVector& direction, int& tile, int& mesh, TimeValue t,
                                  const EPM_PaintMeshList& meshList, CVector& hit, CVector& normal)
{
	tileQuadTree.resetSelection();
	tileQuadTree.selectByRay(origin, direction);
	bool found = false;
	float best = 0.f;
	for (auto it = tileQuadTree.begin(); it != tileQuadTree.end(); ++it)
	{
		const EPM_PaintTile* candidate = *it;
		CVector h, n;
		float distance;
		if (!candidate->intersect(origin, direction, meshList, t, h, n, distance))
			continue;
		// Faces on one corner or edge are hit as near as rounding tells: the first tile in mesh
		// and tile order takes the click, whatever order the tree gives them in.
		const float tie = 1e-5f * std::max(1.f, best);
		const bool nearer = !found || distance < best - tie;
		const bool first = found && distance <= best + tie &&
		                   (candidate->Mesh < mesh || (candidate->Mesh == mesh && candidate->tile < tile));
		if (nearer || first)
		{
			found = true;
			best = distance;
			tile = candidate->tile;
			mesh = candidate->Mesh;
			hit = h;
			normal = n;
		}
	}
	return found;
}
