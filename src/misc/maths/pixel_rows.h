// Row conversions shared by the image readers.
#ifndef VX_PIXEL_ROWS_H
#define VX_PIXEL_ROWS_H

#include <cstddef>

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
// read before the bytes it overwrites. Streamed, the stores go around the cache as streamRow's
// (src must not overlap dst then).
void expandRow3To4(const uint8* src, uint32 width, uint8* dst, bool swapRedBlue, bool streamed = false);

// A row of 8-bit palette indices to the 4-byte pixels of table (each entry's bytes in memory
// order). src may be dst + 3 * width (the row read into its last quarter): each index is read
// before the bytes it overwrites.
void expandRowIndexed(const uint8* src, uint32 width, const uint32* table, uint8* dst);

// n bytes from src, which is in the cache, to dst with stores that go around it: for rows of a
// large image that is not read while it is written, whose lines would push out the decoder's own.
// Only the lines wholly inside dst are streamed; those it shares with its neighbours go through
// the cache, as the neighbours' own stores do.
void streamRow(uint8* dst, const uint8* src, size_t n);

// Makes the streamed stores of this thread (streamRow, the streamed conversions) visible; due
// once the rows are whole.
void fenceRows();

// The high byte of each of n big-endian 16-bit samples; streamed as streamRow.
void highBytes16(const uint8* src, size_t n, uint8* dst, bool streamed);

// The orientation (1 to 8) that the first directory of an Exif block's TIFF data gives; 1 when it
// gives none or the data is damaged.
uint32 exifOrientation(const uint8* tiff, size_t size);

} // namespace VXMISC

#endif
