// The particle editor's emitter page: the group it spawns into, its emission type, period,
// number per emission, delay and maximum count, the speed it gives (inheritance, strength,
// direction and its frame, conic radius) and two flags. Changes that alter how many particles
// the system can hold ask the playback control for a recount.
#ifndef VX_MI_EMITTER_DLG_H
#define VX_MI_EMITTER_DLG_H

#include <vector>

#include "editable_range.h"
#include "particle_workspace.h"
#include "typed_attrib_dlg.h"
#include "ui/framework.h"
#include "vyx/3d/ps_emitters.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSLocated;
class CPSModulatedEmitter;
} // namespace VX3D

namespace VXMI
{

class CParticleDlg;
class CStartStopParticleSystem;

class CEmitterDlg : public CDialog, public CDialogStack
{
public:
	enum
	{
		IDD = 1035
	};
	// The emitter and the editor window must be present; the node may be null.
	CEmitterDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSEmitter* emitter, CParticleDlg* particleDlg);
	~CEmitterDlg() override;
	// Creates the page as a child of parent, with its editors, and shows it.
	void init(CWnd* parent);
	void updateEmittedTypeList();
	// The period, delay and maximum count are edited for a regular emission only.
	void updatePeriodDlg();

	CAttribDlgFloat* getPeriodDlg() const { return _PeriodDlg; }
	CAttribDlgUInt* getGenNbDlg() const { return _GenNbDlg; }
	CAttribDlgFloat* getStrengthDlg() const { return _StrenghtModulateDlg; }
	CEditableRangeFloat* getSpeedInheritanceFactorDlg() const { return _SpeedInheritanceFactorDlg; }
	CEditableRangeFloat* getDelayedEmissionDlg() const { return _DelayedEmissionDlg; }
	CEditableRangeUInt* getMaxEmissionCountDlg() const { return _MaxEmissionCountDlg; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnSelchangeEmittedType();
	void OnSelchangeTypeOfEmission();
	void OnSelchangeDirectionMode();
	void OnConsistentEmission();
	void OnBypassAutoLOD();
	DECLARE_MESSAGE_MAP()

	int m_ConsistentEmission = 0;
	int m_BypassAutoLOD = 0;

	// A change of how many particles the system can hold: the node's automatic count is stale.
	struct CRecountRequest
	{
		VX3D::CPSEmitter* Emitter = nullptr;
		CParticleWorkspace::CNode* Node = nullptr;
		CStartStopParticleSystem* SSPS = nullptr;
		void request() const;
	};

	class CPeriodWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>, public CRecountRequest
	{
	public:
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* s) override;
	};
	class CGenNbWrapper : public IPSWrapper<VXMISC::uint32>,
	                      public IPSSchemeWrapper<VXMISC::uint32>,
	                      public CRecountRequest
	{
	public:
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
		VX3D::CPSAttribMaker<VXMISC::uint32>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<VXMISC::uint32>* s) override;
	};
	class CModulateStrenghtWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		VX3D::CPSModulatedEmitter* E = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* s) override;
	};
	using CSpeedInheritanceFactorWrapper =
	    CPSMemberWrapper<float, VX3D::CPSEmitter, &VX3D::CPSEmitter::getSpeedInheritanceFactor,
	                     &VX3D::CPSEmitter::setSpeedInheritanceFactor>;
	using CDirectionWrapper = CPSDirectionWrapper;
	using CConicEmitterRadiusWrapper = CPSMemberWrapper<float, VX3D::CPSEmitterConic, &VX3D::CPSEmitterConic::getRadius,
	                                                    &VX3D::CPSEmitterConic::setRadius>;
	class CDelayedEmissionWrapper : public IPSWrapper<float>, public CRecountRequest
	{
	public:
		float get() const override;
		void set(const float& v) override;
	};
	class CMaxEmissionCountWrapper : public IPSWrapper<VXMISC::uint32>, public CRecountRequest
	{
	public:
		CEditableRangeUInt* MaxEmissionCountDlg = nullptr;
		HWND DlgWnd = nullptr;
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
	};

private:
	void requestRecount();
	void setModified();
	CComboBox* combo(int id) { return GetDlgItemAs<CComboBox>(id); }

	VX3D::CPSEmitter* _Emitter;
	CParticleWorkspace::CNode* _Node;
	CParticleDlg* _ParticleDlg;
	std::vector<VX3D::CPSLocated*> _EmittedTypes;

	CAttribDlgFloat* _PeriodDlg = nullptr;
	CAttribDlgUInt* _GenNbDlg = nullptr;
	CAttribDlgFloat* _StrenghtModulateDlg = nullptr;
	CEditableRangeFloat* _SpeedInheritanceFactorDlg = nullptr;
	CEditableRangeFloat* _DelayedEmissionDlg = nullptr;
	CEditableRangeUInt* _MaxEmissionCountDlg = nullptr;
	CBitmap _PeriodBitmap, _GenNbBitmap, _StrengthBitmap;

	CPeriodWrapper _PeriodWrapper;
	CGenNbWrapper _GenNbWrapper;
	CModulateStrenghtWrapper _ModulatedStrenghtWrapper;
	CSpeedInheritanceFactorWrapper _SpeedInheritanceFactorWrapper;
	CDirectionWrapper _DirectionWrapper;
	CConicEmitterRadiusWrapper _ConicEmitterRadiusWrapper;
	CDelayedEmissionWrapper _DelayedEmissionWrapper;
	CMaxEmissionCountWrapper _MaxEmissionCountWrapper;
};

} // namespace VXMI

#endif
