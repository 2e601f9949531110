// The particle editor's playback control, a child window of the editor. Stub: this first form
// keeps the active system, the "Display bbox" check and the auto-count flag; playing, pausing
// and stopping come with the full control.
#ifndef VX_MI_START_STOP_PARTICLE_SYSTEM_H
#define VX_MI_START_STOP_PARTICLE_SYSTEM_H

#include "inspector.h"
#include "particle_workspace.h"
#include "ui/framework.h"

namespace VXMI
{

class CParticleDlg;

class CStartStopParticleSystem : public CDialog, public CModelInspector::IMainLoopCallBack
{
public:
	CStartStopParticleSystem(CParticleDlg* particleDlg, CAnimationDlg* animationDlg);
	~CStartStopParticleSystem() override;

	BOOL OnInitDialog() override;
	void OnOK() override {}
	void OnCancel() override {}

	void goPostRender() override {}
	void goPreRender() override {}

	// Stub: nothing plays yet, so there is nothing to stop or toggle.
	void stop() {}
	void toggle() {}
	void changeActiveNode(CParticleWorkspace::CNode* node);
	CParticleWorkspace::CNode* getActiveNode() const { return _ActiveNode; }
	// Check 1152, on unless the user cleared it.
	bool isBBoxDisplayEnabled();
	void markAutoCountStale(CParticleWorkspace::CNode* node, bool stale);

private:
	CParticleDlg* _ParticleDlg;
	CAnimationDlg* _AnimationDlg;
	CParticleWorkspace::CNode* _ActiveNode = nullptr;
	int _DisplayBBox = 1;
};

} // namespace VXMI

#endif
