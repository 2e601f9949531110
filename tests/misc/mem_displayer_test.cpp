/*
 * Checks the displayer that keeps a log's last lines in memory, and the texts made for call
 * stacks. Lines enter through display(), as from a log, and are read back under the store's lock,
 * as one string, or by printing them to another log. The stack texts are first built from tables
 * of symbols and words, then from a live walk through a function whose name is known.
 */
#include <gtest/gtest.h>

#include "test_displayer.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_displayer.h"
#include "vyx/misc/string_common.h"
#include "win/report_window.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

// Every field is set so that one line shows the order and form of the whole header. The function
// name and the appended text do not appear in the expected line.
CDisplayRecord fullRecord()
{
	CDisplayRecord r;
	r.Date = 1000000000;
	r.LogType = CLog::LOG_WARNING;
	r.ProcessName = "tool";
	r.ThreadId = 0x1a2b;
	r.FileName = "/src/misc/thing.cpp";
	r.Line = 12;
	r.FunctionName = "VXMISC::f";
	r.AppendedText = "appended";
	return r;
}

// Displays through the public entry, as a log does.
void show(CMemDisplayer& d, const std::string& text, const CDisplayRecord& r = CDisplayRecord())
{
	d.display(r, text.c_str());
}

// Returns a copy, so that the store can be unlocked before the texts are looked at. A store left
// locked would drop the lines shown after it.
std::vector<std::string> lines(CMemDisplayer& d)
{
	std::vector<std::string> r(d.lockLines().begin(), d.lockLines().end());
	d.unlockLines();
	return r;
}

} // namespace

TEST(MemDisplayer, HeaderHoldsDateProcessKindThreadFileAndLine)
{
	CMemDisplayer d("MD");
	// The first line carries the start banner, so it is shown apart from the headers under test.
	show(d, "first\n");
	show(d, "text\n", fullRecord());
	// Fields left unset leave no gap or placeholder: only the thread, in hexadecimal, comes before
	// the colon.
	CDisplayRecord onlyThread;
	onlyThread.ThreadId = 0x1a2b;
	show(d, "t\n", onlyThread);
	std::vector<std::string> l = lines(d);
	ASSERT_EQ(l.size(), 3u);
	EXPECT_EQ(l[0], IDisplayer::logStartText() + "first\n");
	EXPECT_EQ(l[1], IDisplayer::dateText(1000000000) + " tool WRN  1a2b thing.cpp 12 : text\n");
	EXPECT_EQ(l[2], " 1a2b : t\n");
}

TEST(MemDisplayer, StoreSlidesAtTheLimitPlusOne)
{
	CMemDisplayer d("MD");
	for (int i = 0; i < 60; ++i)
		show(d, toString("line %d\n", i));
	std::vector<std::string> l = lines(d);
	ASSERT_EQ(l.size(), 51u);
	EXPECT_EQ(l.front(), "line 9\n"); // the banner left with line 0
	EXPECT_EQ(l.back(), "line 59\n");

	CMemDisplayer one("MD1");
	// Even with a limit of 0 the latest line stays.
	one.setMaxLines(0);
	show(one, "a\n");
	show(one, "b\n");
	EXPECT_EQ(lines(one), std::vector<std::string>{"b\n"});
}

TEST(MemDisplayer, LockedStoreDropsLinesAndDumpsConvertLineEnds)
{
	CMemDisplayer d("MD");
	show(d, "a\n");
	d.lockLines();
	show(d, "dropped\n");
	d.unlockLines();
	// Without a line feed the line stays open, and the next text is joined to it: "b" and "c\n"
	// become one line.
	show(d, "b");
	show(d, "c\n");
	// The "x" shows that a dump appends to the string and does not replace it.
	std::string plain, crlf = "x";
	d.dumpToString(plain, false);
	d.dumpToString(crlf, true);
	std::string banner = IDisplayer::logStartText();
	EXPECT_EQ(plain, banner + "a\nbc\n");
	// Only each line's final line feed changes, so the banner's own line feeds stay.
	EXPECT_EQ(crlf, "x" + banner + "a\r\nbc\r\n");
}

TEST(MemDisplayer, DumpToLogPrintsLinesLiterallyAndTheFramesWhenNotQuiet)
{
	CMemDisplayer d("MD");
	// The percent signs would be taken as conversions if the stored line were passed on as a
	// format.
	show(d, "100% sure %s\n");
	CLog log(CLog::LOG_INFO);
	CRecordingDisplayer out;
	log.addDisplayer(&out);
	d.dumpToLog(&log, true);
	EXPECT_EQ(out.texts(), std::vector<std::string>{IDisplayer::logStartText() + "100% sure %s\n"});
	// The dumped lines already hold their own headers, so they are printed without a kind.
	EXPECT_EQ(out.Lines[0].Record.LogType, CLog::LOG_NONE);

	out.clear();
	d.dumpToLog(&log, false);
	std::vector<std::string> t = out.texts();
	// The number of frames varies from run to run. The headings before them are found from the
	// front and the closing one from the back.
	ASSERT_GE(t.size(), 11u);
	EXPECT_EQ(t[1], "----------------------------------------- display MemDisplayer history -------\n");
	EXPECT_EQ(t[5], "----------------------------------------- display MemDisplayer callstack -----\n");
	EXPECT_EQ(t[t.size() - 2], "----------------------------------------- end of MemDisplayer display --------\n");
	// Between them, at least one frame line.
	EXPECT_GT(t.size(), 10u);
	// rfind() with position 0 can only match at the start, so this asks whether the line begins
	// with three spaces.
	EXPECT_EQ(t[7].rfind("   ", 0), 0u);
}

TEST(CallStack, FrameTextsFromATable)
{
	// Handed out to the parameters in order, one word each. A fourth parameter finds none left and
	// shows 0, "void" takes a word like any other name, and the comma inside <int,float> starts no
	// new parameter.
	std::vector<uint32> words = {0x11, 0x22, 0x33};
	struct
	{
		const char* Symbol;
		uint64 Displacement;
		// False passes a null pointer, and the symbol then keeps its parameters without values.
		bool Words;
		const char* Text;
	} cases[] = {
	    {nullptr, 0, true, "NoSymbol"},
	    {"", 5, true, "NoSymbol"},
	    {"f(void)", 0, true, "f(void=0x00000011)"},
	    {"g<int,float>(int)", 0, true, "g<int,float>(int=0x00000011)"},
	    {"CFoo::bar(int,char const *)", 0, true, "CFoo::bar(int=0x00000011,char const *=0x00000022)"},
	    {"h(a,b,c,d)", 0, true, "h(a=0x00000011,b=0x00000022,c=0x00000033,d=0x00000000)"},
	    {"main", 16, true, "main + 16 bytes"},
	    {"f(int)", 3, false, "f(int) + 3 bytes"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(callStackFunctionText(c.Symbol, c.Displacement, c.Words ? &words : nullptr), c.Text) << (c.Symbol ? c.Symbol : "null");

	EXPECT_EQ(callStackModuleText("viewer", 0x401a2bULL), "viewer!0x401A2B");
	EXPECT_EQ(callStackModuleText(nullptr, 0x10), "<NoModule>!0x10");

	// The current folder always leads. The third argument adds two entries, itself and its
	// system32, and null arguments add nothing.
	EXPECT_EQ(callStackSymbolPath(nullptr, nullptr, nullptr), ".");
	EXPECT_EQ(callStackSymbolPath("srv", nullptr, "C:\\W"), ".;srv;C:\\W;C:\\W\\system32");
	EXPECT_EQ(callStackSymbolPath("a", "b", nullptr), ".;a;b");
	// An entry of 2000 letters is cut to 1023.
	EXPECT_EQ(callStackSymbolPath(std::string(2000, 's').c_str(), nullptr, nullptr), "." + std::string(";") + std::string(1023, 's'));
}

TEST(CallStack, LiveStackNamesModulesAndDemangledSymbols)
{
	CLog log(CLog::LOG_INFO);
	CRecordingDisplayer out;
	log.addDisplayer(&out);
	// Walk from inside an exported function of the platform library, whose symbol is known.
	VXWIN::CScriptedReportWindow script;
	// The walk must happen inside run(): only then is the frame looked for below on the stack.
	script.call([&log](VXWIN::CReportWindow&) { displayCallStack(&log); });
	VXWIN::CReportWindow w;
	w.Done = false;
	script.run(w);
	std::vector<std::string> t = out.texts();
	ASSERT_FALSE(t.empty());
	bool found = false;
	for (const std::string& line : t)
	{
		EXPECT_EQ(line.rfind("   ", 0), 0u) << line;
		EXPECT_NE(line.find("!0x"), std::string::npos) << line;
		// The trailing " + " asks for a displacement too, since a caller's frame stands at its
		// return address, past the function's start.
		if (line.find("libvyx_win!0x") != std::string::npos &&
		    line.find("VXWIN::CScriptedReportWindow::run(VXWIN::CReportWindow&) + ") != std::string::npos)
			found = true;
	}
	EXPECT_TRUE(found) << testing::PrintToString(t);
}
