// The header words of packed sheet files and the recompute progress line.
#include "vyx/dorvain/load_form.h"

#include <cstdio>

const VXMISC::uint32 PackedSheetHeader = (VXMISC::uint32(0x50) << 24) | (VXMISC::uint32(0x4B) << 16) |
                                         (VXMISC::uint32(0x53) << 8) | VXMISC::uint32(0x48); // "PKSH"
const VXMISC::uint32 PackedSheetVersion = 5;

namespace VXDORVAIN
{

std::string packedSheetProgress(VXMISC::uint32 j, VXMISC::uint32 count, VXMISC::sint64 elapsed)
{
	char text[128];
	VXMISC::sint64 remaining = j ? (VXMISC::sint64(count - j) * elapsed / VXMISC::sint64(j)) / 1000 : 0;
	snprintf(text, sizeof(text), "%.0f%% completed (%d/%d), %d seconds remaining", double(j) * 100.0 / double(count),
	         int(j), int(count), int(remaining));
	return text;
}

} // namespace VXDORVAIN
