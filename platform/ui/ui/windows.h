// Window stand-in, dialog-procedure face: the window, dialog and control calls that the
// plug-ins make, over one retained model of windows (see ui/model.h for what tests drive).
// Constants are our own; numbers that stored data or callers rely on keep their values.
#ifndef VX_UI_WINDOWS_H
#define VX_UI_WINDOWS_H

#include <cstddef>
#include <cstdint>

// Default visibility keeps a marked function exported from the shared object even when the build
// hides symbols with -fvisibility=hidden. A new function that plug-ins link against needs the mark
// too.
#define VXUI_API __attribute__((visibility("default")))

// Handles are pointers to distinct incomplete types, so passing an HWND where an HINSTANCE is
// expected fails to compile, and callers can neither dereference nor delete one. The drawing
// handles share VxGdiTag: an HPEN goes into SelectObject without a cast, but the compiler won't
// notice a pen passed as a bitmap.
struct VxWindowTag;
struct VxModuleTag;
struct VxGdiTag;
struct VxCursorTag;
struct VxImageListTag;
struct VxIdListTag;

using HWND = VxWindowTag*;
using HINSTANCE = VxModuleTag*;
using HMODULE = HINSTANCE;
using HDC = VxGdiTag*;
using HGDIOBJ = VxGdiTag*;
using HPEN = VxGdiTag*;
using HBITMAP = VxGdiTag*;
using HCURSOR = VxCursorTag*;
using HICON = VxCursorTag*;
using HIMAGELIST = VxImageListTag*;
using PIDLIST_ABSOLUTE = VxIdListTag*;
using LPITEMIDLIST = PIDLIST_ABSOLUTE;

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using SHORT = std::int16_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;

#ifndef TRUE
// BOOL is a plain int, so test results for nonzero rather than comparing them with TRUE. Both
// macros hang on TRUE alone: a header that defines it earlier must bring FALSE along.
#define TRUE 1
#define FALSE 0
#endif

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// LONG is exactly 32 bits here, even where the compiler's long has 64, so a POINT stays 8 bytes
// and a RECT 16.
struct POINT
{
	LONG x, y;
};
// By Win32 convention right and bottom lie just outside the area, so width is right - left: left
// 10 and right 30 cover 20 pixels, 10 to 29.
struct RECT
{
	LONG left, top, right, bottom;
};
// One queued message. PeekMessageA and GetMessageA fill it; TranslateMessage, DispatchMessageA and
// IsDialogMessageA take the same record on.
struct MSG
{
	HWND hwnd;
	UINT message;
	WPARAM wParam;
	LPARAM lParam;
	DWORD time;
	POINT pt;
};
// Head of the WM_NOTIFY structures further down, where it stands as the first member. That
// position lets a handler read lParam as NMHDR*, look at code, and then cast to the larger type,
// so nothing may be put in front of it.
struct NMHDR
{
	HWND hwndFrom;
	UINT_PTR idFrom;
	UINT code;
};

// The result is unsigned. A coordinate of -5 packed into a word comes back as 65531, so signed
// values need a further cast to SHORT.
constexpr WORD LOWORD(UINT_PTR v)
{
	return WORD(v & 0xffff);
}
// Takes bits 16 to 31 and masks off anything higher, so a sign-extended 64-bit LPARAM still gives
// the right word.
constexpr WORD HIWORD(UINT_PTR v)
{
	return WORD((v >> 16) & 0xffff);
}
// Packs as WM_COMMAND expects: control id low, notification code high. Id 1000 (0x3E8) with
// EN_CHANGE (0x300) gives 0x030003E8, which LOWORD and HIWORD split again. Bits above 16 in either
// argument are dropped, so ids must fit a word.
constexpr WPARAM MAKEWPARAM(UINT lo, UINT hi)
{
	return WPARAM((lo & 0xffff) | ((hi & 0xffff) << 16));
}
// The step through DWORD stops sign extension: with 64-bit pointers a high word of 0xFFFF gives
// the positive value 0xFFFF0000, with the upper half zero.
constexpr LPARAM MAKELPARAM(UINT lo, UINT hi)
{
	return LPARAM(DWORD((lo & 0xffff) | ((hi & 0xffff) << 16)));
}
// Same bits as MAKELPARAM but in a signed 32-bit result, so a high word from 0x8000 up turns it
// negative: MAKELONG(0, 0xFFFF) is -65536.
constexpr LONG MAKELONG(UINT lo, UINT hi)
{
	return LONG(DWORD((lo & 0xffff) | ((hi & 0xffff) << 16)));
}
// Red sits in the lowest byte, the reverse of the usual 0xRRGGBB notation: RGB(255, 128, 0) is
// 0x000080FF. The BYTE parameters wrap, so clamp computed intensities first; 256 would arrive as
// 0.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
	return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
	return BYTE(c & 0xff);
}
constexpr BYTE GetGValue(COLORREF c)
{
	return BYTE((c >> 8) & 0xff);
}
constexpr BYTE GetBValue(COLORREF c)
{
	return BYTE((c >> 16) & 0xff);
}
// Carries a 16-bit resource id inside a string pointer, so the result must not be read as text. Id
// 101 becomes the pointer value 101.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(WORD(i))))
// Tells an id from a real string by its address: anything below 65536 counts as an id. A null
// pointer passes too, as id 0, so check for null first where it means something else.
#define IS_INTRESOURCE(p) ((reinterpret_cast<UINT_PTR>(p) >> 16) == 0)

// Messages. Standard ones stay below WM_USER.
enum : UINT
{
	// The enumeration is unscoped over UINT, so its names convert straight to the message
	// parameter of the calls below and may repeat values.
	WM_NULL = 0,
	WM_CREATE = 1,
	WM_DESTROY = 2,
	WM_MOVE = 3,
	WM_SIZE = 5,
	WM_ACTIVATE = 6,
	WM_SETFOCUS = 7,
	WM_KILLFOCUS = 8,
	WM_ENABLE = 10,
	WM_SETTEXT = 12,
	WM_GETTEXT = 13,
	WM_GETTEXTLENGTH = 14,
	WM_PAINT = 15,
	WM_CLOSE = 16,
	WM_QUIT = 18,
	WM_SHOWWINDOW = 24,
	WM_SETCURSOR = 32,
	WM_SETFONT = 48,
	WM_NOTIFY = 78,
	WM_KEYDOWN = 256,
	WM_KEYUP = 257,
	WM_CHAR = 258,
	WM_INITDIALOG = 272,
	WM_COMMAND = 273,
	WM_SYSCOMMAND = 274,
	WM_TIMER = 275,
	WM_HSCROLL = 276,
	WM_VSCROLL = 277,
	WM_MOUSEMOVE = 512,
	WM_LBUTTONDOWN = 513,
	WM_LBUTTONUP = 514,
	WM_LBUTTONDBLCLK = 515,
	WM_RBUTTONDOWN = 516,
	WM_RBUTTONUP = 517,
	WM_MOUSEWHEEL = 522,

	// Button, edit, list box, combo box control messages.
	BM_GETCHECK = 240,
	BM_SETCHECK = 241,
	BM_GETSTATE = 242,
	BM_SETSTATE = 243,
	BM_CLICK = 245,
	EM_GETSEL = 176,
	EM_SETSEL = 177,
	EM_GETLINECOUNT = 186,
	EM_LIMITTEXT = 197,
	EM_SETREADONLY = 207,
	LB_ADDSTRING = 384,
	LB_INSERTSTRING = 385,
	LB_DELETESTRING = 386,
	LB_RESETCONTENT = 388,
	LB_SETSEL = 389,
	LB_SETCURSEL = 390,
	LB_GETSEL = 391,
	LB_GETCURSEL = 392,
	LB_GETTEXT = 393,
	LB_GETTEXTLEN = 394,
	LB_GETCOUNT = 395,
	LB_SELECTSTRING = 396,
	LB_GETSELCOUNT = 400,
	LB_GETSELITEMS = 401,
	LB_GETITEMDATA = 409,
	LB_SETITEMDATA = 410,
	LB_FINDSTRING = 399,
	LB_FINDSTRINGEXACT = 418,
	CB_GETEDITSEL = 320,
	CB_ADDSTRING = 323,
	CB_DELETESTRING = 324,
	CB_GETCOUNT = 326,
	CB_GETCURSEL = 327,
	CB_GETLBTEXT = 328,
	CB_GETLBTEXTLEN = 329,
	CB_INSERTSTRING = 330,
	CB_RESETCONTENT = 331,
	CB_FINDSTRING = 332,
	CB_SELECTSTRING = 333,
	CB_SETCURSEL = 334,
	CB_GETITEMDATA = 336,
	CB_SETITEMDATA = 337,
	CB_FINDSTRINGEXACT = 344,

	// From here up a number has meaning only together with the class of the receiving window, so
	// work out which control is addressed before reading the message.
	WM_USER = 1024,
	// A program's own messages.
	WM_APP = 0x8000,

	// Common controls (above WM_USER, like the system's).
	TBM_GETPOS = WM_USER,
	TBM_GETRANGEMIN = WM_USER + 1,
	TBM_GETRANGEMAX = WM_USER + 2,
	TBM_SETPOS = WM_USER + 5,
	TBM_SETRANGE = WM_USER + 6,
	TBM_SETRANGEMIN = WM_USER + 7,
	TBM_SETRANGEMAX = WM_USER + 8,
	// The progress-bar messages reuse trackbar numbers: WM_USER + 1 is both TBM_GETRANGEMIN and
	// PBM_SETRANGE, and +2, +5 and +8 are shared as well. One switch cannot hold both names of a
	// pair, and sending to the wrong control asks for something else.
	PBM_SETRANGE = WM_USER + 1,
	PBM_SETPOS = WM_USER + 2,
	PBM_DELTAPOS = WM_USER + 3,
	PBM_SETSTEP = WM_USER + 4,
	PBM_STEPIT = WM_USER + 5,
	PBM_GETPOS = WM_USER + 8,
	TCM_GETITEMCOUNT = 0x1304,
	TCM_INSERTITEM = 0x1307,
	TCM_DELETEALLITEMS = 0x1309,
	TCM_GETCURSEL = 0x130B,
	TCM_SETCURSEL = 0x130C
};

// Notification codes.
enum : UINT
{
	// These codes arrive in the high word of WM_COMMAND's wParam. BN_CLICKED being 0, a click's
	// wParam equals the bare control id. Classes overlap, for instance LBN_SELCHANGE and
	// CBN_SELCHANGE are both 1, so decide by control id first and by code second.
	BN_CLICKED = 0,
	BN_DOUBLECLICKED = 5,
	EN_SETFOCUS = 0x100,
	EN_KILLFOCUS = 0x200,
	EN_CHANGE = 0x300,
	LBN_SELCHANGE = 1,
	LBN_DBLCLK = 2,
	CBN_SELCHANGE = 1,
	CBN_DBLCLK = 2,
	CBN_SETFOCUS = 3,
	CBN_KILLFOCUS = 4,
	CBN_EDITCHANGE = 5,
	// WM_NOTIFY codes count down from zero and travel in the 32-bit NMHDR::code: UINT(-16) is
	// 0xFFFFFFF0. They don't fit the high word of a WM_COMMAND, where the different codes would
	// all shrink to 0xFFFF.
	NM_RELEASEDCAPTURE = UINT(-16),
	TCN_SELCHANGE = UINT(-551),
	TCN_SELCHANGING = UINT(-552),
	TTN_NEEDTEXT = UINT(-520)
};

// Scroll requests (low word of a scroll message's wParam).
enum : UINT
{
	// Up and left share a value, as do down and right, because the message itself, WM_VSCROLL or
	// WM_HSCROLL, gives the direction. For the thumb requests the high word holds the position:
	// dragging to 300 gives 0x012C0005.
	SB_LINEUP = 0,
	SB_LINELEFT = 0,
	SB_LINEDOWN = 1,
	SB_LINERIGHT = 1,
	SB_PAGEUP = 2,
	SB_PAGEDOWN = 3,
	SB_THUMBPOSITION = 4,
	SB_THUMBTRACK = 5,
	SB_TOP = 6,
	SB_BOTTOM = 7,
	SB_ENDSCROLL = 8,
	// Equal in value to the SB_ thumb and end requests, so scroll bars and trackbars can share one
	// handler, but a switch may name just one of each pair.
	TB_THUMBPOSITION = 4,
	TB_THUMBTRACK = 5,
	TB_ENDTRACK = 8
};

// Styles.
enum : DWORD
{
	// Zero, so masking a style with it tells nothing; an overlapped window is one with neither
	// WS_POPUP nor WS_CHILD set.
	WS_OVERLAPPED = 0,
	WS_TABSTOP = 0x00010000,
	WS_GROUP = 0x00020000,
	WS_THICKFRAME = 0x00040000,
	WS_SYSMENU = 0x00080000,
	WS_HSCROLL = 0x00100000,
	WS_VSCROLL = 0x00200000,
	WS_BORDER = 0x00800000,
	// Two bits, one of which is WS_BORDER (0x00800000). Compare (style & WS_CAPTION) ==
	// WS_CAPTION; a plain nonzero test also matches a window that has a border and no title.
	WS_CAPTION = 0x00C00000,
	WS_DISABLED = 0x08000000,
	WS_VISIBLE = 0x10000000,
	WS_POPUP = 0x80000000,
	WS_CHILD = 0x40000000,
	DS_MODALFRAME = 0x80,
	DS_SETFONT = 0x40,
	// Button kinds are numbers in the low four bits, not flags. BS_AUTOCHECKBOX (3) contains the
	// bits of BS_CHECKBOX (2), so mask with BS_TYPEMASK and compare: 0x50010003 & 0xF gives 3.
	BS_PUSHBUTTON = 0,
	BS_DEFPUSHBUTTON = 1,
	BS_CHECKBOX = 2,
	BS_AUTOCHECKBOX = 3,
	BS_RADIOBUTTON = 4,
	BS_3STATE = 5,
	BS_AUTO3STATE = 6,
	BS_GROUPBOX = 7,
	BS_AUTORADIOBUTTON = 9,
	BS_TYPEMASK = 0xF,
	ES_LEFT = 0,
	ES_CENTER = 1,
	ES_MULTILINE = 4,
	ES_AUTOHSCROLL = 0x80,
	ES_READONLY = 0x800,
	ES_WANTRETURN = 0x1000,
	ES_NUMBER = 0x2000,
	SS_LEFT = 0,
	SS_CENTER = 1,
	// Low style bits belong to the window class. The value 2 is BS_CHECKBOX on a button, LBS_SORT
	// on a list box, CBS_DROPDOWN on a combo box and TBS_VERT on a trackbar.
	LBS_NOTIFY = 1,
	LBS_SORT = 2,
	LBS_MULTIPLESEL = 8,
	LBS_EXTENDEDSEL = 0x800,
	CBS_DROPDOWN = 2,
	// Contains the CBS_DROPDOWN bit, so compare the two low bits as a number: a test for 2 alone
	// is true for both kinds.
	CBS_DROPDOWNLIST = 3,
	CBS_SORT = 0x100,
	TBS_VERT = 2
};

enum : int
{
	BST_UNCHECKED = 0,
	BST_CHECKED = 1,
	BST_INDETERMINATE = 2,
	// List and combo indexes start at 0, so compare a result with this value, and as a signed
	// number, instead of testing it for truth.
	LB_ERR = -1,
	CB_ERR = -1,
	// Serve both as command ids of dialog buttons and as message-box answers. They start at 1, so
	// IDCANCEL and IDNO are nonzero too and an answer must be compared by name.
	IDOK = 1,
	IDCANCEL = 2,
	IDABORT = 3,
	IDRETRY = 4,
	IDIGNORE = 5,
	IDYES = 6,
	IDNO = 7
};

enum : int
{
	SW_HIDE = 0,
	SW_SHOWNORMAL = 1,
	SW_SHOW = 5,
	// The negative GWLP_ and GWL_ numbers are slots that a window has whatever its class; indexes
	// from zero up address the class's extra bytes, which is where a dialog's DWLP_ slot lies.
	GWLP_WNDPROC = -4,
	GWLP_HINSTANCE = -6,
	GWLP_ID = -12,
	GWL_STYLE = -16,
	GWLP_USERDATA = -21,
	// A dialog procedure's return value says whether it handled the message. The answer for the
	// sender, such as a refusal of TCN_SELCHANGING, goes into this slot with SetWindowLongPtr
	// before the procedure returns TRUE.
	DWLP_MSGRESULT = 0,
	PM_NOREMOVE = 0,
	PM_REMOVE = 1
};

// Message boxes keep the system's values (0x30 is the warning icon).
enum : UINT
{
	// A type combines one button set (low hex digit), one icon (next digit) and modifiers:
	// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124. Icons are numbers, not flags:
	// MB_ICONWARNING (0x30) contains the bits of both 0x10 and 0x20, so mask with 0xF0 and
	// compare.
	MB_OK = 0x0,
	MB_OKCANCEL = 0x1,
	MB_ABORTRETRYIGNORE = 0x2,
	MB_YESNOCANCEL = 0x3,
	MB_YESNO = 0x4,
	MB_RETRYCANCEL = 0x5,
	MB_ICONERROR = 0x10,
	MB_ICONHAND = 0x10,
	MB_ICONSTOP = 0x10,
	MB_ICONQUESTION = 0x20,
	MB_ICONWARNING = 0x30,
	MB_ICONEXCLAMATION = 0x30,
	MB_ICONINFORMATION = 0x40,
	MB_ICONASTERISK = 0x40,
	MB_DEFBUTTON2 = 0x100,
	MB_APPLMODAL = 0,
	MB_SYSTEMMODAL = 0x1000,
	MB_TASKMODAL = 0x2000,
	MB_TOPMOST = 0x40000
};

// Virtual keys the plug-ins read.
enum : int
{
	VK_LBUTTON = 0x01,
	VK_RBUTTON = 0x02,
	VK_TAB = 0x09,
	VK_SHIFT = 0x10,
	VK_CONTROL = 0x11,
	VK_MENU = 0x12,
	VK_RETURN = 0x0D,
	VK_ESCAPE = 0x1B,
	// The side-specific shift keys are for state queries; WM_KEYDOWN reports VK_SHIFT for either
	// side.
	VK_LSHIFT = 0xA0,
	VK_RSHIFT = 0xA1
};

// Window creation, destruction, tree.
VXUI_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int w, int h,
                              HWND parent, UINT_PTR id, HINSTANCE module, void* param);
VXUI_API BOOL DestroyWindow(HWND hwnd);
VXUI_API BOOL IsWindow(HWND hwnd);
VXUI_API HWND GetParent(HWND hwnd);
VXUI_API HWND GetDlgItem(HWND dlg, int id);
VXUI_API int GetDlgCtrlID(HWND hwnd);

// Procedures and their data.
VXUI_API LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Returns the slot's previous value. To subclass a control, store a new procedure under
// GWLP_WNDPROC, keep the returned one and pass unhandled messages to it through CallWindowProcA;
// losing it cuts off the control's own behaviour. LONG_PTR is as wide as a pointer, so procedures
// and object pointers fit.
VXUI_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
VXUI_API LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VXUI_API LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Texts: reads copy at most size - 1 characters and terminate.
VXUI_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
VXUI_API int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
// The length leaves out the terminator, so a buffer needs one more: for "Hello" this gives 5 and
// GetWindowTextA needs a size of 6. With size 5 the text read is "Hell".
VXUI_API int GetWindowTextLengthA(HWND hwnd);
VXUI_API BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
VXUI_API UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size);
VXUI_API BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
// Zero can mean the text "0" or text that is no number; just the translated flag tells them apart.
// Signed values come back in a UINT, so -5 reads as 4294967291 until cast to int.
VXUI_API UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned);

// State.
VXUI_API BOOL ShowWindow(HWND hwnd, int cmd);
VXUI_API BOOL IsWindowVisible(HWND hwnd);
VXUI_API BOOL EnableWindow(HWND hwnd, BOOL enable);
VXUI_API BOOL IsWindowEnabled(HWND hwnd);
VXUI_API HWND SetFocus(HWND hwnd);
VXUI_API HWND GetFocus();
VXUI_API BOOL SetForegroundWindow(HWND hwnd);
VXUI_API HWND GetForegroundWindow();
VXUI_API BOOL GetWindowRect(HWND hwnd, RECT* rect);
// SPI_GETWORKAREA: the part of the screen windows are kept in; FALSE without a screen.
constexpr UINT SPI_GETWORKAREA = 0x0030;
// The type behind pvParam depends on action; for SPI_GETWORKAREA it is a RECT*. Check the result
// before using the rectangle.
VXUI_API BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);
// SM_CYMENU: the height of a window's menu bar on the screen, which the window's rectangle leaves
// out here; 0 without a screen (none is drawn). SM_CYCAPTION: the same for the caption the screen
// draws at a window's top where no window manager draws titles. Other measures: 0.
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CYMENU = 15;
// Zero stands both for a measure that isn't supported and for having no screen. Code that adds the
// caption and menu heights to a window's size therefore needs no special case without a screen.
VXUI_API int GetSystemMetrics(int index);
VXUI_API BOOL GetClientRect(HWND hwnd, RECT* rect);
VXUI_API BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
VXUI_API BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int w, int h, UINT flags);
VXUI_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
VXUI_API BOOL UpdateWindow(HWND hwnd);
VXUI_API BOOL CheckDlgButton(HWND dlg, int id, UINT check);
VXUI_API UINT IsDlgButtonChecked(HWND dlg, int id);
// Covers the ids from first to last, so the radio buttons of a group must be numbered in one run
// with no other button between: with 1000 to 1003 and check 1002, the other three end up cleared.
VXUI_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check);

// Messages.
VXUI_API LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VXUI_API LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message and returns before it is handled, so lParam must not point at the caller's
// locals. Use SendMessageA when an answer or a borrowed buffer is involved.
VXUI_API BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VXUI_API void PostQuitMessage(int exitCode);
VXUI_API BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
// Returns 0 on WM_QUIT, which PostQuitMessage brings about, and so ends the usual while loop. A
// filter of 0, 0 lets messages of any number through.
VXUI_API BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
VXUI_API BOOL TranslateMessage(const MSG* msg);
VXUI_API LRESULT DispatchMessageA(const MSG* msg);
// Call this before TranslateMessage and DispatchMessageA. A nonzero result means the message has
// been dealt with, and dispatching it again would handle the key twice.
VXUI_API BOOL IsDialogMessageA(HWND dlg, MSG* msg);

// Timers on the model's manual clock.
VXUI_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// Takes the same window and id pair that SetTimer was given. A timer set without a procedure
// reports through WM_TIMER, with the id in wParam.
VXUI_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Dialogs from the resource templates of a module.
VXUI_API INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
// Returns the modeless dialog's window at once, so the caller's own message loop must serve it,
// and it is closed with DestroyWindow. DialogBoxParamA instead returns after the dialog has ended.
// In both, param reaches the procedure as the lParam of WM_INITDIALOG.
VXUI_API HWND CreateDialogParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
// Ends a modal dialog; result becomes the return value of the DialogBoxParamA call that opened it.
VXUI_API BOOL EndDialog(HWND dlg, INT_PTR result);

// Message boxes go to the platform's message-box service.
VXUI_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Input state.
VXUI_API SHORT GetKeyState(int key);
// The top bit says the key is down. As SHORT is signed, that makes the value negative, so test < 0
// or & 0x8000, not plain truth, which the low bit can also satisfy.
VXUI_API SHORT GetAsyncKeyState(int key);
VXUI_API HWND SetCapture(HWND hwnd);
VXUI_API BOOL ReleaseCapture();
VXUI_API HWND GetCapture();
VXUI_API BOOL GetCursorPos(POINT* point);

// Module resources.
VXUI_API int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
VXUI_API DWORD GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size);
VXUI_API HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
// Returns the cursor that was set before, which lets a caller show IDC_WAIT during long work and
// then put the old one back.
VXUI_API HCURSOR SetCursor(HCURSOR cursor);
VXUI_API HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
VXUI_API HICON LoadIconA(HINSTANCE module, LPCSTR name);

// Milliseconds of the system timer; the manual clock of the model when it is set to manual time.
VXUI_API DWORD timeGetTime();

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_WAIT MAKEINTRESOURCE(32514)

// Version resources.
struct VS_FIXEDFILEINFO
{
	DWORD dwSignature;
	DWORD dwStrucVersion;
	DWORD dwFileVersionMS;
	DWORD dwFileVersionLS;
	DWORD dwProductVersionMS;
	DWORD dwProductVersionLS;
	DWORD dwFileFlagsMask;
	DWORD dwFileFlags;
	DWORD dwFileOS;
	DWORD dwFileType;
	DWORD dwFileSubtype;
	DWORD dwFileDateMS;
	DWORD dwFileDateLS;
};
VXUI_API DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle);
VXUI_API BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, void* data);
// Last of three steps: ask for the size, load the block into a buffer of that size, then query it.
// The pointer handed back leads into that block, so the buffer must outlive its use. The sub-block
// "\\" yields the VS_FIXEDFILEINFO.
VXUI_API BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, UINT* length);

// Image lists.
enum : UINT
{
	ILC_MASK = 1,
	ILC_COLOR24 = 0x18
};
VXUI_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
VXUI_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
VXUI_API int ImageList_GetImageCount(HIMAGELIST list);
VXUI_API BOOL ImageList_Destroy(HIMAGELIST list);
VXUI_API void InitCommonControls();

// Drawing: recorded, no pixels.
enum : int
{
	R2_COPYPEN = 13,
	R2_XORPEN = 7,
	R2_NOT = 6,
	TRANSPARENT = 1,
	OPAQUE = 2,
	PS_SOLID = 0,
	PS_DASH = 1,
	PS_DOT = 2
};
VXUI_API HDC GetDC(HWND hwnd);
VXUI_API int ReleaseDC(HWND hwnd, HDC dc);
VXUI_API int SetROP2(HDC dc, int mode);
VXUI_API int SetBkMode(HDC dc, int mode);
VXUI_API HPEN CreatePen(int style, int width, COLORREF colour);
// Returns the object selected before. Keep it and select it again before deleting your own pen or
// brush, so that DeleteObject doesn't hit one still in use by the device context.
VXUI_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
VXUI_API BOOL DeleteObject(HGDIOBJ object);
VXUI_API BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
VXUI_API BOOL LineTo(HDC dc, int x, int y);

// Common dialogs.
struct OPENFILENAMEA
{
	DWORD lStructSize;
	HWND hwndOwner;
	HINSTANCE hInstance;
	// Pairs of label and pattern, each ended by a null character, with one more null after the
	// last pair. In the literal "Text\0*.txt\0" the compiler's own terminator supplies that last
	// one.
	LPCSTR lpstrFilter;
	LPSTR lpstrCustomFilter;
	DWORD nMaxCustFilter;
	// Counts filter pairs from 1, not 0.
	DWORD nFilterIndex;
	// Input and output in one buffer: its text is the initial name, so set the first character to
	// null when there is none. nMaxFile is its capacity including the terminator.
	LPSTR lpstrFile;
	DWORD nMaxFile;
	LPSTR lpstrFileTitle;
	DWORD nMaxFileTitle;
	LPCSTR lpstrInitialDir;
	LPCSTR lpstrTitle;
	DWORD Flags;
	// Offsets into lpstrFile: for C:\maps\a.txt the name starts at 8 and the extension, after its
	// dot, at 10.
	WORD nFileOffset;
	WORD nFileExtension;
	LPCSTR lpstrDefExt;
};
enum : DWORD
{
	OFN_READONLY = 0x1,
	OFN_OVERWRITEPROMPT = 0x2,
	OFN_HIDEREADONLY = 0x4,
	OFN_NOCHANGEDIR = 0x8,
	OFN_ALLOWMULTISELECT = 0x200,
	OFN_PATHMUSTEXIST = 0x800,
	OFN_FILEMUSTEXIST = 0x1000,
	OFN_EXPLORER = 0x80000,
	OFN_LONGNAMES = 0x200000,
	OFN_ENABLESIZING = 0x800000
};
VXUI_API BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
// FALSE also covers the user cancelling, so it is no error by itself, and the name buffer should
// be used only after a nonzero result.
VXUI_API BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);

struct BROWSEINFOA
{
	HWND hwndOwner;
	PIDLIST_ABSOLUTE pidlRoot;
	// No capacity goes with this buffer; it must hold MAX_PATH characters.
	LPSTR pszDisplayName;
	LPCSTR lpszTitle;
	UINT ulFlags;
	void* lpfn;
	LPARAM lParam;
	int iImage;
};
// Gives null when the user cancels. Otherwise the caller owns the list: turn it into a path with
// SHGetPathFromIDListA, whose buffer must also hold MAX_PATH characters, and then release it with
// CoTaskMemFree.
VXUI_API PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info);
VXUI_API BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE list, LPSTR path);
VXUI_API void CoTaskMemFree(void* p);

struct CHOOSECOLORA
{
	DWORD lStructSize;
	HWND hwndOwner;
	// Typed as a window handle, as in the system's own declaration, so a real module handle needs
	// a cast here.
	HWND hInstance;
	COLORREF rgbResult;
	// Points to an array of 16 colours owned by the caller, which the dialog may change; a single
	// COLORREF is not enough.
	COLORREF* lpCustColors;
	DWORD Flags;
	LPARAM lCustData;
	void* lpfnHook;
	LPCSTR lpTemplateName;
};
enum : DWORD
{
	CC_RGBINIT = 0x1,
	CC_FULLOPEN = 0x2,
	CC_ANYCOLOR = 0x100
};
VXUI_API BOOL ChooseColorA(CHOOSECOLORA* cc);

// Holds a selection of the system structure's fields, so the layout differs from the system's and
// raw DEVMODE bytes can't be copied into it. Set dmSize from sizeof before the call.
struct DEVMODEA
{
	char dmDeviceName[32];
	WORD dmSize;
	DWORD dmFields;
	DWORD dmBitsPerPel;
	DWORD dmPelsWidth;
	DWORD dmPelsHeight;
	DWORD dmDisplayFrequency;
};
// Becomes 0xFFFFFFFF, out of the way of the mode numbers, which count up from 0 until
// EnumDisplaySettingsA returns FALSE.
constexpr DWORD ENUM_CURRENT_SETTINGS = DWORD(-1);
VXUI_API BOOL EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* devMode);

// Window management beyond the dialog procedures: placement, coordinates, classes, painting.
struct HMENU__;
using HMENU = HMENU__*;
struct VxTreeItemTag;
using HTREEITEM = VxTreeItemTag*;
using HBRUSH = VxGdiTag*;
using HFONT = VxGdiTag*;

constexpr UINT WM_SETREDRAW = 11;
constexpr UINT WM_ERASEBKGND = 20;
constexpr UINT WM_GETMINMAXINFO = 36;
constexpr UINT WM_DRAWITEM = 43;
constexpr UINT WM_MEASUREITEM = 44;
constexpr UINT WM_COMPAREITEM = 57;
constexpr UINT WM_CONTEXTMENU = 123;
// The last message a window receives, after WM_DESTROY and after its children are gone, which
// makes it the place to free per-window data.
constexpr UINT WM_NCDESTROY = 130;
// What a control wants of the keys a dialog takes (Return, Escape, Tab): lParam the key's MSG, or null.
constexpr UINT WM_GETDLGCODE = 135;
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
// Same bit as DLGC_WANTMESSAGE; the two names can't be told apart in an answer.
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT WM_INITMENUPOPUP = 279;
// For the WM_CTLCOLOR messages wParam is the control's HDC, and the answer is a brush cast to the
// result type. A dialog procedure returns that brush directly instead of through DWLP_MSGRESULT.
constexpr UINT WM_CTLCOLOREDIT = 307;
constexpr UINT WM_CTLCOLORLISTBOX = 308;
constexpr UINT WM_CTLCOLORBTN = 309;
constexpr UINT WM_CTLCOLORDLG = 310;
constexpr UINT WM_CTLCOLORSCROLLBAR = 311;
constexpr UINT WM_CTLCOLORSTATIC = 312;
constexpr UINT WM_CAPTURECHANGED = 533;
constexpr UINT BM_GETIMAGE = 246;
constexpr UINT BM_SETIMAGE = 247;
constexpr UINT EM_LINEINDEX = 187;
constexpr UINT EM_LINELENGTH = 193;
constexpr UINT EM_REPLACESEL = 194;
// The buffer's first 16 bits must hold its capacity before the message is sent, and the copied
// line gets no terminator, so add one at the returned length.
constexpr UINT EM_GETLINE = 196;
constexpr UINT LB_GETTOPINDEX = 398;
constexpr UINT LB_SETTOPINDEX = 407;
constexpr UINT LB_GETITEMRECT = 408;
constexpr UINT LB_SETCOLUMNWIDTH = 405;
constexpr UINT LB_SETITEMHEIGHT = 416;
constexpr UINT LB_GETITEMHEIGHT = 417;
constexpr UINT LB_ITEMFROMPOINT = 425;
constexpr UINT SBM_SETPOS = 224;
constexpr UINT SBM_GETPOS = 225;
constexpr UINT SBM_SETRANGE = 226;
constexpr UINT SBM_GETRANGE = 227;
constexpr UINT SBM_SETSCROLLINFO = 233;
constexpr UINT SBM_GETSCROLLINFO = 234;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;
constexpr UINT TVM_INSERTITEMA = 0x1100;
constexpr UINT TVM_DELETEITEM = 0x1101;
constexpr UINT TVM_EXPAND = 0x1102;
constexpr UINT TVM_GETITEMRECT = 0x1104;
constexpr UINT TVM_GETCOUNT = 0x1105;
constexpr UINT TVM_SETIMAGELIST = 0x1109;
constexpr UINT TVM_GETNEXTITEM = 0x110A;
constexpr UINT TVM_SELECTITEM = 0x110B;
constexpr UINT TVM_GETITEMA = 0x110C;
constexpr UINT TVM_SETITEMA = 0x110D;
constexpr UINT TVM_EDITLABELA = 0x110E;
constexpr UINT TVM_GETEDITCONTROL = 0x110F;
constexpr UINT TVM_HITTEST = 0x1111;
constexpr UINT TVM_ENDEDITLABELNOW = 0x1116;

constexpr UINT NM_CLICK = UINT(-2);
constexpr UINT NM_DBLCLK = UINT(-3);
constexpr UINT NM_RCLICK = UINT(-5);
constexpr UINT UDN_DELTAPOS = UINT(-722);
constexpr UINT TVN_SELCHANGINGA = UINT(-401);
constexpr UINT TVN_SELCHANGEDA = UINT(-402);
constexpr UINT TVN_ITEMEXPANDEDA = UINT(-406);
constexpr UINT TVN_BEGINLABELEDITA = UINT(-410);
constexpr UINT TVN_ENDLABELEDITA = UINT(-411);
constexpr UINT TVN_KEYDOWN = UINT(-412);

// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The title-bar meaning
// holds for windows with a caption, the dialog-navigation one for child controls.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The sum of caption 0xC00000, system menu 0x80000, thick frame 0x40000, minimize box 0x20000 and
// maximize box 0x10000.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x80;
constexpr DWORD WS_EX_WINDOWEDGE = 0x100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x200;
// A button kind under BS_TYPEMASK, not a flag: its bits include those of BS_AUTOCHECKBOX (3).
// BS_BITMAP and BS_PUSHLIKE lie above the mask and are true flags.
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD SS_ICON = 3;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x10;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x20;
// Without this style an owner-drawn list keeps the pointer passed to LB_ADDSTRING as item data
// instead of storing text, so the caller must keep what it points to alive.
constexpr DWORD LBS_HASSTRINGS = 0x40;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x100;
constexpr DWORD LBS_MULTICOLUMN = 0x200;
constexpr DWORD SBS_HORZ = 0;
constexpr DWORD SBS_VERT = 1;
constexpr DWORD UDS_WRAP = 1;
constexpr DWORD UDS_SETBUDDYINT = 2;
constexpr DWORD UDS_AUTOBUDDY = 0x10;
constexpr DWORD UDS_ARROWKEYS = 0x20;
constexpr DWORD TVS_HASBUTTONS = 1;
constexpr DWORD TVS_HASLINES = 2;
constexpr DWORD TVS_LINESATROOT = 4;
constexpr DWORD TVS_EDITLABELS = 8;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x10;
constexpr DWORD TVS_SHOWSELALWAYS = 0x20;
constexpr DWORD CS_VREDRAW = 1;
constexpr DWORD CS_HREDRAW = 2;
constexpr DWORD CS_DBLCLKS = 8;

// A flag that BM_GETSTATE reports on top of the check state, which fills the two low bits: 5 means
// checked and pushed, so mask with 3 before comparing with BST_CHECKED.
constexpr int BST_PUSHED = 4;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SIZE_RESTORED = 0;
constexpr int IMAGE_BITMAP = 0;
constexpr int IMAGE_ICON = 1;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int MK_LBUTTON = 1;
constexpr int MK_RBUTTON = 2;
constexpr int MK_SHIFT = 4;
constexpr int MK_CONTROL = 8;
constexpr int ODT_MENU = 1;
constexpr int ODT_LISTBOX = 2;
constexpr int ODT_COMBOBOX = 3;
constexpr int ODT_BUTTON = 4;
constexpr int ODA_DRAWENTIRE = 1;
constexpr int ODA_SELECT = 2;
constexpr int ODA_FOCUS = 4;
constexpr int ODS_SELECTED = 1;
constexpr int ODS_DISABLED = 4;
constexpr int ODS_FOCUS = 0x10;
constexpr int VK_SPACE = 0x20;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F10 = 0x79;
constexpr int VK_APPS = 0x5D;

// SetWindowPos flags and special positions.
constexpr UINT SWP_NOSIZE = 1;
// These flags switch parts off. Passing 0 moves, resizes and restacks the window at once, so a
// pure move needs SWP_NOSIZE | SWP_NOZORDER.
constexpr UINT SWP_NOMOVE = 2;
constexpr UINT SWP_NOZORDER = 4;
constexpr UINT SWP_NOACTIVATE = 0x10;
constexpr UINT SWP_SHOWWINDOW = 0x40;
constexpr UINT SWP_HIDEWINDOW = 0x80;
constexpr UINT SWP_NOOWNERZORDER = 0x200;
// A marker for SetWindowPos, not a window. Being null, it is also what an omitted "after" window
// means, so pass SWP_NOZORDER when the stacking should stay as it is.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))

struct SIZE
{
	LONG cx, cy;
};
struct MINMAXINFO
{
	POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};
struct CREATESTRUCTA
{
	// The param given to CreateWindowExA, reached through the lParam of WM_CREATE. A class
	// procedure typically takes its object pointer from here and keeps it under GWLP_USERDATA.
	void* lpCreateParams;
	HINSTANCE hInstance;
	HMENU hMenu;
	HWND hwndParent;
	// Sizes come before positions and vertical before horizontal, the reverse of the
	// CreateWindowExA parameters; a positional initialiser in x, y, w, h order would compile and
	// be wrong.
	int cy, cx, y, x;
	LONG style;
	LPCSTR lpszName, lpszClass;
	DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;
using LPCREATESTRUCT = CREATESTRUCTA*;

VXUI_API BOOL ScreenToClient(HWND hwnd, POINT* point);
VXUI_API BOOL ClientToScreen(HWND hwnd, POINT* point);
// GW_CHILD gives the first child and GW_HWNDNEXT steps through its siblings until null. When
// destroying windows on the way, fetch the next one first.
VXUI_API HWND GetWindow(HWND hwnd, UINT cmd); // GW_CHILD, GW_HWNDNEXT
VXUI_API HWND GetTopWindow(HWND hwnd);
VXUI_API BOOL IsChild(HWND parent, HWND hwnd);
VXUI_API HWND SetParent(HWND hwnd, HWND parent);
VXUI_API HWND SetActiveWindow(HWND hwnd);
VXUI_API HWND GetActiveWindow();
VXUI_API BOOL IsIconic(HWND hwnd);
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;

// Window classes: a name, a style, a cursor, a background and an icon, recorded.
struct WNDCLASSA
{
	UINT style;
	WNDPROC lpfnWndProc;
	int cbClsExtra, cbWndExtra;
	HINSTANCE hInstance;
	HICON hIcon;
	HCURSOR hCursor;
	HBRUSH hbrBackground;
	LPCSTR lpszMenuName, lpszClassName;
};
// Zero means failure. lpszClassName is the name CreateWindowExA is later given, so registration
// has to come first.
VXUI_API WORD RegisterClassA(const WNDCLASSA* cls);
VXUI_API BOOL GetClassInfoA(HINSTANCE module, LPCSTR name, WNDCLASSA* cls);

// Menus: resources of a module, or built by calls.
constexpr UINT MF_BYCOMMAND = 0;
constexpr UINT MF_ENABLED = 0;
constexpr UINT MF_UNCHECKED = 0;
constexpr UINT MF_STRING = 0;
constexpr UINT MF_GRAYED = 1;
constexpr UINT MF_DISABLED = 2;
constexpr UINT MF_CHECKED = 8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT TPM_LEFTALIGN = 0;
constexpr UINT TPM_LEFTBUTTON = 0;
constexpr UINT TPM_RIGHTBUTTON = 2;
constexpr UINT TPM_NONOTIFY = 0x80;
constexpr UINT TPM_RETURNCMD = 0x100;
VXUI_API HMENU CreateMenu();
VXUI_API HMENU CreatePopupMenu();
VXUI_API HMENU LoadMenuA(HINSTANCE module, LPCSTR name);
VXUI_API BOOL DestroyMenu(HMENU menu);
VXUI_API BOOL IsMenu(HMENU menu);
// The submenu still belongs to its parent menu. Destroy the loaded parent after the popup has been
// used, not the submenu by itself.
VXUI_API HMENU GetSubMenu(HMENU menu, int position);
VXUI_API int GetMenuItemCount(HMENU menu);
VXUI_API UINT GetMenuItemID(HMENU menu, int position);           // -1 for a popup or a bad position
VXUI_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);   // -1 when there is no such item
VXUI_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags); // the previous state, or -1
// Since -1 is nonzero, a truth test can't tell a missing item from one that was grayed before;
// compare with -1 first.
VXUI_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags); // the previous state, or -1
VXUI_API BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
VXUI_API BOOL ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR id, LPCSTR text);
VXUI_API BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The buffer's size comes before the flags; swapped, the two would still compile.
VXUI_API int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
VXUI_API BOOL SetMenu(HWND hwnd, HMENU menu);
VXUI_API HMENU GetMenu(HWND hwnd);
VXUI_API BOOL DrawMenuBar(HWND hwnd);
// The item a test script picks (see VXUI::scriptPopupChoice). With TPM_RETURNCMD the command
// comes back; otherwise the owner hears it as a command and the call says whether one was picked.
VXUI_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// Scroll bars (SB_CTL on a scroll-bar control).
constexpr UINT SIF_RANGE = 1;
constexpr UINT SIF_PAGE = 2;
constexpr UINT SIF_POS = 4;
constexpr UINT SIF_TRACKPOS = 0x10;
// The union of range, page, position and track position: 1 | 2 | 4 | 0x10.
constexpr UINT SIF_ALL = 0x17;
struct SCROLLINFO
{
	// Set cbSize to sizeof(SCROLLINFO), and let fMask name the fields that are valid for a set or
	// wanted from a get.
	UINT cbSize, fMask;
	int nMin, nMax;
	// nMax is inclusive and the page takes up part of the range, so the furthest position is nMax
	// - nPage + 1: for 0 to 99 with a page of 10 that is 90.
	UINT nPage;
	// Full 32-bit positions. A scroll message carries just 16 bits, so a thumb at 70000 arrives
	// there as 4464; with long ranges read nTrackPos through GetScrollInfo.
	int nPos, nTrackPos;
};
VXUI_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
VXUI_API int GetScrollPos(HWND hwnd, int bar);
VXUI_API BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
VXUI_API BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
VXUI_API int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
VXUI_API BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);

// Spin buttons.
struct NMUPDOWN
{
	NMHDR hdr;
	// iPos is the position before the change and iDelta the proposed step, which a UDN_DELTAPOS
	// handler may alter, or refuse by answering nonzero.
	int iPos, iDelta;
};

// Owner-drawn controls.
struct DRAWITEMSTRUCT
{
	// itemID is unsigned, so an empty list that still needs its focus drawn reports -1 as
	// 0xFFFFFFFF; check for it before using itemID as an index.
	UINT CtlType, CtlID, itemID, itemAction, itemState;
	HWND hwndItem;
	HDC hDC;
	RECT rcItem;
	UINT_PTR itemData;
};
struct MEASUREITEMSTRUCT
{
	// The handler of WM_MEASUREITEM writes its answer into itemHeight, and itemWidth where needed,
	// through this structure; the other fields are input.
	UINT CtlType, CtlID, itemID, itemWidth, itemHeight;
	UINT_PTR itemData;
};
struct COMPAREITEMSTRUCT
{
	// The WM_COMPAREITEM handler answers -1, 0 or 1 as the first item sorts before, with or after
	// the second.
	UINT CtlType, CtlID;
	HWND hwndItem;
	UINT itemID1;
	UINT_PTR itemData1;
	UINT itemID2;
	UINT_PTR itemData2;
	DWORD dwLocaleId;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;
using LPCOMPAREITEMSTRUCT = COMPAREITEMSTRUCT*;

// Trees.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(-0x10000)))
// The TVI_ values are markers at the very top of the address range, where no real item lies:
// TVI_FIRST ends in FFFF0001, TVI_LAST in FFFF0002. Use them for the parent or insert position and
// never dereference them.
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<UINT_PTR>(-0x0FFFD)))
constexpr UINT TVIF_TEXT = 1;
constexpr UINT TVIF_IMAGE = 2;
constexpr UINT TVIF_PARAM = 4;
constexpr UINT TVIF_STATE = 8;
constexpr UINT TVIF_HANDLE = 0x10;
constexpr UINT TVIF_SELECTEDIMAGE = 0x20;
constexpr UINT TVIF_CHILDREN = 0x40;
constexpr UINT TVIS_SELECTED = 2;
constexpr UINT TVIS_BOLD = 0x10;
constexpr UINT TVIS_EXPANDED = 0x20;
constexpr UINT TVGN_ROOT = 0;
constexpr UINT TVGN_NEXT = 1;
constexpr UINT TVGN_PREVIOUS = 2;
constexpr UINT TVGN_PARENT = 3;
constexpr UINT TVGN_CHILD = 4;
constexpr UINT TVGN_FIRSTVISIBLE = 5;
constexpr UINT TVGN_CARET = 9;
constexpr UINT TVE_COLLAPSE = 1;
constexpr UINT TVE_EXPAND = 2;
// Equals TVE_COLLAPSE | TVE_EXPAND, so compare the action as a number; a mask test for expand also
// matches a toggle.
constexpr UINT TVE_TOGGLE = 3;
constexpr UINT TVHT_NOWHERE = 1;
constexpr UINT TVHT_ONITEMICON = 2;
constexpr UINT TVHT_ONITEMLABEL = 4;
// Covers the icon (2), the label (4) and the state-icon area (0x40). Test flags & TVHT_ONITEM,
// since one hit reports just the part that was struck.
constexpr UINT TVHT_ONITEM = 0x46;
constexpr UINT TVC_UNKNOWN = 0;
constexpr UINT TVC_BYMOUSE = 1;
constexpr UINT TVC_BYKEYBOARD = 2;
struct TVITEMA
{
	// Says through TVIF_ bits which fields hold data or are wanted. stateMask does the same for
	// the single bits of state, so changing TVIS_BOLD alone leaves the expanded bit untouched.
	UINT mask;
	HTREEITEM hItem;
	UINT state, stateMask;
	// When reading, this is the caller's buffer and cchTextMax its capacity; when setting, a
	// terminated string.
	LPSTR pszText;
	int cchTextMax;
	int iImage, iSelectedImage, cChildren;
	LPARAM lParam;
};
struct TVINSERTSTRUCTA
{
	HTREEITEM hParent, hInsertAfter;
	TVITEMA item;
};
struct NMTREEVIEWA
{
	NMHDR hdr;
	UINT action;
	// For a selection change itemOld is the item being left and itemNew the one being entered;
	// either hItem may be null when nothing was or will be selected.
	TVITEMA itemOld, itemNew;
	POINT ptDrag;
};
struct NMTVDISPINFOA
{
	NMHDR hdr;
	// At TVN_ENDLABELEDITA a null pszText means the edit was cancelled, so check it before copying
	// the new label.
	TVITEMA item;
};
struct NMTVKEYDOWN
{
	NMHDR hdr;
	WORD wVKey;
	UINT flags;
};
struct TVHITTESTINFO
{
	// Input in client coordinates, so convert a screen point with ScreenToClient first; flags and
	// hItem are the answer. With rows 16 pixels high, y = 35 falls in the third row (35 / 16 = 2).
	POINT pt;
	UINT flags;
	HTREEITEM hItem;
};
using TVITEM = TVITEMA;
using TVINSERTSTRUCT = TVINSERTSTRUCTA;
using NMTREEVIEW = NMTREEVIEWA;
using NMTVDISPINFO = NMTVDISPINFOA;
// Each tree row is this many pixels high, from the top of the client area, in display order.
constexpr int TreeRowHeight = 16;

// Drawing beyond lines: shapes, text, fonts, brushes, bitmaps, all recorded.
constexpr int PS_NULL = 5;
// Stock objects, pen styles and system colours are separate number ranges, all plain int: 5 is
// NULL_BRUSH, PS_NULL and COLOR_WINDOW, and the compiler won't notice a mix-up.
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int WHITE_PEN = 6;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr int OUT_DEFAULT_PRECIS = 0;
constexpr int CLIP_DEFAULT_PRECIS = 0;
constexpr int DEFAULT_QUALITY = 0;
constexpr int DEFAULT_PITCH = 0;
constexpr int FF_SWISS = 0x20;
constexpr int SRCCOPY = 0x00CC0020;
constexpr UINT DT_LEFT = 0;
constexpr UINT DT_TOP = 0;
constexpr UINT DT_CENTER = 1;
constexpr UINT DT_RIGHT = 2;
// Takes effect together with DT_SINGLELINE, as DT_BOTTOM does. DT_LEFT and DT_TOP are zero, so
// they are what applies when no other alignment is given.
constexpr UINT DT_VCENTER = 4;
constexpr UINT DT_BOTTOM = 8;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOPREFIX = 0x800;
struct PAINTSTRUCT
{
	HDC hdc;
	BOOL fErase;
	RECT rcPaint;
};
VXUI_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Pairs with BeginPaint and takes the same structure; the HDC from BeginPaint is not to be given
// to ReleaseDC.
VXUI_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
VXUI_API HDC CreateCompatibleDC(HDC dc);
VXUI_API BOOL DeleteDC(HDC dc);
// Stock objects are shared, so callers don't delete them; selecting one back is also a way to free
// your own pen or brush for deletion.
VXUI_API HGDIOBJ GetStockObject(int object);
VXUI_API HBRUSH CreateSolidBrush(COLORREF colour);
VXUI_API HBRUSH GetSysColorBrush(int index);
VXUI_API DWORD GetSysColor(int index);
VXUI_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                           DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                           DWORD quality, DWORD pitchAndFamily, LPCSTR face);
// A bitmap from bytes, kept as given (planes × bits per pixel per pixel, rows top first).
VXUI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
VXUI_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
VXUI_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
VXUI_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
VXUI_API BOOL Polygon(HDC dc, const POINT* points, int count);
VXUI_API BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
// A length of -1 means the text ends at its terminator, whereas TextOutA needs the real count.
VXUI_API int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format);
VXUI_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
VXUI_API COLORREF SetTextColor(HDC dc, COLORREF colour);
VXUI_API COLORREF SetBkColor(HDC dc, COLORREF colour);
VXUI_API BOOL BitBlt(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop);

// Images from module resources: bitmaps and icons (an icon the module lacks gives null).
VXUI_API void* LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
VXUI_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
constexpr UINT ILC_COLOR4 = 4;
constexpr UINT LR_DEFAULTCOLOR = 0;

// Resources of a module by type and id: the version block (id 1), dialogs, menus, strings,
// icons and tool bars as their tables hold them. A loaded version block reads through
// VerQueryValue; the others are found and sized, not parsed.
struct VxResourceTag;
using HRSRC = VxResourceTag*;
using HGLOBAL = void*;
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_TOOLBAR MAKEINTRESOURCE(241)
// Name comes before type and both are LPCSTR, so swapped arguments compile. The version block is
// FindResourceA(module, MAKEINTRESOURCE(1), RT_VERSION); the result then goes to LoadResource and
// LockResource for the bytes, and to SizeofResource for their count.
VXUI_API HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
VXUI_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
VXUI_API void* LockResource(HGLOBAL data);
VXUI_API DWORD SizeofResource(HMODULE module, HRSRC resource);
// The program's own module for a null name (never a library's), else the library of that name.
VXUI_API HMODULE GetModuleHandleA(LPCSTR name);

// Shell paths in Windows form ("\" separators, "/" read as one): a relative path from a folder
// or file to another (false when they share no root, as on two drives), and a combination that
// resolves "." and ".." (an absolute second part stands alone). Results fit MAX_PATH or fail.
constexpr int MAX_PATH = 260;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// The attributes say whether a path names a folder or a file. From C:\a\b to C:\a\c.txt, a folder
// b gives "..\c.txt"; a file b makes C:\a the start, with no step up. The out buffer must hold
// MAX_PATH characters.
VXUI_API BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD toAttributes);
VXUI_API LPSTR PathCombineA(LPSTR out, LPCSTR directory, LPCSTR file);

// Narrow names, as the plug-ins call them.
#define CreateWindowEx CreateWindowExA
// Plain macros that rename the word wherever it appears after this header, members included: a
// class method called GetMessage or DrawText becomes GetMessageA or DrawTextA. Files that share
// such a class must agree on including the header, or the names differ at link time.
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define CallWindowProc CallWindowProcA
#define DefWindowProc DefWindowProcA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define SendMessage SendMessageA
#define SendDlgItemMessage SendDlgItemMessageA
#define PostMessage PostMessageA
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
#define DispatchMessage DispatchMessageA
#define IsDialogMessage IsDialogMessageA
#define DialogBoxParam DialogBoxParamA
#define CreateDialogParam CreateDialogParamA
#define MessageBox MessageBoxA
#define LoadString LoadStringA
#define GetModuleFileName GetModuleFileNameA
#define LoadCursor LoadCursorA
#define LoadBitmap LoadBitmapA
#define LoadIcon LoadIconA
#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define SHBrowseForFolder SHBrowseForFolderA
#define SHGetPathFromIDList SHGetPathFromIDListA
#define ChooseColor ChooseColorA
#define EnumDisplaySettings EnumDisplaySettingsA
#define RegisterClass RegisterClassA
#define LoadMenu LoadMenuA
#define AppendMenu AppendMenuA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define CreateFont CreateFontA
#define TextOut TextOutA
#define DrawText DrawTextA
#define LoadImage LoadImageA
#define FindResource FindResourceA
#define PathRelativePathTo PathRelativePathToA
#define PathCombine PathCombineA
#define GetModuleHandle GetModuleHandleA
using WNDCLASS = WNDCLASSA;
using OPENFILENAME = OPENFILENAMEA;
using BROWSEINFO = BROWSEINFOA;
using CHOOSECOLOR = CHOOSECOLORA;
using DEVMODE = DEVMODEA;

#endif
