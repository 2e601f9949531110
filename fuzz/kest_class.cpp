// A Kest primitive class file read into a configuration, then a document read under it, so
// that the classes' defaults, children and automatic names are applied.
#include "fuzz_kest.h"
#include "fuzz_target.h"
#include "vyx/misc/i_xml.h"

using namespace VXMISC;
using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	ensurePrimitiveClasses();
	CTempFile file(".xml", data, size);
	CKestConfig config;
	// Combo lists are not scanned: they would walk the disk.
	if (!config.readPrimitiveClass(file.Path.c_str(), false))
		return;
	for (const char* name : {"root", "thing", "road", "area", "marker", "group"})
		config.getPrimitiveClass(name);
	CFuzzKestConfig fixed;
	CPrimitives doc;
	fillDocument(doc, config);
	walkDocument(doc, config);
	// Read back under the fuzzed classes.
	std::string text = documentText(doc, "fuzz.primitive");
	CMemStream s(true);
	fillInput(s, reinterpret_cast<const uint8_t*>(text.data()), text.size());
	CIXml xml;
	if (!xml.init(s))
		return;
	CPrimitives back;
	CCurrentDocument current(back);
	back.read(xml.getRootNode(), "fuzz.primitive", config);
}

// The engine only reads class files.
void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(KestClassFile);
}

const CFuzzTarget target("kest_class", read, writeSeeds);

} // namespace
