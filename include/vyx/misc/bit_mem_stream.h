// CBitMemStream: the memory stream that packs every value in exactly the bits asked for, most
// significant bit first, with no alignment between values.
#ifndef VX_BIT_MEM_STREAM_H
#define VX_BIT_MEM_STREAM_H

#include <atomic>
#include <string>
#include <vector>

#include "vyx/misc/bit_set.h"
#include "vyx/misc/mem_stream.h"

namespace VXMISC
{

class CLog;

// A stream error whose reason is the given text, unchanged.
struct EMemStream : public EStream
{
	explicit EMemStream(const std::string& reason) : EStream(reason) {}
};

// One item of a stream, for display.
struct CBitItemInfo
{
	enum TType
	{
		Bool = 0,
		Uint32 = 1,
		Uint64 = 2,
		Float = 3,
		BitField = 4,
		Buffer = 5
	};
	uint32 BitPos = 0;
	uint32 BitSize = 0;
	uint32 Type = Uint32;
};

class CBitMemStream : public CMemStream
{
public:
	explicit CBitMemStream(bool inputStream = false, uint32 defaultCapacity = 32);
	CBitMemStream(const CBitMemStream& other) = default;
	CBitMemStream& operator=(const CBitMemStream& other) = default;
	virtual ~CBitMemStream();

	void swap(CBitMemStream& other);
	void fillFrom(const uint8* src, uint32 len);

	using CMemStream::serial;
	void serial(ucstring& b) override;
	void serial(std::string& b) override;
	void serial(char& b) override;
	void serial(bool& b) override;
	void serial(double& b) override;
	void serial(float& b) override;
	void serial(sint64& b) override;
	void serial(uint64& b) override;
	void serial(sint32& b) override;
	void serial(uint32& b) override;
	void serial(sint16& b) override;
	void serial(uint16& b) override;
	void serial(sint8& b) override;
	void serial(uint8& b) override;
	void serialMemStream(CMemStream& b) override;

	using CMemStream::serialCont;
	void serialCont(std::vector<bool>& cont) override;
	void serialCont(std::vector<sint8>& cont) override;
	void serialCont(std::vector<uint8>& cont) override;
	void serialBuffer(uint8* buf, uint32 len) override;
	void serialBit(bool& bit) override;

	void clear() override;
	uint32 length() const override;
	void resetBufPos() override;
	uint8* prepareFillBuffer(uint32 len) override;
	void switchMode() override;

	void serialByteAndLog(const char* argName, sint8& value);
	void serial(CBitMemStream& other) { serialMemStream(other); }

	// The core: nbits (0 to 32) of value, its bit nbits-1 first.
	void serial(uint32& value, uint nbits, bool resetValue = true);
	// Over 32 bits, the high part first, then the low 32 bits.
	void serial(uint64& value, uint nbits);

	void _serialAndLog(const char* argName, uint32& value, uint nbits);
	void _serialAndLog(const char* argName, uint64& value, uint nbits);
	void _serialBitAndLog(const char* argName, bool& bit);

	// Writes nbits zero bits, to be filled later with poke.
	void reserveBits(uint nbits);
	// Reserves whole bytes; returns the byte position before them.
	uint32 reserveBytes(uint nbytes);
	// ORs the low nbits of value in at the current bit position, without growing the bytes.
	void serialPoke(uint32 value, uint nbits);
	void poke(uint32 value, uint bitPos, uint nbits);
	void pokeBits(const CBitSet& bits, uint bitPos);
	// Reads a bit set that already has its size.
	void readBits(CBitSet& bits);
	// Appends the bits written into another stream.
	void append(const CBitMemStream& other);

	sint32 getPosInBit() const { return sint32(uint64(_Buffer.Pos) * 8 + 8 - _FreeBits); }
	uint32 getFreeBits() const { return _FreeBits; }

	std::string getItemText(const CBitItemInfo& item);
	void displayStream(const char* title = "", CLog* log = nullptr);
	void displayRecentBits(sint nbits, sint bitPos = -1, CLog* log = nullptr);

	static bool verboseAllTraffic() { return _VerboseAllTraffic.load(std::memory_order_relaxed); }
	static void setVerboseAllTraffic(bool on) { _VerboseAllTraffic.store(on, std::memory_order_relaxed); }

private:
	friend void displayBitStream(const CBitMemStream& msg, sint beginBitPos, sint endBitPos, CLog* log);

	void pointNextByte();
	// Reads or writes nbits, the bounds of a read checked before any bit moves.
	void readBitsInto(uint32& value, uint nbits, bool resetValue);
	void writeBitsFrom(uint32 value, uint nbits);
	// Remaining whole bytes after the current byte position (reading).
	sint64 remainingBytes() const { return sint64(length()) - sint64(getPos()); }
	void checkReadBits(uint64 nbits) const;
	const char* dir() const { return isReading() ? "I" : "O"; }

	uint32 _FreeBits;
	// The writing position's free bits while the stream reads, for the switch back.
	uint32 _WriteFreeBits;

	static std::atomic<bool> _VerboseAllTraffic;
};

void displayBitStream(const CBitMemStream& msg, sint beginBitPos, sint endBitPos, CLog* log = nullptr);

} // namespace VXMISC

#endif
