/*
 * Child dialogs that edit a constraint mesh in place, with the mesh as the one source of truth.
 * Controls are filled from the mesh when a dialog is set up, and a user's change is written back
 * to it at once, after which the workspace node, if there is one, is marked modified. The texture
 * page owns the global animation dialog and makes it again whenever the animation type or the
 * stage changes, because that dialog is tied to one stage for life. Each dialog is constructed
 * first and gets its window later, through init.
 */
#include "constraint_mesh_dlg.h"

#include "vyx/3d/ps_mesh.h"
#include "vyx/misc/debug.h"
#include "ps_wrapper.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// The template as a child of parent at (x, y), keeping its client size, shown.
void createChildAt(CDialog& dialog, UINT templateId, int x, int y, CWnd* parent)
{
	dialog.Create(templateId, parent);
	CRect client;
	dialog.GetClientRect(&client);
	dialog.MoveWindow(x, y, client.Width(), client.Height());
	dialog.ShowWindow(SW_SHOW);
}

void mark(IWorkspaceNode* node)
{
	if (node)
		node->setModified(true);
}
} // namespace

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CConstraintMeshDlg, CDialog)
ON_BN_CLICKED(1295, &CConstraintMeshDlg::OnForceStage0)
ON_BN_CLICKED(1296, &CConstraintMeshDlg::OnForceStage1)
ON_BN_CLICKED(1297, &CConstraintMeshDlg::OnForceStage2)
ON_BN_CLICKED(1298, &CConstraintMeshDlg::OnForceStage3)
ON_BN_CLICKED(1299, &CConstraintMeshDlg::OnForceVertexColorLighting)
END_MESSAGE_MAP()

CConstraintMeshDlg::CConstraintMeshDlg(VX3D::CPSConstraintMesh* cm, CWnd* parent, IWorkspaceNode* ownerNode)
    : CDialog(IDD, parent), _CM(cm), _Node(ownerNode)
{
	vxassertmsg(_CM, ("_CM"));
	// Without a mesh the flags keep the FALSE they are initialised with, and the click handlers
	// return before touching anything.
	if (!_CM)
		return;
	for (uint32 k = 0; k < 4; ++k)
		m_ForceStageModulation[k] = _CM->isStageModulationForced(k) ? TRUE : FALSE;
	m_ForceVertexColorLighting = _CM->isVertexColorLightingForced() ? TRUE : FALSE;
}

void CConstraintMeshDlg::init(int x, int y, CWnd* parent)
{
	createChildAt(*this, IDD, x, y, parent);
}

void CConstraintMeshDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	// The ids of the four check boxes follow the stage number, so 1295 + 2 = 1297 is stage 2, in
	// step with the message map. The local int carries the value both ways: on save DDX_Check
	// overwrites it, on load it is only read.
	for (int k = 0; k < 4; ++k)
	{
		int check = m_ForceStageModulation[k] ? 1 : 0;
		DDX_Check(dx, 1295 + k, check);
		m_ForceStageModulation[k] = check ? TRUE : FALSE;
	}
	int check = m_ForceVertexColorLighting ? 1 : 0;
	DDX_Check(dx, 1299, check);
	m_ForceVertexColorLighting = check ? TRUE : FALSE;
}

void CConstraintMeshDlg::forceStage(uint32 stage)
{
	// The boxes must be read into the members first, or the line below would write the state from
	// before the click. All five members are refreshed, but only the clicked stage is sent to the
	// mesh.
	UpdateData(TRUE);
	if (!_CM)
		return;
	_CM->forceStageModulationByColor(stage, m_ForceStageModulation[stage] != FALSE);
	mark(_Node);
}

void CConstraintMeshDlg::OnForceStage0()
{
	forceStage(0);
}
void CConstraintMeshDlg::OnForceStage1()
{
	forceStage(1);
}
void CConstraintMeshDlg::OnForceStage2()
{
	forceStage(2);
}
void CConstraintMeshDlg::OnForceStage3()
{
	forceStage(3);
}

void CConstraintMeshDlg::OnForceVertexColorLighting()
{
	// Same order as in forceStage: fetch the new tick, then hand it to the mesh.
	UpdateData(TRUE);
	if (!_CM)
		return;
	_CM->forceVertexColorLighting(m_ForceVertexColorLighting != FALSE);
	mark(_Node);
}

// --------------------------------------------------------------------------------------------

const int CConstraintMeshGlobalTexAnimDlg::BoxIds[14] = {1326, 1327, 1304, 1305, 1306, 1307, 1318,
                                                         1319, 1312, 1313, 1314, 1315, 1322, 1323};

CConstraintMeshGlobalTexAnimDlg::CConstraintMeshGlobalTexAnimDlg(VX3D::CPSConstraintMesh* cm, uint32 stage,
                                                                 CWnd* parent, IWorkspaceNode* ownerNode)
    : CDialog(IDD, parent), _CM(cm), _Stage(stage), _Node(ownerNode)
{
	vxassertmsg(_CM, ("_CM"));
}

void CConstraintMeshGlobalTexAnimDlg::init(int x, int y, CWnd* parent)
{
	createChildAt(*this, IDD, x, y, parent);
}

void CConstraintMeshGlobalTexAnimDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	// The position in BoxIds, not the id, gives a box its meaning, since the ids are not in
	// ascending order: box 2 is id 1304 and holds the x translation speed, box 6 is id 1318 and
	// holds the x start scale.
	for (int k = 0; k < 14; ++k)
		DDX_Control(dx, BoxIds[k], _Boxes[k]);
}

BOOL CConstraintMeshGlobalTexAnimDlg::OnInitDialog()
{
	// The base call comes first because its data exchange ties the boxes to their controls; the
	// loop below works on tied boxes.
	CDialog::OnInitDialog();
	for (CEditEx& b : _Boxes)
	{
		b.setType(CEditEx::FloatType);
		b.setListener(this);
	}
	if (!_CM)
		return TRUE;
	const VX3D::CPSConstraintMesh::CStageTexAnim& a = _CM->getGlobalTexAnim(_Stage);
	// This order has to agree with BoxIds and with the unpacking in editExValueChanged. Index 9,
	// for example, is the y scale speed in all three; moving one entry here alone would swap
	// values on the next edit.
	const float values[14] = {a.TranslationStart.x, a.TranslationStart.y, a.TranslationSpeed.x, a.TranslationSpeed.y,
	                          a.TranslationAccel.x, a.TranslationAccel.y, a.ScaleStart.x,       a.ScaleStart.y,
	                          a.ScaleSpeed.x,       a.ScaleSpeed.y,       a.ScaleAccel.x,       a.ScaleAccel.y,
	                          a.RotationSpeed,      a.RotationAccel};
	for (int k = 0; k < 14; ++k)
		_Boxes[k].setFloat(values[k]);
	return TRUE;
}

// Which box changed does not matter: the whole record is rebuilt from all 14 boxes and replaces
// the stage's animation in the mesh. A field added to the record must therefore be filled here
// too, or an edit of another box would lose it.
void CConstraintMeshGlobalTexAnimDlg::editExValueChanged(CEditEx*)
{
	if (!_CM)
		return;
	float v[14];
	for (int k = 0; k < 14; ++k)
		v[k] = _Boxes[k].getFloat();
	VX3D::CPSConstraintMesh::CStageTexAnim a;
	a.TranslationStart = CVector2f(v[0], v[1]);
	a.TranslationSpeed = CVector2f(v[2], v[3]);
	a.TranslationAccel = CVector2f(v[4], v[5]);
	a.ScaleStart = CVector2f(v[6], v[7]);
	a.ScaleSpeed = CVector2f(v[8], v[9]);
	a.ScaleAccel = CVector2f(v[10], v[11]);
	a.RotationSpeed = v[12];
	a.RotationAccel = v[13];
	_CM->setGlobalTexAnim(_Stage, a);
	mark(_Node);
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CConstraintMeshTexDlg, CDialog)
ON_CBN_SELCHANGE(1307, &CConstraintMeshTexDlg::OnSelchangeTexAnimType)
ON_CBN_SELCHANGE(1070, &CConstraintMeshTexDlg::OnSelchangeStage)
ON_BN_CLICKED(1308, &CConstraintMeshTexDlg::OnReinitWhenNewElement)
END_MESSAGE_MAP()

CConstraintMeshTexDlg::CConstraintMeshTexDlg(VX3D::CPSConstraintMesh* cm, CWnd* parent, IWorkspaceNode* ownerNode)
    : CDialog(IDD, parent), _CM(cm), _Node(ownerNode)
{
	vxassertmsg(_CM, ("_CM"));
}

CConstraintMeshTexDlg::~CConstraintMeshTexDlg()
{
	destroyGlobalTexAnim();
}

void CConstraintMeshTexDlg::init(int x, int y, CWnd* parent)
{
	createChildAt(*this, IDD, x, y, parent);
}

void CConstraintMeshTexDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
}

BOOL CConstraintMeshTexDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	// Entries are added only if the list is empty. Their order is a rule: index 0 stands for no
	// animation and 1 for the global one in the code that reads the selection.
	if (auto* type = GetDlgItemAs<CComboBox>(1307); type && type->GetCount() == 0)
		for (const char* item : {"None", "Global"})
			type->AddString(item);
	// The index of an entry is the stage number itself.
	if (auto* stage = GetDlgItemAs<CComboBox>(1070); stage && stage->GetCount() == 0)
		for (const char* item : {"0", "1", "2", "3"})
			stage->AddString(item);
	// Runs after both lists are filled, since it selects entries by index.
	updateGlobalTexAnim();
	return TRUE;
}

void CConstraintMeshTexDlg::updateGlobalTexAnim()
{
	if (!_CM)
		return;
	auto* type = GetDlgItemAs<CComboBox>(1307);
	auto* stage = GetDlgItemAs<CComboBox>(1070);
	CWnd* reinit = GetDlgItem(1308);
	if (_CM->getTexAnimType() == VX3D::CPSConstraintMesh::GlobalAnim)
	{
		type->SetCurSel(1);
		// Setting the selection from code sends no change notification, so the dialog for stage 0
		// is made explicitly on the next line.
		stage->SetCurSel(0);
		setupGlobalTexAnim(0);
		stage->EnableWindow(TRUE);
		reinit->ShowWindow(SW_SHOW);
		CheckDlgButton(1308, _CM->getResetAnimTimeOnNewElement() ? BST_CHECKED : BST_UNCHECKED);
	}
	else
	{
		type->SetCurSel(0);
		// An index of -1 clears the selection, as no stage is being edited.
		stage->SetCurSel(-1);
		stage->EnableWindow(FALSE);
		destroyGlobalTexAnim();
		reinit->ShowWindow(SW_HIDE);
	}
}

void CConstraintMeshTexDlg::destroyGlobalTexAnim()
{
	destroyPopup(_GlobalAnimDlg);
	// Cleared so that a later setup or the destructor does not destroy the same dialog twice.
	_GlobalAnimDlg = nullptr;
}

void CConstraintMeshTexDlg::setupGlobalTexAnim(uint32 stage)
{
	// The old dialog goes first; otherwise its pointer would be overwritten and two dialogs would
	// lie on the same spot.
	destroyGlobalTexAnim();
	_GlobalAnimDlg = new CConstraintMeshGlobalTexAnimDlg(_CM, stage, this, _Node);
	CRect place;
	// Control 1305 of this page marks where the animation dialog goes. It is not the box with the
	// same id inside that dialog, as the lookup covers only this window's own children. Its screen
	// rectangle is turned into client coordinates because a child is placed relative to its
	// parent.
	GetDlgItem(1305)->GetWindowRect(&place);
	ScreenToClient(&place);
	_GlobalAnimDlg->init(place.left, place.top, this);
}

void CConstraintMeshTexDlg::OnSelchangeTexAnimType()
{
	if (!_CM)
		return;
	const int sel = GetDlgItemAs<CComboBox>(1307)->GetCurSel();
	vxassertmsg(sel == 0 || sel == 1, ("sel == 0 || sel == 1"));
	// No selection gives -1, which is turned away here as well.
	if (sel != 0 && sel != 1)
		return;
	_CM->setTexAnimType(sel == 0 ? VX3D::CPSConstraintMesh::NoAnim : VX3D::CPSConstraintMesh::GlobalAnim);
	mark(_Node);
	// Must follow setTexAnimType, because the refresh reads the type back from the mesh.
	updateGlobalTexAnim();
}

void CConstraintMeshTexDlg::OnSelchangeStage()
{
	const int sel = GetDlgItemAs<CComboBox>(1070)->GetCurSel();
	// The node is not marked in this handler: picking a stage changes what is shown, not the mesh.
	if (sel < 0 || sel > 3 || !_CM || _CM->getTexAnimType() != VX3D::CPSConstraintMesh::GlobalAnim)
		return;
	setupGlobalTexAnim(uint32(sel));
}

void CConstraintMeshTexDlg::OnReinitWhenNewElement()
{
	if (!_CM)
		return;
	_CM->setResetAnimTimeOnNewElement(IsDlgButtonChecked(1308) == BST_CHECKED);
	mark(_Node);
}

} // namespace VXMI
