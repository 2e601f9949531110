// The Kest alias index file (static alias part of each primitive file), reloaded, then the
// aliases of its files built, formatted and parsed back.
#include "fuzz_kest.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".cfg", data, size);
	CKestConfig config;
	config.updateDynamicAliasBitCount(20);
	if (!config.reloadIndexFile(file.Path))
		return;
	config.reloadIndexFile();
	for (const char* name : {"a.primitive", "b.primitive", "fuzz.primitive"})
		if (config.hasStaticAliasOfFile(name))
		{
			uint32 alias = config.buildAlias(config.getStaticAliasOfFile(name), 5);
			config.parseAlias(config.formatAlias(alias));
			config.findFileForStaticAlias(config.getStaticAliasOfFile(name));
		}
}

// The engine only reads index files, written by the level tools as configuration files.
void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("Files = { \"a.primitive\", 3, \"b.primitive\", \"4\" };\n");
	seeds.add("// levels\nFiles = { \"fuzz.primitive\", 4095, \"a.primitive\", 1 };\n");
}

const CFuzzTarget target("kest_alias_index", read, writeSeeds);

} // namespace
