/*
 * Tracks the active particle system for a dialog that stays registered with the inspector's main
 * loop from construction to destruction. The particle dialog and its inspector must therefore
 * outlive it. The state is kept in members, so it can be used while no window exists.
 */
#include "start_stop_particle_system.h"

#include "particle_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/misc/debug.h"

namespace VXMI
{

namespace
{
enum : int
{
	IdDisplayBBox = 1152,
	IdActivePS = 3405,
	IdResetAutoCount = 1379
};
} // namespace

CStartStopParticleSystem::CStartStopParticleSystem(CParticleDlg* particleDlg, CAnimationDlg* animationDlg)
    : CDialog(1019), _ParticleDlg(particleDlg), _AnimationDlg(animationDlg)
{
	vxassert(_ParticleDlg && _ParticleDlg->getModelInspector());
	_ParticleDlg->getModelInspector()->addMainLoopCallBack(this);
}

CStartStopParticleSystem::~CStartStopParticleSystem()
{
	_ParticleDlg->getModelInspector()->removeMainLoopCallBack(this);
}

BOOL CStartStopParticleSystem::OnInitDialog()
{
	CDialog::OnInitDialog();
	CheckDlgButton(IdDisplayBBox, _DisplayBBox ? BST_CHECKED : BST_UNCHECKED);
	changeActiveNode(nullptr);
	SetDlgItemText(IdActivePS, "No active ps");
	return TRUE;
}

void CStartStopParticleSystem::changeActiveNode(CParticleWorkspace::CNode* node)
{
	_ActiveNode = node;
	if (!m_hWnd)
		return;
	SetDlgItemText(IdActivePS, node ? node->getFilename().c_str() : "No active ps");
}

// Reads the check box while there is a window and otherwise returns the last state read.
bool CStartStopParticleSystem::isBBoxDisplayEnabled()
{
	if (m_hWnd)
		_DisplayBBox = IsDlgButtonChecked(IdDisplayBBox) == BST_CHECKED ? 1 : 0;
	return _DisplayBBox != 0;
}

void CStartStopParticleSystem::markAutoCountStale(CParticleWorkspace::CNode* node, bool stale)
{
	// An unchanged state returns early, so the node is not marked as modified for nothing.
	if (!node || node->isAutoCountStale() == stale)
		return;
	node->setAutoCountStale(stale);
	// The reset button belongs to the active node, so changes to other nodes leave it alone.
	if (node == _ActiveNode && m_hWnd)
		if (CWnd* reset = GetDlgItem(IdResetAutoCount))
			reset->EnableWindow(node->getPSPointer() && node->getPSPointer()->getAutoCountFlag() && !stale);
	node->setModified(true);
}

} // namespace VXMI
