// Row conversions shared by the image readers.
#ifndef VX_PIXEL_ROWS_H
#define VX_PIXEL_ROWS_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// A row of 3-byte pixels to 4-byte RGBA ones with an opaque alpha: R G B kept, or B G R swapped
// to R G B. src may be dst + width (the row read into its last three quarters): each pixel is
// read before the bytes it overwrites.
void expandRow3To4(const uint8* src, uint32 width, uint8* dst, bool swapRedBlue);

} // namespace VXMISC

#endif
