/*
 * Exercises the XML input stream CIXml against text produced by COXml and against short
 * hand-written documents. CRecord describes its layout once in serial, so the same calls write and
 * read it; writeXml and readXml run that layout inside a RECORD node, while CReader opens a
 * literal document for tests that pull values one by one. Tests that read a polymorphic pointer
 * call registerShape first, because the shape is created by class name. Some tests also touch
 * state shared by the whole process, such as libxml2's settings and last error, and put it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;

namespace
{

class CXmlShape : public IStreamable
{
public:
	VXMISC_DECLARE_CLASS(CXmlShape)
	sint32 Corners = 0;
	std::string Name;
	void serial(IStream& f) override
	{
		f.serialVersion(1);
		f.serial(Corners, Name);
	}
};

// Asks the registry for a shape and registers the class only when none comes back. Several tests
// call this, and each must work whether it runs alone or after the others. The probe object
// belongs to the unique_ptr and is freed on return.
void registerShape()
{
	std::unique_ptr<IClassable> probe(CClassRegistry::create("CXmlShape"));
	if (!probe)
		VXMISC_REGISTER_CLASS(CXmlShape);
}

// One of each kind of value, a polymorphic pointer shared twice, and containers.
struct CRecord
{
	float F = 0;
	double D = 0;
	std::string S;
	ucstring U;
	sint8 I8 = 0;
	uint16 U16 = 0;
	sint64 I64 = 0;
	uint64 U64 = 0;
	uint32 U32 = 0;
	char C = 0;
	bool B = false;
	std::vector<uint32> Numbers;
	std::map<std::string, sint32> Names;
	std::vector<uint8> Bytes;
	std::vector<bool> Bits;
	IStreamable* Shape = nullptr;
	IStreamable* SameShape = nullptr;

	// The record owns its shapes. After fill or a complete read both pointers name one object, so
	// it must be deleted once. When a read stops between the two pointers, SameShape is still null
	// and deleting it does nothing.
	~CRecord()
	{
		if (SameShape != Shape)
			delete SameShape;
		delete Shape;
	}

	// Serves both directions: the stream decides whether the fields are written or read. The order
	// of the calls is the format, so a change here alters what is written and what is expected
	// back.
	void serial(IStream& f)
	{
		uint32 version = f.serialVersion(3);
		EXPECT_EQ(version, 3u);
		// The constant is 305419896 in decimal, which is the text the round trip test looks for in
		// the CHECK node.
		f.serialCheckValue(uint32(0x12345678));
		f.serial(F, D, S, U, I8, U16, I64, U64, U32, C, B);
		f.serialCont(Numbers);
		f.serialCont(Names);
		f.serialCont(Bytes);
		f.serialCont(Bits);
		f.serialIStreamable(Shape);
		f.serialIStreamable(SameShape);
	}

	// Picks values that show a narrowed or approximated type. 1.5 and -1234.0625 are exact in
	// binary and fit in six decimals, so they can be compared with plain equality. I64 does not
	// fit in 32 bits, and U32 and U64 lie above the largest signed values of their sizes.
	void fill()
	{
		F = 1.5f;
		D = -1234.0625;
		S = "two words";
		// A letter outside ASCII, so the wide string has to go through a real encoding and back.
		U.push_back(char16_t(0xe9));
		U.push_back(char16_t('x'));
		I8 = -7;
		U16 = 65535;
		I64 = -9000000000ll;
		U64 = 18000000000000000000ull;
		U32 = 4000000000u;
		C = '#';
		B = true;
		Numbers = {1, 22, 333};
		Names = {{"a", -1}, {"b c", 2}};
		Bytes = {0, 255, 10};
		// Ten bits do not fill whole bytes, so a reader that rounds the count to eight or sixteen
		// would fail the comparison.
		Bits = {true, false, true, true, false, false, false, false, true, true};
		CXmlShape* shape = new CXmlShape;
		shape->Corners = 4;
		shape->Name = "square";
		Shape = shape;
		// Both pointers name the same object. The writer must give the second one as a bare
		// reference, and the reader must restore the sharing rather than build a twin.
		SameShape = shape;
	}

	void expectEqual(const CRecord& o) const
	{
		EXPECT_EQ(F, o.F);
		EXPECT_EQ(D, o.D);
		EXPECT_EQ(S, o.S);
		EXPECT_EQ(U, o.U);
		EXPECT_EQ(I8, o.I8);
		EXPECT_EQ(U16, o.U16);
		EXPECT_EQ(I64, o.I64);
		EXPECT_EQ(U64, o.U64);
		EXPECT_EQ(U32, o.U32);
		EXPECT_EQ(C, o.C);
		EXPECT_EQ(B, o.B);
		EXPECT_EQ(Numbers, o.Numbers);
		EXPECT_EQ(Names, o.Names);
		EXPECT_EQ(Bytes, o.Bytes);
		EXPECT_EQ(Bits, o.Bits);
		const CXmlShape* a = dynamic_cast<const CXmlShape*>(Shape);
		const CXmlShape* b = dynamic_cast<const CXmlShape*>(o.Shape);
		// An ASSERT leaves only this function, which is enough to keep the lines below from using
		// a null shape.
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(a->Corners, b->Corners);
		EXPECT_EQ(a->Name, b->Name);
		// Compares addresses, not contents: two equal but separate shapes would fail here.
		EXPECT_EQ(o.SameShape, o.Shape);
	}
};

// Takes the record by non-const reference because serial is shared with reading and is not const.
std::vector<uint8> writeXml(CRecord& r)
{
	CMemStream out;
	{
		// The writer lives in its own scope so that it is destroyed before the buffer is copied;
		// whatever it still writes at its end is then part of the result.
		COXml xml;
		EXPECT_TRUE(xml.init(&out));
		xml.xmlPush("RECORD");
		r.serial(xml);
		xml.xmlPop();
	}
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

std::vector<uint8> bytesOf(const std::string& s)
{
	return std::vector<uint8>(s.begin(), s.end());
}

std::unique_ptr<CMemStream> inputOf(const std::vector<uint8>& bytes)
{
	// The flag makes the stream an input one; a CMemStream built without it is refused by
	// CIXml::init.
	auto in = std::make_unique<CMemStream>(true);
	// The data pointer of an empty vector may be null, so nothing is copied and the stream stays
	// empty.
	if (!bytes.empty())
		in->fillFrom(bytes.data(), uint32(bytes.size()));
	return in;
}

// Returns nothing and fills r by reference, since ASSERT needs a void function. Exceptions pass
// through to the caller, and r may then be partly filled. With acceptBinary the same calls also
// read plain binary bytes, where the push and pop have no node to match.
void readXml(const std::vector<uint8>& bytes, CRecord& r, bool acceptBinary = false)
{
	std::unique_ptr<CMemStream> in = inputOf(bytes);
	CIXml xml(acceptBinary);
	ASSERT_TRUE(xml.init(*in));
	xml.xmlPush("RECORD");
	r.serial(xml);
	xml.xmlPop();
}

// A reader positioned inside the root of doc.
struct CReader
{
	// Uses EXPECT rather than ASSERT because ASSERT returns from the function, which a constructor
	// does not allow. The test goes on after a failure here.
	explicit CReader(const std::string& doc, const char* root = "R") : In(inputOf(bytesOf(doc)))
	{
		EXPECT_TRUE(Xml.init(*In));
		EXPECT_TRUE(Xml.xmlPush(root));
	}
	// Declared before Xml so that it is built first and destroyed last: the reader never outlives
	// the stream it was given.
	std::unique_ptr<CMemStream> In;
	CIXml Xml;
};

} // namespace

TEST(IXml, ObjectRoundTripsThroughXmlAndBinary)
{
	registerShape();
	CRecord original;
	original.fill();

	std::vector<uint8> xmlBytes = writeXml(original);
	std::string text(xmlBytes.begin(), xmlBytes.end());
	// The second POLYPTR has only the id, which proves the shared shape was written once. The
	// bytes go to a BUFFER node, unlike the other numbers, which go to a VECTOR with a size.
	for (const char* node :
	     {"<VERSION>3</VERSION>", "<CHECK>305419896</CHECK>", "<VECTOR size=\"3\"><ELM>1</ELM>",
	      "<MAP size=\"2\"><KEY><S>a</S></KEY><ELM>-1</ELM>", "<POLYPTR id=\"1\" class=\"CXmlShape\">",
	      "<POLYPTR id=\"1\"/>", "<BUFFER><ELM>0</ELM><ELM>255</ELM>", "<S>two words</S>"})
		EXPECT_NE(text.find(node), std::string::npos) << node << "\n" << text;

	CRecord fromXml;
	readXml(xmlBytes, fromXml);
	original.expectEqual(fromXml);

	// The same loader reads the binary form through the fallback.
	CMemStream bin;
	// A default CMemStream is an output stream, so the same serial call gives the binary form,
	// with no RECORD node around it.
	original.serial(bin);
	std::vector<uint8> binBytes(bin.buffer(), bin.buffer() + bin.length());
	CRecord fromBinary;
	readXml(binBytes, fromBinary, true);
	original.expectEqual(fromBinary);

	// And the XML form through a reader that accepts both, also while libxml2 keeps blank text
	// nodes (its default before any document was written).
	int previous = xmlKeepBlanksDefault(1);
	CRecord fromXmlToo;
	readXml(xmlBytes, fromXmlToo, true);
	// The setting is global to libxml2, so the former value goes back before the later tests parse
	// anything.
	xmlKeepBlanksDefault(previous);
	original.expectEqual(fromXmlToo);
}

// With a decimal comma, the C library's own formatting would give 1,500000. The text must keep the
// point, and the reader must take it back under the same locale.
TEST(IXml, RealsRoundTripWhateverTheLocale)
{
	VX_WITH_COMMA_LOCALE(comma);
	registerShape();
	CRecord original;
	original.fill();
	std::vector<uint8> xmlBytes = writeXml(original);
	std::string text(xmlBytes.begin(), xmlBytes.end());
	EXPECT_NE(text.find("1.500000"), std::string::npos) << text;
	EXPECT_NE(text.find("-1234.062500"), std::string::npos) << text;
	CRecord back;
	readXml(xmlBytes, back);
	original.expectEqual(back);
}

TEST(IXml, BinaryFallbackAndDeclarationCase)
{
	// Capital letters still mark XML, not binary: the parser sees it (and refuses the reserved name).
	{
		std::unique_ptr<CMemStream> in = inputOf(bytesOf("<?XML version=\"1.0\"?><R>5</R>"));
		CIXml xml(true);
		EXPECT_THROW(xml.init(*in), EXmlParsingError);
	}

	// The first four bytes are 7 as a little-endian uint32, so reading one leaves the position at
	// 4. There is no tree in this mode: the root is null and a push of a name found nowhere still
	// succeeds.
	std::vector<uint8> bin = {7, 0, 0, 0, 'a', 'b'};
	std::unique_ptr<CMemStream> in = inputOf(bin);
	CIXml xml(true);
	ASSERT_TRUE(xml.init(*in));
	EXPECT_EQ(xml.getRootNode(), nullptr);
	EXPECT_TRUE(xml.xmlPush("ANYTHING"));
	uint32 n = 0;
	xml.serial(n);
	EXPECT_EQ(n, 7u);
	EXPECT_EQ(xml.getPos(), 4);
	// The underlying stream's size checks hold: a string longer than what remains is refused.
	std::unique_ptr<CMemStream> in2 = inputOf({200, 0, 0, 0, 'a'});
	CIXml xml2(true);
	ASSERT_TRUE(xml2.init(*in2));
	std::string s;
	EXPECT_THROW(xml2.serial(s), EStream);
}

TEST(IXml, TokensAndTexts)
{
	CReader r("<?xml version=\"1.0\"?><R>1 2 3<S>a  b </S><S/><E/>\n4\n5<BUFFER><ELM>9</ELM></BUFFER>x</R>");
	uint8 a = 0, b = 0, c = 0;
	// One text node holds three tokens, split at the spaces and taken one per value.
	r.Xml.serial(a, b, c);
	EXPECT_EQ(a, 1);
	EXPECT_EQ(b, 2);
	EXPECT_EQ(c, 3);
	uint8 d = 99;
	// The text is used up and the next node is <S>, not text. The failed read does not move on, so
	// the string read below still finds that <S>.
	EXPECT_THROW(r.Xml.serial(d), EXmlParsingError);

	std::string s, empty = "x";
	// Strings have their own S node, so inner and trailing spaces are kept instead of splitting
	// tokens.
	r.Xml.serial(s);
	EXPECT_EQ(s, "a  b ");
	r.Xml.serial(empty);
	EXPECT_EQ(empty, "");
	// An element with no children gives the empty token.
	r.Xml.xmlPush("E");
	uint32 zero = 7;
	r.Xml.serial(zero);
	EXPECT_EQ(zero, 0u);
	r.Xml.xmlPop();
	// Line feeds separate tokens, also before the first one.
	uint32 four = 0, five = 0;
	r.Xml.serial(four, five);
	EXPECT_EQ(four, 4u);
	EXPECT_EQ(five, 5u);
	uint8 byte = 0;
	r.Xml.serialBuffer(&byte, 1);
	EXPECT_EQ(byte, 9);
	char ch = 0;
	// The reader has left the BUFFER node by itself and goes on with the text after it.
	r.Xml.serial(ch);
	EXPECT_EQ(ch, 'x');
}

TEST(IXml, NumbersOutOfRangeAndCharErrors)
{
	CReader r("<R>4294967296 -1 300 12ab</R>");
	uint32 big = 0, minus = 0;
	r.Xml.serial(big, minus);
	// 4294967296 is one above the largest uint32 and is held at that limit, while -1 wraps round
	// to the same value.
	EXPECT_EQ(big, 4294967295u);
	EXPECT_EQ(minus, 4294967295u);
	uint8 wrapped = 0;
	r.Xml.serial(wrapped);
	// 300 wraps to 44, that is 300 - 256, without an error.
	EXPECT_EQ(wrapped, uint8(300));
	char c = 0;
	try
	{
		// The next token, 12ab, has more than one character, so it cannot be a char.
		r.Xml.serial(c);
		ADD_FAILURE() << "no throw";
	}
	catch (const EXmlParsingError& e)
	{
		EXPECT_EQ(std::string(e.what()),
		          "Vyx XML Syntax error in block line 1 \nValue is not a char in the node named R");
	}
}

TEST(IXml, StructureErrors)
{
	// A document, the calls to make on it and the exact message expected, spaces before the line
	// feeds included.
	struct Case
	{
		const char* doc;
		std::function<void(CIXml&)> read;
		std::string message;
	} cases[] = {
	    {"<?xml version=\"1.0\"?>\n<OTHER/>", [](CIXml& x) { x.xmlPush("R"); },
	     "Vyx XML Syntax error : root node has the wrong name : \"OTHER\" should have \"R\""},
	    {"<R>\n<A/></R>",
	     [](CIXml& x)
	     {
		     x.xmlPush("R");
		     // The line reported is that of the open node R, although its child A stands on the
		     // next one.
		     x.xmlPush("B");
	     },
	     "Vyx XML Syntax error in block line 1 \nCan't open the node named B in node named R"},
	    {"<R><A/></R>",
	     [](CIXml& x)
	     {
		     x.xmlPush("R");
		     x.xmlPush("A");
		     x.xmlPush("B");
	     },
	     "Vyx XML Syntax error in block line 1 \nCan't open the node named B in node named A"},
	    {"<R>\n<N a=\"1\"/></R>",
	     [](CIXml& x)
	     {
		     x.xmlPush("R");
		     x.xmlPushBegin("N");
		     // Names the attribute that the next serial call reads instead of text; N has only a,
		     // not size.
		     x.xmlSetAttrib("size");
		     uint32 v;
		     x.serial(v);
	     },
	     "Vyx XML Syntax error in block line 2\nAttribute \"size\" is missing in node \"N\""},
	    {"<R>1</R>",
	     [](CIXml& x)
	     {
		     x.xmlPush("R");
		     uint32 a, b;
		     // The text holds a single token, so a is read and b finds nothing.
		     x.serial(a, b);
	     },
	     "Vyx XML Syntax error in block line 1 \nMissing keywords in text child node in the node R"},
	    // A byte vector announcing more bytes than its node holds.
	    {"<R>1000000000<BUFFER><ELM>1</ELM></BUFFER></R>",
	     [](CIXml& x)
	     {
		     x.xmlPush("R");
		     std::vector<uint8> v;
		     // The count is read from the text and then the bytes from BUFFER. The message names
		     // BUFFER, which shows that the read got into the node and stopped after its single
		     // element.
		     x.serialCont(v);
	     },
	     "Vyx XML Syntax error in block line 1 \nMissing keywords in text child node in the node BUFFER"},
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<CMemStream> in = inputOf(bytesOf(c.doc));
		CIXml xml;
		ASSERT_TRUE(xml.init(*in)) << c.doc;
		try
		{
			c.read(xml);
			ADD_FAILURE() << "no throw for " << c.doc;
		}
		catch (const EXmlParsingError& e)
		{
			EXPECT_EQ(std::string(e.what()), c.message) << c.doc;
		}
	}
}

TEST(IXml, NodesInDocumentOrderAndSkipped)
{
	CReader r("<R><ELM>1</ELM><!-- note --><OTHER>x</OTHER><ELM>2</ELM></R>");
	uint32 a = 0, b = 0;
	r.Xml.xmlSerial(a, "ELM");
	// The search goes forward from the last node read and passes over the comment and OTHER to
	// reach the second ELM.
	r.Xml.xmlSerial(b, "ELM");
	EXPECT_EQ(a, 1u);
	EXPECT_EQ(b, 2u);
}

TEST(IXml, MalformedTruncatedAndCorruptedDocuments)
{
	registerShape();
	CRecord original;
	original.fill();
	std::vector<uint8> good = writeXml(original);

	// Not XML at all, and an empty stream.
	for (const std::string& doc : {std::string("<?xml version=\"1.0\"?><R><A></R>"), std::string("<R>&undefined;</R>")})
	{
		std::unique_ptr<CMemStream> in = inputOf(bytesOf(doc));
		CIXml xml;
		EXPECT_THROW(xml.init(*in), EXmlParsingError) << doc;
		// After a failed parse the reader must not keep a partial tree.
		EXPECT_EQ(xml.getRootNode(), nullptr);
	}
	{
		// Two bytes that open like a declaration with nothing behind them; the type expected here
		// is EStream, not the parsing error asked for above.
		std::unique_ptr<CMemStream> in = inputOf({'<', '?'});
		CIXml xml;
		EXPECT_THROW(xml.init(*in), EStream);
	}

	// A document cut between its elements is told as cut short inside the element left open (the
	// library alone calls it extra content at its end).
	{
		std::unique_ptr<CMemStream> in = inputOf(bytesOf("<?xml version=\"1.0\"?>\n<R>\n  <A>1</A>\n  <B>\n"));
		CIXml xml;
		try
		{
			xml.init(*in);
			ADD_FAILURE() << "a cut document was read";
		}
		catch (const EXmlParsingError& e)
		{
			EXPECT_NE(std::string(e.what()).find("the document ends inside <B>: it is cut short"), std::string::npos)
			    << e.what();
		}
	}

	// Every truncation fails cleanly, at parse or at read time.
	for (size_t len = 0; len < good.size(); len += 7)
	{
		// The length stays below the full size, so the complete document, which would read well,
		// is not tried. Length 0 covers the empty stream.
		std::vector<uint8> cut(good.begin(), good.begin() + std::ptrdiff_t(len));
		CRecord r;
		try
		{
			readXml(cut, r);
			ADD_FAILURE() << "truncated at " << len << " was read";
		}
		catch (const EStream&)
		{
		}
		catch (const ERegistry&)
		{
		}
	}
	// Damage anywhere never crashes; what is read is either refused or a value.
	VXTEST::CTextLogCapture quiet;
	for (size_t at = 0; at < good.size(); at += 3)
	{
		// '<' breaks the markup, '9' often leaves a well-formed document with another number or
		// name, and 0xff cannot occur in UTF-8.
		for (uint8 bad : {uint8('<'), uint8('9'), uint8(0xff)})
		{
			std::vector<uint8> damaged = good;
			damaged[at] = bad;
			// A new record for each attempt, so its destructor also runs on whatever a broken read
			// left behind.
			CRecord r;
			try
			{
				readXml(damaged, r);
			}
			catch (const Exception&)
			{
			}
		}
	}
}

// The parser quotes the line it stopped on: bytes of a file that is no text (a picture, a zeroed
// file, a control byte, broken UTF-8) reach the message as \xNN, so that a terminal or a message
// box shows it; readable text, in any language, stays as it is.
TEST(IXml, ErrorTextShowsNoRawBytes)
{
	// The length is given because the bytes include zeros, where a plain C string would end.
	const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
	// Each document goes with a piece of text its message must contain. The literal with \x01 is
	// split in two because the b after it is a hex digit and would be taken into the escape.
	const std::vector<std::pair<std::string, std::string>> cases = {
	    {png, "\\x89PNG"},
	    {std::string(64, '\0'), "Document is empty"},
	    {"<?xml version=\"1.0\"?><R>a\x01"
	     "b</R>",
	     "\\x01"},
	    {"<?xml version=\"1.0\"?><R>\xff\xfe</R>", "\\xff\\xfe"},
	    {"<?xml version=\"1.0\"?><R>caf\xc3\xa9 \x7f<A></R>", "caf\xc3\xa9"},
	};
	for (const auto& [doc, shown] : cases)
	{
		std::unique_ptr<CMemStream> in = inputOf(bytesOf(doc));
		CIXml xml;
		try
		{
			xml.init(*in);
			ADD_FAILURE() << "read: " << doc;
		}
		catch (const EXmlParsingError& e)
		{
			const std::string text = e.what();
			EXPECT_NE(text.find(shown), std::string::npos) << text;
			// Past ASCII, only the readable letter's two bytes are left.
			std::string rest = text;
			// Removes the accented letter first, so that any byte above 0x7e found afterwards is a
			// raw one that got through.
			for (size_t at; (at = rest.find("\xc3\xa9")) != std::string::npos;)
				rest.erase(at, 2);
			for (const char ch : rest)
			{
				// Without the cast, a signed char such as 0xff would be printed as a huge number
				// in the failure text.
				const unsigned char c = static_cast<unsigned char>(ch);
				EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f))
				    << "byte " << unsigned(c) << " in " << text;
			}
		}
	}
}

TEST(IXml, ExternalEntitiesAreNotExpanded)
{
	const std::string secret = "secret_of_the_disk";
	{
		// The entity in the document points to this file, so it must exist with known text;
		// otherwise the check below would pass with nothing to find.
		FILE* f = fopen("xml_entity_target.txt", "wb");
		ASSERT_NE(f, nullptr);
		fputs(secret.c_str(), f);
		fclose(f);
	}
	const std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE R [<!ENTITY ext SYSTEM \"xml_entity_target.txt\">]>\n"
	                        "<R>&ext;<S>x</S></R>";
	std::unique_ptr<CMemStream> in = inputOf(bytesOf(doc));
	CIXml xml;
	ASSERT_TRUE(xml.init(*in));
	std::string content;
	// The document must still load and give its content; only the file's text must not be in it.
	ASSERT_TRUE(CIXml::getContentText(content, xml.getRootNode()));
	EXPECT_EQ(content.find(secret), std::string::npos);
}

TEST(IXml, PropertyHelpers)
{
	VXTEST::CTextLogCapture log;
	CReader r("<R i=\" 12 \" bad=\"12a\" zero=\"0\" f=\" 2.5\" s=\" t \"><A/>t<A/><B/></R>");
	xmlNodePtr root = r.Xml.getRootNode();
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(CIXml::getIntProperty(root, "i", -1), 12);
	// The log keeps what it has captured, so the checks for silence must come before the bad value
	// is read.
	EXPECT_FALSE(log.contains("bad integer value"));
	// Zero is a real value and must not be taken for a failed conversion, which would give -1
	// here.
	EXPECT_EQ(CIXml::getIntProperty(root, "zero", -1), 0);
	EXPECT_FALSE(log.contains("bad integer value"));
	// Text after the digits refuses the whole value: the default comes back with a warning, not
	// 12.
	EXPECT_EQ(CIXml::getIntProperty(root, "bad", -1), -1);
	EXPECT_TRUE(log.contains("bad integer value: 12a"));
	EXPECT_EQ(CIXml::getIntProperty(root, "none", 8), 8);
	EXPECT_EQ(CIXml::getFloatProperty(root, "f", 0.f), 2.5f);
	EXPECT_EQ(CIXml::getFloatProperty(root, "none", 1.f), 1.f);
	// Strings come back untrimmed, while the numbers above accept spaces around them.
	EXPECT_EQ(CIXml::getStringProperty(root, "s", "d"), " t ");
	EXPECT_EQ(CIXml::getStringProperty(root, "none", "d"), "d");

	EXPECT_EQ(CIXml::countChildren(root, "A"), 2u);
	EXPECT_EQ(CIXml::countChildren(root, XML_TEXT_NODE), 1u);
	xmlNodePtr a = CIXml::getFirstChildNode(root, "A");
	ASSERT_NE(a, nullptr);
	EXPECT_NE(CIXml::getNextChildNode(a, "A"), nullptr);
	// Past the last A the result is null, which is how a loop over the children ends.
	EXPECT_EQ(CIXml::getNextChildNode(CIXml::getNextChildNode(a, "A"), "A"), nullptr);
	EXPECT_EQ(CIXml::getFirstChildNode(root, "a"), nullptr);
	std::string text;
	EXPECT_TRUE(CIXml::getContentText(text, root));
	// The root's own text is found although an A element comes before it.
	EXPECT_EQ(text, "t");
}

// Wrong calls are told in the log and by a false result, not by an exception, and the same reader
// stays usable. The steps build on each other, so their order matters.
TEST(IXml, MisuseAndRelease)
{
	VXTEST::CTextLogCapture log;
	CIXml xml;
	uint32 v = 3;
	xml.serial(v);
	// Before init the value must be left as it was.
	EXPECT_EQ(v, 3u);
	EXPECT_TRUE(log.contains("Output stream has not been initialized"));

	CMemStream out;
	EXPECT_FALSE(xml.init(out));
	EXPECT_TRUE(log.contains("XML: The stream is not an input stream."));

	std::unique_ptr<CMemStream> in = inputOf(bytesOf("<R a=\"1\"/>"));
	ASSERT_TRUE(xml.init(*in));
	EXPECT_NE(xml.getRootNode(), nullptr);
	EXPECT_FALSE(xml.xmlPushEnd());
	EXPECT_TRUE(log.contains("You must call xmlPushBegin before calling xmlPushEnd."));
	EXPECT_FALSE(xml.xmlSetAttrib("a"));
	EXPECT_TRUE(log.contains("You must call xmlSetAttrib between xmlPushBegin and xmlPushEnd calls."));
	// In the root's header: no second node, no pop; its attribute still reads after the misuse.
	ASSERT_TRUE(xml.xmlPushBegin("R"));
	EXPECT_FALSE(xml.xmlPushBegin("R"));
	EXPECT_TRUE(log.contains("You must close your xmlPushBegin - xmlPushEnd before calling a new xmlPushBegin."));
	EXPECT_FALSE(xml.xmlPop());
	EXPECT_TRUE(log.contains("You must call xmlPop after xmlPushEnd."));
	ASSERT_TRUE(xml.xmlSetAttrib("a"));
	xml.serial(v);
	// The value comes from the attribute a, so the refused push and pop did not disturb the open
	// header.
	EXPECT_EQ(v, 1u);
	EXPECT_TRUE(xml.xmlPushEnd());
	EXPECT_TRUE(xml.xmlPop());
	xml.release();
	EXPECT_EQ(xml.getRootNode(), nullptr);
}

TEST(IXml, ErrorHandlerNeverOutlivesItsStream)
{
	{
		std::unique_ptr<CMemStream> in = inputOf(bytesOf("<R></X>"));
		CIXml xml;
		try
		{
			xml.init(*in);
			ADD_FAILURE();
		}
		catch (const EXmlParsingError& e)
		{
			EXPECT_NE(std::string(e.what()).find("mismatch"), std::string::npos) << e.what();
		}
	}
	{
		CMemStream out;
		COXml writer;
		// This writer is set up and destroyed without writing a node, which still has to undo any
		// error handler it installed.
		ASSERT_TRUE(writer.init(&out));
	}
	// Both streams are gone: libxml2's messages must go nowhere near them.
	xmlDocPtr doc = xmlReadMemory("<R></X>", 7, "x.xml", nullptr, XML_PARSE_NONET);
	// The same kind of malformed text makes libxml2 report an error; a handler left by either
	// block would be called here with a dead object.
	EXPECT_EQ(doc, nullptr);
	// The last error is kept by the library, so it is cleared before other tests run.
	xmlResetLastError();
}
