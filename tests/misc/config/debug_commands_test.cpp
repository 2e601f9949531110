/*
 * Runs console command lines through the command registry and compares what they print and what
 * they change in the debug, info, warning, error and assert logs. The fixture's run empties a
 * recording displayer, executes one line on its own log and drops the echo, so each check sees the
 * output of a single command. The filters, the stored log lines, the instance counters and the
 * DisableVXDebug flag are shared by the whole process, so the fixture resets the filters around
 * each test and clears the flag afterwards. String splitting and the argument readers of the
 * memory access commands are called directly, without the registry.
 */
#include <gtest/gtest.h>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/debug_commands.h"
#include "vyx/misc/instance_counter.h"
#include "vyx/misc/mem_displayer.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

struct DebugCommandFixture : testing::Test
{
	CLog Out{CLog::LOG_INFO};
	CRecordingDisplayer Lines{"OUT"};
	void SetUp() override
	{
		initDebugLogs();
		Out.addDisplayer(&Lines);
		// The casts give the braced list a single element type. Filters left by an earlier test
		// could hide lines that this one expects.
		for (CLog* log : {(CLog*)DebugLog, (CLog*)InfoLog, (CLog*)WarningLog, (CLog*)ErrorLog, (CLog*)AssertLog})
			log->resetFilters();
	}
	void TearDown() override
	{
		for (CLog* log : {(CLog*)DebugLog, (CLog*)InfoLog, (CLog*)WarningLog, (CLog*)ErrorLog, (CLog*)AssertLog})
			log->resetFilters();
		// Left on, the flag would silence the vxdebug lines of later tests in the same process.
		DisableVXDebug = false;
	}
	// Returns what the registry reports. In these tests false means that the command refused its
	// arguments, and such calls are mostly made quiet.
	bool run(const std::string& line, bool quiet = false)
	{
		Lines.clear();
		bool ok = CCommandRegistry::getInstance().executeLine(line, Out, quiet);
		// Only the command's own lines: drop the echo of the executed line.
		if (!quiet && !Lines.Lines.empty() && Lines.Lines.front().Text.rfind("Executing command : '", 0) == 0)
			Lines.Lines.erase(Lines.Lines.begin());
		return ok;
	}
	// Filters of a log as it lists them.
	static std::vector<std::string> filters(CLog* log)
	{
		// The listing goes to a log of its own, so it does not mix with the command output in
		// Lines. It has two heading lines plus one line for each filter, which explains the sizes
		// of 2, 3 and 4 checked below.
		CLog out(CLog::LOG_INFO);
		CRecordingDisplayer d;
		out.addDisplayer(&d);
		log->displayFilters(out);
		return d.texts();
	}
};

} // namespace

TEST(SplitString, KeepsOrSkipsEmptyPieces)
{
	// The separator is matched as a whole text, and one at the end leaves a final empty piece, so
	// "a--b--" gives three pieces. An empty text gives one empty piece, or none when empty pieces
	// are skipped.
	struct
	{
		const char* Text;
		const char* Sep;
		bool Skip;
		std::vector<std::string> Pieces;
	} cases[] = {
	    {"a\n\nb", "\n", false, {"a", "", "b"}},
	    {"a\n\nb", "\n", true, {"a", "b"}},
	    {"abc", "\n", false, {"abc"}},
	    {"x\n", "\n", false, {"x", ""}},
	    {"", "\n", false, {""}},
	    {"", "\n", true, {}},
	    {"a--b--", "--", false, {"a", "b", ""}},
	};
	for (const auto& c : cases)
	{
		// The old content shows that the output vector is replaced and not appended to.
		std::vector<std::string> pieces = {"stale"};
		splitString(c.Text, c.Sep, pieces, c.Skip);
		EXPECT_EQ(pieces, c.Pieces) << c.Text;
	}
}

TEST_F(DebugCommandFixture, InstanceCountersListMergedTouchedCountersAndFilter)
{
	// The context registered this module's list; make sure of it whatever ran before.
	CInstanceCounterManager::getInstance().registerModuleCounters(&CModuleInstanceCounters::getInstance());
	EXPECT_TRUE(run("displayInstanceCounter"));
	EXPECT_EQ(Lines.texts(), (std::vector<std::string>{"Listing 0 Instance counters :\n", "\n"}));

	// Two counters share a name to show that they are merged. The last one is never marked as
	// touched, so the listing leaves it out although a query by name still finds its count.
	CInstanceCounter a("CMesh"), b("CMesh"), c("CTexture"), untouched("CHidden");
	a._InstanceCount = 3;
	a._Touched = true;
	b._InstanceCount = 2;
	b._Touched = true;
	c._InstanceCount = 7;
	c._Touched = true;
	untouched._InstanceCount = 9;
	// The two counters of the same name add up: 3 + 2 = 5.
	EXPECT_EQ(CInstanceCounterManager::getInstance().getInstanceCounter("CMesh"), 5);
	EXPECT_EQ(CInstanceCounterManager::getInstance().getInstanceCounter("CHidden"), 9);
	// Stores the present counts as the base for the deltas and takes no notice of its arguments.
	// Raising the first counter from 3 to 4 then gives a total of 6 and a delta of 1.
	EXPECT_TRUE(run("resetInstanceCounterDelta ignored args"));
	a._InstanceCount = 4;
	EXPECT_EQ(CInstanceCounterManager::getInstance().getInstanceCounterDelta("CMesh"), 1);

	EXPECT_TRUE(run("displayInstanceCounter"));
	EXPECT_EQ(Lines.texts(),
	          (std::vector<std::string>{"Listing 2 Instance counters :\n",
	                                    toString("  Class '%-20s', \t%10d instances, \t%10d delta\n", "CMesh", 6, 1),
	                                    toString("  Class '%-20s', \t%10d instances, \t%10d delta\n", "CTexture", 7, 0),
	                                    "\n"}));
	// The argument is matched against a part of the class name, and a filtered listing has neither
	// the heading nor the closing empty line.
	EXPECT_TRUE(run("displayInstanceCounter Tex"));
	EXPECT_EQ(Lines.texts(), (std::vector<std::string>{
	                             toString("  Class '%-20s', \t%10d instances, \t%10d delta\n", "CTexture", 7, 0)}));
	EXPECT_FALSE(run("displayInstanceCounter a b", true));
}

TEST_F(DebugCommandFixture, MemlogPrintsTheNewestLines)
{
	ASSERT_NE(DefaultMemDisplayer, nullptr);
	// A small limit makes the 60 lines written below overflow the store, so the oldest ones are
	// dropped.
	DefaultMemDisplayer->setMaxLines(50);
	for (int i = 0; i < 60; ++i)
		InfoLog->displayRawLine("stored %d", i);
	EXPECT_TRUE(run("displayMemlog 3"));
	// The newest lines are chosen but printed oldest first.
	EXPECT_EQ(Lines.texts(), (std::vector<std::string>{"stored 57\n", "stored 58\n", "stored 59\n"}));
	EXPECT_TRUE(run("displayMemlog 0"));
	EXPECT_TRUE(Lines.texts().empty());
	// A text that is no number counts as 0, so nothing is printed and the command still succeeds.
	EXPECT_TRUE(run("displayMemlog notanumber"));
	EXPECT_TRUE(Lines.texts().empty());
	EXPECT_TRUE(run("displayMemlog"));
	EXPECT_EQ(Lines.texts().size(), 51u);
	EXPECT_EQ(Lines.texts().front(), "stored 9\n");
	EXPECT_FALSE(run("displayMemlog 1 2", true));
}

TEST_F(DebugCommandFixture, MemlogPrintsThroughALogThatStoresWithoutGrowingTheStore)
{
	// Printing on the info log, which the memory displayer listens to, adds nothing to it.
	ASSERT_NE(DefaultMemDisplayer, nullptr);
	InfoLog->displayRawLine("first line");
	InfoLog->displayRawLine("only line");
	// Each lockLines needs its unlockLines, here before the command runs, because the command
	// reads the same store.
	size_t before = DefaultMemDisplayer->lockLines().size();
	DefaultMemDisplayer->unlockLines();
	// Added after the two raw lines, so it records only what the command prints.
	CRecordingDisplayer seen;
	InfoLog->addDisplayer(&seen);
	// Quiet, so that the echo of the executed line does not become the newest stored line.
	EXPECT_TRUE(CCommandRegistry::getInstance().executeLine("displayMemlog 1", *InfoLog, true));
	InfoLog->removeDisplayer(&seen);
	EXPECT_EQ(seen.texts(), std::vector<std::string>{"only line\n"});
	EXPECT_EQ(DefaultMemDisplayer->lockLines().size(), before);
	DefaultMemDisplayer->unlockLines();
}

TEST_F(DebugCommandFixture, FilterCommandsChangeTheContextLogs)
{
	EXPECT_TRUE(run("addPositiveFilterDebug keep"));
	EXPECT_TRUE(run("addNegativeFilterDebug drop"));
	EXPECT_TRUE(run("addPositiveFilterInfo i1"));
	EXPECT_TRUE(run("addNegativeFilterWarning w1"));
	EXPECT_EQ(filters(DebugLog),
	          (std::vector<std::string>{"Positive Filter(s):\n", "'keep'\n", "Negative Filter(s):\n", "'drop'\n"}));
	EXPECT_FALSE(run("addPositiveFilterDebug", true));
	EXPECT_FALSE(run("addPositiveFilterDebug a b", true));

	EXPECT_TRUE(run("displayFilterDebug"));
	// Two headings, the positive filter and the negative one.
	EXPECT_EQ(Lines.texts().size(), 4u);
	EXPECT_FALSE(run("displayFilterDebug x", true));

	// The info log's listing goes to the log the letter names.
	CRecordingDisplayer warnings;
	WarningLog->addDisplayer(&warnings);
	// The letter chooses the log that receives the listing, so the command's own log stays empty.
	// An unknown letter or a second one is refused.
	EXPECT_TRUE(run("displayFilterInfo w"));
	WarningLog->removeDisplayer(&warnings);
	EXPECT_TRUE(Lines.texts().empty());
	EXPECT_EQ(warnings.texts(), (std::vector<std::string>{"Positive Filter(s):\n", "'i1'\n", "Negative Filter(s):\n"}));
	EXPECT_FALSE(run("displayFilterInfo x", true));
	EXPECT_FALSE(run("displayFilterInfo d i", true));

	// An unknown log name is accepted but resets nothing, so the debug log keeps both its filters.
	EXPECT_TRUE(run("resetFilters verbose"));
	EXPECT_EQ(filters(DebugLog).size(), 4u);
	EXPECT_TRUE(run("resetFilters debug"));
	EXPECT_EQ(filters(DebugLog).size(), 2u);
	// Resetting the debug log alone leaves the info log with its two headings and the filter i1.
	EXPECT_EQ(filters(InfoLog).size(), 3u);
	EXPECT_FALSE(run("resetFilters a b", true));
	EXPECT_TRUE(run("resetFilters"));
	EXPECT_EQ(filters(InfoLog).size(), 2u);
	EXPECT_EQ(filters(WarningLog).size(), 2u);

	EXPECT_TRUE(run("addPositiveFilterWarning a"));
	EXPECT_TRUE(run("addNegativeFilterWarning b"));
	// With a text, the command removes the matching filter and leaves the other. Without one, it
	// removes positive and negative filters alike.
	EXPECT_TRUE(run("removeFilterWarning a"));
	EXPECT_EQ(filters(WarningLog),
	          (std::vector<std::string>{"Positive Filter(s):\n", "Negative Filter(s):\n", "'b'\n"}));
	EXPECT_TRUE(run("removeFilterWarning"));
	EXPECT_EQ(filters(WarningLog).size(), 2u);
	EXPECT_FALSE(run("removeFilterInfo a b", true));
}

TEST_F(DebugCommandFixture, DisableVXDebugReadsOnlyItsBooleanTexts)
{
	// "yes" is not one of the accepted texts: the flag stays false, yet the command succeeds and
	// prints the unchanged value.
	EXPECT_TRUE(run("DisableVXDebug yes"));
	EXPECT_FALSE(DisableVXDebug);
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"Variable DisableVXDebug = 0\n"});
	// Quiet output is the bare value, without the name of the variable.
	EXPECT_TRUE(run("DisableVXDebug 1", true));
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"1\n"});
	EXPECT_TRUE(DisableVXDebug);
	int evaluated = 0;
	// The increment is a visible side effect: it stays at 0 only if the disabled macro skips the
	// evaluation of its arguments.
	vxdebug("%d", ++evaluated);
	EXPECT_EQ(evaluated, 0);
	EXPECT_TRUE(run("DisableVXDebug false"));
	EXPECT_FALSE(DisableVXDebug);
	EXPECT_FALSE(run("DisableVXDebug 1 2", true));
}

TEST_F(DebugCommandFixture, CrashPathCommands)
{
	VXTEST::CAssertCounter counter;
	CRecordingDisplayer asserts;
	AssertLog->addDisplayer(&asserts);
	EXPECT_TRUE(run("assert"));
	EXPECT_EQ(VXTEST::lastAssertExpression(), "false");
	EXPECT_TRUE(run("stop"));
	EXPECT_EQ(VXTEST::lastAssertExpression(), "STOP");
	AssertLog->removeDisplayer(&asserts);
	EXPECT_EQ(counter.count(), 2u);
	// Each of the two commands writes two lines, the expression and then its text. The size has to
	// be right before the records are indexed below.
	ASSERT_EQ(asserts.Lines.size(), 4u);
	EXPECT_EQ(asserts.texts(), (std::vector<std::string>{"\"false\" \n", "Assert generated by the assert command\n",
	                                                     "STOP\n", "Stop generated by the stop command\n"}));
	// Records 0 and 2 open the two pairs, and their function names show which command class raised
	// each of them.
	EXPECT_STREQ(asserts.Lines[0].Record.FunctionName, "VXMISC::vyx_assertClass::execute");
	EXPECT_STREQ(asserts.Lines[2].Record.FunctionName, "VXMISC::vyx_stopClass::execute");
	EXPECT_FALSE(run("assert x", true));
	EXPECT_FALSE(run("stop x", true));
	EXPECT_TRUE(run("divbyzero"));
	EXPECT_FALSE(run("divbyzero x", true));
	// This runs in the test process itself, so it relies on the extra argument being refused
	// before the abort.
	EXPECT_FALSE(run("abort now", true));
	// The death test runs the statement in a child process, so the abort does not end the test
	// program.
	EXPECT_DEATH(run("abort"), "");

	EXPECT_TRUE(run("readaccess 1234"));
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"value is 0\n"});
	EXPECT_TRUE(run("writeaccess 0 7 extra"));
	EXPECT_TRUE(Lines.texts().empty());
}

TEST(MemoryAccessCommands, ArgumentsAreReadButNoAddressIsTouched)
{
	// A missing address reads as 0 and a missing value as 123. A value must fit in 8 bits: 255 is
	// kept, while 256 and -1 become 0, so -1 is not wrapped to 255. Arguments after the second are
	// ignored.
	struct
	{
		std::vector<std::string> Args;
		uint32 Address;
		uint8 Value;
	} cases[] = {
	    {{}, 0, 123},
	    {{"4096"}, 4096, 123},
	    {{"0", "x"}, 0, 0},
	    {{"x", "255"}, 0, 255},
	    {{"1", "256"}, 1, 0},
	    {{"1", "-1"}, 1, 0},
	    {{"4294967295", "9", "more"}, 4294967295u, 9},
	    {{"4294967296"}, 0, 123},
	};
	for (const auto& c : cases)
	{
		// No case expects 99, so an output that the function failed to set would be noticed.
		uint32 address = 99;
		uint8 value = 99;
		readWriteAccessArgs(c.Args, address, value);
		EXPECT_EQ(address, c.Address) << testing::PrintToString(c.Args);
		EXPECT_EQ(value, c.Value) << testing::PrintToString(c.Args);
	}
	EXPECT_EQ(readReadAccessArgs({"77"}), 77u);
	// The read command's argument counts only when it is the sole one; with none or two the
	// address is 0.
	EXPECT_EQ(readReadAccessArgs({"77", "1"}), 0u);
	EXPECT_EQ(readReadAccessArgs({}), 0u);
}
