/*
 * Checks the header that definition, type and form files carry: version, state, comments and log.
 * Most tests write a header onto the root node of an XML document, parse the resulting text again
 * and compare the fields, or read hand-made XML and check the values or the exact error. The last
 * one builds log entries and takes them apart again, using the name of the user who runs the test.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <cstring>
#include <unistd.h>

#include "dorvain_fixtures.h"
#include "vyx/dorvain/header.h"
#include "vyx/misc/i_xml.h"

using namespace VXDORVAIN;
using VXTEST::CXmlDoc;

TEST(DorvainHeader, RoundTripAndDefaults)
{
	CXmlDoc bare("<TYPE Type=\"String\"/>");
	CFileHeader header;
	// Fills the fields with other values first, so that the checks show read() resetting what the
	// file leaves out and not just a new header's own defaults.
	header.MajorVersion = 7;
	header.State = CFileHeader::Checked;
	header.Comments = "old";
	header.read(bare.root());
	EXPECT_EQ(header.MajorVersion, 0);
	EXPECT_EQ(header.MinorVersion, 0);
	EXPECT_EQ(header.State, CFileHeader::Modified);
	EXPECT_EQ(header.Comments, "");

	CXmlDoc written;
	xmlNodePtr root = xmlNewDocNode(written.Doc, nullptr, reinterpret_cast<const xmlChar*>("DFN"), nullptr);
	xmlDocSetRootElement(written.Doc, root);
	header.write(root);
	std::string text = written.text();
	EXPECT_NE(text.find("Version=\"0.0\""), std::string::npos) << text;
	EXPECT_NE(text.find("State=\"modified\""), std::string::npos) << text;
	// Empty comments and an empty log are left out of the file altogether, not written as empty
	// elements.
	EXPECT_EQ(text.find("COMMENTS"), std::string::npos);
	EXPECT_EQ(text.find("LOG"), std::string::npos);

	header.MajorVersion = 3;
	header.MinorVersion = 14;
	header.State = CFileHeader::Checked;
	// Holds characters that are markup in XML; they come back unchanged only if the writer escapes
	// them.
	header.setComments("a <comment> & more");
	header.Log = "line one\nline two";
	CXmlDoc full;
	root = xmlNewDocNode(full.Doc, nullptr, reinterpret_cast<const xmlChar*>("DFN"), nullptr);
	xmlDocSetRootElement(full.Doc, root);
	header.write(root);
	CXmlDoc back(full.text());
	CFileHeader reread;
	reread.read(back.root());
	EXPECT_EQ(reread.MajorVersion, 3);
	EXPECT_EQ(reread.MinorVersion, 14);
	EXPECT_EQ(reread.State, CFileHeader::Checked);
	EXPECT_EQ(reread.Comments, header.Comments);
	EXPECT_EQ(reread.Log, header.Log);
	// The display names are capitalised while the file stores lower case, so these strings cannot
	// be used as the State attribute.
	EXPECT_STREQ(CFileHeader::getStateString(CFileHeader::Checked), "Checked");
	EXPECT_STREQ(CFileHeader::getStateString(CFileHeader::Modified), "Modified");
}

// Text may be split over several nodes. The reader has to join plain and CDATA parts and step over
// comments; taking just the first node would cut the log to "first".
TEST(DorvainHeader, CommentsAndLogKeepAllTheirText)
{
	// As hand-written: a CDATA section, and text around an XML comment.
	CXmlDoc doc("<?xml version=\"1.0\"?>\n<FORM><COMMENTS><![CDATA[uses <b> & \"c\"]]></COMMENTS>"
	            "<LOG>first<!-- note --> second\n<![CDATA[<third>]]></LOG></FORM>");
	CFileHeader header;
	header.read(doc.root());
	EXPECT_EQ(header.Comments, "uses <b> & \"c\"");
	EXPECT_EQ(header.Log, "first second\n<third>");

	CXmlDoc written;
	xmlNodePtr root = xmlNewDocNode(written.Doc, nullptr, reinterpret_cast<const xmlChar*>("FORM"), nullptr);
	xmlDocSetRootElement(written.Doc, root);
	header.write(root);
	CXmlDoc back(written.text());
	CFileHeader reread;
	reread.read(back.root());
	EXPECT_EQ(reread.Comments, header.Comments);
	EXPECT_EQ(reread.Log, header.Log);
}

TEST(DorvainHeader, VersionAndStateRules)
{
	// Two numbers with a dot between them are required; blanks before and text after are ignored,
	// so " -4.05x" gives -4 and 5. State must match in lower case, and an empty one is an error
	// although a missing one means modified.
	struct
	{
		const char* Attributes;
		bool Ok;
		int Major, Minor;
		const char* Error;
	} cases[] = {
	    {"Version=\"1.2.3\"", true, 1, 2, nullptr},
	    {"Version=\" -4.05x\" State=\"checked\"", true, -4, 5, nullptr},
	    {"Version=\"2\"", false, 0, 0, "the Version argument is invalid."},
	    {"Version=\"1.x\"", false, 0, 0, "the Version argument is invalid."},
	    {"State=\"Checked\"", false, 0, 0, "the State argument is invalid."},
	    {"State=\"\"", false, 0, 0, "the State argument is invalid."},
	};
	for (const auto& c : cases)
	{
		CXmlDoc doc(std::string("<?xml version=\"1.0\"?>\n\n<TYPE ") + c.Attributes + "/>");
		CFileHeader header;
		if (c.Ok)
		{
			EXPECT_NO_THROW(header.read(doc.root())) << c.Attributes;
			EXPECT_EQ(header.MajorVersion, c.Major);
			EXPECT_EQ(header.MinorVersion, c.Minor);
			continue;
		}
		try
		{
			header.read(doc.root());
			ADD_FAILURE() << c.Attributes << " read";
		}
		catch (const VXMISC::EXmlParsingError& e)
		{
			EXPECT_EQ(std::string(e.what()), std::string("Vyx::Dorvain (CFileHeader::read) : XML Syntax error in "
			                                             "TYPE block line 3, ") +
			                                     c.Error);
		}
	}
}

TEST(DorvainHeader, AddLogDatesAndSigns)
{
	CFileHeader header;
	header.addLog("first");
	header.addLog("second");
	// The entry is signed with the login of the effective user, so the expected name is looked up
	// in the same way.
	std::string user = getpwuid(geteuid())->pw_name;
	std::string::size_type feed = header.Log.find('\n');
	ASSERT_NE(feed, std::string::npos);
	// Exactly one line feed for two entries: it separates them and does not end the last one.
	EXPECT_EQ(header.Log.find('\n', feed + 1), std::string::npos);
	std::string first = header.Log.substr(0, feed), second = header.Log.substr(feed + 1);
	for (const std::string& entry : {first, second})
	{
		// "Wed Jan 02 02:03:55 1980 (login) text"
		char day[4], month[4];
		int date, h, m, s, year, used = 0;
		// %n stores the count of characters read but does not add to the result, hence 7. It is
		// reached only if the opening bracket matched too; otherwise used stays 0 and the next
		// check fails.
		ASSERT_EQ(sscanf(entry.c_str(), "%3s %3s %2d %2d:%2d:%2d %4d (%n", day, month, &date, &h, &m, &s, &year, &used),
		          7)
		    << entry;
		ASSERT_GT(used, 0);
		EXPECT_EQ(entry[8] == ' ' ? 0 : 1, 1) << "the day on two digits: " << entry;
		const std::string days = "Sun Mon Tue Wed Thu Fri Sat",
		                  months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
		EXPECT_NE(days.find(day), std::string::npos) << entry;
		EXPECT_NE(months.find(month), std::string::npos) << entry;
		// What follows the bracket must be just the login, the closing bracket and the text given
		// to addLog, with nothing after it.
		EXPECT_EQ(entry.substr(size_t(used)), user + ") " + (entry == first ? "first" : "second")) << entry;
	}
}
