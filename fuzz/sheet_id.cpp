// sheet_id.bin, found in the working folder, then its ids listed.
#include <cstdio>

#include "fuzz_target.h"
#include "vyx/misc/sheet_id.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	writeFile("sheet_id.bin", data, size);
	try
	{
		CSheetId::loadSheetId();
		std::vector<CSheetId> ids;
		CSheetId::buildIdVector(ids);
	}
	catch (...)
	{
		CSheetId::releaseTables();
		std::remove("sheet_id.bin");
		throw;
	}
	CSheetId::releaseTables();
	std::remove("sheet_id.bin");
}

// The entry count, then each id and name.
void writeSeeds(CFuzzSeeds& seeds)
{
	for (int n : {0, 1, 4})
	{
		CMemStream s;
		sint32 count = n;
		s.serial(count);
		for (int i = 0; i < n; ++i)
		{
			uint32 id = uint32(i) | (uint32(i % 3) << 24);
			std::string name = "sheet" + std::to_string(i) + (i % 2 ? ".creature" : ".item");
			s.serial(id, name);
		}
		seeds.add(s);
	}
}

const CFuzzTarget target("sheet_id", read, writeSeeds);

} // namespace
