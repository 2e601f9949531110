// The particle editor's page of a located group: its maximum number of particles, life and mass,
// level-of-detail degradation, parametric motion, trigger on death and coordinate system, and,
// every frame, the number of particles alive.
#ifndef VX_MI_LOCATED_PROPERTIES_H
#define VX_MI_LOCATED_PROPERTIES_H

#include "editable_range.h"
#include "inspector.h"
#include "particle_workspace.h"
#include "start_stop_particle_system.h"
#include "typed_attrib_dlg.h"
#include "ui/framework.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSLocated;
}

namespace VXMI
{

class CParticleDlg;
class CParticleTreeCtrl;
class CStartStopParticleSystem;

class CLocatedProperties : public CDialog, public CModelInspector::IMainLoopCallBack, public IAutoCountPage
{
public:
	enum
	{
		IDD = 1008
	};
	static constexpr VXMISC::uint32 MaxNbParticles = 30000;

	class CMaxNbParticlesWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		CParticleWorkspace::CNode* Node = nullptr;
		VX3D::CPSLocated* Located = nullptr;
		CParticleTreeCtrl* TreeCtrl = nullptr;
		VXMISC::uint32 get() const override;
		// Below the live count, the tree's items of the surplus instances go first.
		void set(const VXMISC::uint32& v) override;
	};
	class CMassWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		VX3D::CPSLocated* Located = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* scheme) override;
	};
	class CLifeWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		CStartStopParticleSystem* SSPS = nullptr;
		VX3D::CPSLocated* Located = nullptr;
		CParticleWorkspace::CNode* Node = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* scheme) override;
	};

	// The editor window must have a viewer: the page follows it every frame.
	CLocatedProperties(CParticleWorkspace::CNode* ownerNode, VX3D::CPSLocated* located, CParticleDlg* pdlg);
	~CLocatedProperties() override;
	// The page as a child of the editor window at (x, y), filled and shown.
	void init(VXMISC::uint32 x, VXMISC::uint32 y);

	void goPostRender() override;
	void goPreRender() override {}

	CEditableRangeT<VXMISC::uint32>* getMaxNbParticlesDlg() const { return _MaxNbParticles; }
	// Auto count on the system disables the count range.
	void enableMaxCountRange(bool enable) override
	{
		if (_MaxNbParticles)
			_MaxNbParticles->enableWindow(enable);
	}
	CAttribDlgFloat* getLifeDlg() const { return _LifeDialog; }
	CAttribDlgFloat* getMassDlg() const { return _MassDialog; }
	void updateTriggerOnDeath();
	void updateParametricMotion();

	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnLimitedLifeTime();
	void OnDisgradeWithLod();
	void OnParametricMotion();
	void OnEditTriggerOnDeath();
	void OnTriggerOnDeath();
	void OnAssignCount();
	void OnSelchangeMatrixMode();
	DECLARE_MESSAGE_MAP()

public:
	CButton m_EditTriggerOnDeath;
	CButton m_TriggerOnDeathCtrl;
	CButton m_ParametricMotionCtrl;
	CStatic m_MaxNbParticles;
	int m_LimitedLifeTime = 0;
	int m_DisgradeWithLod = 0;
	int m_ParametricMotion = 0;
	int m_TriggerOnDeath = 0;
	int m_MatrixMode = -1;

private:
	void modified();
	void autoCountStale();

	CParticleWorkspace::CNode* _Node;
	CEditableRangeT<VXMISC::uint32>* _MaxNbParticles;
	CAttribDlgFloat* _MassDialog = nullptr;
	CAttribDlgFloat* _LifeDialog = nullptr;
	CParticleDlg* _ParticleDlg;
	CMaxNbParticlesWrapper _MaxNbParticlesWrapper;
	CMassWrapper _MassWrapper;
	CLifeWrapper _LifeWrapper;
	VX3D::CPSLocated* _Located;
	CBitmap _LifeBitmap, _MassBitmap;
};

} // namespace VXMI

#endif
