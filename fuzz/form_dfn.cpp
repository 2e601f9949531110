// A definition (.dfn), loaded through the form loader, its entries and parents walked, a form
// of it read through its defaults, and the definition written back.
#include "fuzz_dorvain.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VXDORVAIN;
using namespace VYXFUZZ;

namespace
{

// What the fuzzed definitions may name; none of these names anything back.
const char* const IntType = "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Default=\"3\" Min=\"0\" Max=\"10\">\n"
                            "<DEFINITION Label=\"four\" Value=\"4\"/>\n</TYPE>\n";
const char* const TextType = "<?xml version=\"1.0\"?>\n<TYPE Type=\"String\" Default=\"text\"/>\n";
// Weight has a label as its default: int.typ gives "four" the value 4, so reading it needs both
// files on disk.
const char* const SubDfn = "<?xml version=\"1.0\"?>\n<DFN>\n"
                           "<ELEMENT Name=\"Weight\" Type=\"Type\" Filename=\"int.typ\" Default=\"four\"/>\n"
                           "<ELEMENT Name=\"Label\" Type=\"Type\" Filename=\"text.typ\"/>\n</DFN>\n";

void writeEnvironment(CSheetFiles& files)
{
	files.write("int.typ", IntType);
	files.write("text.typ", TextType);
	files.write("sub.dfn", SubDfn);
}

void read(const uint8_t* data, size_t size)
{
	// Declared before the loader and the definition, so it is destroyed after them and the files
	// stay on disk for as long as either is in use.
	CSheetFiles files;
	writeEnvironment(files);
	// A name that the input can name, as a parent or a sub-definition of its own.
	files.write("fuzz.dfn", std::string(reinterpret_cast<const char*>(data), size));
	// Each input gets a loader of its own, since every input puts different bytes under the same
	// name, fuzz.dfn.
	CFormLoader loader;
	CSmartPtr<CFormDfn> dfn = loader.loadFormDfn("fuzz.dfn");
	if (!dfn)
		return;
	for (uint32 i = 0; i < dfn->getEntryCount(); ++i)
	{
		std::string text;
		dfn->getEntryName(i, text);
		dfn->getEntryFilename(i, text);
		dfn->getEntryFilenameExt(i, text);
		UFormDfn::TEntryType kind;
		bool array = false;
		dfn->getEntryType(i, kind, array);
		UType* type = nullptr;
		dfn->getEntryType(i, &type);
		UFormDfn* sub = nullptr;
		dfn->getEntryDfn(i, &sub);
	}
	for (uint32 i = 0; i < dfn->getParentCount(); ++i)
	{
		UFormDfn* parent = nullptr;
		dfn->getParent(i, &parent);
		std::string name;
		dfn->getParentFilename(i, name);
	}
	std::vector<const CFormDfn*> chain;
	static_cast<const CFormDfn&>(*dfn).getParentDfn(chain);
	std::set<std::string> dependencies;
	dfn->getDependencies(dependencies);
	CForm form;
	// The form is never loaded from a file, so it gets a name here for defaults that use
	// $filename.
	form.Filename = "fuzzed.any";
	form.Root.build(dfn);
	readWholeForm(form);
	dfnText(*dfn, "fuzzed.dfn");
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// The scratch folder must come first. Locals are destroyed in reverse order, so the files are
	// removed by relative name while this folder is still the working folder; the other way round,
	// the removal would look in the previous one.
	CScratchFolder scratch;
	CSheetFiles files;
	writeEnvironment(files);
	CFormLoader loader;
	CSmartPtr<CFormDfn> plainHolder = new CFormDfn;
	CFormDfn& plain = *plainHolder;
	// Entries are numbered in the order they are added, from Size at 0 to Links at 6; one added in
	// the middle shifts every index after it.
	plain.addEntry("Size");
	plain.getEntry(0).setType(loader, "int.typ");
	plain.getEntry(0).setDefault("1");
	plain.addEntry("Counts");
	plain.getEntry(1).setType(loader, "int.typ");
	plain.getEntry(1).setArrayFlag(true);
	plain.addEntry("Name");
	plain.getEntry(2).setType(loader, "text.typ");
	plain.getEntry(2).setFilenameExt("*.creature");
	plain.addEntry("Items");
	plain.getEntry(3).setDfn(loader, "sub.dfn");
	plain.getEntry(3).setArrayFlag(true);
	plain.addEntry("One");
	plain.getEntry(4).setDfn(loader, "sub.dfn");
	plain.addEntry("Link");
	plain.getEntry(5).setDfnPointer();
	plain.addEntry("Links");
	plain.getEntry(6).setDfnPointer();
	plain.getEntry(6).setArrayFlag(true);
	plain.Header.Comments = "every kind of entry";
	seeds.add(dfnText(plain, "plain.dfn"));

	CSmartPtr<CFormDfn> childHolder = new CFormDfn;
	CFormDfn& child = *childHolder;
	// The slot for parent 0 is made before setParent fills it. The child's own entries still count
	// from 0, so Extra is entry 0 although sub.dfn has two entries.
	child.setParentCount(1);
	child.setParent(0, loader, "sub.dfn");
	child.addEntry("Extra");
	child.getEntry(0).setType(loader, "int.typ");
	child.getEntry(0).setDefault("Weight + 1");
	seeds.add(dfnText(child, "child.dfn"));

	// A definition that names itself, as its parent and as an array of sub-definitions.
	seeds.add("<?xml version=\"1.0\"?>\n<DFN>\n<PARENT Name=\"fuzz.dfn\"/>\n"
	          "<ELEMENT Name=\"Kids\" Type=\"Dfn\" Filename=\"fuzz.dfn\" Array=\"true\"/>\n"
	          "<ELEMENT Name=\"Size\" Type=\"Type\" Filename=\"int.typ\"/>\n</DFN>\n");

	// Without entries or parents, both loops of read have nothing to walk.
	CSmartPtr<CFormDfn> emptyHolder = new CFormDfn;
	CFormDfn& empty = *emptyHolder;
	seeds.add(dfnText(empty, "empty.dfn"));
}

const CFuzzTarget target("form_dfn", read, writeSeeds);

} // namespace
