// The controls' own behaviour: their messages, and what a user's actions send.
#include <algorithm>
#include <cstring>

#include "model_internal.h"

namespace VXUI
{

// Does nothing without a parent. SendMessageA returns only after the parent's handler has run, and
// its answer is dropped, so callers release the model lock first: the handler may well send
// messages back to the control.
void notifyParent(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam)
{
	if (parent)
		SendMessageA(parent, msg, wParam, lParam);
}

// Packs a WM_COMMAND the standard way: control id in the low word, notification code in the high
// word, and the control's window handle in lParam.
void notifyCommand(CWindow* control, UINT code)
{
	HWND parent = hwndOf(control->Parent);
	notifyParent(parent, WM_COMMAND, MAKEWPARAM(UINT(control->Id), code),
	             reinterpret_cast<LPARAM>(hwndOf(control->Handle)));
}

// Truncates to fit and always terminates: "Hello" into a buffer of 5 stores "Hell" plus the zero
// and returns 4. The count leaves out the terminator, and a null buffer or a size of zero or less
// writes nothing.
static int copyText(const std::string& text, char* buffer, int size)
{
	if (!buffer || size <= 0)
		return 0;
	int n = std::min<int>(int(text.size()), size - 1);
	std::memcpy(buffer, text.data(), size_t(n));
	buffer[n] = 0;
	return n;
}

static bool lessNoCase(const std::string& a, const std::string& b)
{
	return lowerAscii(a) < lowerAscii(b);
}

// An empty prefix matches every string, so a prefix search for empty text stops at the first item
// it looks at.
static bool startsNoCase(const std::string& s, const std::string& prefix)
{
	return s.size() >= prefix.size() && lowerAscii(s.substr(0, prefix.size())) == lowerAscii(prefix);
}

// The kind has to be tested along with the bit, because style bits are reused between control
// classes: the value of LBS_SORT is part of the combo type in a combo box.
static bool isSorted(CWindow* w)
{
	return (w->Kind == KindListBox && (w->Style & LBS_SORT)) || (w->Kind == KindComboBox && (w->Style & CBS_SORT));
}

// Inserts at a position and returns the index used. A negative position appends; one past the end
// is refused with -1. With 3 items, 3 still appends and 4 fails.
static LRESULT addItem(CWindow* w, const char* text, int at)
{
	CItem item{text ? text : "", 0, false};
	int n = int(w->Items.size());
	if (at < 0 || at > n)
	{
		if (at > n)
			return -1;
		at = n;
	}
	w->Items.insert(w->Items.begin() + at, item);
	// Keeps the selection on the same item: with item 2 selected, inserting at 1 moves it to 3. No
	// selection is -1, which is below any position, so it stays -1.
	if (w->CurSel >= at)
		++w->CurSel;
	return at;
}

// Unsorted controls append. Sorted ones use a binary search that ignores case and relies on the
// items already being in that order; upper_bound puts a new item after its equals, so "pear" added
// to "Apple", "Pear" lands at index 2.
static LRESULT addSorted(CWindow* w, const char* text)
{
	if (!isSorted(w))
		return addItem(w, text, -1);
	std::string t = text ? text : "";
	auto it = std::upper_bound(w->Items.begin(), w->Items.end(), t,
	                           [](const std::string& v, const CItem& i) { return lessNoCase(v, i.Text); });
	return addItem(w, text, int(it - w->Items.begin()));
}

// Circular search that returns an index or -1. With 4 items and a start of 1 it looks at 2, 3, 0,
// 1, so the start item itself comes last. Matching ignores case, against the whole text or just
// its beginning.
static LRESULT findItem(CWindow* w, WPARAM start, const char* text, bool exact)
{
	std::string t = text ? text : "";
	int n = int(w->Items.size());
	if (!n)
		return -1;
	int from = int(LONG_PTR(start)) + 1; // search begins after start; -1 means from the top
	if (from < 0 || from > n)
		from = 0;
	for (int k = 0; k < n; ++k)
	{
		int i = (from + k) % n;
		const std::string& s = w->Items[size_t(i)].Text;
		if (exact ? lowerAscii(s) == lowerAscii(t) : startsNoCase(s, t))
			return i;
	}
	return -1;
}

// Rejects negative values before the unsigned comparison, so the usual "none" value of -1 can be
// passed straight in, CurSel included.
static bool validIndex(CWindow* w, WPARAM i)
{
	return LONG_PTR(i) >= 0 && size_t(i) < w->Items.size();
}

// Button clicks by kind of button: what a user's click sets before the parent hears of it.
static void clickButton(CWindow* w)
{
	switch (w->Style & BS_TYPEMASK)
	{
		case BS_AUTOCHECKBOX:
			// Two states only: an indeterminate box also becomes checked.
			w->Check = w->Check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
			break;
		case BS_AUTO3STATE:
			// Cycles unchecked 0, checked 1, indeterminate 2, then back to 0.
			w->Check = (w->Check + 1) % 3;
			break;
		case BS_AUTORADIOBUTTON:
		{
			// The group runs from the last WS_GROUP mark at or before this button to the next one.
			CWindow* p = find(w->Parent);
			if (p)
			{
				auto& ch = p->Children;
				auto self = std::find(ch.begin(), ch.end(), w->Handle);
				auto first = self;
				// Walking back stops on a button that has WS_GROUP itself, while the forward walk
				// starts one past it so that its own mark doesn't end the group. For children A
				// (group), B, C, D (group), a click on B covers A to C.
				while (first != ch.begin() && !(find(*first)->Style & WS_GROUP))
					--first;
				auto last = self + 1;
				while (last != ch.end() && !(find(*last)->Style & WS_GROUP))
					++last;
				// Clears every auto radio button in the range, this one too, so the check has to
				// be set after the loop. Other controls inside the group are left alone.
				for (auto it = first; it != last; ++it)
				{
					CWindow* b = find(*it);
					if (b->Kind == KindButton && (b->Style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
						b->Check = BST_UNCHECKED;
				}
			}
			w->Check = BST_CHECKED;
			break;
		}
		default:
			break;
	}
}

// A multi-line edit that takes Return as a line break.
static bool wantsReturn(const CWindow* w)
{
	return w->Kind == KindEdit && (w->Style & ES_MULTILINE) && (w->Style & ES_WANTRETURN) && !(w->Style & ES_READONLY);
}

// Handles a message in stages: owner-drawn painting, moreControlMessages, the switch shared by all
// kinds, then the messages of particular kinds. An unknown window or an unhandled message gives 0.
// The model stays locked throughout, except where a branch unlocks it before calling code that
// locks again or notifies the parent.
LRESULT controlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	// Runs before the lock is taken; the message then carries on through the normal path.
	if (msg == WM_PAINT)
		paintOwnerDrawn(hwnd);
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w)
		return 0;
	// Two views of the same lParam, as input string or output buffer. Each is meaningful only for
	// messages that pass such a pointer.
	const char* text = reinterpret_cast<const char*>(lParam);
	char* out = reinterpret_cast<char*>(lParam);
	bool combo = w->Kind == KindComboBox;
	// Gets first chance at each message: whatever it reports as handled never reaches the cases
	// below.
	if (LRESULT r = 0; moreControlMessages(w, msg, wParam, lParam, l, &r))
		return r;
	switch (msg)
	{
		case WM_SETTEXT:
			w->Text = text ? text : "";
			w->SelStart = w->SelEnd = 0;
			return TRUE;
		case WM_GETTEXT:
			// The low two style bits hold the combo's type. A drop-down list has no editable text,
			// so its text is that of the selected item, or empty when nothing is selected.
			if (combo && (w->Style & 3) == CBS_DROPDOWNLIST)
				return copyText(validIndex(w, WPARAM(w->CurSel)) ? w->Items[size_t(w->CurSel)].Text : "", out,
				                int(wParam));
			return copyText(w->Text, out, int(wParam));
		case WM_GETTEXTLENGTH:
			return LRESULT(w->Text.size());

		case EM_SETSEL:
		{
			// A start of -1 drops the selection (the caret stays); an end of -1 is the text's end.
			const int size = int(w->Text.size());
			if (int(LONG_PTR(wParam)) == -1)
			{
				w->SelStart = w->SelEnd;
				return 0;
			}
			// Negative means the end, and larger values are cut to the length. For a text of 5
			// characters, 0 and -1 select everything, and 2 and 99 give 2 to 5. The start may end
			// up after the end; EM_GETSEL puts them in order.
			auto at = [size](LONG_PTR v) { return v < 0 ? size : int(std::min<LONG_PTR>(v, size)); };
			w->SelStart = at(LONG_PTR(wParam));
			w->SelEnd = at(lParam);
			return 0;
		}
		case EM_GETSEL:
		{
			const int from = std::min(w->SelStart, w->SelEnd), to = std::max(w->SelStart, w->SelEnd);
			if (wParam)
				*reinterpret_cast<DWORD*>(wParam) = DWORD(from);
			if (lParam)
				*reinterpret_cast<DWORD*>(lParam) = DWORD(to);
			return MAKELONG(UINT(from), UINT(to));
		}
		// Only edits claim keys. DLGC_WANTMESSAGE is added just for a Return key-down on an edit
		// that takes it as a line break; dialogKey relies on that bit to choose between the
		// control and the dialog.
		case WM_GETDLGCODE:
		{
			if (w->Kind != KindEdit)
				return 0;
			const auto* key = reinterpret_cast<const MSG*>(lParam);
			const bool isReturn = key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN;
			return LRESULT(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
			               (isReturn && wantsReturn(w) ? DLGC_WANTMESSAGE : 0));
		}
		case EM_GETLINECOUNT:
			// An empty text still counts as one line.
			return LRESULT(std::count(w->Text.begin(), w->Text.end(), '\n') + 1);

		case BM_GETCHECK:
			return w->Check;
		case BM_SETCHECK:
			w->Check = int(wParam) & 3;
			return 0;
		case BM_GETSTATE:
			// The check value fits in the two low bits, below BST_PUSHED, so the two can be
			// combined.
			return w->Check | (w->Pushed ? BST_PUSHED : 0);
		case BM_SETSTATE:
			w->Pushed = wParam != 0;
			return 0;
		case BM_CLICK:
			// click takes the lock itself, so it is released here first.
			l.unlock();
			click(hwnd);
			return 0;

		case LB_ADDSTRING:
		case CB_ADDSTRING:
			return addSorted(w, text);
		case LB_INSERTSTRING:
		case CB_INSERTSTRING:
			return addItem(w, text, int(LONG_PTR(wParam)));
		case LB_DELETESTRING:
		case CB_DELETESTRING:
			if (!validIndex(w, wParam))
				return -1;
			w->Items.erase(w->Items.begin() + LONG_PTR(wParam));
			// Deleting the selected item leaves no selection; deleting an earlier one shifts it,
			// so with 4 selected, removing 2 gives 3.
			if (w->CurSel == int(wParam))
				w->CurSel = -1;
			else if (w->CurSel > int(wParam))
				--w->CurSel;
			return LRESULT(w->Items.size());
		case LB_RESETCONTENT:
		case CB_RESETCONTENT:
			w->Items.clear();
			w->CurSel = -1;
			if (combo)
				w->Text.clear();
			return 0;
		case LB_GETCOUNT:
		case CB_GETCOUNT:
			return LRESULT(w->Items.size());
		case LB_GETCURSEL:
		case CB_GETCURSEL:
			return w->CurSel;
		// Sets the selection without telling the parent; the notifications come from selectItem,
		// which acts for the user. A combo's text follows its selection.
		case LB_SETCURSEL:
		case CB_SETCURSEL:
			if (LONG_PTR(wParam) == -1)
			{
				// An editable combo loses its text with its selection.
				w->CurSel = -1;
				if (combo)
					w->Text.clear();
				return combo ? -1 : 0;
			}
			if (!validIndex(w, wParam))
			{
				w->CurSel = -1;
				return -1;
			}
			w->CurSel = int(wParam);
			if (combo)
				w->Text = w->Items[wParam].Text;
			return LRESULT(wParam);
		case LB_GETTEXT:
		case CB_GETLBTEXT:
			if (!validIndex(w, wParam))
				return -1;
			if (out)
				std::strcpy(out, w->Items[wParam].Text.c_str()); // caller's buffer holds the item, as it asked
			return LRESULT(w->Items[wParam].Text.size());
		case LB_GETTEXTLEN:
		case CB_GETLBTEXTLEN:
			return validIndex(w, wParam) ? LRESULT(w->Items[wParam].Text.size()) : -1;
		case LB_GETITEMDATA:
		case CB_GETITEMDATA:
			return validIndex(w, wParam) ? w->Items[wParam].Data : -1;
		case LB_SETITEMDATA:
		case CB_SETITEMDATA:
			if (!validIndex(w, wParam))
				return -1;
			w->Items[wParam].Data = lParam;
			return TRUE;
		case LB_FINDSTRING:
		case CB_FINDSTRING:
			return findItem(w, wParam, text, false);
		case LB_FINDSTRINGEXACT:
		case CB_FINDSTRINGEXACT:
			return findItem(w, wParam, text, true);
		case LB_SELECTSTRING:
		case CB_SELECTSTRING:
		{
			LRESULT i = findItem(w, wParam, text, false);
			if (i >= 0)
			{
				w->CurSel = int(i);
				if (combo)
					w->Text = w->Items[size_t(i)].Text;
			}
			return i;
		}
		case LB_SETSEL:
			// wParam: select flag; lParam: index, -1 for all
			if (LONG_PTR(lParam) == -1)
			{
				for (CItem& i : w->Items)
					i.Selected = wParam != 0;
				return 0;
			}
			if (!validIndex(w, WPARAM(lParam)))
				return -1;
			w->Items[size_t(lParam)].Selected = wParam != 0;
			return 0;
		case LB_GETSEL:
			if (!validIndex(w, wParam))
				return -1;
			// Multiple-selection lists keep a flag on each item; other lists have only the one
			// current index.
			return (w->Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? w->Items[wParam].Selected
			                                                        : w->CurSel == int(wParam);
		case LB_GETSELCOUNT:
			if (!(w->Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)))
				return -1;
			return std::count_if(w->Items.begin(), w->Items.end(), [](const CItem& i) { return i.Selected; });
		case LB_GETSELITEMS:
		{
			if (!(w->Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)))
				return -1;
			int* items = reinterpret_cast<int*>(lParam);
			int n = 0;
			// wParam is the capacity of the caller's array. With rows 0, 2 and 5 selected and room
			// for 2, it writes 0 and 2 and returns 2.
			for (size_t i = 0; i < w->Items.size() && n < int(wParam); ++i)
				if (w->Items[i].Selected)
					items[n++] = int(i);
			return n;
		}

		case TCM_INSERTITEM:
		{
			// Mirrors the leading fields of the platform's tab item as far as the text pointer, so
			// the order and types must stay as they are.
			struct TabItem
			{
				UINT mask;
				DWORD state, stateMask;
				LPSTR pszText;
			};
			const auto* item = reinterpret_cast<const TabItem*>(lParam);
			LRESULT at = addItem(w, item && item->pszText ? item->pszText : "", int(LONG_PTR(wParam)));
			// The first tab added to an empty control becomes the current one.
			if (w->CurSel < 0 && at >= 0)
				w->CurSel = 0;
			return at;
		}
		case TCM_GETITEMCOUNT:
			return LRESULT(w->Items.size());
		case TCM_DELETEALLITEMS:
			w->Items.clear();
			w->CurSel = -1;
			return TRUE;
		case TCM_GETCURSEL:
			return w->CurSel;
		// Returns the previous index and sends no notification, unlike selectTab.
		case TCM_SETCURSEL:
		{
			int old = w->CurSel;
			if (!validIndex(w, wParam))
				return -1;
			w->CurSel = int(wParam);
			return old;
		}

		default:
			break;
	}

	// Trackbar and progress bar messages are numbered from WM_USER and overlap: TBM_GETRANGEMIN
	// and PBM_SETRANGE have the same value. They therefore need separate switches, each entered by
	// kind.
	if (w->Kind == KindTrackbar)
	{
		switch (msg)
		{
			case TBM_GETPOS:
				return w->Pos;
			case TBM_GETRANGEMIN:
				return w->RangeMin;
			case TBM_GETRANGEMAX:
				return w->RangeMax;
			case TBM_SETPOS:
				w->Pos = std::clamp(int(lParam), w->RangeMin, w->RangeMax);
				return 0;
			case TBM_SETRANGE:
				// The casts to SHORT keep the sign, so a low word of 0xFFF6 is a minimum of -10.
				// The progress bar's range below is read as unsigned instead.
				w->RangeMin = SHORT(LOWORD(UINT_PTR(lParam)));
				w->RangeMax = SHORT(HIWORD(UINT_PTR(lParam)));
				// std::clamp needs its upper bound to be no less than its lower one; taking the
				// larger of the two covers a reversed range.
				w->Pos = std::clamp(w->Pos, w->RangeMin, std::max(w->RangeMin, w->RangeMax));
				return 0;
			case TBM_SETRANGEMIN:
				w->RangeMin = int(lParam);
				return 0;
			case TBM_SETRANGEMAX:
				w->RangeMax = int(lParam);
				return 0;
			default:
				break;
		}
	}
	if (w->Kind == KindProgress)
	{
		// Saved before any change, because most of these messages answer with the previous
		// position.
		int old = w->Pos;
		switch (msg)
		{
			case PBM_SETRANGE:
				w->RangeMin = LOWORD(UINT_PTR(lParam));
				w->RangeMax = HIWORD(UINT_PTR(lParam));
				return MAKELONG(UINT(old), 0);
			case PBM_SETPOS:
				w->Pos = std::clamp(int(wParam), w->RangeMin, w->RangeMax);
				return old;
			case PBM_DELTAPOS:
				w->Pos = std::clamp(w->Pos + int(wParam), w->RangeMin, w->RangeMax);
				return old;
			case PBM_SETSTEP:
			{
				int s = w->Step;
				w->Step = int(wParam);
				return s;
			}
			case PBM_STEPIT:
				w->Pos += w->Step;
				// Passing the maximum wraps round and keeps the excess: with range 0 to 100 and
				// step 10, 95 becomes 105 and then 5. Landing exactly on 100 stays there.
				if (w->Pos > w->RangeMax)
					w->Pos = w->RangeMin + (w->Pos - w->RangeMax);
				return old;
			case PBM_GETPOS:
				return w->Pos;
			default:
				break;
		}
	}
	if (w->Kind == KindSpinner && msg == WM_LBUTTONUP && w->Dragging)
	{
		// A left-button-up sent to a dragging spinner ends the drag, accepted.
		w->Dragging = false;
		// The parent and id are copied under the lock, so the notification can be sent after it is
		// released. TRUE in the high word marks the drag as accepted.
		HWND parent = hwndOf(w->Parent);
		int id = w->Id;
		l.unlock();
		notifyParent(parent, CC_SPINNER_BUTTONUP, MAKEWPARAM(UINT(id), TRUE), reinterpret_cast<LPARAM>(hwnd));
		return 0;
	}
	return 0;
}

} // namespace VXUI

using namespace VXUI;

BOOL CheckDlgButton(HWND dlg, int id, UINT check)
{
	// Sending to a missing control also gives 0, so GetDlgItem is needed to tell success from an
	// absent id.
	return SendDlgItemMessageA(dlg, id, BM_SETCHECK, check, 0) == 0 && GetDlgItem(dlg, id);
}

UINT IsDlgButtonChecked(HWND dlg, int id)
{
	return UINT(SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0));
}

// Works by id range, not by WS_GROUP. With first 10, last 12 and check 11, only 11 ends up
// checked; a check value outside the range clears them all.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check)
{
	for (int id = first; id <= last; ++id)
		SendDlgItemMessageA(dlg, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
	return TRUE;
}

namespace VXUI
{

// Carries out a user's click: the control's state changes under the lock, then the parent is told,
// so its handler already reads the new state. False means the user could not act on the window or
// its kind has no click.
bool click(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!userCanAct(w))
		return false;
	if (w->Kind == KindButton)
	{
		clickButton(w);
		l.unlock();
		notifyCommand(w, BN_CLICKED);
		return true;
	}
	if (w->Kind == KindCustButton)
	{
		if (w->CheckType)
			w->Checked = !w->Checked;
		l.unlock();
		notifyCommand(w, BN_CLICKED);
		return true;
	}
	if (w->Kind == KindColorSwatch)
	{
		HWND parent = hwndOf(w->Parent);
		int id = w->Id;
		l.unlock();
		notifyParent(parent, CC_COLOR_BUTTONDOWN, WPARAM(id), reinterpret_cast<LPARAM>(hwnd));
		notifyParent(parent, CC_COLOR_BUTTONUP, WPARAM(id), reinterpret_cast<LPARAM>(hwnd));
		return true;
	}
	return false;
}

bool focus(HWND hwnd)
{
	{
		Lock l = lockModel();
		if (!userCanAct(find(hwnd)))
			return false;
	}
	// Called without the lock, since changing focus sends messages to the windows involved before
	// it returns.
	SetFocus(hwnd);
	return true;
}

// Replaces the whole text rather than inserting at the caret, puts the caret at the end, then
// reports the change with the code that suits the kind.
bool typeText(HWND hwnd, const std::string& text)
{
	CWindow* w;
	{
		Lock l = lockModel();
		w = find(hwnd);
		if (!userCanAct(w) || (w->Kind != KindEdit && w->Kind != KindCustEdit && w->Kind != KindComboBox) ||
		    (w->Style & ES_READONLY && w->Kind == KindEdit))
			return false;
	}
	SetFocus(hwnd);
	{
		Lock l = lockModel();
		// Looked up again because handlers run by the focus change may have destroyed the control.
		w = find(hwnd);
		if (!w)
			return false;
		w->Text = text;
		w->SelStart = w->SelEnd = int(text.size());
	}
	notifyCommand(w, w->Kind == KindComboBox ? UINT(CBN_EDITCHANGE) : UINT(EN_CHANGE));
	return true;
}

bool pressEnter(HWND hwnd)
{
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindEdit)
			return false;
		if (wantsReturn(w))
		{
			const size_t size = w->Text.size();
			// The selection is put in order and limited to the current length before it is
			// replaced. In "abcd" with 2 to 3 selected, the result is "ab", a line break and "d",
			// with the caret at 4.
			const size_t from = std::min<size_t>(size_t(std::min(w->SelStart, w->SelEnd)), size);
			const size_t to = std::min<size_t>(size_t(std::max(w->SelStart, w->SelEnd)), size);
			w->Text.replace(from, to - from, "\r\n");
			w->SelStart = w->SelEnd = int(from + 2);
			l.unlock();
			notifyCommand(w, EN_CHANGE);
			return true;
		}
	}
	// For other edits Return belongs to the dialog. The result is true whatever dialogKey decides.
	dialogKey(hwnd, VK_RETURN);
	return true;
}

static bool isPushButton(const CWindow* w)
{
	const DWORD type = w->Style & BS_TYPEMASK;
	return w->Kind == KindButton && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Routes Return and Escape as a dialog would. The control is asked first whether it wants the key;
// otherwise Escape sends IDCANCEL, and Return goes to the focused push button, then the default
// button, then the IDOK control, and finally as a bare IDOK command. The result tells who took the
// key, or that it was ignored.
CDialogKey dialogKey(HWND hwnd, int vk)
{
	if (vk != VK_RETURN && vk != VK_ESCAPE)
		return CDialogKey::Ignored;
	HWND dialog = nullptr, button = nullptr;
	bool pushButton = false;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w))
			return CDialogKey::Ignored;
		dialog = outerDialog(w);
		pushButton = isPushButton(w);
		// The dialog's default push button, among its own controls.
		if (CWindow* d = find(dialog))
			for (UINT_PTR c : d->Children)
				if (CWindow* b = find(c); b && b->Kind == KindButton && (b->Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
				{
					button = hwndOf(b->Handle);
					break;
				}
	}
	if (!dialog)
		return CDialogKey::Ignored;
	if (hwnd != dialog)
	{
		// The key-down is described in a MSG because WM_GETDLGCODE is answered by looking at the
		// message itself.
		MSG key{hwnd, WM_KEYDOWN, WPARAM(vk), 1, 0, POINT{}};
		if (SendMessageA(hwnd, WM_GETDLGCODE, WPARAM(vk), reinterpret_cast<LPARAM>(&key)) & DLGC_WANTMESSAGE)
		{
			SendMessageA(hwnd, WM_KEYDOWN, WPARAM(vk), 1);
			// The key-up flags hold a repeat count of 1 plus the two top bits, which say the key
			// was down and is now being released.
			SendMessageA(hwnd, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001));
			return CDialogKey::Control;
		}
	}
	if (vk == VK_ESCAPE)
		SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
	else if (pushButton)
		click(hwnd);
	else if (button || (button = GetDlgItem(dialog, IDOK)) != nullptr)
		click(button); // not while it is disabled or hidden
	else
		SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
	return CDialogKey::Dialog;
}

// Acts as a user's click on one row or tab. In a multiple-selection list it toggles that row and
// leaves the others; elsewhere it moves the selection. The parent is notified even if the index
// was already current, but a list box does so only with LBS_NOTIFY.
bool selectItem(HWND hwnd, int index)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!userCanAct(w) || !validIndex(w, WPARAM(index)))
		return false;
	if (w->Kind == KindListBox)
	{
		if (w->Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
			w->Items[size_t(index)].Selected = !w->Items[size_t(index)].Selected;
		w->CurSel = index;
		bool notify = (w->Style & LBS_NOTIFY) != 0;
		l.unlock();
		if (notify)
			notifyCommand(w, LBN_SELCHANGE);
		return true;
	}
	if (w->Kind == KindComboBox)
	{
		w->CurSel = index;
		w->Text = w->Items[size_t(index)].Text;
		l.unlock();
		notifyCommand(w, CBN_SELCHANGE);
		return true;
	}
	if (w->Kind == KindTab)
	{
		// selectTab locks for itself and runs its own exchange with the parent.
		l.unlock();
		return selectTab(hwnd, index);
	}
	return false;
}

bool selectItems(HWND hwnd, const std::vector<int>& rows, int caret)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!userCanAct(w) || w->Kind != KindListBox || !(w->Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)))
		return false;
	// All rows are checked before any flag changes, so one bad index leaves the list as it was.
	for (int row : rows)
		if (!validIndex(w, WPARAM(row)))
			return false;
	// The rows become the exact selection: anything not listed is deselected, and an empty list
	// clears everything. The parent gets one notification for the whole change.
	for (size_t i = 0; i < w->Items.size(); ++i)
		w->Items[i].Selected = std::find(rows.begin(), rows.end(), int(i)) != rows.end();
	// An invalid caret such as -1 keeps the current index.
	if (validIndex(w, WPARAM(caret)))
		w->CurSel = caret;
	const bool notify = (w->Style & LBS_NOTIFY) != 0;
	l.unlock();
	if (notify)
		notifyCommand(w, LBN_SELCHANGE);
	return true;
}

// Selects first, so the parent sees LBN_SELCHANGE before LBN_DBLCLK. Without LBS_NOTIFY, or on a
// combo or tab, it ends after the selection and still returns true, unless the window has gone by
// then.
bool doubleClickItem(HWND hwnd, int index)
{
	if (!selectItem(hwnd, index))
		return false;
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || w->Kind != KindListBox || !(w->Style & LBS_NOTIFY))
		return w != nullptr;
	l.unlock();
	notifyCommand(w, LBN_DBLCLK);
	return true;
}

// Asks before it acts: the index changes only if the parent answers TCN_SELCHANGING with zero, and
// TCN_SELCHANGE follows once the new index is stored. A refusal also returns true, because the
// user's action did take place.
bool selectTab(HWND hwnd, int index)
{
	HWND parent;
	NMHDR hdr;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindTab || !validIndex(w, WPARAM(index)))
			return false;
		parent = hwndOf(w->Parent);
		hdr = NMHDR{hwnd, UINT_PTR(w->Id), TCN_SELCHANGING};
	}
	if (SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)))
		return true; // the parent refused the change
	{
		Lock l = lockModel();
		// Found again, since the parent's handler ran in between and may have destroyed the
		// control.
		if (CWindow* w = find(hwnd))
			w->CurSel = index;
	}
	hdr.code = TCN_SELCHANGE;
	SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
	return true;
}

// Replays a drag to a target limited to the range. From 3 to 5 the parent gets thumb-track 4 and
// 5, then thumb-position 5, then the capture release; with no distance to cover it gets just the
// last two.
bool dragTrackbar(HWND hwnd, int to)
{
	HWND parent;
	UINT scroll;
	int from, id;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindTrackbar)
			return false;
		to = std::clamp(to, w->RangeMin, w->RangeMax);
		parent = hwndOf(w->Parent);
		scroll = (w->Style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
		from = w->Pos;
		id = w->Id;
	}
	SetCapture(hwnd);
	// One thumb-track per step of the drag, then the thumb position and the capture release.
	int step = to >= from ? 1 : -1;
	for (int p = from; p != to;)
	{
		p += step;
		{
			Lock l = lockModel();
			// The position is stored before each notification, so a handler that asks for
			// TBM_GETPOS reads the value it was just sent.
			if (CWindow* w = find(hwnd))
				w->Pos = p;
		}
		notifyParent(parent, scroll, MAKEWPARAM(TB_THUMBTRACK, UINT(p)), reinterpret_cast<LPARAM>(hwnd));
	}
	notifyParent(parent, scroll, MAKEWPARAM(TB_THUMBPOSITION, UINT(to)), reinterpret_cast<LPARAM>(hwnd));
	ReleaseCapture();
	NMHDR hdr{hwnd, UINT_PTR(id), NM_RELEASEDCAPTURE};
	notifyParent(parent, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&hdr));
	return true;
}

// True means WM_CLOSE was delivered, not that the window closed; that is up to its handler.
bool closeBox(HWND hwnd)
{
	{
		Lock l = lockModel();
		if (!takesInput(find(hwnd)))
			return false;
	}
	SendMessageA(hwnd, WM_CLOSE, 0, 0);
	return true;
}

} // namespace VXUI
