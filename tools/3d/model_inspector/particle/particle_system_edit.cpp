/*
 * Runs the settings page of one loaded particle system: it fills its controls from the system, and
 * its handlers write each edit straight back, so there is no apply step. The constructor only
 * stores the node and the tree; init then creates the window, points the shared wrappers at the
 * system, builds the slider ranges and loads the controls. After an edit the handlers call the
 * update functions, which read the system again and grey what no longer applies, and then mark the
 * node modified. Two modeless popups lock the controls they depend on until childPopupClosed is
 * called for them.
 */
#include "particle_system_edit.h"

#include <algorithm>

#include "edit_ex.h"
#include "particle_dlg.h"
#include "particle_pages.h"
#include "particle_tree_ctrl.h"
#include "system_popups.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_located.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "frame_delay_dlg.h"
#include "ps_wrapper.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// These numbers tie the code to the dialog's controls, so a changed id has to change in the dialog
// resource as well. enable skips an id that has no control.
enum : int
{
	IdAccurateIntegration = 1055,
	IdEnableSlowDown = 1148,
	IdForceLifeTimeUpdate = 1149,
	IdBBoxX = 1153,
	IdBBoxY = 1154,
	IdBBoxZ = 1155,
	IdPrecomputedBBox = 1157,
	IdIncBBox = 1158,
	IdDecBBox = 1159,
	IdDestroyModelOutOfRange = 1160,
	IdApplyAfterDelay = 1161,
	IdReleaseRscWhenHidden = 1162,
	IdAnimType = 1323,
	IdPreset = 1324,
	IdSharable = 1325,
	IdAutoLOD = 1326,
	IdSettingsAutoLOD = 1327,
	IdEnableGlobalColor = 1330,
	IdEditGlobalColor = 1331,
	IdEnableLoadBalancing = 1360,
	// First of four consecutive ids: the message map adds 1 to 3 to it, so 1362 to 1364 are taken
	// too.
	IdGlobalUserParam1 = 1361,
	IdBypassMaxNumSteps = 1366,
	IdForceGlobalLighting = 1370,
	IdAutoDelay = 1373,
	IdAutoBBox = 1376,
	IdResetBBox = 1377,
	// This control and the next one only mark positions: init asks for their origins and puts the
	// threshold and step ranges there.
	IdTimeThresholdPlace = 1383,
	IdMaxStepsPlace = 1384,
	IdLock = 1385,
	IdDieOnEvent = 1070
};

// Shared by the unlimited step setting and by the presets that need an end, for when no single
// object can be named as the cause.
const char* const FiniteDurationNeeded = "The system must have a finite duration for this setting! Please check that.";

} // namespace

// The wrappers are static, so all pages share one set. init points them at its own system, which
// means the page built last decides which system they read and write.
CParticleSystemEdit::CTimeThresholdWrapper CParticleSystemEdit::TimeThresholdWrapper;
CParticleSystemEdit::CMaxNbIntegrationWrapper CParticleSystemEdit::MaxNbIntegrationWrapper;
CParticleSystemEdit::CMaxViewDistWrapper CParticleSystemEdit::MaxViewDistWrapper;
CParticleSystemEdit::CLODRatioWrapper CParticleSystemEdit::LODRatioWrapper;
CParticleSystemEdit::CUserParamWrapper CParticleSystemEdit::UserParamWrapper[4];

float CParticleSystemEdit::CTimeThresholdWrapper::get() const
{
	return PS->getTimeTheshold();
}

// The sliders reach the low ends of their ranges, which the bounds of typed values refuse: a zero
// threshold, step count, view distance or LOD ratio is not given to the system.
void CParticleSystemEdit::CTimeThresholdWrapper::set(const float& v)
{
	// The negated comparison also turns away NaN, which a plain v <= 0.f test would let through.
	if (!(v > 0.f))
		return;
	// The system takes its four integration parameters in one call, so the three that are not
	// being edited are read back and passed on unchanged.
	setIntegrationParams(*PS, v, PS->getMaxNbIntegrations(), PS->getMotionSlowDown(), PS->getForceLifeTimeUpdate());
}

uint32 CParticleSystemEdit::CMaxNbIntegrationWrapper::get() const
{
	return PS->getMaxNbIntegrations();
}

void CParticleSystemEdit::CMaxNbIntegrationWrapper::set(const uint32& v)
{
	if (v == 0)
		return;
	setIntegrationParams(*PS, PS->getTimeTheshold(), v, PS->getMotionSlowDown(), PS->getForceLifeTimeUpdate());
}

float CParticleSystemEdit::CMaxViewDistWrapper::get() const
{
	return PS->getMaxViewDist();
}

void CParticleSystemEdit::CMaxViewDistWrapper::set(const float& v)
{
	if (!(v > 0.f))
		return;
	PS->setMaxViewDist(v);
}

float CParticleSystemEdit::CLODRatioWrapper::get() const
{
	return PS->getLODRatio();
}

void CParticleSystemEdit::CLODRatioWrapper::set(const float& v)
{
	// Accepts ratios above 0 up to and including 1: 0.25 and 1 are stored, 0 and 1.2 are dropped
	// and leave the old ratio in place.
	if (!(v > 0.f && v <= 1.f))
		return;
	PS->setLODRatio(v);
}

float CParticleSystemEdit::CUserParamWrapper::get() const
{
	return PS->getUserParam(Index);
}

void CParticleSystemEdit::CUserParamWrapper::set(const float& v)
{
	PS->setUserParam(Index, v);
}

void CParticleSystemEdit::setIntegrationParams(VX3D::CParticleSystem& ps, float threshold, uint32 steps, bool slowDown,
                                               bool forceLifeTime)
{
	// Compared before the call below overwrites the flag. The life time flag is one of the
	// settings a preset fixes, so changing it moves the system to the user defined behaviour.
	// Moving the threshold slider passes the current flag back, finds no change and keeps the
	// preset.
	const bool lifeTimeChanged = ps.getForceLifeTimeUpdate() != forceLifeTime;
	ps.setAccurateIntegrationParams(threshold, steps, slowDown, forceLifeTime);
	if (lifeTimeChanged)
		ps.applyPresetBehaviour(VX3D::CParticleSystem::UserBehaviour);
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CParticleSystemEdit, CDialog)
ON_BN_CLICKED(IdAccurateIntegration, &CParticleSystemEdit::OnAccurateIntegration)
ON_BN_CLICKED(IdEnableSlowDown, &CParticleSystemEdit::OnEnableSlowDown)
ON_BN_CLICKED(IdBypassMaxNumSteps, &CParticleSystemEdit::OnBypassMaxNumSteps)
ON_BN_CLICKED(IdForceLifeTimeUpdate, &CParticleSystemEdit::OnForceLifeTimeUpdate)
ON_BN_CLICKED(IdEnableLoadBalancing, &CParticleSystemEdit::OnEnableLoadBalancing)
ON_BN_CLICKED(IdForceGlobalLighting, &CParticleSystemEdit::OnForceGlobalLighting)
ON_BN_CLICKED(IdLock, &CParticleSystemEdit::OnLockFrameDelay)
ON_BN_CLICKED(IdGlobalUserParam1, &CParticleSystemEdit::OnGlobalUserParam1)
ON_BN_CLICKED(IdGlobalUserParam1 + 1, &CParticleSystemEdit::OnGlobalUserParam2)
ON_BN_CLICKED(IdGlobalUserParam1 + 2, &CParticleSystemEdit::OnGlobalUserParam3)
ON_BN_CLICKED(IdGlobalUserParam1 + 3, &CParticleSystemEdit::OnGlobalUserParam4)
ON_BN_CLICKED(IdPrecomputedBBox, &CParticleSystemEdit::OnPrecomputedBBox)
ON_BN_CLICKED(IdAutoBBox, &CParticleSystemEdit::OnAutoBBox)
ON_BN_CLICKED(IdResetBBox, &CParticleSystemEdit::OnResetBBox)
ON_EN_CHANGE(IdBBoxX, &CParticleSystemEdit::OnChangeBBoxX)
ON_EN_CHANGE(IdBBoxY, &CParticleSystemEdit::OnChangeBBoxY)
ON_EN_CHANGE(IdBBoxZ, &CParticleSystemEdit::OnChangeBBoxZ)
ON_BN_CLICKED(IdIncBBox, &CParticleSystemEdit::OnIncBBox)
ON_BN_CLICKED(IdDecBBox, &CParticleSystemEdit::OnDecBBox)
ON_BN_CLICKED(IdEnableGlobalColor, &CParticleSystemEdit::OnEnableGlobalColor)
ON_BN_CLICKED(IdEditGlobalColor, &CParticleSystemEdit::OnEditGlobalColor)
ON_CBN_SELCHANGE(IdPreset, &CParticleSystemEdit::OnSelchangePreset)
ON_BN_CLICKED(IdSharable, &CParticleSystemEdit::OnSharable)
ON_BN_CLICKED(IdAutoLOD, &CParticleSystemEdit::OnAutoLOD)
ON_BN_CLICKED(IdSettingsAutoLOD, &CParticleSystemEdit::OnSettingsAutoLOD)
ON_BN_CLICKED(IdDestroyModelOutOfRange, &CParticleSystemEdit::OnDestroyModelOutOfRange)
ON_BN_CLICKED(IdReleaseRscWhenHidden, &CParticleSystemEdit::OnReleaseRscWhenHidden)
ON_CBN_SELCHANGE(IdAnimType, &CParticleSystemEdit::OnSelchangeAnimType)
ON_CBN_SELCHANGE(IdDieOnEvent, &CParticleSystemEdit::OnSelchangeDieOnEvent)
ON_BN_CLICKED(IdAutoDelay, &CParticleSystemEdit::OnAutoDelay)
ON_EN_CHANGE(IdApplyAfterDelay, &CParticleSystemEdit::OnChangeApplyAfterDelay)
END_MESSAGE_MAP()

CParticleSystemEdit::CParticleSystemEdit(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree)
    : CDialog(IDD), _Node(node), _ParticleTreeCtrl(tree)
{
	vxassertmsg(tree, ("tree"));
	// The node has to be loaded before a page is made for it, because init and the handlers use
	// the system without testing for null.
	vxassertmsg(node && node->getPSPointer(), ("node loaded"));
}

CParticleSystemEdit::~CParticleSystemEdit()
{
	// A generic lambda, since the ranges differ in type (float and uint32). It takes the pointer
	// by reference so that the member itself is cleared, not a copy.
	auto drop = [](auto*& range)
	{
		destroyPopup(range);
		range = nullptr;
	};
	drop(_TimeThresholdDlg);
	drop(_MaxIntegrationStepsDlg);
	drop(_MaxViewDistDlg);
	drop(_LODRatioDlg);
	destroyPopup(_AutoLODDlg);
	_AutoLODDlg = nullptr;
	destroyPopup(_GlobalColorDlg);
	_GlobalColorDlg = nullptr;
	// The user-parameter ranges of the stack, then the window.
	for (CWnd* wnd : _WndList)
		destroyPopup(wnd);
	// The _UserParamDlg entries point at the same ranges as this list, so they are not destroyed a
	// second time through that array.
	_WndList.clear();
	// There is no window if init never ran.
	if (m_hWnd)
		DestroyWindow();
}

CParticleDlg* CParticleSystemEdit::particleDlg() const
{
	// Null when the page has no tree. Callers test the result before using it.
	return _ParticleTreeCtrl ? _ParticleTreeCtrl->getParticleDlg() : nullptr;
}

void CParticleSystemEdit::modified()
{
	if (_Node)
		_Node->setModified(true);
}

void CParticleSystemEdit::enable(int id, bool on)
{
	// A control missing from the dialog is skipped without notice.
	if (CWnd* w = GetDlgItem(id))
		w->EnableWindow(on ? TRUE : FALSE);
}

void CParticleSystemEdit::DoDataExchange(CDataExchange* dx)
{
	// UpdateData(TRUE) copies all ten of these controls into the members and UpdateData(FALSE)
	// writes all ten back, not just the one being handled. A member therefore has to hold the
	// right value before UpdateData(FALSE), or its control shows a stale one. Controls not listed
	// here, such as the sharing and auto LOD boxes, are read and set directly with checked and
	// check.
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, IdAccurateIntegration, _AccurateIntegration);
	DDX_Check(dx, IdEnableSlowDown, _EnableSlowDown);
	DDX_Check(dx, IdDestroyModelOutOfRange, _DestroyModelOutOfRange);
	DDX_Check(dx, IdReleaseRscWhenHidden, _ReleaseRscWhenHidden);
	DDX_Check(dx, IdEnableLoadBalancing, _EnableLoadBalancing);
	DDX_Check(dx, IdBypassMaxNumSteps, _BypassMaxNumSteps);
	DDX_Check(dx, IdForceGlobalLighting, _ForceGlobalLighting);
	DDX_Text(dx, IdBBoxX, _BBoxX);
	DDX_Text(dx, IdBBoxY, _BBoxY);
	DDX_Text(dx, IdBBoxZ, _BBoxZ);
}

void CParticleSystemEdit::init(CWnd* parent)
{
	// The window has to exist first: the positions measured below and the filling of the combos
	// need its controls.
	Create(IDD, parent);
	VX3D::CParticleSystem* system = ps();

	struct CRangeSpec
	{
		// Address of the member that receives the range, so that one loop can build the three
		// float ranges and still store each under its own name.
		CEditableRangeT<float>** Dlg;
		const char* Id;
		float Min, Max;
		bool UpperBound;
		IPSWrapper<float>* Wrapper;
		int X, Y;
	};
	// Set before any range is given its wrapper, because the wrappers' getters and setters
	// dereference PS without a test.
	MaxViewDistWrapper.PS = system;
	LODRatioWrapper.PS = system;
	TimeThresholdWrapper.PS = system;
	MaxNbIntegrationWrapper.PS = system;
	const CPoint thresholdAt = controlOrigin(this, IdTimeThresholdPlace);
	// The view distance's and the LOD ratio's ranges right of their labels, however wide the font
	// makes them.
	const int lodTop = VXUI::fontPixelsY(325);
	// The ratio's row keeps at least 20 dialog units below the view distance's row, even where the
	// scaled font positions would bring the two closer together.
	const int ratioTop = std::max(VXUI::fontPixelsY(357), lodTop + VXUI::dialogUnitsToPixelsY(20));
	const int lodBottom = ratioTop + VXUI::dialogUnitsToPixelsY(20);
	// Measures the controls in the strip left of the usual column. If that column is at 87 pixels
	// and a label ends at 95 with a gap of 3, the ranges start at 98; if the labels end at 70,
	// they stay at 87.
	const int lodX =
	    std::max(VXUI::fontPixelsX(87), controlsRight(this, CRect(0, lodTop, VXUI::fontPixelsX(87), lodBottom)) +
	                                        VXUI::dialogUnitsToPixelsX(2));
	const CRangeSpec floats[] = {
	    {&_MaxViewDistDlg, "MAX VIEW DIST", 0.f, 100.f, false, &MaxViewDistWrapper, lodX, lodTop},
	    {&_LODRatioDlg, "LOD RATIO", 0.f, 1.f, true, &LODRatioWrapper, lodX, ratioTop},
	    {&_TimeThresholdDlg, "TIME THRESHOLD", 0.005f, 0.3f, false, &TimeThresholdWrapper, thresholdAt.x,
	     thresholdAt.y},
	};
	for (const CRangeSpec& spec : floats)
	{
		// Min and Max give the span of the slider, while the bounds for typed values are set
		// separately below. Only the LOD ratio gets an upper one.
		auto* range = new CEditableRangeT<float>(spec.Id, _Node, spec.Min, spec.Max);
		range->enableLowerBound(0.f, true);
		if (spec.UpperBound)
			range->enableUpperBound(1.f, true);
		range->setWrapper(spec.Wrapper);
		range->init(uint32(spec.X), uint32(spec.Y), this);
		*spec.Dlg = range;
	}
	// Built outside the table because it edits a uint32, whereas the table's rows hold float
	// ranges and float wrappers.
	_MaxIntegrationStepsDlg = new CEditableRangeT<uint32>("MAX INTEGRATION STEPS", _Node, 0, 4);
	_MaxIntegrationStepsDlg->enableLowerBound(0, true);
	_MaxIntegrationStepsDlg->setWrapper(&MaxNbIntegrationWrapper);
	const CPoint stepsAt = controlOrigin(this, IdMaxStepsPlace);
	_MaxIntegrationStepsDlg->init(uint32(stepsAt.x), uint32(stepsAt.y), this);

	// The user parameters are not stored in the system's file: their edits mark nothing.
	for (uint32 i = 0; i < 4; ++i)
	{
		UserParamWrapper[i].PS = system;
		// The index picks which of the system's user parameters this wrapper reads and writes, so
		// it must match the letter in the range's name: 0 is A and 3 is D.
		UserParamWrapper[i].Index = i;
		auto* range = new CEditableRangeT<float>(std::string("USER PARAM ") + char('A' + i), nullptr, 0.f, 1.f);
		range->enableLowerBound(0.f, false);
		range->enableUpperBound(1.f, false);
		// Puts the range in the list that the destructor empties; this is what gets it destroyed.
		pushWnd(range);
		range->setWrapper(&UserParamWrapper[i]);
		// The rows are 35 units apart before font scaling: 162, 197, 232 and 267.
		range->init(uint32(VXUI::fontPixelsX(80)), uint32(VXUI::fontPixelsY(162 + 35 * int(i))), this);
		_UserParamDlg[i] = range;
	}

	auto fill = [this](int id, std::initializer_list<const char*> items)
	{
		if (CComboBox* combo = GetDlgItemAs<CComboBox>(id))
		{
			combo->ResetContent();
			for (const char* item : items)
				combo->AddString(item);
		}
	};
	// The position in the list is the preset's number: OnSelchangePreset passes the selected index
	// to the system and showPreset selects by the stored number. Reordering or inserting a string
	// would apply the wrong preset.
	fill(IdPreset, {"Environment FX", "Running Environment FX", "Spell FX", "Looping Spell FX", "Minor transitory FX",
	                "User defined", "Moving Looping FX", "Spawned Environment FX", "Ground FX", "Projectile FX"});
	// Here too the index is cast directly to the system's animation type, and in the next list to
	// its destroy condition, so the order of the strings has to follow the enums.
	fill(IdAnimType, {"When visible", "When in visible clusters", "Always"});
	fill(IdDieOnEvent, {"Disabled", "No more particles", "No more particles/emitters"});

	CParticleDlg* dlg = particleDlg();
	// The box states the opposite of the system's flag: it is ticked when the bounding box is
	// fixed and not computed by the system.
	check(IdPrecomputedBBox, !system->getAutoComputeBBox());
	check(IdAutoBBox, dlg && dlg->getAutoBBox());
	_EnableSlowDown = system->getMotionSlowDown() ? 1 : 0;
	check(IdSharable, system->isSharingEnabled());
	_AccurateIntegration = system->isAccurateIntegrationEnabled() ? 1 : 0;
	check(IdAutoLOD, system->isAutoLODEnabled());
	enable(IdSettingsAutoLOD, system->isAutoLODEnabled());
	const bool globalColor = system->getColorAttenuationScheme() != nullptr;
	check(IdEnableGlobalColor, globalColor);
	enable(IdEditGlobalColor, globalColor);
	UpdateData(FALSE);

	updateIntegrationControls();
	updatePrecomputedBBoxParams();
	updatePresetControls();

	_EnableLoadBalancing = system->isLoadBalancingEnabled() ? 1 : 0;
	updateStepsRange();
	_ForceGlobalLighting = system->getForceGlobalColorLightingFlag() ? 1 : 0;

	// The lock outlives the page: a page shown while it holds offers to undo it.
	showFrameDelayLock();
	// Needed again because the load balancing and global lighting members were set after the
	// previous exchange.
	UpdateData(FALSE);
	ShowWindow(SW_SHOW);
}

void CParticleSystemEdit::childPopupClosed(CWnd* popup)
{
	// Undoes what the opening handler did: it enables the controls locked while the popup was
	// open, destroys the popup and clears the pointer, without which the popup could not be opened
	// again. A window that is neither popup is ignored.
	if (!popup)
		return;
	if (popup == _AutoLODDlg)
	{
		enable(IdSettingsAutoLOD, true);
		enable(IdAutoLOD, true);
		enable(IdSharable, true);
		destroyPopup(_AutoLODDlg);
		_AutoLODDlg = nullptr;
	}
	else if (popup == _GlobalColorDlg)
	{
		enable(IdEnableGlobalColor, true);
		enable(IdEditGlobalColor, true);
		destroyPopup(_GlobalColorDlg);
		_GlobalColorDlg = nullptr;
	}
}

// Integration ----------------------------------------------------------------------------------

void CParticleSystemEdit::updateIntegrationControls()
{
	const bool on = ps()->isAccurateIntegrationEnabled();
	if (_TimeThresholdDlg)
		_TimeThresholdDlg->enableWindow(on);
	updateStepsRange();
	enable(IdEnableSlowDown, on);
}

void CParticleSystemEdit::updateStepsRange()
{
	// The step limit applies only with accurate integration and without "No max nb steps".
	VX3D::CParticleSystem& system = *ps();
	if (_MaxIntegrationStepsDlg)
		_MaxIntegrationStepsDlg->enableWindow(system.isAccurateIntegrationEnabled() &&
		                                      !system.getBypassMaxNumIntegrationSteps());
}

void CParticleSystemEdit::OnAccurateIntegration()
{
	UpdateData(TRUE);
	ps()->enableAccurateIntegration(_AccurateIntegration != 0);
	updateIntegrationControls();
	modified();
}

void CParticleSystemEdit::OnEnableSlowDown()
{
	UpdateData(TRUE);
	VX3D::CParticleSystem& system = *ps();
	// The life time flag is passed back as it stands, so this edit does not change the preset.
	setIntegrationParams(system, system.getTimeTheshold(), system.getMaxNbIntegrations(), _EnableSlowDown != 0,
	                     system.getForceLifeTimeUpdate());
	modified();
}

void CParticleSystemEdit::OnBypassMaxNumSteps()
{
	UpdateData(TRUE);
	VX3D::CParticleSystem& system = *ps();
	// Lifting the step limit is refused for a system that may run forever. The early return leaves
	// the system unchanged and the node unmarked.
	if (_BypassMaxNumSteps && !system.hasFiniteDuration())
	{
		MessageBox(FiniteDurationNeeded, "error", MB_ICONEXCLAMATION);
		// The box shows the setting it could not change.
		_BypassMaxNumSteps = 0;
		UpdateData(FALSE);
		return;
	}
	system.setBypassMaxNumIntegrationSteps(_BypassMaxNumSteps != 0);
	// Also greys the step range, which has no effect once the limit is bypassed.
	updatePresetControls();
	modified();
}

void CParticleSystemEdit::OnForceLifeTimeUpdate()
{
	VX3D::CParticleSystem& system = *ps();
	// For a system with an unlisted preset number, a change of this flag switches it to the user
	// defined behaviour, and the refresh below then shows that in the preset list.
	setIntegrationParams(system, system.getTimeTheshold(), system.getMaxNbIntegrations(), system.getMotionSlowDown(),
	                     checked(IdForceLifeTimeUpdate));
	updatePresetControls();
	modified();
}

void CParticleSystemEdit::OnEnableLoadBalancing()
{
	UpdateData(TRUE);
	// Turning balancing on takes effect at once, turning it off asks first. On Cancel the member
	// goes back to 1 and the exchange below ticks the box again, so it agrees with the untouched
	// system.
	if (_EnableLoadBalancing)
		ps()->enableLoadBalancing(true);
	else if (MessageBox("Are you sure ?", "Load balancing on/off", MB_OKCANCEL) == IDOK)
		ps()->enableLoadBalancing(false);
	else
		_EnableLoadBalancing = 1;
	UpdateData(FALSE);
	modified();
}

void CParticleSystemEdit::OnForceGlobalLighting()
{
	UpdateData(TRUE);
	ps()->setForceGlobalColorLightingFlag(_ForceGlobalLighting != 0);
	// The node may have no model, in which case only the system's flag changes.
	if (VX3D::CParticleSystemModel* model = _Node->getPSModel())
		model->touchLightingInfos();
	modified();
}

CChooseFrameDelay* CParticleSystemEdit::frameDelay()
{
	// Goes from the editor window to the viewer and on to its frame delay dialog. A missing link
	// gives null, which both callers accept.
	CParticleDlg* dlg = particleDlg();
	CModelInspector* viewer = dlg ? dlg->getModelInspector() : nullptr;
	return viewer ? viewer->_ChooseFrameDelayDlg : nullptr;
}

void CParticleSystemEdit::showFrameDelayLock()
{
	const CChooseFrameDelay* delay = frameDelay();
	// The button names what a click will do, not the present state: it reads "Unlock" while the
	// lock holds. Without a frame delay dialog it reads "Lock".
	SetDlgItemText(IdLock, delay && delay->isLocked() ? "Unlock" : "Lock");
}

void CParticleSystemEdit::OnLockFrameDelay()
{
	CChooseFrameDelay* delay = frameDelay();
	if (!delay)
		return;
	// The lock belongs to the frame delay dialog and not to the particle system, so the node is
	// not marked modified.
	delay->lockToParticleSystem(!delay->isLocked());
	showFrameDelayLock();
}

// User parameters --------------------------------------------------------------------------------

void CParticleSystemEdit::chooseGlobalUserParam(uint32 index, VX3D::CParticleSystem* ps, CWnd* parent)
{
	vxassertmsg(ps, ("ps"));
	// Valid indices run from 0 to MaxPSUserParam - 1.
	if (!ps || index >= VX3D::CParticleSystem::MaxPSUserParam)
		return;
	// The chooser is given the name bound at present; leaving it without OK keeps that binding.
	CChooseName chooser(ps->getGlobalValueName(index), parent);
	if (chooser.DoModal() == IDOK)
		ps->bindGlobalValueToUserParam(chooser.getName(), index);
}

void CParticleSystemEdit::globalUserParam(uint32 index)
{
	chooseGlobalUserParam(index, ps(), this);
	modified();
}

// Bounding box ---------------------------------------------------------------------------------

void CParticleSystemEdit::updatePrecomputedBBoxParams()
{
	// There are three states. If the system computes its box, all the box controls are grey and
	// the fields empty. If the box is precomputed with the automatic mode on, the fields stay grey
	// and empty but the reset button works. If it is precomputed with the automatic mode off, the
	// fields show the half sizes and can be edited.
	vxassertmsg(_ParticleTreeCtrl, ("_ParticleTreeCtrl"));
	CParticleDlg* dlg = particleDlg();
	const bool precomputed = !ps()->getAutoComputeBBox();
	const bool autoBox = dlg && dlg->getAutoBBox();
	const bool edits = precomputed && !autoBox;
	for (int id : {IdBBoxX, IdBBoxY, IdBBoxZ})
		enable(id, edits);
	for (int id : {IdDecBBox, IdIncBBox, IdAutoBBox})
		enable(id, precomputed);
	if (edits)
	{
		CAABBox box;
		ps()->computeBBox(box);
		const CVector half = box.getHalfSize();
		// Shown with three significant digits: a half size of 12.3456 appears as 12.3.
		_BBoxX = formatReal("%.3g", half.x).c_str();
		_BBoxY = formatReal("%.3g", half.y).c_str();
		_BBoxZ = formatReal("%.3g", half.z).c_str();
	}
	else
		_BBoxX = _BBoxY = _BBoxZ = "";
	enable(IdResetBBox, precomputed && autoBox);
	UpdateData(FALSE);
}

void CParticleSystemEdit::OnPrecomputedBBox()
{
	UpdateData(TRUE);
	VX3D::CParticleSystem& system = *ps();
	// Flips the system's own flag instead of reading the box.
	system.setAutoComputeBBox(!system.getAutoComputeBBox());
	if (CParticleDlg* dlg = particleDlg())
	{
		// The automatic mode serves a precomputed box only, so it goes off when the system
		// computes the box itself. Switching to a precomputed box turns it on and resets it, so
		// that it does not start from an earlier box.
		if (system.getAutoComputeBBox())
		{
			dlg->setAutoBBox(false);
			check(IdAutoBBox, false);
		}
		else
		{
			dlg->setAutoBBox(true);
			dlg->resetAutoBBox();
			check(IdAutoBBox, true);
		}
	}
	updatePrecomputedBBoxParams();
	modified();
}

void CParticleSystemEdit::OnAutoBBox()
{
	vxassertmsg(_ParticleTreeCtrl, ("_ParticleTreeCtrl"));
	if (CParticleDlg* dlg = particleDlg())
		dlg->setAutoBBox(!dlg->getAutoBBox());
	// When the automatic mode has just been turned off, this fills the fields with the current box
	// and lets them be edited.
	updatePrecomputedBBoxParams();
	modified();
}

void CParticleSystemEdit::OnResetBBox()
{
	vxassertmsg(_ParticleTreeCtrl, ("_ParticleTreeCtrl"));
	if (CParticleDlg* dlg = particleDlg())
		dlg->resetAutoBBox();
	modified();
}

void CParticleSystemEdit::boxEdited()
{
	// Taken on Return only: the edit that holds a line break has its first two lines joined.
	CEdit* changed = nullptr;
	for (int id : {IdBBoxX, IdBBoxY, IdBBoxZ})
	{
		CEdit* box = GetDlgItemAs<CEdit>(id);
		if (box && box->GetLineCount() >= 2)
		{
			changed = box;
			break;
		}
	}
	if (!changed)
		return;
	char first[1001] = {}, second[1001] = {};
	// GetLine returns the number of characters copied and does not end the text itself. At most
	// 1000 are asked for, which leaves the last of the 1001 places for the terminator.
	first[changed->GetLine(0, first, 1000)] = '\0';
	second[changed->GetLine(1, second, 1000)] = '\0';
	// Return pressed inside a number splits it over two lines: "12" and ".5" become "12.5" again.
	// The exchange below has to come after this, or it would read the text with the break still in
	// it.
	changed->SetWindowText((std::string(first) + second).c_str());
	UpdateData(TRUE);
	CVector half;
	// All three fields must hold a number, not just the edited one; otherwise the box stays as it
	// was and the message appears.
	if (scanLeadingFloat(_BBoxX, half.x) && scanLeadingFloat(_BBoxY, half.y) && scanLeadingFloat(_BBoxZ, half.z))
	{
		CAABBox box;
		// Typed values give half sizes around the origin: 2 in the X field makes a box from -2 to
		// 2 on that axis.
		box.setCenter(CVector(0, 0, 0));
		box.setHalfSize(half);
		if (!ps()->getAutoComputeBBox())
			ps()->setPrecomputedBBox(box);
	}
	else
		MessageBox("Invalid entry", "error", MB_OK);
	modified();
}

void CParticleSystemEdit::scaleBBox(float factor)
{
	VX3D::CParticleSystem& system = *ps();
	if (system.getAutoComputeBBox())
		return;
	CAABBox box;
	system.computeBBox(box);
	// Scales the half sizes and leaves the centre alone. With a factor of 1.1, half sizes of 2, 1
	// and 4 become 2.2, 1.1 and 4.4.
	box.setHalfSize(box.getHalfSize() * factor);
	system.setPrecomputedBBox(box);
	// Shows the new half sizes in the fields, unless the automatic mode keeps them empty.
	updatePrecomputedBBoxParams();
	modified();
}

// Global colour --------------------------------------------------------------------------------

void CParticleSystemEdit::OnEnableGlobalColor()
{
	VX3D::CParticleSystem& system = *ps();
	// There is no separate on/off flag: the global colour is on exactly when the system has a
	// scheme.
	if (system.getColorAttenuationScheme())
	{
		system.setColorAttenuationScheme(nullptr);
		// Called after the scheme is removed, since the colour would otherwise be taken from the
		// gradient again.
		system.updateGlobalColor(0.f); // white again
		enable(IdEditGlobalColor, false);
	}
	else
	{
		// The starting gradient fades from opaque white to opaque black. The page keeps no pointer
		// to the scheme and hands it to the system.
		const CRGBA table[2] = {CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255)};
		system.setColorAttenuationScheme(new VX3D::CPSColorGradient(table, 2, 64, 1.f));
		enable(IdEditGlobalColor, true);
	}
	modified();
}

void CParticleSystemEdit::OnEditGlobalColor()
{
	vxassertmsg(!_GlobalColorDlg, ("_GlobalColorDlg == NULL"));
	if (_GlobalColorDlg)
		return;
	// Both controls stay locked until childPopupClosed, so the scheme cannot be switched off from
	// this page while the popup is editing it.
	enable(IdEnableGlobalColor, false);
	enable(IdEditGlobalColor, false);
	_GlobalColorDlg = new CPSGlobalColorDlg(_Node, this, this);
	_GlobalColorDlg->Create(1116, this);
	_GlobalColorDlg->ShowWindow(SW_SHOW);
	modified();
}

// Life management ------------------------------------------------------------------------------

void CParticleSystemEdit::OnSelchangePreset()
{
	VX3D::CParticleSystem& system = *ps();
	CComboBox* combo = GetDlgItemAs<CComboBox>(IdPreset);
	const int preset = combo ? combo->GetCurSel() : -1;
	if (preset < 0)
		return;
	// These two presets are accepted only for a system that comes to an end; the others are
	// applied without a check.
	if (preset == VX3D::CParticleSystem::SpellFX || preset == VX3D::CParticleSystem::SpawnedEnvironmentFX)
	{
		VX3D::CPSLocatedBindable* lastingForever = nullptr;
		// On failure this may also report the object that lives forever. If it reports none, a
		// loop of emitters is looked for next, and the general text is the last resort.
		if (!system.hasFiniteDuration(&lastingForever))
		{
			// A loop of emitters is named by one of its emitters.
			VX3D::CPSEmitter* loop = nullptr;
			if (!lastingForever && system.findEmitterLoop(&loop))
				lastingForever = loop;
			// The combo already shows the refused choice, so it is put back to the stored preset
			// before the message opens.
			showPreset();
			std::string text;
			if (lastingForever)
				text = "The system must have a finite duration for this setting! Please check that the following "
				       "object doesn't live forever or doesn't create a loop in the system :" +
				       lastingForever->getName();
			else
				text = FiniteDurationNeeded;
			MessageBox(text.c_str(), "Error", MB_ICONEXCLAMATION);
			return;
		}
	}
	system.applyPresetBehaviour(uint32(preset));
	updatePresetControls();
	modified();
}

// A preset past those the combo lists (a number a newer tool stored) selects none.
void CParticleSystemEdit::showPreset()
{
	const uint32 preset = ps()->getBehaviourType();
	if (CComboBox* combo = GetDlgItemAs<CComboBox>(IdPreset))
		combo->SetCurSel(preset < VX3D::CParticleSystem::PresetLast ? int(preset) : -1);
}

void CParticleSystemEdit::updatePresetControls()
{
	// Loads every control that a preset governs from the system again, because applying a preset
	// can change several settings at once. The handlers for those settings end here too, so the
	// page shows what the system holds and not what was clicked.
	VX3D::CParticleSystem& system = *ps();
	showPreset();
	_DestroyModelOutOfRange = system.getDestroyModelWhenOutOfRange() ? 1 : 0;
	_ReleaseRscWhenHidden = system.getReleaseRscWhenHidden() ? 1 : 0;
	_BypassMaxNumSteps = system.getBypassMaxNumIntegrationSteps() ? 1 : 0;
	if (CComboBox* combo = GetDlgItemAs<CComboBox>(IdDieOnEvent))
		combo->SetCurSel(int(system.getDestroyCondition()));
	if (CComboBox* combo = GetDlgItemAs<CComboBox>(IdAnimType))
		combo->SetCurSel(int(system.getAnimType()));
	updateDestroyDelayControls();
	check(IdForceLifeTimeUpdate, system.getForceLifeTimeUpdate());
	// An unlisted preset stores only its number, as "User defined" does: its settings stay editable.
	const bool user = system.getBehaviourType() == VX3D::CParticleSystem::UserBehaviour ||
	                  system.getBehaviourType() >= VX3D::CParticleSystem::PresetLast;
	// Under a listed preset other than "User defined" these settings belong to the preset and are
	// only displayed.
	for (int id : {IdDestroyModelOutOfRange, IdReleaseRscWhenHidden, IdDieOnEvent, IdAnimType, IdForceLifeTimeUpdate,
	               IdBypassMaxNumSteps})
		enable(id, user);
	updateStepsRange();
	UpdateData(FALSE);
}

void CParticleSystemEdit::OnSharable()
{
	ps()->enableSharing(checked(IdSharable));
	modified();
}

void CParticleSystemEdit::OnAutoLOD()
{
	ps()->enableAutoLOD(checked(IdAutoLOD));
	enable(IdSettingsAutoLOD, ps()->isAutoLODEnabled());
	modified();
}

void CParticleSystemEdit::OnSettingsAutoLOD()
{
	// Sharing and auto LOD are locked along with the button while the popup is open;
	// childPopupClosed unlocks all three.
	enable(IdSettingsAutoLOD, false);
	enable(IdAutoLOD, false);
	enable(IdSharable, false);
	vxassertmsg(!_AutoLODDlg, ("_AutoLODDlg == NULL"));
	if (_AutoLODDlg)
		return;
	_AutoLODDlg = new CAutoLODDlg(_Node, ps(), this, nullptr);
	_AutoLODDlg->Create(1113, this);
	_AutoLODDlg->ShowWindow(SW_SHOW);
}

void CParticleSystemEdit::OnDestroyModelOutOfRange()
{
	UpdateData(TRUE);
	ps()->setDestroyModelWhenOutOfRange(_DestroyModelOutOfRange != 0);
	updatePresetControls();
	modified();
}

void CParticleSystemEdit::OnReleaseRscWhenHidden()
{
	UpdateData(TRUE);
	ps()->setReleaseRscWhenHidden(_ReleaseRscWhenHidden != 0);
	updatePresetControls();
	// Has to come after updatePresetControls, which would enable the list again under a user
	// defined preset. The animation type cannot be chosen while resources are released when
	// hidden.
	enable(IdAnimType, !ps()->getReleaseRscWhenHidden());
	modified();
}

void CParticleSystemEdit::OnSelchangeAnimType()
{
	CComboBox* combo = GetDlgItemAs<CComboBox>(IdAnimType);
	const int sel = combo ? combo->GetCurSel() : -1;
	if (sel < 0)
		return;
	ps()->setAnimType(VX3D::CParticleSystem::TAnimType(sel));
	updatePresetControls();
	modified();
}

void CParticleSystemEdit::OnSelchangeDieOnEvent()
{
	CComboBox* combo = GetDlgItemAs<CComboBox>(IdDieOnEvent);
	const int sel = combo ? combo->GetCurSel() : -1;
	if (sel < 0)
		return;
	ps()->setDestroyCondition(VX3D::CParticleSystem::TDestroyCondition(sel));
	updatePresetControls();
	modified();
}

void CParticleSystemEdit::updateDestroyDelayControls()
{
	// The delay matters only when a destroy condition is set. With none, the automatic box and the
	// field are both grey; with a condition and the automatic delay, only the box is active; with
	// a condition and no automatic delay, the field can be edited as well.
	VX3D::CParticleSystem& system = *ps();
	const bool condition = system.getDestroyCondition() != VX3D::CParticleSystem::none;
	const bool autoDelay = system.getAutoComputeDelayBeforeDeathConditionTest();
	enable(IdAutoDelay, condition);
	enable(IdApplyAfterDelay, condition && !autoDelay);
	SetDlgItemText(IdApplyAfterDelay, formatReal("%.2g", system.getDestroyDelay()).c_str());
	check(IdAutoDelay, autoDelay);
}

void CParticleSystemEdit::OnAutoDelay()
{
	const bool on = checked(IdAutoDelay);
	ps()->setAutoComputeDelayBeforeDeathConditionTest(on);
	// The destroy condition need not be tested here, because updateDestroyDelayControls leaves
	// this box active only when there is one.
	enable(IdApplyAfterDelay, !on);
	modified();
}

void CParticleSystemEdit::OnChangeApplyAfterDelay()
{
	VX3D::CParticleSystem& system = *ps();
	// With the automatic delay on, the text in the field is for display and must not be stored as
	// a fixed delay.
	if (system.getAutoComputeDelayBeforeDeathConditionTest())
		return;
	CString text;
	GetDlgItemText(IdApplyAfterDelay, text);
	float delay = 0.f;
	// Text without a leading number, such as an emptied field, keeps the old delay. A number equal
	// to the stored one is ignored, so showing the same value again does not mark the node
	// modified.
	if (!scanLeadingFloat(text, delay) || delay == system.getDestroyDelay())
		return;
	system.setDelayBeforeDeathConditionTest(delay);
	modified();
}

// -- system page
CWnd* createSystemPage(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree, CParticleDlg* dlg)
{
	auto* page = new CParticleSystemEdit(node, tree);
	// Creates the window as a child of the editor and shows it, so the page returned is already
	// filled and visible.
	page->init(dlg);
	return page;
}

} // namespace VXMI
