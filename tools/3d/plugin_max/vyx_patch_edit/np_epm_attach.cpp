// Attaching another node's patch object and detaching the selected patches into a new node.
#include <algorithm>
#include <cstring>
#include <string>

#include "np.h"
#include "patch_mirror.h"
#include "vyx/misc/debug.h"

// Joins another node's patches to the edited mesh, and splits selected patches off into a node of
// their own. For an attach, the pick callback screens candidates, copies the chosen node's mesh
// and user data, settles the material question with the user and hands the copies to DoAttach,
// which moves them into the edited object's space, merges them and deletes the source node.
// DoPatchDetach walks the edited data through forEachPatchData and gathers the selected patches of
// each mesh into one new object. Both bracket the change between RecordTopologyTags and
// ResolveTopologyChanges. The detach dialog exchanges its text through the file-level DetachName.
int EditPatchMod::attachReorient = 0, EditPatchMod::detachCopy = 0, EditPatchMod::detachReorient = 0;
PickPatchAttach EditPatchMod::pickCB;

namespace
{

// The name the detach dialog edits.
std::string DetachName;

// Whether node is one the modifier edits.
bool ownNode(INode* node)
{
	ModContextList list;
	INodeTab nodes;
	EditPatchMod::ip->GetModContexts(list, nodes);
	bool own = false;
	for (int i = 0; i < nodes.Count(); ++i)
		own = own || nodes[i] == node;
	// GetModContexts can hand out temporary nodes, so the table is disposed once the last
	// comparison is done.
	nodes.DisposeTemporary();
	return own;
}

bool convertible(INode* node, TimeValue t)
{
	// Looks at the object as it leaves the node's modifier stack at time t, the same object Pick
	// converts later.
	Object* obj = node->EvalWorldState(t).obj;
	return obj && obj->CanConvertToType(FENWAPATCHOBJ_CLASS_ID);
}

// Gives the node a material with both selection levels at object level meanwhile.
void setNodeMaterial(INode* node, Mtl* mtl, PatchMesh* patch, FPatchMesh* userData)
{
	// Both levels are saved here and put back after SetMtl. The user data's level is written
	// directly, so its selection channel has to be invalidated after each of the two switches.
	const DWORD_t level = patch->selLevel;
	const int userLevel = userData ? userData->SelLevel : 0;
	patch->selLevel = PATCH_OBJECT;
	if (userData)
	{
		userData->SelLevel = 0;
		userData->InvalidateChannels(PART_SELECT);
	}
	node->SetMtl(mtl);
	patch->selLevel = level;
	if (userData)
	{
		userData->SelLevel = userLevel;
		userData->InvalidateChannels(PART_SELECT);
	}
}

INT_PTR detachDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM)
{
	switch (message)
	{
		case WM_INITDIALOG:
			SetDlgItemTextA(dlg, IDC_DETACH_NAME, DetachName.c_str());
			SetFocus(GetDlgItem(dlg, IDC_DETACH_NAME));
			// FALSE because the focus was set by hand; TRUE would let the system move it to the
			// default control.
			return FALSE;
		case WM_COMMAND:
			if (LOWORD(wParam) == IDOK)
			{
				// Room for 254 characters and the terminator; a longer name is cut.
				char buffer[255] = {};
				GetDlgItemTextA(dlg, IDC_DETACH_NAME, buffer, 255);
				DetachName = buffer;
				EndDialog(dlg, 1);
				return TRUE;
			}
			if (LOWORD(wParam) == IDCANCEL)
			{
				EndDialog(dlg, 0);
				return TRUE;
			}
			return FALSE;
		default:
			return FALSE;
	}
}

} // namespace

INT_PTR DetachDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	return detachDlgProc(dlg, message, wParam, lParam);
}

bool GetDetachName(IObjParam* ip, TSTR& name)
{
	// Made unique on a copy, so a cancelled dialog leaves the caller's name as it came.
	MSTR unique = name;
	ip->MakeNameUnique(unique);
	DetachName = unique.c_str();
	// Anything but 1 counts as no name: 0 comes from Cancel, -1 from a dialog that could not be
	// created.
	if (DialogBoxParamA(hInstance(), MAKEINTRESOURCE(IDD_DETACH), ip->GetMAXHWnd(), detachDlgProc, 0) != 1)
		return false;
	name = DetachName.c_str();
	return true;
}

// Replaces the channel's contents with one map vertex at the origin and one initialised texture
// patch per patch. DoPatchDetach needs this for a part that lacks a channel the new object already
// has, so that texture patches keep the same indices as patches.
void SetDefaultMapChannel(int channel, PatchMesh& mesh)
{
	mesh.setNumMapVerts(channel, 1, FALSE);
	mesh.mapVerts(channel)[0] = Point3(0, 0, 0);
	mesh.setNumMapPatches(channel, mesh.numPatches, FALSE);
	for (int p = 0; p < mesh.numPatches; ++p)
		mesh.mapPatches(channel)[p].Init();
}

// Attach pick mode

BOOL PickPatchAttach::Filter(INode* node)
{
	if (!node || !ep || !EditPatchMod::ip)
		return FALSE;
	// The flag is cleared first, then the test message marks whatever depends on the modifier. A
	// node that comes back flagged is downstream of this modifier, and attaching it would make the
	// object feed on itself.
	node->ClearAFlag(A_DEPENDENCY_TEST);
	ep->NotifyDependents(FOREVER, PART_ALL, REFMSG_TEST_DEPENDENCY);
	if (node->TestAFlag(A_DEPENDENCY_TEST))
		return FALSE;
	const TimeValue t = EditPatchMod::ip->GetTime();
	if (ownNode(node))
		return FALSE;
	return convertible(node, t);
}

BOOL PickPatchAttach::HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int)
{
	INode* node = ip->PickNode(hWnd, m, this);
	if (!node)
		return FALSE;
	return !ownNode(node) && convertible(node, ip->GetTime());
}

BOOL PickPatchAttach::Pick(IObjParam* ip, ViewExp* vpt)
{
	HitRecord* hit = vpt->GetClosestHit();
	vxassert(hit && "node");
	if (!hit || !hit->nodeRef || !ep)
		return FALSE;
	INode* node = hit->nodeRef;
	const TimeValue t = ip->GetTime();
	Object* obj = node->EvalWorldState(t).obj;
	if (!obj || !obj->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
		return FALSE;
	auto* converted = dynamic_cast<FPO*>(obj->ConvertToType(t, FENWAPATCHOBJ_CLASS_ID));
	if (!converted)
		return FALSE;
	// DoAttach changes the mesh and user data it is given and then deletes the node, so it gets
	// copies. An object without user data has some built from the mesh copy.
	PatchMesh mesh = converted->patch;
	FPatchMesh userData = converted->PatchData ? FPatchMesh(*converted->PatchData) : FPatchMesh(&mesh);
	ModContextList list;
	INodeTab nodes;
	ip->GetModContexts(list, nodes);
	bool go = true;
	if (nodes.Count() > 0)
	{
		Mtl* m1 = nodes[0]->GetMtl();
		Mtl* m2 = node->GetMtl();
		// The options dialog appears only if both nodes have a material and the two differ.
		// Declining it skips the attach but still runs the cleanup below.
		if (m1 && m2 && m1 != m2 && !DoAttachMatOptionDialog(ip, ep))
			go = false;
	}
	if (go)
	{
		BOOL canUndo = TRUE;
		ep->DoAttach(node, &mesh, &userData, canUndo);
		// DoAttach clears canUndo when it combined materials with the hold suspended; that part is
		// not recorded, so the undo list is emptied.
		if (!canUndo)
			GetSystemSetting(SYSSET_CLEAR_UNDO);
	}
	nodes.DisposeTemporary();
	// ConvertToType may return the object itself, which still belongs to the node's pipeline; only
	// a separate result is freed here.
	if (converted != obj)
		converted->DeleteThis();
	// FALSE keeps the pick mode running, so several nodes can be attached in a row.
	return FALSE;
}

void PickPatchAttach::EnterMode(IObjParam*)
{
	if (!EditPatchMod::hOpsPanel)
		return;
	if (ICustButton* but = GetICustButton(GetDlgItem(EditPatchMod::hOpsPanel, IDC_ATTACH)))
	{
		but->SetCheck(TRUE);
		ReleaseICustButton(but);
	}
}

void PickPatchAttach::ExitMode(IObjParam*)
{
	if (!EditPatchMod::hOpsPanel)
		return;
	if (ICustButton* but = GetICustButton(GetDlgItem(EditPatchMod::hOpsPanel, IDC_ATTACH)))
	{
		but->SetCheck(FALSE);
		ReleaseICustButton(but);
	}
}

HCURSOR PickPatchAttach::GetHitCursor(IObjParam*)
{
	static HCURSOR cursor = LoadCursorA(hInstance(), MAKEINTRESOURCE(IDC_ATTACH_CUR));
	return cursor;
}

// Returns 1 after an attach and 0 if it could not start, which includes any number of modifier
// contexts other than one. attPatch and attUserData are working copies: they may be mirrored,
// moved and given new material ids in place.
int EditPatchMod::DoAttach(INode* node, PatchMesh* attPatch, FPatchMesh* attUserData, BOOL& canUndo)
{
	if (!ip)
		return 0;
	const TimeValue t = ip->GetTime();
	CModContexts c;
	if (c.List.Count() != 1)
		return 0;
	EditPatchData* d = c.data(0);
	if (!d)
		return 0;
	d->BeginEdit(t);
	FPatchMesh* fpatch = nullptr;
	PatchMesh* patch = d->TempData(this)->GetPatch(t, fpatch);
	if (!patch || !fpatch)
		return 0;
	d->PrepareChange(patch);
	// Has to come before Attach changes the vertex and patch numbering; ResolveTopologyChanges
	// below is its counterpart.
	RecordTopologyTags();
	INode* edited = c.Nodes[0];
	Matrix3 tm;
	if (attachReorient)
	{
		auto pivot = [t](INode* n) { return n->GetNodeTM(t) * Inverse(n->GetObjTMBeforeWSM(t)); };
		// Points multiply from the left, so this reads: source object space, world, source pivot
		// space, then the same coordinates taken in the edited node's pivot space, world, edited
		// object space. The patches end up about the edited pivot as they were about their own.
		// Without reorient they stay where they are in the world.
		tm = Inverse(pivot(node)) * pivot(edited);
	}
	else
		tm = node->GetObjectTM(t) * Inverse(edited->GetObjectTM(t));
	AffineParts parts;
	decomp_affine(tm, &parts);
	// f is the sign of the determinant. A source scaled by -1 on one axis gives a negative f, and
	// moving its points alone would turn the patches inside out.
	if (parts.f < 0)
		mirrorPatches(*attPatch, attUserData);
	for (int i = 0; i < attPatch->numVerts; ++i)
		attPatch->verts[size_t(i)].p = attPatch->verts[size_t(i)].p * tm;
	for (int i = 0; i < attPatch->numVecs; ++i)
		attPatch->vecs[size_t(i)].p = attPatch->vecs[size_t(i)].p * tm;
	attPatch->computeInteriors();

	theHold.Begin();
	Mtl* m1 = edited->GetMtl();
	Mtl* m2 = node->GetMtl();
	int offset = 0;
	bool condense = false;
	if (m1 && m2 && m1 != m2)
	{
		if (attachMat == 0)
		{
			// Ids past the last slot wrap to the sub-material they already show: with 3 slots, id
			// 7 becomes 7 % 3 = 1. A plain material counts as one slot, so all ids become 0.
			const int count = m1->IsMultiMtl() ? std::max(m1->NumSubMtls(), 1) : 1;
			for (int p = 0; p < patch->numPatches; ++p)
				if (patch->getPatchMtlIndex(p) >= count)
					patch->setPatchMtlIndex(p, patch->getPatchMtlIndex(p) % count);
			FitPatchIDsToMaterial(*attPatch, m2);
			condense = condenseMat != 0;
		}
		theHold.Suspend();
		if (attachMat == 1)
		{
			m1 = FitMaterialToPatchIDs(*patch, m1);
			m2 = FitMaterialToPatchIDs(*attPatch, m2);
		}
		Mtl* multi = CombineMaterials(m1, m2, offset);
		// offset is the shift CombineMaterials wants for the attached ids; mode 2 merges the
		// patches with their ids unshifted.
		if (attachMat == 2)
			offset = 0;
		theHold.Resume();
		setNodeMaterial(edited, multi, patch, fpatch);
		m1 = multi;
		canUndo = FALSE;
	}
	else if (!m1 && m2)
	{
		setNodeMaterial(edited, m2, patch, fpatch);
		m1 = m2;
	}
	// The record must be made before Attach grows the mesh and its user data.
	if (theHold.Holding())
		theHold.Put(new PatchRestore(d, this, patch, fpatch, "DoAttach"));
	patch->Attach(attPatch, offset);
	fpatch->Attach(attUserData);
	d->CommitChange(patch, fpatch, TRUE);
	d->tempData->Invalidate(PART_TOPO | PART_GEOM, TRUE);
	// The node's transform and material have been read by now, so it can go.
	ip->DeleteNode(node, TRUE, FALSE);
	ResolveTopologyChanges();
	theHold.Accept(text(IDS_TH_ATTACH, "Attach"));
	if (m1 && condense)
	{
		// The node's material is condensed in place; the stored mesh takes the new ids.
		FPatchMesh* f2 = nullptr;
		if (PatchMesh* again = d->TempData(this)->GetPatch(t, f2))
		{
			d->PrepareChange(again);
			m1 = CondenseMatAssignments(*again, m1);
			d->CommitChange(again, f2, FALSE);
		}
	}
	clearLocalDataFlags(c.List, PMD_DONE);
	NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
	ip->RedrawViews(t, REDRAW_NORMAL);
	return 1;
}

// copy leaves the selected patches in their source as well; reorient leaves the new node's
// transform unset. All contexts contribute to one object and one undo step, and if nothing is
// detached that object is thrown away.
void EditPatchMod::DoPatchDetach(int copy, int reorient)
{
	TSTR name = text(IDS_TH_PATCH, "Patch");
	if (!ip)
		return;
	const TimeValue t = ip->GetTime();
	CModContexts c;
	theHold.Begin();
	RecordTopologyTags();
	auto* newObj = new FPO;
	if (!newObj->PatchData)
		newObj->SetPatchData(new FPatchMesh);
	PatchMesh& out = newObj->patch;
	FPatchMesh& outData = *newObj->PatchData;
	const bool several = c.List.Count() > 1;
	bool asked = false, cancelled = false;
	const auto detach = [&](CPatchVisit& at)
	{
		EditPatchData* d = &at.Data;
		PatchMesh* patch = &at.Patch;
		FPatchMesh* fpatch = at.UserData;
		if (patch->patchSel.NumberSet() == 0)
			return false;
		if (!asked)
		{
			// Asked once, at the first mesh with selected patches and before any mesh is changed;
			// later meshes reuse the answer.
			asked = true;
			if (!GetDetachName(ip, name))
				cancelled = true;
		}
		// A cancelled name ends the detach with nothing changed.
		if (cancelled)
		{
			at.Stop = true;
			return false;
		}
		if (theHold.Holding())
			theHold.Put(new PatchRestore(d, this, patch, fpatch, "DoPatchDetach"));
		// The whole mesh is copied before the source loses anything. The part is then made by
		// deleting the inverse of its selection, and a fully selected mesh is taken as it is.
		PatchMesh part = *patch;
		FPatchMesh partData(*fpatch);
		BitArray verts(part.numVerts), patches = part.patchSel;
		if (!copy)
			DeleteMeshParts(patch, fpatch, verts, patches);
		patches = ~part.patchSel;
		if (patches.NumberSet() > 0)
		{
			// The call on the source may have added orphaned vertices to verts, so the second call
			// needs a fresh set.
			verts = BitArray(part.numVerts);
			DeleteMeshParts(&part, &partData, verts, patches);
		}
		// The sizes before growing are the shifts for this part's indices: after a part with 9
		// vertices, corner 2 of the next one becomes 11.
		const int nv = out.numVerts, nc = out.numVecs, np = out.numPatches;
		out.setNumVerts(nv + part.numVerts, TRUE);
		out.setNumVecs(nc + part.numVecs, TRUE);
		out.setNumPatches(np + part.numPatches, TRUE);
		outData.SetUIVertexSize(out.numVerts);
		outData.SetUIPatchSize(out.numPatches);
		// Parts from several nodes share no object space, so they are brought into world space and
		// the new node gets an identity transform. A single source stays in object space, and the
		// node takes over its object transform.
		const Matrix3 tm = several && !reorient ? at.Node->GetObjectTM(t) : Matrix3(TRUE);
		for (int v = 0; v < part.numVerts; ++v)
		{
			out.verts[size_t(nv + v)] = part.verts[size_t(v)];
			out.verts[size_t(nv + v)].p = part.verts[size_t(v)].p * tm;
			if (v < partData.getUIVertexSize())
			{
				UI_VERTEX uv = partData.getUIVertex(v);
				// Bindings name patches and vertices of this part: shift them by where it lands.
				if (uv.Binding.bBound)
				{
					uv.Binding.nPatch = VXMISC::uint16(uv.Binding.nPatch + np);
					uv.Binding.nPrimary = VXMISC::uint16(uv.Binding.nPrimary + nv);
				}
				outData.getUIVertex(nv + v) = uv;
			}
		}
		for (int v = 0; v < part.numVecs; ++v)
		{
			out.vecs[size_t(nc + v)] = part.vecs[size_t(v)];
			out.vecs[size_t(nc + v)].p = part.vecs[size_t(v)].p * tm;
		}
		for (int p = 0; p < part.numPatches; ++p)
		{
			Patch pa = part.patches[size_t(p)];
			const int n = pa.NumCorners();
			for (int k = 0; k < n; ++k)
			{
				pa.v[k] += nv;
				pa.interior[k] += nc;
			}
			for (int k = 0; k < 2 * n; ++k)
				pa.vec[k] += nc;
			out.patches[size_t(np + p)] = pa;
			if (p < partData.getUIPatchSize())
				outData.getUIPatch(np + p) = partData.getUIPatch(p);
		}
		const int maps = std::max(out.getNumMaps(), part.getNumMaps());
		if (out.getNumMaps() != maps)
			out.setNumMaps(maps, TRUE);
		if (part.getNumMaps() != maps)
			part.setNumMaps(maps, TRUE);
		for (int ch = 0; ch < maps; ++ch)
		{
			const bool a = out.getNumMapPatches(ch) > 0, b = part.getNumMapPatches(ch) > 0;
			if (a && !b)
				SetDefaultMapChannel(ch, part);
			else if (b && !a)
			{
				// The new object's patches so far get a default channel too.
				out.setNumMapVerts(ch, 1, FALSE);
				out.mapVerts(ch)[0] = Point3(0, 0, 0);
				// np and not out.numPatches, which already counts this part; the merge loop below
				// grows the channel to that size. For the first part np is 0 and only the single
				// map vertex is added, so 16 map vertices of that part land at 1 to 16.
				out.setNumMapPatches(ch, np, FALSE);
				for (int p = 0; p < np; ++p)
					out.mapPatches(ch)[p].Init();
			}
		}
		for (int ch = 0; ch < std::min(out.getNumMaps(), part.getNumMaps()); ++ch)
		{
			const int m0 = out.getNumMapVerts(ch), count = part.getNumMapVerts(ch);
			out.setNumMapVerts(ch, m0 + count, TRUE);
			for (int v = 0; v < count; ++v)
				out.mapVerts(ch)[m0 + v] = part.mapVerts(ch)[v];
			if (out.getNumMapPatches(ch) > 0 || part.getNumMapPatches(ch) > 0)
			{
				out.setNumMapPatches(ch, out.numPatches, TRUE);
				for (int p = 0; p < part.numPatches && p < part.getNumMapPatches(ch); ++p)
				{
					TVPatch tp = part.mapPatches(ch)[p];
					const int n = part.patches[size_t(p)].NumCorners();
					for (int k = 0; k < n; ++k)
					{
						tp.tv[k] += m0;
						// A negative interior or handle means there is none; shifting it could
						// turn it into a valid index.
						if (tp.interiors[k] >= 0)
							tp.interiors[k] += m0;
					}
					for (int k = 0; k < 2 * n; ++k)
						if (tp.handles[k] >= 0)
							tp.handles[k] += m0;
					out.mapPatches(ch)[np + p] = tp;
				}
			}
		}
		d->CommitChange(patch, fpatch, TRUE);
		d->tempData->Invalidate(PART_TOPO, TRUE);
		return true;
	};
	// No label, since the hold is already open. UserData skips data without user data, which the
	// visitor dereferences.
	const bool detached = forEachPatchData(nullptr, detach, {.Prepare = true, .UserData = true});
	if (detached && !cancelled)
	{
		// Only vertices, vectors and patches were appended; the edges are derived from the patches
		// once all parts are in.
		out.computeInteriors();
		out.buildLinkages();
		INode* newNode = ip->CreateObjectNode(newObj);
		newNode->SetMtl(c.Nodes[0]->GetMtl());
		newNode->SetName(name.c_str());
		out.InvalidateGeomCache();
		if (!reorient)
			newNode->SetNodeTM(t, several ? Matrix3(TRUE) : c.Nodes[0]->GetObjectTM(t));
		ResolveTopologyChanges();
		theHold.Accept(text(IDS_TH_DETACHPATCH, "Detach Patch"));
	}
	else
	{
		// Cancelling happens before any change. In the other case no patch was selected and no
		// record was put in the hold.
		if (cancelled)
			theHold.Cancel();
		else
			theHold.End();
		// No node took the object, so it is freed here; out and outData refer into it and must not
		// be used afterwards.
		newObj->DeleteThis();
		if (!asked)
			ip->DisplayTempPrompt(text(IDS_TH_NOPATCHESSEL, "No patches selected").c_str(), 2000);
	}
	NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE);
	ip->RedrawViews(t, REDRAW_NORMAL);
}
