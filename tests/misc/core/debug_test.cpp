/*
 * Checks what a failed assertion, a stop and a fatal error leave behind: lines in the logs, a
 * count and a break request. The fixture puts recorders on the assert and error logs, lets a macro
 * fail and compares the recorded lines with the counter and the number of breaks since set-up. The
 * other tests call the crash context, function name and set-up functions directly. The logs and
 * their directory are shared by the whole process, so a test that needs them absent or newly made
 * releases them first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

// Attaches a recorder to the assert and error logs of the test module's context.
struct DebugFixture : testing::Test
{
	CRecordingDisplayer Asserts{"ASSERTS"};
	CRecordingDisplayer Errors{"ERRORS"};
	VXTEST::CAssertCounter Counter;
	VXMISC::uint32 BreaksBefore = 0;
	void SetUp() override
	{
		// An earlier test may have released the logs; if they are still set up, this changes
		// nothing.
		initDebugLogs();
		AssertLog->addDisplayer(&Asserts);
		ErrorLog->addDisplayer(&Errors);
		BreaksBefore = VXTEST::breakCount();
	}
	void TearDown() override
	{
		// The logs were given the addresses of the recorders, which die with the fixture.
		AssertLog->removeDisplayer(&Asserts);
		ErrorLog->removeDisplayer(&Errors);
		// The switch outlives the fixture, and one test turns it off, so it is put back for the
		// tests that follow.
		setAssertsEnabled(true);
	}
	VXMISC::uint32 breaks() const { return VXTEST::breakCount() - BreaksBefore; }
};

int failingSite(int x)
{
	vxassert(x == 1);
	return x;
}

} // namespace

TEST_F(DebugFixture, FailedAssertionPrintsTheConditionAndAsksForABreak)
{
	failingSite(1);
	EXPECT_EQ(Counter.count(), 0u);
	failingSite(2);
	EXPECT_EQ(Counter.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "x == 1");
	ASSERT_EQ(Asserts.Lines.size(), 1u);
	EXPECT_EQ(Asserts.Lines[0].Text, "\"x == 1\" \n");
	EXPECT_EQ(Asserts.Lines[0].Record.LogType, CLog::LOG_ASSERT);
	EXPECT_STREQ(Asserts.Lines[0].Record.FunctionName, "{anonymous}::failingSite");
	// No message-box displayer in this module: the break is asked for, and the hook absorbs it.
	EXPECT_EQ(breaks(), 1u);
	// The crash context travels in AppendedText, so Text above holds nothing but the condition.
	EXPECT_NE(Asserts.Lines[0].Record.AppendedText.find("Log with no filter:\n"), std::string::npos);
}

TEST_F(DebugFixture, DisabledAssertsAreLoggedWithoutABreak)
{
	setAssertsEnabled(false);
	failingSite(3);
	EXPECT_EQ(Asserts.Lines.size(), 1u);
	EXPECT_EQ(breaks(), 0u);
}

TEST_F(DebugFixture, StopsAndMessagesPrintTheirLines)
{
	vxstop;
	vxassertmsg(1 + 1 == 3, ("sum is %d", 1 + 1));
	vxstopmsg(("stopped at %s", "here"));
	// Three failures give five lines: vxstop prints one, and the two message forms print two each,
	// first the marker or condition and then the formatted text as a line without a kind.
	EXPECT_EQ(Asserts.texts(),
	          (std::vector<std::string>{"STOP\n", "\"1 + 1 == 3\" \n", "sum is 2\n", "STOP\n", "stopped at here\n"}));
	EXPECT_EQ(Asserts.Lines[2].Record.LogType, CLog::LOG_NONE);
	EXPECT_EQ(Counter.count(), 3u);
	EXPECT_EQ(breaks(), 3u);
}

TEST_F(DebugFixture, FatalErrorPrintsLiterallyAndReturns)
{
	// Must stay directly above the macro, whose line number it works out.
	int line = __LINE__ + 1;
	vxerror("disk %s at %d%%", "full", 99);
	ASSERT_EQ(Errors.Lines.size(), 1u);
	EXPECT_EQ(Errors.Lines[0].Text, "disk full at 99%\n");
	EXPECT_EQ(Errors.Lines[0].Record.Line, line);
	EXPECT_EQ(Errors.Lines[0].Record.LogType, CLog::LOG_ERROR);
	EXPECT_EQ(breaks(), 1u);
	EXPECT_TRUE(IVyxContext::getInstance().getAssertBreakRequested());
}

namespace
{
// It is not lowered on return, so it counts calls: 1 at the end shows that the nested context did
// not enter the callback again.
int CallbackDepth = 0;
std::string nestedCallback()
{
	++CallbackDepth;
	// A callback that itself prints an error line: its own crash context holds the warning.
	std::string inner;
	appendCrashContext(inner);
	return "callback text\n" + inner;
}
} // namespace

TEST(CrashContext, UserCallbackAndItsNestedFailure)
{
	releaseDebugLogs(); // no memory displayer: "No log"
	std::string plain;
	appendCrashContext(plain);
	const std::string sep = "-------------------------------\n";
	EXPECT_EQ(plain, sep + "\n" + "No log\n" + sep);

	setUserCrashCallback(nestedCallback);
	std::string withCallback;
	appendCrashContext(withCallback);
	setUserCrashCallback(nullptr);
	EXPECT_EQ(CallbackDepth, 1);
	std::string inner = sep + "\n" + "No log\n" + sep + "User Crash Callback:\n" + sep +
	                    "******* WARNING: crashed in the user crash callback *******\n" + sep;
	EXPECT_EQ(withCallback,
	          sep + "\n" + "No log\n" + sep + "User Crash Callback:\n" + sep + "callback text\n" + inner + sep);
}

TEST(DebugNames, FunctionNamesAreQualifiedWithoutSignature)
{
	// The return type and the parameters are cut off, but blanks and commas inside template
	// brackets do not end the name, and the parentheses of operator() belong to it. A text without
	// parentheses comes back whole.
	struct
	{
		const char* pretty;
		const char* name;
	} cases[] = {
	    {"static void VXMISC::CTime::probeTimerInfo()", "VXMISC::CTime::probeTimerInfo"},
	    {"int main(int, char**)", "main"},
	    {"const char* VXMISC::f(const std::vector<int>&)", "VXMISC::f"},
	    {"std::map<int, int> ns::g<std::pair<int, int> >(int)", "ns::g<std::pair<int, int> >"},
	    {"bool VXMISC::CFoo::operator()(int)", "VXMISC::CFoo::operator()"},
	    {"top level", "top level"},
	};
	for (auto& c : cases)
		EXPECT_STREQ(shortFunctionName(c.pretty), c.name) << c.pretty;
}

TEST(DebugSystem, ErrorTextsAndMarker)
{
	EXPECT_FALSE(formatSystemError(ENOENT).empty());
	EXPECT_EQ(formatSystemError(999999), "");
	releaseDebugLogs();
	// Both steps before the set-up matter: with logs present it would do nothing, and a marker
	// from an earlier set-up would satisfy the check by itself.
	unsetenv("VYX_SE_TRANS");
	initDebugLogs(); // the first set-up of the process leaves the marker
	ASSERT_NE(getenv("VYX_SE_TRANS"), nullptr);
	EXPECT_STREQ(getenv("VYX_SE_TRANS"), "1");
	std::string s = "x";
	captureCallStack(s, 10);
	EXPECT_EQ(s, "x");
}

TEST(DebugSetUp, LogDirectoryComesFromThePathOfTheFirstSetUp)
{
	std::filesystem::create_directories("logs/here");
	releaseDebugLogs();
	std::string before = getLogDirectory();
	initDebugLogs(nullptr); // without a path the directory stays as it was
	EXPECT_EQ(getLogDirectory(), before);
	releaseDebugLogs();
	// Backslashes become slashes, and a slash is added at the end.
	initDebugLogs("logs\\here", true);
	EXPECT_EQ(getLogDirectory(), "logs/here/");
	initDebugLogs("elsewhere"); // already set up: nothing changes
	EXPECT_EQ(getLogDirectory(), "logs/here/");
	releaseDebugLogs();
	initDebugLogs(nullptr);
}
