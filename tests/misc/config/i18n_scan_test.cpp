// Text scanning, marked strings and text hashes.
#include <gtest/gtest.h>

#include <string>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/i18n.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

ucstring u(const std::string& s)
{
	ucstring r;
	r.fromUtf8(s);
	return r;
}

std::string n(const ucstring& s)
{
	return s.toUtf8();
}

// Hooks a recording displayer into the shared warning log for the length of one test, so that a
// test can compare the exact text of the message a parser gave.
struct ScanFixture : testing::Test
{
	CRecordingDisplayer Warnings{"WARNINGS"};
	void SetUp() override
	{
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
	}
	// The log was handed the address of a fixture member, so it must let go of it before the
	// fixture is destroyed.
	void TearDown() override { WarningLog->removeDisplayer(&Warnings); }
	// Gives an empty string when nothing was recorded, which lets a case without a warning be
	// compared in the same way as the others.
	std::string lastWarning() const { return Warnings.Lines.empty() ? "" : Warnings.Lines.back().Text; }
};

} // namespace

TEST(I18NScan, RemoveComments)
{
	const struct
	{
		const char* In;
		const char* Out;
	} cases[] = {
	    {"ab // c\nde", "ab de"},
	    {"a/**/b", "ab"},
	    {"a/*/b", "ab"},
	    {"a/*/ */b", "a */b"},
	    {"[x // y /* z]w", "[x // y /* z]w"},
	    {"a/b", "a/b"},
	    {"a/", "a/"},
	    {"ab /* open", "ab "},
	    {"ab [open // x", "ab [open // x"},
	    {"a//*b*/c\nd", "ad"},
	};
	for (const auto& c : cases)
	{
		ucstring t = u(c.In);
		CI18N::removeComments(t);
		EXPECT_EQ(n(t), c.Out) << c.In;
	}
}

TEST(I18NScan, LabelsTokensWhiteSpaceAndLines)
{
	// Letters, digits, '_' and '@' belong to a label, and the scan stops on the first other
	// character. On '[' there is no label: the call fails and leaves the iterator where it was.
	ucstring t = u("ab_C@9[x");
	ucstring::const_iterator it = t.begin();
	std::string label;
	EXPECT_TRUE(CI18N::parseLabel(it, t.end(), label));
	EXPECT_EQ(label, "ab_C@9");
	EXPECT_EQ(*it, '[');
	EXPECT_FALSE(CI18N::parseLabel(it, t.end(), label));
	EXPECT_EQ(*it, '[');

	// Blanks before the token are skipped. A match ends just after the token, while a failed match
	// puts the iterator back before the skipped blanks.
	ucstring inc = u("  include!");
	it = inc.begin();
	EXPECT_TRUE(CI18N::matchToken("include", it, inc.end()));
	EXPECT_EQ(*it, '!');
	ucstring cut = u(" inc");
	it = cut.begin();
	EXPECT_FALSE(CI18N::matchToken("include", it, cut.end()));
	EXPECT_TRUE(it == cut.begin());

	// With false as last argument a line end stops the skipping, so the first call passes " \t"
	// and halts on '\r'; the second takes "\r\n" too. Comments count as white space and are
	// collected without the blanks before them. A line comment keeps its own newline, a block
	// comment gets "\r\n" added.
	ucstring ws = u(" \t\r\nx // c\ny");
	it = ws.begin();
	CI18N::skipWhiteSpace(it, ws.end(), nullptr, false);
	EXPECT_EQ(*it, '\r');
	CI18N::skipWhiteSpace(it, ws.end());
	EXPECT_EQ(*it, 'x');
	++it;
	ucstring comments;
	CI18N::skipWhiteSpace(it, ws.end(), &comments);
	EXPECT_EQ(*it, 'y');
	EXPECT_EQ(n(comments), "// c\n");
	ucstring block = u("/* b */z");
	it = block.begin();
	comments.clear();
	CI18N::skipWhiteSpace(it, block.end(), &comments);
	EXPECT_EQ(*it, 'z');
	EXPECT_EQ(n(comments), "/* b */\r\n");

	ucstring lines = u("a\nb");
	it = lines.begin();
	uint32 count = 0;
	CI18N::skipLine(it, lines.end(), count);
	EXPECT_EQ(*it, 'b');
	// The last line has no newline, so this call reaches the end without adding to the count.
	CI18N::skipLine(it, lines.end(), count);
	EXPECT_TRUE(it == lines.end());
	EXPECT_EQ(count, 1u);
}

TEST_F(ScanFixture, ParseMarkedString)
{
	// A failed parse still leaves in the result what was read before the error. Raw tabs and
	// carriage returns are dropped from the text, and so are raw newlines unless AllowNewLine is
	// false, where they end the parse with an error. The escape \d stands for a backspace, and a
	// lone backslash at the end of the input is kept as text.
	const struct
	{
		const char* In;
		bool AllowNewLine;
		bool Ok;
		const char* Out;
		const char* Warning;
	} cases[] = {
	    {"[a\\nb]", true, true, "a\nb", nullptr},
	    {"[a\\tb\\d\\]\\[\\\\]", true, true, "a\tb\b][\\", nullptr},
	    {"[a\tb\rc]", true, true, "abc", nullptr},
	    {"[a\nb]", true, true, "ab", nullptr},
	    {"[a\nb]", false, false, "a", "I18N: Missing end of delimited string (Delimiters : '[' - ']')\n"},
	    {"[a\\qb]", true, false, "a", "I18N: Ignoring unknown escape code \\q (char value : 113)\n"},
	    {"[a[b]", true, false, "a",
	     "I18N: Found a non escaped openmark [ in a delimited string (Delimiters : '[' - ']')\n"},
	    {"[ab", true, false, "ab", "I18N: Missing end of delimited string (Delimiters : '[' - ']')\n"},
	    {"x[ab]", true, false, "", "I18N: Malformed or non existent delimited string (Delimiters : '[' - ']')\n"},
	    {"[ab\\", true, false, "ab\\", "I18N: Missing end of delimited string (Delimiters : '[' - ']')\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.In);
		// Without this, a warning from the case before would be taken for one of this case.
		Warnings.clear();
		ucstring t = u(c.In), r;
		ucstring::const_iterator it = t.begin();
		EXPECT_EQ(CI18N::parseMarkedString('[', ']', it, t.end(), r, c.AllowNewLine), c.Ok);
		EXPECT_EQ(n(r), c.Out);
		EXPECT_EQ(lastWarning(), c.Warning ? c.Warning : "");
	}

	// With the same mark on both sides, an escaped mark is text and the next one ends the string.
	ucstring q = u("\"a\\\"b\"c\"");
	ucstring::const_iterator it = q.begin();
	ucstring r;
	EXPECT_TRUE(CI18N::parseMarkedString('"', '"', it, q.end(), r));
	EXPECT_EQ(n(r), "a\"b");
	// On success the iterator stands one past the closing mark.
	EXPECT_EQ(*it, 'c');
}

TEST(I18NScan, MarkedStringsRoundTrip)
{
	// The real tab is written as two characters, a backslash and a 't', and the closing mark gets
	// a backslash.
	EXPECT_EQ(n(CI18N::makeMarkedString('[', ']', u("a\t]"))), "[a\\t\\]]");
	// Backslashes and opening marks are escaped, so that every text reads back as written.
	EXPECT_EQ(n(CI18N::makeMarkedString('[', ']', u("a\\n["))), "[a\\\\n\\[]");

	const char* texts[] = {
	    "", "plain", "a\\nb", "[x]", "tab\tand\nline", "\\", "end\\", "\"q\"", "\xC3\xA9\xE2\x82\xAC"};
	const ucchar marks[][2] = {{'[', ']'}, {'"', '"'}};
	for (const auto& m : marks)
	{
		for (const char* text : texts)
		{
			SCOPED_TRACE(text);
			const ucstring written = CI18N::makeMarkedString(m[0], m[1], u(text));
			// Both settings must read the text back: newlines are written as an escape, so no raw
			// one is left for the strict setting to refuse.
			for (bool allowNewLine : {true, false})
			{
				ucstring::const_iterator it = written.begin();
				ucstring back;
				EXPECT_TRUE(CI18N::parseMarkedString(m[0], m[1], it, written.end(), back, allowNewLine));
				EXPECT_EQ(n(back), text);
				EXPECT_TRUE(it == written.end());
			}
		}
	}
}

TEST(I18NScan, Hashes)
{
	EXPECT_EQ(CI18N::makeHash(ucstring()), 0u);
	// "A": the bytes 41 00 cycled over 64 additions.
	uint8 expected[8] = {0, 0, 0, 0, 0, 0, 0, 0};
	// Addition i uses the byte rotated left by i % 8 and goes to slot (i / 2) % 8, modulo 256.
	// Slot 0 gets 0x41 unrotated at i = 0, 16, 32 and 48, in sum 0x104, which is kept as 0x04. In
	// slot 1 the rotation is by two bits, turning 0x41 into 0x05.
	for (int i = 0; i < 64; ++i)
	{
		const uint8 b = (i % 2) ? 0 : 0x41;
		const int s = i % 8;
		expected[(i / 2) % 8] = uint8(expected[(i / 2) % 8] + uint8((b << s) | (b >> ((8 - s) % 8))));
	}
	// Slot 0 is shifted in last and so becomes the lowest byte of the number.
	uint64 e = 0;
	for (int i = 7; i >= 0; --i)
		e = (e << 8) | expected[i];
	EXPECT_EQ(CI18N::makeHash(u("A")), e);
	// At 32 characters every byte counts once: changing the last one changes the hash.
	const std::string s32(32, 'x');
	EXPECT_NE(CI18N::makeHash(u(s32)), CI18N::makeHash(u(s32.substr(0, 31) + "y")));
	// The same bytes in another order meet other slots and rotations, so the hash depends on the
	// order of the characters.
	EXPECT_NE(CI18N::makeHash(u("ab")), CI18N::makeHash(u("ba")));

	// The low 32 bits are printed first, then the high ones, which is why 1 does not end the
	// string.
	EXPECT_EQ(CI18N::hashToString(1), "0000000100000000");
	EXPECT_EQ(CI18N::stringToHash("0000000100000000"), 1u);
	const uint64 h = 0x0123456789ABCDEFull;
	EXPECT_EQ(CI18N::hashToString(h), "89ABCDEF01234567");
	EXPECT_EQ(CI18N::stringToHash(CI18N::hashToString(h)), h);
	ucstring us;
	CI18N::hashToUcString(h, us);
	EXPECT_EQ(n(us), "89ABCDEF01234567");

	VXTEST::CAssertCounter asserts;
	// Three digits are not a full hash: the result is 0, with one assertion.
	EXPECT_EQ(CI18N::stringToHash("123"), 0u);
	EXPECT_EQ(asserts.count(), 1u);
}
