/*
 * Checks how CSString is indexed, cut, trimmed, searched, split, parsed as numbers and stored in
 * files. Methods that take or cut a piece shorten the string only when their flag asks for it, so
 * those tests check both the returned piece and what is left. Tables of cases print the input text
 * on failure. The file tests use relative paths and need a writable current directory; slurp reads
 * written files back without going through CSString.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "text_log_capture.h"
#include "vyx/misc/sstring.h"

using namespace VXMISC;

namespace
{

// Binary mode keeps \r\n and zero bytes as they are on disk. A file that cannot be opened gives an
// empty string.
std::string slurp(const std::string& name)
{
	std::ifstream f(name, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(SString, IndexPastTheEndReadsZero)
{
	const CSString c("abc");
	EXPECT_EQ(c[1], 'b');
	EXPECT_EQ(c[3], '\0');
	EXPECT_EQ(c[5], '\0');
	CSString m("abc");
	m[7] = 'x'; // lands nowhere
	// The stray write neither lengthens the string nor shows up in a later read past the end.
	EXPECT_EQ(m[7], '\0');
	EXPECT_EQ(m, "abc");
}

TEST(SString, Pieces)
{
	const CSString abc("abc");
	EXPECT_EQ(abc.head(10), "abc");
	EXPECT_EQ(abc.head(2), "ab");
	EXPECT_EQ(abc.tail(2), "bc");
	EXPECT_EQ(abc.tail(3), "abc");
	EXPECT_EQ(abc.dropHead(3), "");
	EXPECT_EQ(abc.dropHead(1), "bc");
	EXPECT_EQ(CSString("a=b").textBefore('='), "a");
	// Without the separator textBefore gives the whole text, while textAfter gives nothing.
	EXPECT_EQ(CSString("ab").textBefore('='), "ab");
	EXPECT_EQ(CSString("name:archive").textAfter(':'), "archive");
	EXPECT_EQ(CSString("name").textAfter(':'), "");
	EXPECT_EQ(CSString("a::b::c").textAfter("::"), "b::c");
	// An empty separator counts as not found.
	EXPECT_EQ(CSString("a::b").textAfter(""), "");
	EXPECT_EQ('x' + CSString("yz"), "xyz");

	// textUntil leaves pos on the separator, not behind it: "bcd" fills 2 to 4, so pos becomes 5.
	// The caller steps over the comma to 6 before reading on.
	uint32 pos = 2;
	EXPECT_EQ(CSString("a,bcd,e").textUntil(',', pos), "bcd");
	EXPECT_EQ(pos, 5u);
	pos = 6;
	EXPECT_EQ(CSString("a,bcd,e").textUntil(',', pos), "e");
	EXPECT_EQ(pos, 7u);
	// A start past the end gives nothing and pulls pos back to the length, here 2.
	pos = 40;
	EXPECT_EQ(CSString("ab").textUntil(',', pos), "");
	EXPECT_EQ(pos, 2u);
}

TEST(SString, CutBefore)
{
	// With absorb the separator vanishes; without it, it stays at the front of the rest. If the
	// separator is missing, the whole text is returned and nothing is left.
	struct Case
	{
		const char* text;
		bool absorb;
		const char* result;
		const char* rest;
	} cases[] = {
	    {"key=value", true, "key", "value"},
	    {"key=value", false, "key", "=value"},
	    {"key", true, "key", ""},
	    {"=v", true, "", "v"},
	};
	for (const Case& c : cases)
	{
		CSString s(c.text);
		EXPECT_EQ(s.cutBefore('=', true, c.absorb), c.result) << c.text;
		EXPECT_EQ(s, c.rest) << c.text;
	}
	CSString kept("key=value");
	// With the first flag false the string itself stays whole, even though absorb is true.
	EXPECT_EQ(kept.cutBefore('=', false, true), "key");
	EXPECT_EQ(kept, "key=value");

	// A null or empty separator acts like a missing one, so the whole text is cut.
	struct SepCase
	{
		const char* text;
		const char* sep;
		const char* result;
		const char* rest;
	} seps[] = {
	    {"a::b", "::", "a", "b"}, {"a::", "::", "a", ""},    {"ab", "::", "ab", ""},
	    {"ab", "", "ab", ""},     {"ab", nullptr, "ab", ""},
	};
	for (const SepCase& c : seps)
	{
		CSString s(c.text);
		EXPECT_EQ(s.cutBefore(c.sep, true), c.result) << c.text;
		EXPECT_EQ(s, c.rest) << c.text;
	}
}

TEST(SString, TrimAndCase)
{
	EXPECT_EQ(CSString("   ").trim(), "");
	EXPECT_EQ(CSString("\t ").trimLeft(), "");
	EXPECT_EQ(CSString("a \n").trimRight(), "a");
	// Byte 1A counts as blank at the ends, along with spaces, tabs and line breaks; the blank
	// inside stays.
	EXPECT_EQ(CSString("\x1a\r\n a b\t").trim(), "a b");
	EXPECT_EQ(CSString(" a ").trimLeft(), "a ");
	// Case changes touch ASCII letters only, so bytes such as E9 pass through whatever the locale.
	EXPECT_EQ(CSString("aZ_\xe9").upperCased(), "AZ_\xe9");
	EXPECT_EQ(CSString("Az_\xc9").lowerCased(), "az_\xc9");
}

TEST(SString, FindAndReplace)
{
	const CSString s("abcbc");
	EXPECT_EQ(s.find("bc"), 1u);
	EXPECT_EQ(s.find("bc", 2), 3u);
	// An empty search text finds nothing, unlike std::string::find, which would return 0.
	EXPECT_EQ(s.find(""), std::string::npos);
	EXPECT_EQ(s.find(nullptr), std::string::npos);
	EXPECT_EQ(s.find("bc", 5), std::string::npos);
	EXPECT_EQ(s.find("x"), std::string::npos);
	EXPECT_EQ(CSString("abc").findCaseless("BC"), 1u);
	EXPECT_EQ(CSString("aBcBC").findCaseless("bc", 2), 3u);
	EXPECT_EQ(CSString("abc").findCaseless("bcd"), std::string::npos);
	EXPECT_TRUE(s.contains("cb"));
	EXPECT_FALSE(s.contains("cc"));
	EXPECT_TRUE(s.contains('c'));
	EXPECT_FALSE(s.contains('z'));

	// The scan runs from the left without overlaps: the first two letters become "b" and the third
	// is too short a rest to match.
	EXPECT_EQ(CSString("aaa").replaced("aa", "b"), "ba");
	EXPECT_EQ(CSString("a.b.c").replaced(".", nullptr), "abc");
	EXPECT_EQ(CSString("abc").replaced("", "x"), "abc");
	EXPECT_EQ(CSString("abc").replaced(nullptr, "x"), "abc");
	// Inserted text is not searched again; otherwise replacing "x" by "xx" would never end.
	EXPECT_EQ(CSString("xax").replaced("x", "xx"), "xxaxx");
}

TEST(SString, CharacterClassesAndValidation)
{
	EXPECT_TRUE(CSString::isKeywordChar('_'));
	EXPECT_FALSE(CSString::isKeywordChar('-'));
	for (char c : std::string("#-./:\\_aZ9"))
		EXPECT_TRUE(CSString::isFileNameChar(c)) << c;
	EXPECT_FALSE(CSString::isFileNameChar(' '));
	EXPECT_FALSE(CSString::isFileNameChar('*'));
	EXPECT_TRUE(CSString::isHexDigitChar('f'));
	EXPECT_FALSE(CSString::isHexDigitChar('g'));
	EXPECT_EQ(CSString::hexDigitValue('F'), 15);
	EXPECT_EQ(CSString::hexDigitValue('a'), 10);
	EXPECT_EQ(CSString::hexDigitValue('7'), 7);
	// 0 is also the value of the digit '0', so a caller who needs to tell them apart asks
	// isHexDigitChar first.
	EXPECT_EQ(CSString::hexDigitValue('z'), 0);

	EXPECT_TRUE(CSString("_a1").isKeyword());
	EXPECT_FALSE(CSString("1a").isKeyword());
	EXPECT_FALSE(CSString("").isKeyword());
	EXPECT_FALSE(CSString("a-b").isKeyword());

	EXPECT_TRUE(CSString("").isValidText());
	EXPECT_TRUE(CSString("tab\there\r\n\x1a \xff").isValidText());

	VXTEST::CTextLogCapture capture;
	// The zero byte is appended on its own because a literal passed as a C string would end there.
	// It sits at index 2 and is accepted; the bell character, 7, at index 5 is the one reported.
	std::string bad("ab");
	bad += '\0';
	bad += "cd\a";
	EXPECT_FALSE(CSString(bad).isValidText());
	EXPECT_TRUE(capture.contains("string is not valid text due to character: 7 at index: 5"));
	EXPECT_FALSE(capture.contains("at index: 2"));
}

TEST(SString, Words)
{
	CSString s("  foo_bar(1)");
	// Blanks before the word go with it, and a word is either a run of keyword characters or one
	// other character, so "(" stops it.
	EXPECT_EQ(s.takeWord(true), "foo_bar");
	EXPECT_EQ(s, "(1)");
	EXPECT_EQ(CSString("  +x").peekWord(), "+");
	CSString blanks("   ");
	EXPECT_EQ(blanks.takeWord(true), "");
	EXPECT_EQ(blanks, "");
	// The blank after the first word stays in the rest.
	EXPECT_EQ(CSString("ab cd").afterFirstWord(), " cd");

	const CSString abc(" a b  c ");
	EXPECT_EQ(abc.wordCount(), 3u);
	EXPECT_EQ(abc.wordAt(0), "a");
	EXPECT_EQ(abc.wordAt(1), "b");
	EXPECT_EQ(abc.wordAt(2), "c");
	EXPECT_EQ(abc.wordAt(5), "");
	EXPECT_EQ(CSString("x=1;").wordCount(), 4u);

	// The pieces are added behind what the vector already holds.
	std::vector<CSString> words{"keep"};
	EXPECT_TRUE(CSString(" x = f(y) ").splitIntoWords(words));
	const std::vector<CSString> expected{"keep", "x", "=", "f", "(", "y", ")"};
	EXPECT_EQ(words, expected);
}

TEST(SString, Lines)
{
	CSString s("one\ntwo");
	EXPECT_EQ(s.takeLine(true), "one");
	// The line break is removed with the line, so the rest starts at the next line.
	EXPECT_EQ(s, "two");
	EXPECT_EQ(s.takeLine(true), "two");
	EXPECT_EQ(s, "");
	EXPECT_EQ(CSString("a\nb").peekLine(), "a");
	EXPECT_EQ(CSString("a\nb").afterFirstLine(), "b");

	const CSString text("a\n\nb\n");
	// lineCount and lineAt pass over empty lines, so this text has two lines. splitIntoLines below
	// keeps them: "a\n\nb" gives three.
	EXPECT_EQ(text.lineCount(), 2u);
	EXPECT_EQ(text.lineAt(0), "a");
	EXPECT_EQ(text.lineAt(1), "b");
	EXPECT_EQ(text.lineAt(2), "");

	// A line break ends a line and does not open another, so "\n" is one empty line and "" is
	// none. The \r before a \n is dropped.
	struct Case
	{
		const char* text;
		std::vector<CSString> lines;
	} cases[] = {
	    {"a\r\nb\n", {"a", "b"}}, {"\n", {""}}, {"", {}}, {"a\n\nb", {"a", "", "b"}}, {"x", {"x"}},
	};
	for (const Case& c : cases)
	{
		std::vector<CSString> lines;
		EXPECT_TRUE(CSString(c.text).splitIntoLines(lines));
		EXPECT_EQ(lines, c.lines) << c.text;
	}
}

TEST(SString, AppendJoined)
{
	CSString a;
	// A separator goes in only when the string already holds something. The empty first piece
	// leaves it empty, so "y" gets no comma.
	a.appendJoined({"", "y"}, ',');
	EXPECT_EQ(a, "y");
	CSString b("p");
	b.appendJoined({"q", "r"}, CSString(", "));
	EXPECT_EQ(b, "p, q, r");
	CSString c;
	// Once "x" is there, the empty piece still brings its separator, hence two slashes.
	c.appendJoined({"x", "", "z"}, '/');
	EXPECT_EQ(c, "x//z");
}

TEST(SString, StrictNumbers32)
{
	// The whole text must be a number within range, else the result is 0, which cannot be told
	// from a real zero. parseUint32 takes no sign, not even in "+1". parseInt32 accepts the signed
	// and the unsigned range and returns the bits unsigned, so "-1" gives 4294967295.
	struct Case
	{
		const char* text;
		sint32 sint;
		uint32 uint;
		uint32 intAsUnsigned;
	} cases[] = {
	    {"-2147483648", INT32_MIN, 0, 2147483648u},
	    {"2147483647", INT32_MAX, 2147483647u, 2147483647u},
	    {"2147483648", 0, 2147483648u, 2147483648u},
	    {"4294967295", 0, 4294967295u, 4294967295u},
	    {"4294967296", 0, 0, 0},
	    {"-2147483649", 0, 0, 0},
	    {"+1", 1, 0, 1},
	    {"-1", -1, 0, 4294967295u},
	    {"+", 0, 0, 0},
	    {"-", 0, 0, 0},
	    {"12a", 0, 0, 0},
	    {"007", 7, 7, 7},
	    {" 7", 0, 0, 0},
	    {"", 0, 0, 0},
	    {"99999999999999999999999", 0, 0, 0},
	};
	for (const Case& c : cases)
	{
		const CSString s(c.text);
		EXPECT_EQ(s.parseSint32(), c.sint) << c.text;
		EXPECT_EQ(s.parseUint32(), c.uint) << c.text;
		EXPECT_EQ(s.parseInt32(), c.intAsUnsigned) << c.text;
	}
}

TEST(SString, StrictNumbers64)
{
	struct Case
	{
		const char* text;
		sint64 sint;
		uint64 uint;
		uint64 intAsUnsigned;
	} cases[] = {
	    {"-9223372036854775808", INT64_MIN, 0, 9223372036854775808ull},
	    {"9223372036854775807", INT64_MAX, 9223372036854775807ull, 9223372036854775807ull},
	    {"9223372036854775808", 0, 9223372036854775808ull, 9223372036854775808ull},
	    {"18446744073709551615", 0, 18446744073709551615ull, 18446744073709551615ull},
	    {"18446744073709551616", 0, 0, 0},
	    {"-9223372036854775809", 0, 0, 0},
	    {"-1", -1, 0, 18446744073709551615ull},
	    {"1x", 0, 0, 0},
	};
	for (const Case& c : cases)
	{
		const CSString s(c.text);
		EXPECT_EQ(s.parseSint64(), c.sint) << c.text;
		EXPECT_EQ(s.parseUint64(), c.uint) << c.text;
		EXPECT_EQ(s.parseInt64(), c.intAsUnsigned) << c.text;
	}
	// parseDouble is lenient where the integer parsers are strict: it skips leading blanks and
	// stops at the first character that does not fit.
	EXPECT_DOUBLE_EQ(CSString("2.5e1xyz").parseDouble(), 25.0);
	EXPECT_DOUBLE_EQ(CSString(" -0.125").parseDouble(), -0.125);
	EXPECT_DOUBLE_EQ(CSString("abc").parseDouble(), 0.0);
}

TEST(SString, FileRoundTrip)
{
	std::string bytes("line1\r\nline2\n");
	// Zero, FF and mixed line endings show that the file is handled as raw bytes.
	bytes += '\0';
	bytes += "\xff tail";
	const CSString content(bytes);
	// A directory of its own, so that files other tests leave do not count.
	std::filesystem::create_directory("sstring_rt");
	ASSERT_TRUE(content.writeToFile("sstring_rt/rt.bin"));
	EXPECT_EQ(slurp("sstring_rt/rt.bin"), bytes);
	CSString back;
	EXPECT_TRUE(back.readFromFile("sstring_rt/rt.bin"));
	EXPECT_EQ(back, content);

	// An empty string gives an empty file.
	ASSERT_TRUE(CSString().writeToFile("sstring_rt/empty.bin"));
	EXPECT_TRUE(std::filesystem::exists("sstring_rt/empty.bin"));
	EXPECT_EQ(std::filesystem::file_size("sstring_rt/empty.bin"), 0u);
	// Starts non-empty to show that reading an empty file clears the old content.
	CSString e("x");
	EXPECT_TRUE(e.readFromFile("sstring_rt/empty.bin"));
	EXPECT_EQ(e, "");

	// Nothing but the destination is left behind.
	for (const auto& entry : std::filesystem::directory_iterator("sstring_rt"))
		EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(SString, FileFailures)
{
	// A failed read must not leave the old text behind.
	CSString missing("stale");
	EXPECT_FALSE(missing.readFromFile("no_such_file.txt"));
	EXPECT_EQ(missing, "");

	VXTEST::CTextLogCapture capture;
	// create_directory does not fail if the directory is still there from an earlier run.
	std::filesystem::create_directory("a_dir");
	EXPECT_FALSE(CSString("x").writeToFile("missing_dir/x.txt"));
	EXPECT_TRUE(capture.contains("Failed to open file for writing: missing_dir/x.txt"));

	// A directory reads short.
	CSString dir;
	EXPECT_FALSE(dir.readFromFile("a_dir"));
}

TEST(SString, WriteIfDifferentWritesOnce)
{
	VXTEST::CTextLogCapture capture;
	const CSString text("same content");
	ASSERT_TRUE(text.writeToFileIfDifferent("once.txt"));
	EXPECT_TRUE(capture.contains("CSSWTF Wrote 12 bytes to file once.txt"));
	struct stat before;
	ASSERT_EQ(::stat("once.txt", &before), 0);
	// Without this the message of the first write would still be found below.
	capture.clear();
	ASSERT_TRUE(text.writeToFileIfDifferent("once.txt"));
	EXPECT_TRUE(capture.contains("IGNORED because file already contains correct data"));
	EXPECT_FALSE(capture.contains("CSSWTF Wrote"));
	struct stat after;
	ASSERT_EQ(::stat("once.txt", &after), 0);
	// A new file put in place of the old one would have its own inode, so equal numbers show that
	// the file was left alone.
	EXPECT_EQ(before.st_ino, after.st_ino);

	// Same size, other bytes: written.
	ASSERT_TRUE(CSString("SAME content").writeToFileIfDifferent("once.txt"));
	// The file ends up different from text, so another run in the same directory writes again at
	// the first step.
	EXPECT_EQ(slurp("once.txt"), "SAME content");
}
