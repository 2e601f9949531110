// The popup editors of two plane-basis schemes: the spinner (axis and number of samples) and
// the follow-path scheme (its projection plane).
#ifndef VX_MI_SPINNER_FOLLOW_PATH_H
#define VX_MI_SPINNER_FOLLOW_PATH_H

#include "direction_attr.h"
#include "editable_range.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSBasisSpinner;
class CPSPlaneBasisFollowSpeed;
} // namespace VX3D

namespace VXMI
{

class CEditSpinner : public CDialog
{
public:
	// Adapts the spinner's sample count to the wrapper interface of the range editor. It keeps no
	// copy, so get always reflects the functor's current value.
	class CNbSampleWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		// Not owned; set in OnInitDialog and required before the first get or set.
		VX3D::CPSBasisSpinner* S = nullptr;
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& n) override;
	};
	class CAxisWrapper : public IPSWrapper<VXMISC::CVector>
	{
	public:
		VX3D::CPSBasisSpinner* S = nullptr;
		VXMISC::CVector get() const override;
		void set(const VXMISC::CVector& axis) override;
	};

	CEditSpinner(VX3D::CPSBasisSpinner* spinner, IWorkspaceNode* node, CWnd* parent, IPopupNotify* notify);
	~CEditSpinner() override;
	// Modeless, a popup of parent.
	void init(CWnd* parent);
	// Null until init has run OnInitDialog, which creates both editors.
	CDirectionAttr* getAxisDialog() const { return _DirDlg; }
	CEditableRangeT<VXMISC::uint32>* getNbSamplesDialog() const { return _NbSamplesDlg; }

	BOOL OnInitDialog() override;
	void OnClose();
	// Escape arrives here; the base version would call EndDialog, which does not suit a modeless
	// window, so it takes the same path as the close button.
	void OnCancel() override { OnClose(); }
	// Left empty so that Enter does not end the dialog.
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

private:
	void destroyEditors();
	// The scheme is edited in place and never deleted here, so it must outlive the popup.
	VX3D::CPSBasisSpinner* _Spinner;
	IWorkspaceNode* _Node;
	IPopupNotify* _Notify;
	CDirectionAttr* _DirDlg = nullptr;
	CEditableRangeT<VXMISC::uint32>* _NbSamplesDlg = nullptr;
	// The editors keep the addresses of these two wrappers, which therefore live as long as the
	// dialog.
	CNbSampleWrapper _NbSampleWrapper;
	CAxisWrapper _AxisWrapper;
};

class CEditFollowPath : public CDialog
{
public:
	CEditFollowPath(VX3D::CPSPlaneBasisFollowSpeed* followPath, IWorkspaceNode* node, CWnd* parent,
	                IPopupNotify* notify);
	void init(CWnd* parent);
	BOOL OnInitDialog() override;
	void OnSelchangeProjectionMode();
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

private:
	VX3D::CPSPlaneBasisFollowSpeed* _FollowPath;
	IWorkspaceNode* _Node;
	IPopupNotify* _Notify;
};

} // namespace VXMI

#endif
