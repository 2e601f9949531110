// Packed 16-bit value lists: the exact bits of singles, runs and whole values, round trips over
// both width sets, and damaged packed data.
#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/3d/vector_packer.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

const uint32 Widths16[4] = {2, 4, 8, 16};
const uint32 Widths12[4] = {2, 6, 9, 12};

// The packed stream of values: the byte count, then the bit stream's bytes.
std::vector<uint8> pack(std::vector<uint16> values, const uint32 widths[4])
{
	CMemStream out(false);
	CVectorPacker().serialPackedVector16(values, out, widths);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

std::vector<uint16> unpack(const std::vector<uint8>& bytes, const uint32 widths[4])
{
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	std::vector<uint16> values = {7, 7};
	CVectorPacker().serialPackedVector16(values, in, widths);
	return values;
}

// The bit stream's bits, as a string of '0' and '1', without the 32-bit value count.
std::string bitsAfterCount(const std::vector<uint8>& bytes)
{
	std::string s;
	for (size_t i = 8; i < bytes.size(); ++i)
		for (int b = 7; b >= 0; --b)
			s += char('0' + ((bytes[i] >> b) & 1));
	return s;
}

TEST(VectorPacker, WritesTheNarrowestFormat)
{
	const struct
	{
		std::vector<uint16> Values;
		const uint32* Widths;
		std::string Bits; // after the count, trailing zero bits included
	} cases[] = {
	    // 10 whole, then two single differences of 1 in format 0.
	    {{10, 11, 12},
	     Widths16,
	     "0000000000001010"
	     "00"
	     "01"
	     "00"
	     "01"},
	    // A difference of 2 does not fit 2 bits; -2 does.
	    {{0, 2},
	     Widths16,
	     "0000000000000000"
	     "01"
	     "0010"
	     "00"},
	    {{2, 0},
	     Widths16,
	     "0000000000000010"
	     "00"
	     "10"
	     "0000"},
	    // Four differences stay singles, five make a run: 3, 1, format, count, values.
	    {{0, 1, 2, 3, 4},
	     Widths16,
	     "0000000000000000"
	     "0001000100010001"},
	    {{0, 1, 2, 3, 4, 5},
	     Widths16,
	     "0000000000000000"
	     "11"
	     "1"
	     "00"
	     "00000101"
	     "0101010101"
	     "0"},
	    // 300 is wider than 9 bits: stored whole in 12, after 3 and a 0 bit.
	    {{0, 300},
	     Widths12,
	     "000000000000"
	     "11"
	     "0"
	     "000100101100"
	     "00000"},
	    // Coordinate widths: -2 in format 0, 2 in 1, -256 in 2, 256 stored whole.
	    {{10, 8},
	     Widths12,
	     "000000001010"
	     "00"
	     "10"},
	    {{8, 10},
	     Widths12,
	     "000000001000"
	     "01"
	     "000010"
	     "0000"},
	    {{300, 44},
	     Widths12,
	     "000100101100"
	     "10"
	     "100000000"
	     "0"},
	    {{0, 256},
	     Widths12,
	     "000000000000"
	     "11"
	     "0"
	     "000100000000"
	     "00000"},
	    // A fall of 65535 fits no difference width.
	    {{65535, 0},
	     Widths16,
	     "1111111111111111"
	     "11"
	     "0"
	     "0000000000000000"
	     "00000"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Bits);
		const std::vector<uint8> bytes = pack(c.Values, c.Widths);
		ASSERT_GE(bytes.size(), 8u);
		// The byte count, then the value count.
		EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32(bytes[3]) << 24, bytes.size() - 4);
		EXPECT_EQ(uint32(bytes[7]), c.Values.size());
		EXPECT_EQ(bitsAfterCount(bytes), c.Bits);
		EXPECT_EQ(unpack(bytes, c.Widths), c.Values);
	}
	// The empty list is the count alone.
	const std::vector<uint8> empty = pack({}, Widths16);
	EXPECT_EQ(empty, std::vector<uint8>({4, 0, 0, 0, 0, 0, 0, 0}));
	EXPECT_TRUE(unpack(empty, Widths16).empty());
}

TEST(VectorPacker, LongRunsAreCutAt255)
{
	std::vector<uint16> values(301);
	for (uint32 i = 0; i < values.size(); ++i)
		values[i] = uint16(i);
	const std::vector<uint8> bytes = pack(values, Widths16);
	const std::string bits = bitsAfterCount(bytes);
	// The first run holds 255, the second the 45 left.
	EXPECT_EQ(bits.substr(16, 13), "1110011111111");
	EXPECT_EQ(bits.substr(16 + 13 + 510, 13), "1110000101101");
	EXPECT_EQ(bytes.size(), 8 + (16 + 13 + 510 + 13 + 90 + 7) / 8);
	EXPECT_EQ(unpack(bytes, Widths16), values);
}

TEST(VectorPacker, ConstantListPacksAsRunsOfZeroDifferences)
{
	const std::vector<uint16> values(1000, 77);
	const std::vector<uint8> bytes = pack(values, Widths16);
	const std::string bits = bitsAfterCount(bytes);
	// 999 zero differences: runs of 255, 255, 255 and 234, each a 13-bit header and 2 bits a value.
	size_t at = 16;
	for (const char* count : {"11111111", "11111111", "11111111", "11101010"})
	{
		EXPECT_EQ(bits.substr(at, 13), std::string("11"
		                                           "1"
		                                           "00") +
		                                   count);
		at += 13 + 2 * (std::string(count) == "11101010" ? 234 : 255);
	}
	EXPECT_EQ(bytes.size(), 8 + (at + 7) / 8);
	EXPECT_EQ(unpack(bytes, Widths16), values);
}

TEST(VectorPacker, RoundTripsMixedLists)
{
	CCrtRandom rnd;
	for (const uint32* widths : {Widths16, Widths12})
	{
		std::vector<uint16> values;
		uint32 v = 100;
		for (uint32 i = 0; i < 3000; ++i)
		{
			// Mostly small steps, some jumps and long flat stretches.
			const uint32 r = uint32(rnd.next()) * 3 + uint32(rnd.next() & 3);
			if (r % 10 == 0)
				v = r % (widths == Widths12 ? 4096 : 65536);
			else if (r % 10 < 4)
				v = (v + r % 5) % 4096;
			values.push_back(uint16(v));
		}
		EXPECT_EQ(unpack(pack(values, widths), widths), values);
	}
	// A value wider than the whole-value width cannot be stored: refused, never cut.
	EXPECT_THROW(pack({0, 5000}, Widths12), EStream);
	EXPECT_THROW(pack({4096}, Widths12), EStream);
}

TEST(VectorPacker, DamagedDataIsRefused)
{
	std::vector<uint8> bytes = pack({0, 1, 2, 3, 4, 5, 9, 70, 71}, Widths16);
	ASSERT_EQ(unpack(bytes, Widths16).size(), 9u);
	// Cut short, the byte vector or the bits run out.
	for (size_t cut : {size_t(3), size_t(6), bytes.size() - 1})
	{
		std::vector<uint8> shorter(bytes.begin(), bytes.begin() + cut);
		if (cut > 4)
			shorter[0] = uint8(cut - 4);
		EXPECT_THROW(unpack(shorter, Widths16), EStream) << cut;
	}
	// A count far beyond the bits is refused before anything is made.
	std::vector<uint8> huge = bytes;
	huge[4] = 0x7f;
	EXPECT_THROW(unpack(huge, Widths16), EInvalidDataStream);
	// A byte vector without even the count.
	EXPECT_THROW(unpack({0, 0, 0, 0}, Widths16), EInvalidDataStream);
	// A run longer than the values left.
	std::vector<uint8> fewer = bytes;
	fewer[7] = 3;
	EXPECT_THROW(unpack(fewer, Widths16), EInvalidDataStream);
}

} // namespace
