#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../text_log_capture.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

struct LogFixture : testing::Test
{
	CLog Log{CLog::LOG_INFO};
	CRecordingDisplayer Filtered{"FILTERED"};
	CRecordingDisplayer Unfiltered{"UNFILTERED"};
	void SetUp() override
	{
		Log.addDisplayer(&Filtered);
		Log.addDisplayer(&Unfiltered, true);
	}
};

} // namespace

TEST(LogMacros, InfoLineCarriesKindThreadAndPosition)
{
	initDebugLogs();
	CRecordingDisplayer d;
	InfoLog->addDisplayer(&d);
	int expectedLine = __LINE__ + 1;
	vxinfo("x=%d", 3);
	InfoLog->removeDisplayer(&d);

	ASSERT_EQ(d.Lines.size(), 1u);
	const CDisplayRecord& r = d.Lines[0].Record;
	EXPECT_EQ(d.Lines[0].Text, "x=3\n");
	EXPECT_EQ(r.LogType, CLog::LOG_INFO);
	EXPECT_EQ(r.ThreadId, currentThreadId());
	EXPECT_EQ(r.Line, expectedLine);
	ASSERT_NE(r.FileName, nullptr);
	EXPECT_NE(std::string(r.FileName).find("log_test.cpp"), std::string::npos);
	ASSERT_NE(r.FunctionName, nullptr);
	EXPECT_NE(std::string(r.FunctionName).find("LogMacros_InfoLineCarriesKindThreadAndPosition"), std::string::npos);
	EXPECT_NE(r.Date, 0);
	EXPECT_FALSE(r.ProcessName.empty());
}

TEST(LogMacros, DebugLinesCostNothingWhenDisabled)
{
	initDebugLogs();
	CRecordingDisplayer d;
	DebugLog->addDisplayer(&d);
	int evaluated = 0;
	DisableVXDebug = true;
	vxdebug("%d", ++evaluated);
	DisableVXDebug = false;
	vxdebug("%d", ++evaluated);
	DebugLog->removeDisplayer(&d);
	EXPECT_EQ(evaluated, 1);
	EXPECT_EQ(d.texts(), std::vector<std::string>{"1\n"});
}

TEST_F(LogFixture, PiecesJoinIntoOneLineWithTheFirstRecord)
{
	Log.setPosition(10, "first.cpp", "first");
	Log.display("abc");
	Log.setPosition(20, "second.cpp", "second");
	Log.displayLine("def");
	ASSERT_EQ(Filtered.Lines.size(), 1u);
	EXPECT_EQ(Filtered.Lines[0].Text, "abcdef\n");
	EXPECT_EQ(Filtered.Lines[0].Record.Line, 10);
	EXPECT_STREQ(Filtered.Lines[0].Record.FileName, "first.cpp");

	// The lock and position are released with the completed line: a new line has no position.
	Log.displayLine("next");
	EXPECT_EQ(Filtered.Lines[1].Record.Line, -1);
}

TEST_F(LogFixture, PieceWithInnerLineFeedIsDisplayedAtOnce)
{
	Log.display("one\ntwo");
	EXPECT_EQ(Filtered.texts(), std::vector<std::string>{"one\ntwo"});
}

TEST_F(LogFixture, LinesAreCutTo255CharactersWithTheirLineFeed)
{
	struct
	{
		size_t length;
		std::string expected;
	} cases[] = {
	    {300, std::string(254, 'a') + "\n"},
	    {254, std::string(254, 'a') + "\n"},
	    {253, std::string(253, 'a') + "\n"},
	};
	for (auto& c : cases)
	{
		Filtered.clear();
		Log.displayLine("%s", std::string(c.length, 'a').c_str());
		ASSERT_EQ(Filtered.Lines.size(), 1u) << c.length;
		EXPECT_EQ(Filtered.Lines[0].Text, c.expected) << c.length;
	}
	// Pieces without a line feed keep 255 characters.
	Filtered.clear();
	Log.display("%s", std::string(300, 'b').c_str());
	Log.displayLine("%s", "");
	EXPECT_EQ(Filtered.Lines[0].Text, std::string(255, 'b') + "\n");
}

TEST_F(LogFixture, FiltersSelectTheLinesOfFilteredDisplayers)
{
	struct
	{
		const char* positive;
		const char* negative;
		const char* line;
		bool passes;
	} cases[] = {
	    {"foo", "foobar", "a foo line", true}, {"foo", "foobar", "a foobar line", false},
	    {"foo", "foobar", "neither", false},   {"", nullptr, "anything", true},
	    {nullptr, "", "anything", false},      {nullptr, nullptr, "anything", true},
	    {"Foo", nullptr, "foo", false},
	};
	for (auto& c : cases)
	{
		Log.resetFilters();
		if (c.positive)
			Log.addPositiveFilter(c.positive);
		if (c.negative)
			Log.addNegativeFilter(c.negative);
		Filtered.clear();
		Unfiltered.clear();
		Log.displayLine("%s", c.line);
		EXPECT_EQ(Filtered.Lines.size(), c.passes ? 1u : 0u) << c.line;
		EXPECT_EQ(Unfiltered.Lines.size(), 1u) << c.line;
	}
	// A line is tested as a whole, pending pieces included.
	Log.resetFilters();
	Log.addPositiveFilter("foo");
	Filtered.clear();
	Log.display("fo");
	Log.displayLine("o");
	EXPECT_EQ(Filtered.texts(), std::vector<std::string>{"foo\n"});

	Log.addNegativeFilter("bar");
	CLog out;
	CRecordingDisplayer listing;
	out.addDisplayer(&listing);
	Log.displayFilters(out);
	EXPECT_EQ(listing.texts(),
	          (std::vector<std::string>{"Positive Filter(s):\n", "'foo'\n", "Negative Filter(s):\n", "'bar'\n"}));
	Log.removeFilter("foo");
	Log.removeFilter("bar");
	EXPECT_TRUE(Log.passesFilters("x"));
}

TEST_F(LogFixture, RawLinesCarryTheEmptyRecord)
{
	Log.setPosition(5, "f.cpp", "f");
	Log.displayLine("with header");
	Log.displayRaw("abc");
	Log.displayRawLine("def");
	ASSERT_EQ(Filtered.Lines.size(), 2u);
	EXPECT_EQ(Filtered.Lines[1].Text, "abcdef\n");
	const CDisplayRecord& r = Filtered.Lines[1].Record;
	EXPECT_EQ(r.LogType, CLog::LOG_NONE);
	EXPECT_EQ(r.Date, 0);
	EXPECT_EQ(r.Line, -1);
	EXPECT_EQ(r.FileName, nullptr);
	EXPECT_EQ(r.ThreadId, 0u);

	// A raw piece completing a header line keeps the header's record.
	Log.display("head ");
	Log.displayRawLine("tail");
	EXPECT_EQ(Filtered.Lines[2].Record.LogType, CLog::LOG_INFO);

	// Unfiltered raw output bypasses the filters and the pending line.
	Log.addNegativeFilter("");
	Log.display("pending");
	Log.displayRawUnfiltered("now");
	EXPECT_EQ(Filtered.Lines.back().Text, "now");
	Log.displayLine("!");
	EXPECT_EQ(Unfiltered.Lines.back().Text, "pending!\n");
}

TEST(LogCrashContext, OnlyFilteredDisplayersOfErrorLinesGetIt)
{
	CLog log(CLog::LOG_ERROR);
	CRecordingDisplayer filtered, unfiltered;
	log.addDisplayer(&filtered);
	log.addDisplayer(&unfiltered, true);
	log.displayLine("failure");
	ASSERT_EQ(filtered.Lines.size(), 1u);
	EXPECT_TRUE(unfiltered.Lines[0].Record.AppendedText.empty());
	EXPECT_NE(filtered.Lines[0].Record.AppendedText.find("-------------------------------\n"), std::string::npos);
}

TEST_F(LogFixture, DisplayersByPointerAndName)
{
	CRecordingDisplayer sameName{"UNFILTERED"};
	Log.addDisplayer(&sameName);
	EXPECT_EQ(Log.getDisplayer("UNFILTERED"), &sameName); // the filtered list first
	Log.addDisplayer(&Filtered, true);                    // one displayer may sit in both lists
	Log.removeDisplayer("UNFILTERED");
	EXPECT_FALSE(Log.hasDisplayer(&sameName));
	EXPECT_FALSE(Log.hasDisplayer(&Unfiltered));
	EXPECT_TRUE(Log.hasDisplayer(&Filtered));
	Log.removeDisplayer(&Filtered);
	EXPECT_TRUE(Log.noDisplayer());
	EXPECT_EQ(Log.getDisplayer("FILTERED"), nullptr);

	// Nothing happens on a log without displayers.
	Log.setPosition(1, "x", "y");
	Log.displayLine("lost");
	EXPECT_TRUE(Filtered.Lines.empty());
}

TEST(LogWarnings, DuplicateAndNullDisplayersAreRefused)
{
	initDebugLogs();
	CRecordingDisplayer warnings;
	WarningLog->addDisplayer(&warnings);
	CLog log;
	CRecordingDisplayer d;
	log.addDisplayer(&d);
	log.addDisplayer(&d);
	log.removeDisplayer(static_cast<IDisplayer*>(nullptr));
	log.removeDisplayer("");
	EXPECT_EQ(log.getDisplayer(""), nullptr);
	WarningLog->removeDisplayer(&warnings);
	EXPECT_EQ(warnings.texts(), (std::vector<std::string>{"LOG: Couldn't add the displayer, it was already added\n",
	                                                      "LOG: Trying to remove a NULL displayer\n",
	                                                      "LOG: Trying to remove an empty displayer name\n",
	                                                      "LOG: Trying to get an empty displayer name\n"}));
}

TEST(LogProcessName, SetOnceAndShared)
{
	CLog::initProcessName();
	EXPECT_EQ(CLog::getProcessName(), "misc_tests");
	CLog::setProcessName("renamed");
	CLog log;
	CRecordingDisplayer d;
	log.addDisplayer(&d);
	log.displayLine("x");
	EXPECT_EQ(d.Lines[0].Record.ProcessName, "renamed");
	CLog::setProcessName("misc_tests");
}

TEST(LogThreads, PositionedLinesOfSeveralThreadsStayWhole)
{
	CLog log(CLog::LOG_INFO);
	CRecordingDisplayer d;
	log.addDisplayer(&d);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
		    [&log, t]
		    {
			    for (int i = 0; i < 200; ++i)
			    {
				    log.setPosition(t, "thread.cpp", "worker");
				    log.display("%d:", t);
				    log.displayLine("%d", i);
			    }
		    });
	for (auto& th : threads)
		th.join();
	ASSERT_EQ(d.Lines.size(), 800u);
	for (auto& l : d.Lines)
	{
		// Each line holds its own thread's two pieces and that thread's position.
		EXPECT_EQ(l.Text.substr(0, l.Text.find(':')), std::to_string(l.Record.Line)) << l.Text;
	}
}

TEST(LogThreads, ACaptureIsReadWhileAnotherThreadLogs)
{
	VXTEST::CTextLogCapture capture;
	std::atomic<bool> done{false};
	std::thread writer(
	    [&done]
	    {
		    for (int i = 0; i < 5000; ++i)
			    vxinfo("capture line %d", i);
		    done = true;
	    });
	while (!done)
	{
		EXPECT_FALSE(capture.contains("never logged"));
		EXPECT_EQ(capture.functionOf("never logged"), "");
		EXPECT_LE(capture.lines(), 5000u);
	}
	writer.join();
	EXPECT_TRUE(capture.contains("capture line 4999"));
}
