// A serialised bit set, written back once read.
#include "fuzz_target.h"
#include "vyx/misc/bit_set.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CBitSet bits;
	bits.serial(s);
	CMemStream out;
	bits.serial(out);
}

// Every third bit is set: none for size 0, bits 0 and 3 for size 5, and 34 bits, 0 to 99, for size
// 100.
void writeSeeds(CFuzzSeeds& seeds)
{
	for (uint32 n : {0u, 5u, 100u})
	{
		CBitSet bits(n);
		for (uint32 i = 0; i < n; i += 3)
			bits.set(sint32(i));
		CMemStream s;
		bits.serial(s);
		seeds.add(s);
	}
}

const CFuzzTarget target("bit_set", read, writeSeeds);

} // namespace
