/*
 * Checks how form definitions are loaded, linked, queried, written back and freed, using small
 * sheets that each test writes into the working directory. A test writes its sheets first, then
 * loads them by name through a CFormLoader, which shares definitions already read, so pointer
 * comparisons show whether two names led to the same object. Failures are checked through the
 * captured module reports, whose exact text and order matter here. The later tests build
 * inheritance loops, long chains and broken sheets, to pin down where walks and reads stop and
 * when the definitions are released.
 */
#include <gtest/gtest.h>

#include "dorvain_fixtures.h"
#include "vyx/dorvain/form_loader.h"

using namespace VXDORVAIN;
using VXMISC::CSmartPtr;
using VXTEST::CXmlDoc;
using VXTEST::writeSheet;

namespace
{

std::string dfnText(const std::string& body)
{
	return "<?xml version=\"1.0\"?>\n<DFN>\n" + body + "</DFN>\n";
}

// An entry of kind Type. By default it names n.typ, the sheet the fixture writes, so a definition
// made of such entries loads without further files.
std::string element(const char* name, const char* typ = "n.typ")
{
	return std::string("<ELEMENT Name=\"") + name + "\" Type=\"Type\" Filename=\"" + typ + "\"/>\n";
}

std::string parent(const char* name)
{
	return std::string("<PARENT Name=\"") + name + "\"/>\n";
}

// File names in list order, so that a flattened hierarchy can be compared with a plain list of
// strings.
std::vector<std::string> names(const std::vector<CFormDfn*>& list)
{
	std::vector<std::string> result;
	for (CFormDfn* dfn : list)
		result.push_back(dfn->getFilename());
	return result;
}

// Googletest makes a new fixture for each test, so each starts with an empty loader, while the
// sheets stay on disk and are overwritten by name.
struct DorvainDfn : public ::testing::Test
{
	DorvainDfn() { writeSheet("n.typ", "<TYPE Type=\"SignedInt\" Default=\"0\"/>"); }
	CFormLoader Loader;
};

} // namespace

TEST_F(DorvainDfn, ParentsFlattenDepthFirst)
{
	writeSheet("q.dfn", dfnText(element("Q0") + element("Q1")));
	writeSheet("p.dfn", dfnText(parent("q.dfn") + element("P0")));
	writeSheet("r.dfn", dfnText(element("R0")));
	writeSheet("s.dfn", dfnText(parent("r.dfn") + element("S0")));
	writeSheet("self.dfn", dfnText(parent("p.dfn") + element("Own")));
	writeSheet("two.dfn", dfnText(parent("p.dfn") + parent("s.dfn")));

	CSmartPtr<CFormDfn> self = Loader.loadFormDfn("self.dfn");
	ASSERT_TRUE(self);
	std::vector<CFormDfn*> list;
	self->getParentDfn(list);
	EXPECT_EQ(names(list), (std::vector<std::string>{"q.dfn", "p.dfn", "self.dfn"}));
	EXPECT_EQ(self->countParentDfn(), 3u);
	uint32 local = 99;
	// Entries are numbered through the flattened order: Q0 and Q1 of q.dfn are 0 and 1, P0 of
	// p.dfn is 2, Own is 3. The call gives the definition that holds the entry and sets local to
	// the index inside it, so entry 2 becomes p.dfn with local 0.
	EXPECT_EQ(self->getSubDfn(0, local)->getFilename(), "q.dfn");
	EXPECT_EQ(local, 0u);
	EXPECT_EQ(self->getSubDfn(2, local)->getFilename(), "p.dfn");
	EXPECT_EQ(local, 0u);
	EXPECT_EQ(self->getSubDfn(3, local), self.getPtr());
	EXPECT_EQ(local, 0u);
	{
		// Captures the assertion's text so that it stays out of the test's output.
		VXTEST::CTextLogCapture quiet;
		EXPECT_EQ(self->getSubDfn(4, local), nullptr) << "past the end: asserted, null";
	}

	CSmartPtr<CFormDfn> two = Loader.loadFormDfn("two.dfn");
	ASSERT_TRUE(two);
	list.clear();
	two->getParentDfn(list);
	// Both branches are walked to their roots in the order the parents are named, with two.dfn
	// itself last.
	EXPECT_EQ(names(list), (std::vector<std::string>{"q.dfn", "p.dfn", "r.dfn", "s.dfn", "two.dfn"}));
	// p.dfn was shared through the cache.
	EXPECT_EQ(two->getParent(0), self->getParent(0));

	std::set<std::string> deps;
	two->getDependencies(deps);
	EXPECT_EQ(deps, (std::set<std::string>{"two.dfn", "p.dfn", "q.dfn", "r.dfn", "s.dfn", "n.typ"}));
}

// A definition that is its own parent, once or twice: each walk ends at the depth limit with one
// report, the second parent cut with the first (not one walk per path).
TEST_F(DorvainDfn, OwnParentIsCutAtTheDepthLimit)
{
	for (int count : {1, 2})
	{
		SCOPED_TRACE(count);
		const std::string name = "loop" + std::to_string(count) + ".dfn";
		std::string parents;
		// The first parent is spelled with a capital L while the sheet on disk is lower case. The
		// pointer check below therefore also shows that both spellings lead to the one definition.
		for (int i = 0; i < count; ++i)
			parents += parent(i ? name.c_str() : ("Loop" + std::to_string(count) + ".dfn").c_str());
		writeSheet(name, dfnText(parents + element("A")));
		CSmartPtr<CFormDfn> loop = Loader.loadFormDfn(name.c_str());
		ASSERT_TRUE(loop);
		EXPECT_EQ(loop->getParent(0), loop.getPtr());
		{
			VXTEST::CDorvainReports log;
			// The walk goes round the loop until it is cut, and the count stays 101 with two
			// parents as well, where following both at each level would grow exponentially.
			EXPECT_EQ(loop->countParentDfn(), 101u);
			EXPECT_EQ(log.reports(),
			          std::vector<std::string>{"Vyx::Dorvain (CFormDfn::countParentDfn) in form DFN (" + name +
			                                   ") : Recursive call on the same DFN, look for loop inheritances."});
		}
		VXTEST::CDorvainReports log;
		std::vector<CFormDfn*> list;
		loop->getParentDfn(list);
		EXPECT_EQ(list.size(), 101u);
		// Checked before the next walk, so that this one report is known to come from
		// getParentDfn.
		EXPECT_EQ(log.reports().size(), 1u);
		uint32 local = 0;
		// Each of the 101 visits adds the single entry A, so index 100 falls on the last visit,
		// still the same definition.
		EXPECT_EQ(loop->getSubDfn(100, local), loop.getPtr());
		std::set<std::string> deps;
		loop->getDependencies(deps);
		// Dependencies are a set of names, so the repeated visits leave just the definition and
		// its type.
		EXPECT_EQ(deps, (std::set<std::string>{name, "n.typ"}));
	}
	// The fixture's loader frees the loops when it goes.
}

// The nesting bound is tried from both ends of a chain: once where a single load has to descend
// through all the files, once where each load finds the next definition already read.
TEST_F(DorvainDfn, AChainOfDefinitionsPastTheBoundIsRefused)
{
	// Each read nests the reads of the definitions it names: a long chain ran out of stack.
	constexpr uint32 Count = 4 * CFormLoader::MaxNesting;
	// Builds numbered sheet names, such as up3.dfn for "up" and 3.
	auto name = [](const char* stem, uint32 i) { return stem + std::to_string(i) + ".dfn"; };
	auto sub = [](const std::string& file)
	{ return "<ELEMENT Name=\"Sub\" Type=\"Dfn\" Filename=\"" + file + "\"/>\n"; };
	// The two chains run opposite ways: up0 names up1 and so on to the last, while down1 names
	// down0. The end sheets, which name no other definition, are written after the loop.
	for (uint32 i = 0; i + 1 < Count; ++i)
	{
		// Named as parents one way, as sub-definitions the other.
		writeSheet(name("up", i), dfnText(parent(name("up", i + 1).c_str()) + element("A")));
		writeSheet(name("down", i + 1), dfnText(sub(name("down", i))));
	}
	writeSheet(name("up", Count - 1), dfnText(element("A")));
	writeSheet(name("down", 0), dfnText(element("A")));

	{
		VXTEST::CDorvainReports log;
		EXPECT_EQ(Loader.loadFormDfn(name("up", 0).c_str()), nullptr);
		ASSERT_FALSE(log.reports().empty());
		// The deepest failure is reported first, and the files that named it follow. With a bound
		// of 256, up0 to up255 are being read when up256 is asked for and refused, so the first
		// report names up256.
		EXPECT_EQ(log.reports()[0], "Vyx::Dorvain (CFormLoader::loadFormDfn) : Can't read the dfn file (" +
		                                name("up", CFormLoader::MaxNesting) +
		                                "): the definitions nest deeper than 256 files.");
	}
	// A chain within the bound reads whole.
	EXPECT_NE(Loader.loadFormDfn(name("up", Count - 200).c_str()), nullptr);

	// Read from the far end, each named definition is read already: refused all the same.
	for (uint32 i = 0; i <= CFormLoader::MaxNesting; ++i)
		ASSERT_NE(Loader.loadFormDfn(name("down", i).c_str()), nullptr) << i;
	// The loads above took down0 to down256 one at a time, so no read nested deeply. The refusal
	// of down257 therefore rests on the depth of the definitions it would join, not on the depth
	// of reading.
	VXTEST::CDorvainReports log;
	EXPECT_EQ(Loader.loadFormDfn(name("down", CFormLoader::MaxNesting + 1).c_str()), nullptr);
	ASSERT_FALSE(log.reports().empty());
	const std::string refused = name("down", CFormLoader::MaxNesting + 1);
	EXPECT_EQ(log.reports()[0], "Vyx::Dorvain (CFormLoader::loadFormDfn) : Error while loading the form (" + refused +
	                                "): Vyx::Dorvain (CFormDfn::read) in form DFN (" + refused +
	                                ") : Can't use the dfn file (" + name("down", CFormLoader::MaxNesting) +
	                                "): the definitions would nest deeper than 256 files.");
}

// Definitions that name themselves or each other live while held; they are freed when their
// loader and their last holder have both gone, whichever goes last.
TEST_F(DorvainDfn, LoopsGoWithTheirLoaderOrLastHolder)
{
	// Three shapes of loop: a definition that is its own parent, one that holds an array of
	// itself, and a pair where x.dfn has y.dfn as an entry and y.dfn has x.dfn as parent.
	// plain.dfn and base.dfn form a chain without a loop, for comparison.
	writeSheet("parent.dfn", dfnText(parent("parent.dfn") + element("A")));
	writeSheet("tree.dfn",
	           dfnText(element("A") + "<ELEMENT Name=\"Kids\" Type=\"Dfn\" Filename=\"tree.dfn\" Array=\"true\"/>\n"));
	writeSheet("x.dfn", dfnText("<ELEMENT Name=\"Y\" Type=\"Dfn\" Filename=\"y.dfn\"/>\n"));
	writeSheet("y.dfn", dfnText(parent("x.dfn") + element("B")));
	writeSheet("plain.dfn", dfnText(parent("base.dfn")));
	writeSheet("base.dfn", dfnText(element("C")));
	for (const char* name : {"parent.dfn", "tree.dfn", "x.dfn"})
	{
		SCOPED_TRACE(name);
		// Released while the loader lives: freed with the loader.
		VXMISC::CRefPtr<CFormDfn> watch;
		{
			CFormLoader loader;
			CSmartPtr<CFormDfn> dfn = loader.loadFormDfn(name);
			ASSERT_TRUE(dfn);
			watch = dfn.getPtr();
			// The watch does not keep the definition alive. It still reads non-null after this
			// release because the loader holds the definition.
			dfn = nullptr;
			EXPECT_TRUE(watch.get());
		}
		EXPECT_FALSE(watch.get());

		// Held past its loader: the loop still reads, and goes with its holder.
		CSmartPtr<CFormDfn> dfn, plain;
		{
			CFormLoader loader;
			dfn = loader.loadFormDfn(name);
			plain = loader.loadFormDfn("plain.dfn");
		}
		ASSERT_TRUE(dfn);
		// One step along the loop, through the parent if there is one, else through the last
		// entry, where tree.dfn and x.dfn keep their link.
		CFormDfn* next = dfn->getNumParent() ? dfn->getParent(0) : dfn->getEntry(dfn->getEntryCount() - 1).getDfnPtr();
		ASSERT_TRUE(next);
		CFormDfn* back =
		    next->getNumParent() ? next->getParent(0) : next->getEntry(next->getEntryCount() - 1).getDfnPtr();
		// From x.dfn the first step gives y.dfn and the second returns to x.dfn. The other two
		// name themselves, so both steps give the same definition.
		EXPECT_EQ(back, dfn->getFilename() == "x.dfn" ? dfn.getPtr() : next);
		std::set<std::string> deps;
		dfn->getDependencies(deps);
		EXPECT_TRUE(deps.count(name));
		watch = dfn.getPtr();
		VXMISC::CRefPtr<CFormDfn> watchNext = next;
		// The loader is gone by now, so this drops the last outside holder. Both members of the
		// loop must go, though each is still named by the other.
		dfn = nullptr;
		EXPECT_FALSE(watch.get());
		EXPECT_FALSE(watchNext.get());
		// A chain without a loop stays strong.
		ASSERT_TRUE(plain && plain->getParent(0));
		EXPECT_EQ(plain->getParent(0)->getFilename(), "base.dfn");
	}
}

// One sheet covers the kinds of entry, and repeats the name Count at 0 and 3 so that lookups by
// name have two candidates.
TEST_F(DorvainDfn, EntriesAndAccessors)
{
	writeSheet("sub.dfn", dfnText(element("X")));
	writeSheet("e.dfn", dfnText(element("Count") +
	                            "<ELEMENT Name=\"Sub\" Type=\"dfn\" Filename=\"sub.dfn\" FilenameExt=\"*.sub\"/>\n"
	                            "<ELEMENT Name=\"Any\" Type=\"dfnpointer\" Filename=\"kept.dfn\" Array=\"TRUE\"/>\n"
	                            "<ELEMENT Name=\"Count\" Type=\"TYPE\" Filename=\"n.typ\" FilenameExt=\"*.*\" "
	                            "Array=\"yes\" Default=\"4\"/>\n"));
	CSmartPtr<CFormDfn> dfn = Loader.loadFormDfn("e.dfn");
	ASSERT_TRUE(dfn);
	ASSERT_EQ(dfn->getEntryCount(), 4u);
	UFormDfn::TEntryType kind;
	bool array;
	ASSERT_TRUE(dfn->getEntryType(2, kind, array));
	// The type names in the sheet are in mixed case and are still recognised: "dfnpointer" gives a
	// virtual entry.
	EXPECT_EQ(kind, UFormDfn::EntryVirtualDfn);
	EXPECT_TRUE(array);
	ASSERT_TRUE(dfn->getEntryType(3, kind, array));
	// Array accepts "TRUE" in capitals, as entry 2 shows, but "yes" does not count as true.
	EXPECT_FALSE(array);
	EXPECT_EQ(dfn->getEntry(3).getDefault(), "4");
	EXPECT_EQ(dfn->getEntry(1).getFilenameExt(), "*.sub");
	// Entry 0 gives no FilenameExt and reads as "*.*", the same value that entry 3 spells out.
	EXPECT_EQ(dfn->getEntry(0).getFilenameExt(), "*.*");

	uint32 index;
	EXPECT_TRUE(dfn->getEntryIndexByName(index, "Count"));
	EXPECT_EQ(index, 0u) << "by index: the first";
	const CFormDfn::CEntry* entry;
	ASSERT_TRUE(dfn->getEntryByName("Count", &entry));
	EXPECT_EQ(entry, &dfn->getEntry(3)) << "by entry: the last";
	EXPECT_FALSE(dfn->getEntryIndexByName(index, "None"));
	// A failed lookup also overwrites the index, so the earlier value 0 does not survive it.
	EXPECT_EQ(index, 0xFFFFFFFFu);
	UFormDfn* sub = nullptr;
	EXPECT_TRUE(dfn->getEntryDfnByName("Sub", &sub));
	EXPECT_EQ(sub, dfn->getEntry(1).getDfnPtr());
	EXPECT_TRUE(dfn->isArrayEntryByName("Any"));

	// Each call must return false and leave exactly one report, which names the method and the
	// definition. The indices follow the sheet: 0 is a type, 1 a definition, 2 virtual, and 5 lies
	// past the last entry, 3.
	const struct
	{
		std::function<bool()> Call;
		const char* Report;
	} failures[] = {
	    {[&]
	     {
		     UType* t;
		     return dfn->getEntryType(1, &t);
	     },
	     "(CFormDfn::getEntryType) in form DFN (e.dfn) : This entry is not a type."},
	    {[&]
	     {
		     UType* t;
		     return dfn->getEntryType(5, &t);
	     },
	     "(CFormDfn::getEntryType) in form DFN (e.dfn) : Wrong entry ID."},
	    {[&]
	     {
		     std::string s;
		     return dfn->getEntryFilename(2, s);
	     },
	     "(CFormDfn::getEntryFilename) in form DFN (e.dfn) : The entry is a virtual DFN."},
	    {[&]
	     {
		     UFormDfn* d;
		     return dfn->getEntryDfn(0, &d);
	     },
	     "(CFormDfn::getEntryDfn) in form DFN (e.dfn) : This entry is not a DFN."},
	    {[&]
	     {
		     std::string s;
		     return dfn->getParentFilename(0, s);
	     },
	     "(CFormDfn::getParentFilename) in form DFN (e.dfn) : Wrong parent ID."},
	};
	for (const auto& f : failures)
	{
		VXTEST::CDorvainReports log;
		EXPECT_FALSE(f.Call());
		EXPECT_EQ(log.reports(), std::vector<std::string>{std::string("Vyx::Dorvain ") + f.Report});
	}

	// Written back: no "*.*" filter, no filter or default on a definition entry, no file name on a
	// virtual entry; the copy reads as the original.
	CXmlDoc doc;
	// Writing also renames the definition, to the file name without its folder. The reports
	// checked above name e.dfn, so they have to come before this call.
	dfn->write(doc.Doc, "dir/copy.dfn");
	EXPECT_EQ(dfn->getFilename(), "copy.dfn");
	std::string text = doc.text();
	EXPECT_EQ(text.find("kept.dfn"), std::string::npos) << text;
	EXPECT_EQ(text.find("*.*"), std::string::npos) << text;
	EXPECT_NE(text.find("<ELEMENT Name=\"Sub\" Type=\"Dfn\" Filename=\"sub.dfn\"/>"), std::string::npos) << text;
	EXPECT_NE(text.find("<ELEMENT Name=\"Any\" Type=\"DfnPointer\" Array=\"true\"/>"), std::string::npos) << text;
	doc.save("copy.dfn");
	CSmartPtr<CFormDfn> copy = Loader.loadFormDfn("copy.dfn");
	ASSERT_TRUE(copy);
	ASSERT_EQ(copy->getEntryCount(), 4u);
	for (uint32 i = 0; i < 4; ++i)
	{
		EXPECT_EQ(copy->getEntry(i).getName(), dfn->getEntry(i).getName());
		EXPECT_EQ(copy->getEntry(i).getType(), dfn->getEntry(i).getType());
		EXPECT_EQ(copy->getEntry(i).getArrayFlag(), dfn->getEntry(i).getArrayFlag());
		// The copy is loaded through the same loader, so its types and sub-definitions are the
		// very objects the original uses, not equal ones.
		EXPECT_EQ(copy->getEntry(i).getTypePtr(), dfn->getEntry(i).getTypePtr());
		EXPECT_EQ(copy->getEntry(i).getDfnPtr(), dfn->getEntry(i).getDfnPtr());
	}
	EXPECT_EQ(copy->getEntry(3).getDefault(), "4");
}

TEST_F(DorvainDfn, ReadErrorsFailTheLoad)
{
	const struct
	{
		std::string Body;
		const char* Message;
	} cases[] = {
	    {"<ELEMENT Name=\"A\" Type=\"Type\"/>\n",
	     "XML In block (ELEMENT) line 3, no filename found for the .typ file."},
	    {"<ELEMENT Name=\"A\" Type=\"Dfn\"/>\n", "XML In block (ELEMENT) line 3, no filename found for the .typ file."},
	    {"<ELEMENT Name=\"A\" Type=\"Type\" Filename=\"none.typ\"/>\n",
	     "In XML block (ELEMENT) line 3, file not found none.typ."},
	    {"<ELEMENT Name=\"A\" Filename=\"n.typ\"/>\n", "XML Syntax error in block (ELEMENT) line 3, element has no "
	                                                   "type name attribut \"Type = [Type][Dfn][DfnPointer]\"."},
	    {"<ELEMENT Name=\"A\" Type=\"Atom\"/>\n",
	     "XML Syntax error in block (ELEMENT) line 3, element has not a valid type name attribut \"Type = Atom\"."},
	    {"<PARENT/>\n", "XML Syntax error in block (PARENT) line 3, aguments Name not found."},
	    // The element without a name is named, not the root.
	    {"<ELEMENT Name=\"A\" Type=\"DfnPointer\"/>\n\n<ELEMENT Type=\"DfnPointer\"/>\n",
	     "XML Syntax error in block (ELEMENT) line 5, aguments Name not found."},
	    {"<PARENT Name=\"gone.dfn\"/>\n", "Can't load parent DFN file (gone.dfn)."},
	};
	for (const auto& c : cases)
	{
		// The same name serves for each case: a failed load is not kept by the loader, so the next
		// one reads the new content.
		writeSheet("bad.dfn", "<?xml version=\"1.0\"?>\n<DFN>\n" + c.Body + "</DFN>\n");
		VXTEST::CDorvainReports log;
		EXPECT_EQ(Loader.loadFormDfn("bad.dfn"), nullptr);
		std::vector<std::string> reports = log.reports();
		ASSERT_FALSE(reports.empty());
		// The last report is compared because a failure further in, such as a parent that cannot
		// be loaded, may be reported before it.
		EXPECT_EQ(reports.back(), std::string("Vyx::Dorvain (CFormLoader::loadFormDfn) : Error while loading the form "
		                                      "(bad.dfn): Vyx::Dorvain (CFormDfn::read) in form DFN (bad.dfn) : ") +
		                              c.Message);
	}
	// Past 65535 lines the reports still give the real line.
	std::string lines;
	for (int i = 0; i < 70000; ++i)
		lines += "<!-- a line -->\n";
	writeSheet("bad.dfn",
	           "<?xml version=\"1.0\"?>\n<DFN>\n" + lines + "  <ELEMENT Name=\"A\" Type=\"Type\"/>\n</DFN>\n");
	{
		VXTEST::CDorvainReports log;
		EXPECT_EQ(Loader.loadFormDfn("bad.dfn"), nullptr);
		ASSERT_FALSE(log.reports().empty());
		EXPECT_NE(log.reports().back().find("(ELEMENT) line 70003, no filename found"), std::string::npos)
		    << log.reports().back();
	}
	// Truncated and corrupted files.
	for (const char* content :
	     {"<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"A\" Ty", "<?xml version=\"1.0\"?>\n<DFN>\x01</DFX>"})
	{
		writeSheet("bad.dfn", content);
		VXTEST::CDorvainReports log;
		EXPECT_EQ(Loader.loadFormDfn("bad.dfn"), nullptr);
		ASSERT_EQ(log.reports().size(), 1u);
		// Finding the text at position 0 means the report starts with it. The rest is left open,
		// as it depends on the parser's wording.
		EXPECT_EQ(log.reports()[0].rfind(
		              "Vyx::Dorvain (CFormLoader::loadFormDfn) : Error while loading the form (bad.dfn): ", 0),
		          0u);
	}
}

TEST_F(DorvainDfn, FailedDefinitionInALoopIsDisposedSafely)
{
	// a names b as parent, b names a back and takes a strong reference on the half-read a; then a
	// fails. Both leave the cache, and each is freed once, after its last holder.
	writeSheet("a.dfn", dfnText(parent("b.dfn") + "<ELEMENT Name=\"Bad\" Type=\"Type\"/>\n"));
	// b.dfn refers to a.dfn twice, as parent and as entry, while a.dfn is still being read and has
	// yet to reach its entry without a file name.
	writeSheet("b.dfn", dfnText(parent("a.dfn") + "<ELEMENT Name=\"Sub\" Type=\"Dfn\" Filename=\"a.dfn\"/>\n"));
	{
		VXTEST::CDorvainReports log;
		EXPECT_EQ(Loader.loadFormDfn("a.dfn"), nullptr);
	}
	// Nothing half-read is handed out afterwards: b is read again and fails on a.
	VXTEST::CDorvainReports log;
	// Had b.dfn stayed in the cache from the first load, this would return it. Instead it is read
	// anew, asks for a.dfn, and fails because that sheet is still broken.
	EXPECT_EQ(Loader.loadFormDfn("b.dfn"), nullptr);
	std::vector<std::string> reports = log.reports();
	ASSERT_FALSE(reports.empty());
	EXPECT_NE(reports.back().find("Can't load parent DFN file (a.dfn)."), std::string::npos) << reports.back();

	// Mended, the loop loads.
	writeSheet("a.dfn", dfnText(parent("b.dfn") + element("Good")));
	// The earlier failures leave no mark on either name: the same loader reads both sheets again.
	CSmartPtr<CFormDfn> a = Loader.loadFormDfn("a.dfn");
	ASSERT_TRUE(a);
	CSmartPtr<CFormDfn> b = a->getParent(0);
	// Both links of b.dfn lead to the very object that was returned, so the loop closes on one
	// a.dfn and not on a second copy.
	EXPECT_EQ(b->getParent(0), a.getPtr());
	EXPECT_EQ(b->getEntry(0).getDfnPtr(), a.getPtr());
	// The fixture's loader frees the loop when it goes.
}
