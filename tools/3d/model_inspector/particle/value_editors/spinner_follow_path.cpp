/*
 * Shows modeless popups that edit a spinner scheme and a follow-path scheme in place. The spinner
 * popup hosts two child editors that read and write through small wrappers around the scheme's
 * functor, while the follow-path popup maps combo box rows straight onto the projection plane.
 * Both are constructed, then opened with init, whose Create call runs OnInitDialog and fills the
 * controls. Closing hides the window and tells the notifier, which destroys the popup.
 */
#include "spinner_follow_path.h"

#include "vyx/3d/ps_plane_basis_maker.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

uint32 CEditSpinner::CNbSampleWrapper::get() const
{
	return S->getFunctor().getNumSamples();
}

void CEditSpinner::CNbSampleWrapper::set(const uint32& n)
{
	S->getFunctor().setNumSamples(n);
}

CVector CEditSpinner::CAxisWrapper::get() const
{
	return S->getFunctor().getAxis();
}

void CEditSpinner::CAxisWrapper::set(const CVector& axis)
{
	S->getFunctor().setAxis(axis);
}

BEGIN_MESSAGE_MAP(CEditSpinner, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CEditSpinner::CEditSpinner(VX3D::CPSBasisSpinner* spinner, IWorkspaceNode* node, CWnd* parent, IPopupNotify* notify)
    : CDialog(1083, parent), _Spinner(spinner), _Node(node), _Notify(notify)
{
	vxassertmsg(spinner, ("spinner"));
}

CEditSpinner::~CEditSpinner()
{
	// The child editors hold pointers to the wrapper members, so they go here, before those
	// members are destroyed.
	destroyEditors();
}

void CEditSpinner::destroyEditors()
{
	destroyPopup(_DirDlg);
	_DirDlg = nullptr;
	destroyPopup(_NbSamplesDlg);
	_NbSamplesDlg = nullptr;
}

void CEditSpinner::init(CWnd* parent)
{
	Create(1083, parent);
	ShowWindow(SW_SHOW);
}

BOOL CEditSpinner::OnInitDialog()
{
	CDialog::OnInitDialog();
	// Both wrappers need their spinner before the editors get them, since get and set dereference
	// S without a check.
	_NbSampleWrapper.S = _Spinner;
	_AxisWrapper.S = _Spinner;
	_DirDlg = new CDirectionAttr("SPINNER DIR");
	// The direction editor gets the node through its wrapper, the range editor through its
	// constructor.
	_AxisWrapper.WorkspaceNode = _Node;
	_DirDlg->setWrapper(&_AxisWrapper);
	_DirDlg->init(uint32(VXUI::fontPixelsX(10)), uint32(VXUI::fontPixelsY(10)), this);
	_NbSamplesDlg = new CEditableRangeT<uint32>("SPINNER NB SAMPLES", _Node, 1, 512);
	_NbSamplesDlg->enableLowerBound(0, true);
	_NbSamplesDlg->setWrapper(&_NbSampleWrapper);
	_NbSamplesDlg->init(uint32(VXUI::fontPixelsX(60)), uint32(VXUI::fontPixelsY(50)), this);
	return TRUE;
}

void CEditSpinner::OnClose()
{
	// Hiding comes first because the object is gone once the notifier returns; nothing may follow
	// that call. Without a notifier the popup is only hidden.
	ShowWindow(SW_HIDE);
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEditFollowPath, CDialog)
ON_CBN_SELCHANGE(1070, &CEditFollowPath::OnSelchangeProjectionMode)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CEditFollowPath::CEditFollowPath(VX3D::CPSPlaneBasisFollowSpeed* followPath, IWorkspaceNode* node, CWnd* parent,
                                 IPopupNotify* notify)
    : CDialog(1126, parent), _FollowPath(followPath), _Node(node), _Notify(notify)
{
	vxassertmsg(followPath, ("followPath"));
}

void CEditFollowPath::init(CWnd* parent)
{
	Create(1126, parent);
	ShowWindow(SW_SHOW);
}

BOOL CEditFollowPath::OnInitDialog()
{
	CDialog::OnInitDialog();
	vxassertmsg(_FollowPath, ("_FollowPath"));
	// Row numbers double as TProjectionPlane values, so the names must keep the order of that
	// enum: row 2, "XZ plane", is stored as TProjectionPlane(2).
	CComboBox* planes = GetDlgItemAs<CComboBox>(1070);
	planes->ResetContent();
	for (const char* name : {"No projection", "XY plane", "XZ plane", "YZ plane"})
		planes->AddString(name);
	if (_FollowPath)
		planes->SetCurSel(int(_FollowPath->getProjectionPlane()));
	return TRUE;
}

void CEditFollowPath::OnSelchangeProjectionMode()
{
	vxassertmsg(_FollowPath, ("_FollowPath"));
	const int sel = GetDlgItemAs<CComboBox>(1070)->GetCurSel();
	// GetCurSel gives -1 when no row is selected; such a value must not be cast to the enum.
	if (!_FollowPath || sel < 0 || sel > 3)
		return;
	_FollowPath->setProjectionPlane(VX3D::CPSPlaneBasisFollowSpeed::TProjectionPlane(sel));
	if (_Node)
		_Node->setModified(true);
}

void CEditFollowPath::OnClose()
{
	ShowWindow(SW_HIDE);
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

} // namespace VXMI
