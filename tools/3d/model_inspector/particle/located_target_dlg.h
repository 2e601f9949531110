// The particle editor's page of a force or a collision zone: the located groups it acts on, and
// below them the editors its kind needs (the collision behaviour, the intensity, the vortex's
// viscosities, a direction, the brownian force's parametric factor).
#ifndef VX_MI_LOCATED_TARGET_DLG_H
#define VX_MI_LOCATED_TARGET_DLG_H

#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/misc/vector.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSForceIntensity;
class CPSLocated;
class CPSTargetLocatedBindable;
} // namespace VX3D

namespace VXMI
{

class CParticleDlg;

class CLocatedTargetDlg : public CDialog, public CDialogStack
{
public:
	enum
	{
		IDD = 1041
	};
	class CForceIntensityWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		VX3D::CPSForceIntensity* F = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* scheme) override;
	};
	using CRadialViscosityWrapper =
	    CPSMemberWrapper<float, VX3D::CPSCylindricVortex, &VX3D::CPSCylindricVortex::getRadialViscosity,
	                     &VX3D::CPSCylindricVortex::setRadialViscosity>;
	using CTangentialViscosityWrapper =
	    CPSMemberWrapper<float, VX3D::CPSCylindricVortex, &VX3D::CPSCylindricVortex::getTangentialViscosity,
	                     &VX3D::CPSCylindricVortex::setTangentialViscosity>;
	using CDirectionWrapper = CPSDirectionWrapper;
	using CParamFactorWrapper =
	    CPSMemberWrapper<float, VX3D::CPSBrownianForce, &VX3D::CPSBrownianForce::getParametricFactor,
	                     &VX3D::CPSBrownianForce::setParametricFactor>;

	// The editor window is required.
	CLocatedTargetDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSTargetLocatedBindable* lbTarget,
	                  CParticleDlg* pdlg);
	~CLocatedTargetDlg() override;
	// The page as a child of parent, filled and shown.
	void init(CWnd* parent);

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnAddTarget();
	void OnRemoveTarget();
	DECLARE_MESSAGE_MAP()

public:
	CListBox m_AvailableTargets;
	CListBox m_Targets;

private:
	// The selected items of a list, in ascending order.
	static std::vector<int> selection(CListBox& list);
	// From one list to the other, each item at its index less the items moved before it.
	static void move(CListBox& from, CListBox& to, int index);
	void modified();

	CParticleWorkspace::CNode* _Node;
	VX3D::CPSTargetLocatedBindable* _LBTarget;
	CParticleDlg* _ParticleDlg;
	CForceIntensityWrapper _ForceIntensityWrapper;
	CRadialViscosityWrapper _RadialViscosityWrapper;
	CTangentialViscosityWrapper _TangentialViscosityWrapper;
	CDirectionWrapper _DirectionWrapper;
	CParamFactorWrapper _ParamFactorWrapper;
	CBitmap _IntensityBitmap;
};

} // namespace VXMI

#endif
