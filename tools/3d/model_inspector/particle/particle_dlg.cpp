#include "particle_dlg.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <vector>

#include "file_dialog.h"

#include "create_file_dlg.h"
#include "main_frame.h"
#include "particle_tree_ctrl.h"
#include "start_stop_particle_system.h"
#include "texture_chooser.h"
#include "window_places.h"
#include "ui/model.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "animation_dlg.h"
#include "message_helpers.h"
#include "tool_window.h"

using namespace VX3D;
using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : UINT
{
	IdTree = 4101,
	IdPaneHolder = 4102,
	IdPaneScroll = 4103,
	IdPaneScrollAcross = 4104,
	IdPlaybackTemplate = 1019,
	IdMenu = 1137,
	IdStatusPane = 36111,
	CmdCreate = 32968,
	CmdLoad = 32969,
	CmdSave = 32970,
	CmdSaveAll = 32971,
	CmdViewFilenames = 32980,
	TreeNormalImages = 0,
	WmFitTree = WM_APP + 1
};
constexpr UINT Warning = MB_OK | MB_ICONEXCLAMATION;
constexpr int PaneScrollWidth = 16;
// The tree's column beside a page, at the least.
constexpr int TreeLeast = 140;

// The main window's menu and tool bars on screen, which the editor's windows keep clear of so that
// its commands stay in reach.
std::optional<RECT> mainBars(CMainFrame* frame)
{
	RECT shown{}, view{};
	if (frame && frame->m_hWnd && frame->GetActiveView() && VXUI::screenPlace(frame->m_hWnd, shown) &&
	    VXUI::screenPlace(frame->GetActiveView()->m_hWnd, view) && view.top > shown.top)
		return RECT{shown.left, shown.top, shown.right, view.top};
	return std::nullopt;
}

// The screen's work area, when there is a screen.
bool workArea(CRect& area)
{
	RECT r{};
	if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0))
		return false;
	area = r;
	return true;
}

// What the window layer leaves out of a top-level window's height on screen, where its rectangle
// is its client area alone: the caption the screen draws, and its menu bar.
int unseenHeight(HWND window)
{
	RECT outer{}, client{};
	::GetWindowRect(window, &outer);
	::GetClientRect(window, &client);
	if (outer.bottom - outer.top != client.bottom)
		return 0;
	return ::GetSystemMetrics(SM_CYCAPTION) + (::GetMenu(window) ? ::GetSystemMetrics(SM_CYMENU) : 0);
}
} // namespace

BEGIN_MESSAGE_MAP(CParticleDlg, CToolWindow)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_SHOWWINDOW()
ON_WM_CHAR()
ON_WM_VSCROLL()
ON_WM_HSCROLL()
ON_COMMAND(CmdCreate, &CParticleDlg::OnCreateNewPsWorkspace)
ON_COMMAND(CmdLoad, &CParticleDlg::OnLoadPSWorkspace)
ON_COMMAND(CmdSave, &CParticleDlg::OnSavePsWorkspace)
ON_COMMAND(CmdSaveAll, &CParticleDlg::OnSaveAllPsWorkspace)
ON_COMMAND(CmdViewFilenames, &CParticleDlg::OnViewFilenames)
ON_MESSAGE(WmFitTree, &CParticleDlg::OnFitTree)
ON_NOTIFY(TVN_ITEMEXPANDEDA, IdTree, &CParticleDlg::OnTreeExpanded)
END_MESSAGE_MAP()

// The place is written by OnDestroy, after the workspace question.
CParticleDlg::CParticleDlg(CModelInspector* main, CWnd* parent, CMainFrame* mainFrame, CAnimationDlg* animDlg)
    : CToolWindow(1006, 32838, "particle_dlg", false, mainFrame), MainFrame(mainFrame), _InspView(main)
{
	m_pParentWnd = parent;
	FontManager = &main->getFontManager();
	vxassertmsg(FontManager, ("FontManager = main->getFontManager()"));
	// Without a font file the viewer has no generator: the systems then draw no text.
	FontGenerator = main->getFontGenerator();
	CParticleSystem::LoadNames = true;
	ParticleTreeCtrl = new CParticleTreeCtrl(this);
	StartStopDlg = new CStartStopParticleSystem(this, animDlg);
	_InspView->addMainLoopCallBack(this);
}

CParticleDlg::~CParticleDlg()
{
	_InspView->removeMainLoopCallBack(this);
	delete ParticleTreeCtrl;
	ParticleTreeCtrl = nullptr;
	destroyAndDeleteWindow(CurrentRightPane);
	destroyAndDeleteWindow(StartStopDlg);
	if (_PW)
	{
		_PW->setModificationCallback(nullptr);
		delete _PW;
		_PW = nullptr;
	}
}

BOOL CParticleDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	CRect r;
	GetWindowRect(&r);
	ParticleTreeCtrl->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
	                             TVS_LINESATROOT | TVS_EDITLABELS | TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS,
	                         r, this, IdTree);
	ParticleTreeCtrl->SetImageList(&ParticleTreeCtrl->getImageList(), TreeNormalImages);
	ParticleTreeCtrl->ShowWindow(SW_SHOW);
	_PaneHolder.Create("#32770", "", WS_CHILD, CRect(0, 0, 1, 1), this, IdPaneHolder);
	_PaneScroll.Create(WS_CHILD | SBS_VERT, CRect(0, 0, PaneScrollWidth, 1), this, IdPaneScroll);
	// Made wider than tall: the window layer takes a bar's direction from its first shape.
	_PaneScrollAcross.Create(WS_CHILD | SBS_HORZ, CRect(0, 0, 2 * PaneScrollWidth, PaneScrollWidth), this,
	                         IdPaneScrollAcross);

	StartStopDlg->Create(IdPlaybackTemplate, this);

	_Menu.LoadMenu(IdMenu);
	SetMenu(&_Menu);
	updateMenu();

	_StatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM);
	// Its pane has no text of its own: it starts empty.
	const UINT indicator = ID_SEPARATOR;
	_StatusBar.SetIndicators(&indicator, 1);
	_StatusBar.SetPaneInfo(0, IdStatusPane, SBPS_NORMAL, computeStatusBarWidth());
	CRect client;
	GetClientRect(&client);
	OnSize(SIZE_RESTORED, client.Width(), client.Height());
	return TRUE;
}

void CParticleDlg::updateMenu()
{
	_Menu.CheckMenuItem(CmdViewFilenames,
	                    MF_BYCOMMAND | (ParticleTreeCtrl->getViewFilenameFlag() ? MF_CHECKED : MF_UNCHECKED));
}

CRect CParticleDlg::treeRect(int cx, int cy) const
{
	const int pane = CurrentRightPane ? paneShownWidth(cx) + 10 + (paneScrolls() ? PaneScrollWidth : 0) : 10;
	return CRect(0, 10, cx - pane, cy - _StatusBar.barHeight());
}

bool CParticleDlg::paneScrolls() const
{
	CRect client;
	if (!CurrentRightPane || !m_hWnd)
		return false;
	GetClientRect(&client);
	const int across = CurrRightPaneWidth > client.Width() - treeColumn() - 10 ? PaneScrollWidth : 0;
	return CurrRightPaneHeight > client.Height() - 10 - _StatusBar.barHeight() - across;
}

int CParticleDlg::paneShownWidth(int cx) const
{
	const int room = cx - treeColumn() - 10 - (paneScrolls() ? PaneScrollWidth : 0);
	return std::max(1, std::min(CurrRightPaneWidth, room));
}

bool CParticleDlg::paneScrollsAcross() const
{
	CRect client;
	if (!CurrentRightPane || !m_hWnd)
		return false;
	GetClientRect(&client);
	return paneShownWidth(client.Width()) < CurrRightPaneWidth;
}

int CParticleDlg::computeStatusBarWidth() const
{
	vxassert(ParticleTreeCtrl);
	CRect r;
	if (ParticleTreeCtrl->m_hWnd)
		ParticleTreeCtrl->GetClientRect(&r);
	return std::max(0, r.Width() - (CurrentRightPane ? 4 : 16));
}

int CParticleDlg::treeColumn() const
{
	return std::max(TreeLeast, treeTextsWidth());
}

int CParticleDlg::treeTextsWidth() const
{
	const CParticleTreeCtrl& tree = *ParticleTreeCtrl;
	if (!tree.m_hWnd)
		return 0;
	// The deepest row's indent and the widest text together, whichever rows they are: a tree's
	// column on screen is that wide.
	int deepest = 0, widest = 0;
	std::vector<HTREEITEM> rows;
	for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
		rows.push_back(item);
	while (!rows.empty())
	{
		const HTREEITEM item = rows.back();
		rows.pop_back();
		CRect text;
		if (!tree.GetItemRect(item, &text, TRUE))
			continue;
		deepest = std::max<int>(deepest, text.left);
		widest = std::max<int>(widest, text.Width());
		if (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)
			for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
				rows.push_back(child);
	}
	return widest ? deepest + widest : 0;
}

CSize CParticleDlg::getMinimumSize() const
{
	// The frame around the client area, across and down (its menu bar too).
	CSize frame(0, 0);
	if (m_hWnd)
	{
		CRect window, client;
		GetWindowRect(&window);
		GetClientRect(&client);
		frame = CSize(std::max(0, int(window.Width() - client.Width())),
		              std::max(0, int(window.Height() - client.Height())));
	}
	const int pane = CurrentRightPane ? CurrRightPaneWidth : 0;
	CSize least(150 + pane,
	            CurrentRightPane ? std::max(150, CurrRightPaneHeight + 10 + _StatusBar.barHeight() + frame.cy) : 150);
	// The tree as wide as its rows' texts, the pane and its gap (10) beside it.
	const int names = treeTextsWidth();
	if (names > 0)
		least.cx = std::max<int>(least.cx, names + pane + 10 + frame.cx);
	CRect area;
	if (!workArea(area))
		return least;
	// No wider than the screen for the names' sake.
	least.cx = std::max<int>(150 + pane, std::min<int>(least.cx, area.Width()));
	// No taller than the screen below the main window's bars: the page then scrolls in its pane,
	// beside its scroll bar.
	const std::optional<RECT> bars = mainBars(MainFrame);
	const int room = int(area.Height()) - unseenFrame() - (bars ? int(bars->bottom - bars->top) : 0);
	if (CurrentRightPane && least.cy > room)
	{
		least.cy = std::max(150, room);
		least.cx += PaneScrollWidth;
	}
	// Nor wider than the screen for the page's sake: the page then scrolls across in its pane,
	// above its scroll bar.
	const bool across = CurrentRightPane && least.cx > area.Width();
	if (across)
	{
		least.cx = area.Width();
		least.cy = std::min(least.cy + PaneScrollWidth, std::max(150, room));
	}
	// Nor so wide that its playback window finds no room beside it, above or below it, while half of
	// that width still leaves it: the page then scrolls across, not under that window.
	const CSize playback = playbackSize();
	const int beside = int(area.Width()) - playback.cx;
	const auto roomAround = [&]
	{
		CRect r;
		GetWindowRect(&r);
		const int x = std::clamp<int>(r.left, area.left, std::max<int>(area.left, area.right - least.cx));
		const int y = std::clamp<int>(r.top, area.top, std::max<int>(area.top, area.bottom - least.cy));
		return x - area.left >= playback.cx || area.right - (x + least.cx) >= playback.cx ||
		       y - area.top >= playback.cy || area.bottom - (y + least.cy + unseenFrame()) >= playback.cy;
	};
	_NarrowedForPlayback =
	    CurrentRightPane && playback.cx > 0 && least.cx > beside && 2 * beside >= least.cx && !roomAround();
	if (_NarrowedForPlayback)
	{
		least.cx = beside;
		if (!across)
			least.cy = std::min(least.cy + PaneScrollWidth, std::max(150, room));
	}
	return least;
}

CSize CParticleDlg::playbackSize() const
{
	if (!StartStopDlg || !StartStopDlg->m_hWnd || !StartStopDlg->IsWindowVisible())
		return CSize(0, 0);
	RECT r{};
	if (!VXUI::screenPlace(StartStopDlg->m_hWnd, r))
	{
		StartStopDlg->GetWindowRect(&r);
		r.bottom += unseenHeight(StartStopDlg->m_hWnd);
	}
	return CSize(int(r.right - r.left), int(r.bottom - r.top));
}

void CParticleDlg::treeTextsChanged()
{
	if (!m_hWnd || _TreeFitPosted)
		return;
	_TreeFitPosted = true;
	PostMessage(WmFitTree, 0, 0);
}

LRESULT CParticleDlg::OnFitTree(WPARAM, LPARAM)
{
	_TreeFitPosted = false;
	takeMinimumSize(false);
	return 0;
}

void CParticleDlg::OnTreeExpanded(NMHDR*, LRESULT* result)
{
	treeTextsChanged();
	*result = 0;
}

void CParticleDlg::takeMinimumSize(bool moved)
{
	if (!m_hWnd)
		return;
	CRect r;
	GetWindowRect(&r);
	// The size it has of its own (the user's, the one kept from the last session): what it grows
	// for a page or the tree's names beyond that, it gives back once they need less.
	if (!_OwnSize || !(r.Size() == _FittedSize))
		_OwnSize = r.Size();
	const CSize min = getMinimumSize();
	const CSize fit(std::max<int>(_OwnSize->cx, min.cx), std::max<int>(_OwnSize->cy, min.cy));
	// Narrowed for its playback window, it leaves that window's room on one side.
	int left = r.left;
	CRect area;
	if (const int playback = playbackSize().cx; _NarrowedForPlayback && workArea(area) &&
	                                            fit.cx + playback <= area.Width() && left - area.left < playback &&
	                                            area.right - (left + fit.cx) < playback)
		left = left - area.left < area.right - (left + fit.cx) ? int(area.right) - playback - fit.cx
		                                                       : int(area.left) + playback;
	if (moved || !(fit == r.Size()) || left != r.left)
		MoveWindow(left, r.top, fit.cx, fit.cy);
	const bool gaveBack = fit.cx < r.Width() || fit.cy < r.Height();
	keepInsideScreen();
	keepPlaybackClear(gaveBack);
	GetWindowRect(&r);
	_FittedSize = r.Size();
}

int CParticleDlg::unseenFrame() const
{
	return m_hWnd ? unseenHeight(m_hWnd) : 0;
}

namespace
{
// A bar over the page's length, a page of what shows of it.
void setScrollSpan(CScrollBar& bar, int length, int shown)
{
	SCROLLINFO info{};
	info.cbSize = sizeof(info);
	info.fMask = SIF_RANGE | SIF_PAGE;
	info.nMin = 0;
	info.nMax = length - 1;
	info.nPage = UINT(shown);
	bar.SetScrollInfo(&info);
}

// Where a scroll bar's code takes the pane from at, by lines of 20 pixels or pages of what shows.
int scrolledTo(UINT code, UINT pos, int at, int shown, int end)
{
	const int line = 20, page = std::max(line, shown - line);
	switch (code)
	{
		case SB_LINEUP:
			return at - line;
		case SB_LINEDOWN:
			return at + line;
		case SB_PAGEUP:
			return at - page;
		case SB_PAGEDOWN:
			return at + page;
		case SB_THUMBTRACK:
		case SB_THUMBPOSITION:
			return int(pos);
		case SB_TOP:
			return 0;
		case SB_BOTTOM:
			return end;
		default:
			return at;
	}
}
} // namespace

void CParticleDlg::OnSize(UINT type, int cx, int cy)
{
	// A page grown since it was shown (an attribute editor in another mode) is shown whole; the
	// window takes its minimum size again, as when the tree's texts change.
	if (CurrentRightPane && CurrentRightPane->m_hWnd)
	{
		CRect page;
		CurrentRightPane->GetClientRect(&page);
		if (page.Width() > CurrRightPaneWidth || page.Height() > CurrRightPaneHeight)
		{
			CurrRightPaneWidth = std::max<int>(CurrRightPaneWidth, page.Width());
			CurrRightPaneHeight = std::max<int>(CurrRightPaneHeight, page.Height());
			treeTextsChanged();
		}
	}
	if (ParticleTreeCtrl->m_hWnd && m_hWnd)
	{
		const CRect r = treeRect(cx, cy);
		ParticleTreeCtrl->MoveWindow(&r);
		if (CurrentRightPane && CurrentRightPane->m_hWnd && _PaneHolder.m_hWnd)
		{
			// The pane's whole height, so that nothing of a page is cut where the window has room.
			const bool scrolls = paneScrolls(), across = paneScrollsAcross();
			const int width = paneShownWidth(cx);
			const int shown = std::max<int>(
			    {1, r.Height() - (across ? PaneScrollWidth : 0), scrolls || across ? 0 : CurrRightPaneHeight});
			_PaneHolder.MoveWindow(r.right + 10, r.top, width, shown);
			if (across)
			{
				_PaneScrollAcross.MoveWindow(r.right + 10, r.top + shown, width, PaneScrollWidth);
				setScrollSpan(_PaneScrollAcross, CurrRightPaneWidth, width);
			}
			_PaneScrollAcross.ShowWindow(across ? SW_SHOW : SW_HIDE);
			if (scrolls)
			{
				_PaneScroll.MoveWindow(r.right + 10 + width, r.top, PaneScrollWidth, shown);
				setScrollSpan(_PaneScroll, CurrRightPaneHeight, shown);
			}
			_PaneScroll.ShowWindow(scrolls ? SW_SHOW : SW_HIDE);
			_PaneScrollX = across ? _PaneScrollX : 0;
			scrollPaneAcrossTo(_PaneScrollX);
			scrollPaneTo(scrolls ? _PaneScrollPos : 0);
		}
	}
	CToolWindow::OnSize(type, cx, cy);
	if (_StatusBar.m_hWnd)
	{
		_StatusBar.SetPaneInfo(0, IdStatusPane, SBPS_NORMAL, computeStatusBarWidth());
		_StatusBar.MoveWindow(0, cy - _StatusBar.barHeight(), cx, _StatusBar.barHeight());
	}
}

void CParticleDlg::OnGetMinMaxInfo(MINMAXINFO* mmi)
{
	const CSize min = getMinimumSize();
	mmi->ptMinTrackSize.x = min.cx;
	mmi->ptMinTrackSize.y = min.cy;
}

void CParticleDlg::OnShowWindow(BOOL show, UINT status)
{
	CToolWindow::OnShowWindow(show, status);
	if (StartStopDlg->m_hWnd)
		StartStopDlg->ShowWindow(show ? SW_SHOW : SW_HIDE);
	// Its template's size in a large font can be more than a small screen holds.
	if (show)
	{
		keepInsideScreen();
		return;
	}
	// The editor's other windows (a direction, a gradient, opened from its pages) close with it:
	// none is left editing a system whose editor is gone.
	for (HWND window : VXUI::windowsOfTheirOwn())
		if (window != m_hWnd && window != StartStopDlg->m_hWnd && VXUI::state(window).Visible &&
		    isWindowOrChild(m_hWnd, ::GetParent(window)))
			::SendMessageA(window, WM_CLOSE, 0, 0);
}

void CParticleDlg::scrollPaneTo(int pos)
{
	CRect shown;
	_PaneHolder.GetClientRect(&shown);
	_PaneScrollPos = std::clamp(pos, 0, std::max(0, CurrRightPaneHeight - shown.Height()));
	if (_PaneScroll.m_hWnd)
		_PaneScroll.SetScrollPos(_PaneScrollPos);
	if (CurrentRightPane && CurrentRightPane->m_hWnd)
		CurrentRightPane->MoveWindow(-_PaneScrollX, -_PaneScrollPos, CurrRightPaneWidth, CurrRightPaneHeight);
}

void CParticleDlg::scrollPaneAcrossTo(int pos)
{
	CRect shown;
	_PaneHolder.GetClientRect(&shown);
	_PaneScrollX = std::clamp(pos, 0, std::max(0, CurrRightPaneWidth - shown.Width()));
	if (_PaneScrollAcross.m_hWnd)
		_PaneScrollAcross.SetScrollPos(_PaneScrollX);
	if (CurrentRightPane && CurrentRightPane->m_hWnd)
		CurrentRightPane->MoveWindow(-_PaneScrollX, -_PaneScrollPos, CurrRightPaneWidth, CurrRightPaneHeight);
}

void CParticleDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
	if (!paneScrolled(code, pos, bar))
		CToolWindow::OnVScroll(code, pos, bar);
}

void CParticleDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	if (!paneScrolled(code, pos, bar))
		CToolWindow::OnHScroll(code, pos, bar);
}

bool CParticleDlg::paneScrolled(UINT code, UINT pos, CScrollBar* bar)
{
	const bool down = bar && bar->m_hWnd == _PaneScroll.m_hWnd, across = bar && bar->m_hWnd == _PaneScrollAcross.m_hWnd;
	if (!down && !across)
		return false;
	CRect shown;
	_PaneHolder.GetClientRect(&shown);
	if (down)
		scrollPaneTo(scrolledTo(code, pos, _PaneScrollPos, shown.Height(), CurrRightPaneHeight));
	else
		scrollPaneAcrossTo(scrolledTo(code, pos, _PaneScrollX, shown.Width(), CurrRightPaneWidth));
	return true;
}

void CParticleDlg::keepInsideScreen()
{
	CRect area, r;
	if (!workArea(area) || !m_hWnd)
		return;
	GetWindowRect(&r);
	const int menu = unseenFrame();
	const int width = std::min<int>(r.Width(), area.Width());
	int height = std::min<int>(r.Height(), area.Height() - menu);
	// One that has no place yet and has room beside or under the main window's bars is sized only:
	// the screen opens it beside the main window, clear of them.
	const std::optional<RECT> bars = mainBars(MainFrame);
	const bool roomOffTheBars = !bars || width <= std::max<int>(bars->left - area.left, area.right - bars->right) ||
	                            height <= area.bottom - menu - bars->bottom;
	RECT shown{};
	const bool placeOfItsOwn = VXUI::state(m_hWnd).Placed || VXUI::screenPlace(m_hWnd, shown) || !roomOffTheBars;
	const int x = placeOfItsOwn ? std::max<int>(area.left, std::min<int>(r.left, area.right - width)) : int(r.left);
	int y = placeOfItsOwn ? std::max<int>(area.top, std::min<int>(r.top, area.bottom - menu - height)) : int(r.top);
	// Over the main window, it covers the view, not the bars: below them, shorter where it must.
	if (placeOfItsOwn && bars && x < bars->right && bars->left < x + width && y < bars->bottom &&
	    bars->top < y + height)
	{
		y = std::max<int>(y, bars->bottom);
		height = std::max(1, std::min<int>(height, area.bottom - menu - y));
	}
	if (x != r.left || y != r.top || width != r.Width() || height != r.Height())
		MoveWindow(x, y, width, height);
}

void CParticleDlg::keepPlaybackClear(bool editorGaveBack)
{
	CRect area, editor, playback;
	if (!workArea(area) || !m_hWnd || !StartStopDlg->m_hWnd || !StartStopDlg->IsWindowVisible())
		return;
	GetWindowRect(&editor);
	editor.bottom += unseenFrame();
	StartStopDlg->GetWindowRect(&playback);
	playback.bottom += unseenHeight(StartStopDlg->m_hWnd);
	// At the size the screen shows it: shorter than its template where its controls scroll.
	if (RECT shown{}; VXUI::screenPlace(StartStopDlg->m_hWnd, shown))
	{
		playback.right = playback.left + (shown.right - shown.left);
		playback.bottom = playback.top + (shown.bottom - shown.top);
	}
	const auto covered = [&](const RECT& r) {
		return r.left < playback.right && playback.left < r.right && r.top < playback.bottom && playback.top < r.bottom;
	};
	std::vector<RECT> others;
	for (HWND window : VXUI::windowsOfTheirOwn())
		if (window != m_hWnd && window != StartStopDlg->m_hWnd && ::IsWindowVisible(window))
		{
			RECT r{};
			::GetWindowRect(window, &r);
			r.bottom += unseenHeight(window);
			others.push_back(r);
		}
	// Placed again when it covers the editor, or, once the editor gave back room, another window.
	if (!covered(editor) && !(editorGaveBack && std::any_of(others.begin(), others.end(), covered)))
		return;
	// The main window's bars kept clear before all, then the editor's caption and menu bar: where it
	// must cover the editor, it covers its tree and page, not its commands.
	std::vector<RECT> keepClear;
	const std::optional<RECT> main = mainBars(MainFrame);
	if (main)
		keepClear.push_back(*main);
	const SIZE size{playback.Width(), playback.Height()};
	// Down to the tree's first row, as the screen shows them.
	int barsHeight = unseenFrame();
	if (RECT shown{}, tree{}; ParticleTreeCtrl && VXUI::screenPlace(m_hWnd, shown) &&
	                          VXUI::screenPlace(ParticleTreeCtrl->m_hWnd, tree) && tree.top > shown.top)
		barsHeight = int(tree.top - shown.top);
	auto barsOf = [&](const CRect& r) { return RECT{r.left, r.top, r.right, r.top + barsHeight}; };
	auto covers = [&](POINT at, const RECT& b)
	{ return at.x < b.right && b.left < at.x + size.cx && at.y < b.bottom && b.top < at.y + size.cy; };
	keepClear.push_back(barsOf(editor));
	POINT at = VXUI::placeBeside(size, editor, others, area, true, keepClear);
	// Where no place leaves them clear, the editor goes up as far as it may (below the main
	// window's bars), when that makes room for the playback window under its bars.
	LONG highest = area.top;
	if (main && editor.left < main->right && main->left < editor.right)
		highest = std::max<LONG>(highest, main->bottom);
	if (covers(at, keepClear.back()) && highest < editor.top)
	{
		CRect raised = editor;
		raised.OffsetRect(0, highest - editor.top);
		keepClear.back() = barsOf(raised);
		const POINT below = VXUI::placeBeside(size, raised, others, area, true, keepClear);
		if (!covers(below, keepClear.back()))
		{
			SetWindowPos(nullptr, raised.left, raised.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
			at = below;
		}
	}
	StartStopDlg->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CParticleDlg::OnChar(UINT ch, UINT repeat, UINT flags)
{
	if (ch == ' ' || ch == 'p' || ch == 'P')
		StartStopDlg->toggle();
	CToolWindow::OnChar(ch, repeat, flags);
}

void CParticleDlg::OnDestroy()
{
	// Too late to stay: asked without Cancel.
	if (!_CloseAgreed)
		checkModifiedWorkspace(false);
	setRightPane(nullptr);
	saveWindowPosition(this, SubKey);
	CDialog::OnDestroy();
}

void CParticleDlg::setRightPane(CWnd* pane)
{
	if (pane == CurrentRightPane)
		return;
	destroyAndDeleteWindow(CurrentRightPane);
	CurrentRightPane = pane;
	_PaneScrollPos = _PaneScrollX = 0;
	if (pane)
	{
		CRect r;
		pane->GetClientRect(&r);
		CurrRightPaneWidth = r.Width();
		CurrRightPaneHeight = r.Height();
		if (_PaneHolder.m_hWnd && pane->m_hWnd)
		{
			pane->SetParent(&_PaneHolder);
			pane->MoveWindow(0, 0, CurrRightPaneWidth, CurrRightPaneHeight);
		}
		pane->ShowWindow(SW_SHOW);
	}
	if (_PaneHolder.m_hWnd)
		_PaneHolder.ShowWindow(pane ? SW_SHOW : SW_HIDE);
	if (_PaneScroll.m_hWnd && !pane)
		_PaneScroll.ShowWindow(SW_HIDE);
	if (_PaneScrollAcross.m_hWnd && !pane)
		_PaneScrollAcross.ShowWindow(SW_HIDE);
	if (!m_hWnd)
		return;
	CRect client;
	GetClientRect(&client);
	SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
	// Moved to its own place, the window takes the minimum size again.
	takeMinimumSize(true);
	if (CurrentRightPane)
		CurrentRightPane->Invalidate();
	Invalidate();
	ParticleTreeCtrl->Invalidate();
}

void CParticleDlg::setStatusBarText(const std::string& text)
{
	if (_StatusBar.m_hWnd)
		_StatusBar.SetPaneText(0, text.c_str());
}

void CParticleDlg::setActiveNode(CParticleWorkspace::CNode* node)
{
	if (node == _ActiveNode)
		return;
	_ActiveNode = node;
	StartStopDlg->changeActiveNode(node);
	if (!MainFrame)
		return;
	CParticleSystemModel* psm = node ? node->getPSModel() : nullptr;
	switch (MainFrame->MoveMode)
	{
		case 4:
			_InspView->getMouseListener().setModelMatrix(psm ? psm->getMatrix() : CMatrix());
			break;
		case 5:
			_InspView->getMouseListener().setModelMatrix(psm ? psm->getUserMatrix() : CMatrix());
			break;
		default:
			break;
	}
}

CParticleSystemModel* CParticleDlg::getModelFromPS(CParticleSystem* ps) const
{
	if (!_PW || !ps)
		return nullptr;
	CParticleWorkspace::CNode* node = _PW->getNodeFromPS(ps);
	return node ? node->getPSModel() : nullptr;
}

CMatrix CParticleDlg::getPSMatrix() const
{
	CParticleSystemModel* psm = _ActiveNode ? _ActiveNode->getPSModel() : nullptr;
	return psm ? psm->getMatrix() : CMatrix();
}

CMatrix CParticleDlg::getPSWorldMatrix() const
{
	CParticleSystemModel* psm = _ActiveNode ? _ActiveNode->getPSModel() : nullptr;
	return psm ? psm->getWorldMatrix() : CMatrix();
}

void CParticleDlg::setPSMatrix(const CMatrix& mat)
{
	if (CParticleSystemModel* psm = _ActiveNode ? _ActiveNode->getPSModel() : nullptr)
		psm->setMatrix(mat);
}

void CParticleDlg::setPSWorldMatrix(const CMatrix& mat)
{
	CParticleSystemModel* psm = _ActiveNode ? _ActiveNode->getPSModel() : nullptr;
	if (!psm)
		return;
	// The parent's inverse world matrix: local times the inverse of the world matrix.
	CMatrix parentInverse;
	parentInverse.setMulMatrix(psm->getMatrix(), psm->getWorldMatrix().inverted());
	parentInverse.normalize(CMatrix::XYZ);
	CMatrix local;
	local.setMulMatrix(parentInverse, mat);
	local.normalize(CMatrix::XYZ);
	psm->setMatrix(local);
}

void CParticleDlg::moveElement(const CMatrix& mat)
{
	ParticleTreeCtrl->moveElement(mat);
}

CMatrix CParticleDlg::getElementMatrix() const
{
	return ParticleTreeCtrl->getElementMatrix();
}

bool CParticleDlg::isActiveSystemStuckToBone() const
{
	return _ActiveNode && _ActiveNode->getParentSkel() != nullptr;
}

void CParticleDlg::stickPSToSkeleton(CParticleWorkspace::CNode* node, CSkeletonModel* skel, uint32 bone,
                                     const std::string& parentSkelName, const std::string& parentBoneName)
{
	if (!node)
		return;
	node->stickPSToSkeleton(skel, bone, parentSkelName, parentBoneName);
	if (skel && MainFrame)
	{
		if (MainFrame->isMoveFX())
			MainFrame->runCommand(32905);
		if (CWnd* view = MainFrame->GetActiveView())
			view->Invalidate();
	}
}

void CParticleDlg::unstickPSFromSkeleton(CParticleWorkspace::CNode* node)
{
	if (!node)
		return;
	node->unstickPSFromSkeleton();
	if (CWnd* view = MainFrame ? MainFrame->GetActiveView() : nullptr)
		view->Invalidate();
}

void CParticleDlg::goPostRender()
{
	if (!_ActiveNode || !_ActiveNode->isLoaded())
		return;
	CParticleSystem* ps = _ActiveNode->getPSPointer();
	IDriver* driver = CVYXU::Driver;
	if (driver && StartStopDlg->isBBoxDisplayEnabled())
	{
		driver->setupModelMatrix(ps->getCoordSystemInfo().Matrix ? ps->getSysMat() : CMatrix());
		if (_AutoUpdateBBox)
		{
			// Measured from the particles: a system that keeps a precomputed box would only
			// hand that box back.
			CAABBox currBBox;
			ps->recomputeBBox(currBBox);
			if (_ResetAutoBBox)
			{
				_ResetAutoBBox = false;
				_CurrBBox = currBBox;
			}
			else
			{
				CPSUtil::drawWireBox(*driver, _CurrBBox, CRGBA(0, 0, 255, 255));
				_CurrBBox = CAABBox::computeAABBoxUnion(currBBox, _CurrBBox);
			}
			// A system that computes its own box keeps it.
			if (!ps->getAutoComputeBBox())
				ps->setPrecomputedBBox(_CurrBBox);
		}
		else
			_CurrBBox = ps->getPrecomputedBBox();
		CPSUtil::drawWireBox(*driver, _CurrBBox,
		                     ps->getAutoComputeBBox() ? CRGBA(255, 255, 255, 255) : CRGBA(255, 0, 0, 255));
	}
	vxassert(_InspView);
	if (CParticleSystemModel* psm = _ActiveNode->getPSModel())
		psm->setUserMatrix(_InspView->getFXUserMatrix());
}

bool CParticleDlg::loadPS(CWnd& parent, CParticleWorkspace::CNode& psNode, TReportMode reportMode)
{
	bool loaded = false;
	std::string error;
	try
	{
		loaded = psNode.loadPS();
		if (!loaded)
			error = psNode.getFilename() + " : " + getStrRsc(32897);
	}
	catch (const Exception& e)
	{
		error = e.what();
	}
	if (loaded)
	{
		setStatusBarText(psNode.getFullPath() + " " + getStrRsc(32905));
		if (psNode.getPSPointer()->findEmitterLoop())
			localizedMessageBox(m_hWnd, 32882, 32863, Warning);
		return reportMode != Silent;
	}
	switch (reportMode)
	{
		case Silent:
			return false;
		case ReportError:
			localizedMessageBox(parent.m_hWnd, error.c_str(), 32861, Warning);
			return true;
		case ReportErrorSkippable:
		{
			CSkippableMessageBox smb(getStrRsc(32861), error, &parent);
			smb.DoModal();
			return !smb.getBypassFlag();
		}
		default:
			vxassert(0);
			return false;
	}
}

namespace
{

bool fileIn(const std::filesystem::path& folder, const std::string& name, bool below)
{
	std::error_code error;
	if (std::filesystem::is_regular_file(folder / name, error))
		return true;
	if (!below)
		return false;
	// A bounded walk: a huge tree is not searched to its end at each save.
	size_t seen = 0;
	for (auto it = std::filesystem::recursive_directory_iterator(
	         folder, std::filesystem::directory_options::skip_permission_denied, error);
	     !error && it != std::filesystem::recursive_directory_iterator() && ++seen < 200000; it.increment(error))
		if (it->path().filename() == name && it->is_regular_file(error))
			return true;
	return false;
}

} // namespace

std::vector<std::string> CParticleDlg::texturesNotFoundLater(CParticleWorkspace::CNode& psNode,
                                                             const std::string& fullPath)
{
	std::vector<std::string> lost;
	VX3D::CParticleSystem* ps = psNode.getPSPointer();
	if (!ps || !CVYXU::Driver)
		return lost;
	VX3D::TPSTextureList textures;
	ps->enumTexs(textures, *CVYXU::Driver);
	const std::filesystem::path beside = std::filesystem::path(fullPath).parent_path();
	for (const auto& texture : textures)
	{
		auto* file = dynamic_cast<VX3D::CTextureFile*>(texture.getPtr());
		if (!file || file->getFileName().empty())
			continue;
		const std::string name = CFile::getFilename(file->getFileName());
		if (std::find(lost.begin(), lost.end(), name) != lost.end() || fileIn(beside, name, false))
			continue;
		bool found = false;
		for (const auto& [folder, below] : _InspView->getConfigSearchPaths())
			found = found || fileIn(folder, name, below);
		if (!found)
			lost.push_back(name);
	}
	return lost;
}

std::vector<std::string> CParticleDlg::texturesMissing(CParticleWorkspace::CNode& psNode)
{
	std::vector<std::string> missing;
	VX3D::CParticleSystem* ps = psNode.getPSPointer();
	if (!ps || !CVYXU::Driver)
		return missing;
	VX3D::TPSTextureList textures;
	ps->enumTexs(textures, *CVYXU::Driver);
	for (const auto& texture : textures)
	{
		const std::string name = textureFileName(texture.getPtr());
		if (isTextureFileMissing(name) && std::find(missing.begin(), missing.end(), name) == missing.end())
			missing.push_back(name);
	}
	return missing;
}

std::vector<std::string> CParticleDlg::meshShapesMissing(CParticleWorkspace::CNode& psNode)
{
	std::vector<std::string> missing;
	VX3D::CParticleSystem* ps = psNode.getPSPointer();
	if (!ps)
		return missing;
	for (uint32 k = 0; k < ps->getNbProcess(); ++k)
		if (auto* loc = dynamic_cast<VX3D::CPSLocated*>(ps->getProcess(k)))
			for (uint32 b = 0; b < loc->getNbBoundObjects(); ++b)
				if (auto* mesh = dynamic_cast<VX3D::CPSMesh*>(loc->getBoundObject(b)))
				{
					const std::string& name = mesh->getShape();
					if (isTextureFileMissing(name) && std::find(missing.begin(), missing.end(), name) == missing.end())
						missing.push_back(name);
				}
	return missing;
}

// Textures found this run only (a folder the chooser added) are named, and may be copied beside
// the file: the user is asked, nothing is copied unasked.
void CParticleDlg::offerToCopyTextures(CWnd& parent, CParticleWorkspace::CNode& psNode, const std::string& fullPath)
{
	const std::vector<std::string> lost = texturesNotFoundLater(psNode, fullPath);
	if (lost.empty())
		return;
	std::string names;
	for (const std::string& name : lost)
		names += (names.empty() ? "" : ", ") + name;
	const std::string file = CFile::getFilename(fullPath);
	const std::string text = file +
	                         ": textures not found beside it nor on the search paths, missing when it is opened "
	                         "again: " +
	                         names;
	vxwarning("%s", text.c_str());
	setStatusBarText(text);
	const std::string question = text + "\n\nCopy them beside " + file + "?";
	if (::MessageBoxA(parent.m_hWnd, question.c_str(), "Textures", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
		return;
	const std::filesystem::path beside = std::filesystem::path(fullPath).parent_path();
	std::string failed;
	for (const std::string& name : lost)
	{
		const std::string from = CPath::lookup(name, false, false);
		if (from.empty() || !CFile::copyFile((beside / name).string(), from, true))
			failed += (failed.empty() ? "" : ", ") + name;
	}
	if (!failed.empty())
	{
		const std::string warning = file + ": textures not copied: " + failed;
		vxwarning("%s", warning.c_str());
		setStatusBarText(warning);
		::MessageBoxA(parent.m_hWnd, warning.c_str(), "Textures", MB_OK | MB_ICONWARNING);
	}
	else
		setStatusBarText(file + ": textures copied beside it: " + names);
}

bool CParticleDlg::savePSAs(CWnd& parent, CParticleWorkspace::CNode& psNode, const std::string& fullPath,
                            bool askToContinue)
{
	vxassertmsg(psNode.getPSPointer(), ("psNode.getPSPointer()"));
	if (!psNode.getPSPointer())
		return true;
	if (psNode.isAutoCountStale() && psNode.getPSPointer()->getAutoCountFlag())
		localizedMessageBox(m_hWnd, (psNode.getFilename() + getStrRsc(32862)).c_str(), 32863, Warning);
	StartStopDlg->stop();
	try
	{
		psNode.savePSAs(fullPath);
		psNode.setModified(false);
		setStatusBarText(fullPath + " " + getStrRsc(32904));
		offerToCopyTextures(parent, psNode, fullPath);
		return true;
	}
	catch (const Exception& e)
	{
		if (askToContinue)
			return localizedMessageBox(parent.m_hWnd, (fileErrorText(e) + getStrRsc(32886)).c_str(), 32861,
			                           MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
		localizedMessageBox(parent.m_hWnd, fileErrorText(e).c_str(), 32861, Warning);
		return false;
	}
}

bool CParticleDlg::savePS(CWnd& parent, CParticleWorkspace::CNode& psNode, bool askToContinue)
{
	return savePSAs(parent, psNode, psNode.getFullPath(), askToContinue);
}

bool CParticleDlg::saveWorkspaceStructure()
{
	vxassert(_PW);
	if (!_PW)
		return true;
	try
	{
		_PW->save();
		setStatusBarText(_PW->getFilename() + " " + getStrRsc(32904));
		return true;
	}
	catch (const EStream& e)
	{
		localizedMessageBox(m_hWnd, fileErrorText(e).c_str(), 32861, Warning);
		setStatusBarText(e.what());
		return false;
	}
}

bool CParticleDlg::saveWorkspaceContent(bool askToSaveEachFile, bool mayCancel)
{
	StartStopDlg->stop();
	bool saved = true;
	bool saveAll = !askToSaveEachFile;
	for (uint32 k = 0; _PW && k < _PW->getNumNode(); ++k)
	{
		CParticleWorkspace::CNode* node = _PW->getNode(k);
		if (!node->isModified() || !node->isLoaded())
			continue;
		const bool askToContinue = k + 1 != _PW->getNumNode();
		if (!saveAll)
		{
			CSaveOptionsDlg sod(getStrRsc(32885), node->getFilename() + getStrRsc(32884), this, mayCancel);
			sod.DoModal();
			const CSaveOptionsDlg::TAnswer answer = sod.getSelection();
			if (answer == CSaveOptionsDlg::Cancel)
			{
				saved = false;
				break;
			}
			if (answer == CSaveOptionsDlg::No)
				continue;
			if (answer == CSaveOptionsDlg::SaveNone)
				break;
			if (answer == CSaveOptionsDlg::SaveAll)
				saveAll = true;
		}
		const bool goOn = savePS(*this, *node, askToContinue);
		if (node->isModified())
			saved = false;
		if (!goOn)
			break;
	}
	setStatusBarText(getStrRsc(32906));
	return saved;
}

bool CParticleDlg::checkModifiedWorkspace(bool mayCancel)
{
	if (!_PW)
		return true;
	bool saved = true;
	if (_PW->isModified())
		switch (localizedMessageBox(m_hWnd, 32883, 32900, (mayCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION))
		{
			case IDYES:
				saved = saveWorkspaceStructure();
				break;
			case IDNO:
				break;
			default:
				return false;
		}
	if (_PW && _PW->isContentModified())
		saved = saveWorkspaceContent(true, mayCancel) && saved;
	return saved;
}

bool CParticleDlg::mayLetSystemGo(CParticleWorkspace::CNode& node)
{
	if (!node.isModified() || !node.isLoaded())
		return true;
	switch (localizedMessageBox(m_hWnd, (node.getFilename() + getStrRsc(32884)).c_str(), 32885,
	                            MB_YESNOCANCEL | MB_ICONQUESTION))
	{
		case IDYES:
			savePS(*this, node, false);
			return !node.isModified();
		case IDNO:
			return true;
		default:
			return false;
	}
}

bool CParticleDlg::checkModifiedBeforeClose()
{
	return _CloseAgreed || checkModifiedWorkspace();
}

void CParticleDlg::closeWorkspace()
{
	setActiveNode(nullptr);
	ParticleTreeCtrl->setActiveNode(nullptr);
	ParticleTreeCtrl->reset();
	// No page may outlive the element it edits.
	setRightPane(nullptr);
	if (_PW)
	{
		_PW->setModificationCallback(nullptr);
		delete _PW;
	}
	_PW = nullptr;
}

void CParticleDlg::loadWorkspace(const std::string& fullPath)
{
	auto newPW = std::make_unique<CParticleWorkspace>();
	newPW->init(_InspView, fullPath, FontManager, FontGenerator);
	newPW->setModificationCallback(ParticleTreeCtrl);
	try
	{
		newPW->load();
		setStatusBarText(fullPath + " " + getStrRsc(32905));
	}
	catch (const EStream& e)
	{
		// The open workspace stays: the damaged file is not taken for an empty workspace.
		localizedMessageBox(m_hWnd, e.what(), 32861, Warning);
		newPW->setModificationCallback(nullptr);
		setStatusBarText(getStrRsc(32906));
		return;
	}
	TReportMode reportMode = ReportErrorSkippable;
	CParticleWorkspace::CNode* firstLoaded = nullptr;
	for (uint32 k = 0; k < newPW->getNumNode(); ++k)
	{
		CParticleWorkspace::CNode* node = newPW->getNode(k);
		if (!loadPS(*this, *node, reportMode))
			reportMode = Silent;
		if (!firstLoaded && node->isLoaded())
			firstLoaded = node;
	}
	closeWorkspace();
	_PW = newPW.release();
	ParticleTreeCtrl->buildTreeFromWorkspace(*_PW);
	setActiveNode(firstLoaded);
	ParticleTreeCtrl->setActiveNode(firstLoaded);
	ParticleTreeCtrl->expandRoot();
	setStatusBarText(getStrRsc(32906));
	// The systems' textures found nowhere, drawn as the placeholder, and their mesh particles'
	// shapes, drawn as the dummy mesh: each told once, all together.
	const auto tell = [this](auto lister, const char* what, const char* caption)
	{
		std::string missing;
		for (uint32 k = 0; k < _PW->getNumNode(); ++k)
			for (const std::string& name : (this->*lister)(*_PW->getNode(k)))
				missing += "\n" + _PW->getNode(k)->getFilename() + ": " + name;
		if (!missing.empty())
			::MessageBoxA(
			    m_hWnd,
			    (std::string(what) + " not found beside their systems nor on the search paths:" + missing).c_str(),
			    caption, MB_OK | MB_ICONWARNING);
	};
	tell(&CParticleDlg::texturesMissing, "Textures", "Textures");
	tell(&CParticleDlg::meshShapesMissing, "Mesh shapes", "Shapes");
}

void CParticleDlg::OnCreateNewPsWorkspace()
{
	// A save that failed keeps the workspace and its edit, as a close does.
	if (!checkModifiedWorkspace())
		return;
	CCreateFileDlg cf(getStrRsc(32887), "", "pws", this);
	if (cf.DoModal() != IDOK)
		return;
	if (!cf.touchFile())
		return;
	auto newPW = std::make_unique<CParticleWorkspace>();
	newPW->setModificationCallback(ParticleTreeCtrl);
	newPW->init(_InspView, cf.getFullPath(), FontManager, FontGenerator);
	try
	{
		newPW->save();
	}
	catch (const EStream& e)
	{
		localizedMessageBox(m_hWnd, e.what(), 32861, Warning);
	}
	closeWorkspace();
	_PW = newPW.release();
	ParticleTreeCtrl->buildTreeFromWorkspace(*_PW);
}

void CParticleDlg::OnLoadPSWorkspace()
{
	if (!checkModifiedWorkspace())
		return;
	if (auto path = askFileToOpen(this, {".pws", "*.pws", 0, "particle workspaces(*.pws)|*.pws||"}))
		loadWorkspace(*path);
}

void CParticleDlg::OnSavePsWorkspace()
{
	if (!_PW)
		return;
	saveWorkspaceStructure();
	saveWorkspaceContent(true);
}

void CParticleDlg::OnSaveAllPsWorkspace()
{
	if (!_PW)
		return;
	saveWorkspaceStructure();
	saveWorkspaceContent(false);
}

void CParticleDlg::OnViewFilenames()
{
	ParticleTreeCtrl->setViewFilenameFlag(!ParticleTreeCtrl->getViewFilenameFlag());
	updateMenu();
}

} // namespace VXMI
