#include "main_frame.h"
#include "file_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "about_dialog.h"
#include "snapshot_tool_dlg.h"
#include "inspector.h"
#include "skeleton_scale_dlg.h"
#include "particle_dlg.h"
#include "sound_anim_dlg.h"
#include "vegetable_dlg.h"
#include "water_pool_editor.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "win/registry.h"
#include "window_places.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/plane.h"
#include "fog_dlg.h"
#include "prompts.h"
#include "set_value_dlg.h"
#include "animation_dlg.h"
#include "animation_set_dlg.h"
#include "slot_dlg.h"
#include "day_night_dlg.h"
#include "global_wind_dlg.h"
#include "light_group_factor.h"
#include "frame_delay_dlg.h"
#include "color_windows.h"
#include "tune_mrm_dlg.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

namespace
{
// The Window menu: command, flag, in menu order.
struct CWindowCommand
{
	UINT Command;
	bool CMainFrame::*Flag;
	const char* Name;
};
const CWindowCommand WindowCommands[] = {
    {32845, &CMainFrame::ViewAnimation, "ViewAnimation"},
    {32836, &CMainFrame::ViewAnimationSet, "ViewAnimationSet"},
    {32837, &CMainFrame::ViewSlots, "ViewSlots"},
    {32838, &CMainFrame::ViewParticles, "ViewParticles"},
    {32871, &CMainFrame::ViewDayNight, "ViewDayNight"},
    {32873, &CMainFrame::ViewWaterPool, "ViewWaterPool"},
    {32872, &CMainFrame::ViewVegetable, "ViewVegetable"},
    {32883, &CMainFrame::ViewGlobalWind, "ViewGlobalWind"},
    {32902, &CMainFrame::ViewSoundAnimWind, "ViewSoundAnimWind"},
    {32912, &CMainFrame::ViewLightGroupWind, "ViewLightGroupWind"},
    {32955, &CMainFrame::ViewChooseFrameDelay, "ViewChooseFrameDelay"},
    {32956, &CMainFrame::ViewChooseBGColor, "ViewChooseBGColor"},
    {32961, &CMainFrame::ViewChooseSunColor, "ViewChooseSunColor"},
    {32984, &CMainFrame::ViewSkeletonScaleWindow, "ViewSkeletonScaleWindow"},
    {32985, &CMainFrame::ViewTuneMRMWindow, "ViewTuneMRMWindow"},
};

// Move modes by command, the last on the tool bar only.
const UINT MoveCommands[] = {32905, 32906, 32839, 32884, 32959, 32962};

// The texture set of each "Activate texture set" command (the ids are not in menu order).
int textureSetOf(UINT id)
{
	switch (id)
	{
		case 32875:
			return 0;
		case 32877:
			return 1;
		case 32878:
			return 2;
		case 32876:
			return 3;
		default:
			return int(id - 32879) + 4;
	}
}

const std::string SettingsKey = registryPath("scene_dlg");

bool readBinary(const char* name, void* out, size_t size)
{
	VXWIN::CRegValue value;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, SettingsKey, name, value))
		return false;
	// A 4-byte buffer is offered for every value: a longer one is not read.
	if (value.Data.size() > 4 || value.Data.size() < size)
		return false;
	std::memcpy(out, value.Data.data(), size);
	return true;
}

void writeBinary(const char* name, const void* data, size_t size)
{
	VXWIN::CRegValue value;
	value.Type = VXWIN::RegBinary;
	value.Data.assign(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size);
	VXWIN::CRegistry::instance().setValue(VXWIN::HKeyCurrentUser, SettingsKey, name, value);
}

CWnd* toolWindowOf(CModelInspector& v, UINT command)
{
	switch (command)
	{
		case 32845:
			return v._AnimationDlg;
		case 32836:
			return v._AnimationSetDlg;
		case 32837:
			return v._SlotDlg;
		case 32838:
			return v._ParticleDlg;
		case 32871:
			return v._DayNightDlg;
		case 32873:
			return v._WaterPoolDlg;
		case 32872:
			return v._VegetableDlg;
		case 32883:
			return v._GlobalWindDlg;
		case 32902:
			return v._SoundAnimDlg;
		case 32912:
			return v._LightGroupDlg;
		case 32955:
			return v._ChooseFrameDelayDlg;
		case 32956:
			return v._ChooseBGColorDlg;
		case 32961:
			return v._ChooseSunColorDlg;
		case 32984:
			return v._SkeletonScaleDlg;
		case 32985:
			return v._TuneMRMDlg;
		default:
			return nullptr;
	}
}

COLORREF colorRefOf(CRGBA c)
{
	return RGB(c.R, c.G, c.B);
}

// A particle system is measured by playing a copy of it at the viewer's frame step, for its
// estimated duration but no longer than this (this long when it lasts forever).
constexpr float EffectStep = 1.f / 30.f, LongestEffect = 10.f;

// The box that the particles of the model's system fill while it plays from its start, in the
// system's space: the union of its particles' boxes over each step of a copy played alone (the
// precomputed box of a system is a guess, often far from what it draws). The process's random
// generator is put back afterwards, so that the model draws what it would have drawn unmeasured.
// False when no particle shows in that time. developedAt: the time from its start at which the
// particles first fill nearly (95 %) the widest of the steps' boxes, once it has developed.
bool playedEffectBox(VX3D::CParticleSystemModel& model, CAABBox& result, float& developedAt)
{
	VX3D::CParticleSystemShape* shape = model.getPSShape();
	if (!shape || !shape->hasSystem())
		return false;
	const uint32 randomState = crtRandState();
	bool found = false;
	try
	{
		CSmartPtr<VX3D::CParticleSystem> ps = shape->instantiateSystem(model.getOwnerScene(), true);
		if (ps)
		{
			static const CMatrix identity;
			ps->setSysMat(&identity);
			ps->setUserMatrix(&identity);
			ps->stopSound();
			const float estimated = ps->estimateDuration();
			const float duration = estimated > 0.f ? std::min(estimated, LongestEffect) : LongestEffect;
			const int steps = int(std::ceil(duration / EffectStep));
			// The size of the particles' box at each step, 0 where none shows.
			std::vector<float> sizes(size_t(std::max(steps, 0)), 0.f);
			for (int k = 0; k < steps; ++k)
			{
				ps->step(VX3D::PSMotion, EffectStep, *shape, model);
				CAABBox stepBox;
				bool stepFound = false;
				for (uint32 p = 0; p < ps->getNbProcess(); ++p)
				{
					VX3D::CParticleSystemProcess* process = ps->getProcess(p);
					CAABBox box;
					if (!process->computeBBox(box))
						continue;
					if (process->getMatrixMode() != VX3D::PSSystemMatrix)
						box = CAABBox::transformAABBox(
						    VX3D::CPSLocated::getConversionMatrix(*ps, VX3D::PSSystemMatrix, process->getMatrixMode()),
						    box);
					stepBox = stepFound ? CAABBox::computeAABBoxUnion(stepBox, box) : box;
					stepFound = true;
				}
				if (!stepFound)
					continue;
				sizes[size_t(k)] = stepBox.getHalfSize().norm();
				result = found ? CAABBox::computeAABBoxUnion(result, stepBox) : stepBox;
				found = true;
			}
			const float widest = sizes.empty() ? 0.f : *std::max_element(sizes.begin(), sizes.end());
			const auto developed =
			    std::find_if(sizes.begin(), sizes.end(), [&](float size) { return size >= 0.95f * widest; });
			developedAt = float(developed - sizes.begin() + 1) * EffectStep;
		}
	}
	catch (const std::exception& e)
	{
		vxwarning("Model inspector: the particle system cannot be measured: %s", e.what());
		found = false;
	}
	crtSrand(randomState);
	return found;
}

// Where a skin on that skeleton is drawn from where it was bound, by the bones' pose computed last:
// the move of the first bone it uses (of the skeleton's first when it tells none) from its bind
// pose, in the skeleton's space.
CMatrix skinPlacement(const VX3D::CTransformShape& skin, const VX3D::CSkeletonModel& skeleton)
{
	size_t bone = 0;
	if (const std::vector<sint32>* bones = skin.getSkinBoneUsage())
		for (const sint32 id : *bones)
			if (id >= 0 && size_t(id) < skeleton.Bones.size())
			{
				bone = size_t(id);
				break;
			}
	const VX3D::CBone& b = skeleton.Bones[bone];
	CMatrix placement = b.getLocalSkeletonMatrix();
	placement *= b.getBoneBase().InverseBindMatrix;
	return placement;
}

// Where the model is drawn in the world by the matrices set now: its own under those of the models
// it hangs under, which the scene composes only in its hierarchy step (not yet run for a shot).
CMatrix worldMatrixOf(VX3D::CTransform& model)
{
	CMatrix world = model.getMatrix();
	for (VX3D::CTransform* parent = model.hrcGetParent(); parent; parent = parent->hrcGetParent())
	{
		CMatrix above = parent->getMatrix();
		above *= world;
		world = above;
	}
	return world;
}

// Per skeleton, the bones the skins of the view bound to it are weighted to, which the skeleton
// counts as used along with the bones above them.
using CSkinBones = std::map<const VX3D::CSkeletonModel*, std::vector<bool>>;
CSkinBones skinBonesOf(CModelInspector& view)
{
	CSkinBones bones;
	for (uint32 i = 0; i < view.getNumInstance(); ++i)
	{
		VX3D::CTransformShape* shape = view.getInstance(i)->TransformShape;
		VX3D::CSkeletonModel* skeleton = shape ? shape->getFatherSkeletonModel() : nullptr;
		const std::vector<sint32>* used =
		    skeleton && shape->getStateFlag(VX3D::CTransform::IsSkinned) ? shape->getSkinBoneUsage() : nullptr;
		if (!used)
			continue;
		std::vector<bool>& flags = bones[skeleton];
		flags.resize(skeleton->Bones.size());
		for (const sint32 id : *used)
			if (id >= 0 && size_t(id) < flags.size())
				flags[size_t(id)] = true;
	}
	return bones;
}

// The box of the skeleton's bones in their pose: those its skins are weighted to (not the bare
// bones above them, as a root at the origin that a walk leaves behind) and those a sticked object
// hangs from; false when none is.
bool usedBonesBox(VX3D::CSkeletonModel& skeleton, const CSkinBones& skinBones, CAABBox& box)
{
	// Poses every bone.
	if (!skeleton.computeAnimatedBonesBox(box, true, false))
		return false;
	const auto skinned = skinBones.find(&skeleton);
	const auto& usage = skeleton.getBoneUsageRecords();
	bool any = false;
	for (size_t i = 0; i < skeleton.Bones.size(); ++i)
	{
		const bool weighted = skinned != skinBones.end() && i < skinned->second.size() && skinned->second[i];
		const bool sticked = i < usage.size() && (usage[i].StickUsage || usage[i].CLodStickUsage);
		if (!weighted && !sticked)
			continue;
		const CVector p = skeleton.Bones[i].getLocalSkeletonMatrix().getPos();
		if (!any)
		{
			box.setCenter(p);
			box.setHalfSize(CVector::Zero);
			any = true;
		}
		else
			box.extend(p);
	}
	return any;
}

// Where the entry's shape lies in the world, as Reset camera frames it: false when it shows no
// box (a skeleton without bones). developedAt: when a particle system has developed.
bool entrySphere(VX3D::CTransformShape& shape, const CSkinBones& skinBones, CSceneSphere& sphere, float& developedAt)
{
	developedAt = 0.f;
	// A particle system by what it draws.
	CAABBox box;
	auto* effect = dynamic_cast<VX3D::CParticleSystemModel*>(&shape);
	float played = 0.f;
	if (effect && playedEffectBox(*effect, box, played))
		developedAt = played;
	else
		shape.getAABBox(box);
	// A skeleton's shape box is a fixed default: its bones in their pose count instead, those that
	// move a skin or a sticked object (a bare root at the origin is not drawn), else them all. A
	// skin's box is where it was bound (around its skeleton's place there, not the origin): it
	// is placed by its bones' move from there, in its skeleton's space, which the skeleton
	// model places.
	CMatrix matrix;
	if (auto* skeleton = dynamic_cast<VX3D::CSkeletonModel*>(&shape))
	{
		if (!usedBonesBox(*skeleton, skinBones, box) && !skeleton->computeAnimatedBonesBox(box, true, false))
			return false;
		matrix = worldMatrixOf(*skeleton);
	}
	else if (VX3D::CSkeletonModel* skeleton = shape.getFatherSkeletonModel())
	{
		if (skeleton->Bones.empty())
			return false;
		matrix = worldMatrixOf(*skeleton);
		CAABBox bones;
		if (shape.getStateFlag(VX3D::CTransform::IsSkinned) && skeleton->computeAnimatedBonesBox(bones, true, false))
			matrix *= skinPlacement(shape, *skeleton);
	}
	else
		matrix = worldMatrixOf(shape);
	// Under a scale of other sizes on its axes, the largest holds the box.
	CBSphere placed;
	CBSphere(box.getCenter(), box.getHalfSize().norm()).applyTransform(matrix, placed);
	sphere = CSceneSphere{placed.Center, placed.Radius};
	return true;
}
} // namespace

CSceneSphere mergeSpheres(const CSceneSphere& kept, const CSceneSphere& added)
{
	const CVector& C = kept.Center;
	const float R = kept.Radius;
	const CVector& c = added.Center;
	const float r = added.Radius;
	CVector d = C - c;
	if (d.norm() == 0.f)
		// Coinciding centres: the larger sphere holds the other.
		return {C, std::max(R, r)};
	d.normalize();
	CVector A = C + d * R;
	if ((A - c).norm() < r)
		A = c + d * r;
	CVector B = c - d * r;
	if ((B - C).norm() < R)
		B = C - d * R;
	return {(A + B) * 0.5f, (B - A).norm() / 2};
}

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
ON_COMMAND(57601, &CMainFrame::OnFileOpen)
ON_COMMAND(32863, &CMainFrame::OnRemoveAll)
ON_COMMAND(32826, &CMainFrame::OnLoadConfig)
ON_COMMAND(32827, &CMainFrame::OnSaveConfig)
ON_COMMAND(32986, &CMainFrame::OnSnapshotTool)
ON_COMMAND(32824, &CMainFrame::OnFileExit)
ON_COMMAND(32833, &CMainFrame::OnSetMoveSpeed)
ON_COMMAND(32828, &CMainFrame::OnSetBackground)
ON_COMMAND(32890, &CMainFrame::OnActivateFog)
ON_COMMAND(32891, &CMainFrame::OnSetupFog)
ON_COMMAND(32829, &CMainFrame::OnResetCamera)
ON_COMMAND(32908, &CMainFrame::OnResetSceneMatrix)
ON_COMMAND(32960, &CMainFrame::OnResetFXMatrix)
ON_COMMAND(32963, &CMainFrame::OnResetFXUserMatrix)
ON_COMMAND(32909, &CMainFrame::OnSetSceneRotation)
ON_COMMAND_RANGE(32875, 32882, &CMainFrame::OnTextureSet)
ON_COMMAND(32903, &CMainFrame::OnShuffleTextureSet)
ON_COMMAND(32964, &CMainFrame::OnShowSceneMatrix)
ON_COMMAND(32965, &CMainFrame::OnShowFXMatrix)
ON_COMMAND(32966, &CMainFrame::OnShowFXUserMatrix)
ON_COMMAND(32983, &CMainFrame::OnShowOcclusionTestMeshs)
ON_COMMAND(32825, &CMainFrame::OnClearScene)
ON_COMMAND(32910, &CMainFrame::OnReloadTextures)
ON_COMMAND(32911, &CMainFrame::OnShootScene)
ON_COMMAND_RANGE(32914, 32921, &CMainFrame::OnSceneCamera)
ON_COMMAND_RANGE(32905, 32906, &CMainFrame::OnMoveMode)
ON_COMMAND_RANGE(32839, 32839, &CMainFrame::OnMoveMode)
ON_COMMAND_RANGE(32884, 32884, &CMainFrame::OnMoveMode)
ON_COMMAND_RANGE(32959, 32959, &CMainFrame::OnMoveMode)
ON_COMMAND_RANGE(32962, 32962, &CMainFrame::OnMoveMode)
ON_COMMAND_RANGE(32836, 32838, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32845, 32845, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32871, 32873, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32883, 32883, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32902, 32902, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32912, 32912, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32955, 32956, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32961, 32961, &CMainFrame::OnWindow)
ON_COMMAND_RANGE(32984, 32985, &CMainFrame::OnWindow)
ON_COMMAND(32858, &CMainFrame::OnHelpAbout)
ON_COMMAND_RANGE(32830, 32832, &CMainFrame::OnObjectMode)
ON_COMMAND_RANGE(32840, 32842, &CMainFrame::OnTranslate)
ON_COMMAND_RANGE(32810, 32812, &CMainFrame::OnRotateAxis)
ON_UPDATE_COMMAND_UI_RANGE(32836, 32838, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32845, 32845, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32871, 32873, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32883, 32883, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32902, 32902, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32912, 32912, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32955, 32956, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32961, 32961, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32984, 32985, &CMainFrame::OnUpdateWindow)
ON_UPDATE_COMMAND_UI_RANGE(32830, 32832, &CMainFrame::OnUpdateObjectMode)
ON_UPDATE_COMMAND_UI_RANGE(32840, 32842, &CMainFrame::OnUpdateTranslate)
ON_UPDATE_COMMAND_UI_RANGE(32905, 32906, &CMainFrame::OnUpdateMoveMode)
ON_UPDATE_COMMAND_UI_RANGE(32839, 32839, &CMainFrame::OnUpdateMoveMode)
ON_UPDATE_COMMAND_UI_RANGE(32884, 32884, &CMainFrame::OnUpdateMoveMode)
ON_UPDATE_COMMAND_UI_RANGE(32959, 32959, &CMainFrame::OnUpdateMoveMode)
ON_UPDATE_COMMAND_UI_RANGE(32962, 32962, &CMainFrame::OnUpdateMoveMode)
ON_UPDATE_COMMAND_UI_RANGE(32964, 32966, &CMainFrame::OnUpdateShow)
ON_UPDATE_COMMAND_UI_RANGE(32983, 32983, &CMainFrame::OnUpdateShow)
ON_UPDATE_COMMAND_UI_RANGE(32914, 32921, &CMainFrame::OnUpdateSceneCamera)
END_MESSAGE_MAP()

CMainFrame::CMainFrame(CModelInspector* objView, TWindowProcHook windowProcHook)
    : WindowProcHook(windowProcHook), ObjView(objView)
{
	BackGroundColor = objView->getBackGroundColor();
	PopupListener.ObjView = objView;
	PopupListener.MainFrame = this;
	CVYXU::EventServer.addListener(MouseDownEventId, &PopupListener);
}

CMainFrame::~CMainFrame()
{
	CVYXU::EventServer.removeListener(MouseDownEventId, &PopupListener);
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
	if (CFrameWnd::OnCreate(cs) == -1)
		return -1;
	if (!ToolBar.CreateEx(this, TBSTYLE_FLAT,
	                      WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
	                          CBRS_SIZE_DYNAMIC) ||
	    !ToolBar.LoadToolBar(1069))
		return -1;
	const UINT indicators[] = {ID_SEPARATOR};
	if (!StatusBar.Create(this) || !StatusBar.SetIndicators(indicators, 1))
		return -1;
	for (int i : {0, 1, 2, 8, 9, 10, 11})
		ToolBar.SetButtonStyle(i, TBBS_CHECKGROUP);
	for (int i : {4, 5, 6})
		ToolBar.SetButtonStyle(i, TBBS_CHECKBOX);
	ToolBar.EnableDocking(CBRS_ALIGN_ANY);
	EnableDocking(CBRS_ALIGN_ANY);
	DockControlBar(&ToolBar);
	return 0;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
	if (CVYXU::Driver && WindowProcHook)
		WindowProcHook(VX3D::vxWindow(m_hWnd), message, wParam, lParam);
	return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::setStatusText(const char* text)
{
	if (StatusBar.m_hWnd)
		StatusBar.SetPaneText(0, text);
}

void CMainFrame::persistSettings(bool load)
{
	if (!settingsKept())
		return;
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	if (load)
	{
		if (!registry.keyExists(VXWIN::HKeyCurrentUser, SettingsKey))
			return;
		for (const CWindowCommand& w : WindowCommands)
		{
			uint8 flag = 0;
			if (readBinary(w.Name, &flag, 1))
				this->*w.Flag = flag != 0;
		}
		readBinary("MoveSpeed", &MoveSpeed, 4);
		readBinary("ObjectMode", &ObjectMode, 4);
		uint8 colour[4];
		if (readBinary("BackGroundColor", colour, 4))
			BackGroundColor = CRGBA(colour[0], colour[1], colour[2], colour[3]);
		readBinary("GlobalWindPower", &GlobalWindPower, 4);
		return;
	}
	if (!registry.createKey(VXWIN::HKeyCurrentUser, SettingsKey))
		return;
	for (const CWindowCommand& w : WindowCommands)
	{
		const uint8 flag = this->*w.Flag ? 1 : 0;
		writeBinary(w.Name, &flag, 1);
	}
	writeBinary("MoveSpeed", &MoveSpeed, 4);
	writeBinary("ObjectMode", &ObjectMode, 4);
	const uint8 colour[4] = {BackGroundColor.R, BackGroundColor.G, BackGroundColor.B, BackGroundColor.A};
	writeBinary("BackGroundColor", colour, 4);
	writeBinary("GlobalWindPower", &GlobalWindPower, 4);
}

bool* CMainFrame::windowFlag(UINT command)
{
	for (const CWindowCommand& w : WindowCommands)
		if (w.Command == command)
			return &(this->*w.Flag);
	return nullptr;
}

void CMainFrame::updateToolWindows()
{
	for (const CWindowCommand& w : WindowCommands)
		if (CWnd* window = toolWindowOf(*ObjView, w.Command))
			if (window->m_hWnd)
				window->ShowWindow(this->*w.Flag ? SW_SHOW : SW_HIDE);
}

void CMainFrame::resetCamera()
{
	EffectsDevelopedAt = 0.f;
	CSceneSphere result{CVector(0, 0, 0), 10.f};
	bool found = false;
	const CSkinBones skinBones = skinBonesOf(*ObjView);
	for (uint32 i = 0; i < ObjView->getNumInstance(); ++i)
	{
		VX3D::CTransformShape* shape = ObjView->getInstance(i)->TransformShape;
		CSceneSphere sphere;
		float developedAt = 0.f;
		if (!shape || !entrySphere(*shape, skinBones, sphere, developedAt))
			continue;
		EffectsDevelopedAt = std::max(EffectsDevelopedAt, developedAt);
		result = found ? mergeSpheres(result, sphere) : sphere;
		found = true;
	}
	ObjView->setSceneCenter(result.Center);
	Framed = false;
	if (!CVYXU::Camera)
		return;
	// The field of view of the view's size now.
	ObjView->updateCameraFrustums();
	// Far enough along the diagonal for the whole sphere to fit in the narrower field of view, the
	// planes around it with room to turn and pull back.
	const float radius = std::max(result.Radius, 1e-4f);
	const VX3D::CFrustum& frustum = CVYXU::Camera->getFrustum();
	const float width = frustum.Right - frustum.Left, height = frustum.Top - frustum.Bottom;
	const float extent = height > 0.f ? std::min(width, height) : width;
	const float halfTan = frustum.Near > 0.f && extent > 0.f ? extent / (2.f * frustum.Near) : 0.f;
	const float halfSin = halfTan > 0.f ? halfTan / std::sqrt(1.f + halfTan * halfTan) : 0.5f;
	const float distance = radius / halfSin;
	const float zfar = (distance + radius) * 10.f;
	const CVector eye = result.Center + CVector(0.57735f, 0.57735f, 0.57735f) * distance;
	// Far from the origin the depth of what is drawn is rounded to the spacing of floats there,
	// and a near plane within a few of those steps lets the rounding clip a small model away:
	// keep it some 64 steps out, yet halfway short of the sphere.
	const float rounding = (eye.norm() + radius) * 64.f * std::numeric_limits<float>::epsilon();
	const float znear = std::max(zfar * 1e-4f, std::min(rounding, (distance - radius) * 0.5f));
	ObjView->setCameraClip(znear, zfar);
	CVYXU::Camera->lookAt(eye, result.Center, 0.f);
	// A shape whose distance of disappearance is shorter than that (the export's default is
	// 1000) is kept in view from there and somewhat behind.
	for (uint32 i = 0; i < ObjView->getNumInstance(); ++i)
		if (VX3D::CTransformShape* shape = ObjView->getInstance(i)->TransformShape)
		{
			const float needed = (eye - worldMatrixOf(*shape).getPos()).norm() * 2.f;
			if (shape->getDistMax() >= 0.f && shape->getDistMax() < needed)
				shape->setDistMax(needed);
		}
	VX3D::CEvent3dMouseListener& listener = ObjView->getMouseListener();
	listener.setMatrix(CVYXU::Camera->getMatrix());
	listener.setFrustum(CVYXU::Camera->getFrustum());
	listener.setViewport(VX3D::CViewport());
	listener.setHotSpot(result.Center);
	listener.setMouseMode(VX3D::U3dMouseListener::objectMode);
	ObjView->getObjectLightTestMatrix().setPos(result.Center);
	if (CVYXU::Driver)
	{
		CVYXU::Driver->getWindowSize(FramedWidth, FramedHeight);
		CVYXU::Camera->getMatrix().get(FramedView);
		Framed = true;
	}
}

void CMainFrame::followViewSize(const CMatrix& view)
{
	if (!Framed || !CVYXU::Driver)
		return;
	float now[16];
	view.get(now);
	if (std::memcmp(now, FramedView, sizeof(now)) != 0)
	{
		Framed = false;
		return;
	}
	// The horizontal field of view stays: a wider view sees less height.
	uint32 width = 0, height = 0;
	CVYXU::Driver->getWindowSize(width, height);
	if (width != FramedWidth || height != FramedHeight)
		resetCamera();
}

void CMainFrame::setMoveMode(int mode)
{
	if (mode == MoveMode)
		return;
	MoveMode = mode;
	ToolBar.Invalidate();
	VX3D::CEvent3dMouseListener& listener = ObjView->getMouseListener();
	VX3D::CTransform* root = ObjView->getRootTransform();
	CParticleDlg* particles = ObjView->_ParticleDlg;
	listener.enableModelMatrixEdition(mode != 0);
	listener.enableHorizontalPlaneTranslation(false);
	switch (mode)
	{
		case 1:
			listener.setModelMatrix(root ? root->getMatrix() : CMatrix());
			listener.setModelSpaceMatrix(CMatrix());
			break;
		case 2:
			listener.setModelMatrix(particles ? particles->getElementMatrix() : CMatrix());
			listener.setModelSpaceMatrix(CMatrix());
			break;
		case 3:
			listener.enableHorizontalPlaneTranslation(true);
			listener.setModelMatrix(ObjView->getObjectLightTestMatrix());
			listener.setModelSpaceMatrix(root ? root->getMatrix().inverted() : CMatrix());
			break;
		case 4:
			listener.setModelMatrix(particles ? particles->getPSMatrix() : CMatrix());
			listener.setModelSpaceMatrix(CMatrix());
			break;
		case 5:
			listener.setModelMatrix(ObjView->getFXUserMatrix());
			listener.setModelSpaceMatrix(CMatrix());
			break;
		default:
			break;
	}
}

// Commands ---------------------------------------------------------------------------------

void CMainFrame::OnFileOpen()
{
	updateToolWindows();
	const std::vector<std::string> paths =
	    askFilesToOpen(this, {"*.shape;*.ig;*.ps", nullptr, OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_HIDEREADONLY,
	                          "All Vyx Files (*.shape;*.ps;*.ig)|*.shape;*.ps;*.ig|Vyx Shape Files (*.shape)|*.shape|"
	                          "Vyx Particule System Files (*.ps)|*.ps|Vyx Instance Group Files (*.ig)|*.ig|"
	                          "All Files (*.*)|*.*||"});
	std::vector<std::string> shapes;
	for (const std::string& path : paths)
	{
		// An instance group by its extension (a name that only holds ".ig" elsewhere is a shape).
		std::string ext =
		    path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
		for (char& c : ext)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		if (ext == ".ig")
		{
			if (ObjView->loadInstanceGroup(path.c_str()))
				resetCamera();
		}
		else
			shapes.push_back(path);
	}
	if (shapes.empty())
		return;
	const std::string skeletonName = askFileToOpen(this, {".skel", nullptr, OFN_HIDEREADONLY,
	                                                      "Vyx Skeleton Files (*.skel)|*.skel|All Files (*.*)|*.*||"})
	                                     .value_or("");
	// The skeleton opened takes the scale editor's place.
	if (!skeletonName.empty() && !ObjView->mayReplaceEditedSkeleton())
		return;
	if (ObjView->loadMesh(shapes, skeletonName.c_str()))
		resetCamera();
}

void CMainFrame::OnRemoveAll()
{
	if (MessageBox("Delete all instances from scene ?", "Model Inspector", MB_YESNO) != IDYES ||
	    !ObjView->mayReplaceEditedSkeleton())
		return;
	ObjView->removeAllInstancesFromScene();
	resetCamera();
}

static CFileAsk stateFiles()
{
	return {".micgf", "*.micgf", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
	        "Vyx Model inspector config (*.micgf)|*.micgf|All Files (*.*)|*.*||"};
}

bool CMainFrame::anyInView(uint32 firstEntry) const
{
	if (!CVYXU::Camera)
		return true;
	std::vector<CPlane> planes;
	CVYXU::Camera->computePyramidPlanes(planes, false);
	const CSkinBones skinBones = skinBonesOf(*ObjView);
	for (uint32 i = firstEntry; i < ObjView->getNumInstance(); ++i)
	{
		VX3D::CTransformShape* shape = ObjView->getInstance(i)->TransformShape;
		CSceneSphere sphere;
		float developedAt = 0.f;
		if (!shape || !entrySphere(*shape, skinBones, sphere, developedAt))
			continue;
		if (std::all_of(planes.begin(), planes.end(),
		                [&](const CPlane& p)
		                {
			                const float normal = CVector(p.a, p.b, p.c).norm();
			                return normal == 0.f || p * sphere.Center <= sphere.Radius * normal;
		                }))
			return true;
	}
	return false;
}

void CMainFrame::OnLoadConfig()
{
	// A skeleton the file holds takes the scale editor's place.
	if (!ObjView->mayReplaceEditedSkeleton())
		return;
	if (auto path = askFileToOpen(this, stateFiles()))
	{
		const uint32 before = ObjView->getNumInstance();
		ObjView->loadStateFile(*path);
		// What it loaded is framed, as Open frames what it opens, when none of it is in view.
		if (ObjView->getNumInstance() > before && !anyInView(before))
			resetCamera();
	}
	updateToolWindows();
}

void CMainFrame::OnSaveConfig()
{
	if (auto path = askFileToSave(this, stateFiles()))
		ObjView->saveStateFile(*path);
	updateToolWindows();
}

void CMainFrame::OnSnapshotTool()
{
	CSnapshotToolDlg dialog(ObjView, nullptr);
	dialog.DoModal();
}

void CMainFrame::OnFileExit()
{
	if (!ObjView || ObjView->mayClose())
	{
		// Stored as closing the viewer stores it, which finds the frame gone.
		saveWindowPosition(this, MainFramePlace);
		DestroyWindow();
	}
}

void CMainFrame::OnClose()
{
	if (!ObjView || ObjView->mayClose())
	{
		saveWindowPosition(this, MainFramePlace);
		CFrameWnd::OnClose();
	}
}

void CMainFrame::OnSetMoveSpeed()
{
	CSetValueDlg dialog(this);
	dialog.Title = "Select your move speed";
	dialog.Value = formatReal("%f", double(MoveSpeed)).c_str();
	if (dialog.DoModal() == IDOK)
		MoveSpeed = scanFloat(dialog.Value.GetString());
}

void CMainFrame::OnSetBackground()
{
	BackGroundColor = ObjView->getBackGroundColor();
	CColorDialog dialog(colorRefOf(BackGroundColor), CC_FULLOPEN | CC_ANYCOLOR, this);
	if (dialog.DoModal() != IDOK)
		return;
	const COLORREF c = dialog.GetColor();
	BackGroundColor.R = GetRValue(c);
	BackGroundColor.G = GetGValue(c);
	BackGroundColor.B = GetBValue(c);
	ObjView->setBackGroundColor(BackGroundColor);
}

void CMainFrame::OnActivateFog()
{
	VX3D::IDriver* driver = CVYXU::Driver;
	FogActive = !FogActive;
	if (driver)
	{
		if (!FogActive)
			driver->enableFog(false);
		else
		{
			driver->setupFog(FogStart, FogEnd, ObjView->getBackGroundColor());
			driver->enableFog(true);
		}
	}
	if (CMenu* menu = GetMenu())
		menu->CheckMenuItem(32890, MF_BYCOMMAND | (FogActive ? MF_CHECKED : MF_UNCHECKED));
}

void CMainFrame::OnSetupFog()
{
	CFogDlg dialog(this);
	dialog.FogStart = FogStart;
	dialog.FogEnd = FogEnd;
	if (dialog.DoModal() != IDOK)
		return;
	FogStart = std::clamp(dialog.FogStart, 0.f, 1000.f);
	FogEnd = std::clamp(dialog.FogEnd, 0.f, 1000.f);
	if (CVYXU::Driver)
		CVYXU::Driver->setupFog(FogStart, FogEnd, ObjView->getBackGroundColor());
}

void CMainFrame::OnResetSceneMatrix()
{
	if (VX3D::CTransform* root = ObjView->getRootTransform())
	{
		root->setTransformMode(VX3D::ITransformable::DirectMatrix, CMatrix::ZXY);
		root->setMatrix(CMatrix());
	}
	if (MoveMode == 1)
		ObjView->getMouseListener().setModelMatrix(CMatrix());
}

void CMainFrame::OnResetFXMatrix()
{
	if (ObjView->_ParticleDlg)
		ObjView->_ParticleDlg->setPSMatrix(CMatrix());
	if (MoveMode == 4)
		ObjView->getMouseListener().setModelMatrix(CMatrix());
}

void CMainFrame::OnResetFXUserMatrix()
{
	ObjView->getFXUserMatrix() = CMatrix();
	if (MoveMode == 5)
		ObjView->getMouseListener().setModelMatrix(CMatrix());
}

void CMainFrame::OnSetSceneRotation()
{
	CSceneRotDlg dialog(this);
	dialog.RotX = formatReal("%f", double(SceneRotX)).c_str();
	dialog.RotY = formatReal("%f", double(SceneRotY)).c_str();
	dialog.RotZ = formatReal("%f", double(SceneRotZ)).c_str();
	if (dialog.DoModal() != IDOK)
		return;
	SceneRotX = scanFloat(dialog.RotX.GetString());
	SceneRotY = scanFloat(dialog.RotY.GetString());
	SceneRotZ = scanFloat(dialog.RotZ.GetString());
	const float toRadians = 3.1415927f / 180.f;
	CMatrix m;
	m.identity();
	m.rotate(CVector(SceneRotX * toRadians, SceneRotY * toRadians, SceneRotZ * toRadians), CMatrix::ZXY);
	if (VX3D::CTransform* root = ObjView->getRootTransform())
	{
		root->setTransformMode(VX3D::ITransformable::DirectMatrix, CMatrix::ZXY);
		root->setMatrix(m);
	}
	if (MoveMode == 1)
		ObjView->getMouseListener().setModelMatrix(m);
}

void CMainFrame::OnTextureSet(UINT id)
{
	ObjView->selectTextureSet(uint32(textureSetOf(id)));
}

void CMainFrame::OnShuffleTextureSet()
{
	ObjView->shuffleTextureSet();
}

void CMainFrame::OnShowSceneMatrix()
{
	ObjView->_SceneMatrixVisible = !ObjView->_SceneMatrixVisible;
}

void CMainFrame::OnShowFXMatrix()
{
	ObjView->_FXMatrixVisible = !ObjView->_FXMatrixVisible;
}

void CMainFrame::OnShowFXUserMatrix()
{
	ObjView->_FXUserMatrixVisible = !ObjView->_FXUserMatrixVisible;
}

void CMainFrame::OnShowOcclusionTestMeshs()
{
	ObjView->_OcclusionTestMeshsVisible = !ObjView->_OcclusionTestMeshsVisible;
}

void CMainFrame::OnClearScene()
{
	if (!ObjView->mayReplaceEditedSkeleton())
		return;
	ObjView->removeAllInstancesFromScene();
	ToolBar.Invalidate();
}

void CMainFrame::OnReloadTextures()
{
	ObjView->reloadTextures();
}

void CMainFrame::OnShootScene()
{
	ObjView->shootScene();
}

void CMainFrame::OnSceneCamera(UINT id)
{
	ObjectMode = 2;
	ObjView->setCurrentCamera(sint32(id - 32914));
	ToolBar.Invalidate();
	OnUpdateFrameMenu();
}

void CMainFrame::OnMoveMode(UINT id)
{
	for (int mode = 0; mode < 6; ++mode)
		if (MoveCommands[mode] == id)
			setMoveMode(mode);
}

void CMainFrame::OnWindow(UINT id)
{
	if (bool* flag = windowFlag(id))
		*flag = !*flag;
	updateToolWindows();
}

void CMainFrame::OnHelpAbout()
{
	CAboutDialog about;
	about.DoModal();
}

void CMainFrame::OnObjectMode(UINT id)
{
	static const int modes[] = {1, 0, 2};
	ObjectMode = modes[id - 32830];
	ToolBar.Invalidate();
}

void CMainFrame::OnTranslate(UINT id)
{
	bool* flags[] = {&TranslateX, &TranslateY, &TranslateZ};
	const uint axis = id - 32840;
	*flags[axis] = !*flags[axis];
	ObjView->getMouseListener().enableModelTranslationAxis(axis, *flags[axis]);
}

void CMainFrame::OnRotateAxis(UINT id)
{
	ObjView->getMouseListener().setModelMatrixRotationAxis(VX3D::CEvent3dMouseListener::TAxis(id - 32810));
}

// Command states --------------------------------------------------------------------------

void CMainFrame::OnUpdateWindow(CCmdUI* cmd)
{
	if (bool* flag = windowFlag(cmd->m_nID))
		cmd->SetCheck(*flag ? 1 : 0);
}

void CMainFrame::OnUpdateObjectMode(CCmdUI* cmd)
{
	static const int modes[] = {1, 0, 2};
	cmd->SetCheck(ObjectMode == modes[cmd->m_nID - 32830] ? 1 : 0);
	if (cmd->m_nID == 32832)
		cmd->Enable(!ObjView->getCameras().empty());
}

void CMainFrame::OnUpdateTranslate(CCmdUI* cmd)
{
	const bool flags[] = {TranslateX, TranslateY, TranslateZ};
	cmd->SetCheck(flags[cmd->m_nID - 32840] ? 1 : 0);
}

void CMainFrame::OnUpdateMoveMode(CCmdUI* cmd)
{
	for (int mode = 0; mode < 6; ++mode)
		if (MoveCommands[mode] == cmd->m_nID)
			cmd->SetCheck(MoveMode == mode ? 1 : 0);
	if (cmd->m_nID == 32959 && ObjView->_ParticleDlg)
		cmd->Enable(!ObjView->_ParticleDlg->isActiveSystemStuckToBone());
	if (cmd->m_nID == 32884)
	{
		// Only the export's View makes the test object, over its collision data.
		const bool test = ObjView->getObjectLightTest() != nullptr;
		cmd->Enable(test);
		cmd->SetTip(test ? ""
		                 : "Move light test: no test object (the export's View of a scene with collisions makes it)");
	}
}

void CMainFrame::OnUpdateShow(CCmdUI* cmd)
{
	bool shown = false;
	switch (cmd->m_nID)
	{
		case 32964:
			shown = ObjView->_SceneMatrixVisible;
			break;
		case 32965:
			shown = ObjView->_FXMatrixVisible;
			break;
		case 32966:
			shown = ObjView->_FXUserMatrixVisible;
			break;
		default:
			shown = ObjView->_OcclusionTestMeshsVisible;
			break;
	}
	cmd->SetCheck(shown ? 1 : 0);
}

void CMainFrame::OnUpdateSceneCamera(CCmdUI* cmd)
{
	const uint32 n = cmd->m_nID - 32914;
	const std::vector<uint32>& cameras = ObjView->getCameras();
	const bool enabled = n < cameras.size();
	cmd->Enable(enabled);
	if (!enabled)
	{
		cmd->SetCheck(0);
		cmd->SetText("No camera");
		return;
	}
	cmd->SetCheck(ObjectMode == 2 && ObjView->getCurrentCamera() == sint32(n) ? 1 : 0);
	CInstanceEntry* instance = ObjView->getInstance(cameras[n]);
	vxassertmsg(instance && instance->Camera, ("instance->Camera"));
	cmd->SetText(("Camera " + (instance ? instance->Saved.ShapeFilename : std::string())).c_str());
}

// The popup of the right button ------------------------------------------------------------

void CSceneDlgMouseListener::process(const CInputEvent& event)
{
	if (event.ClassId != MouseDownEventId)
		return;
	const auto& mouse = static_cast<const CEventMouse&>(event);
	if (mouse.Button != 4 || !MainFrame || !MainFrame->m_hWnd || !CVYXU::Driver)
		return;
	CMenu menu;
	if (!menu.LoadMenu(1055))
		return;
	const uint axis = uint(ObjView->getMouseListener().getModelMatrixRotationAxis());
	for (uint i = 0; i < 3; ++i)
		menu.CheckMenuItem(32810 + i, MF_BYCOMMAND | (i == axis ? MF_CHECKED : MF_UNCHECKED));
	CMenu* subMenu = menu.GetSubMenu(0);
	vxassertmsg(subMenu, ("subMenu"));
	if (!subMenu)
		return;
	HWND wnd = reinterpret_cast<HWND>(CVYXU::Driver->getDisplay());
	vxassertmsg(::IsWindow(wnd), ("::IsWindow(wnd)"));
	RECT r{};
	::GetWindowRect(wnd, &r);
	const int x = r.left + int(mouse.X * float(r.right - r.left));
	const int y = r.top + int((1.f - mouse.Y) * float(r.bottom - r.top));
	subMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, MainFrame);
}

// The view ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInspView, CView)

LRESULT CInspView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
	if (CVYXU::Driver && _MainFrame && _MainFrame->WindowProcHook)
		_MainFrame->WindowProcHook(VX3D::vxWindow(m_hWnd), message, wParam, lParam);
	return CView::WindowProc(message, wParam, lParam);
}

} // namespace VXMI
