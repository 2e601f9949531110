/*
 * Switches one particle attribute between a constant and a scheme, and keeps the dialog's controls
 * matched to the mode in use. init builds the window and fills its combos, then update asks
 * useScheme whether cstValueUpdate or schemeValueUpdate lays out the controls; the mode combo
 * leads to the same two methods. The edited values are not held here: handlers pass changes to
 * virtual accessors, which the derived class forwards to the edited object. While a scheme's popup
 * editor is open the dialog is disabled, until childPopupClosed enables it again.
 */
#include "attrib_dlg.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "edit_ex.h"
#include "scheme_bank_dlg.h"
#include "scheme_manager.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// The order matters: a name's index in the combo is cast to TInputKind by OnSelChangeSrc, and the
// kind is used as the index by schemeValueUpdate. Picking "Speed", for example, gives index 3 and
// so TInputKind(3).
const char* const InputNames[] = {"Date",       "Position", "Inverse Mass", "Speed",       "Random",
                                  "User param", "LOD",      "square LOD",   "clamped LOD", "clamped square LOD"};
}

BEGIN_MESSAGE_MAP(CAttribDlg, CDialog)
ON_CBN_SELCHANGE(1070, &CAttribDlg::OnSelChangeUseScheme)
ON_CBN_SELCHANGE(1073, &CAttribDlg::OnSelChangeScheme)
ON_CBN_SELCHANGE(1077, &CAttribDlg::OnSelChangeSrc)
ON_BN_CLICKED(1076, &CAttribDlg::OnClamp)
ON_BN_CLICKED(1074, &CAttribDlg::OnEditScheme)
ON_BN_CLICKED(1147, &CAttribDlg::OnEditUserParam)
ON_BN_CLICKED(1079, &CAttribDlg::OnPutScheme)
ON_BN_CLICKED(1075, &CAttribDlg::OnGetScheme)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAttribDlg::CAttribDlg(const std::string& valueID, IWorkspaceNode* node, bool enableConstantValue)
    : CDialog(1022), _EnableConstantValue(enableConstantValue), _ValueID(valueID), _WorkspaceNode(node)
{
}

CAttribDlg::~CAttribDlg()
{
	// The pointer is cleared before the window is destroyed, so code that runs during the
	// destruction finds no scheme editor left to close.
	CWnd* popup = _SchemeEditionDlg;
	_SchemeEditionDlg = nullptr;
	destroyPopup(popup);
	destroyPopup(_NbCyclesDlg);
	_NbCyclesDlg = nullptr;
	destroyPopup(_CstValueDlg);
	_CstValueDlg = nullptr;
}

void CAttribDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, 1076, _ClampChecked);
}

void CAttribDlg::showControl(int id, bool show)
{
	// An id the dialog does not have is skipped.
	if (CWnd* w = GetDlgItem(id))
		w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CAttribDlg::enableControl(int id, bool enable)
{
	if (CWnd* w = GetDlgItem(id))
		w->EnableWindow(enable);
}

void CAttribDlg::init(HBITMAP bitmap, int x, int y, CWnd* parent)
{
	_Bitmap = bitmap;
	Create(1022, parent);
	CRect client;
	GetClientRect(&client);
	MoveWindow(x, y, client.Width(), client.Height());
	GetDlgItemAs<CButton>(1081)->SetBitmap(bitmap);
	CComboBox* use = combo(1070);
	use->ResetContent();
	use->AddString("Constant");
	use->AddString("Scheme");
	CComboBox* src = combo(1077);
	src->ResetContent();
	for (const char* name : InputNames)
		src->AddString(name);

	// The range editor has to exist before update runs, since schemeValueUpdate gives it its
	// wrapper and refreshes it.
	if (_NbCycleEnabled)
	{
		_NbCyclesDlg = new CEditableRangeT<float>(_ValueID + "%%NB_CYCLE_INFO", _WorkspaceNode, 0.1f, 10.1f);
		const CPoint at = controlOrigin(this, 1078);
		_NbCyclesDlg->init(uint32(at.x), uint32(at.y), this);
	}
	// Filled in the order of the scheme indices, so that a selection can be passed straight to
	// setCurrentScheme.
	CComboBox* kinds = combo(1073);
	kinds->ResetContent();
	for (uint32 k = 0; k < getNumScheme(); ++k)
		kinds->AddString(getSchemeName(k).c_str());
	update();
	if (!_EnableConstantValue)
		showControl(1070, false);
	// The two update methods enable or grey these controls but do not show them, so hiding them
	// once is enough.
	if (!_NbCyclesDlg)
	{
		showControl(1333, false);
		showControl(1076, false);
	}
	if (!_SrcInputEnabled)
	{
		showControl(1334, false);
		showControl(1147, false);
		showControl(1077, false);
	}
	updateUserParamButton();
	ShowWindow(SW_SHOW);
}

void CAttribDlg::update()
{
	// Marks the next layout as a redraw rather than a user's change of mode. cstValueUpdate then
	// neither returns early nor writes the constant back, so refreshing the dialog does not alter
	// the edited object.
	_FirstDrawing = true;
	if (useScheme())
		schemeValueUpdate();
	else
	{
		vxassertmsg(_EnableConstantValue, ("_EnableConstantValue"));
		if (_EnableConstantValue)
			cstValueUpdate();
	}
}

void CAttribDlg::cstValueUpdate()
{
	// Choosing "Constant" again while a constant is already in use changes nothing and keeps the
	// present editor.
	if (!_FirstDrawing && !useScheme())
		return;
	enableControl(1076, false);
	if (_NbCyclesDlg)
	{
		_NbCyclesDlg->enableWindow(false);
		_NbCyclesDlg->clearValue();
	}
	enableControl(1333, false);
	for (int id : {1074, 1075, 1079, 1073, 1077})
	{
		enableControl(id, false);
		showControl(id, false);
	}
	// Reached on a real switch from a scheme: the value wrapper's setter is called with its own
	// current value, which puts the constant in force. On a redraw the object already holds a
	// constant.
	if (!_FirstDrawing)
		resetCstValue();
	combo(1070)->SetCurSel(0);
	destroyPopup(_CstValueDlg);
	_CstValueDlg = createConstantValueDialog();
	if (_CstValueDlg)
	{
		const CPoint at = controlOrigin(this, 1082);
		_CstValueDlg->init(uint32(at.x), uint32(at.y), this);
		makeRoomForConstant();
	}
	UpdateData(FALSE);
	_FirstDrawing = false;
}

namespace
{
// Moves the windows of a parent that lie from a line down, together, as far as takes those the
// grown rectangle covers under it; gives the lowest bottom of those moved, or of the rectangle.
int pushBelow(CWnd* parent, const CRect& grown, int from, const std::vector<HWND>& windows)
{
	// Windows above the line stay put. The topmost window that shares columns with the grown
	// rectangle sets the shift, and all windows from the line down move by that amount, which
	// keeps their arrangement. With a rectangle bottom of 90 and a topmost window spanning 60 to
	// 80, the shift is 90 + 3 - 60 = 33; that window moves to 93 to 113, and the result is at
	// least 116.
	const int gap = 3;
	std::vector<std::pair<HWND, CRect>> below;
	int top = INT_MAX;
	for (HWND w : windows)
	{
		CRect r;
		::GetWindowRect(w, &r);
		parent->ScreenToClient(&r);
		if (r.top < from)
			continue;
		below.push_back({w, r});
		if (r.left < grown.right && r.right > grown.left)
			top = std::min<int>(top, r.top);
	}
	// No window under the rectangle gives a shift of 0. A negative shift means there is room
	// already, and the loop then moves nothing.
	const int shift = top == INT_MAX ? 0 : int(grown.bottom) + gap - top;
	int bottom = grown.bottom + gap;
	for (auto& [w, r] : below)
		if (shift > 0)
		{
			r.OffsetRect(0, shift);
			::MoveWindow(w, r.left, r.top, r.Width(), r.Height(), TRUE);
			bottom = std::max<int>(bottom, r.bottom + gap);
		}
	return bottom;
}

// A window grown to that height, when it is less tall.
bool growTo(CWnd* w, int height)
{
	CRect client;
	w->GetClientRect(&client);
	if (height <= client.bottom)
		return false;
	// The missing client height is added to the outer rectangle, so any frame keeps its thickness:
	// a client height of 100 in a window 104 tall, asked for 130, gives a window 134 tall.
	// MoveWindow takes parent coordinates for a child window and screen coordinates otherwise,
	// hence the conversion.
	CRect r;
	w->GetWindowRect(&r);
	if (CWnd* parent = w->GetParent(); parent && (w->GetStyle() & WS_CHILD))
		parent->ScreenToClient(&r);
	r.bottom += height - int(client.bottom);
	w->MoveWindow(&r);
	return true;
}
} // namespace

void CAttribDlg::makeRoomForConstant()
{
	CRect editor;
	_CstValueDlg->GetWindowRect(&editor);
	ScreenToClient(&editor);
	// The controls from the editor's top down go under it; those beside the mode box stay.
	std::vector<HWND> controls;
	for (CWnd* w : {GetDlgItem(1334), GetDlgItem(1077), GetDlgItem(1147), GetDlgItem(1076), GetDlgItem(1333),
	                static_cast<CWnd*>(_NbCyclesDlg)})
		if (w && w->m_hWnd)
			controls.push_back(w->m_hWnd);
	// Taken before the dialog grows, because its old bottom is the line from which the page's
	// other windows are pushed down.
	CRect before;
	GetWindowRect(&before);
	if (!growTo(this, pushBelow(this, editor, editor.top, controls)))
		return;
	// What lies under this dialog in its page goes under it too, the page grown to hold it, and
	// the window holding the page lays it out again.
	CWnd* page = GetParent();
	if (!page || !(GetStyle() & WS_CHILD))
		return;
	CRect now;
	GetWindowRect(&now);
	page->ScreenToClient(&before);
	page->ScreenToClient(&now);
	std::vector<HWND> siblings;
	for (HWND w = ::GetWindow(page->m_hWnd, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
		if (w != m_hWnd)
			siblings.push_back(w);
	if (!growTo(page, pushBelow(page, now, before.bottom, siblings)))
		return;
	// Climbs to the first window that is not a child and sends it WM_SIZE with its present client
	// size. Its size has not changed, so Windows would not send the message by itself.
	CWnd* top = page;
	while ((top->GetStyle() & WS_CHILD) && top->GetParent())
		top = top->GetParent();
	CRect area;
	top->GetClientRect(&area);
	top->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(area.Width(), area.Height()));
}

void CAttribDlg::schemeValueUpdate()
{
	destroyPopup(_CstValueDlg);
	_CstValueDlg = nullptr;
	for (int id : {1074, 1075, 1079, 1073, 1077})
	{
		enableControl(id, true);
		showControl(id, true);
	}
	combo(1070)->SetCurSel(1);
	sint32 n = getCurrentScheme();
	// A scheme of a kind the dialog does not offer is kept until the user picks one.
	if (n == -1 && !getCurrentSchemeMaker())
	{
		// With neither a scheme nor a foreign kind present, kind 0 is installed first, because the
		// calls below read their answers from the current scheme.
		setCurrentScheme(0);
		n = 0;
	}
	// An index of -1, for a kept scheme of another kind, leaves the combo without a selection.
	combo(1073)->SetCurSel(n);
	if (hasSchemeCustomInput())
	{
		enableControl(1077, true);
		combo(1077)->SetCurSel(int(getSchemeInput().Kind));
		updateUserParamButton();
		if (_NbCyclesDlg)
			_NbCyclesDlg->enableWindow(true);
		enableControl(1076, isClampingSupported());
		enableControl(1333, isClampingSupported());
	}
	else
	{
		enableControl(1077, false);
		combo(1077)->SetCurSel(0);
		if (_NbCyclesDlg)
			_NbCyclesDlg->enableWindow(false);
		enableControl(1076, false);
		enableControl(1333, false);
	}
	if (_NbCyclesDlg)
	{
		_NbCyclesWrapper.WorkspaceNode = _WorkspaceNode;
		_NbCyclesDlg->setWrapper(&_NbCyclesWrapper);
		// The wrapper reads and writes the cycle count through Dlg, so Dlg must be set before the
		// editor is refreshed.
		_NbCyclesWrapper.Dlg = this;
		_NbCyclesDlg->refresh();
	}
	// Set before UpdateData(FALSE), which copies the member to the check box.
	if (isClampingSupported())
		_ClampChecked = isSchemeClamped() ? 1 : 0;
	UpdateData(FALSE);
	_FirstDrawing = false;
}

void CAttribDlg::updateUserParamButton()
{
	// useScheme is tested first because the typed dialog reads the input through the scheme
	// pointer, which is null for a constant. The same order protects the test in enableWindow.
	enableControl(1147, useScheme() && getSchemeInput().Kind == VX3D::CPSInputSource::InputUserParam);
}

void CAttribDlg::enableWindow(bool enable)
{
	if (_CstValueDlg)
		_CstValueDlg->enableWindow(enable);
	// The multiplier and the clamp act on a scheme's input: offered as the scheme's update offers them.
	const bool input = enable && useScheme() && hasSchemeCustomInput();
	if (_NbCyclesDlg)
		_NbCyclesDlg->enableWindow(input);
	enableControl(1070, enable);
	enableControl(1081, enable);
	if (useScheme())
		for (int id : {1073, 1074, 1075, 1079})
			enableControl(id, enable);
	enableControl(1077, input);
	// input is true only when a scheme exists, so isClampingSupported is not asked of a constant.
	enableControl(1076, input && isClampingSupported());
	enableControl(1333, input && isClampingSupported());
	UpdateData(FALSE);
	EnableWindow(enable);
}

void CAttribDlg::childPopupClosed(CWnd*)
{
	// The argument is ignored, since this dialog opens a single scheme editor; closeEditWindow
	// passes null. The controls come back first, then the editor's pointer is cleared and its
	// window destroyed.
	enableWindow(true);
	CWnd* popup = _SchemeEditionDlg;
	_SchemeEditionDlg = nullptr;
	destroyPopup(popup);
}

void CAttribDlg::OnSelChangeUseScheme()
{
	// Only a user's choice arrives here: SetCurSel, which both update methods call, sends no
	// CBN_SELCHANGE, so they do not trigger this handler again.
	if (combo(1070)->GetCurSel() == 0)
		cstValueUpdate();
	else
		schemeValueUpdate();
}

void CAttribDlg::OnSelChangeScheme()
{
	UpdateData(TRUE);
	const int sel = combo(1073)->GetCurSel();
	if (sel < 0)
		return;
	setCurrentScheme(uint32(sel));
	schemeValueUpdate();
}

void CAttribDlg::OnSelChangeSrc()
{
	UpdateData(TRUE);
	const int sel = combo(1077)->GetCurSel();
	if (sel < 0 || sel >= VX3D::CPSInputSource::InputLast)
		return;
	VX3D::CPSInputSource input;
	input.Kind = VX3D::CPSInputSource::TInputKind(sel);
	// A newly picked source starts at user parameter 0; OnEditUserParam can then change the index.
	input.UserParamIndex = 0;
	setSchemeInput(input);
	updateUserParamButton();
}

void CAttribDlg::OnClamp()
{
	UpdateData(TRUE);
	clampScheme(_ClampChecked != 0);
}

void CAttribDlg::OnEditScheme()
{
	// One editor at a time. A scheme without an editor returns null and leaves the dialog enabled;
	// otherwise the dialog stays disabled, so the scheme cannot be replaced from here while it is
	// being edited.
	if (_SchemeEditionDlg)
		return;
	_SchemeEditionDlg = editScheme();
	if (_SchemeEditionDlg)
		enableWindow(false);
}

void CAttribDlg::OnEditUserParam()
{
	VX3D::CPSInputSource input = getSchemeInput();
	if (input.Kind != VX3D::CPSInputSource::InputUserParam)
		return;
	CEditUserParam chooser(input.UserParamIndex, this);
	// The input is a local copy, so cancelling leaves the scheme as it was.
	if (chooser.DoModal() != IDOK)
		return;
	input.UserParamIndex = chooser.getUserParamIndex();
	setSchemeInput(input);
}

void CAttribDlg::OnPutScheme()
{
	VX3D::CPSAttribMakerBase* current = getCurrentSchemeMaker();
	if (!current)
		return;
	CChooseName chooser("new scheme", this);
	if (chooser.DoModal() != IDOK)
		return;
	// The bank receives a clone, not the scheme still being edited by this dialog. If no clone can
	// be made, nothing is inserted.
	if (VX3D::CPSAttribMakerBase* copy = CSchemeManager::cloneOf(*current))
		CSchemeManager::getInstance().insertScheme(chooser.getName(), copy);
}

void CAttribDlg::OnGetScheme()
{
	VX3D::CPSAttribMakerBase* current = getCurrentSchemeMaker();
	if (!current)
		return;
	CSchemeBankDlg bank(CSchemeManager::typeNameOf(*current), this);
	if (bank.DoModal() != IDOK || !bank.getSelectedScheme())
		return;
	// A clone is installed because setCurrentSchemeMaker takes charge of its argument, and its
	// typed form deletes a scheme of the wrong value type. The bank's own entry must not be handed
	// over.
	setCurrentSchemeMaker(CSchemeManager::cloneOf(*bank.getSelectedScheme()));
	_FirstDrawing = true;
	schemeValueUpdate();
}

void CAttribDlg::OnDestroy()
{
	// The window may go before the object does. Closing the scheme editor here leaves a null
	// pointer for the destructor.
	CWnd* popup = _SchemeEditionDlg;
	_SchemeEditionDlg = nullptr;
	destroyPopup(popup);
	CDialog::OnDestroy();
}

} // namespace VXMI
