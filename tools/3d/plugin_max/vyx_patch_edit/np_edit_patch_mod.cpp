// The patch edit modifier: its life, the edit phase, the pipeline entry and sub-object transforms.
#include <cmath>

#include <string>

#include "np.h"

// Runs one patch editing session and feeds its result into the pipeline. BeginEditParams fills the
// static members with the panel handles and command modes, and EndEditParams empties them again,
// so all instances share a single edit phase and much of the code tests ip first. ModifyObject
// gives a context its EditPatchData on first evaluation and then has that data applied to the
// incoming patch object. Move, Rotate and Scale go through XFormVerts, which changes the cached
// patch, collects the offsets in vdelta and commits them; A_HELD tells the first step of a drag
// from later ones. Topology edits are bracketed by RecordTopologyTags before and
// ResolveTopologyChanges after, so that named sets keep their elements.
IObjParam* EditPatchMod::ip = nullptr;
HWND EditPatchMod::hSelectPanel = nullptr, EditPatchMod::hOpsPanel = nullptr, EditPatchMod::hSurfPanel = nullptr,
     EditPatchMod::hTilePanel = nullptr, EditPatchMod::hEdgePanel = nullptr;
// Whether each rollup was open. EndEditParams stores the state and addRollups reads it, so a page
// reopens as the user left it; at first all are open.
BOOL EditPatchMod::rsSel = TRUE, EditPatchMod::rsOps = TRUE, EditPatchMod::rsSurf = TRUE, EditPatchMod::rsTile = TRUE,
     EditPatchMod::rsEdge = TRUE;
// FALSE marks the controls of a page as stale, to be filled again from the selection.
BOOL EditPatchMod::surfUIValid = TRUE, EditPatchMod::tileUIValid = TRUE, EditPatchMod::edgeUIValid = TRUE;
MoveModBoxCMode* EditPatchMod::moveMode = nullptr;
RotateModBoxCMode* EditPatchMod::rotMode = nullptr;
UScaleModBoxCMode* EditPatchMod::uscaleMode = nullptr;
NUScaleModBoxCMode* EditPatchMod::nuscaleMode = nullptr;
SquashModBoxCMode* EditPatchMod::squashMode = nullptr;
SelectModBoxCMode* EditPatchMod::selectMode = nullptr;
EPM_ExtrudeCMode* EditPatchMod::extrudeMode = nullptr;
EPM_BevelCMode* EditPatchMod::bevelMode = nullptr;
EPM_BindCMode* EditPatchMod::bindMode = nullptr;
int EditPatchMod::attachMat = 0;
BOOL EditPatchMod::condenseMat = 0;
int EditPatchMod::selByMatId = 1;
BOOL EditPatchMod::selByMatClear = 1;
DWORD_t EditPatchMod::changedChannels = OBJ_CHANNELS;
// Chosen on the first step of a drag and kept for the later ones: handleMode 1 means a single
// handle moves, namely vector handleVector in the context numbered handleContext. The two indices
// mean nothing while handleMode is 0.
int EditPatchMod::handleMode = 0, EditPatchMod::handleContext = -1, EditPatchMod::handleVector = -1;
// When set, dragging one handle turns the other handles of its vertex too, even if the vertex is
// not coplanar.
BOOL EditPatchMod::lockHandles = FALSE;

namespace
{

// The four sub-object types; named on the first query.
GenSubObjType SOT_Vertex(6), SOT_Edge(7), SOT_Patch(8), SOT_Tile(34);

} // namespace

void EPM_CommandMode::showButton(BOOL pressed)
{
	// The panel exists only during the edit phase, while a mode may still be left after the page
	// is gone.
	if (!EditPatchMod::hOpsPanel)
		return;
	if (ICustButton* but = GetICustButton(GetDlgItem(EditPatchMod::hOpsPanel, _Button)))
	{
		but->SetCheck(pressed);
		// Each GetICustButton must be matched by a release, or the control's interface leaks.
		ReleaseICustButton(but);
	}
}

EditPatchMod::EditPatchMod()
{
	// This member is static, so constructing another modifier, a clone included, sets it back for
	// the whole class.
	changedChannels = OBJ_CHANNELS;
}

EditPatchMod::~EditPatchMod()
{
	// The name strings in slots 1 to 3 belong to this modifier and are freed with it.
	for (int level = 1; level <= 3; ++level)
		for (int i = 0; i < setNames[level].Count(); ++i)
			delete setNames[level][i];
}

void EditPatchMod::ResetClassParams()
{
	selByMatId = 1;
	selByMatClear = 1;
	attachMat = 0;
	condenseMat = 0;
}

// Each case casts to the exact base before the pointer becomes void*. With several base classes
// their addresses differ inside the object, so returning plain this would hand the caller the
// wrong vtable.
void* EditPatchMod::GetInterface(ULONG id)
{
	switch (id)
	{
		case I_SUBMTLAPI:
			return static_cast<ISubMtlAPI*>(this);
		case I_PATCHSELECT:
			return static_cast<IPatchSelect*>(this);
		case I_PATCHOPS:
			return static_cast<IPatchOps*>(this);
		default:
			return Modifier::GetInterface(id);
	}
}

const char* EditPatchMod::GetObjectName()
{
	const char* s = GetString(IDS_TH_EDITPATCH);
	return s ? s : "Vyx Patch Edit";
}

// Copies the settings one by one, so a new setting must be added here by hand or the clone gets
// its default. The edits themselves sit in the local data of each ModContext and are not touched.
RefTargetHandle EditPatchMod::Clone(RemapDir&)
{
	auto* mod = new EditPatchMod;
	mod->selLevel = selLevel;
	mod->displaySurface = displaySurface;
	mod->displayLattice = displayLattice;
	mod->meshSteps = meshSteps;
	mod->meshStepsRender = meshStepsRender;
	mod->showInterior = showInterior;
	mod->transitionType = transitionType;
	mod->tileLevel = tileLevel;
	mod->tileMode = tileMode;
	mod->spareTileFlag = spareTileFlag;
	mod->keepMapping = keepMapping;
	mod->viewTess = viewTess;
	mod->prodTess = prodTess;
	mod->dispTess = dispTess;
	mod->viewTessNormals = viewTessNormals;
	mod->prodTessNormals = prodTessNormals;
	mod->viewTessWeld = viewTessWeld;
	mod->prodTessWeld = prodTessWeld;
	mod->propagate = propagate;
	return mod;
}

// Takes a zero-based index, whereas the sub-object level counts from 1 with 0 for the whole
// object. An index of -1 asks for the current level: at level 2 it calls itself with 1 and returns
// the edge type; at level 0 it returns null.
ISubObjType* EditPatchMod::GetSubObjType(int i)
{
	static bool named = false;
	if (!named)
	{
		named = true;
		const char* s = GetString(IDS_TH_VERTEX);
		SOT_Vertex.SetName(s ? s : "Vertex");
		s = GetString(IDS_TH_EDGE);
		SOT_Edge.SetName(s ? s : "Edge");
		s = GetString(IDS_TH_PATCH);
		SOT_Patch.SetName(s ? s : "Patch");
		SOT_Tile.SetName("Tile");
	}
	switch (i)
	{
		case -1:
			if (GetSubObjectLevel() > 0)
				return GetSubObjType(GetSubObjectLevel() - 1);
			return nullptr;
		case 0:
			return &SOT_Vertex;
		case 1:
			return &SOT_Edge;
		case 2:
			return &SOT_Patch;
		case 3:
			return &SOT_Tile;
		default:
			return nullptr;
	}
}

// The edit phase

void EditPatchMod::addRollups()
{
	// The string buffer is shared and a page's set-up may use it: each title is copied first.
	auto title = [](int id, const char* fallback)
	{
		const char* s = GetString(id);
		return std::string(s ? s : fallback);
	};
	const std::string selTitle = title(IDS_TH_SELECTION, "Selection"), opsTitle = title(IDS_TH_GEOMETRY, "Geometry"),
	                  surfTitle = title(IDS_TH_SURFACE_PROPERTIES, "Surface Properties");
	// The modifier travels as the LPARAM so that the dialog procedure can find it. Each page opens
	// or stays closed according to its rs flag.
	hSelectPanel =
	    ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_SELECT), PatchSelectDlgProc, selTitle.c_str(),
	                      LPARAM(this), rsSel ? 0 : APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD);
	hOpsPanel = ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_OPS), PatchOpsDlgProc, opsTitle.c_str(),
	                              LPARAM(this), rsOps ? 0 : APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD);
	// The surface, tile and edge pages exist only at their own level. Elsewhere the handle is
	// null, which the Invalidate methods and EndEditParams test.
	if (selLevel == EP_PATCH)
	{
		hSurfPanel =
		    ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_SURF), PatchSurfDlgProc, surfTitle.c_str(),
		                      LPARAM(this), rsSurf ? 0 : APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD);
	}
	else
		hSurfPanel = nullptr;
	hTilePanel = selLevel == EP_TILE ? ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_TILE),
	                                                     PatchTileDlgProc, "Tile Properties", LPARAM(this),
	                                                     rsTile ? 0 : APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD)
	                                 : nullptr;
	hEdgePanel = selLevel == EP_EDGE ? ip->AddRollupPage(hInstance(), MAKEINTRESOURCE(IDD_EDPATCH_EDGE),
	                                                     PatchEdgeDlgProc, "Edge Properties", LPARAM(this),
	                                                     rsEdge ? 0 : APPENDROLL_CLOSED, ROLLUP_CAT_STANDARD)
	                                 : nullptr;
}

// Opens the edit phase; every step here has its counterpart in EndEditParams.
void EditPatchMod::BeginEditParams(IObjParam* iop, ULONG, Animatable*)
{
	// Set before anything else, because addRollups and the mode constructors below use it.
	ip = iop;
	surfUIValid = FALSE;
	CreateTempDataOfContexts();
	addRollups();
	moveMode = new MoveModBoxCMode(this, ip);
	rotMode = new RotateModBoxCMode(this, ip);
	uscaleMode = new UScaleModBoxCMode(this, ip);
	nuscaleMode = new NUScaleModBoxCMode(this, ip);
	squashMode = new SquashModBoxCMode(this, ip);
	selectMode = new SelectModBoxCMode(this, ip);
	extrudeMode = new EPM_ExtrudeCMode(this, ip);
	bevelMode = new EPM_BevelCMode(this, ip);
	bindMode = new EPM_BindCMode(this, ip);
	// The level is set only once the pages and modes exist, so whatever reacts to the change finds
	// them ready.
	ip->SetSubObjectLevel(selLevel, FALSE);
	ip->EnableShowEndResult(FALSE);
	SetupNamedSelDropDown();
	MatchNamedSelection();
	const TimeValue t = ip->GetTime();
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_ON);
	SetAFlag(A_MOD_BEING_EDITED);
}

// Closes the edit phase. The order matters: open states are read before the pages go, dependents
// are told while ip is still set, and the modes are destroyed last.
void EditPatchMod::EndEditParams(IObjParam* iop, ULONG, Animatable*)
{
	// The entries hold references, so writing Open and Window below updates the static members
	// themselves.
	struct
	{
		HWND& Window;
		BOOL& Open;
	} pages[] = {
	    {hSelectPanel, rsSel}, {hOpsPanel, rsOps}, {hSurfPanel, rsSurf}, {hTilePanel, rsTile}, {hEdgePanel, rsEdge}};
	for (auto& p : pages)
		if (p.Window)
		{
			// Must be asked before DeleteRollupPage, since the window handle is dead afterwards.
			p.Open = iop->IsRollupPanelOpen(p.Window);
			iop->DeleteRollupPage(p.Window);
			p.Window = nullptr;
		}
	iop->EnableShowEndResult(TRUE);
	EndStdPickMode(iop);
	const TimeValue t = iop->GetTime();
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
	ClearAFlag(A_MOD_BEING_EDITED);
	DeleteTempDataOfContexts();
	ip = nullptr;
	CommandMode* modes[] = {moveMode,   rotMode,     uscaleMode, nuscaleMode, squashMode,
	                        selectMode, extrudeMode, bevelMode,  bindMode};
	// All modes leave the host's command stack before the first one is deleted, so the host never
	// holds a pointer to a freed mode.
	for (CommandMode* m : modes)
		iop->DeleteMode(m);
	for (CommandMode* m : modes)
		delete m;
	moveMode = nullptr, rotMode = nullptr, uscaleMode = nullptr, nuscaleMode = nullptr, squashMode = nullptr;
	selectMode = nullptr, extrudeMode = nullptr, bevelMode = nullptr, bindMode = nullptr;
}

// Sends an operation to the panel as if its button had been pressed. The message is posted, not
// sent, so the work starts after the caller has returned; without a panel the request is dropped.
void EditPatchMod::postOp(int control)
{
	if (hOpsPanel)
		PostMessageA(hOpsPanel, WM_COMMAND, WPARAM(control), 0);
}

void EditPatchMod::StartCommandMode(int mode)
{
	// The position in this table is the mode number: 2 posts IDC_EP_BEVEL. Numbers outside 0 to 3
	// are ignored.
	const int controls[] = {IDC_ATTACH, IDC_EP_EXTRUDE, IDC_EP_BEVEL, IDC_BIND};
	if (mode >= 0 && mode < 4)
		postOp(controls[mode]);
}

// Maps an operation number to a panel command. Operations that need a certain level are dropped
// silently at any other, so 3 posts the weld at vertex level and does nothing at edge level.
void EditPatchMod::ButtonOp(int op)
{
	switch (op)
	{
		case 0:
			postOp(IDC_UNBIND);
			break;
		case 1:
			postOp(IDC_HIDE);
			break;
		case 2:
			postOp(IDC_UNHIDE);
			break;
		case 3:
			if (selLevel == EP_VERTEX)
				postOp(IDC_WELD);
			break;
		case 4:
			if (selLevel > EP_OBJECT)
				postOp(IDC_PATCH_DELETE);
			break;
		case 5:
			if (selLevel == EP_EDGE || selLevel == EP_PATCH)
				postOp(IDC_SUBDIVIDE);
			break;
		case 6:
			if (selLevel == EP_EDGE)
				postOp(IDC_ADDTRI);
			break;
		case 7:
			if (selLevel == EP_EDGE)
				postOp(IDC_ADDQUAD);
			break;
		case 8:
			if (selLevel == EP_PATCH)
				postOp(IDC_DETACH);
			break;
		default:
			break;
	}
}

// Only marks the page and asks for a repaint; nothing is read from the selection here, so repeated
// calls during one operation cost little. The tile and edge versions work the same way.
void EditPatchMod::InvalidateSurfaceUI()
{
	if (hSurfPanel && selLevel == EP_PATCH)
	{
		InvalidateRect(hSurfPanel, nullptr, FALSE);
		surfUIValid = FALSE;
	}
}

void EditPatchMod::InvalidateTileUI()
{
	if (hTilePanel && selLevel == EP_TILE)
	{
		InvalidateRect(hTilePanel, nullptr, FALSE);
		tileUIValid = FALSE;
	}
}

void EditPatchMod::InvalidateEdgeUI()
{
	if (hEdgePanel && selLevel == EP_EDGE)
	{
		InvalidateRect(hEdgePanel, nullptr, FALSE);
		edgeUIValid = FALSE;
	}
}

void EditPatchMod::patchRestored()
{
	InvalidateSurfaceUI();
	MatchNamedSelection();
}

// The pipeline

void EditPatchMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*)
{
	vxassert(os->obj->ClassID() == FENWAPATCHOBJ_CLASS_ID);
	if (os->obj->ClassID() != FENWAPATCHOBJ_CLASS_ID)
		return; // nothing to edit: the input goes on unchanged
	auto* patchOb = static_cast<FPO*>(os->obj);
	auto* d = static_cast<EditPatchData*>(mc.localData);
	// The first evaluation in this context: the display settings are taken from the incoming
	// object into both the new data and the modifier, so adding the modifier does not alter how
	// the object looks. Later evaluations keep what is stored.
	if (!d)
	{
		d = new EditPatchData(this);
		mc.localData = d;
		d->meshSteps = meshSteps = patchOb->GetMeshSteps();
		d->meshStepsRender = meshStepsRender = patchOb->GetMeshStepsRender();
		d->showInterior = showInterior = patchOb->GetShowInterior();
		// Without user data on the object, these four settings keep the defaults they were
		// constructed with.
		if (FPatchMesh* f = patchOb->PatchData)
		{
			d->tileLevel = tileLevel = f->TileSteps;
			d->transitionType = transitionType = f->Transitions;
			d->tileMode = tileMode = f->TileMode;
			d->keepMapping = keepMapping = f->KeepMapping;
		}
		d->viewTess = viewTess = patchOb->GetViewTess();
		d->prodTess = prodTess = patchOb->GetProdTess();
		d->dispTess = dispTess = patchOb->GetDispTess();
		d->viewTessNormals = viewTessNormals = patchOb->GetViewTessNormals();
		d->prodTessNormals = prodTessNormals = patchOb->GetProdTessNormals();
		d->viewTessWeld = viewTessWeld = patchOb->GetViewTessWeld();
		d->prodTessWeld = prodTessWeld = patchOb->GetProdTessWeld();
		d->displayLattice = displayLattice = patchOb->ShowLattice();
		d->displaySurface = displaySurface = patchOb->showMesh;
	}
	PatchMesh& pmesh = patchOb->patch;
	// The selection bits must match the element counts, since later code indexes both with the
	// same number.
	vxassert(pmesh.numVerts == pmesh.vertSel.GetSize());
	vxassert(pmesh.getNumEdges() == pmesh.edgeSel.GetSize());
	vxassert(pmesh.numPatches == pmesh.patchSel.GetSize());
	d->Apply(t, patchOb, selLevel);
}

void EditPatchMod::SetSelLevel(DWORD_t level)
{
	// Set through the selection operations.
	(void)level;
}

// Transforms

void EditPatchMod::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL)
{
	// Move, Rotate and Scale differ only in the proc they build. It lives on the stack for this
	// one call, and XFormVerts sets its matrix and runs it on each point.
	MoveXForm proc(val);
	XFormVerts(&proc, t, partm, tmAxis);
}

void EditPatchMod::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL)
{
	RotateXForm proc(val);
	XFormVerts(&proc, t, partm, tmAxis);
}

void EditPatchMod::Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL)
{
	ScaleXForm proc(val);
	XFormVerts(&proc, t, partm, tmAxis);
}

void EditPatchMod::TransformStart(TimeValue)
{
	// Keeps the axis tripods still while the points beneath them move. Both TransformFinish and
	// TransformCancel must undo the lock.
	if (ip)
		ip->LockAxisTripods(TRUE);
}

void EditPatchMod::TransformFinish(TimeValue)
{
	if (ip)
		ip->LockAxisTripods(FALSE);
	ShowSelectionCount();
	if (!ip)
		return;
	forEachPatchData(nullptr,
	                 [](CPatchVisit& v)
	                 {
		                 // The steps of the drag commit with TRUE; this closing commit passes
		                 // FALSE. It runs for each context the edit phase covers.
		                 v.Data.CommitChange(&v.Patch, v.UserData, FALSE);
		                 return false;
	                 },
	                 {.BeginEdit = false});
}

void EditPatchMod::TransformCancel(TimeValue)
{
	if (ip)
		ip->LockAxisTripods(FALSE);
}

// Prepares vdelta for one step of a drag. The first step also captures the patch and records the
// undo, so this must run before any point is moved.
void EditPatchMod::startDragStep(EditPatchData& d, PatchMesh& patch, FPatchMesh* recorded, const char* label)
{
	if (TestAFlag(A_HELD))
	{
		if (d.handleDrag)
			d.vdelta.ApplyVectors(patch, d.handleIndex);
		else
			d.vdelta.Zero();
	}
	else
	{
		d.vdelta.Capture(patch, FALSE);
		// One restore record serves the whole drag, because A_HELD sends later steps down the
		// other branch.
		if (theHold.Holding())
			theHold.Put(new PatchRestore(&d, this, &patch, recorded, label));
		d.vdelta.Zero();
		d.handleDrag = 0;
	}
	// Gives the delta arrays one entry per vertex and vector, since the callers index them without
	// a check.
	d.vdelta.SetSize(patch);
}

void EditPatchMod::XFormVerts(XFormProc* xproc, TimeValue t, Matrix3&, Matrix3& tmAxis)
{
	if (!ip)
		return;
	// With local centres each vertex is transformed about its own axis; otherwise all share
	// tmAxis.
	const bool ownAxes = ip->GetCoordCenter() == ORIGIN_LOCAL;
	// What is being dragged is decided on the first step only. Asking again later could switch
	// from vertices to a handle in mid-drag.
	if (!TestAFlag(A_HELD))
	{
		handleMode = 0;
		if (selLevel == EP_VERTEX)
			forEachPatchData(nullptr,
			                 [&](CPatchVisit& v)
			                 {
				                 // A hit vector means the user grabbed a handle and not the
				                 // vertex. The first context that has one wins, and a frozen
				                 // selection never enters handle mode.
				                 if (!ip->SelectionFrozen() && v.Patch.hitVec >= 0)
				                 {
					                 handleMode = 1;
					                 handleContext = v.Index;
					                 handleVector = v.Patch.hitVec;
					                 v.Stop = true;
				                 }
				                 return false;
			                 },
			                 {.BeginEdit = false, .At = t});
	}
	if (handleMode)
	{
		XFormHandles(xproc, t, tmAxis, tmAxis, handleContext, handleVector);
		return;
	}
	// The commit below checks the topology through the map's tags: the mesh gets them first.
	const auto move = [&](CPatchVisit& at)
	{
		EditPatchData* d = &at.Data;
		PatchMesh* patch = &at.Patch;
		FPatchMesh* fpatch = at.UserData;
		startDragStep(*d, *patch, nullptr, "XFormVerts");
		Matrix3 tm, itm;
		auto moveVertex = [&](int j)
		{
			PatchVert& v = patch->verts[size_t(j)];
			// Kept because the next line overwrites the position and the offset needs both. A
			// vertex going from x = 2 to x = 5 adds 3 to its delta.
			Point3 old = v.p;
			v.p = xproc->proc(old, tm, itm);
			d->vdelta.vtx[size_t(j)] = d->vdelta.vtx[size_t(j)] + (v.p - old);
			// The handles go through the same transform as their vertex, so the tangents keep
			// their shape relative to it.
			for (int k = 0; k < v.vectors.Count(); ++k)
			{
				const int vi = v.vectors[k];
				if (vi < 0 || vi >= patch->numVecs)
					continue;
				Point3 oldVec = patch->vecs[size_t(vi)].p;
				patch->vecs[size_t(vi)].p = xproc->proc(oldVec, tm, itm);
				d->vdelta.vec[size_t(vi)] = d->vdelta.vec[size_t(vi)] + (patch->vecs[size_t(vi)].p - oldVec);
			}
		};
		// The selection is turned into vertices, so edges and patches move by way of their
		// corners.
		BitArray sel = patch->VertexTempSel();
		if (ownAxes)
		{
			if (selLevel >= EP_VERTEX && selLevel <= EP_PATCH)
				for (int j = 0; j < patch->numVerts; ++j)
					if (sel[j])
					{
						Matrix3 axis = ip->GetTransformAxis(at.Node, j);
						// Takes a point from object space through world space into the axis
						// system; itm brings the result back. As the axis differs per vertex, the
						// proc gets a new matrix before every vertex.
						tm = at.Node->GetObjectTM(t) * Inverse(axis);
						itm = Inverse(tm);
						xproc->SetMat(tm);
						moveVertex(j);
					}
		}
		else
		{
			tm = at.Node->GetObjectTM(t) * Inverse(tmAxis);
			itm = Inverse(tm);
			xproc->SetMat(tm);
			for (int j = 0; j < patch->numVerts; ++j)
				if (sel[j])
					moveVertex(j);
		}
		// Interior points derive from the edge vectors that have just moved, so they are worked
		// out again before the commit.
		patch->computeInteriors();
		// An empty validity interval forces the positions of bound vertices to be computed anew at
		// the next use.
		fpatch->ValidBindingPos = NEVER;
		d->CommitChange(patch, nullptr, TRUE);
		d->tempData->Invalidate(PART_GEOM, TRUE);
		return true;
	};
	forEachPatchData(nullptr, move, {.Prepare = true, .UserData = true, .At = t});
	// A drag outside a hold has no end of hold to close it: each call stands alone.
	if (theHold.Holding())
		SetAFlag(A_HELD);
	NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
}

// Moves a single handle and, where the vertex calls for it, swings the vertex's other handles
// along. The vertex itself stays put. An object or handle index out of range ends the call with
// nothing changed.
void EditPatchMod::XFormHandles(XFormProc* xproc, TimeValue t, Matrix3&, Matrix3&, int object, int handleIndex)
{
	// The high bit of GetKeyState tells whether the key is down now; the low bit is only its
	// toggle state.
	const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
	CModContexts c;
	clearLocalDataFlags(c.List, PMD_DONE);
	EditPatchData* d = object >= 0 && object < c.List.Count() ? c.data(object) : nullptr;
	FPatchMesh* fpatch = nullptr;
	PatchMesh* patch = d ? d->TempData(this)->GetPatch(t, fpatch) : nullptr;
	if (!patch || !fpatch || handleIndex < 0 || handleIndex >= patch->numVecs)
		return;
	d->BeginEdit(t);
	d->PrepareChange(patch);
	startDragStep(*d, *patch, fpatch, "XFormHandles");
	// Set after startDragStep, which on the first step clears handleDrag and on later ones still
	// reads the values of the step before.
	d->handleIndex = handleIndex;
	d->handleDrag = 1;
	const int vert = patch->vecs[size_t(handleIndex)].vert;
	Matrix3 axis = ip->GetTransformAxis(c.Nodes[object], vert);
	Matrix3 tm = c.Nodes[object]->GetObjectTM(t) * Inverse(axis), itm = Inverse(tm);
	xproc->SetMat(tm);
	Point3 old = patch->vecs[size_t(handleIndex)].p;
	const Point3 moved = xproc->proc(old, tm, itm);
	patch->vecs[size_t(handleIndex)].p = moved;
	d->vdelta.vec[size_t(handleIndex)] = moved - old;
	// A vector without a valid vertex has no neighbours to turn, so only the handle moves.
	if (vert >= 0 && vert < patch->numVerts)
	{
		PatchVert& v = patch->verts[size_t(vert)];
		const Point3 centre = v.p;
		bool rotate = lockHandles != 0;
		if (!lockHandles)
		{
			// Shift breaks the tangent plane: the vertex stops being coplanar and flip notes the
			// change along with the deltas. The test below then fails and the handle moves alone.
			if (shift)
			{
				v.flags &= ~PVERT_COPLANAR;
				d->vdelta.flip[size_t(vert)] = 1;
			}
			// With handles unlocked the others follow only at a coplanar vertex with at least
			// three vectors. A handle dropped exactly on the vertex has no direction, so no turn
			// can be derived from it.
			rotate = (v.flags & PVERT_COPLANAR) && v.vectors.Count() >= 3 && !(moved == centre);
		}
		if (rotate)
		{
			const Point3 d1 = Normalize(old - centre), d2 = Normalize(moved - centre);
			Matrix3 rot(TRUE);
			float angle = 0;
			Point3 rotAxis;
			// Opposite directions have a zero cross product and so give no axis; one must be
			// borrowed from another handle.
			if (d2 == -d1)
			{
				// Straight through the vertex: half a turn about an axis across another handle.
				for (int k = 0; k < v.vectors.Count(); ++k)
				{
					const int w = v.vectors[k];
					if (w == handleIndex || w < 0 || w >= patch->numVecs)
						continue;
					const Point3 u = patch->vecs[size_t(w)].p - d->vdelta.vec[size_t(w)] - centre;
					if (u == Point3(0, 0, 0))
						continue;
					const Point3 n = Normalize(u);
					// A handle lying on the drag line would again give a zero cross product, so
					// the search moves on to the next one.
					if (!(n == d2) && !(n == d1))
					{
						rotAxis = Normalize(CrossProd(n, d2));
						angle = 3.1415927f;
						break;
					}
				}
			}
			else
			{
				rotAxis = Normalize(CrossProd(d1, d2));
				const float cosine = DotProd(d1, d2);
				// Rounding can push the cosine just past 1, where acos gives NaN; the angle then
				// stays 0 and nothing turns. For directions (1,0,0) and (0,1,0) the cosine is 0
				// and the angle is minus a quarter turn about z.
				if (cosine >= -1.f && cosine <= 1.f)
					angle = -std::acos(cosine);
			}
			if (angle != 0)
			{
				QFromAngAxis(angle, rotAxis).MakeMatrix(rot);
				if (lockHandles && shift && (v.flags & PVERT_COPLANAR))
				{
					v.flags &= ~PVERT_COPLANAR;
					d->vdelta.flip[size_t(vert)] = 1;
				}
			}
			for (int k = 0; k < v.vectors.Count(); ++k)
			{
				const int w = v.vectors[k];
				if (w == handleIndex || w < 0 || w >= patch->numVecs)
					continue;
				// Taking off the recorded delta gives the place where the handle started, so each
				// step turns from there and rotations do not pile up.
				const Point3 start = patch->vecs[size_t(w)].p - d->vdelta.vec[size_t(w)];
				// Turned about the vertex, not the origin. With the centre at (1,0,0) and a start
				// of (3,0,0), the offset (2,0,0) is rotated and the centre added back.
				const Point3 to = ((start - centre) * rot) + centre;
				patch->vecs[size_t(w)].p = to;
				d->vdelta.vec[size_t(w)] = to - start;
			}
		}
	}
	patch->computeInteriors();
	d->CommitChange(patch, fpatch, TRUE);
	fpatch->ValidBindingPos = NEVER;
	d->tempData->Invalidate(PART_GEOM, TRUE);
	d->flags |= PMD_DONE;
	if (theHold.Holding())
		SetAFlag(A_HELD);
	clearLocalDataFlags(c.List, PMD_DONE);
	NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
}

// Translates a hit into the index under which GetSubObjectCenters and GetSubObjectTMs report
// vertices. At vertex level a hit on anything but a vertex, such as a handle, gives 0, as does hit
// data of another class.
int EditPatchMod::SubObjectIndex(HitRecord* hitRec)
{
	if (!ip || !hitRec || !hitRec->modContext || !hitRec->modContext->localData)
		return 0;
	auto* hit = dynamic_cast<PatchHitData*>(hitRec->hitData);
	if (!hit)
		return 0;
	switch (selLevel)
	{
		case EP_VERTEX:
			return hit->type == PATCH_HIT_VERTEX ? hit->index : 0;
		case EP_EDGE:
		case EP_PATCH:
		case EP_TILE:
			return hit->index;
		default:
			return 0;
	}
}

void EditPatchMod::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc)
{
	Matrix3 tm = node->GetObjectTM(t);
	vxassert(ip);
	auto* d = mc ? static_cast<EditPatchData*>(mc->localData) : nullptr;
	if (!ip || !d)
		return;
	FPatchMesh* fpatch = nullptr;
	PatchMesh* patch = d->TempData(this)->GetPatch(ip->GetTime(), fpatch);
	if (!patch)
		return;
	// Bound vertices take their places from their binding, so it is brought up to date before
	// positions are read.
	if (fpatch)
		fpatch->UpdateBinding(*patch, t);
	BitArray sel = patch->VertexTempSel();
	switch (selLevel)
	{
		case EP_VERTEX:
			for (int j = 0; j < patch->numVerts; ++j)
				if (sel[j])
					cb->Center(patch->verts[size_t(j)].p * tm, j);
			break;
		case EP_EDGE:
		case EP_PATCH:
		{
			// The selected corners share one box in world space, and its middle is the only centre
			// reported, under index 0. An empty selection reports none.
			Box3 box;
			for (int j = 0; j < patch->numVerts; ++j)
				if (sel[j])
					box += patch->verts[size_t(j)].p * tm;
			if (!box.IsEmpty())
				cb->Center(box.Center(), 0);
			break;
		}
		case EP_TILE:
		{
			bool found = false;
			if (fpatch)
			{
				const Point3 c = fpatch->GetTileSelCenter(*patch, t, node, found);
				if (found)
					cb->Center(c, 0);
			}
			break;
		}
		default:
			cb->Center(tm.GetTrans(), 0);
			break;
	}
}

void EditPatchMod::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc)
{
	auto* d = mc ? static_cast<EditPatchData*>(mc->localData) : nullptr;
	if (!ip || !d)
		return;
	FPatchMesh* fpatch = nullptr;
	PatchMesh* patch = d->TempData(this)->GetPatch(ip->GetTime(), fpatch);
	if (!patch)
		return;
	BitArray sel = patch->VertexTempSel();
	switch (selLevel)
	{
		case EP_VERTEX:
		{
			const Matrix3 tm = node->GetObjectTM(t);
			for (int j = 0; j < patch->numVerts; ++j)
				if (sel[j])
				{
					// The frame keeps the node's rotation and scale, and only its origin moves to
					// the vertex. The vertex goes through the object matrix, which includes the
					// object offset that the node matrix lacks.
					Matrix3 ntm = node->GetNodeTM(t);
					ntm.SetTrans(patch->verts[size_t(j)].p * tm);
					cb->TM(ntm, j);
				}
			break;
		}
		case EP_EDGE:
		case EP_PATCH:
		{
			Box3 box;
			for (int j = 0; j < patch->numVerts; ++j)
				if (sel[j])
					box += patch->verts[size_t(j)].p;
			// With nothing selected the frame falls back to the object's own origin, so a matrix
			// is reported in any case.
			const Point3 centre = box.IsEmpty() ? Point3(0, 0, 0) : box.Center();
			Matrix3 ntm = node->GetNodeTM(t);
			ntm.SetTrans(centre * node->GetObjectTM(t));
			cb->TM(ntm, 0);
			break;
		}
		case EP_TILE:
			if (fpatch)
			{
				bool found = false;
				Matrix3 tileTm;
				fpatch->GetTileSelTM(tileTm, *patch, t, node, found);
				if (found)
					cb->TM(tileTm, 0);
			}
			break;
		default:
			break;
	}
}

// Topology upkeep of the named sets: the host's tags (the second tracking integer) name each
// element's index before the change.

void EditPatchMod::RecordTopologyTags()
{
	// Outside the edit phase there are no contexts to walk. This must run before the topology
	// changes, as the tags are the sole link from new indices to old ones.
	if (!ip)
		return;
	forEachPatchData(nullptr,
	                 [](CPatchVisit& v)
	                 {
		                 v.Patch.RecordTopologyTags();
		                 return false;
	                 },
	                 {.BeginEdit = false});
}

namespace
{
// Rebuilds a set for the new numbering: an element joins if the index it had before was in the old
// set. If old holds 2 and the element now at 0 carries tag 2, the result holds 0. Elements with a
// negative or too large tag are left out, and deleted ones simply vanish.
template <class T> BitArray followTags(const BitArray& old, const std::vector<T>& elements, int count)
{
	BitArray set(count);
	for (int k = 0; k < count && size_t(k) < elements.size(); ++k)
	{
		const int tag = elements[size_t(k)].aux2;
		if (tag >= 0 && tag < old.GetSize() && old[tag])
			set.Set(k);
	}
	return set;
}
} // namespace

void EditPatchMod::ResolveTopologyChanges()
{
	if (!ip)
		return;
	const auto followTopology = [](CPatchVisit& v)
	{
		EditPatchData* d = &v.Data;
		PatchMesh* patch = &v.Patch;
		auto follow = [&](GenericNamedSelSetList& list, auto remap)
		{
			for (int j = 0; j < list.Count(); ++j)
			{
				BitArray now = remap(list[j]);
				// Recorded before the assignment below, while the list still holds the old bits.
				if (theHold.Holding())
					theHold.Put(new ChangeNamedSetRestore(&list, j, list[j]));
				list[j] = now;
			}
		};
		follow(d->vselSet, [&](const BitArray& o) { return followTags(o, patch->verts, patch->numVerts); });
		follow(d->eselSet, [&](const BitArray& o) { return followTags(o, patch->edges, patch->numEdges); });
		follow(d->pselSet, [&](const BitArray& o) { return followTags(o, patch->patches, patch->numPatches); });
		patch->HookFixTopology();
		return false;
	};
	forEachPatchData(nullptr, followTopology, {.BeginEdit = false});
}
