// The direction editors: a row of signed-axis buttons with a picker and an optional binding to a
// named global value, and the modeless picker that shows the direction in two views.
#ifndef VX_MI_DIRECTION_ATTR_H
#define VX_MI_DIRECTION_ATTR_H

#include <string>

#include "vyx/misc/vector.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSDirection;
}

namespace VXMI
{

class CDirectionEdit : public CDialog
{
public:
	explicit CDirectionEdit(IPSWrapper<VXMISC::CVector>* wrapper);
	// Modeless, owned by parent; told to notify on close.
	void init(IPopupNotify* notify, CWnd* parent);
	// The direction for a click at a client point (both views; elsewhere only normalised).
	void pickAt(CPoint point);
	bool isDragging() const { return _Drag; }

	void OnPaint();
	void OnLButtonDown(UINT flags, CPoint point);
	void OnMouseMove(UINT flags, CPoint point);
	void OnLButtonUp(UINT flags, CPoint point);
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

private:
	IPSWrapper<VXMISC::CVector>* _Wrapper;
	IPopupNotify* _Parent = nullptr;
	bool _Drag = false;
};

class CDirectionAttr : public CEditAttribDlg, public IPopupNotify
{
public:
	explicit CDirectionAttr(const std::string& id);
	~CDirectionAttr() override;
	void setWrapper(IPSWrapper<VXMISC::CVector>* wrapper) { _Wrapper = wrapper; }
	void setDirectionWrapper(VX3D::CPSDirection* direction) { _DirectionWrapper = direction; }
	void init(uint32 x, uint32 y, CWnd* parent) override;
	void enableWindow(bool enabled) override;
	void childPopupClosed(CWnd* child) override;
	CDirectionEdit* getPicker() const { return _DirectionDlg; }
	const std::string& getId() const { return _Id; }

	void OnPlusI();
	void OnMinusI();
	void OnPlusJ();
	void OnMinusJ();
	void OnPlusK();
	void OnMinusK();
	void OnCustom();
	void OnGlobal();
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	void setAxis(const VXMISC::CVector& v);
	bool boundToGlobal() const;
	IPSWrapper<VXMISC::CVector>* _Wrapper = nullptr;
	VX3D::CPSDirection* _DirectionWrapper = nullptr;
	CDirectionEdit* _DirectionDlg = nullptr;
	std::string _Id;
};

} // namespace VXMI

#endif
