// Forms with their type and definition, all four from the input (split into parts: fuzz.typ,
// fuzz.dfn, a.fuzz, b.fuzz): each form loaded and every value of it read, through its parents,
// formulas, labels and '#' tests.
#include "fuzz_dorvain.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VXDORVAIN;
using namespace VYXFUZZ;

namespace
{

// What the fuzzed definition may name besides the fuzzed type and itself; none of these names it back.
const char* const TextType = "<?xml version=\"1.0\"?>\n<TYPE Type=\"String\" Default=\"text\">\n"
                             "<DEFINITION Label=\"Red\" Value=\"255,0,0\"/>\n</TYPE>\n";
const char* const SubDfn = "<?xml version=\"1.0\"?>\n<DFN>\n"
                           "<ELEMENT Name=\"Weight\" Type=\"Type\" Filename=\"fuzz.typ\"/>\n"
                           "<ELEMENT Name=\"Label\" Type=\"Type\" Filename=\"text.typ\"/>\n</DFN>\n";

const char* const PartNames[] = {"fuzz.typ", "fuzz.dfn", "a.fuzz", "b.fuzz"};

void read(const uint8_t* data, size_t size)
{
	std::vector<std::string> parts = splitParts(data, size, 4);
	CSheetFiles files;
	files.write("text.typ", TextType);
	files.write("sub.dfn", SubDfn);
	for (size_t i = 0; i < parts.size(); ++i)
		files.write(PartNames[i], parts[i]);
	CFormLoader loader;
	for (const char* name : {"a.fuzz", "b.fuzz"})
		if (CSmartPtr<CForm> form = loader.loadForm(name))
			readWholeForm(*form);
}

// A form of the definition with the values given by path.
CSmartPtr<CForm> makeForm(CFormDfn* dfn, const char* name,
                          const std::vector<std::pair<const char*, const char*>>& values)
{
	CSmartPtr<CForm> form = new CForm;
	form->Filename = name;
	form->Root.build(dfn);
	for (const auto& [path, value] : values)
		form->getRootNode().setValueByName(value, path);
	return form;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CScratchFolder scratch;
	CSheetFiles files;
	files.write("text.typ", TextType);
	files.write("sub.dfn", SubDfn);
	for (bool numbers : {true, false})
	{
		CType type = numbers ? makeType(CType::SignedInt, "1", {{"two", "2"}, {"Big", "two * 50"}, {"Set", "#Name"}})
		                     : makeType(CType::String, "none", {{"Hello", "hello {\"Size\"}"}});
		std::string typ = typeText(type);
		files.write("fuzz.typ", typ);
		CFormLoader loader;
		CSmartPtr<CFormDfn> dfnHolder = new CFormDfn;
		CFormDfn& dfn = *dfnHolder;
		dfn.addEntry("Size");
		dfn.getEntry(0).setType(loader, "fuzz.typ");
		dfn.getEntry(0).setDefault("3");
		dfn.addEntry("Count");
		dfn.getEntry(1).setType(loader, "fuzz.typ");
		dfn.getEntry(1).setArrayFlag(true);
		dfn.addEntry("Name");
		dfn.getEntry(2).setType(loader, "text.typ");
		dfn.addEntry("Items");
		dfn.getEntry(3).setDfn(loader, "sub.dfn");
		dfn.getEntry(3).setArrayFlag(true);
		dfn.addEntry("One");
		dfn.getEntry(4).setDfn(loader, "sub.dfn");
		if (!numbers)
		{
			dfn.setParentCount(1);
			dfn.setParent(0, loader, "sub.dfn");
		}
		std::string dfnBytes = dfnText(dfn, "fuzz.dfn");

		CSmartPtr<CForm> b = makeForm(&dfn, "b.fuzz", {{"Size", "5"}, {"Name", "Red"}, {"Count[0]", "two"}});
		CSmartPtr<CForm> a = makeForm(&dfn, "a.fuzz",
		                              {{"Size", numbers ? "two + 1" : "Hello"},
		                               {"Count[0]", "\"Size\" * 2"},
		                               {"Count[1]", "#Name"},
		                               {"Count[2]", "$filename + Big"},
		                               {"Name", "{$z3\"Size\"} of $filename \"Items[0].Label\""},
		                               {"Items[0].Weight", "Big"},
		                               {"Items[1].Label", "\"Name\""},
		                               {"One.Weight", "#One.Label"}});
		a->insertParent(0, "b.fuzz", b);
		seeds.add(joinParts({typ, dfnBytes, formText(*a), formText(*b)}));
		// The two forms naming each other as parents; b names an a of its own, so that
		// nothing here holds itself.
		CSmartPtr<CForm> otherA = makeForm(&dfn, "a.fuzz", {});
		b->insertParent(0, "a.fuzz", otherA);
		seeds.add(joinParts({typ, dfnBytes, formText(*a), formText(*b)}));
	}

	// A definition that holds an array of itself: a tree of forms.
	std::string typ = typeText(makeType(CType::SignedInt, "1", {}));
	const std::string selfDfn = "<?xml version=\"1.0\"?>\n<DFN>\n"
	                            "<ELEMENT Name=\"Size\" Type=\"Type\" Filename=\"fuzz.typ\"/>\n"
	                            "<ELEMENT Name=\"Kids\" Type=\"Dfn\" Filename=\"fuzz.dfn\" Array=\"true\"/>\n</DFN>\n";
	files.write("fuzz.typ", typ);
	files.write("fuzz.dfn", selfDfn);
	CFormLoader loader;
	if (CSmartPtr<CFormDfn> dfn = loader.loadFormDfn("fuzz.dfn"))
	{
		CSmartPtr<CForm> b = makeForm(dfn, "b.fuzz", {{"Size", "4"}});
		CSmartPtr<CForm> a = makeForm(dfn, "a.fuzz", {{"Kids[0].Size", "2"}, {"Kids[1].Kids[0].Size", "\"Size\" + 1"}});
		a->insertParent(0, "b.fuzz", b);
		seeds.add(joinParts({typ, selfDfn, formText(*a), formText(*b)}));
	}
}

const CFuzzTarget target("form", read, writeSeeds);

} // namespace
