/*
 * Edits one particle of a located group through a dialog page. The list holds the group's movers,
 * and the chosen one decides which scale and direction editors exist; each selection destroys them
 * and builds them anew. Those editors reach the mover through wrapper members of the page, while
 * the coordinates are written straight into the group's position array. The particle is known by
 * its index, which is checked against the group's size before each position access.
 */
#include "ps_mover_dlg.h"

#include <cmath>

#include "direction_attr.h"
#include "main_frame.h"
#include "particle_dlg.h"
#include "particle_pages.h"
#include "vyx/3d/event_mouse_listener.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_mover.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;

namespace VXMI
{

// The buttons 1116 to 1118 commit the edits 1113 to 1115, so typing alone moves nothing.
BEGIN_MESSAGE_MAP(CPSMoverDlg, CDialog)
ON_BN_CLICKED(1116, &CPSMoverDlg::OnUpdateXpos)
ON_BN_CLICKED(1117, &CPSMoverDlg::OnUpdateYpos)
ON_BN_CLICKED(1118, &CPSMoverDlg::OnUpdateZpos)
ON_LBN_SELCHANGE(1119, &CPSMoverDlg::OnSelchangeSubComponent)
END_MESSAGE_MAP()

CPSMoverDlg::CPSMoverDlg(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree,
                         VX3D::CEvent3dMouseListener* mouseListener, VX3D::CPSLocated* located, uint32 index)
    : CDialog(IDD), _Node(node), _Tree(tree), _MouseListener(mouseListener), _EditedLocated(located),
      _EditedLocatedIndex(index)
{
	// The axes are fixed for the page's life; the mover and index are filled in on each rebuild of
	// the editors.
	_XScaleWrapper.Axis = 0;
	_YScaleWrapper.Axis = 1;
	_ZScaleWrapper.Axis = 2;
	writePositionTexts();
}

CPSMoverDlg::~CPSMoverDlg()
{
	cleanScaleCtrl();
}

// Fills only the strings; the caller must run UpdateData(FALSE) to show them. When the index is
// out of range the strings keep their former text.
void CPSMoverDlg::writePositionTexts()
{
	if (!_EditedLocated || _EditedLocatedIndex >= _EditedLocated->getSize())
		return;
	const CVector& pos = _EditedLocated->getPos()[_EditedLocatedIndex];
	// Three significant digits are kept, so 12.3456 shows as 12.3.
	m_X = formatReal("%.3g", double(pos.x)).c_str();
	m_Y = formatReal("%.3g", double(pos.y)).c_str();
	m_Z = formatReal("%.3g", double(pos.z)).c_str();
}

void CPSMoverDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1113, m_X);
	DDX_Text(dx, 1114, m_Y);
	DDX_Text(dx, 1115, m_Z);
}

void CPSMoverDlg::init(CParticleDlg* dlg)
{
	_ParentDlg = dlg;
	// Under an editor that is not open the page stays windowless.
	if (!dlg || !dlg->m_hWnd)
		return;
	Create(IDD, dlg);
	ShowWindow(SW_SHOW);
	// Create has already run OnInitDialog, which fills the list and selects its first mover;
	// without that selection no editors would be built.
	createScaleControls();
}

BOOL CPSMoverDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	updateListBox();
	return TRUE;
}

void CPSMoverDlg::updateListBox()
{
	CListBox* movers = list();
	if (!movers || !_EditedLocated)
		return;
	movers->ResetContent();
	for (uint32 j = 0; j < _EditedLocated->getNbBoundObjects(); ++j)
	{
		VX3D::CPSLocatedBindable* bindable = _EditedLocated->getBoundObject(j);
		if (!dynamic_cast<VX3D::IPSMover*>(bindable))
			continue;
		const int item = movers->AddString(bindable->getName().c_str());
		// The item carries the object's pointer, which getLocatedBindable casts back, so the list
		// must be refilled if the group's bound objects change.
		movers->SetItemData(item, LPARAM(bindable));
	}
	if (movers->GetCount() > 0)
	{
		// SetCurSel sends no selection message, so the system is told directly.
		movers->SetCurSel(0);
		updateEditedElement();
	}
}

// Tells the owning system which particle and bound object are being edited. The bound object is
// null when nothing is selected.
void CPSMoverDlg::updateEditedElement()
{
	if (VX3D::CParticleSystem* ps = _EditedLocated ? _EditedLocated->getOwner() : nullptr)
		ps->setCurrentEditedElement(_EditedLocated, _EditedLocatedIndex, getLocatedBindable());
}

VX3D::CPSLocatedBindable* CPSMoverDlg::getLocatedBindable() const
{
	vxassertmsg(_EditedLocated, ("_EditedLocated"));
	// A windowless page has no list to ask, and so no selection.
	CListBox* movers = m_hWnd ? list() : nullptr;
	if (!movers)
		return nullptr;
	const int item = movers->GetCurSel();
	if (item < 0)
		return nullptr;
	return reinterpret_cast<VX3D::CPSLocatedBindable*>(movers->GetItemData(item));
}

VX3D::IPSMover* CPSMoverDlg::getMoverInterface() const
{
	// The cast of a null pointer gives null, so an empty selection needs no test of its own.
	return dynamic_cast<VX3D::IPSMover*>(getLocatedBindable());
}

void CPSMoverDlg::updatePosition()
{
	if (!m_hWnd)
		return;
	// The edits are read first so that, if the particle no longer exists, the typed text is put
	// back unchanged; otherwise the position replaces it.
	UpdateData(TRUE);
	writePositionTexts();
	UpdateData(FALSE);
}

// The label belongs to the caller and is freed by cleanScaleCtrl. Its box starts 10 font units
// below y, is 22 high and runs from 10 to 70 across.
CStatic* CPSMoverDlg::makeLabel(const char* text, int y)
{
	auto* label = new CStatic;
	label->Create(
	    text, SS_LEFT,
	    CRect(VXUI::fontPixelsX(10), y + VXUI::fontPixelsY(10), VXUI::fontPixelsX(70), y + VXUI::fontPixelsY(32)),
	    this);
	label->SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
	label->ShowWindow(SW_SHOW);
	return label;
}

// Each pointer is null afterwards, so this may run repeatedly and with editors that were never
// made.
void CPSMoverDlg::cleanScaleCtrl()
{
	destroyPopups(_Scale, _XScale, _YScale, _ZScale, _ScaleText, _XScaleText, _YScaleText, _ZScaleText, _DirectionDlg);
}

// Rebuilds the editors for the selected mover, stacked downwards from y. With no mover selected
// the page is left without any.
void CPSMoverDlg::createScaleControls()
{
	cleanScaleCtrl();
	VX3D::IPSMover* mover = getMoverInterface();
	if (!mover)
		return;
	int y = VXUI::fontPixelsY(330);
	for (CMoverWrapper* w : std::initializer_list<CMoverWrapper*>{&_UniformScaleWrapper, &_XScaleWrapper,
	                                                              &_YScaleWrapper, &_ZScaleWrapper, &_DirectionWrapper})
	{
		// All wrappers are aimed before an editor receives one, because their get and set use M
		// without a null test.
		w->M = mover;
		w->Index = _EditedLocatedIndex;
	}
	// A mover that supports both kinds of scaling gets the three axis editors, not the uniform
	// one.
	if (mover->supportsUniformScaling() && !mover->supportsNonUniformScaling())
	{
		_Scale = new CEditableRangeFloat("UNIFORM SCALE", _Node, 0.f, 4.f);
		_Scale->setWrapper(&_UniformScaleWrapper);
		_Scale->init(uint32(VXUI::fontPixelsX(110)), uint32(y), this);
		_ScaleText = makeLabel("Scale : ", y);
		CRect r;
		_Scale->GetClientRect(&r);
		y += r.Height();
	}
	else if (mover->supportsNonUniformScaling())
	{
		const char* const ids[] = {"X SCALE", "Y SCALE", "Z SCALE"};
		const char* const labels[] = {"x Scale : ", "y Scale : ", "z Scale : "};
		CEditableRangeFloat** ranges[] = {&_XScale, &_YScale, &_ZScale};
		CStatic** texts[] = {&_XScaleText, &_YScaleText, &_ZScaleText};
		CAxisScaleWrapper* wrappers[] = {&_XScaleWrapper, &_YScaleWrapper, &_ZScaleWrapper};
		// The arrays run in parallel: entry k of each belongs to the same axis.
		for (int k = 0; k < 3; ++k)
		{
			auto* range = new CEditableRangeFloat(ids[k], _Node, 0.f, 4.f);
			*ranges[k] = range;
			range->setWrapper(wrappers[k]);
			range->init(uint32(VXUI::fontPixelsX(80)), uint32(y), this);
			*texts[k] = makeLabel(labels[k], y);
			CRect r;
			range->GetClientRect(&r);
			y += r.Height();
		}
	}
	// Independent of the scale branches: a mover may have both, and y then places the direction
	// below the scales.
	if (mover->onlyStoresNormal())
	{
		_DirectionDlg = new CDirectionAttr(" ELEMENT DIRECTION");
		// The direction editor has no node of its own.
		_DirectionWrapper.WorkspaceNode = _Node;
		_DirectionDlg->setWrapper(&_DirectionWrapper);
		_DirectionDlg->init(uint32(VXUI::fontPixelsX(10)), uint32(y), this);
	}
}

void CPSMoverDlg::OnSelchangeSubComponent()
{
	// Reading the edits here and writing them back below keeps coordinates typed but not yet
	// committed.
	UpdateData(TRUE);
	createScaleControls();
	updateEditedElement();
	UpdateData(FALSE);
}

// Writes one coordinate, with axis 0 for x, 1 for y and any other value for z. Only the start of
// the text must be a number; what follows it is not tested.
void CPSMoverDlg::updatePosCoordinate(int axis, const CString& text)
{
	const char* begin = text.GetString();
	const char* end = begin;
	const float value = scanFloat(begin, &end);
	// A number must lead the text, and a particle's position must stay finite.
	if (end == begin || !std::isfinite(value))
	{
		MessageBox("invalid entry", "error", MB_OK);
		return;
	}
	if (!_EditedLocated || _EditedLocatedIndex >= _EditedLocated->getSize())
		return;
	// A reference into the group's array, so the assignment moves the particle itself.
	CVector& pos = _EditedLocated->getPos()[_EditedLocatedIndex];
	(axis == 0 ? pos.x : axis == 1 ? pos.y : pos.z) = value;
	CModelInspector* viewer = _ParentDlg ? _ParentDlg->getModelInspector() : nullptr;
	CMainFrame* frame = viewer ? viewer->getMainFrame() : nullptr;
	if (frame && frame->isMoveElement() && _MouseListener)
	{
		// In move mode the mouse listener holds its own matrix. Only its position is replaced, so
		// the listener agrees with the typed value and keeps its rotation.
		CMatrix m = _MouseListener->getModelMatrix();
		m.setPos(pos);
		_MouseListener->setModelMatrix(m);
	}
	if (_Node)
		_Node->setModified(true);
}

void CPSMoverDlg::OnUpdateXpos()
{
	// Reads all three edits but commits only x; text typed for y or z stays in its box.
	UpdateData(TRUE);
	updatePosCoordinate(0, m_X);
	UpdateData(FALSE);
}

void CPSMoverDlg::OnUpdateYpos()
{
	UpdateData(TRUE);
	updatePosCoordinate(1, m_Y);
	UpdateData(FALSE);
}

void CPSMoverDlg::OnUpdateZpos()
{
	UpdateData(TRUE);
	updatePosCoordinate(2, m_Z);
	UpdateData(FALSE);
}

float CPSMoverDlg::CUniformScaleWrapper::get() const
{
	// All three components are taken as equal, so x stands for the scale.
	return M->getScale(Index).x;
}
void CPSMoverDlg::CUniformScaleWrapper::set(const float& v)
{
	M->setScale(Index, v);
}

float CPSMoverDlg::CAxisScaleWrapper::get() const
{
	const CVector s = M->getScale(Index);
	return Axis == 0 ? s.x : Axis == 1 ? s.y : s.z;
}
void CPSMoverDlg::CAxisScaleWrapper::set(const float& v)
{
	// The mover takes a whole vector, so the other two components are read first: setting axis 1
	// of (1, 2, 3) to 5 gives (1, 5, 3).
	CVector s = M->getScale(Index);
	(Axis == 0 ? s.x : Axis == 1 ? s.y : s.z) = v;
	M->setScale(Index, s);
}

CVector CPSMoverDlg::CDirectionWrapper::get() const
{
	return M->getNormal(Index);
}
void CPSMoverDlg::CDirectionWrapper::set(const CVector& v)
{
	M->setNormal(Index, v);
}

// -- mover page
CPSMoverDlg* createMoverPage(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree,
                             VX3D::CEvent3dMouseListener* mouseListener, VX3D::CPSLocated* located, uint32 index,
                             CParticleDlg* dlg)
{
	// The page is handed to the caller, who must destroy it, even when init left it without a
	// window.
	auto* page = new CPSMoverDlg(node, tree, mouseListener, located, index);
	page->init(dlg);
	return page;
}

} // namespace VXMI
