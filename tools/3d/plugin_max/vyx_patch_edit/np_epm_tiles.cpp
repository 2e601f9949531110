// Tile counts, edge smoothing and material ids of the selection, and the sub-material interface.
#include <algorithm>
#include <utility>
#include <vector>

#include "np.h"

namespace
{

// The value the selected elements of every edited mesh share: -1 when they differ, when nothing is
// selected or the modifier is not being edited. value(mesh, userData, visit) calls visit for each
// selected element's value and stops when visit answers false.
template <class F> int sharedValue(EditPatchMod* mod, F each)
{
	if (!EditPatchMod::ip)
		return -1;
	int value = -1;
	// A separate flag marks the first value, since -1 could itself be an element's value. With 3,
	// 3, 5 the first call stores 3, the second changes nothing and the third sets mixed, so the
	// answer is -1.
	bool first = true, mixed = false;
	auto visit = [&](int v)
	{
		if (first)
			value = v, first = false;
		else if (v != value)
			mixed = true;
		return !mixed;
	};
	mod->forEachPatchData(nullptr,
	                      [&](CPatchVisit& v)
	                      {
		                      each(v.Patch, v.UserData, visit);
		                      // The captured value and flags live across meshes, so a second mesh
		                      // is compared with the first one's value. Once two values differ the
		                      // answer is settled and no later mesh can change it.
		                      v.Stop = mixed;
		                      return false;
	                      });
	return mixed ? -1 : value;
}

// The tile-frame operation: an edit that keeps the topology, one per selected element.
CPatchOperation tileOperation(std::function<bool(PatchMesh&)> qualifies, const char* label,
                              std::function<bool(PatchMesh&, FPatchMesh*)> work, TSTR accepted, TSTR prompt)
{
	CPatchOperation op(std::move(qualifies), label, std::move(work), PART_TOPO, std::move(accepted), std::move(prompt));
	op.Topology = false;
	return op;
}

bool hasPatchSel(PatchMesh& m)
{
	return m.patchSel.NumberSet() > 0;
}

// The other patch of an edge (-1: none).
int otherPatch(const PatchMesh& m, int e, int p)
{
	// With users {4, 7}, patch 4 gets 7 and patch 7 gets 4. An edge with a single user is an open
	// border and has no other side; users after the second are not looked at.
	const Tab<int>& users = m.edges[size_t(e)].patches;
	if (users.Count() < 2)
		return -1;
	return users[0] == p ? users[1] : users[0];
}

} // namespace

int EditPatchMod::GetSelMatIndex()
{
	return sharedValue(this,
	                   [](PatchMesh& m, FPatchMesh*, auto& visit)
	                   {
		                   // The return leaves this mesh's loop alone; the remaining meshes are
		                   // stopped by sharedValue through the same mixed flag.
		                   for (int p = 0; p < m.numPatches; ++p)
			                   if (m.patchSel[p] && !visit(m.getPatchMtlIndex(p)))
				                   return;
	                   });
}

void EditPatchMod::SetSelMatIndex(int id)
{
	RunOperation(tileOperation(
	    hasPatchSel, "SetSelMatIndex",
	    [id](PatchMesh& m, FPatchMesh*)
	    {
		    for (int p = 0; p < m.numPatches; ++p)
			    if (m.patchSel[p])
				    m.setPatchMtlIndex(p, id);
		    return true;
	    },
	    text(IDS_TH_PATCHMTLCHANGE, "Patch material ID change"), text(IDS_TH_NOPATCHESSEL, "No patches selected")));
	InvalidateSurfaceUI();
}

int EditPatchMod::GetSelTessU()
{
	return sharedValue(this,
	                   [](PatchMesh& m, FPatchMesh* f, auto& visit)
	                   {
		                   // A mesh without user data adds no value to the comparison, because f
		                   // is tested in the loop condition. The smaller of the two counts keeps
		                   // p inside both the mesh and the user data when their sizes differ.
		                   for (int p = 0; f && p < std::min(m.numPatches, f->getUIPatchSize()); ++p)
			                   if (m.patchSel[p] && !visit(f->getUIPatch(p).Log2TilesU))
				                   return;
	                   });
}

int EditPatchMod::GetSelTessV()
{
	return sharedValue(this,
	                   [](PatchMesh& m, FPatchMesh* f, auto& visit)
	                   {
		                   for (int p = 0; f && p < std::min(m.numPatches, f->getUIPatchSize()); ++p)
			                   if (m.patchSel[p] && !visit(f->getUIPatch(p).Log2TilesV))
				                   return;
	                   });
}

void EditPatchMod::SetSelTess(int u, int v)
{
	RunOperation(tileOperation(
	    hasPatchSel, "SetSelTess",
	    [u, v](PatchMesh& m, FPatchMesh* f)
	    {
		    // The counts live in the user data, so a mesh that has none cannot take them and the
		    // work reports false.
		    if (!f)
			    return false;
		    for (int p = 0; p < std::min(m.numPatches, f->getUIPatchSize()); ++p)
			    if (m.patchSel[p])
				    f->getUIPatch(p).Init(u, v, true);
		    return true;
	    },
	    "Tile count in U and V change", text(IDS_TH_NOPATCHESSEL, "No patches selected")));
	InvalidateSurfaceUI();
}

// The propagation walks an explicit stack of frames in the order the recursion would (same
// result, no deep recursion): each patch gets each of its two counts at most once, the first path
// that reaches it winning.
void BalanceTiles(PatchMesh& m, FPatchMesh& f)
{
	// Each patch index used below is kept under this count, which makes it valid for the flags,
	// the mesh's patches and the user data alike.
	const int count = std::min(m.numPatches, f.getUIPatchSize());
	// The two directions are tracked apart, since a patch may get its U count from one neighbour
	// and its V count from another.
	std::vector<bool> doneU(size_t(count), false), doneV(size_t(count), false);
	struct CFrame
	{
		int Patch, Slot;
		int U, V; // the counts the frame passes on; -1: the patch's current ones
	};
	std::vector<CFrame> stack;
	for (int j = 0; j < count; ++j)
	{
		if (!m.patchSel[j])
			continue;
		// A seed keeps its own counts because both its flags are set before the walk. Seeds are
		// taken in index order: with patches 2 and 5 selected, the walk from 2 may write to 5
		// first, and 5 then starts from the counts it was given.
		doneU[size_t(j)] = doneV[size_t(j)] = true;
		stack.push_back(CFrame{j, 0, f.getUIPatch(j).Log2TilesU, f.getUIPatch(j).Log2TilesV});
		while (!stack.empty())
		{
			CFrame& top = stack.back();
			const int p = top.Patch;
			// Slot remembers how far a frame has got, so when the frames above it are popped the
			// walk resumes at the patch's next edge.
			if (top.Slot >= m.patches[size_t(p)].NumCorners())
			{
				stack.pop_back();
				continue;
			}
			// The slot advances before any of the skips below; otherwise a skipped edge would be
			// tried again without end.
			const int k = top.Slot++;
			// A frame with -1 reads the count anew at each edge. A deeper frame may have changed
			// this patch's other count in the meantime, and the later edges must pass on the new
			// one.
			const int u = top.U >= 0 ? top.U : f.getUIPatch(p).Log2TilesU;
			const int v = top.V >= 0 ? top.V : f.getUIPatch(p).Log2TilesV;
			const int e = m.patches[size_t(p)].edge[k];
			if (e < 0 || e >= m.numEdges || size_t(e) >= m.edges.size())
				continue;
			const int o = otherPatch(m, e, p);
			if (o < 0 || o >= count)
				continue;
			const int s = WhereIsTheEdge(o, e, m);
			if (s < 0)
				continue;
			// Slot parity picks the direction on both sides: even slots carry V, odd slots carry
			// U. If a patch with U 3 and V 1 is left through its slot 2, the value is 1; if the
			// neighbour knows that edge as its slot 1, its U becomes 1 and its V stays.
			const bool alongU = (s & 1) != 0;
			std::vector<bool>& done = alongU ? doneU : doneV;
			if (done[size_t(o)])
				continue;
			// Set before the push, this bounds the walk: a patch can be pushed as a neighbour at
			// most twice, once for each direction, even where patches form a ring.
			done[size_t(o)] = true;
			UI_PATCH& uo = f.getUIPatch(o);
			const int value = (k & 1) ? u : v;
			// Init takes both counts at once, so the direction that is not being set is handed
			// back its present value.
			uo.Init(alongU ? value : uo.Log2TilesU, alongU ? uo.Log2TilesV : value, true);
			stack.push_back(CFrame{o, 0, -1, -1}); // may move top: not used past here
		}
	}
}

void EditPatchMod::BalanceSelPatch()
{
	RunOperation(tileOperation(
	    hasPatchSel, "SetSelTess",
	    [](PatchMesh& m, FPatchMesh* f)
	    {
		    if (!f)
			    return false;
		    BalanceTiles(m, *f);
		    return true;
	    },
	    "Balance tile", text(IDS_TH_NOPATCHESSEL, "No patches selected")));
	InvalidateSurfaceUI();
}

// Answers 0 when no selected edge is flagged (or none is selected), 1 when all are, 2 for a
// mixture and -1 outside an edit session. An edge counts as flagged if at least one of the patches
// using it carries the flag on that side.
int EditPatchMod::GetSelSmoothFlags()
{
	if (!ip)
		return -1;
	bool flagged = false, unflagged = false;
	const auto visitEdges = [&](CPatchVisit& v)
	{
		PatchMesh* m = &v.Patch;
		FPatchMesh* f = v.UserData;
		for (int e = 0; e < m->numEdges && size_t(e) < m->edges.size(); ++e)
		{
			if (!m->edgeSel[e])
				continue;
			bool on = false;
			const Tab<int>& users = m->edges[size_t(e)].patches;
			for (int k = 0; k < users.Count(); ++k)
			{
				const int p = users[k];
				if (p < 0 || p >= f->getUIPatchSize())
					continue;
				const int s = WhereIsTheEdge(p, e, *m);
				if (s >= 0 && f->getUIPatch(p).getEdgeFlag(s))
					on = true;
			}
			(on ? flagged : unflagged) = true;
		}
		return false;
	};
	// The visitor dereferences the user data without testing it, so the request for user data here
	// belongs with it.
	forEachPatchData(nullptr, visitEdges, {.UserData = true});
	return flagged ? (unflagged ? 2 : 1) : 0;
}

void EditPatchMod::SetSmoothFlags(int flag)
{
	RunOperation(tileOperation([](PatchMesh& m) { return m.edgeSel.NumberSet() > 0; }, "SetSmoothFlags",
	                           [flag](PatchMesh& m, FPatchMesh* f)
	                           {
		                           if (!f)
			                           return false;
		                           for (int e = 0; e < m.numEdges && size_t(e) < m.edges.size(); ++e)
		                           {
			                           if (!m.edgeSel[e])
				                           continue;
			                           // The flag is stored per patch side, so it is written to
			                           // each patch that uses the edge. Clearing one side alone
			                           // would leave the edge flagged for GetSelSmoothFlags.
			                           const Tab<int>& users = m.edges[size_t(e)].patches;
			                           for (int k = 0; k < users.Count(); ++k)
			                           {
				                           const int p = users[k];
				                           if (p < 0 || p >= f->getUIPatchSize())
					                           continue;
				                           const int s = WhereIsTheEdge(p, e, m);
				                           if (s >= 0)
					                           f->getUIPatch(p).setEdgeFlag(s, flag != 0);
			                           }
		                           }
		                           return true;
	                           },
	                           "Edge smoothing change", text(IDS_TH_NOEDGESSEL, "No edges selected")));
	InvalidateEdgeUI();
}

void EditPatchMod::SelectByMat(int id, BOOL clear)
{
	// Each mesh qualifies, as an empty selection is a valid starting point. Without clear the
	// matches are added: if patch 0 is selected and patch 3 has the wanted id, both end up
	// selected.
	CPatchOperation op([](PatchMesh&) { return true; }, "",
	                   [=](PatchMesh& m, FPatchMesh*)
	                   {
		                   if (clear)
			                   m.patchSel.ClearAll();
		                   for (int p = 0; p < m.numPatches; ++p)
			                   if (m.getPatchMtlIndex(p) == id)
				                   m.patchSel.Set(p);
		                   return true;
	                   },
	                   PART_SELECT, text(IDS_TH_SELECTBYMATID, "Select By Material ID"), "");
	op.Topology = false;
	op.AlwaysAccept = true;
	op.SelectionRecord = true;
	RunOperation(op);
	SelectionChanged();
}

// The sub-material interface, one context at a time.
namespace
{

// Gives the context's mesh at the current time, or null without a context, local data or an edit
// session. The optional outputs are written only on success, so callers test the returned mesh
// before using them.
PatchMesh* contextMesh(EditPatchMod* mod, ModContext* mc, EditPatchData** data = nullptr, FPatchMesh** fpatch = nullptr)
{
	if (!mc || !mc->localData || !EditPatchMod::ip)
		return nullptr;
	auto* d = static_cast<EditPatchData*>(mc->localData);
	FPatchMesh* f = nullptr;
	PatchMesh* m = d->TempData(mod)->GetPatch(EditPatchMod::ip->GetTime(), f);
	if (data)
		*data = d;
	if (fpatch)
		*fpatch = f;
	return m;
}

} // namespace

// Prefers an id the selection already has to itself, then the one below the lowest, then the first
// gap, then the one above the highest. Ids {2, 3, 5} give 1, {0, 1, 3} give 2 and {0, 1, 2} give
// 3.
MtlID EditPatchMod::GetNextAvailMtlID(ModContext* mc)
{
	PatchMesh* m = contextMesh(this, mc);
	if (!m)
		return 1;
	// Reusing the selection's own id means that asking again after an assignment does not use up
	// another one.
	const int unique = GetSelFaceUniqueMtlID(mc);
	if (unique != -1)
		return MtlID(unique);
	if (m->numPatches == 0)
		return 0;
	int lo = 0xFFFF, hi = 0;
	// One flag per 16-bit id; indexing by id relies on ids staying within 0 to 0xFFFF.
	std::vector<bool> used(0x10000, false);
	for (int p = 0; p < m->numPatches; ++p)
	{
		const int id = m->getPatchMtlIndex(p);
		lo = std::min(lo, id);
		hi = std::max(hi, id);
		used[size_t(id)] = true;
	}
	if (lo > 0)
		return MtlID(lo - 1);
	// Here lo is 0, so the search covers the whole range up to the highest used id.
	for (int id = lo; id <= hi; ++id)
		if (!used[size_t(id)])
			return MtlID(id);
	// No gap was found, so a highest id of 0xFFFF means that all ids are taken; 0xFFFF is then
	// shared.
	return MtlID(hi != 0xFFFF ? hi + 1 : 0xFFFF);
}

BOOL EditPatchMod::HasFaceSelection(ModContext* mc)
{
	if (!ip)
		return FALSE;
	PatchMesh* m = contextMesh(this, mc);
	return m && selLevel == EP_PATCH && m->patchSel.NumberSet() > 0;
}

void EditPatchMod::SetSelFaceMtlID(ModContext* mc, MtlID id, BOOL)
{
	EditPatchData* d = nullptr;
	FPatchMesh* f = nullptr;
	PatchMesh* m = contextMesh(this, mc, &d, &f);
	if (!m)
		return;
	d->BeginEdit(ip->GetTime());
	// The restore object is built before the loop writes the first id, so it is given the mesh in
	// its former state.
	if (theHold.Holding())
		theHold.Put(new PatchRestore(d, this, m, f, ""));
	bool changed = false;
	for (int p = 0; p < m->numPatches; ++p)
		if (m->patchSel[p])
		{
			m->setPatchMtlIndex(p, id);
			changed = true;
		}
	// The commit depends on a patch having been selected; the notification and the redraw below
	// happen either way.
	if (changed)
	{
		d->CommitChange(m, f, FALSE);
		InvalidateSurfaceUI();
	}
	NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE);
	ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
}

// The id must be common to the selection and absent from the unselected patches. With ids 4, 4, 7,
// selecting just the first patch gives -1, while selecting the first two gives 4.
int EditPatchMod::GetSelFaceUniqueMtlID(ModContext* mc)
{
	PatchMesh* m = contextMesh(this, mc);
	if (!m)
		return 1;
	const int id = GetSelFaceAnyMtlID(mc);
	if (id == -1)
		return -1;
	for (int p = 0; p < m->numPatches; ++p)
		if (!m->patchSel[p] && m->getPatchMtlIndex(p) == id)
			return -1;
	return id;
}

int EditPatchMod::GetSelFaceAnyMtlID(ModContext* mc)
{
	PatchMesh* m = contextMesh(this, mc);
	if (!m)
		return 1;
	// -1 stands for "none seen yet" in the loop and for "none or mixed" in the result, which works
	// because a real id is not negative.
	int id = -1;
	for (int p = 0; p < m->numPatches; ++p)
		if (m->patchSel[p])
		{
			if (id == -1)
				id = m->getPatchMtlIndex(p);
			else if (id != m->getPatchMtlIndex(p))
				return -1;
		}
	return id;
}

int EditPatchMod::GetMaxMtlID(ModContext* mc)
{
	PatchMesh* m = contextMesh(this, mc);
	if (!m)
		return 1;
	int hi = 0;
	for (int p = 0; p < m->numPatches; ++p)
		hi = std::max(hi, m->getPatchMtlIndex(p));
	return hi;
}
