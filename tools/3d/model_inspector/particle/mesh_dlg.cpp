/*
 * Edits the shape of a shape particle, or the list of shapes of a constraint mesh when morphing is
 * on. Whether morphing is on is not stored: it is read from the shape count, more than one meaning
 * yes, and updateForMorph derives the controls from it. A change of shape is followed by touching
 * the model's cached infos, marking the node and checking the shapes again for the error text. The
 * morph editor opens as a popup that locks this page until childPopupClosed is called.
 */
#include "mesh_dlg.h"
#include "file_dialog.h"

#include <vector>

#include "edit_morph_mesh_dlg.h"
#include "texture_chooser.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;

namespace VXMI
{

// Codes of zero and above are vertex counts, not errors, and give an empty string, which clears
// the message when shown.
std::string shapeErrorText(sint32 code)
{
	switch (code)
	{
		case -1:
			return "Shape not loaded";
		case -2:
			return "Not a mesh";
		case -3:
			return "Too much vertices";
		default:
			return std::string();
	}
}

// Turns a loading exception into per-shape codes, so that callers can rely on the vector alone;
// error is optional.
bool checkMeshShapes(VX3D::CPSConstraintMesh& cm, std::vector<sint32>& numVerts, std::string* error)
{
	try
	{
		return cm.checkShapes(numVerts);
	}
	catch (const Exception& e)
	{
		// The codes are filled in order: the shape being read and those after it are not loaded.
		numVerts.resize(cm.getShapeCount(), 0);
		// If the second of three shapes throws after a first one of 120 vertices, the codes 120,
		// 0, 0 become 120, -1, -1.
		for (sint32& n : numVerts)
			if (n == 0)
				n = -1;
		if (error)
			*error = e.what();
		return false;
	}
}

// The model's opacity and lighting infos depend on the shapes in use, so they must be worked out
// again after a change. A node without a loaded model is ignored.
void touchPSModel(CParticleWorkspace::CNode* node)
{
	if (!node || !node->getPSModel())
		return;
	node->getPSModel()->touchOpacityInfos();
	node->getPSModel()->touchLightingInfos();
}

BEGIN_MESSAGE_MAP(CMeshDlg, CDialog)
ON_BN_CLICKED(1126, &CMeshDlg::OnBrowseShape)
ON_BN_CLICKED(1309, &CMeshDlg::OnEnableMorphing)
ON_BN_CLICKED(1310, &CMeshDlg::OnEditMorph)
END_MESSAGE_MAP()

CMeshDlg::CMeshDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSShapeParticle* sp, CParticleDlg* particleDlg)
    : CDialog(IDD), _Node(ownerNode), _ShapeParticle(sp), _ParticleDlg(particleDlg)
{
	vxassertmsg(sp, ("sp"));
}

CMeshDlg::~CMeshDlg()
{
	destroyPopup(_EMMD);
	_EMMD = nullptr;
}

// Null means either a particle that takes a plain shape or no particle at all; callers use it to
// choose between the two behaviours.
VX3D::CPSConstraintMesh* CMeshDlg::constraintMesh() const
{
	return dynamic_cast<VX3D::CPSConstraintMesh*>(_ShapeParticle);
}

void CMeshDlg::init(CWnd* parent, int x, int y)
{
	Create(IDD, parent);
	CRect r;
	GetClientRect(&r);
	MoveWindow(x + r.left, y + r.top, r.Width(), r.Height());
	ShowWindow(SW_SHOW);
}

void CMeshDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Control(dx, 1432, _MeshErrorMsg);
	DDX_Text(dx, 1127, m_ShapeName);
}

BOOL CMeshDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	if (!_ShapeParticle)
		return TRUE;
	if (VX3D::CPSConstraintMesh* cm = constraintMesh())
	{
		CheckDlgButton(1309, cm->getShapeCount() > 1 ? BST_CHECKED : BST_UNCHECKED);
		updateForMorph();
	}
	else
	{
		// Morphing exists only for constraint meshes, so its controls are hidden for other shape
		// particles.
		for (int id : {1309, 1310, 1311})
			GetDlgItem(id)->ShowWindow(SW_HIDE);
		m_ShapeName = _ShapeParticle->getShape().c_str();
		updateMeshErrorString();
		UpdateData(FALSE);
	}
	return TRUE;
}

void CMeshDlg::updateForMorph()
{
	if (VX3D::CPSConstraintMesh* cm = constraintMesh())
	{
		// The single-shape controls and the morph button are never enabled together. The name is
		// blank while morphing, as one text box cannot name several shapes.
		const BOOL morphing = cm->getShapeCount() > 1 ? TRUE : FALSE;
		GetDlgItem(1310)->EnableWindow(morphing);
		GetDlgItem(1126)->EnableWindow(!morphing);
		GetDlgItem(1127)->EnableWindow(!morphing);
		m_ShapeName = morphing ? "" : cm->getShape().c_str();
	}
	updateMeshErrorString();
	UpdateData(FALSE);
}

// With report set, a loading exception also opens a message box; other refreshes change only the
// text on the page.
void CMeshDlg::updateMeshErrorString(bool report)
{
	_MeshErrorMsg.SetWindowText("");
	VX3D::CPSConstraintMesh* cm = constraintMesh();
	if (!cm)
	{
		// A shape found nowhere is drawn as the dummy mesh: named as a missing texture is.
		const std::string name = _ShapeParticle ? _ShapeParticle->getShape() : std::string();
		if (isTextureFileMissing(name))
		{
			vxwarning("Missing shape file: %s", name.c_str());
			_MeshErrorMsg.SetWindowText((name + " missing").c_str());
		}
		_MeshErrorMsg.Invalidate();
		return;
	}
	std::vector<sint32> numVerts;
	std::string error;
	checkMeshShapes(*cm, numVerts, &error);
	if (report && !error.empty())
		::MessageBoxA(m_hWnd, error.c_str(), "shape loading error", MB_OK);
	// A single shape gets its exact cause. For several, such as 200, -3, 150, the first negative
	// code gives one general message.
	if (numVerts.size() == 1)
		_MeshErrorMsg.SetWindowText(shapeErrorText(numVerts[0]).c_str());
	else
		for (sint32 n : numVerts)
			if (n < 0)
			{
				_MeshErrorMsg.SetWindowText("ERROR IN MORPH MESHS");
				break;
			}
	_MeshErrorMsg.Invalidate();
}

void CMeshDlg::OnBrowseShape()
{
	const auto picked = askFileToOpen(this, {".shape", "*.shape", 0});
	if (picked && _ShapeParticle)
	{
		const std::string& path = *picked;
		// The particle is given only the bare file name, so the folder has to be in the search
		// path before setShape looks the file up.
		CPath::addSearchPath(CFile::getPath(path), false, true, nullptr);
		const std::string name = CFile::getFilename(path);
		try
		{
			// Comes first because it may throw: the displayed name, the model infos and the node
			// then stay as they were.
			_ShapeParticle->setShape(name);
			m_ShapeName = name.c_str();
			touchPSModel(_Node);
			if (_Node)
				_Node->setModified(true);
		}
		catch (const Exception& e)
		{
			::MessageBoxA(m_hWnd, e.what(), "shape loading error", MB_OK);
		}
		updateMeshErrorString(true);
	}
	UpdateData(FALSE);
}

void CMeshDlg::OnEnableMorphing()
{
	VX3D::CPSConstraintMesh* cm = constraintMesh();
	if (!cm)
		return;
	if (IsDlgButtonChecked(1309) == BST_CHECKED)
	{
		const std::string shape = cm->getShapeCount() ? cm->getShape(0) : std::string();
		// Two entries are the fewest that count as morphing, so the current shape is doubled.
		// Switching off keeps the first shape and drops the rest.
		const std::string shapes[2] = {shape, shape};
		cm->setShapeList(shapes, 2);
	}
	else
	{
		const std::string first = cm->getShapeCount() ? cm->getShape(0) : std::string();
		cm->setShape(first);
	}
	updateForMorph();
	touchPSModel(_Node);
	if (_Node)
		_Node->setModified(true);
	updateMeshErrorString();
}

void CMeshDlg::OnEditMorph()
{
	VX3D::CPSConstraintMesh* cm = constraintMesh();
	vxassertmsg(!_EMMD, ("!_EMMD"));
	// One morph editor at a time: a second would overwrite the pointer through which the first is
	// destroyed.
	if (!cm || _EMMD)
		return;
	for (int id : {1310, 1126, 1309, 1127})
		GetDlgItem(id)->EnableWindow(FALSE);
	EnableWindow(FALSE);
	_EMMD = new CEditMorphMeshDlg(_Node, cm, this, _ParticleDlg, this);
	_EMMD->init(this);
}

void CMeshDlg::childPopupClosed(CWnd* child)
{
	if (!destroyClosedPopup(child, _EMMD))
		return;
	// updateForMorph sets the other three controls from the shape count, which the popup may have
	// changed, but does not handle this one.
	GetDlgItem(1309)->EnableWindow(TRUE);
	updateForMorph();
	updateMeshErrorString();
	EnableWindow(TRUE);
}

} // namespace VXMI
