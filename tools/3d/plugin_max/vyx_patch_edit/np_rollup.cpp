// The rollups' dialog procedures: Geometry (its buttons run the operations, its spinners drive
// extrude and bevel), Edge and Tile Properties, the level-dependent enables, the right-click menu,
// the delete handler and the display setters.
#include <string>

#include "np.h"
#include "plugin_version.h"
#include "vyx/misc/debug.h"

namespace
{

// The modifier a rollup edits, kept in its window.
EditPatchMod* modOf(HWND dlg)
{
	// Yields null until WM_INITDIALOG has stored the pointer, so the dialog procedures test it and
	// ignore messages that arrive earlier.
	return reinterpret_cast<EditPatchMod*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
}

// The Geometry rollup's held spinners.
ISpinnerControl *WeldSpin = nullptr, *StepsSpin = nullptr, *TileSpin = nullptr, *TransitionSpin = nullptr,
                *RenderSpin = nullptr;

// Returns the spinner still acquired: the caller must hand it to ReleaseISpinner, at once or when
// the panel closes. A missing control gives null. The value is set without notification, so
// filling a panel does not come back as a change made by the user.
ISpinnerControl* setupSpinner(HWND dlg, int spin, int edit, int lo, int hi, EditSpinnerType type, float value,
                              bool asFloat)
{
	ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, spin));
	if (!s)
		return nullptr;
	// The limits and the value each have an integer and a float overload; the same choice must be
	// made for both.
	if (asFloat)
		s->SetLimits(float(lo), float(hi), FALSE);
	else
		s->SetLimits(lo, hi, FALSE);
	s->LinkToEdit(GetDlgItem(dlg, edit), type);
	if (asFloat)
		s->SetValue(value, FALSE);
	else
		s->SetValue(int(value), FALSE);
	return s;
}

void checkButton(HWND dlg, int id)
{
	if (ICustButton* b = GetICustButton(GetDlgItem(dlg, id)))
	{
		b->SetType(CBT_CHECK);
		b->SetHighlightColor(GetColorManager()->GetColor(4));
		ReleaseICustButton(b);
	}
}

// Tries the window as a custom button, then as a custom spinner, and falls back to a plain window,
// because the custom controls are enabled through their own interface. An id the dialog lacks is
// ignored, so callers can pass whole lists.
void enableControl(HWND dlg, int id, bool on)
{
	HWND w = GetDlgItem(dlg, id);
	if (!w)
		return;
	if (ICustButton* b = GetICustButton(w))
	{
		b->Enable(on);
		ReleaseICustButton(b);
	}
	else if (ISpinnerControl* s = GetISpinner(w))
	{
		s->Enable(on);
		ReleaseISpinner(s);
	}
	else
		EnableWindow(w, on);
}

void tiledModeEnables(HWND dlg)
{
	// Reads the check box and not the modifier, so the box must be set before this is called, as
	// WM_INITDIALOG does.
	const bool tiled = IsDlgButtonChecked(dlg, IDC_TILEMODE) == BST_CHECKED;
	for (int id : {IDC_STEPS, IDC_STEPSSPINNER, IDC_STEPS_RENDER, IDC_STEPSRENDERSPINNER})
		enableControl(dlg, id, !tiled);
	for (int id : {IDC_TILESTEPS, IDC_TILESTEPSSPINNER, IDC_KEEP_MAPPING, IDC_TRANSITION, IDC_TRANSITIONSPINNER})
		enableControl(dlg, id, tiled);
}

float spinnerValue(HWND dlg, int id)
{
	float v = 0;
	if (ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, id)))
	{
		v = s->GetFVal();
		ReleaseISpinner(s);
	}
	return v;
}

void setSpinnerZero(HWND dlg, int id)
{
	if (ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, id)))
	{
		// No notification here: a change to 0 with no drag and nothing in progress would be taken
		// by geometrySpinner for a typed value and start another extrusion or bevel.
		s->SetValue(0.0f, FALSE);
		ReleaseISpinner(s);
	}
}

// Relies on the three buttons having consecutive ids: if the one at first + 2 is checked the
// answer is 2. With none checked it is 0, the same as the first.
int radioValue(HWND dlg, int first)
{
	for (int i = 0; i < 3; ++i)
		if (IsDlgButtonChecked(dlg, first + i) == BST_CHECKED)
			return i;
	return 0;
}

void toggleMode(EditPatchMod* ep, CommandMode* mode)
{
	if (!mode)
		return;
	// Pressing the button of the active mode leaves it for the standard move mode; otherwise the
	// mode is entered.
	if (EditPatchMod::ip->GetCommandMode() == mode)
		EditPatchMod::ip->SetStdCommandMode(CID_OBJMOVE);
	else
		EditPatchMod::ip->SetCommandMode(mode);
	(void)ep;
}

void redraw(int flags)
{
	EditPatchMod::ip->RedrawViews(EditPatchMod::ip->GetTime(), DWORD_t(flags));
}

// The Geometry rollup's command notifications.
void geometryCommand(HWND dlg, EditPatchMod* ep, int id)
{
	IObjParam* ip = EditPatchMod::ip;
	// This is the state after the click. It means something for the check boxes; the cases of
	// plain buttons do not use it.
	const bool on = IsDlgButtonChecked(dlg, id) == BST_CHECKED;
	switch (id)
	{
		case IDC_SHOW_INTERIOR_FACES:
			ep->SetShowInterior(on);
			break;
		case IDC_TILEMODE:
			ep->SetTileMode(on);
			tiledModeEnables(dlg);
			break;
		case IDC_KEEP_MAPPING:
			ep->SetKeepMapping(on);
			break;
		case IDC_ADDTRI:
			if (ep->GetSubObjectLevel() == EP_EDGE)
				ep->DoPatchAdd(PATCH_TRI);
			break;
		case IDC_ADDQUAD:
			if (ep->GetSubObjectLevel() == EP_EDGE)
				ep->DoPatchAdd(PATCH_QUAD);
			break;
		case IDC_WELD:
			ep->DoVertWeld();
			break;
		case IDC_DETACH:
			// The two options were stored by their own check box cases below, so they hold from
			// one detach to the next.
			ep->DoPatchDetach(EditPatchMod::detachCopy, EditPatchMod::detachReorient);
			break;
		case IDC_DETACHREORIENT:
			EditPatchMod::detachReorient = on;
			break;
		case IDC_DETACHCOPY:
			EditPatchMod::detachCopy = on;
			break;
		case IDC_ATTACH:
			// While a standard pick is running, the button acts as its off switch instead of
			// starting a second pick.
			if (ip->GetCommandMode() && ip->GetCommandMode()->ID() == CID_STDPICK)
			{
				ip->SetStdCommandMode(CID_OBJMOVE);
				break;
			}
			{
				CModContexts c;
				// The pick callback is one static object, so it must be pointed at this modifier
				// before the pick mode starts using it.
				EditPatchMod::pickCB.ep = ep;
				ip->SetPickMode(&EditPatchMod::pickCB);
			}
			break;
		case IDC_ATTACHREORIENT:
			EditPatchMod::attachReorient = on;
			break;
		case IDC_PATCH_DELETE:
			ep->DeleteSelection();
			break;
		case IDC_VERTRESET:
			ep->DoVertReset();
			break;
		case IDC_HIDE:
			ep->DoHide();
			break;
		case IDC_UNHIDE:
			ep->DoUnhideAll();
			break;
		case IDC_EP_TURN:
		case IDC_EP_TURN2:
			// SetOpsDlgEnables enables the two turn buttons at patch level only, which is what
			// this relies on.
			vxassert(ep->GetSubObjectLevel() == EP_PATCH);
			ep->DoTurnPatch(id == IDC_EP_TURN);
			break;
		case IDC_SUBDIVIDE:
			ep->DoSubdivide();
			break;
		case IDC_PROPAGATE:
			ep->SetPropagate(on);
			break;
		case IDC_BIND:
			toggleMode(ep, EditPatchMod::bindMode);
			break;
		case IDC_UNBIND:
			ep->DoUnbind();
			break;
		case IDC_EP_EXTRUDE:
			toggleMode(ep, EditPatchMod::extrudeMode);
			break;
		case IDC_EP_BEVEL:
			toggleMode(ep, EditPatchMod::bevelMode);
			break;
		default:
			break;
	}
}

// The Extrusion and Outlining spinners: a press starts, a change applies, a release finishes; a
// typed value with nothing in progress is one whole interaction.
void geometrySpinner(HWND dlg, EditPatchMod* ep, UINT message, WPARAM wParam)
{
	IObjParam* ip = EditPatchMod::ip;
	const TimeValue t = ip->GetTime();
	const int id = LOWORD(wParam);
	// The high word has two uses: in a change message it tells a drag from a typed value, and in a
	// release message it tells whether the drag was kept or cancelled.
	const bool drag = HIWORD(wParam) != 0;
	if (id == IDC_EP_EXTRUDESPINNER)
	{
		if (message == CC_SPINNER_BUTTONDOWN)
			ep->StartExtrude(t);
		else if (message == CC_SPINNER_CHANGE)
		{
			bool began = false;
			// Typing 5 arrives as a lone change: it starts an extrusion, applies 5, finishes it as
			// accepted and sets the spinner back to 0. During a drag the press has already started
			// it, so the change is just applied.
			if (!drag && !ep->inExtrude)
			{
				ep->StartExtrude(t);
				began = true;
			}
			ep->ApplyExtrude(t, spinnerValue(dlg, id), IsDlgButtonChecked(dlg, IDC_EP_NORMAL_LOCAL) == BST_CHECKED);
			if (began)
			{
				ep->FinishExtrude(t, TRUE);
				setSpinnerZero(dlg, id);
				redraw(REDRAW_END);
			}
			else
				redraw(REDRAW_INTERACTIVE);
		}
		else
		{
			// On release the flag is passed on as accept or cancel. The spinner then returns to 0,
			// since its value is an amount relative to the start of each interaction.
			ep->FinishExtrude(t, drag);
			setSpinnerZero(dlg, id);
			redraw(REDRAW_END);
		}
		return;
	}
	if (id == IDC_EP_OUTLINESPINNER)
	{
		if (message == CC_SPINNER_BUTTONDOWN)
			ep->StartBevel(t);
		else if (message == CC_SPINNER_CHANGE)
		{
			bool began = false;
			// The same scheme as for the extrusion, with its own progress flag, so a typed outline
			// is also one complete step.
			if (!drag && !ep->inBevel)
			{
				ep->StartBevel(t);
				began = true;
			}
			// Each of the two radio columns yields 0, 1 or 2, read afresh at every change.
			ep->ApplyBevel(t, spinnerValue(dlg, id), radioValue(dlg, IDC_EP_SM_SMOOTH),
			               radioValue(dlg, IDC_EP_SM_SMOOTH2));
			if (began)
			{
				ep->FinishBevel(t, TRUE);
				setSpinnerZero(dlg, id);
				redraw(REDRAW_END);
			}
			else
				redraw(REDRAW_INTERACTIVE);
		}
		else
		{
			ep->FinishBevel(t, drag);
			setSpinnerZero(dlg, id);
			redraw(REDRAW_END);
		}
		return;
	}
	// The remaining spinners hold plain settings, so a press or a release has nothing to start or
	// finish.
	if (message != CC_SPINNER_CHANGE)
		return;
	ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, id));
	if (!s)
		return;
	// Both forms are read and the spinner released before the switch, so no case has to care about
	// releasing it.
	const int value = s->GetIVal();
	const float fvalue = s->GetFVal();
	ReleaseISpinner(s);
	// For the settings that reshape the displayed mesh, the setter's display notification is
	// followed by a topology one. The render steps go without it.
	auto topology = [&]
	{
		ep->NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE);
		redraw(REDRAW_NORMAL);
	};
	switch (id)
	{
		case IDC_STEPSSPINNER:
			ep->SetMeshSteps(value);
			topology();
			break;
		case IDC_STEPSRENDERSPINNER:
			ep->SetMeshStepsRender(value);
			break;
		case IDC_TILESTEPSSPINNER:
			ep->SetTileSteps(value);
			topology();
			break;
		case IDC_TRANSITIONSPINNER:
			ep->SetTransitionType(value);
			topology();
			break;
		case IDC_THRESHSPINNER:
			// The threshold is static, shared by all modifiers of this class, and changing it
			// touches no mesh, so nothing is notified or redrawn.
			EditPatchMod::weldThreshold = fvalue;
			break;
		default:
			break;
	}
}

bool isMouse(UINT message)
{
	return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
}

} // namespace

// Right-click menu and delete handler

void PatchRightMenu::Init(RightClickMenuManager* manager, HWND hWnd, IPoint2 m)
{
	if (!ep)
		return;
	auto item = [&](UINT id, int sid, const char* fallback, bool check)
	{
		const char* s = GetString(sid);
		manager->AddMenu(this, check ? MF_CHECKED_ITEM : 0, id, s ? s : fallback);
	};
	const int level = ep->GetSubObjectLevel();
	// RememberVertAt runs before the items are added because they read rememberedType for their
	// check marks. When it finds nothing at the cursor, the menu gets neither separator nor items.
	if (level == EP_VERTEX && ep->RememberVertAt(hWnd, m))
	{
		manager->AddMenu(this, MF_SEPARATOR_ITEM, 0, nullptr);
		// The item ids double as type values: Selected hands 1 or 0 straight to ChangeVertexType,
		// so they cannot be renumbered freely.
		item(1, IDS_TH_COPLANAR, "Coplanar", ep->rememberedType == 1);
		item(0, IDS_TH_CORNER, "Corner", ep->rememberedType == 0);
	}
	else if (level == EP_PATCH && ep->RememberPatchAt(hWnd, m))
	{
		manager->AddMenu(this, MF_SEPARATOR_ITEM, 0, nullptr);
		item(1, IDS_TH_AUTOINTERIOR, "Auto Interior", ep->rememberedType == 1);
		item(0, IDS_TH_MANUALINTERIOR, "Manual Interior", ep->rememberedType == 0);
	}
}

void PatchRightMenu::Selected(UINT id)
{
	if (!ep)
		return;
	// The ids 0 and 1 serve both menus, so the level decides whether the choice is meant for a
	// vertex or a patch.
	const int level = ep->GetSubObjectLevel();
	if (level == EP_VERTEX)
		ep->ChangeVertexType(int(id));
	else if (level == EP_PATCH)
		ep->ChangePatchType(int(id));
}

void PatchDeleteUser::Notify()
{
	if (ep)
		ep->DeleteSelection();
}

// One menu and one delete handler serve all modifiers of the class; their ep is pointed at the
// modifier being edited when they are registered.
PatchRightMenu EditPatchMod::rightMenu;
PatchDeleteUser EditPatchMod::deleteUser;

void EditPatchMod::SetOpsDlgEnables()
{
	if (!hOpsPanel)
		return;
	vxassert(ip);
	if (!ip)
		return;
	// Both handlers are taken off first, so repeated calls, as on a level change, do not register
	// them twice and the object level ends up with neither.
	ip->GetRightClickMenuManager()->Unregister(&rightMenu);
	ip->UnRegisterDeleteUser(&deleteUser);
	const int level = GetSubObjectLevel();
	const bool vert = level == EP_VERTEX, edge = level == EP_EDGE, patch = level == EP_PATCH;
	for (int id : {IDC_BIND, IDC_UNBIND, IDC_WELD, IDC_VERTRESET, IDC_THRESHSPINNER})
		enableControl(hOpsPanel, id, vert);
	for (int id : {IDC_SUBDIVIDE, IDC_PROPAGATE})
		enableControl(hOpsPanel, id, edge || patch);
	for (int id : {IDC_ADDTRI, IDC_ADDQUAD})
		enableControl(hOpsPanel, id, edge);
	for (int id :
	     {IDC_DETACH, IDC_DETACHREORIENT, IDC_DETACHCOPY, IDC_EP_EXTRUDE, IDC_EP_BEVEL, IDC_EP_TURN, IDC_EP_TURN2,
	      IDC_EP_EXTRUDESPINNER, IDC_EP_OUTLINESPINNER, IDC_EP_NORMAL_GROUP, IDC_EP_NORMAL_LOCAL, IDC_EP_SM_SMOOTH,
	      IDC_EP_SM_LINEAR, IDC_EP_SM_NONE, IDC_EP_SM_SMOOTH2, IDC_EP_SM_LINEAR2, IDC_EP_SM_NONE2})
		enableControl(hOpsPanel, id, patch);
	for (int id : {IDC_PATCH_DELETE, IDC_HIDE})
		enableControl(hOpsPanel, id, vert || edge || patch);
	// Unhiding needs no selection, so it is offered at object level too; the tile level is the one
	// exception.
	enableControl(hOpsPanel, IDC_UNHIDE, level != EP_TILE);
	if (level != EP_OBJECT)
	{
		// The target is set before registration, so a callback cannot arrive while ep still refers
		// to another modifier.
		rightMenu.ep = this;
		ip->GetRightClickMenuManager()->Register(&rightMenu);
		deleteUser.ep = this;
		ip->RegisterDeleteUser(&deleteUser);
	}
}

// Display setters: the modifier's value, copied into every local data whose mesh is cached.

void EditPatchMod::setDisplayValue(const std::function<void(EditPatchData&)>& apply)
{
	// The setters assign the modifier's own member before calling this, so outside an edit session
	// that value is kept and just the copying and redrawing are skipped.
	if (!ip)
		return;
	forEachPatchData(nullptr,
	                 [&](CPatchVisit& v)
	                 {
		                 apply(v.Data);
		                 // Invalidated after the new value is in the local data, so whatever is
		                 // rebuilt for display finds it there.
		                 v.Data.tempData->Invalidate(PART_DISPLAY, TRUE);
		                 return false;
	                 },
	                 {.BeginEdit = false});
	// Sent once after all local data have been updated, not once for each of them.
	NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
	ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
}

void EditPatchMod::SetMeshSteps(int v)
{
	meshSteps = v;
	setDisplayValue([v](EditPatchData& d) { d.meshSteps = v; });
}

void EditPatchMod::SetMeshStepsRender(int v)
{
	meshStepsRender = v;
	setDisplayValue([v](EditPatchData& d) { d.meshStepsRender = v; });
}

void EditPatchMod::SetShowInterior(int v)
{
	showInterior = v;
	setDisplayValue([v](EditPatchData& d) { d.showInterior = v; });
}

void EditPatchMod::SetTileSteps(int v)
{
	tileLevel = v;
	setDisplayValue([v](EditPatchData& d) { d.tileLevel = v; });
}

void EditPatchMod::SetTransitionType(int v)
{
	transitionType = v;
	setDisplayValue([v](EditPatchData& d) { d.transitionType = v; });
}

void EditPatchMod::SetTileMode(BOOL v)
{
	// The comparison reduces any nonzero value to 1. A bare cast to a byte would keep the low 8
	// bits, turning 256 into 0.
	tileMode = BYTE(v != 0);
	setDisplayValue([v](EditPatchData& d) { d.tileMode = BYTE(v != 0); });
}

void EditPatchMod::SetKeepMapping(BOOL v)
{
	keepMapping = BYTE(v != 0);
	setDisplayValue([v](EditPatchData& d) { d.keepMapping = BYTE(v != 0); });
}

void EditPatchMod::SetDisplayLattice(BOOL v)
{
	displayLattice = v != 0;
	setDisplayValue([v](EditPatchData& d) { d.displayLattice = v != 0; });
}

void EditPatchMod::SetDisplaySurface(BOOL)
{
	// The argument is ignored: a call of either kind leaves the surface shown.
	displaySurface = 1;
	setDisplayValue([](EditPatchData& d) { d.displaySurface = 1; });
}

// Dialog procedures

namespace
{

// Created when the selection panel first opens and reused for later openings, so it is not tied to
// one window.
HIMAGELIST LevelImages = nullptr;

} // namespace

void EditPatchMod::UpdateLevelButtons()
{
	if (!hSelectPanel)
		return;
	if (ICustToolbar* bar = GetICustToolbar(GetDlgItem(hSelectPanel, IDC_SELTYPE)))
	{
		// The button ids 1 to 4 are the sub-object levels themselves. Each button is set, not just
		// the new one, which also clears the previous one; at a level outside that range none
		// stays checked.
		for (int id = 1; id <= 4; ++id)
			if (ICustButton* b = bar->GetICustButton(id))
			{
				b->SetCheck(id == selLevel);
				ReleaseICustButton(b);
			}
		ReleaseICustToolbar(bar);
	}
}

INT_PTR PatchSelectDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	// At WM_INITDIALOG the window holds no pointer yet, so the modifier comes from lParam; that
	// case then stores it for modOf.
	EditPatchMod* ep = message == WM_INITDIALOG ? reinterpret_cast<EditPatchMod*>(lParam) : modOf(dlg);
	// After the edit session has ended there is no interface to talk to, so late messages are
	// dropped. This also lets the cases below use ip without testing it.
	if (!ep || (message != WM_INITDIALOG && !EditPatchMod::ip))
		return FALSE;
	IObjParam* ip = EditPatchMod::ip;
	switch (message)
	{
		case WM_INITDIALOG:
		{
			SetDlgItemTextA(dlg, IDC_VERSION, pluginVersionLine(hInstance(), "GetModuleHandle failed").c_str());
			EditPatchMod::hSelectPanel = dlg;
			SetWindowLongPtrA(dlg, GWLP_USERDATA, LONG_PTR(ep));
			if (!LevelImages)
			{
				LevelImages = ImageList_Create(24, 23, ILC_COLOR24 | ILC_MASK, 6, 0);
				ImageList_Add(LevelImages, LoadBitmapA(hInstance(), MAKEINTRESOURCE(IDB_SELTYPES)),
				              LoadBitmapA(hInstance(), MAKEINTRESOURCE(IDB_SELMASK)));
			}
			if (ICustToolbar* bar = GetICustToolbar(GetDlgItem(dlg, IDC_SELTYPE)))
			{
				bar->SetImage(LevelImages);
				// Images come in two runs of four: button 2 shows image 1 when up and image 5 when
				// pressed, and the same pair when disabled.
				for (int id = 1; id <= 4; ++id)
					bar->AddTool(ToolButtonItem(CTB_CHECKBUTTON, id - 1, id + 3, id - 1, id + 3, 24, 23, id));
				ReleaseICustToolbar(bar);
			}
			ep->UpdateLevelPanels();
			ep->UpdateLevelButtons();
			CheckDlgButton(dlg, IDC_DISPLATTICE, ep->displayLattice);
			CheckDlgButton(dlg, IDC_FILTVERTS, EditPatchMod::filterVerts);
			CheckDlgButton(dlg, IDC_FILTVECS, EditPatchMod::filterVecs);
			CheckDlgButton(dlg, IDC_LOCK_HANDLES, EditPatchMod::lockHandles);
			ep->UpdatePasteButton();
			return TRUE;
		}
		case WM_DESTROY:
			// Ends a running pick together with the panel, so the pick does not go on after its
			// controls are gone.
			ip->ClearPickMode();
			EndStdPickMode(ip);
			return FALSE;
		case WM_NOTIFY:
		{
			auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(lParam);
			if (!tip || tip->hdr.code != TTN_NEEDTEXT)
				return FALSE;
			const char* s = nullptr;
			switch (tip->hdr.idFrom)
			{
				case 1:
					s = GetString(IDS_TH_VERTEX);
					break;
				case 2:
					s = GetString(IDS_TH_EDGE);
					break;
				case 3:
					s = GetString(IDS_TH_PATCH);
					break;
				case 4:
					s = "Tile";
					break;
				default:
					break;
			}
			// Just the pointer is handed over, so the text has to outlive this call; a local
			// buffer would not do.
			if (s)
				tip->lpszText = const_cast<LPSTR>(s);
			return FALSE;
		}
		case WM_COMMAND:
		{
			const int id = LOWORD(wParam);
			const bool on = IsDlgButtonChecked(dlg, id) == BST_CHECKED;
			switch (id)
			{
				case 1:
				case 2:
				case 3:
				case 4:
					// Clicking the button of the current level goes back to the object level;
					// another button switches to its own level.
					ip->SetSubObjectLevel(ep->GetSubObjectLevel() == id ? EP_OBJECT : id);
					ep->NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
					ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
					break;
				case IDC_NS_COPY:
					ep->CopyNamedSelection();
					break;
				case IDC_NS_PASTE:
					ep->PasteNamedSelection();
					break;
				case IDC_FILTVERTS:
					EditPatchMod::filterVerts = on;
					// Turning one filter off disables the box of the other, so the user cannot
					// turn both off: with vertices off, the vector box stays checked and greyed
					// until vertices are on again.
					EnableWindow(GetDlgItem(dlg, IDC_FILTVECS), on);
					break;
				case IDC_FILTVECS:
					EditPatchMod::filterVecs = on;
					EnableWindow(GetDlgItem(dlg, IDC_FILTVERTS), on);
					break;
				case IDC_LOCK_HANDLES:
					EditPatchMod::lockHandles = on;
					break;
				default:
					break;
			}
			return FALSE;
		}
		default:
			// Mouse messages over empty parts of the dialog are passed on so that the rollup panel
			// can be dragged and scrolled there.
			if (isMouse(message))
				ip->RollupMouseMessage(dlg, message, wParam, lParam);
			return FALSE;
	}
}

INT_PTR PatchOpsDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	EditPatchMod* ep = message == WM_INITDIALOG ? reinterpret_cast<EditPatchMod*>(lParam) : modOf(dlg);
	if (!ep || (message != WM_INITDIALOG && !EditPatchMod::ip))
		return FALSE;
	switch (message)
	{
		case WM_INITDIALOG:
		{
			EditPatchMod::hOpsPanel = dlg;
			SetWindowLongPtrA(dlg, GWLP_USERDATA, LONG_PTR(ep));
			checkButton(dlg, IDC_ATTACH);
			CheckDlgButton(dlg, IDC_ATTACHREORIENT, EditPatchMod::attachReorient);
			CheckDlgButton(dlg, IDC_DETACHCOPY, EditPatchMod::detachCopy);
			CheckDlgButton(dlg, IDC_DETACHREORIENT, EditPatchMod::detachReorient);
			CheckDlgButton(dlg, IDC_PROPAGATE, ep->propagate);
			// These spinners stay acquired in the file's variables until WM_DESTROY releases them.
			StepsSpin =
			    setupSpinner(dlg, IDC_STEPSSPINNER, IDC_STEPS, 0, 100, EDITTYPE_POS_INT, float(ep->meshSteps), false);
			TileSpin = setupSpinner(dlg, IDC_TILESTEPSSPINNER, IDC_TILESTEPS, -5, 5, EDITTYPE_INT, float(ep->tileLevel),
			                        false);
			TransitionSpin = setupSpinner(dlg, IDC_TRANSITIONSPINNER, IDC_TRANSITION, 1, 3, EDITTYPE_INT,
			                              float(ep->transitionType), false);
			RenderSpin = setupSpinner(dlg, IDC_STEPSRENDERSPINNER, IDC_STEPS_RENDER, 0, 100, EDITTYPE_POS_INT,
			                          float(ep->meshStepsRender), false);
			CheckDlgButton(dlg, IDC_TILEMODE, ep->tileMode);
			CheckDlgButton(dlg, IDC_SHOW_INTERIOR_FACES, ep->showInterior);
			CheckDlgButton(dlg, IDC_KEEP_MAPPING, ep->keepMapping);
			tiledModeEnables(dlg);
			WeldSpin = setupSpinner(dlg, IDC_THRESHSPINNER, IDC_WELDTHRESH, 0, 999999, EDITTYPE_UNIVERSE,
			                        EditPatchMod::weldThreshold, true);
			// The normal and smoothing choices live in the buttons alone, so each opening of the
			// panel starts from these defaults.
			CheckDlgButton(dlg, IDC_EP_NORMAL_LOCAL, BST_CHECKED);
			CheckDlgButton(dlg, IDC_EP_SM_SMOOTH, BST_CHECKED);
			CheckDlgButton(dlg, IDC_EP_SM_SMOOTH2, BST_CHECKED);
			// A flag left set would make geometrySpinner take the first typed value for part of a
			// running drag and never finish it.
			ep->inExtrude = ep->inBevel = FALSE;
			// The edit field is taken to have the id just below its spinner's, so the resource ids
			// must keep that order. The spinners are released at once because spinnerValue
			// acquires them again when needed.
			for (int spin : {IDC_EP_EXTRUDESPINNER, IDC_EP_OUTLINESPINNER})
				if (ISpinnerControl* s = setupSpinner(dlg, spin, spin - 1, -9999999, 9999999, EDITTYPE_FLOAT, 0, true))
					ReleaseISpinner(s);
			for (int id : {IDC_EP_EXTRUDE, IDC_EP_BEVEL, IDC_BIND})
				checkButton(dlg, id);
			// Runs after the controls have been set up, as it enables them for the current level
			// and registers the menu and delete handlers.
			ep->SetOpsDlgEnables();
			return TRUE;
		}
		case WM_DESTROY:
			// Clearing the variables after the release keeps a stale pointer from surviving until
			// the panel is opened again.
			for (ISpinnerControl** s : {&WeldSpin, &StepsSpin, &TileSpin, &TransitionSpin, &RenderSpin})
			{
				ReleaseISpinner(*s);
				*s = nullptr;
			}
			EditPatchMod::ip->ClearPickMode();
			EndStdPickMode(EditPatchMod::ip);
			// The handlers are static objects that act on the edited modifier, so they are
			// withdrawn with the panel.
			EditPatchMod::ip->UnRegisterDeleteUser(&EditPatchMod::deleteUser);
			EditPatchMod::ip->GetRightClickMenuManager()->Unregister(&EditPatchMod::rightMenu);
			return FALSE;
		case CC_SPINNER_BUTTONDOWN:
		case CC_SPINNER_CHANGE:
		case CC_SPINNER_BUTTONUP:
			geometrySpinner(dlg, ep, message, wParam);
			return FALSE;
		// The range tests and CheckRadioButton need consecutive ids within each group. A radio
		// click changes no mesh by itself: the choice is read when the next extrude or bevel value
		// is applied.
		case WM_COMMAND:
			// The radio columns keep one button each.
			if (LOWORD(wParam) >= IDC_EP_SM_SMOOTH && LOWORD(wParam) <= IDC_EP_SM_NONE)
				CheckRadioButton(dlg, IDC_EP_SM_SMOOTH, IDC_EP_SM_NONE, LOWORD(wParam));
			else if (LOWORD(wParam) >= IDC_EP_SM_SMOOTH2 && LOWORD(wParam) <= IDC_EP_SM_NONE2)
				CheckRadioButton(dlg, IDC_EP_SM_SMOOTH2, IDC_EP_SM_NONE2, LOWORD(wParam));
			else if (LOWORD(wParam) == IDC_EP_NORMAL_GROUP || LOWORD(wParam) == IDC_EP_NORMAL_LOCAL)
				CheckRadioButton(dlg, IDC_EP_NORMAL_GROUP, IDC_EP_NORMAL_LOCAL, LOWORD(wParam));
			else
				geometryCommand(dlg, ep, LOWORD(wParam));
			return FALSE;
		default:
			if (isMouse(message))
				EditPatchMod::ip->RollupMouseMessage(dlg, message, wParam, lParam);
			return FALSE;
	}
}

INT_PTR PatchTileDlgProc(HWND dlg, UINT message, WPARAM, LPARAM lParam)
{
	// Static, so that the spinners acquired at WM_INITDIALOG can be released in the later
	// WM_DESTROY call; this allows for one such panel at a time.
	static ISpinnerControl *tileSpin = nullptr, *rotateSpin = nullptr;
	EditPatchMod* ep = message == WM_INITDIALOG ? reinterpret_cast<EditPatchMod*>(lParam) : modOf(dlg);
	if (!ep)
		return FALSE;
	switch (message)
	{
		case WM_INITDIALOG:
			EditPatchMod::hTilePanel = dlg;
			SetWindowLongPtrA(dlg, GWLP_USERDATA, LONG_PTR(ep));
			tileSpin = setupSpinner(dlg, IDC_TILENUMSPIN, IDC_TILENUM, 0, 65535, EDITTYPE_INT, 0, false);
			rotateSpin = setupSpinner(dlg, IDC_TILEROTSPIN, IDC_TILEROT, 0, 3, EDITTYPE_INT, 0, false);
			if (EditPatchMod::hTilePanel)
				vxassert(EditPatchMod::ip);
			return TRUE;
		case WM_PAINT:
			// The paint merely marks the panel as up to date. FALSE leaves the actual painting to
			// the dialog's default handling.
			EditPatchMod::tileUIValid = TRUE;
			return FALSE;
		case WM_DESTROY:
			ReleaseISpinner(tileSpin);
			ReleaseISpinner(rotateSpin);
			tileSpin = rotateSpin = nullptr;
			return FALSE;
		default:
			return FALSE;
	}
}

INT_PTR PatchEdgeDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	EditPatchMod* ep = message == WM_INITDIALOG ? reinterpret_cast<EditPatchMod*>(lParam) : modOf(dlg);
	if (!ep)
		return FALSE;
	switch (message)
	{
		case WM_INITDIALOG:
			EditPatchMod::hEdgePanel = dlg;
			SetWindowLongPtrA(dlg, GWLP_USERDATA, LONG_PTR(ep));
			return TRUE;
		case WM_PAINT:
			// The panel is refreshed lazily: the selected edges are scanned at the first paint
			// after edgeUIValid was cleared, and further paints skip the scan.
			if (!EditPatchMod::edgeUIValid)
			{
				HWND box = GetDlgItem(dlg, IDC_NO_SMOOTH);
				vxassert(box);
				// A disabled box keeps its old state, yet the panel is still marked valid below,
				// so enabling the box later needs a new invalidation to refresh it.
				if (box && IsWindowEnabled(box))
				{
					const int state = ep->GetSelSmoothFlags();
					// All flagged shows a check and a mixture the third state. Both 0 and -1 leave
					// the box empty, so "none flagged" and "not editing" look alike here.
					CheckDlgButton(dlg, IDC_NO_SMOOTH,
					               state == 1   ? BST_CHECKED
					               : state == 2 ? BST_INDETERMINATE
					                            : BST_UNCHECKED);
				}
				EditPatchMod::edgeUIValid = TRUE;
			}
			return FALSE;
		case WM_COMMAND:
			if (LOWORD(wParam) == IDC_NO_SMOOTH)
			{
				// The third state is for display only. When a click lands on it, the box is moved
				// on to unchecked, so the line below clears the flag instead of trying to apply a
				// mixture.
				if (IsDlgButtonChecked(dlg, IDC_NO_SMOOTH) == BST_INDETERMINATE)
					CheckDlgButton(dlg, IDC_NO_SMOOTH, BST_UNCHECKED);
				ep->SetSmoothFlags(IsDlgButtonChecked(dlg, IDC_NO_SMOOTH) == BST_CHECKED);
			}
			return FALSE;
		default:
			return FALSE;
	}
}
