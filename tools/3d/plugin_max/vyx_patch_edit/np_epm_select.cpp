// Sub-object hit testing, the selection levels and the selection of vertices, edges, patches and
// tiles.
#include "np.h"

// Hit-tests sub-objects of patch meshes, switches the modifier between its selection levels and
// edits the selection bits of the meshes. HitTest logs PatchHitData records, and
// SelectSubComponent turns such records into bits of the array that levelSelection picks. selLevel
// is the shared state behind the hit flags, display flags, rollup pages and selection array.
// Selection edits keep one order: a restore record goes to theHold, the bits change, CommitChange
// follows and the change is announced. The type commands act on the whole selection or on the one
// element that rememberAt stored.
int EditPatchMod::hitLevelOverride = 0;
// With filterVerts off, SelectSubComponent and selectionOp return at vertex level before they
// touch a mesh.
BOOL EditPatchMod::filterVerts = TRUE, EditPatchMod::filterVecs = TRUE;

namespace
{

// Indexed through levelIndex. Tile level adds no flag because its test goes to FPatchMesh, not to
// the mesh.
const DWORD_t HitLevelFlags[5] = {0, SUBHIT_PATCH_VERTS | SUBHIT_PATCH_VECS, SUBHIT_PATCH_EDGES, SUBHIT_PATCH_PATCHES,
                                  0};
const DWORD_t LevelDispFlags[5] = {0, DISP_VERTTICKS_P | DISP_SELVERTS_P | DISP_VERTS, DISP_SELEDGES, DISP_SELPATCHES,
                                   0};
// The mesh is told PATCH_OBJECT at tile level, while FPatchMesh::SelLevel carries the real level.
const DWORD_t LevelMeshSel[5] = {PATCH_OBJECT, PATCH_VERTEX, PATCH_EDGE, PATCH_PATCH, PATCH_OBJECT};
constexpr ULONG HIT_INFO = 123456;

// Keeps the five-entry tables from being read out of range: a level below EP_OBJECT or above
// EP_TILE uses the object entry.
int levelIndex(int level)
{
	return level >= EP_OBJECT && level <= EP_TILE ? level : EP_OBJECT;
}

} // namespace

// Without local data or an active interface there is no mesh, so the result is 0 and nothing is
// logged. The function has a single exit, because the render limits changed for picking must be
// put back.
int EditPatchMod::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
                          ModContext* mc)
{
	GraphicsWindow* gw = vpt->getGW();
	HitRegion hr;
	MakeHitRegion(hr, type, crossing, 4, p);
	gw->setHitRegion(&hr);
	gw->setTransform(node->GetObjectTM(t));
	const DWORD_t savedLimits = gw->getRndLimits();
	gw->setRndLimits((savedLimits | GW_PICK) & ~GW_LIGHTING);
	gw->clearHitCode();
	int res = 0;
	auto* d = mc ? static_cast<EditPatchData*>(mc->localData) : nullptr;
	FPatchMesh* fpatch = nullptr;
	PatchMesh* patch = d && ip ? d->TempData(this)->GetPatch(ip->GetTime(), fpatch) : nullptr;
	if (patch)
	{
		if (fpatch)
			fpatch->UpdateBinding(*patch, t);
		// A non-zero hitLevelOverride replaces selLevel for the flags alone; the choice between
		// tile and mesh testing below still follows selLevel.
		const DWORD_t levelBits = HitLevelFlags[levelIndex(hitLevelOverride ? hitLevelOverride : selLevel)];
		SubPatchHitList hits;
		if (selLevel == EP_TILE)
			res = fpatch ? fpatch->SubObjectHitTest(gw, gw->getMaterial(), &hr, DWORD_t(flags) | levelBits, hits, t,
			                                        *patch)
			             : 0;
		else
			res = patch->SubObjectHitTest(gw, gw->getMaterial(), &hr, DWORD_t(flags) | levelBits, hits, 1);
		for (PatchSubHitRec* rec = hits.First(); rec; rec = rec->Next())
			vpt->LogHit(node, mc, rec->dist, HIT_INFO, new PatchHitData(rec->patch, rec->index, rec->type));
	}
	gw->setRndLimits(savedLimits);
	return res;
}

// Levels

void EditPatchMod::ActivateSubobjSel(int level, XFormModes& modes)
{
	if (!ip)
		return;
	// The old level is read before it is overwritten. The modes are filled in even if the level
	// stays the same, since the caller takes them from here; panels and caches are updated only on
	// a real change.
	const int old = selLevel;
	selLevel = level;
	CommandMode* current = ip->GetCommandMode();
	if (level != EP_PATCH)
	{
		if (current && (current == extrudeMode || current == bevelMode))
			ip->SetStdCommandMode(CID_OBJMOVE);
		// A drag of the Outlining or Extrusion spinner ends with the level.
		if (inBevel && hOpsPanel)
			SendMessageA(GetDlgItem(hOpsPanel, IDC_EP_OUTLINESPINNER), WM_LBUTTONUP, 0, 0);
		if (inExtrude && hOpsPanel)
			SendMessageA(GetDlgItem(hOpsPanel, IDC_EP_EXTRUDESPINNER), WM_LBUTTONUP, 0, 0);
	}
	// The command mode is asked for anew because the step above may just have replaced it.
	if (level != EP_VERTEX && ip->GetCommandMode() && ip->GetCommandMode() == bindMode)
		ip->SetStdCommandMode(CID_OBJMOVE);
	// Tiles can be selected but not transformed, so the five transform slots are null. Object
	// level leaves modes as the caller passed it.
	if (level == EP_TILE)
		modes = XFormModes(nullptr, nullptr, nullptr, nullptr, nullptr, selectMode);
	else if (level > EP_OBJECT)
		modes = XFormModes(moveMode, rotMode, nuscaleMode, uscaleMode, squashMode, selectMode);
	if (level == old)
		return;
	ChangeSelLevel(level);
	ModContextList list;
	INodeTab nodes;
	ip->GetModContexts(list, nodes);
	const TimeValue t = ip->GetTime();
	for (int i = 0; i < list.Count(); ++i)
	{
		auto* d = static_cast<EditPatchData*>(list[i]->localData);
		if (!d || !d->tempData || !d->tempData->IsPatchCached(t))
			continue;
		PatchMesh* patch = d->tempData->patch;
		const int l = levelIndex(level);
		// The whole word is assigned, so the display bits of the level just left go away with it.
		patch->dispFlags = (displayLattice ? DISP_LATTICE : 0) | LevelDispFlags[l];
		patch->selLevel = LevelMeshSel[l];
		if (FPatchMesh* f = d->tempData->fpatch)
		{
			f->SelLevel = level;
			f->InvalidateChannels(0x10);
		}
	}
	// GetModContexts may hand out temporary nodes, which have to be disposed of once the list is
	// done with.
	nodes.DisposeTemporary();
	NotifyDependents(FOREVER, PART_SUBSEL_TYPE | PART_DISPLAY, REFMSG_CHANGE);
	ip->PipeSelLevelChanged();
	// Comes last because it compares the named sets with the selection array of the new level.
	MatchNamedSelection();
}

void EditPatchMod::ChangeSelLevel(int level)
{
	selLevel = level;
	if (hSelectPanel)
		UpdateLevelPanels();
	SetupNamedSelDropDown();
}

// Removes whichever of the three level pages exist, then adds at most one for the current level;
// object and vertex level add none.
void EditPatchMod::UpdateLevelPanels()
{
	if (!hSelectPanel || !ip)
		return;
	if (hOpsPanel)
	{
		struct
		{
			HWND& Window;
			BOOL& Open;
		} pages[] = {{hSurfPanel, rsSurf}, {hTilePanel, rsTile}, {hEdgePanel, rsEdge}};
		for (auto& pg : pages)
			if (pg.Window)
			{
				// The open state has to be read while the page still exists. It is kept in the
				// modifier and decides whether the page later comes back open or closed.
				pg.Open = ip->IsRollupPanelOpen(pg.Window);
				ip->DeleteRollupPage(pg.Window);
				pg.Window = nullptr;
			}
		if (selLevel == EP_EDGE)
			hEdgePanel =
			    ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_EDGE), PatchEdgeDlgProc, "Edge Properties",
			                      LPARAM(this), rsEdge ? 0 : APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD);
		else if (selLevel == EP_PATCH)
		{
			const char* s = GetString(IDS_TH_SURFACE_PROPERTIES);
			hSurfPanel = ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_SURF), PatchSurfDlgProc,
			                               s ? s : "Surface Properties", LPARAM(this), rsSurf ? 0 : APPENDROLL_CLOSED,
			                               ROLLUP_CAT_STANDARD);
		}
		else if (selLevel == EP_TILE)
			hTilePanel =
			    ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_TILE), PatchTileDlgProc, "Tile Properties",
			                      LPARAM(this), rsTile ? 0 : APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD);
		SetOpsDlgEnables();
		SetSurfDlgEnables();
	}
	UpdateLevelButtons();
	UpdatePasteButton();
	ShowSelectionCount();
}

// Object and tile level have no clipboard kind, so clip is 0 and the button stays disabled. The
// control from GetICustButton must be given back with ReleaseICustButton.
void EditPatchMod::UpdatePasteButton()
{
	if (!hSelectPanel || !ip)
		return;
	ICustButton* but = GetICustButton(GetDlgItem(hSelectPanel, IDC_NS_PASTE));
	if (!but)
		return;
	const int clip = selLevel == EP_VERTEX  ? CLIP_P_VERT
	                 : selLevel == EP_EDGE  ? CLIP_P_EDGE
	                 : selLevel == EP_PATCH ? CLIP_P_PATCH
	                                        : 0;
	but->Disable();
	if (clip && ip->GetPatchNamedSelClip(clip))
		but->Enable();
	ReleaseICustButton(but);
}

// Selection

void DeselectHidden(int level, PatchMesh& patch)
{
	switch (level)
	{
		case EP_VERTEX:
			for (int i = 0; i < patch.numVerts; ++i)
				if (patch.verts[size_t(i)].flags & PVERT_HIDDEN)
					patch.vertSel.Clear(i);
			break;
		case EP_EDGE:
			for (int i = 0; i < patch.numEdges; ++i)
			{
				// An edge counts as hidden only if both of its ends are; with v1 hidden and v2
				// visible it stays selected.
				const PatchEdge& e = patch.edges[size_t(i)];
				if ((patch.verts[size_t(e.v1)].flags & PVERT_HIDDEN) &&
				    (patch.verts[size_t(e.v2)].flags & PVERT_HIDDEN))
					patch.edgeSel.Clear(i);
			}
			break;
		case EP_PATCH:
			for (int i = 0; i < patch.numPatches; ++i)
				if (patch.patches[size_t(i)].flags & PATCH_HIDDEN)
					patch.patchSel.Clear(i);
			break;
		default:
			break;
	}
}

// The assignment also takes over the size of the set, so the old size is put back with the bits
// kept. A selection of 10 given a set of 12 ends at 10 and loses bits 10 and 11.
void CopySetKeepSize(BitArray& selection, const BitArray& set)
{
	const int size = selection.GetSize();
	selection = set;
	selection.SetSize(size, TRUE);
}

bool SameBits(const BitArray& a, const BitArray& b)
{
	return a.GetSize() == b.GetSize() && a == b;
}

namespace
{
// Null at object level, at tile level without an FPatchMesh and for unknown levels, so a caller
// must test the result unless it has ruled those out.
BitArray* levelSelection(int level, PatchMesh& patch, FPatchMesh* fpatch)
{
	switch (level)
	{
		case EP_VERTEX:
			return &patch.vertSel;
		case EP_EDGE:
			return &patch.edgeSel;
		case EP_PATCH:
			return &patch.patchSel;
		case EP_TILE:
			return fpatch ? &fpatch->TileSel : nullptr;
		default:
			return nullptr;
	}
}
} // namespace

// Works through runs of records that share a ModContext. With all set, hits on meshes A, A, B take
// two passes, each with its own edit and commit; without it only the first record counts.
void EditPatchMod::SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert)
{
	if ((selLevel == EP_VERTEX && !filterVerts) || !ip)
		return;
	ip->ClearCurNamedSelSet();
	const TimeValue t = ip->GetTime();
	while (hitRec)
	{
		auto* d = hitRec->modContext ? static_cast<EditPatchData*>(hitRec->modContext->localData) : nullptr;
		if (!d)
			return;
		FPatchMesh* fpatch = nullptr;
		PatchMesh* patch = d->TempData(this)->GetPatch(t, fpatch);
		if (!patch)
			return;
		d->BeginEdit(t);
		if (theHold.Holding())
			theHold.Put(new PatchRestore(d, this, patch, fpatch, "SelectSubComponent"));
		BitArray* sel = levelSelection(selLevel, *patch, fpatch);
		if (!sel)
			return;
		// At vertex level a hit on a vector handle is dropped, because its index counts vectors
		// and would change the bit of an unrelated vertex.
		auto apply = [&](HitRecord* h)
		{
			auto* hit = dynamic_cast<PatchHitData*>(h->hitData);
			if (!hit || (selLevel == EP_VERTEX && hit->type != PATCH_HIT_VERTEX))
				return;
			if (invert)
				sel->Set(hit->index, !(*sel)[hit->index]);
			else
				sel->Set(hit->index, selected);
		};
		apply(hitRec);
		ModContext* mc = hitRec->modContext;
		hitRec = hitRec->Next();
		if (all)
			while (hitRec && hitRec->modContext == mc)
			{
				apply(hitRec);
				hitRec = hitRec->Next();
			}
		else
			hitRec = nullptr;
		d->CommitChange(patch, fpatch, FALSE);
		d->tempData->Invalidate(PART_SELECT, TRUE);
		SelectionChanged();
	}
	ShowSelectionCount();
	NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE);
}

// op is 0 to clear, 1 to select all and 2 to invert. It also indexes texts, so it must stay in
// that range. The level is the caller's and need not be selLevel.
void EditPatchMod::selectionOp(int level, int op)
{
	if (level == EP_OBJECT || (level == EP_VERTEX && !filterVerts) || !ip)
		return;
	ip->ClearCurNamedSelSet();
	const char* texts[3] = {"ClearSelection", "SelectAll", "InvertSelection"};
	forEachPatchData(nullptr,
	                 [&](CPatchVisit& v)
	                 {
		                 if (theHold.Holding())
			                 theHold.Put(new PatchRestore(&v.Data, this, &v.Patch, v.UserData, texts[op]));
		                 if (BitArray* sel = levelSelection(level, v.Patch, v.UserData))
		                 {
			                 if (op == 0)
				                 sel->ClearAll();
			                 else if (op == 1)
				                 sel->SetAll();
			                 else
				                 *sel = ~*sel;
			                 // Setting or inverting can switch on hidden elements, so they are
			                 // taken out again; clearing cannot. Inverting 01100 gives 10011, and
			                 // with the last element hidden 10010 remains.
			                 if (op > 0)
				                 DeselectHidden(level, v.Patch);
		                 }
		                 v.Data.CommitChange(&v.Patch, v.UserData, FALSE);
		                 v.Data.tempData->Invalidate(PART_SELECT, TRUE);
		                 SelectionChanged();
		                 return true;
	                 });
	NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE);
}

void EditPatchMod::ClearSelection(int level)
{
	selectionOp(level, 0);
}

void EditPatchMod::SelectAll(int level)
{
	selectionOp(level, 1);
}

void EditPatchMod::InvertSelection(int level)
{
	selectionOp(level, 2);
}

// Shows the first name whose stored sets agree with the selection. A mesh without a set of that
// name has no say. One equal set is enough, unless another mesh has a set that differs, which
// rules the name out and ends the walk.
void EditPatchMod::MatchNamedSelection()
{
	if (hSelectPanel)
	{
		ShowSelectionCount();
		InvalidateRect(hSelectPanel, nullptr, FALSE);
	}
	// Levels for which levelSelection can return null leave here, which the dereference in the
	// visitor relies on.
	if (!ip || selLevel == EP_OBJECT || selLevel == EP_TILE)
		return;
	const Tab<TSTR*>& names = setNames[selLevel];
	bool found = false;
	for (int n = 0; n < names.Count() && !found; ++n)
	{
		bool matched = false, contradicted = false;
		forEachPatchData(nullptr,
		                 [&](CPatchVisit& v)
		                 {
			                 GenericNamedSelSetList& sets = selLevel == EP_VERTEX ? v.Data.vselSet
			                                                : selLevel == EP_EDGE ? v.Data.eselSet
			                                                                      : v.Data.pselSet;
			                 if (BitArray* set = sets.GetSet(*names[n]))
			                 {
				                 if (SameBits(*set, *levelSelection(selLevel, v.Patch, v.UserData)))
					                 matched = true;
				                 else
					                 contradicted = v.Stop = true;
			                 }
			                 return false;
		                 },
		                 {.BeginEdit = false});
		if (matched && !contradicted)
		{
			ip->SetCurNamedSelSet(names[n]->c_str());
			found = true;
		}
	}
	if (!found)
		ip->ClearCurNamedSelSet();
}

// Vertex and patch types

void EditPatchMod::changeSelTypes(bool patches, int type)
{
	// Index -1 in the action stands for the whole selection, whereas changeRemembered passes the
	// index of one element.
	CPatchOperation op(
	    [patches](PatchMesh& m) { return (patches ? m.patchSel : m.vertSel).NumberSet() > 0; },
	    patches ? "ChangeSelPatches" : "ChangeSelVerts",
	    [patches, type](PatchMesh& m, FPatchMesh*)
	    {
		    if (patches)
			    SetPatchInteriorType(&m, -1, type);
		    else
			    m.ChangeVertType(-1, type);
		    return true;
	    },
	    PART_TOPO, patches ? text(IDS_TH_PATCHCHANGE, "Patch Change") : text(IDS_TH_VERTEXCHANGE, "Vertex Change"),
	    patches ? text(IDS_TH_NOPATCHESSEL, "No patches selected") : text(IDS_TH_NOVERTSSEL, "No vertices selected"));
	op.Topology = false;
	RunOperation(op);
}

void EditPatchMod::ChangeSelPatches(int type)
{
	changeSelTypes(true, type);
}

void EditPatchMod::ChangeSelVerts(int type)
{
	changeSelTypes(false, type);
}

void EditPatchMod::changeRemembered(bool patches, int type)
{
	if (!ip || !rememberedPatch)
		return;
	const TimeValue t = ip->GetTime();
	const TSTR undo = patches ? text(IDS_TH_PATCHCHANGE, "Patch Change") : text(IDS_TH_VERTEXCHANGE, "Vertex Change");
	// Only the remembered mesh's data begins an edit.
	const bool changed = forEachPatchData(
	    undo.c_str(),
	    [&](CPatchVisit& v)
	    {
		    // The remembered pointer is compared and not followed. If its mesh is not among those
		    // visited, nothing is changed, announced or redrawn.
		    if (&v.Patch != rememberedPatch)
			    return false;
		    v.Stop = true;
		    v.Data.BeginEdit(t);
		    if (theHold.Holding())
			    theHold.Put(new PatchRestore(&v.Data, this, &v.Patch, v.UserData,
			                                 patches ? "ChangeRememberedPatch" : "ChangeRememberedVert"));
		    if (patches)
			    SetPatchInteriorType(&v.Patch, rememberedIndex, type);
		    else
			    v.Patch.ChangeVertType(rememberedIndex, type);
		    v.Data.CommitChange(&v.Patch, v.UserData, FALSE);
		    v.Data.tempData->Invalidate(PART_TOPO, TRUE);
		    return true;
	    },
	    {.BeginEdit = false});
	if (!changed)
		return;
	NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE);
	ip->RedrawViews(t, REDRAW_NORMAL);
}

void EditPatchMod::ChangeRememberedPatch(int type)
{
	changeRemembered(true, type);
}

void EditPatchMod::ChangeRememberedVert(int type)
{
	changeRemembered(false, type);
}

// A remembered patch takes precedence over the selection. rememberAt leaves the pointer null when
// the click lands on a selected element, and that is what sends the command to the selection.
void EditPatchMod::ChangePatchType(int type)
{
	if (rememberedPatch)
		ChangeRememberedPatch(type);
	else
		ChangeSelPatches(type);
}

void EditPatchMod::ChangeVertexType(int type)
{
	if (rememberedPatch)
		ChangeRememberedVert(type);
	else
		ChangeSelVerts(type);
}

// The vertex or patch under the cursor for the right-click menu: a selected one remembers the
// selection's common type; an unselected one becomes the selection and is remembered.
int EditPatchMod::rememberAt(bool patches, HWND hWnd, IPoint2 m)
{
	rememberedPatch = nullptr;
	if (!ip)
		return 0;
	const TimeValue t = ip->GetTime();
	ViewExp* vpt = ip->GetViewport(hWnd);
	GraphicsWindow* gw = vpt->getGW();
	HitRegion hr;
	MakeHitRegion(hr, HITTYPE_POINT, 1, 4, &m);
	gw->setHitRegion(&hr);
	int res = 0;
	const auto hitAndRemember = [&](CPatchVisit& v)
	{
		PatchMesh* patch = &v.Patch;
		gw->setTransform(v.Node->GetObjectTM(t));
		SubPatchHitList hits;
		if (!patch->SubObjectHitTest(gw, gw->getMaterial(), &hr, patches ? SUBHIT_PATCH_PATCHES : SUBHIT_PATCH_VERTS,
		                             hits, 1) ||
		    !hits.First())
			return false;
		res = 1;
		// The first mesh hit ends the walk. The result is already 1, even if a frozen selection
		// then prevents any change.
		v.Stop = true;
		BitArray& sel = patches ? patch->patchSel : patch->vertSel;
		// Bit 0 of the flags is read as the type, so it is 0 or 1, and -1 is free to mean a mixed
		// selection.
		auto typeOf = [&](int index)
		{ return int((patches ? patch->patches[size_t(index)].flags : patch->verts[size_t(index)].flags) & 1); };
		// A selected element wins over an unselected one earlier in the list: for hits 7 and 3
		// with 3 selected, the selection is kept.
		for (PatchSubHitRec* h = hits.First(); h; h = h->Next())
			if (sel[h->index])
			{
				rememberedType =
				    (patches ? patch->SelPatchesSameType() : patch->SelVertsSameType()) ? typeOf(h->index) : -1;
				return false;
			}
		if (ip->SelectionFrozen())
			return false;
		const int index = hits.First()->index;
		// The restore record goes in after Begin and before ClearAll, while the mesh still has the
		// selection that undo brings back.
		theHold.Begin();
		if (theHold.Holding())
			theHold.Put(new PatchSelRestore(&v.Data, this, patch));
		sel.ClearAll();
		sel.Set(index);
		v.Data.CommitChange(patch, v.UserData, FALSE);
		theHold.Accept(text(IDS_TH_SELECT, "Select"));
		NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE);
		ip->RedrawViews(t, REDRAW_NORMAL);
		SelectionChanged();
		rememberedPatch = patch;
		rememberedIndex = index;
		rememberedType = typeOf(index);
		return true;
	};
	forEachPatchData(nullptr, hitAndRemember, {.BeginEdit = false});
	// The viewport from GetViewport has to be released. The returns above belong to the visitor,
	// so this line is still reached.
	ip->ReleaseViewport(vpt);
	return res;
}

int EditPatchMod::RememberPatchAt(HWND hWnd, IPoint2 m)
{
	return rememberAt(true, hWnd, m);
}

int EditPatchMod::RememberVertAt(HWND hWnd, IPoint2 m)
{
	return rememberAt(false, hWnd, m);
}
