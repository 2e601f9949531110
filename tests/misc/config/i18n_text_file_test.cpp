// Text files: decoding, the preprocessor with its line markers, line endings and writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../file_fixtures.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/i18n.h"

using namespace VXMISC;
using namespace std::string_literals;
using VXTEST::CRecordingDisplayer;
using VXTEST::readBytes;
using VXTEST::writeBytes;

namespace
{

// Shows the decoded text as UTF-16 units in hexadecimal, so that surrogates and control characters
// can be compared: "AB" gives "0041 0042".
std::string decode(const std::string& bytes, bool forceUtf8 = false)
{
	// Starts with old content, so a decoder that appended to the result or left it untouched on
	// empty input would be noticed.
	ucstring r = ucstring("stale");
	CI18N::readTextBuffer(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()), r, forceUtf8);
	std::string out;
	for (ucchar c : r)
	{
		char buf[8];
		std::snprintf(buf, sizeof(buf), "%s%04X", out.empty() ? "" : " ", unsigned(c));
		out += buf;
	}
	return out;
}

// Preprocessed text of a file, read as the configuration reader reads it.
std::string preprocessed(const std::string& path, CI18N::TLineEnding le = CI18N::LineEndingAsIs)
{
	ucstring r;
	CI18N::readTextFile(path, r, true, false, true, le, true);
	return r.toUtf8();
}

std::string marker(const std::string& file, int line)
{
	return "#fileline \"" + file + "\" " + std::to_string(line) + "\n";
}

// Gives each test its own directory, named after the test, and records the warnings made while it
// runs.
struct TextFileFixture : testing::Test
{
	CRecordingDisplayer Warnings{"WARNINGS"};
	std::string Dir;
	void SetUp() override
	{
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
		// The closing slash is needed: file names are simply appended to Dir.
		Dir = (VXTEST::workDir() / testing::UnitTest::GetInstance()->current_test_info()->name()).string() + "/";
		std::filesystem::create_directories(Dir);
	}
	// Must come before the recorder is destroyed, as the log was given its address.
	void TearDown() override { WarningLog->removeDisplayer(&Warnings); }
	// Compares whole lines, with the newline the log text ends in, so the expected text has to
	// repeat the message word for word.
	bool warned(const std::string& text) const
	{
		for (const auto& l : Warnings.Lines)
			if (l.Text == text + "\n")
				return true;
		return false;
	}
};

} // namespace

TEST(TextBuffer, SignaturesAndEightBitText)
{
	// A signature decides the encoding and is not part of the text; an incomplete one, like EF BB,
	// is plain text. Without signature or force flag each byte becomes one character, so C3 A9
	// gives two. The strings use the s suffix because a plain literal would end at its first zero
	// byte.
	const struct
	{
		std::string Bytes;
		bool ForceUtf8;
		const char* Chars;
	} cases[] = {
	    {"\xEF\xBB\xBF\x41"s, false, "0041"},
	    {"\xFF\xFE\x41\x00\x42\x00"s, false, "0041 0042"},
	    {"\xFE\xFF\x00\x41"s, false, "0041"},
	    {"\xFF\xFE\x3D\xD8\x00\xDE"s, false, "D83D DE00"},
	    {"\xC3\xA9"s, false, "00C3 00A9"},
	    {"\xC3\xA9"s, true, "00E9"},
	    {"\xEF\xBB\xBF\xC3\xA9"s, true, "00E9"},
	    {"\xFF\xFE"s, false, ""},
	    {""s, false, ""},
	    {"\xEF\xBB"s, false, "00EF 00BB"},
	    // Not UTF-8: widened byte per byte.
	    {"\x41\xE9\x42"s, true, "0041 00E9 0042"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(decode(c.Bytes, c.ForceUtf8), c.Chars);

	// An odd UTF-16 byte count drops the last byte, with an assertion.
	VXTEST::CAssertCounter asserts;
	// Three bytes follow the signature: 41 00 makes the 'A', and the 42 left over has no partner.
	EXPECT_EQ(decode(std::string("\xFF\xFE\x41\x00\x42", 5)), "0041");
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(TextFileFixture, WriteAndReadBack)
{
	ucstring text;
	// Covers characters of one, two and three UTF-8 bytes, and a CR LF pair that must come back
	// unchanged with LineEndingAsIs.
	text.fromUtf8("A\xC3\xA9\xE2\x82\xAC\r\nz");
	for (bool utf8 : {true, false})
	{
		const std::string path = Dir + (utf8 ? "u8.txt" : "u16.txt");
		CI18N::writeTextFile(path, text, utf8);
		ucstring back;
		// The same call reads both files, as the signature at the start of each tells the
		// encoding.
		CI18N::readTextFile(path, back, false, false, false, CI18N::LineEndingAsIs, true);
		EXPECT_TRUE(back == text) << path;
	}
	CI18N::writeTextFile(Dir + "a16.txt", ucstring("A"), false);
	EXPECT_EQ(readBytes(Dir + "a16.txt"), std::string("\xFF\xFE\x41\x00", 4));
	CI18N::writeTextFile(Dir + "a8.txt", ucstring("A"), true);
	EXPECT_EQ(readBytes(Dir + "a8.txt"), "\xEF\xBB\xBF\x41");
	// Writing over an existing file replaces it.
	CI18N::writeTextFile(Dir + "a8.txt", ucstring("B"), true);
	EXPECT_EQ(readBytes(Dir + "a8.txt"), "\xEF\xBB\xBF\x42");

	// Truncated and damaged files still give a text, never a failure.
	writeBytes(Dir + "cut.txt", std::string("\xFF\xFE\x41\x00\x42", 5));
	ucstring r;
	CI18N::readTextFile(Dir + "cut.txt", r, false, false, false, CI18N::LineEndingAsIs, true);
	EXPECT_EQ(r.toUtf8(), "A");
	// After the signature neither C3 followed by '(' nor FF is valid UTF-8, so the three bytes are
	// widened to three characters.
	writeBytes(Dir + "bad.txt", "\xEF\xBB\xBF\xC3(\xFF");
	CI18N::readTextFile(Dir + "bad.txt", r, false, false, false, CI18N::LineEndingAsIs, true);
	EXPECT_EQ(r.size(), 3u);
	writeBytes(Dir + "empty.txt", "");
	// The result still holds three characters from the read above, so this also shows that an
	// empty file clears it.
	CI18N::readTextFile(Dir + "empty.txt", r, false, false, false, CI18N::LineEndingAsIs, true);
	EXPECT_TRUE(r.empty());

	CI18N::readTextFile(Dir + "missing.txt", r, false, false, false, CI18N::LineEndingAsIs, true);
	EXPECT_TRUE(r.empty());
	EXPECT_TRUE(warned("CI18N::readTextFile : file '" + Dir + "missing.txt' does not exist, returning empty string"));
	// A name with "@" is an archive entry: it is opened without the existence test.
	Warnings.clear();
	CI18N::readTextFile(Dir + "none.bnp@file.txt", r, false, false, false, CI18N::LineEndingAsIs, true);
	EXPECT_TRUE(r.empty());
	EXPECT_FALSE(
	    warned("CI18N::readTextFile : file '" + Dir + "none.bnp@file.txt' does not exist, returning empty string"));
}

TEST_F(TextFileFixture, ConditionalBlocksAndMarkers)
{
	const std::string f = Dir + "a.cfg";
	// Markers come at the start and after #define and #ifdef. The #endif of a kept block adds
	// none, so l7 directly follows l5.
	writeBytes(f, "#define X\n#ifdef X\nl3\nl4\nl5\n#endif\nl7\n");
	EXPECT_EQ(preprocessed(f), marker(f, 1) + marker(f, 2) + marker(f, 3) + "l3\nl4\nl5\nl7\n");

	writeBytes(f, "#define X\n#ifndef X\nd1\nd2\n#endif\nl6");
	EXPECT_EQ(preprocessed(f), marker(f, 1) + marker(f, 2) + marker(f, 3) + marker(f, 6) + "l6");

	// A block inside a dropped block is dropped whatever its symbol; blanks may surround the word.
	writeBytes(f, "#ifdef NO\n  #  ifndef NO\nd\n#endif\nd\n#endif\nk\n");
	EXPECT_EQ(preprocessed(f), marker(f, 1) + marker(f, 2) + marker(f, 7) + "k\n");

	// Leading blanks of ordinary lines are kept; directive errors leave a marker.
	writeBytes(f, "  a\n#else\n#define\n#define Y\n#define Y\n#endif\n#ifdef\nb\n");
	EXPECT_EQ(preprocessed(f), marker(f, 1) + "  a\n" + marker(f, 3) + marker(f, 4) + marker(f, 5) + marker(f, 6) +
	                               marker(f, 7) + marker(f, 8) + "b\n");
	// The number in parentheses is the line of the directive itself, one less than in the marker
	// that follows it.
	EXPECT_TRUE(warned("Preprocess: In file " + f + "(2) : Error unrecognized preprocessor command"));
	EXPECT_TRUE(warned("Preprocess: In file " + f + "(3) : Error parsing #define command"));
	EXPECT_TRUE(warned("Preprocess: In file " + f + "(6) : Error found '#endif' without matching #if"));
	EXPECT_TRUE(warned("Preprocess: In file " + f + "(7) : Error parsing #ifdef command"));

	// The block is still open at the end of the file: its count goes into the warning and the two
	// markers remain.
	writeBytes(f, "#ifdef Z\n");
	EXPECT_EQ(preprocessed(f), marker(f, 1) + marker(f, 2));
	EXPECT_TRUE(warned("Preprocess: Missing 1 closing #endif after parsing " + f));
}

TEST_F(TextFileFixture, IncludesShareSymbolsAndBlocks)
{
	const std::string main = Dir + "main.cfg", inc = Dir + "sub/inc.cfg", deep = Dir + "sub/deep.cfg";
	writeBytes(main, "a\n#include \"" + inc + "\"\n#ifdef FROM_INC\nb\n#endif\n#optional \"nothing.cfg\"\nc\n");
	// Relative to the including file's directory when not found from the current one.
	writeBytes(inc, "#define FROM_INC\n#include \"deep.cfg\" trailing text\n");
	writeBytes(deep, "d\n");
	EXPECT_EQ(preprocessed(main), marker(main, 1) + "a\n" + marker(inc, 1) + marker(inc, 2) + marker(deep, 1) + "d\n" +
	                                  marker(inc, 3) + marker(main, 3) + marker(main, 4) + "b\n" + marker(main, 7) +
	                                  "c\n");
	EXPECT_FALSE(warned("Preprocess: In file " + main + "(6) : Cannot include optional file 'nothing.cfg'"));

	// A quoted name that cannot be found and a name without quotes get different warnings. Both
	// leave a marker, and reading goes on to x.
	writeBytes(main, "#include \"missing.cfg\"\n#include missing.cfg\nx\n");
	EXPECT_EQ(preprocessed(main), marker(main, 1) + marker(main, 2) + marker(main, 3) + "x\n");
	EXPECT_TRUE(warned("Preprocess: In file " + main + "(1) : Cannot include file 'missing.cfg'"));
	EXPECT_TRUE(warned("Preprocess: In file " + main + "(2) : Error parsing include file command"));

	// A file that includes itself stops at a bounded depth instead of recursing for ever.
	writeBytes(main, "#include \"" + main + "\"\nx\n");
	const std::string text = preprocessed(main);
	// The exact length depends on the depth limit, so just a range is checked.
	EXPECT_GT(text.size(), 0u);
	EXPECT_LT(text.size(), 100000u);
}

TEST(TextLineEndings, Conversions)
{
	const std::string dir = VXTEST::workDir().string() + "/";
	// A lone CR, a lone LF and a CR LF pair each count as one line end. So "a\r\r\nb" holds two,
	// and a pair converted to CR LF is not doubled. AsIs changes nothing, not even a CR at the end
	// of the text.
	const struct
	{
		const char* In;
		CI18N::TLineEnding Le;
		const char* Out;
	} cases[] = {
	    {"a\r\nb", CI18N::LineEndingLF, "a\nb"},
	    {"a\rb", CI18N::LineEndingLF, "a\nb"},
	    {"a\r", CI18N::LineEndingLF, "a\n"},
	    {"a\r\r\nb", CI18N::LineEndingLF, "a\n\nb"},
	    {"a\nb", CI18N::LineEndingCRLF, "a\r\nb"},
	    {"a\rb", CI18N::LineEndingCRLF, "a\r\nb"},
	    {"a\r\nb", CI18N::LineEndingCRLF, "a\r\nb"},
	    {"\na\r", CI18N::LineEndingCRLF, "\r\na\r\n"},
	    {"a\r\nb\r", CI18N::LineEndingAsIs, "a\r\nb\r"},
	};
	for (const auto& c : cases)
	{
		// The one file is rewritten for each case, so its content must be read before the next
		// turn.
		writeBytes(dir + "le.txt", c.In);
		ucstring r;
		CI18N::readTextFile(dir + "le.txt", r, false, false, false, c.Le, true);
		EXPECT_EQ(r.toUtf8(), c.Out) << c.In;
	}
}
