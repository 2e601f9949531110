// Tree controls: items with texts, images, data and states, their order, selection, label
// edits and hit tests; rows are laid out one per visible item.
#include <algorithm>
#include <cstring>
#include <optional>

#include "model_internal.h"

namespace VXUI
{

// Each depth of a tree's rows is this many pixels right of the one before, where no screen says.
constexpr int TreeIndent = 19;

// A handle is the item's map key cast to a pointer type, not the address of a node, so it must
// never be dereferenced. Key 0 is the null handle and stands for "no item" or, as a parent, for
// the top level.
static HTREEITEM itemHandle(UINT_PTR k)
{
	return reinterpret_cast<HTREEITEM>(k);
}

static UINT_PTR itemKey(HTREEITEM h)
{
	return reinterpret_cast<UINT_PTR>(h);
}

// Null for a key that is not in the tree, 0 and keys of deleted items included; callers use this
// as their test that a handle is still valid.
static CTreeNode* node(CWindow* w, UINT_PTR k)
{
	auto it = w->Tree.find(k);
	return it == w->Tree.end() ? nullptr : &it->second;
}

// The list that holds an item's place: its parent's children, or the roots for parent 0. A
// non-zero parent must exist, because the [] lookup would otherwise add an empty node under that
// key.
static std::vector<UINT_PTR>& siblings(CWindow* w, UINT_PTR parent)
{
	return parent ? w->Tree[parent].Children : w->TreeRoots;
}

// Items in display order: each item, then its children when it is expanded.
static void visibleRows(CWindow* w, const std::vector<UINT_PTR>& level, std::vector<UINT_PTR>& out)
{
	for (UINT_PTR k : level)
	{
		out.push_back(k);
		CTreeNode* n = node(w, k);
		// A collapsed item hides its whole subtree, whatever the state of the items below it. With
		// A expanded over B and C, then D, the rows are A, B, C, D; with A collapsed they are A,
		// D.
		if (n && (n->State & TVIS_EXPANDED))
			visibleRows(w, n->Children, out);
	}
}

// Removes an item with its subtree, children first, and drops it from its sibling list, the
// selection and the first-visible mark. No notification is sent.
static void eraseItem(CWindow* w, UINT_PTR k)
{
	CTreeNode* n = node(w, k);
	if (!n)
		return;
	// Walks a copy, since each recursive call takes its own key out of n->Children.
	for (UINT_PTR c : std::vector<UINT_PTR>(n->Children))
		eraseItem(w, c);
	// Items are unique among their siblings; the search from the end makes trimming a long list cheap.
	auto& sib = siblings(w, n->Parent);
	auto at = std::find(sib.rbegin(), sib.rend(), k);
	// A reverse iterator's base() lies one element further on, hence the std::next. For B in {A,
	// B, C}, at is rbegin+1, its next is rbegin+2, and base() of that is begin+1, which is B.
	if (at != sib.rend())
		sib.erase(std::next(at).base());
	if (w->TreeSelected == k)
		w->TreeSelected = 0;
	if (w->TreeFirstVisible == k)
		w->TreeFirstVisible = 0;
	w->Tree.erase(k);
}

static void fillItem(CWindow* w, UINT_PTR k, TVITEMA* item)
{
	CTreeNode* n = node(w, k);
	if (item->mask & TVIF_TEXT && item->pszText && item->cchTextMax > 0)
	{
		// One byte is kept for the terminator, so longer text is cut: with cchTextMax 4, "Folder"
		// comes back as "Fol".
		size_t len = std::min<size_t>(n->Text.size(), size_t(item->cchTextMax - 1));
		std::memcpy(item->pszText, n->Text.data(), len);
		item->pszText[len] = 0;
	}
	if (item->mask & TVIF_IMAGE)
		item->iImage = n->Image;
	if (item->mask & TVIF_SELECTEDIMAGE)
		item->iSelectedImage = n->SelectedImage;
	if (item->mask & TVIF_PARAM)
		item->lParam = n->Data;
	// Selection is not kept in the node's State but derived from TreeSelected here, so two items
	// can't both show as selected. A zero stateMask asks for all bits. An expanded (0x20) and
	// selected (0x02) item gives 0x22, or 0x02 under a mask of 0x02.
	if (item->mask & TVIF_STATE)
		item->state =
		    (n->State | (w->TreeSelected == k ? UINT(TVIS_SELECTED) : 0u)) & (item->stateMask ? item->stateMask : ~0u);
	if (item->mask & TVIF_CHILDREN)
		item->cChildren = n->Children.empty() ? 0 : 1;
}

// Copies only the fields the mask names and leaves the rest of the node as it was; a null text is
// stored as empty.
static void storeItem(CTreeNode* n, const TVITEMA& item)
{
	if (item.mask & TVIF_TEXT)
		n->Text = item.pszText ? item.pszText : "";
	if (item.mask & TVIF_IMAGE)
		n->Image = item.iImage;
	if (item.mask & TVIF_SELECTEDIMAGE)
		n->SelectedImage = item.iSelectedImage;
	if (item.mask & TVIF_PARAM)
		n->Data = item.lParam;
	if (item.mask & TVIF_STATE)
	{
		// The selected bit is dropped from the mask, so writing an item's state can't change the
		// selection; that goes through selectItem.
		UINT mask = item.stateMask & ~UINT(TVIS_SELECTED);
		n->State = (n->State & ~mask) | (item.state & mask);
	}
}

// Sends a tree notification to the tree's parent.
static LRESULT notifyTree(HWND tree, UINT code, NMTREEVIEWA* nm)
{
	// The header is filled under the lock, but the message goes out after it is released, because
	// the parent's handler may call back into this tree. A tree that is gone gives 0, the same as
	// a parent that does not object.
	HWND parent;
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		if (!w)
			return 0;
		parent = hwndOf(w->Parent);
		nm->hdr = NMHDR{tree, UINT_PTR(w->Id), code};
	}
	return SendMessageA(parent, WM_NOTIFY, nm->hdr.idFrom, reinterpret_cast<LPARAM>(nm));
}

// Selection: selection-changing (the parent may refuse), the new caret, selection-changed.
static bool selectItem(HWND tree, UINT_PTR k, UINT action)
{
	// Key 0 clears the selection. The lock is taken in two stretches with the first notification
	// between them, so nothing found in the first may be used in the second.
	NMTREEVIEWA nm{};
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		if (!w || (k && !node(w, k)))
			return false;
		// Selecting the current item again succeeds without any notification.
		if (w->TreeSelected == k)
			return true;
		nm.action = action;
		nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
		nm.itemOld.hItem = itemHandle(w->TreeSelected);
		if (CTreeNode* o = node(w, w->TreeSelected))
			nm.itemOld.lParam = o->Data;
		nm.itemNew.hItem = itemHandle(k);
		if (CTreeNode* n = node(w, k))
			nm.itemNew.lParam = n->Data;
	}
	if (notifyTree(tree, TVN_SELCHANGINGA, &nm))
		return false;
	{
		// The tree is looked up afresh: the parent may have destroyed it while handling the
		// selection-changing message.
		Lock l = lockModel();
		CWindow* w = find(tree);
		if (!w)
			return false;
		w->TreeSelected = k;
		// Selecting an item shows it: its ancestors open.
		for (CTreeNode* n = node(w, k); n && n->Parent; n = node(w, n->Parent))
			w->Tree[n->Parent].State |= TVIS_EXPANDED;
	}
	notifyTree(tree, TVN_SELCHANGEDA, &nm);
	return true;
}

// Runs with the model lock held through l and returns with it held. Branches that call out to code
// taking the lock, or to the screen, release it around that call and take it again.
LRESULT treeProc(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l)
{
	const HWND tree = hwndOf(w->Handle);
	switch (msg)
	{
		case TVM_INSERTITEMA:
		{
			const auto* is = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
			if (!is)
				return 0;
			// TVI_ROOT and a null parent both mean the top level, stored as parent 0.
			UINT_PTR parent = (is->hParent == TVI_ROOT || !is->hParent) ? 0 : itemKey(is->hParent);
			if (parent && !node(w, parent))
				return 0;
			auto& sib = siblings(w, parent);
			size_t at = sib.size();
			if (is->hInsertAfter == TVI_FIRST)
				at = 0;
			else if (is->hInsertAfter == TVI_SORT)
			{
				// The new item goes before the first sibling whose text sorts after its own, so
				// equal texts keep their insertion order: "pear" into {"apple", "pear"} lands at
				// index 2. The list itself is not sorted, so this relies on the siblings already
				// being in order.
				std::string t = is->item.pszText ? is->item.pszText : "";
				at = 0;
				while (at < sib.size() && lowerAscii(w->Tree[sib[at]].Text) <= lowerAscii(t))
					++at;
			}
			else if (is->hInsertAfter && is->hInsertAfter != TVI_LAST)
			{
				auto it = std::find(sib.begin(), sib.end(), itemKey(is->hInsertAfter));
				if (it == sib.end())
					return 0; // not a sibling
				at = size_t(it - sib.begin()) + 1;
			}
			// The counter belongs to the model and not to one tree, so a handle from one tree or
			// from a deleted item finds nothing in another.
			UINT_PTR k = model().NextTreeItem;
			model().NextTreeItem += 0x10; // never reused
			CTreeNode n;
			n.Parent = parent;
			TVITEMA item = is->item;
			// Text is taken even when the caller's mask leaves it out; a null pointer then gives
			// an empty text.
			item.mask |= TVIF_TEXT;
			storeItem(&n, item);
			w->Tree[k] = n;
			auto& sib2 = siblings(w, parent); // the parent's entry may have moved
			sib2.insert(sib2.begin() + long(std::min(at, sib2.size())), k);
			return LRESULT(k);
		}
		case TVM_DELETEITEM:
		{
			// A null handle empties the whole tree just as TVI_ROOT does, so a caller must check
			// its handle before asking to delete a single item.
			HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
			if (!h || h == TVI_ROOT)
			{
				w->Tree.clear();
				w->TreeRoots.clear();
				w->TreeSelected = 0;
				w->TreeFirstVisible = 0;
				return TRUE;
			}
			if (!node(w, itemKey(h)))
				return FALSE;
			eraseItem(w, itemKey(h));
			return TRUE;
		}
		case TVM_EXPAND:
		{
			CTreeNode* n = node(w, itemKey(reinterpret_cast<HTREEITEM>(lParam)));
			if (!n)
				return FALSE;
			// Only the low two bits select the action. Extra flags such as TVE_COLLAPSERESET are
			// ignored, so a collapse keeps the children. This message sends no notification,
			// unlike expandTreeItem.
			UINT code = UINT(wParam) & 3;
			if (code == TVE_EXPAND)
				n->State |= TVIS_EXPANDED;
			else if (code == TVE_COLLAPSE)
				n->State &= ~UINT(TVIS_EXPANDED);
			else if (code == TVE_TOGGLE)
				n->State ^= TVIS_EXPANDED;
			return TRUE;
		}
		case TVM_GETCOUNT:
			return LRESULT(w->Tree.size());
		case TVM_SETIMAGELIST:
		{
			// The previous list is handed back to the caller and not destroyed here.
			HIMAGELIST old = w->TreeImages;
			w->TreeImages = reinterpret_cast<HIMAGELIST>(lParam);
			return reinterpret_cast<LRESULT>(old);
		}
		case TVM_GETNEXTITEM:
		{
			UINT_PTR k = itemKey(reinterpret_cast<HTREEITEM>(lParam));
			CTreeNode* n = node(w, k);
			switch (UINT(wParam))
			{
				case TVGN_ROOT:
					return w->TreeRoots.empty() ? 0 : LRESULT(w->TreeRoots.front());
				case TVGN_CARET:
					return LRESULT(w->TreeSelected);
				case TVGN_FIRSTVISIBLE:
					// With no first-visible item set, or after it was deleted, the first root
					// stands in for it.
					if (w->TreeFirstVisible && node(w, w->TreeFirstVisible))
						return LRESULT(w->TreeFirstVisible);
					return w->TreeRoots.empty() ? 0 : LRESULT(w->TreeRoots.front());
				case TVGN_CHILD:
					if (!k || itemHandle(k) == TVI_ROOT)
						return w->TreeRoots.empty() ? 0 : LRESULT(w->TreeRoots.front());
					return n && !n->Children.empty() ? LRESULT(n->Children.front()) : 0;
				case TVGN_PARENT:
					// A top-level item has parent 0, which the caller reads as a null handle.
					return n ? LRESULT(n->Parent) : 0;
				case TVGN_NEXT:
				case TVGN_PREVIOUS:
				{
					if (!n)
						return 0;
					auto& sib = siblings(w, n->Parent);
					// Remembers where the last walk would go next, so stepping through a long list
					// needs no search per step. The hint is used only if the key at that index
					// matches; insertions and deletions can make it stale but not wrong.
					size_t& hint = w->TreeSiblingHint;
					auto it = hint < sib.size() && sib[hint] == k ? sib.begin() + long(hint)
					                                              : std::find(sib.begin(), sib.end(), k);
					// From index 4, next leaves 5 and previous leaves 3. Previous at index 0 wraps
					// to the largest size_t, which fails the bounds test on the following call and
					// falls back to the search.
					hint = size_t(it - sib.begin()) + (UINT(wParam) == TVGN_NEXT ? 1 : size_t(-1));
					if (UINT(wParam) == TVGN_NEXT)
						return it + 1 < sib.end() ? LRESULT(*(it + 1)) : 0;
					return it != sib.begin() ? LRESULT(*(it - 1)) : 0;
				}
				default:
					return 0;
			}
		}
		case TVM_SELECTITEM:
		{
			UINT_PTR k = itemKey(reinterpret_cast<HTREEITEM>(lParam));
			if (UINT(wParam) == TVGN_FIRSTVISIBLE)
			{
				if (!node(w, k))
					return FALSE;
				w->TreeFirstVisible = k;
				return TRUE;
			}
			if (UINT(wParam) != TVGN_CARET)
				return FALSE;
			// selectItem takes the lock itself and sends messages to the parent, so it must be
			// released here. The lock is taken again for the caller, and w is not touched
			// afterwards because the parent may have destroyed the tree.
			l.unlock();
			BOOL r = selectItem(tree, k, TVC_UNKNOWN);
			l.lock();
			return r;
		}
		case TVM_GETITEMA:
		{
			auto* item = reinterpret_cast<TVITEMA*>(lParam);
			if (!item || !node(w, itemKey(item->hItem)))
				return FALSE;
			fillItem(w, itemKey(item->hItem), item);
			return TRUE;
		}
		case TVM_SETITEMA:
		{
			const auto* item = reinterpret_cast<const TVITEMA*>(lParam);
			CTreeNode* n = item ? node(w, itemKey(item->hItem)) : nullptr;
			if (!n)
				return FALSE;
			storeItem(n, *item);
			return TRUE;
		}
		case TVM_GETEDITCONTROL:
			return LRESULT(w->TreeEdit);
		case TVM_GETITEMRECT:
		{
			auto* r = reinterpret_cast<RECT*>(lParam);
			if (!r)
				return FALSE;
			// On entry the rectangle's first bytes hold the item handle, so it must be read before
			// the rectangle is written.
			UINT_PTR k = *reinterpret_cast<UINT_PTR*>(lParam);
			std::vector<UINT_PTR> rows;
			visibleRows(w, w->TreeRoots, rows);
			auto it = std::find(rows.begin(), rows.end(), k);
			// An item under a collapsed ancestor has no row, and so no rectangle.
			if (it == rows.end())
				return FALSE;
			// Rows count from the top of the whole tree, not from the first-visible item: the
			// third row spans 2 to 3 times TreeRowHeight.
			int row = int(it - rows.begin());
			*r = RECT{0, row * TreeRowHeight, w->Rect.right - w->Rect.left, (row + 1) * TreeRowHeight};
			if (wParam)
			{
				// Its text alone: where the screen shows it, else an indent a depth and the text's width.
				int depth = 0;
				for (CTreeNode* n = node(w, k); n && n->Parent; n = node(w, n->Parent))
					++depth;
				// A copy, because the node may change or go while the lock is released for
				// measuring.
				const std::string text = node(w, k)->Text;
				void (*place)(const std::string&, int, int&, int&) = screenHooks().TreeTextPlace;
				if (place)
				{
					// The screen's measure is its own: the model is not held while it measures.
					l.unlock();
					place(text, depth, r->left, r->right);
					l.lock();
				}
				else
				{
					// The text starts one indent in even for roots: 19 at depth 0, 38 at depth 1,
					// 57 at depth 2.
					r->left = (depth + 1) * TreeIndent;
					r->right = r->left + textWidthInPixels(text) + 4;
				}
			}
			return TRUE;
		}
		case TVM_HITTEST:
		{
			auto* hit = reinterpret_cast<TVHITTESTINFO*>(lParam);
			if (!hit)
				return 0;
			std::vector<UINT_PTR> rows;
			visibleRows(w, w->TreeRoots, rows);
			hit->hItem = nullptr;
			hit->flags = TVHT_NOWHERE;
			if (hit->pt.x >= 0 && hit->pt.y >= 0 && hit->pt.x < w->Rect.right - w->Rect.left)
			{
				// Uses the same row layout as TVM_GETITEMRECT. Negative points were excluded
				// above, since -1 divided by the row height would round to row 0. Anywhere across
				// a row counts as its label, the indent included.
				size_t row = size_t(hit->pt.y / TreeRowHeight);
				if (row < rows.size())
				{
					hit->hItem = itemHandle(rows[row]);
					hit->flags = TVHT_ONITEMLABEL;
				}
			}
			return reinterpret_cast<LRESULT>(hit->hItem);
		}
		default:
			return 0;
	}
}

// Selects as a user's click would: the tree must accept user action, it takes the focus, and the
// parent can still refuse. The lock ends before SetFocus, which sends messages of its own.
bool selectTreeItem(HWND tree, HTREEITEM item)
{
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		if (!userCanAct(w) || w->Kind != KindTree || !node(w, itemKey(item)))
			return false;
	}
	SetFocus(tree);
	return selectItem(tree, itemKey(item), TVC_BYMOUSE);
}

bool doubleClickTreeItem(HWND tree, HTREEITEM item)
{
	if (!selectTreeItem(tree, item))
		return false;
	NMTREEVIEWA nm{};
	// A parent that answers non-zero skips the default, which toggles the item open or closed.
	if (!notifyTree(tree, NM_DBLCLK, &nm))
	{
		// Stays empty for an item without children, or one the parent deleted while handling the
		// double click, and then nothing is toggled. The decision is made under the lock and
		// carried out after it, since expandTreeItem locks for itself.
		std::optional<bool> open;
		{
			Lock l = lockModel();
			if (CWindow* w = find(tree))
				if (CTreeNode* n = node(w, itemKey(item)); n && !n->Children.empty())
					open = !(n->State & TVIS_EXPANDED);
		}
		if (open)
			expandTreeItem(tree, item, *open);
	}
	return true;
}

// Sets the state first and then tells the parent, which therefore can't refuse. An item already in
// the wanted state succeeds without a notification.
bool expandTreeItem(HWND tree, HTREEITEM item, bool open)
{
	NMTREEVIEWA nm{};
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		CTreeNode* n = w && w->Kind == KindTree ? node(w, itemKey(item)) : nullptr;
		if (!n)
			return false;
		if (bool(n->State & TVIS_EXPANDED) == open)
			return true;
		n->State = open ? n->State | TVIS_EXPANDED : n->State & ~UINT(TVIS_EXPANDED);
		nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
		nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
		nm.itemNew.hItem = item;
		nm.itemNew.lParam = n->Data;
		nm.itemNew.state = n->State;
	}
	notifyTree(tree, TVN_ITEMEXPANDEDA, &nm);
	return true;
}

// True means the key was delivered; the parent's answer is not looked at.
bool treeKeyDown(HWND tree, int vk)
{
	HWND parent;
	NMTVKEYDOWN nm{};
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		if (!userCanAct(w) || w->Kind != KindTree)
			return false;
		parent = hwndOf(w->Parent);
		nm.hdr = NMHDR{tree, UINT_PTR(w->Id), TVN_KEYDOWN};
		nm.wVKey = WORD(vk);
	}
	SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
	return true;
}

// A label edit begun: the edit shows the item's text, which the parent may change, or the parent
// refuses the edit. An edit under way ends first, with its text.
static HWND beginLabelEdit(HWND tree, HTREEITEM item)
{
	bool busy;
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		busy = w && w->TreeEdit;
	}
	// A wParam of FALSE keeps the typed text. It is sent without the lock, as ending the edit
	// notifies the parent.
	if (busy)
		SendMessageA(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
	HWND parent;
	NMTVDISPINFOA di{};
	std::string original;
	HWND edit;
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		// Checked only now, because ending the earlier edit ran the parent's code, which may have
		// deleted the item or the tree.
		if (!userCanAct(w) || w->Kind != KindTree || !(w->Style & TVS_EDITLABELS) || !node(w, itemKey(item)))
			return nullptr;
		parent = hwndOf(w->Parent);
		CTreeNode* n = node(w, itemKey(item));
		// The notification points into this copy, which stays valid after the lock is released
		// even if the node goes.
		original = n->Text;
		CWindow* e = createWindow(KindEdit, n->Text, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 100, TreeRowHeight},
		                          tree, 0, w->Module);
		edit = hwndOf(e->Handle);
		// Recorded before the parent is told, so its handler can already fetch the edit with
		// TVM_GETEDITCONTROL and change its text.
		w->TreeEdit = e->Handle;
		w->TreeEditItem = itemKey(item);
		di.hdr = NMHDR{tree, UINT_PTR(w->Id), TVN_BEGINLABELEDITA};
		di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
		di.item.hItem = item;
		di.item.pszText = const_cast<char*>(original.c_str());
		di.item.lParam = n->Data;
		di.item.state = n->State;
	}
	if (SendMessageA(parent, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di)))
	{
		UINT_PTR gone = 0;
		{
			Lock l = lockModel();
			// The handler may itself have ended this edit or begun another; only the edit created
			// here is taken down.
			if (CWindow* w = find(tree); w && w->TreeEdit == key(edit))
			{
				gone = w->TreeEdit;
				w->TreeEdit = w->TreeEditItem = 0;
			}
		}
		if (gone)
			DestroyWindow(hwndOf(gone));
		return nullptr; // refused: no edit
	}
	return edit;
}

// Ends the edit under way; no text means it was cancelled. True says that an edit was ended, not
// that the parent accepted the text.
bool endTreeLabelEdit(HWND tree, std::optional<std::string> text)
{
	HWND parent;
	NMTVDISPINFOA di{};
	UINT_PTR edit;
	std::string typed;
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		if (!w || !w->TreeEdit)
			return false;
		edit = w->TreeEdit;
		CTreeNode* n = node(w, w->TreeEditItem);
		parent = hwndOf(w->Parent);
		di.hdr = NMHDR{tree, UINT_PTR(w->Id), TVN_ENDLABELEDITA};
		di.item.hItem = itemHandle(w->TreeEditItem);
		di.item.lParam = n ? n->Data : 0;
		// Cleared before anything is sent, so a second end request from within the parent's
		// handler finds no edit and returns false instead of ending it twice.
		w->TreeEdit = w->TreeEditItem = 0;
		if (CWindow* e = find(edit); e && text)
			e->Text = *text;
		if (text)
			typed = *text;
		if (!n)
			text.reset(); // the item went meanwhile
	}
	di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
	// A null text tells the parent of a cancel. Otherwise it points into typed, which lives until
	// the message returns; "abc" gives a cchTextMax of 4.
	di.item.pszText = text ? const_cast<char*>(typed.c_str()) : nullptr;
	di.item.cchTextMax = text ? int(typed.size() + 1) : 0;
	// The tree never takes the text itself: the parent sets it when it accepts it.
	SendMessageA(parent, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di));
	// Destroyed only after the notification, so the edit window still exists while the parent
	// handles it.
	DestroyWindow(hwndOf(edit));
	return true;
}

HTREEITEM treeLabelEditItem(HWND tree)
{
	Lock l = lockModel();
	CWindow* w = find(tree);
	return w && w->TreeEdit ? itemHandle(w->TreeEditItem) : nullptr;
}

// Runs a whole label edit in one call: begin, then end with the given text, or cancel when there
// is none.
bool editTreeLabel(HWND tree, HTREEITEM item, std::optional<std::string> text)
{
	if (!beginLabelEdit(tree, item))
	{
		Lock l = lockModel();
		CWindow* w = find(tree);
		// Refused by the parent is an edit that ran; anything else did not start.
		return userCanAct(w) && w->Kind == KindTree && (w->Style & TVS_EDITLABELS) && node(w, itemKey(item));
	}
	return endTreeLabelEdit(tree, std::move(text));
}

// The keys a tree takes itself: the key-down notification, and the context menu's keys (Shift+F10
// and the menu key) as the context menu from the keyboard.
static bool treeKeys(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l, LRESULT* result)
{
	// Taken while the lock is held, since w may not be used once it is released. Each path that
	// returns true has released l; false leaves it held for the next handler.
	const HWND tree = hwndOf(w->Handle);
	*result = 0;
	if (msg == WM_KEYDOWN)
	{
		auto& k = model().Keys;
		// The count test comes first so that looking up a key doesn't add an entry for it. This
		// must be read before the unlock, as Keys belongs to the model.
		const bool shift = (k.count(VK_SHIFT) && k[VK_SHIFT]) || (k.count(VK_LSHIFT) && k[VK_LSHIFT]) ||
		                   (k.count(VK_RSHIFT) && k[VK_RSHIFT]);
		l.unlock();
		treeKeyDown(tree, int(wParam));
		// Both coordinates at 0xFFFF mark a menu asked for from the keyboard; the WM_CONTEXTMENU
		// branch below recognises them. Shift+F10 acts on the press, the menu key on its release.
		if (wParam == WPARAM(VK_F10) && shift)
			SendMessageA(tree, WM_CONTEXTMENU, WPARAM(tree), MAKELPARAM(0xFFFF, 0xFFFF));
		return true;
	}
	if (msg == WM_KEYUP)
	{
		l.unlock();
		if (wParam == WPARAM(VK_APPS))
			SendMessageA(tree, WM_CONTEXTMENU, WPARAM(tree), MAKELPARAM(0xFFFF, 0xFFFF));
		return true;
	}
	if (msg == WM_CONTEXTMENU && LOWORD(lParam) == 0xFFFF && HIWORD(lParam) == 0xFFFF)
	{
		// From the keyboard: the selected row's menu, as a right click on it opens it.
		RECT r{};
		// The message takes the item in the rectangle's first bytes.
		const UINT_PTR selected = w->TreeSelected;
		static_assert(sizeof(RECT) >= sizeof(selected));
		std::memcpy(&r, &selected, sizeof(selected));
		// FALSE asks for the whole row, which also keeps treeProc from releasing the lock to
		// measure text. With no selection, or one hidden under a collapsed item, no menu opens but
		// the message still counts as handled.
		const bool shown = w->TreeSelected && treeProc(w, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r), l);
		l.unlock();
		// The click lands 4 pixels in from the row's left edge and halfway down it.
		if (shown)
			rightClick(tree, POINT{r.left + 4, (r.top + r.bottom) / 2});
		return true;
	}
	return false;
}

// The edit of a label edit: Return ends it with its text, Escape cancels it.
static bool labelEditKeys(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l, LRESULT* result)
{
	// Only the edit its parent tree has on record as the label edit is handled; other edits fall
	// through with the lock still held.
	CWindow* tree = find(w->Parent);
	if (!tree || tree->Kind != KindTree || tree->TreeEdit != w->Handle)
		return false;
	*result = 0;
	if (msg == WM_GETDLGCODE)
	{
		const auto* key = reinterpret_cast<const MSG*>(lParam);
		// Claiming Return and Escape keeps a dialog from using them for its default and cancel
		// buttons, so they reach the branch below.
		const bool ends = key && key->message == WM_KEYDOWN && (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE);
		*result = LRESULT(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (ends ? DLGC_WANTMESSAGE : 0));
		return true;
	}
	if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE))
	{
		// The handle and the text are copied out before the unlock, because endTreeLabelEdit
		// destroys the very edit that w describes.
		const HWND treeWindow = hwndOf(tree->Handle);
		std::optional<std::string> text;
		if (wParam == VK_RETURN)
			text = w->Text;
		l.unlock();
		endTreeLabelEdit(treeWindow, text);
		return true;
	}
	return false;
}

// Offers a message to the tree code ahead of other handling; false means it was not taken. Edit
// windows come here too, because a label edit's keys arrive at the edit and not at the tree.
bool treeMessages(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l, LRESULT* result)
{
	if (w->Kind == KindEdit)
		return labelEditKeys(w, msg, wParam, lParam, l, result);
	if (w->Kind != KindTree)
		return false;
	if (msg == TVM_EDITLABELA)
	{
		l.unlock();
		*result = reinterpret_cast<LRESULT>(beginLabelEdit(hwndOf(w->Handle), reinterpret_cast<HTREEITEM>(lParam)));
		return true;
	}
	if (msg == TVM_ENDEDITLABELNOW)
	{
		const HWND tree = hwndOf(w->Handle);
		// Stays empty when wParam asks for a cancel, or when the edit window no longer exists, and
		// the edit then ends as cancelled.
		std::optional<std::string> text;
		if (CWindow* e = find(w->TreeEdit); e && !wParam)
			text = e->Text;
		l.unlock();
		*result = endTreeLabelEdit(tree, text) ? TRUE : FALSE;
		return true;
	}
	return treeKeys(w, msg, wParam, lParam, l, result);
}

// Returns a copy that stays usable after the lock is released but does not follow later changes.
// The selected bit is added from TreeSelected, as in fillItem.
std::optional<CTreeItemState> treeItem(HWND tree, HTREEITEM item)
{
	Lock l = lockModel();
	CWindow* w = find(tree);
	CTreeNode* n = w ? node(w, itemKey(item)) : nullptr;
	if (!n)
		return std::nullopt;
	CTreeItemState s;
	s.Text = n->Text;
	s.Image = n->Image;
	s.SelectedImage = n->SelectedImage;
	s.Data = n->Data;
	s.State = n->State | (w->TreeSelected == itemKey(item) ? UINT(TVIS_SELECTED) : 0u);
	s.Parent = itemHandle(n->Parent);
	for (UINT_PTR c : n->Children)
		s.Children.push_back(itemHandle(c));
	return s;
}

// Top-level items in display order; an unknown window gives an empty list, the same as an empty
// tree.
std::vector<HTREEITEM> treeRoots(HWND tree)
{
	Lock l = lockModel();
	std::vector<HTREEITEM> r;
	if (CWindow* w = find(tree))
		for (UINT_PTR k : w->TreeRoots)
			r.push_back(itemHandle(k));
	return r;
}

} // namespace VXUI
