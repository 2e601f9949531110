/*
 * Checks the basic helpers: allocation, exceptions, conversions between numbers and text, file
 * positions, launching programs, thread ids, bit dumps and the opening of addresses and documents.
 * What goes to a log is caught by a recording displayer that is attached around the calls.
 * Launched programs report through files in the working directory, which the test polls for. The
 * last test replaces the shell runner and fills the registry, and undoes both at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

TEST(Allocation, EveryBlockIs16ByteAligned)
{
	for (size_t size : {1, 3, 17, 100, 4096})
	{
		char* p = new char[size];
		EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
		delete[] p;
		int* q = new int;
		EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
		delete q;
	}
	// An alignment of 64 is above what plain new promises, so this takes the aligned form of
	// operator new.
	struct alignas(64) Wide
	{
		char c[64];
	};
	Wide* w = new Wide;
	EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
	delete w;
}

TEST(ExceptionBase, ReasonsAndTheirInfoLine)
{
	// The displayer is attached through InfoLog, so the logs have to be set up first.
	initDebugLogs();
	CRecordingDisplayer info;
	InfoLog->addDisplayer(&info);
	{
		Exception none;
		EXPECT_STREQ(none.what(), "Unknown Exception");
	}
	EXPECT_TRUE(info.Lines.empty());
	// A string is taken as it stands: the %s survives in the reason and in the log line, and no
	// argument is looked for.
	Exception fromText(std::string("bad %s thing"));
	EXPECT_STREQ(fromText.what(), "bad %s thing");
	Exception fromFormat("value %d", 42);
	EXPECT_STREQ(fromFormat.what(), "value 42");
	Exception longOne("%s", std::string(3000, 'z').c_str());
	EXPECT_EQ(std::string(longOne.what()), std::string(2047, 'z'));
	InfoLog->removeDisplayer(&info);
	// One line for each exception given a reason; the default one logged nothing.
	ASSERT_EQ(info.Lines.size(), 3u);
	EXPECT_EQ(info.Lines[0].Text, "Exception will be launched: bad %s thing\n");
	EXPECT_EQ(info.Lines[1].Text, "Exception will be launched: value 42\n");
}

TEST(Numbers, AtoiInt64AndInt64ToText)
{
	// Reading stops at the first character that is no digit or letter of use: "12x" gives 12 and
	// "FF" in base 10 gives 0. A decimal digit is not checked against the base, so "9" in base 8
	// is 9. The longest number is 2^64 + 1, which wraps to 1.
	struct
	{
		const char* text;
		sint64 base;
		sint64 value;
	} reads[] = {
	    {"12x", 10, 12}, {"ff", 16, 255}, {"FF", 10, 0},
	    {"-0", 10, 0},   {"+-5", 10, -5}, {"", 10, 0},
	    {"9", 8, 9},     {"z", 36, 35},   {"18446744073709551617", 10, 1}, // wraps
	};
	for (auto& r : reads)
		EXPECT_EQ(atoiInt64(r.text, r.base), r.value) << r.text;

	// INT64_MIN is the hard case, since its magnitude, 2^63, does not fit a sint64.
	struct
	{
		sint64 number;
		sint64 base;
		std::string text;
	} writes[] = {
	    {0, 10, "0"},
	    {-255, 16, "-ff"},
	    {35, 36, "z"},
	    {INT64_MAX, 2, std::string(63, '1')},
	    {INT64_MIN, 10, "-9223372036854775808"},
	    {INT64_MIN, 2, "-1" + std::string(63, '0')},
	};
	for (auto& w : writes)
	{
		// Room for the longest result: INT64_MIN in base 2 takes a sign, 64 digits and the
		// terminator.
		char out[66];
		int64ToText(w.number, out, w.base);
		EXPECT_EQ(std::string(out), w.text) << w.number;
	}
	VXTEST::CAssertCounter counter;
	// Filled beforehand so that the empty text can only come from the call, which refuses base 1
	// but still writes the terminator.
	char out[66] = "junk";
	int64ToText(5, out, 1);
	EXPECT_STREQ(out, "");
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(atoiInt64(nullptr), 0);
	EXPECT_EQ(counter.count(), 2u);
}

TEST(Numbers, PowersOfTwo)
{
	EXPECT_EQ(nextPowerOf2(0), 1u);
	EXPECT_EQ(nextPowerOf2(1), 1u);
	EXPECT_EQ(nextPowerOf2(5), 8u);
	// 2^31 is the largest power that fits 32 bits and is returned unchanged.
	EXPECT_EQ(nextPowerOf2(2147483648u), 2147483648u);
	EXPECT_EQ(ceilLog2(0), 0u);
	EXPECT_EQ(ceilLog2(1), 0u);
	EXPECT_EQ(ceilLog2(3), 2u);
	EXPECT_EQ(ceilLog2(1024), 10u);
	EXPECT_EQ(ceilLog2(1025), 11u);
	EXPECT_EQ(ceilLog2(2147483648u), 31u);
	for (sint32 v : {0, 1, 2, 1024, 1 << 30})
		EXPECT_TRUE(isPowerOf2(v)) << v;
	// INT32_MIN has a single bit set, yet as a negative number it does not count; zero, in the
	// list above, does.
	for (sint32 v : {3, 6, -4, INT32_MIN})
		EXPECT_FALSE(isPowerOf2(v)) << v;
}

TEST(Readable, BytesSecondsAndBack)
{
	// A unit is left only once the number reaches 8192, and the division rounds down: 10000 / 1024
	// gives 9KB. TB is the last unit, so 2^63 stays at 8388608TB.
	struct
	{
		uint64 bytes;
		const char* text;
	} bytes[] = {{8191, "8191B"},           {8192, "8KB"}, {10000, "9KB"}, {1048575, "1023KB"}, {8388608, "8MB"},
	             {1ull << 63, "8388608TB"}, {0, "0B"}};
	for (auto& b : bytes)
		EXPECT_EQ(bytesToReadable(b.bytes), b.text) << b.bytes;
	// The text "-1" is read as 2^64 - 1, which is just under 16777216TB and is rounded down.
	EXPECT_EQ(bytesToReadable(std::string("-1")), "16777215TB");

	// The number ends at the dot but the unit still counts, so "1.5MB" is one megabyte. Lower-case
	// units are ignored here, and 4GB, one more than 32 bits can hold, is held at the maximum.
	struct
	{
		const char* text;
		uint32 value;
	} toBytes[] = {{"10KB", 10240},
	               {"1.5MB", 1048576},
	               {"5B", 5},
	               {"12kb", 12},
	               {"KB", 0},
	               {"", 0},
	               {"3GB", 3221225472u},
	               {"4GB", 4294967295u},
	               {"99999999999GB", 4294967295u}};
	for (auto& t : toBytes)
		EXPECT_EQ(readableToBytes(t.text), t.value) << t.text;

	// The next unit takes over at three of it: 179 seconds stay seconds, 180 become 3mn, and
	// 259200 become 3d.
	struct
	{
		uint32 seconds;
		const char* text;
	} seconds[] = {{0, "0s"},     {2, "2s"},       {179, "179s"},  {180, "3mn"},           {10799, "179mn"},
	               {10800, "3h"}, {259199, "71h"}, {259200, "3d"}, {4294967295u, "49710d"}};
	for (auto& s : seconds)
		EXPECT_EQ(secondsToReadable(s.seconds), s.text) << s.seconds;

	// Here it is the lower-case units that count, so "10KB" is just 10. A negative number gives 0,
	// and 100000 days, 8640000000 seconds, are held at the maximum.
	struct
	{
		const char* text;
		uint32 value;
	} numbers[] = {
	    {"2h", 7200}, {"3mn", 180}, {"1d", 86400},        {"10kb", 10240},         {"10KB", 10}, {"-5", 0}, {"", 0},
	    {"b", 0},     {"7s", 7},    {"4gb", 4294967295u}, {"100000d", 4294967295u}};
	for (auto& n : numbers)
		EXPECT_EQ(readableToNumber(n.text), n.value) << n.text;
}

TEST(Files, SeekAndTellBeyondTheStart)
{
	{
		// The inner scope closes the stream, so the ten bytes are in the file before it is opened
		// for reading.
		std::ofstream out("seek.bin", std::ios::binary);
		out << "0123456789";
	}
	FILE* f = fopen("seek.bin", "rb");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(seekFile64(f, 3, SEEK_SET), 0);
	EXPECT_EQ(tellFile64(f), 3);
	EXPECT_EQ(seekFile64(f, 0, SEEK_CUR), 0);
	EXPECT_EQ(tellFile64(f), 3);
	EXPECT_EQ(seekFile64(f, -1, SEEK_END), 0);
	EXPECT_EQ(fgetc(f), '9');
	EXPECT_EQ(seekFile64(f, -20, SEEK_SET), -1);
	EXPECT_EQ(seekFile64(f, 0, 7), -1);
	fclose(f);
	EXPECT_EQ(seekFile64(nullptr, 0, SEEK_SET), -1);
	EXPECT_EQ(tellFile64(nullptr), -1);
}

TEST(Processes, LaunchGetsAnArgumentVectorAndNoMarker)
{
	setenv("VYX_SE_TRANS", "1", 1);
	// The shell's own syntax in the arguments reaches the program as plain words.
	ASSERT_TRUE(launchProgram("/bin/sh",
	                          "-c \"printf '%s|' \\\"$0\\\" \\\"$1\\\" \\\"$VYX_SE_TRANS\\\" > launched.txt\" "
	                          "\"a b;touch injected\" 'x"));
	// The variable has to be gone from this process and from the program's environment; the latter
	// shows as the empty field between the last two bars below.
	EXPECT_EQ(getenv("VYX_SE_TRANS"), nullptr);
	std::string text;
	// The program writes the file in its own time, so the test looks every 10 ms, for about 2
	// seconds at most.
	for (int i = 0; i < 200 && text.empty(); ++i)
	{
		sleepMs(10);
		std::ifstream in("launched.txt");
		std::getline(in, text);
	}
	EXPECT_EQ(text, "a b;touch injected|'x||");
	// Had a shell parsed the argument line, the semicolon would have started a touch command and
	// created this file.
	EXPECT_FALSE(std::ifstream("injected").good());

	// Quotes group anywhere in a word; a backslash is plain but before a quote or a backslash
	// inside quotes; an open quote runs to the end.
	ASSERT_TRUE(launchProgram("/bin/sh", "-c \"printf '%s|' \\\"$@\\\" > argv.txt\" sh a\"b c\"d C:\\dir \"\" "
	                                     "\"x\\y\\\\z\" \"open \\\"end"));
	text.clear();
	for (int i = 0; i < 200 && text.empty(); ++i)
	{
		sleepMs(10);
		std::ifstream in("argv.txt");
		std::getline(in, text);
	}
	// "sh" becomes $0 and is not part of $@. The empty pair of quotes still counts as an argument,
	// which gives the two bars in a row.
	EXPECT_EQ(text, "ab cd|C:\\dir||x\\y\\z|open \"end|");

	initDebugLogs();
	CRecordingDisplayer warnings;
	WarningLog->addDisplayer(&warnings);
	EXPECT_FALSE(launchProgram("./no_such_program", "x"));
	EXPECT_FALSE(killProgram(1));
	EXPECT_FALSE(abortProgram());
	WarningLog->removeDisplayer(&warnings);
	ASSERT_EQ(warnings.Lines.size(), 3u);
	// Only the start is compared, as the text after the error number comes from the system.
	EXPECT_EQ(warnings.Lines[0].Text.rfind("LAUNCH: Failed launched './no_such_program' with arg 'x' err 2: '", 0), 0u);
	EXPECT_EQ(warnings.Lines[1].Text, "kill not implemented on this OS\n");
	EXPECT_EQ(warnings.Lines[2].Text, "abort not implemented on this OS\n");
}

TEST(Threads, SleepAndIds)
{
	uint32 main = currentThreadId();
	uint32 other = 0;
	// The join makes sure that the id is written before it is read.
	std::thread([&] { other = currentThreadId(); }).join();
	EXPECT_NE(main, 0u);
	EXPECT_NE(other, main);
	sleepMs(0);
	sleepMs(1);
}

TEST(LogBits, PatternAndMark)
{
	CLog log;
	CRecordingDisplayer d;
	log.addDisplayer(&d);
	// The highest bit is printed first and the mark counts from the lowest, so position 3 of 8
	// bits is column 7 - 3 = 4, after four spaces.
	logBits8(0xA5, 8, 3, true, &log);
	logBits32(0x5, 4, 0, false, &log);
	EXPECT_EQ(d.texts(), (std::vector<std::string>{"10100101\n", "    ^ beginpos=3\n", "0101\n"}));
}

#include "win/registry.h"
#include "win/shell.h"

TEST(Shell, RegisteredCommandsGetTheTargetAsOneArgument)
{
	using namespace VXWIN;
	CRegistry& reg = CRegistry::instance();
	// Writes the unnamed value of a key. The lookup goes through such values: the extension names
	// a class, and the class's shell\open\command key holds the command line.
	auto setDefault = [&](const std::string& key, const std::string& text)
	{
		// A failed ASSERT_TRUE leaves only this lambda; the test itself goes on.
		ASSERT_TRUE(reg.createKey(HKeyClassesRoot, key));
		ASSERT_TRUE(reg.setValue(HKeyClassesRoot, key, "", CRegValue::fromString(text)));
	};
	CRecordingShellRunner runner;
	IShellRunner* previous = setShellRunner(&runner);

	char out[260] = "junk";
	EXPECT_NE(readRegistryDefault(HKeyClassesRoot, ".html", out), 0);
	EXPECT_STREQ(out, "");
	EXPECT_FALSE(openUrlInBrowser("http://example.invalid/"));

	setDefault(".html", "htmlfile");
	EXPECT_EQ(readRegistryDefault(HKeyClassesRoot, ".html", out), 0);
	EXPECT_STREQ(out, "htmlfile");
	EXPECT_FALSE(openUrlInBrowser("http://example.invalid/")); // no open command yet

	// The target stays one argument, spaces and semicolon included, with or without quotes around
	// %1. Words after an unquoted %1 are dropped, as --tail is, and a command without %1 gets the
	// target appended.
	struct
	{
		const char* command;
		std::vector<std::string> argv;
	} cases[] = {
	    {"\"/opt/web browser/run\" -new \"%1\"", {"/opt/web browser/run", "-new", "http://x/a b;touch y"}},
	    {"browser %1 --tail", {"browser", "http://x/a b;touch y"}},
	    {"browser", {"browser", "http://x/a b;touch y"}},
	};
	for (auto& c : cases)
	{
		setDefault("htmlfile\\shell\\open\\command", c.command);
		runner.Calls.clear();
		EXPECT_TRUE(openUrlInBrowser("http://x/a b;touch y")) << c.command;
		ASSERT_EQ(runner.Calls.size(), 1u);
		EXPECT_EQ(runner.Calls[0], c.argv) << c.command;
	}

	// A document goes to the desktop first, then to the command registered for its extension.
	runner.Calls.clear();
	// The runner reports success, so the desktop's opener is enough and no registered command is
	// tried.
	runner.Result = true;
	EXPECT_TRUE(openDocument("notes $(x).txt"));
	EXPECT_EQ(runner.Calls, (std::vector<std::vector<std::string>>{{"xdg-open", "notes $(x).txt"}}));
	runner.Calls.clear();
	runner.Result = false;
	// With the first attempt refused, .txt leads to txtfile and from there to the editor command,
	// so two calls are recorded.
	setDefault(".txt", "txtfile");
	setDefault("txtfile\\shell\\open\\command", "editor \"%1\"");
	EXPECT_FALSE(openDocument("notes $(x).txt")); // the runner refuses both
	EXPECT_EQ(runner.Calls,
	          (std::vector<std::vector<std::string>>{{"xdg-open", "notes $(x).txt"}, {"editor", "notes $(x).txt"}}));

	// The runner is a local object, so the previous one must be back in place before this test
	// returns. The keys go too, because the registry instance outlives the test.
	setShellRunner(previous);
	for (const char* key : {".html", "htmlfile", ".txt", "txtfile"})
		reg.deleteKey(HKeyClassesRoot, key);
}
