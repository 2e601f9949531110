// The memory stream with the few conveniences the maths and bitmap tests use.
#ifndef VX_MATHS_TEST_STREAM_H
#define VX_MATHS_TEST_STREAM_H

#include <vector>

#include "vyx/misc/mem_stream.h"

namespace VXTEST
{

class CByteStream : public VXMISC::CMemStream
{
public:
	// An output stream.
	CByteStream() : CMemStream(false) {}
	// An input stream over the given bytes.
	explicit CByteStream(const std::vector<VXMISC::uint8>& bytes) : CMemStream(true)
	{
		fillFrom(bytes.data(), VXMISC::uint32(bytes.size()));
	}

	std::vector<VXMISC::uint8> bytes() const
	{
		const VXMISC::uint8* p = buffer();
		return p ? std::vector<VXMISC::uint8>(p, p + length()) : std::vector<VXMISC::uint8>();
	}

	// Reads back what was written, from the start.
	void rewindForReading() { switchMode(); }
	bool atEnd() const { return VXMISC::uint32(getPos()) == length(); }
};

} // namespace VXTEST

#endif
