/*
 * Serializes values to and from bytes in memory, either raw or, in string mode, as text in which a
 * blank closes each value. One position marks the next byte to read or write. While writing it is
 * also the length, and the buffer behind it is spare capacity; while reading, the length is the
 * size of the buffer. The bytes may be shared between streams, so every change first obtains a
 * buffer of its own. switchMode turns a written stream into a readable one, and the last function
 * embeds a memory stream in another stream behind its length.
 */
#include "vyx/misc/mem_stream.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/fast_mem.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{

// Bounds the strings that string mode writes. Reading checks a length against the bytes that are
// left instead.
constexpr uint32 MaxStringSize = 1000000;

// Grows a capacity to 2 x size + n, never below what is needed, never beyond 32 bits.
uint32 grownSize(uint32 size, uint64 needed, uint32 n)
{
	// Sizes are 32-bit, so a buffer beyond that cannot be described and the write fails before
	// anything is changed.
	if (needed > 0xFFFFFFFFull)
		throw EReallocationFailed();
	// A full buffer of 16 bytes that takes 10 more grows to 16 x 2 + 10 = 42. Doubling keeps a
	// long run of small writes from copying the bytes each time.
	uint64 grown = uint64(size) * 2 + n;
	if (grown < needed)
		grown = needed;
	if (grown > 0xFFFFFFFFull)
		grown = needed;
	return uint32(grown);
}

// strtoul of a 32-bit system: out-of-range values saturate, negative ones wrap.
uint32 parseUint32(const char* text)
{
	// strtoull sets errno only on failure, so an old ERANGE has to be cleared for the test below
	// to mean anything.
	errno = 0;
	const char* p = text;
	while (*p == ' ' || *p == '\t')
		++p;
	bool negative = *p == '-';
	unsigned long long v = std::strtoull(text, nullptr, 10);
	if (negative)
	{
		long long s = std::strtoll(text, nullptr, 10);
		// "-1" wraps to 4294967295 and "-4294967295" to 1; anything below that saturates.
		if (s < -4294967295LL)
			return 0xFFFFFFFFu;
		return uint32(s);
	}
	if (errno == ERANGE || v > 0xFFFFFFFFull)
		return 0xFFFFFFFFu;
	return uint32(v);
}

// atoi of a 32-bit system: saturates at the sint32 limits.
sint32 parseSint32(const char* text)
{
	long long v = std::strtoll(text, nullptr, 10);
	if (v > 2147483647LL)
		return 2147483647;
	// The minimum is spelled as a difference because 2147483648 does not fit an int before the
	// minus sign applies.
	if (v < -2147483647LL - 1)
		return -2147483647 - 1;
	return sint32(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CStreamBuffer

CObjectVector<uint8, false>& CStreamBuffer::getBufferForWrite()
{
	// Copies the bytes before the first change, so the other holders keep theirs. A reference
	// obtained earlier through getBuffer may then still show the old bytes.
	if (isShared())
	{
		CSharedByteBuffer* copy = new CSharedByteBuffer;
		copy->Bytes = _Shared->Bytes;
		_Shared = copy;
	}
	return _Shared->Bytes;
}

// For callers that replace everything: a shared buffer is left to the others without copying it.
// An unshared one comes back with its old contents, so the caller must clear or resize it.
CObjectVector<uint8, false>& CStreamBuffer::getEmptyBufferForWrite()
{
	if (isShared())
		_Shared = new CSharedByteBuffer;
	return _Shared->Bytes;
}

// ---------------------------------------------------------------------------------------------
// Construction

CMemStream::CMemStream(bool inputStream, bool stringMode, uint32 defaultCapacity)
    : IStream(inputStream), _StringMode(stringMode), _DefaultCapacity(defaultCapacity < 16 ? 16 : defaultCapacity)
{
	// An input stream holds only what it is filled with: a capacity would be bytes nobody wrote.
	if (!inputStream)
		_Buffer.getBufferForWrite().resize(_DefaultCapacity);
	_Buffer.Pos = 0;
}

CMemStream::CMemStream(const CMemStream& other)
    : IStream(other), _Buffer(other._Buffer), _StringMode(other._StringMode), _DefaultCapacity(other._DefaultCapacity),
      _StreamName(other._StreamName)
{
}

CMemStream& CMemStream::operator=(const CMemStream& other)
{
	IStream::operator=(other);
	_Buffer = other._Buffer;
	_StringMode = other._StringMode;
	_DefaultCapacity = other._DefaultCapacity;
	_StreamName = other._StreamName;
	return *this;
}

CMemStream::~CMemStream() = default;

void CMemStream::swap(CMemStream& other)
{
	IStream::swap(other);
	if (this == &other)
		return;
	// The position moves together with the bytes it indexes.
	_Buffer._Shared.swap(other._Buffer._Shared);
	std::swap(_Buffer.Pos, other._Buffer.Pos);
	std::swap(_StringMode, other._StringMode);
	std::swap(_DefaultCapacity, other._DefaultCapacity);
	_StreamName.swap(other._StreamName);
}

// ---------------------------------------------------------------------------------------------
// Raw bytes

CObjectVector<uint8, false>& CMemStream::reserveForWrite(uint32 n)
{
	// Makes room for n bytes at the position but does not advance it; the caller does so after
	// copying. The sum is taken in 64 bits so that it cannot wrap.
	CObjectVector<uint8, false>& bytes = _Buffer.getBufferForWrite();
	uint64 needed = uint64(_Buffer.Pos) + n;
	if (bytes.size() < needed)
		bytes.resize(grownSize(bytes.size(), needed, n));
	return bytes;
}

void CMemStream::readRaw(void* dst, uint32 n)
{
	// Checked before copying: on an overflow neither dst nor the position has changed.
	if (uint64(length()) < uint64(getBytePos()) + n)
		throw EStreamOverflow(*this, "Stream Overflow Error");
	std::memcpy(dst, _Buffer.getBuffer().getPtr() + _Buffer.Pos, n);
	_Buffer.Pos += n;
}

// src must not point into this stream's own buffer, which may move when it grows. serialBuffer
// handles that case.
void CMemStream::writeRaw(const void* src, uint32 n)
{
	CObjectVector<uint8, false>& bytes = reserveForWrite(n);
	std::memcpy(bytes.getPtr() + _Buffer.Pos, src, n);
	_Buffer.Pos += n;
}

void CMemStream::serialBuffer(uint8* buf, uint32 len)
{
	// A length of 0 returns before the pointer is looked at, so a null buffer is accepted with it.
	if (len == 0)
		return;
	vxassert(buf != NULL);
	if (!buf)
		throw EStream(*this, "serialBuffer without a buffer");
	if (isReading())
	{
		if (uint64(length()) < uint64(getBytePos()) + len)
			throw EStreamOverflow(*this, toString("CMemStream serialBuffer overflow: Read past %u bytes", length()));
		std::memcpy(buf, _Buffer.getBuffer().getPtr() + _Buffer.Pos, len);
	}
	else
	{
		const CObjectVector<uint8, false>& current = _Buffer.getBuffer();
		// Growing the buffer could free the very bytes that buf points to, so it is checked
		// against the current storage first.
		if (buf >= current.getPtr() && buf < current.getPtr() + current.size())
		{
			// Bytes of this very stream: keep them apart from a reallocation.
			std::vector<uint8> copy(buf, buf + len);
			CObjectVector<uint8, false>& bytes = reserveForWrite(len);
			std::memcpy(bytes.getPtr() + _Buffer.Pos, copy.data(), len);
		}
		else
		{
			CObjectVector<uint8, false>& bytes = reserveForWrite(len);
			std::memcpy(bytes.getPtr() + _Buffer.Pos, buf, len);
		}
	}
	_Buffer.Pos += len;
}

// True only for a plain binary CMemStream, where values lie in the buffer as raw bytes; the
// comparison is on the exact type.
bool CMemStream::hasRawArithmetic() const
{
	// A derived stream may write its values otherwise.
	return !_StringMode && typeid(*this) == typeid(CMemStream);
}

void CMemStream::serialBit(bool& bit)
{
	// A single bit takes a whole byte, or a token of "0" or "1" in string mode.
	uint8 u = bit ? 1 : 0;
	serial(u);
	if (isReading())
		bit = u != 0;
}

// ---------------------------------------------------------------------------------------------
// String-mode tokens

void CMemStream::serialSeparatedBufferOut(const uint8* buf, uint32 len)
{
	vxassert(_StringMode && (!isReading()));
	CObjectVector<uint8, false>& bytes = _Buffer.getBufferForWrite();
	// One byte more than the text, for the blank: writing "42" at position 0 stores "42 " and
	// leaves the position at 3. No terminating zero is stored.
	uint64 needed = uint64(_Buffer.Pos) + len + 1;
	if (bytes.size() < needed)
		bytes.resize(grownSize(bytes.size(), needed, len + 1));
	if (len)
		std::memcpy(bytes.getPtr() + _Buffer.Pos, buf, len);
	bytes[_Buffer.Pos + len] = ' ';
	_Buffer.Pos += len + 1;
}

uint32 CMemStream::serialSeparatedBufferIn(uint8* buf, uint32 maxLen)
{
	vxassert(_StringMode && isReading());
	const CObjectVector<uint8, false>& bytes = _Buffer.getBuffer();
	const uint32 size = bytes.size();
	if (_Buffer.Pos >= size)
		throw EStreamOverflow();
	// Either the longest possible token and its blank still fit, or the last byte is a blank that
	// will stop the scan.
	if (!(uint64(length()) >= uint64(getBytePos()) + maxLen + 1 || bytes[size - 1] == ' '))
		throw EStreamOverflow();
	uint32 count = 0;
	while (count < maxLen && _Buffer.Pos < size && bytes[_Buffer.Pos] != ' ')
		buf[count++] = bytes[_Buffer.Pos++];
	// The blank must follow within maxLen characters. With a maxLen of 3, "255 " gives 3
	// characters and moves on by 4, while "1234 " throws, with the position already behind the
	// "3".
	if (_Buffer.Pos < size && bytes[_Buffer.Pos] == ' ')
	{
		++_Buffer.Pos;
		return count;
	}
	throw EStreamOverflow();
}

// buf needs maxLen + 1 bytes, for the zero that atoi and the other parsers rely on.
void CMemStream::readToken(char* buf, uint32 maxLen)
{
	uint32 n = serialSeparatedBufferIn(reinterpret_cast<uint8*>(buf), maxLen);
	buf[n] = '\0';
}

void CMemStream::writeToken(const char* text)
{
	serialSeparatedBufferOut(reinterpret_cast<const uint8*>(text), uint32(std::strlen(text)));
}

// ---------------------------------------------------------------------------------------------
// Basic values

void CMemStream::serial(uint8& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		// The limit is the longest text the type can produce, here "255". The signed and wider
		// types follow the same rule, with one more for the sign: "-128" takes 4 and "65535" takes
		// 5.
		readToken(buf, 3);
		b = uint8(std::atoi(buf));
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%hu", (unsigned short)b);
		writeToken(buf);
	}
}

void CMemStream::serial(sint8& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		readToken(buf, 4);
		b = sint8(std::atoi(buf));
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%hd", (short)b);
		writeToken(buf);
	}
}

void CMemStream::serial(uint16& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		readToken(buf, 5);
		b = uint16(std::atoi(buf));
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%hu", (unsigned short)b);
		writeToken(buf);
	}
}

void CMemStream::serial(sint16& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		readToken(buf, 6);
		b = sint16(std::atoi(buf));
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%hd", (short)b);
		writeToken(buf);
	}
}

void CMemStream::serial(uint32& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		// "4294967295" has 10 digits. atoi does not cover the upper half of this range, hence
		// parseUint32.
		readToken(buf, 10);
		b = parseUint32(buf);
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%u", b);
		writeToken(buf);
	}
}

void CMemStream::serial(sint32& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		// "-2147483648" takes 11 characters.
		readToken(buf, 11);
		b = parseSint32(buf);
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%d", b);
		writeToken(buf);
	}
}

void CMemStream::serial(uint64& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		readToken(buf, 20);
		b = uint64(atoiInt64(buf, 10));
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%" PRIu64, b);
		writeToken(buf);
	}
}

void CMemStream::serial(sint64& b)
{
	if (!_StringMode)
		return serialRaw(b);
	char buf[64];
	if (isReading())
	{
		// 19 digits and a sign; the unsigned type needs the same 20, all of them digits.
		readToken(buf, 20);
		b = atoiInt64(buf, 10);
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%" PRId64, b);
		writeToken(buf);
	}
}

void CMemStream::serial(float& b)
{
	if (!_StringMode)
		return serialRaw(b);
	if (isReading())
	{
		// One byte more than the token limit, for the terminating zero. The largest float has 39
		// digits before the point, so 128 characters leave ample room.
		char buf[129];
		readToken(buf, 128);
		b = float(scanDouble(buf));
	}
	else
		writeToken(formatFixed(double(b)).c_str());
}

void CMemStream::serial(double& b)
{
	if (!_StringMode)
		return serialRaw(b);
	if (isReading())
	{
		// "%f" writes up to 309 integer digits: read back whatever it can write.
		char buf[400];
		readToken(buf, 330);
		b = scanDouble(buf);
	}
	else
		writeToken(formatFixed(b).c_str());
}

void CMemStream::serial(bool& b)
{
	// Through the byte: any non-zero byte reads as true.
	uint8 u = b ? 1 : 0;
	serial(u);
	if (isReading())
		b = u != 0;
}

void CMemStream::serial(char& b)
{
	if (!_StringMode)
		return serialRaw(b);
	if (isReading())
	{
		// Read as a fixed pair and not as a token: a blank is a valid character here and would
		// otherwise look like an empty token.
		char pair[2];
		readRaw(pair, 2);
		b = pair[0];
	}
	else
	{
		char pair[2] = {b, ' '};
		writeRaw(pair, 2);
	}
}

void CMemStream::serial(std::string& b)
{
	if (!_StringMode)
	{
		if (!isReading())
			return IStream::serial(b);
		uint32 len = 0;
		serial(len);
		// The length comes from the data, so it is compared with what is left before the string is
		// sized by it.
		checkAvailableSize(len);
		b.resize(len);
		if (len)
			serialBuffer(reinterpret_cast<uint8*>(b.data()), len);
		return;
	}
	if (isReading())
	{
		uint32 len = 0;
		serial(len);
		// The characters and the trailing blank must be there.
		checkAvailableSize(len);
		// String mode stores the length as a token, then the characters, then a blank: "hello"
		// becomes "5 hello ". The length tells where the string ends, so it may contain blanks.
		if (uint64(length()) < uint64(getBytePos()) + len + 1)
			throw EStreamOverflow();
		std::string s(len, '\0');
		if (len)
			serialBuffer(reinterpret_cast<uint8*>(s.data()), len);
		char blank;
		readRaw(&blank, 1);
		// b changes only once the string and its blank were read completely.
		b.swap(s);
	}
	else
	{
		if (b.size() > MaxStringSize)
			throw EInvalidDataStream("CMemStream/str: Trying to write a string of %u bytes", uint32(b.size()));
		uint32 len = uint32(b.size());
		serial(len);
		if (len)
			serialBuffer(reinterpret_cast<uint8*>(b.data()), len);
		char blank = ' ';
		writeRaw(&blank, 1);
	}
}

void CMemStream::serial(ucstring& b)
{
	if (!_StringMode)
		return IStream::serial(b);
	if (isReading())
	{
		uint32 count = 0;
		serial(count);
		// Two bytes per character and the closing blank: 3 characters need 7 bytes. In 64 bits a
		// huge count cannot wrap into a small one.
		uint64 bytes = uint64(count) * 2 + 1;
		if (uint64(length()) < uint64(getBytePos()) + bytes)
			throw EStreamOverflow("stream does not contain at least %u bytes for check", count);
		ucstring s;
		s.resize(count);
		for (uint32 i = 0; i < count; ++i)
		{
			uint8 lohi[2];
			readRaw(lohi, 2);
			s[i] = ucchar(readLE16(lohi));
		}
		char blank;
		readRaw(&blank, 1);
		b = s;
	}
	else
	{
		if (b.size() > MaxStringSize)
			throw EInvalidDataStream("CMemStream/str: Trying to write an ucstring of %u bytes", uint32(b.size()));
		uint32 count = uint32(b.size());
		serial(count);
		for (uint32 i = 0; i < count; ++i)
		{
			uint16 u = uint16(b[i]);
			// The low byte goes first on every platform, matching readLE16 in the reading branch:
			// 0x20AC is stored as AC 20.
			uint8 lohi[2] = {uint8(u & 0xFF), uint8(u >> 8)};
			writeRaw(lohi, 2);
		}
		char blank = ' ';
		writeRaw(&blank, 1);
	}
}

void CMemStream::serialCont(std::vector<bool>& cont)
{
	IStream::serialCont(cont);
}

void CMemStream::serialCont(std::vector<sint8>& cont)
{
	IStream::serialCont(cont);
}

void CMemStream::serialCont(std::vector<uint8>& cont)
{
	IStream::serialCont(cont);
}

void CMemStream::serialHexUint32(uint32& b)
{
	if (!_StringMode)
	{
		// Binary mode stores the four bytes as they lie in memory, without hex digits.
		uint8 raw[4];
		std::memcpy(raw, &b, 4);
		serialBuffer(raw, 4);
		if (isReading())
			std::memcpy(&b, raw, 4);
		return;
	}
	char buf[64];
	if (isReading())
	{
		// Eight hex digits are the most that is written; ten also admits a "0x" in front, which
		// "%x" accepts. A token that is not hex gives 0.
		readToken(buf, 10);
		unsigned int v = 0;
		if (std::sscanf(buf, "%x", &v) == 1)
			b = v;
		else
			b = 0;
	}
	else
	{
		std::snprintf(buf, sizeof(buf), "%x", b);
		writeToken(buf);
	}
}

// ---------------------------------------------------------------------------------------------
// Position, size and buffer management

bool CMemStream::seek(sint32 offset, SeekOrigin origin)
{
	// While writing, the length is the position itself. A writer at 10 that seeks back to 4 has a
	// length of 4 from then on and cannot seek forward to 10 again. A refused seek leaves the
	// position alone.
	const sint64 len = sint64(length());
	switch (origin)
	{
		case begin:
			if (offset > len || offset < 0)
				return false;
			_Buffer.Pos = uint32(offset);
			break;
		case current:
		{
			// Added in 64 bits, so a large offset cannot wrap back into the valid range.
			sint64 target = sint64(getPos()) + offset;
			if (target > len || target < 0)
				return false;
			_Buffer.Pos = uint32(target);
			break;
		}
		case end:
			// Offsets from the end are zero or negative: -4 in a stream of 100 bytes gives 96.
			if (offset < -len || offset > 0)
				return false;
			_Buffer.Pos = uint32(len + offset);
			break;
		default:
			return false;
	}
	return true;
}

sint32 CMemStream::getPos() const
{
	return sint32(_Buffer.Pos);
}

uint32 CMemStream::getStreamSize() const
{
	return isReading() ? length() : 0;
}

uint32 CMemStream::getBytePos() const
{
	return _Buffer.Pos;
}

uint32 CMemStream::length() const
{
	return isReading() ? _Buffer.getBuffer().size() : getBytePos();
}

const uint8* CMemStream::buffer() const
{
	return _Buffer.getBuffer().getPtr();
}

// On an output stream this also makes the length 0, and the next write overwrites from the start.
void CMemStream::resetBufPos()
{
	_Buffer.Pos = 0;
}

void CMemStream::clear()
{
	resetPointerTable();
	// Streams that share the old bytes keep them. An output stream gets its default capacity back,
	// an input stream ends up with no bytes.
	CObjectVector<uint8, false>& bytes = _Buffer.getEmptyBufferForWrite();
	bytes.clear();
	if (!isReading())
		bytes.resize(_DefaultCapacity);
	_Buffer.Pos = 0;
	_StreamName.clear();
}

std::string CMemStream::getStreamName() const
{
	return _StreamName;
}

// Lets the caller write len bytes straight into the buffer. The pointer holds only until the
// buffer is next resized or replaced. A length of 0 returns null and leaves the old bytes, so
// callers treat that case themselves.
uint8* CMemStream::prepareFillBuffer(uint32 len)
{
	if (len == 0)
		return nullptr;
	CObjectVector<uint8, false>& bytes = _Buffer.getEmptyBufferForWrite();
	bytes.resize(len);
	_Buffer.Pos = 0;
	return bytes.getPtr();
}

void CMemStream::switchMode()
{
	resetPointerTable();
	if (isReading())
	{
		setReading(false);
		// Writing goes on behind the bytes that were readable.
		_Buffer.Pos = _Buffer.getBuffer().size();
	}
	else
	{
		setReading(true);
		// Cuts off the spare capacity, since a reader takes the buffer size as the length: 5 bytes
		// written into a buffer of 64 leave 5. If the sizes agree, shared bytes need not be
		// copied.
		if (_Buffer.getBuffer().size() != _Buffer.Pos)
			_Buffer.getBufferForWrite().resize(_Buffer.Pos);
		_Buffer.Pos = 0;
	}
}

void CMemStream::fillFrom(const uint8* src, uint32 len)
{
	if (len == 0)
	{
		// Filled with nothing: no bytes to read, whatever it held before.
		_Buffer.getEmptyBufferForWrite().clear();
		_Buffer.Pos = 0;
		return;
	}
	const CObjectVector<uint8, false>& current = _Buffer.getBuffer();
	if (src >= current.getPtr() && src < current.getPtr() + current.size())
	{
		// A part of this stream's own bytes: copy it out before the bytes are reallocated.
		std::vector<uint8> copy(src, src + len);
		CObjectVector<uint8, false>& bytes = _Buffer.getEmptyBufferForWrite();
		bytes.resize(len);
		std::memcpy(bytes.getPtr(), copy.data(), len);
	}
	else
	{
		CObjectVector<uint8, false>& bytes = _Buffer.getEmptyBufferForWrite();
		bytes.resize(len);
		std::memcpy(bytes.getPtr(), src, len);
	}
	// A reader starts at the first byte; a writer appends after the filled ones.
	_Buffer.Pos = isReading() ? 0 : len;
}

void CMemStream::resize(uint32 size)
{
	// The position does not move, so for an output stream only the capacity changes and the length
	// stays the same.
	if (size != length())
		_Buffer.getBufferForWrite().resize(size);
}

std::string CMemStream::dumpBytes(bool hexFormat) const
{
	std::string s;
	const uint32 len = std::min(length(), _Buffer.getBuffer().size());
	const uint8* p = _Buffer.getBuffer().getPtr();
	for (uint32 i = 0; i < len; ++i)
	{
		if (hexFormat)
		{
			char buf[8];
			// "%2X" pads with a blank, not a zero: the byte 10 appears as " A ". In the other
			// format a byte below 32 becomes a dot.
			std::snprintf(buf, sizeof(buf), "%2X ", p[i]);
			s += buf;
		}
		else
			s += p[i] < 32 ? '.' : char(p[i]);
	}
	return s;
}

// ---------------------------------------------------------------------------------------------
// A memory stream embedded in another stream

void IStream::serialMemStream(CMemStream& b)
{
	if (isReading())
	{
		uint32 len = 0;
		serial(len);
		if (len == 0)
		{
			// An empty embedded stream: nothing of the target's old bytes stays.
			b.clear();
			b.resetBufPos();
			return;
		}
		// With a known size, the announced length is checked before the target allocates it, and
		// the bytes then go directly into the target's buffer.
		if (getStreamSize() != 0)
		{
			checkAvailableSize(len);
			uint8* dst = b.prepareFillBuffer(len);
			serialBuffer(dst, len);
		}
		else
		{
			// Size unknown: read what is really there before sizing the target.
			std::vector<uint8> bytes;
			readBoundedBlock(bytes, len);
			uint8* dst = b.prepareFillBuffer(len);
			std::memcpy(dst, bytes.data(), len);
		}
		b.resetBufPos();
	}
	else
	{
		// The written length, not the capacity, so unused bytes of b are not embedded.
		uint32 len = b.length();
		serial(len);
		// serialBuffer serves both directions and so takes a non-const pointer; when writing, it
		// only reads from it.
		if (len)
			serialBuffer(const_cast<uint8*>(b.buffer()), len);
	}
}

} // namespace VXMISC
