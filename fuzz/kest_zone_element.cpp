// A zone bank element (.kestzone) read from its file, as the zone bank loads it.
#include "fuzz_stelvane.h"
#include "kest_zone_bank.h"

using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	fuzzRecord<CKestZoneBankElement>(data, size, nullptr,
	                                 [](const CKestZoneBankElement& e)
	                                 {
		                                 // The bank holds just this element, and it is queried
		                                 // with the element's own size and name, so the values
		                                 // searched for come from the input too.
		                                 CKestZoneBank bank;
		                                 bank.addElement(e);
		                                 bank.selectWhere("size", e.getSize());
		                                 bank.filterWhere("zone", e.getName());
		                                 std::vector<std::string> names;
		                                 bank.listCategoryNames(names);
	                                 });
	// And through the bank's own file reader.
	CTempFile file(".kestzone", data, size);
	// A new bank keeps this pass independent of the one above. The result and the error text are
	// ignored, since refusing a malformed file is a normal outcome.
	CKestZoneBank bank;
	std::string error;
	bank.loadElementFile(file.Path, error);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CKestZoneBankElement e;
	e.addCategory("zone", "Zone006");
	e.addCategory("size", "4x2");
	e.addCategory("material", "grozFleur");
	// The mask has one flag per cell, 4 * 2 = 8 with four of them set, and agrees with the "4x2"
	// size category.
	e.setMask({true, true, false, false, false, true, true, false}, 4, 2);
	addRecordSeeds(seeds, e, nullptr);
}

const CFuzzTarget target("kest_zone_element", read, writeSeeds);

} // namespace
