// A packed 16-bit value list read with one of the two width sets the packed zones use (the
// input's first byte chooses), and written back.
#include "fuzz_target.h"
#include "vyx/3d/vector_packer.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

const uint32 Widths[2][4] = {{2, 4, 8, 16}, {2, 6, 9, 12}};

void read(const uint8_t* data, size_t size)
{
	if (size == 0)
		return;
	const uint32* widths = Widths[data[0] & 1];
	CMemStream s(true);
	fillInput(s, data + 1, size - 1);
	std::vector<uint16> values;
	CVectorPacker().serialPackedVector16(values, s, widths);
	// Written back; a value wider than the whole-value width is refused.
	CMemStream out;
	CVectorPacker().serialPackedVector16(values, out, widths);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	std::vector<uint16> ramp, jumps;
	for (uint32 i = 0; i < 300; ++i)
		ramp.push_back(uint16(i));
	for (uint32 i = 0; i < 40; ++i)
		jumps.push_back(uint16((i * 997) % 4096));
	for (uint8 set = 0; set < 2; ++set)
		for (std::vector<uint16>* values : {&ramp, &jumps})
		{
			CMemStream s;
			CVectorPacker().serialPackedVector16(*values, s, Widths[set]);
			seeds.add(std::string(1, char(set)) + std::string(reinterpret_cast<const char*>(s.buffer()), s.length()));
		}
}

const CFuzzTarget target("vector_packer", read, writeSeeds);

} // namespace
