// Window stand-in, the window-class-library face: application and module state, windows with
// message maps, frames, views, bars, dialogs, property sheets, data exchange, controls, menus,
// drawing contexts and the common dialogs, over the one retained model (ui/model.h).
#ifndef VX_UI_FRAMEWORK_H
#define VX_UI_FRAMEWORK_H

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ui/model.h"
#include "ui/windows.h"

#define VXUI_CLASS __attribute__((visibility("default")))

// Ids the framework gives its own windows.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDC_TAB_CONTROL = 0x3020;
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT FWS_ADDTOTITLE = 0x8000;
constexpr UINT FWS_PREFIXTITLE = 0x4000;
constexpr UINT AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE | WS_BORDER;
constexpr UINT CN_COMMAND = 0;
constexpr UINT CN_UPDATE_COMMAND_UI = UINT(-1);
constexpr UINT TBSTYLE_FLAT = 0x800;
constexpr UINT CBRS_ALIGN_TOP = 0x1000;
constexpr UINT CBRS_ALIGN_BOTTOM = 0x4000;
constexpr UINT CBRS_ALIGN_ANY = 0xF000;
constexpr UINT CBRS_TOP = 0x1000 | 0x800;
constexpr UINT CBRS_BOTTOM = 0x4000 | 0x800;
constexpr UINT CBRS_GRIPPER = 0x400000;
constexpr UINT CBRS_TOOLTIPS = 0x10;
constexpr UINT CBRS_FLYBY = 0x20;
constexpr UINT CBRS_SIZE_DYNAMIC = 0x80;
constexpr UINT TBBS_BUTTON = 0;
constexpr UINT TBBS_SEPARATOR = 1;
constexpr UINT TBBS_CHECKBOX = 2;
constexpr UINT TBBS_GROUP = 4;
constexpr UINT TBBS_CHECKGROUP = TBBS_CHECKBOX | TBBS_GROUP;
constexpr UINT TBBS_CHECKED = 0x100;
constexpr UINT TBBS_DISABLED = 0x400;
constexpr UINT SBPS_NORMAL = 0;
constexpr UINT SBPS_STRETCH = 0x800;
constexpr int CW_USEDEFAULT = int(0x80000000);
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Basic value types.
struct VXUI_CLASS CPoint : POINT
{
	constexpr CPoint() : POINT{0, 0} {}
	constexpr CPoint(int x0, int y0) : POINT{x0, y0} {}
	constexpr CPoint(POINT p) : POINT(p) {}
	explicit CPoint(LPARAM l) : POINT{SHORT(LOWORD(UINT_PTR(l))), SHORT(HIWORD(UINT_PTR(l)))} {}
	bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
	bool operator!=(const POINT& o) const { return !(*this == o); }
	CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
	CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
};

struct VXUI_CLASS CSize : SIZE
{
	constexpr CSize() : SIZE{0, 0} {}
	constexpr CSize(int w, int h) : SIZE{w, h} {}
	bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
};

struct VXUI_CLASS CRect : RECT
{
	constexpr CRect() : RECT{0, 0, 0, 0} {}
	constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
	constexpr CRect(const RECT& r) : RECT(r) {}
	CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
	int Width() const { return right - left; }
	int Height() const { return bottom - top; }
	CSize Size() const { return CSize(Width(), Height()); }
	CPoint TopLeft() const { return CPoint(left, top); }
	CPoint BottomRight() const { return CPoint(right, bottom); }
	CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
	bool IsRectEmpty() const { return right <= left || bottom <= top; }
	bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
	void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
	void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
	void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
	void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
	bool operator==(const RECT& o) const
	{
		return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
	}
	bool operator!=(const RECT& o) const { return !(*this == o); }
	operator RECT*() { return this; }
	operator const RECT*() const { return this; }
};

// 8-bit strings.
class VXUI_CLASS CString
{
public:
	CString() = default;
	CString(const char* s) : _S(s ? s : "") {}
	CString(const char* s, int n) : _S(s ? std::string(s, size_t(n)) : std::string()) {}
	CString(const std::string& s) : _S(s) {}
	CString(char c, int n = 1) : _S(size_t(n > 0 ? n : 0), c) {}

	int GetLength() const { return int(_S.size()); }
	bool IsEmpty() const { return _S.empty(); }
	void Empty() { _S.clear(); }
	operator const char*() const { return _S.c_str(); }
	const char* GetString() const { return _S.c_str(); }
	const std::string& str() const { return _S; }
	char GetAt(int i) const { return _S.at(size_t(i)); }
	char operator[](int i) const { return _S.at(size_t(i)); }
	void SetAt(int i, char c) { _S.at(size_t(i)) = c; }

	CString& operator=(const char* s)
	{
		_S = s ? s : "";
		return *this;
	}
	CString& operator+=(const CString& s)
	{
		_S += s._S;
		return *this;
	}
	CString& operator+=(const char* s)
	{
		_S += s ? s : "";
		return *this;
	}
	CString& operator+=(char c)
	{
		_S += c;
		return *this;
	}
	friend CString operator+(const CString& a, const CString& b) { return CString(a._S + b._S); }
	friend CString operator+(const CString& a, const char* b) { return CString(a._S + (b ? b : "")); }
	friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b._S); }
	friend CString operator+(const CString& a, char b) { return CString(a._S + b); }
	friend bool operator==(const CString& a, const CString& b) { return a._S == b._S; }
	friend bool operator==(const CString& a, const char* b) { return a._S == (b ? b : ""); }
	friend bool operator!=(const CString& a, const CString& b) { return a._S != b._S; }
	friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
	friend bool operator<(const CString& a, const CString& b) { return a._S < b._S; }

	int Compare(const char* s) const { return _S.compare(s ? s : ""); }
	int CompareNoCase(const char* s) const;
	int Find(char c, int start = 0) const;
	int Find(const char* s, int start = 0) const;
	int ReverseFind(char c) const;
	CString Left(int n) const;
	CString Right(int n) const;
	CString Mid(int first, int count = -1) const;
	CString& MakeLower();
	CString& MakeUpper();
	CString& TrimLeft();
	CString& TrimRight();
	CString& Trim() { return TrimLeft().TrimRight(); }
	int Replace(char from, char to);
	int Replace(const char* from, const char* to);
	// printf forms, in the "C" conventions whatever the locale.
	void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
	void FormatV(const char* format, va_list args);
	// A string of the current resource module.
	BOOL LoadString(UINT id);
	char* GetBuffer(int minLength);
	void ReleaseBuffer(int length = -1);

private:
	std::string _S;
};

// Run-time classes and dynamic creation.
class CObject;
struct VXUI_CLASS CRuntimeClass
{
	const char* m_lpszClassName;
	CObject* (*m_pfnCreateObject)();
	const CRuntimeClass* (*m_pfnGetBaseClass)();
	CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
	bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class VXUI_CLASS CObject
{
public:
	virtual ~CObject();
	static const CRuntimeClass* GetThisClass();
	virtual const CRuntimeClass* GetRuntimeClass() const { return GetThisClass(); }
	bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

#define RUNTIME_CLASS(cls) (cls::GetThisClass())
#define DECLARE_DYNAMIC(cls)                                                                                           \
public:                                                                                                                \
	static const CRuntimeClass* GetThisClass();                                                                        \
	const CRuntimeClass* GetRuntimeClass() const override                                                              \
	{                                                                                                                  \
		return GetThisClass();                                                                                         \
	}
#define DECLARE_DYNCREATE(cls)                                                                                         \
	DECLARE_DYNAMIC(cls)                                                                                               \
	static CObject* CreateObject();
#define IMPLEMENT_RUNTIMECLASS(cls, base, create)                                                                      \
	const CRuntimeClass* cls::GetThisClass()                                                                           \
	{                                                                                                                  \
		static const CRuntimeClass c{#cls, create, &base::GetThisClass};                                               \
		return &c;                                                                                                     \
	}
#define IMPLEMENT_DYNAMIC(cls, base) IMPLEMENT_RUNTIMECLASS(cls, base, nullptr)
#define IMPLEMENT_DYNCREATE(cls, base)                                                                                 \
	CObject* cls::CreateObject()                                                                                       \
	{                                                                                                                  \
		return new cls;                                                                                                \
	}                                                                                                                  \
	IMPLEMENT_RUNTIMECLASS(cls, base, &cls::CreateObject)

// Message maps: each class's table of handled messages, chained to its base's.
class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;
class CScrollBar;
using AfxThunk = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, void* extra);
struct AFX_MSGMAP_ENTRY
{
	UINT nMessage, nCode, nID, nLastID;
	AfxThunk pfn;
};
struct AFX_MSGMAP
{
	const AFX_MSGMAP* (*pfnGetBaseMap)();
	const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
	static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
	const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
	const AFX_MSGMAP* theClass::GetMessageMap() const                                                                  \
	{                                                                                                                  \
		return GetThisMessageMap();                                                                                    \
	}                                                                                                                  \
	const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
	{                                                                                                                  \
		using ThisClass = theClass;                                                                                    \
		using TheBaseClass = baseClass;                                                                                \
		(void)static_cast<ThisClass*>(nullptr);                                                                        \
		static const AFX_MSGMAP_ENTRY afxEntries[] = {
#define END_MESSAGE_MAP()                                                                                              \
	{                                                                                                                  \
		0, 0, 0, 0, nullptr                                                                                            \
	}                                                                                                                  \
	}                                                                                                                  \
	;                                                                                                                  \
	static const AFX_MSGMAP afxMap = {&TheBaseClass::GetThisMessageMap, afxEntries};                                   \
	return &afxMap;                                                                                                    \
	}

#define AFX_THUNK                                                                                                      \
	[](CCmdTarget * afxTarget, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam,                         \
	   [[maybe_unused]] void* afxExtra) -> LRESULT
#define AFX_THIS (static_cast<ThisClass*>(afxTarget))
#define AFX_MSG(msg, call)                                                                                             \
	{msg, 0, 0, 0, AFX_THUNK{call;                                                                                     \
	}                                                                                                                  \
	}                                                                                                                  \
	,

// Handlers are named as members: ON_COMMAND(ID_X, &CMyFrame::OnX).
#define ON_COMMAND(id, fn)                                                                                             \
	{WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), AFX_THUNK{(AFX_THIS->*(fn))();                                        \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_COMMAND_RANGE(id, idLast, fn)                                                                               \
	{WM_COMMAND, CN_COMMAND, UINT(id), UINT(idLast), AFX_THUNK{(AFX_THIS->*(fn))(UINT(wParam));                        \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                                   \
	{WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(id), UINT(id),                                                             \
	 AFX_THUNK{(AFX_THIS->*(fn))(static_cast<CCmdUI*>(afxExtra));                                                      \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn)                                                                     \
	{WM_COMMAND, CN_UPDATE_COMMAND_UI, UINT(id), UINT(idLast),                                                         \
	 AFX_THUNK{(AFX_THIS->*(fn))(static_cast<CCmdUI*>(afxExtra));                                                      \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_CONTROL(code, id, fn)                                                                                       \
	{WM_COMMAND, UINT(code), UINT(id), UINT(id), AFX_THUNK{(AFX_THIS->*(fn))();                                        \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_CONTROL_RANGE(code, id, idLast, fn)                                                                         \
	{WM_COMMAND, UINT(code), UINT(id), UINT(idLast), AFX_THUNK{(AFX_THIS->*(fn))(UINT(wParam));                        \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_NOTIFY(code, id, fn)                                                                                        \
	{WM_NOTIFY, UINT(code), UINT(id), UINT(id),                                                                        \
	 AFX_THUNK{(AFX_THIS->*(fn))(reinterpret_cast<NMHDR*>(lParam), static_cast<LRESULT*>(afxExtra));                   \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                                                                          \
	{WM_NOTIFY, UINT(code), UINT(id), UINT(idLast),                                                                    \
	 AFX_THUNK{(AFX_THIS->*(fn))(UINT(wParam), reinterpret_cast<NMHDR*>(lParam), static_cast<LRESULT*>(afxExtra));     \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_NOTIFY_REFLECT(code, fn)                                                                                    \
	{WM_REFLECT_BASE + WM_NOTIFY, UINT(code), 0, 0,                                                                    \
	 AFX_THUNK{(AFX_THIS->*(fn))(reinterpret_cast<NMHDR*>(lParam), static_cast<LRESULT*>(afxExtra));                   \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_CONTROL_REFLECT(code, fn)                                                                                   \
	{WM_REFLECT_BASE + WM_COMMAND, UINT(code), 0, 0, AFX_THUNK{(AFX_THIS->*(fn))();                                    \
	return TRUE;                                                                                                       \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_MESSAGE(msg, fn)                                                                                            \
	{UINT(msg), 0, 0, 0, AFX_THUNK{return (AFX_THIS->*(fn))(wParam, lParam);                                           \
	}                                                                                                                  \
	}                                                                                                                  \
	,
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
	{WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0, 0,                                                                     \
	 AFX_THUNK{return reinterpret_cast<LRESULT>(AFX_THIS->CtlColor(static_cast<CDC*>(afxExtra), UINT(wParam)));        \
	}                                                                                                                  \
	}                                                                                                                  \
	,

#define ON_WM_CREATE() AFX_MSG(WM_CREATE, return AFX_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)))
#define ON_WM_DESTROY() AFX_MSG(WM_DESTROY, AFX_THIS->OnDestroy(); return 0)
#define ON_WM_NCDESTROY() AFX_MSG(WM_NCDESTROY, AFX_THIS->OnNcDestroy(); return 0)
#define ON_WM_CLOSE() AFX_MSG(WM_CLOSE, AFX_THIS->OnClose(); return 0)
#define ON_WM_SIZE()                                                                                                   \
	AFX_MSG(WM_SIZE, AFX_THIS->OnSize(UINT(wParam), SHORT(LOWORD(UINT_PTR(lParam))), SHORT(HIWORD(UINT_PTR(lParam)))); \
	        return 0)
#define ON_WM_MOVE()                                                                                                   \
	AFX_MSG(WM_MOVE, AFX_THIS->OnMove(SHORT(LOWORD(UINT_PTR(lParam))), SHORT(HIWORD(UINT_PTR(lParam)))); return 0)
#define ON_WM_GETMINMAXINFO()                                                                                          \
	AFX_MSG(WM_GETMINMAXINFO, AFX_THIS->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0)
#define ON_WM_SHOWWINDOW() AFX_MSG(WM_SHOWWINDOW, AFX_THIS->OnShowWindow(BOOL(wParam), UINT(lParam)); return 0)
#define ON_WM_CHAR()                                                                                                   \
	AFX_MSG(WM_CHAR, AFX_THIS->OnChar(UINT(wParam), LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam))); return 0)
#define ON_WM_KEYDOWN()                                                                                                \
	AFX_MSG(WM_KEYDOWN, AFX_THIS->OnKeyDown(UINT(wParam), LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam))); return 0)
#define ON_WM_KEYUP()                                                                                                  \
	AFX_MSG(WM_KEYUP, AFX_THIS->OnKeyUp(UINT(wParam), LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam))); return 0)
#define ON_WM_PAINT() AFX_MSG(WM_PAINT, AFX_THIS->OnPaint(); return 0)
#define ON_WM_ERASEBKGND()                                                                                             \
	AFX_MSG(WM_ERASEBKGND, return AFX_THIS->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))))
#define AFX_MOUSE(msg, fn) AFX_MSG(msg, AFX_THIS->fn(UINT(wParam), CPoint(lParam)); return 0)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_HSCROLL()                                                                                                \
	AFX_MSG(WM_HSCROLL,                                                                                                \
	        AFX_THIS->OnHScroll(LOWORD(wParam), HIWORD(wParam),                                                        \
	                            reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));      \
	        return 0)
#define ON_WM_VSCROLL()                                                                                                \
	AFX_MSG(WM_VSCROLL,                                                                                                \
	        AFX_THIS->OnVScroll(LOWORD(wParam), HIWORD(wParam),                                                        \
	                            reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));      \
	        return 0)
#define ON_WM_TIMER() AFX_MSG(WM_TIMER, AFX_THIS->OnTimer(UINT_PTR(wParam)); return 0)
#define ON_WM_CAPTURECHANGED()                                                                                         \
	AFX_MSG(WM_CAPTURECHANGED, AFX_THIS->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))); return 0)
#define ON_WM_SETFOCUS()                                                                                               \
	AFX_MSG(WM_SETFOCUS, AFX_THIS->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0)
#define ON_WM_KILLFOCUS()                                                                                              \
	AFX_MSG(WM_KILLFOCUS, AFX_THIS->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0)
#define ON_WM_DRAWITEM()                                                                                               \
	AFX_MSG(WM_DRAWITEM, AFX_THIS->OnDrawItem(int(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); return TRUE)
#define ON_WM_MEASUREITEM()                                                                                            \
	AFX_MSG(WM_MEASUREITEM, AFX_THIS->OnMeasureItem(int(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));       \
	        return TRUE)
#define ON_WM_CONTEXTMENU()                                                                                            \
	AFX_MSG(WM_CONTEXTMENU, AFX_THIS->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam)); \
	        return 0)
#define ON_WM_CTLCOLOR()                                                                                               \
	AFX_MSG(WM_CTLCOLORSTATIC, return reinterpret_cast<LRESULT>(AFX_THIS->OnCtlColor(                                  \
	                               CDC::FromHandle(reinterpret_cast<HDC>(wParam)),                                     \
	                               CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), UINT(CTLCOLOR_STATIC))))
#define ON_WM_INITMENUPOPUP()                                                                                          \
	AFX_MSG(WM_INITMENUPOPUP,                                                                                          \
	        AFX_THIS->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)),                              \
	                                  UINT(LOWORD(UINT_PTR(lParam))), BOOL(HIWORD(UINT_PTR(lParam))));                 \
	        return 0)

enum : UINT
{
	CTLCOLOR_EDIT = 1,
	CTLCOLOR_LISTBOX = 2,
	CTLCOLOR_BTN = 3,
	CTLCOLOR_DLG = 4,
	CTLCOLOR_SCROLLBAR = 5,
	CTLCOLOR_STATIC = 6
};

// Module state: which library's resources and instance handle are current. Each library has
// its own (this inline function has one copy per library); AFX_MANAGE_STATE makes it current
// for a scope and restores the caller's on every exit.
class CWinApp;
struct VXUI_CLASS AFX_MODULE_STATE
{
	CWinApp* m_pCurrentWinApp = nullptr;
	HINSTANCE m_hCurrentInstanceHandle = nullptr;
	HINSTANCE m_hCurrentResourceHandle = nullptr;
	const char* m_lpszCurrentAppName = nullptr;
};
__attribute__((visibility("hidden"))) inline AFX_MODULE_STATE* AfxGetStaticModuleState()
{
	static AFX_MODULE_STATE state;
	return &state;
}
VXUI_API AFX_MODULE_STATE* AfxGetModuleState();
VXUI_API AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state); // the previous one
class VXUI_CLASS AFX_MAINTAIN_STATE2
{
public:
	explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : _Previous(AfxSetModuleState(state)) {}
	~AFX_MAINTAIN_STATE2() { AfxSetModuleState(_Previous); }
	AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
	AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
	AFX_MODULE_STATE* _Previous;
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 afxManagedState(p)
// A library names its resources once (at load): they become its module's.
__attribute__((visibility("hidden"))) inline HINSTANCE AfxRegisterModuleResources(const VXUI::CModuleResources& r)
{
	HINSTANCE h = VXUI::registerModule(r);
	AfxGetStaticModuleState()->m_hCurrentInstanceHandle = h;
	AfxGetStaticModuleState()->m_hCurrentResourceHandle = h;
	return h;
}
VXUI_API HINSTANCE AfxGetInstanceHandle();
VXUI_API HINSTANCE AfxGetResourceHandle();
VXUI_API CWinApp* AfxGetApp();
VXUI_API CWnd* AfxGetMainWnd();
// The window class for frames and views: a name made of its parts, registered once.
VXUI_API const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                         HICON icon = nullptr);
// A message box titled with the application's name, owned by the main window.
VXUI_API int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
VXUI_API int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = UINT(-1));

class VXUI_CLASS CCmdTarget : public CObject
{
public:
	static const CRuntimeClass* GetThisClass();
	const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
	// Finds the handler of a command (or of its update with CN_UPDATE_COMMAND_UI, extra being the
	// CCmdUI) in the message maps and calls it; with a handler info, only says whether one exists.
	virtual BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo);
	static const AFX_MSGMAP* GetThisMessageMap();
	virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
	const AFX_MSGMAP_ENTRY* findEntry(UINT message, UINT code, UINT id) const;
};

// Command update: what a handler sets of a menu item or a tool-bar button.
class CMenu;
class CToolBar;
class VXUI_CLASS CCmdUI
{
public:
	UINT m_nID = 0;
	UINT m_nIndex = 0;
	UINT m_nIndexMax = 0;
	CMenu* m_pMenu = nullptr;
	CWnd* m_pOther = nullptr; // the tool bar
	BOOL m_bEnableChanged = FALSE;
	virtual ~CCmdUI() = default;
	virtual void Enable(BOOL on = TRUE);
	virtual void SetCheck(int check = 1);
	virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
	virtual void SetText(const char* text);
	// The tip shown when the pointer rests on the item ("": a button's is its command's again).
	virtual void SetTip(const char* tip);
	// Asks the target's maps; without an update handler, an item with no command handler is
	// disabled when asked.
	BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

class VXUI_CLASS CWinApp : public CCmdTarget
{
public:
	// Becomes the application of the library that makes it.
	explicit CWinApp(const char* appName = nullptr) { attach(AfxGetStaticModuleState(), appName); }
	~CWinApp() override;
	static const CRuntimeClass* GetThisClass();
	const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
	virtual BOOL InitInstance() { return TRUE; }
	virtual int ExitInstance() { return 0; }
	// Idle work: the command-update pass of the main window's menu and bars, and of the bars of
	// every other shown frame of the application's library (their menus update as they open);
	// true while more idle work is wanted.
	virtual BOOL OnIdle(LONG count);
	CWnd* m_pMainWnd = nullptr;
	const char* m_pszAppName = nullptr;
	HINSTANCE m_hInstance = nullptr;
	DECLARE_MESSAGE_MAP()

private:
	void attach(AFX_MODULE_STATE* state, const char* appName);
	AFX_MODULE_STATE* _State = nullptr;
	std::string _AppName;
};

// Windows.
class CMenu;
class CFont;
class CDataExchange;
class VXUI_CLASS CWnd : public CCmdTarget
{
public:
	CWnd();
	~CWnd() override;
	CWnd(const CWnd&) = delete;
	CWnd& operator=(const CWnd&) = delete;
	static const CRuntimeClass* GetThisClass();
	const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

	HWND m_hWnd = nullptr;
	operator HWND() const { return m_hWnd; }
	HWND GetSafeHwnd() const { return m_hWnd; }
	// The object of a window: its own, or a temporary wrapper the framework keeps.
	static CWnd* FromHandle(HWND hwnd);
	static CWnd* FromHandlePermanent(HWND hwnd);
	// The object of a window as a control class: its own when it is one, else a temporary
	// wrapper of that class (so that a dialog's control is reached as its class, say a list box).
	template <class T> static T* FromHandleAs(HWND hwnd)
	{
		if (T* own = dynamic_cast<T*>(FromHandlePermanent(hwnd)))
			return own;
		return static_cast<T*>(temporary(hwnd, typeid(T), []() -> CWnd* { return new T; }));
	}
	template <class T> T* GetDlgItemAs(int id) const { return FromHandleAs<T>(::GetDlgItem(m_hWnd, id)); }
	static CWnd* temporary(HWND hwnd, const std::type_info& type, CWnd* (*make)());
	BOOL Attach(HWND hwnd);
	HWND Detach();
	// Routes a window's messages (a control of a dialog, say) through this object.
	BOOL SubclassWindow(HWND hwnd);
	BOOL SubclassDlgItem(UINT id, CWnd* parent);
	HWND UnsubclassWindow();

	virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
	                    UINT id, void* context = nullptr);
	virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
	                      CWnd* parent, UINT id, void* param = nullptr);
	virtual BOOL DestroyWindow();
	virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
	virtual void PreSubclassWindow() {}
	virtual void PostNcDestroy() {}

	// Message handling: every message goes through WindowProc; the maps first, then default.
	virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
	virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
	virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
	virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
	virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
	// A control's own handling of what it sent its parent (reflected messages); true if handled.
	virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
	LRESULT Default();

	// Data exchange.
	virtual void DoDataExchange(CDataExchange*) {}
	BOOL UpdateData(BOOL saveAndValidate = TRUE);

	// Tree and identity.
	CWnd* GetParent() const;
	CWnd* SetParent(CWnd* parent);
	class CFrameWnd* GetParentFrame() const;
	CWnd* GetDlgItem(int id) const;
	int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
	int SetDlgCtrlID(int id);
	CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
	BOOL IsChild(const CWnd* w) const { return w && ::IsChild(m_hWnd, w->m_hWnd); }
	DWORD GetStyle() const { return DWORD(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
	DWORD GetExStyle() const;
	BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);

	// State and placement.
	BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
	BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
	BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
	BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
	CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
	static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
	BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
	static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
	CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
	void BringWindowToTop() {}
	void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
	void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
	void ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
	void ScreenToClient(RECT* r) const;
	void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
	void ClientToScreen(RECT* r) const;
	void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
	void MoveWindow(const RECT* r, BOOL repaint = TRUE)
	{
		::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
	}
	BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags)
	{
		return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, w, h, flags);
	}
	void CenterWindow(CWnd* alternateOwner = nullptr);
	void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
	void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
	void UpdateWindow() { ::UpdateWindow(m_hWnd); }
	BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

	// Texts.
	void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
	int GetWindowText(char* buffer, int size) const { return ::GetWindowTextA(m_hWnd, buffer, size); }
	void GetWindowText(CString& text) const;
	int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
	void SetDlgItemText(int id, const char* text) { ::SetDlgItemTextA(m_hWnd, id, text); }
	int GetDlgItemText(int id, CString& text) const;
	void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
	UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const
	{
		return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
	}
	void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
	UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
	void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
	int GetCheckedRadioButton(int first, int last) const;
	void SetFont(CFont* font, BOOL redraw = TRUE);
	CFont* GetFont() const;

	// Messages, timers, capture, menus.
	LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
	{
		return ::SendMessageA(m_hWnd, msg, wParam, lParam);
	}
	BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
	{
		return ::PostMessageA(m_hWnd, msg, wParam, lParam);
	}
	LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
	{
		return ::SendDlgItemMessageA(m_hWnd, id, msg, wParam, lParam);
	}
	UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr)
	{
		return ::SetTimer(m_hWnd, id, elapse, proc);
	}
	BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
	CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
	static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
	CMenu* GetMenu() const;
	BOOL SetMenu(CMenu* menu);
	void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
	CDC* GetDC();
	int ReleaseDC(CDC* dc);
	// Titled with the application's name when no caption is given.
	int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK) const;

	// Default handlers: each runs the default handling of its message.
	int OnCreate(LPCREATESTRUCT) { return int(Default()); }
	void OnDestroy() { Default(); }
	void OnNcDestroy();
	void OnClose() { Default(); }
	void OnSize(UINT, int, int) { Default(); }
	void OnMove(int, int) { Default(); }
	void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
	void OnShowWindow(BOOL, UINT) { Default(); }
	void OnChar(UINT, UINT, UINT) { Default(); }
	void OnKeyDown(UINT, UINT, UINT) { Default(); }
	void OnKeyUp(UINT, UINT, UINT) { Default(); }
	void OnPaint() { Default(); }
	BOOL OnEraseBkgnd(CDC*) { return BOOL(Default()); }
	void OnLButtonDown(UINT, CPoint) { Default(); }
	void OnLButtonUp(UINT, CPoint) { Default(); }
	void OnLButtonDblClk(UINT, CPoint) { Default(); }
	void OnRButtonDown(UINT, CPoint) { Default(); }
	void OnRButtonUp(UINT, CPoint) { Default(); }
	void OnMouseMove(UINT, CPoint) { Default(); }
	void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
	void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
	void OnTimer(UINT_PTR) { Default(); }
	void OnCaptureChanged(CWnd*) { Default(); }
	void OnSetFocus(CWnd*) { Default(); }
	void OnKillFocus(CWnd*) { Default(); }
	void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
	void OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
	void OnContextMenu(CWnd*, CPoint) { Default(); }
	HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
	void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }

	static const AFX_MSGMAP* GetThisMessageMap();
	const AFX_MSGMAP* GetMessageMap() const override;

	// Internal: the procedure every framework window runs.
	static LRESULT afxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
	void afxAttachSubclass(HWND hwnd);
	AFX_MODULE_STATE* m_pModuleState = nullptr;

protected:
	BOOL reflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
	WNDPROC m_pfnSuper = nullptr;
	CFont* m_pFont = nullptr;

private:
	bool _Temporary = false;
};

// Frames, views and bars.
struct CCreateContext
{
	const CRuntimeClass* m_pNewViewClass = nullptr;
};

class CView;
class CControlBar;
class VXUI_CLASS CFrameWnd : public CWnd
{
	DECLARE_DYNCREATE(CFrameWnd)
public:
	static constexpr CRect rectDefault{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
	// A frame belongs to the library current when it is made: that library's idle pass reaches it.
	CFrameWnd();
	~CFrameWnd() override;
	using CWnd::Create;
	// Loads the menu (a missing one fails), creates the window and gives it the menu.
	virtual BOOL Create(const char* className, const char* windowName, DWORD style = WS_OVERLAPPEDWINDOW,
	                    const RECT& rect = rectDefault, CWnd* parent = nullptr, const char* menuName = nullptr,
	                    DWORD exStyle = 0, CCreateContext* context = nullptr);
	virtual void ActivateFrame(int cmdShow = -1);
	virtual void RecalcLayout(BOOL notify = TRUE);
	// A view of the context's class made by dynamic creation, as the pane id.
	CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
	CView* GetActiveView() const { return _ActiveView; }
	void SetActiveView(CView* view, BOOL notify = TRUE);
	void EnableDocking(DWORD) {}
	void DockControlBar(CControlBar*) {}
	void SetMessageText(const char* text);
	// The command-update pass of the menu and the bars.
	void OnUpdateFrameMenu();
	void UpdateControlBars();
	BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
	BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
	// Frames (and views) are made with new: they go with their window.
	void PostNcDestroy() override { delete this; }
	void addBar(CControlBar* bar);
	void removeBar(CControlBar* bar);

	int OnCreate(LPCREATESTRUCT cs);
	void OnSize(UINT type, int cx, int cy);
	void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system);
	DECLARE_MESSAGE_MAP()

private:
	CView* _ActiveView = nullptr;
	CCreateContext* _Context = nullptr;
	std::vector<CControlBar*> _Bars;
};

class VXUI_CLASS CView : public CWnd
{
	DECLARE_DYNAMIC(CView)
public:
	// No frame keeps a destroyed view as its active one.
	~CView() override;
	BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
	            void* context = nullptr) override;
	virtual void OnDraw(CDC*) {}
	BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
	void PostNcDestroy() override { delete this; }
	void OnPaint();
	DECLARE_MESSAGE_MAP()
};

class VXUI_CLASS CControlBar : public CWnd
{
public:
	~CControlBar() override;
	void EnableDocking(DWORD) {}
	// The height it takes at the top (tool bar) or bottom (status bar) of its frame.
	virtual int barHeight() const = 0;
	virtual bool atTop() const = 0;
	virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;

protected:
	CFrameWnd* _Frame = nullptr;
};

class VXUI_CLASS CToolBar : public CControlBar
{
public:
	using CWnd::Create;
	using CWnd::CreateEx;
	BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
	              CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
	BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
	// The tool bar resource of the current module; false when it has none.
	BOOL LoadToolBar(UINT id);
	int GetCount() const { return int(_Buttons.size()); }
	UINT GetItemID(int index) const;
	int CommandToIndex(UINT id) const;
	void SetButtonStyle(int index, UINT style);
	UINT GetButtonStyle(int index) const; // with TBBS_CHECKED and TBBS_DISABLED as set
	BOOL IsButtonChecked(int index) const;
	BOOL IsButtonEnabled(int index) const;
	// What the button's picture shows, as text ("" when its template gives none).
	CString GetButtonText(int index) const;
	// The tip the button shows instead of its command's ("": its command's).
	void SetButtonTip(int index, const char* tip);
	CString GetButtonTip(int index) const;
	// A user's click: a check box toggles, a check group checks this one only, then the command.
	BOOL clickButton(int index);
	int barHeight() const override { return _Height; }
	bool atTop() const override { return true; }
	void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
	void setButtonState(int index, UINT state, UINT mask);

private:
	struct CButtonInfo
	{
		UINT Id;
		UINT Style;
		UINT State; // TBBS_CHECKED, TBBS_DISABLED
		std::string Face;
		std::string Tip;
	};
	std::vector<CButtonInfo> _Buttons;
	int _Height = 28;
};

class VXUI_CLASS CStatusBar : public CControlBar
{
public:
	using CWnd::Create;
	BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
	// One pane per id (ID_SEPARATOR: the message pane); the texts are the ids' strings.
	BOOL SetIndicators(const UINT* ids, int count);
	BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
	CString GetPaneText(int index) const;
	void SetPaneInfo(int index, UINT id, UINT style, int width);
	void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
	int GetCount() const { return int(_Panes.size()); }
	// 20 pixels, taller where a line of the dialogs' font needs more.
	int barHeight() const override { return std::max(20, VXUI::dialogBaseUnits().Y + 3); }
	bool atTop() const override { return false; }
	void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

private:
	struct CPane
	{
		UINT Id, Style;
		int Width;
		std::string Text;
	};
	void store();
	std::vector<CPane> _Panes;
};

// Menus.
class VXUI_CLASS CMenu : public CObject
{
public:
	HMENU m_hMenu = nullptr;
	CMenu() = default;
	~CMenu() override;
	CMenu(const CMenu&) = delete;
	CMenu& operator=(const CMenu&) = delete;
	operator HMENU() const { return m_hMenu; }
	HMENU GetSafeHmenu() const { return m_hMenu; }
	static CMenu* FromHandle(HMENU menu);
	BOOL Attach(HMENU menu);
	HMENU Detach();
	BOOL LoadMenu(UINT id);
	BOOL LoadMenu(const char* name);
	BOOL CreateMenu();
	BOOL CreatePopupMenu();
	BOOL DestroyMenu();
	CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
	UINT GetMenuItemCount() const { return UINT(::GetMenuItemCount(m_hMenu)); }
	UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
	UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
	int GetMenuString(UINT id, CString& text, UINT flags) const;
	UINT CheckMenuItem(UINT id, UINT check) { return UINT(::CheckMenuItem(m_hMenu, id, check)); }
	UINT EnableMenuItem(UINT id, UINT enable) { return UINT(::EnableMenuItem(m_hMenu, id, enable)); }
	BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr)
	{
		return ::AppendMenuA(m_hMenu, flags, id, text);
	}
	BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr)
	{
		return ::ModifyMenuA(m_hMenu, position, flags, id, text);
	}
	BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
	// The picked command goes to the owner, unless TPM_RETURNCMD asks for it back.
	BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
};

// Dialogs.
class VXUI_CLASS CDialog : public CWnd
{
	DECLARE_DYNAMIC(CDialog)
public:
	CDialog() = default;
	explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
	using CWnd::Create;
	// A modeless dialog (or a child, as its template says) from the current module's template.
	virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
	// Runs the dialog until EndDialog; IDOK, IDCANCEL or what the dialog ended with, -1 when
	// the template is missing.
	virtual INT_PTR DoModal();
	void EndDialog(int result) { ::EndDialog(m_hWnd, result); }
	// Runs once the controls exist: the default writes the members into them.
	virtual BOOL OnInitDialog();
	// OK reads the controls (a failed check keeps the dialog) and ends with IDOK.
	virtual void OnOK();
	virtual void OnCancel();
	void GotoDlgCtrl(CWnd* control);
	void NextDlgCtrl() const {}
	BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
	UINT m_nIDTemplate = 0;
	CWnd* m_pParentWnd = nullptr;
	DECLARE_MESSAGE_MAP()

	static INT_PTR afxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
	HWND parentHandle() const;
};

class CPropertySheet;
class VXUI_CLASS CPropertyPage : public CDialog
{
	DECLARE_DYNAMIC(CPropertyPage)
public:
	explicit CPropertyPage(UINT templateId, UINT captionId = 0) : CDialog(templateId), m_nCaptionId(captionId) {}
	virtual BOOL OnSetActive() { return TRUE; }
	// Leaving the page reads its controls; a failed check keeps it.
	virtual BOOL OnKillActive() { return UpdateData(TRUE); }
	virtual BOOL OnApply() { return TRUE; }
	void SetModified(BOOL changed = TRUE) { _Modified = changed != 0; }
	bool isModified() const { return _Modified; }
	UINT m_nCaptionId;
	CPropertySheet* m_pSheet = nullptr;

private:
	bool _Modified = false;
};

class VXUI_CLASS CPropertySheet : public CWnd
{
	DECLARE_DYNAMIC(CPropertySheet)
public:
	explicit CPropertySheet(const char* caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0);
	explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
	using CWnd::Create;
	void AddPage(CPropertyPage* page);
	void RemovePage(int index);
	// A modeless sheet (a child with WS_CHILD); its first page is made and shown.
	virtual BOOL Create(CWnd* parent = nullptr, DWORD style = DWORD(-1), DWORD exStyle = 0);
	int GetPageCount() const { return int(_Pages.size()); }
	CPropertyPage* GetPage(int index) const;
	CPropertyPage* GetActivePage() const;
	int GetActiveIndex() const { return _Active; }
	int GetPageIndex(CPropertyPage* page) const;
	// Makes the page (once), shows it and hides the others; false when the leaving page refuses.
	BOOL SetActivePage(int index);
	BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
	CWnd* GetTabControl() const { return GetDlgItem(AFX_IDC_TAB_CONTROL); }
	BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
	std::string _Caption;
	std::vector<CPropertyPage*> _Pages;
	int _Active = -1;
	UINT _Start = 0;
};

// Data exchange between members and controls.
class VXUI_CLASS CDataExchange
{
public:
	CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
	BOOL m_bSaveAndValidate;
	CWnd* m_pDlgWnd;
	HWND PrepareCtrl(int id);
	HWND PrepareEditCtrl(int id);
	// Focuses the last control and stops the exchange: UpdateData gives false.
	[[noreturn]] void Fail();
	// A member written during this pass, restored when the pass fails.
	void remember(std::function<void()> undo) { _Undo.push_back(std::move(undo)); }
	void rollBack();

private:
	HWND _Last = nullptr;
	bool _LastEdit = false;
	std::vector<std::function<void()>> _Undo;
};
struct VXUI_CLASS CUserException
{
};

VXUI_API void DDX_Text(CDataExchange* dx, int id, CString& value);
VXUI_API void DDX_Text(CDataExchange* dx, int id, int& value);
VXUI_API void DDX_Text(CDataExchange* dx, int id, UINT& value);
VXUI_API void DDX_Text(CDataExchange* dx, int id, long& value);
VXUI_API void DDX_Text(CDataExchange* dx, int id, float& value);
VXUI_API void DDX_Text(CDataExchange* dx, int id, double& value);
VXUI_API void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the group that starts at id, -1 for none.
VXUI_API void DDX_Radio(CDataExchange* dx, int id, int& value);
VXUI_API void DDX_CBIndex(CDataExchange* dx, int id, int& value);
VXUI_API void DDX_LBIndex(CDataExchange* dx, int id, int& value);
VXUI_API void DDX_CBString(CDataExchange* dx, int id, CString& value);
VXUI_API void DDX_Scroll(CDataExchange* dx, int id, int& value);
VXUI_API void DDX_Slider(CDataExchange* dx, int id, int& value);
// Binds the control to the object once (its messages go through it from then on).
VXUI_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Range checks on the value just read; a value outside shows the range message and fails.
VXUI_API void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
VXUI_API void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
VXUI_API void DDV_MinMaxFloat(CDataExchange* dx, float value, float min, float max);
VXUI_API void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max);
VXUI_API void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
// This face's messages, for tests and callers that show the same.
VXUI_API std::string rangeMessage(const std::string& min, const std::string& max);
VXUI_API extern const char* const NumberMessage;  // "Enter a number."
VXUI_API extern const char* const IntegerMessage; // "Enter a whole number."

// Controls.
class VXUI_CLASS CStatic : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
	HBITMAP SetBitmap(HBITMAP bitmap)
	{
		return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
	}
	HICON SetIcon(HICON icon)
	{
		return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
	}
};

class VXUI_CLASS CButton : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
	int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
	void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
	UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
	void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, WPARAM(pushed)); }
	HBITMAP SetBitmap(HBITMAP bitmap)
	{
		return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
	}
	HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
	UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
	// Owner-drawn buttons draw here (reflected from the parent).
	virtual void DrawItem(LPDRAWITEMSTRUCT) {}
	BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class VXUI_CLASS CEdit : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	void SetSel(int start, int end, BOOL noScroll = FALSE);
	void GetSel(int& start, int& end) const;
	void ReplaceSel(const char* text) { SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }
	BOOL SetReadOnly(BOOL readOnly = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, WPARAM(readOnly))); }
	void LimitText(int count = 0) { SendMessage(EM_LIMITTEXT, WPARAM(count)); }
	int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
	// Copies at most maxLength characters of the line, not terminated; the count copied.
	int GetLine(int index, char* buffer, int maxLength) const;
	int GetLine(int index, char* buffer) const;
	int LineIndex(int line = -1) const { return int(SendMessage(EM_LINEINDEX, WPARAM(line))); }
	int LineLength(int at = -1) const { return int(SendMessage(EM_LINELENGTH, WPARAM(at))); }
};

class VXUI_CLASS CListBox : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	int AddString(const char* text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
	int InsertString(int index, const char* text)
	{
		return int(SendMessage(LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
	}
	int DeleteString(UINT index) { return int(SendMessage(LB_DELETESTRING, index)); }
	void ResetContent() { SendMessage(LB_RESETCONTENT); }
	int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
	int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
	int SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index))); }
	int GetSel(int index) const { return int(SendMessage(LB_GETSEL, WPARAM(index))); }
	int SetSel(int index, BOOL select = TRUE) { return int(SendMessage(LB_SETSEL, WPARAM(select), LPARAM(index))); }
	int GetSelCount() const { return int(SendMessage(LB_GETSELCOUNT)); }
	int GetSelItems(int max, int* items) const
	{
		return int(SendMessage(LB_GETSELITEMS, WPARAM(max), reinterpret_cast<LPARAM>(items)));
	}
	int GetText(int index, char* buffer) const
	{
		return int(SendMessage(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
	}
	void GetText(int index, CString& text) const;
	int GetTextLen(int index) const { return int(SendMessage(LB_GETTEXTLEN, WPARAM(index))); }
	LPARAM GetItemData(int index) const { return SendMessage(LB_GETITEMDATA, WPARAM(index)); }
	int SetItemData(int index, LPARAM data) { return int(SendMessage(LB_SETITEMDATA, WPARAM(index), data)); }
	int FindString(int start, const char* text) const
	{
		return int(SendMessage(LB_FINDSTRING, WPARAM(start), reinterpret_cast<LPARAM>(text)));
	}
	int FindStringExact(int start, const char* text) const
	{
		return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(text)));
	}
	int SetItemHeight(int index, UINT height)
	{
		return int(SendMessage(LB_SETITEMHEIGHT, WPARAM(index), LPARAM(height)));
	}
	int GetItemHeight(int index) const { return int(SendMessage(LB_GETITEMHEIGHT, WPARAM(index))); }
	void SetColumnWidth(int width) { SendMessage(LB_SETCOLUMNWIDTH, WPARAM(width)); }
	int GetItemRect(int index, RECT* rect) const
	{
		return int(SendMessage(LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
	}
	int GetTopIndex() const { return int(SendMessage(LB_GETTOPINDEX)); }
	// The item under a client point; outside is set when no item holds it.
	UINT ItemFromPoint(CPoint point, BOOL& outside) const;
	// Owner-drawn lists: drawn, measured and compared here (reflected from the parent).
	virtual void DrawItem(LPDRAWITEMSTRUCT) {}
	virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
	virtual int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
	BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class VXUI_CLASS CComboBox : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	int AddString(const char* text) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
	int InsertString(int index, const char* text)
	{
		return int(SendMessage(CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
	}
	int DeleteString(UINT index) { return int(SendMessage(CB_DELETESTRING, index)); }
	void ResetContent() { SendMessage(CB_RESETCONTENT); }
	int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
	int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
	int SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
	void GetLBText(int index, CString& text) const;
	int GetLBTextLen(int index) const { return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(index))); }
	LPARAM GetItemData(int index) const { return SendMessage(CB_GETITEMDATA, WPARAM(index)); }
	int SetItemData(int index, LPARAM data) { return int(SendMessage(CB_SETITEMDATA, WPARAM(index), data)); }
	int FindStringExact(int start, const char* text) const
	{
		return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(text)));
	}
	int SelectString(int start, const char* text)
	{
		return int(SendMessage(CB_SELECTSTRING, WPARAM(start), reinterpret_cast<LPARAM>(text)));
	}
};

class VXUI_CLASS CScrollBar : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	void SetScrollRange(int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, min, max, redraw); }
	void GetScrollRange(int* min, int* max) const { ::GetScrollRange(m_hWnd, SB_CTL, min, max); }
	int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
	int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
	BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE)
	{
		return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) != 0 || info;
	}
	BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
	// The highest position a page still fits at.
	int GetScrollLimit() const;
};

class VXUI_CLASS CSliderCtrl : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	void SetRange(int min, int max, BOOL redraw = FALSE);
	void GetRange(int& min, int& max) const;
	void SetRangeMin(int min, BOOL = FALSE) { SendMessage(TBM_SETRANGEMIN, FALSE, LPARAM(min)); }
	void SetRangeMax(int max, BOOL = FALSE) { SendMessage(TBM_SETRANGEMAX, FALSE, LPARAM(max)); }
	int GetRangeMin() const { return int(SendMessage(TBM_GETRANGEMIN)); }
	int GetRangeMax() const { return int(SendMessage(TBM_GETRANGEMAX)); }
	int GetPos() const { return int(SendMessage(TBM_GETPOS)); }
	void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, LPARAM(pos)); }
	int SetLineSize(int size) { return int(SendMessage(TBM_SETLINESIZE, 0, LPARAM(size))); }
	int SetPageSize(int size) { return int(SendMessage(TBM_SETPAGESIZE, 0, LPARAM(size))); }
	void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, WPARAM(freq)); }
};

class VXUI_CLASS CSpinButtonCtrl : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	void SetRange(int lower, int upper) { SendMessage(UDM_SETRANGE32, WPARAM(lower), LPARAM(upper)); }
	void SetRange32(int lower, int upper) { SetRange(lower, upper); }
	void GetRange(int& lower, int& upper) const;
	int SetPos(int pos) { return int(SendMessage(UDM_SETPOS32, 0, LPARAM(pos))); }
	int GetPos() const { return int(SendMessage(UDM_GETPOS32)); }
	CWnd* SetBuddy(CWnd* buddy)
	{
		return FromHandle(reinterpret_cast<HWND>(
		    SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr))));
	}
	CWnd* GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
};

class VXUI_CLASS CProgressCtrl : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(UINT(lower), UINT(upper))); }
	int SetPos(int pos) { return int(SendMessage(PBM_SETPOS, WPARAM(pos))); }
	int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
	int SetStep(int step) { return int(SendMessage(PBM_SETSTEP, WPARAM(step))); }
	int StepIt() { return int(SendMessage(PBM_STEPIT)); }
};

class VXUI_CLASS CImageList : public CObject
{
public:
	HIMAGELIST m_hImageList = nullptr;
	CImageList() = default;
	~CImageList() override;
	CImageList(const CImageList&) = delete;
	CImageList& operator=(const CImageList&) = delete;
	operator HIMAGELIST() const { return m_hImageList; }
	HIMAGELIST GetSafeHandle() const { return m_hImageList; }
	BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
	int Add(class CBitmap* bitmap, COLORREF mask);
	int Add(class CBitmap* bitmap, class CBitmap* mask);
	int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
	BOOL DeleteImageList();
};

class VXUI_CLASS CTreeCtrl : public CWnd
{
public:
	using CWnd::Create;
	BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
	HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
	HTREEITEM InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
	                     HTREEITEM after = TVI_LAST);
	HTREEITEM InsertItem(const TVINSERTSTRUCT* insert)
	{
		return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
	}
	BOOL DeleteItem(HTREEITEM item) { return BOOL(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
	BOOL DeleteAllItems() { return BOOL(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT))); }
	UINT GetCount() const { return UINT(SendMessage(TVM_GETCOUNT)); }
	BOOL SetItemData(HTREEITEM item, LPARAM data);
	LPARAM GetItemData(HTREEITEM item) const;
	CString GetItemText(HTREEITEM item) const;
	BOOL SetItemText(HTREEITEM item, const char* text);
	BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
	BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
	UINT GetItemState(HTREEITEM item, UINT mask) const;
	BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
	BOOL GetItem(TVITEM* item) const { return BOOL(SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
	BOOL SetItem(TVITEM* item) { return BOOL(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
	HTREEITEM GetNextItem(HTREEITEM item, UINT code) const
	{
		return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
	}
	HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
	HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
	HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
	HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
	HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
	HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
	HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
	BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
	BOOL SelectItem(HTREEITEM item)
	{
		return BOOL(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
	}
	// Scrolls the item to the top.
	BOOL SelectSetFirstVisible(HTREEITEM item)
	{
		return BOOL(SendMessage(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(item)));
	}
	BOOL Expand(HTREEITEM item, UINT code)
	{
		return BOOL(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
	}
	HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
	BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
	CImageList* SetImageList(CImageList* list, int kind);
	CEdit* GetEditControl() const
	{
		return FromHandleAs<CEdit>(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)));
	}
	CEdit* EditLabel(HTREEITEM item)
	{
		return FromHandleAs<CEdit>(
		    reinterpret_cast<HWND>(SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item))));
	}
};

// Drawing.
class VXUI_CLASS CGdiObject : public CObject
{
public:
	HGDIOBJ m_hObject = nullptr;
	CGdiObject() = default;
	~CGdiObject() override;
	CGdiObject(const CGdiObject&) = delete;
	CGdiObject& operator=(const CGdiObject&) = delete;
	operator HGDIOBJ() const { return m_hObject; }
	HGDIOBJ GetSafeHandle() const { return m_hObject; }
	BOOL Attach(HGDIOBJ object);
	HGDIOBJ Detach();
	BOOL DeleteObject();
	BOOL CreateStockObject(int index);
	static CGdiObject* FromHandle(HGDIOBJ object);

protected:
	bool _Stock = false;
};

class VXUI_CLASS CPen : public CGdiObject
{
public:
	CPen() = default;
	CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
	BOOL CreatePen(int style, int width, COLORREF colour);
	operator HPEN() const { return m_hObject; }
};

class VXUI_CLASS CBrush : public CGdiObject
{
public:
	CBrush() = default;
	explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
	BOOL CreateSolidBrush(COLORREF colour);
	BOOL CreateSysColorBrush(int index);
	operator HBRUSH() const { return m_hObject; }
};

class VXUI_CLASS CFont : public CGdiObject
{
public:
	BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
	                BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
	                BYTE pitchAndFamily, const char* face);
	operator HFONT() const { return m_hObject; }
};

class VXUI_CLASS CBitmap : public CGdiObject
{
public:
	BOOL LoadBitmap(UINT id);
	// Bytes kept as given.
	BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
	operator HBITMAP() const { return m_hObject; }
};

class VXUI_CLASS CDC : public CObject
{
public:
	HDC m_hDC = nullptr;
	CDC() = default;
	~CDC() override;
	CDC(const CDC&) = delete;
	CDC& operator=(const CDC&) = delete;
	operator HDC() const { return m_hDC; }
	HDC GetSafeHdc() const { return m_hDC; }
	static CDC* FromHandle(HDC dc);
	BOOL Attach(HDC dc);
	HDC Detach();
	BOOL CreateCompatibleDC(CDC* dc);
	BOOL DeleteDC();

	CPen* SelectObject(CPen* pen);
	CBrush* SelectObject(CBrush* brush);
	CFont* SelectObject(CFont* font);
	CBitmap* SelectObject(CBitmap* bitmap);
	CGdiObject* SelectStockObject(int index);
	BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
	BOOL Rectangle(const RECT* r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
	void FillRect(const RECT* r, CBrush* brush) { ::FillRect(m_hDC, r, brush ? HBRUSH(brush->m_hObject) : nullptr); }
	void FillSolidRect(const RECT* r, COLORREF colour);
	void FrameRect(const RECT* r, CBrush* brush) { ::FrameRect(m_hDC, r, brush ? HBRUSH(brush->m_hObject) : nullptr); }
	BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
	CPoint MoveTo(int x, int y);
	CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
	BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
	BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
	BOOL TextOut(int x, int y, const CString& text) { return ::TextOutA(m_hDC, x, y, text, text.GetLength()); }
	int DrawText(const CString& text, RECT* rect, UINT format)
	{
		return ::DrawTextA(m_hDC, text, text.GetLength(), rect, format);
	}
	CPoint SetViewportOrg(int x, int y);
	CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
	COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
	COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
	int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
	int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
	BOOL BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop)
	{
		return ::BitBlt(m_hDC, x, y, w, h, source ? source->m_hDC : nullptr, sx, sy, rop);
	}
};

class VXUI_CLASS CPaintDC : public CDC
{
public:
	explicit CPaintDC(CWnd* window);
	~CPaintDC() override;
	PAINTSTRUCT m_ps{};

private:
	HWND _Window;
};

class VXUI_CLASS CClientDC : public CDC
{
public:
	explicit CClientDC(CWnd* window);
	~CClientDC() override;

private:
	HWND _Window;
};

// Common dialogs, over the model's scripted services; none changes the current directory.
class VXUI_CLASS CFileDialog : public CDialog
{
public:
	// The filter's pairs are written "name|pattern|...||".
	explicit CFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
	                     DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
	                     CWnd* parent = nullptr);
	INT_PTR DoModal() override;
	CString GetPathName() const;
	CString GetFileName() const;
	CString GetFileExt() const;
	CString GetFileTitle() const;
	CString GetFolderPath() const;
	// Walks the picked files: a position, then each full path (folder + "\" + name).
	void* GetStartPosition() const;
	CString GetNextPathName(void*& position) const;
	OPENFILENAME m_ofn{};

private:
	bool _Open;
	std::string _Filter, _DefExt, _Title;
	std::vector<char> _File;
};

class VXUI_CLASS CColorDialog : public CDialog
{
public:
	// Inline, so that the custom colours are the calling library's.
	explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr)
	{
		m_pParentWnd = parent;
		m_cc.lStructSize = sizeof(m_cc);
		m_cc.rgbResult = initial;
		m_cc.Flags = flags | (initial ? DWORD(CC_RGBINIT) : 0u);
		m_cc.lpCustColors = savedCustomColours();
	}
	INT_PTR DoModal() override;
	COLORREF GetColor() const { return m_cc.rgbResult; }
	void SetCurrentColor(COLORREF c) { m_cc.rgbResult = c; }
	// The 16 custom colours, kept for the library's life.
	static COLORREF* GetSavedCustomColors() { return savedCustomColours(); }
	CHOOSECOLOR m_cc{};

private:
	__attribute__((visibility("hidden"))) static COLORREF* savedCustomColours()
	{
		static COLORREF colours[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
		                               0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
		return colours;
	}
};

namespace VXUI
{
// The framework's temporary wrappers (objects of windows, menus, drawing contexts and objects it
// did not make) are freed here; idle processing does it.
VXUI_API void deleteTempObjects();
} // namespace VXUI

#endif
