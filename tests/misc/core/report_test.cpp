/*
 * Drives showReport through a scripted window handler that plays queued clicks and keys and keeps
 * the shown windows for inspection. The fixture installs that handler, a break hook that counts
 * and no mailer, and afterwards puts back the handler and hook it found. A test queues its steps
 * in Script first, then calls show, then checks the answer, the recorded window and the counters.
 */
#include <gtest/gtest.h>

#include "vyx/misc/report.h"
#include "win/debugger.h"
#include "win/report_window.h"

using namespace VXMISC;
using namespace VXWIN;

namespace
{

// countBreak is a free function without access to the fixture, so its count lives here; SetUp sets
// it to 0 before each test.
int Breaks = 0;
void countBreak(const char*, int, const char*)
{
	++Breaks;
}

// SetUp resets only this count. The strings below keep the values of the last mail, so they mean
// something only once Mails has risen.
int Mails = 0;
std::string MailedSubject, MailedBody, MailedAttachment;
bool recordMail(std::string& server, std::string& from, std::string& to, std::string& subject, std::string& body,
                std::string& attachment, bool onlyCheck)
{
	// The report hands over no server, sender or receiver, just subject, body and attachment.
	EXPECT_TRUE(server.empty() && from.empty() && to.empty());
	EXPECT_FALSE(onlyCheck);
	++Mails;
	MailedSubject = subject;
	MailedBody = body;
	MailedAttachment = attachment;
	return false;
}

class ReportTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		_Before = setReportWindowHandler(&Script);
		_BreakBefore = setBreakHook(countBreak);
		Breaks = 0;
		Mails = 0;
		setReportMailer(nullptr);
	}
	void TearDown() override
	{
		// Script dies with the fixture, so its address must not stay registered after the test.
		setReportWindowHandler(_Before);
		setBreakHook(_BreakBefore);
		setReportMailer(nullptr);
	}
	// The defaults leave the three buttons live: debug mode 2 answers without calling the break
	// hook, and quit mode 2 answers without ending the process. IgnoreState goes in and comes back
	// changed, so a test sets it before the call and reads it after.
	TReportAnswer show(uint32 debugMode = 2, sint32 quitMode = 2, bool allowIgnoreBox = true, bool ignoreEnabled = true,
	                   bool mailAllowed = true, const std::string& title = "tool Vyx Assert",
	                   const std::string& header = "", const std::string& body = "a\nb\r\nc")
	{
		return showReport(title, header, "subject", body, allowIgnoreBox, debugMode, ignoreEnabled, quitMode,
		                  mailAllowed, IgnoreState, "logs/vyx_debug.dmp");
	}
	// Needs an earlier report that opened a window, since back() on an empty container is
	// undefined.
	const CReportWindow& shown() { return Script.Shown.back(); }

	CScriptedReportWindow Script;
	bool IgnoreState = false;

private:
	IReportWindowHandler* _Before = nullptr;
	TBreakHook _BreakBefore = nullptr;
};

} // namespace

TEST_F(ReportTest, TheWindowShowsTheLayoutTextsAndDefaults)
{
	Script.click(ReportIgnoreButton);
	// An empty title and header bring up the built-in texts checked below. In the body the lone \n
	// after "a" becomes \r\n, the existing \r\n is not doubled, and the \n at the very start stays
	// as it is.
	EXPECT_EQ(show(2, 2, true, true, true, "", "", "\na\nb\r\nc"), AnswerIgnore);
	const CReportWindow& w = shown();
	EXPECT_EQ(w.ClassName, "VXReportWindow");
	EXPECT_EQ(w.Title, u"Vyx report");
	EXPECT_EQ(w.Width, 456);
	EXPECT_EQ(w.Height, 400);
	EXPECT_EQ(w.Style, WsCaption);
	EXPECT_TRUE(w.Visible && w.Topmost && w.Focused && w.Foreground);

	// The buttons are 75 wide with gaps of 7: 7 + 75 + 7 = 89 for the second and 89 + 75 + 7 = 171
	// for the third.
	struct
	{
		TReportControl Id;
		const char* Class;
		const char16_t* Text;
		sint32 X, Y, W, H;
	} layout[] = {
	    {ReportHeader, "STATIC", u"This application stopped to display this report.", 7, 7, 429, 51},
	    {ReportBody, "EDIT", u"\na\r\nb\r\nc", 7, 70, 429, 212},
	    {ReportIgnoreBox, "BUTTON", u"Don't display this report again", 7, 290, 429, 18},
	    {ReportDebugButton, "BUTTON", u"Debug", 7, 315, 75, 25},
	    {ReportIgnoreButton, "BUTTON", u"Ignore", 89, 315, 75, 25},
	    {ReportQuitButton, "BUTTON", u"Quit", 171, 315, 75, 25},
	    {ReportSendBox, "BUTTON", u"Don't send the report", 7, 347, 429, 18},
	};
	for (const auto& l : layout)
	{
		const CWinControl& c = w.control(l.Id);
		SCOPED_TRACE(l.Id);
		EXPECT_TRUE(c.Exists);
		EXPECT_EQ(c.ClassName, l.Class);
		EXPECT_EQ(c.Text, std::u16string(l.Text));
		EXPECT_EQ(c.X, l.X);
		EXPECT_EQ(c.Y, l.Y);
		EXPECT_EQ(c.Width, l.W);
		EXPECT_EQ(c.Height, l.H);
		EXPECT_EQ(c.FontName, "Arial");
		// In a Windows font a negative height asks for the character height, not the cell height.
		EXPECT_EQ(c.FontHeight, -12);
		EXPECT_TRUE(c.Style & WsVisible);
	}
	const CWinControl& body = w.control(ReportBody);
	// The mask lets other style bits be set; these five must be present.
	EXPECT_EQ(body.Style & (EsReadOnly | EsMultiline | WsVScroll | WsHScroll | WsBorder),
	          uint32(EsReadOnly | EsMultiline | WsVScroll | WsHScroll | WsBorder));
	EXPECT_TRUE(body.TextLimitRaised);
	// The low four bits of a button style hold the button's type, so the mask drops the general
	// window bits.
	EXPECT_EQ(w.control(ReportIgnoreBox).Style & 0xF, uint32(BsAutoCheckBox));
	// No mailer: no mail sentence and the send box greyed.
	EXPECT_FALSE(w.control(ReportSendBox).Enabled);
	// After the report every control is gone.
	EXPECT_EQ(Script.Steps.size(), 0u);
}

TEST_F(ReportTest, ButtonModesGreyOrAnswer)
{
	struct
	{
		uint32 DebugMode;
		bool IgnoreEnabled;
		sint32 QuitMode;
		TReportControl Click;
		TReportAnswer Answer;
		int Breaks;
	} cases[] = {
	    {0, true, 2, ReportDebugButton, AnswerIgnore, 0}, // greyed: the click does nothing, Escape ends it
	    {2, true, 2, ReportDebugButton, AnswerDebug, 0},
	    {1, true, 2, ReportDebugButton, AnswerDebug, 1}, // breaks inside the window first
	    {2, false, 2, ReportIgnoreButton, AnswerIgnore, 0},
	    {2, true, 0, ReportQuitButton, AnswerIgnore, 0},
	    {2, true, 2, ReportQuitButton, AnswerQuit, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.DebugMode << " " << c.IgnoreEnabled << " " << c.QuitMode << " "
		                                << c.Click);
		Breaks = 0;
		// Steps left unused by one case would otherwise be played in the next.
		Script.Steps.clear();
		Script.click(c.Click);
		EXPECT_EQ(show(c.DebugMode, c.QuitMode, true, c.IgnoreEnabled), c.Answer);
		EXPECT_EQ(Breaks, c.Breaks);
		const CReportWindow& w = shown();
		EXPECT_EQ(w.control(ReportDebugButton).Enabled, c.DebugMode != 0);
		// A click on Ignore ends in AnswerIgnore whether the button is live or greyed, so only the
		// Enabled flag tells the two apart.
		EXPECT_EQ(w.control(ReportIgnoreButton).Enabled, c.IgnoreEnabled);
		EXPECT_EQ(w.control(ReportQuitButton).Enabled, c.QuitMode != 0);
	}
}

TEST_F(ReportTest, QuitModeOneEndsTheProcess)
{
	// The statement runs in a child process, so quit mode 1 ends the child and not the test
	// program. The empty pattern accepts whatever the child prints.
	EXPECT_DEATH(
	    {
		    Script.click(ReportQuitButton);
		    show(2, 1);
	    },
	    "");
}

TEST_F(ReportTest, IgnoreStateTravelsInAndOut)
{
	IgnoreState = true;
	// Two clicks toggle the box off and on again, so the state must come out true, as it went in.
	Script.click(ReportIgnoreBox).click(ReportIgnoreBox).click(ReportIgnoreButton);
	show();
	EXPECT_TRUE(shown().control(ReportIgnoreBox).Checked);
	EXPECT_TRUE(IgnoreState);

	IgnoreState = false;
	// Escape (27) hands the state back just as a button does.
	Script.click(ReportIgnoreBox).key(27);
	show();
	EXPECT_TRUE(IgnoreState);

	// Without the box, nothing can change the state.
	IgnoreState = true;
	Script.click(ReportIgnoreBox).click(ReportIgnoreButton);
	show(2, 2, false);
	EXPECT_FALSE(shown().control(ReportIgnoreBox).Exists);
	EXPECT_TRUE(IgnoreState);
}

TEST_F(ReportTest, MailingGoesWithIgnoreEscapeAndTheSendBox)
{
	setReportMailer(recordMail);
	Script.key(27);
	EXPECT_EQ(show(), AnswerIgnore);
	const CReportWindow& w = shown();
	EXPECT_TRUE(w.control(ReportSendBox).Enabled);
	// With a mailer set, the built-in header gains the sentences about sending.
	EXPECT_EQ(
	    w.control(ReportHeader).Text,
	    std::u16string(
	        u"This application stopped to display this report. Send report will only email the contents of the box "
	        u"below. Please, send it to help us (it could take few minutes to send the email, be patient)."));
	EXPECT_EQ(Mails, 1);
	EXPECT_EQ(MailedSubject, "subject");
	// The mail carries the text with its line breaks turned into \r\n, not the body as passed in.
	EXPECT_EQ(MailedBody, "a\r\nb\r\nc");
	EXPECT_EQ(MailedAttachment, "logs/vyx_debug.dmp");

	Script.click(ReportIgnoreButton);
	show();
	EXPECT_EQ(Mails, 2);

	// The ticked send box, or a report the caller may not mail, sends nothing.
	Script.click(ReportSendBox).click(ReportIgnoreButton);
	show();
	Script.click(ReportIgnoreButton);
	// Here the caller forbids mailing although a mailer is set, and that greys the send box too.
	show(2, 2, true, true, false);
	EXPECT_EQ(Mails, 2);
	EXPECT_FALSE(shown().control(ReportSendBox).Enabled);
}

TEST_F(ReportTest, SettingAMailerWhileOpenGreysTheSendBox)
{
	setReportMailer(recordMail);
	// Both start with the value the checks below reject, so the test fails if the scripted call
	// never runs.
	bool enabledBefore = false, enabledAfter = true;
	Script.call(
	    [&](CReportWindow& w)
	    {
		    enabledBefore = w.control(ReportSendBox).Enabled;
		    // Setting the same mailer again is enough to grey the box of the open window.
		    setReportMailer(recordMail);
		    enabledAfter = w.control(ReportSendBox).Enabled;
	    });
	Script.click(ReportIgnoreButton);
	show();
	EXPECT_TRUE(enabledBefore);
	EXPECT_FALSE(enabledAfter);
}

TEST_F(ReportTest, HeaderIsUtf8AndTitleIsBytes)
{
	Script.click(ReportIgnoreButton);
	// The title's single byte E9 and the header's UTF-8 pair C3 A9 must both end up as the
	// character U+00E9.
	show(2, 2, true, true, false, "caf\xe9", "caf\xc3\xa9");
	EXPECT_EQ(shown().Title, u"caf\u00e9");
	EXPECT_EQ(shown().control(ReportHeader).Text, u"caf\u00e9");
}

TEST_F(ReportTest, FailedClassRegistrationAnswersErrorAndIsTriedAgain)
{
	// Registration happens once per process: run in a fresh child process.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child exits with 0 only if the first call answers AnswerError and the second registers
	// the class anew, shows one window and answers AnswerQuit. A failure remembered as done would
	// break the second call.
	EXPECT_EXIT(
	    {
		    setWindowClassRegistrationFails(true);
		    bool state = false;
		    TReportAnswer a = showReport("", "", "", "", true, 2, true, 2, false, state, "");
		    setWindowClassRegistrationFails(false);
		    CScriptedReportWindow s;
		    s.click(ReportQuitButton);
		    setReportWindowHandler(&s);
		    TReportAnswer b = showReport("", "", "", "", true, 2, true, 2, false, state, "");
		    std::exit(a == AnswerError && b == AnswerQuit && s.Shown.size() == 1 ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}

TEST_F(ReportTest, CursorIsMadeVisible)
{
	setCursorCount(-3);
	Script.click(ReportIgnoreButton);
	show();
	// As with ShowCursor in Windows, the call lowers the count by one and returns the new value,
	// so adding 1 gives the count the report left. The cursor shows when that is 0 or more.
	EXPECT_GE(showCursor(false) + 1, 0);
	setCursorCount(0);
}
