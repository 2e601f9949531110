// The OpenGL driver's display window: a window of the window model (the caller's, or one of the
// driver's own), an X11 window over its client area when an X server is there (the frame, drawn
// off-screen, is put into it at each swap), the X11 input posted to the model window as its
// messages, and the messages made into the engine's events by the driver's window procedure. The
// window model tells the driver of the window's size, visibility and end through an observer, and
// its event source (called first by each peek and get of a message) reads the X11 input.
#include "driver_opengl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <map>
#include <mutex>
#include <thread>

#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/misc/debug.h"

// Last: the X11 headers define names (None, Bool, Status) the engine's headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace VXMISC;

namespace VX3D
{

namespace
{
// The display windows and their drivers, for the window procedure.
std::mutex WindowsMutex;
std::map<vxWindow, CDriverGL*> Windows;

constexpr long InputMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                           StructureNotifyMask | FocusChangeMask;
constexpr UINT WmMButtonDown = 519, WmMButtonUp = 520;
constexpr WPARAM MkLButton = 1, MkRButton = 2, MkShift = 4, MkControl = 8, MkMButton = 16;
// The driver's own flag of a mouse message: Alt held (the window messages' flags have none for it).
constexpr WPARAM MkAlt = 0x100;

HWND modelOf(vxWindow w)
{
	return reinterpret_cast<HWND>(w);
}

::Display* xDisplayOf(void* d)
{
	return static_cast<::Display*>(d);
}

// The virtual-key number of an X11 key, 0 for keys that have none.
WPARAM virtualKeyOf(KeySym sym)
{
	if (sym >= XK_F1 && sym <= XK_F24)
		return WPARAM(112 + (sym - XK_F1));
	if (sym >= XK_a && sym <= XK_z)
		return WPARAM('A' + (sym - XK_a));
	if (sym >= XK_A && sym <= XK_Z)
		return WPARAM('A' + (sym - XK_A));
	if (sym >= XK_0 && sym <= XK_9)
		return WPARAM('0' + (sym - XK_0));
	if (sym >= XK_KP_0 && sym <= XK_KP_9)
		return WPARAM(0x60 + (sym - XK_KP_0));
	switch (sym)
	{
		case XK_BackSpace:
			return 8;
		case XK_Tab:
			return 9;
		case XK_Return:
		case XK_KP_Enter:
			return 13;
		case XK_Shift_L:
		case XK_Shift_R:
			return 16;
		case XK_Control_L:
		case XK_Control_R:
			return 17;
		case XK_Alt_L:
		case XK_Alt_R:
			return 18;
		case XK_Pause:
			return 19;
		case XK_Caps_Lock:
			return 20;
		case XK_Escape:
			return 27;
		case XK_space:
			return 32;
		case XK_Prior:
			return 33;
		case XK_Next:
			return 34;
		case XK_End:
			return 35;
		case XK_Home:
			return 36;
		case XK_Left:
			return 37;
		case XK_Up:
			return 38;
		case XK_Right:
			return 39;
		case XK_Down:
			return 40;
		case XK_Print:
			return 44;
		case XK_Insert:
			return 45;
		case XK_Delete:
			return 46;
		case XK_KP_Multiply:
			return 106;
		case XK_KP_Add:
			return 107;
		case XK_KP_Subtract:
			return 109;
		case XK_KP_Decimal:
			return 110;
		case XK_KP_Divide:
			return 111;
		default:
			return 0;
	}
}

WPARAM mouseKeysOf(unsigned int state)
{
	WPARAM keys = 0;
	if (state & Button1Mask)
		keys |= MkLButton;
	if (state & Button2Mask)
		keys |= MkMButton;
	if (state & Button3Mask)
		keys |= MkRButton;
	if (state & ShiftMask)
		keys |= MkShift;
	if (state & ControlMask)
		keys |= MkControl;
	if (state & Mod1Mask)
		keys |= MkAlt;
	return keys;
}

// Where a model window sits on the screen: its place, and its parents' (a child's place is its
// parent's coordinates).
POINT screenOrigin(HWND hwnd)
{
	POINT at{0, 0};
	for (int depth = 0; hwnd && depth < 64; ++depth, hwnd = GetParent(hwnd))
	{
		RECT r{};
		GetWindowRect(hwnd, &r);
		at.x += r.left;
		at.y += r.top;
	}
	return at;
}

intptr_t glWindowProc(vxWindow window, uint32 message, uintptr_t wParam, intptr_t lParam)
{
	CDriverGL* driver = nullptr;
	{
		std::lock_guard<std::mutex> lock(WindowsMutex);
		auto it = Windows.find(window);
		if (it != Windows.end())
			driver = it->second;
	}
	return driver ? driver->handleMessage(message, wParam, lParam) : 0;
}

// The procedure of a model window the driver makes itself.
LRESULT ownWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
	switch (message)
	{
		case WM_KEYDOWN:
		case WM_KEYUP:
		case WM_MOUSEMOVE:
		case WM_LBUTTONDOWN:
		case WM_LBUTTONUP:
		case WM_RBUTTONDOWN:
		case WM_RBUTTONUP:
		case WmMButtonDown:
		case WmMButtonUp:
		case WM_MOUSEWHEEL:
		case WM_CLOSE:
		case WM_SETFOCUS:
		case WM_KILLFOCUS:
		case WM_SIZE:
			return LRESULT(glWindowProc(reinterpret_cast<vxWindow>(hwnd), message, wParam, lParam));
		default:
			return DefWindowProcA(hwnd, message, wParam, lParam);
	}
}
} // namespace

namespace
{
// The connection once opened (null before, or without an X server).
std::atomic<::Display*> OpenedX{nullptr};
} // namespace

void* glSharedXDisplay()
{
	// One connection for the process, opened at the first need and kept.
	static ::Display* display = []
	{
		const char* name = std::getenv("DISPLAY");
		if (!name || !*name)
			return static_cast<::Display*>(nullptr);
		XInitThreads();
		::Display* x = XOpenDisplay(nullptr);
		OpenedX = x;
		return x;
	}();
	return display;
}

TWindowProc CDriverGL::getWindowProcedure()
{
	return &glWindowProc;
}

// The window model's observer of a display window and of its parents.
class CGLWindowObserver : public VXUI::IWindowObserver
{
public:
	explicit CGLWindowObserver(CDriverGL* driver) : _Driver(driver) {}
	void onSize(HWND, int, int) override { _Driver->windowResized(); }
	void onShow(HWND, bool) override { _Driver->windowShown(); }
	// Last: the driver lets go of the observer there.
	void onDestroy(HWND) override { _Driver->windowDestroyed(); }

private:
	CDriverGL* _Driver;
};

namespace
{
// The event source of the window model while a display window is registered: the X11 input of
// every display window, posted as its messages. It never waits: an empty queue goes on to the
// idle hook, where a program draws its frames.
void readWindowSystems(bool /* wait */)
{
	std::lock_guard<std::mutex> lock(WindowsMutex);
	for (auto& [window, driver] : Windows)
		driver->readWindowSystem();
}
} // namespace

void CDriverGL::registerWindow(bool add)
{
	bool first = false, last = false;
	{
		std::lock_guard<std::mutex> lock(WindowsMutex);
		if (add)
		{
			first = Windows.empty();
			Windows[_Window] = this;
		}
		else
		{
			auto it = Windows.find(_Window);
			if (it != Windows.end() && it->second == this)
			{
				Windows.erase(it);
				last = Windows.empty();
			}
		}
	}
	// The model's calls take its own lock: outside the one of the window list.
	if (first)
		VXUI::setEventSourceHook(&readWindowSystems);
	if (last)
		VXUI::setEventSourceHook({});
	if (add && !_Observer)
	{
		_Observer = new CGLWindowObserver(this);
		for (HWND hwnd = modelOf(_Window); hwnd && _Observed.size() < 64; hwnd = GetParent(hwnd))
		{
			if (VXUI::windowObserver(hwnd))
				continue;
			VXUI::setWindowObserver(hwnd, _Observer);
			_Observed.push_back(reinterpret_cast<vxWindow>(hwnd));
		}
	}
	else if (!add && _Observer)
	{
		for (vxWindow w : _Observed)
			if (VXUI::windowObserver(modelOf(w)) == _Observer)
				VXUI::setWindowObserver(modelOf(w), nullptr);
		_Observed.clear();
		delete _Observer;
		_Observer = nullptr;
	}
}

bool CDriverGL::attachWindow(vxWindow& wnd, CDisplayMode& mode, bool show)
{
	HWND model = modelOf(wnd);
	if (!wnd && !mode.OffScreen)
	{
		// A window of its own, top-level, of the mode's size.
		DWORD style = DWORD(WS_CAPTION) | DWORD(WS_SYSMENU) | DWORD(WS_THICKFRAME) | (show ? DWORD(WS_VISIBLE) : 0u);
		model = CreateWindowExA(0, "VyxDriverWindow", "", style, 0, 0, mode.Width, mode.Height, nullptr, 0, nullptr,
		                        nullptr);
		if (!model)
		{
			vxwarning("OpenGL driver: no window can be made for the display");
			return false;
		}
		SetWindowLongPtrA(model, GWLP_WNDPROC, LONG_PTR(&ownWindowProc));
		_OwnWindow = true;
		wnd = reinterpret_cast<vxWindow>(model);
	}
	if (!wnd)
		return true;
	if (!IsWindow(model))
	{
		vxwarning("OpenGL driver: the display window is not a window");
		return false;
	}
	// The frame takes the window's client area.
	RECT client{};
	GetClientRect(model, &client);
	if (client.right - client.left > 0 && client.bottom - client.top > 0)
	{
		mode.Width = uint16(client.right - client.left);
		mode.Height = uint16(client.bottom - client.top);
	}
	return true;
}

bool CDriverGL::openXWindow(uint32 width, uint32 height, bool show)
{
	::Display* x = xDisplayOf(glSharedXDisplay());
	if (!x)
		return false;
	const int screen = DefaultScreen(x);
	if (DefaultDepth(x, screen) < 24)
	{
		vxwarning("OpenGL driver: the X server's screen has %d bits a pixel; rendering off-screen",
		          DefaultDepth(x, screen));
		return false;
	}
	XSetWindowAttributes attributes{};
	attributes.event_mask = InputMask;
	attributes.background_pixel = BlackPixel(x, screen);
	// The server keeps the last frame where another window covered it: while a modal dialog holds
	// the viewer's loop, nothing draws the view again.
	attributes.backing_store = WhenMapped;
	POINT origin = screenOrigin(modelOf(_Window));
	_XOrigin.x = origin.x;
	_XOrigin.y = origin.y;
	// The model's places and sizes are the window layer's pixels, the X server's the screen's.
	_XScale = uint32(std::max(1, VXUI::screenScale()));
	_XWidth = width * _XScale;
	_XHeight = height * _XScale;
	_XWindow = XCreateWindow(x, RootWindow(x, screen), int(_XOrigin.x * long(_XScale)), int(_XOrigin.y * long(_XScale)),
	                         _XWidth, _XHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
	                         CWEventMask | CWBackPixel | CWBackingStore, &attributes);
	Atom close = XInternAtom(x, "WM_DELETE_WINDOW", False);
	XSetWMProtocols(x, _XWindow, &close, 1);
	_XGC = XCreateGC(x, _XWindow, 0, nullptr);
	// Where a screen face shows the model window, it puts this window into its own and shows it.
	VXUI::setNativeHandle(modelOf(_Window), reinterpret_cast<void*>(uintptr_t(_XWindow)));
	if (show)
		mapXWindow();
	_XShown = show;
	XFlush(x);
	return true;
}

void CDriverGL::closeXWindow()
{
	::Display* x = OpenedX.load();
	if (_XWindow && IsWindow(modelOf(_Window)))
		VXUI::setNativeHandle(modelOf(_Window), nullptr);
	if (x && _XWindow)
	{
		XFreeGC(x, static_cast<GC>(_XGC));
		XDestroyWindow(x, _XWindow);
		XFlush(x);
	}
	_XWindow = 0;
	_XGC = nullptr;
	std::vector<uint8>().swap(_XPixels);
}

void CDriverGL::detachWindow()
{
	closeXWindow();
	registerWindow(false);
	if (_OwnWindow && IsWindow(modelOf(_Window)))
		DestroyWindow(modelOf(_Window));
	_OwnWindow = false;
}

void CDriverGL::waitForDisplayRefresh()
{
	if (!_SwapInterval || !OpenedX.load() || !_XWindow || !_XShown)
		return;
	// The display's refresh: 60 a second, as X servers without one of their own (Xvfb) and most
	// screens have it.
	const auto period = std::chrono::microseconds(16667) * std::min<uint32>(_SwapInterval, 4);
	const auto now = std::chrono::steady_clock::now();
	if (now < _LastPresent + period)
		std::this_thread::sleep_until(_LastPresent + period);
	_LastPresent = std::max(now, _LastPresent + period);
}

bool CDriverGL::presentWindow()
{
	::Display* x = OpenedX.load();
	if (!x || !_XWindow || !_Fbo || !_XShown)
		return true;
	// The frame's pixels, rows from the top, into the X11 window (the X server's pixels are
	// 32-bit words of 0xRRGGBB, in the client's byte order).
	const uint32 w = _Mode.Width, h = _Mode.Height, scale = _XScale;
	const size_t frameBytes = size_t(w) * h * 4;
	_XPixels.resize(frameBytes * (scale > 1 ? 1 + size_t(scale) * scale : 1));
	uint8* rgba = _XPixels.data();
	readRect(CIntRect(0, 0, w, h), rgba);
	// Each pixel turned into its word in place.
	for (size_t i = 0; i < size_t(w) * h; ++i)
	{
		const uint32 word = uint32(rgba[i * 4]) << 16 | uint32(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
		std::memcpy(rgba + i * 4, &word, 4);
	}
	// On a scaled screen each pixel covers scale x scale of the screen's, after the frame.
	uint8* shown = rgba;
	if (scale > 1)
	{
		shown = rgba + frameBytes;
		const size_t rowBytes = size_t(w) * scale * 4;
		for (uint32 row = 0; row < h; ++row)
		{
			uint8* line = shown + size_t(row) * scale * rowBytes;
			for (uint32 col = 0; col < w; ++col)
				for (uint32 k = 0; k < scale; ++k)
					std::memcpy(line + (size_t(col) * scale + k) * 4, rgba + (size_t(row) * w + col) * 4, 4);
			for (uint32 k = 1; k < scale; ++k)
				std::memcpy(line + k * rowBytes, line, rowBytes);
		}
	}
	const int screen = DefaultScreen(x);
	XImage* image = XCreateImage(x, DefaultVisual(x, screen), uint32(DefaultDepth(x, screen)), ZPixmap, 0,
	                             reinterpret_cast<char*>(shown), w * scale, h * scale, 32, int(w * scale * 4));
	if (!image)
		return false;
	const uint32 probe = 1;
	uint8 first = 0;
	std::memcpy(&first, &probe, 1);
	image->byte_order = first ? LSBFirst : MSBFirst;
	XPutImage(x, _XWindow, static_cast<GC>(_XGC), image, 0, 0, 0, 0, w * scale, h * scale);
	// The pixels stay the driver's.
	image->data = nullptr;
	XDestroyImage(image);
	XFlush(x);
	return true;
}

void CDriverGL::resizeDisplay(uint32 width, uint32 height)
{
	if (!width || !height || (width == _Mode.Width && height == _Mode.Height) || width > 0xFFFF || height > 0xFFFF)
		return;
	if (!makeFrameBuffer(width, height))
		return;
	_Mode.Width = uint16(width);
	_Mode.Height = uint16(height);
	if (_TargetFbo)
		glBindFramebuffer(GL_FRAMEBUFFER, _TargetFbo);
	::Display* x = OpenedX.load();
	if (x && _XWindow && (_XWidth != width * _XScale || _XHeight != height * _XScale))
	{
		_XWidth = width * _XScale;
		_XHeight = height * _XScale;
		XResizeWindow(x, _XWindow, _XWidth, _XHeight);
		XFlush(x);
	}
}

void CDriverGL::windowResized()
{
	if (!_Window)
		return;
	RECT client{};
	GetClientRect(modelOf(_Window), &client);
	resizeDisplay(uint32(std::max<LONG>(client.right - client.left, 0)),
	              uint32(std::max<LONG>(client.bottom - client.top, 0)));
	followOrigin();
}

void CDriverGL::windowShown()
{
	::Display* x = OpenedX.load();
	if (!_Window || !x || !_XWindow)
		return;
	// Shown only while its parents are too.
	bool visible = IsWindowVisible(modelOf(_Window));
	if (visible == _XShown)
		return;
	if (visible)
		mapXWindow();
	else
		XUnmapWindow(x, _XWindow);
	_XShown = visible;
	XFlush(x);
}

void CDriverGL::windowDestroyed()
{
	// The window is gone: the X11 window with it; the frame stays off-screen.
	if (_XWindow)
		closeXWindow();
	registerWindow(false);
	_Window = 0;
	_OwnWindow = false;
}

void CDriverGL::followOrigin()
{
	::Display* x = OpenedX.load();
	if (!_Window || !x || !_XWindow)
		return;
	POINT at = screenOrigin(modelOf(_Window));
	if (at.x == _XOrigin.x && at.y == _XOrigin.y)
		return;
	_XOrigin.x = at.x;
	_XOrigin.y = at.y;
	// Put into a screen face's own window, it moves with that window and stays at its corner.
	if (!xWindowOnRoot())
		return;
	XMoveWindow(x, _XWindow, int(at.x * long(_XScale)), int(at.y * long(_XScale)));
	XFlush(x);
}

bool CDriverGL::xWindowOnRoot() const
{
	::Display* x = OpenedX.load();
	::Window root = 0, parent = 0, *children = nullptr;
	unsigned count = 0;
	const bool queried = x && XQueryTree(x, _XWindow, &root, &parent, &children, &count) != 0;
	if (children)
		XFree(children);
	return !queried || parent == root;
}

void CDriverGL::mapXWindow()
{
	::Display* x = OpenedX.load();
	if (x && (!VXUI::nativeTaken(modelOf(_Window)) || !xWindowOnRoot()))
		XMapWindow(x, _XWindow);
}

void CDriverGL::readWindowSystem()
{
	::Display* x = OpenedX.load();
	if (!_Window || !x || !_XWindow)
		return;
	// The model tells of sizes, not of moves.
	followOrigin();
	HWND model = modelOf(_Window);
	XEvent event;
	Atom close = XInternAtom(x, "WM_DELETE_WINDOW", False);
	while (XCheckWindowEvent(x, _XWindow, InputMask, &event) ||
	       XCheckTypedWindowEvent(x, _XWindow, ClientMessage, &event))
	{
		switch (event.type)
		{
			case KeyPress:
			case KeyRelease:
			{
				WPARAM key = virtualKeyOf(XLookupKeysym(&event.xkey, 0));
				if (key)
					PostMessageA(model, event.type == KeyPress ? WM_KEYDOWN : WM_KEYUP, key, 0);
				break;
			}
			case ButtonPress:
			case ButtonRelease:
			{
				const XButtonEvent& b = event.xbutton;
				LPARAM at = MAKELPARAM(UINT(std::max(b.x, 0)) / _XScale, UINT(std::max(b.y, 0)) / _XScale);
				WPARAM keys = mouseKeysOf(b.state);
				bool down = event.type == ButtonPress;
				if (b.button == Button4 || b.button == Button5)
				{
					if (down)
						PostMessageA(model, WM_MOUSEWHEEL, keys | (WPARAM(b.button == Button4 ? 120 : 0xFF88) << 16),
						             at);
					break;
				}
				UINT message = b.button == Button1   ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
				               : b.button == Button3 ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
				                                     : (down ? WmMButtonDown : WmMButtonUp);
				PostMessageA(model, message, keys, at);
				break;
			}
			case MotionNotify:
				PostMessageA(model, WM_MOUSEMOVE, mouseKeysOf(event.xmotion.state),
				             MAKELPARAM(UINT(std::max(event.xmotion.x, 0)) / _XScale,
				                        UINT(std::max(event.xmotion.y, 0)) / _XScale));
				break;
			case ConfigureNotify:
				if (uint32(event.xconfigure.width) != _XWidth || uint32(event.xconfigure.height) != _XHeight)
				{
					_XWidth = uint32(event.xconfigure.width);
					_XHeight = uint32(event.xconfigure.height);
					PostMessageA(model, WM_SIZE, 0, MAKELPARAM(_XWidth / _XScale, _XHeight / _XScale));
				}
				break;
			case FocusIn:
				PostMessageA(model, WM_SETFOCUS, 0, 0);
				break;
			case FocusOut:
				PostMessageA(model, WM_KILLFOCUS, 0, 0);
				break;
			case ClientMessage:
				if (Atom(event.xclient.data.l[0]) == close)
					PostMessageA(model, WM_CLOSE, 0, 0);
				break;
			default:
				break;
		}
	}
}

void CDriverGL::pumpWindow()
{
	if (!_Window)
		return;
	// The peek runs the model's event source first, which posts the X11 input.
	MSG message;
	while (_Window && PeekMessageA(&message, modelOf(_Window), 0, 0, PM_REMOVE))
		DispatchMessageA(&message);
}

intptr_t CDriverGL::handleMessage(uint32 message, uintptr_t wParam, intptr_t lParam)
{
	const float w = float(std::max<uint32>(_Mode.Width, 1)), h = float(std::max<uint32>(_Mode.Height, 1));
	// Positions from the bottom left, as fractions of the window.
	const float x = float(LOWORD(UINT_PTR(lParam))) / w, y = 1.f - float(HIWORD(UINT_PTR(lParam))) / h;
	uint32 buttons = 0;
	if (wParam & MkLButton)
		buttons |= leftButton;
	if (wParam & MkMButton)
		buttons |= middleButton;
	if (wParam & MkRButton)
		buttons |= rightButton;
	if (wParam & MkControl)
		buttons |= ctrlButton;
	if (wParam & MkShift)
		buttons |= shiftButton;
	if (wParam & MkAlt)
		buttons |= altButton;
	switch (message)
	{
		case WM_KEYDOWN:
			_Emitter.keyDown(uint32(wParam));
			break;
		case WM_KEYUP:
			_Emitter.keyUp(uint32(wParam));
			break;
		case WM_MOUSEMOVE:
			_Emitter.mouseMove(x, y, buttons);
			break;
		case WM_LBUTTONDOWN:
			_Emitter.mouseDown(x, y, buttons | leftButton);
			break;
		case WM_LBUTTONUP:
			_Emitter.mouseUp(x, y, (buttons & ~uint32(leftButton)) | leftButton);
			break;
		case WM_RBUTTONDOWN:
			_Emitter.mouseDown(x, y, buttons | rightButton);
			break;
		case WM_RBUTTONUP:
			_Emitter.mouseUp(x, y, rightButton);
			break;
		case WmMButtonDown:
			_Emitter.mouseDown(x, y, buttons | middleButton);
			break;
		case WmMButtonUp:
			_Emitter.mouseUp(x, y, middleButton);
			break;
		case WM_MOUSEWHEEL:
			_Emitter.mouseWheel(x, y, buttons, sint16(HIWORD(wParam)) > 0);
			break;
		case WM_SETFOCUS:
			_Emitter.setFocus(true);
			break;
		case WM_KILLFOCUS:
			_Emitter.setFocus(false);
			break;
		case WM_CLOSE:
			_Emitter.closeWindow();
			break;
		case WM_SIZE:
			resizeDisplay(LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam)));
			break;
		default:
			break;
	}
	return 0;
}

} // namespace VX3D
