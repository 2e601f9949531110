// The window-class-library face: module state, frame, view, bars, commands and their update,
// menus, dialogs, property sheets and data exchange.
#include <cstdlib>
#include <stdexcept>

#include "framework_fixture.h"

#if VYX_UI_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>
#endif

using namespace FWTEST;

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(CmdAppOnly, &CTestApp::OnAppOnly)
END_MESSAGE_MAP()

namespace
{

class CTestView : public CView
{
	DECLARE_DYNCREATE(CTestView)
public:
	void OnViewOnly() { ++ViewCommands; }
	void OnFog() { ++ViewFog; } // the view is asked first: the frame's handler never runs
	int ViewCommands = 0, ViewFog = 0;
	DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(CmdViewOnly, &CTestView::OnViewOnly)
ON_COMMAND(CmdFog, &CTestView::OnFog)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd
{
public:
	bool FailToolBar = false;
	int Camera = -1; // the camera in use, -1 for none
	std::string CameraName = "front";
	bool FogOn = true;
	int FrameFog = 0, Opened = 0;
	std::vector<UINT> Seen; // every message, before default handling
	CToolBar ToolBar;
	CStatusBar StatusBar;

	LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
	{
		Seen.push_back(message);
		return CFrameWnd::WindowProc(message, wParam, lParam);
	}
	int OnCreate(LPCREATESTRUCT cs)
	{
		if (CFrameWnd::OnCreate(cs) == -1)
			return -1;
		if (!ToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS) ||
		    !ToolBar.LoadToolBar(FailToolBar ? 4242 : MainToolBar))
			return -1;
		for (int i : {0, 1, 2})
			ToolBar.SetButtonStyle(i, TBBS_CHECKGROUP);
		ToolBar.SetButtonStyle(4, TBBS_CHECKBOX);
		static const UINT indicators[] = {ID_SEPARATOR};
		if (!StatusBar.Create(this) || !StatusBar.SetIndicators(indicators, 1))
			return -1;
		EnableDocking(CBRS_ALIGN_ANY);
		return 0;
	}
	BOOL OnEraseBkgnd(CDC*) { return TRUE; }
	void OnOpen() { ++Opened; }
	void OnFog() { ++FrameFog; }
	void OnUpdateFog(CCmdUI* ui) { ui->SetCheck(FogOn); }
	void OnCamera(UINT id) { Camera = int(id - CmdCameraFirst); }
	void OnUpdateCamera(CCmdUI* ui)
	{
		int index = int(ui->m_nID - CmdCameraFirst);
		ui->SetCheck(index == Camera);
		if (ui->m_pMenu)
			ui->SetText(index == 0 ? ("Camera " + CameraName).c_str() : "No camera");
		ui->Enable(index < 2);
		ui->SetTip(index < 2 ? "" : "No such camera");
	}
	DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_COMMAND(CmdOpen, &CTestFrame::OnOpen)
ON_COMMAND(CmdFog, &CTestFrame::OnFog)
ON_UPDATE_COMMAND_UI(CmdFog, &CTestFrame::OnUpdateFog)
ON_COMMAND_RANGE(CmdCameraFirst, CmdCameraLast, &CTestFrame::OnCamera)
ON_UPDATE_COMMAND_UI_RANGE(CmdCameraFirst, CmdCameraLast, &CTestFrame::OnUpdateCamera)
END_MESSAGE_MAP()

// Makes the frame as the viewer does: its class with the 16 x 16 icon, then the view pane.
CTestFrame* makeFrame(CTestView** viewOut, bool failToolBar = false)
{
	auto* frame = new CTestFrame;
	frame->FailToolBar = failToolBar;
	HICON icon =
	    static_cast<HICON>(LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCE(AppIcon), IMAGE_ICON, 16, 16, 0));
	const char* cls = AfxRegisterWndClass(0, nullptr, nullptr, icon);
	if (!frame->Create(cls, "Vyx model inspector", WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | FWS_PREFIXTITLE,
	                   CFrameWnd::rectDefault, nullptr, MAKEINTRESOURCE(MainMenu), WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE))
	{
		delete frame;
		return nullptr;
	}
	CCreateContext context;
	context.m_pNewViewClass = RUNTIME_CLASS(CTestView);
	auto* view = static_cast<CTestView*>(frame->CreateView(&context, AFX_IDW_PANE_FIRST));
	frame->SetActiveView(view);
	frame->ActivateFrame();
	if (viewOut)
		*viewOut = view;
	return frame;
}

// The screen face open for a test, closed at its end; why not where it does not open.
struct CFace
{
	std::string Why;
	CFace()
	{
		const char* display = std::getenv("DISPLAY");
		setenv("GSETTINGS_BACKEND", "memory", 0);
		Why = !display || !*display ? "no display"
		      : VXUI::openScreen()  ? ""
		                            : "the screen face does not open on this display";
	}
	~CFace() { VXUI::closeScreen(); }
};

} // namespace

TEST_F(FrameworkTest, ManagedStateMakesTheLibraryCurrentAndRestoresItOnEveryExit)
{
	// Outside the library's scope the framework's own state is current: no resources, no app.
	AFX_MODULE_STATE* ours = AfxGetStaticModuleState();
	State.reset();
	EXPECT_NE(AfxGetModuleState(), ours);
	EXPECT_NE(AfxGetInstanceHandle(), Module);
	try
	{
		AFX_MANAGE_STATE(ours);
		EXPECT_EQ(AfxGetInstanceHandle(), Module);
		EXPECT_EQ(AfxGetResourceHandle(), Module);
		EXPECT_EQ(AfxGetApp(), &*App);
		throw std::runtime_error("leaves the scope");
	}
	catch (const std::runtime_error&)
	{
	}
	EXPECT_NE(AfxGetModuleState(), ours);
	State.emplace(ours);
	// The app's title comes from the library's strings; message boxes carry it.
	AfxMessageBox("Unable to load", MB_ICONWARNING);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx model inspector");
	EXPECT_EQ(Boxes.Calls[0].Type, UINT(MB_ICONWARNING));
}

TEST_F(FrameworkTest, FrameHasItsClassMenuBarsAndAViewThatFillsTheClientArea)
{
	CTestView* view = nullptr;
	CTestFrame* frame = makeFrame(&view);
	ASSERT_TRUE(frame && view);
	App->m_pMainWnd = frame;

	VXUI::CWindowState fs = VXUI::state(frame->m_hWnd);
	EXPECT_EQ(fs.Text, "Vyx model inspector");
	EXPECT_EQ(fs.ExStyle, DWORD(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE));
	EXPECT_TRUE(fs.Visible);
	auto cls = VXUI::windowClass(fs.ClassName);
	ASSERT_TRUE(cls);
	EXPECT_EQ(cls->Style, 0u);
	EXPECT_EQ(cls->Cursor, nullptr);
	auto icon = VXUI::iconRecord(cls->Icon);
	ASSERT_TRUE(icon);
	EXPECT_EQ(icon->Module, Module);
	EXPECT_EQ(icon->Id, int(AppIcon));
	EXPECT_EQ(icon->Cx, 16);
	ASSERT_EQ(VXUI::menuItems(GetMenu(frame->m_hWnd)).size(), 3u);
	EXPECT_EQ(VXUI::menuItems(GetMenu(frame->m_hWnd))[1].Text, "&Camera");

	// The view is pane 0xE900, active, between the tool bar and the status bar, and follows sizes.
	EXPECT_EQ(view->GetDlgCtrlID(), int(AFX_IDW_PANE_FIRST));
	EXPECT_EQ(frame->GetActiveView(), view);
	auto check = [&](int w, int h)
	{
		CRect client, pane;
		frame->GetClientRect(&client);
		::GetClientRect(view->m_hWnd, &pane);
		EXPECT_EQ(client.Width(), w);
		EXPECT_EQ(pane.Width(), w);
		EXPECT_EQ(pane.Height(), h - frame->ToolBar.barHeight() - frame->StatusBar.barHeight());
	};
	check(800, 600);
	VXUI::resizeWindow(frame->m_hWnd, 640, 480);
	check(640, 480);
	EXPECT_NE(std::count(frame->Seen.begin(), frame->Seen.end(), UINT(WM_SIZE)), 0);
	EXPECT_NE(std::count(frame->Seen.begin(), frame->Seen.end(), UINT(WM_CREATE)), 0);

	// Status pane 0 takes texts.
	frame->StatusBar.SetPaneText(0, "fps 60");
	EXPECT_EQ(VXUI::state(frame->StatusBar.m_hWnd).Items, std::vector<std::string>{"fps 60"});

	frame->DestroyWindow(); // the frame deletes itself with its window
	EXPECT_TRUE(VXUI::topLevelWindows().empty());
}

// While the screen face is open, it takes the native window of a frame's view into the frame, and
// that of no other window; once it closes, none.
TEST_F(FrameworkTest, TheScreenFaceTakesTheNativeWindowOfAFramesViewOnly)
{
	const CFace face;
	if (!face.Why.empty())
		GTEST_SKIP() << face.Why;
	CTestView* view = nullptr;
	CTestFrame* frame = makeFrame(&view);
	ASSERT_TRUE(frame && view);
	EXPECT_TRUE(VXUI::nativeTaken(view->m_hWnd));
	EXPECT_FALSE(VXUI::nativeTaken(frame->m_hWnd));
	EXPECT_FALSE(VXUI::nativeTaken(frame->StatusBar.m_hWnd));
	VXUI::closeScreen();
	EXPECT_FALSE(VXUI::nativeTaken(view->m_hWnd));
	frame->DestroyWindow();
}

#if VYX_UI_XTEST
// A native window as the 3D driver makes one for a view: on the root, shown at once unless the
// screen face takes it; the test's own connection, which watches the root for windows shown there.
struct CNativeView
{
	::Display* X = XOpenDisplay(nullptr);
	::Display* Watch = XOpenDisplay(nullptr);
	::Window Window = 0;
	HWND View = nullptr;
	CNativeView()
	{
		if (Watch)
		{
			XSelectInput(Watch, DefaultRootWindow(Watch), SubstructureNotifyMask);
			XSync(Watch, False);
		}
	}
	~CNativeView()
	{
		if (Window && View && IsWindow(View))
			VXUI::setNativeHandle(View, nullptr);
		if (X)
		{
			if (Window)
				XDestroyWindow(X, Window);
			XCloseDisplay(X);
		}
		if (Watch)
			XCloseDisplay(Watch);
	}
	void open(HWND view)
	{
		View = view;
		Window = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, 64, 48, 0, 0, 0);
		VXUI::setNativeHandle(view, reinterpret_cast<void*>(uintptr_t(Window)));
		if (!VXUI::nativeTaken(view))
			XMapWindow(X, Window);
		XSync(X, False);
	}
	bool onRoot() const
	{
		::Window root = 0, parent = 0, *children = nullptr;
		unsigned count = 0;
		XQueryTree(X, Window, &root, &parent, &children, &count);
		if (children)
			XFree(children);
		return parent == root;
	}
	bool viewable() const
	{
		XWindowAttributes attributes{};
		XGetWindowAttributes(X, Window, &attributes);
		return attributes.map_state == IsViewable;
	}
	// Whether the window was shown on the root since last asked.
	bool shownOnRoot()
	{
		XSync(X, False);
		XSync(Watch, False);
		bool shown = false;
		while (XPending(Watch))
		{
			XEvent event;
			XNextEvent(Watch, &event);
			shown = shown || (event.type == MapNotify && event.xmap.window == Window);
		}
		return shown;
	}
};

void pumpFor(int times)
{
	for (int i = 0; i < times; ++i)
		VXUI::pumpScreen();
}

// A view's native window shown in its frame once the face's sync has run, which a loaded server
// may hold back some seconds.
void waitInFrame(const CNativeView& native)
{
	for (int i = 0; i < 1500 && (!native.viewable() || native.onRoot()); ++i)
	{
		pumpFor(1);
		usleep(10000);
	}
}

// A frame's view whose native window is made before the view is the frame's active one, while the
// frame shows (whether the face showed the frame already or not), is shown only inside the frame;
// hidden, the frame takes it out of sight, and so does the face when it closes with the frame still
// shown: never a window of its own on the root.
TEST_F(FrameworkTest, AFramesViewsNativeWindowNeverShowsOnTheRoot)
{
	const CFace face;
	if (!face.Why.empty())
		GTEST_SKIP() << face.Why;
	for (bool frameShownFirst : {false, true})
	{
		SCOPED_TRACE(frameShownFirst ? "frame on screen first" : "frame not yet on screen");
		CNativeView native;
		ASSERT_TRUE(native.X && native.Watch);
		auto* frame = new CTestFrame;
		ASSERT_TRUE(frame->Create(AfxRegisterWndClass(0), "frame", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr,
		                          MAKEINTRESOURCE(MainMenu)));
		frame->ShowWindow(SW_SHOW);
		CCreateContext context;
		context.m_pNewViewClass = RUNTIME_CLASS(CTestView);
		auto* view = static_cast<CTestView*>(frame->CreateView(&context, AFX_IDW_PANE_FIRST));
		ASSERT_NE(view, nullptr);
		view->ShowWindow(SW_SHOW);
		if (frameShownFirst)
			pumpFor(20);
		native.open(view->m_hWnd);
		frame->SetActiveView(view);
		frame->RecalcLayout();
		pumpFor(20);
		waitInFrame(native);
		EXPECT_FALSE(native.onRoot());
		EXPECT_TRUE(native.viewable());
		EXPECT_FALSE(native.shownOnRoot()) << "shown on the root before its frame took it";

		// The native window still shown by its maker when the frame hides, or when the face closes.
		frame->ShowWindow(SW_HIDE);
		pumpFor(5);
		EXPECT_FALSE(native.shownOnRoot()) << "shown on the root when its frame hid";
		frame->ShowWindow(SW_SHOW);
		pumpFor(20);
		EXPECT_FALSE(native.onRoot());
		EXPECT_TRUE(native.viewable());
		if (frameShownFirst)
		{
			VXUI::closeScreen();
			EXPECT_FALSE(native.shownOnRoot()) << "shown on the root when the face closed";
			EXPECT_TRUE(native.onRoot()) << "the maker's window outlives the face's";
		}
		frame->DestroyWindow();
		pumpFor(5);
	}
}

// The server reads each connection's requests in an order of its own: a native window handed to
// the view before its maker's connection made it on the server is taken into the frame once the
// server has it, not left out of sight on the root.
TEST_F(FrameworkTest, AViewsNativeWindowHandedBeforeTheServerHasItIsTakenOnceItHas)
{
	const CFace face;
	if (!face.Why.empty())
		GTEST_SKIP() << face.Why;
	CNativeView native;
	ASSERT_TRUE(native.X && native.Watch);
	CTestView* view = nullptr;
	CTestFrame* frame = makeFrame(&view);
	ASSERT_TRUE(frame && view);
	view->ShowWindow(SW_SHOW);
	RECT place{};
	for (int i = 0; i < 1500 && !VXUI::screenPlace(frame->m_hWnd, place); ++i)
	{
		pumpFor(1);
		usleep(10000);
	}
	// Made, but the request still in the maker's buffer while the face takes the window.
	native.View = view->m_hWnd;
	native.Window = XCreateSimpleWindow(native.X, DefaultRootWindow(native.X), 0, 0, 64, 48, 0, 0, 0);
	VXUI::setNativeHandle(view->m_hWnd, reinterpret_cast<void*>(uintptr_t(native.Window)));
	pumpFor(20);
	XSync(native.X, False);
	waitInFrame(native);
	EXPECT_FALSE(native.onRoot());
	EXPECT_TRUE(native.viewable());
	frame->DestroyWindow();
	pumpFor(5);
}

// A frame that makes a second view and switches its active view to it and back, as an application
// swaps its panes: the frame shows the active view's native window, the other one out of sight;
// neither is ever shown on the root, nor is the keyboard left with the view out of sight.
TEST_F(FrameworkTest, AFrameShowsTheNativeWindowOfTheViewItMadeActive)
{
	const CFace face;
	if (!face.Why.empty())
		GTEST_SKIP() << face.Why;
	CNativeView first, second;
	ASSERT_TRUE(first.X && first.Watch && second.X && second.Watch);
	CTestView* one = nullptr;
	CTestFrame* frame = makeFrame(&one);
	ASSERT_TRUE(frame && one);
	one->ShowWindow(SW_SHOW);
	frame->SetForegroundWindow();
	frame->SetActiveView(one);
	first.open(one->m_hWnd);
	pumpFor(20);
	ASSERT_FALSE(first.onRoot());
	ASSERT_TRUE(first.viewable());
	const auto keysAt = [&]
	{
		::Window at = 0;
		int revert = 0;
		XGetInputFocus(first.X, &at, &revert);
		return at;
	};
	ASSERT_EQ(keysAt(), first.Window);

	CCreateContext context;
	context.m_pNewViewClass = RUNTIME_CLASS(CTestView);
	auto* two = static_cast<CTestView*>(frame->CreateView(&context, AFX_IDW_PANE_FIRST + 1));
	ASSERT_NE(two, nullptr);
	second.open(two->m_hWnd);
	pumpFor(20);
	EXPECT_FALSE(second.shownOnRoot()) << "a second view's window shown on the root as it was made";
	EXPECT_FALSE(second.viewable());

	// The maker shows and hides a native window with its view, as the 3D driver does.
	const auto shows = [](CNativeView& native, bool visible)
	{
		if (!visible)
			XUnmapWindow(native.X, native.Window);
		else if (!VXUI::nativeTaken(native.View) || !native.onRoot())
			XMapWindow(native.X, native.Window);
		XSync(native.X, False);
	};
	const auto makeActive = [&](CTestView* to, CNativeView& toNative, CTestView* from, CNativeView& fromNative)
	{
		from->SetDlgCtrlID(AFX_IDW_PANE_FIRST + 1);
		to->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
		from->ShowWindow(SW_HIDE);
		shows(fromNative, false);
		to->ShowWindow(SW_SHOW);
		shows(toNative, true);
		frame->SetActiveView(to);
		frame->RecalcLayout();
		pumpFor(20);
		waitInFrame(toNative);
	};
	struct CSwitch
	{
		const char* Name;
		CTestView* To;
		CNativeView& ToNative;
		CTestView* From;
		CNativeView& FromNative;
	};
	for (const CSwitch& s : {CSwitch{"to the second view", two, second, one, first},
	                         CSwitch{"back to the first view", one, first, two, second}})
	{
		SCOPED_TRACE(s.Name);
		makeActive(s.To, s.ToNative, s.From, s.FromNative);
		EXPECT_FALSE(s.ToNative.onRoot()) << "the active view's window is not in the frame";
		EXPECT_TRUE(s.ToNative.viewable());
		EXPECT_FALSE(s.FromNative.viewable()) << "the view no longer active still shows";
		EXPECT_EQ(keysAt(), s.ToNative.Window);
		EXPECT_FALSE(s.ToNative.shownOnRoot());
		EXPECT_FALSE(s.FromNative.shownOnRoot());
		// Its maker showing it again while another view is the active one shows it nowhere.
		shows(s.FromNative, true);
		pumpFor(5);
		EXPECT_FALSE(s.FromNative.viewable());
		EXPECT_FALSE(s.FromNative.shownOnRoot());
		shows(s.FromNative, false);
	}

	// The pointer gone into another window, the keys are under it; a switch of views then leaves
	// them there.
	int event = 0, error = 0, major = 0, minor = 0;
	if (XTestQueryExtension(first.X, &event, &error, &major, &minor))
	{
		XTestFakeMotionEvent(first.X, -1, 1900, 1060, 0);
		XSync(first.X, False);
		auto* other = new CTestFrame;
		ASSERT_TRUE(other->Create(AfxRegisterWndClass(0), "other", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr,
		                          MAKEINTRESOURCE(MainMenu)));
		other->ShowWindow(SW_SHOW);
		RECT place{};
		for (int i = 0; i < 100 && !VXUI::screenPlace(other->m_hWnd, place); ++i)
			pumpFor(1);
		pumpFor(20);
		XTestFakeMotionEvent(first.X, -1, int(place.left + 20), int(place.bottom - 20), 0);
		XSync(first.X, False);
		pumpFor(20);
		// A loaded server may move the keys a while later.
		for (int i = 0; i < 200 && keysAt() == first.Window; ++i)
			pumpFor(1);
		EXPECT_NE(keysAt(), first.Window) << "the keys stayed with the view";
		ASSERT_EQ(GetForegroundWindow(), frame->m_hWnd);
		makeActive(two, second, one, first);
		EXPECT_TRUE(second.viewable());
		EXPECT_NE(keysAt(), second.Window) << "the view shown took the keys back";
		makeActive(one, first, two, second);
		other->DestroyWindow();
		pumpFor(5);
	}

	// The active view destroyed with its native window, as an application drops a view it
	// replaced: the frame has no active view, then shows the other once that is made the active one.
	one->DestroyWindow();
	XDestroyWindow(first.X, first.Window);
	first.Window = 0;
	pumpFor(5);
	EXPECT_EQ(frame->GetActiveView(), nullptr);
	two->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
	two->ShowWindow(SW_SHOW);
	shows(second, true);
	frame->SetActiveView(two);
	frame->RecalcLayout();
	pumpFor(20);
	waitInFrame(second);
	EXPECT_FALSE(second.onRoot());
	EXPECT_TRUE(second.viewable());
	EXPECT_FALSE(second.shownOnRoot());

	frame->DestroyWindow();
	pumpFor(5);
	EXPECT_FALSE(second.shownOnRoot());
}
#endif

// A frame's active view destroyed: the frame no longer has it, and its commands go on to the frame
// and the application.
TEST_F(FrameworkTest, ADestroyedViewIsNoLongerItsFramesActiveView)
{
	CTestView* view = nullptr;
	CTestFrame* frame = makeFrame(&view);
	ASSERT_TRUE(frame && view);
	view->DestroyWindow();
	EXPECT_EQ(frame->GetActiveView(), nullptr);
	for (UINT id : {UINT(CmdFog), UINT(CmdOpen), UINT(CmdAppOnly), UINT(CmdViewOnly)})
		frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
	EXPECT_EQ(frame->FrameFog, 1);
	EXPECT_EQ(frame->Opened, 1);
	EXPECT_EQ(App->AppCommands, 1);
	frame->DestroyWindow();
}

TEST_F(FrameworkTest, AToolBarThatDoesNotLoadFailsTheFrame)
{
	EXPECT_EQ(makeFrame(nullptr, true), nullptr);
	EXPECT_TRUE(VXUI::topLevelWindows().empty());
}

TEST_F(FrameworkTest, CommandsGoToViewFrameAndApplicationAndTheUpdatePassSetsMenusAndButtons)
{
	CTestView* view = nullptr;
	CTestFrame* frame = makeFrame(&view);
	ASSERT_TRUE(frame);
	App->m_pMainWnd = frame;

	// Menu commands: the view first, then the frame, then the application.
	for (UINT id : {UINT(CmdFog), UINT(CmdViewOnly), UINT(CmdOpen), UINT(CmdAppOnly), UINT(CmdNoHandler)})
		frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
	EXPECT_EQ(view->ViewFog, 1);
	EXPECT_EQ(frame->FrameFog, 0);
	EXPECT_EQ(view->ViewCommands, 1);
	EXPECT_EQ(frame->Opened, 1);
	EXPECT_EQ(App->AppCommands, 1);

	// Tool bar: a check group keeps one button, a check box toggles; each is a command.
	EXPECT_TRUE(frame->ToolBar.clickButton(1));
	EXPECT_EQ(frame->Camera, 1);
	EXPECT_TRUE(frame->ToolBar.clickButton(0));
	EXPECT_TRUE(frame->ToolBar.IsButtonChecked(0));
	EXPECT_FALSE(frame->ToolBar.IsButtonChecked(1));
	EXPECT_FALSE(frame->ToolBar.clickButton(3)); // separator

	// The idle pass: texts, checks and enabling on menu items and buttons alike.
	frame->Camera = 0;
	frame->FogOn = false;
	App->OnIdle(0);
	auto menus = VXUI::menuItems(GetMenu(frame->m_hWnd));
	auto cameras = VXUI::menuItems(menus[1].Popup);
	EXPECT_EQ(cameras[0].Text, "Camera front");
	EXPECT_TRUE(cameras[0].Checked);
	EXPECT_EQ(cameras[1].Text, "No camera");
	EXPECT_FALSE(cameras[1].Checked);
	auto file = VXUI::menuItems(menus[0].Popup);
	EXPECT_FALSE(file[2].Checked); // fog off
	EXPECT_FALSE(file[0].Grayed);  // Open has a handler
	auto viewMenu = VXUI::menuItems(menus[2].Popup);
	EXPECT_FALSE(viewMenu[0].Grayed); // the view's
	EXPECT_FALSE(viewMenu[1].Grayed); // the application's
	EXPECT_TRUE(viewMenu[2].Grayed);  // nobody's
	EXPECT_TRUE(frame->ToolBar.IsButtonChecked(0));
	EXPECT_FALSE(frame->ToolBar.IsButtonEnabled(2));
	EXPECT_FALSE(frame->ToolBar.IsButtonChecked(4));
	EXPECT_EQ(frame->ToolBar.GetButtonStyle(4) & 0xFF, UINT(TBBS_CHECKBOX));

	// A string id that is also a command id stays a string.
	CString fx;
	EXPECT_TRUE(fx.LoadString(StrFx));
	EXPECT_EQ(fx, "FX");
	frame->DestroyWindow();
}

TEST_F(FrameworkTest, IdleUpdatesTheBarsOfTheLibrarysFramesAndMenusAsTheyOpen)
{
	// A library's frame that is not the application's main window (a host owns that).
	CTestFrame* frame = makeFrame(nullptr);
	ASSERT_TRUE(frame);
	ASSERT_EQ(App->m_pMainWnd, nullptr);
	frame->Camera = 1;
	App->OnIdle(0);
	EXPECT_TRUE(frame->ToolBar.IsButtonChecked(1));
	EXPECT_FALSE(frame->ToolBar.IsButtonChecked(0));
	EXPECT_FALSE(frame->ToolBar.IsButtonEnabled(2));
	EXPECT_EQ(frame->ToolBar.GetButtonTip(2), "No such camera");
	EXPECT_EQ(frame->ToolBar.GetButtonTip(1), "");

	// A hidden frame is left as it is.
	frame->ShowWindow(SW_HIDE);
	frame->Camera = 0;
	App->OnIdle(0);
	EXPECT_TRUE(frame->ToolBar.IsButtonChecked(1));
	frame->ShowWindow(SW_SHOW);

	// Its menu items as the menu opens, their tips with them (kept by a new text).
	CMenu* cameras = CMenu::FromHandle(GetMenu(frame->m_hWnd))->GetSubMenu(1);
	ASSERT_TRUE(cameras->AppendMenu(MF_STRING, CmdCameraFirst + 2, "Camera 3"));
	frame->CameraName = "side";
	EXPECT_EQ(VXUI::menuItems(cameras->m_hMenu)[0].Text, "Camera 1");
	frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(cameras->m_hMenu), 0);
	const auto items = VXUI::menuItems(cameras->m_hMenu);
	ASSERT_EQ(items.size(), 3u);
	EXPECT_EQ(items[0].Text, "Camera side");
	EXPECT_TRUE(items[0].Checked);
	EXPECT_EQ(items[0].Tip, "");
	EXPECT_TRUE(items[2].Grayed);
	EXPECT_EQ(items[2].Text, "No camera");
	EXPECT_EQ(items[2].Tip, "No such camera");
	EXPECT_FALSE(VXUI::setMenuItemTip(cameras->m_hMenu, 7, MF_BYPOSITION, "none"));

	// Gone with its window: the next idle pass does not reach it.
	frame->DestroyWindow();
	App->OnIdle(0);
}

namespace
{
// A list box that takes its popup's commands first.
class CPopupList : public CListBox
{
public:
	std::vector<std::pair<UINT, int>> Commands;
	BOOL OnCmdMsg(UINT id, int code, void* extra, void* info) override
	{
		if (!info)
			Commands.emplace_back(id, code);
		return code == 0 ? TRUE : CListBox::OnCmdMsg(id, code, extra, info);
	}
};
} // namespace

TEST_F(FrameworkTest, APopupGivesTheScriptedItemToItsOwnerFirst)
{
	CDialog host(HostDialog);
	ASSERT_TRUE(host.Create(HostDialog));
	CPopupList list;
	ASSERT_TRUE(list.SubclassDlgItem(1200, &host));
	CMenu menu;
	ASSERT_TRUE(menu.LoadMenu(PopupMenu));
	CMenu* sub = menu.GetSubMenu(0);
	ASSERT_NE(sub, nullptr);
	sub->CheckMenuItem(PopupA, MF_CHECKED);
	EXPECT_EQ(sub->GetMenuState(PopupA, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));

	VXUI::scriptPopupChoice(PopupA);
	VXUI::scriptPopupChoice(PopupB); // greyed: cannot be picked
	EXPECT_TRUE(sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 300, 200, &list));
	EXPECT_FALSE(sub->TrackPopupMenu(TPM_RIGHTBUTTON, 300, 200, &list));
	EXPECT_FALSE(sub->TrackPopupMenu(TPM_RIGHTBUTTON, 300, 200, &list)); // unscripted: none
	ASSERT_EQ(list.Commands.size(), 1u);
	EXPECT_EQ(list.Commands[0], std::make_pair(UINT(PopupA), 0));
	ASSERT_EQ(VXUI::popupCalls().size(), 3u);
	EXPECT_EQ(VXUI::popupCalls()[0].At.x, 300);
	EXPECT_EQ(VXUI::popupCalls()[0].Items, (std::vector<std::string>{"First", "Second"}));
	// The states as shown, kept after the menu goes.
	menu.DestroyMenu();
	const std::vector<VXUI::CMenuItemState>& shown = VXUI::popupCalls()[0].States;
	ASSERT_EQ(shown.size(), 2u);
	EXPECT_TRUE(shown[0].Checked);
	EXPECT_FALSE(shown[0].Grayed);
	EXPECT_TRUE(shown[1].Grayed);
	list.UnsubclassWindow();
	host.DestroyWindow();
}

namespace
{
class CValueDlg : public CDialog
{
public:
	CValueDlg() : CDialog(ValueDialog) {}
	float Blend = 0.25f;
	int Count = 3;
	UINT Size = 64;
	CString Name = "slot";
	int Loop = 1, Mode = 2, Pick = 1;
	int Inits = 0;
	BOOL OnInitDialog() override
	{
		++Inits;
		CComboBox* combo = GetDlgItemAs<CComboBox>(1063);
		for (const char* s : {"none", "linear", "smooth"})
			combo->AddString(s);
		return CDialog::OnInitDialog();
	}
	void DoDataExchange(CDataExchange* dx) override
	{
		DDX_Text(dx, 1054, Blend);
		DDV_MinMaxFloat(dx, Blend, 0.f, 1.f);
		DDX_Text(dx, 1055, Count);
		DDX_Text(dx, 1056, Size);
		DDV_MinMaxUInt(dx, Size, 1, 1024);
		DDX_Text(dx, 1057, Name);
		DDX_Check(dx, 1058, Loop);
		DDX_Radio(dx, 1060, Mode);
		DDX_CBIndex(dx, 1063, Pick);
	}
};
} // namespace

TEST_F(FrameworkTest, ModalDialogWritesItsMembersAtInitAndReadsThemOnOk)
{
	CValueDlg dlg;
	VXUI::scriptDialog(ValueDialog,
	                   [&](HWND h)
	                   {
		                   // The members are in the controls once the dialog is up.
		                   EXPECT_EQ(VXUI::state(GetDlgItem(h, 1054)).Text, "0.25");
		                   EXPECT_EQ(VXUI::state(GetDlgItem(h, 1056)).Text, "64");
		                   EXPECT_EQ(VXUI::state(GetDlgItem(h, 1058)).Check, BST_CHECKED);
		                   EXPECT_EQ(VXUI::state(GetDlgItem(h, 1062)).Check, BST_CHECKED);
		                   EXPECT_EQ(VXUI::state(GetDlgItem(h, 1063)).CurSel, 1);
		                   VXUI::typeText(GetDlgItem(h, 1054), "0.5");
		                   VXUI::typeText(GetDlgItem(h, 1055), "-12");
		                   VXUI::typeText(GetDlgItem(h, 1057), "walk");
		                   VXUI::click(GetDlgItem(h, 1058));
		                   VXUI::click(GetDlgItem(h, 1060));
		                   VXUI::selectItem(GetDlgItem(h, 1063), 2);
		                   VXUI::click(GetDlgItem(h, IDOK));
	                   });
	EXPECT_EQ(dlg.DoModal(), IDOK);
	EXPECT_EQ(dlg.Inits, 1);
	EXPECT_FLOAT_EQ(dlg.Blend, 0.5f);
	EXPECT_EQ(dlg.Count, -12);
	EXPECT_EQ(dlg.Name, "walk");
	EXPECT_EQ(dlg.Loop, 0);
	EXPECT_EQ(dlg.Mode, 0);
	EXPECT_EQ(dlg.Pick, 2);
	EXPECT_EQ(dlg.m_hWnd, nullptr);

	// Escape is Cancel, and Cancel reads nothing.
	VXUI::scriptDialog(ValueDialog,
	                   [&](HWND h)
	                   {
		                   VXUI::typeText(GetDlgItem(h, 1054), "0.75");
		                   VXUI::pressEscape(GetDlgItem(h, 1054));
	                   });
	EXPECT_EQ(dlg.DoModal(), IDCANCEL);
	EXPECT_FLOAT_EQ(dlg.Blend, 0.5f);
}

TEST_F(FrameworkTest, AFailedCheckShowsItsMessageFocusesTheControlAndKeepsTheDialogAndMembers)
{
	struct CCase
	{
		int Control;
		const char* Typed;
		std::string Message;
	};
	const CCase cases[] = {
	    {1054, "1.7", rangeMessage("0", "1")},
	    {1054, "abc", NumberMessage},
	    {1055, "2.5", IntegerMessage},
	    {1056, "-1", IntegerMessage},
	    {1056, "2000", rangeMessage("1", "1024")},
	    {1056, "4294967296", IntegerMessage},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Typed);
		Boxes.Calls.clear();
		CValueDlg dlg;
		bool stayed = false;
		VXUI::scriptDialog(ValueDialog,
		                   [&](HWND h)
		                   {
			                   // A field read before the failure is put back.
			                   if (c.Control != 1054)
				                   VXUI::typeText(GetDlgItem(h, 1054), "0.75");
			                   VXUI::typeText(GetDlgItem(h, c.Control), c.Typed);
			                   VXUI::click(GetDlgItem(h, IDOK));
			                   stayed = IsWindow(h) && IsWindowVisible(h);
			                   EXPECT_EQ(GetFocus(), GetDlgItem(h, c.Control));
			                   VXUI::CWindowState s = VXUI::state(GetDlgItem(h, c.Control));
			                   EXPECT_EQ(s.SelStart, 0);
			                   EXPECT_EQ(s.SelEnd, int(std::string(c.Typed).size()));
		                   });
		EXPECT_EQ(dlg.DoModal(), IDCANCEL); // closed by its close box after the script
		EXPECT_TRUE(stayed);
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, c.Message);
		EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx model inspector");
		EXPECT_FLOAT_EQ(dlg.Blend, 0.25f);
		EXPECT_EQ(dlg.Size, 64u);
	}
	// UpdateData itself says so.
	CValueDlg dlg;
	ASSERT_TRUE(dlg.Create(ValueDialog));
	dlg.SetDlgItemText(1054, "7");
	EXPECT_FALSE(dlg.UpdateData(TRUE));
	dlg.SetDlgItemText(1054, "1");
	EXPECT_TRUE(dlg.UpdateData(TRUE));
	EXPECT_FLOAT_EQ(dlg.Blend, 1.f);
	dlg.DestroyWindow();
}

namespace
{
class CToolDlg : public CDialog
{
public:
	CToolDlg() : CDialog(ToolDialog) {}
	std::string TextAtDestroy;
	int Closes = 0;
	void OnClose()
	{
		++Closes;
		ShowWindow(SW_HIDE); // a tool window hides
	}
	void OnDestroy()
	{
		GetDlgItemText(1031, Text);
		TextAtDestroy = Text.str();
		CDialog::OnDestroy();
	}
	void OnGetMinMaxInfo(MINMAXINFO* mmi)
	{
		mmi->ptMinTrackSize.x = 350;
		mmi->ptMinTrackSize.y = 320;
	}
	CString Text;
	DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CToolDlg, CDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

class CSlotDlg : public CDialog
{
public:
	CSlotDlg() : CDialog(SlotDialog) {}
};
} // namespace

TEST_F(FrameworkTest, ModelessAndChildDialogs)
{
	CToolDlg tool;
	ASSERT_TRUE(tool.Create(ToolDialog, nullptr));
	EXPECT_TRUE(tool.IsWindowVisible());
	tool.SetDlgItemText(1031, "42");
	VXUI::closeBox(tool.m_hWnd);
	EXPECT_EQ(tool.Closes, 1);
	EXPECT_TRUE(tool.IsWindow());
	EXPECT_FALSE(tool.IsWindowVisible());

	// The minimum track size holds; placement keeps the size when asked.
	tool.ShowWindow(SW_SHOW);
	VXUI::resizeWindow(tool.m_hWnd, 200, 300);
	CRect r;
	tool.GetWindowRect(&r);
	EXPECT_EQ(r.Width(), 350);
	EXPECT_EQ(r.Height(), 320);
	tool.SetWindowPos(nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
	tool.GetWindowRect(&r);
	EXPECT_EQ(r, CRect(40, 50, 390, 370));

	// Child dialogs: hidden, stacked, in their parent's coordinates; screen rectangles add up.
	std::vector<std::unique_ptr<CSlotDlg>> slots;
	for (int i = 0; i < 8; ++i)
	{
		slots.push_back(std::make_unique<CSlotDlg>());
		ASSERT_TRUE(slots.back()->Create(SlotDialog, &tool));
		EXPECT_FALSE(slots.back()->IsWindowVisible());
		CRect own;
		slots.back()->GetClientRect(&own);
		slots.back()->SetWindowPos(nullptr, 0, i * own.Height(), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
	}
	CRect last;
	slots[7]->GetWindowRect(&last);
	tool.ScreenToClient(&last);
	EXPECT_EQ(last.top, 7 * VXUI::dialogUnitsToPixelsY(40));

	// Destroy handlers run while the children live.
	tool.DestroyWindow();
	EXPECT_EQ(tool.TextAtDestroy, "42");
	EXPECT_EQ(tool.m_hWnd, nullptr);
	EXPECT_EQ(slots[0]->m_hWnd, nullptr);
}

namespace
{
class CPage : public CPropertyPage
{
public:
	explicit CPage(UINT id) : CPropertyPage(id) {}
	bool Refuse = false;
	int Activations = 0;
	BOOL OnSetActive() override
	{
		++Activations;
		return TRUE;
	}
	BOOL OnKillActive() override { return !Refuse; }
};
} // namespace

TEST_F(FrameworkTest, APropertySheetChildMakesEveryPageAndShowsOne)
{
	CDialog host(HostDialog);
	ASSERT_TRUE(host.Create(HostDialog));
	CPage p0(Page0), p1(Page1), p2(Page2), p3(Page3);
	CPropertySheet sheet("");
	for (CPage* p : {&p0, &p1, &p2, &p3})
		sheet.AddPage(p);
	ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE, 0));
	sheet.MoveWindow(160, 0, 1000, 570);
	for (int i : {0, 1, 2, 3, 0})
		EXPECT_TRUE(sheet.SetActivePage(i));
	for (CPage* p : {&p0, &p1, &p2, &p3})
	{
		EXPECT_TRUE(p->IsWindow());
		EXPECT_EQ(p->IsWindowVisible(), p == &p0);
		EXPECT_EQ(::GetParent(p->m_hWnd), sheet.m_hWnd);
	}
	EXPECT_EQ(sheet.GetActiveIndex(), 0);
	EXPECT_EQ(p0.Activations, 2);
	CRect r;
	sheet.GetWindowRect(&r);
	host.ScreenToClient(&r);
	EXPECT_EQ(r, CRect(160, 0, 1160, 570));
	EXPECT_TRUE(VXUI::state(sheet.m_hWnd).Visible);

	// The user's tab: a page that refuses to leave keeps it.
	HWND tab = sheet.GetTabControl()->m_hWnd;
	EXPECT_EQ(VXUI::state(tab).Items.size(), 4u);
	EXPECT_EQ(VXUI::state(tab).Items[0], "Aspect");
	VXUI::selectTab(tab, 2);
	EXPECT_EQ(sheet.GetActiveIndex(), 2);
	p2.Refuse = true;
	VXUI::selectTab(tab, 1);
	EXPECT_EQ(sheet.GetActiveIndex(), 2);
	EXPECT_TRUE(p2.IsWindowVisible());
	host.DestroyWindow();
	EXPECT_FALSE(p0.IsWindow());
}

TEST_F(FrameworkTest, CStringFormatsAndCutsInTheCConventions)
{
	CString s;
	s.Format("%s %d %.2f", "slot", 3, 1.5);
	EXPECT_EQ(s, "slot 3 1.50");
	EXPECT_EQ(s.Find('3'), 5);
	EXPECT_EQ(s.Mid(5, 1), "3");
	EXPECT_EQ(s.Left(100), s);
	EXPECT_EQ(s.Right(4), "1.50");
	EXPECT_EQ(s.Mid(50), "");
	EXPECT_EQ(CString("a,b,c").Replace(",", ";;"), 2);
	CString t("  Camera  ");
	EXPECT_EQ(t.Trim(), "Camera");
	EXPECT_EQ(t.CompareNoCase("CAMERA"), 0);
}

extern "C" HINSTANCE uiLibInstance();
extern "C" HINSTANCE uiLibModule();
extern "C" CDialog* uiLibCreateDialog();
extern "C" HINSTANCE uiLibSeenAtOk(CDialog* dialog);

TEST_F(FrameworkTest, EachLibraryKeepsItsModuleStateAndDerivesFromTheFacesClasses)
{
	// The library's exports switch to its own module, and back.
	EXPECT_EQ(uiLibInstance(), uiLibModule());
	EXPECT_NE(uiLibModule(), Module);
	EXPECT_EQ(AfxGetInstanceHandle(), Module);
	EXPECT_EQ(AfxGetApp(), &*App);

	// Its dialog, made from its template, handles a click of this program in its own state.
	CDialog* dialog = uiLibCreateDialog();
	ASSERT_NE(dialog, nullptr);
	EXPECT_EQ(VXUI::state(dialog->m_hWnd).Text, "From the library");
	EXPECT_EQ(dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(dialog->m_hWnd)), dialog);
	VXUI::click(::GetDlgItem(dialog->m_hWnd, IDOK));
	EXPECT_EQ(uiLibSeenAtOk(dialog), uiLibModule());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Library app");
	EXPECT_EQ(AfxGetInstanceHandle(), Module);
	dialog->DestroyWindow();
	delete dialog;
}

TEST_F(FrameworkTest, AWindowSystemBehindTheModelHearsOfItsWindowsAndFeedsTheQueue)
{
	struct CObserver : VXUI::IWindowObserver
	{
		std::vector<std::string> Events;
		void onSize(HWND, int w, int h) override
		{
			Events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
		}
		void onShow(HWND, bool visible) override { Events.push_back(visible ? "show" : "hide"); }
		void onText(HWND, const std::string& text) override { Events.push_back("text " + text); }
		void onDestroy(HWND) override { Events.push_back("destroy"); }
	} observer;
	CDialog tool(ToolDialog);
	ASSERT_TRUE(tool.Create(ToolDialog));
	int native = 0;
	VXUI::setWindowObserver(tool.m_hWnd, &observer);
	VXUI::setNativeHandle(tool.m_hWnd, &native);
	EXPECT_EQ(VXUI::nativeHandle(tool.m_hWnd), &native);
	tool.MoveWindow(0, 0, 320, 200);
	tool.MoveWindow(10, 10, 320, 200); // moved only
	tool.ShowWindow(SW_HIDE);
	tool.SetWindowText("Animation");

	// The source pumps first: at a peek without waiting, at a get on an empty queue with.
	std::vector<bool> waits;
	VXUI::setEventSourceHook(
	    [&](bool wait)
	    {
		    waits.push_back(wait);
		    if (waits.size() == 2)
			    ::PostMessageA(tool.m_hWnd, WM_USER + 7, 0, 0);
	    });
	MSG msg;
	EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
	EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
	EXPECT_EQ(msg.message, UINT(WM_USER + 7));
	EXPECT_EQ(waits, (std::vector<bool>{false, true}));
	VXUI::setEventSourceHook(nullptr);
	tool.DestroyWindow();
	EXPECT_EQ(observer.Events, (std::vector<std::string>{"size 320x200", "hide", "text Animation", "destroy"}));
}
