// Deleting vertices, edges and patches, welding and resetting vertices, and the frame that every
// editing operation runs in.
#include <algorithm>
#include <vector>

#include "np.h"

// Runs editing operations over the patch meshes the modifier edits, and does the deleting, welding
// and handle resetting. forEachPatchData fetches mesh and user data context by context and passes
// them to a visitor. RunOperation builds on it and adds the hold, the undo records, the commit,
// the prompt and the redraw, so that the Do methods supply little more than a test, the work and
// the texts. Patch, vertex and edge deletion all end in DeleteMeshParts, which compacts the arrays
// and renumbers what refers to them; detaching relies on it too.
float EditPatchMod::weldThreshold = 0.1f;

// Returns true if at least one visit reported a change. With a label it opens a hold itself and
// accepts it only in that case; with nullptr the hold is the caller's business. walk.At replaces
// the current time.
bool EditPatchMod::forEachPatchData(const char* undo, const std::function<bool(CPatchVisit&)>& visit,
                                    const CPatchWalk& walk)
{
	if (!ip)
		return false;
	const TimeValue t = walk.At ? *walk.At : ip->GetTime();
	CModContexts c;
	if (undo)
		theHold.Begin();
	// Kept here, not in the data's flags: a visit may walk the contexts again.
	std::vector<EditPatchData*> visited;
	bool changed = false;
	for (int i = 0; i < c.List.Count(); ++i)
	{
		EditPatchData* d = c.data(i);
		// Contexts may lead to the same data; a second visit would apply the operation to its mesh
		// twice.
		if (!d || std::find(visited.begin(), visited.end(), d) != visited.end())
			continue;
		FPatchMesh* fpatch = nullptr;
		PatchMesh* patch = d->TempData(this)->GetPatch(t, fpatch);
		if (!patch || (walk.UserData && !fpatch))
			continue;
		visited.push_back(d);
		if (walk.Prepare)
			d->PrepareChange(patch);
		if (walk.BeginEdit)
			d->BeginEdit(t);
		CPatchVisit v{*d, *patch, fpatch, c.Nodes[i], i};
		if (visit(v))
			changed = true;
		// Tested after the result is counted, so a visit can report a change and still end the
		// walk.
		if (v.Stop)
			break;
	}
	if (undo)
	{
		if (changed)
			theHold.Accept(undo);
		else
			theHold.End();
	}
	return changed;
}

// Takes each qualifying mesh through record, work, commit and invalidate, in that order. Accept or
// End closes the hold whether or not it was opened here, so a caller that clears OwnHold must have
// one open already.
void EditPatchMod::RunOperation(const CPatchOperation& op)
{
	if (!ip)
		return;
	if (op.OwnHold)
		theHold.Begin();
	if (op.Topology)
		RecordTopologyTags();
	bool qualified = false;
	const bool changed = forEachPatchData(
	    nullptr,
	    [&](CPatchVisit& v)
	    {
		    if (!op.Qualifies(v.Patch))
			    return false;
		    qualified = true;
		    // The record has to be made while the mesh is still in its old state, hence before
		    // Work.
		    if (theHold.Holding())
			    theHold.Put(op.SelectionRecord ? static_cast<RestoreObj*>(new PatchSelRestore(&v.Data, this, &v.Patch))
			                                   : new PatchRestore(&v.Data, this, &v.Patch, v.UserData, op.Label));
		    // Work can find nothing to do, as with a weld whose vertices are too far apart. The
		    // mesh is then neither committed nor counted as changed.
		    if (!op.Work(v.Patch, v.UserData))
			    return false;
		    v.Data.CommitChange(&v.Patch, v.UserData, op.Topology);
		    v.Data.tempData->Invalidate(op.Parts, TRUE);
		    return true;
	    },
	    {.Prepare = op.Topology});
	if (changed || op.AlwaysAccept)
	{
		if (op.Topology)
			ResolveTopologyChanges();
		theHold.Accept(op.Accepted);
	}
	else
	{
		// Two reasons for doing nothing get two texts. Welding with one vertex selected never
		// qualifies and shows NoneQualified; two selected vertices beyond the threshold qualify,
		// and NothingChanged is shown.
		const TSTR& prompt = qualified && !op.NothingChanged.empty() ? op.NothingChanged : op.NoneQualified;
		ip->DisplayTempPrompt(prompt.c_str(), 2000);
		theHold.End();
	}
	NotifyDependents(FOREVER, op.Parts, REFMSG_CHANGE);
	ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
}

void EditPatchMod::DeleteSelection()
{
	switch (selLevel)
	{
		case EP_VERTEX:
			DoVertDelete();
			break;
		case EP_EDGE:
			DoEdgeDelete();
			break;
		case EP_PATCH:
			DoPatchDelete();
			break;
		default:
			break;
	}
}

void EditPatchMod::DoPatchDelete()
{
	RunOperation(CPatchOperation([](PatchMesh& m) { return m.patchSel.NumberSet() > 0; }, "DoPatchDelete",
	                             [](PatchMesh& m, FPatchMesh* f)
	                             {
		                             DeleteSelectedPatches(&m, f);
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_PATCHDELETE, "Delete Patch"),
	                             text(IDS_TH_NOPATCHESSEL, "No patches selected")));
}

void EditPatchMod::DoVertDelete()
{
	RunOperation(CPatchOperation([](PatchMesh& m) { return m.vertSel.NumberSet() > 0; }, "DoVertDelete",
	                             [](PatchMesh& m, FPatchMesh* f)
	                             {
		                             DeleteSelectedVertices(&m, f);
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_VERTEXDELETE, "Delete Vertex"),
	                             text(IDS_TH_NOVERTSSEL, "No vertices selected")));
}

void EditPatchMod::DoEdgeDelete()
{
	RunOperation(CPatchOperation([](PatchMesh& m) { return m.edgeSel.NumberSet() > 0; }, "DoEdgeDelete",
	                             [](PatchMesh& m, FPatchMesh* f)
	                             {
		                             // An edge is deleted by deleting every patch on it, so an
		                             // edge shared by two patches takes both. verts stays empty
		                             // here, as DeleteMeshParts finds the orphaned vertices
		                             // itself.
		                             BitArray patches(m.numPatches), verts(m.numVerts);
		                             for (int e = 0; e < m.numEdges && size_t(e) < m.edges.size(); ++e)
			                             if (m.edgeSel[e])
				                             for (int k = 0; k < m.edges[size_t(e)].patches.Count(); ++k)
					                             patches.Set(m.edges[size_t(e)].patches[k]);
		                             DeleteMeshParts(&m, f, verts, patches);
		                             // DeleteMeshParts does not recompute interiors; the patch and
		                             // vertex versions do this in their helper functions.
		                             m.computeInteriors();
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_EDGEDELETE, "Delete Edge"),
	                             text(IDS_TH_NOEDGESSEL, "No edges selected")));
}

void EditPatchMod::DoVertWeld()
{
	// A weld needs a pair, so a single selected vertex does not qualify.
	CPatchOperation op([](PatchMesh& m) { return m.vertSel.NumberSet() >= 2; }, "DoVertWeld",
	                   [](PatchMesh& m, FPatchMesh* f)
	                   {
		                   if (!m.Weld(weldThreshold, FALSE, 0))
			                   return false;
		                   // The tags the frame recorded survive the weld: the user data follows them.
		                   if (f)
			                   f->RemapFromTopologyTags(m);
		                   return true;
	                   },
	                   PART_TOPO, text(IDS_TH_WELDVERTS, "Weld Vertex"),
	                   text(IDS_TH_NOVERTSSEL, "No vertices selected"));
	op.NothingChanged = text(IDS_TH_NOWELDPERFORMED, "No vertices within weld threshold.");
	RunOperation(op);
}

void EditPatchMod::DoVertReset()
{
	CPatchOperation op([](PatchMesh& m) { return m.vertSel.NumberSet() > 0; }, "DoVertReset",
	                   [](PatchMesh& m, FPatchMesh*)
	                   {
		                   ResetVertexHandles(&m);
		                   return true;
	                   },
	                   PART_GEOM, "Reset Vertex", "");
	// Takes the accepting branch even with no vertex selected, so the prompt is not reached.
	op.AlwaysAccept = true;
	RunOperation(op);
}

void DeleteSelectedPatches(PatchMesh* patch, FPatchMesh* userData)
{
	if (patch->patchSel.NumberSet() == 0)
		return;
	// verts starts empty and is filled with the vertices that only the deleted patches used.
	BitArray verts(patch->numVerts), patches = patch->patchSel;
	DeleteMeshParts(patch, userData, verts, patches);
	patch->computeInteriors();
}

void DeleteSelectedVertices(PatchMesh* patch, FPatchMesh* userData)
{
	if (patch->vertSel.NumberSet() == 0)
		return;
	// A copy is needed: DeleteMeshParts replaces patch->vertSel before it passes the vertex set,
	// still in old numbering, to the user data.
	BitArray verts = patch->vertSel, patches(patch->numPatches);
	for (int p = 0; p < patch->numPatches; ++p)
	{
		// One selected corner is enough to remove a patch. On a lone quad this takes the patch,
		// and the other three vertices then go as orphans.
		const Patch& pa = patch->patches[size_t(p)];
		for (int k = 0; k < pa.NumCorners(); ++k)
			if (patch->vertSel[pa.v[k]])
				patches.Set(p);
	}
	DeleteMeshParts(patch, userData, verts, patches);
	patch->computeInteriors();
}

namespace
{

// Old to new indices of what stays (-1: gone), in order.
std::vector<int> renumbering(const std::vector<bool>& gone)
{
	// With element 1 of four gone, the result is 0, -1, 1, 2.
	std::vector<int> to(gone.size(), -1);
	int next = 0;
	for (size_t i = 0; i < gone.size(); ++i)
		if (!gone[i])
			to[i] = next++;
	return to;
}

int renumbered(const std::vector<int>& to, int i)
{
	// Negative and out-of-range indices give -1, so a reference that was empty stays empty.
	return i >= 0 && size_t(i) < to.size() ? to[size_t(i)] : -1;
}

} // namespace

// Removes the marked patches and vertices, plus vectors, vertices and map vertices that no
// remaining patch uses. The caller must also mark every patch that touches a marked vertex, since
// a kept patch would otherwise get -1 as a corner. Both sets are resized to the mesh, and
// vertexSet comes back with the orphans added. Vertex and patch selection follow the surviving
// elements. userData may be null.
void DeleteMeshParts(PatchMesh* patch, FPatchMesh* userData, BitArray& vertexSet, BitArray& patchSet)
{
	const int np = patch->numPatches, nv = patch->numVerts, nc = patch->numVecs;
	// Copied because buildLinkages rebuilds the edges before RenumberHooks reads the old ones.
	const std::vector<PatchEdge> oldEdges = patch->edges; // what the hooks name
	vertexSet.SetSize(nv, TRUE);
	patchSet.SetSize(np, TRUE);
	auto kept = [&](int p) { return !patchSet[p]; };
	// Spare vectors and vertices: what no kept patch uses.
	std::vector<bool> spareVec(size_t(nc), true);
	std::vector<bool> corner(size_t(nv), false);
	for (int p = 0; p < np; ++p)
	{
		if (!kept(p))
			continue;
		const Patch& pa = patch->patches[size_t(p)];
		const int n = pa.NumCorners();
		// A patch has two handle vectors per edge, hence twice as many as corners, and one
		// interior per corner.
		for (int k = 0; k < 2 * n; ++k)
			if (pa.vec[k] >= 0 && pa.vec[k] < nc)
				spareVec[size_t(pa.vec[k])] = false;
		for (int k = 0; k < n; ++k)
		{
			if (pa.interior[k] >= 0 && pa.interior[k] < nc)
				spareVec[size_t(pa.interior[k])] = false;
			if (pa.v[k] >= 0 && pa.v[k] < nv)
				corner[size_t(pa.v[k])] = true;
		}
	}
	// From here on the set covers the orphans too, and the user data later drops the same vertices
	// as the mesh.
	for (int v = 0; v < nv; ++v)
		if (!corner[size_t(v)])
			vertexSet.Set(v);

	// Map channels: the map vertices and texture patches of the kept patches.
	for (int c = PATCH_MAP_FIRST; c < patch->getNumMaps(); ++c)
	{
		const int nmv = patch->getNumMapVerts(c);
		// A channel without map vertices or texture patches has nothing to renumber.
		if (nmv == 0 || patch->getNumMapPatches(c) == 0 || !patch->mapPatches(c))
			continue;
		const int nmp = patch->getNumMapPatches(c);
		std::vector<bool> spare(size_t(nmv), true);
		auto use = [&](int i)
		{
			if (i >= 0 && i < nmv)
				spare[size_t(i)] = false;
		};
		// Remembered for the second pass, which must renumber under the same conditions as this
		// one counts. A handle renumbered without having been counted could lose its map vertex
		// and become -1.
		std::vector<bool> curved(size_t(np), false);
		for (int p = 0; p < np && p < nmp; ++p)
		{
			if (!kept(p))
				continue;
			const Patch& pa = patch->patches[size_t(p)];
			const TVPatch& tp = patch->mapPatches(c)[p];
			curved[size_t(p)] = patch->ArePatchesCurvedMapped(p, c) != 0;
			for (int j = 0; j < pa.NumCorners(); ++j)
			{
				use(tp.tv[j]);
				if (curved[size_t(p)])
				{
					use(tp.handles[2 * j]);
					use(tp.handles[2 * j + 1]);
					// The interiors of an automatic patch are not counted as uses, so they keep no
					// map vertex alive.
					if (!pa.IsAuto())
						use(tp.interiors[j]);
				}
			}
		}
		const std::vector<int> to = renumbering(spare);
		std::vector<PatchTVert> verts;
		for (int i = 0; i < nmv; ++i)
			if (!spare[size_t(i)])
				verts.push_back(patch->mapVerts(c)[i]);
		std::vector<TVPatch> tpatches;
		for (int p = 0; p < np; ++p)
		{
			if (!kept(p))
				continue;
			// A patch beyond the channel's texture patches gets a default one, so the channel ends
			// up with one entry per kept patch.
			TVPatch tp = p < nmp ? patch->mapPatches(c)[p] : TVPatch();
			const Patch& pa = patch->patches[size_t(p)];
			for (int j = 0; j < pa.NumCorners(); ++j)
			{
				tp.tv[j] = renumbered(to, tp.tv[j]);
				if (curved[size_t(p)])
				{
					for (int h : {2 * j, 2 * j + 1})
						if (tp.handles[h] != -1)
							tp.handles[h] = renumbered(to, tp.handles[h]);
					if (!pa.IsAuto() && tp.interiors[j] != -1)
						tp.interiors[j] = renumbered(to, tp.interiors[j]);
				}
			}
			tpatches.push_back(tp);
		}
		// Resizing with FALSE does not keep the contents, which is why both arrays were collected
		// in local vectors first.
		patch->setNumMapVerts(c, int(verts.size()), FALSE);
		std::copy(verts.begin(), verts.end(), patch->mapVerts(c));
		patch->setNumMapPatches(c, int(tpatches.size()), FALSE);
		std::copy(tpatches.begin(), tpatches.end(), patch->mapPatches(c));
	}

	// Vectors.
	const std::vector<int> vecTo = renumbering(spareVec);
	std::vector<PatchVec> vecs;
	for (int i = 0; i < nc; ++i)
		if (!spareVec[size_t(i)])
			vecs.push_back(patch->vecs[size_t(i)]);
	// Vertices, with their selection bits and their vectors renumbered.
	std::vector<bool> goneVert(static_cast<size_t>(nv), false);
	for (int v = 0; v < nv; ++v)
		goneVert[size_t(v)] = vertexSet[v] != 0;
	const std::vector<int> vertTo = renumbering(goneVert);
	std::vector<PatchVert> verts;
	BitArray vertSel;
	std::vector<int> keptSel;
	for (int v = 0; v < nv; ++v)
	{
		if (goneVert[size_t(v)])
			continue;
		// The vertex's own list of vectors is rebuilt without those that were dropped, and the
		// others get their new indices.
		PatchVert pv = patch->verts[size_t(v)];
		Tab<int> vectors;
		for (int k = 0; k < pv.vectors.Count(); ++k)
		{
			const int to = renumbered(vecTo, pv.vectors[k]);
			if (to >= 0)
				vectors.Append(1, &to);
		}
		pv.vectors = vectors;
		// The size before push_back is the index this vertex is about to get.
		if (patch->vertSel[v])
			keptSel.push_back(int(verts.size()));
		verts.push_back(pv);
	}
	// Vectors point back at their vertex, so they need the vertex numbering, which is only known
	// now.
	for (PatchVec& vec : vecs)
		vec.vert = renumbered(vertTo, vec.vert);
	vertSel.SetSize(int(verts.size()));
	for (int i : keptSel)
		vertSel.Set(i);
	patch->vecs = vecs;
	patch->numVecs = int(vecs.size());
	patch->verts = verts;
	patch->numVerts = int(verts.size());
	patch->vertSel = vertSel;

	// Patches, renumbered, with their selection bits.
	std::vector<Patch> patches;
	std::vector<int> keptPatchSel;
	for (int p = 0; p < np; ++p)
	{
		if (!kept(p))
			continue;
		Patch pa = patch->patches[size_t(p)];
		const int n = pa.NumCorners();
		for (int k = 0; k < n; ++k)
		{
			pa.v[k] = renumbered(vertTo, pa.v[k]);
			pa.interior[k] = renumbered(vecTo, pa.interior[k]);
		}
		for (int k = 0; k < 2 * n; ++k)
			pa.vec[k] = renumbered(vecTo, pa.vec[k]);
		if (patch->patchSel[p])
			keptPatchSel.push_back(int(patches.size()));
		patches.push_back(pa);
	}
	// The user data drops its records while the mesh still holds the old patches.
	if (userData)
		userData->DeleteAndSweep(vertexSet, patchSet, *patch);
	patch->patches = patches;
	patch->numPatches = int(patches.size());
	// The old bits follow the old numbering, so they are cleared before the kept selection is set
	// at its new indices.
	patch->patchSel.SetSize(patch->numPatches, TRUE);
	patch->patchSel.ClearAll();
	for (int i : keptPatchSel)
		patch->patchSel.Set(i);
	// Needs vertices, vectors and patches in their final numbering. The hooks follow because they
	// are carried over from the old edges to the new ones.
	patch->buildLinkages();
	patch->RenumberHooks(vertTo, oldEdges);
	patch->edgeSel.SetSize(patch->numEdges, TRUE);
}

// Lays the handles of each selected vertex into one tangent plane, a third of the way towards the
// neighbouring vertices, which smooths the surface there. Handles at the far ends of the edges
// stay put unless their vertex is selected too.
void ResetVertexHandles(PatchMesh* patch)
{
	CVertexEdgeTable& table = vertexEdgeTable();
	// The table is obtained by reference and must be built for this mesh before it is queried.
	table.build(*patch);
	for (int v = 0; v < patch->numVerts; ++v)
	{
		if (!patch->vertSel[v])
			continue;
		const Point3 p = patch->verts[size_t(v)].p;
		const VXMISC::uint32 count = table.getEdgeCount(v);
		const VXMISC::uint32* edges = table.getEdges(v);
		if (!edges)
			continue;
		Point3 normal(0, 0, 0);
		for (VXMISC::uint32 k = 0; k < count; ++k)
		{
			const PatchEdge& e = patch->edges[edges[k]];
			// A patch normally meets the vertex with two of its edges and is added twice; as this
			// holds for all of them, the normalised sum is not skewed.
			for (int j = 0; j < e.patches.Count(); ++j)
				normal = normal + patch->PatchNormal(e.patches[j]);
		}
		normal = Normalize(normal);
		for (VXMISC::uint32 k = 0; k < count; ++k)
		{
			const PatchEdge& e = patch->edges[edges[k]];
			const bool first = e.v1 == v;
			// vec12 is the handle at v1 and vec21 the one at v2, so this picks the handle at the
			// end being reset.
			const int other = first ? e.v2 : e.v1, vec = first ? e.vec12 : e.vec21;
			if (other < 0 || other >= patch->numVerts || vec < 0 || vec >= patch->numVecs)
				continue;
			const Point3 d = (patch->verts[size_t(other)].p - p) / 3.f;
			// The double cross product gives the direction of d within the tangent plane, and the
			// dot product its length there. With p at the origin, a neighbour at (3, 0, 3) and
			// normal (0, 0, 1), d is (1, 0, 1), the tangent (1, 0, 0), and the handle lands at (1,
			// 0, 0).
			const Point3 tangent = Normalize(CrossProd(normal, CrossProd(d, normal)));
			patch->vecs[size_t(vec)].p = p + tangent * DotProd(tangent, d);
		}
	}
	// Interiors depend on the handles just moved, so they are recomputed before the cached
	// geometry is dropped.
	patch->computeInteriors();
	patch->InvalidateGeomCache();
}
