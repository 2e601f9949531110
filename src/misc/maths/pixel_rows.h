// Row conversions shared by the image readers.
#ifndef VX_PIXEL_ROWS_H
#define VX_PIXEL_ROWS_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IStream;

// The bytes of f from its position on, when f is a plain memory stream being read in binary form,
// so that a reader can decode them where they lie instead of copying them out first; null (and
// available 0) for any other stream.
const uint8* bytesInMemory(IStream& f, uint32& available);

// A row of 3-byte pixels to 4-byte RGBA ones with an opaque alpha: R G B kept, or B G R swapped
// to R G B. src may be dst + width (the row read into its last three quarters): each pixel is
// read before the bytes it overwrites.
void expandRow3To4(const uint8* src, uint32 width, uint8* dst, bool swapRedBlue);

// A row of 8-bit palette indices to the 4-byte pixels of table (each entry's bytes in memory
// order). src may be dst + 3 * width (the row read into its last quarter): each index is read
// before the bytes it overwrites.
void expandRowIndexed(const uint8* src, uint32 width, const uint32* table, uint8* dst);

} // namespace VXMISC

#endif
