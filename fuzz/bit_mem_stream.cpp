// The bit stream's reads: the first bytes choose the reads (one per byte), the rest is the stream.
#include "fuzz_target.h"
#include "vyx/misc/bit_mem_stream.h"
#include "vyx/misc/bit_set.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

constexpr size_t OpCount = 8;

// Inputs shorter than the eight choosing bytes are ignored, and one of exactly eight leaves the
// stream empty.
void read(const uint8_t* data, size_t size)
{
	if (size < OpCount)
		return;
	const uint8_t* ops = data;
	CBitMemStream s(true);
	if (size > OpCount)
		s.fillFrom(data + OpCount, uint32(size - OpCount));
	// The eight choices are replayed four times, giving up to 32 reads that each start where the
	// last one stopped.
	for (int round = 0; round < 4; ++round)
		for (size_t i = 0; i < OpCount; ++i)
		{
			uint8_t op = ops[i];
			// The low three bits pick the read and the upper five its width: 56 is 7 * 8, so case
			// 0 with 7 + 1 = 8 bits. Case 0 and case 4 span 1 to 32 bits, case 1 the odd widths 1
			// to 63.
			switch (op % 8)
			{
				case 0:
				{
					uint32 v = 0;
					s.serial(v, uint(op >> 3) + 1);
					break;
				}
				case 1:
				{
					uint64 v = 0;
					s.serial(v, uint(op >> 3) * 2 + 1);
					break;
				}
				case 2:
				{
					bool b = false;
					s.serialBit(b);
					break;
				}
				case 3:
				{
					std::string v;
					s.serial(v);
					break;
				}
				case 4:
				{
					CBitSet bits(uint(op >> 3) + 1);
					s.readBits(bits);
					break;
				}
				case 5:
				{
					std::vector<uint8> v;
					s.serialCont(v);
					break;
				}
				case 6:
				{
					CBitMemStream inner(true);
					s.serialMemStream(inner);
					break;
				}
				case 7:
				{
					uint32 v = 0;
					s.serial(v);
					break;
				}
			}
		}
}

// A schedule of bit fields, then the bits.
void writeSeeds(CFuzzSeeds& seeds)
{
	// Each byte must match the write at the same place in the loop below: 121 is (15 * 8) + 1, so
	// case 1 with 31 bits, and 4 is a set of one bit. A change to either side puts later reads out
	// of step.
	std::string ops = {char(7 << 3), char(2), char((15 << 3) | 1), 3, 4, 5, 7, 2};
	CBitMemStream s;
	for (int round = 0; round < 4; ++round)
	{
		uint32 v = 0x55;
		s.serial(v, 8);
		bool bit = true;
		s.serialBit(bit);
		uint64 w = 0x123456789ull;
		s.serial(w, 31);
		std::string t = "bits";
		s.serial(t);
		// Read back as a one-bit set.
		s.serialBit(bit);
		std::vector<uint8> bytes = {9, 8};
		s.serialCont(bytes);
		uint32 full = 77;
		s.serial(full);
		s.serialBit(bit);
	}
	seeds.add(ops + std::string(reinterpret_cast<const char*>(s.buffer()), s.length()));
}

const CFuzzTarget target("bit_mem_stream", read, writeSeeds);

} // namespace
