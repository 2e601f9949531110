/*
 * Writes and reads a byte stream of nested chunks: a 16-bit id and a 32-bit payload length, both
 * low byte first, then the payload. The writer leaves room for the length when a chunk begins and
 * fills it in when the chunk ends, so begins and ends must pair like brackets. The reader keeps a
 * stack of open chunks and checks its reads against limit() before it touches the bytes.
 */
#include <cstring>

#include "host/chunk_io.h"

void ISave::BeginChunk(USHORT id)
{
	_Bytes.push_back(uint8_t(id & 0xff));
	_Bytes.push_back(uint8_t(id >> 8));
	// An offset is kept rather than a pointer, since _Bytes may reallocate while the payload
	// grows.
	_Open.push_back(_Bytes.size());
	_Bytes.insert(_Bytes.end(), 4, 0);
}

void ISave::EndChunk()
{
	if (_Open.empty())
		return;
	size_t at = _Open.back();
	_Open.pop_back();
	// The length counts the payload only. A chunk begun at offset 0 with 3 bytes written has at =
	// 2 and 9 bytes in all, so 9 - 2 - 4 = 3. Headers of inner chunks count towards the outer
	// length.
	uint32_t len = uint32_t(_Bytes.size() - at - 4);
	for (int i = 0; i < 4; ++i)
		_Bytes[at + size_t(i)] = uint8_t(len >> (8 * i));
}

IOResult ISave::Write(const void* buf, ULONG n, ULONG* written)
{
	if (!buf && n)
		return IO_ERROR;
	auto* p = static_cast<const uint8_t*>(buf);
	_Bytes.insert(_Bytes.end(), p, p + n);
	if (written)
		*written = n;
	return IO_OK;
}

IOResult ISave::WriteCString(const char* s)
{
	ULONG w;
	// The terminating zero is written too, so a null or empty string becomes a single zero byte.
	return Write(s ? s : "", ULONG(std::strlen(s ? s : "") + 1), &w);
}

ILoad::ILoad(std::vector<uint8_t> bytes) : _Bytes(std::move(bytes)) {}

IOResult ILoad::OpenChunk()
{
	size_t end = limit();
	if (_Pos == end)
		return IO_END;
	// Stopping exactly at the limit is a normal end, but 1 to 5 leftover bytes cannot hold a
	// header.
	if (end - _Pos < 6)
		return IO_ERROR;
	USHORT id = USHORT(_Bytes[_Pos] | (_Bytes[_Pos + 1] << 8));
	uint32_t len = 0;
	for (int i = 0; i < 4; ++i)
		len |= uint32_t(_Bytes[_Pos + 2 + size_t(i)]) << (8 * i);
	size_t start = _Pos + 6;
	// Comparing with the remaining room avoids an overflow in start + len and keeps an inner chunk
	// within its outer one.
	if (len > end - start)
		return IO_ERROR;
	_Frames.push_back(Frame{id, start, start + len});
	_Pos = start;
	return IO_OK;
}

USHORT ILoad::PeekNextChunkID() const
{
	const size_t end = limit();
	if (_Pos >= end || end - _Pos < 6)
		return 0;
	return USHORT(_Bytes[_Pos] | (_Bytes[_Pos + 1] << 8));
}

IOResult ILoad::CloseChunk()
{
	if (_Frames.empty())
		return IO_ERROR;
	// The position jumps to the chunk's end however much was read, so unknown or unread payload is
	// skipped.
	_Pos = _Frames.back().End;
	_Frames.pop_back();
	return IO_OK;
}

IOResult ILoad::Read(void* buf, ULONG n, ULONG* nread)
{
	if (nread)
		*nread = 0;
	if (n > limit() - _Pos || (!buf && n))
		return IO_ERROR;
	std::memcpy(buf, _Bytes.data() + _Pos, n);
	_Pos += n;
	if (nread)
		*nread = n;
	return IO_OK;
}

IOResult ILoad::ReadCStringChunk(char** s)
{
	size_t end = limit();
	const void* zero = std::memchr(_Bytes.data() + _Pos, 0, end - _Pos);
	if (!zero || !s)
		return IO_ERROR;
	size_t len = size_t(static_cast<const uint8_t*>(zero) - (_Bytes.data() + _Pos)) + 1;
	_Strings.emplace_back(_Bytes.begin() + long(_Pos), _Bytes.begin() + long(_Pos + len));
	_Pos += len;
	*s = _Strings.back().data();
	return IO_OK;
}

IOResult ISave::WriteWString(const char16_t* s)
{
	const std::u16string text = s ? s : u"";
	for (char16_t c : text)
	{
		_Bytes.push_back(uint8_t(c & 0xff));
		_Bytes.push_back(uint8_t(c >> 8));
	}
	_Bytes.push_back(0);
	_Bytes.push_back(0);
	return IO_OK;
}

IOResult ILoad::ReadWStringChunk(char16_t** s)
{
	if (!s)
		return IO_ERROR;
	const size_t end = limit();
	std::u16string text;
	for (size_t at = _Pos; at + 1 < end; at += 2)
	{
		const char16_t c = char16_t(_Bytes[at] | (_Bytes[at + 1] << 8));
		if (c == 0)
		{
			// The position moves only once the terminator is found, so a failed read leaves it
			// where it was.
			_Pos = at + 2;
			_WStrings.push_back(std::move(text));
			*s = _WStrings.back().data();
			return IO_OK;
		}
		text.push_back(c);
	}
	return IO_ERROR; // no terminating zero in the chunk
}
