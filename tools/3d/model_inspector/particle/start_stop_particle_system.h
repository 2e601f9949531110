// The particle editor's playback control, a child window of the editor: plays the active system
// or every loaded one, pauses, stops (restoring the initial state), sets the speed and shows the
// active system's read-outs. Before each frame it repeats, follows the scene animation, starts and
// stops trigger-driven systems and chooses what is shown.
#ifndef VX_MI_START_STOP_PARTICLE_SYSTEM_H
#define VX_MI_START_STOP_PARTICLE_SYSTEM_H

#include <string>
#include <vector>

#include "inspector.h"
#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{
class CParticleSystem;
}

namespace VXMI
{

class CParticleDlg;

// A right pane with a maximum-particle-count range that auto count disables (the located page).
class IAutoCountPage
{
public:
	virtual void enableMaxCountRange(bool enable) = 0;

protected:
	~IAutoCountPage() = default;
};

class CStartStopParticleSystem : public CDialog, public CModelInspector::IMainLoopCallBack
{
public:
	enum TState
	{
		Stopped = 0,
		PlayingOne,
		PlayingAll,
		PausedOne,
		PausedAll
	};

	CStartStopParticleSystem(CParticleDlg* particleDlg, CAnimationDlg* animationDlg);
	~CStartStopParticleSystem() override;

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}

	void goPostRender() override {}
	void goPreRender() override;

	void start();
	void startMultiple();
	void stop();
	void pause();
	void toggle();
	void changeActiveNode(CParticleWorkspace::CNode* node);
	void setActiveNode(CParticleWorkspace::CNode* node);
	CParticleWorkspace::CNode* getActiveNode() const { return _ActiveNode; }
	// Check 1152, on unless the user cleared it.
	bool isBBoxDisplayEnabled();
	void markAutoCountStale(CParticleWorkspace::CNode* node, bool stale);
	void enableAutoCount(bool enable);
	void updateUIFromState();
	TState getState() const { return _State; }

	// On one node.
	void play(CParticleWorkspace::CNode& node);
	void stop(CParticleWorkspace::CNode& node);
	void pause(CParticleWorkspace::CNode& node);
	void unpause(CParticleWorkspace::CNode& node);
	static bool isRunning(const CParticleWorkspace::CNode& node) { return node.isStateMemorized(); }
	// Shows the refusal box when the node's emitters form a loop.
	bool checkHasLoop(CParticleWorkspace::CNode& node);

	void setSpeedSliderValue(float ratio);
	void applySpeedToAllSystems(float ratio);
	void restartPlayingSystems();
	VX3D::CParticleSystem* getCurrPS() const;

	void OnStartSystem() { start(); }
	void OnStartMultipleSystem() { startMultiple(); }
	void OnStopSystem() { stop(); }
	void OnPause() { pause(); }
	void OnAutoRepeat();
	void OnDisplayHelpers() { UpdateData(TRUE); }
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnEnableAutoCount();
	void OnResetAutoCount();
	void OnLinkPlayToScenePlay();
	void OnLinkToSkeleton();
	void OnUnlink();
	void OnBrowseAnim();
	void OnClearAnim();
	void OnRestickAllObjects();
	DECLARE_MESSAGE_MAP()

private:
	template <class F> void forEachPlaying(F f);

	CParticleDlg* _ParticleDlg;
	CAnimationDlg* _AnimationDlg;
	int _DisplayBBox = 1;
	int _SpeedSliderPos = 100;
	int _DisplayHelpers = 0;
	int _LinkPlayToScenePlay = 0;
	std::string _TriggerAnim;
	TState _State = Stopped;
	int _LastCurrNumParticles = -1;
	int _LastMaxNumParticles = -1;
	float _LastSystemDate = -1.f;
	int _LastNumWantedFaces = -1;
	int _AutoRepeat = 0;
	float _LastSceneAnimFrame = 0.f;
	CParticleWorkspace::CNode* _ActiveNode = nullptr;
	std::vector<VXMISC::CRefPtr<CParticleWorkspace::CNode>> _PlayingNodes;
	// Start, pause, stop, start all.
	CBitmap _ButtonBitmaps[4];
};

} // namespace VXMI

#endif
