// Integer texts of the Kest files, with the 32-bit results the files were made with (the reals
// go through the engine's number texts, vyx/misc/number_text.h).
#ifndef VX_KEST_KEST_TEXT_H
#define VX_KEST_KEST_TEXT_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXKEST
{
namespace KestText
{

// atoi: leading blanks, sign, decimal digits; 0 without digits; saturated to 32 bits.
VXMISC::sint32 toInt(const char* text);

// strtoul in base 10 with a 32-bit unsigned long: a minus sign negates modulo 2^32, a value
// beyond 32 bits gives 0xFFFFFFFF; 0 without digits.
VXMISC::uint32 toUInt(const char* text);

// Reads one "%u" field at p (leading blanks, sign, digits) with the rules of toUInt and moves p
// past it; false, p unchanged, when no digit follows.
bool scanUInt(const char*& p, VXMISC::uint32& result);

} // namespace KestText
} // namespace VXKEST

#endif
