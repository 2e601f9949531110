// Fixed-size types of the engine. Every serialised field uses these, whatever the word size.
#ifndef VX_TYPES_H
#define VX_TYPES_H

#include <cstddef>
#include <cstdint>

namespace VXMISC
{

using sint8 = std::int8_t;
using uint8 = std::uint8_t;
using sint16 = std::int16_t;
using uint16 = std::uint16_t;
using sint32 = std::int32_t;
using uint32 = std::uint32_t;
using sint64 = std::int64_t;
using uint64 = std::uint64_t;

using sint = int;
using uint = unsigned int;

// 16-bit character of ucstring (wchar_t is 32 bits here).
using ucchar = char16_t;

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE float sizes expected");

} // namespace VXMISC

// Symbol exported from a shared library (everything else is hidden).
#define VX_EXPORT __attribute__((visibility("default")))

#endif
