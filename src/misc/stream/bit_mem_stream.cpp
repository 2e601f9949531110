/*
 * Reads and writes values of a chosen bit width in a memory buffer, highest bit first and with no
 * padding between them. The position is the byte index _Buffer.Pos together with _FreeBits, the
 * bits of that byte not yet used, from 8 down to 1. The typed calls come down to readBitsInto and
 * writeBitsFrom, which advance this position; poke and pokeBits move it for a while and put it
 * back. Writing only ORs bits in, so a byte must be zero before its first write. Reader and writer
 * must make matching calls in the same order.
 */
#include "vyx/misc/bit_mem_stream.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "vyx/misc/command.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

std::atomic<bool> CBitMemStream::_VerboseAllTraffic{false};

namespace
{

// Checked on writing only, and in characters; on reading, the bytes left in the stream set the
// bound.
constexpr uint32 MaxStringSize = 1000000;

// Falls back to the information log, which callers still test for null.
CLog* orInfoLog(CLog* log)
{
	return log ? log : InfoLog.getLog();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CBitMemStream::CBitMemStream(bool inputStream, uint32 defaultCapacity)
    : CMemStream(inputStream, false, defaultCapacity), _FreeBits(8), _WriteFreeBits(8)
{
	resetBufPos();
}

CBitMemStream::~CBitMemStream() = default;

void CBitMemStream::swap(CBitMemStream& other)
{
	CMemStream::swap(other);
	if (this == &other)
		return;
	std::swap(_FreeBits, other._FreeBits);
	std::swap(_WriteFreeBits, other._WriteFreeBits);
}

void CBitMemStream::fillFrom(const uint8* src, uint32 len)
{
	// New bytes start at a byte boundary, so the bit state of the old contents must not survive.
	_FreeBits = 8;
	_WriteFreeBits = 8;
	CMemStream::fillFrom(src, len);
}

// ---------------------------------------------------------------------------------------------
// Memory-stream slots

void CBitMemStream::clear()
{
	CMemStream::clear();
	resetBufPos();
}

// When writing, a started byte counts as whole: after 12 bits Pos is 1 and _FreeBits is 4, so the
// length is 2.
uint32 CBitMemStream::length() const
{
	if (isReading())
		return _Buffer.getBuffer().size();
	return _Buffer.Pos + (_FreeBits < 8 ? 1 : 0);
}

void CBitMemStream::resetBufPos()
{
	vxassert(! ((!isReading()) && _Buffer.getBuffer().empty()));
	_Buffer.Pos = 0;
	if (!isReading())
	{
		CObjectVector<uint8, false>& bytes = _Buffer.getBufferForWrite();
		if (bytes.empty())
			bytes.resize(_DefaultCapacity);
		// Later bytes are cleared by pointNextByte as they are reached; the first has to be
		// cleared here.
		bytes[0] = 0;
	}
	_FreeBits = 8;
	_WriteFreeBits = 8;
}

uint8* CBitMemStream::prepareFillBuffer(uint32 len)
{
	_FreeBits = 8;
	_WriteFreeBits = 8;
	return CMemStream::prepareFillBuffer(len);
}

// Turns a written stream into a readable one and back. _WriteFreeBits remembers where writing
// stopped in the last byte, because reading uses _FreeBits for its own position.
void CBitMemStream::switchMode()
{
	if (!isReading())
	{
		// Keep the current byte in the data, also when it holds no bit yet.
		++_Buffer.Pos;
		_WriteFreeBits = _FreeBits;
		CMemStream::switchMode();
		// Reading starts at the first bit.
		_FreeBits = 8;
		return;
	}
	CMemStream::switchMode();
	CObjectVector<uint8, false>& bytes = _Buffer.getBufferForWrite();
	if (bytes.empty())
	{
		bytes.resize(_DefaultCapacity);
		bytes[0] = 0;
		_Buffer.Pos = 0;
		_FreeBits = 8;
		return;
	}
	// Back onto the last byte, at the bit where writing stopped.
	--_Buffer.Pos;
	_FreeBits = _WriteFreeBits;
	// A byte with no bits yet may hold old data, which the next OR would mix in.
	if (_FreeBits == 8)
		bytes[_Buffer.Pos] = 0;
}

// ---------------------------------------------------------------------------------------------
// The core

void CBitMemStream::checkReadBits(uint64 nbits) const
{
	const uint32 size = _Buffer.getBuffer().size();
	// Worked out in 64 bits so that large positions cannot wrap. With 2 bytes, Pos 1 and 3 free
	// bits, 13 bits are used: 3 more pass and 4 throw.
	if (_Buffer.Pos > size || uint64(_Buffer.Pos) * 8 + 8 - _FreeBits + nbits > uint64(size) * 8)
		throw EStreamOverflow("CBitMemStream overflow: Read past %u bytes", size);
}

// Called as soon as a byte is full, so writing always has a cleared current byte, even when no
// more data follows.
void CBitMemStream::pointNextByte()
{
	_FreeBits = 8;
	++_Buffer.Pos;
	CObjectVector<uint8, false>& bytes = _Buffer.getBufferForWrite();
	if (_Buffer.Pos >= bytes.size())
	{
		// Doubles the buffer to keep reallocations rare. Once the double no longer fits in 32
		// bits, it grows just enough for the current byte.
		uint64 grown = uint64(_Buffer.Pos) * 2;
		if (grown > 0xFFFFFFFFull)
			grown = uint64(_Buffer.Pos) + 1;
		if (grown > 0xFFFFFFFFull)
			throw EReallocationFailed();
		bytes.resize(uint32(grown));
	}
	bytes[_Buffer.Pos] = 0;
}

// The check comes before anything is changed, so a failed read leaves both value and position as
// they were. Without resetValue the bits are ORed into what value already holds.
void CBitMemStream::readBitsInto(uint32& value, uint nbits, bool resetValue)
{
	checkReadBits(nbits);
	const CObjectVector<uint8, false>& bytes = _Buffer.getBuffer();
	if (resetValue)
		value = 0;
	while (nbits)
	{
		uint32 v = bytes[_Buffer.Pos] & ((1u << _FreeBits) - 1);
		if (nbits > _FreeBits)
		{
			// Bits from the earlier byte are the higher ones. Reading 5 bits with 3 free takes
			// those 3 shifted up by 2, then the top 2 bits of the next byte.
			value |= v << (nbits - _FreeBits);
			nbits -= _FreeBits;
			++_Buffer.Pos;
			_FreeBits = 8;
		}
		else
		{
			value |= v >> (_FreeBits - nbits);
			_FreeBits -= nbits;
			// Rolls over at once, so _FreeBits is never 0 on the next call.
			if (_FreeBits == 0)
			{
				_FreeBits = 8;
				++_Buffer.Pos;
			}
			nbits = 0;
		}
	}
}

void CBitMemStream::writeBitsFrom(uint32 value, uint nbits)
{
	CObjectVector<uint8, false>& start = _Buffer.getBufferForWrite();
	if (_Buffer.Pos >= start.size())
	{
		// Only after a resize below the position: start a fresh byte there.
		start.resize(_Buffer.Pos + 1);
		start[_Buffer.Pos] = 0;
		_FreeBits = 8;
	}
	while (nbits)
	{
		// Drops bits above the requested width, which would otherwise spill into bits already
		// written. 32 is handled apart because shifting a 32-bit value by 32 is undefined.
		uint32 v = nbits == 32 ? value : value & ((1u << nbits) - 1);
		CObjectVector<uint8, false>& bytes = _Buffer.getBufferForWrite();
		if (nbits > _FreeBits)
		{
			// Writing 10110 with 3 free bits puts 101 into this byte; the remaining 10 goes to the
			// top of the next one.
			bytes[_Buffer.Pos] |= uint8(v >> (nbits - _FreeBits));
			nbits -= _FreeBits;
			pointNextByte();
		}
		else
		{
			bytes[_Buffer.Pos] |= uint8(v << (_FreeBits - nbits));
			_FreeBits -= nbits;
			nbits = 0;
			if (_FreeBits == 0)
				pointNextByte();
		}
	}
}

// A width of 0 leaves value untouched, even with resetValue.
void CBitMemStream::serial(uint32& value, uint nbits, bool resetValue)
{
	if (nbits == 0)
		return;
	if (nbits > 32)
		throw EMemStream("trying to serial " + toString(uint32(nbits)) + " bits");
	if (isReading())
		readBitsInto(value, nbits, resetValue);
	else
		writeBitsFrom(value, nbits);
}

// The high part goes first, so 40 bits are sent as the upper 8 and then the lower 32. Unlike the
// 32-bit version, reading with a width of 0 sets value to 0.
void CBitMemStream::serial(uint64& value, uint nbits)
{
	if (nbits > 64)
		throw EMemStream("trying to serial " + toString(uint32(nbits)) + " bits");
	if (nbits > 32)
	{
		if (isReading())
		{
			// Checks the whole width up front; otherwise the high part could be consumed before
			// the low part throws.
			checkReadBits(nbits);
			uint32 high = 0, low = 0;
			serial(high, nbits - 32);
			serial(low, 32);
			value = (uint64(high) << 32) | low;
		}
		else
		{
			uint32 high = uint32(value >> 32), low = uint32(value);
			serial(high, nbits - 32);
			serial(low, 32);
		}
		return;
	}
	if (isReading())
	{
		uint32 low = 0;
		serial(low, nbits);
		value = low;
	}
	else
	{
		uint32 low = uint32(value);
		serial(low, nbits);
	}
}

void CBitMemStream::serialBit(bool& bit)
{
	uint32 v = bit ? 1 : 0;
	serial(v, 1);
	if (isReading())
		bit = v != 0;
}

// ---------------------------------------------------------------------------------------------
// Basic values

namespace
{
template <class T> void serialAsBits(CBitMemStream& s, T& b, uint nbits)
{
	// Starts at zero because a narrow T fills only some of its bytes. Copying raw bytes avoids
	// sign extension, so a sint8 of -1 is sent as 255.
	uint32 v = 0;
	if (!s.isReading())
		std::memcpy(&v, &b, sizeof(T));
	s.serial(v, nbits);
	if (s.isReading())
		std::memcpy(&b, &v, sizeof(T));
}

// Sends the low word first, the reverse of serial(uint64&, 64). A value written by one must not be
// read by the other.
template <class T> void serialAs64(CBitMemStream& s, T& b)
{
	static_assert(sizeof(T) == 8);
	uint64 v = 0;
	if (!s.isReading())
		std::memcpy(&v, &b, 8);
	uint32 low = uint32(v), high = uint32(v >> 32);
	s.serial(low, 32);
	s.serial(high, 32);
	if (s.isReading())
	{
		v = (uint64(high) << 32) | low;
		std::memcpy(&b, &v, 8);
	}
}
} // namespace

void CBitMemStream::serial(uint8& b)
{
	serialAsBits(*this, b, 8);
}
void CBitMemStream::serial(sint8& b)
{
	serialAsBits(*this, b, 8);
}
void CBitMemStream::serial(char& b)
{
	serialAsBits(*this, b, 8);
}
void CBitMemStream::serial(uint16& b)
{
	serialAsBits(*this, b, 16);
}
void CBitMemStream::serial(sint16& b)
{
	serialAsBits(*this, b, 16);
}
void CBitMemStream::serial(uint32& b)
{
	serial(b, 32);
}
void CBitMemStream::serial(sint32& b)
{
	serialAsBits(*this, b, 32);
}
void CBitMemStream::serial(float& b)
{
	serialAsBits(*this, b, 32);
}
void CBitMemStream::serial(uint64& b)
{
	// The value is read in two halves, so both are checked before the first one moves the
	// position.
	if (isReading())
		checkReadBits(64);
	serialAs64(*this, b);
}
void CBitMemStream::serial(sint64& b)
{
	if (isReading())
		checkReadBits(64);
	serialAs64(*this, b);
}
void CBitMemStream::serial(double& b)
{
	if (isReading())
		checkReadBits(64);
	serialAs64(*this, b);
}

void CBitMemStream::serial(bool& b)
{
	serialBit(b);
}

// The bytes need not start on a byte boundary of the stream. Reading checks the full length first,
// so a short stream leaves buf unfilled rather than partly filled.
void CBitMemStream::serialBuffer(uint8* buf, uint32 len)
{
	if (len == 0)
		return;
	vxassert(buf != NULL);
	if (!buf)
		throw EStream(*this, "serialBuffer without a buffer");
	if (isReading())
		checkReadBits(uint64(len) * 8);
	for (uint32 i = 0; i < len; ++i)
	{
		uint32 v = buf[i];
		serial(v, 8);
		if (isReading())
			buf[i] = uint8(v);
	}
}

void CBitMemStream::serial(std::string& b)
{
	const sint32 bitPos = getPosInBit();
	uint32 len = uint32(b.size());
	if (isReading())
	{
		serial(len, 32);
		// Tested before the string is allocated, so a damaged length cannot ask for more memory
		// than the stream has bytes.
		if (remainingBytes() < sint64(len))
			throw EInvalidDataStream("BMS: Trying to read a string of %u bytes, past stream size", len);
		std::string s(len, '\0');
		if (len)
			serialBuffer(reinterpret_cast<uint8*>(s.data()), len);
		// Swapped in only after a complete read, so b keeps its old text if the read throws.
		b.swap(s);
	}
	else
	{
		if (b.size() > MaxStringSize)
			throw EInvalidDataStream("BMS: Trying to write a string of %u bytes", uint32(b.size()));
		serial(len, 32);
		if (len)
			serialBuffer(reinterpret_cast<uint8*>(b.data()), len);
	}
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: String (size 32+%u*8 bits) at bitpos %d", (void*)this, dir(), len, bitPos);
}

// In string mode the text is a 32-bit count, two bytes per character with the low byte first, and
// one closing byte. Otherwise the base stream's format applies, so both ends need the same mode.
void CBitMemStream::serial(ucstring& b)
{
	const sint32 bitPos = getPosInBit();
	if (!_StringMode)
		IStream::serial(b);
	else if (isReading())
	{
		uint32 count = 0;
		serial(count, 32);
		if (remainingBytes() < sint64(count))
			throw EInvalidDataStream("BMS: Trying to read an ucstring of %u bytes, past stream size", count);
		// The test above allows for one byte per character only. This one covers the full 16 bits
		// of each character and the closing byte before anything is allocated.
		checkReadBits(uint64(count) * 16 + 8);
		ucstring s;
		s.resize(count);
		for (uint32 i = 0; i < count; ++i)
		{
			uint8 lohi[2];
			serialBuffer(lohi, 2);
			s[i] = ucchar(readLE16(lohi));
		}
		// The closing byte has to be consumed to keep the following values in step; its content is
		// ignored.
		uint32 blank = 0;
		serial(blank, 8);
		b = s;
	}
	else
	{
		if (b.size() > MaxStringSize)
			throw EInvalidDataStream("BMS: Trying to write an ucstring of %u bytes", uint32(b.size()));
		uint32 count = uint32(b.size());
		serial(count, 32);
		for (uint32 i = 0; i < count; ++i)
		{
			uint16 u = uint16(b[i]);
			uint8 lohi[2] = {uint8(u & 0xFF), uint8(u >> 8)};
			serialBuffer(lohi, 2);
		}
		uint32 blank = ' ';
		serial(blank, 8);
	}
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: Ucstring at bitpos %d", (void*)this, dir(), bitPos);
}

void CBitMemStream::serialMemStream(CMemStream& other)
{
	const sint32 bitPos = getPosInBit();
	uint32 len = 0;
	if (isReading())
	{
		serial(len, 32);
		if (remainingBytes() < sint64(len))
			throw EInvalidDataStream("BMS: Trying to read a BMS of %u bytes, past stream size", len);
		// Checked to the exact bit before the target is changed, so a short stream leaves the
		// other stream's contents alone.
		checkReadBits(uint64(len) * 8);
		if (len == 0)
		{
			// An empty embedded stream: nothing of the target's old bytes stays.
			other.clear();
			other.resetBufPos();
		}
		else
		{
			uint8* dst = other.prepareFillBuffer(len);
			serialBuffer(dst, len);
			other.resetBufPos();
		}
	}
	else
	{
		// The size is sent in whole bytes, so the receiver is not told how many bits of the last
		// byte were in use.
		len = other.length();
		serial(len, 32);
		if (len)
		{
			// A copy, in case the stream is written into itself.
			std::vector<uint8> bytes(other.buffer(), other.buffer() + len);
			serialBuffer(bytes.data(), len);
		}
	}
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: Sub-bitmemstream (size 32+%u*8 bits) at bitpos %d", (void*)this, dir(), len, bitPos);
}

void CBitMemStream::serialCont(std::vector<bool>& cont)
{
	const sint32 bitPos = getPosInBit();
	if (isReading())
	{
		uint32 count = 0;
		serial(count, 32);
		// A count above 0x7FFFFFFF is refused, matching the writer's limit. Dividing by 8 rounds
		// down, so 15 flags ask for only 1 byte here and the check below settles the exact bits.
		if (remainingBytes() < sint64(count / 8) || sint32(count) < 0)
			throw EInvalidDataStream("BMS: Trying to read a vec<bool> of %u bytes, past stream size", count / 8);
		checkReadBits(count);
		cont.clear();
		cont.reserve(count);
		for (uint32 i = 0; i < count; ++i)
		{
			uint32 v = 0;
			serial(v, 1);
			cont.push_back(v != 0);
		}
	}
	else
	{
		if (cont.size() > 0x7FFFFFFFu)
			throw EInvalidDataStream("BMS: Trying to write a vec<bool> of %u bytes", uint32(cont.size() / 8));
		uint32 count = uint32(cont.size());
		serial(count, 32);
		for (uint32 i = 0; i < count; ++i)
		{
			uint32 v = cont[i] ? 1 : 0;
			serial(v, 1);
		}
	}
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: Container (header: 32 bits) at bitpos %d", (void*)this, dir(), bitPos);
}

void CBitMemStream::serialCont(std::vector<sint8>& cont)
{
	IStream::serialCont(cont);
}

void CBitMemStream::serialCont(std::vector<uint8>& cont)
{
	IStream::serialCont(cont);
}

// ---------------------------------------------------------------------------------------------
// Logged values, reservation and pokes

void CBitMemStream::serialByteAndLog(const char* argName, sint8& value)
{
	// Going through uint8 keeps the sign bits out: -1 becomes 255 and fits the 8 bits.
	uint32 v = uint8(value);
	_serialAndLog(argName, v, 8);
	if (isReading())
		value = sint8(uint8(v));
}

void CBitMemStream::_serialAndLog(const char* argName, uint32& value, uint nbits)
{
	// Taken before the transfer, so the log shows where the value starts.
	const sint32 bitPos = getPosInBit();
	serial(value, nbits);
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: %s: %u bits at bitpos %d (%u)", (void*)this, dir(), argName, nbits, bitPos, value);
}

void CBitMemStream::_serialAndLog(const char* argName, uint64& value, uint nbits)
{
	const sint32 bitPos = getPosInBit();
	serial(value, nbits);
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: %s: %u bits at bitpos %d (%" PRIu64 ")", (void*)this, dir(), argName, nbits, bitPos,
		        value);
}

void CBitMemStream::_serialBitAndLog(const char* argName, bool& bit)
{
	const sint32 bitPos = getPosInBit();
	serialBit(bit);
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: %s: 1 bit at bitpos %d (%hu)", (void*)this, dir(), argName, bitPos,
		        (unsigned short)bit);
}

// Writes zeros in steps of at most 32 bits, the most serial accepts. The zeros matter, because a
// later poke can only set bits and not clear them.
void CBitMemStream::reserveBits(uint nbits)
{
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: Reserving %u bits at bitpos %d", (void*)this, dir(), nbits, getPosInBit());
	uint32 zero = 0;
	while (nbits > 32)
	{
		serial(zero, 32);
		nbits -= 32;
	}
	if (nbits)
		serial(zero, nbits);
}

// Returns only the byte position. If the stream stands inside a byte, the reserved bits begin
// within that byte.
uint32 CBitMemStream::reserveBytes(uint nbytes)
{
	uint32 pos = uint32(getPos());
	reserveBits(nbytes * 8);
	return pos;
}

// Like writeBitsFrom, but it never grows the buffer and does not clear the bytes it enters, so
// data after the poked bits survives. The target bits must still be zero. Bits that would fall
// past the end are dropped.
void CBitMemStream::serialPoke(uint32 value, uint nbits)
{
	if (nbits == 0)
		return;
	if (nbits > 32)
		throw EMemStream("trying to serial " + toString(uint32(nbits)) + " bits");
	CObjectVector<uint8, false>& bytes = _Buffer.getBufferForWrite();
	vxassert(_Buffer.Pos < _Buffer.getBuffer().size());
	if (_Buffer.Pos >= bytes.size())
		return;
	while (nbits)
	{
		uint32 v = nbits == 32 ? value : value & ((1u << nbits) - 1);
		if (nbits > _FreeBits)
		{
			bytes[_Buffer.Pos] |= uint8(v >> (nbits - _FreeBits));
			nbits -= _FreeBits;
			_FreeBits = 8;
			++_Buffer.Pos;
			vxassert(_Buffer.Pos < _Buffer.getBuffer().size());
			if (_Buffer.Pos >= bytes.size())
				return; // never past the last byte
		}
		else
		{
			bytes[_Buffer.Pos] |= uint8(v << (_FreeBits - nbits));
			_FreeBits -= nbits;
			nbits = 0;
			if (_FreeBits == 0)
			{
				_FreeBits = 8;
				++_Buffer.Pos;
				vxassert(_Buffer.Pos < _Buffer.getBuffer().size());
			}
		}
	}
}

// Takes an absolute bit position: 13 becomes byte 1 with 3 free bits. The stream's own position is
// put back, so normal writing continues where it was.
void CBitMemStream::poke(uint32 value, uint bitPos, uint nbits)
{
	const uint32 savedPos = _Buffer.Pos, savedFree = _FreeBits;
	_Buffer.Pos = bitPos / 8;
	_FreeBits = 8 - bitPos % 8;
	serialPoke(value, nbits);
	_Buffer.Pos = savedPos;
	_FreeBits = savedFree;
}

void CBitMemStream::pokeBits(const CBitSet& bits, uint bitPos)
{
	const uint32 savedPos = _Buffer.Pos, savedFree = _FreeBits;
	_Buffer.Pos = bitPos / 8;
	_FreeBits = 8 - bitPos % 8;
	const std::vector<uint32>& words = bits.getVector();
	if (!words.empty())
	{
		uint32 remaining = bits.size();
		size_t i = 0;
		// Stops at 32 or fewer, so the last word always has bits to write. A set of 40 bits sends
		// word 0 whole, then the low 8 bits of word 1.
		while (remaining > 32)
		{
			serialPoke(words[i++], 32);
			remaining -= 32;
		}
		serialPoke(words[i], remaining);
	}
	_Buffer.Pos = savedPos;
	_FreeBits = savedFree;
}

// The caller must size the set beforehand, as no bit count is stored in the stream. The words are
// taken in the same order as pokeBits writes them.
void CBitMemStream::readBits(CBitSet& bits)
{
	if (bits.size() == 0)
		return;
	if (verboseAllTraffic())
		vxdebug("TRAFFIC/%p/%s: Reading %u bits bitfield at bitpos %d", (void*)this, dir(), bits.size(), getPosInBit());
	checkReadBits(bits.size());
	uint32 remaining = bits.size();
	size_t i = 0;
	while (remaining > 32)
	{
		serial(bits.Words[i++], 32);
		remaining -= 32;
	}
	serial(bits.Words[i], remaining);
}

// Adds the exact bits of the other stream with no length in front, unlike serialMemStream. They
// are copied out before writing starts, so a stream can be appended to itself.
void CBitMemStream::append(const CBitMemStream& other)
{
	vxassert(!isReading());
	if (isReading())
		return;
	const uint32 whole = uint32(other.getPos());
	const uint32 partBits = 8 - other._FreeBits;
	uint8 part = 0;
	std::vector<uint8> bytes(other.buffer(),
	                         other.buffer() + std::min<uint32>(whole, other._Buffer.getBuffer().size()));
	if (partBits && whole < other._Buffer.getBuffer().size())
		part = other.buffer()[whole];
	if (!bytes.empty())
		serialBuffer(bytes.data(), uint32(bytes.size()));
	if (partBits)
	{
		// The used bits are at the top of the last byte: with 5 free bits, shifting down by 5
		// leaves the 3 to send.
		uint32 v = uint32(part) >> other._FreeBits;
		serial(v, partBits);
	}
}

// ---------------------------------------------------------------------------------------------
// Display

std::string CBitMemStream::getItemText(const CBitItemInfo& item)
{
	const uint32 savedPos = _Buffer.Pos, savedFree = _FreeBits;
	const bool wasReading = isReading();
	// Puts position, free bits and direction back on every way out, including the early returns
	// and exceptions, so showing an item does not disturb a stream that is being written.
	struct CRestore
	{
		CBitMemStream& S;
		uint32 Pos, Free;
		bool Reading;
		~CRestore()
		{
			S._Buffer.Pos = Pos;
			S._FreeBits = Free;
			S.setReading(Reading);
		}
	} restore{*this, savedPos, savedFree, wasReading};

	_Buffer.Pos = item.BitPos / 8;
	_FreeBits = 8 - item.BitPos % 8;
	setReading(true);
	// Added in 64 bits and tested before any read, so an item that runs past the buffer gives a
	// text instead of an exception.
	if (uint64(item.BitPos) + item.BitSize > uint64(_Buffer.getBuffer().size()) * 8)
		return "<Stream Overflow>";
	try
	{
		switch (item.Type)
		{
			case CBitItemInfo::Bool:
			{
				bool b = false;
				serialBit(b);
				return toString("%s", b ? "TRUE" : "FALSE");
			}
			case CBitItemInfo::Uint32:
			{
				uint32 v = 0;
				serial(v, item.BitSize);
				return toString("%u", v);
			}
			case CBitItemInfo::Uint64:
			{
				uint64 v = 0;
				serial(v, item.BitSize);
				return toString("%" PRIu64, v);
			}
			case CBitItemInfo::Float:
			{
				float f = 0;
				// Takes 32 bits, whatever BitSize says.
				serial(f);
				return toString("%g", double(f));
			}
			case CBitItemInfo::BitField:
			{
				CBitSet bits(item.BitSize);
				readBits(bits);
				return bits.toString();
			}
			case CBitItemInfo::Buffer:
			{
				// Bits beyond the last whole byte are not shown, and characters other than letters
				// and digits appear as '?'.
				std::vector<uint8> bytes(item.BitSize / 8);
				if (!bytes.empty())
					serialBuffer(bytes.data(), uint32(bytes.size()));
				std::string s = "[";
				for (uint8 c : bytes)
					s += std::isalnum(c) ? char(c) : '?';
				return s + "]";
			}
			default:
				return std::string();
		}
	}
	catch (const EStreamOverflow&)
	{
		return "<Stream Overflow>";
	}
	catch (const EStream& e)
	{
		return e.what();
	}
}

void CBitMemStream::displayStream(const char* title, CLog* log)
{
	log = orInfoLog(log);
	vxassert(_Buffer.Pos <= _Buffer.getBuffer().size());
	if (!log)
		return;
	const std::string prefix = std::string(isReading() ? "I" : "O") + "BMS " + (title ? title : "") + ": ";
	if (_Buffer.Pos == 0)
	{
		log->displayLine("%s", (prefix + "Empty").c_str());
		return;
	}
	const uint32 size = _Buffer.getBuffer().size();
	log->displayLine(
	    "%s", (prefix + toString("BitPos=%d Pos=%u FreeBits=%u Size=%u ", getPosInBit(), _Buffer.Pos, _FreeBits, size))
	              .c_str());
	// A reader shows its whole buffer; a writer stops after the current byte, because the rest is
	// spare capacity.
	const uint32 last = isReading() ? size : std::min(_Buffer.Pos + 1, size);
	const uint32 markBit = uint32(getPosInBit());
	std::string line;
	uint32 bitsInLine = 0;
	for (uint32 i = 0; i < last; ++i)
	{
		const uint8 byte = _Buffer.getBuffer()[i];
		for (int b = 7; b >= 0; --b)
		{
			// Bits are counted from the top of each byte, so the mark stands just before the next
			// bit to be read or written.
			if (i * 8 + uint32(7 - b) == markBit)
				line += "<P>";
			line += ((byte >> b) & 1) ? '1' : '0';
		}
		line += ' ';
		bitsInLine += 8;
		if (bitsInLine == 64)
		{
			log->displayRawLine("%s", line.c_str());
			line.clear();
			bitsInLine = 0;
		}
	}
	if (!line.empty())
		log->displayRawLine("%s", line.c_str());
}

// A bitPos of -1 means the current position. The end passed on is inclusive: 20 bits before
// position 50 are bits 30 to 49.
void CBitMemStream::displayRecentBits(sint nbits, sint bitPos, CLog* log)
{
	if (bitPos == -1)
		bitPos = getPosInBit();
	displayBitStream(*this, std::max(bitPos - nbits, 0), bitPos - 1, log);
}

void displayBitStream(const CBitMemStream& msg, sint beginBitPos, sint endBitPos, CLog* log)
{
	log = orInfoLog(log);
	if (!log)
		return;
	const sint beginPos = beginBitPos / 8;
	const sint endPos = endBitPos / 8;
	vxinfo("BMS: beginpos %d endpos %d beginbitpos %d endbitpos %d", beginPos, endPos, beginBitPos, endBitPos);
	const sint size = sint(msg._Buffer.getBuffer().size());
	// A start outside the buffer shows nothing, while an end beyond it is cut off by the loop.
	if (beginPos < 0 || beginPos >= size)
		return;
	const uint8* bytes = msg.buffer();
	logBits8(bytes[beginPos], 8, 8 - (beginBitPos % 8), true, log);
	for (sint p = beginPos + 1; p <= endPos && p < size; ++p)
		logBits8(bytes[p], 8, 0, false, log);
}

// ---------------------------------------------------------------------------------------------
// Console command

namespace
{

class CVerboseAllTrafficCommand : public ICommand
{
public:
	CVerboseAllTrafficCommand() : ICommand("vyx", "verboseAllTraffic", "Verbose the all-traffic logs", "") {}

	// Without an argument it only reports the state. An unknown word changes nothing and still
	// counts as success; more than one argument is refused.
	bool execute(const std::string&, const std::vector<std::string>& args, CLog&, bool, bool) override
	{
		if (args.size() > 1)
			return false;
		if (args.size() == 1)
		{
			const std::string& a = args[0];
			if (a == "on" || a == "ON" || a == "true" || a == "TRUE" || a == "1")
				CBitMemStream::setVerboseAllTraffic(true);
			else if (a == "off" || a == "OFF" || a == "false" || a == "FALSE" || a == "0")
				CBitMemStream::setVerboseAllTraffic(false);
		}
		vxinfo("BMS: verboseAllTraffic is %s", CBitMemStream::verboseAllTraffic() ? "ON" : "OFF");
		return true;
	}
};

CVerboseAllTrafficCommand VerboseAllTrafficCommand;

} // namespace

} // namespace VXMISC
