/*
 * Turns decimal text into 32-bit integers, with results that do not depend on the width of the
 * platform's long. One scanner collects the sign, a 64-bit magnitude and an overflow flag; the
 * signed and unsigned conversions then clamp or wrap these to 32 bits. Text after the digits is
 * ignored, and text without digits gives 0, or false from the field scanner.
 */
#include "kest_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace VXKEST
{
namespace KestText
{

namespace
{
bool isBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leading blanks, an optional sign and the decimal digits: the magnitude saturated at 2^64 - 1.
bool scanDigits(const char*& p, bool& negative, VXMISC::uint64& magnitude, bool& overflow)
{
	const char* s = p;
	while (isBlank(*s))
		++s;
	negative = false;
	if (*s == '+' || *s == '-')
	{
		negative = *s == '-';
		++s;
	}
	if (*s < '0' || *s > '9')
		return false;
	magnitude = 0;
	overflow = false;
	for (; *s >= '0' && *s <= '9'; ++s)
	{
		VXMISC::uint64 digit = VXMISC::uint64(*s - '0');
		// Tested before multiplying, so the 64-bit product cannot wrap. The flag stays set once
		// raised and the magnitude means nothing from then on, so callers test the flag first.
		if (magnitude > (std::numeric_limits<VXMISC::uint64>::max() - digit) / 10)
			overflow = true;
		else
			magnitude = magnitude * 10 + digit;
	}
	p = s;
	return true;
}

VXMISC::uint32 toUInt32(bool negative, VXMISC::uint64 magnitude, bool overflow)
{
	// The limit applies before the sign: -1 gives 0xFFFFFFFF by wrapping, -4294967296 gives the
	// same value by clamping.
	if (overflow || magnitude > 0xFFFFFFFFull)
		return 0xFFFFFFFFu;
	VXMISC::uint32 v = VXMISC::uint32(magnitude);
	return negative ? VXMISC::uint32(0u - v) : v;
}
} // namespace

namespace
{
// The sign and digits of a whole text; false for a null text or one without digits.
bool scanText(const char* text, bool& negative, VXMISC::uint64& magnitude, bool& overflow)
{
	const char* p = text;
	return text && scanDigits(p, negative, magnitude, overflow);
}
} // namespace

VXMISC::sint32 toInt(const char* text)
{
	bool negative, overflow;
	VXMISC::uint64 magnitude;
	if (!scanText(text, negative, magnitude, overflow))
		return 0;
	if (negative)
	{
		if (overflow || magnitude > 0x80000000ull)
			return std::numeric_limits<VXMISC::sint32>::min();
		// Negated in 64 bits, because 2147483648 has no positive 32-bit form.
		return VXMISC::sint32(-VXMISC::sint64(magnitude));
	}
	if (overflow || magnitude > 0x7FFFFFFFull)
		return std::numeric_limits<VXMISC::sint32>::max();
	return VXMISC::sint32(magnitude);
}

VXMISC::uint32 toUInt(const char* text)
{
	bool negative, overflow;
	VXMISC::uint64 magnitude;
	if (!scanText(text, negative, magnitude, overflow))
		return 0;
	return toUInt32(negative, magnitude, overflow);
}

bool scanUInt(const char*& p, VXMISC::uint32& result)
{
	bool negative, overflow;
	VXMISC::uint64 magnitude;
	if (!scanDigits(p, negative, magnitude, overflow))
		return false;
	result = toUInt32(negative, magnitude, overflow);
	return true;
}

} // namespace KestText
} // namespace VXKEST
