/*
 * Runs the popups for schemes built from other schemes by embedding ordinary attribute dialogs in
 * them. Each popup takes over the nested dialogs passed to its constructor, points them at its own
 * scheme wrappers in init and destroys them in its destructor. An edit in a nested dialog thus
 * goes through the wrapper straight into the edited scheme. Closing hides the popup and leaves its
 * destruction to the notified owner.
 */
#include "nested_scheme_dlg.h"

#include "vyx/3d/ps_plane_basis.h"
#include "vyx/misc/rgba.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// Indexed by operator value in init, so the order has to follow the operator enumeration.
const char* const OpNames[VX3D::CPSBinOp::BinOpLast] = {"selectArg1", "selectArg2", "modulate", "add", "subtract"};
}

BEGIN_MESSAGE_MAP(CBinOpDlg, CDialog)
ON_CBN_SELCHANGE(1070, &CBinOpDlg::OnSelchangeOp)
ON_WM_CLOSE()
END_MESSAGE_MAP()

void CBinOpDlg::OnSelchangeOp()
{
	UpdateData(TRUE);
	CComboBox* ops = GetDlgItemAs<CComboBox>(1070);
	const int sel = ops->GetCurSel();
	// The operator comes from the item data because init skips unsupported ones: if operator 2
	// were skipped, operator 3 would sit at list index 2.
	if (sel >= 0)
		newOp(VX3D::TPSBinOp(ops->GetItemData(sel)));
}

void CBinOpDlg::OnClose()
{
	ShowWindow(SW_HIDE);
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

template <class T>
CBinOpDlgT<T>::CBinOpDlgT(VX3D::CPSAttribMakerBinOp<T>* editedScheme, CAttribDlgT<T>** attrbDlg, IPopupNotify* notify,
                          HBITMAP bitmap, CWnd* parent)
    : CBinOpDlg(notify, parent), _EditedScheme(editedScheme), _Bitmap(bitmap)
{
	vxassertmsg(attrbDlg, ("attrbDlg"));
	for (uint32 k = 0; k < 2; ++k)
	{
		// A null array leaves both operand slots empty, and init then skips them.
		_AttrbDlg[k] = attrbDlg ? attrbDlg[k] : nullptr;
		_SchemeWrapper[k].S = editedScheme;
		_SchemeWrapper[k].Arg = k;
	}
}

template <class T> CBinOpDlgT<T>::~CBinOpDlgT()
{
	for (CAttribDlgT<T>*& d : _AttrbDlg)
	{
		destroyPopup(d);
		d = nullptr;
	}
}

template <class T> void CBinOpDlgT<T>::init(CWnd* parent)
{
	Create(1068, parent);
	ShowWindow(SW_SHOW);
	for (uint32 k = 0; k < 2; ++k)
	{
		if (!_AttrbDlg[k])
			continue;
		// The wrappers are put in place before the nested init. With the constant value disabled,
		// the dummy wrapper is there to fill the slot, not to be read.
		_AttrbDlg[k]->enableConstantValue(false);
		_AttrbDlg[k]->setWrapper(&_DummyWrapper);
		_AttrbDlg[k]->setSchemeWrapper(&_SchemeWrapper[k]);
		// The operands are stacked: y is 10 for the first and 165 for the second, before the font
		// scaling.
		_AttrbDlg[k]->init(_Bitmap, VXUI::fontPixelsX(10), VXUI::fontPixelsY(int(155 * k + 10)), this);
	}
	CComboBox* ops = GetDlgItemAs<CComboBox>(1070);
	ops->ResetContent();
	for (uint32 op = 0; op < VX3D::CPSBinOp::BinOpLast; ++op)
	{
		if (!VX3D::CPSAttribMakerBinOp<T>::supportOp(VX3D::TPSBinOp(op)))
			continue;
		const int index = ops->AddString(OpNames[op]);
		ops->SetItemData(index, LPARAM(op));
		if (_EditedScheme && _EditedScheme->getOp() == VX3D::TPSBinOp(op))
			ops->SetCurSel(index);
	}
	UpdateData(FALSE);
}

template <class T> void CBinOpDlgT<T>::newOp(VX3D::TPSBinOp op)
{
	vxassertmsg(_EditedScheme, ("_EditedScheme"));
	if (_EditedScheme)
		_EditedScheme->setOp(op);
}

// The template members are defined in this source file, so other files can link just the types
// instantiated here. A new value type needs its own line, also for the emitter popup below.
template class CBinOpDlgT<float>;
template class CBinOpDlgT<uint32>;
template class CBinOpDlgT<sint32>;
template class CBinOpDlgT<CRGBA>;
template class CBinOpDlgT<VX3D::CPlaneBasis>;

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CValueFromEmitterDlg, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

void CValueFromEmitterDlg::OnClose()
{
	ShowWindow(SW_HIDE);
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

template <class T>
CValueFromEmitterDlgT<T>::CValueFromEmitterDlgT(VX3D::CPSAttribMakerMemoryBase<T>* editedScheme, CAttribDlgT<T>* srcDlg,
                                                IPopupNotify* notify, HBITMAP bitmap, CWnd* parent)
    : CValueFromEmitterDlg(notify, parent), _AttrDlg(srcDlg), _Bitmap(bitmap)
{
	vxassertmsg(srcDlg, ("srcDlg"));
	_SchemeWrapper.S = editedScheme;
}

template <class T> CValueFromEmitterDlgT<T>::~CValueFromEmitterDlgT()
{
	destroyPopup(_AttrDlg);
	_AttrDlg = nullptr;
}

template <class T> void CValueFromEmitterDlgT<T>::init(CWnd* parent)
{
	Create(1060, parent);
	ShowWindow(SW_SHOW);
	// Without a source dialog the popup still opens, with nothing nested in it.
	if (!_AttrDlg)
		return;
	_AttrDlg->enableConstantValue(false);
	_AttrDlg->setWrapper(&_DummyWrapper);
	_AttrDlg->setSchemeWrapper(&_SchemeWrapper);
	_AttrDlg->init(_Bitmap, VXUI::fontPixelsX(10), VXUI::fontPixelsY(10), this);
}

template class CValueFromEmitterDlgT<float>;
template class CValueFromEmitterDlgT<uint32>;
template class CValueFromEmitterDlgT<sint32>;
template class CValueFromEmitterDlgT<CRGBA>;
template class CValueFromEmitterDlgT<VX3D::CPlaneBasis>;

} // namespace VXMI
