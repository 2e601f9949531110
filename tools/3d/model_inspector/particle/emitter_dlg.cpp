/*
 * Builds the emitter page and carries its edits to the emitter. init creates the page and
 * OnInitDialog binds the wrappers, stacks the editors downwards with a running y, and fits the
 * page height to the result; strength, direction and radius appear only if the emitter's class has
 * them. Numeric edits go through the wrappers, list and check box edits through the handlers. The
 * emitter may refuse a group, an emission type or a maximum count, and the control then goes back
 * to the value in force. Period, number, delay, maximum count, type and group changes also mark
 * the automatic count stale.
 */
#include "emitter_dlg.h"

#include <algorithm>

#include "direction_attr.h"
#include "particle_dlg.h"
#include "particle_pages.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_located.h"
#include "vyx/misc/debug.h"
#include "message_helpers.h"
#include "ps_wrapper.h"

using namespace VXMISC;
using VX3D::CPSEmitter;

namespace VXMI
{

namespace
{
// The position in this table is the emission type's value: init selects the item by that value and
// OnSelchangeTypeOfEmission casts the item back. Reordering the names alone would assign wrong
// types.
const char* const EmissionTypeNames[] = {"regular", "on death", "once", "on bounce", "external only"};
// Items 0 to 4 are matched by number in two places, the selection made in OnInitDialog and the
// switch in OnSelchangeDirectionMode. All three must change together.
const char* const DirectionModeNames[] = {"Default", "Direction is aligned on the emitter direction",
                                          "Direction is in world", "Direction is local to the system", "User"};
const char* const FiniteDurationLoopText =
    "Can't perform operation : the system is flagged with 'No max nb steps' or uses the preset 'Spell FX', and thus, "
    "should have a finite duration. This operation create a loop in the system, and so is forbidden.";
const VXMISC::uint32 SpellFXPreset = 2;

// A control's rectangle in the dialog's window coordinates.
CRect controlRect(CWnd* dialog, int id)
{
	CRect dialogRect, rect;
	CWnd* control = dialog->GetDlgItem(id);
	if (!control)
		return rect;
	dialog->GetWindowRect(&dialogRect);
	control->GetWindowRect(&rect);
	// Both rectangles come in screen coordinates, so subtracting the dialog's corner makes the
	// result relative to it: a control at 313 in a dialog at 300 gives 13.
	rect.OffsetRect(-dialogRect.left, -dialogRect.top);
	return rect;
}

int clientHeight(CWnd* wnd)
{
	CRect r;
	wnd->GetClientRect(&r);
	return r.Height();
}

// The step down from an attribute editor to the next: 120 pixels, or its height and one where it is
// taller (a larger font).
int attribStep(CWnd* wnd)
{
	// A height of 100 gives a step of 120, and a height of 130 gives 131.
	return std::max(120, clientHeight(wnd) + 1);
}
} // namespace

BEGIN_MESSAGE_MAP(CEmitterDlg, CDialog)
ON_CBN_SELCHANGE(1101, &CEmitterDlg::OnSelchangeEmittedType)
ON_CBN_SELCHANGE(1070, &CEmitterDlg::OnSelchangeTypeOfEmission)
ON_CBN_SELCHANGE(1391, &CEmitterDlg::OnSelchangeDirectionMode)
ON_BN_CLICKED(1340, &CEmitterDlg::OnConsistentEmission)
ON_BN_CLICKED(1055, &CEmitterDlg::OnBypassAutoLOD)
END_MESSAGE_MAP()

CEmitterDlg::CEmitterDlg(CParticleWorkspace::CNode* ownerNode, CPSEmitter* emitter, CParticleDlg* particleDlg)
    : CDialog(IDD), _Emitter(emitter), _Node(ownerNode), _ParticleDlg(particleDlg)
{
	vxassertmsg(_Emitter, ("_Emitter"));
	vxassertmsg(_ParticleDlg, ("_ParticleDlg"));
	m_ConsistentEmission = _Emitter && _Emitter->getConsistentEmission() ? 1 : 0;
	// The real value is read in OnInitDialog, and only if the check box is usable for this system;
	// otherwise it stays 0.
	m_BypassAutoLOD = 0;
}

CEmitterDlg::~CEmitterDlg()
{
	// The directly owned editors; the stack deletes the direction editor, the radius and its label.
	destroyPopups(_PeriodDlg, _GenNbDlg, _StrenghtModulateDlg, _SpeedInheritanceFactorDlg, _DelayedEmissionDlg,
	              _MaxEmissionCountDlg);
}

void CEmitterDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, 1340, m_ConsistentEmission);
	DDX_Check(dx, 1055, m_BypassAutoLOD);
}

void CEmitterDlg::init(CWnd* parent)
{
	if (!createPage(*this, IDD, parent))
		return;
	updateEmittedTypeList();
	if (CComboBox* type = combo(1070))
		type->SetCurSel(int(_Emitter->getEmissionType()));
	ShowWindow(SW_SHOW);
	// Shows the check box members, including the bypass flag that OnInitDialog may have set after
	// its own base call.
	UpdateData(FALSE);
}

// Refills the list and _EmittedTypes side by side: item k of the list must stand for
// _EmittedTypes[k], because OnSelchangeEmittedType uses the item as an index. It also serves to
// restore the selection after a refused change.
void CEmitterDlg::updateEmittedTypeList()
{
	CComboBox* list = combo(1101);
	vxassertmsg(list, ("emitted type combo"));
	if (!list)
		return;
	list->ResetContent();
	_EmittedTypes.clear();
	VX3D::CParticleSystem* ps = _Emitter->getOwner() ? _Emitter->getOwner()->getOwner() : nullptr;
	// An emitter outside any system leaves both the list and the vector empty.
	if (!ps)
		return;
	for (uint32 k = 0; k < ps->getNbProcess(); ++k)
	{
		// Processes of another kind are skipped, so an item number is not a process number: if
		// process 1 is not a located, process 2 becomes item 1.
		auto* located = dynamic_cast<VX3D::CPSLocated*>(ps->getProcess(k));
		if (!located)
			continue;
		const int item = list->AddString(located->getName().c_str());
		_EmittedTypes.push_back(located);
		if (located == _Emitter->getEmittedType())
			list->SetCurSel(item);
	}
}

BOOL CEmitterDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	CComboBox* type = combo(1070);
	for (const char* name : EmissionTypeNames)
		type->AddString(name);
	CComboBox* mode = combo(1391);
	for (const char* name : DirectionModeNames)
		mode->AddString(name);

	CStartStopParticleSystem* ssps = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr;
	// These four wrappers share the recount base because their values bear on how many particles
	// can exist. They are bound before any editor receives them, since their get and set use
	// Emitter unchecked.
	for (CRecountRequest* r : std::initializer_list<CRecountRequest*>{
	         &_PeriodWrapper, &_GenNbWrapper, &_DelayedEmissionWrapper, &_MaxEmissionCountWrapper})
	{
		r->Emitter = _Emitter;
		r->Node = _Node;
		r->SSPS = ssps;
	}

	// Speed inheritance.
	_SpeedInheritanceFactorDlg = new CEditableRangeFloat("SPEED_INHERITANCE_FACTOR", _Node, -1.f, 1.f);
	_SpeedInheritanceFactorWrapper.E = _Emitter;
	_SpeedInheritanceFactorDlg->setWrapper(&_SpeedInheritanceFactorWrapper);
	CPoint at = controlOrigin(this, 1317);
	_SpeedInheritanceFactorDlg->init(uint32(at.x), uint32(at.y), this);

	// Delayed emission.
	_DelayedEmissionDlg = new CEditableRangeFloat("DELAYED_EMISSION", _Node, 0.f, 10.f);
	_DelayedEmissionDlg->enableLowerBound(0.f, false);
	_DelayedEmissionDlg->setWrapper(&_DelayedEmissionWrapper);
	at = controlOrigin(this, 1318);
	_DelayedEmissionDlg->init(uint32(at.x), uint32(at.y), this);

	// Maximum emission count: one byte in the emitter.
	_MaxEmissionCountDlg = new CEditableRangeUInt("MAX_EMISSION_COUNT", _Node, 0, 100);
	// The bound itself is excluded, so 255 is the largest entry and fits the byte that the
	// wrapper's set passes on; 256 would be masked to 0.
	_MaxEmissionCountDlg->enableUpperBound(256, true);
	// The wrapper needs its own editor to put the old value back after a refusal, and the window
	// handle as the parent of the message box.
	_MaxEmissionCountWrapper.MaxEmissionCountDlg = _MaxEmissionCountDlg;
	_MaxEmissionCountWrapper.DlgWnd = m_hWnd;
	_MaxEmissionCountDlg->setWrapper(&_MaxEmissionCountWrapper);
	at = controlOrigin(this, 1319);
	_MaxEmissionCountDlg->init(uint32(at.x), uint32(at.y), this);

	// Where they stand in the 8-point font, in the dialogs' font.
	const int x = VXUI::fontPixelsX(13);
	// The stack starts 5 pixels below the placeholder of the maximum count; from here y is the top
	// of the next editor.
	int y = controlRect(this, 1319).bottom + 5;

	// Emission period.
	_PeriodDlg = new CAttribDlgFloat("EMISSION_PERIOD", _Node, 0.f, 2.f);
	_PeriodDlg->setWrapper(&_PeriodWrapper);
	_PeriodDlg->setSchemeWrapper(&_PeriodWrapper);
	_PeriodBitmap.LoadBitmap(1038);
	_PeriodDlg->init(HBITMAP(_PeriodBitmap.m_hObject), x, y, this);
	y += attribStep(_PeriodDlg);

	// Number generated per emission.
	_GenNbDlg = new CAttribDlgUInt("EMISSION_GEN_NB", _Node, 1, 11);
	_GenNbDlg->setWrapper(&_GenNbWrapper);
	_GenNbDlg->setSchemeWrapper(&_GenNbWrapper);
	_GenNbBitmap.LoadBitmap(1037);
	_GenNbDlg->init(HBITMAP(_GenNbBitmap.m_hObject), x, y, this);
	y += attribStep(_GenNbDlg);

	// The cast is null for emitters without a strength, which then get no editor and take no room
	// in the stack.
	if (auto* modulated = dynamic_cast<VX3D::CPSModulatedEmitter*>(_Emitter))
	{
		_StrenghtModulateDlg = new CAttribDlgFloat("EMISSION_GEN_NB", _Node, 1.f, 11.f);
		_ModulatedStrenghtWrapper.E = modulated;
		_StrenghtModulateDlg->setWrapper(&_ModulatedStrenghtWrapper);
		_StrenghtModulateDlg->setSchemeWrapper(&_ModulatedStrenghtWrapper);
		_StrengthBitmap.LoadBitmap(1039);
		_StrenghtModulateDlg->init(HBITMAP(_StrengthBitmap.m_hObject), x, y, this);
		y += attribStep(_StrenghtModulateDlg);
	}

	if (auto* direction = dynamic_cast<VX3D::CPSDirection*>(_Emitter))
	{
		auto* dirDlg = new CDirectionAttr("DIRECTION");
		pushWnd(dirDlg);
		_DirectionWrapper.E = direction;
		// The direction editor has no node of its own.
		_DirectionWrapper.WorkspaceNode = _Node;
		dirDlg->setWrapper(&_DirectionWrapper);
		dirDlg->setDirectionWrapper(direction);
		dirDlg->init(uint32(x), uint32(y), this);
		y += clientHeight(dirDlg);
	}

	if (auto* conic = dynamic_cast<VX3D::CPSEmitterConic*>(_Emitter))
	{
		auto* radius = new CEditableRangeFloat("CONIC EMITTER RADIUS", _Node, 0.1f, 2.1f);
		pushWnd(radius);
		_ConicEmitterRadiusWrapper.E = conic;
		radius->setWrapper(&_ConicEmitterRadiusWrapper);
		// The label's text as wide and tall as the font draws it, the range editor right of it.
		const char* const radiusText = "Radius :";
		// A text 50 pixels wide gets a 70 pixel label and puts the range editor at x + 80; a text
		// of 90 pixels puts it at x + 100.
		const int labelWidth = std::max(70, VXUI::textWidth(radiusText));
		radius->init(uint32(x + labelWidth + 10), uint32(y), this);
		auto* label = new CStatic;
		label->Create(radiusText, SS_LEFT,
		              CRect(x, y + 10, x + labelWidth, y + 10 + std::max(22, VXUI::dialogBaseUnits().Y)), this);
		// A control created in code does not take over the dialog's font, so it is set here. Stock
		// objects need no deletion.
		label->SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
		label->ShowWindow(SW_SHOW);
		pushWnd(label);
		y += clientHeight(radius);
	}

	// The frame of the emission direction.
	int modeItem = 0;
	// The speed basis is tested before the matrix mode. With neither enabled, item 0 stays
	// selected.
	if (_Emitter->isSpeedBasisEmissionEnabled())
		modeItem = 1;
	else if (_Emitter->getUseDirectionMatrixMode())
	{
		switch (_Emitter->getDirectionMatrixMode())
		{
			case VX3D::PSSystemMatrix:
				modeItem = 3;
				break;
			case VX3D::PSWorldMatrix:
				modeItem = 2;
				break;
			case VX3D::PSUserMatrix:
				modeItem = 4;
				break;
			default:
				vxassertmsg(false, ("direction frame 0, 1 or 2"));
				break;
		}
	}
	mode->SetCurSel(modeItem);

	// Runs after the period, delay and maximum count editors exist, so that all three start in the
	// state the emission type calls for.
	updatePeriodDlg();

	// As tall as what it stacks for this emitter, the editor laying itself out around the page.
	CRect client;
	GetClientRect(&client);
	// By now y is the bottom of the stack, to which a small margin is added. SWP_NOMOVE makes the
	// two zeros ignored, so only the size changes.
	SetWindowPos(nullptr, 0, 0, client.Width(), y + VXUI::dialogUnitsToPixelsY(4), SWP_NOMOVE | SWP_NOZORDER);

	vxassertmsg(_Emitter->getOwner() && _Emitter->getOwner()->getOwner(),
	            ("_Emitter->getOwner() && _Emitter->getOwner()->getOwner()"));
	VX3D::CParticleSystem* ps = _Emitter->getOwner() ? _Emitter->getOwner()->getOwner() : nullptr;
	CWnd* bypass = GetDlgItem(1055);
	// The bypass can be chosen only in a system that has automatic LOD on and sharing off.
	if (!ps || !ps->isAutoLODEnabled() || ps->isSharingEnabled())
		bypass->EnableWindow(FALSE);
	else
	{
		bypass->EnableWindow(TRUE);
		m_BypassAutoLOD = _Emitter->getBypassAutoLOD() ? 1 : 0;
	}
	return TRUE;
}

void CEmitterDlg::updatePeriodDlg()
{
	const bool regular = _Emitter->getEmissionType() == CPSEmitter::regular;
	if (_PeriodDlg)
		_PeriodDlg->enableWindow(regular);
	if (_DelayedEmissionDlg)
		_DelayedEmissionDlg->enableWindow(regular);
	if (_MaxEmissionCountDlg)
		_MaxEmissionCountDlg->enableWindow(regular);
}

void CEmitterDlg::requestRecount()
{
	if (CStartStopParticleSystem* ssps = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr)
		ssps->markAutoCountStale(_Node, true);
}

void CEmitterDlg::setModified()
{
	if (_Node)
		_Node->setModified(true);
}

void CEmitterDlg::OnSelchangeEmittedType()
{
	UpdateData(TRUE);
	const int item = combo(1101)->GetCurSel();
	// GetCurSel gives -1 when nothing is selected, hence the range test before the item is used as
	// an index. setEmittedType returning false means the emitter refused the group.
	if (item >= 0 && size_t(item) < _EmittedTypes.size() && !_Emitter->setEmittedType(_EmittedTypes[size_t(item)]))
	{
		VX3D::CParticleSystem* ps = _Emitter->getOwner() ? _Emitter->getOwner()->getOwner() : nullptr;
		// The longer text is for a system that must end, either because it bypasses the step limit
		// or because of its preset; other systems get the plain loop message.
		const bool finite = ps && (ps->getBypassMaxNumIntegrationSteps() || ps->getBehaviourType() == SpellFXPreset);
		MessageBox(finite ? FiniteDurationLoopText : "Loops with emitters are forbidden.", "Error", MB_ICONEXCLAMATION);
		// The list already shows the refused group; rebuilding it selects the emitter's actual one
		// again.
		updateEmittedTypeList();
	}
	requestRecount();
	setModified();
}

void CEmitterDlg::OnSelchangeTypeOfEmission()
{
	UpdateData(TRUE);
	CComboBox* type = combo(1070);
	const int item = type->GetCurSel();
	// The item is checked against numEmissionType before the cast, so no value outside the
	// enumeration reaches the emitter.
	if (item >= 0 && item < int(CPSEmitter::numEmissionType) &&
	    !_Emitter->setEmissionType(CPSEmitter::TEmissionType(item)))
	{
		localizedMessageBox(m_hWnd, 32869, 32861, MB_ICONEXCLAMATION);
		// Selecting from code sends no selection notice, so this does not call the handler again.
		type->SetCurSel(int(_Emitter->getEmissionType()));
	}
	// Comes after a possible restore and reads the type from the emitter, so the editors follow
	// the type in force, not the refused choice.
	updatePeriodDlg();
	requestRecount();
	setModified();
}

void CEmitterDlg::OnSelchangeDirectionMode()
{
	UpdateData(TRUE);
	vxassertmsg(_Emitter, ("_Emitter"));
	// Each case sets both flags, so no earlier frame survives: going from item 3 to item 1 turns
	// the matrix mode off as well as the speed basis on. OnInitDialog does the reverse mapping.
	switch (combo(1391)->GetCurSel())
	{
		case 0:
			_Emitter->setEmitInSpeedBasis(false);
			_Emitter->setUseDirectionMatrixMode(false);
			break;
		case 1:
			_Emitter->setEmitInSpeedBasis(true);
			_Emitter->setUseDirectionMatrixMode(false);
			break;
		case 2:
			_Emitter->setEmitInSpeedBasis(false);
			_Emitter->setUseDirectionMatrixMode(true);
			_Emitter->setDirectionMatrixMode(VX3D::PSWorldMatrix);
			break;
		case 3:
			_Emitter->setEmitInSpeedBasis(false);
			_Emitter->setUseDirectionMatrixMode(true);
			_Emitter->setDirectionMatrixMode(VX3D::PSSystemMatrix);
			break;
		case 4:
			_Emitter->setEmitInSpeedBasis(false);
			_Emitter->setUseDirectionMatrixMode(true);
			_Emitter->setDirectionMatrixMode(VX3D::PSUserMatrix);
			break;
		default:
			// No selection: the emitter and the modified mark stay untouched.
			return;
	}
	setModified();
	UpdateData(FALSE);
}

void CEmitterDlg::OnConsistentEmission()
{
	UpdateData(TRUE);
	_Emitter->setConsistentEmission(m_ConsistentEmission != 0);
	setModified();
}

void CEmitterDlg::OnBypassAutoLOD()
{
	UpdateData(TRUE);
	_Emitter->setBypassAutoLOD(m_BypassAutoLOD != 0);
	setModified();
}

// ---------------------------------------------------------------------------------------------
// Wrappers

void CEmitterDlg::CRecountRequest::request() const
{
	if (SSPS)
		SSPS->markAutoCountStale(Node, true);
}

float CEmitterDlg::CPeriodWrapper::get() const
{
	return Emitter->getPeriod();
}
void CEmitterDlg::CPeriodWrapper::set(const float& v)
{
	Emitter->setPeriod(v);
	request();
}
VX3D::CPSAttribMaker<float>* CEmitterDlg::CPeriodWrapper::getScheme() const
{
	return Emitter->getPeriodScheme();
}
void CEmitterDlg::CPeriodWrapper::setScheme(VX3D::CPSAttribMaker<float>* s)
{
	// Replacing the constant by a scheme can alter the count just as a new constant can, so both
	// setters ask for a recount, after the emitter has the new value.
	Emitter->setPeriodScheme(s);
	request();
}

uint32 CEmitterDlg::CGenNbWrapper::get() const
{
	return Emitter->getGenNb();
}
void CEmitterDlg::CGenNbWrapper::set(const uint32& v)
{
	Emitter->setGenNb(v);
	request();
}
VX3D::CPSAttribMaker<uint32>* CEmitterDlg::CGenNbWrapper::getScheme() const
{
	return Emitter->getGenNbScheme();
}
void CEmitterDlg::CGenNbWrapper::setScheme(VX3D::CPSAttribMaker<uint32>* s)
{
	Emitter->setGenNbScheme(s);
	request();
}

float CEmitterDlg::CModulateStrenghtWrapper::get() const
{
	return E->getEmissionStrength();
}
// Strength affects the speed given to particles and not their number, so this wrapper asks for no
// recount.
void CEmitterDlg::CModulateStrenghtWrapper::set(const float& v)
{
	E->setEmissionStrength(v);
}
VX3D::CPSAttribMaker<float>* CEmitterDlg::CModulateStrenghtWrapper::getScheme() const
{
	return E->getEmissionStrengthScheme();
}
void CEmitterDlg::CModulateStrenghtWrapper::setScheme(VX3D::CPSAttribMaker<float>* s)
{
	E->setEmissionStrengthScheme(s);
}

float CEmitterDlg::CDelayedEmissionWrapper::get() const
{
	return Emitter->getEmissionDelay();
}
void CEmitterDlg::CDelayedEmissionWrapper::set(const float& v)
{
	Emitter->setEmissionDelay(v);
	request();
}

uint32 CEmitterDlg::CMaxEmissionCountWrapper::get() const
{
	return Emitter->getMaxEmissionCount();
}
void CEmitterDlg::CMaxEmissionCountWrapper::set(const uint32& v)
{
	// On refusal the emitter keeps its old count while the editor shows the new one, so the editor
	// is refreshed through get. For example, if 200 is refused while 50 is in force, it shows 50
	// again.
	if (!Emitter->setMaxEmissionCount(uint8(v & 0xff)))
	{
		localizedMessageBox(DlgWnd, 32869, 32861, MB_ICONEXCLAMATION);
		if (MaxEmissionCountDlg)
			MaxEmissionCountDlg->refreshValueFromWrapper();
	}
	request();
}

// -- emitter page
CWnd* createEmitterPage(CParticleWorkspace::CNode* node, VX3D::CPSEmitter* emitter, CParticleDlg* dlg)
{
	// The caller gets the page as a plain window pointer, also when init could not create the
	// window.
	auto* page = new CEmitterDlg(node, emitter, dlg);
	page->init(dlg);
	return page;
}

} // namespace VXMI
