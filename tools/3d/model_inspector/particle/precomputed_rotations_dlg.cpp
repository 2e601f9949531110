/*
 * Lets the user switch a particle's shared rotations on or off and edit their count and speed
 * range. The particle holds the real values, and the dialog's members are only a copy for the
 * controls. Handlers therefore read the controls, change the particle through hintRotateTheSame or
 * disableSharedRotations, and mark the node modified. Construction reads the check state, and init
 * must follow to create the window and fill the fields.
 */
#include "precomputed_rotations_dlg.h"

#include <cerrno>
#include <cstdlib>

#include "typed_attrib_dlg.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"

namespace VXMI
{

// Typed text takes effect only on a button click: 1124, 1126 and 1128 apply the edit fields 1123,
// 1125 and 1127. 1122 is the check box.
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
	// A count of zero means the rotations are not shared; a null particle counts as that too. The
	// texts stay empty until init.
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
	DDX_Control(dx, 1123, m_RotSpeedMinCtrl);
	DDX_Control(dx, 1127, m_NbModelsCtrl);
	DDX_Control(dx, 1125, m_RotSpeedMaxCtrl);
	DDX_Text(dx, 1125, m_RotSpeedMax);
	// The check state passes through an int for DDX_Check, and whatever is not zero comes back as
	// TRUE.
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
	MoveWindow(x + r.left, y + r.top, r.right - r.left, r.bottom - r.top, TRUE);
	ShowWindow(SW_SHOW);
	// Needs the window, since it reads the check box that Create has just filled from the
	// constructor's value.
	enablePrecompRotationControl();
	updateValuesFromParticle();
}

void CPrecomputedRotationsDlg::enablePrecompRotationControl()
{
	UpdateData(TRUE);
	const BOOL on = m_PrecomputedRotations;
	m_RotSpeedMinCtrl.EnableWindow(on);
	m_RotSpeedMaxCtrl.EnableWindow(on);
	m_NbModelsCtrl.EnableWindow(on);
	for (int id : {1124, 1126, 1128})
		if (CWnd* w = GetDlgItem(id))
			w->EnableWindow(on);
}

void CPrecomputedRotationsDlg::updateValuesFromParticle()
{
	float minSpeed = 0.f, maxSpeed = 0.f;
	const VXMISC::uint32 models = _RotatedParticle ? _RotatedParticle->getSharedRotations(minSpeed, maxSpeed) : 0;
	// Reads the check box first, and has to come before the texts are set, as it overwrites them
	// with what the fields hold. The last UpdateData then shows the new texts.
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

namespace
{
// "%f": a number after optional blanks; what follows is ignored.
bool readFloat(const CString& text, float& value)
{
	const char* begin = text.GetString();
	const char* end = begin;
	value = VXMISC::scanFloat(begin, &end);
	return end != begin;
}

// "%d", as a count: digits after optional blanks and a sign.
bool readCount(const CString& text, long long& value)
{
	const char* begin = text.GetString();
	char* end = nullptr;
	// strtoll sets errno on overflow but does not reset it, so an old error would reject a good
	// number. "12x" gives 12, an empty text fails, and "-3" is read as such and left to the caller
	// to refuse.
	errno = 0;
	value = std::strtoll(begin, &end, 10);
	return end != begin && errno == 0;
}
} // namespace

void CPrecomputedRotationsDlg::OnHintPrecomputedRotations()
{
	vxassertmsg(_RotatedParticle, ("_RotatedParticle"));
	if (!_RotatedParticle)
		return;
	UpdateData(TRUE);
	if (_AttribDlgPlaneBasis)
		_AttribDlgPlaneBasis->enableWindow(!m_PrecomputedRotations);
	// Ticking starts from these fixed values, whatever was set before it was last unticked. The
	// particle changes before the refresh below, which reads it back.
	if (m_PrecomputedRotations)
		_RotatedParticle->hintRotateTheSame(32, 3.1415927f, 3.1415927f);
	else
		_RotatedParticle->disableSharedRotations();
	if (_Node)
		_Node->setModified(true);
	enablePrecompRotationControl();
	updateValuesFromParticle();
}

void CPrecomputedRotationsDlg::updateSpeed(bool minimum)
{
	vxassertmsg(_RotatedParticle, ("_RotatedParticle"));
	if (!_RotatedParticle)
		return;
	UpdateData(TRUE);
	float typed = 0.f;
	if (readFloat(minimum ? m_RotSpeedMin : m_RotSpeedMax, typed))
	{
		// hintRotateTheSame takes all three values at once, so the current ones are fetched and
		// one is replaced. With 32 models and speeds 1 and 2, typing 0.5 as the minimum passes 32,
		// 0.5 and 2.
		float minSpeed = 0.f, maxSpeed = 0.f;
		const VXMISC::uint32 models = _RotatedParticle->getSharedRotations(minSpeed, maxSpeed);
		(minimum ? minSpeed : maxSpeed) = typed;
		_RotatedParticle->hintRotateTheSame(models, minSpeed, maxSpeed);
	}
	else
		AfxMessageBox("invalid value !!");
	UpdateData(FALSE);
	if (_Node)
		_Node->setModified(true);
}

void CPrecomputedRotationsDlg::OnUpdateMinRotSpeed()
{
	updateSpeed(true);
}

void CPrecomputedRotationsDlg::OnUpdateMaxRotSpeed()
{
	updateSpeed(false);
}

void CPrecomputedRotationsDlg::OnUpdateNbModels()
{
	vxassertmsg(_RotatedParticle, ("_RotatedParticle"));
	if (!_RotatedParticle)
		return;
	UpdateData(TRUE);
	long long typed = 0;
	// A constraint mesh keeps at most 32 rotated models; no shape file holds more than a face's most.
	const long long most = dynamic_cast<VX3D::CPSConstraintMesh*>(_RotatedParticle)
	                           ? VX3D::CPSConstraintMesh::ConstraintMeshMaxNumPrerotatedModels
	                           : VX3D::CPSFace::MaxConfigurations;
	// Compared as long long before the cast: 4294967297 would become 1 as a uint32, but is refused
	// here. Zero is refused because it stands for no sharing, which is the check box's task.
	if (readCount(m_NbModels, typed) && typed > 0 && typed <= most)
	{
		float minSpeed = 0.f, maxSpeed = 0.f;
		// Only the two speeds are wanted; the returned count is the one being replaced.
		_RotatedParticle->getSharedRotations(minSpeed, maxSpeed);
		_RotatedParticle->hintRotateTheSame(VXMISC::uint32(typed), minSpeed, maxSpeed);
	}
	else
		AfxMessageBox("invalid value !!");
	UpdateData(FALSE);
	if (_Node)
		_Node->setModified(true);
}

} // namespace VXMI
