/*
 * Checks that a CPrimitives document survives being written and read, both as an XML file and
 * through the engine's streams, and that damaged input ends in a refusal, a logged message or an
 * engine exception. The tests share one path: a fixture makes a configuration current,
 * fillDocument builds a tree, writeDocument turns it into bytes and readDocument parses them into
 * a second document for comparison. CKestContext is global state shared by these steps. Its
 * CurrentKestConfig must be set before documents are built or read, and its CurrentPrimitive must
 * point at the document being filled while aliases join its tree. Both are set back to null
 * afterwards, since they point at locals of a test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "comma_locale.h"
#include "kest_test_support.h"
#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VXKEST;
using namespace VXKESTTEST;

namespace
{
typedef std::vector<VXMISC::uint8> TBytes;

// The inner scope destroys the XML writer before the stream's buffer is copied, and the explicit
// flush pushes out what the writer still holds. The stream is declared outside that scope because
// the writer keeps using it until then.
TBytes writeDocument(const CPrimitives& doc, const char* name)
{
	VXMISC::CMemStream out(false);
	{
		VXMISC::COXml xml;
		xml.init(&out);
		doc.write(xml.getXmlDocument(), name);
		xml.flush();
	}
	return TBytes(out.buffer(), out.buffer() + out.length());
}

// Parses and reads into doc, linked as the current document.
bool readDocument(CPrimitives& doc, const TBytes& bytes, const char* name, CKestConfig& config)
{
	// The streams here are built with true for reading and false for writing, and a reading stream
	// gets its content through fillFrom.
	VXMISC::CMemStream in(true);
	in.fillFrom(bytes.data(), VXMISC::uint32(bytes.size()));
	VXMISC::CIXml xml;
	// Parsing comes before the document is made current, so an exception thrown by init leaves the
	// global pointer at null.
	xml.init(in);
	CKestContext::instance().CurrentPrimitive = &doc;
	bool ok = doc.read(xml.getRootNode(), name, config);
	CKestContext::instance().CurrentPrimitive = nullptr;
	return ok;
}

std::string text(const TBytes& bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

// A configuration with 20 dynamic bits whose class "thing" gives "kind" the default "basic".
struct CConfigFixture
{
	// Writes a small class file into the working directory, loads it and makes the configuration
	// current. The ofstream is a temporary, so it is closed at the end of its statement, before
	// readPrimitiveClass opens the same file.
	CConfigFixture()
	{
		std::ofstream("file_classes.xml") << R"XML(<?xml version="1.0"?>
<VYX_KEST_PRIMITIVE_CLASS>
  <PRIMITIVE CLASS_NAME="thing" TYPE="point">
    <PARAMETER NAME="kind" TYPE="string"><DEFAULT_VALUE VALUE="basic"/></PARAMETER>
    <PARAMETER NAME="tags" TYPE="string_array"><DEFAULT_VALUE VALUE="t1"/><DEFAULT_VALUE VALUE="t2"/></PARAMETER>
  </PRIMITIVE>
</VYX_KEST_PRIMITIVE_CLASS>
)XML";
		EXPECT_TRUE(Config.readPrimitiveClass("file_classes.xml", false));
		// With 20 dynamic bits, a full alias has its static part from bit 20 upwards. Static part
		// 3 with dynamic part 1 gives 3 << 20 | 1 = 0x00300001.
		Config.updateDynamicAliasBitCount(20);
		// Registered without a directory, yet it has to match documents named
		// "data/level.primitive", for which the round trip expects static part 3.
		Config.registerFileToStaticAliasTranslation("level.primitive", 3);
		CKestContext::instance().CurrentKestConfig = &Config;
	}
	// The pointer is cleared first because Config, a member, is destroyed right after this body.
	~CConfigFixture() { CKestContext::instance().CurrentKestConfig = nullptr; }
	CKestConfig Config;
};

// Builds three children of the root in a fixed order that the tests index: a point at 0, a zone at
// 1 and a path at 2. The zone and the path each carry an alias, which takes the document's alias
// counter to 2. The document has to be current meanwhile so that the aliases find it.
void fillDocument(CPrimitives& doc, CKestConfig& config)
{
	CKestContext::instance().CurrentPrimitive = &doc;
	// XML forbids a double hyphen inside a comment and a hyphen right before its end, so this text
	// can't be written as it stands.
	doc.RootNode->setComment("a -- comment-");
	CPrimPoint* point = make<CPrimPoint>("thing", "p");
	// The third coordinate is too small for six decimals and is written as zero, unlike the other
	// two, which come back exactly.
	point->Point = CPrimVertex(1.5f, -2.f, 1e-7f);
	point->Point.Selected = true;
	point->Angle = 0.5f;
	point->addPropertyByName("empty", str(""));
	CPropertyColor* color = new CPropertyColor;
	color->Color.set(1, 2, 3, 4);
	point->addPropertyByName("color", color);
	// The '<' and '&' must be escaped in XML, and the empty middle entry must not be dropped when
	// the list is read.
	point->addPropertyByName("list", new CPropertyStringArray({"a<b", "", "&c"}));
	// Needs the "class" property set above, as the defaults are those of class "thing". It adds
	// "kind" with the value "basic", marked as a default.
	point->initDefaultValues(config);
	doc.RootNode->addChild(point);
	CPrimZone* zone = make<CPrimZone>("area");
	zone->Points = {CPrimVertex(0, 0, 0), CPrimVertex(4, 0, 0), CPrimVertex(4, 4, 0)};
	zone->addChild(new CPrimAlias);
	doc.RootNode->addChild(zone);
	CPrimPath* path = make<CPrimPath>("road");
	path->addChild(new CPrimAlias);
	doc.RootNode->addChild(path);
	CKestContext::instance().CurrentPrimitive = nullptr;
}
} // namespace

TEST(KestFile, RealsIgnoreTheLocale)
{
	// Formatting that follows the locale would write 0.5 as "0,500000" here, and parsing that
	// follows it would stop at the point of "0.500000".
	VX_WITH_COMMA_LOCALE(comma);
	CConfigFixture fixture;
	CPrimitives doc;
	fillDocument(doc, fixture.Config);
	TBytes bytes = writeDocument(doc, "data/level.primitive");
	const std::string xml = text(bytes);
	EXPECT_NE(xml.find("VALUE=\"0.500000\""), std::string::npos) << xml;
	EXPECT_NE(xml.find("X=\"1.500000\""), std::string::npos) << xml;
	CPrimitives back;
	ASSERT_TRUE(readDocument(back, bytes, "data/level.primitive", fixture.Config));
	const IPrimitive* point;
	ASSERT_TRUE(back.RootNode->getChild(point, 0));
	const CPrimPoint* p = dynamic_cast<const CPrimPoint*>(point);
	ASSERT_NE(p, nullptr);
	// Exact comparison is fine: 0.5 and 1.5 have exact binary forms and need fewer than six
	// decimals.
	EXPECT_EQ(p->Angle, 0.5f);
	EXPECT_EQ(p->Point.x, 1.5f);
}

TEST(KestFile, RoundTripKeepsTreeAndText)
{
	CConfigFixture fixture;
	CPrimitives doc;
	fillDocument(doc, fixture.Config);
	TBytes first = writeDocument(doc, "data/level.primitive");
	const std::string xml = text(first);
	EXPECT_NE(xml.find("VALUE=\"0.500000\""), std::string::npos);
	EXPECT_NE(xml.find("SELECTED=\"true\""), std::string::npos);
	EXPECT_NE(xml.find("LAST_GENERATED=\"2\""), std::string::npos);
	EXPECT_EQ(xml.find("basic"), std::string::npos); // default values are not written
	EXPECT_EQ(xml.find("--"), xml.find("<!--") + 2);

	CPrimitives back;
	ASSERT_TRUE(readDocument(back, first, "data/level.primitive", fixture.Config));
	EXPECT_EQ(back.getStaticAliasPart(), 3u);
	EXPECT_EQ(back.getLastGeneratedAlias(), 2u);
	// Writing the document that was read must give the same text, which covers each written value
	// at once, including the counter and the altered comment.
	EXPECT_EQ(text(writeDocument(back, "data/level.primitive")), xml);
	EXPECT_EQ(back.getAliasInUse().size(), 2u);

	const IPrimitive* point;
	ASSERT_TRUE(back.RootNode->getChild(point, 0));
	std::string kind;
	ASSERT_TRUE(point->getPropertyByName("kind", kind));
	EXPECT_EQ(kind, "basic");
	const IProperty* prop;
	ASSERT_TRUE(point->getPropertyByName("kind", prop));
	// "kind" is absent from the file, so its value and its default mark were restored from the
	// configuration during reading. Without the mark, the second writing above would have
	// contained it.
	EXPECT_TRUE(prop->Default);
	ASSERT_TRUE(point->getPropertyByName("empty", prop));
	EXPECT_EQ(dynamic_cast<const CPropertyString*>(prop)->String, "");
	const std::vector<std::string>* list;
	ASSERT_TRUE(point->getPropertyByName("list", list));
	EXPECT_EQ(*list, (std::vector<std::string>{"a<b", "", "&c"}));
	const CPrimPoint* p = dynamic_cast<const CPrimPoint*>(point);
	EXPECT_EQ(p->Angle, 0.5f);
	EXPECT_EQ(p->Point.z, 0.f); // six decimals

	// The full alias of a read primitive finds its carrier.
	const IPrimitive* zone;
	ASSERT_TRUE(back.RootNode->getChild(zone, 1));
	// An alias names the primitive it hangs under, so the lookup gives the zone and not the alias
	// object itself.
	EXPECT_EQ(back.findPrimitiveByFullAlias(0x00300001), zone);
	// 0x00400001 has the same dynamic part 1 but static part 4, which belongs to no alias of this
	// document.
	EXPECT_EQ(back.findPrimitiveByFullAlias(0x00400001), nullptr);
}

TEST(KestFile, RefusalsAndDamage)
{
	CConfigFixture fixture;
	VXTEST::CTextLogCapture log;
	// Ok is the expected result of read, and Message must be in the log either way. A wrong root
	// element or a bad version refuses the document, while damage further down is logged and read
	// still returns true.
	struct
	{
		const char* Xml;
		bool Ok;
		const char* Message;
	} cases[] = {
	    {"<primitives VERSION=\"1\"/>", false, "This XML document is not a Vyx primitive file"},
	    {"<PRIMITIVES VERSION=\"2\"/>", false, "CPrimitives::read : Unknown file version (2)"},
	    {"<PRIMITIVES VERSION=\"-1\"/>", false, "CPrimitives::read : Unknown file version (-1)"},
	    {"<PRIMITIVES/>", false, "Can't find XML node property (VERSION)"},
	    {"<PRIMITIVES VERSION=\"1\"/>", true, "Can't find XML node named (ROOT_PRIMITIVE)"},
	    {"<PRIMITIVES VERSION=\"1\"><ROOT_PRIMITIVE TYPE=\"CPrimNode\"><ALIAS/></ROOT_PRIMITIVE></PRIMITIVES>", true,
	     "Can't find XML node property (LAST_GENERATED)"},
	    {"<PRIMITIVES VERSION=\"1\"><ROOT_PRIMITIVE><CHILD TYPE=\"point\"><PT X=\"x\" Z=\"1\"/></CHILD>"
	     "</ROOT_PRIMITIVE></PRIMITIVES>",
	     true, "Can't find XML node property (Y)"},
	    {"<PRIMITIVES VERSION=\"1\"><ROOT_PRIMITIVE><CHILD TYPE=\"node\"/><CHILD TYPE=\"CPropertyString\"/>"
	     "<CHILD TYPE=\"node\"/></ROOT_PRIMITIVE></PRIMITIVES>",
	     true, "IPrimitive::read : Unknown primitive type (CPropertyString)"},
	    {"<PRIMITIVES VERSION=\"1\"><ROOT_PRIMITIVE><PROPERTY TYPE=\"int\"><NAME>n</NAME></PROPERTY>"
	     "</ROOT_PRIMITIVE></PRIMITIVES>",
	     true, "IPrimitive::read : Unknown property type (int)"},
	};
	for (const auto& c : cases)
	{
		std::string xml = std::string("<?xml version=\"1.0\"?>\n") + c.Xml;
		CPrimitives doc;
		// The document starts with a child, so each case reads into a tree that is already in use.
		doc.RootNode->addChild(new CPrimNode);
		// Without this, a message left by an earlier case could satisfy the check of a later one.
		log.clear();
		EXPECT_EQ(readDocument(doc, TBytes(xml.begin(), xml.end()), "f.primitive", fixture.Config), c.Ok) << c.Xml;
		EXPECT_TRUE(log.contains(c.Message)) << c.Xml;
	}

	// An unknown child type stops that parent's remaining children; the ones before stay.
	std::string xml = std::string("<?xml version=\"1.0\"?>\n") + cases[7].Xml;
	CPrimitives doc;
	readDocument(doc, TBytes(xml.begin(), xml.end()), "f.primitive", fixture.Config);
	// Case 7 lists node, CPropertyString, node. The first is kept, the second stops the loop and
	// the third is never reached, hence one child.
	EXPECT_EQ(doc.RootNode->getNumChildren(), 1u);

	// Colour channels clamp, repeated property names keep the first, version 0 ignores ALIAS.
	xml = "<?xml version=\"1.0\"?>\n<PRIMITIVES VERSION=\"0\"><ROOT_PRIMITIVE><ALIAS LAST_GENERATED=\"9\"/>"
	      "<PROPERTY TYPE=\"color\"><NAME>c</NAME><COLOR R=\"300\" G=\"-4\" B=\"7\" A=\"255\"/></PROPERTY>"
	      "<PROPERTY TYPE=\"string\"><NAME>c</NAME><STRING>x</STRING></PROPERTY></ROOT_PRIMITIVE></PRIMITIVES>";
	ASSERT_TRUE(readDocument(doc, TBytes(xml.begin(), xml.end()), "f.primitive", fixture.Config));
	EXPECT_EQ(doc.getLastGeneratedAlias(), 0u);
	VXMISC::CRGBA color;
	ASSERT_TRUE(doc.RootNode->getPropertyByName("c", color));
	// Red 300 is cut to 255 and green -4 is raised to 0. That a colour is found under "c" also
	// shows that the later string of that name did not replace it.
	EXPECT_EQ(color, VXMISC::CRGBA(255, 0, 7, 255));

	// A truncated and a corrupted file are refused by the parser with an engine exception.
	CPrimitives good;
	fillDocument(good, fixture.Config);
	TBytes bytes = writeDocument(good, "level.primitive");
	TBytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
	EXPECT_THROW(readDocument(doc, cut, "f.primitive", fixture.Config), VXMISC::Exception);
	TBytes damaged = bytes;
	// The length stays the same here, so this covers wrong content where the cut above covers
	// missing content.
	damaged[bytes.size() / 2] = '<';
	EXPECT_THROW(readDocument(doc, damaged, "f.primitive", fixture.Config), VXMISC::Exception);
}

TEST(KestFile, StreamsAndLegacyRegion)
{
	CConfigFixture fixture;
	CPrimitives doc;
	fillDocument(doc, fixture.Config);
	const TBytes xml = writeDocument(doc, "level.primitive");

	for (bool xmlStream : {false, true})
	{
		VXMISC::CMemStream out(false);
		if (xmlStream)
		{
			VXMISC::COXml oxml;
			oxml.init(&out);
			// An XML document has a single root element, so the serialised values are wrapped in
			// one. The reader below must push the same name before it calls serial.
			oxml.xmlPush("KEST");
			doc.serial(oxml);
			oxml.xmlPop();
			oxml.flush();
		}
		else
			doc.serial(out);
		TBytes bytes(out.buffer(), out.buffer() + out.length());

		CPrimitives back;
		// This child must be gone after reading: the count checked below is 3, not 4.
		back.RootNode->addChild(new CPrimNode);
		VXMISC::CMemStream in(true);
		in.fillFrom(bytes.data(), VXMISC::uint32(bytes.size()));
		// The aliases in the stream register with the current document, as they do when reading a
		// file.
		CKestContext::instance().CurrentPrimitive = &back;
		if (xmlStream)
		{
			VXMISC::CIXml ixml;
			ixml.init(in);
			ixml.xmlPush("KEST");
			back.serial(ixml);
			ixml.xmlPop();
		}
		else
			back.serial(in);
		CKestContext::instance().CurrentPrimitive = nullptr;
		EXPECT_EQ(back.getFilename(), doc.getFilename()) << xmlStream;
		EXPECT_EQ(back.getAliasInUse().size(), 2u);
		CPrimitives copy(back);
		// The copy is made while no document is current, yet it must hold its own two aliases.
		EXPECT_EQ(copy.getAliasInUse().size(), 2u);
		EXPECT_EQ(back.RootNode->getNumChildren(), 3u);
		TBytes again = writeDocument(back, "level.primitive");
		std::string a = text(again), b = text(xml);
		// Neither the counter nor the comment is part of the stream form.
		a.replace(a.find("LAST_GENERATED=\"0\""), 18, "LAST_GENERATED=\"2\"");
		b.erase(b.find("    <!--"), b.find("-->\n") + 4 - b.find("    <!--"));
		EXPECT_EQ(a, b) << xmlStream;

		// Truncated stream: an engine exception, the document keeps a root.
		if (!xmlStream)
		{
			for (size_t len = 0; len < bytes.size(); len += 7)
			{
				VXMISC::CMemStream cut(true);
				cut.fillFrom(bytes.data(), VXMISC::uint32(len));
				// The same document takes one failed read after another, so each failure must
				// leave it fit for the next.
				EXPECT_THROW(back.serial(cut), VXMISC::Exception);
				EXPECT_NE(back.RootNode, nullptr);
			}
		}
	}

	// Legacy region: one group per primitive, hidden ones marked.
	CLegacyRegion region;
	region.Name = "old";
	region.VPoints.resize(2);
	region.VPoints[1].Angle = 2.f;
	region.VPaths.resize(1);
	region.VZones.resize(1);
	region.VZones[0].Points = {CPrimVertex(1, 2, 3)};
	// The hide flags run parallel to the primitives: the second point and the zone are hidden, the
	// first point and the path are not.
	region.VHidePoints = {false, true};
	region.VHidePaths = {false};
	region.VHideZones = {true};
	VXMISC::CMemStream out(false);
	region.serial(out);
	CLegacyRegion back;
	VXMISC::CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	back.serial(in);
	EXPECT_EQ(back.Name, "old");
	EXPECT_EQ(back.VHidePoints, region.VHidePoints);
	for (VXMISC::uint32 len = 0; len < out.length(); ++len)
	{
		VXMISC::CMemStream cut(true);
		cut.fillFrom(out.buffer(), len);
		// A fresh region for each length keeps one failed read from influencing the next.
		CLegacyRegion r;
		EXPECT_THROW(r.serial(cut), VXMISC::Exception);
	}
	CPrimitives converted;
	converted.convertRegion(back);
	// Two points, one path and one zone give four groups in that order, so group 1 holds the
	// second point and group 3 the zone. The name sits on the group and the "hidden" mark on the
	// primitive inside it.
	ASSERT_EQ(converted.RootNode->getNumChildren(), 4u);
	const IPrimitive *group, *prim;
	ASSERT_TRUE(converted.RootNode->getChild(group, 1));
	ASSERT_TRUE(group->getChild(prim, 0));
	EXPECT_TRUE(group->hasProperty("name"));
	EXPECT_TRUE(prim->hasProperty("hidden"));
	EXPECT_EQ(dynamic_cast<const CPrimPoint*>(prim)->Angle, 2.f);
	ASSERT_TRUE(converted.RootNode->getChild(group, 3));
	ASSERT_TRUE(group->getChild(prim, 0));
	EXPECT_EQ(prim->getPointCount(), 1u);
	EXPECT_TRUE(prim->hasProperty("hidden"));
}

TEST(KestFile, AliasValueMinusOne)
{
	// With 32 dynamic bits the whole value is dynamic, so -1 is kept as 0xFFFFFFFF.
	CKestConfig config; // 32 dynamic bits
	CKestContext::instance().CurrentKestConfig = &config;
	std::string xml = "<?xml version=\"1.0\"?>\n<PRIMITIVES VERSION=\"1\"><ROOT_PRIMITIVE><ALIAS LAST_GENERATED=\"0\"/>"
	                  "<CHILD TYPE=\"node\"><CHILD TYPE=\"alias\"><ALIAS VALUE=\"-1\"/></CHILD></CHILD>"
	                  "</ROOT_PRIMITIVE></PRIMITIVES>";
	{
		// The inner scope destroys the document while the configuration is still current.
		CPrimitives doc;
		ASSERT_TRUE(readDocument(doc, TBytes(xml.begin(), xml.end()), "a.primitive", config));
		ASSERT_EQ(doc.getAliasInUse().size(), 1u);
		EXPECT_EQ(doc.getAliasInUse().begin()->first, 0xFFFFFFFFu);
		EXPECT_EQ(doc.getAliasInUse().begin()->second->getDynamicAlias(), 0xFFFFFFFFu);
		// The value is written as a signed number again, so 0xFFFFFFFF returns to the file as -1
		// and not as 4294967295.
		EXPECT_NE(text(writeDocument(doc, "a.primitive")).find("<ALIAS VALUE=\"-1\"/>"), std::string::npos);
	}
	CKestContext::instance().CurrentKestConfig = nullptr;
}
