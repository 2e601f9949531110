/*
 * Edits how a collision zone treats particles: a combo box picks the behaviour and a range editor
 * sets the bounce factor from 0 to 1. The range reads and writes the zone through a wrapper, while
 * the combo goes through UpdateData and its change handler. init must run before the handler can,
 * since it creates the range that the handler enables or disables.
 */
#include "collision_zone_dlg.h"

#include "particle_dlg.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
const int IdCollisionBehaviour = 1070;
}

float CCollisionZoneDlg::CBounceFactorWrapper::get() const
{
	return Z->getBounceFactor();
}

void CCollisionZoneDlg::CBounceFactorWrapper::set(const float& v)
{
	Z->setBounceFactor(v);
}

BEGIN_MESSAGE_MAP(CCollisionZoneDlg, CDialog)
ON_CBN_SELCHANGE(IdCollisionBehaviour, &CCollisionZoneDlg::OnSelchangeCollisionBehaviour)
END_MESSAGE_MAP()

CCollisionZoneDlg::CCollisionZoneDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSZone* zone,
                                     CParticleDlg* particleDlg)
    : CDialog(IDD), _Node(ownerNode), _Zone(zone), _ParticleDlg(particleDlg)
{
	vxassertmsg(particleDlg, ("particleDlg"));
	vxassertmsg(zone, ("zone"));
}

CCollisionZoneDlg::~CCollisionZoneDlg()
{
	// The stack's range goes with this window: destroy it first, then the window.
	for (CWnd* wnd : _WndList)
		destroyPopup(wnd);
	_WndList.clear();
	if (m_hWnd)
		DestroyWindow();
}

void CCollisionZoneDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_CBIndex(dx, IdCollisionBehaviour, m_CollisionBehaviour);
}

void CCollisionZoneDlg::init(uint32 x, uint32 y, CWnd* parent)
{
	Create(IDD, parent);
	CRect r;
	GetWindowRect(&r);
	MoveWindow(int(x), int(y), r.Width(), r.Height());
	if (CComboBox* combo = GetDlgItemAs<CComboBox>(IdCollisionBehaviour))
	{
		// The line number is cast straight to and from the zone's behaviour value, so these
		// strings must stay in the order of that enumeration.
		combo->ResetContent();
		combo->AddString("Bounce");
		combo->AddString("Destroy");
	}
	_BounceFactorDlg = new CEditableRangeT<float>("BOUNCE_FACTOR", _Node, 0.f, 1.f);
	pushWnd(_BounceFactorDlg);
	_BounceFactorWrapper.Node = _Node;
	// The wrapper uses Z without a check, so it is set before the range gets the wrapper.
	_BounceFactorWrapper.Z = _Zone;
	_BounceFactorDlg->setWrapper(&_BounceFactorWrapper);
	_BounceFactorDlg->init(uint32(VXUI::fontPixelsX(60)), uint32(VXUI::fontPixelsY(35)), this);
	m_CollisionBehaviour = int(_Zone->getCollisionBehaviour());
	// Selects the combo line, which works only once the strings are in.
	UpdateData(FALSE);
	if (_Zone->getCollisionBehaviour() == VX3D::CPSZone::destroy)
		_BounceFactorDlg->enableWindow(false);
	ShowWindow(SW_SHOW);
}

void CCollisionZoneDlg::OnSelchangeCollisionBehaviour()
{
	UpdateData(TRUE);
	// No line is selected, so there is no behaviour to store.
	if (m_CollisionBehaviour < 0)
		return;
	_Zone->setCollisionBehaviour(VX3D::CPSZone::TCollisionBehaviour(m_CollisionBehaviour));
	// The factor has a meaning only for bouncing, so the range is greyed otherwise.
	_BounceFactorDlg->enableWindow(_Zone->getCollisionBehaviour() == VX3D::CPSZone::bounce);
	if (CStartStopParticleSystem* ssps = _ParticleDlg->getStartStopDlg())
		ssps->markAutoCountStale(_Node, true);
	if (_Node)
		_Node->setModified(true);
}

} // namespace VXMI
