// A byte-vector stream for the maths and bitmap tests: writes append, reads check the end.
#ifndef VX_MATHS_TEST_STREAM_H
#define VX_MATHS_TEST_STREAM_H

#include <cstring>
#include <vector>

#include "vyx/misc/stream.h"

namespace VXTEST
{

class CByteStream : public VXMISC::IStream
{
public:
	CByteStream() : IStream(false) {}
	explicit CByteStream(std::vector<VXMISC::uint8> bytes) : IStream(true), Bytes(std::move(bytes)) {}

	std::vector<VXMISC::uint8> Bytes;
	VXMISC::uint32 Pos = 0;

	// Read back what was written, from the start.
	void rewindForReading()
	{
		setReading(true);
		Pos = 0;
	}

	void serialBuffer(VXMISC::uint8* buf, VXMISC::uint32 len) override
	{
		if (isReading())
		{
			if (size_t(Pos) + len > Bytes.size())
				throw VXMISC::EStreamOverflow();
			if (len)
				std::memcpy(buf, Bytes.data() + Pos, len);
		}
		else
		{
			if (size_t(Pos) + len > Bytes.size())
				Bytes.resize(size_t(Pos) + len);
			if (len)
				std::memcpy(Bytes.data() + Pos, buf, len);
		}
		Pos += len;
	}

	void serialBit(bool& bit) override
	{
		VXMISC::uint8 v = bit ? 1 : 0;
		serialBuffer(&v, 1);
		bit = v != 0;
	}

	bool seek(VXMISC::sint32 offset, SeekOrigin origin) override
	{
		long long base = origin == begin ? 0 : origin == current ? Pos : (long long)Bytes.size();
		long long p = base + offset;
		if (p < 0 || p > (long long)Bytes.size())
			return false;
		Pos = VXMISC::uint32(p);
		return true;
	}

	VXMISC::sint32 getPos() const override { return VXMISC::sint32(Pos); }
	VXMISC::uint32 getStreamSize() const override { return VXMISC::uint32(Bytes.size()); }
};

} // namespace VXTEST

#endif
