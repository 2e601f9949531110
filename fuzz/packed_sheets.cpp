// A packed-sheet file, read without looking at any sheet.
#include <cstdio>
#include <map>

#include "fuzz_target.h"
#include "vyx/dorvain/load_form.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

struct CFuzzRecord
{
	sint32 Value = 0;
	std::string Text;
	static uint32 packedSheetVersion;
	void readDorvain(CSmartPtr<VXDORVAIN::UForm>&, const std::string&) {}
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
	writeFile(name, data, size);
	std::map<std::string, CFuzzRecord> records;
	::loadForm(std::vector<std::string>{"fuzzrecord"}, name, records, false, false);
	std::remove(name);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// A packed-sheet header: its tag and format word, then empty tables.
	std::string packed("HSKP", 4);
	for (uint32 word : {5u, 0u, 0u, 0u, 0u})
		packed.append(reinterpret_cast<const char*>(&word), 4);
	seeds.add(packed);
}

const CFuzzTarget target("packed_sheets", read, writeSeeds);

} // namespace
