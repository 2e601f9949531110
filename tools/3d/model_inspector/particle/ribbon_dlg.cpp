/*
 * Edits a ribbon's interpolation, length mode, length, level-of-detail degradation and coordinate
 * system. The constructor reads the two check box states from the ribbon, and OnInitDialog builds
 * the range editors once the window exists. Each handler pulls the controls into the members,
 * applies the value to the ribbon and marks the workspace node modified. The range editors reach
 * the ribbon through wrappers held by the page.
 */
#include "ribbon_dlg.h"

#include "vyx/3d/ps_ribbon_base.h"
#include "vyx/misc/debug.h"
#include "ps_wrapper.h"

namespace VXMI
{

namespace
{
enum : int
{
	IdHermitte = 1319,
	IdConstantLength = 1320,
	IdTrailCoordSystem = 1070,
	IdLengthPlace = 1321,
	IdLODPlace = 1322
};
} // namespace

float CRibbonDlg::CRibbonLengthWrapper::get() const
{
	return R->getRibbonLength();
}

void CRibbonDlg::CRibbonLengthWrapper::set(const float& v)
{
	R->setRibbonLength(v);
}

float CRibbonDlg::CLODDegradationWrapper::get() const
{
	return R->getLODDegradation();
}

void CRibbonDlg::CLODDegradationWrapper::set(const float& v)
{
	R->setLODDegradation(v);
}

BEGIN_MESSAGE_MAP(CRibbonDlg, CDialog)
ON_BN_CLICKED(IdHermitte, &CRibbonDlg::OnUseHermitteInterpolation)
ON_BN_CLICKED(IdConstantLength, &CRibbonDlg::OnConstantLength)
ON_CBN_SELCHANGE(IdTrailCoordSystem, &CRibbonDlg::OnSelchangeTrailCoordSystem)
END_MESSAGE_MAP()

CRibbonDlg::CRibbonDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSRibbonBase* ribbon, CWnd* parent)
    : CDialog(IDD, parent), _Node(ownerNode), _Ribbon(ribbon)
{
	vxassertmsg(ribbon, ("ribbon"));
	// The wrappers use R without a null test, so it is set before any editor is given one.
	_RibbonLengthWrapper.R = ribbon;
	_LODDegradationWrapper.R = ribbon;
	if (ribbon)
	{
		// Set before the window exists; the dialog's first data exchange then shows them in the
		// check boxes.
		m_UseHermitteInterpolation = ribbon->getInterpolationMode() == VX3D::CPSRibbonBase::Hermitte ? 1 : 0;
		m_ConstantLength = ribbon->getRibbonMode() == VX3D::CPSRibbonBase::FixedSize ? 1 : 0;
	}
}

CRibbonDlg::~CRibbonDlg()
{
	// Both pointers are null if the window was never created, which destroyPopup accepts.
	destroyPopup(_RibbonLengthDlg);
	destroyPopup(_LODDegradationDlg);
}

void CRibbonDlg::init(CWnd* parent, int x, int y)
{
	Create(IDD, parent);
	CRect r;
	GetClientRect(&r);
	// The client rectangle starts at (0, 0), so the window lands at (x, y), sized to its former
	// client area.
	MoveWindow(x + r.left, y + r.top, r.Width(), r.Height());
	ShowWindow(SW_SHOW);
}

void CRibbonDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, IdHermitte, m_UseHermitteInterpolation);
	DDX_Check(dx, IdConstantLength, m_ConstantLength);
}

BOOL CRibbonDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	// Without a ribbon the page opens with no range editors and an unfilled combo box.
	if (!_Ribbon)
		return TRUE;
	_RibbonLengthDlg = new CEditableRangeT<float>("RIBBON_LENGTH", _Node, 0.1f, 10.1f);
	_RibbonLengthDlg->setWrapper(&_RibbonLengthWrapper);
	_RibbonLengthDlg->enableLowerBound(0.f, true);
	// A control of the template marks where the editor goes, so the layout can change without
	// touching this code.
	CPoint at = controlOrigin(this, IdLengthPlace);
	_RibbonLengthDlg->init(VXMISC::uint32(at.x), VXMISC::uint32(at.y), this);

	_LODDegradationDlg = new CEditableRangeT<float>("LOD_DEGRADATION", _Node, 0.f, 1.f);
	_LODDegradationDlg->setWrapper(&_LODDegradationWrapper);
	_LODDegradationDlg->enableLowerBound(0.f, false);
	_LODDegradationDlg->enableUpperBound(1.f, false);
	at = controlOrigin(this, IdLODPlace);
	_LODDegradationDlg->init(VXMISC::uint32(at.x), VXMISC::uint32(at.y), this);

	CComboBox* coords = GetDlgItemAs<CComboBox>(IdTrailCoordSystem);
	coords->ResetContent();
	// The order must match the values of TPSMatrixMode, because the item index is cast to and from
	// that type.
	for (const char* item : {"Local", "World", "User", "Father coordinate system"})
		coords->AddString(item);
	coords->SetCurSel(int(_Ribbon->getMatrixMode()));
	// The length can be edited only while the ribbon has a fixed size; OnConstantLength keeps this
	// in step later.
	_RibbonLengthDlg->enableWindow(_Ribbon->getRibbonMode() == VX3D::CPSRibbonBase::FixedSize);
	return TRUE;
}

void CRibbonDlg::markModified()
{
	if (_Node)
		_Node->setModified(true);
}

void CRibbonDlg::OnUseHermitteInterpolation()
{
	UpdateData(TRUE);
	_Ribbon->setInterpolationMode(m_UseHermitteInterpolation ? VX3D::CPSRibbonBase::Hermitte
	                                                         : VX3D::CPSRibbonBase::Linear);
	markModified();
}

void CRibbonDlg::OnConstantLength()
{
	UpdateData(TRUE);
	_Ribbon->setRibbonMode(m_ConstantLength ? VX3D::CPSRibbonBase::FixedSize : VX3D::CPSRibbonBase::VariableSize);
	// The mode is read back from the ribbon, so the editor follows what the ribbon holds rather
	// than the check box.
	if (_RibbonLengthDlg)
		_RibbonLengthDlg->enableWindow(_Ribbon->getRibbonMode() == VX3D::CPSRibbonBase::FixedSize);
	markModified();
}

void CRibbonDlg::OnSelchangeTrailCoordSystem()
{
	UpdateData(TRUE);
	// GetCurSel gives a negative value when nothing is selected; the handler then returns with the
	// ribbon and node unchanged.
	const int sel = GetDlgItemAs<CComboBox>(IdTrailCoordSystem)->GetCurSel();
	if (sel < 0 || sel > int(VX3D::PSMatrixModeCount))
		return;
	_Ribbon->setMatrixMode(VX3D::TPSMatrixMode(sel));
	markModified();
}

} // namespace VXMI
