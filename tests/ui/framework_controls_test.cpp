// The window-class-library face: controls as a user drives them, owner-drawn lists and
// buttons, trees, painting into the recording context, window messages and common dialogs.
#include <filesystem>
#include <fstream>

#include "framework_fixture.h"

using namespace FWTEST;

namespace
{

class CControlsDlg : public CDialog
{
public:
	CControlsDlg() : CDialog(ControlsDialog) {}
	struct CScroll
	{
		UINT Message, Code, Pos;
		HWND Bar;
	};
	std::vector<CScroll> Scrolls;
	std::vector<std::pair<int, int>> Deltas; // (position, delta) of the spin's notifications
	int Released = 0, Refuse = 0;
	std::vector<NMTREEVIEW> Selections;
	std::vector<std::string> EditsBegun;
	std::vector<std::optional<std::string>> EditsEnded;
	int TreeDoubleClicks = 0, SkipDefault = 0;
	std::vector<std::pair<HTREEITEM, UINT>> Expansions; // (item, action)
	CSliderCtrl Slider, Vertical;
	CSpinButtonCtrl Spin;
	CScrollBar Bar;
	CTreeCtrl Tree;

	void DoDataExchange(CDataExchange* dx) override
	{
		DDX_Control(dx, 1198, Slider);
		DDX_Control(dx, 1199, Vertical);
		DDX_Control(dx, 1024, Spin);
		DDX_Control(dx, 1002, Bar);
		DDX_Control(dx, 1021, Tree);
	}
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar)
	{
		Scrolls.push_back({WM_HSCROLL, code, pos, bar ? bar->m_hWnd : nullptr});
	}
	void OnVScroll(UINT code, UINT pos, CScrollBar* bar)
	{
		Scrolls.push_back({WM_VSCROLL, code, pos, bar ? bar->m_hWnd : nullptr});
	}
	void OnDeltaPos(NMHDR* hdr, LRESULT* result)
	{
		auto* nm = reinterpret_cast<NMUPDOWN*>(hdr);
		Deltas.emplace_back(nm->iPos, nm->iDelta);
		*result = Refuse;
	}
	void OnReleased(NMHDR*, LRESULT*) { ++Released; }
	void OnSelChanged(NMHDR* hdr, LRESULT*) { Selections.push_back(*reinterpret_cast<NMTREEVIEW*>(hdr)); }
	void OnBeginEdit(NMHDR* hdr, LRESULT* result)
	{
		EditsBegun.push_back(Tree.GetEditControl() ? VXUI::state(Tree.GetEditControl()->m_hWnd).Text : "?");
		(void)hdr;
		*result = 0;
	}
	void OnEndEdit(NMHDR* hdr, LRESULT*)
	{
		auto* di = reinterpret_cast<NMTVDISPINFO*>(hdr);
		EditsEnded.push_back(di->item.pszText ? std::optional<std::string>(di->item.pszText) : std::nullopt);
	}
	void OnTreeDoubleClick(NMHDR*, LRESULT* result)
	{
		++TreeDoubleClicks;
		*result = SkipDefault;
	}
	void OnExpanded(NMHDR* hdr, LRESULT*)
	{
		const auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
		Expansions.emplace_back(nm->itemNew.hItem, nm->action);
	}
	DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CControlsDlg, CDialog)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_NOTIFY(UDN_DELTAPOS, 1024, &CControlsDlg::OnDeltaPos)
ON_NOTIFY(NM_RELEASEDCAPTURE, 1198, &CControlsDlg::OnReleased)
ON_NOTIFY(TVN_SELCHANGEDA, 1021, &CControlsDlg::OnSelChanged)
ON_NOTIFY(TVN_BEGINLABELEDITA, 1021, &CControlsDlg::OnBeginEdit)
ON_NOTIFY(TVN_ENDLABELEDITA, 1021, &CControlsDlg::OnEndEdit)
ON_NOTIFY(NM_DBLCLK, 1021, &CControlsDlg::OnTreeDoubleClick)
ON_NOTIFY(TVN_ITEMEXPANDEDA, 1021, &CControlsDlg::OnExpanded)
END_MESSAGE_MAP()

} // namespace

TEST_F(FrameworkTest, SlidersSpinsAndScrollBarsSendWhatAUsersActionsSend)
{
	CControlsDlg dlg;
	ASSERT_TRUE(dlg.Create(ControlsDialog));

	// Ranges wider than 16 bits and below zero hold.
	dlg.Slider.SetRange(0, 65535);
	dlg.Slider.SetPos(65535);
	EXPECT_EQ(dlg.Slider.GetRangeMax(), 65535);
	EXPECT_EQ(dlg.Slider.GetPos(), 65535);
	dlg.Vertical.SetRange(-256, 256);
	dlg.Vertical.SetPos(-300);
	EXPECT_EQ(dlg.Vertical.GetPos(), -256);
	EXPECT_TRUE(dlg.Scrolls.empty()); // setters send nothing

	// Line steps, thumb codes, and a drag ending in the capture's release.
	dlg.Slider.SetPos(10);
	VXUI::scroll(dlg.Slider.m_hWnd, SB_LINEDOWN);
	VXUI::scroll(dlg.Vertical.m_hWnd, SB_LINEUP);
	VXUI::scroll(dlg.Slider.m_hWnd, SB_THUMBTRACK, 500);
	ASSERT_EQ(dlg.Scrolls.size(), 5u);
	EXPECT_EQ(dlg.Scrolls[0].Message, UINT(WM_HSCROLL));
	EXPECT_EQ(dlg.Scrolls[0].Code, UINT(SB_LINEDOWN));
	EXPECT_EQ(dlg.Scrolls[0].Bar, dlg.Slider.m_hWnd);
	EXPECT_EQ(dlg.Scrolls[1].Code, UINT(SB_ENDSCROLL));
	EXPECT_EQ(dlg.Scrolls[2].Message, UINT(WM_VSCROLL));
	EXPECT_EQ(dlg.Scrolls[4].Code, UINT(SB_THUMBTRACK));
	EXPECT_EQ(dlg.Scrolls[4].Pos, 500u);
	EXPECT_EQ(dlg.Slider.GetPos(), 500);
	EXPECT_EQ(dlg.Vertical.GetPos(), -256); // a line up at the bottom of the range stays
	dlg.Scrolls.clear();
	VXUI::dragTrackbar(dlg.Slider.m_hWnd, 503);
	EXPECT_EQ(dlg.Scrolls.size(), 4u); // three tracks and the position
	EXPECT_EQ(dlg.Scrolls.back().Code, UINT(SB_THUMBPOSITION));
	EXPECT_EQ(dlg.Released, 1);

	// A scroll bar asks its parent, which sets the thumb; a page fits at the end.
	SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 10000, 100, 0, 0};
	dlg.Bar.SetScrollInfo(&si);
	EXPECT_EQ(dlg.Bar.GetScrollLimit(), 9901);
	dlg.Bar.SetScrollPos(20000);
	EXPECT_EQ(dlg.Bar.GetScrollPos(), 9901);
	dlg.Scrolls.clear();
	dlg.Bar.SetScrollPos(40);
	VXUI::scroll(dlg.Bar.m_hWnd, SB_LINERIGHT);
	VXUI::scroll(dlg.Bar.m_hWnd, SB_THUMBPOSITION, 77);
	EXPECT_EQ(dlg.Bar.GetScrollPos(), 40);
	ASSERT_EQ(dlg.Scrolls.size(), 4u);
	EXPECT_EQ(dlg.Scrolls[2].Code, UINT(SB_THUMBPOSITION));
	EXPECT_EQ(dlg.Scrolls[2].Pos, 77u);
	// The thumb goes no further than where the last page shows whole.
	dlg.Scrolls.clear();
	VXUI::scroll(dlg.Bar.m_hWnd, SB_THUMBTRACK, 20000);
	VXUI::scroll(dlg.Bar.m_hWnd, SB_THUMBPOSITION, 20000);
	ASSERT_EQ(dlg.Scrolls.size(), 3u);
	EXPECT_EQ(dlg.Scrolls[0].Pos, 9901u);
	EXPECT_EQ(dlg.Scrolls[1].Pos, 9901u);

	// Spins: the delta first (a refusal stops it), then the new position, in the buddy too.
	dlg.Spin.SetRange(0, 10);
	dlg.Spin.SetPos(5);
	dlg.Spin.SetBuddy(dlg.GetDlgItem(1023));
	dlg.Scrolls.clear();
	VXUI::spin(dlg.Spin.m_hWnd, +1);
	VXUI::spin(dlg.Spin.m_hWnd, -1);
	VXUI::spin(dlg.Spin.m_hWnd, -1);
	EXPECT_EQ(dlg.Deltas, (std::vector<std::pair<int, int>>{{5, 1}, {6, -1}, {5, -1}}));
	EXPECT_EQ(dlg.Spin.GetPos(), 4);
	EXPECT_EQ(VXUI::state(::GetDlgItem(dlg.m_hWnd, 1023)).Text, "4");
	EXPECT_EQ(dlg.Scrolls.size(), 6u);
	dlg.Refuse = 1;
	VXUI::spin(dlg.Spin.m_hWnd, +1);
	EXPECT_EQ(dlg.Spin.GetPos(), 4);
	dlg.DestroyWindow();
}

namespace
{
// An owner-drawn list that draws its items into the recording context, measures 64 x 40 and
// compares every pair as equal.
class CAttribList : public CListBox
{
public:
	std::vector<std::pair<UINT, UINT>> Drawn; // (item, state)
	int Compared = 0;
	void DrawItem(LPDRAWITEMSTRUCT dis) override
	{
		Drawn.emplace_back(dis->itemID, dis->itemState);
		CDC* dc = CDC::FromHandle(dis->hDC);
		CBrush brush(::GetSysColor((dis->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
		dc->FillRect(&dis->rcItem, &brush);
	}
	void MeasureItem(LPMEASUREITEMSTRUCT mis) override
	{
		mis->itemWidth = 64;
		mis->itemHeight = 40;
	}
	int CompareItem(LPCOMPAREITEMSTRUCT) override
	{
		++Compared;
		return 0;
	}
};

class CColourButton : public CButton
{
public:
	int Draws = 0;
	void DrawItem(LPDRAWITEMSTRUCT dis) override
	{
		++Draws;
		CRect r(dis->rcItem);
		r.DeflateRect(4, 4);
		CDC::FromHandle(dis->hDC)->FillSolidRect(&r, RGB(10, 20, 30));
	}
};

class CEditEx : public CEdit
{
public:
	int Returns = 0;
	void OnKeyDown(UINT key, UINT repeat, UINT flags)
	{
		if (key == VK_RETURN)
			++Returns;
		CEdit::OnKeyDown(key, repeat, flags);
	}
	DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CEditEx, CEdit)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class CColourStatic : public CStatic
{
public:
	CBrush Brush{RGB(255, 0, 0)};
	HBRUSH CtlColor(CDC* dc, UINT)
	{
		dc->SetTextColor(RGB(255, 255, 255));
		return HBRUSH(Brush.m_hObject);
	}
	DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColourStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()
} // namespace

TEST_F(FrameworkTest, OwnerDrawnListsAndButtonsDrawThroughTheirObjects)
{
	CControlsDlg dlg;
	ASSERT_TRUE(dlg.Create(ControlsDialog));
	CAttribList fixed, variable;
	ASSERT_TRUE(fixed.SubclassDlgItem(1411, &dlg));
	ASSERT_TRUE(variable.SubclassDlgItem(1237, &dlg));

	for (const char* s : {"bone", "hip", "head"})
		fixed.AddString(s);
	fixed.SetCurSel(1);
	VXUI::clearDrawCalls();
	VXUI::paint(fixed.m_hWnd);
	EXPECT_EQ(fixed.Drawn, (std::vector<std::pair<UINT, UINT>>{{0, 0}, {1, ODS_SELECTED}, {2, 0}}));
	std::vector<COLORREF> fills;
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
		if (c.Op == "FillRect")
		{
			fills.push_back(c.BrushColour);
			EXPECT_EQ(c.Window, fixed.m_hWnd);
		}
	EXPECT_EQ(fills, (std::vector<COLORREF>{::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_HIGHLIGHT),
	                                        ::GetSysColor(COLOR_WINDOW)}));
	CString text;
	fixed.GetText(2, text);
	EXPECT_EQ(text, "head");

	// Variable: no strings, the data is the item; measured, and sorted by the compare (equal
	// items keep their order). Right click finds the item under the point.
	for (LPARAM data : {LPARAM(11), LPARAM(22), LPARAM(33)})
		variable.AddString(reinterpret_cast<const char*>(data));
	EXPECT_EQ(variable.Compared, 2); // each new item against the last that is not greater
	EXPECT_EQ(variable.GetItemData(2), 33);
	EXPECT_EQ(variable.GetItemHeight(1), 40);
	EXPECT_EQ(VXUI::state(variable.m_hWnd).ItemHeights, (std::vector<int>{40, 40, 40}));
	variable.SetItemHeight(0, 40);
	variable.SetColumnWidth(64);
	// The fixed list's rows are as tall as its object measured them, once.
	EXPECT_EQ(fixed.GetItemHeight(0), 40);
	BOOL outside = TRUE;
	EXPECT_EQ(fixed.ItemFromPoint(CPoint(5, 70), outside), 1u);
	EXPECT_FALSE(outside);
	fixed.ItemFromPoint(CPoint(5, 200), outside);
	EXPECT_TRUE(outside);
	CRect item;
	fixed.GetItemRect(2, &item);
	EXPECT_EQ(item.top, 80);

	// An owner-drawn button, its colour inset by 4; a held push button polled as pushed.
	CColourButton colour;
	ASSERT_TRUE(colour.SubclassDlgItem(1402, &dlg));
	VXUI::clearDrawCalls();
	VXUI::paint(colour.m_hWnd);
	EXPECT_EQ(colour.Draws, 1);
	bool inset = false;
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
		if (c.Op == "FillRect" && c.BrushColour == RGB(10, 20, 30))
			inset = c.Rect.left == 4 && c.Rect.top == 4;
	EXPECT_TRUE(inset);
	CButton* rewind = dlg.GetDlgItemAs<CButton>(1026);
	EXPECT_EQ(rewind->GetState() & BST_PUSHED, 0u);
	VXUI::holdButton(rewind->m_hWnd, true);
	EXPECT_EQ(rewind->GetState() & BST_PUSHED, UINT(BST_PUSHED));
	VXUI::holdButton(rewind->m_hWnd, false);
	EXPECT_EQ(rewind->GetState() & BST_PUSHED, 0u);
	HBITMAP bitmap = ::LoadBitmapA(Module, MAKEINTRESOURCE(1020));
	rewind->SetBitmap(bitmap);
	EXPECT_EQ(VXUI::state(rewind->m_hWnd).BitmapId, 1020);

	// A colour static paints with the brush it gives back to its parent.
	CColourStatic label;
	ASSERT_TRUE(label.SubclassDlgItem(1347, &dlg));
	CClientDC dc(&label);
	LRESULT brush =
	    dlg.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(label.m_hWnd));
	EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), HBRUSH(label.Brush.m_hObject));

	colour.UnsubclassWindow();
	label.UnsubclassWindow();
	dlg.DestroyWindow();
}

TEST_F(FrameworkTest, EditsNotifyAndMultiLineEditsWantReturn)
{
	CControlsDlg dlg;
	ASSERT_TRUE(dlg.Create(ControlsDialog));
	CEditEx edit;
	ASSERT_TRUE(edit.SubclassDlgItem(1412, &dlg));
	edit.SetWindowText("1.5");
	edit.SetSel(0, -1);
	VXUI::pressEnter(edit.m_hWnd); // a multi-line edit that wants Return breaks the line
	EXPECT_EQ(edit.GetLineCount(), 2);
	VXUI::typeText(edit.m_hWnd, "1.5\r\n7");
	char line[1000];
	int n = edit.GetLine(0, line, 1000);
	EXPECT_EQ(std::string(line, size_t(n)), "1.5");
	n = edit.GetLine(1, line, 1000);
	EXPECT_EQ(std::string(line, size_t(n)), "7");
	EXPECT_EQ(edit.GetLine(5, line, 1000), 0);
	VXUI::pressKey(edit.m_hWnd, VK_RETURN);
	EXPECT_EQ(edit.Returns, 1);

	// Read-only edits refuse typing; statics made at run time take the default font.
	edit.SetReadOnly(TRUE);
	EXPECT_FALSE(VXUI::typeText(edit.m_hWnd, "x"));
	CStatic made;
	ASSERT_TRUE(made.Create("Bias", WS_CHILD | WS_VISIBLE, CRect(5, 5, 60, 20), &dlg, 1500));
	EXPECT_EQ(VXUI::state(made.m_hWnd).Text, "Bias");
	EXPECT_EQ(::GetDlgItem(dlg.m_hWnd, 1500), made.m_hWnd);

	// A widget placed at a hidden group box's top-left corner.
	CRect place;
	dlg.GetDlgItem(1172)->GetWindowRect(&place);
	dlg.ScreenToClient(&place);
	EXPECT_EQ(place.TopLeft(), CPoint(VXUI::dialogUnitsToPixelsX(130), VXUI::dialogUnitsToPixelsY(120)));
	EXPECT_FALSE(dlg.GetDlgItem(1172)->IsWindowVisible());
	edit.UnsubclassWindow();
	dlg.DestroyWindow();
}

TEST_F(FrameworkTest, TreesInsertNavigateSelectAndEditLabelsThroughTheirParent)
{
	CControlsDlg dlg;
	ASSERT_TRUE(dlg.Create(ControlsDialog));
	CTreeCtrl& tree = dlg.Tree;
	HTREEITEM root = tree.InsertItem("workspace", 0, 0);
	HTREEITEM b = tree.InsertItem("b.ps", 1, 1, root);
	HTREEITEM a = tree.InsertItem("a.ps", 1, 2, root, TVI_FIRST);
	HTREEITEM c = tree.InsertItem("c.ps", root, a); // after a sibling
	EXPECT_EQ(tree.InsertItem("x", root, b) != nullptr, true);
	EXPECT_EQ(tree.InsertItem("bad", a, b), nullptr); // b is not a's child
	tree.SetItemData(c, 77);
	EXPECT_EQ(tree.GetItemData(c), 77);
	EXPECT_EQ(tree.GetChildItem(root), a);
	EXPECT_EQ(tree.GetNextSiblingItem(a), c);
	EXPECT_EQ(tree.GetNextSiblingItem(c), b);
	EXPECT_EQ(tree.GetPrevSiblingItem(a), nullptr);
	EXPECT_EQ(tree.GetPrevSiblingItem(b), c); // steps either way from where the last one ended
	EXPECT_EQ(tree.GetNextSiblingItem(b), tree.GetNextSiblingItem(tree.GetNextSiblingItem(c)));
	EXPECT_EQ(tree.GetParentItem(c), root);
	EXPECT_EQ(tree.GetRootItem(), root);
	int image, selected;
	tree.GetItemImage(a, image, selected);
	EXPECT_EQ(selected, 2);
	tree.SetItemState(root, TVIS_BOLD, TVIS_BOLD);
	EXPECT_EQ(tree.GetItemState(root, TVIS_BOLD), UINT(TVIS_BOLD));

	// Hit test: rows in display order, children while expanded.
	EXPECT_EQ(tree.HitTest(CPoint(5, TreeRowHeight + 2)), nullptr);
	tree.Expand(root, TVE_EXPAND);
	UINT flags = 0;
	EXPECT_EQ(tree.HitTest(CPoint(5, TreeRowHeight + 2), &flags), a);
	EXPECT_EQ(flags & TVHT_ONITEM, UINT(TVHT_ONITEMLABEL));

	// Selection by a user and by a call both notify.
	VXUI::selectTreeItem(tree.m_hWnd, c);
	tree.SelectItem(a);
	ASSERT_EQ(dlg.Selections.size(), 2u);
	EXPECT_EQ(dlg.Selections[0].itemNew.hItem, c);
	EXPECT_EQ(dlg.Selections[0].itemNew.lParam, 77);
	EXPECT_EQ(dlg.Selections[0].action, UINT(TVC_BYMOUSE));
	EXPECT_EQ(dlg.Selections[1].itemOld.hItem, c);
	EXPECT_EQ(tree.GetSelectedItem(), a);

	// Label edits start with the item's text; the tree keeps its text, cancelled or not.
	VXUI::editTreeLabel(tree.m_hWnd, a, std::string("renamed.ps"));
	VXUI::editTreeLabel(tree.m_hWnd, a, std::nullopt);
	EXPECT_EQ(dlg.EditsBegun, (std::vector<std::string>{"a.ps", "a.ps"}));
	EXPECT_EQ(dlg.EditsEnded, (std::vector<std::optional<std::string>>{"renamed.ps", std::nullopt}));
	EXPECT_EQ(tree.GetItemText(a), "a.ps");
	EXPECT_EQ(tree.GetEditControl(), nullptr);

	// A row's text alone: right of its parent's, as wide as its text; a hidden row has none.
	CRect row, text, parentText, longer;
	ASSERT_TRUE(tree.GetItemRect(a, &row, FALSE));
	ASSERT_TRUE(tree.GetItemRect(a, &text, TRUE));
	ASSERT_TRUE(tree.GetItemRect(root, &parentText, TRUE));
	ASSERT_TRUE(
	    tree.GetItemRect(tree.InsertItem("a name much longer than the tree has room for.ps", root), &longer, TRUE));
	EXPECT_EQ(text.top, row.top);
	EXPECT_EQ(text.bottom, row.bottom);
	EXPECT_GT(text.left, parentText.left);
	EXPECT_EQ(longer.left, text.left);
	EXPECT_GT(longer.right, text.right);
	EXPECT_GT(longer.right, row.right) << "a text wider than its tree reaches past it";
	HTREEITEM deep = tree.InsertItem("deep", a);
	EXPECT_FALSE(tree.GetItemRect(deep, &text, TRUE));

	// A double click toggles unless the parent skips the default; the user's toggles are told.
	VXUI::doubleClickTreeItem(tree.m_hWnd, root);
	EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), 0u);
	dlg.SkipDefault = 1;
	VXUI::doubleClickTreeItem(tree.m_hWnd, root);
	EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), 0u);
	EXPECT_EQ(dlg.TreeDoubleClicks, 2);
	EXPECT_TRUE(VXUI::expandTreeItem(tree.m_hWnd, root, true));
	EXPECT_TRUE(VXUI::expandTreeItem(tree.m_hWnd, root, true)); // open already: nothing told
	EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), UINT(TVIS_EXPANDED));
	const std::vector<std::pair<HTREEITEM, UINT>> told = {{root, TVE_COLLAPSE}, {root, TVE_EXPAND}};
	EXPECT_EQ(dlg.Expansions, told);

	// Scrolling an item to the top; a deleted one leaves the first root there.
	EXPECT_EQ(tree.GetFirstVisibleItem(), root);
	EXPECT_TRUE(tree.SelectSetFirstVisible(c));
	EXPECT_EQ(tree.GetFirstVisibleItem(), c);
	tree.DeleteItem(c);
	EXPECT_EQ(tree.GetFirstVisibleItem(), root);
	EXPECT_EQ(tree.GetNextSiblingItem(a), b);
	EXPECT_TRUE(tree.DeleteAllItems());
	EXPECT_EQ(tree.GetCount(), 0u);

	// Image lists: 16 x 16, 4 bits with a mask, the mask colour kept.
	CImageList images;
	ASSERT_TRUE(images.Create(16, 16, ILC_COLOR4 | ILC_MASK, 0, 11));
	CBitmap bitmap;
	ASSERT_TRUE(bitmap.LoadBitmap(1013));
	EXPECT_EQ(images.Add(&bitmap, RGB(1, 1, 1)), 0);
	auto recorded = VXUI::imageList(images);
	ASSERT_TRUE(recorded);
	EXPECT_EQ(recorded->Flags, UINT(ILC_COLOR4 | ILC_MASK));
	EXPECT_EQ(recorded->Grow, 11);
	EXPECT_EQ(recorded->Images[0].first, 1013);
	EXPECT_EQ(recorded->MaskColours[0], RGB(1, 1, 1));
	dlg.DestroyWindow();
}

namespace
{
// A painted window of its own class, as a time line draws.
class CTimeLine : public CWnd
{
public:
	std::vector<BYTE> Pixels = std::vector<BYTE>(25 * 25 * 4);
	int Offset = 0;
	std::vector<std::pair<UINT, CPoint>> Mouse;
	int CaptureLost = 0;
	void OnPaint()
	{
		CPaintDC dc(this);
		CRect client;
		GetClientRect(&client);
		dc.SetViewportOrg(-Offset, 0);
		CBrush white(RGB(255, 255, 255));
		dc.FillRect(&client, &white);
		CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
		CPen* old = dc.SelectObject(&pen);
		dc.Rectangle(10, 10, 50, 30);
		dc.MoveTo(0, 40);
		dc.LineTo(100, 40);
		POINT tri[3] = {{0, 0}, {10, 0}, {5, 8}};
		dc.Polygon(tri, 3);
		CFont font;
		font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
		                DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
		CFont* oldFont = dc.SelectObject(&font);
		CRect label(10, 10, 50, 30);
		dc.DrawText("walk", &label, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
		dc.SelectObject(oldFont);
		dc.SelectObject(old);
		CBitmap bitmap;
		bitmap.CreateBitmap(25, 25, 1, 32, Pixels.data());
		CDC memory;
		memory.CreateCompatibleDC(&dc);
		CBitmap* oldBitmap = memory.SelectObject(&bitmap);
		dc.BitBlt(10, 10, 25, 25, &memory, 0, 0, SRCCOPY);
		memory.SelectObject(oldBitmap);
	}
	void OnLButtonDown(UINT flags, CPoint p)
	{
		Mouse.emplace_back(flags, p);
		SetCapture();
	}
	void OnCaptureChanged(CWnd*) { ++CaptureLost; }
	std::string Typed;
	std::vector<BOOL> Shown;
	void OnChar(UINT c, UINT, UINT) { Typed += char(c); }
	void OnShowWindow(BOOL show, UINT) { Shown.push_back(show); }
	DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTimeLine, CWnd)
ON_WM_CHAR()
ON_WM_SHOWWINDOW()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()
} // namespace

TEST_F(FrameworkTest, PaintingIsRecordedWithItsStateAndBitmapBytesAsGiven)
{
	CDialog host(ToolDialog);
	ASSERT_TRUE(host.Create(ToolDialog));
	CTimeLine line;
	HCURSOR arrow = ::LoadCursorA(nullptr, IDC_ARROW);
	HBRUSH white = HBRUSH(::GetStockObject(WHITE_BRUSH));
	const char* cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, arrow, white);
	EXPECT_STREQ(cls, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, arrow, white)); // registered once
	ASSERT_TRUE(line.Create(cls, "", WS_CHILD | WS_VISIBLE, CRect(150, 3, 674, 53), &host, 2000));
	EXPECT_EQ(VXUI::windowClass(cls)->Style, UINT(CS_HREDRAW | CS_VREDRAW));
	for (size_t i = 0; i < line.Pixels.size(); i += 4)
	{
		line.Pixels[i] = 1; // the channel order is the caller's
		line.Pixels[i + 2] = 3;
	}
	line.Offset = 200;
	VXUI::clearDrawCalls();
	line.Invalidate();
	line.UpdateWindow();

	std::vector<std::string> ops;
	const VXUI::CDrawCall *text = nullptr, *blit = nullptr, *rect = nullptr, *poly = nullptr;
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
	{
		ops.push_back(c.Op);
		if (c.Op == "DrawText")
			text = &c;
		if (c.Op == "BitBlt")
			blit = &c;
		if (c.Op == "Rectangle")
			rect = &c;
		if (c.Op == "Polygon")
			poly = &c;
	}
	EXPECT_EQ(ops.front(), "BeginPaint");
	EXPECT_EQ(ops.back(), "EndPaint");
	ASSERT_TRUE(text && blit && rect && poly);
	EXPECT_EQ(text->Text, "walk");
	EXPECT_EQ(text->FontName, "Arial");
	EXPECT_EQ(text->FontHeight, 14);
	EXPECT_EQ(text->Format, UINT(DT_SINGLELINE | DT_VCENTER | DT_CENTER));
	EXPECT_EQ(text->Origin.x, -200);
	EXPECT_EQ(rect->PenColour, RGB(0, 0, 0));
	EXPECT_EQ(rect->BrushColour, 0u);
	EXPECT_EQ(poly->Points.size(), 3u);
	EXPECT_EQ(blit->BitmapWidth, 25);
	EXPECT_EQ(blit->BitmapBits, 32);
	EXPECT_EQ(blit->Bytes, line.Pixels);
	EXPECT_EQ(blit->Rect, CRect(10, 10, 35, 35));

	// Mouse with Ctrl held, then the capture taken and lost.
	VXUI::setKeyState(VK_CONTROL, true);
	VXUI::mouse(line.m_hWnd, WM_LBUTTONDOWN, 12, 7);
	VXUI::setKeyState(VK_CONTROL, false);
	ASSERT_EQ(line.Mouse.size(), 1u);
	EXPECT_EQ(line.Mouse[0].first & MK_CONTROL, UINT(MK_CONTROL));
	EXPECT_EQ(line.Mouse[0].second, CPoint(12, 7));
	EXPECT_EQ(CWnd::GetCapture(), &line);
	::ReleaseCapture();
	EXPECT_EQ(line.CaptureLost, 1);

	// Keys give their characters; showing and hiding are heard.
	for (char c : {' ', 'P', 'p'})
		VXUI::pressKey(line.m_hWnd, c == ' ' ? VK_SPACE : 'P', c);
	EXPECT_EQ(line.Typed, " Pp");
	line.ShowWindow(SW_HIDE);
	line.ShowWindow(SW_SHOW);
	EXPECT_EQ(line.Shown, (std::vector<BOOL>{FALSE, TRUE}));
	host.DestroyWindow();
}

TEST_F(FrameworkTest, CommonDialogsAreScriptedAndLeaveTheCurrentDirectory)
{
	const auto cwd = std::filesystem::current_path();
	CFileDialog save(FALSE, "pws", "*.pws", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
	                 "particle workspaces(*.pws)|*.pws||");
	VXUI::scriptFileDialog(std::string("/data/fx/fire.pws"));
	ASSERT_EQ(save.DoModal(), IDOK);
	EXPECT_EQ(save.GetPathName(), "/data/fx/fire.pws");
	EXPECT_EQ(save.GetFileName(), "fire.pws");
	EXPECT_EQ(save.GetFileTitle(), "fire");
	EXPECT_EQ(save.GetFileExt(), "pws");
	ASSERT_EQ(VXUI::fileDialogCalls().size(), 1u);
	const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls()[0];
	EXPECT_TRUE(call.Save);
	EXPECT_EQ(call.Filters,
	          (std::vector<std::pair<std::string, std::string>>{{"particle workspaces(*.pws)", "*.pws"}}));
	EXPECT_EQ(call.DefaultExt, "pws");
	EXPECT_EQ(call.InitialFile, "*.pws");
	EXPECT_TRUE(call.Flags & OFN_OVERWRITEPROMPT);

	// Several files in a large buffer: a folder, then its names.
	CFileDialog open(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
	                 "ps & shapes files(*.ps;*.shape)|*.ps; *.shape||");
	std::vector<char> buffer(65535, 0);
	open.m_ofn.lpstrFile = buffer.data();
	open.m_ofn.nMaxFile = DWORD(buffer.size());
	// Files that are there, as the flag asks.
	const std::string fx = (std::filesystem::current_path() / "fx").string();
	std::filesystem::create_directories(fx);
	std::ofstream(fx + "/a.ps") << "a";
	std::ofstream(fx + "/b.shape") << "b";
	VXUI::scriptFileDialogFiles(fx, {"a.ps", "b.shape"});
	ASSERT_EQ(open.DoModal(), IDOK);
	std::vector<std::string> picked;
	for (void* pos = open.GetStartPosition(); pos;)
		picked.push_back(open.GetNextPathName(pos).str());
	EXPECT_EQ(picked, (std::vector<std::string>{fx + "/a.ps", fx + "/b.shape"}));
	EXPECT_EQ(open.GetPathName(), fx + "/a.ps");
	EXPECT_EQ(open.GetFileName(), "a.ps");
	EXPECT_EQ(VXUI::fileDialogCalls()[1].BufferSize, 65535u);
	VXUI::scriptFileDialog(std::nullopt);
	EXPECT_EQ(open.DoModal(), IDCANCEL);

	// The colour dialog: the answer, and custom colours kept from one dialog to the next.
	CColorDialog colour(RGB(1, 2, 3), CC_FULLOPEN | CC_ANYCOLOR);
	VXUI::scriptColourDialog(RGB(9, 8, 7), {RGB(5, 5, 5)});
	ASSERT_EQ(colour.DoModal(), IDOK);
	EXPECT_EQ(colour.GetColor(), RGB(9, 8, 7));
	EXPECT_EQ(colour.m_cc.Flags & CC_RGBINIT, UINT(CC_RGBINIT));
	CColorDialog again;
	EXPECT_EQ(again.m_cc.lpCustColors[0], RGB(5, 5, 5));
	EXPECT_EQ(CColorDialog::GetSavedCustomColors()[0], RGB(5, 5, 5));
	CColorDialog::GetSavedCustomColors()[0] = 0xFFFFFF; // as the fixture found it
	EXPECT_EQ(std::filesystem::current_path(), cwd);
}
