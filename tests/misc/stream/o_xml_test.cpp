/*
 * Writes documents with COXml into a memory stream and compares the resulting text. The calls
 * follow a fixed order: init binds the writer to an output stream, a push opens a node, serialized
 * values become its content, and a pop closes it. Attributes go between xmlPushBegin and
 * xmlPushEnd. The document is held as a libxml2 tree and reaches the stream on flush or when the
 * writer is destroyed, so the text is read only after one of these. Misuse and failing output are
 * checked through return values and the captured log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;

namespace
{

std::string docText(const CMemStream& out)
{
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

// Writes through f inside a root node and returns the document text.
template <class F> std::string writeDoc(F f)
{
	CMemStream out;
	{
		// The destructor writes the document, so this scope has to end before docText reads out,
		// and out has to outlive the writer.
		COXml xml;
		EXPECT_TRUE(xml.init(&out, "1.0"));
		xml.xmlPush("ROOT");
		f(xml);
		xml.xmlPop();
	}
	return docText(out);
}

// The root element's content between its tags, without the indentation the writer adds
// around elements that hold no text.
std::string rootContent(const std::string& doc)
{
	// The first opening and the last closing tag bound the content. A root without content would
	// be written as <ROOT/>, has no such pair and gives "<no root>".
	std::string::size_type b = doc.find("<ROOT>");
	std::string::size_type e = doc.rfind("</ROOT>");
	if (b == std::string::npos || e == std::string::npos)
		return "<no root>";
	// The 6 is the length of "<ROOT>", skipped at the front and taken off the count.
	std::string inner = doc.substr(b + 6, e - b - 6), result;
	for (size_t i = 0; i < inner.size(); ++i)
	{
		if (inner[i] == '\n')
		{
			// Looks past the blanks after a line break. If a tag or the end follows, it was
			// indentation: "\n  <A/>\n" becomes "<A/>". Otherwise it is content, as in "1\n2", and
			// stays.
			size_t j = i + 1;
			while (j < inner.size() && inner[j] == ' ')
				++j;
			if (j == inner.size() || inner[j] == '<')
			{
				// The loop's own increment then lands on j, the first character after the
				// indentation.
				i = j - 1;
				continue;
			}
		}
		result += inner[i];
	}
	return result;
}

class CXmlPolyItem : public IStreamable
{
public:
	VXMISC_DECLARE_CLASS(CXmlPolyItem)
	sint32 Value = 0;
	void serial(IStream& f) override { f.serial(Value); }
};

void registerPolyItem()
{
	// Registration lasts for the whole process, so a trial creation first finds out whether the
	// name is known. The trial object is deleted on return.
	std::unique_ptr<IClassable> probe(CClassRegistry::create("CXmlPolyItem"));
	if (!probe)
		VXMISC_REGISTER_CLASS(CXmlPolyItem);
}

} // namespace

TEST(OXml, ValueTexts)
{
	// Each case runs on a fresh document with only ROOT open, and content is what has to stand
	// between its tags.
	struct Case
	{
		const char* name;
		std::function<void(COXml&)> write;
		std::string content;
	} cases[] = {
	    {"uint32 max",
	     [](COXml& x)
	     {
		     uint32 v = 4294967295u;
		     x.serial(v);
	     },
	     "4294967295"},
	    {"sint8 -1",
	     [](COXml& x)
	     {
		     sint8 v = -1;
		     x.serial(v);
	     },
	     "-1"},
	    {"uint8 255",
	     [](COXml& x)
	     {
		     uint8 v = 255;
		     x.serial(v);
	     },
	     "255"},
	    {"sint16 min",
	     [](COXml& x)
	     {
		     sint16 v = -32768;
		     x.serial(v);
	     },
	     "-32768"},
	    {"uint64 max",
	     [](COXml& x)
	     {
		     uint64 v = ~0ull;
		     x.serial(v);
	     },
	     "18446744073709551615"},
	    {"sint64 min",
	     [](COXml& x)
	     {
		     // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit
		     // literal before the minus is applied.
		     sint64 v = -9223372036854775807ll - 1;
		     x.serial(v);
	     },
	     "-9223372036854775808"},
	    {"float 0.1",
	     [](COXml& x)
	     {
		     float v = 0.1f;
		     x.serial(v);
	     },
	     "0.100000"},
	    {"double 1e-7",
	     [](COXml& x)
	     {
		     // Reals are written with six decimals, so anything this small comes out as zero.
		     double v = 1e-7;
		     x.serial(v);
	     },
	     "0.000000"},
	    {"double -2.5",
	     [](COXml& x)
	     {
		     double v = -2.5;
		     x.serial(v);
	     },
	     "-2.500000"},
	    {"bools",
	     [](COXml& x)
	     {
		     bool t = true, f = false;
		     // Values that follow each other in one node are separated by a single blank, with
		     // none at either end.
		     x.serial(t, f);
	     },
	     "1 0"},
	    {"char",
	     [](COXml& x)
	     {
		     char c = 'q';
		     x.serial(c);
	     },
	     "q"},
	    {"three uint8",
	     [](COXml& x)
	     {
		     uint8 a = 1, b = 2, c = 3;
		     x.serial(a, b, c);
	     },
	     "1 2 3"},
	    {"break line",
	     [](COXml& x)
	     {
		     uint8 a = 1, b = 2;
		     x.serial(a);
		     // The line break takes the place of the blank that would separate the two values.
		     x.xmlBreakLine();
		     x.serial(b);
	     },
	     "1\n2"},
	    {"empty string",
	     [](COXml& x)
	     {
		     // A string gets an element of its own, so an empty one still leaves a mark in the
		     // document.
		     std::string s;
		     x.serial(s);
	     },
	     "<S/>"},
	    {"string",
	     [](COXml& x)
	     {
		     std::string s = "a b<&";
		     x.serial(s);
	     },
	     "<S>a b&lt;&amp;</S>"},
	    {"ucstring",
	     [](COXml& x)
	     {
		     ucstring u;
		     // A character outside ASCII is written as a numeric reference, which keeps the text
		     // itself plain ASCII.
		     u.push_back(char16_t(0xe9));
		     x.serial(u);
	     },
	     "<S>&#xE9;</S>"},
	    {"buffer",
	     [](COXml& x)
	     {
		     uint8 b[2] = {7, 200};
		     x.serialBuffer(b, 2);
	     },
	     "<BUFFER><ELM>7</ELM><ELM>200</ELM></BUFFER>"},
	    {"comment before waiting text",
	     [](COXml& x)
	     {
		     uint8 a = 4;
		     x.serial(a);
		     // The 4 has not been attached to the node yet when the comment goes in, so the
		     // comment comes first.
		     x.xmlComment("c");
	     },
	     "<!--c-->4"},
	    {"attribute",
	     [](COXml& x)
	     {
		     x.xmlPushBegin("N");
		     // Names the attribute that takes the next serialized value. Each value needs its own
		     // call, and a string goes straight into the attribute instead of an S element.
		     x.xmlSetAttrib("size");
		     uint32 n = 3;
		     x.serial(n);
		     x.xmlSetAttrib("name");
		     std::string s = "a\"b";
		     x.serial(s);
		     x.xmlPushEnd();
		     x.xmlPop();
	     },
	     "<N size=\"3\" name=\"a&quot;b\"/>"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(rootContent(writeDoc(c.write)), c.content) << c.name;
}

TEST(OXml, DocumentOfAVersionedObject)
{
	std::string doc = writeDoc(
	    [](COXml& x)
	    {
		    x.serialVersion(2);
		    float f = 1.5f;
		    std::string s = "abc";
		    x.serial(f, s);
	    });
	// The version has its own element, the float is bare text and the string sits in S. Since ROOT
	// holds text directly, libxml2 adds no indentation inside it.
	EXPECT_EQ(doc, "<?xml version=\"1.0\"?>\n<ROOT><VERSION>2</VERSION>1.500000<S>abc</S></ROOT>\n");
}

TEST(OXml, PolymorphicPointerNodes)
{
	registerPolyItem();
	CXmlPolyItem item;
	item.Value = 9;
	std::string doc = writeDoc(
	    [&](COXml& x)
	    {
		    // The first time, the node carries an id, the class name and the object's content. The
		    // second time the same pointer gives only the id, so the object is written once.
		    IStreamable* p = &item;
		    x.serialIStreamable(p);
		    x.serialIStreamable(p);
	    });
	EXPECT_NE(doc.find("<POLYPTR id=\"1\" class=\"CXmlPolyItem\">9</POLYPTR>"), std::string::npos) << doc;
	EXPECT_NE(doc.find("<POLYPTR id=\"1\"/>"), std::string::npos) << doc;
}

TEST(OXml, MisuseIsReportedAndChangesNothing)
{
	VXTEST::CTextLogCapture log;
	CMemStream out;
	COXml xml;
	// Before init.
	EXPECT_FALSE(xml.xmlPush("A"));
	EXPECT_TRUE(log.contains("XML: Output stream has not been setuped."));

	CMemStream input(true);
	// A stream open for reading is refused, and the same writer can still be initialized with a
	// proper one afterwards.
	EXPECT_FALSE(xml.init(&input, "1.0"));
	ASSERT_TRUE(xml.init(&out, "1.0"));

	EXPECT_FALSE(xml.xmlPushEnd());
	EXPECT_TRUE(log.contains("XML: You must call xmlPushBegin before calling xmlPushEnd."));
	EXPECT_FALSE(xml.xmlSetAttrib("x"));
	EXPECT_TRUE(log.contains("XML: You must call xmlSetAttrib between xmlPushBegin and xmlPushEnd calls."));
	EXPECT_FALSE(xml.xmlComment("x"));

	// A value with no node open.
	uint32 v = 5;
	// serial returns nothing, so the log is the only sign that the value was dropped.
	xml.serial(v);
	EXPECT_TRUE(log.contains("Error, the stream don't use XML streaming properly"));

	ASSERT_TRUE(xml.xmlPushBegin("A"));
	EXPECT_FALSE(xml.xmlPushBegin("B"));
	EXPECT_TRUE(log.contains("XML: You must close your xmlPushBegin - xmlPushEnd before calling a new xmlPushBegin."));
	// While the header of A is open, a pop and a line break are refused just like a second
	// xmlPushBegin.
	EXPECT_FALSE(xml.xmlPop());
	EXPECT_FALSE(xml.xmlBreakLine());
	// A value in the header without an attribute waiting.
	xml.serial(v);
	EXPECT_TRUE(xml.xmlPushEnd());
	EXPECT_TRUE(xml.xmlPop());
	xml.flush();
	// None of the refused calls and neither of the two stray 5s left a trace: only the empty A
	// remains.
	EXPECT_EQ(docText(out), "<?xml version=\"1.0\"?>\n<A/>\n");
	// After the flush a pop has no node left and touches nothing freed.
	EXPECT_FALSE(xml.xmlPop());
}

TEST(OXml, DestructionWritesAndAttributeSafety)
{
	CMemStream out;
	{
		COXml xml;
		ASSERT_TRUE(xml.init(&out));
		xml.xmlPush("KEEP");
		uint8 b = 3;
		xml.serial(b);
		// Neither popped nor flushed.
	}
	// The destructor attached the waiting 3, closed KEEP and wrote the document. Leaving out the
	// version in init gives 1.0.
	EXPECT_EQ(docText(out), "<?xml version=\"1.0\"?>\n<KEEP>3</KEEP>\n");

	EXPECT_TRUE(COXml::isAttributeSafe("a b\tc"));
	EXPECT_FALSE(COXml::isAttributeSafe("a\nb"));
}

TEST(OXml, ApplicationNodesThroughTheDocument)
{
	CMemStream out;
	COXml xml;
	ASSERT_TRUE(xml.init(&out));
	xmlDocPtr doc = xml.getXmlDocument();
	ASSERT_NE(doc, nullptr);
	xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("FORM"), nullptr);
	// From here on the document owns the node, so the test frees nothing itself.
	xmlDocSetRootElement(doc, root);
	xmlSetProp(root, reinterpret_cast<const xmlChar*>("Revision"), reinterpret_cast<const xmlChar*>("1.2"));
	// The writer is still alive when the text is compared, so it has to be written explicitly.
	xml.flush();
	EXPECT_EQ(docText(out), "<?xml version=\"1.0\"?>\n<FORM Revision=\"1.2\"/>\n");
}

// The writer indents its elements whatever libxml2's defaults are, and leaves them as they were:
// blank text nodes are the readers' choice.
TEST(OXml, WritingLeavesTheLibraryDefaults)
{
	auto nested = []()
	{
		return writeDoc(
		    [](COXml& xml)
		    {
			    xml.xmlPush("A");
			    xml.xmlPop();
		    });
	};
	const std::string expected = "<?xml version=\"1.0\"?>\n<ROOT>\n  <A/>\n</ROOT>\n";
	// These are process-wide libxml2 settings, kept here to compare with after writing.
	const int keepBlanks = xmlKeepBlanksDefaultValue, indent = xmlIndentTreeOutput;
	EXPECT_EQ(nested(), expected);
	EXPECT_EQ(xmlKeepBlanksDefaultValue, keepBlanks);
	EXPECT_EQ(xmlIndentTreeOutput, indent);
	// With indentation turned off globally the output must stay indented, and the 0 must still be
	// there afterwards.
	xmlIndentTreeOutput = 0;
	EXPECT_EQ(nested(), expected);
	EXPECT_EQ(xmlIndentTreeOutput, 0);
	// Later tests in the same process share this setting. The EXPECT checks above do not leave the
	// test when they fail, so the restore is still reached.
	xmlIndentTreeOutput = indent;
}

namespace
{
// An output stream whose writes fail, as a full disk does.
class CFailingOutput : public IStream
{
public:
	CFailingOutput() : IStream(false) {}
	// Stands in for the full disk: the first bytes the writer hands over raise the error, with the
	// text that the log check looks for.
	void serialBuffer(uint8*, uint32) override { throw EStream("disk full"); }
	void serialBit(bool&) override {}
};
} // namespace

TEST(OXml, WriteErrorsPropagateFromFlushOnly)
{
	CFailingOutput failing;
	{
		COXml xml;
		ASSERT_TRUE(xml.init(&failing));
		xml.xmlPush("A");
		xml.xmlPop();
		// The caller gets the error, and the document is given up with it, so a second flush has
		// nothing to fail on.
		EXPECT_THROW(xml.flush(), EStream);
		// Nothing left to write.
		EXPECT_NO_THROW(xml.flush());
	}
	VXTEST::CTextLogCapture log;
	{
		COXml xml;
		ASSERT_TRUE(xml.init(&failing));
		xml.xmlPush("A");
		xml.xmlPop();
	}
	// Without a flush the destructor does the writing. An exception leaving it would terminate the
	// program, so the error ends up in the log.
	EXPECT_TRUE(log.contains("XML: Could not write the document: disk full"));
}
