// The popups that edit schemes made of other schemes: the binary operator (two operand
// attribute dialogs and the operator) and the value computed from the emitter (its source).
#ifndef VX_MI_NESTED_SCHEME_DLG_H
#define VX_MI_NESTED_SCHEME_DLG_H

#include "attrib_dlg.h"
#include "vyx/3d/ps_attrib_maker_bin_op.h"
#include "vyx/3d/ps_attrib_maker_helper.h"

namespace VXMI
{

// The value wrapper of nested attribute dialogs, which show no constant: never used.
template <class T> class CNestedDummyWrapper : public IPSWrapper<T>
{
public:
	T get() const override
	{
		// Reaching this means a nested dialog was left with its constant value enabled. The T()
		// below merely gives the function a result if the assertion returns.
		vxassertmsg(false, ("false"));
		return T();
	}
	void set(const T&) override { vxassertmsg(false, ("false")); }
};

// Holds what does not depend on the value type, so one message map serves every instantiation; the
// typed work is reached through the virtual init and newOp. Construction creates no window, init
// does.
class CBinOpDlg : public CDialog
{
public:
	CBinOpDlg(IPopupNotify* notify, CWnd* parent) : CDialog(1068, parent), _Notify(notify) {}
	virtual void init(CWnd* parent) = 0;
	virtual void newOp(VX3D::TPSBinOp op) = 0;
	void OnSelchangeOp();
	void OnClose();
	void OnCancel() override { OnClose(); }
	// Empty so that Enter does not end the dialog; Cancel takes the same path as closing the
	// window.
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

protected:
	IPopupNotify* _Notify;
};

template <class T> class CBinOpDlgT : public CBinOpDlg
{
public:
	// Presents one operand of the operator as a scheme slot, so a nested dialog can replace it
	// without knowing about the operator. S has to be set before either method is called.
	class CSchemeWrapper : public IPSSchemeWrapper<T>
	{
	public:
		VX3D::CPSAttribMakerBinOp<T>* S = nullptr;
		VXMISC::uint32 Arg = 0;
		VX3D::CPSAttribMaker<T>* getScheme() const override { return S->getArg(Arg); }
		void setScheme(VX3D::CPSAttribMaker<T>* s) override { S->setArg(Arg, s); }
	};

	// attrbDlg points to two dialogs, for operands 0 and 1, which this popup owns from here on.
	CBinOpDlgT(VX3D::CPSAttribMakerBinOp<T>* editedScheme, CAttribDlgT<T>** attrbDlg, IPopupNotify* notify,
	           HBITMAP bitmap, CWnd* parent = nullptr);
	~CBinOpDlgT() override;
	void init(CWnd* parent) override;
	void newOp(VX3D::TPSBinOp op) override;
	// The index is not checked: it has to be 0 or 1.
	CAttribDlgT<T>* getOperandDialog(VXMISC::uint32 i) const { return _AttrbDlg[i]; }

private:
	VX3D::CPSAttribMakerBinOp<T>* _EditedScheme;
	CAttribDlgT<T>* _AttrbDlg[2] = {nullptr, nullptr};
	HBITMAP _Bitmap;
	// The operand dialogs hold the addresses of these wrappers. The destructor body destroys the
	// dialogs first, while the wrappers still exist.
	CSchemeWrapper _SchemeWrapper[2];
	CNestedDummyWrapper<T> _DummyWrapper;
};

class CValueFromEmitterDlg : public CDialog
{
public:
	CValueFromEmitterDlg(IPopupNotify* notify, CWnd* parent) : CDialog(1060, parent), _Notify(notify) {}
	virtual void init(CWnd* parent) = 0;
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

protected:
	IPopupNotify* _Notify;
};

template <class T> class CValueFromEmitterDlgT : public CValueFromEmitterDlg
{
public:
	// The one-slot counterpart of the operator's wrapper: reads and writes the source scheme of S,
	// which must be set first.
	class CSchemeWrapper : public IPSSchemeWrapper<T>
	{
	public:
		VX3D::CPSAttribMakerMemoryBase<T>* S = nullptr;
		VX3D::CPSAttribMaker<T>* getScheme() const override { return S->getScheme(); }
		void setScheme(VX3D::CPSAttribMaker<T>* s) override { S->setScheme(s); }
	};

	CValueFromEmitterDlgT(VX3D::CPSAttribMakerMemoryBase<T>* editedScheme, CAttribDlgT<T>* srcDlg, IPopupNotify* notify,
	                      HBITMAP bitmap, CWnd* parent = nullptr);
	~CValueFromEmitterDlgT() override;
	void init(CWnd* parent) override;
	CAttribDlgT<T>* getSourceDialog() const { return _AttrDlg; }

private:
	// Owned by this popup; null if no source dialog was given.
	CAttribDlgT<T>* _AttrDlg;
	HBITMAP _Bitmap;
	CSchemeWrapper _SchemeWrapper;
	CNestedDummyWrapper<T> _DummyWrapper;
};

} // namespace VXMI

#endif
