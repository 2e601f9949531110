// The default displayers that the debug set-up attaches, and the crash path through them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/mem_displayer.h"
#include "vyx/misc/system_utils.h"
#include "win/clipboard.h"
#include "win/debugger.h"
#include "win/report_window.h"

using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

// A file that cannot be opened reads as an empty string, so a check that some text is absent also
// passes when no file was made. Pair such a check with one that finds something.
std::string readFile(const std::string& name)
{
	std::ifstream in(name, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

std::string utf8(const std::u16string& s)
{
	return ucstring(s).toUtf8();
}

// A module set up without a debugger: it has the message box.
struct DefaultSetup : testing::Test
{
	VXWIN::CScriptedReportWindow Script;
	VXWIN::IReportWindowHandler* Before = nullptr;
	void SetUp() override
	{
		// initDebugLogs changes nothing while the logs are set up, so what an earlier test left
		// has to go first.
		releaseDebugLogs();
		// The set-up depends on this answer when it attaches the message box, so it must be given
		// before initDebugLogs.
		VXWIN::forceDebuggerPresent(0);
		Before = VXWIN::setReportWindowHandler(&Script);
		VXWIN::CClipboard::instance().reset();
		unsetenv("VYX_IGNORE_ASSERT");
		initDebugLogs();
	}
	void TearDown() override
	{
		releaseDebugLogs();
		// Script is destroyed with the fixture, so the handler must stop pointing at it here.
		VXWIN::setReportWindowHandler(Before);
		VXWIN::forceDebuggerPresent(1);
		unsetenv("VYX_IGNORE_ASSERT");
	}
};

// Ticking the ignore box sets this assertion's own flag for the rest of the process, so a second
// test could not expect a window from this function.
int reportedSite(int x)
{
	vxassert(x == 1);
	return x;
}

// Same condition, but another assertion with a flag of its own, so silencing reportedSite does not
// silence this one.
int quietSite(int x)
{
	vxassert(x == 1);
	return x;
}

} // namespace

TEST_F(DefaultSetup, DisplayersGoWhereTheirConditionsSay)
{
	ASSERT_NE(DefaultStdDisplayer, nullptr);
	ASSERT_NE(DefaultMsgBoxDisplayer, nullptr);
	ASSERT_NE(DefaultFileDisplayer, nullptr);
	ASSERT_NE(DefaultMemDisplayer, nullptr);
	CLog* logs[] = {DebugLog, InfoLog, WarningLog, AssertLog, ErrorLog};
	for (CLog* log : logs)
	{
		EXPECT_EQ(log->getDisplayer("DEFAULT_SD"), (IDisplayer*)DefaultStdDisplayer);
		EXPECT_EQ(log->getDisplayer("DEFAULT_FD"), (IDisplayer*)DefaultFileDisplayer);
		EXPECT_EQ(log->getDisplayer("DEFAULT_MD"), (IDisplayer*)DefaultMemDisplayer);
		// Assertions and errors are the two kinds that can open a window; the other three logs
		// have the console, file and memory displayers without it.
		bool reports = log == (CLog*)AssertLog || log == (CLog*)ErrorLog;
		EXPECT_EQ(log->getDisplayer("DEFAULT_MBD") != nullptr, reports);
	}

	// The memory displayer hears every line; the filtered ones only what passes.
	InfoLog->addNegativeFilter("secret");
	testing::internal::CaptureStdout();
	vxinfo("a secret line");
	vxinfo("a plain line");
	InfoLog->resetFilters();
	std::string console = testing::internal::GetCapturedStdout();
	std::string memory;
	DefaultMemDisplayer->dumpToString(memory, false);
	EXPECT_NE(memory.find("a secret line"), std::string::npos);
	std::string file = readFile("log.log");
	EXPECT_NE(file.find("\nLog Starting ["), std::string::npos);
	EXPECT_EQ(file.find("a secret line"), std::string::npos);
	EXPECT_NE(file.find("a plain line"), std::string::npos);
	EXPECT_EQ(console.find("a secret line"), std::string::npos);
	EXPECT_NE(console.find("INF"), std::string::npos);
}

TEST_F(DefaultSetup, TickedAndIgnoredReportSilencesTheSiteForGood)
{
	Script.click(VXWIN::ReportIgnoreBox).click(VXWIN::ReportIgnoreButton);
	vxinfo("what happened before");
	VXTEST::CAssertCounter counter;
	uint32 breaks = VXTEST::breakCount();
	reportedSite(2);
	reportedSite(2);
	// Two failing calls give a count of 1 and one window, because the second call finds the site's
	// flag set and reports nothing.
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(VXTEST::breakCount(), breaks);
	ASSERT_EQ(Script.Shown.size(), 1u);
	const VXWIN::CReportWindow& w = Script.Shown[0];
	EXPECT_EQ(utf8(w.Title), "misc_tests Vyx Assert");
	// The window's text has carriage returns, which are taken out so that plain line feeds can be
	// matched.
	std::string body = removeCarriageReturns(utf8(w.control(VXWIN::ReportBody).Text));
	EXPECT_NE(body.find("A failed assertion occurs\n"), std::string::npos) << body;
	EXPECT_NE(body.find("File: " + std::string(__FILE__) + "\n"), std::string::npos) << body;
	EXPECT_NE(body.find("Line: "), std::string::npos);
	EXPECT_NE(body.find("Reason: \"x == 1\" \n"), std::string::npos) << body;
	EXPECT_NE(body.find("Log with no filter:\n"), std::string::npos) << body;
	EXPECT_NE(body.find("what happened before"), std::string::npos) << body;

	ucstring clip;
	ASSERT_TRUE(CSystemUtils::getClipboardText(clip));
	// The copied line has the bare file name, where the window's body shows the whole path.
	EXPECT_NE(clip.toString().find("AST misc_tests debug_setup_test.cpp"), std::string::npos) << clip.toString();
	EXPECT_NE(clip.toString().find(": \"x == 1\" \n"), std::string::npos);
	EXPECT_TRUE(isCrashReported());
	// Another site still reports.
	Script.click(VXWIN::ReportIgnoreButton);
	quietSite(5);
	EXPECT_EQ(Script.Shown.size(), 2u);
}

TEST_F(DefaultSetup, SiteFlagsAreSharedBetweenThreads)
{
	// The report runs on another thread than the one that tests the site's flag next.
	Script.click(VXWIN::ReportIgnoreBox).click(VXWIN::ReportIgnoreButton);
	static std::atomic<bool> site{false};
	// assertFailed sets the flag that is handed to it, so the test can own one and look at it
	// after the thread has ended.
	std::thread reporter([] { assertFailed(site, __LINE__, __FILE__, "reporter", "x"); });
	reporter.join();
	EXPECT_TRUE(site.load());
	EXPECT_EQ(Script.Shown.size(), 1u);
}

TEST_F(DefaultSetup, IgnoreAssertVariableLogsWithoutAWindow)
{
	// The variable takes away the window and the break, but the line still goes to the clipboard
	// and the log file.
	setenv("VYX_IGNORE_ASSERT", "1", 1);
	uint32 breaks = VXTEST::breakCount();
	quietSite(3);
	EXPECT_TRUE(Script.Shown.empty());
	EXPECT_EQ(VXTEST::breakCount(), breaks);
	ucstring clip;
	ASSERT_TRUE(CSystemUtils::getClipboardText(clip));
	EXPECT_NE(clip.toString().find("\"x == 1\""), std::string::npos);
	EXPECT_NE(readFile("log.log").find("\"x == 1\""), std::string::npos);
}

TEST_F(DefaultSetup, DebugAnswerBreaksAtTheSite)
{
	Script.click(VXWIN::ReportDebugButton);
	uint32 breaks = VXTEST::breakCount();
	quietSite(4);
	// The debug answer leads to exactly one break, which the test hook counts instead of stopping
	// the process.
	EXPECT_EQ(VXTEST::breakCount(), breaks + 1);
}

TEST(DebugSetupPaths, LogDirectoryAndSetLogDirectory)
{
	releaseDebugLogs();
	fs::create_directories("first");
	fs::create_directories("second");
	initDebugLogs("first", true, false);
	EXPECT_EQ(getLogDirectory(), "first/");
	vxinfo("into the first");
	// The file displayer moves along with the directory: later lines go to second/log.log and
	// earlier ones stay where they are.
	setLogDirectory("second");
	EXPECT_EQ(getLogDirectory(), "second/");
	vxinfo("into the second");
	EXPECT_NE(readFile("first/log.log").find("into the first"), std::string::npos);
	EXPECT_EQ(readFile("first/log.log").find("into the second"), std::string::npos);
	EXPECT_NE(readFile("second/log.log").find("into the second"), std::string::npos);

	// Without the file there is nothing to move, and the directory is not stored.
	releaseDebugLogs();
	initDebugLogs(nullptr, false);
	EXPECT_EQ(DefaultFileDisplayer, nullptr);
	setLogDirectory("elsewhere");
	// The name still reads second/ after a release and a new set-up, since it outlives the logs.
	EXPECT_EQ(getLogDirectory(), "second/");
	releaseDebugLogs();
}
