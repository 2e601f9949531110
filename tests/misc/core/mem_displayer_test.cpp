/*
 * Feeds the memory displayer and the call stack helpers with known input and compares the texts
 * they give. Displayer tests send records through the public display entry, then read the store
 * back by locking it or by dumping it to a string or a log. Call stack tests go from pure text
 * functions, to live walks captured by a recording displayer, to symbol lookup in ELF images built
 * in memory. Those images come from the fuzzing helpers, so symbol addresses are known and single
 * fields can be damaged. Texts that hold the time pass through a helper that replaces the banner
 * before the comparison.
 */
#include <gtest/gtest.h>

#include <elf.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "fuzz_elf.h"
#include "test_displayer.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_displayer.h"
#include "vyx/misc/string_common.h"
#include "win/debug_help.h"
#include "win/report_window.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

// FunctionName and AppendedText are filled on purpose: the header test expects neither of them in
// the displayed line. The date is repeated as a literal in that test, so change both together.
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

// Copies the lines before unlocking, so the checks work on a snapshot. While the store is locked,
// new lines are dropped, hence the unlock before returning.
std::vector<std::string> lines(CMemDisplayer& d)
{
	std::vector<std::string> r(d.lockLines().begin(), d.lockLines().end());
	d.unlockLines();
	return r;
}

// The log banner carries the time it was made, which may be a second before the test's own
// reading: both sides put a fixed banner in its place.
std::string fixedBanner(std::string text)
{
	// The leading line feed belongs to the banner and is replaced with it, so "\nLog Starting
	// [...]\nfirst\n" becomes "<banner>first\n".
	const std::string start = "\nLog Starting [";
	for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
	{
		// A banner's bracket must close on the same line. If a line feed comes before the "]\n"
		// found here, the match is ordinary text and the search moves on by one character.
		size_t end = text.find("]\n", at + start.size());
		if (end == std::string::npos || text.find('\n', at + 1) < end)
			continue;
		// The 2 covers the "]" and its line feed. The inserted mark does not contain the start
		// text, so the search can resume inside it without matching again.
		text.replace(at, end + 2 - at, "<banner>");
	}
	return text;
}

} // namespace

TEST(MemDisplayer, HeaderHoldsDateProcessKindThreadFileAndLine)
{
	CMemDisplayer d("MD");
	// An empty record adds no header, but the first text into a displayer gets the log banner in
	// front.
	show(d, "first\n");
	show(d, "text\n", fullRecord());
	// Fields left unset are omitted with their separators: with a thread identifier alone, the
	// header shrinks to " 1a2b : ".
	CDisplayRecord onlyThread;
	onlyThread.ThreadId = 0x1a2b;
	show(d, "t\n", onlyThread);
	std::vector<std::string> l = lines(d);
	ASSERT_EQ(l.size(), 3u);
	EXPECT_EQ(fixedBanner(IDisplayer::logStartText()), "<banner>");
	EXPECT_EQ(fixedBanner(l[0]), "<banner>first\n");
	// The path is cut to its file name, the warning type becomes WRN and the thread identifier is
	// written in hexadecimal.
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
	// Even a limit of zero keeps one line, the newest.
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
	// This text has no line feed, so the next one continues it and the dumps show "bc" as one
	// line.
	show(d, "b");
	show(d, "c\n");
	// The second string starts with "x" to show that a dump appends to what the string already
	// holds.
	std::string plain, crlf = "x";
	d.dumpToString(plain, false);
	d.dumpToString(crlf, true);
	EXPECT_EQ(fixedBanner(plain), "<banner>a\nbc\n");
	// Only each line's final line feed changes, so the banner's own line feeds stay.
	EXPECT_EQ(fixedBanner(crlf), "x<banner>a\r\nbc\r\n");
}

TEST(MemDisplayer, DumpToLogPrintsLinesLiterallyAndTheFramesWhenNotQuiet)
{
	CMemDisplayer d("MD");
	// The percent signs would be taken as conversions if the stored line were used as a format
	// string. It has to reach the log as plain data.
	show(d, "100% sure %s\n");
	CLog log(CLog::LOG_INFO);
	CRecordingDisplayer out;
	log.addDisplayer(&out);
	d.dumpToLog(&log, true);
	ASSERT_EQ(out.texts().size(), 1u);
	EXPECT_EQ(fixedBanner(out.texts()[0]), "<banner>100% sure %s\n");
	EXPECT_EQ(out.Lines[0].Record.LogType, CLog::LOG_NONE);

	// The positions checked below count from the start of the second dump, so the first one has to
	// be cleared away.
	out.clear();
	d.dumpToLog(&log, false);
	std::vector<std::string> t = out.texts();
	// Must come before the fixed indexes below, which would otherwise read past the end of a short
	// dump.
	ASSERT_GE(t.size(), 11u);
	EXPECT_EQ(t[1], "----------------------------------------- display MemDisplayer history -------\n");
	EXPECT_EQ(t[5], "----------------------------------------- display MemDisplayer callstack -----\n");
	EXPECT_EQ(t[t.size() - 2], "----------------------------------------- end of MemDisplayer display --------\n");
	// Between them, at least one frame line.
	EXPECT_GT(t.size(), 10u);
	// Searching backwards from position 0 can match only there, so a result of 0 means "starts
	// with". The same idiom checks the frame lines of the live walks.
	EXPECT_EQ(t[7].rfind("   ", 0), 0u);
}

TEST(CallStack, FrameTextsFromATable)
{
	// Stack words stand in for arguments: each parameter takes the next word as eight hexadecimal
	// digits. With three words, the fourth parameter of h gets 0x00000000. Commas inside template
	// brackets do not split parameters, so g<int,float>(int) uses one word.
	std::vector<uint32> words = {0x11, 0x22, 0x33};
	struct
	{
		const char* Symbol;
		// A nonzero displacement is appended as "+ n bytes", except when there is no symbol name,
		// where it is dropped.
		uint64 Displacement;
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
		EXPECT_EQ(callStackFunctionText(c.Symbol, c.Displacement, c.Words ? &words : nullptr), c.Text)
		    << (c.Symbol ? c.Symbol : "null");

	EXPECT_EQ(callStackModuleText("viewer", 0x401a2bULL), "viewer!0x401A2B");
	EXPECT_EQ(callStackModuleText(nullptr, 0x10), "<NoModule>!0x10");

	// The path starts with the current directory and null parts are skipped. The third argument
	// adds two entries, itself and its system32 folder, and a part of 2000 characters is cut to
	// 1023.
	EXPECT_EQ(callStackSymbolPath(nullptr, nullptr, nullptr), ".");
	EXPECT_EQ(callStackSymbolPath("srv", nullptr, "C:\\W"), ".;srv;C:\\W;C:\\W\\system32");
	EXPECT_EQ(callStackSymbolPath("a", "b", nullptr), ".;a;b");
	EXPECT_EQ(callStackSymbolPath(std::string(2000, 's').c_str(), nullptr, nullptr),
	          "." + std::string(";") + std::string(1023, 's'));
}

TEST(CallStack, LiveStackNamesModulesAndDemangledSymbols)
{
	CLog log(CLog::LOG_INFO);
	CRecordingDisplayer out;
	log.addDisplayer(&out);
	// Walk from inside an exported function of the platform library, whose symbol is known.
	VXWIN::CScriptedReportWindow script;
	// The walk happens when the script is run further down, not here, which puts the frame of run
	// on the recorded stack.
	script.call([&log](VXWIN::CReportWindow&) { displayCallStack(&log); });
	VXWIN::CReportWindow w;
	w.Done = false;
	script.run(w);
	std::vector<std::string> t = out.texts();
	ASSERT_FALSE(t.empty());
	// One single line has to hold both the module and the demangled name. Finding them on
	// different frames would not show that they belong together.
	bool found = false;
	for (const std::string& line : t)
	{
		EXPECT_EQ(line.rfind("   ", 0), 0u) << line;
		EXPECT_NE(line.find("!0x"), std::string::npos) << line;
		if (line.find("libvyx_win!0x") != std::string::npos &&
		    line.find("VXWIN::CScriptedReportWindow::run(VXWIN::CReportWindow&) + ") != std::string::npos)
			found = true;
	}
	EXPECT_TRUE(found) << testing::PrintToString(t);
}

TEST(CallStack, LiveStackNamesHiddenFunctionsOfTheEngineAndTheProgram)
{
	// The memory displayer's dump is a function of the engine with hidden visibility, linked
	// into this program, which exports nothing either.
	CLog log(CLog::LOG_INFO);
	CRecordingDisplayer out;
	log.addDisplayer(&out);
	CMemDisplayer d("CALLSTACK");
	d.dumpToLog(&log, false);
	// The two functions sit on different frames, so each flag gathers its result over all lines.
	bool engine = false, program = false;
	for (const std::string& line : out.texts())
	{
		// Both functions are linked into the test program, so only frames of that module count.
		// The program's file name is part of the check, and so is this test's own name, from which
		// the test framework builds the class name searched for below.
		if (line.find("misc_tests!0x") == std::string::npos)
			continue;
		engine |= line.find(" : VXMISC::CMemDisplayer::dumpToLog(VXMISC::CLog*, bool) + ") != std::string::npos;
		program |=
		    line.find(" : CallStack_LiveStackNamesHiddenFunctionsOfTheEngineAndTheProgram_Test::TestBody() + ") !=
		    std::string::npos;
	}
	EXPECT_TRUE(engine) << testing::PrintToString(out.texts());
	EXPECT_TRUE(program) << testing::PrintToString(out.texts());

	VXWIN::CAddressInfo info;
	// No module is mapped at so low an address: the lookup fails and leaves the result empty.
	EXPECT_FALSE(VXWIN::findAddress(0x10, info));
	EXPECT_TRUE(info.ModulePath.empty() && info.Symbol.empty());
}

TEST(CallStack, SymbolTablesOfAModuleImage)
{
	const std::string image = VYXFUZZ::makeSampleElfImage();
	// Points into the string's own storage, so the image must stay alive and unchanged while the
	// table is checked.
	const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
	struct
	{
		// A symbol covers its start up to, but not including, its start plus size: 0x103f still
		// belongs to the function at 0x1000, while 0x1040 is the next one. Names come back
		// mangled, as the tables store them.
		uint64_t Address;
		const char* Name; // null: nothing found
		uint64_t Start;
	} cases[] = {
	    {0x1000, "_ZN6VXMISC6hiddenEv", 0x1000},
	    {0x103f, "_ZN6VXMISC6hiddenEv", 0x1000},
	    {0x1040, "_Z4mainv", 0x1040},
	    {0x1060, nullptr, 0},               // an object, not a function
	    {0x2008, "exported_entry", 0x2000}, // only in the dynamic table
	    {0x2010, nullptr, 0},
	    {0, nullptr, 0},
	};
	for (const auto& c : cases)
	{
		VXWIN::CSymbolMatch match;
		EXPECT_EQ(VXWIN::findImageSymbol(bytes, image.size(), c.Address, match), c.Name != nullptr) << c.Address;
		if (c.Name)
		{
			EXPECT_EQ(match.Name, c.Name);
			EXPECT_EQ(match.Start, c.Start);
		}
	}
	// Both tables name the address: the full one wins.
	const std::string both = VYXFUZZ::makeElfImage({{"full_name", 0x10, 8}}, {{"dynamic_name", 0x10, 8}});
	// The address 0x14 lies inside the eight bytes from 0x10 that both tables describe under
	// different names.
	VXWIN::CSymbolMatch match;
	ASSERT_TRUE(VXWIN::findImageSymbol(reinterpret_cast<const uint8_t*>(both.data()), both.size(), 0x14, match));
	EXPECT_EQ(match.Name, "full_name");
}

TEST(CallStack, TruncatedOrDamagedImagesFindNothing)
{
	const std::string image = VYXFUZZ::makeSampleElfImage();
	VXWIN::CSymbolMatch match;
	EXPECT_FALSE(VXWIN::findImageSymbol(nullptr, 0, 0x1000, match));
	// The section headers come last: every cut loses them.
	for (size_t size = 0; size < image.size(); ++size)
		EXPECT_FALSE(VXWIN::findImageSymbol(reinterpret_cast<const uint8_t*>(image.data()), size, 0x1000, match))
		    << size;

	Elf64_Ehdr header;
	std::memcpy(&header, image.data(), sizeof(header));
	// Section header 1 is the symbol table and header 2 its string table. This depends on the
	// order in which the image builder writes them.
	const size_t symtab = size_t(header.e_shoff + sizeof(Elf64_Shdr));
	const size_t strtab = size_t(header.e_shoff + 2 * sizeof(Elf64_Shdr));
	// The symbols follow the ELF header directly. Entry 0 is the reserved null symbol, so the
	// first real one is at 64 + 24 = 88.
	const size_t firstSymbol = size_t(sizeof(Elf64_Ehdr) + sizeof(Elf64_Sym));
	// Copies bytes because a field's offset in a string need not be aligned for a 64-bit store.
	auto put64 = [](std::string& s, size_t at, uint64_t v) { std::memcpy(&s[at], &v, 8); };
	auto put32 = [](std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
	struct
	{
		// Each case breaks one field. Offsets close to the 64-bit maximum make a plain offset +
		// size sum wrap to a small number: ~0 - 8 plus a 64-byte header gives 55, which would pass
		// a simple bounds test. An entry size of zero would be a divisor when counting entries.
		const char* What;
		std::function<void(std::string&)> Damage;
	} cases[] = {
	    {"magic", [](std::string& s) { s[1] = 'X'; }},
	    {"32-bit class", [](std::string& s) { s[EI_CLASS] = ELFCLASS32; }},
	    {"section table offset", [&](std::string& s) { put64(s, offsetof(Elf64_Ehdr, e_shoff), ~0ull - 8); }},
	    {"section count", [&](std::string& s) { s[offsetof(Elf64_Ehdr, e_shnum)] = char(200); }},
	    {"section entry size", [&](std::string& s) { s[offsetof(Elf64_Ehdr, e_shentsize)] = 32; }},
	    {"table offset", [&](std::string& s) { put64(s, symtab + offsetof(Elf64_Shdr, sh_offset), ~0ull - 100); }},
	    {"table size", [&](std::string& s) { put64(s, symtab + offsetof(Elf64_Shdr, sh_size), 1ull << 40); }},
	    {"table entry size", [&](std::string& s) { put64(s, symtab + offsetof(Elf64_Shdr, sh_entsize), 0); }},
	    {"string table link", [&](std::string& s) { put32(s, symtab + offsetof(Elf64_Shdr, sh_link), 99); }},
	    {"string table size", [&](std::string& s) { put64(s, strtab + offsetof(Elf64_Shdr, sh_size), 1ull << 40); }},
	    {"name offset", [&](std::string& s) { put32(s, firstSymbol + offsetof(Elf64_Sym, st_name), 1u << 30); }},
	    {"unended names",
	     [&](std::string& s)
	     {
		     // The table ends inside the first name.
		     put64(s, strtab + offsetof(Elf64_Shdr, sh_size), 5);
	     }},
	};
	for (const auto& c : cases)
	{
		// Every case starts from a fresh copy, so a failure points to one damaged field.
		std::string damaged = image;
		c.Damage(damaged);
		EXPECT_FALSE(
		    VXWIN::findImageSymbol(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), 0x1000, match))
		    << c.What;
	}
}
