// The memory stream's reads: the first bytes choose the reads (one per byte), the rest is the stream.
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

constexpr size_t OpCount = 8;

void read(const uint8_t* data, size_t size)
{
	// The header is one mode byte and eight operation bytes. Exactly 9 bytes is accepted and
	// leaves the stream empty.
	if (size < 1 + OpCount)
		return;
	bool stringMode = data[0] & 1;
	const uint8_t* ops = data + 1;
	CMemStream s(true, stringMode);
	fillInput(s, data + 1 + OpCount, size - 1 - OpCount);
	// The schedule repeats over one continuing stream, for up to 4 * 8 = 32 reads.
	for (int round = 0; round < 4; ++round)
		for (size_t i = 0; i < OpCount; ++i)
		{
			// The modulo gives every byte value a case: 24, for example, becomes 8 and reads a
			// string. A new case needs a larger divisor.
			switch (ops[i] % 16)
			{
				case 0:
				{
					uint8 v = 0;
					s.serial(v);
					break;
				}
				case 1:
				{
					uint16 v = 0;
					s.serial(v);
					break;
				}
				case 2:
				{
					uint32 v = 0;
					s.serial(v);
					break;
				}
				case 3:
				{
					uint64 v = 0;
					s.serial(v);
					break;
				}
				case 4:
				{
					float v = 0;
					s.serial(v);
					break;
				}
				case 5:
				{
					double v = 0;
					s.serial(v);
					break;
				}
				case 6:
				{
					bool v = false;
					s.serial(v);
					break;
				}
				case 7:
				{
					char v = 0;
					s.serial(v);
					break;
				}
				case 8:
				{
					std::string v;
					s.serial(v);
					break;
				}
				case 9:
				{
					ucstring v;
					s.serial(v);
					break;
				}
				case 10:
				{
					std::vector<uint8> v;
					s.serialCont(v);
					break;
				}
				case 11:
				{
					std::vector<bool> v;
					s.serialCont(v);
					break;
				}
				case 12:
				{
					std::vector<sint8> v;
					s.serialCont(v);
					break;
				}
				case 13:
				{
					uint8 buf[16];
					s.serialSizedBuffer(buf, sizeof(buf));
					break;
				}
				case 14:
				{
					CMemStream inner(true);
					s.serialMemStream(inner);
					break;
				}
				case 15:
				{
					std::vector<std::string> v;
					s.serial(v);
					break;
				}
			}
		}
}

// The read schedule, then values written in that order.
void writeSeeds(CFuzzSeeds& seeds)
{
	for (bool stringMode : {false, true})
	{
		// The first character is the mode, the other eight are case numbers from read's switch.
		// The braced list keeps the zero bytes, which a C string would end at.
		std::string ops = {char(stringMode), 0, 1, 2, 3, 8, 9, 10, 11};
		CMemStream s(false, stringMode);
		// Each of these four integers is above the signed maximum of its width or the range of the
		// next smaller type, so a narrowed read would change it.
		uint8 a = 200;
		uint16 b = 60000;
		uint32 c = 4000000000u;
		uint64 d = 1ull << 60;
		std::string e = "text";
		ucstring f("wide");
		std::vector<uint8> g = {1, 2, 3};
		std::vector<bool> h = {true, false, true};
		// The round count, the order and the types must match read: uint8 is case 0, the string
		// case 8 and the bool vector case 11. Otherwise later reads would start in the wrong
		// place.
		for (int round = 0; round < 4; ++round)
		{
			s.serial(a, b, c, d, e, f);
			s.serialCont(g);
			s.serialCont(h);
		}
		// A text-mode number is only read whole before a blank: the last one is followed by one.
		std::string tail = "end";
		s.serial(tail);
		seeds.add(ops + std::string(reinterpret_cast<const char*>(s.buffer()), s.length()));
	}
}

const CFuzzTarget target("mem_stream", read, writeSeeds);

} // namespace
