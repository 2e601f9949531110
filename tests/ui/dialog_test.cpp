#include "ui_fixture.h"
#include "ui/dialog_layout.h"

#include <cstring>
#include <utility>
#include <thread>
#include <tuple>

using namespace UITEST;
using namespace VXUI;

namespace
{

// The Detach dialog's procedure: OK takes the edit's text, Cancel gives up.
char DetachName[256];

INT_PTR detachProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	received().push_back({h, msg, w, l});
	switch (msg)
	{
		case WM_INITDIALOG:
			SetDlgItemTextA(h, 1055, reinterpret_cast<const char*>(l));
			return TRUE;
		case WM_COMMAND:
			if (LOWORD(w) == IDOK)
			{
				GetDlgItemTextA(h, 1055, DetachName, 255);
				EndDialog(h, 1);
				return TRUE;
			}
			if (LOWORD(w) == IDCANCEL)
			{
				EndDialog(h, 0);
				return TRUE;
			}
			return FALSE;
		default:
			return FALSE;
	}
}

} // namespace

TEST_F(UiTest, ModalDetachTypedNameAndOk)
{
	std::string initialText;
	scriptDialog(DetachDialog,
	             [&](HWND dlg)
	             {
		             CWindowState s = state(dlg);
		             EXPECT_EQ(s.Text, "Detach");
		             EXPECT_EQ(s.Rect.right, dialogUnitsToPixelsX(165));
		             EXPECT_EQ(s.Rect.bottom, dialogUnitsToPixelsY(65));
		             initialText = state(GetDlgItem(dlg, 1055)).Text;
		             EXPECT_EQ(state(GetDlgItem(dlg, -1)).Text, "Detach as:");
		             EXPECT_TRUE(typeText(GetDlgItem(dlg, 1055), "Rock"));
		             EXPECT_TRUE(click(GetDlgItem(dlg, IDOK)));
	             });
	INT_PTR r = DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), nullptr, detachProc,
	                            reinterpret_cast<LPARAM>("Object01"));
	EXPECT_EQ(r, 1);
	EXPECT_STREQ(DetachName, "Rock");
	EXPECT_EQ(initialText, "Object01");
	// Init came first with the parameter; the dialog is gone afterwards.
	ASSERT_FALSE(received().empty());
	EXPECT_EQ(received().front().Msg, UINT(WM_INITDIALOG));
	EXPECT_TRUE(topLevelWindows().empty());
}

TEST_F(UiTest, CloseBoxSendsCancelWhenTheProcedureIgnoresClose)
{
	// Unscripted: the user closes the dialog.
	EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), nullptr, detachProc, 0), 0);
	auto commands = receivedOf(WM_COMMAND);
	ASSERT_EQ(commands.size(), 1u);
	EXPECT_EQ(LOWORD(commands[0].W), IDCANCEL);
	EXPECT_EQ(receivedOf(WM_CLOSE).size(), 1u);
}

TEST_F(UiTest, UnknownTemplateOrModuleGivesMinusOne)
{
	EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(999), nullptr, detachProc, 0), -1);
	EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(DetachDialog), nullptr, detachProc, 0), -1);
	EXPECT_EQ(CreateDialogParamA(Module, MAKEINTRESOURCE(999), nullptr, detachProc, 0), nullptr);
	EXPECT_TRUE(received().empty());
}

TEST_F(UiTest, NestedModalRuns)
{
	INT_PTR inner = -5;
	scriptDialog(ControlsDialog,
	             [&](HWND outer)
	             {
		             scriptDialog(DetachDialog,
		                          [](HWND dlg)
		                          {
			                          typeText(GetDlgItem(dlg, 1055), "Inner");
			                          click(GetDlgItem(dlg, IDOK));
		                          });
		             inner = DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), outer, detachProc, 0);
		             EXPECT_TRUE(IsWindow(outer));
		             EXPECT_EQ(GetActiveWindow(), outer);
		             EndDialog(outer, 7);
	             });
	EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0), 7);
	EXPECT_EQ(inner, 1);
	EXPECT_STREQ(DetachName, "Inner");
}

// While a modal dialog runs, the window of its own that holds its parent (its owner) takes no
// input: the user's actions are refused and input posted to it goes nowhere (a key let go still
// goes, so that nothing stays held). However the dialog
// ends, its owner is enabled again and active, with the focus it had; an owner disabled before
// stays so, and is not made active.
TEST_F(UiTest, AModalDialogKeepsItsOwnerFromInputUntilItEnds)
{
	struct CCase
	{
		const char* How;
		bool FromAChild;     // the dialog's parent is a control of the owner
		bool DisabledBefore; // the owner was disabled already
		void (*End)(HWND);   // what the user does to end it; null: unscripted (its close box)
		INT_PTR Result;
	};
	const CCase cases[] = {
	    {"OK", false, false, [](HWND dlg) { click(GetDlgItem(dlg, IDOK)); }, 1},
	    {"Escape", true, false, [](HWND dlg) { pressEscape(dlg); }, 0},
	    {"close box", true, false, [](HWND dlg) { closeBox(dlg); }, 0},
	    {"unscripted", false, false, nullptr, 0},
	    {"owner disabled before", false, true, [](HWND dlg) { pressEscape(dlg); }, 0},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.How);
		received().clear();
		HWND owner = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0);
		ShowWindow(owner, SW_SHOW);
		HWND edit = GetDlgItem(owner, 24), box = GetDlgItem(owner, 10);
		// A disabled owner is not made active: the window active before is (none here).
		SetActiveWindow(c.DisabledBefore ? nullptr : owner);
		SetFocus(edit);
		if (c.DisabledBefore)
			EnableWindow(owner, FALSE);
		bool ran = false;
		if (c.End)
			scriptDialog(DetachDialog,
			             [&](HWND dlg)
			             {
				             ran = true;
				             EXPECT_FALSE(IsWindowEnabled(owner));
				             EXPECT_EQ(GetActiveWindow(), dlg);
				             EXPECT_FALSE(click(box));
				             EXPECT_FALSE(closeBox(owner));
				             PostMessageA(owner, WM_LBUTTONDOWN, 0, 0);
				             PostMessageA(owner, WM_KEYDOWN, 'A', 0);
				             PostMessageA(owner, WM_KEYUP, 'A', 0);
				             PostMessageA(owner, WM_USER + 1, 0, 0);
				             EXPECT_TRUE(focus(GetDlgItem(dlg, 1055)));
				             c.End(dlg);
			             });
		else
			clearDialogScripts();
		EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), c.FromAChild ? box : owner, detachProc, 0),
		          c.Result);
		EXPECT_EQ(ran, c.End != nullptr);
		EXPECT_EQ(state(box).Check, 0);
		EXPECT_TRUE(IsWindowVisible(owner));
		for (UINT input : {UINT(WM_LBUTTONDOWN), UINT(WM_KEYDOWN)})
			EXPECT_TRUE(receivedOf(input).empty()) << input;
		for (UINT goes : {UINT(WM_KEYUP), UINT(WM_USER + 1)})
			EXPECT_EQ(receivedOf(goes).size(), c.End ? 1u : 0u) << goes;
		EXPECT_EQ(bool(IsWindowEnabled(owner)), !c.DisabledBefore);
		EXPECT_EQ(GetActiveWindow(), c.DisabledBefore ? nullptr : owner);
		EXPECT_EQ(GetFocus(), edit);
		EXPECT_EQ(click(box), !c.DisabledBefore);
		DestroyWindow(owner);
	}
}

TEST_F(UiTest, TextReadsAreBoundedAndTerminated)
{
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	ASSERT_NE(dlg, nullptr);
	SetDlgItemTextA(dlg, 1001, "abcdefghij");
	char buf[5];
	std::memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(GetDlgItemTextA(dlg, 1001, buf, 5), 4u);
	EXPECT_STREQ(buf, "abcd");
	EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(dlg, 1001)), 10);
	EXPECT_EQ(GetDlgItemTextA(dlg, 4242, buf, 5), 0u);
	EXPECT_STREQ(buf, "");
	SetDlgItemInt(dlg, 1001, UINT(-12), TRUE);
	BOOL ok = FALSE;
	EXPECT_EQ(int(GetDlgItemInt(dlg, 1001, &ok, TRUE)), -12);
	EXPECT_TRUE(ok);
	SetDlgItemTextA(dlg, 1001, "12x");
	GetDlgItemInt(dlg, 1001, &ok, TRUE);
	EXPECT_FALSE(ok);
}

namespace
{
struct CPanelObject
{
	int Value = 0;
};

INT_PTR panelProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	received().push_back({h, msg, w, l});
	if (msg == WM_INITDIALOG)
	{
		SetWindowLongPtrA(h, GWLP_USERDATA, l);
		return TRUE;
	}
	if (msg == WM_DESTROY)
	{
		// Children are still there when the dialog hears of its end.
		EXPECT_NE(GetDlgItem(h, 1002), nullptr);
		EXPECT_EQ(state(GetDlgItem(h, 1002)).Text, "Label");
	}
	return FALSE;
}
} // namespace

TEST_F(UiTest, ModelessDialogKeepsItsObjectAndDestroysParentFirst)
{
	CPanelObject obj;
	HWND dlg =
	    CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, panelProc, reinterpret_cast<LPARAM>(&obj));
	ASSERT_NE(dlg, nullptr);
	EXPECT_EQ(reinterpret_cast<CPanelObject*>(GetWindowLongPtrA(dlg, GWLP_USERDATA)), &obj);
	HWND child = GetDlgItem(dlg, 1002);
	ASSERT_TRUE(DestroyWindow(dlg));
	EXPECT_FALSE(IsWindow(dlg));
	EXPECT_FALSE(IsWindow(child));
	EXPECT_EQ(receivedOf(WM_DESTROY).size(), 1u);
	EXPECT_FALSE(DestroyWindow(dlg));

	// Dead handles are never handed out again.
	HWND again = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, panelProc, 0);
	EXPECT_NE(again, dlg);
	EXPECT_NE(again, child);
	for (HWND c : state(again).Children)
	{
		EXPECT_NE(c, dlg);
		EXPECT_NE(c, child);
	}
}

TEST_F(UiTest, PumpingTakesOneMessageAndReturnsAtOnceWhenEmpty)
{
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	MSG msg;
	EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

	InvalidateRect(dlg, nullptr, FALSE);
	InvalidateRect(dlg, nullptr, TRUE);
	PostMessageA(dlg, WM_COMMAND, 1052, 0);
	EXPECT_EQ(pendingMessages(), 2u); // one paint for both invalidations

	received().clear();
	ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
	EXPECT_TRUE(IsDialogMessageA(dlg, &msg));
	ASSERT_EQ(received().size(), 1u);
	EXPECT_EQ(received()[0].Msg, UINT(WM_PAINT));
	ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
	TranslateMessage(&msg);
	DispatchMessageA(&msg);
	ASSERT_EQ(received().size(), 2u);
	EXPECT_EQ(received()[1].Msg, UINT(WM_COMMAND));
	EXPECT_EQ(received()[1].W, 1052u);
	EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

	// A message for another window is not the dialog's.
	HWND other = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	PostMessageA(other, WM_USER + 1, 0, 0);
	ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
	EXPECT_FALSE(IsDialogMessageA(dlg, &msg));
}

TEST_F(UiTest, PostedMessagesOfDeadWindowsAreDropped)
{
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	PostMessageA(dlg, WM_COMMAND, 1052, 0);
	DestroyWindow(dlg);
	MSG msg;
	EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
	EXPECT_FALSE(PostMessageA(dlg, WM_COMMAND, 1052, 0));
}

TEST_F(UiTest, GetMessageNeverWaits)
{
	MSG msg;
	EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0)); // empty queue, no idle hook: quit
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	int idle = 0;
	setIdleHook(
	    [&]
	    {
		    ++idle;
		    if (idle == 1)
			    PostMessageA(dlg, WM_USER, 0, 0);
		    if (idle == 2)
			    PostQuitMessage(3);
		    return true;
	    });
	int got = 0;
	while (GetMessageA(&msg, nullptr, 0, 0))
	{
		DispatchMessageA(&msg);
		++got;
	}
	EXPECT_EQ(got, 1);
	EXPECT_EQ(msg.message, UINT(WM_QUIT));
	EXPECT_EQ(msg.wParam, 3u);
	EXPECT_EQ(idle, 2);
}

TEST_F(UiTest, TimersOnTheManualClockPostOneMessageEach)
{
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	SetTimer(dlg, 1, 100, nullptr);
	SetTimer(dlg, 2, 250, nullptr);
	advanceClock(99);
	EXPECT_EQ(pendingMessages(), 0u);
	advanceClock(1);
	EXPECT_EQ(pendingMessages(), 1u);
	advanceClock(100); // timer 1 is due again but its message still waits
	EXPECT_EQ(pendingMessages(), 1u);
	advanceClock(50);
	EXPECT_EQ(pendingMessages(), 2u);
	MSG msg;
	std::vector<WPARAM> ids;
	while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
	{
		EXPECT_EQ(msg.message, UINT(WM_TIMER));
		ids.push_back(msg.wParam);
	}
	EXPECT_EQ(ids, (std::vector<WPARAM>{1, 2}));
	EXPECT_TRUE(KillTimer(dlg, 1));
	advanceClock(1000);
	EXPECT_EQ(pendingMessages(), 1u);
	EXPECT_FALSE(KillTimer(dlg, 1));
}

TEST_F(UiTest, ForegroundAndFocus)
{
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	EXPECT_EQ(GetForegroundWindow(), nullptr);
	SetForegroundWindow(dlg);
	EXPECT_EQ(GetForegroundWindow(), dlg);
	HWND edit = GetDlgItem(dlg, 1001);
	received().clear();
	SetFocus(edit);
	SetFocus(GetDlgItem(dlg, 1000));
	auto cmds = receivedOf(WM_COMMAND);
	ASSERT_EQ(cmds.size(), 2u);
	EXPECT_EQ(HIWORD(cmds[0].W), EN_SETFOCUS);
	EXPECT_EQ(HIWORD(cmds[1].W), EN_KILLFOCUS);
	DestroyWindow(dlg);
	EXPECT_EQ(GetForegroundWindow(), nullptr);
	EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(UiTest, PostsFromOtherThreadsAreSafe)
{
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
		    [dlg]
		    {
			    for (int i = 0; i < 500; ++i)
				    PostMessageA(dlg, WM_USER + 7, WPARAM(i), 0);
		    });
	for (auto& t : threads)
		t.join();
	received().clear();
	MSG msg;
	while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
		DispatchMessageA(&msg);
	EXPECT_EQ(receivedOf(WM_USER + 7).size(), 2000u);
}

// Dialogs are laid out in the base units a screen measured, 6 x 13 pixels without one.
TEST_F(UiTest, DialogUnitsFollowTheBaseUnits)
{
	struct CRestore
	{
		~CRestore() { setDialogBaseUnits(0, 0); }
	} restore;
	for (const auto& [x, y] : {std::pair{8, 16}, std::pair{0, 0}})
	{
		SCOPED_TRACE(x);
		setDialogBaseUnits(x, y);
		const int unitX = x ? x : 6, unitY = y ? y : 13;
		EXPECT_EQ(dialogBaseUnits().X, unitX);
		EXPECT_EQ(dialogBaseUnits().Y, unitY);
		HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(DetachDialog), nullptr, detachProc,
		                              reinterpret_cast<LPARAM>("Object01"));
		ASSERT_TRUE(dlg);
		const CWindowState s = state(dlg);
		EXPECT_EQ(s.Rect.right - s.Rect.left, 165 * unitX / 4);
		EXPECT_EQ(s.Rect.bottom - s.Rect.top, 65 * unitY / 8);
		DestroyWindow(dlg);
	}
}

// Without a screen, a text is as wide as the base unit for each of its characters. Controls
// without a place go down columns at their texts' widths, the dialog widening to hold them; a
// placed one-line text grows to its text (with no room beyond what its kind draws), a taller
// static keeps its width and wraps.
TEST_F(UiTest, UnplacedControlsGoDownColumnsAtTheirTextsWidths)
{
	struct CRestore
	{
		~CRestore() { setDialogBaseUnits(0, 0); }
	} restore;
	setDialogBaseUnits(8, 16); // a unit is 2 pixels across, 2 down
	constexpr DWORD Push = BS_PUSHBUTTON | WS_TABSTOP;
	CModuleResources r;
	r.Name = "columns";
	r.Dialogs.push_back(CDialogTemplate{1,
	                                    "Columns",
	                                    WS_POPUP | WS_CAPTION,
	                                    60,
	                                    60,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{-1, KindStatic, "Name:", SS_LEFT, Unplaced, Unplaced, 60, 8},
	                                     {2, KindEdit, "", ES_AUTOHSCROLL, Unplaced, Unplaced, 60, 12},
	                                     {IDOK, KindButton, "&Go", Push, Unplaced, Unplaced, 60, 14},
	                                     {4, KindButton, "A longer check", BS_AUTOCHECKBOX, Unplaced, Unplaced, 60, 10},
	                                     {5, KindStatic, "Wide text", SS_LEFT, 4, 70, 10, 8},
	                                     {6, KindStatic, "Two lines", SS_LEFT, 4, 80, 10, 16},
	                                     {7, KindButton, "Frame", BS_GROUPBOX, 0, 0, 10, 10}}});
	HINSTANCE module = registerModule(r);
	HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCE(1), nullptr, detachProc, 0);
	ASSERT_TRUE(dlg);
	auto place = [&](int id)
	{
		RECT c{};
		GetWindowRect(GetDlgItem(dlg, id), &c);
		return std::tuple{c.left, c.top, c.right - c.left, c.bottom - c.top};
	};
	const HWND label = GetWindow(dlg, GW_CHILD);
	RECT l{};
	GetWindowRect(label, &l);
	// 5 characters and 2 units of room; the edit 4 units under it; "&Go" shows 2 characters, a
	// push button at least 36 units wide.
	EXPECT_EQ(std::tuple(l.left, l.top, l.right - l.left), std::tuple(8, 8, 5 * 8 + 4));
	EXPECT_EQ(place(2), std::tuple(8, 32, 120, 24));
	EXPECT_EQ(place(IDOK), std::tuple(8, 64, 72, 28));
	// The check box reaches past the column's foot (56 units down): a new column 6 units right of
	// the widest control, the dialog widening to hold it.
	EXPECT_EQ(place(4), std::tuple(8 + 120 + 12, 8, 14 * 8 + 32, 20));
	EXPECT_EQ(state(dlg).Rect.right - state(dlg).Rect.left, 140 + 144 + 8);
	EXPECT_EQ(place(5), std::tuple(8, 140, 9 * 8, 16));
	EXPECT_EQ(place(6), std::tuple(8, 160, 20, 32));
	EXPECT_EQ(place(7), std::tuple(0, 0, 20, 20));
	DestroyWindow(dlg);

	// With units of fractions of pixels, a placed control's edges are its units' edges: a frame
	// from 190 to 240 units down ends where a control from 240 begins.
	setDialogBaseUnits(7, 13);
	r.Name = "fractions";
	r.Dialogs[0].Controls = {{8, KindButton, "", BS_GROUPBOX, 0, 190, 180, 50},
	                         {9, KindEdit, "", ES_AUTOHSCROLL, 0, 240, 20, 12}};
	dlg = CreateDialogParamA(registerModule(r), MAKEINTRESOURCE(1), nullptr, detachProc, 0);
	ASSERT_TRUE(dlg);
	EXPECT_EQ(place(8), std::tuple(0, 308, 315, 82));
	EXPECT_EQ(std::get<1>(place(9)), 390);
	DestroyWindow(dlg);
}
