// The OpenGL driver's display window: a window of the window model (the caller's, or one of the
// driver's own), an X11 window over its client area with an EGL window surface when an X server
// is there, the X11 input posted to the model window as its messages, and the messages made into
// the engine's events by the driver's window procedure.
#include "driver_opengl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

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
		case XK_BackSpace: return 8;
		case XK_Tab: return 9;
		case XK_Return: case XK_KP_Enter: return 13;
		case XK_Shift_L: case XK_Shift_R: return 16;
		case XK_Control_L: case XK_Control_R: return 17;
		case XK_Alt_L: case XK_Alt_R: return 18;
		case XK_Pause: return 19;
		case XK_Caps_Lock: return 20;
		case XK_Escape: return 27;
		case XK_space: return 32;
		case XK_Prior: return 33;
		case XK_Next: return 34;
		case XK_End: return 35;
		case XK_Home: return 36;
		case XK_Left: return 37;
		case XK_Up: return 38;
		case XK_Right: return 39;
		case XK_Down: return 40;
		case XK_Print: return 44;
		case XK_Insert: return 45;
		case XK_Delete: return 46;
		case XK_KP_Multiply: return 106;
		case XK_KP_Add: return 107;
		case XK_KP_Subtract: return 109;
		case XK_KP_Decimal: return 110;
		case XK_KP_Divide: return 111;
		default: return 0;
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
	return keys;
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
		case WM_KEYDOWN: case WM_KEYUP: case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
		case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WmMButtonDown: case WmMButtonUp: case WM_MOUSEWHEEL:
		case WM_CLOSE: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_SIZE:
			return LRESULT(glWindowProc(reinterpret_cast<vxWindow>(hwnd), message, wParam, lParam));
		default: return DefWindowProcA(hwnd, message, wParam, lParam);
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
	// One connection for the process, opened at the first need (EGL keeps the display made of it).
	static ::Display* display = [] {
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

void CDriverGL::registerWindow(bool add)
{
	std::lock_guard<std::mutex> lock(WindowsMutex);
	if (add)
		Windows[_Window] = this;
	else
	{
		auto it = Windows.find(_Window);
		if (it != Windows.end() && it->second == this)
			Windows.erase(it);
	}
}

bool CDriverGL::attachWindow(vxWindow& wnd, CDisplayMode& mode, bool show)
{
	HWND model = modelOf(wnd);
	if (!wnd && !mode.OffScreen)
	{
		// A window of its own, top-level, of the mode's size.
		DWORD style = DWORD(WS_CAPTION) | DWORD(WS_SYSMENU) | DWORD(WS_THICKFRAME) | (show ? DWORD(WS_VISIBLE) : 0u);
		model = CreateWindowExA(0, "VyxDriverWindow", "", style, 0, 0,
		                        mode.Width, mode.Height, nullptr, 0, nullptr, nullptr);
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

bool CDriverGL::openWindowSurface(uint32 width, uint32 height, bool show)
{
	::Display* x = xDisplayOf(glSharedXDisplay());
	EGLDisplay display = static_cast<EGLDisplay>(_Display);
	if (!x || !_OnX || !_WindowConfig)
		return false;
	EGLint visualId = 0;
	eglGetConfigAttrib(display, static_cast<EGLConfig>(_WindowConfig), EGL_NATIVE_VISUAL_ID, &visualId);
	XVisualInfo pattern{};
	pattern.visualid = VisualID(visualId);
	int count = 0;
	XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &pattern, &count);
	if (!visual)
	{
		vxwarning("OpenGL driver: the X server has no visual for the display");
		return false;
	}
	::Window root = DefaultRootWindow(x);
	XSetWindowAttributes attributes{};
	_XColormap = XCreateColormap(x, root, visual->visual, AllocNone);
	attributes.colormap = _XColormap;
	attributes.event_mask = InputMask;
	attributes.border_pixel = 0;
	_XWindow = XCreateWindow(x, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
	                         CWColormap | CWEventMask | CWBorderPixel, &attributes);
	XFree(visual);
	Atom close = XInternAtom(x, "WM_DELETE_WINDOW", False);
	XSetWMProtocols(x, _XWindow, &close, 1);
	_XWidth = width;
	_XHeight = height;
	if (show)
		XMapWindow(x, _XWindow);
	_XShown = show;
	EGLNativeWindowType native = static_cast<EGLNativeWindowType>(_XWindow);
	EGLSurface surface = eglCreateWindowSurface(display, static_cast<EGLConfig>(_WindowConfig), native, nullptr);
	if (surface == EGL_NO_SURFACE ||
	    !eglMakeCurrent(display, surface, surface, static_cast<EGLContext>(_Context)))
	{
		vxwarning("OpenGL driver: no EGL surface on the X11 window (error 0x%x); rendering off-screen",
		          unsigned(eglGetError()));
		if (surface != EGL_NO_SURFACE)
			eglDestroySurface(display, surface);
		eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(_Context));
		closeWindowSurface();
		return false;
	}
	_WindowSurface = surface;
	XFlush(x);
	return true;
}

void CDriverGL::closeWindowSurface()
{
	::Display* x = OpenedX.load();
	EGLDisplay display = static_cast<EGLDisplay>(_Display);
	if (_WindowSurface)
	{
		eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(_Context));
		eglDestroySurface(display, static_cast<EGLSurface>(_WindowSurface));
		_WindowSurface = nullptr;
	}
	if (x && _XWindow)
	{
		XDestroyWindow(x, _XWindow);
		XFreeColormap(x, _XColormap);
		XFlush(x);
	}
	_XWindow = 0;
	_XColormap = 0;
}

void CDriverGL::detachWindow()
{
	if (_Context)
		closeWindowSurface();
	registerWindow(false);
	if (_OwnWindow && IsWindow(modelOf(_Window)))
		DestroyWindow(modelOf(_Window));
	_OwnWindow = false;
}

bool CDriverGL::presentWindow()
{
	if (!_WindowSurface || !_Fbo)
		return true;
	const GLint w = GLint(_Mode.Width), h = GLint(_Mode.Height);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, _Fbo);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
	glDisable(GL_SCISSOR_TEST);
	glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
	bool ok = eglSwapBuffers(static_cast<EGLDisplay>(_Display), static_cast<EGLSurface>(_WindowSurface));
	glBindFramebuffer(GL_FRAMEBUFFER, _TargetFbo ? _TargetFbo : _Fbo);
	return ok;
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
	if (x && _XWindow && (_XWidth != width || _XHeight != height))
	{
		XResizeWindow(x, _XWindow, width, height);
		_XWidth = width;
		_XHeight = height;
		XFlush(x);
	}
}

void CDriverGL::followWindow()
{
	if (!_Window)
		return;
	HWND model = modelOf(_Window);
	if (!IsWindow(model))
	{
		// The window is gone: the X11 window with it; the frame stays off-screen.
		if (_XWindow)
			closeWindowSurface();
		registerWindow(false);
		_Window = 0;
		_OwnWindow = false;
		return;
	}
	RECT client{};
	GetClientRect(model, &client);
	resizeDisplay(uint32(std::max<LONG>(client.right - client.left, 0)),
	              uint32(std::max<LONG>(client.bottom - client.top, 0)));
	::Display* x = OpenedX.load();
	bool visible = IsWindowVisible(model);
	if (x && _XWindow && visible != _XShown)
	{
		if (visible)
			XMapWindow(x, _XWindow);
		else
			XUnmapWindow(x, _XWindow);
		_XShown = visible;
		XFlush(x);
	}
}

void CDriverGL::pumpWindow()
{
	followWindow();
	if (!_Window)
		return;
	HWND model = modelOf(_Window);
	::Display* x = OpenedX.load();
	if (x && _XWindow)
	{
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
					LPARAM at = MAKELPARAM(UINT(std::max(b.x, 0)), UINT(std::max(b.y, 0)));
					WPARAM keys = mouseKeysOf(b.state);
					bool down = event.type == ButtonPress;
					if (b.button == Button4 || b.button == Button5)
					{
						if (down)
							PostMessageA(model, WM_MOUSEWHEEL, keys | (WPARAM(b.button == Button4 ? 120 : 0xFF88) << 16), at);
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
					             MAKELPARAM(UINT(std::max(event.xmotion.x, 0)), UINT(std::max(event.xmotion.y, 0))));
					break;
				case ConfigureNotify:
					if (uint32(event.xconfigure.width) != _XWidth || uint32(event.xconfigure.height) != _XHeight)
					{
						_XWidth = uint32(event.xconfigure.width);
						_XHeight = uint32(event.xconfigure.height);
						PostMessageA(model, WM_SIZE, 0, MAKELPARAM(_XWidth, _XHeight));
					}
					break;
				case FocusIn: PostMessageA(model, WM_SETFOCUS, 0, 0); break;
				case FocusOut: PostMessageA(model, WM_KILLFOCUS, 0, 0); break;
				case ClientMessage:
					if (Atom(event.xclient.data.l[0]) == close)
						PostMessageA(model, WM_CLOSE, 0, 0);
					break;
				default: break;
			}
		}
	}
	// The window's messages go to its procedure, as a message loop would send them.
	MSG message;
	while (PeekMessageA(&message, model, 0, 0, PM_REMOVE))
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
	switch (message)
	{
		case WM_KEYDOWN: _Emitter.keyDown(uint32(wParam)); break;
		case WM_KEYUP: _Emitter.keyUp(uint32(wParam)); break;
		case WM_MOUSEMOVE: _Emitter.mouseMove(x, y, buttons); break;
		case WM_LBUTTONDOWN: _Emitter.mouseDown(x, y, buttons | leftButton); break;
		case WM_LBUTTONUP: _Emitter.mouseUp(x, y, (buttons & ~uint32(leftButton)) | leftButton); break;
		case WM_RBUTTONDOWN: _Emitter.mouseDown(x, y, buttons | rightButton); break;
		case WM_RBUTTONUP: _Emitter.mouseUp(x, y, rightButton); break;
		case WmMButtonDown: _Emitter.mouseDown(x, y, buttons | middleButton); break;
		case WmMButtonUp: _Emitter.mouseUp(x, y, middleButton); break;
		case WM_MOUSEWHEEL: _Emitter.mouseWheel(x, y, buttons, sint16(HIWORD(wParam)) > 0); break;
		case WM_SETFOCUS: _Emitter.setFocus(true); break;
		case WM_KILLFOCUS: _Emitter.setFocus(false); break;
		case WM_CLOSE: _Emitter.closeWindow(); break;
		case WM_SIZE: resizeDisplay(LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam))); break;
		default: break;
	}
	return 0;
}

} // namespace VX3D
