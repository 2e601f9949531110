// The window-class-library face, core: strings, run-time classes, module state, the
// application, message maps and command routing, and the window object over the model.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <typeindex>

#include "model_internal.h"
#include "ui/framework.h"
#include "vyx/misc/number_text.h"

// CString

int CString::CompareNoCase(const char* s) const
{
	// Folds case with lowerAscii on both sides and treats null as an empty string. The result is
	// negative, zero or positive, as with strcmp.
	return VXUI::lowerAscii(_S).compare(VXUI::lowerAscii(s ? s : ""));
}

// A start equal to the length is allowed and finds nothing; a negative or larger one gives -1.
int CString::Find(char c, int start) const
{
	if (start < 0 || size_t(start) > _S.size())
		return -1;
	size_t at = _S.find(c, size_t(start));
	return at == std::string::npos ? -1 : int(at);
}

// An empty search text is found at the start position itself: in "abc" from 3 it gives 3.
int CString::Find(const char* s, int start) const
{
	if (!s || start < 0 || size_t(start) > _S.size())
		return -1;
	size_t at = _S.find(s, size_t(start));
	return at == std::string::npos ? -1 : int(at);
}

int CString::ReverseFind(char c) const
{
	size_t at = _S.rfind(c);
	return at == std::string::npos ? -1 : int(at);
}

CString CString::Left(int n) const
{
	return CString(_S.substr(0, size_t(std::clamp(n, 0, GetLength()))));
}

// The count is limited to 0..length: Right(2) of "abcdef" is "ef", and Right(10) the whole string.
CString CString::Right(int n) const
{
	n = std::clamp(n, 0, GetLength());
	return CString(_S.substr(_S.size() - size_t(n)));
}

// A negative count means up to the end. Mid(2, 3) of "abcdef" is "cde". The start is clamped
// because substr throws for one beyond the end; clamped to the length, it gives an empty string.
CString CString::Mid(int first, int count) const
{
	first = std::clamp(first, 0, GetLength());
	if (count < 0)
		count = GetLength() - first;
	return CString(_S.substr(size_t(first), size_t(std::max(0, count))));
}

CString& CString::MakeLower()
{
	_S = VXUI::lowerAscii(_S);
	return *this;
}

CString& CString::MakeUpper()
{
	// Only a to z change; other bytes, such as those of accented letters, stay as they are,
	// whatever the locale.
	for (char& c : _S)
		if (c >= 'a' && c <= 'z')
			c = char(c - 'a' + 'A');
	return *this;
}

static bool isBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

CString& CString::TrimLeft()
{
	size_t i = 0;
	while (i < _S.size() && isBlank(_S[i]))
		++i;
	_S.erase(0, i);
	return *this;
}

CString& CString::TrimRight()
{
	while (!_S.empty() && isBlank(_S.back()))
		_S.pop_back();
	return *this;
}

// Returns how many characters matched, which includes them even if both characters are the same.
int CString::Replace(char from, char to)
{
	int n = 0;
	for (char& c : _S)
		if (c == from)
		{
			c = to;
			++n;
		}
	return n;
}

int CString::Replace(const char* from, const char* to)
{
	// An empty search text would match at every position, and the loop below would not end when
	// the replacement is empty too.
	if (!from || !*from)
		return 0;
	// Copied first, since either pointer may point into this string, whose buffer the replacements
	// change.
	std::string f = from, t = to ? to : "";
	int n = 0;
	// The search goes on after the inserted text, so a replacement containing the search text is
	// not replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
	for (size_t at = _S.find(f); at != std::string::npos; at = _S.find(f, at + t.size()))
	{
		_S.replace(at, f.size(), t);
		++n;
	}
	return n;
}

void CString::Format(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	FormatV(format, args);
	va_end(args);
}

// Formats into a small buffer first and, if the result is longer, again into one of the exact
// size. The string is assigned only after formatting, so an argument may point to its own present
// text.
void CString::FormatV(const char* format, va_list args)
{
	va_list copy;
	// A pass over the arguments uses them up, so the first one works on a copy and leaves the
	// original for the second.
	va_copy(copy, args);
	char small[256];
	int n = VXMISC::vformatC(small, sizeof(small), format ? format : "", copy);
	va_end(copy);
	if (n < 0)
	{
		_S.clear();
		return;
	}
	// The length does not count the terminating zero: 255 characters fit here, while 256 need the
	// second pass with 257 bytes.
	if (size_t(n) < sizeof(small))
	{
		_S.assign(small, size_t(n));
		return;
	}
	std::vector<char> big(size_t(n) + 1);
	VXMISC::vformatC(big.data(), big.size(), format, args);
	_S.assign(big.data(), size_t(n));
}

// Reads from the current resource module, at most 4095 characters. A missing string and an empty
// one look the same: the text is empty and the result FALSE.
BOOL CString::LoadString(UINT id)
{
	char buffer[4096];
	int n = ::LoadStringA(AfxGetResourceHandle(), id, buffer, int(sizeof(buffer)));
	_S.assign(buffer, size_t(std::max(0, n)));
	return n > 0;
}

// Gives direct access to the characters, padded with zeros up to minLength. The padding counts in
// the string's length until ReleaseBuffer cuts it, so call that after writing and before using the
// string. Any change to the string may invalidate the pointer.
char* CString::GetBuffer(int minLength)
{
	if (minLength > 0 && _S.size() < size_t(minLength))
		_S.resize(size_t(minLength));
	return _S.data();
}

// A negative length cuts the string at its first zero byte; a given one can shorten the string but
// not lengthen it.
void CString::ReleaseBuffer(int length)
{
	if (length < 0)
		_S.resize(std::strlen(_S.c_str()));
	else
		_S.resize(std::min<size_t>(size_t(length), _S.size()));
}

// Run-time classes

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
	// Walks from this class to its bases and compares addresses, not names, so each class needs a
	// single record. A class counts as derived from itself.
	for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
		if (c == base)
			return true;
	return false;
}

CObject::~CObject() = default;

const CRuntimeClass* CObject::GetThisClass()
{
	static const CRuntimeClass c{"CObject", nullptr, nullptr};
	return &c;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

// Module state: the current one per thread, the framework's own by default.

static thread_local AFX_MODULE_STATE* CurrentState = nullptr;

AFX_MODULE_STATE* AfxGetModuleState()
{
	return CurrentState ? CurrentState : AfxGetStaticModuleState();
}

// Returns the raw previous pointer, which may be null for the default state. Handing that value
// back restores exactly what was there.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state)
{
	AFX_MODULE_STATE* old = CurrentState;
	CurrentState = state;
	return old;
}

HINSTANCE AfxGetInstanceHandle()
{
	return AfxGetModuleState()->m_hCurrentInstanceHandle;
}

HINSTANCE AfxGetResourceHandle()
{
	AFX_MODULE_STATE* s = AfxGetModuleState();
	// Resources may come from a module apart from the code; without one the instance itself
	// supplies them.
	return s->m_hCurrentResourceHandle ? s->m_hCurrentResourceHandle : s->m_hCurrentInstanceHandle;
}

CWinApp* AfxGetApp()
{
	return AfxGetModuleState()->m_pCurrentWinApp;
}

CWnd* AfxGetMainWnd()
{
	CWinApp* app = AfxGetApp();
	return app ? app->m_pMainWnd : nullptr;
}

// Title for message boxes: the application's name, else the title string among the resources, else
// a fixed word, so it is not empty.
static std::string appTitle()
{
	AFX_MODULE_STATE* s = AfxGetModuleState();
	if (s->m_lpszCurrentAppName && *s->m_lpszCurrentAppName)
		return s->m_lpszCurrentAppName;
	CString title;
	if (title.LoadString(AFX_IDS_APP_TITLE))
		return title.str();
	return "Application";
}

int AfxMessageBox(const char* text, UINT type, UINT)
{
	CWnd* main = AfxGetMainWnd();
	// A main window that is already destroyed, or not yet made, is not used as the owner.
	return ::MessageBoxA(main && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr, text, appTitle().c_str(), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
	CString text;
	text.LoadString(promptId);
	return AfxMessageBox(text, type, helpId);
}

// Builds the name from the parts themselves, so equal parts share one class and repeated calls
// register nothing new. The returned pointer stays good while names are added, because a map does
// not move its entries.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
	// One name per set of parts, kept for the process's life.
	static std::mutex mutex;
	static std::map<std::string, std::string> names;
	char name[128];
	std::snprintf(name, sizeof(name), "Vxui:%x:%lx:%lx:%lx", classStyle,
	              static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(cursor)),
	              static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(background)),
	              static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(icon)));
	std::lock_guard<std::mutex> g(mutex);
	auto it = names.find(name);
	if (it == names.end())
		it = names.emplace(name, name).first;
	// Checked against the model and not against the list of names, so a class the model no longer
	// holds is registered again under its old name.
	if (!VXUI::windowClass(it->second))
	{
		WNDCLASSA cls{};
		cls.style = classStyle;
		cls.lpfnWndProc = &::DefWindowProcA;
		cls.hInstance = AfxGetInstanceHandle();
		cls.hIcon = icon;
		cls.hCursor = cursor;
		cls.hbrBackground = background;
		cls.lpszClassName = it->second.c_str();
		::RegisterClassA(&cls);
	}
	return it->second.c_str();
}

// The application

void CWinApp::attach(AFX_MODULE_STATE* state, const char* appName)
{
	// Ties the application to a module state, whose instance handle must already be set. The name
	// is copied first, because both the application's and the state's name pointers refer to that
	// copy.
	_State = state;
	_AppName = appName ? appName : "";
	m_pszAppName = _AppName.empty() ? nullptr : _AppName.c_str();
	state->m_pCurrentWinApp = this;
	state->m_lpszCurrentAppName = m_pszAppName;
	m_hInstance = state->m_hCurrentInstanceHandle;
}

CWinApp::~CWinApp()
{
	// The state's name points into this object, so it is cleared along with the pointer to it. If
	// another application has taken over the state since, nothing is touched.
	if (_State && _State->m_pCurrentWinApp == this)
	{
		_State->m_pCurrentWinApp = nullptr;
		_State->m_lpszCurrentAppName = nullptr;
	}
}

// Idle work in two steps. A count of 0 or less updates menus and bars and returns TRUE to ask for
// another call; a higher count clears the temporary wrappers and returns FALSE. Pointers from
// FromHandle must therefore not be kept across idle time.
BOOL CWinApp::OnIdle(LONG count)
{
	if (count <= 0)
	{
		CFrameWnd* main = dynamic_cast<CFrameWnd*>(m_pMainWnd);
		if (main && ::IsWindow(main->m_hWnd))
		{
			main->OnUpdateFrameMenu();
			main->UpdateControlBars();
		}
		// A library's frames that no main window holds: the viewer's inside a host. An update
		// handler may close a frame: each is looked up again before its turn.
		for (CFrameWnd* frame : VXUI::framesOf(_State))
			if (frame != main && VXUI::isLiveFrame(frame) && ::IsWindow(frame->m_hWnd) && frame->IsWindowVisible())
				frame->UpdateControlBars();
		return TRUE;
	}
	VXUI::deleteTempObjects();
	return FALSE;
}

// Message maps and commands

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
	// The entry with a null function ends the list; findEntry relies on it to stop. The map's null
	// base likewise ends the chain.
	static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
	static const AFX_MSGMAP map = {nullptr, entries};
	return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
	return GetThisMessageMap();
}

// Searches the most derived class's map first and then its bases, so a derived entry hides a
// base's. The first match within a map wins. Message and code must be equal, while the id may lie
// in a range: 105 matches an entry for 100 to 110.
const AFX_MSGMAP_ENTRY* CCmdTarget::findEntry(UINT message, UINT code, UINT id) const
{
	for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
		for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
			if (e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID)
				return e;
	return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
	const AFX_MSGMAP_ENTRY* e = findEntry(WM_COMMAND, UINT(code), id);
	if (!e)
		return FALSE;
	// With handlerInfo set the caller only asks whether a handler exists, so it is not run.
	// CCmdUI::DoUpdate uses this.
	if (handlerInfo)
		return TRUE;
	e->pfn(this, id, 0, extra);
	return TRUE;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

void CCmdUI::Enable(BOOL on)
{
	// The command's item is a menu entry, a toolbar button or a window of its own, tried in that
	// order. For the first two m_nIndex is a position, not a command id.
	if (m_pMenu)
		::EnableMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
	else if (auto* bar = dynamic_cast<CToolBar*>(m_pOther))
		bar->setButtonState(int(m_nIndex), on ? 0u : UINT(TBBS_DISABLED), TBBS_DISABLED);
	else if (m_pOther)
		m_pOther->EnableWindow(on);
	// Tells DoUpdate that the state was set on purpose, so it does not grey the item itself.
	m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
	if (m_pMenu)
		::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
	else if (auto* bar = dynamic_cast<CToolBar*>(m_pOther))
		bar->setButtonState(int(m_nIndex), check ? UINT(TBBS_CHECKED) : 0u, TBBS_CHECKED);
	else if (m_pOther)
		m_pOther->SendMessage(BM_SETCHECK, WPARAM(check));
}

void CCmdUI::SetText(const char* text)
{
	if (m_pMenu)
	{
		// ModifyMenuA replaces the item's flags together with its text, so the check mark and
		// greyed state are read first and passed back.
		UINT state = ::GetMenuState(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
		::ModifyMenuA(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
	}
	else if (m_pOther && !dynamic_cast<CToolBar*>(m_pOther))
		m_pOther->SetWindowText(text);
}

void CCmdUI::SetTip(const char* tip)
{
	if (m_pMenu)
		VXUI::setMenuItemTip(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION, tip ? tip : "");
	else if (auto* bar = dynamic_cast<CToolBar*>(m_pOther))
		bar->SetButtonTip(int(m_nIndex), tip);
}

// Sends the target an update request with this object as the extra argument, and the handler sets
// the item through Enable, SetCheck or SetText. Without an update handler, the item is enabled or
// not by whether the target handles the command.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
	if (!target)
		return FALSE;
	m_bEnableChanged = FALSE;
	BOOL handled = target->OnCmdMsg(m_nID, int(CN_UPDATE_COMMAND_UI), this, nullptr);
	if (!handled && !m_bEnableChanged && disableIfNoHandler)
		Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, this)); // a command without a handler is greyed
	return handled;
}

// Windows: every framework window's object, found by its handle.

namespace
{
// Permanent points to objects owned elsewhere, at most one for a window. Temporary owns its
// wrappers and is keyed by type too, so one window can have a wrapper of each type at once.
struct CHandleMaps
{
	std::recursive_mutex Mutex;
	std::map<HWND, CWnd*> Permanent;
	std::map<std::pair<HWND, std::type_index>, std::unique_ptr<CWnd>> Temporary;
};
CHandleMaps& handleMaps()
{
	static CHandleMaps* maps = new CHandleMaps; // never destroyed: windows may die during exit
	return *maps;
}
// The message being handled, for Default.
struct CCurrentMessage
{
	UINT Message;
	WPARAM WParam;
	LPARAM LParam;
};
// A stack, because handling one message often sends another; the last entry is the innermost. It
// is kept per thread.
thread_local std::vector<CCurrentMessage> CurrentMessages;
} // namespace

CWnd::CWnd() = default;

CWnd::~CWnd()
{
	// Three cases: a live window is destroyed with its object, a window already gone leaves only
	// its map entry to remove, and a temporary wrapper touches neither. A caller that wants the
	// window to survive must use Detach or UnsubclassWindow first.
	if (m_hWnd && ::IsWindow(m_hWnd) && !_Temporary)
	{
		// The window goes with its object; its last messages find no object.
		HWND h = m_hWnd;
		{
			// Removed before the window is destroyed, because the derived parts of the object are
			// already gone and messages must not reach it.
			std::lock_guard<std::recursive_mutex> g(handleMaps().Mutex);
			handleMaps().Permanent.erase(h);
		}
		// Gives the window its earlier procedure back, so a control can still do its own clean-up.
		if (m_pfnSuper)
			::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
		m_hWnd = nullptr;
		::DestroyWindow(h);
	}
	else if (m_hWnd && !_Temporary)
	{
		std::lock_guard<std::recursive_mutex> g(handleMaps().Mutex);
		auto& p = handleMaps().Permanent;
		// The system may have given the handle to a new window with another object, whose entry
		// must stay.
		if (auto it = p.find(m_hWnd); it != p.end() && it->second == this)
			p.erase(it);
	}
}

// Gives null for a window no framework object is attached to; message routing uses this to find
// real objects only.
CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
	if (!hwnd)
		return nullptr;
	std::lock_guard<std::recursive_mutex> g(handleMaps().Mutex);
	auto& p = handleMaps().Permanent;
	auto it = p.find(hwnd);
	return it == p.end() ? nullptr : it->second;
}

// Gives an object for any handle that isn't null, without asking whether the window exists. If
// none is attached, the result is a temporary wrapper, good until deleteTempObjects runs.
CWnd* CWnd::FromHandle(HWND hwnd)
{
	if (!hwnd)
		return nullptr;
	if (CWnd* w = FromHandlePermanent(hwnd))
		return w;
	return temporary(hwnd, typeid(CWnd), []() { return new CWnd; });
}

// The make function runs only when this window has no wrapper of that type yet, and it must return
// a new object of exactly that type, since callers rely on the key to know what they get.
CWnd* CWnd::temporary(HWND hwnd, const std::type_info& type, CWnd* (*make)())
{
	if (!hwnd)
		return nullptr;
	std::lock_guard<std::recursive_mutex> g(handleMaps().Mutex);
	auto& t = handleMaps().Temporary;
	auto k = std::make_pair(hwnd, std::type_index(type));
	auto it = t.find(k);
	if (it == t.end())
	{
		std::unique_ptr<CWnd> w(make());
		w->m_hWnd = hwnd;
		// Keeps the destructor from destroying the window when the wrapper is cleared.
		w->_Temporary = true;
		it = t.emplace(k, std::move(w)).first;
	}
	return it->second.get();
}

// Only ties object and handle together. The window's procedure is unchanged, so its messages don't
// come to this object; SubclassWindow does both.
BOOL CWnd::Attach(HWND hwnd)
{
	if (!hwnd || m_hWnd)
		return FALSE;
	std::lock_guard<std::recursive_mutex> g(handleMaps().Mutex);
	m_hWnd = hwnd;
	handleMaps().Permanent[hwnd] = this;
	return TRUE;
}

HWND CWnd::Detach()
{
	HWND h = m_hWnd;
	if (h)
	{
		std::lock_guard<std::recursive_mutex> g(handleMaps().Mutex);
		auto& p = handleMaps().Permanent;
		if (auto it = p.find(h); it != p.end() && it->second == this)
			p.erase(it);
	}
	m_hWnd = nullptr;
	return h;
}

// Attaches the object and puts afxWndProc in front of the window's procedure, keeping the old one
// for DefWindowProc. The current module state is remembered, so later messages run under it.
void CWnd::afxAttachSubclass(HWND hwnd)
{
	Attach(hwnd);
	m_pModuleState = AfxGetModuleState();
	WNDPROC old = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
	// If the procedure is already ours it must not be stored as the earlier one, or default
	// handling would call itself without end.
	if (old != &CWnd::afxWndProc)
	{
		m_pfnSuper = old;
		::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::afxWndProc));
	}
}

// Refuses a dead window, an object that already has one, and a window that already has an object.
// PreSubclassWindow runs last, so an override can use the window.
BOOL CWnd::SubclassWindow(HWND hwnd)
{
	if (!::IsWindow(hwnd) || m_hWnd || FromHandlePermanent(hwnd))
		return FALSE;
	afxAttachSubclass(hwnd);
	PreSubclassWindow();
	return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
	return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, int(id)));
}

// The opposite of SubclassWindow: the window lives on with its earlier procedure. That is restored
// before Detach clears the handle it needs.
HWND CWnd::UnsubclassWindow()
{
	if (m_pfnSuper && m_hWnd)
		::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
	m_pfnSuper = nullptr;
	return Detach();
}

// The procedure all subclassed windows share: it finds the object by handle and passes the message
// to its WindowProc. A window whose object has gone gets default handling.
LRESULT CWnd::afxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	CWnd* w = FromHandlePermanent(hwnd);
	if (!w)
		return ::DefWindowProcA(hwnd, msg, wParam, lParam);
	// Messages run with the module state the window was made under.
	AFX_MAINTAIN_STATE2 state(w->m_pModuleState ? w->m_pModuleState : AfxGetModuleState());
	if (msg == WM_NCDESTROY)
	{
		// Last message of a window. It skips WindowProc: the earlier procedure runs first, then
		// OnNcDestroy, which may end in the object deleting itself. That is why the object is not
		// used after that call.
		WNDPROC super = w->m_pfnSuper;
		LRESULT r = super ? ::CallWindowProcA(super, hwnd, msg, wParam, lParam) : 0;
		w->OnNcDestroy();
		return r;
	}
	return w->WindowProc(msg, wParam, lParam);
}

// The handle is let go of before PostNcDestroy, so an override that deletes the object there finds
// no window left to destroy.
void CWnd::OnNcDestroy()
{
	Detach();
	m_pfnSuper = nullptr;
	PostNcDestroy();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
	return TRUE;
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context)
{
	return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

// The kinds whose default handling is the model's control procedure.
static bool modelControl(const std::string& kind)
{
	using namespace VXUI;
	// CreateEx gives other kinds DefWindowProcA. A control kind left out here would lose its own
	// behaviour.
	return kind == KindButton || kind == KindEdit || kind == KindStatic || kind == KindListBox ||
	       kind == KindComboBox || kind == KindTab || kind == KindTrackbar || kind == KindProgress ||
	       kind == KindScrollBar || kind == KindUpDown || kind == KindTree || kind == KindStatusBar ||
	       kind == KindToolBarCtrl;
}

// Runs in a fixed order: PreCreateWindow, the window in the model, the subclassing, then
// WM_CREATE. Failures before the window is made leave the object without a handle, so the call can
// be repeated.
BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* param)
{
	using namespace VXUI;
	if (m_hWnd)
		return FALSE;
	CREATESTRUCT cs{};
	cs.lpCreateParams = param;
	cs.hInstance = AfxGetInstanceHandle();
	cs.hwndParent = parent ? parent->m_hWnd : nullptr;
	// The default rectangle gives the system's placement: the top left, 800 x 600.
	const bool placed = rect.left == CW_USEDEFAULT;
	cs.x = placed ? 0 : rect.left;
	cs.y = placed ? 0 : rect.top;
	cs.cx = placed ? 800 : rect.right - rect.left;
	cs.cy = placed ? 600 : rect.bottom - rect.top;
	cs.style = LONG(style);
	cs.lpszName = windowName;
	cs.lpszClass = className;
	cs.dwExStyle = exStyle;
	// An override may change the class, style, place or parent, and the code below uses what it
	// left; the id is not part of the structure.
	if (!PreCreateWindow(cs))
		return FALSE;
	if (cs.hwndParent && !::IsWindow(cs.hwndParent))
		return FALSE;
	HWND hwnd;
	{
		// Made in the model without a message, so that this object hears the creation itself.
		Lock l = lockModel();
		// A class not in the table, such as one from AfxRegisterWndClass, stays of this plain kind
		// and keeps its name in ClassName.
		std::string kind = "window";
		if (cs.lpszClass && !IS_INTRESOURCE(cs.lpszClass))
		{
			// Class names ignore case, so "STATIC" and "Static" both find the table's "static".
			std::string c = lowerAscii(cs.lpszClass);
			static const std::pair<const char*, const char*> classes[] = {{"button", KindButton},
			                                                              {"edit", KindEdit},
			                                                              {"static", KindStatic},
			                                                              {"listbox", KindListBox},
			                                                              {"combobox", KindComboBox},
			                                                              {"scrollbar", KindScrollBar},
			                                                              {"msctls_trackbar32", KindTrackbar},
			                                                              {"msctls_updown32", KindUpDown},
			                                                              {"msctls_progress32", KindProgress},
			                                                              {"systreeview32", KindTree},
			                                                              {"systabcontrol32", KindTab},
			                                                              {"msctls_statusbar32", KindStatusBar},
			                                                              {"toolbarwindow32", KindToolBarCtrl},
			                                                              {"#32770", KindDialog}};
			for (auto& [name, k] : classes)
				if (c == name)
					kind = k;
		}
		CWindow* w = createWindow(kind, cs.lpszName ? cs.lpszName : "", DWORD(cs.style),
		                          RECT{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy}, cs.hwndParent, int(id), cs.hInstance);
		w->ExStyle = cs.dwExStyle;
		// A window of its own made at a place given is placed there.
		w->Placed = !(cs.style & WS_CHILD) && (cs.x || cs.y);
		if (cs.lpszClass && !IS_INTRESOURCE(cs.lpszClass))
			w->ClassName = cs.lpszClass;
		if (!modelControl(kind))
			w->WndProc = &::DefWindowProcA;
		// An up-down control starts with lower 100 and upper 0, as in Windows, until a range is
		// set.
		if (kind == KindUpDown)
		{
			w->RangeMin = 100;
			w->RangeMax = 0;
		}
		if (kind == KindScrollBar)
			w->RangeMax = 0;
		// Only the handle leaves the locked block. The subclassing and WM_CREATE follow with the
		// lock released, so handlers run without it.
		hwnd = hwndOf(w->Handle);
	}
	// Must come before WM_CREATE, or the object would miss that message.
	afxAttachSubclass(hwnd);
	PreSubclassWindow();
	if (::SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
	{
		// A refused creation leaves no window, and the object to its caller: it is let go of
		// before the window dies, so that no self-deleting object goes with it.
		UnsubclassWindow();
		::DestroyWindow(hwnd);
		return FALSE;
	}
	// A handler may have destroyed the window during creation, which counts as failure too.
	return ::IsWindow(hwnd) && m_hWnd == hwnd;
}

BOOL CWnd::DestroyWindow()
{
	if (!m_hWnd)
		return FALSE;
	return ::DestroyWindow(m_hWnd);
}

// Offers the message to OnWndMsg and gives it default handling if nothing took it. The message is
// recorded meanwhile so that a handler can call Default.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
	CurrentMessages.push_back({message, wParam, lParam});
	// A destructor does the removal, so the stack stays right even when a handler throws.
	struct CPop
	{
		~CPop() { CurrentMessages.pop_back(); }
	} pop;
	LRESULT result = 0;
	if (!OnWndMsg(message, wParam, lParam, &result))
		result = DefWindowProc(message, wParam, lParam);
	return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
	// A subclassed window falls back to the procedure it had before, which for a control holds its
	// real behaviour.
	if (m_pfnSuper)
		return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
	return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
	if (CurrentMessages.empty())
		return 0;
	// Copied, because default handling can send further messages, and their entries may move the
	// vector's storage.
	CCurrentMessage m = CurrentMessages.back();
	return DefWindowProc(m.Message, m.WParam, m.LParam);
}

// The colour messages for edit, list box, button, dialog, scroll bar and static are numbered in a
// row, so a range check covers them.
static bool ctlColour(UINT m)
{
	return m >= WM_CTLCOLOREDIT && m <= WM_CTLCOLORSTATIC;
}

// Routes a message: commands and notifications have their own paths, others go to the message map,
// and what the parent left of a control's request is offered to the control. FALSE sends the
// message on to default handling.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
	if (message == WM_COMMAND)
	{
		if (!OnCommand(wParam, lParam))
			return FALSE;
		*result = 0;
		return TRUE;
	}
	if (message == WM_NOTIFY)
	{
		LRESULT r = 0;
		if (!OnNotify(wParam, lParam, &r))
			return FALSE;
		*result = r;
		return TRUE;
	}
	// A message map has one entry for all the colour messages, kept under WM_CTLCOLORSTATIC, so
	// each is looked up by that key.
	const UINT key = ctlColour(message) ? UINT(WM_CTLCOLORSTATIC) : message;
	if (const AFX_MSGMAP_ENTRY* e = findEntry(key, 0, 0))
	{
		*result = e->pfn(this, wParam, lParam, nullptr);
		return TRUE;
	}
	// What a control sent its parent that the parent left goes back to the control.
	HWND child = nullptr;
	if (message == WM_DRAWITEM && lParam)
		child = reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
	else if (message == WM_COMPAREITEM && lParam)
		child = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem;
	else if (message == WM_MEASUREITEM && lParam)
		child = ::GetDlgItem(m_hWnd, int(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID));
	else if (ctlColour(message))
		child = reinterpret_cast<HWND>(lParam);
	// Only a control with an attached object can answer; for any other, the message gets default
	// handling.
	if (child)
		if (CWnd* c = FromHandlePermanent(child))
			return c->OnChildNotify(message, wParam, lParam, result);
	return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
	const UINT id = LOWORD(wParam);
	int code = HIWORD(wParam);
	HWND control = reinterpret_cast<HWND>(lParam);
	if (control)
	{
		// The control gets its own notification first, and if it handles it, the parent's handler
		// does not run. The check against this window keeps it from notifying itself.
		if (CWnd* c = FromHandlePermanent(control); c && c != this)
			if (c->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
				return TRUE;
	}
	else if (code == 1)
		code = CN_COMMAND; // an accelerator is a menu command
	return OnCmdMsg(id, code, nullptr, nullptr);
}

// The control that sent the notification is asked first through its reflected entries, then this
// window's map by code and control id.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
	auto* hdr = reinterpret_cast<NMHDR*>(lParam);
	if (!hdr)
		return FALSE;
	if (CWnd* c = FromHandlePermanent(hdr->hwndFrom); c && c != this)
		if (c->OnChildNotify(WM_NOTIFY, WPARAM(hdr->idFrom), lParam, result))
			return TRUE;
	const AFX_MSGMAP_ENTRY* e = findEntry(WM_NOTIFY, hdr->code, UINT(hdr->idFrom));
	if (!e)
		return FALSE;
	e->pfn(this, WPARAM(hdr->idFrom), lParam, result);
	return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
	return reflectChildNotify(message, wParam, lParam, result);
}

// Looks up what a control handles for itself. Reflected entries are kept under the message number
// plus WM_REFLECT_BASE with id 0, so they don't depend on the id the parent gave the control.
BOOL CWnd::reflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
	if (message == WM_COMMAND)
	{
		const AFX_MSGMAP_ENTRY* e = findEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
		if (!e)
			return FALSE;
		e->pfn(this, wParam, lParam, nullptr);
		return TRUE;
	}
	if (message == WM_NOTIFY)
	{
		auto* hdr = reinterpret_cast<NMHDR*>(lParam);
		const AFX_MSGMAP_ENTRY* e = hdr ? findEntry(WM_REFLECT_BASE + WM_NOTIFY, hdr->code, 0) : nullptr;
		if (!e)
			return FALSE;
		// The handler gets a valid place for its result even if the caller wants none.
		LRESULT local = 0;
		e->pfn(this, wParam, lParam, result ? result : &local);
		return TRUE;
	}
	if (ctlColour(message))
	{
		const AFX_MSGMAP_ENTRY* e = findEntry(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0);
		if (!e)
			return FALSE;
		// Turns the message number into the matching control type: WM_CTLCOLORBTN is two above
		// WM_CTLCOLOREDIT, which gives CTLCOLOR_EDIT + 2, that is CTLCOLOR_BTN. The context comes
		// wrapped, usually as a temporary.
		LRESULT brush = e->pfn(this, WPARAM(message - WM_CTLCOLOREDIT + CTLCOLOR_EDIT), 0,
		                       CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
		if (!brush)
			return FALSE; // the parent's default
		if (result)
			*result = brush;
		return TRUE;
	}
	return FALSE;
}

// TRUE moves the controls' values into the members, FALSE the other way. A CUserException from
// DoDataExchange stops the exchange and gives FALSE; other exceptions pass through to the caller.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
	CDataExchange dx(this, saveAndValidate);
	try
	{
		DoDataExchange(&dx);
	}
	catch (const CUserException&)
	{
		dx.rollBack();
		return FALSE;
	}
	return TRUE;
}

CWnd* CWnd::GetParent() const
{
	return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* parent)
{
	return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr));
}

// Starts at the parent, so a frame does not find itself, and considers only windows with an
// attached object.
CFrameWnd* CWnd::GetParentFrame() const
{
	for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
		if (auto* f = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h)))
			return f;
	return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const
{
	return FromHandle(::GetDlgItem(m_hWnd, id));
}

int CWnd::SetDlgCtrlID(int id)
{
	return int(::SetWindowLongPtrA(m_hWnd, GWLP_ID, id));
}

DWORD CWnd::GetExStyle() const
{
	return VXUI::state(m_hWnd).ExStyle;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
	DWORD style = GetStyle();
	// Bits in both arguments end up set: style 5 with 1 removed and 2 added becomes 6. FALSE means
	// only that nothing had to change.
	DWORD changed = (style & ~remove) | add;
	if (changed == style)
		return FALSE;
	::SetWindowLongPtrA(m_hWnd, GWL_STYLE, LONG_PTR(changed));
	return TRUE;
}

void CWnd::ScreenToClient(RECT* r) const
{
	POINT a{r->left, r->top}, b{r->right, r->bottom};
	::ScreenToClient(m_hWnd, &a);
	::ScreenToClient(m_hWnd, &b);
	*r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(RECT* r) const
{
	POINT a{r->left, r->top}, b{r->right, r->bottom};
	::ClientToScreen(m_hWnd, &a);
	::ClientToScreen(m_hWnd, &b);
	*r = RECT{a.x, a.y, b.x, b.y};
}

// Centres over the given owner, else the parent, else the display. A parent from 100 to 900 and a
// window 300 wide give 100 + (800 - 300) / 2 = 350. A window larger than its owner sticks out
// evenly on both sides.
void CWnd::CenterWindow(CWnd* alternateOwner)
{
	RECT w, p;
	GetWindowRect(&w);
	HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
	if (!owner || !::GetWindowRect(owner, &p))
	{
		VXUI::Lock l = VXUI::lockModel();
		p = RECT{0, 0, LONG(VXUI::model().DisplayWidth), LONG(VXUI::model().DisplayHeight)};
	}
	int cx = w.right - w.left, cy = w.bottom - w.top;
	POINT at{p.left + ((p.right - p.left) - cx) / 2, p.top + ((p.bottom - p.top) - cy) / 2};
	// The position so far is in screen coordinates, but a child is moved in those of its parent.
	if (GetStyle() & WS_CHILD)
		::ScreenToClient(::GetParent(m_hWnd), &at);
	::MoveWindow(m_hWnd, at.x, at.y, cx, cy, TRUE);
}

void CWnd::GetWindowText(CString& text) const
{
	int n = GetWindowTextLength();
	std::vector<char> buffer(size_t(n) + 1);
	::GetWindowTextA(m_hWnd, buffer.data(), n + 1);
	text = buffer.data();
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
	HWND c = ::GetDlgItem(m_hWnd, id);
	if (!c)
	{
		text.Empty();
		return 0;
	}
	FromHandle(c)->GetWindowText(text);
	return text.GetLength();
}

// Returns the lowest checked id in the range, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const
{
	for (int id = first; id <= last; ++id)
		if (IsDlgButtonChecked(id))
			return id;
	return 0;
}

void CWnd::SetFont(CFont* font, BOOL)
{
	// Keeps only the pointer for GetFont, so the font object must outlive its use by the window. A
	// font set directly with WM_SETFONT, as CStatic::Create does, is not seen by GetFont.
	m_pFont = font;
	SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), 0);
}

CFont* CWnd::GetFont() const
{
	return m_pFont;
}

CMenu* CWnd::GetMenu() const
{
	return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* menu)
{
	return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr);
}

// The wrapper does not release the context when it is cleared, so each call needs a matching
// ReleaseDC.
CDC* CWnd::GetDC()
{
	return CDC::FromHandle(::GetDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* dc)
{
	return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) const
{
	std::string title = caption ? caption : appTitle();
	return ::MessageBoxA(m_hWnd, text, title.c_str(), type);
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
	static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
	static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
	return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
	return GetThisMessageMap();
}

namespace VXUI
{
void deleteTempCdcsAndObjects(); // framework_controls.cpp
void deleteTempMenus();          // framework_frame.cpp

// Run from CWinApp::OnIdle. The window wrappers are swapped out under the lock and destroyed only
// on return, once it is released; their _Temporary flag leaves the windows themselves alone.
void deleteTempObjects()
{
	std::map<std::pair<HWND, std::type_index>, std::unique_ptr<CWnd>> gone;
	{
		std::lock_guard<std::recursive_mutex> g(handleMaps().Mutex);
		gone.swap(handleMaps().Temporary);
	}
	deleteTempCdcsAndObjects();
	deleteTempMenus();
}
} // namespace VXUI
