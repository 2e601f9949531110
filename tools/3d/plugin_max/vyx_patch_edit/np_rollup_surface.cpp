// The Surface Properties rollup: material id, smoothing groups and tile counts of the selected
// patches, with its two selection dialogs and the smoothing-group operations.
#include <cstdio>

#include "np.h"
#include "vyx/misc/debug.h"

namespace
{

// Null until the panel's WM_INITDIALOG fills them and null again after WM_DESTROY, so code that
// uses them tests for null first.
ISpinnerControl *IdSpin = nullptr, *USpin = nullptr, *VSpin = nullptr;

// The selection dialogs' values, kept between uses.
struct CMatSelect
{
	// Counted from 1 as the user sees it; the caller takes 1 off before it selects.
	int Id = 1;
	BOOL Clear = TRUE;
} MatSelect;
struct CSmoothSelect
{
	DWORD_t Bits = 1;
	BOOL Clear = TRUE;
	// Mask of the groups that no patch uses, worked out afresh before each opening of the dialog
	// so that their buttons can be hidden.
	DWORD_t Absent = 0;
} SmoothSelect;

// Gives null when the control is missing. Otherwise the caller owns the returned interface and
// must hand it to ReleaseISpinner. Limits go in before the value so that the value is held to the
// right range, and FALSE keeps the setup from sending change messages.
ISpinnerControl* intSpinner(HWND dlg, int spin, int edit, int lo, int hi, int value)
{
	ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, spin));
	if (!s)
		return nullptr;
	s->SetLimits(lo, hi, FALSE);
	s->LinkToEdit(GetDlgItem(dlg, edit), EDITTYPE_INT);
	s->SetValue(value, FALSE);
	return s;
}

// Relies on the 32 button ids running on without a gap from IDC_SMOOTH_GRP1. Without the check
// type a button would not stay down after a click, and buttonPressed could not read its state.
void makeCheckButtons(HWND dlg)
{
	for (int k = 0; k < 32; ++k)
		if (ICustButton* b = GetICustButton(GetDlgItem(dlg, IDC_SMOOTH_GRP1 + k)))
		{
			b->SetType(CBT_CHECK);
			ReleaseICustButton(b);
		}
}

// The 32 group buttons: hidden groups hidden, invalid ones blank and released, the others
// numbered and pressed by their bit.
void showSmoothButtons(HWND dlg, DWORD_t bits, DWORD_t invalid, DWORD_t hidden)
{
	for (int k = 0; k < 32; ++k)
	{
		HWND w = GetDlgItem(dlg, IDC_SMOOTH_GRP1 + k);
		if (!w)
			continue;
		// The shift is done on an unsigned value so that group 32, bit 31, is well defined.
		const DWORD_t bit = DWORD_t(1) << k;
		if (hidden & bit)
		{
			ShowWindow(w, SW_HIDE);
			continue;
		}
		// Needed because an earlier call may have hidden this button.
		ShowWindow(w, SW_SHOW);
		ICustButton* b = GetICustButton(w);
		if (!b)
			continue;
		if (invalid & bit)
		{
			b->SetText("");
			b->SetCheck(FALSE);
		}
		else
		{
			char caption[8];
			std::snprintf(caption, sizeof(caption), "%d", k + 1);
			b->SetText(caption);
			b->SetCheck((bits & bit) != 0);
		}
		ReleaseICustButton(b);
		InvalidateRect(w, nullptr, TRUE);
	}
}

// A missing control counts as not pressed. The interface is fetched and released within the call,
// so nothing is held between messages.
bool buttonPressed(HWND dlg, int id)
{
	bool on = false;
	if (ICustButton* b = GetICustButton(GetDlgItem(dlg, id)))
	{
		on = b->IsChecked() != 0;
		ReleaseICustButton(b);
	}
	return on;
}

void centre(HWND dlg)
{
	HWND parent = GetParent(dlg);
	RECT p{}, r{};
	if (!parent || !GetWindowRect(parent, &p) || !GetWindowRect(dlg, &r))
		return;
	const int w = r.right - r.left, h = r.bottom - r.top;
	// Works on the sum of both edges: a parent from 100 to 900 and a dialog 300 wide give (1000 -
	// 300) / 2 = 350, which leaves 250 on either side.
	SetWindowPos(dlg, nullptr, (p.left + p.right - w) / 2, (p.top + p.bottom - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

} // namespace

// Works on MatSelect directly and ignores the passed parameter. OK stores the values and ends with
// 1; Cancel ends with 0 and leaves MatSelect as it was.
INT_PTR SelectByMatDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM)
{
	// Static because it has to last from WM_INITDIALOG to the closing command, so only one
	// instance of the dialog can be open at a time.
	static ISpinnerControl* spin = nullptr;
	switch (message)
	{
		case WM_INITDIALOG:
			spin = intSpinner(dlg, IDC_MAT_IDSPIN, IDC_MAT_ID, 1, 65535, MatSelect.Id);
			CheckDlgButton(dlg, IDC_CLEARSELECTION, MatSelect.Clear);
			centre(dlg);
			return TRUE;
		case WM_COMMAND:
			if (LOWORD(wParam) == IDOK)
			{
				// Read before the release below, after which the interface is no longer valid.
				if (spin)
					MatSelect.Id = spin->GetIVal();
				MatSelect.Clear = IsDlgButtonChecked(dlg, IDC_CLEARSELECTION) == BST_CHECKED;
				ReleaseISpinner(spin);
				spin = nullptr;
				EndDialog(dlg, 1);
				return TRUE;
			}
			if (LOWORD(wParam) == IDCANCEL)
			{
				ReleaseISpinner(spin);
				spin = nullptr;
				EndDialog(dlg, 0);
				return TRUE;
			}
			return FALSE;
		default:
			return FALSE;
	}
}

INT_PTR SelectBySmoothDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM)
{
	switch (message)
	{
		case WM_INITDIALOG:
			makeCheckButtons(dlg);
			// Nothing is passed as invalid, since these buttons show a chosen filter and not the
			// state of patches.
			showSmoothButtons(dlg, SmoothSelect.Bits, 0, SmoothSelect.Absent);
			CheckDlgButton(dlg, IDC_CLEARSELECTION, SmoothSelect.Clear);
			centre(dlg);
			return TRUE;
		case WM_COMMAND:
		{
			const int id = LOWORD(wParam);
			if (id >= IDC_SMOOTH_GRP1 && id < IDC_SMOOTH_GRP1 + 32)
			{
				const DWORD_t bit = DWORD_t(1) << (id - IDC_SMOOTH_GRP1);
				// By the time the command arrives the button has its new state, so the bit is
				// copied from it rather than flipped.
				SmoothSelect.Bits = buttonPressed(dlg, id) ? SmoothSelect.Bits | bit : SmoothSelect.Bits & ~bit;
				return TRUE;
			}
			if (id == IDOK)
			{
				SmoothSelect.Clear = IsDlgButtonChecked(dlg, IDC_CLEARSELECTION) == BST_CHECKED;
				EndDialog(dlg, 1);
				return TRUE;
			}
			if (id == IDCANCEL)
			{
				EndDialog(dlg, 0);
				return TRUE;
			}
			return FALSE;
		}
		default:
			return FALSE;
	}
}

// Returns the groups of the first selected patch and puts into invalid each bit in which a later
// one differs from it. Patches with 0b011 and 0b001 return 0b011 with invalid 0b010: group 1 is
// common, group 2 is mixed. With nothing selected both are 0.
DWORD_t EditPatchMod::GetSelSmoothBits(DWORD_t& invalid)
{
	invalid = 0;
	if (!ip)
		return 0;
	DWORD_t bits = 0;
	bool first = true;
	forEachPatchData(nullptr,
	                 [&](CPatchVisit& v)
	                 {
		                 const PatchMesh& m = v.Patch;
		                 for (int p = 0; p < m.numPatches; ++p)
		                 {
			                 if (!m.patchSel[p])
				                 continue;
			                 // Comparing with the first patch alone is enough: if two patches
			                 // differ in a bit, at least one of them differs from the first.
			                 const DWORD_t g = m.patches[size_t(p)].smGroup;
			                 if (first)
				                 bits = g, first = false;
			                 else if (g != bits)
				                 invalid |= g ^ bits;
		                 }
		                 return false;
	                 });
	return bits;
}

// Unites the groups of all patches visited, selected or not, because the result tells which groups
// a selection could find.
DWORD_t EditPatchMod::GetUsedSmoothBits()
{
	if (!ip)
		return 0;
	DWORD_t used = 0;
	forEachPatchData(nullptr,
	                 [&](CPatchVisit& v)
	                 {
		                 for (int p = 0; p < v.Patch.numPatches; ++p)
			                 used |= v.Patch.patches[size_t(p)].smGroup;
		                 return false;
	                 },
	                 {.BeginEdit = false});
	return used;
}

// One shared group is enough: bits 0b0110 selects a patch with 0b0100. Without clear the matches
// are added to the present selection; with clear and no matching patch the selection ends up
// empty.
void EditPatchMod::SelectBySmoothGroup(DWORD_t bits, BOOL clear)
{
	CPatchOperation op([](PatchMesh&) { return true; }, "",
	                   [=](PatchMesh& m, FPatchMesh*)
	                   {
		                   if (clear)
			                   m.patchSel.ClearAll();
		                   for (int p = 0; p < m.numPatches; ++p)
			                   if (m.patches[size_t(p)].smGroup & bits)
				                   m.patchSel.Set(p);
		                   return true;
	                   },
	                   PART_SELECT, text(IDS_TH_SELECTBYSMOOTH, "Select By Smooth Groups"), "");
	op.Topology = false;
	op.AlwaysAccept = true;
	op.SelectionRecord = true;
	RunOperation(op);
	SelectionChanged();
}

// Changes only the groups named in which and takes their new state from bits; the other groups of
// each selected patch stay as they are.
void EditPatchMod::SetSelSmoothBits(DWORD_t bits, DWORD_t which)
{
	CPatchOperation op([](PatchMesh&) { return true; }, "SetSelSmoothBits",
	                   [=](PatchMesh& m, FPatchMesh*)
	                   {
		                   for (int p = 0; p < m.numPatches; ++p)
			                   if (m.patchSel[p])
			                   {
				                   DWORD_t& g = m.patches[size_t(p)].smGroup;
				                   // With g 0b0101, which 0b0010 and bits 0b0010 this gives
				                   // 0b0111; with bits 0 it leaves 0b0101.
				                   g = (g & ~which) | (bits & which);
			                   }
		                   return true;
	                   },
	                   PART_TOPO, text(IDS_TH_ASSIGNSMOOTH, "Assign Smooth Group"), "");
	op.Topology = false;
	op.AlwaysAccept = true;
	RunOperation(op);
	SelectionChanged();
	InvalidateSurfaceUI();
}

void EditPatchMod::SetSurfDlgEnables()
{
	if (!hSurfPanel)
		return;
	vxassert(ip);
	// The controls are touched only at patch level; elsewhere the call leaves them alone.
	if (!ip || GetSubObjectLevel() != EP_PATCH)
		return;
	for (int id : {IDC_SELECT_BYID, IDC_SELECT_BYSMOOTH, IDC_SMOOTH_CLEAR})
		EnableWindow(GetDlgItem(hSurfPanel, id), TRUE);
	if (IdSpin)
		IdSpin->Enable(TRUE);
	for (int k = 0; k < 32; ++k)
		if (ICustButton* b = GetICustButton(GetDlgItem(hSurfPanel, IDC_SMOOTH_GRP1 + k)))
		{
			b->Enable(TRUE);
			ReleaseICustButton(b);
		}
}

INT_PTR PatchSurfDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	// The modifier arrives as the parameter of WM_INITDIALOG and is kept in the window's user
	// data. Messages sent before that find zero there and are turned away below.
	EditPatchMod* ep = message == WM_INITDIALOG
	                       ? reinterpret_cast<EditPatchMod*>(lParam)
	                       : reinterpret_cast<EditPatchMod*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
	if (!ep)
		return FALSE;
	IObjParam* ip = EditPatchMod::ip;
	switch (message)
	{
		case WM_INITDIALOG:
			EditPatchMod::hSurfPanel = dlg;
			makeCheckButtons(dlg);
			SetWindowLongPtrA(dlg, GWLP_USERDATA, LONG_PTR(ep));
			IdSpin = intSpinner(dlg, IDC_MAT_IDSPIN, IDC_MAT_ID, 1, 65535, 0);
			USpin = intSpinner(dlg, IDC_TESS_USPIN, IDC_TESS_U, 1, 4, 4);
			VSpin = intSpinner(dlg, IDC_TESS_VSPIN, IDC_TESS_V, 1, 4, 4);
			ep->SetSurfDlgEnables();
			return TRUE;
		case WM_PAINT:
			// The controls are refilled lazily: code that changes the data clears surfUIValid, and
			// the next paint reads the selection once, however many changes came before.
			if (!EditPatchMod::surfUIValid)
			{
				const int mat = ep->GetSelMatIndex();
				if (IdSpin)
				{
					// -1 stands for no single value to show. Other indices count from 0, so 1 is
					// added for display. FALSE stops the refill from coming back as a spinner
					// change that would edit the patches.
					if (mat == -1)
						IdSpin->SetIndeterminate(TRUE);
					else
						IdSpin->SetValue(mat + 1, FALSE);
				}
				DWORD_t invalid = 0;
				const DWORD_t bits = ep->GetSelSmoothBits(invalid);
				showSmoothButtons(dlg, bits, invalid, 0);
				const int u = ep->GetSelTessU(), v = ep->GetSelTessV();
				for (auto [spin, value] : {std::pair{USpin, u}, std::pair{VSpin, v}})
					if (spin)
					{
						if (value == -1)
							spin->SetIndeterminate(TRUE);
						else
							spin->SetValue(value, FALSE);
					}
				EditPatchMod::surfUIValid = TRUE;
			}
			// FALSE leaves the painting itself to the default dialog handling.
			return FALSE;
		case WM_COMMAND:
		{
			if (!ip)
				return FALSE;
			const int id = LOWORD(wParam);
			if (id >= IDC_SMOOTH_GRP1 && id < IDC_SMOOTH_GRP1 + 32)
			{
				const int k = id - IDC_SMOOTH_GRP1;
				// A mixed group is shown unpressed, so the first click on it presses it and gives
				// the group to every selected patch.
				const DWORD_t b = buttonPressed(dlg, id) ? 1 : 0;
				ep->SetSelSmoothBits(b << k, DWORD_t(1) << k);
				return TRUE;
			}
			switch (id)
			{
				case IDC_SELECT_BYID:
					// Only 1 means OK; Cancel gives 0 and a dialog that could not be created gives
					// -1.
					if (DialogBoxParamA(hInstance(), MAKEINTRESOURCE(IDD_SELECTBYMAT), ip->GetMAXHWnd(),
					                    SelectByMatDlgProc, LPARAM(&MatSelect)) == 1)
						ep->SelectByMat(MatSelect.Id - 1, MatSelect.Clear);
					return TRUE;
				case IDC_SELECT_BYSMOOTH:
					// With groups 1 and 3 in use, 0b101, the complement hides the other 30
					// buttons. A hidden group may keep its bit in Bits, but no patch can match it.
					SmoothSelect.Absent = ~ep->GetUsedSmoothBits();
					if (DialogBoxParamA(hInstance(), MAKEINTRESOURCE(IDD_SELECTBYSMOOTH), ip->GetMAXHWnd(),
					                    SelectBySmoothDlgProc, LPARAM(&SmoothSelect)) == 1)
						ep->SelectBySmoothGroup(SmoothSelect.Bits, SmoothSelect.Clear);
					return TRUE;
				case IDC_SMOOTH_CLEAR:
					// A full mask with no bits set takes the selected patches out of all 32
					// groups.
					ep->SetSelSmoothBits(0, 0xFFFFFFFF);
					return TRUE;
				case IDC_BALANCE_SELECTED:
					ep->BalanceSelPatch();
					ip->RedrawViews(ip->GetTime(), REDRAW_END);
					return TRUE;
				default:
					return FALSE;
			}
		}
		case CC_SPINNER_CHANGE:
		case CC_SPINNER_BUTTONUP:
		{
			// A nonzero high word marks a change made while the spinner is being dragged. Those
			// are skipped, and the value is applied once when the button is let go.
			if (!ip || (message == CC_SPINNER_CHANGE && HIWORD(wParam) != 0))
				return FALSE;
			const int id = LOWORD(wParam);
			if (id == IDC_MAT_IDSPIN && IdSpin)
				ep->SetSelMatIndex(IdSpin->GetIVal() - 1);
			else if ((id == IDC_TESS_USPIN || id == IDC_TESS_VSPIN) && USpin && VSpin)
				ep->SetSelTess(USpin->GetIVal(), VSpin->GetIVal());
			if (message == CC_SPINNER_BUTTONUP)
				ip->RedrawViews(ip->GetTime(), REDRAW_END);
			return FALSE;
		}
		case WM_DESTROY:
			// Walks over the addresses so that the globals themselves become null, not copies of
			// them.
			for (ISpinnerControl** s : {&IdSpin, &USpin, &VSpin})
			{
				ReleaseISpinner(*s);
				*s = nullptr;
			}
			return FALSE;
		default:
			if ((message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) && ip)
				ip->RollupMouseMessage(dlg, message, wParam, lParam);
			return FALSE;
	}
}
