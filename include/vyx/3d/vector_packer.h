// Lists of 16-bit values packed in a bit stream: the first value whole, then each one as the
// difference from the one before in the narrowest of three widths, or whole when none holds it,
// runs of one kind sharing one header.
#ifndef VX3D_VECTOR_PACKER_H
#define VX3D_VECTOR_PACKER_H

#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
class CBitMemStream;
} // namespace VXMISC

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint16;
using VXMISC::uint32;

class CVectorPacker
{
public:
	// Writes or reads values; bitSize: the widths of formats 0 to 2 (differences) and 3 (whole
	// values), each 1 to 32 bits. Writing refuses a value wider than the whole-value width.
	void serialPackedVector16(std::vector<uint16>& values, VXMISC::IStream& f, const uint32 bitSize[4]);

	// Appends to the current group, written first when the format changes or it holds 255.
	void addValue(uint32 format, sint32 value, VXMISC::CBitMemStream& bits);
	void flush(VXMISC::CBitMemStream& bits);
	void writeSimpleValue(VXMISC::CBitMemStream& bits, sint32 value);
	void readSimpleValue(uint32 format, std::vector<uint16>& values, VXMISC::CBitMemStream& bits);

private:
	std::vector<sint32> _LastDeltas;
	uint32 _LastTag = 0xFFFFFFFF;
	uint32 _ReadIndex = 0;
	uint32 _Bits[4] = {0, 0, 0, 0};
};

} // namespace VX3D

#endif
