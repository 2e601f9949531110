/*
 * Formats a printf-style message into a 256-byte buffer, cutting longer text, and throws it as
 * EPacsError.
 */
#include "vyx/pacs/pacs_error.h"

#include <cstdarg>
#include <cstdio>

namespace VXPACS
{

void throwPacsError(const char* format, ...)
{
	char text[256];
	va_list args;
	va_start(args, format);
	int n = vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	if (n < 0)
		text[0] = '\0';
	throw EPacsError(text);
}

} // namespace VXPACS
