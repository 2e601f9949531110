// The floating-point control word's exception mask. A set bit masks that exception (the
// processor gives a default result); a clear bit asks for a trap. The word is kept as set, but
// traps are only armed on request: the libraries of this platform (the GL rasteriser, the font
// engine) raise those flags in their normal work.
#ifndef VX_WIN_FLOAT_CONTROL_H
#define VX_WIN_FLOAT_CONTROL_H

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

using VXMISC::uint32;

enum : uint32
{
	FpInvalid = 0x10,
	FpDenormal = 0x80000,
	FpZeroDivide = 0x08,
	FpOverflow = 0x04,
	FpUnderflow = 0x02,
	FpInexact = 0x01,
	FpExceptionMask = FpInvalid | FpDenormal | FpZeroDivide | FpOverflow | FpUnderflow | FpInexact
};

// Sets the bits of mask to those of value (exception bits only) and returns the new word; a
// null mask only reads it. Every exception is masked at start.
VX_EXPORT uint32 controlFp(uint32 value, uint32 mask);

// Whether unmasked exceptions really trap on this thread from now on (off by default).
VX_EXPORT void armFloatingPointTraps(bool arm);
VX_EXPORT bool floatingPointTrapsArmed();

} // namespace VXWIN

#endif
