// The window-class-library face: frames, views, tool and status bars, menus.
#include <algorithm>
#include <map>
#include <mutex>

#include "model_internal.h"
#include "ui/framework.h"

// Keeps frames in step with their views, bars and menus, and routes commands among them. A frame
// registers itself in a locked process-wide list when constructed, creates its view from the
// context handed through window creation, and lays out the bars that registered with it around
// that view. A command or an update query goes through the frame's route, so a menu item and a
// tool bar button reach the same handlers. Menu handles map to objects through two tables under
// one mutex, one for objects that own their menu and one for temporary wrappers that last until
// the next purge.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

namespace
{
// Every frame and the library that was current when it was made.
struct CFrameList
{
	// Guards Frames. It isn't recursive, so code running under it must not construct or destroy a
	// frame or call the two lookups below.
	std::mutex Mutex;
	std::vector<std::pair<CFrameWnd*, const AFX_MODULE_STATE*>> Frames;
};
CFrameList& frameList()
{
	static CFrameList* list = new CFrameList; // never destroyed: frames may die during exit
	return *list;
}
} // namespace

namespace VXUI
{
// Returns a copy, so the caller can walk the frames without holding the lock. The pointers are not
// kept alive by it; isLiveFrame tells whether one is still registered.
std::vector<CFrameWnd*> framesOf(const AFX_MODULE_STATE* state)
{
	CFrameList& list = frameList();
	std::lock_guard<std::mutex> lock(list.Mutex);
	std::vector<CFrameWnd*> r;
	for (const auto& [frame, owner] : list.Frames)
		if (owner == state)
			r.push_back(frame);
	return r;
}

// Compares addresses and never dereferences the argument, so it can be asked about a frame that
// has already been deleted.
bool isLiveFrame(const CFrameWnd* frame)
{
	CFrameList& list = frameList();
	std::lock_guard<std::mutex> lock(list.Mutex);
	return std::any_of(list.Frames.begin(), list.Frames.end(), [&](const auto& f) { return f.first == frame; });
}
} // namespace VXUI

// Registration happens at construction, not at window creation, so framesOf can return frames that
// have no window yet. The module state is taken now because the current one may differ later.
CFrameWnd::CFrameWnd()
{
	CFrameList& list = frameList();
	std::lock_guard<std::mutex> lock(list.Mutex);
	list.Frames.emplace_back(this, AfxGetModuleState());
}

CFrameWnd::~CFrameWnd()
{
	CFrameList& list = frameList();
	std::lock_guard<std::mutex> lock(list.Mutex);
	list.Frames.erase(
	    std::remove_if(list.Frames.begin(), list.Frames.end(), [this](const auto& f) { return f.first == this; }),
	    list.Frames.end());
}

// The menu is loaded before the window exists, so a bad menu name fails without leaving a window
// behind. It stays this function's to destroy until SetMenu hands it to the window.
BOOL CFrameWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                       const char* menuName, DWORD exStyle, CCreateContext* context)
{
	HMENU menu = nullptr;
	if (menuName)
	{
		menu = ::LoadMenuA(AfxGetResourceHandle(), menuName);
		if (!menu)
			return FALSE; // the frame's menu is part of it
	}
	// Set only while CreateEx runs; both ways out below clear it again, since the context belongs
	// to the caller.
	_Context = context;
	// WS_CHILD is stripped, so the frame is a top-level window even when a parent is given. The
	// context travels as the creation parameter, and OnCreate reads it back before this call
	// returns.
	if (!CreateEx(exStyle, className, windowName, style & ~DWORD(WS_CHILD), rect, parent, 0, context))
	{
		if (menu)
			::DestroyMenu(menu);
		_Context = nullptr;
		return FALSE;
	}
	_Context = nullptr;
	if (menu)
		::SetMenu(m_hWnd, menu);
	return TRUE;
}

// Runs inside CreateEx. Returning -1 makes the window creation fail, so a frame whose view can't
// be made is not created at all; a context without a view class is no error.
int CFrameWnd::OnCreate(LPCREATESTRUCT cs)
{
	auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
	if (context && context->m_pNewViewClass && !CreateView(context, AFX_IDW_PANE_FIRST))
		return -1;
	return 0;
}

// Makes the view from its runtime class, so the frame needs no knowledge of the concrete type. Any
// CWnd will do, not only a CView. The view starts with an empty rectangle and gets its real size
// from RecalcLayout, which finds it only under the id AFX_IDW_PANE_FIRST.
CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id)
{
	if (!context || !context->m_pNewViewClass)
		return nullptr;
	CObject* object = context->m_pNewViewClass->CreateObject();
	auto* view = dynamic_cast<CWnd*>(object);
	if (!view)
	{
		// The class made an object that is no window; nothing else owns it, and deleting a null
		// pointer does nothing.
		delete object;
		return nullptr;
	}
	if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, id, context))
	{
		delete view; // a view that never got a window is not deleted by its window
		return nullptr;
	}
	RecalcLayout();
	return view;
}

// Null clears the active view and leaves the focus alone. The view's destructor calls this with
// the frame list locked, so nothing here may take that lock.
void CFrameWnd::SetActiveView(CView* view, BOOL)
{
	_ActiveView = view;
	if (view && ::IsWindow(view->m_hWnd))
		::SetFocus(view->m_hWnd);
}

void CFrameWnd::ActivateFrame(int cmdShow)
{
	ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
	::SetActiveWindow(m_hWnd);
}

// The order of registration is the order of layout: of two bars at the top, the first added lies
// outermost. The frame does not own its bars.
void CFrameWnd::addBar(CControlBar* bar)
{
	_Bars.push_back(bar);
}

void CFrameWnd::removeBar(CControlBar* bar)
{
	_Bars.erase(std::remove(_Bars.begin(), _Bars.end(), bar), _Bars.end());
}

// Each visible bar cuts its height off the remaining rectangle. With a client area 400 wide and
// 300 high, a top bar of 28 and a bottom bar of 20, the bars cover 0 to 28 and 280 to 300, and the
// pane gets top 28 and height 252.
void CFrameWnd::RecalcLayout(BOOL)
{
	// Bars take the top and the bottom of the client area; the first pane fills the rest.
	CRect client;
	GetClientRect(&client);
	for (CControlBar* bar : _Bars)
	{
		// A hidden bar, or one whose window is gone, takes no room, so the pane grows into its
		// place at the next layout.
		if (!::IsWindow(bar->m_hWnd) || !(bar->GetStyle() & WS_VISIBLE))
			continue;
		int h = bar->barHeight();
		if (bar->atTop())
		{
			bar->MoveWindow(client.left, client.top, client.Width(), h);
			client.top += h;
		}
		else
		{
			bar->MoveWindow(client.left, client.bottom - h, client.Width(), h);
			client.bottom -= h;
		}
	}
	// The pane is looked up by its child id at each layout, so a frame without a view is fine.
	// Bars taller than the client area would give a negative height, hence the clamp to zero.
	if (HWND pane = ::GetDlgItem(m_hWnd, int(AFX_IDW_PANE_FIRST)))
		::MoveWindow(pane, client.left, client.top, std::max(0, client.Width()), std::max(0, client.Height()), TRUE);
}

void CFrameWnd::OnSize(UINT, int, int)
{
	RecalcLayout();
}

// The message goes to pane 0 of every status bar registered with the frame; other kinds of bar are
// skipped.
void CFrameWnd::SetMessageText(const char* text)
{
	for (CControlBar* bar : _Bars)
		if (auto* status = dynamic_cast<CStatusBar*>(bar))
			status->SetPaneText(0, text);
}

// Menus and bars hear of their commands' states from the handlers found along the route.
static void updateMenu(CMenu* menu, CFrameWnd* frame)
{
	// The count is read once and also given to each CCmdUI as the upper index, so an update
	// handler that adds or removes items does not change the range of this pass.
	const int n = int(menu->GetMenuItemCount());
	for (int i = 0; i < n; ++i)
	{
		// A submenu has no command id of its own, so the walk goes into it rather than asking for
		// an update.
		if (CMenu* sub = menu->GetSubMenu(i))
		{
			updateMenu(sub, frame);
			continue;
		}
		UINT id = menu->GetMenuItemID(i);
		if (!id || id == UINT(-1))
			continue; // separator
		CCmdUI ui;
		ui.m_nID = id;
		ui.m_nIndex = UINT(i);
		ui.m_nIndexMax = UINT(n);
		ui.m_pMenu = menu;
		// TRUE asks for a command that nobody handles to be disabled.
		ui.DoUpdate(frame, TRUE);
	}
}

void CFrameWnd::OnUpdateFrameMenu()
{
	if (CMenu* menu = GetMenu())
		updateMenu(menu, this);
}

// Brings the items up to date just before the user sees them. The system menu is left alone, since
// its entries are not commands of the frame.
void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL system)
{
	if (popup && !system)
		updateMenu(popup, this);
}

void CFrameWnd::UpdateControlBars()
{
	// Walks a copy, because the update handlers run inside the loop and one that adds or removes a
	// bar would invalidate iterators into _Bars.
	for (CControlBar* bar : std::vector<CControlBar*>(_Bars))
		bar->OnUpdateCmdUI(this, TRUE);
}

// The first taker ends the search, so a view can override a command that the frame or the
// application also handles. A view without a window is passed over.
BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
	// The active view first, then the frame, then the application.
	if (_ActiveView && ::IsWindow(_ActiveView->m_hWnd) && _ActiveView->OnCmdMsg(id, code, extra, handlerInfo))
		return TRUE;
	if (CWnd::OnCmdMsg(id, code, extra, handlerInfo))
		return TRUE;
	CWinApp* app = AfxGetApp();
	return app && app->OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
	// A tool bar's button is a command, as a menu item is.
	HWND control = reinterpret_cast<HWND>(lParam);
	// A button click arrives with the bar's window in lParam, which the base class would take for
	// a control notification. Passing it on as CN_COMMAND lets one handler serve both the button
	// and the menu item with that id.
	if (control && dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(control)))
		return OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr, nullptr);
	return CWnd::OnCommand(wParam, lParam);
}

// Views

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CView::~CView()
{
	// Clears this view from every frame that has it active, so that OnCmdMsg does not route
	// through a dead pointer. The list is searched because the view keeps no link to its frame.
	CFrameList& list = frameList();
	std::lock_guard<std::mutex> lock(list.Mutex);
	for (const auto& [frame, owner] : list.Frames)
		if (frame->GetActiveView() == this)
			frame->SetActiveView(nullptr);
}

BOOL CView::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   void*)
{
	// CreateView passes no class name, so this is the usual path. The redraw styles repaint the
	// whole view on a resize, and CS_DBLCLKS lets it receive double clicks.
	if (!className)
		className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
	return CWnd::Create(className, windowName, style, rect, parent, id);
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
	return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

void CView::OnPaint()
{
	CPaintDC dc(this);
	OnDraw(&dc);
}

// Bars

CControlBar::~CControlBar()
{
	// Unregisters the bar so that the next layout or update pass does not touch a deleted object.
	// _Frame stays null for a bar whose parent is not a frame.
	if (_Frame)
		_Frame->removeBar(this);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id)
{
	return Create(parent, style, id);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
	// Only the high half of the style holds general window styles; the low half is dropped before
	// it reaches the control. So 0x10002000 becomes 0x50000000 once WS_CHILD is added.
	if (!parent ||
	    !CWnd::Create("ToolbarWindow32", "", (style & 0xFFFF0000) | WS_CHILD, CRect(0, 0, 100, _Height), parent, id))
		return FALSE;
	// A parent that is not a frame is allowed; the bar then keeps the place it was created with,
	// as no layout moves it.
	_Frame = dynamic_cast<CFrameWnd*>(parent);
	if (_Frame)
	{
		_Frame->addBar(this);
		_Frame->RecalcLayout();
	}
	return TRUE;
}

// The template is looked up before the old buttons are cleared, so an unknown id leaves the bar as
// it was.
BOOL CToolBar::LoadToolBar(UINT id)
{
	const VXUI::CToolBarTemplate* t = VXUI::findToolBar(AfxGetResourceHandle(), int(id));
	if (!t)
		return FALSE;
	_Buttons.clear();
	// A command of 0 marks a separator: commands 101, 0, 102 give a button, a separator and a
	// button. The face list may be shorter than the commands, and the buttons beyond it get an
	// empty face.
	for (size_t i = 0; i < t->Commands.size(); ++i)
	{
		const UINT command = t->Commands[i];
		_Buttons.push_back(CButtonInfo{command, command ? UINT(TBBS_BUTTON) : UINT(TBBS_SEPARATOR), 0,
		                               i < t->Faces.size() ? t->Faces[i] : std::string(), std::string()});
	}
	// The height follows the button size plus a margin of 6, so 15 gives 21. The frame must lay
	// out again for the pane to make room.
	_Height = t->ButtonHeight + 6;
	if (_Frame)
		_Frame->RecalcLayout();
	return TRUE;
}

UINT CToolBar::GetItemID(int index) const
{
	return index >= 0 && size_t(index) < _Buttons.size() ? _Buttons[size_t(index)].Id : 0;
}

// Id 0 is never found, because separators carry it. Of several buttons with the same id the first
// one wins.
int CToolBar::CommandToIndex(UINT id) const
{
	for (size_t i = 0; i < _Buttons.size(); ++i)
		if (_Buttons[i].Id == id && id)
			return int(i);
	return -1;
}

// Splits the style in two: the low byte, which says what kind of button it is, goes to Style, and
// the checked and disabled flags go to State. GetButtonStyle joins them again. Leaving out a flag
// clears it, so a caller who wants to keep it must pass it along.
void CToolBar::SetButtonStyle(int index, UINT style)
{
	if (index < 0 || size_t(index) >= _Buttons.size())
		return;
	_Buttons[size_t(index)].Style = style & 0xFF;
	_Buttons[size_t(index)].State = (_Buttons[size_t(index)].State & ~UINT(TBBS_CHECKED | TBBS_DISABLED)) |
	                                (style & (TBBS_CHECKED | TBBS_DISABLED));
}

UINT CToolBar::GetButtonStyle(int index) const
{
	if (index < 0 || size_t(index) >= _Buttons.size())
		return 0;
	return _Buttons[size_t(index)].Style | _Buttons[size_t(index)].State;
}

BOOL CToolBar::IsButtonChecked(int index) const
{
	return (GetButtonStyle(index) & TBBS_CHECKED) != 0;
}

CString CToolBar::GetButtonText(int index) const
{
	return index >= 0 && size_t(index) < _Buttons.size() ? CString(_Buttons[size_t(index)].Face.c_str()) : CString();
}

void CToolBar::SetButtonTip(int index, const char* tip)
{
	if (index >= 0 && size_t(index) < _Buttons.size())
		_Buttons[size_t(index)].Tip = tip ? tip : "";
}

CString CToolBar::GetButtonTip(int index) const
{
	return index >= 0 && size_t(index) < _Buttons.size() ? CString(_Buttons[size_t(index)].Tip.c_str()) : CString();
}

BOOL CToolBar::IsButtonEnabled(int index) const
{
	return index >= 0 && size_t(index) < _Buttons.size() && !(_Buttons[size_t(index)].State & TBBS_DISABLED);
}

// Changes only the bits in mask. With mask TBBS_CHECKED and state 0 the button is unchecked, and
// its disabled flag stays as it was.
void CToolBar::setButtonState(int index, UINT state, UINT mask)
{
	if (index < 0 || size_t(index) >= _Buttons.size())
		return;
	UINT& s = _Buttons[size_t(index)].State;
	s = (s & ~mask) | (state & mask);
}

// Acts as a user's click, so it refuses what a user could not do: a hidden or disabled bar, a
// separator, a disabled button. TRUE means that the command was sent, not that anything handled
// it.
BOOL CToolBar::clickButton(int index)
{
	if (index < 0 || size_t(index) >= _Buttons.size() || !IsWindowVisible() || !IsWindowEnabled())
		return FALSE;
	CButtonInfo& b = _Buttons[size_t(index)];
	if (b.Style == TBBS_SEPARATOR || (b.State & TBBS_DISABLED))
		return FALSE;
	// This test comes before the check box one because TBBS_CHECKGROUP contains the TBBS_CHECKBOX
	// bit. If buttons 0 and 1 are grouped, 2 is a separator and 3 is grouped, a click on 1 gives
	// the range 0 to 1 and leaves 3 alone.
	if ((b.Style & TBBS_CHECKGROUP) == TBBS_CHECKGROUP)
	{
		// The group runs between separators; its buttons are exclusive.
		size_t first = size_t(index), last = size_t(index);
		while (first > 0 && _Buttons[first - 1].Style != TBBS_SEPARATOR &&
		       (_Buttons[first - 1].Style & TBBS_CHECKGROUP) == TBBS_CHECKGROUP)
			--first;
		while (last + 1 < _Buttons.size() && _Buttons[last + 1].Style != TBBS_SEPARATOR &&
		       (_Buttons[last + 1].Style & TBBS_CHECKGROUP) == TBBS_CHECKGROUP)
			++last;
		for (size_t i = first; i <= last; ++i)
			_Buttons[i].State &= ~UINT(TBBS_CHECKED);
		b.State |= TBBS_CHECKED;
	}
	else if (b.Style & TBBS_CHECKBOX)
		b.State ^= TBBS_CHECKED;
	// The check state is already changed by now, so a handler that asks the bar sees the new one.
	// The message is sent, not posted, so the command has run when this returns.
	HWND owner = ::GetParent(m_hWnd);
	::SendMessageA(owner, WM_COMMAND, MAKEWPARAM(b.Id, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
	return TRUE;
}

// Called from the frame's UpdateControlBars. m_pOther and m_nIndex tell the update which bar and
// button it is about; separators have no command to ask for.
void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
	for (size_t i = 0; i < _Buttons.size(); ++i)
	{
		if (_Buttons[i].Style == TBBS_SEPARATOR)
			continue;
		CCmdUI ui;
		ui.m_nID = _Buttons[i].Id;
		ui.m_nIndex = UINT(i);
		ui.m_nIndexMax = UINT(_Buttons.size());
		ui.m_pOther = this;
		ui.DoUpdate(target, disableIfNoHandler);
	}
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
	if (!parent ||
	    !CWnd::Create("msctls_statusbar32", "", (style & 0xFFFF0000) | WS_CHILD, CRect(0, 0, 100, 20), parent, id))
		return FALSE;
	_Frame = dynamic_cast<CFrameWnd*>(parent);
	if (_Frame)
	{
		_Frame->addBar(this);
		_Frame->RecalcLayout();
	}
	return TRUE;
}

// Rebuilds the whole list from _Panes, so call it after any change to a pane's text. SetPaneInfo
// skips it because it alters no text.
void CStatusBar::store()
{
	// The model holds the panes' texts as items, the first as the window's text.
	SendMessage(LB_RESETCONTENT);
	for (const CPane& p : _Panes)
		SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.Text.c_str()));
	SetWindowText(_Panes.empty() ? "" : _Panes.front().Text.c_str());
}

// A count of 0 with null ids is valid and empties the bar. Each ID_SEPARATOR becomes a stretching
// pane with no text; any other id is both the pane's id and that of its string.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
	if (count < 0 || (count && !ids))
		return FALSE;
	_Panes.clear();
	for (int i = 0; i < count; ++i)
	{
		CString text;
		if (ids[i] != ID_SEPARATOR && !text.LoadString(ids[i]))
			return FALSE; // an indicator needs its string
		_Panes.push_back(
		    CPane{ids[i], ids[i] == ID_SEPARATOR ? UINT(SBPS_STRETCH) : UINT(SBPS_NORMAL), 100, text.str()});
	}
	store();
	return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL)
{
	if (index < 0 || size_t(index) >= _Panes.size())
		return FALSE;
	_Panes[size_t(index)].Text = text ? text : "";
	store();
	return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
	return index >= 0 && size_t(index) < _Panes.size() ? CString(_Panes[size_t(index)].Text) : CString();
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
	if (index < 0 || size_t(index) >= _Panes.size())
		return;
	_Panes[size_t(index)].Id = id;
	_Panes[size_t(index)].Style = style;
	_Panes[size_t(index)].Width = width;
}

// The outputs are written even for a bad index, as zeros, so the caller never reads unset
// variables.
void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
	if (index < 0 || size_t(index) >= _Panes.size())
	{
		id = style = 0;
		width = 0;
		return;
	}
	id = _Panes[size_t(index)].Id;
	style = _Panes[size_t(index)].Style;
	width = _Panes[size_t(index)].Width;
}

// Menus: objects of menus the framework did not make are temporary wrappers.

namespace
{
// Guards both menu tables. It is recursive, so a thread that already holds it can enter another
// menu function.
std::recursive_mutex MenuMutex;
// Owns the wrappers that FromHandle makes for menus no object is attached to.
std::map<HMENU, std::unique_ptr<CMenu>>& tempMenus()
{
	static auto* t = new std::map<HMENU, std::unique_ptr<CMenu>>;
	return *t;
}
// Holds plain pointers to objects that their creators own; Attach adds an entry, Detach or the
// destructor removes it.
std::map<HMENU, CMenu*>& permanentMenus()
{
	static auto* t = new std::map<HMENU, CMenu*>;
	return *t;
}
} // namespace

namespace VXUI
{
// Pointers that FromHandle returned for unattached menus dangle after this, so they must not be
// kept across it. The table is swapped out under the lock and its wrappers die outside it.
void deleteTempMenus()
{
	std::map<HMENU, std::unique_ptr<CMenu>> gone;
	{
		std::lock_guard<std::recursive_mutex> g(MenuMutex);
		gone.swap(tempMenus());
	}
	for (auto& [h, m] : gone)
		m->m_hMenu = nullptr; // not ours to destroy
}
} // namespace VXUI

// Destroys the menu only if this object is the one registered for it; a temporary wrapper is not,
// so its menu lives on. Call Detach first if the menu must outlive the object.
CMenu::~CMenu()
{
	if (m_hMenu)
	{
		std::lock_guard<std::recursive_mutex> g(MenuMutex);
		auto& p = permanentMenus();
		if (auto it = p.find(m_hMenu); it != p.end() && it->second == this)
		{
			p.erase(it);
			// A menu that no window holds goes with its object.
			::DestroyMenu(m_hMenu);
		}
	}
}

// An attached object takes precedence over a wrapper. Otherwise the same wrapper comes back for a
// handle until deleteTempMenus runs.
CMenu* CMenu::FromHandle(HMENU menu)
{
	if (!menu)
		return nullptr;
	std::lock_guard<std::recursive_mutex> g(MenuMutex);
	if (auto it = permanentMenus().find(menu); it != permanentMenus().end())
		return it->second;
	auto& t = tempMenus();
	auto it = t.find(menu);
	if (it == t.end())
	{
		auto m = std::make_unique<CMenu>();
		m->m_hMenu = menu;
		it = t.emplace(menu, std::move(m)).first;
	}
	return it->second.get();
}

// Makes this object the menu's owner. The null check is what turns a failed load or creation in
// the functions below into FALSE.
BOOL CMenu::Attach(HMENU menu)
{
	if (!menu || m_hMenu)
		return FALSE;
	std::lock_guard<std::recursive_mutex> g(MenuMutex);
	m_hMenu = menu;
	permanentMenus()[menu] = this;
	return TRUE;
}

HMENU CMenu::Detach()
{
	std::lock_guard<std::recursive_mutex> g(MenuMutex);
	HMENU h = m_hMenu;
	if (h)
		permanentMenus().erase(h);
	m_hMenu = nullptr;
	return h;
}

BOOL CMenu::LoadMenu(UINT id)
{
	return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
}

BOOL CMenu::LoadMenu(const char* name)
{
	return Attach(::LoadMenuA(AfxGetResourceHandle(), name));
}

BOOL CMenu::CreateMenu()
{
	return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
	return Attach(::CreatePopupMenu());
}

BOOL CMenu::DestroyMenu()
{
	// Detached first, so the table no longer names the handle when the system frees it and may
	// reuse it.
	HMENU h = Detach();
	return h && ::DestroyMenu(h);
}

// The flags decide whether id is a command or a position. The text is cut to 1023 characters by
// the buffer, and a failed call gives an empty string and 0.
int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const
{
	char buffer[1024];
	int n = ::GetMenuStringA(m_hMenu, id, buffer, int(sizeof(buffer)), flags);
	text = CString(buffer, n);
	return n;
}

// The zero lParam says position 0 and not the system menu, so a frame as owner goes through
// OnInitMenuPopup and updates the items. Without an owner there is nobody to ready the popup or
// receive the command.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect)
{
	if (!owner)
		return FALSE;
	// The owner readies the popup (the command-update pass of a frame) before it shows.
	owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), 0);
	return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner->m_hWnd, rect);
}
