// The engine's integer names, used unqualified throughout the form-sheet module.
#ifndef VX_DORVAIN_TYPES_DORVAIN_H
#define VX_DORVAIN_TYPES_DORVAIN_H

#include "vyx/misc/types_vx.h"

namespace VXDORVAIN
{
using VXMISC::sint16;
using VXMISC::sint32;
using VXMISC::sint8;
using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint8;
} // namespace VXDORVAIN

#endif
