/*
 * Backs a dialog page whose controls edit one CPSLocated directly, with no copy of its settings
 * kept for a later apply. Check boxes and the combo box go through the dialog's data exchange into
 * int members and from there to the located in the click handlers. Maximum count, life and mass go
 * through wrapper objects that the embedded editors call to read and write. The constructor
 * registers the page for frame callbacks, init then builds the window and its editors, and the
 * destructor undoes both. Handlers that change the located finish by marking the workspace node
 * modified.
 */
#include "located_properties.h"

#include <algorithm>
#include <vector>

#include "lb_extern_id_dlg.h"
#include "particle_dlg.h"
#include "particle_pages.h"
#include "particle_tree_ctrl.h"
#include "start_stop_particle_system.h"
#include "typed_attrib_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_located.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// Control identifiers that must match the dialog template IDD: the message map, the data exchange
// and the GetDlgItem lookups all find the controls by these numbers.
enum : int
{
	IdLimitedLifeTime = 1054,
	IdMaxNbParticlesPlace = 1059,
	IdMatrixMode = 1070,
	IdDisgradeWithLod = 1163,
	IdParametricMotion = 1189,
	IdTriggerOnDeath = 1191,
	IdEditTriggerOnDeath = 1192,
	IdCurrentCount = 1381,
	IdAssignCount = 1382
};
} // namespace

uint32 CLocatedProperties::CMaxNbParticlesWrapper::get() const
{
	return Located->getMaxSize();
}

// Lowering the maximum under the live count removes instances, so the tree is told while they
// still exist. With 120 live, v = 100 goes through suppressLocatedInstanceNbItem first, while v =
// 120 or more leaves the tree alone and only resizes.
void CLocatedProperties::CMaxNbParticlesWrapper::set(const uint32& v)
{
	if (v < Located->getSize())
	{
		vxassertmsg(Node, ("Node"));
		if (Node && TreeCtrl)
			TreeCtrl->suppressLocatedInstanceNbItem(*Node, v);
	}
	Located->resize(v);
}

float CLocatedProperties::CMassWrapper::get() const
{
	return Located->getInitialMass();
}

void CLocatedProperties::CMassWrapper::set(const float& v)
{
	Located->setInitialMass(v);
}

VX3D::CPSAttribMaker<float>* CLocatedProperties::CMassWrapper::getScheme() const
{
	return Located->getMassScheme();
}

void CLocatedProperties::CMassWrapper::setScheme(VX3D::CPSAttribMaker<float>* scheme)
{
	Located->setMassScheme(scheme);
}

float CLocatedProperties::CLifeWrapper::get() const
{
	return Located->getInitialLife();
}

// The life decides how long particles stay alive, so an automatic count worked out from the old
// one no longer holds. The start/stop dialog may be absent, hence the test; the mass wrapper has
// no such step.
void CLocatedProperties::CLifeWrapper::set(const float& v)
{
	Located->setInitialLife(v);
	if (SSPS)
		SSPS->markAutoCountStale(Node, true);
}

VX3D::CPSAttribMaker<float>* CLocatedProperties::CLifeWrapper::getScheme() const
{
	return Located->getLifeScheme();
}

// Replacing the scheme changes the lifetimes just as a new constant does, so the count is marked
// stale here too.
void CLocatedProperties::CLifeWrapper::setScheme(VX3D::CPSAttribMaker<float>* scheme)
{
	Located->setLifeScheme(scheme);
	if (SSPS)
		SSPS->markAutoCountStale(Node, true);
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLocatedProperties, CDialog)
ON_BN_CLICKED(IdLimitedLifeTime, &CLocatedProperties::OnLimitedLifeTime)
ON_BN_CLICKED(IdDisgradeWithLod, &CLocatedProperties::OnDisgradeWithLod)
ON_BN_CLICKED(IdParametricMotion, &CLocatedProperties::OnParametricMotion)
ON_BN_CLICKED(IdEditTriggerOnDeath, &CLocatedProperties::OnEditTriggerOnDeath)
ON_BN_CLICKED(IdTriggerOnDeath, &CLocatedProperties::OnTriggerOnDeath)
ON_BN_CLICKED(IdAssignCount, &CLocatedProperties::OnAssignCount)
ON_CBN_SELCHANGE(IdMatrixMode, &CLocatedProperties::OnSelchangeMatrixMode)
END_MESSAGE_MAP()

CLocatedProperties::CLocatedProperties(CParticleWorkspace::CNode* ownerNode, VX3D::CPSLocated* located,
                                       CParticleDlg* pdlg)
    : CDialog(IDD), _Node(ownerNode), _ParticleDlg(pdlg), _Located(located)
{
	// Registration happens before any window exists, so frame callbacks can arrive between
	// construction and init; goPostRender tests m_hWnd for that reason.
	vxassertmsg(pdlg && pdlg->getModelInspector(), ("pdlg->getModelInspector()"));
	vxassertmsg(located, ("_Located"));
	if (pdlg && pdlg->getModelInspector())
		pdlg->getModelInspector()->addMainLoopCallBack(this);
	// The editor's range spans 1 to 501, but the accepted maximum is the separate bound of 30000,
	// so a larger value such as 2000 is still within bounds.
	_MaxNbParticles = new CEditableRangeT<uint32>("MAX_NB_PARTICLES", ownerNode, 1, 501);
	_MaxNbParticles->enableUpperBound(MaxNbParticles, false);
	// A located holds one particle at least: 0 is refused as too low.
	_MaxNbParticles->enableLowerBound(1, false);
}

// The callback is removed first so that no frame reaches a page being torn down. The editors go
// next, while the wrappers they point to, which are members of this object, still exist; the
// page's own window goes last.
CLocatedProperties::~CLocatedProperties()
{
	vxassertmsg(_ParticleDlg && _ParticleDlg->getModelInspector(), ("_ParticleDlg->getModelInspector()"));
	if (_ParticleDlg && _ParticleDlg->getModelInspector())
		_ParticleDlg->getModelInspector()->removeMainLoopCallBack(this);
	destroyPopup(_MassDialog);
	destroyPopup(_LifeDialog);
	destroyPopup(_MaxNbParticles);
	if (m_hWnd)
		DestroyWindow();
}

// Runs in both directions: UpdateData(TRUE) copies the controls into the members,
// UpdateData(FALSE) the members into the controls. The DDX_Control lines attach the button
// objects, which is why other methods test their m_hWnd before using them.
void CLocatedProperties::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Control(dx, IdEditTriggerOnDeath, m_EditTriggerOnDeath);
	DDX_Control(dx, IdTriggerOnDeath, m_TriggerOnDeathCtrl);
	DDX_Control(dx, IdParametricMotion, m_ParametricMotionCtrl);
	DDX_Control(dx, IdMaxNbParticlesPlace, m_MaxNbParticles);
	DDX_Check(dx, IdLimitedLifeTime, m_LimitedLifeTime);
	DDX_Check(dx, IdDisgradeWithLod, m_DisgradeWithLod);
	DDX_Check(dx, IdParametricMotion, m_ParametricMotion);
	DDX_Check(dx, IdTriggerOnDeath, m_TriggerOnDeath);
	DDX_CBIndex(dx, IdMatrixMode, m_MatrixMode);
}

void CLocatedProperties::modified()
{
	if (_Node)
		_Node->setModified(true);
}

// Used for changes made by the page's own handlers; edits made through the life editor are
// reported by CLifeWrapper instead.
void CLocatedProperties::autoCountStale()
{
	if (CStartStopParticleSystem* ssps = _ParticleDlg->getStartStopDlg())
		ssps->markAutoCountStale(_Node, true);
}

// To be called once, after construction: it allocates the life and mass editors and creates the
// window. Each wrapper gets its pointers before its editor is initialised, since the wrappers
// dereference Located without a test.
void CLocatedProperties::init(uint32 x, uint32 y)
{
	Create(IDD, _ParticleDlg);
	CRect r;
	GetWindowRect(&r);
	MoveWindow(int(x), int(y), r.Width(), r.Height());
	// The order of the strings is a contract: the combo's index is cast straight to and from
	// TPSMatrixMode, so a reordered or inserted string would select another mode.
	if (CComboBox* combo = GetDlgItemAs<CComboBox>(IdMatrixMode))
	{
		combo->ResetContent();
		for (const char* item : {"Particles are local to the system", "Particles are in world", "User"})
			combo->AddString(item);
	}

	_MaxNbParticlesWrapper.Node = _Node;
	_MaxNbParticlesWrapper.Located = _Located;
	_MaxNbParticlesWrapper.TreeCtrl = _ParticleDlg->getTree();
	_MaxNbParticles->setWrapper(&_MaxNbParticlesWrapper);
	// The static control in the template only marks a position; the count editor is created at its
	// origin.
	const CPoint place = controlOrigin(this, IdMaxNbParticlesPlace);
	_MaxNbParticles->init(uint32(place.x), uint32(place.y), this);
	// With auto count on, the system sets the maximum itself, so manual editing is blocked.
	if (VX3D::CParticleSystem* owner = _Located->getOwner())
		_MaxNbParticles->enableWindow(!owner->getAutoCountFlag());

	// The attribute editors from 100 pixels down, below the particle count's editor.
	CRect client;
	_MaxNbParticles->GetClientRect(&client);
	// Running top of the next editor. With place.y = 60 and a client height of 50 it is 113; with
	// place.y = 20 the sum is 73 and the floor of 100 applies.
	int at = std::max(100, int(place.y) + client.Height() + 3);
	_LifeDialog = new CAttribDlgFloat("LIFETIME", _Node, 0.f, 10.f);
	// A life below 0 never ends and runs the particles' age backwards.
	_LifeDialog->enableLowerBound(0.f, false);
	_LifeDialog->enableMemoryScheme(false);
	_LifeWrapper.Located = _Located;
	_LifeWrapper.Node = _Node;
	_LifeWrapper.SSPS = _ParticleDlg->getStartStopDlg();
	_LifeDialog->setWrapper(&_LifeWrapper);
	_LifeDialog->setSchemeWrapper(&_LifeWrapper);
	// The bitmap is a member because the editor is handed only its raw handle, which has to stay
	// valid for as long as the editor shows it.
	_LifeBitmap.LoadBitmap(1063);
	_LifeDialog->init(HBITMAP(_LifeBitmap.m_hObject), 0, at, this);
	_LifeDialog->GetClientRect(&client);
	at += client.Height() + 3;
	// A located that lasts forever has no lifetime to edit; OnLimitedLifeTime enables the editor
	// again when the box is ticked.
	if (_Located->getLastForever())
		_LifeDialog->enableWindow(false);

	_MassDialog = new CAttribDlgFloat("PARTICLE_MASS", _Node, 0.001f, 10.f);
	_MassDialog->enableLowerBound(0.f, true);
	_MassDialog->enableMemoryScheme(false);
	_MassWrapper.Located = _Located;
	_MassDialog->setWrapper(&_MassWrapper);
	_MassDialog->setSchemeWrapper(&_MassWrapper);
	_MassBitmap.LoadBitmap(1064);
	_MassDialog->init(HBITMAP(_MassBitmap.m_hObject), 0, at, this);
	_MassDialog->GetClientRect(&client);
	at += client.Height() + 3;

	UpdateData(FALSE);
	m_MatrixMode = int(_Located->getMatrixMode());
	m_LimitedLifeTime = _Located->getLastForever() ? 0 : 1;
	m_TriggerOnDeath = _Located->isTriggerOnDeathEnabled() ? 1 : 0;
	updateTriggerOnDeath();
	m_DisgradeWithLod = _Located->hasLODDegradation() ? 1 : 0;
	updateParametricMotion();
	updateTriggerOnDeath();
	// The members have just been filled from the located, and this call is what makes the controls
	// show them.
	UpdateData(FALSE);
	ShowWindow(SW_SHOW);
}

// The trigger fires at the end of a life, so both controls are greyed for a located that lasts
// forever. The edit button also needs the trigger to be enabled. Reads the located, not the check
// box, so call it after the located has changed.
void CLocatedProperties::updateTriggerOnDeath()
{
	vxassertmsg(_Located, ("_Located"));
	const bool limited = !_Located->getLastForever();
	if (m_TriggerOnDeathCtrl.m_hWnd)
		m_TriggerOnDeathCtrl.EnableWindow(limited);
	if (m_EditTriggerOnDeath.m_hWnd)
		m_EditTriggerOnDeath.EnableWindow(limited && _Located->isTriggerOnDeathEnabled());
}

// Refreshes the member and the greying only; the caller must follow with UpdateData(FALSE) for the
// tick itself to change on screen.
void CLocatedProperties::updateParametricMotion()
{
	m_ParametricMotion = _Located->isParametricMotionEnabled() ? 1 : 0;
	if (m_ParametricMotionCtrl.m_hWnd)
		m_ParametricMotionCtrl.EnableWindow(_Located->supportParametricMotion());
}

void CLocatedProperties::goPostRender()
{
	vxassertmsg(_ParticleDlg, ("_ParticleDlg"));
	if (!m_hWnd)
		return;
	VX3D::CParticleSystem* owner = _Located->getOwner();
	// An automatic count can change the maximum without going through the editor, so its display
	// is read again each frame. Without auto count the value is left alone, which keeps a number
	// being typed from being overwritten.
	if (owner && owner->getAutoCountFlag() && _MaxNbParticles->m_hWnd)
		_MaxNbParticles->refreshValueFromWrapper();
	SetDlgItemText(IdCurrentCount, toString(_Located->getSize()).c_str());
}

// Ticking gives the particles a finite life, clearing makes them last forever. The second can be
// declined by the user or refused by setLastForever, and both cases put the tick back so that the
// box keeps matching the located.
void CLocatedProperties::OnLimitedLifeTime()
{
	UpdateData(TRUE);
	if (m_LimitedLifeTime)
	{
		// A constant life of the value it held: out of last-forever mode, any scheme dropped.
		_Located->setInitialLife(_Located->getInitialLife());
		_LifeDialog->enableWindow(true);
	}
	else
	{
		// Only forces matter for the warning, so the bindables targeting this located are filtered
		// by type; a located targeted by zones alone raises no question.
		std::vector<VX3D::CPSTargetLocatedBindable*> targeters;
		if (VX3D::CParticleSystem* owner = _Located->getOwner())
			owner->getTargeters(_Located, targeters);
		bool forced = false;
		for (VX3D::CPSTargetLocatedBindable* t : targeters)
			forced = forced || t->getType() == VX3D::PSBindableForce;
		if (forced &&
		    MessageBox(
		        "The object has force(s) applied on it. If it last forever, its motion can become instable after "
		        "a while. Continue anyway ? (clue : you've been warned ..)",
		        "WARNING", MB_OKCANCEL) != IDOK)
		{
			// Declining returns before the located has been touched, so nothing is marked stale or
			// modified.
			m_LimitedLifeTime = 1;
			UpdateData(FALSE);
			return;
		}
		if (_Located->setLastForever())
			_LifeDialog->enableWindow(false);
		else
		{
			MessageBox("Can't perform operation : the system is flagged with 'No max nb steps' or uses the preset "
			           "'Spell FX', and thus, should have a finite duration. Please remove that flag first.",
			           "Error", MB_ICONEXCLAMATION);
			m_LimitedLifeTime = 1;
			UpdateData(FALSE);
		}
	}
	// Whether the trigger controls are usable depends on the last-forever state, which may just
	// have changed.
	updateTriggerOnDeath();
	autoCountStale();
	modified();
}

void CLocatedProperties::OnDisgradeWithLod()
{
	UpdateData(TRUE);
	_Located->forceLODDegradation(m_DisgradeWithLod != 0);
	modified();
}

void CLocatedProperties::OnParametricMotion()
{
	UpdateData(TRUE);
	_Located->enableParametricMotion(m_ParametricMotion != 0);
	modified();
}

void CLocatedProperties::OnTriggerOnDeath()
{
	UpdateData(TRUE);
	_Located->enableTriggerOnDeath(m_TriggerOnDeath != 0);
	updateTriggerOnDeath();
	modified();
}

void CLocatedProperties::OnEditTriggerOnDeath()
{
	UpdateData(TRUE);
	const uint32 current = _Located->getTriggerEmitterID();
	CLBExternIDDlg dlg(current, this);
	// Confirming the dialog with the same ID changes nothing and leaves the node unmodified.
	if (dlg.DoModal() == IDOK && dlg.getID() != current)
	{
		_Located->setTriggerEmitterID(dlg.getID());
		modified();
	}
}

void CLocatedProperties::OnAssignCount()
{
	// Shrinks the maximum to the number of particles alive now: with room for 500 and 37 alive, it
	// becomes 37. No instance is lost, so the tree needs no update. The editor is refreshed
	// afterwards because the resize did not go through its wrapper.
	_Located->resize(_Located->getSize());
	_MaxNbParticles->refreshValueFromWrapper();
	modified();
}

void CLocatedProperties::OnSelchangeMatrixMode()
{
	UpdateData(TRUE);
	vxassertmsg(_Located, ("_Located"));
	// The combo box gives -1 when nothing is selected, and only 0 to 2 have a string, so other
	// values must not reach the cast.
	if (m_MatrixMode < 0 || m_MatrixMode > 2)
		return;
	_Located->setMatrixMode(VX3D::TPSMatrixMode(m_MatrixMode));
	// Support for parametric motion is asked of the located again after the mode change, and the
	// UpdateData(FALSE) that follows shows the result.
	updateParametricMotion();
	UpdateData(FALSE);
	modified();
}

// -- located page
CWnd* createLocatedPage(CParticleWorkspace::CNode* node, VX3D::CPSLocated* located, CParticleDlg* dlg)
{
	// The page comes back created and visible. No pointer to it is kept here, so its lifetime is
	// up to the caller.
	auto* page = new CLocatedProperties(node, located, dlg);
	page->init(0, 0);
	return page;
}

} // namespace VXMI
