/*
 * Drives the standard dialog controls from two sides, with the messages a program sends and with
 * helpers that act as the user, and checks what each control does and what it tells its dialog.
 * Notifications go to the dialog's recording procedure, which gathers them in received(); the
 * tests filter that list by message or reduce it to notification codes. The list is shared and
 * keeps growing, so a test clears it before a step whose messages it counts, unless nothing was
 * sent until then. Text, items and selection are read back by message or straight from state().
 */
#include "ui_fixture.h"

#include <cstring>

using namespace UITEST;
using namespace VXUI;

namespace
{
class ControlsTest : public UiTest
{
protected:
	void SetUp() override
	{
		UiTest::SetUp();
		Dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0);
		ASSERT_NE(Dlg, nullptr);
		// User actions on a hidden dialog are refused, so the tests that click or type need it
		// shown.
		ShowWindow(Dlg, SW_SHOW);
		// Drops what creating and showing the dialog sent, so that a test can expect an empty list
		// until it acts.
		received().clear();
	}
	HWND item(int id) { return GetDlgItem(Dlg, id); }
	HWND Dlg = nullptr;
};

// Gives the notification codes, the high word of WPARAM, in order of arrival. The control's id is
// dropped, so codes from different controls cannot be told apart here.
std::vector<WORD> commandCodes()
{
	std::vector<WORD> r;
	for (const CReceived& m : receivedOf(WM_COMMAND))
		r.push_back(HIWORD(m.W));
	return r;
}
} // namespace

TEST_F(ControlsTest, SettingCallsSendNothingUserActionsNotify)
{
	CheckDlgButton(Dlg, 10, BST_CHECKED);
	SetDlgItemTextA(Dlg, 36, "text");
	SendDlgItemMessageA(Dlg, 30, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
	SendDlgItemMessageA(Dlg, 32, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
	SendDlgItemMessageA(Dlg, 32, CB_SETCURSEL, 0, 0);
	SendDlgItemMessageA(Dlg, 34, TBM_SETPOS, TRUE, 30);
	// The whole list must be empty, not just its WM_COMMAND entries.
	EXPECT_TRUE(received().empty());
	EXPECT_EQ(IsDlgButtonChecked(Dlg, 10), UINT(BST_CHECKED));

	// The box was checked by the program above, so this click clears it.
	EXPECT_TRUE(click(item(10)));
	EXPECT_EQ(IsDlgButtonChecked(Dlg, 10), UINT(BST_UNCHECKED));
	auto cmds = receivedOf(WM_COMMAND);
	ASSERT_EQ(cmds.size(), 1u);
	EXPECT_EQ(LOWORD(cmds[0].W), 10);
	EXPECT_EQ(HIWORD(cmds[0].W), BN_CLICKED);
	EXPECT_EQ(cmds[0].L, reinterpret_cast<LPARAM>(item(10)));
}

TEST_F(ControlsTest, HiddenOrDisabledControlsRefuseTheUser)
{
	EXPECT_FALSE(click(item(37)));
	EXPECT_FALSE(click(item(38)));
	EnableWindow(item(10), FALSE);
	EXPECT_FALSE(click(item(10)));
	EnableWindow(item(10), TRUE);
	ShowWindow(Dlg, SW_HIDE);
	// The box is enabled again and was not hidden itself; its hidden parent is enough to refuse
	// the click.
	EXPECT_FALSE(click(item(10)));
	EXPECT_FALSE(typeText(item(36), "x"));
	EXPECT_TRUE(receivedOf(WM_COMMAND).empty());
	EXPECT_FALSE(click(nullptr));
}

TEST_F(ControlsTest, CheckBoxesAndRadioGroups)
{
	// An auto three-state box cycles unchecked, checked, indeterminate.
	std::vector<UINT> seen;
	// Four clicks go once round the three states and show the cycle starting again.
	for (int i = 0; i < 4; ++i)
	{
		click(item(11));
		seen.push_back(IsDlgButtonChecked(Dlg, 11));
	}
	EXPECT_EQ(seen, (std::vector<UINT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}));
	CheckDlgButton(Dlg, 11, BST_INDETERMINATE);
	EXPECT_EQ(IsDlgButtonChecked(Dlg, 11), UINT(BST_INDETERMINATE));

	CheckDlgButton(Dlg, 23, BST_CHECKED); // another group
	// 20 and 22 share a group, so the second click clears the first button. 23 was checked
	// beforehand to show that their group ends before it.
	click(item(20));
	click(item(22));
	EXPECT_EQ(IsDlgButtonChecked(Dlg, 20), UINT(BST_UNCHECKED));
	EXPECT_EQ(IsDlgButtonChecked(Dlg, 22), UINT(BST_CHECKED));
	EXPECT_EQ(IsDlgButtonChecked(Dlg, 23), UINT(BST_CHECKED));
}

TEST_F(ControlsTest, ListBoxes)
{
	HWND sorted = item(30), plain = item(31);
	SendMessageA(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
	SendMessageA(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
	EXPECT_EQ(state(sorted).Items, (std::vector<std::string>{"a", "b"}));

	SendMessageA(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
	SendMessageA(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
	// Index -1 appends. The result is the new item's index, 2 after "b" and "a".
	EXPECT_EQ(SendMessageA(plain, LB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("end")), 2);
	EXPECT_EQ(SendMessageA(plain, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first")), 0);
	EXPECT_EQ(state(plain).Items, (std::vector<std::string>{"first", "b", "a", "end"}));

	EXPECT_EQ(SendMessageA(plain, LB_SETITEMDATA, 2, 77), TRUE);
	EXPECT_EQ(SendMessageA(plain, LB_GETITEMDATA, 2, 0), 77);
	char text[16];
	// The result is the text's length without the terminating zero, which the buffer must still
	// have room for.
	EXPECT_EQ(SendMessageA(plain, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), 3);
	EXPECT_STREQ(text, "end");
	EXPECT_EQ(SendMessageA(plain, LB_GETTEXTLEN, 3, 0), 3);

	// The list holds four items, so 4 is the first index past the end for deleting and selecting.
	// The others are further out or negative.
	struct
	{
		UINT Msg;
		WPARAM W;
	} bad[] = {{LB_GETITEMDATA, 9},  {LB_SETITEMDATA, 9}, {LB_GETTEXT, 9},     {LB_GETTEXTLEN, WPARAM(-2)},
	           {LB_DELETESTRING, 4}, {LB_SETCURSEL, 4},   {LB_INSERTSTRING, 9}};
	for (auto& b : bad)
		EXPECT_EQ(SendMessageA(plain, b.Msg, b.W, reinterpret_cast<LPARAM>(text)), LB_ERR) << b.Msg;

	// A double click selects the item first, so the selection change is reported before the double
	// click. The messages sent so far were the program's own and left no codes.
	EXPECT_TRUE(doubleClickItem(plain, 1));
	EXPECT_EQ(commandCodes(), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
	EXPECT_EQ(SendMessageA(plain, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, ComboSelectStringPicksTheFirstEntryStartingWithTheText)
{
	HWND combo = item(32);
	for (const char* s : {"MULTIWINDOW", "SINGLEWINDOW", "SINGLE"})
		SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
	// Both "SINGLEWINDOW" and "SINGLE" start with the text. The search from -1 begins at the top
	// of the list, so the earlier one, at index 1, wins.
	EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("SIN")), 1);
	char text[32];
	GetWindowTextA(combo, text, sizeof(text));
	EXPECT_STREQ(text, "SINGLEWINDOW");
	EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("<different values>")), CB_ERR);
	EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1); // a failed select keeps the selection
	EXPECT_TRUE(received().empty());
	EXPECT_TRUE(selectItem(combo, 2));
	EXPECT_EQ(commandCodes(), (std::vector<WORD>{CBN_SELCHANGE}));
}

TEST_F(ControlsTest, TabsNotifyChangingThenChange)
{
	HWND tab = item(33);
	// Matches the leading fields of the tab item structure and ends at the text pointer, so
	// inserting with this mask must not read beyond it.
	struct
	{
		UINT mask;
		DWORD state, stateMask;
		LPSTR pszText;
	} ti{1, 0, 0, const_cast<char*>("Geometry")};
	SendMessageA(tab, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ti));
	ti.pszText = const_cast<char*>("Lighting");
	SendMessageA(tab, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&ti));
	EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 2);
	// The first tab is selected without being asked for, once there are tabs.
	EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
	EXPECT_TRUE(selectTab(tab, 1));
	auto n = receivedOf(WM_NOTIFY);
	ASSERT_EQ(n.size(), 2u);
	EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, TrackbarDragSendsThumbTrackPerStepThenPositionThenRelease)
{
	HWND tb = item(34);
	SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
	SendMessageA(tb, TBM_SETPOS, TRUE, 37);
	received().clear();
	EXPECT_TRUE(dragTrackbar(tb, 40));
	std::vector<std::pair<WORD, WORD>> scroll;
	for (const CReceived& m : receivedOf(WM_HSCROLL))
		scroll.emplace_back(LOWORD(m.W), HIWORD(m.W));
	// The low word is the scroll code and the high word the position. From 37 to 40 there is a
	// track message for 38, 39 and 40, then one final position message at 40.
	EXPECT_EQ(scroll, (std::vector<std::pair<WORD, WORD>>{{5, 38}, {5, 39}, {5, 40}, {4, 40}}));
	auto n = receivedOf(WM_NOTIFY);
	ASSERT_EQ(n.size(), 1u);
	EXPECT_EQ(received().back().Msg, UINT(WM_NOTIFY));
	EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 40);
	// The drag must not leave the mouse captured.
	EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlsTest, ProgressBar)
{
	HWND pb = item(35);
	SendMessageA(pb, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
	// Setting the position returns the previous one, here 0. The next call asks for 140 and is
	// held to the range's end, 100.
	EXPECT_EQ(SendMessageA(pb, PBM_SETPOS, 40, 0), 0);
	SendMessageA(pb, PBM_SETPOS, 140, 0);
	EXPECT_EQ(SendMessageA(pb, PBM_GETPOS, 0, 0), 100);
}

TEST_F(ControlsTest, SubclassingAndPrivateMessages)
{
	// A lambda that becomes a WNDPROC cannot capture, so what it uses is static. The list outlives
	// the test and is therefore cleared at the start.
	static WNDPROC previous = nullptr;
	static std::vector<CReceived> sub;
	sub.clear();
	WNDPROC mine = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT
	{
		sub.push_back({h, m, w, l});
		return CallWindowProcA(previous, h, m, w, l);
	};
	HWND btn = item(10);
	// The replaced procedure is returned and must be stored before the button gets its next
	// message, because the new one passes everything on to it.
	previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(btn, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mine)));
	ASSERT_NE(previous, nullptr);
	EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(btn, GWLP_WNDPROC)), mine);
	SendMessageA(btn, 5495, 12, 34);
	SendMessageA(btn, BM_SETCHECK, BST_CHECKED, 0);
	// Counted before any other call can send the button a message.
	ASSERT_EQ(sub.size(), 2u);
	EXPECT_EQ(sub[0].Msg, 5495u);
	EXPECT_EQ(sub[0].W, 12u);
	EXPECT_EQ(sub[0].L, 34);
	// The old procedure still does the button's work.
	EXPECT_EQ(IsDlgButtonChecked(Dlg, 10), UINT(BST_CHECKED));

	// The dialog receives private messages unchanged too.
	SendMessageA(Dlg, 5495, 1, 2);
	auto priv = receivedOf(5495);
	ASSERT_EQ(priv.size(), 1u);
	EXPECT_EQ(priv[0].W, 1u);
}

TEST_F(ControlsTest, KeyStateIsWhatTheTestSets)
{
	EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
	setKeyState(VK_SHIFT, true);
	EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
	// The result is a signed 16-bit value, so the high bit that means "down" makes it negative.
	EXPECT_LT(GetKeyState(VK_SHIFT), 0);
	setKeyState(VK_SHIFT, false);
	// VK_SHIFT was let go first, so it can read as down below only because of the left key.
	setKeyState(VK_LSHIFT, true);
	EXPECT_LT(GetKeyState(VK_SHIFT), 0);
}

TEST_F(ControlsTest, EditSelectionAndEnter)
{
	SetDlgItemTextA(Dlg, 36, "12.5");
	EXPECT_EQ(state(item(36)).SelEnd, 0);
	// From 0 to -1 selects the whole text, four characters here.
	SendDlgItemMessageA(Dlg, 36, EM_SETSEL, 0, -1);
	DWORD from = 9, to = 9;
	SendDlgItemMessageA(Dlg, 36, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
	EXPECT_EQ(from, 0u);
	EXPECT_EQ(to, 4u);
	SendDlgItemMessageA(Dlg, 36, EM_SETSEL, 2, 40); // cut to the text
	EXPECT_EQ(state(item(36)).SelStart, 2);
	EXPECT_EQ(state(item(36)).SelEnd, 4);
	SendDlgItemMessageA(Dlg, 36, EM_SETSEL, WPARAM(-1), 0); // no selection, the caret stays
	EXPECT_EQ(state(item(36)).SelStart, 4);

	// Enter in a multi-line edit that wants it: a line break over the selection, then EN_CHANGE.
	SendDlgItemMessageA(Dlg, 36, EM_SETSEL, 2, 4);
	received().clear();
	EXPECT_TRUE(pressEnter(item(36)));
	EXPECT_EQ(state(item(36)).Text, "12\r\n");
	EXPECT_EQ(state(item(36)).SelEnd, 4);
	EXPECT_EQ(commandCodes(), std::vector<WORD>{WORD(EN_CHANGE)});
	EXPECT_EQ(SendDlgItemMessageA(Dlg, 36, EM_GETLINECOUNT, 0, 0), 2);
	typeText(item(36), "abc");
	// Typing replaced the old text: 3 is the length of "abc" alone, where adding to the four
	// characters there would give 7.
	EXPECT_EQ(state(item(36)).SelStart, 3);

	// Elsewhere Enter is the dialog's default button, here IDOK.
	received().clear();
	EXPECT_TRUE(pressEnter(item(24)));
	auto cmds = receivedOf(WM_COMMAND);
	ASSERT_EQ(cmds.size(), 1u);
	EXPECT_EQ(LOWORD(cmds[0].W), IDOK);
	EXPECT_FALSE(pressEnter(item(10)));
}

TEST_F(ControlsTest, EditableSortedCombo)
{
	for (const char* t : {"rain", "Birds", "", "wind"})
		SendDlgItemMessageA(Dlg, 39, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
	// The empty text sorts first and counts as an item, which puts "rain" at index 2.
	EXPECT_EQ(state(item(39)).Items, (std::vector<std::string>{"", "Birds", "rain", "wind"}));
	EXPECT_EQ(SendDlgItemMessageA(Dlg, 39, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("ra")), 2);
	char text[16];
	GetDlgItemTextA(Dlg, 39, text, sizeof(text));
	EXPECT_STREQ(text, "rain");
	// Typed text is the combo's text, whatever the list holds.
	received().clear();
	EXPECT_TRUE(typeText(item(39), "thunder"));
	EXPECT_EQ(commandCodes(), std::vector<WORD>{WORD(CBN_EDITCHANGE)});
	GetDlgItemTextA(Dlg, 39, text, sizeof(text));
	EXPECT_STREQ(text, "thunder");
	// Selecting nothing also empties the text, even though it was typed and not taken from the
	// list.
	SendDlgItemMessageA(Dlg, 39, CB_SETCURSEL, WPARAM(-1), 0);
	GetDlgItemTextA(Dlg, 39, text, sizeof(text));
	EXPECT_STREQ(text, "");
}
