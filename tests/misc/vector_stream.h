// A small byte-vector stream for the serialisation tests.
#ifndef VX_TEST_VECTOR_STREAM_H
#define VX_TEST_VECTOR_STREAM_H

#include <cstring>
#include <string>
#include <vector>

#include "vyx/misc/stream.h"

namespace VXTEST
{

// Serialises to and from a byte vector, so tests can write data, inspect or damage the bytes and
// read them back. Writing appends to the end of Bytes and leaves Pos alone; reading copies from
// Pos and moves it forward. A round trip writes first, then calls rewindForReading() before
// serialising the same values again. The derived XML stream stores its bytes the same way and also
// logs the structure calls it receives.
class CVectorStream : public VXMISC::IStream
{
public:
	using IStream::serial;

	// knownSize false: the stream reports size 0 (unknown), as XML and network streams do.
	explicit CVectorStream(bool input = false, std::vector<VXMISC::uint8> bytes = {}, bool knownSize = true,
	                       std::string name = "test.bin")
	    : IStream(input), Bytes(std::move(bytes)), KnownSize(knownSize), Name(std::move(name))
	{
	}

	void serialBuffer(VXMISC::uint8* buf, VXMISC::uint32 len) override
	{
		if (isReading())
		{
			// The check comes before the copy, so a read that overflows throws with buf and Pos
			// unchanged.
			if (Bytes.size() - Pos < len)
				throw VXMISC::EStreamOverflow();
			// An empty vector may return a null data(), which memcpy must not be given even for
			// zero bytes.
			if (len)
				std::memcpy(buf, Bytes.data() + Pos, len);
			Pos += len;
		}
		else
			Bytes.insert(Bytes.end(), buf, buf + len);
	}

	void serialBit(bool& bit) override
	{
		// One path serves both directions: a read replaces b, while a write leaves it alone and
		// hands the same bit back.
		VXMISC::uint8 b = bit ? 1 : 0;
		serialBuffer(&b, 1);
		bit = b != 0;
	}

	bool seek(VXMISC::sint32 offset, SeekOrigin origin) override
	{
		// Signed 64-bit arithmetic lets an offset go backwards: from current position 10, offset
		// -4 gives 6.
		size_t base = origin == begin ? 0 : origin == current ? Pos : Bytes.size();
		Pos = size_t(VXMISC::sint64(base) + offset);
		return true;
	}
	VXMISC::sint32 getPos() const override { return VXMISC::sint32(Pos); }
	VXMISC::uint32 getStreamSize() const override { return KnownSize ? VXMISC::uint32(Bytes.size()) : 0; }
	std::string getStreamName() const override { return Name; }

	// Switches to reading the bytes written, from the start.
	void rewindForReading()
	{
		setReading(true);
		resetPointerTable();
		Pos = 0;
	}

	std::vector<VXMISC::uint8> Bytes;
	size_t Pos = 0;
	bool KnownSize;
	std::string Name;
};

// Records the XML structure calls of a stream in XML mode.
class CRecordingXmlStream : public CVectorStream
{
public:
	explicit CRecordingXmlStream(bool input = false, std::vector<VXMISC::uint8> bytes = {})
	    : CVectorStream(input, std::move(bytes))
	{
		setXmlMode(true);
	}
	// One entry per call, in call order: "<name" for a push begin, ">" for a push end, "/" for a
	// pop and "@name" for an attribute.
	std::vector<std::string> Events;

protected:
	bool xmlPushBeginInternal(const char* name) override
	{
		Events.push_back(std::string("<") + name);
		return true;
	}
	bool xmlPushEndInternal() override
	{
		Events.push_back(">");
		return true;
	}
	bool xmlPopInternal() override
	{
		Events.push_back("/");
		return true;
	}
	bool xmlSetAttribInternal(const char* name) override
	{
		Events.push_back(std::string("@") + name);
		return true;
	}
};

} // namespace VXTEST

#endif
