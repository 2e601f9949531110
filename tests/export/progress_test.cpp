// The progress window of the lighting steps: its bar, time line, lines and "Interrupt".
#include <gtest/gtest.h>

#include "export_fixture.h"
#include "progress.h"
#include "resource.h"

using namespace VXEXPORTTEST;

using ProgressTest = CExportTest;

// The result is elapsed * (1 - done) / done. With 100 seconds at 0.25 that is 100 * 0.75 / 0.25 =
// 300 seconds, shown as 5 minutes; at 1 nothing is left.
TEST(ProgressTime, RemainingIsElapsedTimesWhatIsLeftOverWhatIsDone)
{
	EXPECT_EQ(CProgressBar::remainingTimeText(100, 0.5f), "Time remaining : 00 h 01 m 40 s");
	EXPECT_EQ(CProgressBar::remainingTimeText(100, 0.25f), "Time remaining : 00 h 05 m 00 s");
	EXPECT_EQ(CProgressBar::remainingTimeText(3600, 0.5f), "Time remaining : 01 h 00 m 00 s");
	EXPECT_EQ(CProgressBar::remainingTimeText(100, 1.f), "Time remaining : 00 h 00 m 00 s");
}

TEST_F(ProgressTest, TimeLineBarLinesAndInterrupt)
{
	CProgressBar bar;
	bar.initProgressBar(4, Ip);
	HWND w = bar.getWindow();
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(VXUI::state(w).Text, "Calculating...");
	auto text = [&](int id) { return VXUI::state(GetDlgItem(w, id)).Text; };

	// At 0 the time line keeps its first text, even once interrupted.
	bar.setLine(0, "first");
	bar.setLine(13, "last");
	// Painting refreshes the texts, and SendMessageA returns only after the paint is handled, so
	// they can be read at once.
	SendMessageA(w, WM_PAINT, 0, 0);
	EXPECT_EQ(text(IDC_STATICTIMELEFT), "Please wait intializing...");
	EXPECT_EQ(text(IDC_STATICINFO), "first\n\n\n\n\n\n\n\n\n\n\n\n\nlast\n");
	EXPECT_TRUE(VXUI::click(GetDlgItem(w, IDC_BUTTONCANCEL)));
	EXPECT_TRUE(bar.isInterrupted());
	SendMessageA(w, WM_PAINT, 0, 0);
	EXPECT_EQ(text(IDC_STATICTIMELEFT), "Please wait intializing...");

	// 2 of 4 steps give position 50, and with progress above 0 the time line may change.
	bar.updateProgressBar(2);
	SendMessageA(w, WM_PAINT, 0, 0);
	EXPECT_EQ(VXUI::state(GetDlgItem(w, IDC_PROGRESS1)).Pos, 50);
	EXPECT_EQ(text(IDC_STATICTIMELEFT), "INTERRUPTED - Finishing current object...");
	bar._Interrupted = false;
	SendMessageA(w, WM_PAINT, 0, 0);
	// Only the beginning is compared, as the time itself depends on how long the test has run.
	EXPECT_EQ(text(IDC_STATICTIMELEFT).rfind("Time remaining : ", 0), 0u);
	bar.update(); // nothing waits: returns at once

	bar.uninitProgressBar();
	EXPECT_EQ(bar.getWindow(), nullptr);
	EXPECT_TRUE(bar.isInterrupted()); // destroying counts as an interruption
}

TEST_F(ProgressTest, NoStepsShowsZero)
{
	CProgressBar bar;
	bar.initProgressBar(0, Ip);
	// With 0 steps there is no fraction to compute, so the bar stays at 0 and the time line keeps
	// its first text.
	bar.updateProgressBar(3);
	SendMessageA(bar.getWindow(), WM_PAINT, 0, 0);
	EXPECT_EQ(VXUI::state(GetDlgItem(bar.getWindow(), IDC_PROGRESS1)).Pos, 0);
	EXPECT_EQ(VXUI::state(GetDlgItem(bar.getWindow(), IDC_STATICTIMELEFT)).Text, "Please wait intializing...");
	bar.uninitProgressBar();
}
