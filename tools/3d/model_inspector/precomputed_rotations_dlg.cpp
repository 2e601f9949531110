/*
 * Shows whether a particle uses shared precomputed rotations, with their speed range and model
 * count. The constructor takes the check box state from the particle, init() creates the window
 * and then enables and fills the controls, and DoDataExchange carries values between members and
 * controls. The particle may be null, which counts as zero models.
 */
#include "precomputed_rotations_dlg.h"

#include "vyx/3d/ps_particle_basic.h"
#include "vyx/misc/number_text.h"

namespace VXMI
{

BEGIN_MESSAGE_MAP(CPrecomputedRotationsDlg, CDialog)
ON_BN_CLICKED(1124, &CPrecomputedRotationsDlg::OnUpdateMinRotSpeed)
ON_BN_CLICKED(1126, &CPrecomputedRotationsDlg::OnUpdateMaxRotSpeed)
ON_BN_CLICKED(1128, &CPrecomputedRotationsDlg::OnUpdateNbModels)
ON_BN_CLICKED(1122, &CPrecomputedRotationsDlg::OnHintPrecomputedRotations)
END_MESSAGE_MAP()

CPrecomputedRotationsDlg::CPrecomputedRotationsDlg(CParticleWorkspace::CNode* ownerNode,
                                                   VX3D::CPSHintParticleRotateTheSame* rotatedParticle,
                                                   CAttribDlgPlaneBasis* attribDlgPlaneBasis)
    : _Node(ownerNode), _RotatedParticle(rotatedParticle), _AttribDlgPlaneBasis(attribDlgPlaneBasis)
{
	float minSpeed = 0.f, maxSpeed = 0.f;
	const VXMISC::uint32 models = _RotatedParticle ? _RotatedParticle->getSharedRotations(minSpeed, maxSpeed) : 0;
	m_PrecomputedRotations = models != 0 ? TRUE : FALSE;
	m_RotSpeedMax = "";
	m_RotSpeedMin = "";
	m_NbModels = "";
}

CPrecomputedRotationsDlg::~CPrecomputedRotationsDlg() = default;

void CPrecomputedRotationsDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	// The control members are attached during the first exchange, so they can be used only once
	// the window has been created.
	DDX_Control(dx, 1123, m_RotSpeedMinCtrl);
	DDX_Control(dx, 1127, m_NbModelsCtrl);
	DDX_Control(dx, 1125, m_RotSpeedMaxCtrl);
	DDX_Text(dx, 1125, m_RotSpeedMax);
	// DDX_Check works on an int, so the BOOL goes through a local that is copied back after the
	// exchange.
	int check = m_PrecomputedRotations ? 1 : 0;
	DDX_Check(dx, 1122, check);
	m_PrecomputedRotations = check ? TRUE : FALSE;
	DDX_Text(dx, 1123, m_RotSpeedMin);
	DDX_Text(dx, 1127, m_NbModels);
}

void CPrecomputedRotationsDlg::init(CWnd* parent, int x, int y)
{
	Create(IDD, parent);
	CRect r;
	GetClientRect(&r);
	// The client rectangle starts at 0, 0, so the window lands at x, y of its parent.
	MoveWindow(x + r.left, y + r.top, r.right - r.left, r.bottom - r.top, TRUE);
	ShowWindow(SW_SHOW);
	enablePrecompRotationControl();
	updateValuesFromParticle();
}

void CPrecomputedRotationsDlg::enablePrecompRotationControl()
{
	// Reads the check box first, so that the controls follow what the user sees and not an older
	// member value.
	UpdateData(TRUE);
	const BOOL on = m_PrecomputedRotations;
	m_RotSpeedMinCtrl.EnableWindow(on);
	m_RotSpeedMaxCtrl.EnableWindow(on);
	m_NbModelsCtrl.EnableWindow(on);
	for (int id : {1124, 1126, 1128})
		if (CWnd* w = GetDlgItem(id))
			w->EnableWindow(on);
}

// The check box, not the model count, decides whether texts appear. When it is set, 32 models with
// speeds 0.5 and 2 show as "32", "0.5" and "2".
void CPrecomputedRotationsDlg::updateValuesFromParticle()
{
	float minSpeed = 0.f, maxSpeed = 0.f;
	const VXMISC::uint32 models = _RotatedParticle ? _RotatedParticle->getSharedRotations(minSpeed, maxSpeed) : 0;
	// Fetches the current check box state before the texts are replaced; the closing
	// UpdateData(FALSE) then sends the new texts to the controls.
	UpdateData(TRUE);
	if (m_PrecomputedRotations)
	{
		m_NbModels.Format("%d", int(models));
		m_RotSpeedMin = VXMISC::formatReal("%g", double(minSpeed)).c_str();
		m_RotSpeedMax = VXMISC::formatReal("%g", double(maxSpeed)).c_str();
	}
	else
	{
		m_NbModels = "";
		m_RotSpeedMin = "";
		m_RotSpeedMax = "";
	}
	UpdateData(FALSE);
}

// Stub: the button and check-box handlers are the particle editor's located-bindable page's.
void CPrecomputedRotationsDlg::OnUpdateMinRotSpeed() {}
void CPrecomputedRotationsDlg::OnUpdateMaxRotSpeed() {}
void CPrecomputedRotationsDlg::OnUpdateNbModels() {}
void CPrecomputedRotationsDlg::OnHintPrecomputedRotations() {}

} // namespace VXMI
