/*
 * Paints vertex colours with a spherical brush, from the picked point down to the blended value in
 * the mesh and its zones. paintAt sets the brush axes and starts the flood in paintATile, which
 * hands grid vertices to paintAVertex for their weight; colour writes all end in writeVertexColor.
 * Vertices shared with frozen tiles are painted like the others but also collected, and
 * forceFrozen settles them once the flood is over. The zone changes gather in one changer, which
 * paintAt applies last.
 */
#include "paint_color.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "paint_mod.h"
#include "paint_undo.h"
#include "patch_changer.h"
#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "win/message_box.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Number of a tile's vertex at offset (s - u) + 2 (t - v).
constexpr int VertexOfOffset[4] = {0, 3, 1, 2};

void assertBrushSize()
{
	vxassertmsg(PaintPatchMod::brushSize >= 0, ("_PObj->brushSize>=0"));
	vxassertmsg(PaintPatchMod::brushSize < 3, ("_PObj->brushSize<3"));
}

int tilesU(const FPatchMesh& fmesh, int patch)
{
	// The clamp gives 1 to 16 tiles a side, whatever the stored logarithm.
	return 1 << std::clamp(fmesh.getUIPatch(patch).Log2TilesU, 0, 4);
}

int tilesV(const FPatchMesh& fmesh, int patch)
{
	return 1 << std::clamp(fmesh.getUIPatch(patch).Log2TilesV, 0, 4);
}

// Offset of grid vertex (s, t) in a tile, -1 when it is not one of its corners.
int vertexOffset(const EPM_PaintTile& tile, int s, int t)
{
	const int ds = s - tile.u, dt = t - tile.v;
	if (ds < 0 || ds > 1 || dt < 0 || dt > 1)
		return -1;
	// For tile (3, 2), vertex (4, 2) has ds = 1 and dt = 0, so the offset is 1 and VertexOfOffset
	// makes it corner 3. Corners run (0,0), (0,1), (1,1), (1,0) in (s, t), and edge e joins
	// corners e and e + 1.
	return ds + 2 * dt;
}

} // namespace

float CPaintColor::colorBrushRadius()
{
	return float(paintState().ColorBrushSize) * 30.f / 10.f + 2.f;
}

CRGBA CPaintColor::currentColor()
{
	// Red is in the low byte: 0x000000FF is pure red. Alpha is forced to 255.
	const uint32 c = paintState().Color1;
	return CRGBA(uint8(c), uint8(c >> 8), uint8(c >> 16), 255);
}

void CPaintColor::setBrushMode(bool on)
{
	// Asking for the image mode without a loaded image leaves it off, so paintAVertex never
	// samples an empty bitmap.
	_BrushMode = on && _Brush.getWidth() != 0 && _Brush.getHeight() != 0;
}

void CPaintColor::paintAt(int mesh, int tileId, const CVector& hitPoint, const CVector& normal,
                          const EPM_PaintMeshList& meshList)
{
	const CVector J(0, 1, 0), K(0, 0, 1);
	// The axis less aligned with the normal is used, since a cross product with a nearly parallel
	// one would be close to zero. For normal (0, 0, 1) this gives _U = (1, 0, 0) and _V = (0, 1,
	// 0). paintAVertex uses both to place the brush image.
	_U = std::fabs(normal * J) < std::fabs(normal * K) ? (J ^ normal) : (normal ^ K);
	_U.normalize();
	_V = normal ^ _U;
	_V.normalize();
	if (!_Landscape || !_MouseProc)
		return;
	EPM_PaintTile* tile = _MouseProc->getTile(mesh, tileId);
	if (!tile)
		return;
	TTileSet visited;
	CVyxPatchChanger changer(_Landscape);
	std::vector<vertexFrozen> frozen;
	frozen.reserve(100);
	paintATile(tile, visited, hitPoint, meshList, changer, frozen);
	// Must follow the whole flood, which may still repaint the vertices on the list, and precede
	// applyChanges so that the corrections go out with the strokes.
	forceFrozen(frozen, changer, meshList);
	changer.applyChanges(false);
}

void CPaintColor::paintATile(EPM_PaintTile* tile, TTileSet& visited, const CVector& hitPoint,
                             const EPM_PaintMeshList& meshList, CVyxPatchChanger& changer,
                             std::vector<vertexFrozen>& frozenList)
{
	assertBrushSize();
	if (!tile || visited.count(tile))
		return;
	const EPM_PaintMesh& entry = meshList[size_t(tile->Mesh)];
	// An unselected patch stops the flood, unlike a frozen tile, which is left unpainted but still
	// crossed.
	if (entry.PMesh->selLevel == PATCH_PATCH && !entry.PMesh->patchSel[tile->patch])
		return;
	// Compares bounding spheres, so a tile is kept when any part of it may be in reach;
	// paintAVertex does the exact test for each vertex.
	if ((tile->center - hitPoint).norm() > colorBrushRadius() + tile->radius)
		return;
	if (!tile->frozen)
	{
		bool frozenN[4], lockN[4];
		for (int e = 0; e < 4; ++e)
		{
			const EPM_PaintTile* n = tile->voisins[e];
			frozenN[e] = n && n->frozen;
			// With locked borders an open edge blocks its vertices as much as a frozen neighbour
			// does.
			lockN[e] = paintState().BordersLocked && (!n || n->frozen);
		}
		const int lastU = tilesU(*entry.FMesh, tile->patch) - 1, lastV = tilesV(*entry.FMesh, tile->patch) - 1;
		// Vertex, its grid offset and its two edges; each grid vertex has one painting tile.
		struct
		{
			// A tile paints its own (0,0) corner, and the last column and row add the far ones. In
			// a 2 x 2 patch the four tiles paint 1, 2, 2 and 4 vertices, which is the 3 x 3 grid
			// with no vertex blended twice.
			bool Paints;
			int dS, dT, E0, E1;
		} const vertices[4] = {{true, 0, 0, 0, 3},
		                       {tile->u == lastU, 1, 0, 2, 3},
		                       {tile->v == lastV, 0, 1, 0, 1},
		                       {tile->u == lastU && tile->v == lastV, 1, 1, 2, 1}};
		for (const auto& vx : vertices)
		{
			if (!vx.Paints || lockN[vx.E0] || lockN[vx.E1])
				continue;
			const int s = tile->u + vx.dS, t = tile->v + vx.dT;
			// Recorded and still painted: forceFrozen first reads the painted colour, then puts
			// the frozen one back.
			if (frozenN[vx.E0] || frozenN[vx.E1])
				frozenList.push_back({tile, s, t});
			paintAVertex(tile->Mesh, tile->patch, s, t, hitPoint, meshList, changer);
		}
	}
	visited.insert(tile);
	for (int e = 0; e < 4; ++e)
		if (tile->voisins[e])
			paintATile(tile->voisins[e], visited, hitPoint, meshList, changer, frozenList);
}

bool CPaintColor::vertexPosition(int mesh, int patch, int s, int t, const EPM_PaintMeshList& meshList, CVector& p) const
{
	// An entry whose zone could not be built has nothing to show.
	CZone* zone = _Landscape ? _Landscape->getZone(mesh) : nullptr;
	const CPatch* zp = zone && patch >= 0 && patch < zone->getNumPatchs() ? zone->getPatch(patch) : nullptr;
	if (!zp || zp->OrderS == 0 || zp->OrderT == 0)
		return false;
	// A mirrored zone runs its patches' s the other way.
	const int zs = meshList[size_t(mesh)].Symmetry ? int(zp->OrderS) - s : s;
	CBezierPatch bezier;
	zp->unpack(bezier);
	// With OrderS = 4, s = 1 is evaluated at 1/4, or at 3/4 in a mirrored zone.
	p = bezier.eval(float(zs) / float(zp->OrderS), float(t) / float(zp->OrderT));
	return true;
}

void CPaintColor::paintAVertex(int mesh, int patch, int s, int t, const CVector& hitPoint,
                               const EPM_PaintMeshList& meshList, CVyxPatchChanger& changer)
{
	assertBrushSize();
	CVector p;
	if (!vertexPosition(mesh, patch, s, t, meshList, p))
		return;
	const float d = (p - hitPoint).norm(), r = colorBrushRadius();
	if (d > r)
		return;
	const CPaintState& state = paintState();
	const float w = (r - d) / r;
	// Hard1 is the share of opacity that does not fade with distance. With Opa1 = 1, Hard1 = 0.5
	// and a vertex halfway to the rim, w is 0.5 and the weight 256 * 0.75 = 192.
	const float weight = state.Opa1 * 256.f * (state.Hard1 + (1.f - state.Hard1) * w);
	int f = int(std::clamp(weight, 0.f, 256.f));
	if (_BrushMode)
	{
		const CVector rel = p - hitPoint;
		// Maps the offset along each axis from -r..r to 0..1, so the hit point samples the middle
		// of the image.
		const float a = ((_U * rel) / r + 1.f) / 2.f, b = ((_V * rel) / r + 1.f) / 2.f;
		const CRGBAF c = _Brush.getColor(a, b);
		const int red = int(std::clamp(c.R, 0.f, 1.f) * 255.f), green = int(std::clamp(c.G, 0.f, 1.f) * 255.f),
		          blue = int(std::clamp(c.B, 0.f, 1.f) * 255.f);
		// The mean of the three channels scales the weight: 192 with a grey of 127 becomes 95.
		f = f * ((red + green + blue) / 3) / 255;
	}
	writeVertexColor(mesh, patch, s, t, currentColor(), f, meshList, changer, true);
}

// Blends one vertex and writes it to the shared mesh once and to the zone of each entry using that
// mesh. An index outside the mesh, patch or grid changes nothing, and blend is held to 0..256.
void CPaintColor::writeVertexColor(int mesh, int patch, int s, int t, const CRGBA& colour, int blend,
                                   const EPM_PaintMeshList& meshList, CVyxPatchChanger& changer, bool recordUndo)
{
	if (mesh < 0 || mesh >= int(meshList.size()))
		return;
	const EPM_PaintMesh& entry = meshList[size_t(mesh)];
	if (patch < 0 || patch >= entry.FMesh->getUIPatchSize())
		return;
	const int nU = tilesU(*entry.FMesh, patch), nV = tilesV(*entry.FMesh, patch);
	vxassert(s >= 0 && s <= nU && t >= 0 && t <= nV);
	if (s < 0 || s > nU || t < 0 || t > nV)
		return;
	blend = std::clamp(blend, 0, 256);
	const CRGBA old = entry.FMesh->getColorAt(patch, s, t);
	if (recordUndo && _Undo)
	{
		CPaintChange change;
		change.Kind = CPaintChange::ColorChange;
		change.Mesh = mesh;
		// The old colour carries blend 256, which replaces a value entirely. The other side holds
		// the brush colour and its blend, not the mixed result.
		change.VertexBefore = {uint16(patch), uint8(s), uint8(t), 256,
		                       uint32(old.A) << 24 | uint32(old.R) << 16 | uint32(old.G) << 8 | old.B};
		change.VertexAfter = {uint16(patch), uint8(s), uint8(t), uint16(blend),
		                      uint32(colour.A) << 24 | uint32(colour.R) << 16 | uint32(colour.G) << 8 | colour.B};
		_Undo->push(change);
	}
	// Fixed point with 256 as one: at blend 128, 100 and 200 give 150, and at 256 the result is
	// exactly b.
	auto mix = [blend](uint8 a, uint8 b) { return uint8((int(a) * (256 - blend) + int(b) * blend) >> 8); };
	const CRGBA now(mix(old.R, colour.R), mix(old.G, colour.G), mix(old.B, colour.B), mix(old.A, colour.A));
	for (size_t i = 0; i < meshList.size(); ++i)
	{
		if (meshList[i].FMesh != entry.FMesh)
			continue;
		std::vector<CTileColor>* colors = changer.getColorArray(int(i), patch);
		if (!colors)
			continue;
		// Rows hold nU + 1 vertices. With nU = 4, vertex (1, 2) is entry 11, or 13 in a mirrored
		// instance, where s becomes 3.
		const size_t at = size_t(t * (nU + 1) + (meshList[i].Symmetry ? nU - s : s));
		if (at < colors->size())
			(*colors)[at].Color = now.toRGB565();
	}
	entry.FMesh->setColorAt(patch, s, t, now);
}

bool CPaintColor::pickVertexColor(int mesh, int patch, int s, int t, CVector& position, CRGBA& colour,
                                  const EPM_PaintMeshList& meshList)
{
	if (mesh < 0 || mesh >= int(meshList.size()) || !vertexPosition(mesh, patch, s, t, meshList, position))
		return false;
	colour = meshList[size_t(mesh)].FMesh->getColorAt(patch, s, t);
	return true;
}

bool CPaintColor::getVertexInNeighbor(EPM_PaintTile* tile, int s, int t, int neighbor, int& mesh, int& patch, int& sOut,
                                      int& tOut)
{
	const int vertexId = vertexOffset(*tile, s, t);
	vxassertmsg(vertexId >= 0 && vertexId < 4, ("vertexId<4"));
	if (vertexId < 0)
		return false;
	neighbor &= 3;
	const int n = VertexOfOffset[vertexId];
	vxassertmsg((n == neighbor) || (n == ((neighbor + 1) & 3)),
	            ("( vertexId == neighbor ) || ( vertexId == ((neighbor+1)&3) )"));
	EPM_PaintTile* other = tile->voisins[neighbor];
	if (!other)
		return false;
	// On the other side of the edge, the corner at its start meets the neighbour's corner n - 1
	// and the one at its end n + 1, before the neighbour's rotation is added. Across edge 0 with
	// no rotation, corner 0 gives turned = 3, the left tile's (1,0) corner.
	const int c = n == neighbor ? n - 1 : n + 1;
	const int turned = (tile->rotate[neighbor] + c) & 3;
	mesh = other->Mesh;
	patch = other->patch;
	sOut = other->u + (turned == 2 || turned == 3 ? 1 : 0);
	tOut = other->v + (turned == 1 || turned == 2 ? 1 : 0);
	return true;
}

// Runs in two passes whose order matters. The first reads the freshly painted colour to hand it
// on, and the second overwrites that same vertex with the frozen neighbour's colour.
void CPaintColor::forceFrozen(const std::vector<vertexFrozen>& frozenList, CVyxPatchChanger& changer,
                              const EPM_PaintMeshList& meshList)
{
	if (!_MouseProc)
		return;
	// The other instances of a painted object pass its border colour on to their own neighbours.
	for (const vertexFrozen& f : frozenList)
	{
		const EPM_PaintMesh& entry = meshList[size_t(f.Tile->Mesh)];
		for (size_t c = 0; c < meshList.size(); ++c)
		{
			if (int(c) == f.Tile->Mesh || meshList[c].FMesh != entry.FMesh)
				continue;
			EPM_PaintTile* ref = _MouseProc->getTile(int(c), f.Tile->tile);
			vxassertmsg(ref != f.Tile, ("refTile != vertexFrozen.Tile"));
			if (!ref || ref == f.Tile)
				continue;
			bool has[4];
			for (int e = 0; e < 4; ++e)
				has[e] = ref->voisins[e] && !ref->voisins[e]->frozen;
			const int vertexId = vertexOffset(*ref, f.S, f.T);
			vxassertmsg(vertexId >= 0 && vertexId < 4, ("vertexId<4"));
			if (vertexId < 0)
				continue;
			const int n = VertexOfOffset[vertexId];
			// Corner n lies on edges n and n - 1. Either one with an unfrozen neighbour will do,
			// edge n first; with neither there is nobody to pass the colour to.
			const int edge = has[n] ? n : has[(n - 1) & 3] ? (n - 1) & 3 : -1;
			if (edge < 0)
				continue;
			int m, p, s, t;
			const bool found = getVertexInNeighbor(ref, f.S, f.T, edge, m, p, s, t);
			vxassert(found);
			if (found)
				writeVertexColor(m, p, s, t, entry.FMesh->getColorAt(f.Tile->patch, f.S, f.T), 255, meshList, changer,
				                 true);
		}
	}
	// Vertices on a frozen neighbour take its colour back.
	for (const vertexFrozen& f : frozenList)
	{
		bool frozenN[4];
		for (int e = 0; e < 4; ++e)
			frozenN[e] = f.Tile->voisins[e] && f.Tile->voisins[e]->frozen;
		const int vertexId = vertexOffset(*f.Tile, f.S, f.T);
		vxassertmsg(vertexId >= 0 && vertexId < 4, ("vertexId<4"));
		if (vertexId < 0)
			continue;
		int edge = VertexOfOffset[vertexId];
		if (!frozenN[edge])
		{
			// The vertex was listed because one of its two edges has a frozen neighbour, so if it
			// is not this edge it is the one before.
			edge = (edge - 1) & 3;
			vxassertmsg(frozenN[edge], ("neighborFrozen[(vertexId-1)&3]"));
			if (!frozenN[edge])
				continue;
		}
		int m, p, s, t;
		const bool found = getVertexInNeighbor(f.Tile, f.S, f.T, edge, m, p, s, t);
		vxassert(found);
		if (found)
			writeVertexColor(f.Tile->Mesh, f.Tile->patch, f.S, f.T, meshList[size_t(m)].FMesh->getColorAt(p, s, t), 255,
			                 meshList, changer, true);
	}
}

bool CPaintColor::loadBrush(const std::string& path)
{
	try
	{
		CIFile file;
		if (!file.open(path))
		{
			char text[1024];
			formatC(text, sizeof(text), "Can't open the file %s.", path.c_str());
			VXWIN::messageBox(nullptr, text, "Vyx Painter", MB_OK | MB_ICONWARNING);
			return false;
		}
		// Loaded into a local bitmap and moved into _Brush only at the end, so a failed load
		// leaves the brush in use untouched.
		CBitmap image;
		// A picture the engine does not read is told, and the brush kept.
		if (image.load(file) == 0 || image.getWidth() == 0 || image.getHeight() == 0)
		{
			std::string why = unreadPictureFormat(file);
			if (why.empty())
				why = !image.getLoadFailure().empty() ? image.getLoadFailure() : "it holds no picture";
			const std::string text = "Can't read the file " + path + ": " + why + ".";
			VXWIN::messageBox(nullptr, text.c_str(), "Vyx Painter", MB_OK | MB_ICONWARNING);
			return false;
		}
		image.convertToType(CBitmap::RGBA);
		// The texture is created by the first successful load and reused afterwards, so
		// brushTexture() is null until then.
		if (!_BrushTexture)
			_BrushTexture = new CTextureFile;
		_BrushTexture->setFileName(path);
		_BrushTexture->touch();
		_Brush = std::move(image);
		return true;
	}
	catch (const Exception& e)
	{
		VXWIN::messageBox(nullptr, e.what(), "Vyx Painter", MB_OK | MB_ICONWARNING);
	}
	catch (...)
	{
	}
	return false;
}
