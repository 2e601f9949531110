#include "patch_mirror.h"

#include <utility>

namespace
{

// New vector k is old vector Vecs[k]: edge j of the turned patch is old edge n - 2 - j, run the
// other way.
constexpr int QuadVecs[8] = {5, 4, 3, 2, 1, 0, 7, 6}, TriVecs[6] = {3, 2, 1, 0, 5, 4};

// A quad's corner reversal turns its (u, v) into (1 - u, v): tile (u, v) takes the old
// (w - 1 - u, v), colour (u, v) the old (w - u, v), and edges 0 (u = 0) and 2 (u = 1) trade flags.
void flipTiles(UI_PATCH& ui)
{
	const UI_PATCH copy = ui;
	const int w = 1 << copy.Log2TilesU, h = 1 << copy.Log2TilesV;
	for (int v = 0; v < h; ++v)
		for (int u = 0; u < w; ++u)
			ui.getTileDesc(u + v * w) = copy.getTileDesc((w - 1 - u) + v * w);
	for (int v = 0; v <= h; ++v)
		for (int u = 0; u <= w; ++u)
			ui.setColor(u + v * (w + 1), copy.getColor((w - u) + v * (w + 1)));
	std::swap(ui.EdgeFlag[0], ui.EdgeFlag[2]);
}

// Vertices bound onto an edge of a turned patch follow it: the edge takes its new number, and as
// the mesh edge runs the other way once linked again, a quarter vertex its other end.
void turnBindings(const PatchMesh& mesh, FPatchMesh& data)
{
	for (int k = 0; k < data.getUIVertexSize(); ++k)
	{
		UI_VERTEX::CBinding& b = data.getUIVertex(k).Binding;
		if (!b.bBound || b.nPatch >= mesh.numPatches || size_t(b.nPatch) >= mesh.patches.size())
			continue;
		const Patch& p = mesh.patches[b.nPatch];
		const int n = p.NumCorners();
		if ((p.type != PATCH_QUAD && p.type != PATCH_TRI) || b.nEdge >= n)
			continue;
		b.nEdge = VXMISC::uint16((2 * n - 2 - b.nEdge) % n);
		if (b.nType == BIND_25 || b.nType == BIND_75)
			b.nType = b.nType == BIND_25 ? BIND_75 : BIND_25;
	}
	data.ValidBindingInfo = data.ValidBindingPos = BINDING_EMPTY;
}

// Patch i in reverse corner order: its corners, vectors and interiors, the texture corners,
// handles and interiors of each map channel, and a quad's tiles and colours when data is given.
void mirrorPatch(PatchMesh& mesh, FPatchMesh* data, int i)
{
	if (i < 0 || i >= mesh.numPatches || size_t(i) >= mesh.patches.size())
		return;
	Patch& p = mesh.patches[size_t(i)];
	if (p.type != PATCH_QUAD && p.type != PATCH_TRI)
		return;
	const int n = p.NumCorners();
	const int* vecs = p.type == PATCH_QUAD ? QuadVecs : TriVecs;
	if (p.type == PATCH_QUAD && data && i < data->getUIPatchSize())
		flipTiles(data->getUIPatch(i));
	// Corner k of the turned patch is old corner n - 1 - k, and each interior stays by its corner.
	const Patch old = p;
	for (int k = 0; k < n; ++k)
	{
		p.v[k] = old.v[n - 1 - k];
		p.interior[k] = old.interior[n - 1 - k];
	}
	for (int k = 0; k < 2 * n; ++k)
		p.vec[k] = old.vec[vecs[k]];
	for (int ch = PATCH_MAP_FIRST; ch < mesh.getNumMaps(); ++ch)
	{
		if (!mesh.getMapSupport(ch) || i >= mesh.getNumMapPatches(ch) || !mesh.mapPatches(ch))
			continue;
		TVPatch& tp = mesh.mapPatches(ch)[i];
		const TVPatch to = tp;
		for (int k = 0; k < n; ++k)
		{
			tp.tv[k] = to.tv[n - 1 - k];
			tp.interiors[k] = to.interiors[n - 1 - k];
		}
		for (int k = 0; k < 2 * n; ++k)
			tp.handles[k] = to.handles[vecs[k]];
	}
}

} // namespace

void mirrorPatches(PatchMesh& mesh, FPatchMesh* data)
{
	for (int i = 0; i < mesh.numPatches; ++i)
		mirrorPatch(mesh, data, i);
	mesh.computeAux();
	if (data)
		turnBindings(mesh, *data);
}
