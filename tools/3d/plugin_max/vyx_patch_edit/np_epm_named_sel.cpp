// Named selection sets: the modifier's names, each node's sets, the host's named-selection box,
// copy and paste through the patch clipboard, their undo records, and the selection count.
#include <cstdio>

#include "np.h"

namespace
{

// Every level other than vertex and edge maps to the patch type, so callers check for levels 1 to
// 3 first.
int clipType(int level)
{
	return level == EP_VERTEX ? CLIP_P_VERT : level == EP_EDGE ? CLIP_P_EDGE : CLIP_P_PATCH;
}

} // namespace

GenericNamedSelSetList& EditPatchData::NamedSetList(EditPatchMod* mod)
{
	return mod->selLevel == EP_VERTEX ? vselSet : mod->selLevel == EP_EDGE ? eselSet : pselSet;
}

// Counts from 0, whereas setNames counts levels from 1: list k belongs to setNames[k + 1].
GenericNamedSelSetList& EditPatchData::NamedSetListAt(int k)
{
	return k == 0 ? vselSet : k == 1 ? eselSet : pselSet;
}

// Undo records

void ChangeNamedSetRestore::Restore(int)
{
	// The list may have become shorter since the record was made, so a stale index is ignored here
	// and in Redo.
	if (index < 0 || index >= list->Count())
		return;
	// The current set is saved first, because the next line overwrites it and Redo needs it.
	after = (*list)[index];
	(*list)[index] = before;
}

void ChangeNamedSetRestore::Redo()
{
	if (index >= 0 && index < list->Count())
		(*list)[index] = after;
}

void EPSelSetNameRestore::Restore(int isUndo)
{
	// The current name is kept only for a real undo, the case in which a redo can follow.
	if (isUndo)
		after = *slot;
	*slot = before;
	if (EditPatchMod::ip)
		EditPatchMod::ip->NamedSelSetListChanged();
}

void EPSelSetNameRestore::Redo()
{
	*slot = after;
	if (EditPatchMod::ip)
		EditPatchMod::ip->NamedSelSetListChanged();
}

// Copies all three selections as they are now, so the record must be created before the selection
// is changed.
PatchSelRestore::PatchSelRestore(EditPatchData* d, EditPatchMod* m, PatchMesh* patch)
    : oldVSel(patch->vertSel), oldESel(patch->edgeSel), oldPSel(patch->patchSel), t(GetCOREInterface()->GetTime()),
      data(d), mod(m)
{
}

// Puts back the old or the new selections, but only while the patch is cached at the time the
// record was made. Otherwise it just invalidates the temporary data. The surface panel and the
// dependents are notified either way.
void PatchSelRestore::swap(bool undo, bool toOld)
{
	if (data->tempData && data->TempData(mod)->IsPatchCached(t))
	{
		FPatchMesh* fpatch = nullptr;
		if (PatchMesh* patch = data->TempData(mod)->GetPatch(t, fpatch))
		{
			// The new selections are captured once, on the first undo, before they are
			// overwritten. Until that has happened a redo leaves the selection alone.
			if (undo && !gotRedo)
			{
				newVSel = patch->vertSel, newESel = patch->edgeSel, newPSel = patch->patchSel;
				gotRedo = 1;
			}
			if (toOld)
				patch->vertSel = oldVSel, patch->edgeSel = oldESel, patch->patchSel = oldPSel;
			else if (gotRedo)
				patch->vertSel = newVSel, patch->edgeSel = newESel, patch->patchSel = newPSel;
		}
		data->tempData->Invalidate(PMD_RESTORE_PARTS, TRUE);
	}
	else if (data->tempData)
		data->tempData->Invalidate(PMD_RESTORE_PARTS, FALSE);
	mod->InvalidateSurfaceUI();
	mod->NotifyDependents(FOREVER, PMD_RESTORE_PARTS, REFMSG_CHANGE);
}

// Names

int EditPatchMod::FindSet(const TSTR& name, int level)
{
	vxassert(level > 0 && level < 4);
	// The range is tested again after the assertion, so a bad level yields -1 rather than an
	// access outside setNames.
	if (level <= 0 || level >= 4)
		return -1;
	for (int i = 0; i < setNames[level].Count(); ++i)
		if (*setNames[level][i] == name)
			return i;
	return -1;
}

// Stores a heap copy that setNames owns until RemoveSet deletes it. Duplicates are not detected
// here; NewSetFromCurSel and PasteNamedSelection call FindSet first.
void EditPatchMod::AddSet(const TSTR& name, int level)
{
	vxassert(level > 0 && level < 4);
	if (level <= 0 || level >= 4)
		return;
	auto* s = new TSTR(name);
	setNames[level].Append(1, &s);
}

void EditPatchMod::RemoveSet(const TSTR& name, int level)
{
	// Pending names are matched to the nodes' sets by position, so they must be copied before an
	// entry goes. With A, B and C pending, removing A first would give B's name to the set of A.
	CopySetNamesToLocalData();
	vxassert(level > 0 && level < 4);
	const int i = FindSet(name, level);
	if (i < 0)
		return;
	// The table holds only pointers, so the string is freed before its entry is removed.
	delete setNames[level][i];
	setNames[level].Delete(i, 1);
}

// Runs once after loading a scene whose nodes do not carry the names yet. Methods that change or
// look up sets call it first, and the cleared flag turns later calls into no-ops.
void EditPatchMod::CopySetNamesToLocalData()
{
	if (!ip || !setNamesToCopy)
		return;
	CModContexts c;
	for (int i = 0; i < c.List.Count(); ++i)
		if (EditPatchData* d = c.data(i))
			for (int k = 0; k < 3; ++k)
			{
				GenericNamedSelSetList& list = d->NamedSetListAt(k);
				// Only positions present on both sides are named: with three names and two sets,
				// the third name is skipped for that node.
				const int n = std::min(list.Count(), setNames[k + 1].Count());
				for (int j = 0; j < n; ++j)
					list.GetName(j) = *setNames[k + 1][j];
			}
	setNamesToCopy = 0;
}

// Returns a pointer into the live mesh data, so writing through it changes the selection. The
// result is null at the tile level without an FPatchMesh and at levels without a selection;
// callers that dereference it directly first restrict themselves to levels 1 to 3.
BitArray* EditPatchMod::GetLevelSelectionSet(PatchMesh* patch, FPatchMesh* fpatch)
{
	switch (selLevel)
	{
		case EP_VERTEX:
			return &patch->vertSel;
		case EP_EDGE:
			return &patch->edgeSel;
		case EP_PATCH:
			return &patch->patchSel;
		case EP_TILE:
			return fpatch ? &fpatch->TileSel : nullptr;
		default:
			vxassert(0);
			return nullptr;
	}
}

void EditPatchMod::SetupNamedSelDropDown()
{
	if (!ip || selLevel == EP_OBJECT)
		return;
	ip->ClearSubObjectNamedSelSets();
	// Other levels have no named sets, so their box stays empty after the clear.
	if (selLevel >= 1 && selLevel <= 3)
		for (int i = 0; i < setNames[selLevel].Count(); ++i)
			ip->AppendSubObjectNamedSelSet(setNames[selLevel][i]->c_str());
}

int EditPatchMod::NumNamedSelSets()
{
	// Giving 0 outside levels 1 to 3 lets the get and set methods below check index and level with
	// one comparison.
	return selLevel >= 1 && selLevel <= 3 ? setNames[selLevel].Count() : 0;
}

TSTR EditPatchMod::GetNamedSelSetName(int i)
{
	return i >= 0 && i < NumNamedSelSets() ? *setNames[selLevel][i] : TSTR();
}

void EditPatchMod::SetNamedSelSetName(int i, TSTR& newName)
{
	if (!ip || i < 0 || i >= NumNamedSelSets())
		return;
	CopySetNamesToLocalData();
	TSTR* slot = setNames[selLevel][i];
	if (theHold.Holding())
		theHold.Put(new EPSelSetNameRestore(this, slot));
	// The old name must be copied before the slot is overwritten, since the nodes' sets are found
	// by it.
	const TSTR old = *slot;
	*slot = newName;
	CModContexts c;
	for (int k = 0; k < c.List.Count(); ++k)
		if (EditPatchData* d = c.data(k))
			d->NamedSetList(this).RenameSet(old, newName);
}

void EditPatchMod::NewSetByOperator(TSTR& newName, Tab<int>& sets, int op)
{
	CopySetNamesToLocalData();
	if (selLevel < 1 || selLevel > 3)
		return;
	AddSet(newName, selLevel);
	if (!ip || sets.Count() == 0)
		return;
	CModContexts c;
	for (int i = 0; i < c.List.Count(); ++i)
	{
		EditPatchData* d = c.data(i);
		if (!d)
			continue;
		GenericNamedSelSetList& list = d->NamedSetList(this);
		BitArray* first = list.GetSetByIndex(sets[0]);
		// Works on a copy, so the source set stays as it was.
		BitArray bits = first ? *first : BitArray();
		for (int k = 1; k < sets.Count(); ++k)
		{
			BitArray* s = list.GetSetByIndex(sets[k]);
			if (!s)
				continue;
			// Operator 1 is union, 2 intersection and 3 subtraction from the first set. With
			// {1,2,3} and {3,4} they give {1,2,3,4}, {3} and {1,2}.
			if (op == 1)
				bits |= *s;
			else if (op == 2)
				bits &= *s;
			else if (op == 3)
				bits &= ~*s;
		}
		list.AppendSet(bits, 0, newName);
	}
}

// The clipboard

namespace
{

// Ends with the index of the chosen name in the table passed at creation, or -1 for a cancel or no
// selection.
INT_PTR copyDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	switch (message)
	{
		case WM_INITDIALOG:
		{
			auto* names = reinterpret_cast<Tab<TSTR*>*>(lParam);
			for (int i = 0; i < names->Count(); ++i)
			{
				const LRESULT at =
				    SendDlgItemMessageA(hDlg, IDC_NS_LIST, LB_ADDSTRING, 0, LPARAM((*names)[i]->c_str()));
				// A list box may sort its entries, so the table index is stored with each one
				// instead of relying on its position.
				SendDlgItemMessageA(hDlg, IDC_NS_LIST, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
			}
			return TRUE;
		}
		case WM_COMMAND:
			if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == IDC_NS_LIST && HIWORD(wParam) == LBN_DBLCLK))
			{
				const LRESULT sel = SendDlgItemMessageA(hDlg, IDC_NS_LIST, LB_GETCURSEL, 0, 0);
				EndDialog(hDlg, sel < 0
				                    ? -1
				                    : INT_PTR(SendDlgItemMessageA(hDlg, IDC_NS_LIST, LB_GETITEMDATA, WPARAM(sel), 0)));
				return TRUE;
			}
			if (LOWORD(wParam) == IDCANCEL)
			{
				EndDialog(hDlg, -1);
				return TRUE;
			}
			break;
		case WM_CLOSE:
			EndDialog(hDlg, -1);
			return TRUE;
		default:
			break;
	}
	return FALSE;
}

INT_PTR pasteDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	// Only WM_INITDIALOG receives the pointer, so it is kept here for the later OK command. That
	// works for one open dialog at a time.
	static TSTR* name = nullptr;
	switch (message)
	{
		case WM_INITDIALOG:
			name = reinterpret_cast<TSTR*>(lParam);
			SetDlgItemTextA(hDlg, IDC_NS_NAME, name->c_str());
			return TRUE;
		case WM_COMMAND:
			if (LOWORD(wParam) == IDOK)
			{
				// The name is cut to 255 characters plus the terminator.
				char buf[256] = {};
				GetDlgItemTextA(hDlg, IDC_NS_NAME, buf, int(sizeof(buf)));
				*name = buf;
				EndDialog(hDlg, 1);
				return TRUE;
			}
			if (LOWORD(wParam) == IDCANCEL)
			{
				EndDialog(hDlg, 0);
				return TRUE;
			}
			break;
		case WM_CLOSE:
			EndDialog(hDlg, 0);
			return TRUE;
		default:
			break;
	}
	return FALSE;
}

} // namespace

void EditPatchMod::CopyNamedSelection()
{
	CopySetNamesToLocalData();
	if (selLevel < 1 || selLevel > 3 || !ip)
		return;
	const INT_PTR index = DialogBoxParamA(hInstance(), MAKEINTRESOURCE(IDD_NAMEDSET_COPY), ip->GetMAXHWnd(),
	                                      copyDlgProc, LPARAM(&setNames[selLevel]));
	if (index < 0 || index >= setNames[selLevel].Count())
		return;
	const TSTR name = *setNames[selLevel][int(index)];
	// The clip gets its own copies of the name and sets, so later edits to the nodes do not alter
	// it.
	auto* clip = new PatchNamedSelClip(name);
	CModContexts c;
	for (int i = 0; i < c.List.Count(); ++i)
		if (EditPatchData* d = c.data(i))
			if (BitArray* set = d->NamedSetList(this).GetSet(name))
			{
				auto* copy = new BitArray(*set);
				clip->sets.Append(1, &copy);
			}
	ip->SetPatchNamedSelClip(clip, clipType(selLevel));
	UpdatePasteButton();
}

void EditPatchMod::PasteNamedSelection()
{
	CopySetNamesToLocalData();
	if (selLevel < 1 || selLevel > 3 || !ip)
		return;
	PatchNamedSelClip* clip = ip->GetPatchNamedSelClip(clipType(selLevel));
	if (!clip)
		return;
	TSTR name = clip->name;
	// Asks again until the name is unused at this level. The dialog edits name in place, and any
	// result but 1, a failed dialog included, abandons the paste before anything has changed.
	while (FindSet(name, selLevel) >= 0)
		if (DialogBoxParamA(hInstance(), MAKEINTRESOURCE(IDD_NAMEDSET_PASTE), ip->GetMAXHWnd(), pasteDlgProc,
		                    LPARAM(&name)) != 1)
			return;
	AddSet(name, selLevel);
	CModContexts c;
	// Sets are handed out by position: with two sets in the clip and three nodes, the third node
	// gets an empty set.
	for (int i = 0; i < c.List.Count(); ++i)
		if (EditPatchData* d = c.data(i))
			d->NamedSetList(this).AppendSet(i < clip->sets.Count() ? *clip->sets[i] : BitArray(), 0, name);
	// The name must already be registered through AddSet, because ActivateSubSelSet returns when
	// FindSet does not know it.
	ActivateSubSelSet(name);
	ip->SetCurNamedSelSet(name.c_str());
	SetupNamedSelDropDown();
}

// The sets at the current level

void EditPatchMod::ActivateSubSelSet(TSTR& name)
{
	CopySetNamesToLocalData();
	if (!ip || selLevel < 1 || selLevel > 3 || FindSet(name, selLevel) < 0)
		return;
	forEachPatchData(text(IDS_TH_SELECT, "Select").c_str(),
	                 [&](CPatchVisit& v)
	                 {
		                 // Nodes without a set of this name keep their current selection.
		                 if (BitArray* set = v.Data.NamedSetList(this).GetSet(name))
		                 {
			                 // The record has to be made before the copy below, or it would store
			                 // the new selection as the old one.
			                 if (theHold.Holding())
				                 theHold.Put(new PatchSelRestore(&v.Data, this, &v.Patch));
			                 CopySetKeepSize(*GetLevelSelectionSet(&v.Patch, v.UserData), *set);
			                 SelectionChanged();
		                 }
		                 v.Data.CommitChange(&v.Patch, v.UserData, FALSE);
		                 v.Data.tempData->Invalidate(PART_SELECT, TRUE);
		                 return true;
	                 });
	NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE);
	ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
}

void EditPatchMod::NewSetFromCurSel(TSTR& name)
{
	CopySetNamesToLocalData();
	if (!ip || selLevel < 1 || selLevel > 3)
		return;
	forEachPatchData(nullptr,
	                 [&](CPatchVisit& v)
	                 {
		                 GenericNamedSelSetList& list = v.Data.NamedSetList(this);
		                 const BitArray& sel = *GetLevelSelectionSet(&v.Patch, v.UserData);
		                 // An existing set of this name is overwritten, so saving under a known
		                 // name updates it. The name itself is added after the loop, and only if
		                 // it is new.
		                 if (BitArray* set = list.GetSet(name))
			                 *set = sel;
		                 else
			                 list.AppendSet(sel, 0, name);
		                 return false;
	                 },
	                 {.BeginEdit = false});
	if (FindSet(name, selLevel) < 0)
		AddSet(name, selLevel);
}

void EditPatchMod::RemoveSubSelSet(TSTR& name)
{
	CopySetNamesToLocalData();
	if (!ip || selLevel < 1 || selLevel > 3)
		return;
	const TimeValue t = ip->GetTime();
	CModContexts c;
	for (int i = 0; i < c.List.Count(); ++i)
		if (EditPatchData* d = c.data(i))
		{
			d->TempData(this);
			d->BeginEdit(t);
			d->NamedSetList(this).RemoveSet(name);
		}
	// Comes after the nodes' sets are removed. Its own call to copy the names does nothing by
	// then, as the copy at the top has already run.
	RemoveSet(name, selLevel);
	ip->ClearCurNamedSelSet();
	SetupNamedSelDropDown();
}

// The selection count and the refresh after a selection change

void EditPatchMod::ShowSelectionCount()
{
	if (!hSelectPanel || !ip)
		return;
	if (selLevel == EP_OBJECT)
	{
		SetDlgItemTextA(hSelectPanel, IDC_NUMSEL_LABEL, text(IDS_TH_WHOLE_OBJECT, "Whole Object Selected").c_str());
		return;
	}
	const TimeValue t = ip->GetTime();
	int total = 0;
	BitArray* last = nullptr;
	CModContexts c;
	for (int i = 0; i < c.List.Count(); ++i)
	{
		EditPatchData* d = c.data(i);
		// Nodes whose patch is not cached at the current time are left out of the count.
		if (!d || !d->tempData || !d->tempData->IsPatchCached(t))
			continue;
		BitArray* sel = GetLevelSelectionSet(d->tempData->patch, d->tempData->fpatch);
		if (!sel)
			continue;
		const int n = sel->NumberSet();
		total += n;
		// Remembers the last non-empty selection. When the total is 1, this is the one holding the
		// selected element.
		if (n)
			last = sel;
	}
	static const int one[5] = {0, IDS_TH_NUMVERTSEL1, IDS_TH_NUMEDGESEL1, IDS_TH_NUMPATCHSEL1, 0};
	static const int many[5] = {0, IDS_TH_NUMVERTSEL, IDS_TH_NUMEDGESEL, IDS_TH_NUMPATCHSEL, 0};
	static const char* const oneText[5] = {"", "Vertex %d Selected", "Edge %d Selected", "Patch %d Selected",
	                                       "Tile %d Selected"};
	static const char* const manyText[5] = {"", "%d Vertices Selected", "%d Edges Selected", "%d Patches Selected",
	                                        "%d Tiles Selected"};
	// Keeps the index within the five-entry tables below. Level 4 has no string ids and uses its
	// built-in text directly.
	const int level = std::clamp(selLevel, 1, 4);
	int value = total;
	TSTR format;
	// A single element is shown by its 1-based number, otherwise the count is shown: bit 4 alone
	// gives "Vertex 5 Selected", while 3 and 2 vertices on two nodes give "5 Vertices Selected".
	if (total == 1 && last)
	{
		for (int b = 0; b < last->GetSize(); ++b)
			if ((*last)[b])
			{
				value = b + 1;
				break;
			}
		format = level == 4 ? TSTR(oneText[4]) : text(one[level], oneText[level]);
	}
	else
		format = level == 4 ? TSTR(manyText[4]) : text(many[level], manyText[level]);
	char buf[256];
	// The format may come from the string resources, so each of those strings must contain exactly
	// one integer placeholder.
	std::snprintf(buf, sizeof(buf), format.c_str(), value);
	SetDlgItemTextA(hSelectPanel, IDC_NUMSEL_LABEL, buf);
}

// Refreshes only what depends on the selection: the matching named set at every level, then the
// open panel that belongs to the current level.
void EditPatchMod::SelectionChanged()
{
	MatchNamedSelection();
	if (hSurfPanel && selLevel == EP_PATCH)
		InvalidateSurfaceUI();
	if (hTilePanel && selLevel == EP_TILE)
		InvalidateTileUI();
	if (hEdgePanel && selLevel == EP_EDGE)
		InvalidateEdgeUI();
}
