/*
 * Drives the custom controls of a live dialog page through their interfaces and simulated input,
 * then checks both the state the controls hold and the messages that reach the page. The log
 * behind received() gathers messages throughout a test, so counts include earlier steps unless it
 * is cleared. Tests that need the page to react swap its window procedure, and each replacement
 * must then fill the log itself.
 */
#include "ui_fixture.h"

#include <cstring>

#include "comma_locale.h"

using namespace UITEST;
using namespace VXUI;

namespace
{
class HostControlsTest : public UiTest
{
protected:
	void SetUp() override
	{
		UiTest::SetUp();
		Page = CreateDialogParamA(Module, MAKEINTRESOURCE(HostDialog), nullptr, CALLBACK_recording, 0);
		// A fatal failure here makes googletest skip the test body, so tests can use Page without
		// checking it.
		ASSERT_NE(Page, nullptr);
		ShowWindow(Page, SW_SHOW);
		// Drops whatever creating and showing the page logged, so that tests count from zero.
		received().clear();
	}
	HWND item(int id) { return GetDlgItem(Page, id); }
	HWND Page = nullptr;
};
} // namespace

TEST_F(HostControlsTest, SpinnerLimitsLinkAndIndeterminate)
{
	ISpinnerControl* spin = GetISpinner(item(40));
	ASSERT_NE(spin, nullptr);
	EXPECT_EQ(GetISpinner(item(40)), spin);
	EXPECT_EQ(GetISpinner(item(41)), nullptr); // not a spinner
	spin->SetValue(150, FALSE);
	spin->SetLimits(0, 100, FALSE);
	EXPECT_EQ(spin->GetIVal(), 150); // limits never clamp the value
	// Linking writes the current value into the edit at once, with no further SetValue.
	spin->LinkToEdit(item(41), EDITTYPE_INT);
	EXPECT_EQ(state(item(41)).Text, "150");
	spin->SetIndeterminate(TRUE);
	EXPECT_TRUE(spin->IsIndeterminate());
	EXPECT_EQ(state(item(41)).Text, "");
	spin->SetValue(2.5f, FALSE);
	EXPECT_FALSE(spin->IsIndeterminate());
	// Every step so far passed FALSE or changed only the display, so the page must have heard
	// nothing.
	EXPECT_TRUE(received().empty());
	spin->SetValue(3, TRUE);
	auto ch = receivedOf(CC_SPINNER_CHANGE);
	ASSERT_EQ(ch.size(), 1u);
	EXPECT_EQ(HIWORD(ch[0].W), 0); // not a drag
	ReleaseISpinner(spin);
}

TEST_F(HostControlsTest, SpinnerDragSendsDownChangesUp)
{
	ISpinnerControl* spin = GetISpinner(item(40));
	spin->SetLimits(0.f, 10.f, FALSE);
	// The last position, 30, lies past the upper limit of 10: it still counts as a change, but the
	// value stops at 10.
	EXPECT_TRUE(dragSpinner(item(40), {1.f, 2.f, 30.f}));
	std::vector<std::pair<UINT, WORD>> seen;
	for (const CReceived& m : received())
		seen.emplace_back(m.Msg, HIWORD(m.W));
	// Compares the whole log, so an extra message of any kind fails too. The high word is 0 on the
	// press and 1 from the first change on.
	EXPECT_EQ(seen, (std::vector<std::pair<UINT, WORD>>{{CC_SPINNER_BUTTONDOWN, 0},
	                                                    {CC_SPINNER_CHANGE, 1},
	                                                    {CC_SPINNER_CHANGE, 1},
	                                                    {CC_SPINNER_CHANGE, 1},
	                                                    {CC_SPINNER_BUTTONUP, 1}}));
	EXPECT_FLOAT_EQ(spin->GetFVal(), 10.f);

	spin->Disable();
	EXPECT_FALSE(dragSpinner(item(40), {1.f}));
}

TEST_F(HostControlsTest, LeftButtonUpToADraggingSpinnerEndsIt)
{
	// Static because a lambda converted to a plain window procedure cannot capture locals; both
	// are set again below, as statics outlive a run.
	static HWND spinner;
	static int changes;
	spinner = item(40);
	changes = 0;
	// A page procedure that releases the spinner on the first change, as a rollup does.
	SetWindowLongPtrA(Page, GWLP_WNDPROC,
	                  reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT
	                                             {
		                                             received().push_back({h, m, w, l});
		                                             // The button-up arrives while the spinner is still
		                                             // inside its own change notification. Of the
		                                             // positions 1, 2 and 3, only the first may therefore
		                                             // report a change.
		                                             if (m == CC_SPINNER_CHANGE && ++changes == 1)
			                                             SendMessageA(spinner, WM_LBUTTONUP, 0, 0);
		                                             return 0;
	                                             }));
	dragSpinner(spinner, {1.f, 2.f, 3.f});
	EXPECT_EQ(changes, 1);
	auto ups = receivedOf(CC_SPINNER_BUTTONUP);
	ASSERT_EQ(ups.size(), 1u);
	EXPECT_EQ(HIWORD(ups[0].W), 1);
}

TEST_F(HostControlsTest, CustomButtonEditToolbarSwatch)
{
	ICustButton* b = GetICustButton(item(42));
	ASSERT_NE(b, nullptr);
	b->SetType(CBT_CHECK);
	b->SetHighlightColor(RGB(1, 2, 3));
	EXPECT_FALSE(b->IsChecked());
	click(item(42));
	EXPECT_TRUE(b->IsChecked());
	b->SetCheck(FALSE);
	EXPECT_FALSE(b->IsChecked());
	// Only the click sends a command; SetCheck changes the state silently.
	EXPECT_EQ(receivedOf(WM_COMMAND).size(), 1u);

	ICustEdit* e = GetICustEdit(item(43));
	e->SetText(2.5f, 2);
	char text[8];
	e->GetText(text, sizeof(text));
	EXPECT_STREQ(text, "2.50");
	int valid = 0;
	EXPECT_FLOAT_EQ(e->GetFloat(&valid), 2.5f);
	EXPECT_TRUE(valid);
	typeText(item(43), "12a");
	e->GetInt(&valid);
	EXPECT_FALSE(valid);

	ICustToolbar* tb = GetICustToolbar(item(44));
	HIMAGELIST il = ImageList_Create(24, 23, ILC_MASK, 6, 0);
	tb->SetImage(il);
	tb->AddTool(ToolButtonItem(CTB_CHECKBUTTON, 0, 4, 0, 4, 24, 23, 1100));
	EXPECT_EQ(tb->GetNumItems(), 1);
	ASSERT_NE(tb->GetICustButton(1100), nullptr);
	tb->GetICustButton(1100)->SetCheck(TRUE);
	EXPECT_TRUE(tb->GetICustButton(1100)->IsChecked());
	EXPECT_EQ(tb->GetICustButton(9), nullptr);

	SetWindowLongPtrA(
	    Page, GWLP_WNDPROC,
	    reinterpret_cast<LONG_PTR>(+[](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT
	                               {
		                               // The code is tested after the message because only
		                               // WM_NOTIFY carries an NMHDR in l. The text is a literal,
		                               // so the pointer stays good after this procedure returns.
		                               if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TTN_NEEDTEXT)
			                               reinterpret_cast<TOOLTIPTEXTA*>(l)->lpszText = const_cast<char*>("Select");
		                               // Keeps just the message number, so from here on the test
		                               // can only count messages.
		                               received().push_back({nullptr, m, 0, 0});
		                               return 0;
	                               }));
	std::string tip;
	EXPECT_TRUE(hoverTool(item(44), 1100, &tip));
	EXPECT_EQ(tip, "Select");
	EXPECT_FALSE(hoverTool(item(44), 9, &tip));

	received().clear();
	IColorSwatch* s = GetIColorSwatch(item(1457), RGB(10, 20, 30), "Palette");
	EXPECT_EQ(s->GetColor(), RGB(10, 20, 30));
	// A second request for the same window keeps the colour it has and ignores the new initial
	// one.
	EXPECT_EQ(GetIColorSwatch(item(1457), RGB(0, 0, 0), "x")->GetColor(), RGB(10, 20, 30));
	s->SetColor(RGB(255, 0, 0), FALSE);
	EXPECT_TRUE(receivedOf(CC_COLOR_CHANGE).empty());
	s->SetColor(RGB(0, 255, 0), TRUE);
	EXPECT_EQ(receivedOf(CC_COLOR_CHANGE).size(), 1u);
	EXPECT_EQ(GetRValue(s->GetColor()), 0);
	EXPECT_EQ(GetGValue(s->GetColor()), 255);
	EXPECT_TRUE(pickColour(item(1458), RGB(9, 9, 9)));
	// One change from SetColor with TRUE, one from the pick in the other swatch.
	EXPECT_EQ(receivedOf(CC_COLOR_CHANGE).size(), 2u);
}

// Reals in custom edits and spinners read and write with a point whatever the process locale.
TEST_F(HostControlsTest, EditRealsIgnoreTheLocale)
{
	VX_WITH_COMMA_LOCALE(comma);
	ICustEdit* e = GetICustEdit(item(43));
	e->SetText(2.5f, 2);
	char text[8];
	e->GetText(text, sizeof(text));
	EXPECT_STREQ(text, "2.50");
	int valid = 0;
	EXPECT_FLOAT_EQ(e->GetFloat(&valid), 2.5f);
	EXPECT_TRUE(valid);
	// A parser that followed the comma locale would accept this as two and a half.
	typeText(item(43), "2,5");
	e->GetFloat(&valid);
	EXPECT_FALSE(valid);
}
