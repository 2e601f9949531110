// A packed-sheet file: read as a tool reads it without the sheets, then as one that brings it up
// to date (here with no sheet found, so its dependency tables are read and the file rebuilt).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "fuzz_dorvain.h"
#include "fuzz_target.h"
#include "vyx/dorvain/load_form.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VXDORVAIN;
using namespace VYXFUZZ;

namespace
{

struct CFuzzRecord
{
	sint32 Value = 0;
	std::string Text;
	static uint32 packedSheetVersion;
	void readDorvain(CSmartPtr<UForm>& form, const std::string&)
	{
		form->getRootNode().getValueByName(Value, "Value");
		form->getRootNode().getValueByName(Text, "Text", UFormElm::EvalFull);
	}
	void serial(IStream& s)
	{
		s.serial(Value);
		s.serial(Text);
	}
	void onSheetRemoved() {}
};
uint32 CFuzzRecord::packedSheetVersion = 1;

void read(const uint8_t* data, size_t size)
{
	const char* name = "fuzzed.packed_sheets";
	for (bool update : {false, true})
	{
		writeFile(name, data, size);
		std::map<std::string, CFuzzRecord> records;
		::loadForm(std::vector<std::string>{"fuzzrecord"}, name, records, update, false);
	}
	std::remove(name);
}

// Sheets with a type, a definition and a parent form, packed by the loader itself.
void writeSeeds(CFuzzSeeds& seeds)
{
	CScratchFolder scratch;
	CSheetFiles files;
	files.write("int.typ", typeText(makeType(CType::SignedInt, "0", {{"ten", "10"}})));
	files.write("text.typ", typeText(makeType(CType::String, "none")));
	CFormLoader loader;
	CSmartPtr<CFormDfn> dfn = new CFormDfn;
	dfn->addEntry("Value");
	dfn->getEntry(0).setType(loader, "int.typ");
	dfn->addEntry("Text");
	dfn->getEntry(1).setType(loader, "text.typ");
	files.write("fuzzrecord.dfn", dfnText(*dfn, "fuzzrecord.dfn"));
	CSmartPtr<CForm> base = new CForm;
	base->Root.build(dfn);
	base->getRootNode().setValueByName("ten", "Value");
	files.write("base.fuzzrecord", formText(*base));
	CSmartPtr<CForm> kid = new CForm;
	kid->Root.build(dfn);
	kid->getRootNode().setValueByName("kid of {\"Value\"}", "Text");
	kid->insertParent(0, "base.fuzzrecord", base);
	files.write("kid.fuzzrecord", formText(*kid));

	// An empty pack (no sheet of the kind found), then the pack of the two sheets.
	for (bool withSheets : {false, true})
	{
		if (withSheets)
			CPath::addSearchPath(".", true, false);
		std::map<std::string, CFuzzRecord> records;
		::loadForm(std::vector<std::string>{"fuzzrecord"}, "fuzz.packed_sheets", records, true, false);
		std::ifstream packed("fuzz.packed_sheets", std::ios::binary);
		seeds.add(std::string(std::istreambuf_iterator<char>(packed), std::istreambuf_iterator<char>()));
		std::remove("fuzz.packed_sheets");
	}
	CPath::clearMap();
}

const CFuzzTarget target("packed_sheets", read, writeSeeds);

} // namespace
