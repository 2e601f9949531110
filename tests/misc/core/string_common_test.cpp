/*
 * Checks the text helpers and their neighbours: formatting into fixed buffers, number parsing,
 * case and escape handling, splitting, wildcards, line rasterising, UTF-16 strings and the label
 * tables. Most tests drive one function from a table of inputs and expected results, printing the
 * input when a row fails. Outputs are often filled with junk first, to tell a function that
 * replaces its output from one that adds to it or leaves it alone. The label tests share
 * process-wide state, the warning log, the load proxy and the labels-only switch, so they undo
 * whatever they install before returning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <map>
#include <limits>
#include <string>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/i18n.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/ucstring.h"

using namespace VXMISC;

TEST(Formatting, ToStringAndFormatToBuffer)
{
	EXPECT_EQ(toString("%s-%d", "a", 5), "a-5");
	// Text over the limit is cut without an error: of 3000 characters 2047 remain.
	EXPECT_EQ(toString("%s", std::string(3000, 'q').c_str()), std::string(2047, 'q'));
	EXPECT_EQ(toString(sint32(-3)), "-3");
	EXPECT_EQ(toString(uint32(4000000000u)), "4000000000");
	EXPECT_EQ(toString(1.5f), "1.500000");
	EXPECT_EQ(toString(0.25), "0.250000");
	EXPECT_EQ(toString(true), "1");
	EXPECT_EQ(toString(false), "0");

	char buffer[4];
	// The size counts the terminating zero. Four bytes hold "abc" exactly and return 3, while
	// "abcd" needs a fifth, so the call returns -1 and still leaves the terminated prefix "abc".
	EXPECT_EQ(formatToBuffer(buffer, 4, "%s", "abcdef"), -1);
	EXPECT_STREQ(buffer, "abc");
	EXPECT_EQ(formatToBuffer(buffer, 4, "%s", "abc"), 3);
	EXPECT_STREQ(buffer, "abc");
	EXPECT_EQ(formatToBuffer(buffer, 4, "%s", "abcd"), -1);
	EXPECT_STREQ(buffer, "abc");
	EXPECT_EQ(formatToBuffer(nullptr, 4, "x"), -1);
}

namespace
{
// Turns a variable argument list into the va_list that formatAndCut takes. The result is held in n
// because va_end must run before the return.
uint32 cutInto(char* buffer, uint32 size, bool* cut, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	uint32 n = formatAndCut(buffer, size, format, args, cut);
	va_end(args);
	return n;
}
} // namespace

// Exceptions, fatal errors, log lines and toString all cut through this one routine.
TEST(Formatting, OneCutRuleForEveryFixedBuffer)
{
	// A size of 1 has room for the terminator alone, so even "a" keeps nothing and counts as cut,
	// while an empty text in four bytes is complete.
	const struct
	{
		uint32 size;
		const char* text;
		uint32 kept;
		bool cut;
	} cases[] = {
	    {4, "abc", 3, false}, {4, "abcd", 3, true}, {4, "", 0, false}, {1, "a", 0, true}, {8, "abcdef", 6, false},
	};
	for (const auto& c : cases)
	{
		char buffer[8];
		// Starts as the opposite of the expected flag, so a routine that forgot to write it on
		// either path would fail here.
		bool cut = !c.cut;
		EXPECT_EQ(cutInto(buffer, c.size, &cut, "%s", c.text), c.kept) << c.text;
		EXPECT_EQ(cut, c.cut) << c.text;
		EXPECT_EQ(std::string(buffer), std::string(c.text).substr(0, c.kept));
	}
	// Both outputs start out wrong on purpose: a null format has to empty the buffer, clear the
	// flag and return 0.
	char buffer[4] = "xyz";
	bool cut = true;
	EXPECT_EQ(cutInto(buffer, 4, &cut, nullptr), 0u);
	EXPECT_FALSE(cut);
	EXPECT_STREQ(buffer, "");
	// The kept length counts an embedded zero, as the runtime's does.
	EXPECT_EQ(toString("a%cb", 0), std::string("a\0b", 3));
	EXPECT_EQ(std::string(Exception("%s", std::string(3000, 'e').c_str()).what()), std::string(2047, 'e'));
}

TEST(Parsing, FromStringChecksThe32BitRange)
{
	// Leading blanks, a plus sign and trailing letters are accepted, but a minus sign refuses the
	// text even after a digit, as in "4-2". 4294967295 is the largest value that fits; one more is
	// refused, as is a number too long for 64 bits.
	struct
	{
		const char* text;
		bool ok;
		uint32 value;
	} unsignedCases[] = {
	    {"42", true, 42},         {" 42abc", true, 42},
	    {"4-2", false, 0},        {"-1", false, 0},
	    {"4294967296", false, 0}, {"4294967295", true, 4294967295u},
	    {"", false, 0},           {"+7", true, 7},
	    {"abc", false, 0},        {"99999999999999999999", false, 0},
	};
	for (auto& c : unsignedCases)
	{
		// The 123 must disappear in every row: a refused text sets the value to 0 instead of
		// leaving the caller's old one.
		uint32 v = 123;
		EXPECT_EQ(fromString(c.text, v), c.ok) << c.text;
		EXPECT_EQ(v, c.value) << c.text;
	}
	// Both ends of the signed range are accepted and the next number beyond each is refused, not
	// wrapped or clamped.
	struct
	{
		const char* text;
		bool ok;
		sint32 value;
	} signedCases[] = {
	    {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"-2147483649", false, 0},
	    {"2147483647", true, INT32_MAX},  {" -12x", true, -12},     {"x", false, 0},
	};
	for (auto& c : signedCases)
	{
		sint32 v = 123;
		EXPECT_EQ(fromString(c.text, v), c.ok) << c.text;
		EXPECT_EQ(v, c.value) << c.text;
	}
}

TEST(CaseConversion, OnlyAsciiLetters)
{
	// The literal is split because B and C are hex digits and would otherwise be read as part of
	// the \xC4 escape. Bytes above 127 stay as they are, whatever letter a code page gives them.
	EXPECT_EQ(toLower("\xC4"
	                  "BC"),
	          "\xC4"
	          "bc");
	EXPECT_EQ(toUpper("a\xE4z1"), "A\xE4Z1");
	EXPECT_EQ(toLower('Q'), 'q');
	char text[] = "MiXeD \xC4";
	toLowerInPlace(text);
	EXPECT_STREQ(text, "mixed \xC4");
	toUpperInPlace(text);
	EXPECT_STREQ(text, "MIXED \xC4");
	// A null pointer is accepted and ignored by both in-place forms.
	toLowerInPlace(nullptr);
	toUpperInPlace(nullptr);
}

TEST(GroupThousands, UsesTheLocalisedSeparator)
{
	// No language is loaded: the separator is the placeholder text, read once.
	const std::string sep = "<NotExist:uiThousandsSeparator>";
	// Four digits stay ungrouped; separators begin at five. Groups of three are counted from the
	// right, so 1234567 splits as 1, 234, 567.
	EXPECT_EQ(groupThousands("1234"), "1234");
	EXPECT_EQ(groupThousands("12345"), "12" + sep + "345");
	EXPECT_EQ(groupThousands("123456"), "123" + sep + "456");
	EXPECT_EQ(groupThousands("1234567"), "1" + sep + "234" + sep + "567");
	EXPECT_EQ(groupThousands(""), "");
}

TEST(PrintableBytes, ReplacesAndLimits)
{
	// The tab, the percent sign and 0xff each turn into a question mark, so the length stays the
	// same.
	std::vector<uint8> bytes = {'a', 0x09, '%', 'z', 0xff};
	EXPECT_EQ(printableFromBytes(bytes, false), "a??z?");
	EXPECT_EQ(printableFromBytes({}, true), "");
	// With the flag set, 1000 bytes pass unchanged but 1001 give 1036 characters, more than went
	// in: the limit also adds text of its own. Without the flag nothing is shortened.
	EXPECT_EQ(printableFromBytes(std::vector<uint8>(1001, 'x'), true).size(), 1036u);
	EXPECT_EQ(printableFromBytes(std::vector<uint8>(1000, 'x'), true), std::string(1000, 'x'));
	EXPECT_EQ(printableFromBytes(std::vector<uint8>(1001, 'x'), false).size(), 1001u);
}

TEST(EscapeForDisplay, ControlBytesAndBrokenUtf8AsHexLongTextCutBetweenCharacters)
{
	const struct
	{
		// Newline and tab pass through; other control bytes and bytes that form no valid UTF-8
		// become \x plus two hex digits. The zero byte is appended as a counted string because a
		// literal would end at it.
		std::string Text, Shown;
	} cases[] = {
	    {"plain name.shape", "plain name.shape"},
	    {"line\nand\ttab", "line\nand\ttab"},
	    {"esc\x1b[2J bell\x07 del\x7f nul" + std::string(1, '\0'), "esc\\x1b[2J bell\\x07 del\\x7f nul\\x00"},
	    {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
	    {"stray \xff cut \xc3 overlong \xc0\xaf", "stray \\xff cut \\xc3 overlong \\xc0\\xaf"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(escapeForDisplay(c.Text), c.Shown) << c.Text;
	// A megabyte of name shows its two ends; a cut falls between the bytes of no character.
	const std::string huge = std::string(1 << 20, 'a') + "\x01";
	// The cut is made on the source bytes and escaping comes after: the tail is 127 letters plus
	// the byte 0x01, 128 source bytes that show as 131 characters.
	EXPECT_EQ(escapeForDisplay(huge, ShownNameBytes), std::string(128, 'a') + "..." + std::string(127, 'a') + "\\x01");
	std::string accents;
	for (int i = 0; i < 200; ++i)
		accents += "\xc3\xa9";
	// Half of 9 leaves four bytes for each end. The head's fourth byte would be the first half of
	// an accent, so it stops at three, "x" and one accent; the tail's four bytes are exactly two
	// accents.
	const std::string cut = escapeForDisplay("x" + accents, 9);
	EXPECT_EQ(cut, "x\xc3\xa9..." + std::string("\xc3\xa9\xc3\xa9"));
	EXPECT_EQ(escapeForDisplay("short", 9), "short");
}

TEST(Split, NonEmptyPieces)
{
	// The old entry must vanish, since the call replaces the list. Leading, doubled and trailing
	// separators yield no empty pieces.
	std::vector<std::string> pieces = {"old"};
	splitStringNonEmpty(std::string(",a,,b,"), std::string(","), pieces);
	EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b"}));
	splitStringNonEmpty(std::string("a"), std::string(","), pieces);
	EXPECT_EQ(pieces, (std::vector<std::string>{"a"}));
	splitStringNonEmpty(std::string(""), std::string(","), pieces);
	EXPECT_TRUE(pieces.empty());
	// A separator of several characters is matched as a whole, not as a set of characters.
	splitStringNonEmpty(std::string("a<>b<><>c"), std::string("<>"), pieces);
	EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c"}));

	std::vector<ucstring> u;
	splitStringNonEmpty(ucstring("x--y"), ucstring("-"), u);
	ASSERT_EQ(u.size(), 2u);
	EXPECT_EQ(u[1].toString(), "y");

	// An empty separator raises one assertion, and the call still returns the whole text as a
	// single piece.
	VXTEST::CAssertCounter counter;
	splitStringNonEmpty(std::string("abc"), std::string(""), pieces);
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(pieces, (std::vector<std::string>{"abc"}));
}

TEST(Wildcard, FollowsItsOwnRules)
{
	// A star matches any run, even an empty one, and must be able to try again: in "abcbc" the
	// first "bc" is not the end, so "a*bc" has to go on to the second. A star followed by a
	// question mark or another star matches nothing here, a text holding a star fails against
	// "a*", and letter case counts.
	struct
	{
		const char* text;
		const char* pattern;
		bool match;
	} cases[] = {
	    {"abc", "a*c", true},    {"abc", "*", true},       {"", "*", true},        {"abc", "a*?", false},
	    {"abcbc", "a*bc", true}, {"ab", "ab?", false},     {"a*b", "a*", false},   {"abc", "A*", false},
	    {"abc", "abc", true},    {"abc", "a?c", true},     {"", "", true},         {"a", "", false},
	    {"abcd", "*cd", true},   {"abxcd", "a*c*d", true}, {"xaxb", "*a*b", true}, {"abc", "a**c", false},
	    {"abc", "*?", false},    {"a", "a*", true},        {"abab", "*ab", true},
	};
	for (auto& c : cases)
		EXPECT_EQ(matchWildcard(std::string(c.text), std::string(c.pattern)), c.match) << c.text << " ~ " << c.pattern;
	EXPECT_FALSE(matchWildcard(nullptr, "*"));
}

TEST(GridLines, AllCellsAndRounded)
{
	// The old cell must be gone afterwards. The segment crosses y = 1 exactly at x = 2, a grid
	// corner, and cell (1,1), touched only at that corner, is listed too.
	std::vector<TGridCell> cells = {{9, 9}};
	rasterLineAllCells(0.5f, 0.5f, 3.5f, 1.5f, cells);
	EXPECT_EQ(cells, (std::vector<TGridCell>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}));
	rasterLineAllCells(2.2f, 3.7f, 2.2f, 3.7f, cells);
	EXPECT_EQ(cells, (std::vector<TGridCell>{{2, 3}}));
	// Reversed end points give the same cells; a steep segment walks the rows.
	rasterLineAllCells(3.5f, 1.5f, 0.5f, 0.5f, cells);
	EXPECT_EQ(cells, (std::vector<TGridCell>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}));
	rasterLineAllCells(0.5f, 0.5f, 0.5f, 2.5f, cells);
	EXPECT_EQ(cells, (std::vector<TGridCell>{{0, 0}, {0, 1}, {0, 2}}));

	// Unlike the all-cells form, this one appends, so {7,7} stays in front. It gives one point per
	// step along the longer axis: at x = 1 the height 0.33 rounds to 0, at x = 2 the height 0.67
	// rounds to 1.
	std::vector<TGridCell> points = {{7, 7}};
	rasterLineRounded(0, 0, 3, 1, points);
	EXPECT_EQ(points, (std::vector<TGridCell>{{7, 7}, {0, 0}, {1, 0}, {2, 1}, {3, 1}}));
	points.clear();
	rasterLineRounded(1.2f, 1.2f, 1.2f, 1.2f, points);
	EXPECT_EQ(points, (std::vector<TGridCell>{{1, 1}}));

	// Segments the walk cannot finish are refused with a warning, not walked forever.
	const float inf = std::numeric_limits<float>::infinity();
	// 1e20 is finite but far beyond any 32-bit cell index, so a test for infinity and NaN alone
	// would let it through.
	for (float bad : {inf, std::nanf(""), 1e20f})
	{
		cells = {{1, 1}};
		rasterLineAllCells(0, 0, bad, 1, cells);
		EXPECT_TRUE(cells.empty());
		// Cleared by hand because the rounded form appends; the all-cells form has to empty its
		// list itself even when it refuses.
		points.clear();
		rasterLineRounded(0, 0, bad, 1, points);
		EXPECT_TRUE(points.empty());
	}
}

TEST(UcString, Utf8BothWays)
{
	// U+07FF and U+0800 sit on either side of the step from two to three bytes.
	struct
	{
		std::u16string units;
		std::string utf8;
	} roundTrips[] = {
	    {u"\u00e9", "\xC3\xA9"},
	    {u"\u20ac", "\xE2\x82\xAC"},
	    {u"A", "A"},
	    {u"\U0001F600", "\xF0\x9F\x98\x80"}, // a surrogate pair and back
	    {u"\u07ff\u0800", "\xDF\xBF\xE0\xA0\x80"},
	};
	for (auto& c : roundTrips)
	{
		ucstring u(c.units);
		EXPECT_EQ(u.toUtf8(), c.utf8);
		ucstring back;
		back.fromUtf8(c.utf8);
		EXPECT_EQ(std::u16string(back), c.units);
	}
	// Half a surrogate pair is not dropped or replaced: its value 0xD83D is written as an ordinary
	// three-byte sequence.
	ucstring lone(std::u16string(1, char16_t(0xD83D)));
	EXPECT_EQ(lone.toUtf8(), "\xED\xA0\xBD");
	ucstring emoji;
	emoji.fromUtf8("\xF0\x9F\x98\x80");
	EXPECT_EQ(emoji.size(), 2u);
	// 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, are added to 0xD800 and its lower
	// ten, 0x200, to 0xDC00.
	EXPECT_EQ(emoji[0], 0xD83D);
	EXPECT_EQ(emoji[1], 0xDE00);

	// Bytes that do not form UTF-8 are widened one to one, so Latin-1 input survives. The
	// five-byte row is well formed but decodes to 0x200000, above the last code point, and gives a
	// single U+FFFD.
	struct
	{
		std::string bytes;
		std::u16string units;
	} decodes[] = {
	    {"\x41\xE9\x42", u"\u0041\u00e9\u0042"}, // Latin-1 inside ASCII: byte widening
	    {"\xC3", u"\u00c3"},                     // cut sequence
	    {"\x80"
	     "abc",
	     u"\u0080abc"},
	    {"\xFF", u"\u00ff"},
	    {"\xC0\x80", std::u16string(1, char16_t(0))}, // overlong forms decode to their value
	    {"\xF8\x88\x80\x80\x80", u"\ufffd"},          // beyond Unicode
	    {"", u""},
	};
	for (auto& d : decodes)
	{
		ucstring u(u"junk");
		u.fromUtf8(d.bytes);
		EXPECT_EQ(std::u16string(u), d.units);
	}
}

TEST(UcString, NarrowAndWiden)
{
	ucstring u;
	// Assigning a narrow string widens byte by byte and does not decode UTF-8. Going back, a unit
	// that does not fit in a byte, such as U+20AC, becomes a question mark.
	u = "\xE9t\xE9";
	EXPECT_EQ(u.size(), 3u);
	EXPECT_EQ(u[0], 0xE9);
	EXPECT_EQ(u.toString(), "\xE9t\xE9");
	ucstring wide(u"a\u20acb");
	EXPECT_EQ(wide.toString(), "a?b");
	u += std::string("\xFF");
	// The byte has to arrive as 0x00FF; widening through a signed char would give 0xFFFF.
	EXPECT_EQ(u.back(), 0xFF);
}

TEST(I18N, MissingLabelsWarnOnce)
{
	// Has to come before WarningLog is used. The displayer is a local object, so it is taken off
	// the log again before the test ends.
	initDebugLogs();
	VXTEST::CRecordingDisplayer warnings;
	WarningLog->addDisplayer(&warnings);
	EXPECT_EQ(CI18N::get("").size(), 0u);
	EXPECT_EQ(CI18N::get("uiNothing").toString(), "<NotExist:uiNothing>");
	EXPECT_EQ(CI18N::get("uiNothing").toString(), "<NotExist:uiNothing>");
	// Labels-only mode returns the label itself and adds no warning, as the single recorded line
	// below proves. The switch is static and must be reset, or later lookups in the process would
	// return bare labels.
	CI18N::labelsOnly = true;
	EXPECT_EQ(CI18N::get("uiLabel").toString(), "uiLabel");
	CI18N::labelsOnly = false;
	WarningLog->removeDisplayer(&warnings);
	EXPECT_EQ(warnings.texts(),
	          std::vector<std::string>{"I18N: The string uiNothing did not exist in language  (display once)\n"});
	EXPECT_TRUE(CI18N::hasTranslation(""));
	EXPECT_FALSE(CI18N::hasTranslation("uiNothing"));
}

namespace
{
// Hands out fixed texts by file name and records what was asked.
struct CFixedTexts : ILoadProxy
{
	// Looked up with operator[], so a name without an entry reads as an empty text.
	std::map<std::string, std::string> Files;
	std::vector<std::string> Asked;
	void loadStringFile(const std::string& fileName, ucstring& text) override
	{
		Asked.push_back(fileName);
		// The loader must hand over an empty string; leftovers from an earlier file would show up
		// here.
		EXPECT_TRUE(text.empty());
		text.fromUtf8(Files[fileName]);
	}
};
} // namespace

TEST(I18N, StringFilesThroughTheLoadProxy)
{
	initDebugLogs();
	VXTEST::CRecordingDisplayer warnings;
	WarningLog->addDisplayer(&warnings);
	CFixedTexts proxy;
	// Covers comments before and after the entries, a value that runs over a line end, escapes and
	// a label given twice.
	proxy.Files["fr.uxt"] = "// comment\nLanguageName [Fran\xC3\xA7"
	                        "ais]\nuiThousandsSeparator [ ]\n"
	                        "multi [a\nb\\tc\\]]\ndup [1] dup [2]  \n/* tail */ ";
	proxy.Files["bad.uxt"] = "LanguageName [x] label [y] -oops [z]";
	proxy.Files["blank.uxt"] = "  \n ";
	proxy.Files["open.uxt"] = "LanguageName [x] other x";
	CI18N::setLoadProxy(&proxy);

	CI18N::StrMapContainer table;
	EXPECT_TRUE(CI18N::loadFileIntoMap("fr.uxt", table));
	EXPECT_EQ(table["LanguageName"].toUtf8(), "Fran\xC3\xA7"
	                                          "ais");
	EXPECT_EQ(table["uiThousandsSeparator"].toString(), " ");
	// The raw line end inside the brackets is dropped, while the written \t becomes a tab and \] a
	// bracket that does not close the value.
	EXPECT_EQ(table["multi"].toString(), "ab\tc]");
	// The first of two equal labels wins, and the duplicate only warns: the load above still
	// returned true.
	EXPECT_EQ(table["dup"].toString(), "1");

	CI18N::StrMapContainer other;
	EXPECT_FALSE(CI18N::loadFileIntoMap("bad.uxt", other));
	EXPECT_EQ(other.size(), 2u); // LanguageName and label: entries before the error stay
	other.clear();
	EXPECT_FALSE(CI18N::loadFileIntoMap("blank.uxt", other));
	EXPECT_FALSE(CI18N::loadFileIntoMap("open.uxt", other));
	// The proxy lives on this test's stack, so it has to be unregistered before the function
	// returns.
	CI18N::setLoadProxy(nullptr);
	WarningLog->removeDisplayer(&warnings);

	EXPECT_EQ(proxy.Asked, (std::vector<std::string>{"fr.uxt", "bad.uxt", "blank.uxt", "open.uxt"}));
	std::vector<std::string> texts = warnings.texts();
	auto has = [&](const std::string& line)
	{ return std::find(texts.begin(), texts.end(), line + "\n") != texts.end(); };
	EXPECT_TRUE(has("I18N: Error in fr.uxt, the label dup exists twice !"));
	EXPECT_TRUE(has("I18N: Error reading label field in bad.uxt. Stop reading after label."));
	EXPECT_TRUE(has("I18N: Error reading label field in blank.uxt. Stop reading after nothing."));
	EXPECT_TRUE(has("I18N: Error reading text for label other in open.uxt. Stop reading."));
}
