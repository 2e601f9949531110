// Forms and their element trees: reading, writing, parents, dependencies and path access.
#include <gtest/gtest.h>

#include "dorvain_fixtures.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

using namespace VXDORVAIN;
using VXMISC::CRefPtr;
using VXMISC::CSmartPtr;
using VXTEST::CDorvainReports;
using VXTEST::CXmlDoc;
using VXTEST::writeSheet;

namespace
{

const char* const Xml = "<?xml version=\"1.0\"?>\n";

// The extra text goes in raw before the closing slash, so it must be whole attributes, such as
// Array="true". With an empty file, as for the DfnPointer entry, the element still has a Filename
// attribute, just an empty one.
std::string elm(const char* name, const char* kind, const char* file, const char* extra = "")
{
	return std::string("<ELEMENT Name=\"") + name + "\" Type=\"" + kind + "\" Filename=\"" + file + "\" " + extra +
	       "/>\n";
}

// Definitions and types shared by the tests: a creature with atoms, arrays, a nested struct and a
// virtual struct.
void writeDefinitions()
{
	// The default of 3 is what the tests expect wherever an integer is stored neither in a form
	// nor in its definition, as for Sub.Gain or an atom without a value.
	writeSheet("int.typ", std::string(Xml) + "<TYPE Type=\"SignedInt\" Default=\"3\"/>\n");
	writeSheet("str.typ", std::string(Xml) + "<TYPE Type=\"String\"/>\n");
	writeSheet("inner.dfn", std::string(Xml) + "<DFN>\n" + elm("Deep", "Type", "int.typ") + "</DFN>\n");
	// Three entries here and six in creature.dfn: the out-of-bound report and the member count
	// test rest on these numbers, so an entry added to either changes their expected values.
	writeSheet("sub.dfn", std::string(Xml) + "<DFN>\n" + elm("Gain", "Type", "int.typ") +
	                          elm("SoundGroup", "Type", "str.typ", "Default=\"none\"") +
	                          elm("Inner", "Dfn", "inner.dfn") + "</DFN>\n");
	writeSheet("creature.dfn", std::string(Xml) + "<DFN>\n" + elm("Name", "Type", "str.typ", "Default=\"nobody\"") +
	                               elm("Count", "Type", "int.typ") + elm("List", "Type", "int.typ", "Array=\"true\"") +
	                               elm("Items", "Dfn", "sub.dfn", "Array=\"true\"") + elm("Sub", "Dfn", "sub.dfn") +
	                               elm("Any", "DfnPointer", "") + "</DFN>\n");
}

std::string formText(const std::string& body, const std::string& attributes = "")
{
	return std::string(Xml) + "<FORM" + attributes + ">\n" + body + "</FORM>\n";
}

// Gives the form's XML as text, so that two forms can be compared by what they would store.
std::string written(CForm& form)
{
	CXmlDoc doc;
	form.write(doc.Doc);
	return doc.text();
}

// Writes the definitions again before each test and loads the creature definition once. Dfn is
// declared after Loader, so it is released first when the fixture goes.
class DorvainForm : public ::testing::Test
{
protected:
	void SetUp() override
	{
		writeDefinitions();
		Dfn = Loader.loadFormDfn("creature.dfn");
	}
	CFormLoader Loader;
	CSmartPtr<CFormDfn> Dfn;
};

} // namespace

TEST_F(DorvainForm, ReadWriteKeepsValuesAndLayout)
{
	// The input mixes the accepted spellings: a value as an attribute or as element text, named
	// and unnamed array items, an empty atom and an empty struct. One member is not in the
	// definition, to show that it is dropped without failing the read.
	writeSheet("a.creature",
	           formText("<STRUCT>\n"
	                    "  <ATOM Name=\"Name\" Value=\"orc\"/>\n"
	                    "  <ATOM Name=\"Count\">5</ATOM>\n"
	                    "  <ARRAY Name=\"List\"><ATOM Value=\"1\"/><ATOM Name=\"Blue\" Value=\"2\"/><ATOM/></ARRAY>\n"
	                    "  <ARRAY Name=\"Items\"><STRUCT/><STRUCT><ATOM Name=\"Gain\" Value=\"7\"/></STRUCT></ARRAY>\n"
	                    "  <STRUCT Name=\"Sub\"><ATOM Name=\"SoundGroup\" Value=\"two&#10;lines\"/></STRUCT>\n"
	                    "  <VSTRUCT DfnName=\"inner.dfn\" Name=\"Any\"><ATOM Name=\"Deep\" Value=\"9\"/></VSTRUCT>\n"
	                    "  <ATOM Name=\"Unknown\" Value=\"dropped\"/>\n"
	                    "</STRUCT>\n"));
	CSmartPtr<CForm> form = Loader.loadForm("a.creature");
	ASSERT_TRUE(form);
	UFormElm& root = form->getRootNode();
	std::string s;
	sint32 n = 0;
	// The leading dot of a path is optional: this call has it and the one for Count does not, and
	// both start at the root.
	EXPECT_TRUE(root.getValueByName(s, ".Name"));
	EXPECT_EQ(s, "orc");
	EXPECT_TRUE(root.getValueByName(n, "Count"));
	EXPECT_EQ(n, 5);
	EXPECT_TRUE(root.getValueByName(n, ".Items[1].Gain"));
	EXPECT_EQ(n, 7);
	EXPECT_TRUE(root.getValueByName(n, "Any.Deep"));
	EXPECT_EQ(n, 9);

	// Accessors of each kind, and their refusals.
	const UFormElm* list = nullptr;
	ASSERT_TRUE(root.getNodeByName(&list, "List", nullptr, true, 0));
	ASSERT_TRUE(list && list->isArray());
	uint32 size = 0;
	EXPECT_TRUE(list->getArraySize(size));
	EXPECT_EQ(size, 3u);
	// An array item gives its own name if it was stored with one, and otherwise its index after a
	// hash sign: item 1 is "Blue", item 2 is "#2".
	EXPECT_TRUE(list->getArrayNodeName(s, 1));
	EXPECT_EQ(s, "Blue");
	EXPECT_TRUE(list->getArrayNodeName(s, 2));
	EXPECT_EQ(s, "#2");
	EXPECT_TRUE(list->getArrayValue(n, 1));
	EXPECT_EQ(n, 2);
	EXPECT_TRUE(list->getArrayValue(n, 2));
	EXPECT_EQ(n, 3); // the type's default for an empty atom
	{
		// The wrong calls below return false and report instead of throwing. The collector lives
		// for this block, so the list compared at its end holds these reports and nothing from the
		// load.
		CDorvainReports log;
		EXPECT_FALSE(list->getArrayValue(s, 9));
		EXPECT_FALSE(list->getArrayValue(n, 9));
		EXPECT_FALSE(list->getStructSize(size));
		EXPECT_FALSE(root.getArraySize(size));
		const UFormElm* node = nullptr;
		// The definition has six entries, so 5 is the last index and 7 is refused with the size,
		// 6, in the report.
		EXPECT_FALSE(root.getStructNode(7, &node));
		EXPECT_FALSE(list->getArrayNodeName(s, 3));
		// Reports are compared in call order. The first text stands twice because the string and
		// the integer overloads of getArrayValue each report their own failure.
		std::vector<std::string> expected = {
		    "Vyx::Dorvain (CFormElmArray::getArrayValue) on node (.List) in form (a.creature) : Access out of bound, "
		    "trying to access array index 9, array size is 3.",
		    "Vyx::Dorvain (CFormElmArray::getArrayValue) on node (.List) in form (a.creature) : Access out of bound, "
		    "trying to access array index 9, array size is 3.",
		    "Vyx::Dorvain (CFormElmArray::getStructSize) on node (.List) in form (a.creature) : This node is not a "
		    "struct.",
		    "Vyx::Dorvain (CFormElmStruct::getArraySize) on node () in form (a.creature) : This node is not an array.",
		    "Vyx::Dorvain (CFormElmStruct::getStructNode) on node () in form (a.creature) : Index (7) out of bound "
		    "(6).",
		    "Vyx::Dorvain (CFormElmArray::getArrayNodeName) on node (.List) in form (a.creature) : Index (3) out of "
		    "bound (3).",
		};
		EXPECT_EQ(log.reports(), expected);
	}
	const UFormElm* items = nullptr;
	ASSERT_TRUE(root.getNodeByName(&items, ".Items", nullptr, true, 0));
	{
		CDorvainReports log;
		// Index 0 exists, so this refusal comes from the kind of the items and not from the bound:
		// a struct item has no single value to give.
		EXPECT_FALSE(items->getArrayValue(s, 0));
		ASSERT_EQ(log.reports().size(), 1u);
		EXPECT_NE(log.reports()[0].find("This array is not an array of atom. This is an array of structure."),
		          std::string::npos);
	}
	const UFormElm* any = nullptr;
	ASSERT_TRUE(root.getNodeByName(&any, "Any", nullptr, true, 0));
	// A virtual struct also answers as a struct, so code that handles both must ask
	// isVirtualStruct first to tell them apart.
	ASSERT_TRUE(any->isVirtualStruct() && any->isStruct());
	EXPECT_TRUE(any->getDfnName(s));
	EXPECT_EQ(s, "inner.dfn");

	// Written back, read again, written again: one text, the unknown member gone, five STRUCTs,
	// the multi-line value as text, the empty array item kept.
	std::string first = written(*form);
	EXPECT_EQ(first.find("Unknown"), std::string::npos);
	// The parser turns the &#10; of the input into a real line feed. A value holding one is
	// written as the element's text, while a value on one line, like that of Blue below, stays in
	// the Value attribute.
	EXPECT_NE(first.find("<ATOM Name=\"SoundGroup\">two\nlines</ATOM>"), std::string::npos) << first;
	EXPECT_NE(first.find("<ATOM Name=\"Blue\" Value=\"2\"/>"), std::string::npos) << first;
	size_t structs = 0;
	// The opening bracket in the pattern keeps VSTRUCT and the closing tags out of the count.
	for (size_t at = first.find("<STRUCT"); at != std::string::npos; at = first.find("<STRUCT", at + 1))
		++structs;
	EXPECT_EQ(structs, 8u); // root, four extra, two items, Sub
	writeSheet("b.creature", first);
	CSmartPtr<CForm> again = Loader.loadForm("b.creature");
	ASSERT_TRUE(again);
	// The first writing may differ from the hand-written input, but from then on reading and
	// writing must give the same text. This catches a value that is written in a way the reader
	// takes differently.
	EXPECT_EQ(written(*again), first);
	EXPECT_TRUE(again->getRootNode().getValueByName(s, "Sub.SoundGroup"));
	EXPECT_EQ(s, "two\nlines");

	// Through the stream interface too.
	{
		// The block destroys the output file before the form is loaded back from it, so the load
		// does not meet a file still open for writing.
		VXMISC::COFile file;
		ASSERT_TRUE(file.open("c.creature"));
		form->write(file);
	}
	CSmartPtr<CForm> streamed = Loader.loadForm("c.creature");
	ASSERT_TRUE(streamed);
	EXPECT_EQ(written(*streamed), first);

	// The last of the four extra STRUCTs is read and written back with its values.
	writeSheet("x.creature", formText("<STRUCT/><STRUCT/><STRUCT/><STRUCT/>\n"
	                                  "<STRUCT><ATOM Name=\"Count\" Value=\"4\"/></STRUCT>\n"));
	CSmartPtr<CForm> extras = Loader.loadForm("x.creature");
	ASSERT_TRUE(extras);
	EXPECT_NE(written(*extras).find("<ATOM Name=\"Count\" Value=\"4\"/>"), std::string::npos) << written(*extras);
}

// Tells what fails a form from what is only reported. An atom where the definition has an array,
// or a PARENT without a file name, leaves the form loaded; an unknown element, a virtual struct
// without a usable definition or a missing root STRUCT does not.
TEST_F(DorvainForm, ElementReadErrorsAndWarnings)
{
	// Report is looked for inside all the reports of the case, so it may be just the telling part
	// of a longer text, and other reports may come with it.
	struct Case
	{
		const char* Body;
		bool Loads;
		const char* Report;
	};
	const Case cases[] = {
	    {"<STRUCT>\n<ATOM Name=\"Count\" Value=\"1\"/>\n\n\n\n<ATOM Name=\"List\" Value=\"1\"/>\n</STRUCT>\n", true,
	     "Vyx::Dorvain (CFormElmStruct::read) on node () in form (e.creature) : In block line 8, node (ATOM) type in "
	     "DFN have changed."},
	    {"<STRUCT>\n<THING Name=\"Count\"/>\n</STRUCT>\n", false,
	     "XML Syntax error in block line 4, node (THING) name should be STRUCT, ATOM or ARRAY."},
	    {"<STRUCT>\n<VSTRUCT Name=\"Any\"/>\n</STRUCT>\n", false,
	     "XML Syntax error in virtual struct in block line 4, should have a DfnName property."},
	    {"<STRUCT>\n<VSTRUCT Name=\"Any\" DfnName=\"gone.dfn\"/>\n</STRUCT>\n", false,
	     "Can't find DFN filename (gone.dfn)."},
	    {"", false, "Syntax error in block line 2, node (FORM) should have a STRUCT child node."},
	    {"<STRUCT/>\n<PARENT/>\n", true,
	     "Vyx::Dorvain (CForm::read) in form (e.creature) : In block line 4, PARENT without Filename skipped."},
	    {"<STRUCT/>\n<PARENT Filename=\"\"/>\n", true,
	     "Vyx::Dorvain (CForm::read) in form (e.creature) : In block line 4, PARENT without Filename skipped."},
	};
	for (const Case& c : cases)
	{
		writeSheet("e.creature", formText(c.Body));
		// Each case rewrites the same e.creature, so it gets a loader of its own that has not yet
		// read a form under that name.
		CFormLoader loader;
		CSmartPtr<CFormDfn> dfn = loader.loadFormDfn("creature.dfn");
		CDorvainReports log;
		CSmartPtr<CForm> form = loader.loadForm("e.creature");
		EXPECT_EQ(bool(form), c.Loads) << c.Body;
		std::string all;
		for (const std::string& r : log.reports())
			all += r + "\n";
		EXPECT_NE(all.find(c.Report), std::string::npos) << all;
	}
	writeSheet("bad.creature", std::string(Xml) + "<STRUCT/>\n");
	CDorvainReports log;
	EXPECT_FALSE(Loader.loadForm("bad.creature"));
	// The ASSERT stops the test here if nothing was reported, since back() on an empty list is
	// undefined.
	ASSERT_FALSE(log.reports().empty());
	EXPECT_NE(log.reports().back().find("node (STRUCT) should be FORM."), std::string::npos);
	// Truncated and corrupted files.
	std::string good = formText("<STRUCT><ATOM Name=\"Count\" Value=\"1\"/></STRUCT>\n");
	// Half of the text ends before the closing tags, so the XML is not well formed.
	writeSheet("t.creature", good.substr(0, good.size() / 2));
	EXPECT_FALSE(Loader.loadForm("t.creature"));
	std::string bad = good;
	// Replaces the T of the first ATOM with a control character that XML 1.0 does not allow, not
	// even in text.
	bad[bad.find("ATOM") + 1] = '\x01';
	writeSheet("d.creature", bad);
	EXPECT_FALSE(Loader.loadForm("d.creature"));
}

// Follows a value from a form through its parents, then to the definition's default and at last to
// the type's, and checks the origin reported at each stage.
TEST_F(DorvainForm, ParentsAndDependencies)
{
	writeSheet("b.creature", formText("<STRUCT><ATOM Name=\"Count\" Value=\"2\"/>"
	                                  "<ARRAY Name=\"Items\"><STRUCT/><STRUCT/><STRUCT>"
	                                  "<ATOM Name=\"SoundGroup\" Value=\"bees\"/></STRUCT></ARRAY></STRUCT>\n"));
	writeSheet("c.creature", formText("<STRUCT><ATOM Name=\"Count\" Value=\"3\"/><ATOM Name=\"Name\" "
	                                  "Value=\"cee\"/></STRUCT>\n"));
	writeSheet("d.creature", formText("<STRUCT/>\n"));
	// Names one parent by attribute and two by element, one of them after the STRUCT. The order
	// must come out as b, c, d: the attribute first, then the elements as they stand in the file,
	// wherever the STRUCT is.
	writeSheet("dir/a.creature",
	           formText("<PARENT Filename=\"c.creature\"/>\n<STRUCT/>\n<PARENT Filename=\"d.creature\"/>\n",
	                    " Parent=\"b.creature\""));
	CSmartPtr<CForm> a = Loader.loadForm("dir/a.creature");
	ASSERT_TRUE(a);
	// The form was loaded by a path with a directory but keeps the bare file name, which is also
	// what the dependencies list.
	EXPECT_EQ(a->getFilename(), "a.creature");
	ASSERT_EQ(a->getParentCount(), 3u);
	EXPECT_EQ(a->getParentFilename(0), "b.creature");
	EXPECT_EQ(a->getParentFilename(1), "c.creature");
	EXPECT_EQ(a->getParentFilename(2), "d.creature");

	UFormElm& root = a->getRootNode();
	sint32 n = 0;
	std::string s;
	UFormElm::TValueOrigin where = UFormElm::OriginForm;
	EXPECT_TRUE(root.getValueByName(n, "Count", UFormElm::EvalFull, &where));
	EXPECT_EQ(n, 2); // the first parent wins
	EXPECT_EQ(where, UFormElm::OriginParentForm);
	// b.creature comes first but stores no Name, so the search goes on to c.creature: the first
	// parent that has the value wins, not simply the first parent.
	EXPECT_TRUE(root.getValueByName(s, "Name", UFormElm::EvalDefinitions, &where));
	EXPECT_EQ(s, "cee");
	// The form itself has no Items, so an index into an array must also be followed in the
	// parent's elements, where item 2 exists.
	EXPECT_TRUE(root.getValueByName(s, ".Items[2].SoundGroup", UFormElm::EvalDefinitions, &where));
	EXPECT_EQ(s, "bees");
	EXPECT_EQ(where, UFormElm::OriginParentForm);
	CSmartPtr<CForm> d = Loader.loadForm("d.creature");
	EXPECT_TRUE(d->getRootNode().getValueByName(s, "Name", UFormElm::EvalDefinitions, &where));
	EXPECT_EQ(s, "nobody");
	EXPECT_EQ(where, UFormElm::OriginDfnDefault);
	// The definition gives Gain no default of its own, unlike Name above, so the value falls
	// through to the type's 3 and the origin changes with it.
	EXPECT_TRUE(d->getRootNode().getValueByName(n, "Sub.Gain", UFormElm::EvalFull, &where));
	EXPECT_EQ(n, 3);
	EXPECT_EQ(where, UFormElm::OriginTypeDefault);

	// The written form keeps the attribute's parent as a PARENT element, first.
	std::string text = written(*a);
	// Were the first element missing, find would return npos, the largest value, and the
	// comparison would fail, so this checks that it is there as well as its place.
	EXPECT_LT(text.find("<PARENT Filename=\"b.creature\"/>"), text.find("<PARENT Filename=\"c.creature\"/>"));
	EXPECT_EQ(text.find("Parent="), std::string::npos);

	std::set<std::string> deps;
	a->getDependencies(deps);
	// The set holds the form itself, its parents, and the definitions and types behind them at any
	// depth: inner.dfn is reached through sub.dfn.
	std::set<std::string> expected = {"a.creature", "b.creature", "c.creature", "d.creature", "creature.dfn",
	                                  "sub.dfn",    "inner.dfn",  "int.typ",    "str.typ"};
	EXPECT_EQ(deps, expected);

	// A missing parent fails the form.
	writeSheet("m.creature", formText("<STRUCT/>\n", " Parent=\"gone.creature\""));
	CDorvainReports log;
	EXPECT_FALSE(Loader.loadForm("m.creature"));
	std::string all;
	for (const std::string& r : log.reports())
		all += r + "\n";
	EXPECT_NE(all.find("Vyx::Dorvain (CForm::readParent) in form (m.creature) : Can't load the parent FORM named "
	                   "(gone.creature)."),
	          std::string::npos)
	    << all;
}

TEST_F(DorvainForm, AChainOfParentsIsCutPastItsBound)
{
	// Each read nests the read of its parent: a long chain read from its leaf ran out of stack.
	constexpr uint32 Count = 4 * CFormLoader::MaxNesting;
	auto name = [](const char* stem, uint32 i) { return stem + std::to_string(i) + ".creature"; };
	auto child = [&](const std::string& parent)
	{ return formText("<PARENT Filename=\"" + parent + "\"/>\n<STRUCT/>\n"); };
	const std::string root = formText("<STRUCT><ATOM Name=\"Count\" Value=\"7\"/></STRUCT>\n");
	// Makes two chains that run in opposite ways. The parent of up0 is up1, so loading up0 starts
	// at the leaf and pulls in the rest by nesting; the parent of down1 is down0, so loading by
	// rising number always finds the parent read before its child.
	for (uint32 i = 0; i + 1 < Count; ++i)
	{
		writeSheet(name("up", i), child(name("up", i + 1)));
		writeSheet(name("down", i + 1), child(name("down", i)));
	}
	writeSheet(name("up", Count - 1), root);
	// Both roots store 7, the value that the forms near them must still inherit.
	writeSheet(name("down", 0), root);

	CDorvainReports log;
	CSmartPtr<CForm> leaf = Loader.loadForm(name("up", 0).c_str());
	ASSERT_TRUE(leaf);
	// up0 to up255 make 256 forms, so up255 is the one that may not link its parent, up256. The
	// report names both.
	const std::string cut = "Vyx::Dorvain (CForm::readParent) in form (" + name("up", CFormLoader::MaxNesting - 1) +
	                        ") : The parent FORM named (" + name("up", CFormLoader::MaxNesting) +
	                        ") is not linked: the chain of parents would be deeper than 256 forms.";
	ASSERT_FALSE(log.reports().empty());
	EXPECT_EQ(log.reports()[0], cut);
	// The form at the cut still loads; it just has no parent. Being too deep is not an error,
	// unlike a missing parent file.
	EXPECT_EQ(Loader.loadForm(name("up", CFormLoader::MaxNesting - 1).c_str())->getParentCount(), 0u);
	// A form the bound leaves whole still inherits through its parents.
	sint32 n = 0;
	// This form and those up to the root are 90 in all, well inside the bound, although the full
	// chain is far longer.
	CSmartPtr<CForm> near = Loader.loadForm(name("up", Count - 90).c_str());
	ASSERT_TRUE(near);
	EXPECT_TRUE(near->getRootNode().getValueByName(n, "Count"));
	EXPECT_EQ(n, 7);

	// Read from the root down, each parent is read already: the chain is cut all the same.
	for (uint32 i = 0; i < Count; ++i)
		ASSERT_TRUE(Loader.loadForm(name("down", i).c_str())) << i;
	// Here the cut falls between down256, which keeps its parent and still has down0 among its
	// dependencies, and down257, which gets no parent.
	CSmartPtr<CForm> last = Loader.loadForm(name("down", CFormLoader::MaxNesting).c_str());
	EXPECT_EQ(last->getParentCount(), 1u);
	EXPECT_EQ(Loader.loadForm(name("down", CFormLoader::MaxNesting + 1).c_str())->getParentCount(), 0u);
	std::set<std::string> deps;
	last->getDependencies(deps);
	EXPECT_EQ(deps.count(name("down", 0)), 1u);
	n = 0;
	EXPECT_TRUE(Loader.loadForm(name("down", 90).c_str())->getRootNode().getValueByName(n, "Count"));
	EXPECT_EQ(n, 7);
}

TEST_F(DorvainForm, ParentsOfAnotherDefinitionOrInALoop)
{
	// The file extension picks the definition: x.other is read with other.dfn and a.creature with
	// creature.dfn. The two forms can therefore not be linked, although x.other loads by itself.
	writeSheet("other.dfn", std::string(Xml) + "<DFN>\n" + elm("Deep", "Type", "int.typ") + "</DFN>\n");
	writeSheet("x.other", formText("<STRUCT/>\n"));
	writeSheet("a.creature", formText("<STRUCT/>\n", " Parent=\"x.other\""));
	{
		// Two reports are expected, one from the step that compares the definitions and one from
		// the reading of the parent, which then fails the whole form.
		CDorvainReports log;
		EXPECT_FALSE(Loader.loadForm("a.creature"));
		std::string all;
		for (const std::string& r : log.reports())
			all += r + "\n";
		EXPECT_NE(all.find("Can't insert parent form (x.other) that has not the same DFN."), std::string::npos);
		EXPECT_NE(all.find("Can't set the parent FORM named (x.other)."), std::string::npos);
	}

	// Two forms naming each other: dependencies end, and a lookup of something neither stores
	// ends at the depth limit.
	writeSheet("p.creature", formText("<STRUCT/>\n", " Parent=\"q.creature\""));
	writeSheet("q.creature", formText("<STRUCT/>\n", " Parent=\"p.creature\""));
	CSmartPtr<CForm> p = Loader.loadForm("p.creature");
	ASSERT_TRUE(p);
	std::set<std::string> deps;
	p->getDependencies(deps);
	// deps is a set, so each count is 0 or 1 and the sum is 2 only if both forms are in it.
	EXPECT_EQ(deps.count("p.creature") + deps.count("q.creature"), 2u);
	CDorvainReports log;
	std::string s;
	// The loop costs a report but not the answer: when the search gives up on the parents, the
	// definition's default is still returned.
	EXPECT_TRUE(p->getRootNode().getValueByName(s, "Name"));
	EXPECT_EQ(s, "nobody");
	std::string all;
	for (const std::string& r : log.reports())
		all += r + "\n";
	EXPECT_NE(all.find("look for loop references or inheritances."), std::string::npos) << all;
	// The fixture's loader frees the loop when it goes.
}

// A loop of parents lives while it is held; it is freed when its loader and its last holder
// have both gone, whichever goes last, and an unrelated chain is left strong.
TEST_F(DorvainForm, ParentLoopsGoWithTheirLoaderOrLastHolder)
{
	writeSheet("p.creature", formText("<STRUCT/>\n", " Parent=\"q.creature\""));
	writeSheet("q.creature", formText("<STRUCT/>\n", " Parent=\"p.creature\""));
	writeSheet("base.creature", formText("<STRUCT/>\n"));
	writeSheet("kid.creature", formText("<STRUCT/>\n", " Parent=\"base.creature\""));

	// Released while the loader lives: freed with the loader.
	CRefPtr<CForm> watchP, watchQ;
	{
		CFormLoader loader;
		{
			CSmartPtr<CForm> p = loader.loadForm("p.creature");
			ASSERT_TRUE(p);
			watchP = p.getPtr();
			watchQ = p->getParent(0);
		}
		// The local holder has gone but the loader has not, so both forms must still be there.
		EXPECT_TRUE(watchP.get() && watchQ.get());
	}
	EXPECT_FALSE(watchP.get());
	EXPECT_FALSE(watchQ.get());

	// Held past its loader: the loop still reads, and goes with its holder.
	CSmartPtr<CForm> q, kid;
	{
		CFormLoader loader;
		CSmartPtr<CForm> p = loader.loadForm("p.creature");
		// Holds the loop by q alone; p and the loader go at the end of the block. kid, whose
		// parent is no part of a loop, is kept in the same way for comparison.
		q = p->getParent(0);
		kid = loader.loadForm("kid.creature");
	}
	ASSERT_TRUE(q);
	// A plain pointer is enough, as q keeps p alive. The check below that p's parent is q shows
	// that the loop was not broken when the loader went.
	CForm* p = q->getParent(0);
	ASSERT_TRUE(p);
	EXPECT_EQ(p->getParent(0), q.getPtr());
	EXPECT_EQ(p->getFilename(), "p.creature");
	// The watches must be set again before q is let go: they still stand for the forms of the
	// first loader, which are gone.
	watchP = p;
	watchQ = q.getPtr();
	q = nullptr;
	EXPECT_FALSE(watchP.get());
	EXPECT_FALSE(watchQ.get());
	// Whatever releases the loop must leave ordinary parent links alone: base.creature has no
	// other holder here than kid, and it is still there.
	ASSERT_TRUE(kid && kid->getParent(0));
	EXPECT_EQ(kid->getParent(0)->getFilename(), "base.creature");
}

// A virtual struct names its own definition in the form. When a form stores none, the name has to
// come from the parent that does, both to read and to write a member below it.
TEST_F(DorvainForm, VirtualStructTakesItsDefinitionFromAParent)
{
	writeSheet("base.creature", formText("<STRUCT><VSTRUCT DfnName=\"inner.dfn\" Name=\"Any\">"
	                                     "<ATOM Name=\"Deep\" Value=\"9\"/></VSTRUCT></STRUCT>\n"));
	writeSheet("kid.creature", formText("<STRUCT/>\n", " Parent=\"base.creature\""));
	CSmartPtr<CForm> kid = Loader.loadForm("kid.creature");
	ASSERT_TRUE(kid);
	sint32 n = 0;
	UFormElm::TValueOrigin where = UFormElm::OriginForm;
	EXPECT_TRUE(kid->getRootNode().getValueByName(n, "Any.Deep", UFormElm::EvalFull, &where));
	EXPECT_EQ(n, 9);
	EXPECT_EQ(where, UFormElm::OriginParentForm);
	// The write makes the virtual struct in kid itself, with the definition name taken from
	// base.creature. After it the same path gives 4 with the form as origin, in place of the
	// inherited 9.
	ASSERT_TRUE(kid->getRootNode().setValueByName(sint32(4), "Any.Deep"));
	const UFormElm* any = nullptr;
	ASSERT_TRUE(kid->getRootNode().getNodeByName(&any, "Any", nullptr, true, 0));
	ASSERT_TRUE(any && any->isVirtualStruct());
	std::string dfnName;
	EXPECT_TRUE(any->getDfnName(dfnName));
	EXPECT_EQ(dfnName, "inner.dfn");
	EXPECT_TRUE(kid->getRootNode().getValueByName(n, "Any.Deep", UFormElm::EvalFull, &where));
	EXPECT_EQ(n, 4);
	EXPECT_EQ(where, UFormElm::OriginForm);
	// Without a parent to name it, the virtual struct cannot be opened.
	writeSheet("lone.creature", formText("<STRUCT/>\n"));
	CSmartPtr<CForm> lone = Loader.loadForm("lone.creature");
	CDorvainReports log;
	EXPECT_FALSE(lone->getRootNode().setValueByName("1", "Any.Deep"));
	std::string all;
	for (const std::string& r : log.reports())
		all += r + "\n";
	EXPECT_NE(all.find("Empty virtual struct element. Can't look into it while it is not defined."), std::string::npos)
	    << all;
	// The virtual struct that the failed walk made is written without a definition, and reads back so.
	std::string text = written(*lone);
	EXPECT_NE(text.find("<VSTRUCT DfnName=\"\" Name=\"Any\"/>"), std::string::npos) << text;
	writeSheet("back.creature", text);
	CSmartPtr<CForm> back = Loader.loadForm("back.creature");
	ASSERT_TRUE(back);
	ASSERT_TRUE(back->getRootNode().getNodeByName(&any, "Any", nullptr, true, 0));
	ASSERT_TRUE(any && any->isVirtualStruct());
	EXPECT_TRUE(any->getDfnName(dfnName));
	EXPECT_EQ(dfnName, "");
	// An empty definition name must last through reading and writing, or a form saved after a
	// failed write would change or stop loading.
	EXPECT_EQ(written(*back), text);
}

// A stream's direction is settled when it is made, so writing to an input stream must throw. The
// message names the stream if it has a name, as a file does, and leaves that part out for a memory
// stream.
TEST_F(DorvainForm, WriteIntoAnInputStreamIsRefused)
{
	writeSheet("kept.creature", formText("<STRUCT><ATOM Name=\"Count\" Value=\"2\"/></STRUCT>\n"));
	const std::string before = VXTEST::readSheet("kept.creature");
	CSmartPtr<CForm> form = Loader.loadForm("kept.creature");
	ASSERT_TRUE(form);
	{
		VXMISC::CIFile input;
		ASSERT_TRUE(input.open("kept.creature"));
		try
		{
			form->write(input);
			// Reached only if write returns normally; without this line a write that did nothing
			// would pass.
			ADD_FAILURE() << "the write reported nothing";
		}
		catch (const VXMISC::EStream& e)
		{
			EXPECT_STREQ(
			    e.what(),
			    "Can't write the form (kept.creature) into 'kept.creature': the stream is not an output stream");
			EXPECT_EQ(e.SourceName, "kept.creature");
		}
	}
	VXMISC::CMemStream reading(true);
	try
	{
		form->write(reading);
		ADD_FAILURE() << "the write reported nothing";
	}
	catch (const VXMISC::EStream& e)
	{
		EXPECT_STREQ(e.what(), "Can't write the form (kept.creature): the stream is not an output stream");
	}
	// Compared with the text taken before the form was loaded, to show that the refused writes
	// left the file as it was.
	EXPECT_EQ(VXTEST::readSheet("kept.creature"), before);
}

// Writing a form leaves the XML library's defaults to the other readers: a value of blanks
// reads the same before and after.
TEST_F(DorvainForm, WritingLeavesBlankTextToLaterReads)
{
	// libxml2 keeps blanks that stand right before an end tag in any case. The XML comment after
	// them makes their fate depend on the keep-blanks setting, which is what this test is about.
	writeSheet("blank.creature", formText("<STRUCT><ATOM Name=\"Name\">   <!-- padded --></ATOM></STRUCT>\n"));
	// Uses a new loader at each call so that the file is parsed again, not taken from forms
	// already read. The starting text tells a failed load from an empty name.
	auto nameRead = []()
	{
		CFormLoader loader;
		CSmartPtr<CForm> form = loader.loadForm("blank.creature");
		std::string name = "<not loaded>";
		if (form)
			form->getRootNode().getValueByName(name, "Name");
		return name;
	};
	// This is a setting shared by later parses, so a writer that changed it and did not put it
	// back would alter what other readers see.
	const int keepBlanks = xmlKeepBlanksDefaultValue;
	EXPECT_EQ(nameRead(), "   ");
	CSmartPtr<CForm> form = Loader.loadForm("blank.creature");
	ASSERT_TRUE(form);
	VXMISC::CMemStream out;
	form->write(out);
	EXPECT_EQ(xmlKeepBlanksDefaultValue, keepBlanks);
	EXPECT_EQ(nameRead(), "   ");
}

// A form of empty struct items makes a member for each entry of their definition: past the
// loader's limit the form is refused, named, before the members are made.
TEST_F(DorvainForm, FormMakingTooManyMembersIsRefused)
{
	std::string items;
	for (int i = 0; i < 10; ++i)
		items += "<STRUCT/>";
	writeSheet("many.creature", formText("<STRUCT><ARRAY Name=\"Items\">" + items + "</ARRAY></STRUCT>\n"));
	// The root's six members, and three for each item.
	const VXMISC::uint32 members = 6 + 10 * 3;
	// Keeps the default limit from being lowered to where large but ordinary forms would be
	// refused; 1u << 20 is 1048576.
	EXPECT_GE(CFormLoader::MaxFormMembers, 1u << 20);
	// Tries both sides of the limit: exactly 36 members are accepted at 36 and refused at 35.
	// After nine items the count is 6 + 27 = 33; the tenth would make it 36, hence the report on
	// Items[9].
	for (VXMISC::uint32 limit : {members, members - 1})
	{
		CFormLoader loader;
		EXPECT_EQ(loader.formMemberLimit(), CFormLoader::MaxFormMembers);
		loader.setFormMemberLimit(limit);
		CDorvainReports log;
		CSmartPtr<CForm> form = loader.loadForm("many.creature");
		if (limit == members)
		{
			ASSERT_TRUE(form);
			EXPECT_EQ(form->ReadMembers, members);
			EXPECT_TRUE(log.reports().empty());
			continue;
		}
		EXPECT_FALSE(form);
		ASSERT_EQ(log.reports().size(), 1u);
		EXPECT_EQ(log.reports()[0],
		          "Vyx::Dorvain (CFormLoader::loadForm) : Error while loading the form (many.creature): Vyx::Dorvain "
		          "(CFormElmStruct::read) on node (.Items[9]) in form (many.creature) : Too many struct members (more "
		          "than 35).");
	}
	// The count starts again for each form read.
	CSmartPtr<CForm> form = Loader.loadForm("many.creature");
	ASSERT_TRUE(form);
	EXPECT_EQ(form->ReadMembers, members);
}
