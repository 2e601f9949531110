// An XML pack: added, its files listed and read through the file stream. Packs are never
// removed, so each input gets a pack name of its own.
#include "fuzz_target.h"
#include "vyx/misc/xml_pack.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".xml_pack", data, size);
	CXMLPack& packs = CXMLPack::getInstance();
	if (packs.add(file.Path))
	{
		std::vector<std::string> names;
		packs.listFiles(file.Path, names);
		// Entries are named by the pack's path as it was added.
		for (size_t i = 0; i < names.size() && i < 16; ++i)
			readWholeEntry(file.Path + "@@" + names[i]);
	}
}

// The engine only reads packs: each file between its opening and closing tag lines.
void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("<vyx:packed_xml>\n\t<vyx:xml_file name=\"a.xml\">\n<root>\n\t<child/>\n</root>\n\t</vyx:xml_file>\n"
	          "\t<vyx:xml_file name=\"b.xml\">\n<b/>\n\t</vyx:xml_file>\n</vyx:packed_xml>\n");
	seeds.add("<vyx:packed_xml>\n</vyx:packed_xml>\n");
}

const CFuzzTarget target("xml_pack", read, writeSeeds);

} // namespace
