// initUI and closeUI on the null driver: the frame, its bars and view, the tool windows at their
// places, and what closing stores.
#include "viewer_fixture.h"

#include "vyx/3d/camera.h"
#include "animation_dlg.h"
#include "animation_set_dlg.h"
#include "slot_dlg.h"
#include "day_night_dlg.h"
#include "global_wind_dlg.h"
#include "light_group_factor.h"
#include "frame_delay_dlg.h"
#include "color_windows.h"
#include "tune_mrm_dlg.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
RECT rectOf(HWND w)
{
	RECT r{};
	::GetWindowRect(w, &r);
	return r;
}
} // namespace

TEST_F(CViewerTest, StartUpMakesTheFrameItsBarsAndViewAndHiddenToolWindows)
{
	CModelInspector& viewer = open();
	CMainFrame& f = frame();
	const VXUI::CWindowState state = VXUI::state(f.m_hWnd);
	EXPECT_EQ(state.Text, "Vyx model inspector");
	EXPECT_TRUE(state.Visible);
	EXPECT_EQ(::GetForegroundWindow(), f.m_hWnd);
	ASSERT_NE(f.GetMenu(), nullptr);
	EXPECT_NE(f.GetMenu()->GetMenuItemCount(), 0u);
	// The tool bar's styles: the two check groups and the three check boxes.
	ASSERT_EQ(f.ToolBar.GetCount(), 14);
	for (int i : {0, 1, 2, 8, 9, 10, 11})
		EXPECT_EQ(f.ToolBar.GetButtonStyle(i) & TBBS_CHECKGROUP, TBBS_CHECKGROUP) << i;
	for (int i : {4, 5, 6})
		EXPECT_EQ(f.ToolBar.GetButtonStyle(i) & TBBS_CHECKGROUP, TBBS_CHECKBOX) << i;
	EXPECT_EQ(f.StatusBar.GetCount(), 1);
	// The view is pane 0xE900, and the driver draws into it.
	HWND pane = ::GetDlgItem(f.m_hWnd, AFX_IDW_PANE_FIRST);
	ASSERT_NE(pane, nullptr);
	EXPECT_EQ(view(), pane);
	EXPECT_NE(dynamic_cast<CInspView*>(f.GetActiveView()), nullptr);
	// Every tool window exists, hidden, none stored shown.
	const std::vector<CWnd*> tools = {viewer._AnimationSetDlg,   viewer._AnimationDlg,        viewer._SlotDlg,
	                                  viewer._ParticleDlg,       viewer._WaterPoolDlg,        viewer._DayNightDlg,
	                                  viewer._VegetableDlg,      viewer._GlobalWindDlg,       viewer._SoundAnimDlg,
	                                  viewer._LightGroupDlg,     viewer._ChooseFrameDelayDlg, viewer._ChooseBGColorDlg,
	                                  viewer._ChooseSunColorDlg, viewer._SkeletonScaleDlg,    viewer._TuneMRMDlg};
	for (CWnd* w : tools)
	{
		ASSERT_TRUE(w && w->m_hWnd);
		EXPECT_FALSE(w->IsWindowVisible());
	}
	// The sound-animation window and those after it belong to the frame.
	EXPECT_EQ(::GetParent(viewer._SoundAnimDlg->m_hWnd), f.m_hWnd);
	EXPECT_EQ(::GetParent(viewer._AnimationDlg->m_hWnd), nullptr);
	// The free camera looks at the origin along the diagonal, the default sphere of radius 10 in
	// view; its planes around it.
	const VXMISC::CVector eye = VX3D::CVYXU::Camera->getMatrix().getPos();
	const float along = resetDistance(10.f) * 0.57735f;
	EXPECT_NEAR(eye.x, along, 1e-3f);
	EXPECT_NEAR(eye.y, along, 1e-3f);
	EXPECT_NEAR(eye.z, along, 1e-3f);
	const VX3D::CFrustum& frustum = VX3D::CVYXU::Camera->getFrustum();
	EXPECT_LT(frustum.Near, resetDistance(10.f) - 10.f);
	EXPECT_GT(frustum.Far, resetDistance(10.f) + 10.f);
}

TEST_F(CViewerTest, PlacesComeFromTheirKeysAndCloseStoresTheFrameAndItsSettings)
{
	setPlace("opengl_wnd", {40, 50, 640, 530});
	setPlace("animation_dlg", {300, 200, 301, 201});
	setPlace("daynight_dlg", {120, 130, 121, 131});
	CModelInspector& viewer = open();
	// The frame takes position and size, a tool window only its position.
	const RECT main = rectOf(frame().m_hWnd);
	EXPECT_EQ(main.left, 40);
	EXPECT_EQ(main.right, 640);
	EXPECT_EQ(main.bottom, 530);
	const RECT animation = rectOf(viewer._AnimationDlg->m_hWnd);
	EXPECT_EQ(animation.left, 300);
	EXPECT_EQ(animation.top, 200);
	EXPECT_GT(animation.right - animation.left, 100);
	// The water pool editor stands where day and night is kept, and moving it stores nothing.
	const RECT pool = rectOf(viewer._WaterPoolDlg->m_hWnd);
	EXPECT_EQ(pool.left, 120);
	EXPECT_EQ(pool.top, 130);
	viewer._WaterPoolDlg->MoveWindow(5, 6, 200, 100);

	frame().ViewAnimation = true;
	frame().ObjectMode = 0;
	closeViewer();
	const std::string key = registryPath("opengl_wnd");
	EXPECT_EQ(dword(key, "Left"), 40u);
	EXPECT_EQ(dword(key, "Bottom"), 530u);
	EXPECT_EQ(dword(registryPath("daynight_dlg"), "Left"), 120u);
	VXWIN::CRegValue flag;
	ASSERT_TRUE(VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, registryPath("scene_dlg"),
	                                                    "ViewAnimation", flag));
	EXPECT_EQ(flag.Type, VXWIN::RegBinary);
	EXPECT_EQ(flag.Data, std::vector<VXMISC::uint8>{1});
	Viewer.reset();
	// The tool windows that keep their place wrote it when they went.
	EXPECT_EQ(dword(registryPath("animation_dlg"), "Left"), 300u);

	// The next run opens with the stored settings: the animation window shown.
	CModelInspector& again = open();
	EXPECT_TRUE(again._AnimationDlg->IsWindowVisible());
	EXPECT_EQ(frame().ObjectMode, 0);
}

TEST_F(CViewerTest, WithoutAnyKeyCloseWritesTheFramesRectangle)
{
	open();
	const RECT main = rectOf(frame().m_hWnd);
	closeViewer();
	EXPECT_EQ(dword(registryPath("opengl_wnd"), "Left"), DWORD(main.left));
	EXPECT_EQ(dword(registryPath("opengl_wnd"), "Right"), DWORD(main.right));
}

TEST_F(CViewerTest, AFailedStartUpLeavesAViewerThatReleasesCleanly)
{
	// A driver that refuses its display: initUI is false, and the half-made viewer goes.
	VXMISC::CLibrary::clearLibrarySearchPaths();
	VXMISC::CLibrary::addLibrarySearchPath(std::string(VYX_FAKE_DRIVER_DIR) + "/no_display");
	writeConfig("\n");
	auto viewer = std::make_unique<CModelInspector>();
	const bool opened = viewer->initUI(nullptr);
	EXPECT_FALSE(opened);
	EXPECT_NO_FATAL_FAILURE(viewer.reset());
	EXPECT_EQ(VX3D::CVYXU::Driver, nullptr);
}

TEST_F(CViewerTest, AParentWindowOwnsTheFrame)
{
	HWND host = ::CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0, nullptr,
	                              nullptr);
	ASSERT_NE(host, nullptr);
	open(host);
	EXPECT_EQ(VXUI::state(frame().m_hWnd).Parent, host);
	closeViewer();
	Viewer.reset();
	// Without one, a top-level window.
	open();
	EXPECT_EQ(VXUI::state(frame().m_hWnd).Parent, nullptr);
	::DestroyWindow(host);
}

// File > Exit and the close box end the viewer with the frame gone: its place is stored all the
// same, as when the viewer closes with it.
TEST_F(CViewerTest, ExitAndTheCloseBoxStoreTheFramesPlace)
{
	const std::pair<UINT, WPARAM> ends[] = {{WM_COMMAND, 32824}, {WM_CLOSE, 0}};
	for (const auto& [message, command] : ends)
	{
		SCOPED_TRACE(message == WM_CLOSE ? "close box" : "Exit");
		open();
		frame().MoveWindow(70, 80, 600, 450);
		::SendMessageA(frame().m_hWnd, message, command, 0);
		EXPECT_FALSE(frame().m_hWnd);
		closeViewer();
		Viewer.reset();
		const std::string key = registryPath("opengl_wnd");
		EXPECT_EQ(dword(key, "Left"), 70u);
		EXPECT_EQ(dword(key, "Top"), 80u);
		EXPECT_EQ(dword(key, "Right"), 670u);
		EXPECT_EQ(dword(key, "Bottom"), 530u);
	}
}
