/*
 * Stores a resizable set of bits in 32-bit words, with bit 0 in the lowest place of the first
 * word. LastWordMask marks the bits of the last word that belong to the set, and operations that
 * could set bits beyond the end apply it afterwards, because comparisons work on whole words.
 * Binary operators keep the size of the left operand and are built on the assigning forms.
 * Serialisation stores the bit count and then the words.
 */
#include "vyx/misc/bit_set.h"

#include <algorithm>

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VXMISC
{

CBitSet::CBitSet(uint32 numBits)
{
	resize(numBits);
}

// For 40 bits the rest is 8 and the mask 0xFF. A multiple of 32 needs its own case, as the formula
// would give 0 although the last word is full.
uint32 CBitSet::maskOf(uint32 numBits)
{
	if (numBits == 0)
		return 0;
	uint32 rest = numBits % 32;
	return rest == 0 ? 0xFFFFFFFFu : (1u << rest) - 1;
}

void CBitSet::resize(uint32 numBits)
{
	if (numBits == 0)
	{
		clear();
		return;
	}
	NumBits = numBits;
	// Rounds up to whole words, so 40 bits take 2, and sets them to zero: old content is lost. The
	// sum is made in size_t so that a count near the 32-bit limit doesn't wrap where size_t is
	// wider.
	Words.assign((size_t(numBits) + 31) / 32, 0);
	LastWordMask = maskOf(numBits);
}

void CBitSet::resizeKeep(uint32 numBits, bool value)
{
	if (numBits == 0)
	{
		clear();
		return;
	}
	uint32 oldBits = NumBits;
	NumBits = numBits;
	Words.resize((size_t(numBits) + 31) / 32, 0);
	LastWordMask = maskOf(numBits);
	// New bits are set one by one because the first of them may share a word with old bits:
	// growing from 40 to 70 starts in the middle of word 1.
	for (uint32 i = oldBits; i < numBits; ++i)
		set(sint32(i), value);
}

void CBitSet::clear()
{
	Words.clear();
	Words.shrink_to_fit();
	NumBits = 0;
	LastWordMask = 0;
}

bool CBitSet::get(sint32 bitNumber) const
{
	// Signed, so that the check reads as written.
	const sint64 NumBits = this->NumBits;
	vxassert(bitNumber>=0 && bitNumber<NumBits);
	if (bitNumber < 0 || bitNumber >= NumBits)
		return false;
	// Bit 37 is bit 5 of word 1: 37 >> 5 is 1 and 37 & 31 is 5.
	return (Words[uint32(bitNumber) >> 5] >> (uint32(bitNumber) & 31)) & 1;
}

void CBitSet::set(sint32 bitNumber, bool value)
{
	// Signed, so that the check reads as written.
	const sint64 NumBits = this->NumBits;
	vxassert(bitNumber>=0 && bitNumber<NumBits);
	if (bitNumber < 0 || bitNumber >= NumBits)
		return;
	uint32 mask = 1u << (uint32(bitNumber) & 31);
	if (value)
		Words[uint32(bitNumber) >> 5] |= mask;
	else
		Words[uint32(bitNumber) >> 5] &= ~mask;
}

void CBitSet::clearAll()
{
	std::fill(Words.begin(), Words.end(), 0u);
}

void CBitSet::setAll()
{
	if (Words.empty())
		return;
	std::fill(Words.begin(), Words.end(), 0xFFFFFFFFu);
	// Drops the bits past the end; otherwise allSet and operator== would see a last word that
	// doesn't match.
	Words.back() &= LastWordMask;
}

void CBitSet::flip()
{
	if (NumBits == 0)
		return;
	for (uint32& w : Words)
		w = ~w;
	Words.back() &= LastWordMask;
}

CBitSet CBitSet::operator~() const
{
	CBitSet r(*this);
	r.flip();
	return r;
}

CBitSet CBitSet::operator&(const CBitSet& other) const
{
	CBitSet r(*this);
	r &= other;
	return r;
}

CBitSet CBitSet::operator|(const CBitSet& other) const
{
	CBitSet r(*this);
	r |= other;
	return r;
}

CBitSet CBitSet::operator^(const CBitSet& other) const
{
	CBitSet r(*this);
	r ^= other;
	return r;
}

CBitSet& CBitSet::operator&=(const CBitSet& other)
{
	if (NumBits == 0)
		return *this;
	size_t common = std::min(Words.size(), other.Words.size());
	for (size_t i = 0; i < common; ++i)
		Words[i] &= other.Words[i];
	// Words that the other set lacks count as zero, so these bits are cleared.
	for (size_t i = common; i < Words.size(); ++i)
		Words[i] = 0;
	Words.back() &= LastWordMask;
	return *this;
}

CBitSet& CBitSet::operator|=(const CBitSet& other)
{
	if (NumBits == 0)
		return *this;
	size_t common = std::min(Words.size(), other.Words.size());
	for (size_t i = 0; i < common; ++i)
		Words[i] |= other.Words[i];
	// A longer operand can bring in bits past this set's end: with 40 bits here and 64 there, bits
	// 40 to 63 must be removed.
	Words.back() &= LastWordMask;
	return *this;
}

CBitSet& CBitSet::operator^=(const CBitSet& other)
{
	if (NumBits == 0)
		return *this;
	// Words beyond the shorter set stay as they are, since XOR with zero changes nothing.
	size_t common = std::min(Words.size(), other.Words.size());
	for (size_t i = 0; i < common; ++i)
		Words[i] ^= other.Words[i];
	Words.back() &= LastWordMask;
	return *this;
}

bool CBitSet::operator==(const CBitSet& other) const
{
	// Sets of different sizes are unequal, even if the same bits are set.
	return NumBits == other.NumBits && Words == other.Words;
}

bool CBitSet::equalOnCommonBits(const CBitSet& other) const
{
	uint32 n = std::min(NumBits, other.NumBits);
	// With no bits in common there is nothing to differ, so the answer is true.
	if (n == 0)
		return true;
	uint32 words = (n + 31) / 32;
	for (uint32 i = 0; i + 1 < words; ++i)
		if (Words[i] != other.Words[i])
			return false;
	// The last common word is compared only up to bit n: for sizes 40 and 64, just the low 8 bits
	// of word 1 count.
	uint32 mask = maskOf(n);
	return (Words[words - 1] & mask) == (other.Words[words - 1] & mask);
}

bool CBitSet::allSet() const
{
	// An empty set is neither all set nor all cleared; both queries return false.
	if (NumBits == 0)
		return false;
	for (size_t i = 0; i + 1 < Words.size(); ++i)
		if (Words[i] != 0xFFFFFFFFu)
			return false;
	return Words.back() == LastWordMask;
}

bool CBitSet::allCleared() const
{
	if (NumBits == 0)
		return false;
	for (uint32 w : Words)
		if (w != 0)
			return false;
	return true;
}

std::string CBitSet::toString() const
{
	std::string s;
	s.reserve(NumBits);
	// Bit 0 comes first: three bits with only bit 0 set give "100".
	for (uint32 i = 0; i < NumBits; ++i)
		s += get(sint32(i)) ? '1' : '0';
	return s;
}

void CBitSet::serial(IStream& f)
{
	f.serialVersion(0);
	uint32 numBits = NumBits;
	f.serial(numBits);
	if (f.isReading())
	{
		// Read the words before sizing the set: a damaged bit count must not allocate on its own,
		// and the set is left unchanged when the data is refused.
		std::vector<uint32> words;
		f.serialCont(words);
		// Computed in 64 bits so that a bit count near the limit can't wrap to a small number and
		// pass the check.
		uint64 needed = (uint64(numBits) + 31) / 32;
		if (words.size() < needed)
			throw EInvalidDataStream(f, "Invalid data format");
		resize(numBits);
		// Copies only bits below numBits, so surplus words or stray high bits in the data are
		// ignored.
		for (uint32 i = 0; i < numBits; ++i)
			if ((words[i >> 5] >> (i & 31)) & 1)
				Words[i >> 5] |= 1u << (i & 31);
	}
	else
	{
		// Masks a copy, so writing doesn't change the set itself.
		std::vector<uint32> words(Words);
		if (!words.empty())
			words.back() &= LastWordMask;
		f.serialCont(words);
	}
}

} // namespace VXMISC
