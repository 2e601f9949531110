/*
 * Edits the keys of a gradient through a client that hides their type: the dialog keeps the list
 * and the selection, and the client changes the gradient, draws its rows and makes an editor for
 * the selected key. The key count is held three times, in the gradient, in _Size and in the list
 * rows, and the button handlers change them together. Adding, inserting or removing a key also
 * renews the limit on the number of steps, then reselects a row, which replaces the value editor.
 */
#include "value_gradient_dlg.h"

#include <algorithm>

#include "basis_edit.h"
#include "color_edit.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXMI
{

void CAttribListBox::MeasureItem(LPMEASUREITEMSTRUCT item)
{
	// DrawItem's frame, from 3 to 60 across and 3 to 36 down, has to fit within these 64 by 40
	// pixels.
	item->itemWidth = 64;
	item->itemHeight = 40;
}

void CAttribListBox::DrawItem(LPDRAWITEMSTRUCT item)
{
	vxassertmsg(_DrawerInterface, ("_DrawerInterface"));
	if (!_DrawerInterface)
		return;
	CDC* dc = CDC::FromHandle(item->hDC);
	// The row number serves directly as the key index, so rows and keys must stay in the same
	// order.
	_DrawerInterface->displayValue(dc, item->itemID, item->rcItem.left, item->rcItem.top);
	CRect frame(item->rcItem.left + 3, item->rcItem.top + 3, item->rcItem.left + 60, item->rcItem.top + 36);
	// Only the frame shows the selection: black when selected, white otherwise.
	CBrush brush((item->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : RGB(255, 255, 255));
	dc->FrameRect(&frame, &brush);
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CValueGradientDlg, CDialog)
ON_LBN_SELCHANGE(1098, &CValueGradientDlg::OnSelchangeGradientList)
ON_BN_CLICKED(1094, &CValueGradientDlg::OnAddValue)
ON_BN_CLICKED(1093, &CValueGradientDlg::OnInsertValue)
ON_BN_CLICKED(1097, &CValueGradientDlg::OnRemoveValue)
ON_BN_CLICKED(1095, &CValueGradientDlg::OnValueUp)
ON_BN_CLICKED(1096, &CValueGradientDlg::OnValueDown)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CValueGradientDlg::CValueGradientDlg(IValueGradientDlgClient* client, IWorkspaceNode* node, bool destroyClient,
                                     CWnd* parent, IPopupNotify* notify, bool canTuneNbStages, uint32 minSize)
    : CDialog(1034, parent), _MinSize(minSize), _CanTuneNbStages(canTuneNbStages), _ClientInterface(client),
      _DestroyClientInterface(destroyClient), _NbStepDlg(new CEditableRangeT<uint32>("GRADIENT NB STEP", node, 1, 255)),
      _Notify(notify), _Node(node)
{
}

CValueGradientDlg::~CValueGradientDlg()
{
	if (_DestroyClientInterface)
		delete _ClientInterface;
	destroyPopup(_EditValueDlg);
	destroyPopup(_NbStepDlg);
}

void CValueGradientDlg::init(CWnd* parent)
{
	Create(1034, parent);
	ShowWindow(SW_SHOW);
}

void CValueGradientDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Control(dx, 1098, _GradientList);
}

// Repaints the rows, whose pictures are read from the client at drawing time and not stored in the
// list.
void CValueGradientDlg::invalidateGrad()
{
	UpdateData(TRUE);
	_GradientList.Invalidate();
	UpdateData(FALSE);
}

BOOL CValueGradientDlg::OnInitDialog()
{
	vxassertmsg(_ClientInterface, ("_ClientInterface"));
	CDialog::OnInitDialog();
	if (!_ClientInterface)
		return TRUE;
	// A local copy of the key count; the handlers below must keep it in step with each change they
	// make through the client.
	_Size = _ClientInterface->getSchemeSize();
	UpdateData(TRUE);
	// The text is a placeholder, as DrawItem paints each row from its key; only the number of rows
	// matters.
	for (uint32 k = 0; k < _Size; ++k)
		_GradientList.AddString("value");
	GetDlgItem(1097)->EnableWindow(_MinSize < _Size);
	_GradientList.SetCurSel(0);
	// Needed before the list paints, since DrawItem draws nothing without it.
	_GradientList._DrawerInterface = _ClientInterface;
	if (_CanTuneNbStages)
	{
		_NbStepWrapper.I = _ClientInterface;
		_NbStepDlg->setWrapper(&_NbStepWrapper);
		// Right of its label, however wide the label's font makes it, and below the buttons however
		// tall it makes them; at least where it stands in the 8-point font, in the dialogs' font.
		CRect label, buttons;
		GetDlgItem(1141)->GetWindowRect(&label);
		ScreenToClient(&label);
		GetDlgItem(1093)->GetWindowRect(&buttons);
		ScreenToClient(&buttons);
		_NbStepDlg->init(uint32(std::max<LONG>(VXUI::fontPixelsX(181), label.right + 4)),
		                 uint32(std::max<LONG>(VXUI::fontPixelsY(45), buttons.bottom + 4)), this);
		_NbStepDlg->enableLowerBound(0, true);
		boundNbSteps();
		GetDlgItem(1141)->ShowWindow(SW_SHOW);
	}
	else
		GetDlgItem(1141)->ShowWindow(SW_HIDE);
	UpdateData(FALSE);
	// SetCurSel sends no selection message, so the editor for the first key has to be opened by a
	// direct call.
	OnSelchangeGradientList();
	return TRUE;
}

void CValueGradientDlg::OnSelchangeGradientList()
{
	vxassertmsg(_ClientInterface, ("_ClientInterface"));
	UpdateData(TRUE);
	// An editor is made for one key index, so a new selection needs a new editor. With nothing
	// selected the place stays empty.
	destroyPopup(_EditValueDlg);
	_EditValueDlg = nullptr;
	const int sel = _GradientList.GetCurSel();
	if (sel >= 0)
	{
		_EditValueDlg = _ClientInterface->createDialog(uint32(sel), this, _Node);
		const CPoint at = controlOrigin(this, 1092);
		_EditValueDlg->init(uint32(at.x), uint32(at.y), this);
	}
	UpdateData(FALSE);
}

// Selects a row from code and opens its editor, doing by hand what a click would trigger. An index
// of -1 clears the selection and leaves no editor.
void CValueGradientDlg::reselect(int index)
{
	_GradientList.SetCurSel(index);
	_GradientList.Invalidate();
	OnSelchangeGradientList();
	UpdateData(FALSE);
}

// The samples per key that keep the table within what a file holds.
void CValueGradientDlg::boundNbSteps()
{
	// The largest n for which n * (_Size - 1) + 1 stays within PSMaxGradientEntries. If that limit
	// were 1025, three keys would allow 1024 / 2 = 512. A single key has no interval, and the test
	// also avoids dividing by zero.
	if (_CanTuneNbStages && _Size > 1)
		_NbStepDlg->enableUpperBound(uint32((VX3D::PSMaxGradientEntries - 1) / (_Size - 1)), false);
}

bool CValueGradientDlg::roomForAKey()
{
	// Tests the count as it would be after the addition, widened to 64 bits so that adding one
	// cannot wrap.
	if (VX3D::psGradientFits(uint64_t(_Size) + 1, _ClientInterface->getNbSteps()))
		return true;
	MessageBox("Too many samples for another value: lower the number of samples first.", "error", MB_OK);
	return false;
}

void CValueGradientDlg::OnAddValue()
{
	UpdateData(TRUE);
	if (!roomForAKey())
		return;
	// Raised before boundNbSteps and reselect, which both work from the new count.
	++_Size;
	_ClientInterface->modifyGradient(IValueGradientDlgClient::Add, 0);
	_GradientList.AddString("value");
	GetDlgItem(1097)->EnableWindow(TRUE);
	boundNbSteps();
	reselect(int(_Size) - 1);
}

void CValueGradientDlg::OnInsertValue()
{
	UpdateData(TRUE);
	const int sel = _GradientList.GetCurSel();
	if (sel < 0 || !roomForAKey())
		return;
	++_Size;
	_ClientInterface->modifyGradient(IValueGradientDlgClient::Insert, uint32(sel));
	_GradientList.InsertString(sel, "value");
	GetDlgItem(1097)->EnableWindow(TRUE);
	boundNbSteps();
	// The inserted row takes the place of the selected one, so the same index now selects the new
	// key.
	reselect(sel);
}

void CValueGradientDlg::OnRemoveValue()
{
	UpdateData(TRUE);
	const int sel = _GradientList.GetCurSel();
	// The button is disabled at the minimum size, and the handler checks again so that the count
	// never drops below it.
	if (sel < 0 || _Size <= _MinSize)
		return;
	--_Size;
	_ClientInterface->modifyGradient(IValueGradientDlgClient::Delete, uint32(sel));
	_GradientList.DeleteString(UINT(sel));
	if (_MinSize >= _Size)
		GetDlgItem(1097)->EnableWindow(FALSE);
	boundNbSteps();
	// Stays on the same row unless the last one was removed: taking row 2 out of three keys leaves
	// _Size at 2, so row 1 is selected.
	reselect(sel < int(_Size) ? sel : sel - 1);
}

void CValueGradientDlg::OnValueUp()
{
	UpdateData(TRUE);
	const int sel = _GradientList.GetCurSel();
	if (sel <= 0)
		return;
	// The list rows are interchangeable, so only the keys move and the selection follows the moved
	// key.
	_ClientInterface->modifyGradient(IValueGradientDlgClient::Up, uint32(sel));
	reselect(sel - 1);
}

void CValueGradientDlg::OnValueDown()
{
	UpdateData(TRUE);
	const int sel = _GradientList.GetCurSel();
	// The last key has nothing below it to change places with.
	if (sel < 0 || sel + 1 >= int(_Size))
		return;
	_ClientInterface->modifyGradient(IValueGradientDlgClient::Down, uint32(sel));
	reselect(sel + 1);
}

void CValueGradientDlg::OnClose()
{
	ShowWindow(SW_HIDE);
	// With a notifier the popup is modeless and its owner destroys it, so no member may be touched
	// after the call.
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
	else
		EndDialog(IDCANCEL); // run modally: the close ends it
}

// --------------------------------------------------------------------------------------------

template <class T> void CNumberGradientDlgWrapper<T>::displayValue(CDC* dc, uint32 index, sint32 x, sint32 y)
{
	const T v = this->Scheme->getValue(index);
	const std::string text = std::is_same_v<T, float> ? formatReal("%g", double(v)) : toString(v);
	dc->TextOut(x + 10, y + 4, text.c_str());
}

// The template's drawing code is defined only in this source file, so each numeric type used
// elsewhere is instantiated here.
template class CNumberGradientDlgWrapper<float>;
template class CNumberGradientDlgWrapper<uint32>;
template class CNumberGradientDlgWrapper<sint32>;

CEditAttribDlg* CColorGradientDlgWrapper::newDialog(const std::string&, IPSWrapper<CRGBA>* wrapper)
{
	auto* edit = new CColorEdit(nullptr);
	edit->setWrapper(wrapper);
	return edit;
}

void CColorGradientDlgWrapper::displayValue(CDC* dc, uint32 index, sint32 x, sint32 y)
{
	const CRGBA c = Scheme->getValue(index);
	// Lies inside the frame that DrawItem paints afterwards, so the selection mark does not cover
	// the colour.
	CRect r(x + 10, y + 10, x + 53, y + 29);
	CBrush fill(RGB(c.R, c.G, c.B));
	dc->FillRect(&r, &fill);
	CBrush black(RGB(0, 0, 0));
	dc->FrameRect(&r, &black);
}

CEditAttribDlg* CPlaneBasisGradientDlgWrapper::newDialog(const std::string&, IPSWrapper<VX3D::CPlaneBasis>* wrapper)
{
	auto* edit = new CBasisEdit;
	edit->setWrapper(wrapper);
	return edit;
}

void CPlaneBasisGradientDlgWrapper::displayValue(CDC* dc, uint32 index, sint32 x, sint32 y)
{
	const VX3D::CPlaneBasis b = Scheme->getValue(index);
	const COLORREF colours[3] = {RGB(0, 255, 0), RGB(0, 255, 0), RGB(255, 0, 0)};
	// The third axis is not stored in the key but derived from X and Y, and it is the one drawn in
	// red.
	drawBasisRotation(*dc, CPoint(x + 20, y + 25), 12.f, CBasisRotation{b.X, b.Y, b.X ^ b.Y}, colours);
}

} // namespace VXMI
