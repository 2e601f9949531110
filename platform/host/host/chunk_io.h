// Host stand-in: the chunked scene save and load streams. A chunk is its 16-bit id, its 32-bit
// payload length, then the payload, little-endian; chunks nest.
#ifndef VX_HOST_CHUNK_IO_H
#define VX_HOST_CHUNK_IO_H

#include <cstdint>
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
	ULONG CurChunkLength() const { return _Frames.empty() ? 0 : ULONG(_Frames.back().End - _Frames.back().Start); }
	// Closes the current chunk, skipping what was not read.
	IOResult CloseChunk();
	// A read past the end of the current chunk is an error and reads nothing.
	IOResult Read(void* buf, ULONG nbytes, ULONG* nread);
	IOResult ReadCStringChunk(char** s);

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
};

#endif
