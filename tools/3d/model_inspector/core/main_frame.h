// The viewer's top-level window: menu, tool bar, status bar and the 3D view; the user's view
// settings, kept in the registry between runs, and every menu and tool-bar command.
#ifndef VX_MI_MAIN_FRAME_H
#define VX_MI_MAIN_FRAME_H

#include "ui/framework.h"
#include "vyx/3d/driver.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VXMI
{

class CModelInspector;
class CMainFrame;

// The right button in the 3D view: the rotation-axis popup.
class CSceneDlgMouseListener : public VXMISC::IEventListener
{
public:
	CModelInspector* ObjView = nullptr;
	CMainFrame* MainFrame = nullptr;
	void process(const VXMISC::CInputEvent& event) override;
};

// One sphere of the scene, for Reset camera.
struct CSceneSphere
{
	VXMISC::CVector Center;
	float Radius;
};
// The smallest sphere along the line of centres that holds both; coinciding centres keep the
// larger one.
CSceneSphere mergeSpheres(const CSceneSphere& kept, const CSceneSphere& added);

class CMainFrame : public CFrameWnd
{
public:
	// What the frame hands every message it gets, with its own window.
	using TWindowProcHook = VX3D::TWindowProc;

	CMainFrame(CModelInspector* objView, TWindowProcHook windowProcHook);
	~CMainFrame() override;

	// The settings under scene_dlg: read (a missing key or value leaves the member) or written.
	void persistSettings(bool load);
	// Shows the tool windows whose flag is set, hides the others.
	void updateToolWindows();
	// The Reset camera command.
	void resetCamera();
	// Whether an entry from firstEntry on lies at least partly in the camera's view.
	bool anyInView(VXMISC::uint32 firstEntry) const;
	// Reset camera again for a view whose size changed since the last one while the camera still
	// stands where it put it (view: the camera's matrix this frame).
	void followViewSize(const VXMISC::CMatrix& view);
	void setMoveMode(int mode);
	bool isMoveCamera() const { return MoveMode == 0; }
	bool isMoveElement() const { return MoveMode == 2; }
	bool isMoveFX() const { return MoveMode == 4; }
	// Runs a command as the menu would.
	void runCommand(UINT id) { OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
	void setStatusText(const char* text);
	CStatusBar& statusBar() { return StatusBar; }
	CToolBar& toolBar() { return ToolBar; }

	CStatusBar StatusBar;
	CToolBar ToolBar;
	TWindowProcHook WindowProcHook;
	CModelInspector* ObjView;

	// Visibility of the tool windows, in the order of the Window menu.
	bool ViewAnimation = false;
	bool ViewAnimationSet = false;
	bool ViewSlots = false;
	bool ViewParticles = false;
	bool ViewDayNight = false;
	bool ViewWaterPool = false;
	bool ViewVegetable = false;
	bool ViewGlobalWind = false;
	bool ViewSoundAnimWind = false;
	bool ViewLightGroupWind = false;
	bool ViewChooseFrameDelay = false;
	bool ViewChooseBGColor = false;
	bool ViewChooseSunColor = false;
	bool ViewSkeletonScaleWindow = false;
	bool ViewTuneMRMWindow = false;

	int MoveMode = 0;
	bool TranslateX = true, TranslateY = true, TranslateZ = true;
	int ObjectMode = 1;
	// The mouse listener's own default speed.
	float MoveSpeed = 10.f;
	VXMISC::CRGBA BackGroundColor = VXMISC::CRGBA(0, 0, 0, 255);
	float GlobalWindPower = 1.f;
	bool FogActive = false;
	float FogStart = 0.f, FogEnd = 100.f;
	CSceneDlgMouseListener PopupListener;
	float SceneRotX = 0.f, SceneRotY = 0.f, SceneRotZ = 0.f;
	// The view's size and the camera's matrix that the last Reset camera framed for; Framed is
	// cleared once the camera moves from there.
	bool Framed = false;
	// When the particle systems the last Reset camera framed had all developed (seconds from their
	// start); 0 with none.
	float EffectsDevelopedAt = 0.f;
	VXMISC::uint32 FramedWidth = 0, FramedHeight = 0;
	float FramedView[16] = {};

	int OnCreate(LPCREATESTRUCT cs);
	BOOL OnEraseBkgnd(CDC*) { return TRUE; }
	LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
	// The viewer owns the frame: its window's end does not delete it.
	void PostNcDestroy() override {}

	void OnFileOpen();
	void OnRemoveAll();
	void OnLoadConfig();
	void OnSaveConfig();
	void OnSnapshotTool();
	void OnFileExit();
	void OnClose();
	void OnSetMoveSpeed();
	void OnSetBackground();
	void OnActivateFog();
	void OnSetupFog();
	void OnResetCamera() { resetCamera(); }
	void OnResetSceneMatrix();
	void OnResetFXMatrix();
	void OnResetFXUserMatrix();
	void OnSetSceneRotation();
	void OnTextureSet(UINT id);
	void OnShuffleTextureSet();
	void OnShowSceneMatrix();
	void OnShowFXMatrix();
	void OnShowFXUserMatrix();
	void OnShowOcclusionTestMeshs();
	void OnClearScene();
	void OnReloadTextures();
	void OnShootScene();
	void OnSceneCamera(UINT id);
	void OnMoveMode(UINT id);
	void OnWindow(UINT id);
	void OnHelpAbout();
	void OnObjectMode(UINT id);
	void OnTranslate(UINT id);
	void OnRotateAxis(UINT id);

	void OnUpdateWindow(CCmdUI* cmd);
	void OnUpdateObjectMode(CCmdUI* cmd);
	void OnUpdateTranslate(CCmdUI* cmd);
	void OnUpdateMoveMode(CCmdUI* cmd);
	void OnUpdateShow(CCmdUI* cmd);
	void OnUpdateSceneCamera(CCmdUI* cmd);

	DECLARE_MESSAGE_MAP()

private:
	bool* windowFlag(UINT command);
};

// The 3D view: the frame's one pane, into which the driver draws; it hands the driver every
// message it gets.
class CInspView : public CView
{
	DECLARE_DYNCREATE(CInspView)
public:
	CMainFrame* _MainFrame = nullptr;
	LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace VXMI

#endif
