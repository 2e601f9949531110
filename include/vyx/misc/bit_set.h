// Resizable array of bits stored in 32-bit words.
#ifndef VX_BIT_SET_H
#define VX_BIT_SET_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IStream;

// Bit n lives in word n / 32 at value 2^(n % 32). The bits of the last word above the bit count
// are kept at zero by every operation except a shrinking resizeKeep.
class CBitSet
{
public:
	CBitSet() = default;
	explicit CBitSet(uint32 numBits);
	CBitSet(const CBitSet&) = default;
	CBitSet& operator=(const CBitSet&) = default;

	void resize(uint32 numBits);
	void resizeKeep(uint32 numBits, bool value = false);
	void clear();
	uint32 size() const { return NumBits; }

	bool get(sint32 bitNumber) const;
	void set(sint32 bitNumber, bool value = true);
	bool operator[](sint32 bitNumber) const { return get(bitNumber); }

	void clearAll();
	void setAll();
	void flip();

	CBitSet operator~() const;
	CBitSet operator&(const CBitSet& other) const;
	CBitSet operator|(const CBitSet& other) const;
	CBitSet operator^(const CBitSet& other) const;
	CBitSet& operator&=(const CBitSet& other);
	CBitSet& operator|=(const CBitSet& other);
	CBitSet& operator^=(const CBitSet& other);

	bool operator==(const CBitSet& other) const;
	bool operator!=(const CBitSet& other) const { return !(*this == other); }
	bool equalOnCommonBits(const CBitSet& other) const;

	bool allSet() const;
	bool allCleared() const;

	std::string toString() const;

	void serial(IStream& f);

	const std::vector<uint32>& getVector() const { return Words; }
	uint32 getLastWordMask() const { return LastWordMask; }

private:
	friend class CBitMemStream;

	static uint32 maskOf(uint32 numBits);

	std::vector<uint32> Words;
	uint32 NumBits = 0;
	uint32 LastWordMask = 0;
};

} // namespace VXMISC

#endif
