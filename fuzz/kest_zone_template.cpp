// A Kest zone template record, with the cell mask of what it holds.
#include "fuzz_stelvane.h"

using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	fuzzRecord<CZoneTemplate>(data, size, nullptr,
	                          [](const CZoneTemplate& t)
	                          {
		                          std::vector<bool> mask;
		                          VXMISC::uint32 w = 0, h = 0;
		                          t.getMask(mask, w, h);
	                          });
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (const auto& corners : {seedCell(), seedL()})
	{
		CZoneTemplate t = seedTemplate(corners);
		addRecordSeeds(seeds, t, nullptr);
	}
}

const CFuzzTarget target("kest_zone_template", read, writeSeeds);

} // namespace
