// The retained window model: windows, texts and states, messages, the queue and timers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "model_internal.h"

namespace VXUI
{

// Stands in for the window system: windows are records in one shared model, and the familiar calls
// read or change them and run their procedures. Model state is used under one lock, which is
// released before a procedure, observer or hook runs, because these call back into the same
// functions. Messages travel in two ways: SendMessageA calls the procedure at once, while posted
// messages, paints and timers wait in the queue until a loop reads and dispatches them. Before a
// read, outside events and scripted hand input are fed into that queue. Handles are looked up
// again after such calls, as any of them may destroy a window.
const char* const KindDialog = "dialog";
const char* const KindButton = "button";
const char* const KindEdit = "edit";
const char* const KindStatic = "static";
const char* const KindListBox = "listbox";
const char* const KindComboBox = "combobox";
const char* const KindTab = "tab";
const char* const KindTrackbar = "trackbar";
const char* const KindProgress = "progress";
const char* const KindSpinner = "spinner";
const char* const KindCustButton = "custbutton";
const char* const KindCustEdit = "custedit";
const char* const KindToolbar = "toolbar";
const char* const KindColorSwatch = "colorswatch";
const char* const KindScrollBar = "scrollbar";
const char* const KindUpDown = "updown";
const char* const KindTree = "tree";
const char* const KindStatusBar = "statusbar";
const char* const KindToolBarCtrl = "toolbarctrl";
const char* const KindWindow = "window";

CModel& model()
{
	static CModel* m = new CModel; // never destroyed: procedures may run during exit
	return *m;
}

// Returns null for key 0 and for windows that are gone. The pointer is good only while the window
// lives, so keep the handle across anything that may run a procedure.
CWindow* find(UINT_PTR k)
{
	if (!k)
		return nullptr;
	auto& ws = model().Windows;
	auto it = ws.find(k);
	return it == ws.end() ? nullptr : it->second.get();
}

CWindow* find(HWND h)
{
	return find(key(h));
}

void writeStderr(const std::string& text)
{
	std::fprintf(stderr, "%s\n", text.c_str());
}

std::string lowerAscii(std::string s)
{
	for (char& c : s)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return s;
}

// System class names are compared in lower case, so "Button" and "BUTTON" give the same kind. A
// registered class is looked up with its name as written, and a name that matches nothing becomes
// its own kind in lower case.
static std::string kindFromClass(const char* className)
{
	if (!className || IS_INTRESOURCE(className))
		return "window";
	std::string c = lowerAscii(className);
	if (c == "button")
		return KindButton;
	if (c == "edit")
		return KindEdit;
	if (c == "static")
		return KindStatic;
	if (c == "listbox")
		return KindListBox;
	if (c == "combobox")
		return KindComboBox;
	if (c == "systabcontrol32")
		return KindTab;
	if (c == "msctls_trackbar32")
		return KindTrackbar;
	if (c == "msctls_progress32")
		return KindProgress;
	if (c == "scrollbar")
		return KindScrollBar;
	if (c == "msctls_updown32")
		return KindUpDown;
	if (c == "systreeview32")
		return KindTree;
	if (c == "msctls_statusbar32")
		return KindStatusBar;
	if (c == "toolbarwindow32")
		return KindToolBarCtrl;
	// The system's dialog class: a window that holds others, as a dialog does.
	if (c == "#32770")
		return KindDialog;
	if (model().Classes.count(className))
		return KindWindow;
	return c;
}

// Adds the record and links it to its parent, but sends no message; CreateWindowExA sends
// WM_CREATE afterwards. The caller holds the lock.
CWindow* createWindow(const std::string& kind, const std::string& text, DWORD style, RECT rect, HWND parent, int id,
                      HINSTANCE module)
{
	CModel& m = model();
	auto w = std::make_unique<CWindow>();
	w->Handle = m.NextHandle;
	// As keys are not reused, a stale handle finds nothing instead of a newer window. Growing keys
	// also let handInput tell later windows from earlier ones.
	m.NextHandle += 0x10; // never reused
	w->Parent = key(parent);
	w->Module = module;
	w->Kind = kind;
	w->Id = id;
	w->Text = text;
	w->Style = style;
	w->Rect = rect;
	// Visible and Enabled start from the style bits; ShowWindow and EnableWindow later change flag
	// and bit together.
	w->Visible = (style & WS_VISIBLE) != 0;
	w->Enabled = (style & WS_DISABLED) == 0;
	w->IsDialog = kind == KindDialog;
	w->WndProc = w->IsDialog ? &dialogProc : &controlProc;
	// A list's rows are as tall as the dialogs' font makes them.
	w->ItemHeight = fontPixelsY(16);
	if (kind == KindTrackbar || kind == KindProgress)
	{
		w->RangeMin = 0;
		w->RangeMax = 100;
	}
	if (kind == KindScrollBar)
		w->RangeMax = 0;
	if (kind == KindUpDown)
	{
		// A new spin button counts down from 100 to 0, as the system's does.
		w->RangeMin = 100;
		w->RangeMax = 0;
	}
	// The raw pointer is taken before the move empties the unique_ptr; the model owns the window
	// from then on.
	CWindow* raw = w.get();
	m.Windows[w->Handle] = std::move(w);
	if (CWindow* p = find(parent))
		p->Children.push_back(raw->Handle);
	return raw;
}

// The walk keeps overwriting its result, so a dialog nested in another yields the outermost one,
// or null if there is none.
HWND outerDialog(CWindow* w)
{
	HWND dialog = nullptr;
	// Up to its own window: an owned popup's owner holds it not.
	for (CWindow* p = w; p; p = (p->Style & WS_CHILD) ? find(p->Parent) : nullptr)
		if (p->IsDialog)
			dialog = hwndOf(p->Handle);
	return dialog;
}

// Adds up rectangles up to and including the first window without WS_CHILD. A button at (10, 20)
// in a dialog at (100, 50) gives (110, 70).
POINT screenOrigin(CWindow* w)
{
	POINT o{0, 0};
	for (CWindow* p = w; p; p = find(p->Parent))
	{
		o.x += p->Rect.left;
		o.y += p->Rect.top;
		if (!(p->Style & WS_CHILD))
			break; // a popup's rectangle is on the screen, whatever its owner
	}
	return o;
}

// One disabled window on the way up blocks all the children below it, though their own Enabled
// flags stay set. A null window takes no input.
bool takesInput(CWindow* w)
{
	// Up to the top-level window: an owned popup takes input whatever its owner's state.
	for (CWindow* c = w; c; c = (c->Style & WS_CHILD) ? find(c->Parent) : nullptr)
		if (!c->Enabled)
			return false;
	return w != nullptr;
}

bool keptFromInputByModal(CWindow* w)
{
	// Only the innermost modal dialog counts. The walk goes through owners as well, so a popup
	// owned by that dialog still gets input.
	const std::vector<UINT_PTR>& modal = model().Modal;
	if (modal.empty())
		return false;
	// Its dialog's controls and the windows it owns are the dialog's.
	for (CWindow* c = w; c; c = find(c->Parent))
		if (c->Handle == modal.back())
			return false;
	return true;
}

// Each window up to the top-level one must be visible as well as enabled, so a button in a hidden
// dialog cannot be used.
bool userCanAct(CWindow* w)
{
	for (CWindow* c = w; c; c = (c->Style & WS_CHILD) ? find(c->Parent) : nullptr)
		if (!c->Visible)
			return false;
	return takesInput(w);
}

} // namespace VXUI

using namespace VXUI;

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int w, int h, HWND parent,
                     UINT_PTR id, HINSTANCE module, void* param)
{
	HWND hwnd;
	{
		Lock l = lockModel();
		if (parent && !find(parent))
			return nullptr;
		CWindow* win = createWindow(kindFromClass(className), text ? text : "", style, RECT{x, y, x + w, y + h}, parent,
		                            int(id), module);
		win->ExStyle = exStyle;
		// A window of its own made at a place given is placed there.
		win->Placed = !(style & WS_CHILD) && (x || y);
		if (className && !IS_INTRESOURCE(className))
			win->ClassName = className;
		hwnd = hwndOf(win->Handle);
	}
	// WM_CREATE goes out after the lock is released and the window is fully recorded, so its
	// handler can use the handle and create children.
	SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param));
	return hwnd;
}

static void destroyTree(UINT_PTR k)
{
	CWindow* w;
	{
		Lock l = lockModel();
		w = find(k);
		if (!w || w->Destroying)
			return;
		// The flag makes a second DestroyWindow from within a handler return at once, so
		// WM_DESTROY is not sent twice.
		w->Destroying = true;
	}
	// The window hears of its end while its children still live, then each child goes.
	SendMessageA(hwndOf(k), WM_DESTROY, 0, 0);
	// The list is copied because each child's end removes it from the parent's own list, which
	// would upset a loop over it. It is read after WM_DESTROY, so children that the handler added
	// or removed are accounted for.
	std::vector<UINT_PTR> children;
	{
		Lock l = lockModel();
		if (CWindow* again = find(k))
			children = again->Children;
	}
	for (UINT_PTR c : children)
		destroyTree(c);
	// The last message: window objects let go of the handle here.
	SendMessageA(hwndOf(k), WM_NCDESTROY, 0, 0);
	// The observer hears last, while the record still exists; it could not be looked up after the
	// erase below.
	if (IWindowObserver* o = observerOf(hwndOf(k)))
		o->onDestroy(hwndOf(k));

	Lock l = lockModel();
	CModel& m = model();
	// The handlers ran without the lock, so the window is looked up once more. Then each reference
	// the model keeps by key is cleared: parent list, timers, focus, foreground, capture and
	// active window. Queued messages stay and are dropped by takeMessage.
	CWindow* gone = find(k);
	if (!gone)
		return;
	if (CWindow* p = find(gone->Parent))
		p->Children.erase(std::remove(p->Children.begin(), p->Children.end(), k), p->Children.end());
	m.Timers.erase(std::remove_if(m.Timers.begin(), m.Timers.end(), [k](const CTimer& t) { return t.Window == k; }),
	               m.Timers.end());
	if (m.Focus == k)
		m.Focus = 0;
	if (m.Foreground == k)
		m.Foreground = 0;
	if (m.Capture == k)
		m.Capture = 0;
	if (m.Active == k)
		m.Active = 0;
	m.Windows.erase(k);
}

BOOL DestroyWindow(HWND hwnd)
{
	{
		Lock l = lockModel();
		if (!find(hwnd))
			return FALSE;
	}
	destroyTree(key(hwnd));
	return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
	Lock l = lockModel();
	return find(hwnd) != nullptr;
}

HWND GetParent(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	return w ? hwndOf(w->Parent) : nullptr;
}

// Looks at direct children only, in list order, so the first of two equal ids is found.
HWND GetDlgItem(HWND dlg, int id)
{
	Lock l = lockModel();
	CWindow* d = find(dlg);
	if (!d)
		return nullptr;
	for (UINT_PTR c : d->Children)
		if (CWindow* w = find(c); w && w->Id == id)
			return hwndOf(c);
	return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	return w ? w->Id : 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w)
		return 0;
	switch (index)
	{
		case GWLP_USERDATA:
			return w->UserData;
		case GWLP_WNDPROC:
			return reinterpret_cast<LONG_PTR>(w->WndProc);
		case GWLP_ID:
			return w->Id;
		case GWL_STYLE:
			return LONG_PTR(w->Style);
		case GWLP_HINSTANCE:
			return reinterpret_cast<LONG_PTR>(w->Module);
		// The message result belongs to dialogs alone; other windows read 0, and writing it to
		// them changes nothing.
		case DWLP_MSGRESULT:
			return w->IsDialog ? w->MsgResult : 0;
		default:
			return 0;
	}
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w)
		return 0;
	LONG_PTR old = 0;
	switch (index)
	{
		case GWLP_USERDATA:
			old = w->UserData;
			w->UserData = value;
			break;
		case GWLP_WNDPROC:
			old = reinterpret_cast<LONG_PTR>(w->WndProc);
			w->WndProc = reinterpret_cast<WNDPROC>(value);
			break;
		case GWLP_ID:
			old = w->Id;
			w->Id = int(value);
			break;
		case GWL_STYLE:
			old = LONG_PTR(w->Style);
			w->Style = DWORD(value);
			break;
		case DWLP_MSGRESULT:
			if (w->IsDialog)
			{
				old = w->MsgResult;
				w->MsgResult = value;
			}
			break;
		default:
			break;
	}
	return old;
}

// Calls the given procedure directly, so a replaced window procedure can pass messages on to the
// one it took over from.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	switch (msg)
	{
		case WM_CLOSE:
			DestroyWindow(hwnd);
			return 0;
		case WM_SETTEXT:
		case WM_GETTEXT:
		case WM_GETTEXTLENGTH:
			return controlProc(hwnd, msg, wParam, lParam);
		default:
			return 0;
	}
}

// Texts

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
	// The text goes through the window's procedure, so a replaced one can refuse it. The observer
	// hears only of a text that was accepted, with null passed on as empty.
	BOOL set = SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
	if (IWindowObserver* o = set ? observerOf(hwnd) : nullptr)
		o->onText(hwnd, text ? text : "");
	return set;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
	return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd)
{
	return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text)
{
	HWND c = GetDlgItem(dlg, id);
	return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size)
{
	HWND c = GetDlgItem(dlg, id);
	if (!c)
	{
		// A missing control leaves an empty string, so the caller does not read an unset buffer.
		if (buffer && size > 0)
			buffer[0] = 0;
		return 0;
	}
	return UINT(GetWindowTextA(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned)
{
	char text[32];
	// The same bits print in two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
	// not.
	if (isSigned)
		std::snprintf(text, sizeof(text), "%d", int(value));
	else
		std::snprintf(text, sizeof(text), "%u", value);
	return SetDlgItemTextA(dlg, id, text);
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned)
{
	char text[64];
	GetDlgItemTextA(dlg, id, text, sizeof(text));
	char* end = nullptr;
	long long v = std::strtoll(text, &end, 10);
	// The number must reach the end of the text: "12" is accepted, while "12a" and an empty text
	// give 0 with translated false. "-5" is accepted only when isSigned is set.
	bool ok = end != text && *end == 0 && (isSigned || v >= 0) && v >= -2147483648LL && v <= 4294967295LL;
	if (translated)
		*translated = ok;
	return ok ? UINT(v) : 0;
}

// States

BOOL ShowWindow(HWND hwnd, int cmd)
{
	bool was;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!w)
			return FALSE;
		was = w->Visible;
		w->Visible = cmd != SW_HIDE;
		if (w->Visible)
			w->Style |= WS_VISIBLE;
		else
			w->Style &= ~DWORD(WS_VISIBLE);
		// A kept top-level window shown again is the one the action opens, as a new one would be.
		CModel::CHand& h = model().Hand;
		// Fixes the hand's target only if input waits, none is chosen yet, and no parentless
		// window has been made since handInput. A window made since then is left for feedHand to
		// pick.
		if (!was && w->Visible && !w->Parent && !h.Input.empty() && !h.Target &&
		    std::none_of(model().Windows.begin(), model().Windows.end(),
		                 [&](const auto& kw)
		                 { return kw.first >= h.After && !kw.second->Parent && !kw.second->Destroying; }))
			h.Target = key(hwnd);
	}
	// Observer and procedure hear only of a real change, so showing a visible window again is
	// silent.
	if (was != (cmd != SW_HIDE))
	{
		if (IWindowObserver* o = observerOf(hwnd))
			o->onShow(hwnd, cmd != SW_HIDE);
		SendMessageA(hwnd, WM_SHOWWINDOW, cmd != SW_HIDE, 0);
	}
	return was;
}

BOOL IsWindowVisible(HWND hwnd)
{
	Lock l = lockModel();
	for (CWindow* w = find(hwnd); w; w = find(w->Parent))
		if (!w->Visible)
			return FALSE;
	// The loop does not run for an unknown handle, so this test keeps it from counting as visible.
	return find(hwnd) != nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
	bool wasDisabled;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!w)
			return FALSE;
		wasDisabled = !w->Enabled;
		w->Enabled = enable != 0;
		if (enable)
			w->Style &= ~DWORD(WS_DISABLED);
		else
			w->Style |= WS_DISABLED;
	}
	// True just when the state changes: a disabled window being enabled, or an enabled one being
	// disabled.
	if (wasDisabled == (enable != 0))
		SendMessageA(hwnd, WM_ENABLE, enable, 0);
	return wasDisabled;
}

// Reads the window's own flag only; takesInput is the test that includes the windows above it.
BOOL IsWindowEnabled(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	return w && w->Enabled;
}

// The new focus is stored before any message goes out, so handlers that call GetFocus see the new
// window. Setting the same focus again sends nothing.
HWND SetFocus(HWND hwnd)
{
	UINT_PTR old;
	{
		Lock l = lockModel();
		if (hwnd && !find(hwnd))
			return nullptr;
		old = model().Focus;
		if (old == key(hwnd))
			return hwnd;
		model().Focus = key(hwnd);
	}
	if (old)
	{
		SendMessageA(hwndOf(old), WM_KILLFOCUS, key(hwnd), 0);
		Lock l = lockModel();
		if (CWindow* o = find(old); o && o->Kind == KindEdit)
		{
			l.unlock();
			notifyCommand(o, EN_KILLFOCUS);
		}
	}
	if (hwnd)
	{
		SendMessageA(hwnd, WM_SETFOCUS, old, 0);
		Lock l = lockModel();
		if (CWindow* n = find(hwnd); n && n->Kind == KindEdit)
		{
			l.unlock();
			notifyCommand(n, EN_SETFOCUS);
		}
	}
	return hwndOf(old);
}

HWND GetFocus()
{
	Lock l = lockModel();
	return hwndOf(model().Focus);
}

BOOL SetForegroundWindow(HWND hwnd)
{
	Lock l = lockModel();
	if (!find(hwnd))
		return FALSE;
	model().Foreground = key(hwnd);
	return TRUE;
}

HWND GetForegroundWindow()
{
	Lock l = lockModel();
	return hwndOf(model().Foreground);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || !rect)
		return FALSE;
	// In screen coordinates: a child's rectangle is kept in its parent's client coordinates.
	POINT o = screenOrigin(w);
	*rect = RECT{o.x, o.y, o.x + (w->Rect.right - w->Rect.left), o.y + (w->Rect.bottom - w->Rect.top)};
	return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || !rect)
		return FALSE;
	*rect = RECT{0, 0, w->Rect.right - w->Rect.left, w->Rect.bottom - w->Rect.top};
	return TRUE;
}

// Places a window; a new size is told to it. A window moved has a place of its own.
static BOOL placeWindow(HWND hwnd, RECT r)
{
	bool resized;
	{
		Lock l = lockModel();
		CWindow* win = find(hwnd);
		if (!win)
			return FALSE;
		resized = r.right - r.left != win->Rect.right - win->Rect.left ||
		          r.bottom - r.top != win->Rect.bottom - win->Rect.top;
		// Once set, Placed stays set; a change of size alone does not set it.
		win->Placed = win->Placed || r.left != win->Rect.left || r.top != win->Rect.top;
		win->Rect = r;
	}
	// Only a new width or height is announced, so a plain move sends no message from here.
	if (resized)
	{
		if (IWindowObserver* o = observerOf(hwnd))
			o->onSize(hwnd, r.right - r.left, r.bottom - r.top);
		SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(UINT(r.right - r.left), UINT(r.bottom - r.top)));
	}
	return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL)
{
	return placeWindow(hwnd, RECT{x, y, x + w, y + h});
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int w, int h, UINT flags)
{
	// The model keeps no z-order: SWP_NOZORDER and the insert-after window change nothing.
	RECT r;
	{
		Lock l = lockModel();
		CWindow* win = find(hwnd);
		if (!win)
			return FALSE;
		r = win->Rect;
	}
	if (!(flags & SWP_NOMOVE))
	{
		// Right and bottom must shift while left and top still hold their old values. For left 10
		// and right 50 moved to x 30, right becomes 70 first and then left 30, which keeps the
		// width of 40.
		r.right += x - r.left;
		r.bottom += y - r.top;
		r.left = x;
		r.top = y;
	}
	if (!(flags & SWP_NOSIZE))
	{
		// The size is counted from the position set just above, so a move and a resize in one call
		// work together.
		r.right = r.left + w;
		r.bottom = r.top + h;
	}
	placeWindow(hwnd, r);
	if (flags & SWP_SHOWWINDOW)
		ShowWindow(hwnd, SW_SHOW);
	if (flags & SWP_HIDEWINDOW)
		ShowWindow(hwnd, SW_HIDE);
	return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
	Lock l = lockModel();
	if (!find(hwnd))
		return FALSE;
	// One paint waits per window, whatever the number of invalidations.
	for (const MSG& m : model().Queue)
		if (m.hwnd == hwnd && m.message == WM_PAINT)
			return TRUE;
	model().Queue.push_back(MSG{hwnd, WM_PAINT, 0, 0, model().Clock, model().Cursor});
	return TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
	// A waiting paint is taken out of the queue and sent at once, so it is not delivered again
	// later. With none waiting, nothing is painted.
	bool pending = false;
	{
		Lock l = lockModel();
		auto& q = model().Queue;
		for (auto it = q.begin(); it != q.end(); ++it)
			if (it->hwnd == hwnd && it->message == WM_PAINT)
			{
				q.erase(it);
				pending = true;
				break;
			}
	}
	if (pending)
		SendMessageA(hwnd, WM_PAINT, 0, 0);
	return TRUE;
}

// Messages

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	WNDPROC proc;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!w)
			return 0;
		if (msg == WM_PAINT)
			++w->PaintCount;
		// The procedure is read under the lock and called after it is released, so it may send
		// messages or even destroy its own window.
		proc = w->WndProc;
	}
	return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
	HWND c = GetDlgItem(dlg, id);
	return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	Lock l = lockModel();
	if (hwnd && !find(hwnd))
		return FALSE;
	model().Queue.push_back(MSG{hwnd, msg, wParam, lParam, model().Clock, model().Cursor});
	return TRUE;
}

void PostQuitMessage(int exitCode)
{
	Lock l = lockModel();
	model().Queue.push_back(MSG{nullptr, WM_QUIT, WPARAM(exitCode), 0, model().Clock, model().Cursor});
}

// A range of 0 to 0 means no filter on the number. Otherwise both ends are included.
static bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi)
{
	if (hwnd && m.hwnd != hwnd)
		return false;
	if (lo == 0 && hi == 0)
		return true;
	return m.message >= lo && m.message <= hi;
}

// Takes the first waiting message that matches; messages of windows that died are dropped.
static bool takeMessage(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove)
{
	Lock l = lockModel();
	auto& q = model().Queue;
	for (auto it = q.begin(); it != q.end();)
	{
		if (it->hwnd && !find(it->hwnd))
		{
			it = q.erase(it);
			continue;
		}
		if (matches(*it, hwnd, lo, hi))
		{
			// The message is copied before the erase, which destroys it and invalidates the
			// iterator.
			if (out)
				*out = *it;
			if (remove)
				q.erase(it);
			return true;
		}
		++it;
	}
	return false;
}

CScreenHooks& VXUI::screenHooks()
{
	static CScreenHooks hooks;
	return hooks;
}

namespace
{
std::atomic<int> BaseUnitX{6}, BaseUnitY{13};
}

VXUI::CDialogBaseUnits VXUI::dialogBaseUnits()
{
	return {BaseUnitX.load(std::memory_order_relaxed), BaseUnitY.load(std::memory_order_relaxed)};
}

void VXUI::setDialogBaseUnits(int x, int y)
{
	// The two values are accepted or refused as a pair: (8, 0) restores both 6 and 13 rather than
	// mixing a measured unit with a default.
	const bool measured = x >= 1 && y >= 1;
	BaseUnitX.store(measured ? x : 6, std::memory_order_relaxed);
	BaseUnitY.store(measured ? y : 13, std::memory_order_relaxed);
}

// Runs the screen's pump first, then returns a copy of the hook. The caller runs that copy without
// the lock, so the hook may post messages or replace itself.
static std::function<void(bool)> eventSource()
{
	if (void (*pump)() = screenHooks().Pump)
		pump();
	Lock l = lockModel();
	return model().EventSource;
}

static bool isMouseMessage(UINT m)
{
	return m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL; // the middle button's 519 and 520 among them
}

// The user's input but for a key or a button let go (which ends what its press began).
static bool isPressOrMove(UINT m)
{
	const bool released = m == WM_KEYUP || m == 0x105 /* system key */ || m == WM_LBUTTONUP || m == WM_RBUTTONUP ||
	                      m == 0x208 /* middle button */;
	return !released && (isMouseMessage(m) || (m >= WM_KEYDOWN && m <= 0x109)); // keys and characters
}

// The object's lifetime marks a running modal loop. Nested ones must end in reverse order, because
// the destructor removes whichever dialog is last.
VXUI::CModalInput::CModalInput(HWND dialog)
{
	Lock l = lockModel();
	model().Modal.push_back(key(dialog));
}

VXUI::CModalInput::~CModalInput()
{
	// The window system's input that came meanwhile, read while the loop still counts as running.
	if (auto source = eventSource())
		source(false);
	Lock l = lockModel();
	std::deque<MSG>& queue = model().Queue;
	// Presses and moves aimed at windows the dialog kept out are thrown away, or a click made on
	// the blocked owner would act once the dialog closes. This must precede pop_back, since the
	// test needs the dialog still listed as modal.
	queue.erase(std::remove_if(queue.begin(), queue.end(),
	                           [](const MSG& m)
	                           {
		                           CWindow* w = find(m.hwnd);
		                           return w && isPressOrMove(m.message) && keptFromInputByModal(w);
	                           }),
	            queue.end());
	model().Modal.pop_back();
}

// Posts the hand's next input when its window reads its input and has read all it was given.
static void feedHand(HWND hwnd)
{
	Lock l = lockModel();
	CModel& m = model();
	CModel::CHand& h = m.Hand;
	if (h.Input.empty())
		return;
	if (h.Target && !find(h.Target))
	{
		h.Input.clear(); // its window went
		return;
	}
	if (!h.Target)
		for (const auto& [k, w] : m.Windows)
			if (k >= h.After && !w->Parent && !w->Destroying)
			{
				h.Target = k;
				break;
			}
	// A target that takes no input now (a modal dialog's owner, or outside the modal loop running)
	// is given it later.
	if (!h.Target || (hwnd && key(hwnd) != h.Target) || !h.Ready || !takesInput(find(h.Target)) ||
	    keptFromInputByModal(find(h.Target)))
		return;
	const HWND target = hwndOf(h.Target);
	// Input goes in only when nothing waits for the target, so each step meets the window as the
	// last one left it.
	for (const MSG& q : m.Queue)
		if (q.hwnd == target)
			return;
	const CWindow* w = find(h.Target);
	const float width = float(w->Rect.right - w->Rect.left), height = float(w->Rect.bottom - w->Rect.top);
	// Cleared until a later read finds nothing for this window. That paces the input to the speed
	// at which the loop handles it.
	h.Ready = false;
	// The moves of a drag come together, as those made while a window draws its frame are read in
	// the next: a long stroke costs a frame, not a frame a move.
	do
	{
		// Two moves followed by a press post both moves now and leave the press for a later read;
		// a press at the front is posted alone.
		const CHandInput in = h.Input.front();
		h.Input.pop_front();
		LPARAM at = 0;
		if (isMouseMessage(in.Message))
			at = MAKELPARAM(UINT(std::clamp(std::lround(in.X * width), 0L, 0x7FFFL)),
			                UINT(std::clamp(std::lround(in.Y * height), 0L, 0x7FFFL)));
		m.Queue.push_back(MSG{target, in.Message, in.WParam, at, m.Clock, m.Cursor});
		if (in.Message != WM_MOUSEMOVE)
			break;
	} while (!h.Input.empty() && h.Input.front().Message == WM_MOUSEMOVE);
}

// A read that found nothing for the hand's window: it is ready for the next input.
static void handRead(HWND hwnd)
{
	Lock l = lockModel();
	CModel::CHand& h = model().Hand;
	// Only a read that could have returned the target's messages counts, so polling another window
	// does not release the next input.
	if (h.Target && (!hwnd || key(hwnd) == h.Target))
		h.Ready = true;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove)
{
	// Outside events come in first, then the hand's input, then the read, so both can be returned
	// by this same call.
	if (auto source = eventSource())
		source(false);
	feedHand(hwnd);
	if (takeMessage(msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0))
		return TRUE;
	handRead(hwnd);
	return FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi)
{
	// Never waits itself: an empty queue asks the idle hook, and without one ends the loop.
	for (;;)
	{
		// The inner call only peeks, though it does drop messages of dead windows. The hook gets
		// true when nothing matching waits, and false when a message is ready.
		if (auto source = eventSource())
			source(!takeMessage(nullptr, hwnd, lo, hi, false));
		feedHand(hwnd);
		if (takeMessage(msg, hwnd, lo, hi, true))
			return msg->message == WM_QUIT ? FALSE : TRUE;
		handRead(hwnd);
		std::function<bool()> hook;
		{
			Lock l = lockModel();
			hook = model().IdleHook;
		}
		// A hook that returns true promises another round, so the loop tries again. Otherwise a
		// quit message is made up and FALSE returned, which ends the caller's loop.
		if (!hook || !hook())
		{
			if (msg)
				*msg = MSG{nullptr, WM_QUIT, 0, 0, model().Clock, model().Cursor};
			return FALSE;
		}
	}
}

BOOL TranslateMessage(const MSG*)
{
	return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
	if (!msg || !msg->hwnd)
		return 0;
	// A timer with its own procedure carries it in lParam, put there by queueTimer, so the
	// window's procedure is bypassed.
	if (msg->message == WM_TIMER && msg->lParam)
	{
		reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
		return 0;
	}
	if (isPressOrMove(msg->message))
	{
		// Input for a window that takes none (within a modal dialog's owner, or outside the modal
		// loop running) goes nowhere; a release still goes, so that nothing stays held.
		Lock l = lockModel();
		if (CWindow* w = find(msg->hwnd); w && (!takesInput(w) || keptFromInputByModal(w)))
			return 0;
	}
	return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL IsDialogMessageA(HWND dlg, MSG* msg)
{
	if (!msg || !msg->hwnd)
		return FALSE;
	{
		// The message is taken if its window is the dialog or lies anywhere below it. It is then
		// dispatched here, so a caller that gets TRUE must not dispatch it again.
		Lock l = lockModel();
		bool ours = false;
		for (CWindow* w = find(msg->hwnd); w; w = find(w->Parent))
			if (w->Handle == key(dlg))
			{
				ours = true;
				break;
			}
		if (!ours)
			return FALSE;
	}
	DispatchMessageA(msg);
	return TRUE;
}

// Timers

static uint64_t realMs()
{
	using namespace std::chrono;
	return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
	Lock l = lockModel();
	CModel& m = model();
	if (hwnd && !find(hwnd))
		return 0;
	// Without a window the given id is ignored and a fresh one made, so each such call starts a
	// separate timer and the caller must keep the result to stop it.
	if (!hwnd)
	{
		static UINT_PTR next = 0x7000;
		id = next++;
	}
	// The same window and id restart the existing timer with the new interval instead of adding a
	// second one.
	for (CTimer& t : m.Timers)
		if (t.Window == key(hwnd) && t.Id == id)
		{
			t.Elapse = elapse;
			t.Due = m.Clock + elapse;
			t.Proc = proc;
			t.RealDue = realMs() + elapse;
			return id ? id : 1;
		}
	// Each timer has two due times: one on the model's clock for advanceClock, and one in real
	// time for pumpTimers. An id of 0 is stored as it is but returned as 1, since 0 means failure.
	m.Timers.push_back(CTimer{key(hwnd), id, elapse, m.Clock + elapse, proc, realMs() + elapse});
	return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
	Lock l = lockModel();
	auto& ts = model().Timers;
	auto it = std::find_if(ts.begin(), ts.end(), [&](const CTimer& t) { return t.Window == key(hwnd) && t.Id == id; });
	if (it == ts.end())
		return FALSE;
	ts.erase(it);
	// A message already waiting for it goes too.
	auto& q = model().Queue;
	q.erase(std::remove_if(q.begin(), q.end(),
	                       [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
	        q.end());
	return TRUE;
}

namespace VXUI
{

// A timer's message queued, unless one already waits for it.
static void queueTimer(CModel& m, const CTimer& t)
{
	// One message waits per timer, so a slow loop does not face a pile of old ticks.
	bool waiting =
	    std::any_of(m.Queue.begin(), m.Queue.end(),
	                [&](const MSG& q) { return q.message == WM_TIMER && key(q.hwnd) == t.Window && q.wParam == t.Id; });
	if (!waiting)
		m.Queue.push_back(MSG{hwndOf(t.Window), WM_TIMER, t.Id, reinterpret_cast<LPARAM>(t.Proc), m.Clock, m.Cursor});
}

void advanceClock(DWORD ms)
{
	Lock l = lockModel();
	CModel& m = model();
	m.Clock += ms;
	for (CTimer& t : m.Timers)
	{
		// The unsigned difference keeps working when the clock wraps. With Clock 100 and Due 150
		// it is 0xFFFFFFCE, above the limit, so the timer is not due; with Due 90 it is 10 and the
		// timer fires.
		if (DWORD(m.Clock - t.Due) > 0x7fffffff)
			continue; // not due yet
		// Counts from the new time, not the old due time, so advancing 100 ms over a 10 ms timer
		// queues one tick, not ten. An interval of 0 counts as 1.
		t.Due = m.Clock + (t.Elapse ? t.Elapse : 1);
		queueTimer(m, t);
	}
}

bool setTooltip(HWND hwnd, const std::string& text)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w)
		return false;
	w->Tooltip = text;
	return true;
}

void pumpTimers()
{
	// Real time drives timers only when a screen is attached; without one they move by
	// advanceClock alone, which keeps runs repeatable.
	if (!screenHooks().Pump)
		return;
	Lock l = lockModel();
	CModel& m = model();
	const uint64_t now = realMs();
	for (CTimer& t : m.Timers)
	{
		if (now < t.RealDue)
			continue;
		t.RealDue = now + (t.Elapse ? t.Elapse : 1);
		queueTimer(m, t);
	}
}

DWORD clockNow()
{
	Lock l = lockModel();
	return model().Clock;
}

size_t pendingMessages()
{
	Lock l = lockModel();
	return model().Queue.size();
}

IWindowObserver* observerOf(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	return w ? w->Observer : nullptr;
}

// The model stores a bare pointer and does not own the observer, so it must outlive the window or
// be reset to null first.
void setWindowObserver(HWND hwnd, IWindowObserver* observer)
{
	Lock l = lockModel();
	if (CWindow* w = find(hwnd))
		w->Observer = observer;
}

IWindowObserver* windowObserver(HWND hwnd)
{
	return observerOf(hwnd);
}

void setNativeHandle(HWND hwnd, void* native)
{
	Lock l = lockModel();
	if (CWindow* w = find(hwnd))
		w->Native = native;
}

void* nativeHandle(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	return w ? w->Native : nullptr;
}

namespace
{
std::mutex NativeTakerMutex;
std::function<bool(HWND)> NativeTaker;
} // namespace

void setNativeTaker(std::function<bool(HWND)> takes)
{
	std::lock_guard<std::mutex> l(NativeTakerMutex);
	NativeTaker = std::move(takes);
}

bool nativeTaken(HWND hwnd)
{
	// The callback is copied and then called outside the mutex, so it may itself call
	// setNativeTaker without blocking. Without a callback the answer is false.
	std::function<bool(HWND)> takes;
	{
		std::lock_guard<std::mutex> l(NativeTakerMutex);
		takes = NativeTaker;
	}
	return takes && takes(hwnd);
}

// Replaces any earlier input together with its target. The next handle is noted so that windows
// made from now on can be recognised as the one the input is meant for.
void handInput(std::vector<CHandInput> input)
{
	Lock l = lockModel();
	CModel& m = model();
	m.Hand = CModel::CHand();
	m.Hand.Input.assign(input.begin(), input.end());
	m.Hand.After = m.NextHandle;
}

// Returns how many inputs were never posted, so 0 means that the window was given all of them or
// that its end had already cleared them.
size_t dropHandInput()
{
	Lock l = lockModel();
	CModel::CHand& h = model().Hand;
	const size_t left = h.Input.size();
	h = CModel::CHand();
	return left;
}

void setEventSourceHook(std::function<void(bool)> hook)
{
	Lock l = lockModel();
	model().EventSource = std::move(hook);
}

void setIdleHook(std::function<bool()> hook)
{
	Lock l = lockModel();
	model().IdleHook = std::move(hook);
}

// Copies the window into a value that stays valid after it dies. An unknown handle gives a
// default-built state.
CWindowState state(HWND hwnd)
{
	Lock l = lockModel();
	CWindowState s;
	CWindow* w = find(hwnd);
	if (!w)
		return s;
	s.Alive = true;
	s.Parent = hwndOf(w->Parent);
	s.Module = w->Module;
	s.Kind = w->Kind;
	s.Id = w->Id;
	s.Text = w->Text;
	s.SelStart = w->SelStart;
	s.SelEnd = w->SelEnd;
	s.Style = w->Style;
	s.Rect = w->Rect;
	s.Placed = w->Placed;
	s.Kept = w->Kept;
	s.Visible = w->Visible;
	s.Enabled = w->Enabled;
	s.UserData = w->UserData;
	s.TemplateId = w->TemplateId;
	s.Modal = w->Modal;
	s.Check = w->Check;
	for (const CItem& i : w->Items)
	{
		s.Items.push_back(i.Text);
		s.ItemData.push_back(i.Data);
		s.Selected.push_back(i.Selected);
	}
	s.CurSel = w->CurSel;
	s.RangeMin = w->RangeMin;
	s.RangeMax = w->RangeMax;
	s.Pos = w->Pos;
	s.Step = w->Step;
	s.FloatValue = w->FValue;
	// The cast cuts towards zero, so half is added away from zero first: 2.5 gives 3 and -2.5
	// gives -3.
	s.IntValue = int(w->FValue >= 0 ? w->FValue + 0.5f : w->FValue - 0.5f);
	s.Indeterminate = w->Indeterminate;
	s.Checked = w->Checked;
	s.Colour = w->Colour;
	s.PaintCount = w->PaintCount;
	for (UINT_PTR c : w->Children)
		s.Children.push_back(hwndOf(c));
	s.ExStyle = w->ExStyle;
	s.Pushed = w->Pushed;
	if (auto b = model().Bitmaps.find(w->Image); b != model().Bitmaps.end())
		s.BitmapId = b->second;
	s.Face = w->Face;
	// The window's own face comes first; the bitmap resource's face is used only when that is
	// empty.
	if (auto b = model().BitmapResources.find(w->Image); s.Face.empty() && b != model().BitmapResources.end())
		s.Face = b->second.Face;
	s.Page = w->Page;
	s.LineSize = w->LineSize;
	s.Buddy = hwndOf(w->Buddy);
	for (const CItem& i : w->Items)
		s.ItemHeights.push_back(i.Height);
	s.ClassName = w->ClassName;
	s.Tooltip = w->Tooltip;
	return s;
}

std::vector<HWND> topLevelWindows()
{
	Lock l = lockModel();
	std::vector<HWND> r;
	for (auto& [k, w] : model().Windows)
		if (!w->Parent || !find(w->Parent))
			r.push_back(hwndOf(k));
	return r;
}

namespace
{
// Goes down through true children and adds the windows found there that are not WS_CHILD. It does
// not enter those; the loop in windowsOfTheirOwn reaches them later.
void collectOwned(const CWindow& w, std::vector<HWND>& out)
{
	for (UINT_PTR c : w.Children)
		if (const CWindow* child = find(c))
		{
			if (child->Style & WS_CHILD)
				collectOwned(*child, out);
			else
				out.push_back(hwndOf(c));
		}
}
} // namespace

std::vector<HWND> windowsOfTheirOwn()
{
	Lock l = lockModel();
	std::vector<HWND> r;
	for (auto& [k, w] : model().Windows)
		if (!w->Parent || !find(w->Parent))
			r.push_back(hwndOf(k));
	// The list grows while it is walked, so popups owned by popups are found too. The index and
	// the size test must therefore be read afresh each round, as an iterator would not survive the
	// growth. Entries from 4096 on are not searched.
	for (size_t k = 0; k < r.size() && k < 4096; ++k)
		if (const CWindow* w = find(r[k]))
			collectOwned(*w, r);
	return r;
}

// An empty kind or text matches any window, and with both empty the first window in the table is
// returned.
HWND findWindow(const std::string& kind, const std::string& text)
{
	Lock l = lockModel();
	for (auto& [k, w] : model().Windows)
		if ((kind.empty() || w->Kind == kind) && (text.empty() || w->Text == text))
			return hwndOf(k);
	return nullptr;
}

void setKeyState(int k, bool down)
{
	Lock l = lockModel();
	model().Keys[k] = down;
}

void setCursorPos(POINT pt)
{
	Lock l = lockModel();
	model().Cursor = pt;
}

} // namespace VXUI

SHORT GetKeyState(int k)
{
	Lock l = lockModel();
	auto& keys = model().Keys;
	// The count test comes first because the subscript would add an entry for a key that was
	// merely asked about.
	bool down = keys.count(k) && keys[k];
	// The generic shift, control and menu keys read either side.
	if (!down && k == VK_SHIFT)
		down = (keys.count(VK_LSHIFT) && keys[VK_LSHIFT]) || (keys.count(VK_RSHIFT) && keys[VK_RSHIFT]);
	// The high bit marks a held key and makes the SHORT negative, so tests for either work.
	return down ? SHORT(0x8000 | 0x1) : SHORT(0);
}

SHORT GetAsyncKeyState(int k)
{
	return GetKeyState(k);
}

HWND SetCapture(HWND hwnd)
{
	UINT_PTR old;
	{
		Lock l = lockModel();
		old = model().Capture;
		// The capture moves before the old holder is told, so its handler already sees the new one
		// from GetCapture. Taking the capture again for the same window sends nothing.
		model().Capture = key(hwnd);
	}
	// The window that loses the capture hears of it, with the one that takes it.
	if (old && old != key(hwnd))
		SendMessageA(hwndOf(old), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
	return hwndOf(old);
}

BOOL ReleaseCapture()
{
	UINT_PTR old;
	{
		Lock l = lockModel();
		old = model().Capture;
		// Cleared before the message is sent, so a handler that calls ReleaseCapture again finds
		// no holder and the exchange ends.
		model().Capture = 0;
	}
	if (old)
		SendMessageA(hwndOf(old), WM_CAPTURECHANGED, 0, 0);
	return TRUE;
}

HWND GetCapture()
{
	Lock l = lockModel();
	return hwndOf(model().Capture);
}

BOOL GetCursorPos(POINT* point)
{
	Lock l = lockModel();
	if (!point)
		return FALSE;
	*point = model().Cursor;
	return TRUE;
}
