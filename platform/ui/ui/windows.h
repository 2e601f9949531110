// Window stand-in, dialog-procedure face: the window, dialog and control calls that the
// plug-ins make, over one retained model of windows (see ui/model.h for what tests drive).
// Constants are our own; numbers that stored data or callers rely on keep their values.
#ifndef VX_UI_WINDOWS_H
#define VX_UI_WINDOWS_H

#include <cstddef>
#include <cstdint>

#define VXUI_API __attribute__((visibility("default")))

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
#define TRUE 1
#define FALSE 0
#endif

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct POINT
{
	LONG x, y;
};
struct RECT
{
	LONG left, top, right, bottom;
};
struct MSG
{
	HWND hwnd;
	UINT message;
	WPARAM wParam;
	LPARAM lParam;
	DWORD time;
	POINT pt;
};
struct NMHDR
{
	HWND hwndFrom;
	UINT_PTR idFrom;
	UINT code;
};

constexpr WORD LOWORD(UINT_PTR v) { return WORD(v & 0xffff); }
constexpr WORD HIWORD(UINT_PTR v) { return WORD((v >> 16) & 0xffff); }
constexpr WPARAM MAKEWPARAM(UINT lo, UINT hi) { return WPARAM((lo & 0xffff) | ((hi & 0xffff) << 16)); }
constexpr LPARAM MAKELPARAM(UINT lo, UINT hi) { return LPARAM(DWORD((lo & 0xffff) | ((hi & 0xffff) << 16))); }
constexpr LONG MAKELONG(UINT lo, UINT hi) { return LONG(DWORD((lo & 0xffff) | ((hi & 0xffff) << 16))); }
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xff); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xff); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xff); }
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(WORD(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<UINT_PTR>(p) >> 16) == 0)

// Messages. Standard ones stay below WM_USER.
enum : UINT
{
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

	WM_USER = 1024,

	// Common controls (above WM_USER, like the system's).
	TBM_GETPOS = WM_USER,
	TBM_GETRANGEMIN = WM_USER + 1,
	TBM_GETRANGEMAX = WM_USER + 2,
	TBM_SETPOS = WM_USER + 5,
	TBM_SETRANGE = WM_USER + 6,
	TBM_SETRANGEMIN = WM_USER + 7,
	TBM_SETRANGEMAX = WM_USER + 8,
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
	NM_RELEASEDCAPTURE = UINT(-16),
	TCN_SELCHANGE = UINT(-551),
	TCN_SELCHANGING = UINT(-552),
	TTN_NEEDTEXT = UINT(-520)
};

// Scroll requests (low word of a scroll message's wParam).
enum : UINT
{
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
	TB_THUMBPOSITION = 4,
	TB_THUMBTRACK = 5,
	TB_ENDTRACK = 8
};

// Styles.
enum : DWORD
{
	WS_OVERLAPPED = 0,
	WS_TABSTOP = 0x00010000,
	WS_GROUP = 0x00020000,
	WS_THICKFRAME = 0x00040000,
	WS_SYSMENU = 0x00080000,
	WS_HSCROLL = 0x00100000,
	WS_VSCROLL = 0x00200000,
	WS_BORDER = 0x00800000,
	WS_CAPTION = 0x00C00000,
	WS_DISABLED = 0x08000000,
	WS_VISIBLE = 0x10000000,
	WS_POPUP = 0x80000000,
	WS_CHILD = 0x40000000,
	DS_MODALFRAME = 0x80,
	DS_SETFONT = 0x40,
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
	LBS_NOTIFY = 1,
	LBS_SORT = 2,
	LBS_MULTIPLESEL = 8,
	LBS_EXTENDEDSEL = 0x800,
	CBS_DROPDOWN = 2,
	CBS_DROPDOWNLIST = 3,
	CBS_SORT = 0x100,
	TBS_VERT = 2
};

enum : int
{
	BST_UNCHECKED = 0,
	BST_CHECKED = 1,
	BST_INDETERMINATE = 2,
	LB_ERR = -1,
	CB_ERR = -1,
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
	GWLP_WNDPROC = -4,
	GWLP_HINSTANCE = -6,
	GWLP_ID = -12,
	GWL_STYLE = -16,
	GWLP_USERDATA = -21,
	DWLP_MSGRESULT = 0,
	PM_NOREMOVE = 0,
	PM_REMOVE = 1
};

// Message boxes keep the system's values (0x30 is the warning icon).
enum : UINT
{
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
	VK_SHIFT = 0x10,
	VK_CONTROL = 0x11,
	VK_MENU = 0x12,
	VK_RETURN = 0x0D,
	VK_ESCAPE = 0x1B,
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
VXUI_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
VXUI_API LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VXUI_API LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Texts: reads copy at most size - 1 characters and terminate.
VXUI_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
VXUI_API int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
VXUI_API int GetWindowTextLengthA(HWND hwnd);
VXUI_API BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
VXUI_API UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size);
VXUI_API BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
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
VXUI_API BOOL GetClientRect(HWND hwnd, RECT* rect);
VXUI_API BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
VXUI_API BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int w, int h, UINT flags);
VXUI_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
VXUI_API BOOL UpdateWindow(HWND hwnd);
VXUI_API BOOL CheckDlgButton(HWND dlg, int id, UINT check);
VXUI_API UINT IsDlgButtonChecked(HWND dlg, int id);
VXUI_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check);

// Messages.
VXUI_API LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VXUI_API LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
VXUI_API BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
VXUI_API void PostQuitMessage(int exitCode);
VXUI_API BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
VXUI_API BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
VXUI_API BOOL TranslateMessage(const MSG* msg);
VXUI_API LRESULT DispatchMessageA(const MSG* msg);
VXUI_API BOOL IsDialogMessageA(HWND dlg, MSG* msg);

// Timers on the model's manual clock.
VXUI_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
VXUI_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Dialogs from the resource templates of a module.
VXUI_API INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
VXUI_API HWND CreateDialogParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
VXUI_API BOOL EndDialog(HWND dlg, INT_PTR result);

// Message boxes go to the platform's message-box service.
VXUI_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Input state.
VXUI_API SHORT GetKeyState(int key);
VXUI_API SHORT GetAsyncKeyState(int key);
VXUI_API HWND SetCapture(HWND hwnd);
VXUI_API BOOL ReleaseCapture();
VXUI_API HWND GetCapture();
VXUI_API BOOL GetCursorPos(POINT* point);

// Module resources.
VXUI_API int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
VXUI_API DWORD GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size);
VXUI_API HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
VXUI_API HCURSOR SetCursor(HCURSOR cursor);
VXUI_API HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
VXUI_API HICON LoadIconA(HINSTANCE module, LPCSTR name);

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
	LPCSTR lpstrFilter;
	LPSTR lpstrCustomFilter;
	DWORD nMaxCustFilter;
	DWORD nFilterIndex;
	LPSTR lpstrFile;
	DWORD nMaxFile;
	LPSTR lpstrFileTitle;
	DWORD nMaxFileTitle;
	LPCSTR lpstrInitialDir;
	LPCSTR lpstrTitle;
	DWORD Flags;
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
VXUI_API BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);

struct BROWSEINFOA
{
	HWND hwndOwner;
	PIDLIST_ABSOLUTE pidlRoot;
	LPSTR pszDisplayName;
	LPCSTR lpszTitle;
	UINT ulFlags;
	void* lpfn;
	LPARAM lParam;
	int iImage;
};
VXUI_API PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info);
VXUI_API BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE list, LPSTR path);
VXUI_API void CoTaskMemFree(void* p);

struct CHOOSECOLORA
{
	DWORD lStructSize;
	HWND hwndOwner;
	HWND hInstance;
	COLORREF rgbResult;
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
constexpr DWORD ENUM_CURRENT_SETTINGS = DWORD(-1);
VXUI_API BOOL EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* devMode);

// Narrow names, as the plug-ins call them.
#define CreateWindowEx CreateWindowExA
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
using OPENFILENAME = OPENFILENAMEA;
using BROWSEINFO = BROWSEINFOA;
using CHOOSECOLOR = CHOOSECOLORA;
using DEVMODE = DEVMODEA;

#endif
