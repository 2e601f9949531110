// The particle editor's page of a whole system: integration, load balancing and lighting, the
// four user parameters, the level of detail, the bounding box, the global colour and the life
// management, with the auto-LOD and global colour popups.
#ifndef VX_MI_PARTICLE_SYSTEM_EDIT_H
#define VX_MI_PARTICLE_SYSTEM_EDIT_H

#include "editable_range.h"
#include "particle_workspace.h"
#include "ui/framework.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CParticleSystem;
}

namespace VXMI
{

class CAutoLODDlg;
class CChooseFrameDelay;
class CParticleDlg;
class CParticleTreeCtrl;
class CPSGlobalColorDlg;

class CParticleSystemEdit : public CDialog, public CDialogStack, public IPopupNotify
{
public:
	enum
	{
		IDD = 1067
	};

	// The shared wrappers: one of each, pointed at the system of the page built last.
	class CTimeThresholdWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CMaxNbIntegrationWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
	};
	class CMaxViewDistWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CLODRatioWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CUserParamWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		VXMISC::uint32 Index = 0;
		float get() const override;
		void set(const float& v) override;
	};
	static CTimeThresholdWrapper TimeThresholdWrapper;
	static CMaxNbIntegrationWrapper MaxNbIntegrationWrapper;
	static CMaxViewDistWrapper MaxViewDistWrapper;
	static CLODRatioWrapper LODRatioWrapper;
	static CUserParamWrapper UserParamWrapper[4];

	// The tree is required: through it the page reaches the editor window.
	CParticleSystemEdit(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree);
	~CParticleSystemEdit() override;
	// The page as a child of parent, filled from the system and shown.
	void init(CWnd* parent);

	void childPopupClosed(CWnd* popup) override;
	void updatePrecomputedBBoxParams();
	void updateIntegrationControls();
	void updateDestroyDelayControls();
	void updatePresetControls();
	void showPreset();
	// The global value bound to user parameter index: asked by name, an empty name unbinds.
	static void chooseGlobalUserParam(VXMISC::uint32 index, VX3D::CParticleSystem* ps, CWnd* parent);
	// The four values stored together; a change of the lifetime flag makes the preset user defined.
	static void setIntegrationParams(VX3D::CParticleSystem& ps, float threshold, VXMISC::uint32 steps, bool slowDown,
	                                 bool forceLifeTime);

	CEditableRangeT<float>* getTimeThresholdDlg() const { return _TimeThresholdDlg; }
	CEditableRangeT<VXMISC::uint32>* getMaxIntegrationStepsDlg() const { return _MaxIntegrationStepsDlg; }
	CEditableRangeT<float>* getMaxViewDistDlg() const { return _MaxViewDistDlg; }
	CEditableRangeT<float>* getLODRatioDlg() const { return _LODRatioDlg; }
	// i in 0..3.
	CEditableRangeT<float>* getUserParamDlg(VXMISC::uint32 i) const { return _UserParamDlg[i]; }
	CAutoLODDlg* getAutoLODDlg() const { return _AutoLODDlg; }
	CPSGlobalColorDlg* getGlobalColorDlg() const { return _GlobalColorDlg; }

	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnAccurateIntegration();
	void OnEnableSlowDown();
	void OnBypassMaxNumSteps();
	void OnForceLifeTimeUpdate();
	void OnEnableLoadBalancing();
	void OnForceGlobalLighting();
	void OnLockFrameDelay();
	void OnGlobalUserParam1() { globalUserParam(0); }
	void OnGlobalUserParam2() { globalUserParam(1); }
	void OnGlobalUserParam3() { globalUserParam(2); }
	void OnGlobalUserParam4() { globalUserParam(3); }
	void OnPrecomputedBBox();
	void OnAutoBBox();
	void OnResetBBox();
	void OnChangeBBoxX() { boxEdited(); }
	void OnChangeBBoxY() { boxEdited(); }
	void OnChangeBBoxZ() { boxEdited(); }
	void OnIncBBox() { scaleBBox(1.1f); }
	void OnDecBBox() { scaleBBox(0.9f); }
	void OnEnableGlobalColor();
	void OnEditGlobalColor();
	void OnSelchangePreset();
	void OnSharable();
	void OnAutoLOD();
	void OnSettingsAutoLOD();
	void OnDestroyModelOutOfRange();
	void OnReleaseRscWhenHidden();
	void OnSelchangeAnimType();
	void OnSelchangeDieOnEvent();
	void OnAutoDelay();
	void OnChangeApplyAfterDelay();
	DECLARE_MESSAGE_MAP()

public:
	// Exchanged with the check boxes and edits.
	int _AccurateIntegration = 0;
	int _EnableSlowDown = 0;
	int _DestroyModelOutOfRange = 0;
	int _ReleaseRscWhenHidden = 0;
	int _EnableLoadBalancing = 0;
	int _BypassMaxNumSteps = 0;
	int _ForceGlobalLighting = 0;
	CString _BBoxX, _BBoxY, _BBoxZ;

private:
	VX3D::CParticleSystem* ps() const { return _Node->getPSPointer(); }
	CParticleDlg* particleDlg() const;
	void modified();
	void enable(int id, bool on);
	bool checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
	void check(int id, bool on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
	void updateStepsRange();
	void globalUserParam(VXMISC::uint32 index);
	void boxEdited();
	void scaleBBox(float factor);
	CChooseFrameDelay* frameDelay();
	void showFrameDelayLock();

	CParticleWorkspace::CNode* _Node;
	CParticleTreeCtrl* _ParticleTreeCtrl;
	CEditableRangeT<float>* _TimeThresholdDlg = nullptr;
	CEditableRangeT<VXMISC::uint32>* _MaxIntegrationStepsDlg = nullptr;
	CEditableRangeT<float>* _MaxViewDistDlg = nullptr;
	CEditableRangeT<float>* _LODRatioDlg = nullptr;
	CEditableRangeT<float>* _UserParamDlg[4] = {};
	CAutoLODDlg* _AutoLODDlg = nullptr;
	CPSGlobalColorDlg* _GlobalColorDlg = nullptr;
};

} // namespace VXMI

#endif
