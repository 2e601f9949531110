// Grid cell coordinates from floored or ceiled world values.
#ifndef VX_PACS_CELL_COORD_H
#define VX_PACS_CELL_COORD_H

#include "vyx/misc/types_vx.h"

namespace VXPACS
{

// Far values (and NaN) are clamped instead of overflowing the integer conversion.
inline VXMISC::sint32 cellCoord(double v)
{
	if (!(v > -1.0e9))
		return -1000000000;
	if (!(v < 1.0e9))
		return 1000000000;
	return VXMISC::sint32(v);
}

} // namespace VXPACS

#endif
