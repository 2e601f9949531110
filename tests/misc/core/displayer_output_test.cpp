// The console, file and message-box displayers, and the default set-up that attaches them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_displayer.h"
#include "vyx/misc/report.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/system_utils.h"
#include "win/clipboard.h"
#include "win/debug_output.h"
#include "win/debugger.h"
#include "win/report_window.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;
namespace fs = std::filesystem;

namespace
{

// Fills in all the elements a line can show, so that a test sees their order and separators;
// AppendedText stays unset for the caller to add.
CDisplayRecord fullRecord(CLog::TLogKind kind = CLog::LOG_ASSERT)
{
	CDisplayRecord r;
	// A fixed moment, but it is printed in local time, so expected texts are built with dateText
	// instead of being written out.
	r.Date = 1000000000;
	r.LogType = kind;
	r.ProcessName = "tool.exe";
	r.ThreadId = 0x1a2b;
	r.FileName = "/src/misc/thing.cpp";
	r.Line = 12;
	r.FunctionName = "VXMISC::f";
	return r;
}

std::string readFile(const std::string& name)
{
	// Binary mode keeps the line ends as they were written, which the exact comparisons below
	// depend on.
	std::ifstream in(name, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

std::string utf8(const std::u16string& s)
{
	return ucstring(s).toUtf8();
}

// Debugger output recorded while a debugger is said to be attached.
struct CDebuggerScope
{
	VXWIN::CRecordingDebugOutput Rec;
	VXWIN::IDebugOutputSink* Before;
	CDebuggerScope()
	{
		Before = VXWIN::setDebugOutputSink(&Rec);
		VXWIN::forceDebuggerPresent(1);
	}
	~CDebuggerScope()
	{
		// Rec dies with this object, so the sink that was there before has to be back by then.
		VXWIN::setDebugOutputSink(Before);
		VXWIN::forceDebuggerPresent(1); // the test environment's setting
	}
	// Gives one entry for one output call, so the tests can see where a long text was cut and not
	// just the joined result.
	std::vector<std::string> calls() const
	{
		std::vector<std::string> r;
		for (auto& c : Rec.Calls)
			r.push_back(utf8(c));
		return r;
	}
};

} // namespace

TEST(StdDisplayer, ConsoleLineShowsOnlyThePresentElements)
{
	CStdDisplayer d("SD");
	CDisplayRecord onlyThread;
	onlyThread.ThreadId = 0x1a2b;
	CDisplayRecord withAppended = fullRecord();
	withAppended.AppendedText = "[context]\n";
	testing::internal::CaptureStdout();
	d.display(CDisplayRecord(), "bare\n");
	d.display(onlyThread, "t\n");
	d.display(withAppended, "full\n");
	std::string out = testing::internal::GetCapturedStdout();
	// A record with nothing set prints the text alone, without the colon. The thread number brings
	// a blank in front of it, which is why the second line starts with one and the full line has
	// two after AST. The appended text follows the line directly.
	EXPECT_EQ(out, "bare\n"
	               " 1a2b : t\n"
	               "AST  1a2b thing.cpp 12 VXMISC::f tool.exe : full\n[context]\n");
}

TEST(StdDisplayer, DebuggerLineAndItsPieces)
{
	CStdDisplayer d("SD");
	// The displayer writes to the console as well; that output is caught here and dropped at the
	// end of the test.
	testing::internal::CaptureStdout();
	{
		CDebuggerScope dbg;
		CDisplayRecord lineOnly;
		lineOnly.Line = 12;
		d.display(lineOnly, "text\n");
		// The second call carries the appended text, which is sent even when it is empty.
		EXPECT_EQ(dbg.calls(), (std::vector<std::string>{"(12) : text\n", ""}));
	}
	{
		CDebuggerScope dbg;
		d.display(fullRecord(), "x\n");
		// The debugger gets the whole path with the line number in parentheses, where the console
		// shows the bare file name and prints the thread before it.
		EXPECT_EQ(dbg.calls().at(0), "/src/misc/thing.cpp(12) : VXMISC::f AST 1a2b: x\n");
	}
	// Up to 2047 characters the line goes out in one call. From 2048 on the prefix is sent by
	// itself, then chunks of 2048 with a break after each, then the rest and a final line end:
	// 4100 is 2048 + 2048 + 4. An exact multiple such as 4096 leaves an empty rest, and that call
	// is still made.
	struct
	{
		size_t TextLength;
		std::vector<size_t> Pieces; // lengths of the calls before the appended text; 0 marks a "\n\t\t\t"
	} cases[] = {
	    {2047, {2047}},
	    {2048, {0 /*prefix*/, 2048, 99, 0, 98}},
	    {4096, {0, 2048, 99, 2048, 99, 0, 98}},
	    {4100, {0, 2048, 99, 2048, 99, 4, 98}},
	};
	for (const auto& c : cases)
	{
		CDebuggerScope dbg;
		d.display(CDisplayRecord(), std::string(c.TextLength, 'a').c_str());
		std::vector<std::string> calls = dbg.calls();
		// One more than the listed pieces, for the call with the appended text. The loop indexes
		// calls, so a wrong count must end the test here.
		ASSERT_EQ(calls.size(), c.Pieces.size() + 1) << c.TextLength;
		for (size_t i = 0; i < c.Pieces.size(); ++i)
		{
			// 99: "\n\t\t\t" after a full chunk, 98: the final "\n".
			if (c.Pieces[i] == 99)
				EXPECT_EQ(calls[i], "\n\t\t\t");
			else if (c.Pieces[i] == 98)
				EXPECT_EQ(calls[i], "\n");
			else
				EXPECT_EQ(calls[i].size(), c.Pieces[i]) << c.TextLength << " piece " << i;
		}
	}
	{
		CDebuggerScope dbg;
		CDisplayRecord r;
		r.AppendedText = std::string(2500, 'c');
		d.display(r, "t\n");
		std::vector<std::string> calls = dbg.calls();
		// One call for the line, then the appended text in pieces of at most 1000 with nothing
		// between them: 2500 gives 1000, 1000 and 500.
		ASSERT_EQ(calls.size(), 4u);
		EXPECT_EQ(calls[1].size(), 1000u);
		EXPECT_EQ(calls[2].size(), 1000u);
		EXPECT_EQ(calls[3].size(), 500u);
	}
	testing::internal::GetCapturedStdout();
}

TEST(FileDisplayer, HeaderBannerAndRawMode)
{
	{
		CFileDisplayer d("a.log", false, "FD");
		CDisplayRecord r = fullRecord(CLog::LOG_WARNING);
		r.AppendedText = "more\n";
		d.display(r, "line\n");
		d.display(CDisplayRecord(), "bare\n");
	}
	// The file line starts with the date and puts the process before the file name, unlike the
	// console line. The bare record again shows its text alone.
	EXPECT_EQ(readFile("a.log"), IDisplayer::logStartText() + IDisplayer::dateText(1000000000) +
	                                 " WRN 1a2b tool.exe thing.cpp 12 VXMISC::f : line\nmore\nbare\n");
	{
		// In raw mode the record's elements are left out, although this record has them all, and
		// just the text is written.
		CFileDisplayer raw("raw.log", false, "FD", true);
		raw.display(fullRecord(), "only\n");
		raw.setParam("raw.log");
		raw.display(fullRecord(), "again\n");
	}
	// The banner is written once in the displayer's life, even after setParam.
	EXPECT_EQ(readFile("raw.log"), IDisplayer::logStartText() + "only\nagain\n");
}

TEST(FileDisplayer, BadNamesAreReportedOnceOnTheConsole)
{
	testing::internal::CaptureStdout();
	CFileDisplayer empty("", false, "FD");
	empty.display(CDisplayRecord(), "x\n");
	CFileDisplayer missing("fd_missing/dir/x.log", false, "FD2");
	missing.display(CDisplayRecord(), "x\n");
	missing.display(CDisplayRecord(), "y\n");
	std::string out = testing::internal::GetCapturedStdout();
	// Three displays fail to reach the missing file or the empty name, yet each displayer
	// complains once, and the lines themselves are not shown on the console.
	EXPECT_EQ(out, "CFileDisplayer::setParam(): Can't create file with empty filename\n"
	               "Can't open log file 'fd_missing/dir/x.log': No such file or directory\n");
	// setParam gives the failed file another chance.
	fs::create_directories("fd_missing/dir");
	// The displayer does not create directories, so the path has to exist before this call. The
	// lines x and y are not kept for later: the file begins with the banner and z.
	missing.setParam("fd_missing/dir/x.log");
	missing.display(CDisplayRecord(), "z\n");
	EXPECT_EQ(readFile("fd_missing/dir/x.log"), IDisplayer::logStartText() + "z\n");
}

TEST(FileDisplayer, EraseDeletesBackupsUpToTheFirstGap)
{
	fs::create_directories("logs");
	for (const char* name : {"logs/log.log", "logs/log000.log", "logs/log002.log"})
		std::ofstream(name) << "old\n";
	// The constructor does the erasing when the second argument is true. It deletes 000, finds no
	// 001 and stops, so 002 survives. The log itself is kept, and new lines are added after its
	// old content.
	CFileDisplayer d("logs/log.log", true, "FD");
	EXPECT_TRUE(fs::exists("logs/log.log"));
	EXPECT_FALSE(fs::exists("logs/log000.log"));
	EXPECT_TRUE(fs::exists("logs/log002.log"));
	d.display(CDisplayRecord(), "new\n");
	EXPECT_EQ(readFile("logs/log.log"), "old\n" + IDisplayer::logStartText() + "new\n");
}

TEST(FileDisplayer, RotatesPastFiveMebibytesFromTheTwentySecondDisplayAfterOpening)
{
	fs::create_directories("rot");
	const std::string name = "rot/log.log";
	{
		// resize_file fails on a missing file, so an empty one is made first.
		std::ofstream(name) << "";
	}
	// A sparse file just above the limit.
	fs::resize_file(name, 5242881);
	std::ofstream(("rot/log000.log")) << "taken\n";
	CFileDisplayer d(name, false, "FD");
	d.display(CDisplayRecord(), "opening\n"); // opens the file
	// The limit is 5 * 1024 * 1024 = 5242880 bytes, and the file starts one byte above it. Still,
	// the size is not looked at during these 21 displays, which just make it longer.
	for (int i = 1; i <= 21; ++i)
		d.display(CDisplayRecord(), "no check yet\n");
	EXPECT_FALSE(fs::exists("rot/log001.log"));
	// This is the 22nd display after the opening one. The check comes before the write, so this
	// line is the first of the new file and not the last of the backup.
	d.display(CDisplayRecord(), "fresh\n");
	// The first free number is used; the existing backup is untouched.
	ASSERT_TRUE(fs::exists("rot/log001.log"));
	EXPECT_EQ(readFile("rot/log000.log"), "taken\n");
	EXPECT_GT(fs::file_size("rot/log001.log"), 5242881u);
	EXPECT_EQ(readFile(name), "fresh\n"); // no banner again
}

// A roll-over size and suffix: the log moves to its one backup, replacing it, and no numbered
// backup is made.
TEST(FileDisplayer, RollsOverToOneBackupPastTheSizeItIsGiven)
{
	fs::create_directories("roll");
	const std::string name = "roll/log.log";
	std::ofstream(name + ".1") << "the one before\n";
	CFileDisplayer d(name, false, "FD");
	d.setRollOver(100, ".1");
	const std::string line(40, 'x');
	// The first display opens the file and 21 more follow without a check, so all 22 lines of 41
	// bytes, 902 in total, land in the log although 100 was passed long before.
	for (int i = 0; i < 22; ++i)
		d.display(CDisplayRecord(), (line + "\n").c_str());
	d.display(CDisplayRecord(), "fresh\n");
	EXPECT_FALSE(fs::exists("roll/log000.log"));
	EXPECT_EQ(readFile(name), "fresh\n");
	const std::string backup = readFile(name + ".1");
	EXPECT_EQ(backup.find("the one before"), std::string::npos);
	EXPECT_EQ(backup.size(), IDisplayer::logStartText().size() + 22 * (line.size() + 1));
	// Each roll-over replaces the backup; the log never grows far past the size.
	for (int i = 0; i < 100; ++i)
		d.display(CDisplayRecord(), (line + "\n").c_str());
	EXPECT_FALSE(fs::exists("roll/log000.log"));
	// The size is not checked at each display, so a log may pass 100 bytes by the lines written in
	// between. The bound allows 23 of them: 100 + 23 * 41 = 1043.
	EXPECT_LE(fs::file_size(name), 100u + 23 * (line.size() + 1));
	EXPECT_LE(fs::file_size(name + ".1"), 100u + 23 * (line.size() + 1));
	fs::remove_all("roll");
}

TEST(FileDisplayer, RotationNeverReplacesAnExistingBackup)
{
	fs::create_directories("full");
	const std::string name = "full/log.log";
	// Takes all the numbers from 000 to 999, so that rotation finds no free name.
	for (int i = 0; i < 1000; ++i)
		std::ofstream(toString("full/log%03d.log", i)) << i << "\n";
	{
		std::ofstream(name) << "";
	}
	fs::resize_file(name, 5242881);
	CFileDisplayer d(name, false, "FD");
	// One display to open the file, 21 without a check, and the 23rd, which reaches the check and
	// finds nowhere to move the log.
	for (int i = 0; i < 23; ++i)
		d.display(CDisplayRecord(), "line\n");
	for (int i = 0; i < 1000; i += 333)
		EXPECT_EQ(readFile(toString("full/log%03d.log", i)), toString("%d\n", i));
	// The log was left in place and goes on growing past the limit.
	EXPECT_GT(fs::file_size(name), 5242881u);
}

namespace
{

// Drives a message-box displayer directly, without a log or a macro, while the scripted handler
// answers its windows. The reported flag, the break request, the mailer and the variable belong to
// the process, so they are cleared on both sides of a test.
struct MsgBoxFixture : testing::Test
{
	VXWIN::CScriptedReportWindow Script;
	VXWIN::IReportWindowHandler* Before = nullptr;
	CMsgBoxDisplayer Box{"MBD"};
	void SetUp() override
	{
		Before = VXWIN::setReportWindowHandler(&Script);
		VXWIN::CClipboard::instance().reset();
		unsetenv("VYX_IGNORE_ASSERT");
		setCrashReported(false);
		IVyxContext::getInstance().setAssertBreakRequested(false);
	}
	void TearDown() override
	{
		VXWIN::setReportWindowHandler(Before);
		unsetenv("VYX_IGNORE_ASSERT");
		setReportMailer(nullptr);
		setCrashReported(false);
		IVyxContext::getInstance().setAssertBreakRequested(false);
	}
	std::string clipboard()
	{
		ucstring t;
		CSystemUtils::getClipboardText(t);
		return t.toString();
	}
};

// Sends nothing and leaves its arguments alone; it is there so that the send choice can be tested
// without real mail.
bool noMail(std::string&, std::string&, std::string&, std::string&, std::string&, std::string&, bool)
{
	return true;
}

} // namespace

TEST_F(MsgBoxFixture, ReportShowsTitleBodyAndSubject)
{
	CDisplayRecord r = fullRecord();
	r.AppendedText = "CONTEXT\n";
	Script.click(VXWIN::ReportIgnoreButton);
	Box.display(r, "\"x == 1\" \n");
	ASSERT_EQ(Script.Shown.size(), 1u);
	const VXWIN::CReportWindow& w = Script.Shown[0];
	EXPECT_EQ(utf8(w.Title), "tool.exe Vyx Assert");
	EXPECT_EQ(utf8(w.control(VXWIN::ReportHeader).Text), "This application stopped to display this report.");
	std::string body = removeCarriageReturns(utf8(w.control(VXWIN::ReportBody).Text));
	// The body gives each element a line of its own and the whole path. The reason ends with its
	// own line feed, so the appended context starts on the next line.
	EXPECT_EQ(body, "A failed assertion occurs\nProcName: tool.exe\nDate: " + IDisplayer::dateText(1000000000) +
	                    "\nFile: /src/misc/thing.cpp\nLine: 12\nFuncName: VXMISC::f\nReason: \"x == 1\" \nCONTEXT\n");
	EXPECT_TRUE(w.control(VXWIN::ReportIgnoreBox).Exists);
	EXPECT_TRUE(w.control(VXWIN::ReportDebugButton).Enabled);
	EXPECT_TRUE(w.control(VXWIN::ReportQuitButton).Enabled);
	// The clipboard gets a single line with the short kind name and the bare file name, without
	// the appended context.
	EXPECT_EQ(clipboard(), IDisplayer::dateText(1000000000) + " AST tool.exe thing.cpp 12 VXMISC::f: \"x == 1\" \n");
	EXPECT_TRUE(isCrashReported());
	EXPECT_FALSE(IVyxContext::getInstance().getAssertBreakRequested());

	// Unknown position, an error, and a reason cut at 2047 characters.
	CDisplayRecord bare;
	bare.LogType = CLog::LOG_ERROR;
	Script.click(VXWIN::ReportIgnoreButton);
	Box.display(bare, std::string(3000, 'r').c_str());
	body = removeCarriageReturns(utf8(Script.Shown[1].control(VXWIN::ReportBody).Text));
	// Missing elements are still listed, with <Unknown>, -1 or nothing after the label. The cut at
	// 2047 also loses whatever line end the text might have had, so none is expected.
	EXPECT_EQ(body, "A fatal error occurs. The program must quit\nProcName: \nDate: " + IDisplayer::dateText(0) +
	                    "\nFile: <Unknown>\nLine: -1\nFuncName: <Unknown>\nReason: " + std::string(2047, 'r'));
	EXPECT_EQ(utf8(Script.Shown[1].Title), " Vyx Error");
}

TEST_F(MsgBoxFixture, SubjectUsesTheProgramNameOfTheProcess)
{
	// The subject reaches the mailer only; a mailer shows it.
	static std::string subject;
	subject.clear();
	setReportMailer(
	    [](std::string&, std::string&, std::string&, std::string& s, std::string&, std::string&, bool)
	    {
		    subject = s;
		    return true;
	    });
	struct
	{
		const char* Process;
		const char* Program;
	} cases[] = {{"tool.exe", "tool.exe"}, {"a/b", "b"}, {"a/b-c-d", "b"}, {"tools/viewer-2", "viewer"}, {"", ""}};
	for (const auto& c : cases)
	{
		CDisplayRecord r = fullRecord();
		r.ProcessName = c.Process;
		// A report that was already made turns the send choice off, so the flag is cleared before
		// each window to let the mailer be reached again.
		setCrashReported(false);
		Script.click(VXWIN::ReportIgnoreButton);
		Box.display(r, "m\n");
		EXPECT_EQ(subject, std::string(c.Program) + " Vyx AST /src/misc/thing.cpp 12 VXMISC::f") << c.Process;
	}
}

// The quit answer is tried last, inside EXPECT_DEATH, which runs it in a child process: neither
// the click queued there nor the exit touches this one.
TEST_F(MsgBoxFixture, AnswersFlagsAndTheSendChoice)
{
	setReportMailer(noMail);
	// Debug asks the macro for a break; the window itself does not break.
	uint32 breaks = VXTEST::breakCount();
	Script.click(VXWIN::ReportIgnoreBox).click(VXWIN::ReportDebugButton);
	Box.display(fullRecord(), "m\n");
	EXPECT_TRUE(IVyxContext::getInstance().getAssertBreakRequested());
	// The displayer just leaves the request in the context; breaking is up to the code that called
	// it, and here no macro did.
	EXPECT_EQ(VXTEST::breakCount(), breaks);
	EXPECT_TRUE(Box.IgnoreNext);
	// Sending was offered the first time only.
	EXPECT_TRUE(Script.Shown[0].control(VXWIN::ReportSendBox).Enabled);
	Script.click(VXWIN::ReportIgnoreButton);
	Box.display(fullRecord(), "m\n");
	EXPECT_FALSE(Script.Shown[1].control(VXWIN::ReportSendBox).Enabled);
	// The tick from the first window is remembered by the displayer, so the second one opens with
	// the box already checked.
	EXPECT_TRUE(Script.Shown[1].control(VXWIN::ReportIgnoreBox).Checked);
	// The attachment lies in the log directory.
	EXPECT_EQ(Script.Shown.size(), 2u);
	// Quit ends the process at once.
	EXPECT_DEATH(
	    {
		    Script.click(VXWIN::ReportQuitButton);
		    Box.display(fullRecord(), "m\n");
	    },
	    "");
}

TEST_F(MsgBoxFixture, IgnoreAssertShowsNothingButStillCopiesTheLine)
{
	setenv("VYX_IGNORE_ASSERT", "", 1);
	Box.display(fullRecord(), "quiet\n");
	EXPECT_TRUE(Script.Shown.empty());
	// Without a window the crash does not count as reported, so a later report can still offer to
	// send.
	EXPECT_FALSE(isCrashReported());
	EXPECT_NE(clipboard().find("quiet"), std::string::npos);
}
