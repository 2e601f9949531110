// Extrude and bevel interactions with their mouse procedures; the bind mode, hooks and unbinding.
#include <cmath>

#include "np.h"
#include "vyx/misc/debug.h"

// Both indices use -1 for nothing picked yet, and check refuses to test a bind until both are set.
// All four values are static, so every instance of the mode shares them.
int EPM_BindCMode::bindVertex = -1, EPM_BindCMode::bindEdge = -1;
IPoint2 EPM_BindCMode::anchor, EPM_BindCMode::lineEnd;

namespace
{

void setSpinner(int id, float value)
{
	// Without an open panel this does nothing, so the mouse procedures and the Finish methods need
	// no test of their own.
	if (!EditPatchMod::hOpsPanel)
		return;
	if (ISpinnerControl* spin = GetISpinner(GetDlgItem(EditPatchMod::hOpsPanel, id)))
	{
		// FALSE suppresses the change notification, so an amount written back during a drag does
		// not return as if the user had edited the spinner.
		spin->SetValue(value, FALSE);
		ReleaseISpinner(spin);
	}
}

// A closed panel counts as unchecked, so useLocalNormals and smoothing both fall back to 0 then.
bool checked(int id)
{
	return EditPatchMod::hOpsPanel && IsDlgButtonChecked(EditPatchMod::hOpsPanel, id) == BST_CHECKED;
}

int useLocalNormals()
{
	return checked(IDC_EP_NORMAL_LOCAL) ? 1 : 0;
}

// The smoothing of a radio column: Smooth 0, Linear 1, None 2 (0 with none checked).
int smoothing(int first)
{
	// The three radio buttons of a column must have consecutive ids: if only first + 2 is checked,
	// the result is 2.
	for (int i = 0; i < 3; ++i)
		if (checked(first + i))
			return i;
	return 0;
}

// Common base of the extrude and bevel steps. The predicate limits each step to meshes with at
// least one selected patch, and work receives the mesh together with its FPatchMesh, which can be
// null.
CPatchOperation patchChange(const char* label, std::function<bool(PatchMesh&, FPatchMesh*)> work)
{
	return CPatchOperation([](PatchMesh& m) { return m.patchSel.NumberSet() > 0; }, label, std::move(work), PART_TOPO,
	                       text(IDS_TH_PATCHCHANGE, "Patch Change"), text(IDS_TH_NOPATCHESSEL, "No patches selected"));
}

} // namespace

// Turns a vertical drag into a signed distance. Both points use the x of the press, so sideways
// movement has no effect, and both are mapped at the same view depth. Screen y grows downwards: a
// press at y 200 and a cursor at y 150 give a positive amount, y 260 a negative one. The distance
// counts from the press, not from the previous move.
float DragAmount(ViewExp* vpt, IPoint2 press, IPoint2 m)
{
	const Point3 p0 = vpt->MapScreenToView(press, -200.0f);
	const Point3 p1 = vpt->MapScreenToView(IPoint2(press.x, m.y), -200.0f);
	const float amount = Length(p1 - p0);
	return m.y > press.y ? -amount : amount;
}

void EditPatchMod::CreateExtrudePatches()
{
	RunOperation(patchChange("",
	                         [](PatchMesh& m, FPatchMesh* f)
	                         {
		                         // The mesh is extruded first, because the FPatchMesh then takes
		                         // the changed mesh as its argument.
		                         m.CreateExtrusion(4, FALSE);
		                         if (f)
			                         f->CreateExtrusion(&m);
		                         return true;
	                         }));
}

void EditPatchMod::CreateBevelOutline()
{
	RunOperation(patchChange("",
	                         [](PatchMesh& m, FPatchMesh*)
	                         {
		                         m.CreateBevel();
		                         return true;
	                         }));
}

// Opens a super group that holds two parts: the new topology, then a plain hold left open for the
// moves of the drag. Each start needs a FinishExtrude to close both levels; the flag keeps a
// second start from nesting another group.
void EditPatchMod::StartExtrude(TimeValue)
{
	if (inExtrude)
		return;
	inExtrude = TRUE;
	theHold.SuperBegin();
	CreateExtrudePatches();
	theHold.Begin();
}

void EditPatchMod::ApplyExtrude(TimeValue, float amount, int local)
{
	if (!inExtrude)
		return;
	CPatchOperation op = patchChange("",
	                                 [amount, local](PatchMesh& m, FPatchMesh*)
	                                 {
		                                 m.MoveNormal(amount, local, 4);
		                                 m.InvalidateGeomCache();
		                                 return true;
	                                 });
	// The hold opened by StartExtrude is still running, so the operation must not open one of its
	// own.
	op.OwnHold = false;
	RunOperation(op);
}

// Ends the drag whichever way it went. Without a running extrusion it does nothing, so an abort
// may call it at any time.
void EditPatchMod::FinishExtrude(TimeValue, int accept)
{
	if (!ip || !inExtrude)
		return;
	inExtrude = FALSE;
	setSpinner(IDC_EP_EXTRUDESPINNER, 0);
	const TSTR label = text(IDS_TH_EXTRUDE, "Extrude");
	// The inner hold has to be closed before the super group. It is accepted even on a cancel,
	// because SuperCancel then undoes the whole group, the created patches included.
	theHold.Accept(label);
	if (accept)
		theHold.SuperAccept(label);
	else
		theHold.SuperCancel();
}

// Follows the same hold pattern as StartExtrude. Both use the one global hold, so a running
// extrusion must be finished first, as the bevel mouse procedure does.
void EditPatchMod::StartBevel(TimeValue)
{
	if (inBevel)
		return;
	inBevel = TRUE;
	theHold.SuperBegin();
	CreateBevelOutline();
	theHold.Begin();
}

void EditPatchMod::ApplyBevel(TimeValue, float amount, int smoothStart, int smoothEnd)
{
	if (!inBevel)
		return;
	CPatchOperation op = patchChange("",
	                                 [=](PatchMesh& m, FPatchMesh*)
	                                 {
		                                 m.Bevel(amount, smoothStart, smoothEnd);
		                                 return true;
	                                 });
	// As in ApplyExtrude, the changes go into the hold that StartBevel left open.
	op.OwnHold = false;
	RunOperation(op);
}

void EditPatchMod::FinishBevel(TimeValue, int accept)
{
	if (!ip || !inBevel)
		return;
	inBevel = FALSE;
	setSpinner(IDC_EP_OUTLINESPINNER, 0);
	const TSTR label = text(IDS_TH_BEVEL, "Bevel");
	theHold.Accept(label);
	if (accept)
		theHold.SuperAccept(label);
	else
		theHold.SuperCancel();
}

// Two-click drag: the first click creates the patches and stores the press point, moves set the
// height, and the second click accepts. Every case leaves the switch by break, so the viewport
// taken at the top is always released.
int EPM_ExtrudeMouseProc::proc(HWND hwnd, int msg, int point, int, IPoint2 m)
{
	const TimeValue t = ip->GetTime();
	ViewExp* vpt = ip->GetViewport(hwnd);
	switch (msg)
	{
		case MOUSE_ABORT:
			pobj->FinishExtrude(t, FALSE);
			ip->RedrawViews(t, REDRAW_END);
			break;
		case MOUSE_POINT:
			if (point == 0)
			{
				pobj->StartExtrude(t);
				om = m;
			}
			else
			{
				ip->RedrawViews(t, REDRAW_END);
				pobj->FinishExtrude(t, TRUE);
			}
			break;
		case MOUSE_MOVE:
		{
			const float amount = DragAmount(vpt, om, m);
			pobj->ApplyExtrude(t, amount, useLocalNormals());
			setSpinner(IDC_EP_EXTRUDESPINNER, amount);
			ip->RedrawViews(t, REDRAW_INTERACTIVE);
			break;
		}
		case MOUSE_PROPCLICK:
			ip->SetStdCommandMode(CID_OBJMOVE);
			break;
		default:
			break;
	}
	ip->ReleaseViewport(vpt);
	return TRUE;
}

EPM_ExtrudeSelectionProcessor::EPM_ExtrudeSelectionProcessor(EPM_ExtrudeMouseProc* mc, EditPatchMod* mod, IObjParam* ip)
    : GenModSelectionProcessor(mc, mod, ip)
{
}

EPM_BevelSelectionProcessor::EPM_BevelSelectionProcessor(EPM_BevelMouseProc* mc, EditPatchMod* mod, IObjParam* ip)
    : GenModSelectionProcessor(mc, mod, ip)
{
}

HCURSOR EPM_ExtrudeSelectionProcessor::GetTransformCursor()
{
	// The static local loads the cursor once, on the first call.
	static HCURSOR cursor = LoadCursorA(hInstance(), MAKEINTRESOURCE(IDC_EXTRUDECUR));
	return cursor;
}

HCURSOR EPM_BevelSelectionProcessor::GetTransformCursor()
{
	static HCURSOR cursor = LoadCursorA(hInstance(), MAKEINTRESOURCE(IDC_BEVELCUR));
	return cursor;
}

void EPM_ExtrudeCMode::ExitMode()
{
	showButton(FALSE);
	setSpinner(IDC_EP_EXTRUDESPINNER, 0);
}

// Three-click drag: click 0 starts the extrusion, click 1 accepts it and starts the bevel from a
// new press point, and click 2 accepts the bevel. The two phases are separate super groups and so
// separate undo entries.
int EPM_BevelMouseProc::proc(HWND hwnd, int msg, int point, int, IPoint2 m)
{
	const TimeValue t = ip->GetTime();
	ViewExp* vpt = ip->GetViewport(hwnd);
	switch (msg)
	{
		case MOUSE_ABORT:
			// Only the running phase is cancelled. After click 1 the extrusion has already been
			// accepted, so an abort then takes back the bevel alone.
			if (point == 1)
				pobj->FinishExtrude(t, FALSE);
			else if (point >= 2)
				pobj->FinishBevel(t, FALSE);
			ip->RedrawViews(t, REDRAW_END);
			break;
		case MOUSE_POINT:
			if (point == 0)
			{
				pobj->StartExtrude(t);
				om = m;
			}
			else if (point == 1)
			{
				pobj->FinishExtrude(t, TRUE);
				pobj->StartBevel(t);
				om = m;
			}
			else
			{
				ip->RedrawViews(t, REDRAW_END);
				pobj->FinishBevel(t, TRUE);
			}
			break;
		case MOUSE_MOVE:
			if (point == 1)
			{
				const float amount = DragAmount(vpt, om, m);
				pobj->ApplyExtrude(t, amount, useLocalNormals());
				setSpinner(IDC_EP_EXTRUDESPINNER, amount);
				ip->RedrawViews(t, REDRAW_INTERACTIVE);
			}
			else if (point == 2)
			{
				const float amount = DragAmount(vpt, om, m);
				pobj->ApplyBevel(t, amount, smoothing(IDC_EP_SM_SMOOTH), smoothing(IDC_EP_SM_SMOOTH2));
				setSpinner(IDC_EP_OUTLINESPINNER, amount);
				ip->RedrawViews(t, REDRAW_INTERACTIVE);
			}
			break;
		case MOUSE_PROPCLICK:
			ip->SetStdCommandMode(CID_OBJMOVE);
			break;
		default:
			break;
	}
	ip->ReleaseViewport(vpt);
	return TRUE;
}

void EPM_BevelCMode::ExitMode()
{
	showButton(FALSE);
	// Only the outline spinner is reset here; FinishExtrude has already cleared the extrude
	// spinner.
	setSpinner(IDC_EP_OUTLINESPINNER, 0);
}

// Bind mode

int EPM_BindCMode::hitTest(HWND hwnd, IPoint2 m, int level)
{
	// Returns the index of the nearest vertex or edge under the cursor, or -1. A vertex hit also
	// sets the member patch, and an edge search accepts only edges of that patch, so the vertex
	// has to be found first.
	const TimeValue t = ip->GetTime();
	ViewExp* vpt = ip->GetViewport(hwnd);
	vpt->ClearSubObjHitList();
	ModContextList list;
	INodeTab nodes;
	ip->GetModContexts(list, nodes);
	// The override makes HitTest work at the requested level whatever level the user is in. It
	// must go back to 0 straight after the loop, or later hit tests would keep using it.
	EditPatchMod::hitLevelOverride = level;
	for (int i = 0; i < list.Count(); ++i)
		pobj->HitTest(t, nodes[i], HITTYPE_POINT, 0, 0, &m, vpt, list[i]);
	EditPatchMod::hitLevelOverride = 0;
	nodes.DisposeTemporary();
	const int kind = level == EP_VERTEX ? PATCH_HIT_VERTEX : PATCH_HIT_EDGE;
	int found = -1;
	DWORD_t best = 9999;
	for (HitRecord* h = vpt->GetSubObjHitList().First(); h; h = h->Next())
	{
		auto* hit = dynamic_cast<PatchHitData*>(h->hitData);
		if (!hit || hit->type != kind)
			continue;
		if (level == EP_EDGE && hit->patch != patch)
			continue;
		// The strict comparison keeps the first of several equally near hits.
		if (h->distance < best)
		{
			best = h->distance;
			found = hit->index;
			if (level == EP_VERTEX)
				patch = hit->patch;
		}
	}
	vpt->ClearSubObjHitList();
	ip->ReleaseViewport(vpt);
	return found;
}

void EPM_BindCMode::drawLine(HWND hwnd)
{
	HDC dc = GetDC(hwnd);
	// XOR drawing makes a second call with the same end points erase the line, so each draw must
	// be paired with an erase before anchor or lineEnd changes.
	SetROP2(dc, R2_XORPEN);
	SetBkMode(dc, TRANSPARENT);
	HPEN pen = CreatePen(PS_DOT, 0, RGB(255, 255, 255));
	HGDIOBJ old = SelectObject(dc, pen);
	MoveToEx(dc, anchor.x, anchor.y, nullptr);
	LineTo(dc, lineEnd.x, lineEnd.y);
	// The pen must be deselected before it can be deleted.
	SelectObject(dc, old);
	DeleteObject(pen);
	ReleaseDC(hwnd, dc);
}

// Returns -1 when no bind is possible or the picks are incomplete, otherwise the kind that
// DoAddHook takes. The table must already have been built for the current patch, which the first
// click does.
int EPM_BindCMode::check(int& v0, int& v1, int& v2, int& v3)
{
	if (!patch || bindVertex < 0 || bindEdge < 0)
		return -1;
	return CheckBind(bindVertex, bindEdge, v0, v1, v2, v3, table, *patch, false, true);
}

int EPM_BindCMode::proc(HWND hwnd, int msg, int point, int, IPoint2 m)
{
	static HCURSOR bindCursor = LoadCursorA(hInstance(), MAKEINTRESOURCE(IDC_BIND_CUR));
	static HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
	int v0 = -1, v1 = -1, v2 = -1, v3 = -1;
	switch (msg)
	{
		case MOUSE_ABORT:
			drawLine(hwnd);
			break;
		case MOUSE_POINT:
			if (point == 0)
			{
				const int v = hitTest(hwnd, m, EP_VERTEX);
				// FALSE ends the interaction, so a first click that misses every vertex starts
				// nothing.
				if (v < 0)
					return FALSE;
				bindVertex = v;
				anchor = lineEnd = m;
				drawLine(hwnd);
				table.build(*patch);
				return TRUE;
			}
			if (point == 1)
			{
				// Erases the rubber line before anything else, since this click ends the
				// interaction whether or not the bind succeeds.
				drawLine(hwnd);
				const int e = hitTest(hwnd, m, EP_EDGE);
				if (e >= 0)
				{
					bindEdge = e;
					const int kind = check(v0, v1, v2, v3);
					if (kind == 0 || kind == 1)
						pobj->DoAddHook(patch, v0, bindVertex, v1, bindEdge, kind);
					else if (kind != -1)
						vxassert(0);
				}
				return FALSE;
			}
			vxassert(0);
			return FALSE;
		case MOUSE_MOVE:
		{
			drawLine(hwnd);
			lineEnd = m;
			drawLine(hwnd);
			const int e = hitTest(hwnd, m, EP_EDGE);
			bool bindable = false;
			if (e >= 0)
			{
				// check reads the member bindEdge, so the edge under the cursor is put there for
				// the test only and the earlier value is restored.
				const int kept = bindEdge;
				bindEdge = e;
				bindable = check(v0, v1, v2, v3) != -1;
				bindEdge = kept;
			}
			SetCursor(bindable ? bindCursor : arrow);
			break;
		}
		case MOUSE_FREEMOVE:
			SetCursor(hitTest(hwnd, m, EP_VERTEX) >= 0 ? bindCursor : arrow);
			break;
		case MOUSE_PROPCLICK:
			ip->SetStdCommandMode(CID_OBJMOVE);
			break;
		default:
			break;
	}
	return TRUE;
}

void EditPatchMod::DoAddHook(PatchMesh* patch, int nMid0, int nVert, int nMid1, int nSeg, int kind)
{
	if (!ip)
		return;
	{
		// Binding is allowed only with exactly one modifier context. The inner scope releases the
		// contexts before the operation runs.
		CModContexts c;
		if (c.List.Count() != 1)
			return;
	}
	// Selects the one mesh that was picked, by address, whatever its selection is.
	CPatchOperation op([patch](PatchMesh& m) { return &m == patch; }, "",
	                   [=](PatchMesh& m, FPatchMesh* f)
	                   {
		                   if (!f)
			                   return false;
		                   // Kind 0 binds the vertex to the edge directly; kind 1 also passes the
		                   // two middle vertices that check returned.
		                   if (kind == 0)
			                   f->AddHook(nVert, nSeg, m);
		                   else if (kind == 1)
			                   f->AddHook(nMid0, nVert, nMid1, nSeg, m);
		                   else
		                   {
			                   vxassert(0);
			                   return false;
		                   }
		                   return true;
	                   },
	                   PART_TOPO, text(IDS_TH_PATCHCHANGE, "Patch Change"),
	                   text(IDS_TH_NOPATCHESSEL, "No patches selected"));
	op.Topology = false;
	RunOperation(op);
}

void EditPatchMod::DoUnbind()
{
	RunOperation(CPatchOperation([](PatchMesh& m) { return m.vertSel.NumberSet() > 0; }, "",
	                             [](PatchMesh& m, FPatchMesh* f)
	                             {
		                             // Hooks live in the FPatchMesh, so without one there is
		                             // nothing to unbind and the mesh is reported as unchanged.
		                             if (!f)
			                             return false;
		                             f->UnbindSelectedVertices(m);
		                             return true;
	                             },
	                             PART_TOPO, text(IDS_TH_PATCHCHANGE, "Patch Change"),
	                             text(IDS_TH_NOVERTSSEL, "No vertices selected")));
}
