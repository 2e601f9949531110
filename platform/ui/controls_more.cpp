// Scroll bars, spin buttons, sliders' steps, edit lines, owner-drawn lists and buttons, and the
// user's actions on them.
#include <algorithm>
#include <cstring>

#include "model_internal.h"

namespace VXUI
{

// Both owner-draw styles count, but only for a list box: the same bits on another kind of control
// mean something else.
static bool ownerDrawnList(const CWindow* w)
{
	return w->Kind == KindListBox && (w->Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
}

// An ordinary list always keeps strings; LBS_HASSTRINGS matters only once the list is owner-drawn.
static bool keepsStrings(const CWindow* w)
{
	return !ownerDrawnList(w) || (w->Style & LBS_HASSTRINGS);
}

// The lines of an edit's text, split at "\r\n" (or a lone "\n").
static std::vector<std::string> linesOf(const std::string& text)
{
	// Starting with one empty line makes the result never empty: there is one line more than there
	// are '\n' characters, so "a\r\nb\n" gives "a", "b" and "". EM_LINELENGTH relies on this when
	// it indexes by a newline count.
	std::vector<std::string> lines(1);
	for (size_t i = 0; i < text.size(); ++i)
	{
		// Only a '\r' directly before a '\n' is dropped; a lone one stays in the line's text.
		if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
			continue;
		if (text[i] == '\n')
			lines.emplace_back();
		else
			lines.back() += text[i];
	}
	return lines;
}

static int lineIndex(const std::string& text, int line)
{
	int at = 0;
	for (int l = 0; l < line; ++l)
	{
		size_t nl = text.find('\n', size_t(at));
		if (nl == std::string::npos)
			return -1;
		at = int(nl + 1);
	}
	return at;
}

// Adds an item to an owner-drawn list: its data is the parameter when the list keeps no
// strings; a sorted one asks its parent to compare; a variable one asks for the item's height.
static LRESULT addOwnerDrawn(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l)
{
	const bool strings = keepsStrings(w);
	CItem item;
	if (strings)
		item.Text = lParam ? reinterpret_cast<const char*>(lParam) : "";
	else
		item.Data = lParam;
	// These are copied while the lock is held, because w may no longer be valid once the lock is
	// released to ask the parent.
	const UINT_PTR self = w->Handle, parentKey = w->Parent;
	const int id = w->Id;
	int at = msg == LB_INSERTSTRING ? int(LONG_PTR(wParam)) : -1;
	int n = int(w->Items.size());
	if (at > n)
		return LB_ERR;
	// LB_ADDSTRING and an insert at a negative index both append; an index beyond the end was
	// refused above, while one equal to the count is also an append.
	if (at < 0)
		at = n;
	if (msg == LB_ADDSTRING && (w->Style & LBS_SORT))
	{
		// The search runs on a copy, since the parent's handlers may change the list while the
		// lock is released.
		std::vector<CItem> items = w->Items;
		l.unlock();
		// After every item that compares as not greater: equal items keep their order.
		at = 0;
		// Searching from the end stops at the first item that is not greater. Adding 20 to 10, 20,
		// 20, 30 passes 30, stops at index 2 and inserts at 3; if every item is greater, at stays
		// 0.
		for (int i = int(items.size()) - 1; i >= 0; --i)
		{
			LRESULT c;
			if (strings)
				c = lowerAscii(items[size_t(i)].Text) <= lowerAscii(item.Text) ? -1 : 1;
			else
			{
				// The existing item goes first and the new one second, so a negative answer means
				// the existing item sorts before. The new item has no index yet, hence UINT(-1).
				COMPAREITEMSTRUCT cis{
				    ODT_LISTBOX,         UINT(id), hwndOf(self), UINT(i), UINT_PTR(items[size_t(i)].Data), UINT(-1),
				    UINT_PTR(item.Data), 0};
				c = SendMessageA(hwndOf(parentKey), WM_COMPAREITEM, WPARAM(id), reinterpret_cast<LPARAM>(&cis));
			}
			if (c <= 0)
			{
				at = i + 1;
				break;
			}
		}
		l.lock();
		// The window is looked up again by handle because the parent may have destroyed it
		// meanwhile. The list may also have shrunk, so the index is limited to its present size
		// before use.
		w = find(self);
		if (!w)
			return LB_ERR;
		at = std::min(at, int(w->Items.size()));
	}
	if (w->Style & LBS_OWNERDRAWVARIABLE)
	{
		// The height is preset to the list's own, so a parent that leaves the structure alone
		// yields the default.
		MEASUREITEMSTRUCT mis{ODT_LISTBOX, UINT(id), UINT(at), 0, UINT(w->ItemHeight), UINT_PTR(item.Data)};
		l.unlock();
		SendMessageA(hwndOf(parentKey), WM_MEASUREITEM, WPARAM(id), reinterpret_cast<LPARAM>(&mis));
		l.lock();
		w = find(self);
		if (!w)
			return LB_ERR;
		item.Height = int(mis.itemHeight);
		at = std::min(at, int(w->Items.size()));
	}
	w->Items.insert(w->Items.begin() + at, item);
	// The selection follows its item: with CurSel 2, an insert at 1 moves it to 3. A CurSel of -1,
	// no selection, is below every index and stays.
	if (w->CurSel >= at)
		++w->CurSel;
	return at;
}

// A fixed owner-drawn list asks its parent once for its rows' height, the first time it needs it
// (by then the class that draws its items is attached to it); its program's own setting holds.
static CWindow* measureRows(CWindow* w, Lock& l)
{
	// Callers must go on with the returned pointer and check it: the lock is released during the
	// question, and the result is null if the window went away.
	if (!(w->Style & LBS_OWNERDRAWFIXED) || (w->Style & LBS_OWNERDRAWVARIABLE) || w->RowsMeasured)
		return w;
	// Set before the lock is released: a parent that sends the list LB_GETITEMHEIGHT from its
	// handler would otherwise start the same question again, without end.
	w->RowsMeasured = true;
	const UINT_PTR self = w->Handle;
	const HWND parent = hwndOf(w->Parent);
	MEASUREITEMSTRUCT mis{ODT_LISTBOX, UINT(w->Id), 0, 0, UINT(w->ItemHeight), 0};
	l.unlock();
	SendMessageA(parent, WM_MEASUREITEM, WPARAM(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
	l.lock();
	w = find(self);
	// The system's lists take rows of 1 to 255 pixels.
	if (w && mis.itemHeight > 0)
		w->ItemHeight = int(std::min<UINT>(mis.itemHeight, 255));
	return w;
}

static int itemHeight(const CWindow* w, size_t i)
{
	// A variable list falls back to the common height for an item whose own height is 0.
	return (w->Style & LBS_OWNERDRAWVARIABLE) && w->Items[i].Height > 0 ? w->Items[i].Height : w->ItemHeight;
}

// An item's rectangle in the list's client area: one column, or columns of ColumnWidth.
static RECT itemRect(const CWindow* w, int index)
{
	// Positions are relative to TopIndex, whose item sits at the top left. Multicolumn lists fill
	// downwards, then to the right: with height 100, rows of 20 and TopIndex 0, five items fit a
	// column, so index 7 is column 1, row 2. With ColumnWidth 80 that is {80, 40, 160, 60}. The
	// lower limits of 1 prevent a division by zero when a row has no height or is taller than the
	// list.
	const int width = w->Rect.right - w->Rect.left, height = std::max(1, w->Rect.bottom - w->Rect.top);
	if (w->Style & LBS_MULTICOLUMN)
	{
		const int perColumn = std::max(1, height / std::max(1, w->ItemHeight));
		const int column = (index - w->TopIndex) / perColumn, row = (index - w->TopIndex) % perColumn;
		const int cw = w->ColumnWidth > 0 ? w->ColumnWidth : width;
		return RECT{column * cw, row * w->ItemHeight, (column + 1) * cw, (row + 1) * w->ItemHeight};
	}
	int y = 0;
	for (int i = w->TopIndex; i < index; ++i)
		y += itemHeight(w, size_t(i));
	return RECT{0, y, width, y + itemHeight(w, size_t(index))};
}

static int itemFromPoint(const CWindow* w, POINT p)
{
	// Right and bottom edges are exclusive, so a point on a shared border belongs to one item
	// only. Items scrolled off above TopIndex are not tested.
	for (int i = w->TopIndex; i < int(w->Items.size()); ++i)
	{
		RECT r = itemRect(w, i);
		if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
			return i;
	}
	return -1;
}

static bool isSelected(const CWindow* w, int i)
{
	// Lists with multiple selection keep a flag on each item; the others have just the one index,
	// CurSel.
	return (w->Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? w->Items[size_t(i)].Selected : w->CurSel == i;
}

// Returns true with the answer in *result when the message is handled here, and false to leave it
// to the caller. The caller holds the lock, but some branches release it while they ask the
// parent, so a window pointer kept from before the call may be stale afterwards.
bool moreControlMessages(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l, LRESULT* result)
{
	auto done = [result](LRESULT r)
	{
		*result = r;
		return true;
	};
	if (treeMessages(w, msg, wParam, lParam, l, result))
		return true;
	if (w->Kind == KindTree)
	{
		if (msg >= TVM_INSERTITEMA && msg <= TVM_ENDEDITLABELNOW)
			return done(treeProc(w, msg, wParam, lParam, l));
		return false;
	}
	// These messages are chosen by number before the kind of control is looked at; the groups
	// further down test Kind first.
	switch (msg)
	{
		case BM_SETIMAGE:
		{
			UINT_PTR old = w->Image;
			w->Image = UINT_PTR(lParam);
			return done(LRESULT(old));
		}
		case BM_GETIMAGE:
			return done(LRESULT(w->Image));
		case EM_SETREADONLY:
			if (w->Kind != KindEdit)
				return false;
			if (wParam)
				w->Style |= ES_READONLY;
			else
				w->Style &= ~DWORD(ES_READONLY);
			return done(TRUE);
		case EM_GETLINE:
		{
			// The first word of the buffer gives its size; the line is not terminated.
			auto lines = linesOf(w->Text);
			char* buffer = reinterpret_cast<char*>(lParam);
			// A line past the last copies nothing and leaves the buffer untouched.
			if (!buffer || wParam >= lines.size())
				return done(0);
			// The size has to be read before the copy, which overwrites the same bytes.
			WORD size;
			std::memcpy(&size, buffer, sizeof(size));
			const std::string& line = lines[wParam];
			size_t n = std::min<size_t>(line.size(), size);
			std::memcpy(buffer, line.data(), n);
			return done(LRESULT(n));
		}
		case EM_LINEINDEX:
			if (LONG_PTR(wParam) == -1)
			{
				int line = int(std::count(w->Text.begin(),
				                          w->Text.begin() + std::min<size_t>(size_t(w->SelEnd), w->Text.size()), '\n'));
				return done(lineIndex(w->Text, line));
			}
			return done(lineIndex(w->Text, int(wParam)));
		case EM_LINELENGTH:
		{
			auto lines = linesOf(w->Text);
			// wParam is a character offset, not a line number. It is limited to the text, and the
			// newlines before it give the line, so the index into lines stays in range.
			int at = int(std::min<size_t>(size_t(std::max<LONG_PTR>(0, LONG_PTR(wParam))), w->Text.size()));
			int line = int(std::count(w->Text.begin(), w->Text.begin() + at, '\n'));
			return done(LRESULT(lines[size_t(line)].size()));
		}
		case EM_REPLACESEL:
		{
			const size_t size = w->Text.size();
			// The selection may run either way, so its ends are ordered and limited to the text
			// first. Replacing 4..2 of "abcdef" with "X" gives "abXef" and puts the caret at 3; an
			// empty selection is a plain insertion.
			const size_t from = std::min<size_t>(size_t(std::min(w->SelStart, w->SelEnd)), size);
			const size_t to = std::min<size_t>(size_t(std::max(w->SelStart, w->SelEnd)), size);
			std::string t = lParam ? reinterpret_cast<const char*>(lParam) : "";
			w->Text.replace(from, to - from, t);
			w->SelStart = w->SelEnd = int(from + t.size());
			return done(0);
		}
		default:
			break;
	}
	if (w->Kind == KindListBox)
	{
		// These messages depend on the row height, so the parent is asked for it before any of
		// them is answered.
		if (ownerDrawnList(w) && (msg == LB_ADDSTRING || msg == LB_INSERTSTRING || msg == LB_GETITEMHEIGHT ||
		                          msg == LB_GETITEMRECT || msg == LB_ITEMFROMPOINT))
		{
			w = measureRows(w, l);
			if (!w)
				return done(LB_ERR);
		}
		switch (msg)
		{
			case LB_ADDSTRING:
			case LB_INSERTSTRING:
				if (ownerDrawnList(w))
					return done(addOwnerDrawn(w, msg, wParam, lParam, l));
				return false;
			case LB_GETTEXT:
				if (!keepsStrings(w))
				{
					// Without strings the "text" of an item is its data value: the buffer receives
					// the bytes of an LPARAM, and the answer is their number. A null buffer just
					// gets that size.
					if (LONG_PTR(wParam) < 0 || size_t(wParam) >= w->Items.size())
						return done(LB_ERR);
					if (lParam)
						std::memcpy(reinterpret_cast<void*>(lParam), &w->Items[wParam].Data, sizeof(LPARAM));
					return done(sizeof(LPARAM));
				}
				return false;
			case LB_SETITEMHEIGHT:
				// Marks the rows as measured so that a later measureRows does not replace the
				// height set here.
				w->RowsMeasured = true;
				if (w->Style & LBS_OWNERDRAWVARIABLE)
				{
					if (LONG_PTR(wParam) < 0 || size_t(wParam) >= w->Items.size())
						return done(LB_ERR);
					w->Items[wParam].Height = int(LOWORD(UINT_PTR(lParam)));
				}
				else
					w->ItemHeight = int(LOWORD(UINT_PTR(lParam)));
				return done(0);
			case LB_GETITEMHEIGHT:
				if ((w->Style & LBS_OWNERDRAWVARIABLE) && size_t(wParam) < w->Items.size())
					return done(itemHeight(w, wParam));
				return done(w->ItemHeight);
			case LB_SETCOLUMNWIDTH:
				w->ColumnWidth = int(wParam);
				return done(0);
			case LB_GETTOPINDEX:
				return done(w->TopIndex);
			case LB_SETTOPINDEX:
				// Index 0 is accepted even for an empty list.
				if (LONG_PTR(wParam) < 0 || (size_t(wParam) >= w->Items.size() && wParam))
					return done(LB_ERR);
				w->TopIndex = int(wParam);
				return done(0);
			case LB_GETITEMRECT:
				if (LONG_PTR(wParam) < 0 || size_t(wParam) >= w->Items.size() || !lParam)
					return done(LB_ERR);
				*reinterpret_cast<RECT*>(lParam) = itemRect(w, int(wParam));
				return done(0);
			case LB_ITEMFROMPOINT:
			{
				// The nearest item in the low word; the high word is 1 outside every item.
				POINT p{SHORT(LOWORD(UINT_PTR(lParam))), SHORT(HIWORD(UINT_PTR(lParam)))};
				int i = itemFromPoint(w, p);
				if (i >= 0)
					return done(MAKELONG(UINT(i), 0));
				return done(MAKELONG(w->Items.empty() ? 0 : UINT(w->Items.size() - 1), 1));
			}
			default:
				return false;
		}
	}
	if (w->Kind == KindScrollBar)
	{
		switch (msg)
		{
			case SBM_SETPOS:
			{
				// The highest position is the one where the last page still fits: range 0 to 99
				// with a page of 10 stops at 90. A page of 0 counts as 1. The previous position is
				// returned.
				int old = w->Pos;
				w->Pos =
				    std::clamp(int(wParam), w->RangeMin, std::max(w->RangeMin, w->RangeMax - std::max(0, w->Page - 1)));
				return done(old);
			}
			case SBM_GETPOS:
				return done(w->Pos);
			case SBM_SETRANGE:
				w->RangeMin = int(wParam);
				w->RangeMax = int(lParam);
				w->Pos = std::clamp(w->Pos, w->RangeMin, std::max(w->RangeMin, w->RangeMax));
				return done(0);
			case SBM_GETRANGE:
				if (wParam)
					*reinterpret_cast<int*>(wParam) = w->RangeMin;
				if (lParam)
					*reinterpret_cast<int*>(lParam) = w->RangeMax;
				return done(0);
			case SBM_SETSCROLLINFO:
			{
				const auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
				if (!si)
					return done(w->Pos);
				// Only the fields named in fMask change. Range and page are taken over before the
				// position is limited, so a call that sets all three is judged by its new values.
				if (si->fMask & SIF_RANGE)
				{
					w->RangeMin = si->nMin;
					w->RangeMax = si->nMax;
				}
				if (si->fMask & SIF_PAGE)
					w->Page = int(si->nPage);
				if (si->fMask & SIF_POS)
					w->Pos = si->nPos;
				// The position stays where a full page still fits.
				int top = std::max(w->RangeMin, w->RangeMax - std::max(0, w->Page - 1));
				w->Pos = std::clamp(w->Pos, w->RangeMin, top);
				return done(w->Pos);
			}
			case SBM_GETSCROLLINFO:
			{
				// Only the fields asked for are written. No separate tracking position is kept, so
				// nTrackPos reports Pos.
				auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
				if (!si)
					return done(FALSE);
				if (si->fMask & SIF_RANGE)
				{
					si->nMin = w->RangeMin;
					si->nMax = w->RangeMax;
				}
				if (si->fMask & SIF_PAGE)
					si->nPage = UINT(w->Page);
				if (si->fMask & SIF_POS)
					si->nPos = w->Pos;
				if (si->fMask & SIF_TRACKPOS)
					si->nTrackPos = w->Pos;
				return done(TRUE);
			}
			default:
				return false;
		}
	}
	// Spin buttons and sliders number their messages from WM_USER up, where the same value can
	// mean different things to different classes, so the kind must be known before msg is read.
	if (w->Kind == KindUpDown)
	{
		switch (msg)
		{
			case UDM_SETRANGE32:
				w->RangeMin = int(wParam);
				w->RangeMax = int(lParam);
				return done(0);
			case UDM_GETRANGE32:
				if (wParam)
					*reinterpret_cast<int*>(wParam) = w->RangeMin;
				if (lParam)
					*reinterpret_cast<int*>(lParam) = w->RangeMax;
				return done(0);
			case UDM_SETPOS32:
			{
				// The range may be reversed, and std::clamp needs its lower bound first, hence the
				// min and max of both ends.
				int old = w->Pos;
				w->Pos =
				    std::clamp(int(lParam), std::min(w->RangeMin, w->RangeMax), std::max(w->RangeMin, w->RangeMax));
				return done(old);
			}
			case UDM_GETPOS32:
				return done(w->Pos);
			case UDM_SETBUDDY:
			{
				UINT_PTR old = w->Buddy;
				w->Buddy = key(reinterpret_cast<HWND>(wParam));
				return done(LRESULT(old));
			}
			case UDM_GETBUDDY:
				return done(LRESULT(w->Buddy));
			default:
				return false;
		}
	}
	if (w->Kind == KindTrackbar)
	{
		switch (msg)
		{
			case TBM_SETLINESIZE:
			{
				int old = w->LineSize;
				w->LineSize = int(lParam);
				return done(old);
			}
			case TBM_GETLINESIZE:
				return done(w->LineSize);
			case TBM_SETPAGESIZE:
			{
				int old = w->PageSize;
				w->PageSize = int(lParam);
				return done(old);
			}
			case TBM_GETPAGESIZE:
				return done(w->PageSize);
			// Accepted without storing anything.
			case TBM_SETTICFREQ:
				return done(0);
			default:
				return false;
		}
	}
	return false;
}

// Gathers one drawing request per item, or one for a button, while the model is locked, and sends
// them after the inner block has released it, so the parent's drawing code can call back into the
// controls.
void paintOwnerDrawn(HWND hwnd)
{
	struct CJob
	{
		DRAWITEMSTRUCT Dis;
	};
	std::vector<CJob> jobs;
	HWND parent;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		// measureRows can return null, so the check below covers both an unknown window and one
		// destroyed while its parent was asked.
		if (w && ownerDrawnList(w))
			w = measureRows(w, l);
		if (!w)
			return;
		parent = hwndOf(w->Parent);
		const UINT disabled = w->Enabled ? 0 : UINT(ODS_DISABLED);
		if (ownerDrawnList(w))
			for (int i = w->TopIndex; i < int(w->Items.size()); ++i)
				jobs.push_back({DRAWITEMSTRUCT{ODT_LISTBOX, UINT(w->Id), UINT(i), ODA_DRAWENTIRE,
				                               (isSelected(w, i) ? UINT(ODS_SELECTED) : 0u) | disabled, hwnd, nullptr,
				                               itemRect(w, i), UINT_PTR(w->Items[size_t(i)].Data)}});
		else if (w->Kind == KindButton && (w->Style & BS_TYPEMASK) == BS_OWNERDRAW)
			jobs.push_back({DRAWITEMSTRUCT{ODT_BUTTON, UINT(w->Id), 0, ODA_DRAWENTIRE,
			                               (w->Pushed ? UINT(ODS_SELECTED) : 0u) | disabled, hwnd, nullptr,
			                               RECT{0, 0, w->Rect.right - w->Rect.left, w->Rect.bottom - w->Rect.top}, 0}});
		else
			return;
	}
	// Each item is drawn into a recording context of the control.
	HDC dc = GetDC(hwnd);
	for (CJob& j : jobs)
	{
		// The context is fetched only after the requests were built, so it is filled in here; all
		// items share it.
		j.Dis.hDC = dc;
		SendMessageA(parent, WM_DRAWITEM, WPARAM(j.Dis.CtlID), reinterpret_cast<LPARAM>(&j.Dis));
	}
	ReleaseDC(hwnd, dc);
}

} // namespace VXUI

using namespace VXUI;

// A null result makes the functions below answer 0 or FALSE for every bar but SB_CTL. Their
// unnamed last parameter, the redraw flag, is ignored.
static HWND scrollControl(HWND hwnd, int bar)
{
	return bar == SB_CTL ? hwnd : nullptr; // window scroll bars are not modelled
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL)
{
	HWND c = scrollControl(hwnd, bar);
	return c ? int(SendMessageA(c, SBM_SETPOS, WPARAM(pos), 0)) : 0;
}

int GetScrollPos(HWND hwnd, int bar)
{
	HWND c = scrollControl(hwnd, bar);
	return c ? int(SendMessageA(c, SBM_GETPOS, 0, 0)) : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL)
{
	HWND c = scrollControl(hwnd, bar);
	if (!c)
		return FALSE;
	SendMessageA(c, SBM_SETRANGE, WPARAM(min), LPARAM(max));
	return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max)
{
	HWND c = scrollControl(hwnd, bar);
	if (!c)
		return FALSE;
	// Either pointer may be null; the SBM_GETRANGE handler skips it.
	SendMessageA(c, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
	return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL)
{
	HWND c = scrollControl(hwnd, bar);
	return c ? int(SendMessageA(c, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info))) : 0;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
	HWND c = scrollControl(hwnd, bar);
	return c ? BOOL(SendMessageA(c, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info))) : FALSE;
}

namespace VXUI
{

// Sends the outer dialog the same command as a click on its Cancel button. The result is false
// when the user cannot act on the window or no dialog surrounds it.
bool pressEscape(HWND hwnd)
{
	HWND dialog;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w))
			return false;
		dialog = outerDialog(w);
	}
	if (dialog)
		SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
	return dialog != nullptr;
}

bool pressKey(HWND hwnd, int vk, char character)
{
	{
		Lock l = lockModel();
		if (!userCanAct(find(hwnd)))
			return false;
	}
	// The order is that of a real keystroke: down, character, up. A character of 0 sends no
	// WM_CHAR, as for arrow keys.
	SendMessageA(hwnd, WM_KEYDOWN, WPARAM(vk), 1);
	if (character)
		SendMessageA(hwnd, WM_CHAR, WPARAM(BYTE(character)), 1);
	// Bits 30 and 31 say that the key was down and is now being released; the low word is a repeat
	// count of 1.
	SendMessageA(hwnd, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001));
	return true;
}

bool holdButton(HWND hwnd, bool down)
{
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindButton)
			return false;
		// Repeating the present state does nothing, so only a change from held to released
		// produces a click.
		if (w->Pushed == down)
			return true;
		w->Pushed = down;
	}
	if (!down)
		click(hwnd); // letting go over the button is its click
	return true;
}

// Plays a user's scroll action: works out the new position under the lock, then tells the parent
// with WM_VSCROLL or WM_HSCROLL. An unknown code returns false before anything has changed.
bool scroll(HWND hwnd, UINT code, int trackPos)
{
	HWND parent;
	UINT message;
	int pos;
	bool slider;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || (w->Kind != KindTrackbar && w->Kind != KindScrollBar))
			return false;
		slider = w->Kind == KindTrackbar;
		parent = hwndOf(w->Parent);
		message = (w->Style & (slider ? DWORD(TBS_VERT) : DWORD(SBS_VERT))) ? WM_VSCROLL : WM_HSCROLL;
		pos = w->Pos;
		// A scroll bar's thumb stops where its last page shows whole.
		const int lo = w->RangeMin, hi = std::max(w->RangeMin, w->RangeMax - (slider ? 0 : std::max(0, w->Page - 1)));
		switch (code)
		{
			case SB_LINEUP:
				pos -= w->LineSize;
				break;
			case SB_LINEDOWN:
				pos += w->LineSize;
				break;
			case SB_PAGEUP:
				pos -= w->PageSize;
				break;
			case SB_PAGEDOWN:
				pos += w->PageSize;
				break;
			case SB_THUMBPOSITION:
			case SB_THUMBTRACK:
				pos = trackPos;
				break;
			case SB_TOP:
				pos = lo;
				break;
			case SB_BOTTOM:
				pos = hi;
				break;
			default:
				return false;
		}
		// The steps above may overshoot; this brings them back. On a scroll bar with range 0 to 99
		// and page 10, a thumb dragged to 95 is reported as 90, while a slider with that range
		// reaches 95.
		pos = std::clamp(pos, lo, hi);
		// A slider moves its thumb itself; a scroll bar waits for its parent to set it.
		if (slider)
			w->Pos = pos;
	}
	// A slider tells its position only with the thumb codes; a scroll bar tells the track.
	const UINT told = (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) ? UINT(pos) : 0;
	SendMessageA(parent, message, MAKEWPARAM(code, told), reinterpret_cast<LPARAM>(hwnd));
	// SB_THUMBTRACK is a drag still in progress, so the end of scrolling is announced only after
	// the other codes.
	if (code != SB_THUMBTRACK)
		SendMessageA(parent, message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hwnd));
	return true;
}

// Asks the parent first, then moves, then reports. True means that the user could act on the
// control, not that its value changed: a refusal returns true as well.
bool spin(HWND hwnd, int delta)
{
	HWND parent, buddy;
	NMUPDOWN nm{};
	bool vertical = true;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindUpDown)
			return false;
		parent = hwndOf(w->Parent);
		buddy = hwndOf(w->Buddy);
		nm.hdr = NMHDR{hwnd, UINT_PTR(w->Id), UDN_DELTAPOS};
		nm.iPos = w->Pos;
		nm.iDelta = delta;
		vertical = !(w->Style & 0x40); // UDS_HORZ
	}
	// The parent may also rewrite nm.iDelta in its handler; the step below uses whatever it left
	// there.
	if (SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)))
		return true; // refused
	int pos;
	bool setBuddy;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!w)
			return true;
		const int lo = std::min(w->RangeMin, w->RangeMax), hi = std::max(w->RangeMin, w->RangeMax);
		// The range may run downwards (min above max): "up" then goes towards the minimum's end.
		const int step = w->RangeMin <= w->RangeMax ? nm.iDelta : -nm.iDelta;
		// Pos is read again rather than taken from nm.iPos, as the parent may have changed it
		// meanwhile. With RangeMin 100, RangeMax 0 and Pos 50, a delta of 1 gives 49.
		pos = w->Pos + step;
		// Wrapping jumps to the opposite end and drops the excess: in 0 to 10, a step of 3 from 9
		// gives 0 with UDS_WRAP and 10 without.
		if (pos < lo || pos > hi)
			pos = (w->Style & UDS_WRAP) ? (pos < lo ? hi : lo) : std::clamp(pos, lo, hi);
		w->Pos = pos;
		setBuddy = (w->Style & UDS_SETBUDDYINT) && w->Buddy;
	}
	// The buddy's text changes before the parent is told, so a handler that reads it finds the new
	// number.
	if (setBuddy)
		SetWindowTextA(buddy, std::to_string(pos).c_str());
	SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, UINT(pos)),
	             reinterpret_cast<LPARAM>(hwnd));
	SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, UINT(pos)),
	             reinterpret_cast<LPARAM>(hwnd));
	return true;
}

bool mouse(HWND hwnd, UINT message, int x, int y)
{
	WPARAM flags = 0;
	{
		Lock l = lockModel();
		if (!userCanAct(find(hwnd)))
			return false;
		auto& k = model().Keys;
		// The count is tested first because k[key] alone would add a missing key to the map.
		auto down = [&](int key) { return k.count(key) && k[key]; };
		if (down(VK_CONTROL))
			flags |= MK_CONTROL;
		if (down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT))
			flags |= MK_SHIFT;
		// The button's own message decides: a press counts as held even if Keys does not show it,
		// and the release below clears the flag even if Keys still does.
		if (down(VK_LBUTTON) || message == WM_LBUTTONDOWN)
			flags |= MK_LBUTTON;
		if (message == WM_LBUTTONUP)
			flags &= ~WPARAM(MK_LBUTTON);
		if (down(VK_RBUTTON) || message == WM_RBUTTONDOWN)
			flags |= MK_RBUTTON;
	}
	// Each coordinate keeps its low 16 bits, so -5 travels as 0xFFFB and is -5 again when read as
	// a signed short.
	SendMessageA(hwnd, message, flags, MAKELPARAM(UINT(x), UINT(y)));
	return true;
}

bool resizeWindow(HWND hwnd, int width, int height)
{
	{
		Lock l = lockModel();
		if (!find(hwnd))
			return false;
	}
	MINMAXINFO mmi{};
	// Wide limits are preset, so a window that does not answer WM_GETMINMAXINFO accepts any size
	// from 0 to 32767.
	mmi.ptMinTrackSize = POINT{0, 0};
	mmi.ptMaxTrackSize = POINT{0x7fff, 0x7fff};
	SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
	// The upper bound is raised to the minimum if it lies below, as std::clamp requires; with a
	// minimum of 200 and a maximum of 100 the result is 200.
	width = std::clamp<int>(width, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
	height = std::clamp<int>(height, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
	return SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER) != FALSE;
}

bool moveWindowTo(HWND hwnd, int x, int y)
{
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!w)
			return false;
		// Set before the move, so code that runs during SetWindowPos already sees it; it stays set
		// even if the move fails.
		w->Placed = true;
	}
	return SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER) != FALSE;
}

// Needs only an existing window, not one the user can act on, so disabled controls can be painted
// too.
bool paint(HWND hwnd)
{
	{
		Lock l = lockModel();
		if (!find(hwnd))
			return false;
		// A waiting paint is served now.
		auto& q = model().Queue;
		// Without this the queued WM_PAINT would paint the window a second time.
		q.erase(std::remove_if(q.begin(), q.end(),
		                       [hwnd](const MSG& m) { return m.hwnd == hwnd && m.message == WM_PAINT; }),
		        q.end());
	}
	SendMessageA(hwnd, WM_PAINT, 0, 0);
	return true;
}

bool rightClick(HWND hwnd, POINT at)
{
	{
		Lock l = lockModel();
		if (!userCanAct(find(hwnd)))
			return false;
	}
	POINT screen = at;
	ClientToScreen(hwnd, &screen);
	// The cursor is moved before any message is sent, so a handler that asks for its position
	// finds the clicked point.
	setCursorPos(screen);
	bool tree;
	HWND parent;
	int id;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		tree = w->Kind == KindTree;
		parent = hwndOf(w->Parent);
		id = w->Id;
	}
	SendMessageA(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(UINT(at.x), UINT(at.y)));
	if (tree)
	{
		// A tree tells its parent of the right click; a parent that answers 0 gets the context menu.
		NMHDR hdr{hwnd, UINT_PTR(id), NM_RCLICK};
		// A nonzero answer ends the click here: neither WM_RBUTTONUP nor WM_CONTEXTMENU follows.
		if (SendMessageA(parent, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&hdr)))
			return true;
	}
	SendMessageA(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(UINT(at.x), UINT(at.y)));
	// The button messages carry client coordinates, but WM_CONTEXTMENU carries screen ones.
	SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(UINT(screen.x), UINT(screen.y)));
	return true;
}

} // namespace VXUI
