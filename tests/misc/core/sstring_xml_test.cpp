/*
 * Checks the CSString methods that respect structure: matching delimiters, cutting and splitting
 * at separators outside nested blocks, quoting and unquoting, recognising file names, and XML
 * entities. The names in the first table, angle, slash and repeat, explain many of the bare flags
 * in later calls: whether < and > delimit a block, whether a backslash escapes a quote, and
 * whether a doubled quote stands for one. Methods that cut also take a flag that says whether the
 * string loses the piece.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_log_capture.h"
#include "vyx/misc/sstring.h"

using namespace VXMISC;

namespace
{
typedef std::vector<CSString> TPieces;
}

TEST(SStringStructure, FindMatchingDelimiter)
{
	// The result is the index of the closing delimiter. It is 0 if the text does not start with a
	// delimiter or the nesting is wrong, as in "(a]b)", and the text's length if the block never
	// closes, so "(abc" gives 4. Delimiters inside quotes do not count.
	struct Case
	{
		std::string text;
		bool angle, slash, repeat;
		uint32 expected;
	} cases[] = {
	    {"(a[b]c)", false, false, false, 6},   {"(a]b)", false, false, false, 0},
	    {"(abc", false, false, false, 4},      {"abc", false, false, false, 0},
	    {"\"a\\\"b\"", false, true, false, 5}, {"\"a\\\"b\"", false, false, false, 3},
	    {"\"a\"\"b\"", false, false, true, 5}, {"\"a\"\"b\"", false, false, false, 2},
	    {"(a\")\")", false, false, false, 5},  {"(a(b]c)", false, false, false, 0},
	    {"<a>", true, false, false, 2},        {"<a>", false, false, false, 0},
	    {"{'x'}", false, false, false, 4},
	};
	for (const Case& c : cases)
		EXPECT_EQ(CSString(c.text).findMatchingDelimiter(c.angle, c.slash, c.repeat, 0), c.expected) << c.text;

	EXPECT_TRUE(CSString("<a>").isOneDelimitedBlock(true, false, false));
	EXPECT_FALSE(CSString("<a>").isOneDelimitedBlock(false, false, false));
	// The first block closes at index 2, before the end of the text, so this is not one block and
	// its delimiters stay below.
	EXPECT_FALSE(CSString("(a)(b)").isOneDelimitedBlock(false, false, false));
	EXPECT_EQ(CSString("[x y]").removeBlockDelimiters(false, false, false), "x y");
	EXPECT_EQ(CSString("(a)(b)").removeBlockDelimiters(false, false, false), "(a)(b)");
	EXPECT_TRUE(CSString("\"a b\"").isQuotedText(false, false, false));
	// Single quotes form a delimiter pair, but only double quotes make a quoted text.
	EXPECT_FALSE(CSString("'a b'").isQuotedText(false, false, false));
	EXPECT_TRUE(CSString::isDelimiterPair('\'', '\''));
	EXPECT_FALSE(CSString::isDelimiterPair('(', ']'));

	CSString block("  (a b) rest");
	EXPECT_EQ(block.cutDelimitedBlock(true, false, false, false), "  (a b)");
	EXPECT_EQ(block, " rest");
	CSString open("  (a b");
	// An unclosed block yields nothing and leaves the string untouched.
	EXPECT_EQ(open.cutDelimitedBlock(true, false, false, false), "");
	EXPECT_EQ(open, "  (a b");
	CSString plain("  x y");
	// Without an opening delimiter the next word is cut instead, along with the blanks before it.
	EXPECT_EQ(plain.cutDelimitedBlock(false, false, false, false), "  x");
}

TEST(SStringStructure, CuttingAtSeparators)
{
	CSString s("f(a,b),c");
	EXPECT_EQ(s.cutAtSeparator(',', true, false, false, false, true), "f(a,b)");
	EXPECT_EQ(s, "c");
	CSString kept("a,b");
	EXPECT_EQ(kept.cutAtSeparator(',', true, false, false, false, false), "a");
	// The last flag is false here, so the separator stays at the front of the rest.
	EXPECT_EQ(kept, ",b");
	EXPECT_EQ(CSString("\"x,y\",z").cutAtSeparator(',', false, false, false), "\"x,y\"");
	// The open block never closes, so the comma counts as part of it and the whole text is
	// returned.
	EXPECT_EQ(CSString("(unclosed,x").cutAtSeparator(',', false, false, false), "(unclosed,x");

	// This variant lets only quotes protect a separator: the comma in the parentheses cuts, the
	// one in "c,d" does not.
	CSString q("(a,b),\"c,d\",e");
	EXPECT_EQ(q.cutAtSeparatorOutsideQuotes(',', true, false, false, true), "(a");
	EXPECT_EQ(q.cutAtSeparatorOutsideQuotes(',', true, false, false, true), "b)");
	EXPECT_EQ(q.cutAtSeparatorOutsideQuotes(',', true, false, false, true), "\"c,d\"");
	EXPECT_EQ(q, "e");

	// An opening delimiter ends the piece too, even with no separator before it. A block at the
	// start, as in the next check, is taken whole.
	EXPECT_EQ(CSString("abc(d e)").cutAtAnySeparator(" ,", false, false, false), "abc");
	EXPECT_EQ(CSString("(d e) f").cutAtAnySeparator(" ,", false, false, false), "(d e)");
	CSString any("a b,c");
	EXPECT_EQ(any.cutAtAnySeparator(" ,", true, false, false, false, true, false), "a");
	EXPECT_EQ(any, "b,c");

	CSString line("x = \"a // b\" // note");
	EXPECT_EQ(line.cutAtLineComment(false, false), "x = \"a // b\" ");
	EXPECT_EQ(line.cutAtLineComment(true, false), "x = \"a // b\" ");
	EXPECT_EQ(line, "// note");
	// With backslash escapes on, the quote is plain text and // starts the comment. With them off,
	// the quote opens a text that never closes, so // lies inside it and nothing is cut.
	CSString escaped("a \\\" // b");
	EXPECT_EQ(escaped.cutAtLineComment(false, true), "a \\\" ");
	EXPECT_EQ(escaped.cutAtLineComment(false, false), "a \\\" // b");
	CSString none("no comment/");
	EXPECT_EQ(none.cutAtLineComment(true, false), "no comment/");
	EXPECT_EQ(none, "");

	CSString simple("  ab  cd");
	// Separators before the token and the whole run after it are dropped.
	EXPECT_EQ(simple.extractToken(" ", false, false, false, false), "ab");
	EXPECT_EQ(simple, "cd");
	CSString smart(",,a,b");
	EXPECT_EQ(smart.extractToken(",", true, false, false, false), "a");
	EXPECT_EQ(smart, "b");
	CSString broken("(]x");
	// Wrong nesting gives an empty token and an unchanged string, so a loop over tokens has to
	// stop on that.
	EXPECT_EQ(broken.extractToken(",", true, false, false, false), "");
	EXPECT_EQ(broken, "(]x");
}

TEST(SStringStructure, WordsOrQuoted)
{
	CSString s("  \"a b\" c");
	EXPECT_EQ(s.peekWordOrQuoted(true, false), "a b");
	EXPECT_EQ(s.takeWordOrQuoted(true, true, false), "a b");
	EXPECT_EQ(s, " c");

	CSString t("one \"two three\" 'four' five");
	// Here single quotes group words as double quotes do.
	EXPECT_EQ(t.wordOrQuotedCount(false, false), 4u);
	EXPECT_EQ(t.wordOrQuotedAt(1, false, false), "two three");
	EXPECT_EQ(t.wordOrQuotedAt(2, false, false), "four");
	EXPECT_EQ(t.afterFirstWordOrQuoted(false, false), " \"two three\" 'four' five");

	TPieces words;
	EXPECT_TRUE(CSString("a \"b c\" ").splitIntoWordsOrQuoted(words, false, false));
	// The blank at the end adds a last empty piece. The outer parentheses keep the commas in the
	// braces from splitting the macro's arguments.
	EXPECT_EQ(words, (TPieces{"a", "b c", ""}));
}

TEST(SStringStructure, Splitting)
{
	// keep returns the separators as pieces of their own; skip drops empty pieces, such as the one
	// between "," and ";".
	struct Case
	{
		std::string text;
		bool keep, skip;
		TPieces expected;
	} any[] = {
	    {"a,;b", false, false, {"a", "", "b"}},
	    {"a,;b", false, true, {"a", "b"}},
	    {"a,;b", true, false, {"a", ",", ";", "b"}},
	    {"a,;b", true, true, {"a", ",", ";", "b"}},
	    {",a", false, true, {"a"}},
	};
	for (const Case& c : any)
	{
		TPieces pieces;
		EXPECT_TRUE(CSString(c.text).splitAtAnySeparator(",;", pieces, false, false, false, c.keep, c.skip));
		EXPECT_EQ(pieces, c.expected) << c.text << " keep " << c.keep << " skip " << c.skip;
	}

	TPieces pieces{"kept"};
	EXPECT_TRUE(CSString("a,,b").splitAtSeparator(',', pieces, false, false, false, false));
	EXPECT_EQ(pieces, (TPieces{"kept", "a", "", "b"}));
	pieces.clear();
	EXPECT_TRUE(CSString("a,,b,").splitAtSeparator(',', pieces, false, false, false, true));
	EXPECT_EQ(pieces, (TPieces{"a", "b"}));
	pieces.clear();
	EXPECT_TRUE(CSString("f(x,y),z").splitAtSeparator(',', pieces, false, false, false, false));
	EXPECT_EQ(pieces, (TPieces{"f(x,y)", "z"}));

	// A broken block makes no progress.
	pieces.clear();
	EXPECT_FALSE(CSString("a,(]b").splitAtAnySeparator(",", pieces, false, false, false, false, false));
}

TEST(SStringStructure, Quoting)
{
	const CSString mixed(std::string("a\t\"\xE9"));
	EXPECT_EQ(mixed.quoted(true, false), "\"a\\t\\\"\\xe9\"");
	EXPECT_EQ(CSString("a\"b").quoted(false, true), "\"a\"\"b\"");
	// With both flags off the inner quote is copied as it is, so this form cannot be undone
	// reliably; the round trip below leaves that pair of flags out.
	EXPECT_EQ(CSString("a\"b").quoted(false, false), "\"a\"b\"");

	// A hex escape takes at most two digits, so \x41B is "A" and "B". An octal one takes a third
	// digit only if the value fits a byte: \101 is "A", but \777 would be 511, so \77 gives "?"
	// and the rest follows as text. Unknown escapes lose the backslash, one at the very end keeps
	// it, and an enclosing pair of delimiters is removed.
	struct Case
	{
		std::string text;
		std::string expected;
	} unquoting[] = {
	    {"\\x41B", "AB"},  {"\\101B", "AB"},   {"\\q", "q"},     {"\\xZ", "xZ"}, {"end\\", "end\\"},
	    {"\\7777", "?77"}, {"\\n\\t", "\n\t"}, {"\"in\"", "in"}, {"(br)", "br"},
	};
	for (const Case& c : unquoting)
	{
		std::string expected = c.expected;
		if (c.text == "\\7777")
			expected = std::string(1, char(077)) + "77";
		EXPECT_EQ(CSString(c.text).unquoted(true, false), expected) << c.text;
	}

	// Every byte comes back through quoting and unquoting with the same flags.
	std::string all;
	for (int b = 0; b < 256; ++b)
		all += char(b);
	// Two quotes in a row and a final backslash are the hard cases, as they could be taken for a
	// doubled quote or for an escape of the closing quote.
	all += "\"\"\\";
	for (bool slash : {false, true})
	{
		for (bool repeat : {false, true})
		{
			if (slash || repeat)
			{
				EXPECT_EQ(CSString(all).quoted(slash, repeat).unquoted(slash, repeat), all) << slash << repeat;
			}
		}
	}

	EXPECT_EQ(CSString("\"already\"").quotedUnlessQuoted(false, false), "\"already\"");
	// The text starts with a quoted part but goes on after it, so it is quoted as a whole.
	EXPECT_EQ(CSString("\"a\" b").quotedUnlessQuoted(true, false), "\"\\\"a\\\" b\"");

	// Integers, a lone minus, file names, keywords and quoted text stay bare. The checks after the
	// loop show that "1.5" and the empty text do not.
	for (const char* atomic : {"12", "-12", "-", "data/file.txt", "_x", "\"q\""})
		EXPECT_EQ(CSString(atomic).quotedUnlessAtomic(true, false), atomic) << atomic;
	EXPECT_EQ(CSString("1.5").quotedUnlessAtomic(true, false), "\"1.5\"");
	EXPECT_EQ(CSString("a b").quotedUnlessAtomic(true, false), "\"a b\"");
	EXPECT_EQ(CSString("").quotedUnlessAtomic(true, false), "\"\"");

	EXPECT_EQ(CSString("\"a\\tb\"").unquotedIfQuoted(true, false), "a\tb");
	EXPECT_EQ(CSString("plain").unquotedIfQuoted(true, false), "plain");
}

TEST(SStringStructure, FileNames)
{
	EXPECT_TRUE(CSString("data/file_1.txt").isFileName());
	// A blank is allowed only if the whole name is in quotes; two quoted parts in a row are not
	// one name.
	EXPECT_FALSE(CSString("data/my file.txt").isFileName());
	EXPECT_TRUE(CSString("\"data/my file.txt\"").isFileName());
	EXPECT_TRUE(CSString("\"\"").isFileName());
	EXPECT_FALSE(CSString("").isFileName());
	EXPECT_FALSE(CSString("\"a\" \"b\"").isFileName());
	EXPECT_TRUE(CSString("my file.txt").isFileNameWithBlanks());
	// Unlike isFileName, this accepts the empty text, and a space but not a tab.
	EXPECT_TRUE(CSString("").isFileNameWithBlanks());
	EXPECT_FALSE(CSString("a\tb").isFileNameWithBlanks());
}

TEST(SStringStructure, XmlEntities)
{
	EXPECT_EQ(CSString("a<b & c").encodeXML(), "a&lt;b &amp; c");
	// The apostrophe is left alone; only &, <, > and the double quote have named forms here.
	EXPECT_EQ(CSString("\"'>").encodeXML(), "&quot;'&gt;");
	EXPECT_EQ(CSString("\t\n").encodeXML(false), "\t\n");
	EXPECT_EQ(CSString("\t").encodeXML(true), "&#x09;");
	// Encoding works byte by byte, so E9 becomes a numeric entity of its own.
	EXPECT_EQ(CSString(std::string("\xE9\x01")).encodeXML(), "&#xE9;&#x01;");

	VXTEST::CTextLogCapture log;
	EXPECT_EQ(CSString("&lt;&#x41;&#X42;&quot;&gt;&amp;").decodeXML(), "<AB\">&");
	// Decimal and incomplete entities pass through unchanged and log nothing.
	EXPECT_EQ(CSString("&#65; &amp &#x; &").decodeXML(), "&#65; &amp &#x; &");
	EXPECT_FALSE(log.contains("Truncating"));
	// 263A does not fit a byte, so its low byte 3A, a colon, is used and the loss is logged.
	EXPECT_EQ(CSString("&#x263A;").decodeXML(), ":");
	EXPECT_TRUE(log.contains("Truncating extended char code '&#x263A;' => using 3A"));
	EXPECT_EQ(CSString("&#x9;").decodeXML(), "\t");
	// Encoding then decoding gives every byte back.
	std::string all;
	for (int b = 0; b < 256; ++b)
		all += char(b);
	EXPECT_EQ(CSString(all).encodeXML(true).decodeXML(), all);

	EXPECT_TRUE(CSString("a&amp;b").hasXMLEntities());
	EXPECT_TRUE(CSString("&#x4f;").hasXMLEntities());
	// Only a small x counts here, although decodeXML accepts &#X as well.
	EXPECT_FALSE(CSString("&#X4f;").hasXMLEntities());
	EXPECT_FALSE(CSString("ab").hasXMLEntities());
	EXPECT_FALSE(CSString("a&b").hasXMLEntities());
	// A bare < shows that the text as a whole is not encoded, even with an entity before it.
	EXPECT_FALSE(CSString("&lt;<").hasXMLEntities());

	EXPECT_TRUE(CSString("").isXMLSafe());
	EXPECT_TRUE(CSString("\t").isXMLSafe(false));
	EXPECT_FALSE(CSString("\t").isXMLSafe(true));
	EXPECT_FALSE(CSString(std::string("\xE9")).isXMLSafe());
	EXPECT_TRUE(CSString("a &amp; b;").isXMLSafe());
	// An & that does not begin an entity is refused, while a stray semicolon, as in the check
	// above, is fine.
	EXPECT_FALSE(CSString("a & b").isXMLSafe());
	EXPECT_TRUE(CSString(all).encodeXML(true).isXMLSafe(true));
}
