// The search-path database fed outside files: the first byte chooses an alias list, a big file or
// an XML pack, the rest is the file. A list is loaded as the file aliases over two entries and
// names are looked up through it, in both forms of the database; an archive is added as a search
// file (with an extension remapped, so that its entries get twins), its entries listed, looked up
// and read, then the database is packed into its read-only form, asked again, expanded and the
// archive removed.
#include "fuzz_target.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void readAliases(const uint8_t* data, size_t size)
{
	CTempFile file(".txt", data, size);
	CFileContainer c;
	c.insertFileInMap("a.tga", "maps/a.tga", false, "tga");
	c.insertFileInMap("b.tga", "maps/b.tga", false, "tga");
	c.loadFileAliases(file.Path);
	for (bool packed : {false, true})
	{
		if (packed)
			c.memoryCompress();
		for (const char* name : {"a.tga", "c.tga", "missing.dds"})
			c.lookup(name, false, false, false);
	}
}

void askAll(CFileContainer& c, bool read)
{
	std::vector<std::string> names;
	c.listFilesByExtension("", names);
	c.listFilesByNamePart("dds", "e", names);
	c.listFilesByPathPart("", "@", names);
	for (size_t i = 0; i < names.size() && i < 16; ++i)
	{
		const std::string place = c.lookup(names[i], false, false, false);
		c.contains(names[i]);
		if (read && !place.empty())
			readWholeEntry(place);
	}
}

void readArchive(const char* ext, const uint8_t* data, size_t size)
{
	CTempFile file(ext, data, size);
	CFileContainer c;
	c.remapExtension("txt", "dds", true);
	c.addSearchFile(file.Path);
	askAll(c, true);
	c.memoryCompress();
	askAll(c, false);
	c.memoryExpand();
	askAll(c, false);
	c.removeBigFiles({file.Path});
	CBigFile::getInstance().removeAll();
}

void read(const uint8_t* data, size_t size)
{
	if (size == 0)
		return;
	switch (data[0] % 3)
	{
		case 0:
			readAliases(data + 1, size - 1);
			break;
		case 1:
			readArchive(".bnp", data + 1, size - 1);
			break;
		case 2:
			readArchive(".xml_pack", data + 1, size - 1);
	}
}

// The archives' seeds are those of their own readers' targets.
void addSeedsWith(CFuzzSeeds& seeds, char selector, const char* target)
{
	CFuzzSeeds of;
	of.addSeedsOf(target);
	for (const std::string& seed : of.Seeds)
		seeds.add(selector + seed);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(std::string(1, '\0') + "  a.tga ,\tb.tga \r\nno comma here\r\n , \r\nC.TGA,B.TGA\n");
	addSeedsWith(seeds, '\1', "big_file");
	addSeedsWith(seeds, '\2', "xml_pack");
}

const CFuzzTarget target("file_container", read, writeSeeds);

} // namespace
