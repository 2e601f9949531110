// Host stand-in: the chunked scene save and load streams. A chunk is its 16-bit id, its 32-bit
// payload length, then the payload, little-endian; chunks nest.
#ifndef VX_HOST_CHUNK_IO_H
#define VX_HOST_CHUNK_IO_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "host/max_types.h"

using IOResult = int;
constexpr IOResult IO_OK = 0, IO_END = 1, IO_ERROR = 2;
using USHORT = unsigned short;

class VXHOST_API ISave
{
public:
	void BeginChunk(USHORT id);
	void EndChunk();
	IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit);
	IOResult WriteCString(const char* s);
	// A 16-bit string with its terminating zero.
	IOResult WriteWString(const char16_t* s);
	IOResult WriteWString(const std::u16string& s) { return WriteWString(s.c_str()); }
	const std::vector<uint8_t>& Bytes() const { return _Bytes; }
	bool Complete() const { return _Open.empty(); }

private:
	std::vector<uint8_t> _Bytes;
	std::vector<size_t> _Open; // where each open chunk's length field is
};

class VXHOST_API ILoad
{
public:
	explicit ILoad(std::vector<uint8_t> bytes);
	// IO_OK with the next chunk opened, IO_END when the current chunk has no more, IO_ERROR when a
	// chunk claims more than its parent holds.
	IOResult OpenChunk();
	USHORT CurChunkID() const { return _Frames.empty() ? 0 : _Frames.back().Id; }
	// The id of the chunk OpenChunk would open next, without opening it; 0 when there is none.
	USHORT PeekNextChunkID() const;
	ULONG CurChunkLength() const { return _Frames.empty() ? 0 : ULONG(_Frames.back().End - _Frames.back().Start); }
	// Closes the current chunk, skipping what was not read.
	IOResult CloseChunk();
	// A read past the end of the current chunk is an error and reads nothing.
	IOResult Read(void* buf, ULONG nbytes, ULONG* nread);
	IOResult ReadCStringChunk(char** s);
	// A 16-bit string up to its zero; the text lives as long as the stream.
	IOResult ReadWStringChunk(char16_t** s);
	// Marks the scene as made by an older version: the host warns when it is saved again.
	void SetObsolete() { _Obsolete = true; }
	bool IsObsolete() const { return _Obsolete; }

private:
	struct Frame
	{
		USHORT Id;
		size_t Start, End;
	};
	size_t limit() const { return _Frames.empty() ? _Bytes.size() : _Frames.back().End; }
	std::vector<uint8_t> _Bytes;
	std::vector<Frame> _Frames;
	size_t _Pos = 0;
	std::vector<std::vector<char>> _Strings;
	std::list<std::u16string> _WStrings; // stable addresses
	bool _Obsolete = false;
};

#endif
