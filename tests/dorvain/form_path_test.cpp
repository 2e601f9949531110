// Path access in a form's tree: parsing, creation, deletion, array edits and their refusals.
#include <gtest/gtest.h>

#include "dorvain_fixtures.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/form_loader.h"

using namespace VXDORVAIN;
using VXMISC::CSmartPtr;
using VXTEST::CDorvainReports;
using VXTEST::writeSheet;

namespace
{

const char* const Xml = "<?xml version=\"1.0\"?>\n";

// Builds one ELEMENT line of a definition. The extra text goes in as further attributes, such as
// Array="true".
std::string elm(const char* name, const char* kind, const char* file, const char* extra = "")
{
	return std::string("<ELEMENT Name=\"") + name + "\" Type=\"" + kind + "\" Filename=\"" + file + "\" " + extra +
	       "/>\n";
}

// Receives what a path walk hands back. Node can be null after a walk that succeeds: the path is
// declared in the definition, but the form has no element there yet. Tests must therefore check
// Node apart from the return value. Created is filled by create() and left alone by find().
struct CWalk
{
	const CFormDfn* ParentDfn = nullptr;
	uint32 Index = 0;
	const CFormDfn* NodeDfn = nullptr;
	const CType* NodeType = nullptr;
	CFormElm* Node = nullptr;
	UFormDfn::TEntryType Type = UFormDfn::EntryType;
	bool Array = false;
	bool Created = false;
};

class DorvainPath : public ::testing::Test
{
protected:
	// Writes the definitions and the form before loading, as loadForm reads them from disk. If the
	// load fails, the fatal assertion keeps the test body from running, so tests can use Form
	// without checking it.
	void SetUp() override
	{
		writeSheet("int.typ", std::string(Xml) + "<TYPE Type=\"SignedInt\" Default=\"3\"/>\n");
		writeSheet("str.typ", std::string(Xml) + "<TYPE Type=\"String\"/>\n");
		writeSheet("rgba.typ", std::string(Xml) + "<TYPE Type=\"Color\"/>\n");
		writeSheet("inner.dfn", std::string(Xml) + "<DFN>\n" + elm("Deep", "Type", "int.typ") + "</DFN>\n");
		writeSheet("sub.dfn", std::string(Xml) + "<DFN>\n" + elm("Gain", "Type", "int.typ") +
		                          elm("Inner", "Dfn", "inner.dfn") + "</DFN>\n");
		// Covers the kinds of element a path can meet: plain values, a nested struct, arrays of
		// values and of structs, and an array of DfnPointer elements, which name no definition
		// file.
		writeSheet("creature.dfn",
		           std::string(Xml) + "<DFN>\n" + elm("Name", "Type", "str.typ") + elm("Tint", "Type", "rgba.typ") +
		               elm("List", "Type", "int.typ", "Array=\"true\"") +
		               elm("Items", "Dfn", "sub.dfn", "Array=\"true\"") + elm("Sub", "Dfn", "sub.dfn") +
		               elm("Anys", "DfnPointer", "", "Array=\"true\"") + elm("Ref", "Type", "str.typ") + "</DFN>\n");
		// Just Name and List have elements at the start. Sub, Items, Tint and Ref are declared but
		// absent, which the creation and deletion tests depend on.
		writeSheet("a.creature", std::string(Xml) +
		                             "<FORM><STRUCT><ATOM Name=\"Name\" Value=\"7\"/>"
		                             "<ARRAY Name=\"List\"><ATOM Value=\"1\"/><ATOM Value=\"2\"/><ATOM Value=\"3\"/>"
		                             "</ARRAY></STRUCT></FORM>\n");
		Form = Loader.loadForm("a.creature");
		ASSERT_TRUE(Form);
	}

	bool find(const char* path, CWalk& w, bool verbose = true)
	{
		return Form->Root.getNodeByName(path, &w.ParentDfn, w.Index, &w.NodeDfn, &w.NodeType, &w.Node, w.Type, w.Array,
		                                verbose, 0);
	}
	bool create(const char* path, CWalk& w)
	{
		return Form->Root.createNodeByName(path, &w.ParentDfn, w.Index, &w.NodeDfn, &w.NodeType, &w.Node, w.Type,
		                                   w.Array, w.Created);
	}
	// Gives 0 when List has no element in the form.
	uint32 listSize()
	{
		CWalk w;
		EXPECT_TRUE(find("List", w));
		uint32 size = 0;
		if (w.Node)
			w.Node->getArraySize(size);
		return size;
	}

	// Declared before Form so that it is destroyed after it, members being destroyed in reverse
	// order.
	CFormLoader Loader;
	CSmartPtr<CForm> Form;
};

} // namespace

TEST_F(DorvainPath, ParsingAndItsErrors)
{
	CWalk w;
	// An empty path is valid and stands for the root struct itself.
	ASSERT_TRUE(find("", w));
	EXPECT_EQ(w.Node, &Form->Root);
	EXPECT_EQ(w.Type, UFormDfn::EntryDfn);
	EXPECT_FALSE(w.Array);

	CWalk a, b, c;
	// Dots at the start are skipped, one or several, so these three paths reach the same element.
	ASSERT_TRUE(find(".Name", a));
	ASSERT_TRUE(find("Name", b));
	ASSERT_TRUE(find("..Name", c));
	EXPECT_TRUE(a.Node && a.Node == b.Node && b.Node == c.Node);

	CWalk list;
	ASSERT_TRUE(find("List", list));
	EXPECT_TRUE(list.Node && list.Node->isArray());
	EXPECT_TRUE(list.Array);
	CWalk open;
	// The walk steps into an item at the closing bracket. Without it the call still succeeds, but
	// Node is the array and not item 2.
	EXPECT_TRUE(find("List[2", open));
	EXPECT_EQ(open.Node, list.Node);

	struct Case
	{
		const char* Path;
		const char* Error;
	};
	// Paths that must fail, with the text that follows the path in the report. An index of -1 is
	// printed with its sign, yet fails the same bound as 3 does on the three items of List.
	const Case cases[] = {
	    {"List.", "Token (.) should be an array index."},
	    {"List[]", "Missing array index."},
	    {"List[x]", "Keyword (x) is not an array index."},
	    {"List]", "Syntax error at keyword (])."},
	    {"List[-1]", "Out of array bounds (-1 >= 3)."},
	    {"List[3]", "Out of array bounds (3 >= 3)."},
	    {"Name.X", "Not a struct element. Can't open the node (.)."},
	    {"Name[0]", "Not an array element. Can't open the node ([)."},
	    {"Nope", "Struct does not contain element named (Nope)."},
	};
	for (const Case& k : cases)
	{
		CDorvainReports log;
		CWalk x;
		EXPECT_FALSE(find(k.Path, x)) << k.Path;
		ASSERT_EQ(log.reports().size(), 1u) << k.Path;
		EXPECT_NE(log.reports()[0].find(std::string("Getting the node (") + k.Path + ") : " + k.Error),
		          std::string::npos)
		    << log.reports()[0];
		// The same walk with verbose off must fail in the same way, but silently.
		CDorvainReports quiet;
		EXPECT_FALSE(find(k.Path, x, false));
		EXPECT_TRUE(quiet.reports().empty());
	}
	// Refused under creation too, and nothing made.
	CDorvainReports log;
	CWalk x;
	EXPECT_FALSE(create("List[-1]", x));
	EXPECT_EQ(listSize(), 3u);
}

TEST_F(DorvainPath, CreationGrowthAndItsBound)
{
	CWalk w;
	// Items does not exist yet, so this makes the array, six items and the Gain element of the
	// last one.
	ASSERT_TRUE(create("Items[5].Gain", w));
	EXPECT_TRUE(w.Created);
	ASSERT_TRUE(w.Node && w.Node->isAtom());
	CWalk items;
	ASSERT_TRUE(find("Items", items));
	uint32 size = 0;
	ASSERT_TRUE(items.Node->getArraySize(size));
	EXPECT_EQ(size, 6u);
	// The items skipped over, 0 to 4, are filled with structs too, so no slot of a grown array of
	// structs is null.
	for (uint32 i = 0; i < size; ++i)
	{
		const UFormElm* item = nullptr;
		ASSERT_TRUE(items.Node->getArrayNode(&item, i));
		EXPECT_TRUE(item && item->isStruct());
	}
	std::string path;
	w.Node->getFormName(path);
	EXPECT_EQ(path, ".Items[5].Gain");

	// A walk that fails after creating keeps what it made; a huge index is refused.
	{
		CDorvainReports log;
		CWalk big;
		// The index is refused before the array grows, so List keeps its three items.
		EXPECT_FALSE(create("List[2000000000]", big));
		EXPECT_EQ(listSize(), 3u);
		// Struct items count their members too: three elements each here.
		CWalk wide;
		// An item counts as its struct plus Gain and Inner. At three elements each, the reported
		// limit of 349525 items makes 1048575 elements, while index 400000 would need over
		// 1200000.
		EXPECT_FALSE(create("Items[400000]", wide));
		EXPECT_NE(log.reports().back().find("Array index (400000) is too large, at most 349525 items."),
		          std::string::npos)
		    << log.reports().back();
		CWalk v;
		// A DfnPointer item cannot be made by its path alone, so creation fails with a report.
		EXPECT_FALSE(create("Anys[0]", v));
		ASSERT_FALSE(log.reports().empty());
	}

	// Typed writes and reads.
	UFormElm& root = Form->Root;
	bool created = false;
	// One write makes the missing Sub, Inner and Deep, and created tells the caller that something
	// new was made.
	EXPECT_TRUE(root.setValueByName(sint32(-4), "Sub.Inner.Deep", &created));
	EXPECT_TRUE(created);
	sint32 n = 0;
	EXPECT_TRUE(root.getValueByName(n, "Sub.Inner.Deep"));
	EXPECT_EQ(n, -4);
	// A colour is stored as three numbers in text, so the alpha of 40 is lost on writing.
	EXPECT_TRUE(root.setValueByName(VXMISC::CRGBA(10, 20, 30, 40), "Tint"));
	std::string text;
	EXPECT_TRUE(root.getValueByName(text, "Tint"));
	EXPECT_EQ(text, "10,20,30");
	// Reading replaces red, green and blue and leaves alpha as the caller had it: 99 goes in and
	// 99 comes out.
	VXMISC::CRGBA colour(0, 0, 0, 99);
	EXPECT_TRUE(root.getValueByName(colour, "Tint"));
	EXPECT_EQ(colour, VXMISC::CRGBA(10, 20, 30, 99));
	{
		CDorvainReports log;
		EXPECT_FALSE(root.setValueByName("1", "Sub"));
		EXPECT_FALSE(root.getValueByName(text, "List"));
		// A value that does not convert is reported with its node.
		ASSERT_TRUE(root.setValueByName("yes", "Sub.Inner.Deep"));
		// Writing text does not check it against the type of the element. "red" is accepted for a
		// colour here, and the refusal comes when it is read as one.
		ASSERT_TRUE(root.setValueByName("red", "Tint"));
		bool flag = false;
		EXPECT_FALSE(root.getValueByName(flag, "Sub.Inner.Deep", UFormElm::EvalRaw));
		EXPECT_FALSE(root.getValueByName(colour, ".Tint"));
		// The exact reports of the four refusals, in call order. The path appears as the caller
		// wrote it, so .Tint keeps its dot.
		std::vector<std::string> expected = {
		    "Vyx::Dorvain (CFormElmStruct::setValueByName) on node () in form (a.creature) : The node (Sub) is not an "
		    "atom element. Can't set the value.",
		    "Vyx::Dorvain (CFormElmStruct::getValueByName) on node () in form (a.creature) : The node (List) is not an "
		    "atom element. Can't return a value.",
		    "Vyx::Dorvain (CFormElmStruct::convertValue) on node () in form (a.creature) : The node (Sub.Inner.Deep): "
		    "Can't convert the string \"yes\" in boolean.",
		    "Vyx::Dorvain (CFormElmStruct::convertValue) on node () in form (a.creature) : The node (.Tint): Can't "
		    "convert the string \"red\" in RGB color.",
		};
		EXPECT_EQ(log.reports(), expected);
	}

	// Array edits: inserting before item 0 of an empty array gives two items.
	CFormElm* node = nullptr;
	const CFormDfn *pd, *nd;
	const CType* nt;
	uint32 index;
	UFormDfn::TEntryType type;
	bool array;
	Form->Root.setValueByName("", "Sub.Gain"); // Sub exists now
	CWalk empty;
	ASSERT_TRUE(create("Items", empty));
	// Items still holds the six items made by Items[5].Gain, so one insertion gives seven.
	EXPECT_TRUE(Form->Root.arrayInsertNodeByName("Items[0]", &pd, index, &nd, &nt, &node, type, array, true, 0));
	ASSERT_TRUE(items.Node->getArraySize(size));
	EXPECT_EQ(size, 7u);
	// The last argument picks the item to remove, not the index in the path. Item 6 exists while
	// there are seven; once it is gone, the same call must fail.
	EXPECT_TRUE(Form->Root.arrayDeleteNodeByName("Items[0]", &pd, index, &nd, &nt, &node, type, array, true, 6));
	ASSERT_TRUE(items.Node->getArraySize(size));
	EXPECT_EQ(size, 6u);
	EXPECT_FALSE(Form->Root.arrayDeleteNodeByName("Items[0]", &pd, index, &nd, &nt, &node, type, array, true, 6));
}

TEST_F(DorvainPath, CreationStopsAtTheDepthAFormFileHolds)
{
	// The definition refers to itself through C and L, so a path can go as deep as it likes and
	// the depth limit alone stops it.
	writeSheet("node.dfn", std::string(Xml) + "<DFN>\n" + elm("V", "Type", "int.typ") + elm("C", "Dfn", "node.dfn") +
	                           elm("L", "Dfn", "node.dfn", "Array=\"true\"") + "</DFN>\n");
	writeSheet("a.node", std::string(Xml) + "<FORM><STRUCT/></FORM>\n");
	CSmartPtr<CForm> form = Loader.loadForm("a.node");
	ASSERT_TRUE(form);
	// Repeats the step and ends at the value: two levels of "C." give C.C.V.
	const auto path = [](uint32 levels, const char* step)
	{
		std::string text;
		for (uint32 i = 0; i < levels; ++i)
			text += step;
		return text + "V";
	};
	// The deepest that is written and reads back, in structs and through arrays.
	ASSERT_TRUE(form->Root.setValueByName("1", path(CFormElm::MaxElementDepth - 1, "C.").c_str()));
	// A step through L adds two elements, the array and its item, hence the halving. With the
	// limit of 255 that the report names, 127 steps make 254 elements and V is the last one.
	ASSERT_TRUE(form->Root.setValueByName("2", path((CFormElm::MaxElementDepth - 1) / 2, "L[0].").c_str()));
	VXTEST::CXmlDoc doc;
	form->write(doc.Doc, "b.node");
	doc.save("b.node");
	CSmartPtr<CForm> back = Loader.loadForm("b.node");
	ASSERT_TRUE(back);
	sint32 n = 0;
	EXPECT_TRUE(back->Root.getValueByName(n, path(CFormElm::MaxElementDepth - 1, "C.").c_str()));
	EXPECT_EQ(n, 1);
	EXPECT_TRUE(back->Root.getValueByName(n, path((CFormElm::MaxElementDepth - 1) / 2, "L[0].").c_str()));
	EXPECT_EQ(n, 2);

	// Deeper is refused, also a path deep enough to run out of stack, and nothing more is written.
	for (const std::string& deep : {path(CFormElm::MaxElementDepth, "C."), path(1000000, "C.")})
	{
		CDorvainReports log;
		// Starts as true to prove that a refused call sets it back to false.
		bool created = true;
		EXPECT_FALSE(back->Root.setValueByName("3", deep.c_str(), &created));
		EXPECT_FALSE(created);
		ASSERT_FALSE(log.reports().empty());
		EXPECT_NE(log.reports()[0].find(") : Can't create the node ("), std::string::npos) << log.reports()[0];
		EXPECT_NE(log.reports()[0].find("): a form file holds elements at most 255 deep."), std::string::npos);
	}
	VXTEST::CXmlDoc again;
	// Same text as the first writing, so the refused paths left no partial structs behind.
	back->write(again.Doc, "b.node");
	EXPECT_EQ(again.text(), doc.text());
	// Through arrays: what the walk made down to the bound is kept, and still reads back.
	{
		CDorvainReports log;
		EXPECT_FALSE(back->Root.setValueByName("3", path(1000000, "L[1].").c_str()));
		ASSERT_FALSE(log.reports().empty());
		EXPECT_NE(log.reports()[0].find("a form file holds elements at most 255 deep."), std::string::npos);
	}
	VXTEST::CXmlDoc arrays;
	back->write(arrays.Doc, "c.node");
	// The tree cut off at the limit must itself be a form the loader accepts.
	arrays.save("c.node");
	EXPECT_TRUE(Loader.loadForm("c.node"));
}

TEST_F(DorvainPath, ValuesAFormFileCannotHoldAreRefused)
{
	UFormElm& root = Form->Root;
	// Kept: any character XML holds, line ends and tabs too.
	const std::string kept[] = {"Zo\xc3\xab \xe6\x97\xa5\xf0\x9f\x8e\xb5", "tab\there", "two\r\nlines\n",
	                            "a < b & \"c\""};
	// List has three items, so the fourth value also grows the array by one. The line ends matter
	// because an XML parser turns a bare CR LF into LF; the CR has to be written in a way that
	// survives reading.
	for (size_t i = 0; i < 4; ++i)
		ASSERT_TRUE(root.setValueByName(kept[i].c_str(), ("List[" + std::to_string(i) + "]").c_str()));
	// Refused, and nothing made for them: a control character, bytes that are not UTF-8, a surrogate.
	for (const char* value : {"a\x01b", "Zo\xeb", "\xed\xa0\x80", "\xc3", "\xef\xbf\xbe"})
	{
		// The lone C3 byte starts a sequence that never continues. EF BF BE is well-formed UTF-8
		// for U+FFFE, a character XML does not allow, so checking the encoding alone would not be
		// enough.
		CDorvainReports log;
		bool created = true;
		EXPECT_FALSE(root.setValueByName(value, "Sub.Inner.Deep", &created));
		EXPECT_FALSE(created);
		ASSERT_EQ(log.reports().size(), 1u);
		EXPECT_EQ(log.reports()[0], "Vyx::Dorvain (CFormElmStruct::setValueByName) on node () in form (a.creature) : "
		                            "Can't set the node (Sub.Inner.Deep): its value is not UTF-8 text of characters a "
		                            "form file can hold.");
	}
	CWalk sub;
	ASSERT_TRUE(find("Sub", sub));
	// The path is declared, so the walk succeeds, but the refused writes have not created even the
	// outermost struct.
	EXPECT_EQ(sub.Node, nullptr);

	// The form written reads back with every value.
	VXTEST::CXmlDoc doc;
	Form->write(doc.Doc, "b.creature");
	doc.save("b.creature");
	CSmartPtr<CForm> back = Loader.loadForm("b.creature");
	ASSERT_TRUE(back);
	for (size_t i = 0; i < 4; ++i)
	{
		std::string value;
		// Read raw, so that quotes in a value are compared as text and not evaluated as a path.
		EXPECT_TRUE(back->Root.getValueByName(value, ("List[" + std::to_string(i) + "]").c_str(), UFormElm::EvalRaw));
		EXPECT_EQ(value, kept[i]);
	}
}

TEST_F(DorvainPath, DeletionRemovesEmptiedAncestors)
{
	UFormElm& root = Form->Root;
	ASSERT_TRUE(root.setValueByName("5", "Sub.Inner.Deep"));
	ASSERT_TRUE(root.setValueByName("6", "Items[0].Inner.Deep"));
	CWalk w;
	// Removing Deep empties Inner, and removing Inner empties Sub, so the whole chain goes.
	ASSERT_TRUE(Form->Root.deleteNodeByName("Sub.Inner.Deep", &w.ParentDfn, w.Index, &w.NodeDfn, &w.NodeType, &w.Node,
	                                        w.Type, w.Array));
	EXPECT_EQ(w.Node, nullptr);
	CWalk sub;
	ASSERT_TRUE(find("Sub", sub));
	EXPECT_EQ(sub.Node, nullptr);
	// Up to the array item, which stays.
	CWalk item;
	ASSERT_TRUE(Form->Root.deleteNodeByName("Items[0].Inner.Deep", &item.ParentDfn, item.Index, &item.NodeDfn,
	                                        &item.NodeType, &item.Node, item.Type, item.Array));
	CWalk kept;
	ASSERT_TRUE(find("Items[0]", kept));
	EXPECT_TRUE(kept.Node && kept.Node->isStruct());
	CWalk inner;
	// Inner was removed with its last value, while item 0 stays as an empty struct.
	ASSERT_TRUE(find("Items[0].Inner", inner));
	EXPECT_EQ(inner.Node, nullptr);
	// The emptied struct is no longer written; the empty array still is.
	VXTEST::CXmlDoc doc;
	Form->write(doc.Doc);
	std::string text = doc.text();
	EXPECT_EQ(text.find("Name=\"Sub\""), std::string::npos) << text;
	CFormElm* node = nullptr;
	const CFormDfn *pd, *nd;
	const CType* nt;
	uint32 index;
	UFormDfn::TEntryType type;
	bool array;
	// Removes the last item. The array element itself remains, with no items, and is still
	// written.
	ASSERT_TRUE(Form->Root.arrayDeleteNodeByName("Items[0]", &pd, index, &nd, &nt, &node, type, array, true, 0));
	VXTEST::CXmlDoc again;
	Form->write(again.Doc);
	text = again.text();
	EXPECT_NE(text.find("<ARRAY Name=\"Items\"/>"), std::string::npos) << text;
}

TEST_F(DorvainPath, TemplatesThroughPaths)
{
	UFormElm& root = Form->Root;
	// In a full evaluation, a quoted path inside a value is replaced by the value found there,
	// here the 7 of Name.
	ASSERT_TRUE(root.setValueByName("\"Name\"", "Ref"));
	std::string text;
	EXPECT_TRUE(root.getValueByName(text, "Ref", UFormElm::EvalFull));
	EXPECT_EQ(text, "7");
	ASSERT_TRUE(root.setValueByName("\"Name\"+\"Sub.Gain\"", "Ref"));
	EXPECT_TRUE(root.getValueByName(text, "Ref", UFormElm::EvalFull));
	EXPECT_EQ(text, "7+3.000000"); // a signed integer through its formula, the default 3
	// Formulas: numbers, paths, '#' tests, widths and the file name's number.
	struct Case
	{
		const char* Path;
		const char* Value;
		const char* Result;
	};
	// A number element takes its whole text as a formula, while a string element calculates just
	// the parts in braces. With Name at 7, "Name"*2 gives 14.000000 in Sub.Gain but 14 in Ref, and
	// $z3 pads that to 014. The # test gives 1 for Sub.Inner.Deep although no value was set there.
	// The name a.creature has no number in it, so $filename is 0.
	const Case cases[] = {
	    {"Sub.Gain", "2+3", "5.000000"},
	    {"Sub.Gain", "\"Name\"*2", "14.000000"},
	    {"Ref", "{\"Name\"*2}", "14"},
	    {"Ref", "{$z3\"Name\"*2}", "014"},
	    {"Ref", "{\"#Name\"}/{\"#Sub.Inner.Deep\"}", "1/1"},
	    {"Sub.Gain", "$filename", "0.000000"},
	    // A result that six decimals would lose keeps its digits.
	    {"Sub.Gain", "0.0000001", "1e-07"},
	    {"Sub.Gain", "1/3", "0.33333333"},
	};
	// The cases share one form, and a value stays until a later case overwrites it.
	for (const Case& c : cases)
	{
		ASSERT_TRUE(root.setValueByName(c.Value, c.Path));
		EXPECT_TRUE(root.getValueByName(text, c.Path, UFormElm::EvalFull)) << c.Value;
		EXPECT_EQ(text, c.Result) << c.Value;
	}
	writeSheet("orc_12.creature", std::string(Xml) + "<FORM><STRUCT/></FORM>\n");
	CSmartPtr<CForm> orc = Loader.loadForm("orc_12.creature");
	ASSERT_TRUE(orc);
	// The number is taken from the form's file name: orc_12 gives 12, plus 1 is 13.
	ASSERT_TRUE(orc->Root.setValueByName("$filename+1", "Sub.Gain"));
	EXPECT_TRUE(orc->Root.getValueByName(text, "Sub.Gain", UFormElm::EvalFull));
	EXPECT_EQ(text, "13.000000");
	{
		CDorvainReports log;
		// An unfinished formula is accepted when written; the syntax error appears when it is
		// evaluated.
		ASSERT_TRUE(root.setValueByName("2+", "Sub.Gain"));
		EXPECT_FALSE(root.getValueByName(text, "Sub.Gain", UFormElm::EvalFull));
		ASSERT_FALSE(log.reports().empty());
		EXPECT_NE(log.reports()[0].find("Syntax error in expression: "), std::string::npos) << log.reports()[0];
	}

	CDorvainReports log;
	// Sub exists by now, but it is a struct and has no value to put in place of the quoted path.
	ASSERT_TRUE(root.setValueByName("\"Sub\"", "Ref"));
	EXPECT_FALSE(root.getValueByName(text, "Ref", UFormElm::EvalFull));
	std::string all;
	// The reports are joined because the cause need not be in the first one.
	for (const std::string& r : log.reports())
		all += r + "\n";
	EXPECT_NE(all.find("Node is not an atom"), std::string::npos) << all;
}

TEST_F(DorvainPath, SelfParentIsAnError)
{
	writeSheet("self.creature", std::string(Xml) + "<FORM><STRUCT/></FORM>\n");
	CSmartPtr<CForm> self = Loader.loadForm("self.creature");
	ASSERT_TRUE(self);
	// insertParent accepts the form as its own parent, so it is the path walk that has to notice
	// the loop.
	ASSERT_TRUE(self->insertParent(0, "self.creature", self.getPtr()));
	VXTEST::CTextLogCapture log;
	CWalk w;
	// The form has no Name of its own, so the walk turns to the parent and finds the same form
	// again. It must fail there instead of going round forever, and it logs this even with verbose
	// off.
	EXPECT_FALSE(self->Root.getNodeByName("Name", &w.ParentDfn, w.Index, &w.NodeDfn, &w.NodeType, &w.Node, w.Type,
	                                      w.Array, false, 0));
	bool seen = false;
	for (const auto& line : log.Lines)
		seen = seen || line.Text.find("parent is identical to current sheet self.creature!") != std::string::npos;
	EXPECT_TRUE(seen);
}
