// Numbers as text in the "C" conventions (a point before the decimals, no grouping), whatever
// the locale of the process or of the thread: the one formatter and parser of reals of the
// engine. Configuration save and display, the XML streams, the memory stream's string mode,
// toString, Kest and the form sheets all go through it; nothing here reads or changes a locale.
#ifndef VX_NUMBER_TEXT_H
#define VX_NUMBER_TEXT_H

#include <cstdarg>
#include <cstddef>
#include <string>

#include "vyx/misc/common.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// printf's "%.*f": fixed notation with that many decimals ("%f" by default).
std::string formatFixed(double value, uint32 decimals = 6);

// One printf conversion of a real, as printf writes it in the "C" locale: '%', the flags
// "-+ #0", a width, a precision, an optional 'l' or 'L', and one of f F e E g G a A ("%f",
// "%.10f", "%08.3g", "%+e"). A text that is not such a conversion gives the empty string.
std::string formatReal(const char* conversion, double value);

// vsnprintf in the "C" conventions: the real conversions through formatReal, the others as
// the C library writes them (the grouping flag ' groups nothing, as in the "C" locale). Same
// result and the same cut as vsnprintf: the length of the whole text, the buffer always
// terminated within its size, -1 for a format it cannot read.
int vformatC(char* buffer, size_t size, const char* format, va_list args);
int formatC(char* buffer, size_t size, const char* format, ...) VX_PRINTF(3, 4);

// strtod in the "C" locale: leading blanks, a sign, then a decimal number (digits with an
// optional point and exponent), a hexadecimal one ("0x", digits, optional 'p' exponent), inf,
// infinity or nan; 0 when nothing reads. A value out of range gives plus or minus HUGE_VAL, or
// 0 when too small. end, when given, receives the first character not read (text itself when
// nothing reads).
double scanDouble(const char* text, const char** end = nullptr);
// strtof: the same rounded once to a float.
float scanFloat(const char* text, const char** end = nullptr);

// The start of a number as the C library reads one: past the leading blanks (space, tab, line
// feed, vertical tab, form feed, carriage return) and one sign; negative tells which sign it was.
const char* skipBlanksAndSign(const char* text, bool& negative);

} // namespace VXMISC

#endif
