/*
 * Registers packs, text files that hold several XML files between marker lines, and opens their
 * entries through the ordinary file classes by a path of the form pack@@entry. Each test writes
 * its own pack to disk, adds it to the single CXMLPack instance and then reads entries or looks
 * for a warning in the log. Registrations outlast a test, so the tests use different pack names. A
 * pack has to be added before its entries can be opened, and a refused one must leave no entry
 * behind.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "file_fixtures.h"
#include "vyx/misc/file.h"
#include "vyx/misc/xml_pack.h"

using namespace VXMISC;

namespace
{

// Holds the odd forms the scanner must accept: tabs before tags, extra spaces and attributes, text
// after the closing '>', and text after the end of the pack. A closing tag counts when it starts
// its line, tabs aside; in b.xml the first one ends a line of text and so belongs to the content.
const char* const GoodPack = "<vyx:packed_xml>\n"
                             "\t<vyx:xml_file name=\"a.xml\">\n"
                             "  <root>\r\n"
                             "\t\t<child/>\n"
                             "  </root>\n"
                             "\t</vyx:xml_file>\n"
                             "<vyx:xml_file  name = \"empty.xml\" extra=\"1\" >ignored\n"
                             "</vyx:xml_file>\n"
                             "<vyx:xml_file name=\"a.xml\">\n"
                             "duplicate\n"
                             "</vyx:xml_file>\n"
                             "<vyx:xml_file name=\"b.xml\">\n"
                             "last line without end</vyx:xml_file>\n"
                             "</vyx:xml_file>\n"
                             "</vyx:packed_xml>\n"
                             "anything after the end\n";

// Returns a marker text when the open fails, since an empty string is the correct result for an
// empty entry.
std::string readEntry(const std::string& name)
{
	CIFile f;
	if (!f.open(name))
		return "<not opened>";
	std::string s(f.getStreamSize(), '\0');
	if (!s.empty())
		f.serialBuffer(reinterpret_cast<uint8*>(s.data()), uint32(s.size()));
	return s;
}

class XMLPackTest : public ::testing::Test
{
protected:
	void SetUp() override { VXTEST::ensureContext(); }
};

} // namespace

TEST_F(XMLPackTest, EntriesReadBackExactly)
{
	VXTEST::writeBytes("p.xml_pack", GoodPack);
	ASSERT_TRUE(CXMLPack::getInstance().add("p.xml_pack"));
	// Indentation and the "\r\n" are kept as they are. The second entry of the same name is
	// ignored: its text does not show up here, nor its name twice in the listing.
	const std::string a = "  <root>\r\n\t\t<child/>\n  </root>\n";
	EXPECT_EQ(readEntry("p.xml_pack@@a.xml"), a);
	EXPECT_EQ(readEntry("p.xml_pack@@empty.xml"), "");
	EXPECT_EQ(readEntry("p.xml_pack@@b.xml"), "last line without end</vyx:xml_file>\n");
	// Gives the size of the entry, 31 bytes, not that of the pack.
	EXPECT_EQ(CFile::getFileSize("p.xml_pack@@a.xml"), a.size());

	// listFiles appends, so "kept" must stay in front. The sort skips it and frees the check from
	// the order in which entries are listed.
	std::vector<std::string> names{"kept"};
	CXMLPack::getInstance().listFiles("p.xml_pack", names);
	std::sort(names.begin() + 1, names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.xml", "b.xml", "empty.xml"}));

	// A cached stream reads the entry the same way.
	CIFile f;
	f.setCacheFileOnOpen(true);
	ASSERT_TRUE(f.open("p.xml_pack@@a.xml"));
	char buf[64];
	f.readLine(buf, sizeof(buf));
	// readLine drops the whole "\r\n", which the plain read above keeps.
	EXPECT_STREQ(buf, "  <root>");

	// A pack already registered is not added twice.
	EXPECT_FALSE(CXMLPack::getInstance().add("p.xml_pack"));
}

TEST_F(XMLPackTest, BadNamesAreRejected)
{
	VXTEST::writeBytes("q.xml_pack", GoodPack);
	ASSERT_TRUE(CXMLPack::getInstance().add("q.xml_pack"));
	struct Case
	{
		const char* Name;
		const char* Warning;
	};
	// Empty parts are not counted, so a name with nothing on one side of "@@" is reported as
	// having 1 part.
	const Case cases[] = {
	    {"q.xml_pack@@a.xml@@c", "found 3 part instead of 2"},
	    {"@@a.xml", "found 1 part instead of 2"},
	    {"q.xml_pack@@", "found 1 part instead of 2"},
	    {"other.xml_pack@@a.xml", "Can't find xml pack file named 'other.xml_pack' to open"},
	    {"q.xml_pack@@zz.xml", "Can't find xml file named 'zz.xml' in pack 'q.xml_pack'"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		// A new capture for each case keeps a warning of an earlier case from satisfying this one.
		VXTEST::CCapture warnings(WarningLog);
		EXPECT_EQ(readEntry(c.Name), "<not opened>");
		EXPECT_TRUE(warnings.contains(c.Warning)) << warnings.all();
	}
}

TEST_F(XMLPackTest, DamagedPacksAreRefusedAndLeaveNothingRegistered)
{
	// A complete first entry without the tag that ends the pack. Its last line is 16 characters
	// long with the newline: cutting 16 removes the closing tag, and cutting 1 leaves the tag
	// without its newline, which is not accepted as closing.
	const std::string head = "<vyx:packed_xml>\n<vyx:xml_file name=\"a.xml\">\n<a/>\n</vyx:xml_file>\n";
	struct Case
	{
		const char* What;
		std::string Text;
		const char* Warning;
	};
	const Case cases[] = {
	    {"missing file", "", "invalid header"},
	    {"wrong header", "<packed_xml>\n", "invalid header"},
	    {"only the pack tags", "<vyx:packed_xml>\n</vyx:packed_xml>\n", "invalid pack file content at line 1 "},
	    {"empty line between files", head + "\n<vyx:xml_file name=\"b\">\n</vyx:xml_file>\n</vyx:packed_xml>\n",
	     "invalid pack file content at line 4 "},
	    {"no name attribute", "<vyx:packed_xml>\n<vyx:xml_file file=\"a\">\n", "can't found attribute 'name'"},
	    {"no closing quote", "<vyx:packed_xml>\n<vyx:xml_file name=\"a>\n", "closing quote for name"},
	    {"empty name", "<vyx:packed_xml>\n<vyx:xml_file name=\"\">\n</vyx:xml_file>\n", "empty filename"},
	    {"no closing '>'", "<vyx:packed_xml>\n<vyx:xml_file name=\"a\"\n", "can't found element closing '>'"},
	    {"truncated content", head.substr(0, head.size() - 16), "reach end of file without closing"},
	    {"closing tag at the very end", head.substr(0, head.size() - 1), "reach end of file without closing"},
	    {"no pack closing tag", head, "reach end of file without closing"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		// The row's index gives each case its own file. It comes from the address of c, so c must
		// stay a reference into the table.
		std::string path = std::string("bad_") + std::to_string(&c - cases) + ".xml_pack";
		// An empty text means no file is written, which is how the first row tests a missing one.
		if (!c.Text.empty())
			VXTEST::writeBytes(path, c.Text);
		VXTEST::CCapture warnings(WarningLog);
		EXPECT_FALSE(CXMLPack::getInstance().add(path));
		EXPECT_TRUE(warnings.contains(c.Warning)) << warnings.all();
		// No partial record: nothing scanned before the error can be opened.
		EXPECT_EQ(readEntry(path + "@@a.xml"), "<not opened>");
		std::vector<std::string> names;
		CXMLPack::getInstance().listFiles(path, names);
		EXPECT_TRUE(names.empty());
	}
	// Repaired, the same pack registers.
	VXTEST::writeBytes("bad_10.xml_pack", head + "</vyx:packed_xml>\n");
	// bad_10 is the pack of the last row, refused above for its missing end tag. It can be added
	// now because the refusal left nothing registered under the name.
	EXPECT_TRUE(CXMLPack::getInstance().add("bad_10.xml_pack"));
	EXPECT_EQ(readEntry("bad_10.xml_pack@@a.xml"), "<a/>\n");
}
