// Menus (resources and built ones, popups a test picks from), window classes, coordinates and
// the window tree's walks.
#include <algorithm>
#include <cstring>

#include "model_internal.h"

namespace VXUI
{

// Keeps menus and window classes as plain records in the shared model, so menu calls can be
// answered and inspected without a real screen. A menu handle is a key into the model's menu
// table, and an entry that opens a popup stores another such key, so a menu with its popups is a
// tree of table rows. Lookups run under the model lock. TrackPopupMenu logs what was offered,
// takes a scripted or on-screen choice, and may send it to the owner as WM_COMMAND. The rest
// converts coordinates and follows or changes the Parent and Children links of windows.
static CMenuModel* menuOf(HMENU h)
{
	auto& t = model().Menus;
	auto it = t.find(reinterpret_cast<UINT_PTR>(h));
	return it == t.end() ? nullptr : &it->second;
}

// Handles grow by 0x10 from a counter that never goes back, so the handle of a destroyed menu is
// not given out again. The caller holds the model lock.
static UINT_PTR newMenu()
{
	CModel& m = model();
	UINT_PTR h = m.NextObject;
	m.NextObject += 0x10;
	m.Menus[h] = CMenuModel{};
	return h;
}

// Turns a resource template into menu rows, one new handle for each nested popup, and returns the
// outermost handle. The caller holds the model lock.
static UINT_PTR buildMenu(const std::vector<CMenuItemTemplate>& items)
{
	UINT_PTR h = newMenu();
	std::vector<CMenuEntry> entries;
	for (const CMenuItemTemplate& i : items)
	{
		CMenuEntry e;
		e.Text = i.Text ? i.Text : "";
		e.Id = i.Id;
		// Only these three bits come from the template; popup and separator are worked out below
		// from the item's shape.
		e.Flags = i.Flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
		if (!i.Popup.empty())
		{
			// The recursion adds rows to the menu table, so this menu's entries stay in a local
			// vector and are stored once all popups exist. An item with a popup is never taken for
			// a separator, even with id 0 and no text.
			e.Popup = buildMenu(i.Popup);
			e.Flags |= MF_POPUP;
		}
		else if (!i.Id && e.Text.empty())
			e.Flags |= MF_SEPARATOR;
		entries.push_back(e);
	}
	model().Menus[h].Entries = std::move(entries);
	return h;
}

// The entry an item names: by position, or by command anywhere in the menu and its popups.
static CMenuEntry* entryOf(CMenuModel* m, UINT item, UINT flags)
{
	// A null menu is an ordinary input here: callers pass menuOf's result unchecked, and so does
	// the recursion, so an unknown popup handle just yields no match.
	if (!m)
		return nullptr;
	// A position counts separators and popups too, and does not reach into nested menus.
	if (flags & MF_BYPOSITION)
		return item < m->Entries.size() ? &m->Entries[item] : nullptr;
	// The search goes depth first in entry order, so the first match wins when a command id occurs
	// twice. Popup entries and separators are not matched by id themselves. The pointer returned
	// points into an entry vector, so use it under the lock and before entries are added or
	// removed.
	for (CMenuEntry& e : m->Entries)
	{
		if (!(e.Flags & MF_POPUP) && !(e.Flags & MF_SEPARATOR) && e.Id == item)
			return &e;
		if (e.Flags & MF_POPUP)
			if (CMenuEntry* inner = entryOf(menuOf(reinterpret_cast<HMENU>(e.Popup)), item, flags))
				return inner;
	}
	return nullptr;
}

std::vector<CMenuItemState> menuItems(HMENU menu)
{
	Lock l = lockModel();
	std::vector<CMenuItemState> r;
	if (CMenuModel* m = menuOf(menu))
		for (const CMenuEntry& e : m->Entries)
			r.push_back(CMenuItemState{e.Text, e.Id, (e.Flags & MF_CHECKED) != 0,
			                           (e.Flags & (MF_GRAYED | MF_DISABLED)) != 0, (e.Flags & MF_SEPARATOR) != 0,
			                           reinterpret_cast<HMENU>(e.Popup), e.Tip});
	return r;
}

bool setMenuItemTip(HMENU menu, UINT item, UINT flags, const std::string& tip)
{
	Lock l = lockModel();
	CMenuEntry* e = entryOf(menuOf(menu), item, flags);
	if (!e)
		return false;
	e->Tip = tip;
	return true;
}

// Answers are used up in the order given, one for each TrackPopupMenu call that gets as far as
// recording itself. An answer of 0 stands for a popup closed without a pick.
void scriptPopupChoice(UINT command)
{
	Lock l = lockModel();
	model().PopupAnswers.push_back(command);
}

const std::vector<CPopupCall>& popupCalls()
{
	return model().PopupCalls;
}

std::optional<CWindowClass> windowClass(const std::string& name)
{
	Lock l = lockModel();
	auto it = model().Classes.find(name);
	if (it == model().Classes.end())
		return std::nullopt;
	return it->second;
}

// Returns a copy, so the result stays usable after the lock is released and the table changes.
std::optional<CIconRecord> iconRecord(HICON icon)
{
	Lock l = lockModel();
	auto it = model().Icons.find(reinterpret_cast<UINT_PTR>(icon));
	if (it == model().Icons.end())
		return std::nullopt;
	return it->second;
}

const CToolBarTemplate* findToolBar(HINSTANCE module, int id)
{
	Lock l = lockModel();
	const CModuleResources* r = moduleResources(module);
	if (!r)
		return nullptr;
	for (const CToolBarTemplate& t : r->ToolBars)
		if (t.Id == id)
			return &t;
	return nullptr;
}

} // namespace VXUI

using namespace VXUI;

HMENU CreateMenu()
{
	Lock l = lockModel();
	return reinterpret_cast<HMENU>(newMenu());
}

HMENU CreatePopupMenu()
{
	return CreateMenu();
}

// Finds menus by number only; a string name gives null. Each successful call builds a fresh tree,
// so changing one loaded menu leaves the next load as the template has it.
HMENU LoadMenuA(HINSTANCE module, LPCSTR name)
{
	if (!IS_INTRESOURCE(name))
		return nullptr;
	const int id = int(reinterpret_cast<UINT_PTR>(name));
	Lock l = lockModel();
	const CModuleResources* r = moduleResources(module);
	if (!r)
		return nullptr;
	for (const CMenuTemplate& t : r->Menus)
		if (t.Id == id)
			return reinterpret_cast<HMENU>(buildMenu(t.Items));
	return nullptr;
}

// The popup handles are copied out first because erasing the row frees its entries. Erasing before
// descending also ends the recursion if a menu is reachable from itself, as its handle is no
// longer found.
static void destroyMenuTree(UINT_PTR h)
{
	auto& t = model().Menus;
	auto it = t.find(h);
	if (it == t.end())
		return;
	std::vector<UINT_PTR> popups;
	for (const CMenuEntry& e : it->second.Entries)
		if (e.Popup)
			popups.push_back(e.Popup);
	t.erase(it);
	for (UINT_PTR p : popups)
		destroyMenuTree(p);
}

BOOL DestroyMenu(HMENU menu)
{
	Lock l = lockModel();
	if (!menuOf(menu))
		return FALSE;
	destroyMenuTree(reinterpret_cast<UINT_PTR>(menu));
	return TRUE;
}

BOOL IsMenu(HMENU menu)
{
	Lock l = lockModel();
	return menuOf(menu) != nullptr;
}

HMENU GetSubMenu(HMENU menu, int position)
{
	Lock l = lockModel();
	CMenuModel* m = menuOf(menu);
	if (!m || position < 0 || size_t(position) >= m->Entries.size())
		return nullptr;
	return reinterpret_cast<HMENU>(m->Entries[size_t(position)].Popup);
}

int GetMenuItemCount(HMENU menu)
{
	Lock l = lockModel();
	CMenuModel* m = menuOf(menu);
	return m ? int(m->Entries.size()) : -1;
}

// A popup entry has no command id and gives -1, as an unknown menu or a bad position does.
UINT GetMenuItemID(HMENU menu, int position)
{
	Lock l = lockModel();
	CMenuModel* m = menuOf(menu);
	if (!m || position < 0 || size_t(position) >= m->Entries.size() || m->Entries[size_t(position)].Popup)
		return UINT(-1);
	return m->Entries[size_t(position)].Id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
	Lock l = lockModel();
	CMenuEntry* e = entryOf(menuOf(menu), item, flags);
	return e ? e->Flags : UINT(-1);
}

// The flags word does two jobs: MF_BYPOSITION says how to read the item, and MF_CHECKED gives the
// new state. Without MF_CHECKED the mark is taken off. The result is the old mark, or -1 if there
// is no such entry.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
	Lock l = lockModel();
	CMenuEntry* e = entryOf(menuOf(menu), item, flags);
	if (!e)
		return DWORD(-1);
	DWORD old = e->Flags & MF_CHECKED;
	e->Flags = (e->Flags & ~UINT(MF_CHECKED)) | (flags & MF_CHECKED);
	return old;
}

// Grey and disabled are replaced together, so flags with neither bit enable the entry. The old two
// bits are returned, with -1 for a missing entry, since 0 means it was enabled.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
	Lock l = lockModel();
	CMenuEntry* e = entryOf(menuOf(menu), item, flags);
	if (!e)
		return -1;
	UINT old = e->Flags & (MF_GRAYED | MF_DISABLED);
	e->Flags = (e->Flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
	return BOOL(old);
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
	Lock l = lockModel();
	CMenuModel* m = menuOf(menu);
	if (!m)
		return FALSE;
	CMenuEntry e;
	// The id argument is a menu handle when MF_POPUP is set and a command otherwise, so this bit
	// decides which field is filled.
	e.Flags = flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP);
	if (flags & MF_POPUP)
		e.Popup = id;
	else
		e.Id = UINT(id);
	if (!(flags & MF_SEPARATOR) && text)
		e.Text = text;
	m->Entries.push_back(e);
	return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR id, LPCSTR text)
{
	Lock l = lockModel();
	CMenuEntry* e = entryOf(menuOf(menu), item, flags);
	if (!e)
		return FALSE;
	e->Flags = flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP);
	if (flags & MF_POPUP)
		e->Popup = id;
	else
	{
		e->Popup = 0;
		e->Id = UINT(id);
	}
	e->Text = (flags & MF_SEPARATOR) || !text ? "" : text;
	return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags)
{
	Lock l = lockModel();
	CMenuModel* m = menuOf(menu);
	if (!m)
		return FALSE;
	for (size_t i = 0; i < m->Entries.size(); ++i)
		if ((flags & MF_BYPOSITION) ? i == item : m->Entries[i].Id == item && !m->Entries[i].Popup)
		{
			// The popup handle is read before the erase, which destroys the entry holding it. Its
			// whole tree then goes as well.
			UINT_PTR popup = m->Entries[i].Popup;
			m->Entries.erase(m->Entries.begin() + long(i));
			destroyMenuTree(popup);
			return TRUE;
		}
	return FALSE;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
	Lock l = lockModel();
	CMenuEntry* e = entryOf(menuOf(menu), item, flags);
	if (!e)
		return 0;
	// Without a usable buffer the full length is returned, so a caller can ask for the size first.
	if (!buffer || size <= 0)
		return int(e->Text.size());
	// One byte is kept for the terminator: "Options" with size 4 stores "Opt" and returns 3.
	int n = std::min<int>(int(e->Text.size()), size - 1);
	std::memcpy(buffer, e->Text.data(), size_t(n));
	buffer[n] = 0;
	return n;
}

// A null menu takes the window's menu off, while an unknown handle is refused and leaves the old
// one in place.
BOOL SetMenu(HWND hwnd, HMENU menu)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || (menu && !menuOf(menu)))
		return FALSE;
	w->Menu = reinterpret_cast<UINT_PTR>(menu);
	return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	return w ? reinterpret_cast<HMENU>(w->Menu) : nullptr;
}

BOOL DrawMenuBar(HWND hwnd)
{
	return IsWindow(hwnd);
}

// The call is recorded under the lock before any choice is made, so it is logged even when nothing
// is picked. A scripted answer comes before the on-screen hook; with neither, the choice stays 0.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
	UINT choice = 0;
	{
		Lock l = lockModel();
		CModel& m = model();
		CMenuModel* mm = menuOf(menu);
		if (!mm || !find(owner))
			return FALSE;
		CPopupCall call{menu, POINT{x, y}, owner, flags, {}};
		for (const CMenuEntry& e : mm->Entries)
		{
			call.Items.push_back(e.Text);
			call.States.push_back(
			    CMenuItemState{e.Text, e.Id, (e.Flags & MF_CHECKED) != 0, (e.Flags & (MF_GRAYED | MF_DISABLED)) != 0,
			                   (e.Flags & MF_SEPARATOR) != 0, reinterpret_cast<HMENU>(e.Popup), e.Tip});
		}
		m.PopupCalls.push_back(call);
		if (!m.PopupAnswers.empty())
		{
			choice = m.PopupAnswers.front();
			m.PopupAnswers.pop_front();
		}
		else if (UINT(*track)(HMENU, UINT, POINT, HWND) = screenHooks().TrackPopup)
		{
			// On screen the user picks, the call waiting as the host's does.
			l.unlock();
			choice = track(menu, flags, POINT{x, y}, owner);
		}
		else
		{
			l.unlock();
			writeStderr("popup menu: no choice scripted, none picked");
		}
	}
	// The user can pick an enabled command only.
	if (choice)
	{
		// The lock was given up while the user chose, so the menu is looked up afresh; if it has
		// gone meanwhile, the choice becomes 0. Lookup by command also reaches entries in nested
		// popups.
		Lock l = lockModel();
		CMenuEntry* e = entryOf(menuOf(menu), choice, MF_BYCOMMAND);
		if (!e || (e->Flags & (MF_GRAYED | MF_DISABLED)))
			choice = 0;
	}
	// With TPM_RETURNCMD the caller gets the command itself and no WM_COMMAND is sent.
	if (flags & TPM_RETURNCMD)
		return BOOL(choice);
	if (choice && !(flags & TPM_NONOTIFY))
		SendMessageA(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
	return choice != 0;
}

// Window classes

WORD RegisterClassA(const WNDCLASSA* cls)
{
	if (!cls || !cls->lpszClassName)
		return 0;
	Lock l = lockModel();
	auto& t = model().Classes;
	if (t.count(cls->lpszClassName))
		return 0; // already registered
	t[cls->lpszClassName] = CWindowClass{cls->lpszClassName, cls->style, cls->hCursor, cls->hbrBackground, cls->hIcon};
	// The number is the table's size after the insert, so the first class gets 1 and success
	// differs from the 0 of a failure.
	return WORD(t.size());
}

// Coordinates and walks

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || !point)
		return FALSE;
	// With the window's origin at (110, 70), the screen point (115, 80) becomes (5, 10);
	// ClientToScreen adds the same origin back.
	POINT o = screenOrigin(w);
	point->x -= o.x;
	point->y -= o.y;
	return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || !point)
		return FALSE;
	POINT o = screenOrigin(w);
	point->x += o.x;
	point->y += o.y;
	return TRUE;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w)
		return nullptr;
	if (cmd == GW_CHILD)
		return w->Children.empty() ? nullptr : hwndOf(w->Children.front());
	// The next sibling is the following entry in the parent's child list, which new children join
	// at the end. A window without a parent has no such list and gives null.
	if (cmd == GW_HWNDNEXT)
	{
		CWindow* p = find(w->Parent);
		if (!p)
			return nullptr;
		auto it = std::find(p->Children.begin(), p->Children.end(), w->Handle);
		return it != p->Children.end() && it + 1 != p->Children.end() ? hwndOf(*(it + 1)) : nullptr;
	}
	return nullptr;
}

HWND GetTopWindow(HWND hwnd)
{
	return GetWindow(hwnd, GW_CHILD);
}

// The walk starts at the window's parent, so a window is not its own child. It follows each Parent
// link, an owner's too.
BOOL IsChild(HWND parent, HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	for (CWindow* p = w ? find(w->Parent) : nullptr; p; p = find(p->Parent))
		if (p->Handle == key(parent))
			return TRUE;
	return FALSE;
}

HWND SetParent(HWND hwnd, HWND parent)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || (parent && !find(parent)))
		return nullptr;
	// The window leaves the old parent's list before joining the new one at its end, so it stands
	// in one list at a time. A null parent leaves it in none.
	UINT_PTR old = w->Parent;
	if (CWindow* o = find(old))
		o->Children.erase(std::remove(o->Children.begin(), o->Children.end(), w->Handle), o->Children.end());
	w->Parent = key(parent);
	if (CWindow* p = find(parent))
		p->Children.push_back(w->Handle);
	return hwndOf(old);
}

HWND SetActiveWindow(HWND hwnd)
{
	Lock l = lockModel();
	if (hwnd && !find(hwnd))
		return nullptr;
	UINT_PTR old = model().Active;
	model().Active = key(hwnd);
	return hwndOf(old);
}

HWND GetActiveWindow()
{
	Lock l = lockModel();
	return hwndOf(model().Active);
}

BOOL IsIconic(HWND)
{
	return FALSE;
}
