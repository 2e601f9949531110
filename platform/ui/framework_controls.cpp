// The window-class-library face: control classes, image lists and drawing objects.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "model_internal.h"
#include "ui/framework.h"

// Controls

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	// The class name is matched without regard to case in CWnd::CreateEx, and CWnd::Create adds
	// WS_CHILD. On failure there is no window to take the font message below, so this returns
	// early.
	if (!CWnd::Create("STATIC", text, style, rect, parent, id))
		return FALSE;
	// Statics made at run time use the default interface font.
	::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), 0);
	return TRUE;
}

// The class name selects the model's button kind in CWnd::CreateEx, so messages this object leaves
// go to the control's own procedure through m_pfnSuper.
BOOL CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("BUTTON", text, style, rect, parent, id);
}

// Reached from the parent's CWnd::OnWndMsg when the parent's message map has no entry for the
// message. An owner-drawn button thus paints itself through DrawItem; everything else goes on to
// the reflected entries of this object's map.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
	if (message == WM_DRAWITEM)
	{
		DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
		// A caller may ask for no result, as CWnd::OnCommand does by passing null.
		if (result)
			*result = TRUE;
		return TRUE;
	}
	return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("EDIT", "", style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL)
{
	SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
}

// EM_GETSEL is given two addresses because its return value packs both positions into 16 bits
// each, which would cut positions in a long text.
void CEdit::GetSel(int& start, int& end) const
{
	DWORD s = 0, e = 0;
	SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
	start = int(s);
	end = int(e);
}

// Reads the line into a scratch buffer and copies back only what was read. No terminating zero is
// added: the caller must use the returned count, which is at most maxLength. The scratch buffer
// has at least two bytes, so that the size word fits even when maxLength is 1.
int CEdit::GetLine(int index, char* buffer, int maxLength) const
{
	if (!buffer || maxLength <= 0)
		return 0;
	// The message reads the buffer's size from its first word.
	std::vector<char> b(size_t(std::max(maxLength, 2)), 0);
	// The size travels in 16 bits, so a larger buffer is announced as 65535 instead of wrapping to
	// a small number.
	WORD size = WORD(std::min(maxLength, 0xFFFF));
	std::memcpy(b.data(), &size, sizeof(size));
	int n = int(SendMessage(EM_GETLINE, WPARAM(index), reinterpret_cast<LPARAM>(b.data())));
	// With maxLength 1 the scratch buffer is longer than the caller's, so the count is clipped
	// before the copy.
	n = std::min(n, maxLength);
	std::memcpy(buffer, b.data(), size_t(n));
	return n;
}

// Here the caller must have stored the buffer's size as a WORD in its first two bytes, as
// EM_GETLINE itself expects, so the buffer can't be shorter than that.
int CEdit::GetLine(int index, char* buffer) const
{
	WORD size;
	// Copied bytewise, since a char buffer need not be aligned for a WORD.
	std::memcpy(&size, buffer, sizeof(size));
	return GetLine(index, buffer, size);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("LISTBOX", "", style, rect, parent, id);
}

// Asks for the length first; a negative one means there is no such item, and the text comes back
// empty.
void CListBox::GetText(int index, CString& text) const
{
	int n = GetTextLen(index);
	if (n < 0)
	{
		text.Empty();
		return;
	}
	// An owner-drawn list without strings answers LB_GETTEXT with the item's data, a pointer-sized
	// value, so the buffer holds at least that much. With an 8-byte LPARAM, a 3-character item
	// gets 9 bytes.
	std::vector<char> b(size_t(std::max(n, int(sizeof(LPARAM)))) + 1, 0);
	GetText(index, b.data());
	text = CString(b.data());
}

// The answer packs two things: the low word is the nearest item's index, the high word is nonzero
// when the point lies outside the client area. The point's coordinates are likewise sent as 16
// bits each.
UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const
{
	LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(UINT(point.x), UINT(point.y)));
	outside = HIWORD(UINT_PTR(r)) != 0;
	return LOWORD(UINT_PTR(r));
}

// Lets an owner-drawn list draw, measure and order its own items when the parent has not handled
// the message. Drawing and measuring share the TRUE result at the end.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
	switch (message)
	{
		case WM_DRAWITEM:
			DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
			break;
		case WM_MEASUREITEM:
			MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
			break;
		case WM_COMPAREITEM:
		{
			// The comparison's answer is an order (negative, zero or positive), so it returns
			// here; the shared ending would overwrite it with TRUE.
			LRESULT r = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
			if (result)
				*result = r;
			return TRUE;
		}
		default:
			return CWnd::OnChildNotify(message, wParam, lParam, result);
	}
	if (result)
		*result = TRUE;
	return TRUE;
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("COMBOBOX", "", style, rect, parent, id);
}

// Works as CListBox::GetText does: a negative length empties the text, otherwise the buffer has
// one byte more than the length for the terminating zero.
void CComboBox::GetLBText(int index, CString& text) const
{
	int n = GetLBTextLen(index);
	if (n < 0)
	{
		text.Empty();
		return;
	}
	std::vector<char> b(size_t(n) + 1, 0);
	SendMessage(CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(b.data()));
	text = CString(b.data());
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("SCROLLBAR", "", style, rect, parent, id);
}

// Fills in the size and mask itself, so the caller only supplies the structure. SB_CTL names the
// window as the scroll bar, not a bar on a window's edge.
BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const
{
	if (!info)
		return FALSE;
	info->cbSize = sizeof(SCROLLINFO);
	info->fMask = mask;
	return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

// The highest position the box can reach, which is less than the maximum when a page is set. For
// 0..99 with a page of 10 it is 99 - 9 = 90; with no page it is 99; a page of 200 gives 99 - 199 =
// -100, raised to the minimum 0.
int CScrollBar::GetScrollLimit() const
{
	// Zeroed, so that a query that fills in nothing yields a limit of 0.
	SCROLLINFO si{};
	GetScrollInfo(&si, SIF_RANGE | SIF_PAGE);
	return std::max(si.nMin, si.nMax - std::max(0, int(si.nPage) - 1));
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("msctls_trackbar32", "", style, rect, parent, id);
}

void CSliderCtrl::SetRange(int min, int max, BOOL redraw)
{
	// Apart, so that ranges beyond 16 bits hold (0..65535).
	SendMessage(TBM_SETRANGEMIN, FALSE, LPARAM(min));
	// Only the second message carries the redraw flag, so the control is not asked to redraw with
	// half of the new range.
	SendMessage(TBM_SETRANGEMAX, WPARAM(redraw), LPARAM(max));
}

void CSliderCtrl::GetRange(int& min, int& max) const
{
	min = GetRangeMin();
	max = GetRangeMax();
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("msctls_updown32", "", style, rect, parent, id);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const
{
	SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("msctls_progress32", "", style, rect, parent, id);
}

// Image lists

CImageList::~CImageList()
{
	DeleteImageList();
}

// Refuses while a list is held, since overwriting the handle would lose it; call DeleteImageList
// first to make another.
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
	if (m_hImageList)
		return FALSE;
	m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
	return m_hImageList != nullptr;
}

// Pixels of the mask colour become transparent. A null bitmap gives -1, the same value the image
// list functions return on failure.
int CImageList::Add(CBitmap* bitmap, COLORREF mask)
{
	return bitmap ? ::ImageList_AddMasked(m_hImageList, HBITMAP(bitmap->m_hObject), mask) : -1;
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask)
{
	return bitmap ? ::ImageList_Add(m_hImageList, HBITMAP(bitmap->m_hObject), mask ? HBITMAP(mask->m_hObject) : nullptr)
	              : -1;
}

BOOL CImageList::DeleteImageList()
{
	if (!m_hImageList)
		return FALSE;
	::ImageList_Destroy(m_hImageList);
	// Cleared so that the destructor, which calls this method too, does not destroy the list a
	// second time.
	m_hImageList = nullptr;
	return TRUE;
}

// Trees

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
	return CWnd::Create("SysTreeView32", "", style, rect, parent, id);
}

// Only TVIF_TEXT is set in the mask, so the image fields are not taken from the structure. The
// cast is needed because the same structure also serves for reading text into a buffer; an
// insertion only reads it.
HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after)
{
	TVINSERTSTRUCT is{};
	is.hParent = parent;
	is.hInsertAfter = after;
	is.item.mask = TVIF_TEXT;
	is.item.pszText = const_cast<char*>(text);
	return InsertItem(&is);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after)
{
	TVINSERTSTRUCT is{};
	is.hParent = parent;
	is.hInsertAfter = after;
	is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
	is.item.pszText = const_cast<char*>(text);
	is.item.iImage = image;
	is.item.iSelectedImage = selectedImage;
	return InsertItem(&is);
}

// The mask limits the change to the data value; the item's text, images and state stay.
BOOL CTreeCtrl::SetItemData(HTREEITEM item, LPARAM data)
{
	TVITEM i{};
	i.mask = TVIF_PARAM;
	i.hItem = item;
	i.lParam = data;
	return SetItem(&i);
}

// Gives 0 both for an item whose data is 0 and for a failed query, so the two can't be told apart
// here.
LPARAM CTreeCtrl::GetItemData(HTREEITEM item) const
{
	TVITEM i{};
	i.mask = TVIF_PARAM;
	i.hItem = item;
	return GetItem(&i) ? i.lParam : 0;
}

// The buffer holds 1023 characters and the terminating zero, so longer text is cut. A failed query
// gives an empty string.
CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
	char buffer[1024] = {};
	TVITEM i{};
	i.mask = TVIF_TEXT;
	i.hItem = item;
	i.pszText = buffer;
	i.cchTextMax = int(sizeof(buffer));
	return GetItem(&i) ? CString(buffer) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text)
{
	TVITEM i{};
	i.mask = TVIF_TEXT;
	i.hItem = item;
	i.pszText = const_cast<char*>(text);
	return SetItem(&i);
}

// On failure both output arguments keep the values they had.
BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const
{
	TVITEM i{};
	i.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
	i.hItem = item;
	if (!GetItem(&i))
		return FALSE;
	image = i.iImage;
	selectedImage = i.iSelectedImage;
	return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
	TVITEM i{};
	i.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
	i.hItem = item;
	i.iImage = image;
	i.iSelectedImage = selectedImage;
	return SetItem(&i);
}

// The answer is masked again, so bits the caller did not ask about stay out of the result whatever
// the control filled in.
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const
{
	TVITEM i{};
	i.mask = TVIF_STATE;
	i.hItem = item;
	i.stateMask = mask;
	return GetItem(&i) ? (i.state & mask) : 0;
}

// Selection belongs to the tree as a whole, so it goes through SelectItem before the item's bits
// are set. With TVIS_SELECTED in the mask but not in the state, the tree is left with no
// selection.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
	TVITEM i{};
	i.mask = TVIF_STATE;
	i.hItem = item;
	i.state = state;
	i.stateMask = mask;
	if (mask & TVIS_SELECTED)
		SelectItem((state & TVIS_SELECTED) ? item : nullptr);
	return SetItem(&i);
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const
{
	TVHITTESTINFO hit{};
	hit.pt = point;
	SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
	if (flags)
		*flags = hit.flags;
	return hit.hItem;
}

// TVM_GETITEMRECT takes the item's handle in the first bytes of the rectangle it later fills. What
// the caller had in the rectangle is therefore lost, even when the call fails.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const
{
	if (!rect)
		return FALSE;
	*reinterpret_cast<HTREEITEM*>(rect) = item;
	return BOOL(SendMessage(TVM_GETITEMRECT, WPARAM(textOnly != FALSE), reinterpret_cast<LPARAM>(rect)));
}

// The tree gets the bare handle, which CImageList destroys in its destructor, so the list object
// must live as long as the tree uses it.
CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind)
{
	SendMessage(TVM_SETIMAGELIST, WPARAM(kind), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
	return nullptr; // the previous list's object is not kept
}

// Drawing objects: the framework's wrappers of objects it did not make are temporary.

namespace
{
// The registry of wrappers by handle. The permanent maps hold plain pointers to objects owned
// elsewhere, which must take themselves out; the other two own their wrappers until
// deleteTempCdcsAndObjects empties them. Mutex guards all four.
struct CTemps
{
	std::recursive_mutex Mutex;
	std::map<HGDIOBJ, CGdiObject*> Permanent;
	std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> Objects;
	std::map<HDC, CDC*> PermanentDcs;
	std::map<HDC, std::unique_ptr<CDC>> Dcs;
};
// Allocated and not freed, so that wrappers destroyed during process exit can still take their
// entries out.
CTemps& temps()
{
	static auto* t = new CTemps;
	return *t;
}

// Finds a wrapper of type T for a handle: first the permanent object, then a temporary one, else a
// new temporary. A permanent object of another type is passed over. The pointer is not the
// caller's to delete, and a temporary one is good only until the temporaries are next cleared.
template <class T> T* wrap(HGDIOBJ h)
{
	if (!h)
		return nullptr;
	CTemps& t = temps();
	std::lock_guard<std::recursive_mutex> g(t.Mutex);
	if (auto it = t.Permanent.find(h); it != t.Permanent.end())
		if (T* p = dynamic_cast<T*>(it->second))
			return p;
	auto it = t.Objects.find(h);
	if (it != t.Objects.end())
	{
		if (T* p = dynamic_cast<T*>(it->second.get()))
			return p;
		it->second->m_hObject = nullptr; // a wrapper of another kind goes, the object stays
	}
	auto o = std::make_unique<T>();
	// Set directly instead of through Attach, which would enter the wrapper among the permanent
	// ones.
	o->m_hObject = h;
	T* raw = o.get();
	// Storing over an existing entry destroys the wrapper of the other kind, so pointers to it end
	// here; its handle was cleared above, so its destructor deletes nothing.
	t.Objects[h] = std::move(o);
	return raw;
}
} // namespace

namespace VXUI
{
// Swaps the maps out under the lock and destroys the wrappers after it is released. The handles
// must be cleared first, because CGdiObject's destructor would delete the objects behind them.
// Pointers kept from FromHandle or SelectObject to temporaries are dead afterwards.
void deleteTempCdcsAndObjects()
{
	std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects;
	std::map<HDC, std::unique_ptr<CDC>> dcs;
	{
		std::lock_guard<std::recursive_mutex> g(temps().Mutex);
		objects.swap(temps().Objects);
		dcs.swap(temps().Dcs);
	}
	for (auto& [h, o] : objects)
		o->m_hObject = nullptr; // not ours to delete
	for (auto& [h, d] : dcs)
		d->m_hDC = nullptr;
}
} // namespace VXUI

CGdiObject::~CGdiObject()
{
	DeleteObject();
}

// Takes ownership of the handle and registers this object, so that wrap returns it for the handle
// later. A null handle gives FALSE, which is how the Create methods report a failed creation. An
// object holding a handle must let go of it first.
BOOL CGdiObject::Attach(HGDIOBJ object)
{
	if (!object || m_hObject)
		return FALSE;
	m_hObject = object;
	std::lock_guard<std::recursive_mutex> g(temps().Mutex);
	temps().Permanent[object] = this;
	return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
	HGDIOBJ h = m_hObject;
	if (h)
	{
		std::lock_guard<std::recursive_mutex> g(temps().Mutex);
		auto& p = temps().Permanent;
		// Another object may have registered the same handle since, as can happen with a stock
		// object; its entry must stay.
		if (auto it = p.find(h); it != p.end() && it->second == this)
			p.erase(it);
	}
	m_hObject = nullptr;
	_Stock = false;
	return h;
}

BOOL CGdiObject::DeleteObject()
{
	if (!m_hObject)
		return FALSE;
	// Read before Detach, which resets the flag.
	bool stock = _Stock;
	HGDIOBJ h = Detach();
	return stock ? TRUE : ::DeleteObject(h);
}

// Stock objects belong to the system; the flag makes DeleteObject, and so the destructor, only let
// go of them.
BOOL CGdiObject::CreateStockObject(int index)
{
	if (!Attach(::GetStockObject(index)))
		return FALSE;
	_Stock = true;
	return TRUE;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
	return wrap<CGdiObject>(object);
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
	return Attach(::CreatePen(style, width, colour));
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
	return Attach(::CreateSolidBrush(colour));
}

// Brushes of system colours are the system's too, so they are marked like stock objects and not
// deleted.
BOOL CBrush::CreateSysColorBrush(int index)
{
	if (!Attach(::GetSysColorBrush(index)))
		return FALSE;
	_Stock = true;
	return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, const char* face)
{
	return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
	                            outPrecision, clipPrecision, quality, pitchAndFamily, face));
}

// The bitmap comes from the module whose resources are current on this thread, see
// AfxGetResourceHandle.
BOOL CBitmap::LoadBitmap(UINT id)
{
	return Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
	return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

// Drawing contexts

CDC::~CDC()
{
	// Only a context registered by CreateCompatibleDC is deleted here. One taken with Attach, or
	// wrapped temporarily, has no entry of its own and is left alone.
	if (m_hDC)
	{
		std::lock_guard<std::recursive_mutex> g(temps().Mutex);
		auto& p = temps().PermanentDcs;
		if (auto it = p.find(m_hDC); it != p.end() && it->second == this)
		{
			p.erase(it);
			::DeleteDC(m_hDC);
		}
	}
}

CDC* CDC::FromHandle(HDC dc)
{
	if (!dc)
		return nullptr;
	CTemps& t = temps();
	std::lock_guard<std::recursive_mutex> g(t.Mutex);
	if (auto it = t.PermanentDcs.find(dc); it != t.PermanentDcs.end())
		return it->second;
	auto it = t.Dcs.find(dc);
	if (it == t.Dcs.end())
	{
		auto d = std::make_unique<CDC>();
		d->m_hDC = dc;
		it = t.Dcs.emplace(dc, std::move(d)).first;
	}
	return it->second.get();
}

// Unlike CGdiObject::Attach this registers nothing, so the destructor will not delete the context.
BOOL CDC::Attach(HDC dc)
{
	if (!dc || m_hDC)
		return FALSE;
	m_hDC = dc;
	return TRUE;
}

HDC CDC::Detach()
{
	HDC h = m_hDC;
	m_hDC = nullptr;
	return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
	if (!Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)))
		return FALSE;
	std::lock_guard<std::recursive_mutex> g(temps().Mutex);
	temps().PermanentDcs[m_hDC] = this; // deleted with the object
	return TRUE;
}

BOOL CDC::DeleteDC()
{
	if (!m_hDC)
		return FALSE;
	{
		std::lock_guard<std::recursive_mutex> g(temps().Mutex);
		// The entry goes before the context is deleted, since the system may give the same handle
		// value to a new one.
		temps().PermanentDcs.erase(m_hDC);
	}
	return ::DeleteDC(Detach());
}

// Returns the pen selected before, so that the caller can select it back. If no permanent object
// holds that pen, the result is a temporary wrapper and must not be kept past the next clearing.
CPen* CDC::SelectObject(CPen* pen)
{
	return wrap<CPen>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr));
}

CBrush* CDC::SelectObject(CBrush* brush)
{
	return wrap<CBrush>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}

CFont* CDC::SelectObject(CFont* font)
{
	return wrap<CFont>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
	return wrap<CBitmap>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr));
}

CGdiObject* CDC::SelectStockObject(int index)
{
	return wrap<CGdiObject>(::SelectObject(m_hDC, ::GetStockObject(index)));
}

void CDC::FillSolidRect(const RECT* r, COLORREF colour)
{
	HBRUSH b = ::CreateSolidBrush(colour);
	::FillRect(m_hDC, r, b);
	::DeleteObject(b);
}

CPoint CDC::MoveTo(int x, int y)
{
	POINT old{};
	::MoveToEx(m_hDC, x, y, &old);
	return CPoint(old);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
	POINT old{};
	::SetViewportOrgEx(m_hDC, x, y, &old);
	return CPoint(old);
}

// Keeps the window's handle, not the object, so that the destructor can end the painting without
// the CWnd.
CPaintDC::CPaintDC(CWnd* window) : _Window(window ? window->m_hWnd : nullptr)
{
	m_hDC = ::BeginPaint(_Window, &m_ps);
}

CPaintDC::~CPaintDC()
{
	if (m_hDC)
		::EndPaint(_Window, &m_ps);
	// Cleared so that the base destructor, which runs next, finds no context.
	m_hDC = nullptr;
}

CClientDC::CClientDC(CWnd* window) : _Window(window ? window->m_hWnd : nullptr)
{
	// With no window the handle is null, and GetDC then gives the context of the whole screen.
	m_hDC = ::GetDC(_Window);
}

CClientDC::~CClientDC()
{
	if (m_hDC)
		::ReleaseDC(_Window, m_hDC);
	m_hDC = nullptr;
}
