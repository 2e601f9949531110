// Adding patches on open edges, subdividing, turning, hiding and showing patches.
#include <cmath>

#include "np.h"
#include "vyx/misc/debug.h"

namespace
{

// Returns a copy, so positions read before a change keep their values while addPatchOnEdge writes
// new vertices.
Point3 pos(const PatchMesh& m, int v)
{
	return m.verts[size_t(v)].p;
}

Point3 vecPos(const PatchMesh& m, int v)
{
	return m.vecs[size_t(v)].p;
}

// The unit direction of v, or of the fallback when v has no length.
Point3 directionOr(const Point3& v, const Point3& fallback)
{
	// A zero-length vector would divide by zero, so the fallback steps in; it must itself have a
	// length.
	const float l = Length(v);
	if (l > 0)
		return v / l;
	return fallback / Length(fallback);
}

// One patch of the type on open edge e of patch a.
void addPatchOnEdge(int type, PatchMesh* patch, FPatchMesh* userData, int e, int a)
{
	// The old counts are the indices of the first new elements. All arrays grow before any
	// reference into them is taken below, as growing may move their storage.
	const int p = patch->numPatches, v = patch->numVerts, c = patch->numVecs;
	patch->setNumPatches(p + 1, TRUE);
	patch->patches[size_t(p)].SetType(type, FALSE);
	// A triangle adds one vertex and a quad two, the other two corners being those of the edge.
	patch->setNumVerts(v + type - 2, TRUE);
	if (userData)
		userData->SetUIVertexSize(v + type - 2);
	// A triangle needs 7 new vectors, 4 on its two free edges and 3 interior; a quad needs 10, 6
	// on its three free edges and 4 interior.
	patch->setNumVecs(c + 3 * type - 2, TRUE);

	const PatchEdge edge = patch->edges[size_t(e)];
	const Patch& pa = patch->patches[size_t(a)];
	const Point3 p1 = pos(*patch, edge.v1), p2 = pos(*patch, edge.v2);
	const Point3 v12 = vecPos(*patch, edge.vec12), v21 = vecPos(*patch, edge.vec21);
	const Point3 mid = (p1 + p2) / 2.0f;
	const int n = pa.NumCorners();
	// Position of the edge within patch a; the last one stands in when the edge is not listed
	// there.
	int k = n - 1;
	for (int i = 0; i < n; ++i)
		if (pa.edge[i] == e)
		{
			k = i;
			break;
		}
	Point3 o, s1, s2;
	if (pa.type == PATCH_TRI)
	{
		// Vectors 2k and 2k+1 belong to edge k, at its first and second corner. The tables pick
		// the far corner, the previous edge's handle at corner k and the next edge's handle at
		// corner k+1. For k = 1 these are corner 0 and vectors 1 and 4.
		static const int corner[3] = {2, 0, 1}, side1[3] = {5, 1, 3}, side2[3] = {2, 4, 0};
		o = pos(*patch, pa.v[corner[k]]);
		s1 = vecPos(*patch, pa.vec[side1[k]]);
		s2 = vecPos(*patch, pa.vec[side2[k]]);
	}
	else
	{
		static const int side1[4] = {7, 1, 3, 5}, side2[4] = {2, 4, 6, 0};
		// A quad has no single opposite corner, so the middle of the far side takes its place.
		o = (pos(*patch, pa.v[(k + 2) % 4]) + pos(*patch, pa.v[(k + 3) % 4])) / 2.0f;
		s1 = vecPos(*patch, pa.vec[side1[k]]);
		s2 = vecPos(*patch, pa.vec[side2[k]]);
	}
	// The distance from the far point to the middle of the edge sets how far the new patch
	// reaches.
	Point3 h = mid - o;
	float d = Length(h);
	// A collapsed patch gives no direction, so an arbitrary unit vector is used; directionOr then
	// never divides by a zero-length fallback.
	if (d == 0)
	{
		h = Point3(0, 0, 1);
		d = 1;
	}
	const Point3 ta = s1 - p1, tb = s2 - p2;
	const Point3 ua = directionOr(ta, h), ub = directionOr(tb, h);
	Patch& np = patch->patches[size_t(p)];
	if (type == PATCH_TRI)
	{
		const Point3 dir = Normalize((ua + ub) / 2.0f);
		// The handles point back into the old patch, so subtracting goes outwards. With the middle
		// at the origin, d = 6 and both handles along -y, the new vertex lands at (0,6,0).
		const Point3 nv = mid - d * dir;
		patch->setVert(v, nv);
		// The handles at the shared corners are mirrored through them, which continues the old
		// patch without a crease. Those at the new vertex lie a third of the way along the
		// straight line to each corner.
		const Point3 vecs[4] = {p1 - ta, nv - (nv - p1) / 3.0f, nv - (nv - p2) / 3.0f, p2 - tb};
		for (int i = 0; i < 4; ++i)
			patch->setVec(c + i, vecs[i]);
		// The corners are listed from v2 to v1, so the new patch runs along the shared edge in
		// that direction and reuses its two vectors in the same order.
		np.setVerts(edge.v2, edge.v1, v);
		const int ev[6] = {edge.vec21, edge.vec12, c, c + 1, c + 2, c + 3};
		// Only the indices are set here; the positions come from the caller's computeInteriors.
		const int in[3] = {c + 4, c + 5, c + 6};
		np.setVecs(ev);
		np.setInteriors(in);
	}
	else
	{
		const Point3 n1 = p1 - d * ua, n2 = p2 - d * ub;
		patch->setVert(v, n1);
		patch->setVert(v + 1, n2);
		// The side opposite the shared edge copies that edge's handle offsets, so a curved edge
		// yields an equally curved far side.
		const Point3 vecs[6] = {p1 - ta,         n1 - (n1 - p1) / 3.0f, n1 + (v12 - p1),
		                        n2 + (v21 - p2), n2 + (p2 - n2) / 3.0f, p2 - tb};
		for (int i = 0; i < 6; ++i)
			patch->setVec(c + i, vecs[i]);
		np.setVerts(edge.v2, edge.v1, v, v + 1);
		const int ev[8] = {edge.vec21, edge.vec12, c, c + 1, c + 2, c + 3, c + 4, c + 5};
		const int in[4] = {c + 6, c + 7, c + 8, c + 9};
		np.setVecs(ev);
		np.setInteriors(in);
	}
	// Called last, when the patch already has its corners and vectors.
	if (userData)
		userData->AddPatch(e, a, patch);
}

// Selected patches' corners, by visibility of their patch.
void setCornersHidden(PatchMesh& m, bool ofHidden)
{
	for (int p = 0; p < m.numPatches; ++p)
	{
		const Patch& pa = m.patches[size_t(p)];
		if ((pa.IsHidden() != 0) != ofHidden)
			continue;
		for (int i = 0; i < pa.NumCorners(); ++i)
			m.verts[size_t(pa.v[i])].SetHidden(ofHidden);
	}
}

} // namespace

void AddPatchesOnOpenEdges(int type, PatchMesh* patch, FPatchMesh* userData, bool postWeld)
{
	if (patch->edgeSel.NumberSet() == 0)
		return;
	// Taken before anything is added: v0 marks where the new vertices begin, and the loop visits
	// just the edges that existed at the start.
	const int v0 = patch->numVerts, edgeCount = patch->numEdges;
	if (type == PATCH_TRI)
		MessageBoxA(nullptr, "Fenwa tools", "C'est pas cool les tripatches...", MB_ICONWARNING | MB_OK);
	for (int e = 0; e < edgeCount && size_t(e) < patch->edges.size(); ++e)
	{
		if (!patch->edgeSel[e])
			continue;
		const Tab<int>& users = patch->edges[size_t(e)].patches;
		// Open means exactly one user, or a second slot holding a negative number: {4, -1}
		// qualifies, {4, 7} does not.
		if (users.Count() == 0 || (users.Count() >= 2 && users[1] >= 0))
			continue;
		const int a = users[0];
		// An edge of no patch, or of a patch without a type, has nothing to extend.
		if (a < 0 || a >= patch->numPatches || patch->patches[size_t(a)].NumCorners() == 0)
			continue;
		addPatchOnEdge(type, patch, userData, e, a);
	}
	// Runs once after the loop. Until then the edge list is the old one, which keeps e and the
	// selection bits in step.
	patch->computeInteriors();
	patch->buildLinkages();
	// The weld renumbers vertices: the user data follows the tags it takes.
	if (postWeld && patch->numVerts != v0 && patch->Weld(0.0f, TRUE, v0) && userData)
		userData->RemapFromTopologyTags(*patch);
}

// Repeats the add on the current selection. The state is kept first, because afterwards the mesh
// already has the new patches. Any type other than triangle or quad is refused without a change.
BOOL PatchAddRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	if (reRecord)
		keep(patch, fpatch);
	if (type != PATCH_TRI && type != PATCH_QUAD)
		return FALSE;
	AddPatchesOnOpenEdges(type, patch, fpatch, postWeld != 0);
	return TRUE;
}

void EditPatchMod::DoPatchAdd(int type)
{
	CPatchOperation op([](PatchMesh& m) { return m.edgeSel.NumberSet() > 0; }, "DoPatchAdd",
	                   [type](PatchMesh& m, FPatchMesh* f)
	                   {
		                   AddPatchesOnOpenEdges(type, &m, f, true);
		                   return true;
	                   },
	                   PART_TOPO, text(IDS_TH_PATCHADD, "Patch Add"),
	                   text(IDS_TH_NOVALIDEDGESSEL, "No valid edges selected"));
	RunOperation(op);
}

// Subdivides by the current level; at vertex, tile or object level it does nothing.
void EditPatchMod::DoSubdivide()
{
	if (selLevel == EP_EDGE)
		DoEdgeSubdivide();
	else if (selLevel == EP_PATCH)
		DoPatchSubdivide();
}

void EditPatchMod::DoEdgeSubdivide()
{
	// Copied into a local so that the operation holds the value itself and does not depend on the
	// modifier.
	const BOOL prop = propagate;
	RunOperation(CPatchOperation([](PatchMesh& m) { return m.edgeSel.NumberSet() > 0; }, "DoEdgeSubdivide",
	                             [prop](PatchMesh& m, FPatchMesh* f)
	                             {
		                             // The first argument picks the elements to split: 0 for the
		                             // selected edges, 1 for the selected patches.
		                             SubdivideSelected(0, prop, &m, f);
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_EDGESUBDIVIDE, "Edge Subdivide"),
	                             text(IDS_TH_NOVALIDEDGESSEL, "No valid edges selected")));
}

void EditPatchMod::DoPatchSubdivide()
{
	const BOOL prop = propagate;
	RunOperation(CPatchOperation([](PatchMesh& m) { return m.patchSel.NumberSet() > 0; }, "DoPatchSubdivide",
	                             [prop](PatchMesh& m, FPatchMesh* f)
	                             {
		                             SubdivideSelected(1, prop, &m, f);
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_PATCHSUBDIVIDE, "Patch Subdivide"),
	                             text(IDS_TH_NOPATCHESSEL, "No patches selected")));
}

// Shifts the order of corners, edges, interiors and vectors in each selected quad; no point moves.
// Triangles are skipped.
void TurnPatch(PatchMesh* patch, FPatchMesh* userData, BOOL ccw)
{
	// Four steps make a full round, so three steps one way equal one step the other way. Corners
	// 10, 11, 12, 13 become 11, 12, 13, 10 after one step and 13, 10, 11, 12 after three.
	for (int step = 0; step < (ccw ? 1 : 3); ++step)
	{
		for (int p = 0; p < patch->numPatches; ++p)
		{
			if (!patch->patchSel[p])
				continue;
			Patch& pa = patch->patches[size_t(p)];
			if (pa.type != PATCH_QUAD)
				continue;
			// A full copy is needed, as the loops overwrite entries that are read again later.
			const Patch old = pa;
			for (int k = 0; k < 4; ++k)
			{
				pa.v[k] = old.v[(k + 1) % 4];
				pa.interior[k] = old.interior[(k + 1) % 4];
				pa.edge[k] = old.edge[(k + 1) % 4];
			}
			// Two vectors belong to each edge, so they shift by two where corners shift by one.
			for (int k = 0; k < 8; ++k)
				pa.vec[k] = old.vec[(k + 2) % 8];
		}
		// Called within each step, so the user data turns as often as the patches do.
		if (userData)
			userData->TurnSelected(*patch);
	}
}

void EditPatchMod::DoTurnPatch(BOOL ccw)
{
	RunOperation(CPatchOperation([](PatchMesh& m) { return m.patchSel.NumberSet() > 0; }, "DoTurnPatch",
	                             [ccw](PatchMesh& m, FPatchMesh* f)
	                             {
		                             TurnPatch(&m, f, ccw);
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_PATCHCHANGE, "Patch Change"),
	                             text(IDS_TH_NOPATCHESSEL, "No patches selected")));
}

// Hides the patches that the selection touches at this level, then clears that selection so that
// hidden elements do not stay selected. Returns false at a level it does not handle, leaving the
// mesh alone.
bool HidePatches(PatchMesh& m, int level)
{
	switch (level)
	{
		case EP_PATCH:
			for (int p = 0; p < m.numPatches; ++p)
				if (m.patchSel[p])
				{
					Patch& pa = m.patches[size_t(p)];
					pa.SetHidden(TRUE);
					for (int i = 0; i < pa.NumCorners(); ++i)
						m.verts[size_t(pa.v[i])].SetHidden(TRUE);
				}
			// Corners shared with a patch that is still visible are shown again; otherwise the
			// visible neighbour would lose its border vertices.
			setCornersHidden(m, false);
			m.patchSel.ClearAll();
			return true;
		case EP_VERTEX:
			for (int p = 0; p < m.numPatches; ++p)
			{
				Patch& pa = m.patches[size_t(p)];
				// One selected corner is enough to hide the whole patch.
				for (int i = 0; i < pa.NumCorners(); ++i)
					if (m.vertSel[pa.v[i]])
						pa.SetHidden(TRUE);
			}
			// The order counts: hidden patches hide their corners first, then visible ones show
			// theirs, so a shared corner ends up visible.
			setCornersHidden(m, true);
			setCornersHidden(m, false);
			m.vertSel.ClearAll();
			return true;
		case EP_EDGE:
			for (int e = 0; e < m.numEdges && size_t(e) < m.edges.size(); ++e)
				if (m.edgeSel[e])
				{
					// Every patch using the edge is hidden, on both sides of it. Negative slots
					// mean no patch.
					const Tab<int>& users = m.edges[size_t(e)].patches;
					for (int k = 0; k < users.Count(); ++k)
						if (users[k] >= 0 && users[k] < m.numPatches)
							m.patches[size_t(users[k])].SetHidden(TRUE);
				}
			setCornersHidden(m, true);
			setCornersHidden(m, false);
			m.edgeSel.ClearAll();
			return true;
		default:
			return false;
	}
}

void UnhideAllPatches(PatchMesh& m)
{
	for (int p = 0; p < m.numPatches; ++p)
		m.patches[size_t(p)].SetHidden(FALSE);
	// Walks all vertices and not just patch corners, so vertices that no patch uses reappear too.
	for (int v = 0; v < m.numVerts; ++v)
		m.verts[size_t(v)].SetHidden(FALSE);
}

void EditPatchMod::DoHide()
{
	// Read once and captured by value, so the test, the prompt and the operation all work on the
	// same level.
	const int level = GetSubObjectLevel();
	std::function<bool(PatchMesh&)> qualifies;
	TSTR prompt;
	switch (level)
	{
		case EP_VERTEX:
			qualifies = [](PatchMesh& m) { return m.vertSel.NumberSet() > 0; };
			prompt = text(IDS_TH_NOVERTSSEL, "No vertices selected");
			break;
		case EP_EDGE:
			qualifies = [](PatchMesh& m) { return m.edgeSel.NumberSet() > 0; };
			prompt = text(IDS_TH_NOEDGESSEL, "No edges selected");
			break;
		case EP_PATCH:
			qualifies = [](PatchMesh& m) { return m.patchSel.NumberSet() > 0; };
			prompt = text(IDS_TH_NOPATCHESSEL, "No patches selected");
			break;
		default:
			return;
	}
	RunOperation(CPatchOperation(
	    qualifies, "", [level](PatchMesh& m, FPatchMesh*) { return HidePatches(m, level); }, PART_TOPO,
	    text(IDS_TH_PATCHCHANGE, "Patch Change"), prompt));
}

void EditPatchMod::DoUnhideAll()
{
	// There is no selection to require, so the test accepts every mesh.
	RunOperation(CPatchOperation([](PatchMesh&) { return true; }, "",
	                             [](PatchMesh& m, FPatchMesh*)
	                             {
		                             UnhideAllPatches(m);
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_PATCHCHANGE, "Patch Change"),
	                             text(IDS_TH_NOPATCHESSEL, "No patches selected")));
}
