/*
 * Checks a bit set through its words, its text form and its stream form. Most expectations are
 * toString texts, in which bit 0 is the leftmost character, and bitsOf builds the sets they start
 * from. The stream tests pin the stored form byte by byte, then feed altered copies of such bytes
 * back in. A stream that is refused must throw and leave the target set as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "vyx/misc/bit_set.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;

namespace
{
CBitSet bitsOf(uint32 n, std::initializer_list<int> set)
{
	CBitSet b(n);
	for (int i : set)
		b.set(i);
	return b;
}
} // namespace

TEST(BitSet, WordsMasksAndWholeSetQueries)
{
	CBitSet b33(33), b32(32), empty;
	EXPECT_EQ(b33.getVector().size(), 2u);
	// 33 bits are one full word plus a single bit, so only bit 0 of the second word is in use.
	EXPECT_EQ(b33.getLastWordMask(), 1u);
	EXPECT_EQ(b32.getVector().size(), 1u);
	EXPECT_EQ(b32.getLastWordMask(), 0xFFFFFFFFu);
	EXPECT_EQ(empty.getLastWordMask(), 0u);

	b33.setAll();
	EXPECT_EQ(b33.getVector(), (std::vector<uint32>{0xFFFFFFFFu, 1u}));
	EXPECT_TRUE(b33.allSet());
	EXPECT_FALSE(b33.allCleared());
	// Bit 32 is the only used bit of the last word, so allSet has to compare that word with its
	// mask, not with all ones.
	b33.set(32, false);
	EXPECT_FALSE(b33.allSet());
	b33.clearAll();
	EXPECT_TRUE(b33.allCleared());
	// A set without bits answers false to both queries, so neither one is the negation of the
	// other.
	EXPECT_FALSE(empty.allSet());
	EXPECT_FALSE(empty.allCleared());

	EXPECT_EQ(bitsOf(4, {0, 2}).toString(), "1010");
	EXPECT_TRUE(bitsOf(4, {0, 2}).get(2));
	EXPECT_FALSE(bitsOf(4, {0, 2}).get(1));

	// Out of range: an assertion, and nothing read or written.
	VXTEST::CAssertCounter counter;
	CBitSet b(3);
	b.set(3);
	EXPECT_FALSE(b.get(-1));
	EXPECT_EQ(counter.count(), 2u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "bitNumber>=0 && bitNumber<NumBits");
	EXPECT_TRUE(b.allCleared());
}

TEST(BitSet, ResizeAndResizeKeep)
{
	CBitSet b = bitsOf(10, {1, 9});
	// Growing from 10 to 40 bits has to set bits 10 to 31 of the word already there as well as the
	// 8 used bits of a new one.
	b.resizeKeep(40, true);
	EXPECT_EQ(b.size(), 40u);
	EXPECT_EQ(b.toString(), "0100000001" + std::string(30, '1'));
	b.resizeKeep(5);
	EXPECT_EQ(b.toString(), "01000");
	// Bit 1 is still set here, so the cleared result shows that resize, unlike resizeKeep, drops
	// the content.
	b.resize(7);
	EXPECT_TRUE(b.allCleared());
	b.resizeKeep(0);
	EXPECT_EQ(b.size(), 0u);
	EXPECT_TRUE(b.getVector().empty());
}

TEST(BitSet, FlipAndCombinations)
{
	CBitSet empty;
	empty.flip();
	EXPECT_EQ(empty.size(), 0u);
	EXPECT_EQ((~bitsOf(3, {0})).toString(), "011");
	// Flipping 001 within 3 bits gives binary 110, which is 6; without the mask the word would be
	// 0xFFFFFFFE.
	EXPECT_EQ((~bitsOf(3, {0})).getVector()[0], 6u); // nothing above the bit count

	CBitSet longer(40), shorter = bitsOf(10, {1, 2});
	longer.setAll();
	EXPECT_EQ((longer & shorter).toString(), "0110000000" + std::string(30, '0')); // extra words cleared
	longer.set(35, false);
	CBitSet orred = bitsOf(40, {35}) | shorter;
	EXPECT_EQ(orred.toString(), "0110000000" + std::string(25, '0') + "10000"); // extra words kept
	EXPECT_EQ((bitsOf(4, {0, 1}) ^ bitsOf(4, {1, 2})).toString(), "1010");
	EXPECT_EQ((shorter | longer).size(), 10u); // the result has this set's size
	EXPECT_EQ((shorter | longer).toString(), "1111111111");
}

TEST(BitSet, Comparisons)
{
	EXPECT_EQ(bitsOf(10, {3}), bitsOf(10, {3}));
	EXPECT_NE(bitsOf(10, {3}), bitsOf(11, {3}));
	EXPECT_NE(bitsOf(10, {3}), bitsOf(10, {4}));
	// Only the first 10 bits are compared.
	CBitSet a = bitsOf(10, {0, 9}), b = bitsOf(40, {0, 9, 10, 39});
	EXPECT_TRUE(a.equalOnCommonBits(b));
	EXPECT_TRUE(b.equalOnCommonBits(a));
	b.set(9, false);
	EXPECT_FALSE(a.equalOnCommonBits(b));
	EXPECT_TRUE(CBitSet().equalOnCommonBits(b));
	// 64 bits fill two whole words, so no partial word is compared here; bit 65 lies beyond the
	// common part.
	EXPECT_TRUE(bitsOf(64, {63}).equalOnCommonBits(bitsOf(70, {63, 65})));
}

TEST(BitSet, StreamFormRoundTrip)
{
	CBitSet b = bitsOf(33, {32});
	CMemStream out;
	out.serial(b);
	// One version byte, the bit count 33, the word count 2, then the words 0 and 1, each number in
	// four bytes with the low byte first: 17 bytes in all.
	const uint8 expected[] = {0, 33, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
	ASSERT_EQ(out.length(), sizeof(expected));
	EXPECT_EQ(std::vector<uint8>(out.buffer(), out.buffer() + out.length()),
	          std::vector<uint8>(expected, expected + sizeof(expected)));
	out.switchMode();
	CBitSet back(5);
	out.serial(back);
	EXPECT_EQ(back, b);

	// Stored bits above the count are dropped on reading.
	uint8 dirty[sizeof(expected)];
	std::memcpy(dirty, expected, sizeof(dirty));
	// Byte 13 is the low byte of the second word, after 1 + 4 + 4 + 4 bytes. 0xFF would set bits
	// 32 to 39, of which only bit 32 belongs to the set.
	dirty[13] = 0xFF;
	CMemStream in(true);
	in.fillFrom(dirty, sizeof(dirty));
	in.serial(back);
	EXPECT_EQ(back, b);
}

TEST(BitSet, DamagedStreamsAreRefused)
{
	const uint8 good[] = {0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
	struct Case
	{
		const char* Name;
		std::vector<uint8> Bytes;
	};
	std::vector<uint8> fewWords(good, good + sizeof(good));
	fewWords[5] = 1; // 40 bits need 2 words; only one stored
	fewWords.resize(13);
	std::vector<uint8> hugeBits(good, good + sizeof(good));
	hugeBits[1] = hugeBits[2] = hugeBits[3] = hugeBits[4] = 0xFF; // no allocation for 4 G bits
	std::vector<uint8> newer(good, good + sizeof(good));
	newer[0] = 1;
	// The truncated case ends one byte short of its first word, since the header takes 9 bytes;
	// the last case announces 0x7FFFFFFF words and holds none.
	const Case cases[] = {
	    {"truncated", std::vector<uint8>(good, good + 12)},
	    {"fewer words than bits", fewWords},
	    {"huge bit count", hugeBits},
	    {"newer version", newer},
	    {"huge word count", {0, 40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
	};
	for (const Case& c : cases)
	{
		CMemStream in(true);
		in.fillFrom(c.Bytes.data(), uint32(c.Bytes.size()));
		CBitSet b = bitsOf(3, {1});
		EXPECT_THROW(in.serial(b), EStream) << c.Name;
		EXPECT_EQ(b, bitsOf(3, {1})) << c.Name; // left as it was
	}
}
