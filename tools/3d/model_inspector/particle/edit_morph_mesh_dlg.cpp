/*
 * A popup that edits the ordered shape list of a morphing constraint mesh and its morph factor.
 * The list box mirrors the mesh: most handlers copy the shape names out, change the copy, set it
 * back as a whole and refresh the rows, so a row index is also a shape index. After a change the
 * shapes are checked again, and a warning control shows whether they can be used together. The
 * morph factor is edited by an embedded attribute dialog that reaches the mesh through a wrapper.
 */
#include "edit_morph_mesh_dlg.h"
#include "file_dialog.h"

#include <utility>
#include <vector>

#include "mesh_dlg.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"
#include "message_helpers.h"
#include "ps_wrapper.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
std::vector<std::string> shapeList(const VX3D::CPSConstraintMesh& cm)
{
	// Sized beforehand, because the copy writes the names into this buffer.
	std::vector<std::string> shapes(cm.getShapeCount());
	if (!shapes.empty())
		cm.copyShapeList(shapes.data());
	return shapes;
}

void setShapeList(VX3D::CPSConstraintMesh& cm, const std::vector<std::string>& shapes)
{
	cm.setShapeList(shapes.data(), uint32(shapes.size()));
}
} // namespace

float CEditMorphMeshDlg::CMorphSchemeWrapper::get() const
{
	return CM->getMorphFactor();
}

void CEditMorphMeshDlg::CMorphSchemeWrapper::set(const float& value)
{
	CM->setMorphFactor(value);
}

VX3D::CPSAttribMaker<float>* CEditMorphMeshDlg::CMorphSchemeWrapper::getScheme() const
{
	return CM->getMorphFactorScheme();
}

void CEditMorphMeshDlg::CMorphSchemeWrapper::setScheme(VX3D::CPSAttribMaker<float>* scheme)
{
	CM->setMorphFactorScheme(scheme);
}

BEGIN_MESSAGE_MAP(CEditMorphMeshDlg, CDialog)
ON_WM_CLOSE()
ON_BN_CLICKED(1313, &CEditMorphMeshDlg::OnAdd)
ON_BN_CLICKED(1174, &CEditMorphMeshDlg::OnRemove)
ON_BN_CLICKED(1172, &CEditMorphMeshDlg::OnChange)
ON_BN_CLICKED(1173, &CEditMorphMeshDlg::OnInsert)
ON_BN_CLICKED(1175, &CEditMorphMeshDlg::OnUp)
ON_BN_CLICKED(1176, &CEditMorphMeshDlg::OnDown)
END_MESSAGE_MAP()

CEditMorphMeshDlg::CEditMorphMeshDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSConstraintMesh* cm, CWnd* parent,
                                     CParticleDlg* particleDlg, IPopupNotify* pn)
    : CDialog(IDD, parent), _Node(ownerNode), _CM(cm), _ParticleDlg(particleDlg), _PN(pn)
{
	vxassertmsg(cm, ("cm"));
	// Set here so that the wrapper is ready before OnInitDialog hands it to the attribute dialog.
	_MorphSchemeWrapper.CM = cm;
}

void CEditMorphMeshDlg::init(CWnd* parent)
{
	Create(IDD, parent);
	ShowWindow(SW_SHOW);
}

BOOL CEditMorphMeshDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	if (!_CM)
		return TRUE;
	updateMeshList();
	_MorphValueDlg = new CAttribDlgFloat("MORPH_VALUE", _Node, 0.f, 10.f);
	_MorphValueDlg->setWrapper(&_MorphSchemeWrapper);
	// One object serves twice: for the constant factor and for the scheme that can replace it.
	_MorphValueDlg->setSchemeWrapper(&_MorphSchemeWrapper);
	CRect place;
	// Control 1314 marks the place of the attribute dialog; its screen rectangle is converted to
	// this window's client coordinates.
	GetDlgItem(1314)->GetWindowRect(&place);
	ScreenToClient(&place);
	_MorphBitmap.LoadBitmap(1111);
	_MorphValueDlg->init(HBITMAP(_MorphBitmap.m_hObject), place.left, place.top, this);
	pushWnd(_MorphValueDlg);
	// Two shapes are the least this editor leaves in place, so Remove is disabled at that count.
	// OnRemove tests the same limit itself.
	if (_CM->getShapeCount() == 2)
		GetDlgItem(1174)->EnableWindow(FALSE);
	updateValidFlag();
	return TRUE;
}

void CEditMorphMeshDlg::OnClose()
{
	ShowWindow(SW_HIDE);
	// Nothing may use a member after this call, so it has to stay last.
	if (_PN)
		_PN->childPopupClosed(this); // destroys this popup
}

std::string CEditMorphMeshDlg::getShapeDescStr(uint32 shapeIndex, sint32 numVerts) const
{
	std::string text = _CM->getShape(shapeIndex) + " (";
	// Zero or more is a vertex count, a negative number an error code turned into text.
	if (numVerts >= 0)
		text += toString(numVerts) + " " + getStrRsc(32855);
	else
		text += shapeErrorText(numVerts);
	return text + ")";
}

// The report flag governs only the message box; the rows show errors either way. The first row
// ends up selected, so a caller that wants another one must select it afterwards.
void CEditMorphMeshDlg::updateMeshList(bool report)
{
	std::vector<sint32> numVerts;
	std::string error;
	checkMeshShapes(*_CM, numVerts, &error);
	if (report && !error.empty())
		::MessageBoxA(m_hWnd, error.c_str(), "shape loading error", MB_OK);
	CListBox* shapes = list();
	shapes->ResetContent();
	// A shape for which the check gave no entry is shown with error code -1.
	for (uint32 k = 0; k < _CM->getShapeCount(); ++k)
		shapes->AddString(getShapeDescStr(k, k < numVerts.size() ? numVerts[k] : -1).c_str());
	shapes->SetCurSel(0);
	updateValidFlag();
	UpdateData(FALSE);
}

void CEditMorphMeshDlg::updateValidFlag()
{
	std::vector<sint32> numVerts;
	const bool valid = checkMeshShapes(*_CM, numVerts);
	GetDlgItem(1367)->ShowWindow(valid ? SW_HIDE : SW_SHOW);
}

void CEditMorphMeshDlg::touchPSState()
{
	touchPSModel(_Node);
}

void CEditMorphMeshDlg::markModified()
{
	if (_Node)
		_Node->setModified(true);
}

// On cancel the result is false and name is left as it was.
bool CEditMorphMeshDlg::getShapeNameFromDlg(std::string& name)
{
	const auto path = askFileToOpen(this, {".shape", "*.shape", 0});
	if (path)
		name = *path;
	return path.has_value();
}

void CEditMorphMeshDlg::OnAdd()
{
	std::string name;
	if (getShapeNameFromDlg(name))
	{
		auto shapes = shapeList(*_CM);
		shapes.push_back(name);
		setShapeList(*_CM, shapes);
		std::vector<sint32> numVerts;
		std::string error;
		checkMeshShapes(*_CM, numVerts, &error);
		if (!error.empty())
			::MessageBoxA(m_hWnd, error.c_str(), "shape loading error", MB_OK);
		const uint32 last = _CM->getShapeCount() - 1;
		// The new shape is last in the mesh, so one row is appended instead of rebuilding the
		// list, which keeps the current selection.
		list()->AddString(getShapeDescStr(last, last < numVerts.size() ? numVerts[last] : -1).c_str());
		GetDlgItem(1174)->EnableWindow(TRUE);
		markModified();
	}
	touchPSState();
	updateValidFlag();
}

void CEditMorphMeshDlg::OnRemove()
{
	const int sel = list()->GetCurSel();
	auto shapes = shapeList(*_CM);
	// No selection is -1 and fails the first test. The size must be above two before the removal.
	if (sel >= 0 && size_t(sel) < shapes.size() && shapes.size() > 2)
	{
		shapes.erase(shapes.begin() + sel);
		setShapeList(*_CM, shapes);
		if (shapes.size() <= 2)
			GetDlgItem(1174)->EnableWindow(FALSE);
		markModified();
		updateMeshList();
	}
	touchPSState();
	updateValidFlag();
}

void CEditMorphMeshDlg::OnInsert()
{
	std::string name;
	if (getShapeNameFromDlg(name))
	{
		const int sel = list()->GetCurSel();
		if (sel >= 0)
		{
			auto shapes = shapeList(*_CM);
			// The new shape goes in front of the selected one: with row 1 selected in A, B, C,
			// adding N gives A, N, B, C. Selecting row 1 again below then highlights N.
			shapes.insert(shapes.begin() + std::min<size_t>(size_t(sel), shapes.size()), name);
			setShapeList(*_CM, shapes);
			GetDlgItem(1174)->EnableWindow(TRUE);
			markModified();
			updateMeshList(true);
			list()->SetCurSel(sel);
		}
		touchPSState();
	}
	updateValidFlag();
}

void CEditMorphMeshDlg::OnChange()
{
	std::string name;
	if (getShapeNameFromDlg(name))
	{
		const int sel = list()->GetCurSel();
		if (sel >= 0 && uint32(sel) < _CM->getShapeCount())
		{
			// A failed load is reported and does not leave the handler; the rows are then rebuilt
			// from what the mesh holds.
			try
			{
				_CM->setShape(uint32(sel), name);
			}
			catch (const Exception& e)
			{
				::MessageBoxA(m_hWnd, e.what(), "shape loading error", MB_OK);
			}
			markModified();
			updateMeshList(true);
		}
		touchPSState();
	}
	updateValidFlag();
}

void CEditMorphMeshDlg::OnUp()
{
	const int sel = list()->GetCurSel();
	// Rules out both the first row and no selection, -1. With row 2 selected in A, B, C the result
	// is A, C, B with row 1 selected, so repeated clicks keep moving the same shape.
	if (sel > 0)
	{
		auto shapes = shapeList(*_CM);
		std::swap(shapes[size_t(sel) - 1], shapes[size_t(sel)]);
		setShapeList(*_CM, shapes);
		markModified();
		updateMeshList();
		list()->SetCurSel(sel - 1);
	}
	updateValidFlag();
}

void CEditMorphMeshDlg::OnDown()
{
	const int sel = list()->GetCurSel();
	// The sign test is needed: -1 cast to uint32 plus 1 wraps to 0 and would pass the second test.
	// For the last of three rows, 2 + 1 < 3 is false and nothing moves.
	if (sel >= 0 && uint32(sel) + 1 < _CM->getShapeCount())
	{
		auto shapes = shapeList(*_CM);
		std::swap(shapes[size_t(sel)], shapes[size_t(sel) + 1]);
		setShapeList(*_CM, shapes);
		markModified();
		updateMeshList();
		// Comes after the refresh, which selects the first row.
		list()->SetCurSel(sel + 1);
	}
	updateValidFlag();
}

} // namespace VXMI
