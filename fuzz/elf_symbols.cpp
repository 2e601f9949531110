// A module file's symbol tables, as the call stacks read them, asked for addresses in and around
// the seeds' symbols.
#include "fuzz_elf.h"
#include "fuzz_target.h"
#include "win/debug_help.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VXWIN::CSymbolMatch match;
	for (uint64_t address :
	     {uint64_t(0), uint64_t(0x1000), uint64_t(0x103f), uint64_t(0x1050), uint64_t(0x2008), uint64_t(0x401000)})
		VXWIN::findImageSymbol(data, size, address, match);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(makeSampleElfImage());
	seeds.add(makeElfImage({}, {{"only_exported", 0x1000, 0x80}}));
}

const CFuzzTarget target("elf_symbols", read, writeSeeds);

} // namespace
