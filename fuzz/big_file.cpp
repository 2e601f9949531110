// A big file (.bnp): added, its entries listed and read through the file stream.
#include <filesystem>

#include "fuzz_target.h"
#include "vyx/misc/big_file.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".bnp", data, size);
	CBigFile& big = CBigFile::getInstance();
	if (big.add(file.Path, 0))
	{
		std::string key = std::filesystem::path(file.Path).filename().string();
		std::vector<std::string> entries;
		big.listEntries(key, entries);
		for (size_t i = 0; i < entries.size() && i < 16; ++i)
			readWholeEntry(key + "@" + entries[i]);
	}
	// Closes this thread's handles; the handle table itself lives on, as in a tool that adds and
	// removes archives.
	big.removeAll();
}

std::string le32(uint32 v)
{
	return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The engine only reads big files: the entries end to end, the table (count; name length, name,
// size, offset), then the table's position.
void writeSeeds(CFuzzSeeds& seeds)
{
	for (int n : {0, 1, 3})
	{
		std::string data, table;
		table += le32(uint32(n));
		for (int i = 0; i < n; ++i)
		{
			std::string name = "entry" + std::to_string(i) + ".txt";
			std::string content(size_t(10 * i), char('a' + i));
			table += char(uint8(name.size())) + name + le32(uint32(content.size())) + le32(uint32(data.size()));
			data += content;
		}
		seeds.add(data + table + le32(uint32(data.size())));
	}
}

const CFuzzTarget target("big_file", read, writeSeeds);

} // namespace
