// The OpenGL driver's display window: the frame sized to a model window, a window of its own, the
// window's messages made into the engine's events; under an X server, an X11 window over it whose
// input comes back as those messages. Without an EGL context (or an X server) those tests skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver_opengl.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/3d/material.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/event_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace VX3D;
using namespace VXMISC;

namespace
{

// The engine's events as the server hands them out.
struct CRecorder : public IEventListener
{
	struct CEntry
	{
		CClassId Kind;
		uint32 Key = 0;
		float X = 0, Y = 0;
		uint32 Button = 0;
	};
	std::vector<CEntry> Events;
	void process(const CInputEvent& event) override
	{
		CEntry e{event.ClassId};
		if (auto* key = dynamic_cast<const CEventKeyDown*>(&event))
			e.Key = key->Key;
		if (auto* mouse = dynamic_cast<const CEventMouse*>(&event))
			e.X = mouse->X, e.Y = mouse->Y, e.Button = mouse->Button;
		Events.push_back(e);
	}
	bool has(CClassId kind, uint32 key = 0) const
	{
		for (const CEntry& e : Events)
			if (e.Kind == kind && e.Key == key)
				return true;
		return false;
	}
};

class OpenGLWindow : public ::testing::Test
{
protected:
	void SetUp() override
	{
		VXUI::reset();
		ASSERT_TRUE(Driver->init(0, nullptr) || !Driver->hasContext());
		if (!Driver->hasContext())
			GTEST_SKIP() << "EGL makes no OpenGL 3.3 context on this machine";
		for (CClassId kind :
		     {KeyDownEventId, MouseDownEventId, MouseMoveEventId, MouseWheelEventId, CloseWindowEventId})
			Server.addListener(kind, &Events);
	}
	void TearDown() override
	{
		for (CClassId kind :
		     {KeyDownEventId, MouseDownEventId, MouseMoveEventId, MouseWheelEventId, CloseWindowEventId})
			Server.removeListener(kind, &Events);
		if (Driver->hasContext())
			Server.removeEmitter(Driver->getEventEmitter());
		Driver->release();
		VXUI::reset();
	}

	// A top-level model window whose procedure hands its messages to the driver's, as a frame's
	// hook would.
	HWND window(int width, int height)
	{
		HWND hwnd =
		    CreateWindowExA(0, "VyxTestFrame", "view", WS_VISIBLE, 10, 10, width, height, nullptr, 0, nullptr, nullptr);
		SetWindowLongPtrA(hwnd, GWLP_WNDPROC, LONG_PTR(&frameProc));
		return hwnd;
	}
	static LRESULT frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
	{
		if (Current)
			Current->getWindowProcedure()(reinterpret_cast<vxWindow>(hwnd), message, wParam, lParam);
		return message == WM_CLOSE ? 0 : DefWindowProcA(hwnd, message, wParam, lParam);
	}

	void display(HWND hwnd, bool offScreen)
	{
		Current = Driver.getPtr();
		ASSERT_TRUE(Driver->setDisplay(reinterpret_cast<vxWindow>(hwnd), CDisplayMode(16, 16, 32, true, offScreen),
		                               true, true));
		ASSERT_TRUE(Driver->activate());
		Server.addEmitter(Driver->getEventEmitter());
	}

	// A red triangle on blue.
	void drawTriangle()
	{
		Driver->setFrustum(-1, 1, -1, 1, 1, 10, false);
		Driver->setupViewMatrix(CMatrix());
		Driver->setupModelMatrix(CMatrix());
		Driver->clearRGBABuffer(CRGBA(0, 0, 255, 255));
		Driver->clearZBuffer(1);
		CVertexBuffer vb("triangle");
		vb.setVertexFormat(CVertexBuffer::PositionFlag);
		vb.setNumVertices(3);
		{
			CVertexBufferReadWrite rw;
			vb.lock(rw);
			rw.setVertexCoord(0, -0.8f, 2, -0.8f);
			rw.setVertexCoord(1, 0.8f, 2, -0.8f);
			rw.setVertexCoord(2, 0, 2, 0.8f);
		}
		CMaterial mat;
		mat.initUnlit();
		mat.setColor(CRGBA(255, 0, 0, 255));
		ASSERT_TRUE(Driver->activeVertexBuffer(vb));
		ASSERT_TRUE(Driver->renderRawTriangles(mat, 0, 1));
	}

	static inline CDriverGL* Current = nullptr;
	CSmartPtr<CDriverGL> Driver = new CDriverGL;
	CEventServer Server;
	CRecorder Events;
};

// Off-screen, the frame takes the window's client size, and the messages posted to the window reach
// the event server through the driver's window procedure.
TEST_F(OpenGLWindow, OffScreenFrameTakesTheClientSizeAndMessagesBecomeEvents)
{
	HWND hwnd = window(40, 30);
	display(hwnd, true);
	EXPECT_EQ(Driver->getXWindow(), 0u);
	EXPECT_EQ(Driver->getDisplay(), reinterpret_cast<vxWindow>(hwnd));
	uint32 w = 0, h = 0;
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 40u);
	EXPECT_EQ(h, 30u);
	CBitmap frame;
	ASSERT_TRUE(Driver->getBuffer(frame));
	EXPECT_EQ(frame.getWidth(), 40u);

	PostMessageA(hwnd, WM_KEYDOWN, 114, 0);
	PostMessageA(hwnd, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 15));
	PostMessageA(hwnd, WM_MOUSEWHEEL, WPARAM(0xFF88) << 16, MAKELPARAM(0, 0));
	PostMessageA(hwnd, WM_CLOSE, 0, 0);
	Server.pump();
	ASSERT_EQ(Events.Events.size(), 4u);
	EXPECT_TRUE(Events.has(KeyDownEventId, 114));
	EXPECT_EQ(Events.Events[1].Kind, MouseDownEventId);
	EXPECT_FLOAT_EQ(Events.Events[1].X, 0.25f);
	EXPECT_FLOAT_EQ(Events.Events[1].Y, 0.5f);
	EXPECT_EQ(Events.Events[1].Button, uint32(leftButton));
	EXPECT_TRUE(Events.has(CloseWindowEventId));

	// The window resized: the frame follows.
	MoveWindow(hwnd, 10, 10, 50, 20, TRUE);
	EXPECT_TRUE(Driver->swapBuffers());
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 50u);
	EXPECT_EQ(h, 20u);
	// Destroyed: the display has no window left, and the frame is kept.
	DestroyWindow(hwnd);
	Server.pump();
	EXPECT_EQ(Driver->getDisplay(), 0u);
	EXPECT_TRUE(Driver->getBuffer(frame));
}

// With no window and not off-screen, the driver makes a top-level model window of its own, and
// takes it down with it.
TEST_F(OpenGLWindow, MakesAWindowOfItsOwnWhenGivenNone)
{
	Current = Driver.getPtr();
	ASSERT_TRUE(Driver->setDisplay(0, CDisplayMode(48, 32, 32, true, false), true, true));
	HWND own = reinterpret_cast<HWND>(Driver->getDisplay());
	ASSERT_NE(own, nullptr);
	VXUI::CWindowState state = VXUI::state(own);
	EXPECT_TRUE(state.Alive);
	EXPECT_EQ(state.Parent, nullptr);
	EXPECT_TRUE(state.Visible);
	uint32 w = 0, h = 0;
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 48u);
	EXPECT_EQ(h, 32u);
	Server.addEmitter(Driver->getEventEmitter());
	PostMessageA(own, WM_KEYDOWN, 27, 0);
	Server.pump();
	EXPECT_TRUE(Events.has(KeyDownEventId, 27));
	Driver->release();
	EXPECT_FALSE(IsWindow(own));
}

// Under an X server: an X11 window over the view shows the frame (read back as it is headless), its
// key presses, size and closing come back as the window's messages and the engine's events.
TEST_F(OpenGLWindow, ShowsTheFrameInAnX11WindowAndTakesItsInput)
{
	::Display* x = static_cast<::Display*>(glSharedXDisplay());
	if (!x)
		GTEST_SKIP() << "no X server (DISPLAY)";
	// The headless picture first.
	CBitmap headless, shown;
	{
		CSmartPtr<CDriverGL> plain = new CDriverGL;
		ASSERT_TRUE(plain->init(0, nullptr));
		ASSERT_TRUE(plain->setDisplay(0, CDisplayMode(64, 48, 32, true, true), false, false));
		CSmartPtr<CDriverGL> kept = Driver;
		Driver = plain;
		drawTriangle();
		ASSERT_TRUE(Driver->getBuffer(headless));
		Driver->release();
		Driver = kept;
		ASSERT_TRUE(Driver->activate());
	}
	HWND hwnd = window(64, 48);
	display(hwnd, false);
	::Window xw = Driver->getXWindow();
	ASSERT_NE(xw, 0u);
	drawTriangle();
	ASSERT_TRUE(Driver->getBuffer(shown));
	EXPECT_TRUE(Driver->swapBuffers());
	ASSERT_EQ(shown.getWidth(), headless.getWidth());
	EXPECT_EQ(shown.getPixels(0).size(), headless.getPixels(0).size());
	EXPECT_EQ(std::memcmp(shown.getPixels(0).getPtr(), headless.getPixels(0).getPtr(), shown.getPixels(0).size()), 0);
	XWindowAttributes attributes{};
	XGetWindowAttributes(x, xw, &attributes);
	EXPECT_EQ(attributes.width, 64);
	EXPECT_EQ(attributes.height, 48);
	// The swap put the frame into the X11 window: red in the middle, blue in a corner.
	XSync(x, False);
	XImage* image = XGetImage(x, xw, 0, 0, 64, 48, AllPlanes, ZPixmap);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(XGetPixel(image, 32, 30) & 0xFFFFFF, 0xFF0000u);
	EXPECT_EQ(XGetPixel(image, 1, 1) & 0xFFFFFF, 0x0000FFu);
	XDestroyImage(image);

	// F3 pressed on the X11 window reaches the server as key 114.
	XEvent press{};
	press.xkey.type = KeyPress;
	press.xkey.display = x;
	press.xkey.window = xw;
	press.xkey.root = DefaultRootWindow(x);
	press.xkey.keycode = XKeysymToKeycode(x, XK_F3);
	press.xkey.same_screen = True;
	XSendEvent(x, xw, False, KeyPressMask, &press);
	XSync(x, False);
	Server.pump();
	EXPECT_TRUE(Events.has(KeyDownEventId, 114));

	// The view resized: the X11 window and the window size follow.
	MoveWindow(hwnd, 10, 12, 80, 40, TRUE);
	Server.pump();
	XSync(x, False);
	XGetWindowAttributes(x, xw, &attributes);
	EXPECT_EQ(attributes.width, 80);
	EXPECT_EQ(attributes.height, 40);
	EXPECT_EQ(attributes.x, 10);
	EXPECT_EQ(attributes.y, 12);
	uint32 w = 0, h = 0;
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 80u);
	EXPECT_EQ(h, 40u);
	drawTriangle();
	EXPECT_TRUE(Driver->swapBuffers());

	// Closing the X11 window posts WM_CLOSE, which the engine hears.
	XEvent close{};
	close.xclient.type = ClientMessage;
	close.xclient.window = xw;
	close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
	close.xclient.format = 32;
	close.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
	XSendEvent(x, xw, False, NoEventMask, &close);
	XSync(x, False);
	Server.pump();
	EXPECT_TRUE(Events.has(CloseWindowEventId));
	EXPECT_TRUE(IsWindow(hwnd));
}

// Under an X server: a view inside a hidden frame gets its X11 window mapped when the frame shows,
// unmapped when it hides, and the X11 window goes with the view; the model hears of it through its
// observers, with no swap or pump in between.
// Under an X server: the pointer's buttons and the modifier keys held, Alt among them, come with
// each press, move and wheel step on the X11 window as the engine's button word.
TEST_F(OpenGLWindow, PointerInputCarriesTheButtonsAndModifiersHeld)
{
	::Display* x = static_cast<::Display*>(glSharedXDisplay());
	if (!x)
		GTEST_SKIP() << "no X server (DISPLAY)";
	HWND hwnd = window(64, 48);
	display(hwnd, false);
	::Window xw = Driver->getXWindow();
	ASSERT_NE(xw, 0u);
	struct CCase
	{
		int Type;
		unsigned Button, State;
		CClassId Kind;
		uint32 Expected;
	};
	const CCase cases[] = {
	    {ButtonPress, Button1, Mod1Mask, MouseDownEventId, uint32(leftButton | altButton)},
	    {MotionNotify, 0, Button1Mask | Mod1Mask, MouseMoveEventId, uint32(leftButton | altButton)},
	    {MotionNotify, 0, Button2Mask | Mod1Mask, MouseMoveEventId, uint32(middleButton | altButton)},
	    {MotionNotify, 0, Button2Mask | ControlMask | Mod1Mask, MouseMoveEventId,
	     uint32(middleButton | ctrlButton | altButton)},
	    {MotionNotify, 0, Button1Mask | ControlMask | ShiftMask, MouseMoveEventId,
	     uint32(leftButton | ctrlButton | shiftButton)},
	    {MotionNotify, 0, Button3Mask, MouseMoveEventId, uint32(rightButton)},
	    {ButtonPress, Button4, Mod1Mask, MouseWheelEventId, uint32(altButton)},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Expected);
		Events.Events.clear();
		XEvent e{};
		e.type = c.Type;
		e.xany.display = x;
		e.xany.window = xw;
		if (c.Type == ButtonPress)
		{
			e.xbutton.root = DefaultRootWindow(x);
			e.xbutton.x = 16, e.xbutton.y = 12;
			e.xbutton.button = c.Button;
			e.xbutton.state = c.State;
			e.xbutton.same_screen = True;
		}
		else
		{
			e.xmotion.root = DefaultRootWindow(x);
			e.xmotion.x = 16, e.xmotion.y = 12;
			e.xmotion.state = c.State;
			e.xmotion.same_screen = True;
		}
		XSendEvent(x, xw, False, c.Type == ButtonPress ? ButtonPressMask : PointerMotionMask, &e);
		XSync(x, False);
		Server.pump();
		ASSERT_EQ(Events.Events.size(), 1u);
		EXPECT_EQ(Events.Events[0].Kind, c.Kind);
		EXPECT_EQ(Events.Events[0].Button, c.Expected);
		EXPECT_FLOAT_EQ(Events.Events[0].X, 0.25f);
		EXPECT_FLOAT_EQ(Events.Events[0].Y, 0.75f);
	}
}

// On a desktop scaled to twice the size, the X11 window covers the view's screen pixels: the frame,
// of the view's size, shows at twice its size, and the pointer's places and the window's sizes come
// back in the view's pixels.
TEST_F(OpenGLWindow, OnAScaledScreenTheX11WindowCoversTheViewsScreenPixels)
{
	::Display* x = static_cast<::Display*>(glSharedXDisplay());
	if (!x)
		GTEST_SKIP() << "no X server (DISPLAY)";
	struct CScaled
	{
		CScaled() { VXUI::setScreenScale(2); }
		~CScaled() { VXUI::setScreenScale(1); }
	} scaled;
	HWND hwnd = window(64, 48);
	display(hwnd, false);
	::Window xw = Driver->getXWindow();
	ASSERT_NE(xw, 0u);
	XWindowAttributes attributes{};
	XGetWindowAttributes(x, xw, &attributes);
	EXPECT_EQ(attributes.width, 128);
	EXPECT_EQ(attributes.height, 96);
	EXPECT_EQ(attributes.x, 20);
	EXPECT_EQ(attributes.y, 20);
	uint32 w = 0, h = 0;
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 64u);
	EXPECT_EQ(h, 48u);
	drawTriangle();
	EXPECT_TRUE(Driver->swapBuffers());
	XSync(x, False);
	XImage* image = XGetImage(x, xw, 0, 0, 128, 96, AllPlanes, ZPixmap);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(XGetPixel(image, 64, 60) & 0xFFFFFF, 0xFF0000u);
	EXPECT_EQ(XGetPixel(image, 126, 94) & 0xFFFFFF, 0x0000FFu);
	EXPECT_EQ(XGetPixel(image, 2, 2) & 0xFFFFFF, 0x0000FFu);
	XDestroyImage(image);

	// A press at the X11 window's middle is one at the view's.
	XEvent press{};
	press.xbutton.type = ButtonPress;
	press.xbutton.display = x;
	press.xbutton.window = xw;
	press.xbutton.root = DefaultRootWindow(x);
	press.xbutton.x = 32, press.xbutton.y = 72;
	press.xbutton.button = Button1;
	press.xbutton.same_screen = True;
	XSendEvent(x, xw, False, ButtonPressMask, &press);
	XSync(x, False);
	Server.pump();
	ASSERT_EQ(Events.Events.size(), 1u);
	EXPECT_FLOAT_EQ(Events.Events[0].X, 0.25f);
	EXPECT_FLOAT_EQ(Events.Events[0].Y, 0.25f);

	// The view moved and resized: the X11 window follows in screen pixels.
	MoveWindow(hwnd, 10, 12, 80, 40, TRUE);
	Server.pump();
	XSync(x, False);
	XGetWindowAttributes(x, xw, &attributes);
	EXPECT_EQ(attributes.width, 160);
	EXPECT_EQ(attributes.height, 80);
	EXPECT_EQ(attributes.x, 20);
	EXPECT_EQ(attributes.y, 24);
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 80u);
	EXPECT_EQ(h, 40u);
	// Resized from outside, the frame takes the view's pixels of it.
	XResizeWindow(x, xw, 100, 60);
	XSync(x, False);
	Server.pump();
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 50u);
	EXPECT_EQ(h, 30u);
	drawTriangle();
	EXPECT_TRUE(Driver->swapBuffers());
}

TEST_F(OpenGLWindow, FollowsTheFramesVisibilityAndTheViewsEnd)
{
	::Display* x = static_cast<::Display*>(glSharedXDisplay());
	if (!x)
		GTEST_SKIP() << "no X server (DISPLAY)";
	HWND frame = CreateWindowExA(0, "VyxTestFrame", "frame", 0, 20, 20, 60, 40, nullptr, 0, nullptr, nullptr);
	HWND view =
	    CreateWindowExA(0, "VyxTestView", "view", WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, frame, 0, nullptr, nullptr);
	display(view, false);
	::Window xw = Driver->getXWindow();
	ASSERT_NE(xw, 0u);
	auto mapped = [&]
	{
		XSync(x, False);
		XWindowAttributes attributes{};
		XGetWindowAttributes(x, xw, &attributes);
		return attributes.map_state != IsUnmapped;
	};
	EXPECT_FALSE(mapped());
	ShowWindow(frame, SW_SHOW);
	EXPECT_TRUE(mapped());
	ShowWindow(frame, SW_HIDE);
	EXPECT_FALSE(mapped());
	// The view resized by its frame: the frame follows at once.
	MoveWindow(view, 0, 0, 30, 20, TRUE);
	uint32 w = 0, h = 0;
	Driver->getWindowSize(w, h);
	EXPECT_EQ(w, 30u);
	EXPECT_EQ(h, 20u);
	DestroyWindow(frame);
	EXPECT_EQ(Driver->getXWindow(), 0u);
	EXPECT_EQ(Driver->getDisplay(), 0u);
	EXPECT_FALSE(IsWindow(view));
	EXPECT_TRUE(Driver->swapBuffers());
}

// Where a screen face takes the view's X11 window into a window of its own, the window never shows
// as a child of the root (a window of its own on the screen for a moment), whether the frame shows
// before the display is made or after: it shows once inside, and follows the frame's visibility there.
TEST_F(OpenGLWindow, AWindowAScreenFaceTakesNeverShowsOnTheRoot)
{
	::Display* x = static_cast<::Display*>(glSharedXDisplay());
	if (!x)
		GTEST_SKIP() << "no X server (DISPLAY)";
	::Display* watch = XOpenDisplay(nullptr);
	ASSERT_NE(watch, nullptr);
	const ::Window root = DefaultRootWindow(watch);
	XSelectInput(watch, root, SubstructureNotifyMask);
	// Selected before any window is shown.
	XSync(watch, False);
	for (bool shownFirst : {true, false})
	{
		SCOPED_TRACE(shownFirst ? "frame shown first" : "frame shown after");
		HWND frame = CreateWindowExA(0, "VyxTestFrame", "frame", shownFirst ? DWORD(WS_VISIBLE) : 0u, 20, 20, 60, 40,
		                             nullptr, 0, nullptr, nullptr);
		HWND view =
		    CreateWindowExA(0, "VyxTestView", "view", WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, frame, 0, nullptr, nullptr);
		struct CTaker
		{
			explicit CTaker(HWND taken)
			{
				VXUI::setNativeTaker([taken](HWND hwnd) { return hwnd == taken; });
			}
			~CTaker() { VXUI::setNativeTaker(nullptr); }
		} taker(view);
		display(view, false);
		const ::Window xw = Driver->getXWindow();
		ASSERT_NE(xw, 0u);
		ShowWindow(frame, SW_SHOW);
		XSync(x, False);
		// As the face takes it: into a window of its own, shown there.
		const ::Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 80, 60, 0, 0, 0);
		XReparentWindow(x, xw, host, 0, 0);
		XMapWindow(x, xw);
		XMapWindow(x, host);
		auto mapped = [&]
		{
			XSync(x, False);
			XWindowAttributes attributes{};
			XGetWindowAttributes(x, xw, &attributes);
			return attributes.map_state != IsUnmapped;
		};
		ShowWindow(frame, SW_HIDE);
		EXPECT_FALSE(mapped());
		ShowWindow(frame, SW_SHOW);
		EXPECT_TRUE(mapped());
		DestroyWindow(frame);
		XDestroyWindow(x, host);
		XSync(x, False);
		XSync(watch, False);
		bool onRoot = false;
		while (XPending(watch))
		{
			XEvent event;
			XNextEvent(watch, &event);
			onRoot = onRoot || (event.type == MapNotify && event.xmap.window == xw);
		}
		EXPECT_FALSE(onRoot) << "shown as a child of the root";
	}
	XCloseDisplay(watch);
}

} // namespace
