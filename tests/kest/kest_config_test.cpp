/*
 * Writes small configuration, class and index files into the working directory and reads them back
 * through CKestConfig. readConfiguration reports a bad value by throwing, with the file and
 * variable named, while readPrimitiveClass and reloadIndexFile return false and write to the log,
 * which CTextLogCapture collects. The class tests then use the classes read to fill the defaults
 * of a primitive and to ask which children, deletions and links are allowed. Most tests write over
 * one file name again and again, so each write must come right before its read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kest_test_support.h"
#include "vyx/kest/kest_config.h"

using namespace VXKEST;
using namespace VXKESTTEST;

namespace
{
void writeFile(const std::string& name, const std::string& text)
{
	// A bare name has an empty parent path, which is not a directory that can be created, so "."
	// stands in its place. The stream is a temporary and closes at the end of its statement, so
	// the file is complete when the function returns. Binary mode keeps the line ends as given.
	std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
	                                        ? std::filesystem::path(".")
	                                        : std::filesystem::path(name).parent_path());
	std::ofstream(name, std::ios::binary) << text;
}

std::string classFile(const std::string& body)
{
	return "<?xml version=\"1.0\"?>\n<VYX_KEST_PRIMITIVE_CLASS>\n" + body + "</VYX_KEST_PRIMITIVE_CLASS>\n";
}
} // namespace

TEST(KestConfig, EmptyClassFileNameAndContexts)
{
	writeFile("empty.cfg",
	          "cell_size = 160.0;\nsnap = 1.5;\nzone_snapeshot_res = 128;\nprimitive_class_filename = \"\";\n");
	CKestConfig config;
	ASSERT_TRUE(config.readConfiguration("empty.cfg", false));
	EXPECT_EQ(config.CellSize, 160.f);
	EXPECT_EQ(config.Snap, 1.5f);
	EXPECT_EQ(config.ZoneSnapshotResolution, 128u);
	// An empty class file name is valid: the sizes are read, no class is defined, and "default" is
	// still offered as a context.
	EXPECT_EQ(config.getPrimitiveClass("root"), nullptr);
	EXPECT_EQ(config.getContextStrings(), std::vector<std::string>{"default"});

	writeFile("ctx.xml", classFile(R"(<PRIMITIVE CLASS_NAME="a" TYPE="node">
  <PARAMETER NAME="p" TYPE="string"><COMBO_VALUES CONTEXT_NAME="winter"><CONTEXT_VALUE VALUE="w"/></COMBO_VALUES>
  <COMBO_VALUES CONTEXT_NAME="default"/><COMBO_VALUES CONTEXT_NAME="autumn"/></PARAMETER>
</PRIMITIVE>
<PRIMITIVE CLASS_NAME="a" TYPE="zone"/>
)"));
	writeFile("ctx.cfg",
	          "cell_size = 1.0;\nsnap = 1.0;\nzone_snapeshot_res = 1;\nprimitive_class_filename = \"ctx.xml\";\n");
	VXTEST::CTextLogCapture log;
	// The same object reads a second configuration, this time with classes.
	ASSERT_TRUE(config.readConfiguration("ctx.cfg", false));
	// "default" comes first and the others follow in alphabetical order, although the file names
	// winter before autumn.
	EXPECT_EQ(config.getContextStrings(), (std::vector<std::string>{"default", "autumn", "winter"}));
	EXPECT_TRUE(log.contains("Class (a) already defined"));
	ASSERT_NE(config.getPrimitiveClass("a"), nullptr);
	// The second class "a" is logged and dropped, so the type stays that of the first, a node and
	// not a zone.
	EXPECT_EQ(config.getPrimitiveClass("a")->Type, CPrimitiveClass::Node);

	CKestConfig missing;
	// A missing configuration file throws, whereas a missing class file makes readPrimitiveClass
	// return false.
	EXPECT_THROW(missing.readConfiguration("nowhere.cfg", false), VXMISC::Exception);
}

TEST(KestConfig, SizesOutOfRangeAreRefusedNamingTheVariable)
{
	// The values are pasted into the file as they stand, so "\"abc\"" arrives as a quoted string
	// and the others as numbers. Each row has one bad value, and Variable names the one to be
	// reported.
	struct
	{
		const char *Cell, *Snap, *Resolution, *Variable;
	} cases[] = {
	    {"0", "0.1", "128", "cell_size"},
	    {"-160", "0.1", "128", "cell_size"},
	    {"\"abc\"", "0.1", "128", "cell_size"},
	    {"160", "-1", "128", "snap"},
	    {"160", "0.1", "0", "zone_snapeshot_res"},
	    {"160", "0.1", "-5", "zone_snapeshot_res"},
	    {"160", "0.1", "100000", "zone_snapeshot_res"},
	};
	for (const auto& c : cases)
	{
		writeFile("range.cfg", std::string("cell_size = ") + c.Cell + ";\nsnap = " + c.Snap +
		                           ";\nzone_snapeshot_res = " + c.Resolution + ";\nprimitive_class_filename = \"\";\n");
		CKestConfig config;
		try
		{
			config.readConfiguration("range.cfg", false);
			// Reached only if nothing was thrown, so a value wrongly accepted fails the test.
			ADD_FAILURE() << c.Variable << " accepted";
		}
		catch (const VXMISC::Exception& e)
		{
			// The name is looked for with its quotes, so a longer name containing it does not
			// match.
			EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.Variable + "\""), std::string::npos) << e.what();
			EXPECT_NE(std::string(e.what()).find("range.cfg"), std::string::npos) << e.what();
		}
	}
	// A value the reader would take amiss (text that is no number, a fraction for an integer, a
	// list for one value) is refused naming the file, the line and the variable.
	struct
	{
		const char *Text, *Message;
	} amiss[] = {
	    {"cell_size = 160;\nsnap = \"big\";\nzone_snapeshot_res = 128;",
	     "range.cfg, line 2: variable \"snap\" is \"big\", which is not a number"},
	    {"cell_size = 160;\nsnap = 0.1;\n\nzone_snapeshot_res = 128.7;",
	     "range.cfg, line 4: variable \"zone_snapeshot_res\" is 128.7, which is not an integer"},
	    {"cell_size = {160, 20};\nsnap = 0.1;\nzone_snapeshot_res = 128;",
	     "range.cfg, line 1: variable \"cell_size\" holds 2 values where 1 is wanted"},
	    {"cell_size = { };\nsnap = 0.1;\nzone_snapeshot_res = 128;",
	     "range.cfg, line 1: variable \"cell_size\" holds no value where 1 is wanted"},
	    {"cell_size = 160;\nsnap = 1.0e999;\nzone_snapeshot_res = 128;",
	     "range.cfg, line 2: variable \"snap\" is inf, which is not a finite number"},
	    {"cell_size = 160;\nsnap = 0.1;\nzone_snapeshot_res = \"12 px\";",
	     "range.cfg, line 3: variable \"zone_snapeshot_res\" is \"12 px\", which is not a number"},
	    {"cell_size = 160;\nsnap = 0.1;\nzone_snapeshot_res = 128; primitive_class_filename = 5;",
	     "range.cfg, line 3: variable \"primitive_class_filename\" is 5, which is not a string"},
	    {"cell_size = 160;\nsnap = 0.1;\nzone_snapeshot_res = 0;",
	     "variable \"zone_snapeshot_res\" is 0 in file \"range.cfg\", line 3: it must be"},
	};
	for (const auto& c : amiss)
	{
		std::string text = c.Text;
		// The class file name is added at the end, so the line numbers expected above do not move.
		// The row that tests this variable brings its own.
		if (text.find("primitive_class_filename") == std::string::npos)
			text += "\nprimitive_class_filename = \"\";\n";
		writeFile("range.cfg", text);
		CKestConfig config;
		try
		{
			config.readConfiguration("range.cfg", false);
			ADD_FAILURE() << c.Text << " accepted";
		}
		catch (const VXMISC::Exception& e)
		{
			EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
		}
	}
	// Numbers written as text that is wholly a number, or as a whole real, are taken.
	writeFile("range.cfg",
	          "cell_size = \"160\";\nsnap = 0;\nzone_snapeshot_res = 64.0;\nprimitive_class_filename = \"\";\n");
	{
		CKestConfig config;
		ASSERT_TRUE(config.readConfiguration("range.cfg", false));
		EXPECT_EQ(config.CellSize, 160.f);
		// 64.0 has no fraction and is taken as the integer 64, unlike 128.7 above.
		EXPECT_EQ(config.ZoneSnapshotResolution, 64u);
	}
	// The bounds themselves are kept.
	writeFile("range.cfg",
	          "cell_size = 0.5;\nsnap = 0;\nzone_snapeshot_res = 2048;\nprimitive_class_filename = \"\";\n");
	CKestConfig config;
	ASSERT_TRUE(config.readConfiguration("range.cfg", false));
	// 2048 is the largest resolution taken, and a snap of 0 is allowed while a cell size of 0 is
	// not.
	EXPECT_EQ(config.ZoneSnapshotResolution, 2048u);
}

TEST(KestConfig, ClassFileErrorsAndAliasBits)
{
	VXTEST::CTextLogCapture log;
	// Bits is the dynamic count expected after the read. 40 is limited to 32, while -3 and "ten"
	// end as 0. Without an ALIAS_STATIC_FILE_ID the count is not applied and stays 32. A parent
	// class has to be defined before the class that names it, so "later" is not found.
	struct
	{
		const char* Body;
		bool Ok;
		VXMISC::uint32 Bits;
		const char* Message;
	} cases[] = {
	    {"<ALIAS_DYNAMIC_BITS BIT_COUNT=\"40\"/><ALIAS_STATIC_FILE_ID FILE_NAME=\"none.cfg\"/>", true, 32, nullptr},
	    {"<ALIAS_DYNAMIC_BITS BIT_COUNT=\"20\"/><ALIAS_STATIC_FILE_ID FILE_NAME=\"none.cfg\"/>", true, 20, nullptr},
	    {"<ALIAS_DYNAMIC_BITS BIT_COUNT=\"-3\"/><ALIAS_STATIC_FILE_ID FILE_NAME=\"none.cfg\"/>", true, 0, nullptr},
	    {"<ALIAS_DYNAMIC_BITS BIT_COUNT=\"ten\"/><ALIAS_STATIC_FILE_ID FILE_NAME=\"none.cfg\"/>", true, 0, nullptr},
	    {"<ALIAS_DYNAMIC_BITS BIT_COUNT=\"20\"/>", true, 32, nullptr},
	    {"<PRIMITIVE TYPE=\"node\"/>", false, 32, "Missing XML node property (CLASS_NAME)"},
	    {"<PRIMITIVE CLASS_NAME=\"x\" TYPE=\"blob\"/>", false, 32, "Unknown primitive type (blob)"},
	    {"<PRIMITIVE CLASS_NAME=\"x\" PARENT_CLASS=\"later\" TYPE=\"node\"/><PRIMITIVE CLASS_NAME=\"later\" "
	     "TYPE=\"node\"/>",
	     false, 32, "Can't find parent class (later) for class (x)"},
	    {"<PRIMITIVE CLASS_NAME=\"x\" TYPE=\"node\"><PARAMETER NAME=\"p\" TYPE=\"int\"/></PRIMITIVE>", false, 32,
	     "Unknown primitive parameter type (int)"},
	    {"<CONFIGURATION NAME=\"c\"><MATCH_GROUP><MATCH VALUE=\"v\"/></MATCH_GROUP></CONFIGURATION>", false, 32,
	     "Missing match name in configuration ()"},
	};
	for (const auto& c : cases)
	{
		writeFile("case.xml", classFile(c.Body));
		// A new configuration for each row, because the dynamic bit count can only shrink and
		// classes would pile up.
		CKestConfig config;
		log.clear();
		EXPECT_EQ(config.readPrimitiveClass("case.xml", false), c.Ok) << c.Body;
		EXPECT_EQ(config.getDynamicAliasBits(), c.Bits) << c.Body;
		if (c.Message)
		{
			EXPECT_TRUE(log.contains(c.Message)) << c.Body;
		}
		// A read stopped by an error adds no context.
		if (!c.Ok)
		{
			// Not even "default" is there after a failed read.
			EXPECT_TRUE(config.getContextStrings().empty()) << c.Body;
		}
	}

	// Wrong root: the frame holds the path, the element and its line in hexadecimal.
	writeFile("root.xml", "<?xml version=\"1.0\"?>\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n<OTHER/>\n");
	CKestConfig config;
	log.clear();
	EXPECT_FALSE(config.readPrimitiveClass("root.xml", false));
	EXPECT_TRUE(log.contains(
	    "(root.xml), node (OTHER), line (00000012) :\nWrong root node, should be VYX_KEST_PRIMITIVE_CLASS"));

	// A truncated and a corrupted class file are reported, never thrown.
	writeFile("cut.xml", classFile("<PRIMITIVE CLASS_NAME=\"x\" TYPE=\"node\"/>").substr(0, 60));
	// The heading and the root element take 49 characters, so a cut at 60 ends just after
	// "<PRIMITIVE ".
	EXPECT_FALSE(config.readPrimitiveClass("cut.xml", false));
	EXPECT_TRUE(log.contains("File read error (cut.xml):"));
	writeFile("bad.xml", classFile("<PRIMITIVE CLASS_NAME=\"x\" TYPE=\"node\"><</PRIMITIVE>"));
	EXPECT_FALSE(config.readPrimitiveClass("bad.xml", false));
	EXPECT_TRUE(log.contains("File read error (bad.xml):"));
	EXPECT_FALSE(config.readPrimitiveClass("absent.xml", false));
	EXPECT_TRUE(log.contains("Can't open the file absent.xml for reading."));
}

TEST(KestConfig, ClassDefinitions)
{
	std::filesystem::create_directories("zones/sub");
	// The extension is written "Zone" here and "ZONE" in the class file: the scan ignores case.
	// b.txt has another extension and must not appear among the values.
	writeFile("zones/A.Zone", "");
	writeFile("zones/sub/b.txt", "");
	// root names road as a child before road is defined, which is allowed for children but not for
	// a parent class. base is the parent of road and comes first.
	writeFile("classes.xml", classFile(R"XML(
<PRIMITIVE CLASS_NAME="root" TYPE="node">
  <DYNAMIC_CHILD CLASS_NAME="road"/>
  <STATIC_CHILD CLASS_NAME="road" NAME="main"/>
</PRIMITIVE>
<PRIMITIVE CLASS_NAME="base" TYPE="path" R="300" G="-5" B="12.9" DELETABLE="yes" LINK_BROTHERS="true">
  <PARAMETER NAME="zone" TYPE="string"/>
  <PARAMETER NAME="index" TYPE="string"><DEFAULT_VALUE VALUE="3"/></PARAMETER>
  <PARAMETER NAME="name" TYPE="string" AUTONAME="$zone$_$index$"/>
  <PARAMETER NAME="self" TYPE="string" AUTONAME="a$self$b"/>
  <PARAMETER NAME="ping" TYPE="string" AUTONAME="[$pong$]"/>
  <PARAMETER NAME="pong" TYPE="string" AUTONAME="($ping$)"/>
  <PARAMETER NAME="lines" TYPE="string_array" AUTONAME="$zone$&#10;x&#10;"/>
  <PARAMETER NAME="open" TYPE="string" AUTONAME="a$b"/>
  <PARAMETER NAME="gen" TYPE="string"><DEFAULT_VALUE GEN_ID="true"/></PARAMETER>
  <PARAMETER NAME="file" TYPE="string" FILE_EXTENSION="ZONE">
    <COMBO_FILES CONTEXT_NAME="files" PATH="zones"/>
    <COMBO_FILES CONTEXT_NAME="prims" PRIM_PATH="//road"/>
  </PARAMETER>
  <DYNAMIC_CHILD CLASS_NAME="base"/>
</PRIMITIVE>
<PRIMITIVE CLASS_NAME="road" PARENT_CLASS="base" TYPE="path" R="1" G="2">
  <PARAMETER NAME="zone" TYPE="boolean"/>
  <GENERATED_CHILD CLASS_NAME="sign"/>
</PRIMITIVE>
<CONFIGURATION NAME="roads" R="10" G="20" B="30">
  <MATCH_GROUP><MATCH NAME="type" VALUE="Road"/></MATCH_GROUP>
</CONFIGURATION>
)XML"));
	VXTEST::CTextLogCapture log;
	CKestConfig config;
	// The second argument turns on the scan of the COMBO_FILES directories.
	ASSERT_TRUE(config.readPrimitiveClass("classes.xml", true));
	EXPECT_TRUE(log.contains("Unknown (DELETABLE) parameter (yes), should be false or true"));

	const CPrimitiveClass* base = config.getPrimitiveClass("base");
	ASSERT_NE(base, nullptr);
	// Colour parts are cut to whole numbers from 0 to 255: 300 becomes 255, -5 becomes 0 and 12.9
	// becomes 12. Alpha is 255 when not given.
	EXPECT_EQ(base->Color, VXMISC::CRGBA(255, 0, 12, 255));
	// "yes" is neither true nor false, so it is logged and the class stays deletable.
	EXPECT_TRUE(base->Deletable);
	const CPrimitiveClass* road = config.getPrimitiveClass("road");
	ASSERT_NE(road, nullptr);
	EXPECT_EQ(road->Color, base->Color); // no B: the inherited colour stays
	// road defines zone again. The inherited parameter is replaced, not doubled, and the new one
	// goes to the end of the list, so the count stays the same while the type turns to boolean.
	ASSERT_EQ(road->Parameters.size(), base->Parameters.size());
	EXPECT_EQ(road->Parameters.back().Name, "zone");
	EXPECT_EQ(road->Parameters.back().Type, CPrimitiveClass::CParameter::Boolean);
	// This child comes from base; road itself adds only the generated one.
	ASSERT_EQ(road->DynamicChildren.size(), 1u);
	ASSERT_EQ(road->GeneratedChildren.size(), 1u);
	EXPECT_TRUE(road->LinkBrothers);

	// Combo files: the scan keeps a.zone and registers the context; the lookup names its path.
	const CPrimitiveClass::CParameter* file = nullptr;
	for (const auto& p : base->Parameters)
		if (p.Name == "file")
			file = &p;
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->ComboValues.count("files"), 1u);
	// The value is the file name in lower case without its extension, while the lookup below keeps
	// the path as it is on disk.
	EXPECT_EQ(file->ComboValues.at("files").Values, std::vector<std::string>{"a"});
	EXPECT_EQ(config.getContextFileLookup().at("a"), "zones/A.Zone");
	EXPECT_EQ(file->ComboValues.at("prims").PrimitivePaths, std::vector<std::string>{"//road"});
	CKestConfig noScan;
	ASSERT_TRUE(noScan.readPrimitiveClass("classes.xml", false));
	// Without the scan the context is not created at all, rather than left empty. The file
	// parameter is the last one of base.
	EXPECT_EQ(noScan.getPrimitiveClass("base")->Parameters.back().ComboValues.count("files"), 0u);

	// Defaults and autonames of a new primitive.
	CPrimPath* prim = make<CPrimPath>("base");
	prim->addPropertyByName("zone", str("north"));
	// An empty string counts as not set, so the default "3" takes its place and the property is
	// marked as a default. zone has a value and keeps it unmarked.
	prim->addPropertyByName("index", str(""));
	CPrimNode root;
	root.addChild(prim);
	prim->initDefaultValues(config);
	std::string value;
	EXPECT_TRUE(prim->getPropertyByName("name", value));
	// $zone$ and $index$ are replaced by the property values, and the default of index is already
	// used: "north" and "3" give "north_3".
	EXPECT_EQ(value, "north_3");
	IProperty* prop;
	ASSERT_TRUE(prim->getPropertyByName("index", prop));
	EXPECT_TRUE(prop->Default);
	ASSERT_TRUE(prim->getPropertyByName("zone", prop));
	EXPECT_FALSE(prop->Default);
	EXPECT_TRUE(prim->getPropertyByName("self", value));
	// A parameter that refers to itself gets empty text at that place, so "a$self$b" becomes "ab"
	// and the expansion ends.
	EXPECT_EQ(value, "ab");
	EXPECT_TRUE(prim->getPropertyByName("ping", value));
	// ping needs pong, and pong needs ping, which is still being worked out and counts as empty:
	// pong gives "()" and ping "[()]".
	EXPECT_EQ(value, "[()]");
	EXPECT_TRUE(prim->getPropertyByName("open", value));
	// A $ without its closing partner drops the rest of the text.
	EXPECT_EQ(value, "a");
	EXPECT_TRUE(prim->getPropertyByName("gen", value));
	EXPECT_EQ(value, "");
	const std::vector<std::string>* lines;
	ASSERT_TRUE(prim->getPropertyByName("lines", lines));
	// An array is split at line ends, and the one at the very end adds no empty element.
	EXPECT_EQ(*lines, (std::vector<std::string>{"north", "x"}));

	// Editing rules.
	EXPECT_EQ(config.getClassColor(*prim), base->Color);
	// A primitive without a class property gets this fixed colour, even though the next check
	// finds the class "root" for it.
	EXPECT_EQ(config.getClassColor(root), VXMISC::CRGBA(128, 0, 0, 128));
	EXPECT_EQ(config.getPrimitiveClass(root), config.getPrimitiveClass("root"));
	EXPECT_FALSE(config.acceptsRoot(root));
	CPrimNode roadRoot;
	roadRoot.addPropertyByName("class", str("road"));
	// The class "root" lists road as a dynamic child, so a document root whose class is road is
	// accepted; one without a class is not.
	EXPECT_TRUE(config.acceptsRoot(roadRoot));
	log.clear();
	// prim is the single child, so the brother after index 0 would be index 1. That lookup is
	// logged and gives null.
	EXPECT_EQ(config.nextLinkedBrother(*prim), nullptr);
	EXPECT_TRUE(log.contains("VXKEST::IPrimitive::getChild : invalid index (index : 1, size 1)."));
	CPrimPath* mainRoad = make<CPrimPath>("road", "main");
	root.addChild(mainRoad);
	// The two are of different classes but still linked, as road inherits LINK_BROTHERS from base.
	EXPECT_EQ(config.nextLinkedBrother(*prim), mainRoad);
	EXPECT_EQ(config.previousLinkedBrother(*mainRoad), prim);
	// root declares a static child of class road named "main". Class and name both fit, so this
	// road is fixed in place and cannot be deleted.
	EXPECT_TRUE(config.isDeclaredStaticChild(*mainRoad));
	EXPECT_FALSE(config.canDelete(*mainRoad));
	EXPECT_TRUE(config.canDelete(*prim));
	EXPECT_TRUE(config.acceptsChild(*mainRoad, root));
	// root takes road and not base, while road takes base through the child it inherits.
	EXPECT_FALSE(config.acceptsChild(*prim, root));
	EXPECT_TRUE(config.acceptsChild(*prim, *mainRoad));

	// Configuration records match case-insensitively on a string or an array element.
	ASSERT_EQ(config.getPrimitiveConfigurations().size(), 1u);
	const CPrimitiveConfiguration& roads = config.getPrimitiveConfigurations()[0];
	EXPECT_EQ(roads.Color, VXMISC::CRGBA(10, 20, 30, 255));
	prim->addPropertyByName("type", str("road"));
	// The record asks for "Road". One primitive has "road" as a string, the other "ROAD" as the
	// second element of an array, and both match; root has no type and does not.
	mainRoad->addPropertyByName("type", new CPropertyStringArray({"x", "ROAD"}));
	EXPECT_TRUE(roads.matches(*prim));
	EXPECT_TRUE(roads.matches(*mainRoad));
	EXPECT_FALSE(roads.matches(root));
}

TEST(KestConfig, IndexFile)
{
	VXTEST::CTextLogCapture log;
	// The list holds a file name and its number by turns. A number may be written as text, like
	// "4", and the last name has no number and is skipped.
	writeFile("index.cfg", "Files = { \"a.primitive\", 3, \"b.primitive\", \"4\", \"odd\" };\n");
	writeFile("other.cfg", "Files = { \"a.primitive\", 9 };\n");
	CKestConfig config;
	// Leaves 12 bits for static numbers. With the default 32 dynamic bits each file number would
	// be clipped to 0.
	config.updateDynamicAliasBitCount(20);
	EXPECT_FALSE(config.reloadIndexFile());
	EXPECT_TRUE(log.contains("no file name specified and index file not previously loaded"));
	ASSERT_TRUE(config.reloadIndexFile("index.cfg"));
	EXPECT_EQ(config.getStaticAliasOfFile("a.primitive"), 3u);
	EXPECT_EQ(config.getStaticAliasOfFile("b.primitive"), 4u);
	EXPECT_FALSE(config.hasStaticAliasOfFile("odd"));
	// Once loaded, the configuration is bound to that index file. Another name is refused and the
	// mappings stay as they were.
	EXPECT_FALSE(config.reloadIndexFile("other.cfg"));
	EXPECT_TRUE(log.contains("index file already loaded as 'index.cfg', can't load another file 'other.cfg'!"));
	writeFile("index.cfg", "Files = { \"a.primitive\", 7 };\n");
	// Without a name the file loaded before is read again. The read succeeds, but a number already
	// given to a file is kept: a.primitive stays 3 and the change to 7 is only logged.
	EXPECT_TRUE(config.reloadIndexFile());
	EXPECT_EQ(config.getStaticAliasOfFile("a.primitive"), 3u);
	EXPECT_TRUE(log.contains("the mapping for the file 'a.primitive' as changed from 3 to 7 in the config file"));
}
