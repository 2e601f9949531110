// The property page of a particle renderer: the material and LOD switches at the top, then, one
// under the other, the editors that the particle's capabilities call for.
#ifndef VX_MI_LOCATED_BINDABLE_DLG_H
#define VX_MI_LOCATED_BINDABLE_DLG_H

#include <string>
#include <vector>

#include "particle_workspace.h"
#include "typed_attrib_dlg.h"
#include "ui/framework.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/misc/rgba.h"
#include "ps_wrapper.h"

namespace VX3D
{
// Forward declarations are enough because the wrappers and the page hold only pointers to these
// types; their definitions are needed where the calls are made.
class CPSLocatedBindable;
class CPSSizedParticle;
class CPSColoredParticle;
class CPSRotated2DParticle;
class CPSRotated3DPlaneParticle;
class CPSFaceLookAt;
class CPSFanLight;
class CPSTailParticle;
class CPSRibbonBase;
class CPSShockWave;
class CPSTexturedParticleNoAnim;
class CPSRibbon;
} // namespace VX3D

namespace VXMI
{

class CParticleDlg;

// A page is constructed, then given its window by init, and stays tied to one bindable for life.
// The bindable has to outlive the page, since handlers and wrappers keep using the raw pointer.
class CLocatedBindableDialog : public CDialog, public CDialogStack
{
public:
	enum
	{
		// Template id, given both to the base constructor and to Create.
		IDD = 1027
	};

	// The adapters below let generic editors work on one property of a particle without knowing
	// its class. Those that also derive from IPSSchemeWrapper let the property be driven by a
	// scheme instead of a constant. None of them owns its target, and each forwards without
	// checking, so the pointer must be set before an editor uses it.
	class CSizeWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		// Changes during the page's life: the particle for width or single size, the look-at's
		// second size for height.
		VX3D::CPSSizedParticle* S = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* scheme) override;
	};
	class CColorWrapper : public IPSWrapper<VXMISC::CRGBA>, public IPSSchemeWrapper<VXMISC::CRGBA>
	{
	public:
		VX3D::CPSColoredParticle* C = nullptr;
		VXMISC::CRGBA get() const override;
		void set(const VXMISC::CRGBA& v) override;
		VX3D::CPSAttribMaker<VXMISC::CRGBA>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<VXMISC::CRGBA>* scheme) override;
	};
	class CAngle2DWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		VX3D::CPSRotated2DParticle* R = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* scheme) override;
	};
	class CPlaneBasisWrapper : public IPSWrapper<VX3D::CPlaneBasis>, public IPSSchemeWrapper<VX3D::CPlaneBasis>
	{
	public:
		VX3D::CPSRotated3DPlaneParticle* P = nullptr;
		VX3D::CPlaneBasis get() const override;
		void set(const VX3D::CPlaneBasis& v) override;
		VX3D::CPSAttribMaker<VX3D::CPlaneBasis>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<VX3D::CPlaneBasis>* scheme) override;
	};
	// This and the threshold wrapper below share one look-at particle as target and are greyed
	// together when aligning on motion.
	class CMotionBlurCoeffWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSFaceLookAt* P = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CMotionBlurThresholdWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSFaceLookAt* P = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	// The four fan light wrappers are all pointed at the same particle by init; each exposes a
	// single property, because an editor handles one value.
	class CFanLightWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		VX3D::CPSFanLight* P = nullptr;
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
	};
	class CFanLightSmoothnessWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		VX3D::CPSFanLight* P = nullptr;
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
	};
	class CFanLightPhase : public IPSWrapper<float>
	{
	public:
		VX3D::CPSFanLight* P = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CFanLightIntensityWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSFanLight* P = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	// Tail segments are edited through this wrapper for every tail type, ribbons included.
	class CTailParticleWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		VX3D::CPSTailParticle* P = nullptr;
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
	};
	class CSegDurationWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSRibbonBase* R = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CRadiusCutWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSShockWave* S = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CShockWaveNbSegWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		VX3D::CPSShockWave* S = nullptr;
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
	};
	class CShockWaveUFactorWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSShockWave* S = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	// Exchanges a pointer instead of a value, and needs the inherited WorkspaceNode filled in as
	// well as TP.
	class CTextureNoAnimWrapper : public IPSWrapperTexture
	{
	public:
		VX3D::CPSTexturedParticleNoAnim* TP = nullptr;
		VX3D::ITexture* get() override;
		void set(VX3D::ITexture* texture) override;
	};
	class CRibbonUFactorWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSRibbon* R = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CRibbonVFactorWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSRibbon* R = nullptr;
		float get() const override;
		void set(const float& v) override;
	};

	// Nothing on screen yet; the node may be null, the bindable is not owned.
	CLocatedBindableDialog(CParticleWorkspace::CNode* editedNode, VX3D::CPSLocatedBindable* bindable);
	// Destroys the child editors while the wrappers and bitmaps they use still exist.
	~CLocatedBindableDialog() override;
	// The page as a child of parent, shown, with its editors stacked.
	void init(CWnd* parent);

	VX3D::CPSLocatedBindable* getBindable() const { return _Bindable; }
	// Null before init and for bindables without a size. The pointer goes stale whenever the size
	// editor is rebuilt, so fetch it again instead of keeping it.
	CAttribDlgFloat* getSizeDialog() const { return _SizeCtrl; }
	// Range editors and their labels alternate in this list; it is empty unless the bindable is a
	// look-at face.
	const std::vector<CWnd*>& getMotionBlurWnds() const { return _MotionBlurWnd; }
	CWnd* getParentWindow() const { return _ParentWnd; }

	// Enables W and H exactly when the sizes are independent.
	void updateIndependantSizes();
	// Rebuilds the size editor in place; the height it takes (0 without a size).
	int updateSizeControl();
	// Marks the model's opacity and lighting for recomputation.
	void touchPSState();

	CComboBox m_BlendingMode;
	CEdit m_ZBias;
	// An int and not a bool because the check box exchange works on an int; it mirrors the control
	// and is copied to the particle only by OnIndeSizes.
	int m_IndependantSizes = 0;
	int m_SizeChoice = 0; // 0: W, 1: H

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	// Return and Escape would otherwise reach the default handlers and close the page, which is a
	// child window and not a dialog to be dismissed.
	void OnOK() override {}
	void OnCancel() override {}
	void OnSelchangeBlendingMode();
	void OnIndeSizes();
	void OnWidth();
	void OnHeight();
	void OnNoAutoLod();
	void OnGlobalColorLighting();
	void OnAlignOnMotion();
	void OnZtest();
	void OnChangeZbias();
	void OnKillfocusZbias();
	void OnZalign();
	DECLARE_MESSAGE_MAP()

protected:
	// A range editor at (145, y) with its label at (5, y + 16); motionBlur: both join that list.
	void stackRange(CEditAttribDlg* range, const char* label, bool guiFont, int& y, bool motionBlur = false);
	// Takes an initialised window, registers it for destruction and moves y below it.
	void stackDialog(CWnd* dialog, int& y);
	void updateZBias();
	// Expects the motion blur rows to be stacked already.
	void updateValidWndForAlignOnMotion(bool alignOnMotion);
	void markModified();
	// The handle stays owned by the page; callers must not delete it.
	HBITMAP bitmap(int id);

	// Null is accepted by markModified, which then does nothing.
	CParticleWorkspace::CNode* _Node;
	VX3D::CPSLocatedBindable* _Bindable;
	// Set by init before the editors are built, since the mesh editor needs it.
	CWnd* _ParentWnd = nullptr;
	// Kept apart from the window stack because it is destroyed and recreated while the page is
	// open.
	CAttribDlgFloat* _SizeCtrl = nullptr;
	int _SizeCtrlX = 0, _SizeCtrlY = 0;
	// Aliases of windows that the stack destroys; never delete through this list.
	std::vector<CWnd*> _MotionBlurWnd;
	// Resource id and loaded bitmap, at most one entry for each id. The pointers are owned and
	// deleted by the destructor.
	std::vector<std::pair<int, ::CBitmap*>> _Bitmaps;
	CFont _GuiFont;

	// Members and not temporaries, because editors keep their addresses. A wrapper whose
	// capability the bindable lacks keeps its null target and is given to no editor.
	CSizeWrapper _SizeWrapper;
	CColorWrapper _ColorWrapper;
	CAngle2DWrapper _Angle2DWrapper;
	CPlaneBasisWrapper _PlaneBasisWrapper;
	CMotionBlurCoeffWrapper _MotionBlurCoeffWrapper;
	CMotionBlurThresholdWrapper _MotionBlurThresholdWrapper;
	CFanLightWrapper _FanLightWrapper;
	CFanLightSmoothnessWrapper _FanLightSmoothnessWrapper;
	CFanLightPhase _FanLightPhaseWrapper;
	CFanLightIntensityWrapper _FanLightIntensityWrapper;
	CTailParticleWrapper _TailParticleWrapper;
	CSegDurationWrapper _SegDurationWrapper;
	CRadiusCutWrapper _RadiusCutWrapper;
	CShockWaveNbSegWrapper _ShockWaveNbSegWrapper;
	CShockWaveUFactorWrapper _ShockWaveUFactorWrapper;
	CTextureNoAnimWrapper _TextureNoAnimWrapper;
	CRibbonUFactorWrapper _RibbonUFactorWrapper;
	CRibbonVFactorWrapper _RibbonVFactorWrapper;
};

} // namespace VXMI

#endif
