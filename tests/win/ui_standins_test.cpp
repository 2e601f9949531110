// Message boxes, the report window model, the shell and debugger output.
#include <gtest/gtest.h>

#include "win/debug_output.h"
#include "win/message_box.h"
#include "win/report_window.h"
#include "win/shell.h"

using namespace VXWIN;

// With a default-button flag the default answer is that button's: MbDefButton2 on OK/Cancel gives
// Cancel. A flag beyond the last button falls back to the first, as Retry/Cancel with MbDefButton3
// gives Retry.
TEST(MessageBox, DefaultAnswerFollowsTheTypeAndAnUnofferedAnswerFallsBack)
{
	struct
	{
		uint32 Type;
		sint32 Default;
	} cases[] = {{MbOk, IdOk},
	             {MbOkCancel | MbDefButton2, IdCancel},
	             {MbYesNo | MbIconWarning, IdYes},
	             {MbAbortRetryIgnore | MbDefButton3, IdIgnore},
	             {MbRetryCancel | MbDefButton3, IdRetry},
	             {MbYesNoCancel | MbDefButton2, IdNo}};
	for (const auto& c : cases)
		EXPECT_EQ(messageBoxDefaultAnswer(c.Type), c.Default) << c.Type;

	// No handler is installed at this point, so the box is written to standard error and answered
	// with its default, here the second button.
	testing::internal::CaptureStderr();
	EXPECT_EQ(messageBox(nullptr, "Disk full", "Vyx export", MbOkCancel | MbIconError | MbDefButton2), IdCancel);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("[Vyx export] (error)\nDisk full\n[answer: Cancel]"), std::string::npos) << err;

	CScriptedMessageBoxes boxes;
	// Two answers serve three calls. Yes/No does not offer IdRetry, so the second call gets its
	// default, and the third finds the script empty.
	boxes.Answers = {IdNo, IdRetry};
	IMessageBoxHandler* before = setMessageBoxHandler(&boxes);
	int owner = 0;
	EXPECT_EQ(messageBox(&owner, "Save?", "Tool", MbYesNo), IdNo);
	EXPECT_EQ(messageBox(nullptr, "Again?", "Tool", MbYesNo), IdYes); // retry is not offered
	EXPECT_EQ(messageBox(nullptr, "Done", "Tool", MbOk), IdOk);       // script used up
	// Restored before the ASSERT, which leaves the test on failure; otherwise the handler pointer
	// would outlive the local boxes.
	setMessageBoxHandler(before);
	ASSERT_EQ(boxes.Calls.size(), 3u);
	EXPECT_EQ(boxes.Calls[0].Owner, &owner);
	EXPECT_EQ(boxes.Calls[0].Text, "Save?");
	EXPECT_EQ(boxes.Calls[2].Caption, "Tool");
}

namespace
{
// The handlers hold a reference to events, so the caller's vector must outlive the window and its
// copies.
CReportWindow makeWindow(std::vector<std::string>& events)
{
	CReportWindow w;
	for (TReportControl c : {ReportDebugButton, ReportIgnoreBox})
	{
		w.control(c).Exists = true;
		w.control(c).ClassName = "BUTTON";
	}
	w.control(ReportIgnoreBox).Style = WsChild | WsVisible | BsAutoCheckBox;
	w.control(ReportHeader).Exists = true;
	w.control(ReportHeader).ClassName = "STATIC";
	// The window arrives as a parameter instead of being captured, so the handler acts on
	// whichever copy is running, not on the local w.
	w.OnClick = [&events](CReportWindow& win, TReportControl c)
	{
		events.push_back("click " + std::to_string(c));
		// Only the debug button ends the window from a handler; a click on the ignore box leaves
		// it open.
		if (c == ReportDebugButton)
			win.Done = true;
	};
	w.OnChar = [&events](CReportWindow&, ucchar c) { events.push_back("char " + std::to_string(c)); };
	return w;
}
} // namespace

TEST(ReportWindowModel, ClicksReachOnlyExistingEnabledButtonsAndCheckBoxesToggle)
{
	std::vector<std::string> events;
	CReportWindow w = makeWindow(events);
	EXPECT_FALSE(w.click(ReportHeader));     // static text
	EXPECT_FALSE(w.click(ReportQuitButton)); // not created
	// Disabling the button first shows that a refused click neither runs OnClick nor sets Done, so
	// the clicks below still work.
	w.control(ReportDebugButton).Enabled = false;
	EXPECT_FALSE(w.click(ReportDebugButton)); // greyed
	EXPECT_TRUE(w.click(ReportIgnoreBox));
	EXPECT_TRUE(w.control(ReportIgnoreBox).Checked);
	w.control(ReportDebugButton).Enabled = true;
	EXPECT_TRUE(w.click(ReportDebugButton));
	EXPECT_FALSE(w.click(ReportIgnoreBox)); // window done
	// The four refused clicks left no event; 2 is the ignore box and 3 the debug button.
	EXPECT_EQ(events, (std::vector<std::string>{"click 2", "click 3"}));
}

TEST(ReportWindowModel, TheLoopAlwaysEndsAndTheScriptKeepsWhatIsLeft)
{
	std::vector<std::string> events;
	CReportWindow w = makeWindow(events);
	// No handler: the report goes to standard error and Escape answers it.
	w.Title = u"Title";
	testing::internal::CaptureStderr();
	runReportWindow(w);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("==== Title ===="), std::string::npos) << err;
	EXPECT_EQ(events, std::vector<std::string>{"char 27"});
	// OnChar only records the key, so Done was set by runReportWindow itself.
	EXPECT_TRUE(w.Done);

	CScriptedReportWindow script;
	// Three steps are queued, but the debug click in the second sets Done, so the third is never
	// played.
	script.click(ReportIgnoreBox).click(ReportDebugButton).key(27);
	IReportWindowHandler* before = setReportWindowHandler(&script);
	// Both windows write to the same vector, so the first window's "char 27" has to go.
	events.clear();
	CReportWindow w2 = makeWindow(events);
	runReportWindow(w2);
	setReportWindowHandler(before);
	EXPECT_EQ(events, (std::vector<std::string>{"click 2", "click 3"}));
	ASSERT_EQ(script.Shown.size(), 1u);
	EXPECT_FALSE(script.Shown[0].control(ReportIgnoreBox).Checked); // as it was shown
	EXPECT_EQ(script.Steps.size(), 1u);                             // the Escape waits
}

TEST(Shell, TargetsTravelAsOneArgumentAndNothingRunsUnderTheDouble)
{
	CRecordingShellRunner rec;
	IShellRunner* before = setShellRunner(&rec);
	EXPECT_TRUE(shellOpen("http://host/a b;rm -rf ~"));
	EXPECT_FALSE(shellOpen(""));
	EXPECT_TRUE(shellRun({"prog", "two words", "$(x)"}));
	EXPECT_FALSE(shellRun({}));
	// A runner's failure must come back through shellRun, and the failed call is still recorded.
	rec.Result = false;
	EXPECT_FALSE(shellRun({"prog"}));
	setShellRunner(before);
	// Five calls were made, but the empty target and the empty argument list are refused before
	// they reach the runner.
	ASSERT_EQ(rec.Calls.size(), 3u);
	EXPECT_EQ(rec.Calls[0], (std::vector<std::string>{"xdg-open", "http://host/a b;rm -rf ~"}));
	EXPECT_EQ(rec.Calls[1], (std::vector<std::string>{"prog", "two words", "$(x)"}));
}

TEST(Shell, SpawnRunnerStartsRealProgramsAndReportsMissingOnes)
{
	CSpawnRunner spawn;
	// A bare name with no slash, so the program has to be found through PATH.
	EXPECT_TRUE(spawn.run({"true"}));
	EXPECT_FALSE(spawn.run({"/nonexistent/vyx-no-such-program"}));
	EXPECT_FALSE(spawn.run({""}));
}

TEST(DebugOutput, SinkRecordsCallsInOrder)
{
	CRecordingDebugOutput rec;
	IDebugOutputSink* before = setDebugOutputSink(&rec);
	outputDebugString(u"a");
	// A character outside ASCII shows that the sink gets the UTF-16 text unconverted.
	outputDebugString(u"\x263a");
	setDebugOutputSink(before);
	EXPECT_EQ(rec.Calls, (std::vector<std::u16string>{u"a", u"\x263a"}));
}
