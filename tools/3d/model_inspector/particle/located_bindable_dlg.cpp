/*
 * Builds a property page for one particle renderer by probing the object with dynamic_cast and
 * stacking an editor for each capability found. Small wrapper objects owned by the page carry
 * values between an editor and the renderer, so each wrapper gets its target before its editor is
 * initialised. A running y coordinate passes through init and the stack helpers and ends as the
 * page height. Only the size editor is rebuilt later, at a remembered position, when the width,
 * height or independent-size controls change. The message handlers write straight to the renderer
 * and then mark the workspace node as modified.
 */
#include "located_bindable_dlg.h"

#include <string>

#include "constraint_mesh_dlg.h"
#include "mesh_dlg.h"
#include "particle_dlg.h"
#include "particle_pages.h"
#include "precomputed_rotations_dlg.h"
#include "ribbon_dlg.h"
#include "tail_particle_dlg.h"
#include "texture_anim_dlg.h"
#include "texture_chooser.h"
#include "typed_attrib_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_base.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "win/message_box.h"
#include "message_helpers.h"
#include "ps_wrapper.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdBlendingMode = 1142,
	IdBlendingModeLabel = 1143,
	IdIndeSizes = 1179,
	IdWidth = 1180,
	IdHeight = 1181,
	IdSizeGroup = 1182,
	IdNoAutoLod = 1329,
	IdGlobalColorLighting = 1371,
	IdAlignOnMotion = 1375,
	IdZTest = 1393,
	IdZBiasLabel = 1394,
	IdZBias = 1395,
	IdZAlign = 1429
};

// "%f\n%d" on the text followed by a line break and "0": a number, then white space and an
// integer, which is ignored. An empty text reads one field only and is refused.
bool readZBias(const std::string& text, float& value)
{
	// With "1.5" the text scanned is "1.5", a line break and "0": the float ends at the break, the
	// blanks are skipped and the 0 satisfies the final digit test. Text where the float scan
	// consumes nothing is refused at once. On refusal value may already have been written, so
	// callers must go by the result.
	const std::string padded = text + "\n0";
	const char* begin = padded.c_str();
	const char* end = begin;
	value = scanFloat(begin, &end);
	if (end == begin)
		return false;
	bool negative = false;
	const char* digits = skipBlanksAndSign(end, negative);
	return *digits >= '0' && *digits <= '9';
}
} // namespace

// -- wrappers

float CLocatedBindableDialog::CSizeWrapper::get() const
{
	// S must point at a size before an editor uses this wrapper. updateSizeControl sets it on each
	// rebuild, either to the particle itself or to its second size, so the same wrapper edits
	// width, height or the single size.
	return S->getSize();
}
void CLocatedBindableDialog::CSizeWrapper::set(const float& v)
{
	S->setSize(v);
}
VX3D::CPSAttribMaker<float>* CLocatedBindableDialog::CSizeWrapper::getScheme() const
{
	return S->getSizeScheme();
}
void CLocatedBindableDialog::CSizeWrapper::setScheme(VX3D::CPSAttribMaker<float>* scheme)
{
	S->setSizeScheme(scheme);
}

CRGBA CLocatedBindableDialog::CColorWrapper::get() const
{
	return C->getColor();
}
void CLocatedBindableDialog::CColorWrapper::set(const CRGBA& v)
{
	C->setColor(v);
}
VX3D::CPSAttribMaker<CRGBA>* CLocatedBindableDialog::CColorWrapper::getScheme() const
{
	return C->getColorScheme();
}
void CLocatedBindableDialog::CColorWrapper::setScheme(VX3D::CPSAttribMaker<CRGBA>* scheme)
{
	C->setColorScheme(scheme);
}

float CLocatedBindableDialog::CAngle2DWrapper::get() const
{
	return R->getAngle2D();
}
void CLocatedBindableDialog::CAngle2DWrapper::set(const float& v)
{
	R->setAngle2D(v);
}
VX3D::CPSAttribMaker<float>* CLocatedBindableDialog::CAngle2DWrapper::getScheme() const
{
	return R->getAngle2DScheme();
}
void CLocatedBindableDialog::CAngle2DWrapper::setScheme(VX3D::CPSAttribMaker<float>* scheme)
{
	R->setAngle2DScheme(scheme);
}

VX3D::CPlaneBasis CLocatedBindableDialog::CPlaneBasisWrapper::get() const
{
	return P->getPlaneBasis();
}
void CLocatedBindableDialog::CPlaneBasisWrapper::set(const VX3D::CPlaneBasis& v)
{
	P->setPlaneBasis(v);
}
VX3D::CPSAttribMaker<VX3D::CPlaneBasis>* CLocatedBindableDialog::CPlaneBasisWrapper::getScheme() const
{
	return P->getPlaneBasisScheme();
}
void CLocatedBindableDialog::CPlaneBasisWrapper::setScheme(VX3D::CPSAttribMaker<VX3D::CPlaneBasis>* scheme)
{
	P->setPlaneBasisScheme(scheme);
}

float CLocatedBindableDialog::CMotionBlurCoeffWrapper::get() const
{
	return P->getMotionBlurCoeff();
}
void CLocatedBindableDialog::CMotionBlurCoeffWrapper::set(const float& v)
{
	P->setMotionBlurCoeff(v);
}

float CLocatedBindableDialog::CMotionBlurThresholdWrapper::get() const
{
	return P->getMotionBlurThreshold();
}
void CLocatedBindableDialog::CMotionBlurThresholdWrapper::set(const float& v)
{
	P->setMotionBlurThreshold(v);
}

uint32 CLocatedBindableDialog::CFanLightWrapper::get() const
{
	return P->getNbFans();
}
void CLocatedBindableDialog::CFanLightWrapper::set(const uint32& v)
{
	P->setNbFans(v);
}

uint32 CLocatedBindableDialog::CFanLightSmoothnessWrapper::get() const
{
	return P->getPhaseSmoothness();
}
void CLocatedBindableDialog::CFanLightSmoothnessWrapper::set(const uint32& v)
{
	P->setPhaseSmoothness(v);
}

float CLocatedBindableDialog::CFanLightPhase::get() const
{
	return P->getPhaseSpeed();
}
void CLocatedBindableDialog::CFanLightPhase::set(const float& v)
{
	P->setPhaseSpeed(v);
}

float CLocatedBindableDialog::CFanLightIntensityWrapper::get() const
{
	return P->getIntensity();
}
void CLocatedBindableDialog::CFanLightIntensityWrapper::set(const float& v)
{
	P->setIntensity(v);
}

uint32 CLocatedBindableDialog::CTailParticleWrapper::get() const
{
	return P->getTailNbSeg();
}
void CLocatedBindableDialog::CTailParticleWrapper::set(const uint32& v)
{
	P->setTailNbSeg(v);
}

float CLocatedBindableDialog::CSegDurationWrapper::get() const
{
	return R->getSegDuration();
}
void CLocatedBindableDialog::CSegDurationWrapper::set(const float& v)
{
	R->setSegDuration(v);
}

float CLocatedBindableDialog::CRadiusCutWrapper::get() const
{
	return S->getRadiusCut();
}
void CLocatedBindableDialog::CRadiusCutWrapper::set(const float& v)
{
	S->setRadiusCut(v);
}

uint32 CLocatedBindableDialog::CShockWaveNbSegWrapper::get() const
{
	return S->getNbSegs();
}
void CLocatedBindableDialog::CShockWaveNbSegWrapper::set(const uint32& v)
{
	S->setNbSegs(v);
}

float CLocatedBindableDialog::CShockWaveUFactorWrapper::get() const
{
	return S->getUFactor();
}
void CLocatedBindableDialog::CShockWaveUFactorWrapper::set(const float& v)
{
	S->setUFactor(v);
}

VX3D::ITexture* CLocatedBindableDialog::CTextureNoAnimWrapper::get()
{
	// The texture wrapper hands over the pointer the particle holds and adds no ownership of its
	// own.
	return TP->getTexture();
}
void CLocatedBindableDialog::CTextureNoAnimWrapper::set(VX3D::ITexture* texture)
{
	TP->setTexture(texture);
}

float CLocatedBindableDialog::CRibbonUFactorWrapper::get() const
{
	return R->getUFactor();
}
void CLocatedBindableDialog::CRibbonUFactorWrapper::set(const float& v)
{
	R->setUFactor(v);
}

float CLocatedBindableDialog::CRibbonVFactorWrapper::get() const
{
	return R->getVFactor();
}
void CLocatedBindableDialog::CRibbonVFactorWrapper::set(const float& v)
{
	R->setVFactor(v);
}

// -- the page

BEGIN_MESSAGE_MAP(CLocatedBindableDialog, CDialog)
ON_CBN_SELCHANGE(IdBlendingMode, &CLocatedBindableDialog::OnSelchangeBlendingMode)
ON_BN_CLICKED(IdIndeSizes, &CLocatedBindableDialog::OnIndeSizes)
ON_BN_CLICKED(IdWidth, &CLocatedBindableDialog::OnWidth)
ON_BN_CLICKED(IdHeight, &CLocatedBindableDialog::OnHeight)
ON_BN_CLICKED(IdNoAutoLod, &CLocatedBindableDialog::OnNoAutoLod)
ON_BN_CLICKED(IdGlobalColorLighting, &CLocatedBindableDialog::OnGlobalColorLighting)
ON_BN_CLICKED(IdAlignOnMotion, &CLocatedBindableDialog::OnAlignOnMotion)
ON_BN_CLICKED(IdZTest, &CLocatedBindableDialog::OnZtest)
ON_EN_CHANGE(IdZBias, &CLocatedBindableDialog::OnChangeZbias)
ON_EN_KILLFOCUS(IdZBias, &CLocatedBindableDialog::OnKillfocusZbias)
ON_BN_CLICKED(IdZAlign, &CLocatedBindableDialog::OnZalign)
END_MESSAGE_MAP()

CLocatedBindableDialog::CLocatedBindableDialog(CParticleWorkspace::CNode* editedNode,
                                               VX3D::CPSLocatedBindable* bindable)
    : CDialog(IDD), _Node(editedNode), _Bindable(bindable)
{
	vxassertmsg(bindable, ("bindable"));
}

// The size editor is destroyed on its own because updateSizeControl never pushes it on the stack.
// The editors hold pointers to wrapper members of this page, so they have to go in this body,
// before the members are destroyed.
CLocatedBindableDialog::~CLocatedBindableDialog()
{
	destroyPopup(_SizeCtrl);
	_SizeCtrl = nullptr;
	// These pointers also stand in the window stack, so the list is only cleared here; destroying
	// its entries as well would destroy them twice.
	_MotionBlurWnd.clear();
	// The stacked children go before their parent window, then the bitmaps they show.
	for (CWnd* wnd : _WndList)
		destroyPopup(wnd);
	_WndList.clear();
	// There is no window if init was never called.
	if (m_hWnd)
		DestroyWindow();
	for (auto& b : _Bitmaps)
		delete b.second;
}

// The size choice and the check box travel both ways here. UpdateData(TRUE) overwrites the members
// from the controls, so code that sets a member must call UpdateData(FALSE) before anything reads
// the controls back. The radio group starts at IdWidth, which makes width 0 and height 1.
void CLocatedBindableDialog::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Control(dx, IdBlendingMode, m_BlendingMode);
	DDX_Control(dx, IdZBias, m_ZBias);
	DDX_Check(dx, IdIndeSizes, m_IndependantSizes);
	DDX_Radio(dx, IdWidth, m_SizeChoice);
}

BOOL CLocatedBindableDialog::OnInitDialog()
{
	CDialog::OnInitDialog();
	// The order of the entries is the mapping: init selects the entry by the numeric blending
	// mode, and OnSelchangeBlendingMode casts the index back. "alpha blend" therefore stands for
	// value 2, and reordering the list would silently change what is stored.
	fillComboBox(m_BlendingMode, {"add", "modulate", "alpha blend", "alpha test"});
	return TRUE;
}

// Loads a bitmap on first request and returns the same handle afterwards, which matters for the
// size editor because each rebuild asks again. The page keeps ownership: editors receive a bare
// handle that is valid until the destructor deletes the bitmap, after the editors are gone.
HBITMAP CLocatedBindableDialog::bitmap(int id)
{
	for (auto& b : _Bitmaps)
		if (b.first == id)
			return HBITMAP(b.second->m_hObject);
	auto* loaded = new ::CBitmap;
	loaded->LoadBitmap(UINT(id));
	_Bitmaps.emplace_back(id, loaded);
	return HBITMAP(loaded->m_hObject);
}

// The page also works without a node; then there is nothing to mark and edits still reach the
// renderer.
void CLocatedBindableDialog::markModified()
{
	if (_Node)
		_Node->setModified(true);
}

// The dialog must already be initialised, since its height is read from its window. With y at 60
// and a client height of 40, the next editor starts at 103, the 3 being the gap between rows.
void CLocatedBindableDialog::stackDialog(CWnd* dialog, int& y)
{
	pushWnd(dialog);
	CRect r;
	dialog->GetClientRect(&r);
	y += r.Height() + 3;
}

// Creates the range's window at the left column and a label beside it, then moves y past the row.
// The range must have its wrapper before it comes here, because this is where it is initialised.
// The column is scaled with the font, and the label's right edge stays one unit short of it.
void CLocatedBindableDialog::stackRange(CEditAttribDlg* range, const char* label, bool guiFont, int& y, bool motionBlur)
{
	const int left = VXUI::fontPixelsX(145);
	range->init(uint32(left), uint32(y), this);
	CRect whole;
	range->GetClientRect(&whole);
	auto* text = new CStatic;
	// Beside the whole range, so that a label on two lines stays above the next one.
	text->Create(label, WS_CHILD | WS_VISIBLE, CRect(5, y, left - 1, y + whole.Height()), this);
	if (guiFont)
		text->SetFont(&_GuiFont);
	pushWnd(range);
	pushWnd(text);
	// Both halves of the row are remembered so that updateValidWndForAlignOnMotion can grey the
	// label together with its editor.
	if (motionBlur)
	{
		_MotionBlurWnd.push_back(range);
		_MotionBlurWnd.push_back(text);
	}
	CRect r;
	range->GetClientRect(&r);
	y += r.Height() + 3;
}

namespace
{
// Allocates a range and attaches its wrapper; stackRange then initialises it and puts it on the
// stack for destruction. Callers name T explicitly, so that int literals such as 3 and 24 convert
// to uint32 instead of conflicting with the wrapper's type during deduction.
template <class T>
CEditableRangeT<T>* makeRange(const char* id, IWorkspaceNode* node, T low, T high, IPSWrapper<T>* wrapper)
{
	auto* range = new CEditableRangeT<T>(id, node, low, high);
	range->setWrapper(wrapper);
	return range;
}
} // namespace

void CLocatedBindableDialog::init(CWnd* parent)
{
	// Create runs OnInitDialog before it returns, so the blending list is already filled when a
	// mode is selected further down.
	Create(IDD, parent);
	ShowWindow(SW_SHOW);
	_ParentWnd = parent;
	_GuiFont.CreateStockObject(DEFAULT_GUI_FONT);

	// A bindable without an owner, or whose owner belongs to no system, leaves ps null. The tests
	// on ps below then hide the LOD box and leave the lighting box enabled.
	VX3D::CParticleSystem* ps = _Bindable->getOwner() ? _Bindable->getOwner()->getOwner() : nullptr;
	auto* particle = dynamic_cast<VX3D::CPSParticle*>(_Bindable);
	CButton* noAutoLod = GetDlgItemAs<CButton>(IdNoAutoLod);
	if (ps && ps->isSharingEnabled())
	{
		noAutoLod->ShowWindow(SW_SHOW);
		// The box is visible whenever the system shares, but can be used only if automatic LOD is
		// on and the bindable is a particle. A check means that LOD is disabled for this particle,
		// hence the inverted sense.
		if (ps->isAutoLODEnabled() && particle)
			noAutoLod->SetCheck(particle->isAutoLODDisabled() ? 1 : 0);
		else
			noAutoLod->EnableWindow(FALSE);
	}
	else
		noAutoLod->ShowWindow(SW_HIDE);

	// y is the top of the next editor from here on. It starts below the fixed material controls,
	// except for the two mesh types, whose editors start at the top of the page.
	int y = VXUI::fontPixelsY(60);
	if (dynamic_cast<VX3D::CPSMesh*>(_Bindable) || dynamic_cast<VX3D::CPSConstraintMesh*>(_Bindable))
		y = 0;

	if (auto* mat = dynamic_cast<VX3D::CPSMaterial*>(_Bindable))
	{
		m_BlendingMode.SetCurSel(int(mat->getBlendingMode()));
		GetDlgItemAs<CButton>(IdZTest)->SetCheck(mat->isZTestEnabled() ? 1 : 0);
		// 0 − bias, so that no bias reads 0.00 rather than -0.00.
		m_ZBias.SetWindowText(formatReal("%.2f", 0.0 - double(mat->getMaterial().getZBias())).c_str());
	}
	else
		for (int id : {IdBlendingMode, IdBlendingModeLabel, IdZTest, IdZBias, IdZBiasLabel})
			GetDlgItem(id)->ShowWindow(SW_HIDE);
	// Hidden for every bindable first; the look-at branch below shows both again.
	GetDlgItem(IdAlignOnMotion)->ShowWindow(SW_HIDE);
	GetDlgItem(IdZAlign)->ShowWindow(SW_HIDE);

	auto* lookAt = dynamic_cast<VX3D::CPSFaceLookAt*>(_Bindable);
	if (particle)
	{
		CButton* globalLighting = GetDlgItemAs<CButton>(IdGlobalColorLighting);
		if (particle->supportGlobalColorLighting())
		{
			globalLighting->ShowWindow(SW_SHOW);
			// When the system forces global lighting, the particle's own choice is shown but
			// cannot be changed.
			globalLighting->EnableWindow(ps && ps->getForceGlobalColorLightingFlag() ? FALSE : TRUE);
			globalLighting->SetCheck(particle->usesGlobalColorLighting() ? 1 : 0);
		}
		else
			globalLighting->ShowWindow(SW_HIDE);

		if (auto* colored = dynamic_cast<VX3D::CPSColoredParticle*>(_Bindable))
		{
			auto* color = new CAttribDlgRGBA("PARTICLE_COLOR", _Node);
			// The target is set before the wrapper is handed over and before init, which may
			// already read the current colour. The same object serves as value wrapper and scheme
			// wrapper, so a constant and a scheme are edited on one particle. The angle and plane
			// basis editors follow the same order.
			_ColorWrapper.C = colored;
			color->setWrapper(&_ColorWrapper);
			color->setSchemeWrapper(&_ColorWrapper);
			color->init(bitmap(1029), 5, y, this);
			stackDialog(color, y);
		}

		// The position is kept because updateSizeControl puts later size editors in the same
		// place.
		_SizeCtrlX = 5;
		_SizeCtrlY = y;
		// "W" is checked before the size editor is first built: independent sizes open on the width.
		m_SizeChoice = 0;
		if (lookAt)
			m_IndependantSizes = lookAt->hasIndependantSizes() ? 1 : 0;
		// updateSizeControl begins by reading the controls back, so the choices just made must be
		// pushed to them first; otherwise they would be replaced by the state of the fresh dialog.
		UpdateData(FALSE);
		// Only this first height shifts the stack. Later rebuilds leave the editors below where
		// they are, and a bindable without a size adds 0.
		y += updateSizeControl();

		if (auto* rotated2D = dynamic_cast<VX3D::CPSRotated2DParticle*>(_Bindable))
		{
			auto* angle = new CAttribDlgFloat("PARTICLE_ANGLE2D", _Node, 0.f, 256.f);
			_Angle2DWrapper.R = rotated2D;
			angle->setWrapper(&_Angle2DWrapper);
			angle->setSchemeWrapper(&_Angle2DWrapper);
			angle->init(bitmap(1030), 5, y, this);
			stackDialog(angle, y);
		}

		// Stays null unless the particle rotates in 3D. The precomputed rotations page receives it
		// in either case, so the plane basis editor has to be created first.
		CAttribDlgPlaneBasis* planeBasis = nullptr;
		if (auto* rotated3D = dynamic_cast<VX3D::CPSRotated3DPlaneParticle*>(_Bindable))
		{
			planeBasis = new CAttribDlgPlaneBasis("PARTICLE_PLANE_BASIS", _Node);
			_PlaneBasisWrapper.P = rotated3D;
			planeBasis->setWrapper(&_PlaneBasisWrapper);
			planeBasis->setSchemeWrapper(&_PlaneBasisWrapper);
			planeBasis->init(bitmap(1046), 5, y, this);
			stackDialog(planeBasis, y);
		}

		if (auto* hint = dynamic_cast<VX3D::CPSHintParticleRotateTheSame*>(_Bindable))
		{
			auto* rotations = new CPrecomputedRotationsDlg(_Node, hint, planeBasis);
			rotations->init(this, 5, y);
			stackDialog(rotations, y);
		}

		if (lookAt)
		{
			_MotionBlurCoeffWrapper.P = lookAt;
			_MotionBlurThresholdWrapper.P = lookAt;
			stackRange(makeRange<float>("MOTION_BLUR_COEFF", _Node, 0.f, 5.f, &_MotionBlurCoeffWrapper),
			           "Fake motion blur coeff.", true, y, true);
			stackRange(makeRange<float>("MOTION_BLUR_THRESHOLD", _Node, 0.f, 5.f, &_MotionBlurThresholdWrapper),
			           "Fake motion blur threshold.", true, y, true);
			GetDlgItem(IdAlignOnMotion)->ShowWindow(SW_SHOW);
			GetDlgItem(IdZAlign)->ShowWindow(SW_SHOW);
			GetDlgItemAs<CButton>(IdAlignOnMotion)->SetCheck(lookAt->getAlignOnMotion() ? 1 : 0);
			GetDlgItemAs<CButton>(IdZAlign)->SetCheck(lookAt->getZAlign() ? 1 : 0);
			// Must follow both stackRange calls above: it walks the list they fill, and rows added
			// later would keep their enabled state.
			updateValidWndForAlignOnMotion(lookAt->getAlignOnMotion());
		}

		if (auto* shockWave = dynamic_cast<VX3D::CPSShockWave*>(_Bindable))
		{
			_RadiusCutWrapper.S = shockWave;
			_ShockWaveNbSegWrapper.S = shockWave;
			_ShockWaveUFactorWrapper.S = shockWave;
			stackRange(makeRange<float>("RADIUS CUT", _Node, 0.f, 1.f, &_RadiusCutWrapper), "Radius cut.", true, y);
			// The first pair of numbers is the editor's range, while the bounds are set
			// separately. Here both start at 3; the fan count below has a range of 3 to 127 with
			// an upper bound of 128, so a change to one calls for a look at the other.
			auto* segs = makeRange<uint32>("SHOCK WAVE NB SEG", _Node, 3, 24, &_ShockWaveNbSegWrapper);
			segs->enableLowerBound(3, false);
			stackRange(segs, "Nb segs", false, y);
			stackRange(makeRange<float>("TEX UFACTOR", _Node, 0.f, 5.f, &_ShockWaveUFactorWrapper),
			           "Texture U factor :", false, y);
		}

		if (auto* fanLight = dynamic_cast<VX3D::CPSFanLight*>(_Bindable))
		{
			_FanLightWrapper.P = fanLight;
			_FanLightSmoothnessWrapper.P = fanLight;
			_FanLightPhaseWrapper.P = fanLight;
			_FanLightIntensityWrapper.P = fanLight;
			auto* fans = makeRange<uint32>("NB_FANS", _Node, 3, 127, &_FanLightWrapper);
			fans->enableLowerBound(3, false);
			fans->enableUpperBound(128, true);
			stackRange(fans, "Nb fan lights :", true, y);
			auto* smoothness = makeRange<uint32>("PHASE_SMOOTHNESS", _Node, 0, 31, &_FanLightSmoothnessWrapper);
			smoothness->enableUpperBound(32, true);
			stackRange(smoothness, "Phase smoothnes:", false, y);
			stackRange(makeRange<float>("FAN_LIGHT_PHASE", _Node, 0.f, 4.f, &_FanLightPhaseWrapper),
			           "Fan light speed :", false, y);
			stackRange(makeRange<float>("FAN_LIGHT_INTENSITY", _Node, 0.f, 4.f, &_FanLightIntensityWrapper),
			           "Fan light intensity:", false, y);
		}

		if (auto* tail = dynamic_cast<VX3D::CPSTailParticle*>(_Bindable))
		{
			_TailParticleWrapper.P = tail;
			// Look-at ribbons get an id of their own; the other tail particles share one.
			const char* id =
			    dynamic_cast<VX3D::CPSRibbonLookAt*>(_Bindable) ? "LOOKAT_RIBBON_TAIL_NB_SEGS_" : "TAIL_NB_SEGS_";
			auto* segs = makeRange<uint32>(id, _Node, 2, 16, &_TailParticleWrapper);
			segs->enableLowerBound(1, true);
			// Among the tail particles only tail dots get this upper bound, well above the range's
			// 16.
			if (dynamic_cast<VX3D::CPSTailDot*>(_Bindable))
				segs->enableUpperBound(256, true);
			stackRange(segs, "Nb segs :", true, y);
			auto* tailPage = new CTailParticleDlg(_Node, tail);
			tailPage->init(this, 5, y);
			stackDialog(tailPage, y);
		}

		if (auto* shape = dynamic_cast<VX3D::CPSShapeParticle*>(_Bindable))
		{
			// The third argument is null when the page's parent is not a CParticleDlg.
			auto* mesh = new CMeshDlg(_Node, shape, dynamic_cast<CParticleDlg*>(_ParentWnd));
			mesh->init(this, 5, y);
			stackDialog(mesh, y);
		}

		if (auto* constraintMesh = dynamic_cast<VX3D::CPSConstraintMesh*>(_Bindable))
		{
			// Both mark the system: their changes are saved like any other.
			auto* stages = new CConstraintMeshDlg(constraintMesh, this, _Node);
			stages->init(5, y, this);
			stackDialog(stages, y);
			auto* texture = new CConstraintMeshTexDlg(constraintMesh, this, _Node);
			texture->init(5, y, this);
			stackDialog(texture, y);
		}

		// May be null. It is passed on to both texture editors below, which are chosen by
		// different interfaces of the same particle.
		auto* multiTextured = dynamic_cast<VX3D::CPSMultiTexturedParticle*>(_Bindable);
		if (auto* textured = dynamic_cast<VX3D::CPSTexturedParticle*>(_Bindable))
		{
			auto* animation = new CTextureAnimDlg(_Node, textured, multiTextured);
			animation->init(5, uint32(y), this);
			stackDialog(animation, y);
		}

		if (auto* noAnim = dynamic_cast<VX3D::CPSTexturedParticleNoAnim*>(_Bindable))
		{
			// Unlike the numeric wrappers, this one also carries the workspace node, so both
			// fields must be filled before the chooser is initialised.
			_TextureNoAnimWrapper.TP = noAnim;
			_TextureNoAnimWrapper.WorkspaceNode = _Node;
			auto* chooser = new CTextureChooser(multiTextured, _Node);
			chooser->enableRemoveButton();
			chooser->setWrapper(&_TextureNoAnimWrapper);
			chooser->init(5, uint32(y), this);
			stackDialog(chooser, y);
		}

		if (auto* ribbon = dynamic_cast<VX3D::CPSRibbon*>(_Bindable))
		{
			_RibbonUFactorWrapper.R = ribbon;
			_RibbonVFactorWrapper.R = ribbon;
			stackRange(makeRange<float>("RIBBON UFACTOR", _Node, 0.f, 5.f, &_RibbonUFactorWrapper),
			           "Texture U factor :", true, y);
			stackRange(makeRange<float>("RIBBON VFACTOR", _Node, 0.f, 5.f, &_RibbonVFactorWrapper),
			           "Texture V factor :", true, y);
		}

		auto* ribbonBase = dynamic_cast<VX3D::CPSRibbonBase*>(_Bindable);
		if (ribbonBase)
		{
			_SegDurationWrapper.R = ribbonBase;
			// The range covers 0.05 to 0.5 while the lower bound is 0, so shorter durations than
			// the range's start are provided for.
			auto* duration = makeRange<float>("SEGMENT DURATION", _Node, 0.05f, 0.5f, &_SegDurationWrapper);
			duration->enableLowerBound(0.f, true);
			stackRange(duration, "Seg Duration :", true, y);
		}

		const int show = lookAt ? SW_SHOW : SW_HIDE;
		for (int id : {IdIndeSizes, IdWidth, IdHeight, IdSizeGroup})
			GetDlgItem(id)->ShowWindow(show);
		m_SizeChoice = 0;
		if (lookAt)
		{
			m_IndependantSizes = lookAt->hasIndependantSizes() ? 1 : 0;
			// The members go to the controls first, because updateIndependantSizes reads them back
			// before it decides whether the two radio buttons are enabled.
			UpdateData(FALSE);
			updateIndependantSizes();
		}
		else
			UpdateData(FALSE);

		if (ribbonBase)
		{
			// Stacked last, after y has passed all other editors.
			auto* ribbonPage = new CRibbonDlg(_Node, ribbonBase, this);
			ribbonPage->init(this, 5, y);
			stackDialog(ribbonPage, y);
		}
	}
	else
		for (int id : {IdIndeSizes, IdWidth, IdHeight, IdSizeGroup, IdGlobalColorLighting})
			GetDlgItem(id)->ShowWindow(SW_HIDE);
	// Tall enough for everything stacked: the editor window lays itself out around the page.
	CRect client;
	GetClientRect(&client);
	if (y > client.Height())
		SetWindowPos(nullptr, 0, 0, client.Width(), y, SWP_NOMOVE | SWP_NOZORDER);
	// Leaves the members equal to what the controls show, so that the first handler starts from
	// matching values.
	UpdateData(TRUE);
}

// Replaces the size editor according to the check box and the radio buttons, and returns its
// height plus the 3-unit gap. Both init and the handlers come through here, so the choice of
// target, id and bitmap is made in one place.
int CLocatedBindableDialog::updateSizeControl()
{
	auto* sized = dynamic_cast<VX3D::CPSSizedParticle*>(_Bindable);
	if (!sized)
		return 0;
	// The old editor goes before the shared wrapper is pointed elsewhere; otherwise it could read
	// or write the wrong size while still on screen.
	destroyPopup(_SizeCtrl);
	_SizeCtrl = nullptr;
	auto* lookAt = dynamic_cast<VX3D::CPSFaceLookAt*>(_Bindable);
	// Picks up the radio button just clicked; OnWidth and OnHeight rely on this and pass no choice
	// themselves.
	if (m_hWnd)
		UpdateData(TRUE);
	if (lookAt && m_IndependantSizes)
	{
		if (m_SizeChoice == 0)
		{
			_SizeCtrl = new CAttribDlgFloat("PARTICLE_WIDTH", _Node, 0.f, 1.f);
			_SizeWrapper.S = sized;
		}
		else
		{
			_SizeCtrl = new CAttribDlgFloat("PARTICLE_HEIGHT", _Node, 0.f, 1.f);
			// The height is a separate size object inside the look-at particle. The wrapper points
			// into it, so the usual size calls edit the height without a special case.
			_SizeWrapper.S = &lookAt->getSecondSize();
		}
	}
	else
	{
		_SizeCtrl = new CAttribDlgFloat("PARTICLE_SIZE", _Node, 0.f, 1.f);
		_SizeWrapper.S = sized;
	}
	// Mirrors the branches above: 1086 goes with width, 1087 with height and 1028 with a single
	// size. A new case there needs its bitmap here.
	const int bitmapId = lookAt && m_IndependantSizes ? (m_SizeChoice == 0 ? 1086 : 1087) : 1028;
	_SizeCtrl->setWrapper(&_SizeWrapper);
	_SizeCtrl->setSchemeWrapper(&_SizeWrapper);
	_SizeCtrl->init(bitmap(bitmapId), _SizeCtrlX, _SizeCtrlY, this);
	CRect r;
	_SizeCtrl->GetClientRect(&r);
	return r.Height() + 3;
}

void CLocatedBindableDialog::updateIndependantSizes()
{
	// Reads the check box, so a value set in code must have been pushed with UpdateData(FALSE)
	// before the call.
	UpdateData(TRUE);
	vxassertmsg(dynamic_cast<VX3D::CPSFaceLookAt*>(_Bindable), ("dynamic_cast<VX3D::CPSFaceLookAt *>(_Bindable)"));
	const BOOL on = m_IndependantSizes ? TRUE : FALSE;
	GetDlgItem(IdWidth)->EnableWindow(on);
	GetDlgItem(IdHeight)->EnableWindow(on);
}

void CLocatedBindableDialog::touchPSState()
{
	touchPSModel(_Node);
}

void CLocatedBindableDialog::OnSelchangeBlendingMode()
{
	UpdateData(TRUE);
	auto* m = dynamic_cast<VX3D::CPSMaterial*>(_Bindable);
	vxassertmsg(m, ("m"));
	// GetCurSel gives -1 when nothing is selected. The range test keeps that, and any index beyond
	// the four entries, from being cast to a blending mode.
	const int sel = m_BlendingMode.GetCurSel();
	if (!m || sel < 0 || sel > 3)
		return;
	m->setBlendingMode(VX3D::CPSMaterial::TBlendingMode(sel));
	touchPSState();
	markModified();
}

void CLocatedBindableDialog::OnIndeSizes()
{
	UpdateData(TRUE);
	auto* lookAt = dynamic_cast<VX3D::CPSFaceLookAt*>(_Bindable);
	vxassertmsg(lookAt, ("dynamic_cast<VX3D::CPSFaceLookAt *>(_Bindable)"));
	if (!lookAt)
		return;
	// The renderer is switched first, then the radio buttons, then the editor, so that the new
	// editor is initialised against a particle already in the chosen mode.
	lookAt->setIndependantSizes(m_IndependantSizes != 0);
	updateIndependantSizes();
	updateSizeControl();
	markModified();
}

void CLocatedBindableDialog::OnWidth()
{
	updateSizeControl();
}

void CLocatedBindableDialog::OnHeight()
{
	updateSizeControl();
}

void CLocatedBindableDialog::OnNoAutoLod()
{
	auto* particle = dynamic_cast<VX3D::CPSParticle*>(_Bindable);
	if (!particle)
		return;
	particle->disableAutoLOD(GetDlgItemAs<CButton>(IdNoAutoLod)->GetCheck() != 0);
	markModified();
}

void CLocatedBindableDialog::OnGlobalColorLighting()
{
	auto* particle = dynamic_cast<VX3D::CPSParticle*>(_Bindable);
	if (!particle)
		return;
	particle->enableGlobalColorLighting(GetDlgItemAs<CButton>(IdGlobalColorLighting)->GetCheck() == 1);
	// Lighting and blending changes refresh the model state as well; the other switches on this
	// page only mark the node.
	touchPSState();
	markModified();
}

void CLocatedBindableDialog::OnAlignOnMotion()
{
	auto* lookAt = dynamic_cast<VX3D::CPSFaceLookAt*>(_Bindable);
	if (!lookAt)
		return;
	const bool align = GetDlgItemAs<CButton>(IdAlignOnMotion)->GetCheck() != 0;
	lookAt->setAlignOnMotion(align);
	// The dependent controls follow at once, the same way as when the page opens.
	updateValidWndForAlignOnMotion(align);
	markModified();
}

void CLocatedBindableDialog::OnZtest()
{
	UpdateData(TRUE);
	auto* mat = dynamic_cast<VX3D::CPSMaterial*>(_Bindable);
	vxassertmsg(mat, ("mat"));
	if (!mat)
		return;
	mat->enableZTest(GetDlgItemAs<CButton>(IdZTest)->GetCheck() != 0);
	markModified();
}

void CLocatedBindableDialog::OnChangeZbias()
{
	UpdateData(TRUE);
	// A second line exists only once Return has been typed. Ordinary typing therefore leaves the
	// renderer alone, and the value is applied on Return or when the field loses focus.
	if (m_ZBias.GetLineCount() < 2)
		return;
	// Return in the edit: its first two lines joined, then applied.
	char first[1001] = {}, second[1001] = {};
	// An edit control copies a line without a terminator, so the returned count says where to put
	// it. Asking for 1000 of the 1001 bytes leaves room for it.
	first[m_ZBias.GetLine(0, first, 1000)] = '\0';
	second[m_ZBias.GetLine(1, second, 1000)] = '\0';
	m_ZBias.SetWindowText((std::string(first) + second).c_str());
	updateZBias();
}

void CLocatedBindableDialog::OnKillfocusZbias()
{
	updateZBias();
}

// Applies the text of the field. The user sees the bias with the opposite sign: typing 1.5 stores
// -1.5, and init negates again to show 1.50. Both places must keep the same convention.
void CLocatedBindableDialog::updateZBias()
{
	CString text;
	m_ZBias.GetWindowText(text);
	float value = 0.f;
	if (readZBias(text.GetString(), value))
	{
		_Bindable->setZBias(-value);
		markModified();
		return;
	}
	// Refused text is not kept: after the message, field and renderer both return to zero, and the
	// node is marked because the stored bias may have changed.
	MessageBox(getStrRsc(32880).c_str(), getStrRsc(32854).c_str(), MB_ICONERROR);
	m_ZBias.SetWindowText("0.00");
	_Bindable->setZBias(0.f);
	markModified();
}

void CLocatedBindableDialog::OnZalign()
{
	auto* lookAt = dynamic_cast<VX3D::CPSFaceLookAt*>(_Bindable);
	if (!lookAt)
		return;
	lookAt->setZAlign(GetDlgItemAs<CButton>(IdZAlign)->GetCheck() != 0);
	markModified();
}

// Aligning on motion excludes the fake motion blur and the Z alignment, so their controls are
// enabled exactly when it is off. Only the controls change; the values stay in the particle.
void CLocatedBindableDialog::updateValidWndForAlignOnMotion(bool alignOnMotion)
{
	const bool enable = !alignOnMotion;
	for (CWnd* wnd : _MotionBlurWnd)
	{
		// A range editor is switched through its own enableWindow, while the plain label takes the
		// window call.
		if (auto* editor = dynamic_cast<CEditAttribDlg*>(wnd))
			editor->enableWindow(enable);
		else
			wnd->EnableWindow(enable ? TRUE : FALSE);
	}
	GetDlgItem(IdZAlign)->EnableWindow(enable ? TRUE : FALSE);
}

// -- bindable page
CWnd* createBindablePage(CParticleWorkspace::CNode* node, VX3D::CPSLocatedBindable* bindable, CParticleDlg* dlg)
{
	// The page comes back initialised and shown. It is allocated here and not kept, so the caller
	// takes it over.
	auto* page = new CLocatedBindableDialog(node, bindable);
	page->init(dlg);
	return page;
}

} // namespace VXMI
