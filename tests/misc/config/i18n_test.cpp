/*
 * Checks how CI18N loads language files and answers lookups, using small .uxt files that the tests
 * write to the current directory. A load fills a main table and, if asked, a fall-back table; get
 * looks in the first, then in the second, and at last makes a placeholder from the label. These
 * tables are class-wide, so the fixture empties them after each test. A log capture has to exist
 * before the load or lookup whose messages are examined.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "text_log_capture.h"
#include "vyx/misc/i18n.h"

using namespace VXMISC;

namespace
{
// Binary mode keeps newlines, signatures and stray bytes as given. The stream is closed on return,
// so a load that follows sees the whole text.
void writeText(const std::string& name, const std::string& text)
{
	std::ofstream f(name, std::ios::binary | std::ios::trunc);
	f << text;
}

// Puts the class-wide tables back as they were at start, so that other tests of the binary
// see no language.
struct CI18NState : public CI18N
{
	// Being derived from CI18N gives access to its static tables. The labelsOnly flag is not reset
	// here, so a test that sets it has to put it back.
	static void reset()
	{
		_MainTable.clear();
		_FallbackTable.clear();
		_SelectedLanguageCode.clear();
	}
};

class I18NLoad : public ::testing::Test
{
protected:
	// The framework calls this even after a failed ASSERT, so the tables do not leak into the next
	// test.
	void TearDown() override { CI18NState::reset(); }
};

// Counts log lines, not matches: a line holding the text twice adds one.
size_t occurrences(const VXTEST::CTextLogCapture& log, const std::string& text)
{
	size_t n = 0;
	for (const auto& line : log.Lines)
		if (line.Text.find(text) != std::string::npos)
			++n;
	return n;
}
} // namespace

TEST_F(I18NLoad, LanguageLists)
{
	EXPECT_EQ(CI18N::getLanguageCodes(), (std::vector<std::string>{"en", "fr", "de", "ru"}));
	// Fatal on failure, because the next line reads index 2. Names follow the order of the codes,
	// "de" being third in both.
	ASSERT_EQ(CI18N::getLanguageNames().size(), 4u);
	EXPECT_EQ(CI18N::getLanguageNames()[2].toString(), "German");
}

TEST_F(I18NLoad, LoadWithFallbackAndPlaceholders)
{
	// One label exists just here and one in both files, to tell a fall-back lookup from a main
	// one.
	writeText("en.uxt", "LanguageName [English]\nuiOnlyEnglish [Fallback text]\nuiBoth [in English]\n");
	// The literal is split after \xA7 because the 'a' of "ais" is a hexadecimal digit and would be
	// read as part of the escape.
	writeText("fr.uxt", "\xEF\xBB\xBF// comment\nLanguageName [Fran\xC3\xA7"
	                    "ais]\n"
	                    "uiBoth [en fran\xC3\xA7"
	                    "ais] /* block */\n"
	                    "uiEscapes [a\\nb\\tc\\d\\]\\[\\\\]\n"
	                    "uiLong [one\n two\n three]\n"
	                    "uiBracket [x\\] y] // the rest goes\n"
	                    "9lives_@ [digit first]\n\n  ");
	VXTEST::CTextLogCapture log;
	CI18N::load("fr", "en");
	EXPECT_EQ(CI18N::getCurrentLanguageCode(), "fr");
	EXPECT_EQ(CI18N::getCurrentLanguageName().toUtf8(), "Fran\xC3\xA7"
	                                                    "ais");
	EXPECT_EQ(CI18N::get("uiBoth").toUtf8(), "en fran\xC3\xA7"
	                                         "ais");
	const std::u16string escapes = {u'a', u'\n', u'b', u'\t', u'c', 8, u']', u'[', u'\\'};
	// The two iterators come from separate calls, which works because get returns a reference to
	// one stored string.
	EXPECT_EQ(std::u16string(CI18N::get("uiEscapes").begin(), CI18N::get("uiEscapes").end()), escapes);
	// The raw newlines are dropped; the words stay apart thanks to the blank that starts each
	// following line.
	EXPECT_EQ(CI18N::get("uiLong").toString(), "one two three");
	EXPECT_EQ(CI18N::get("uiBracket").toString(), "x] y");
	EXPECT_EQ(CI18N::get("9lives_@").toString(), "digit first");

	// From the fall-back language, reported once.
	EXPECT_EQ(CI18N::get("uiOnlyEnglish").toString(), "Fallback text");
	EXPECT_EQ(CI18N::get("uiOnlyEnglish").toString(), "Fallback text");
	EXPECT_EQ(occurrences(log, "I18N: The string uiOnlyEnglish did not exist in language fr (display once)"), 1u);
	EXPECT_TRUE(CI18N::hasTranslation("uiOnlyEnglish"));

	// Missing everywhere: each label keeps its own placeholder.
	const ucstring& first = CI18N::get("uiMissingOne");
	const ucstring& second = CI18N::get("uiMissingTwo");
	// Both references are held before either is read, so a placeholder buffer shared between
	// labels would show here.
	EXPECT_EQ(first.toString(), "<NotExist:uiMissingOne>");
	EXPECT_EQ(second.toString(), "<NotExist:uiMissingTwo>");
	EXPECT_EQ(&CI18N::get("uiMissingOne"), &first);
	EXPECT_EQ(occurrences(log, "uiMissingOne did not exist"), 1u);
	EXPECT_FALSE(CI18N::hasTranslation("uiMissingOne"));
	// The empty label counts as translated and gives an empty text, with no placeholder.
	EXPECT_TRUE(CI18N::hasTranslation(""));
	EXPECT_TRUE(CI18N::get("").empty());

	// In this mode get returns the label itself, even for uiBoth, which has a translation. The
	// flag is cleared again below, since the fixture does not do it.
	CI18N::labelsOnly = true;
	const ucstring& l1 = CI18N::get("uiBoth");
	const ucstring& l2 = CI18N::get("uiOther");
	EXPECT_EQ(l1.toString(), "uiBoth");
	EXPECT_EQ(l2.toString(), "uiOther");
	CI18N::labelsOnly = false;

	// Without a fall-back the second table is emptied.
	CI18N::load("fr", "");
	EXPECT_EQ(CI18N::get("uiOnlyEnglish").toString(), "<NotExist:uiOnlyEnglish>");
	// The one line is the report made before the reload: a label already reported is not reported
	// again after another load.
	EXPECT_EQ(occurrences(log, "uiOnlyEnglish did not exist"), 1u);
}

TEST_F(I18NLoad, MergingAndDamagedFiles)
{
	writeText("de.uxt", "LanguageName [Deutsch]\nuiA [eins]\n");
	writeText("extra.uxt", "uiA [neu]\nuiB [zwei]\n");
	writeText("twice.uxt", "LanguageName [x]\nuiA [first]\nuiA [second]\n");
	writeText("nolabel.uxt", "LanguageName [x]\nuiA [ok]\n[no label]\n");
	writeText("notext.uxt", "LanguageName [x]\nuiA oops\n");
	writeText("unclosed.uxt", "LanguageName [x]\nuiA [never closed");
	writeText("blank.uxt", "  \n\t ");

	VXTEST::CTextLogCapture log;
	CI18N::load("de", "");
	// Adds to the loaded table. With false, a label already present is reported and takes the new
	// text; with true, as further down, it is replaced without a report, so the count stays at
	// one.
	CI18N::loadFromFilename("extra.uxt", false);
	EXPECT_EQ(CI18N::get("uiA").toString(), "neu");
	EXPECT_EQ(CI18N::get("uiB").toString(), "zwei");
	EXPECT_TRUE(log.contains("I18N: Error in extra.uxt, the label uiA exist twice !"));
	EXPECT_TRUE(log.contains("I18N: In file extra.uxt, missing LanguageName translation (should be first in file)"));
	CI18N::loadFromFilename("extra.uxt", true);
	EXPECT_EQ(occurrences(log, "the label uiA exist twice"), 1u);

	CI18N::StrMapContainer table;
	// Within a single file the rule is the reverse of merging: the first text stays. The duplicate
	// is logged but the file still counts as read.
	EXPECT_TRUE(CI18N::loadFileIntoMap("twice.uxt", table));
	EXPECT_EQ(table["uiA"].toString(), "first");
	EXPECT_TRUE(log.contains("I18N: Error in twice.uxt, the label uiA exists twice !"));

	table.clear();
	EXPECT_FALSE(CI18N::loadFileIntoMap("nolabel.uxt", table));
	// LanguageName and uiA were stored before the error, so a failed read leaves a partly filled
	// table.
	EXPECT_EQ(table.size(), 2u);
	EXPECT_TRUE(log.contains("I18N: Error reading label field in nolabel.uxt. Stop reading after uiA."));
	EXPECT_FALSE(CI18N::loadFileIntoMap("notext.uxt", table));
	// Two messages for one error: the string parser's own, then the loader's with label and file.
	EXPECT_TRUE(log.contains("I18N: Malformed or non existent delimited string (Delimiters : '[' - ']')"));
	EXPECT_TRUE(log.contains("I18N: Error reading text for label uiA in notext.uxt. Stop reading."));
	EXPECT_FALSE(CI18N::loadFileIntoMap("unclosed.uxt", table));
	EXPECT_FALSE(CI18N::loadFileIntoMap("blank.uxt", table));
	EXPECT_TRUE(log.contains("Stop reading after nothing."));

	// A missing language file leaves an empty table and still loads.
	CI18N::load("ru", "");
	// Relies on no ru.uxt being in the current directory.
	EXPECT_EQ(CI18N::get("uiA").toString(), "<NotExist:uiA>");

	// A truncated UTF-16 file and random bytes never stop the program.
	writeText("odd.uxt", std::string("\xFF\xFE"
	                                 "L\0a\0b\0 \0[\0x",
	                                 13));
	// The length 13 is given by hand because the text holds zero bytes. It cuts the last character
	// in half, and the bracket is not closed.
	EXPECT_FALSE(CI18N::loadFileIntoMap("odd.uxt", table));
	std::string noise;
	// The multiplier is odd, so 512 steps give each byte value exactly twice, the same on each
	// run. The load result is ignored: returning at all is what counts.
	for (int i = 0; i < 512; ++i)
		noise.push_back(char((i * 7919) & 0xff));
	writeText("noise.uxt", noise);
	(void)CI18N::loadFileIntoMap("noise.uxt", table);
}
