// Conversions between form value texts and the basic types.
#include "vyx/dorvain/value_conversion.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dorvain_private.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXDORVAIN
{

namespace
{

// Does nothing without a sink, so a caller who needs no message can pass an empty one; the false
// returned by the conversion then stands alone as the report.
void fail(const TConvertSink& sink, const char* text, const char* typeName)
{
	if (!sink)
		return;
	char message[MessageSize];
	// snprintf cuts the message at MessageSize and still ends it with a zero, so a text of any
	// length can be quoted.
	snprintf(message, sizeof(message), "Can't convert the string \"%s\" in %s.", text, typeName);
	sink(message);
}

// One number as a 32-bit float; false for no number or not-a-number.
bool readFloat(const char* text, float& value)
{
	const char* end = text;
	const float f = scanFloat(text, &end);
	// Only the start of the text has to be a number, since what follows it isn't looked at.
	// Not-a-number is refused here because it would pass both bound tests of clampTruncate, and
	// its cast to an integer is undefined.
	if (end == text || std::isnan(f))
		return false;
	value = f;
	return true;
}

// Clamped to [low, high], then truncated toward zero.
template <class T> T clampTruncate(float value, double low, double high)
{
	// The bounds are compared as doubles because a float can't hold 2147483647: it would round to
	// 2147483648, and the cast of that value to sint32 would overflow. With the bounds 0 and 255,
	// 300 gives 255, -3.5 gives 0 and 12.9 gives 12; infinities end on a bound.
	double d = value;
	if (d <= low)
		return T(low);
	if (d >= high)
		return T(high);
	return T(std::trunc(d));
}

// Shared by the integer overloads, which differ in bounds and reported name. A number out of range
// is clamped and counts as a success; only a null text or one without a number fails, and result
// then keeps its old value.
template <class T>
bool convertInteger(T& result, const char* text, const TConvertSink& sink, const char* typeName, double low,
                    double high)
{
	float value;
	if (!text || !readFloat(text, value))
	{
		fail(sink, text ? text : "", typeName);
		return false;
	}
	result = clampTruncate<T>(value, low, high);
	return true;
}

std::string format(const char* fmt, ...) VX_PRINTF(1, 2);
std::string format(const char* fmt, ...)
{
	// 128 characters are ample for the callers below: the longest text, a color, has 11.
	char buffer[128];
	va_list args;
	va_start(args, fmt);
	vformatC(buffer, sizeof(buffer), fmt, args);
	va_end(args);
	return buffer;
}

// Six decimals, as sheets have always been written, unless they lose the value (1e-7 would
// read back as 0): then the fewest significant digits that read back as the same float, the
// precision every typed read has.
std::string realText(double value)
{
	std::string text = formatFixed(value, 6);
	const float target = float(value);
	// Not-a-number has to leave here, as it never compares equal to itself and the loop below
	// could not find a match.
	if (std::isnan(value) || scanFloat(text.c_str()) == target)
		return text;
	// Nine significant digits are enough to tell any two floats apart. For 1e-7 the fixed text is
	// "0.000000", which reads back as 0, so the loop starts and its first try, "%.1g", already
	// gives "1e-07".
	for (int digits = 1; digits <= 9; ++digits)
	{
		char conversion[8];
		snprintf(conversion, sizeof(conversion), "%%.%dg", digits);
		std::string shorter = formatReal(conversion, value);
		if (scanFloat(shorter.c_str()) == target)
			return shorter;
	}
	return text;
}

} // namespace

bool convertText(sint8& result, const char* text, const TConvertSink& sink)
{
	return convertInteger(result, text, sink, "sint8", -128.0, 127.0);
}

bool convertText(uint8& result, const char* text, const TConvertSink& sink)
{
	return convertInteger(result, text, sink, "uint8", 0.0, 255.0);
}

bool convertText(sint16& result, const char* text, const TConvertSink& sink)
{
	return convertInteger(result, text, sink, "sint16", -32768.0, 32767.0);
}

bool convertText(uint16& result, const char* text, const TConvertSink& sink)
{
	return convertInteger(result, text, sink, "uint16", 0.0, 65535.0);
}

bool convertText(sint32& result, const char* text, const TConvertSink& sink)
{
	return convertInteger(result, text, sink, "sint32", -2147483648.0, 2147483647.0);
}

bool convertText(uint32& result, const char* text, const TConvertSink& sink)
{
	return convertInteger(result, text, sink, "uint32", 0.0, 4294967295.0);
}

bool convertText(float& result, const char* text, const TConvertSink& sink)
{
	float value;
	if (!text || !readFloat(text, value))
	{
		// Unlike the other overloads, this one overwrites the result on failure: the caller finds
		// 0, not its earlier value.
		result = 0;
		fail(sink, text ? text : "", "float");
		return false;
	}
	result = value;
	return true;
}

bool convertText(double& result, const char* text, const TConvertSink& sink)
{
	float value;
	if (!text || !readFloat(text, value))
	{
		fail(sink, text ? text : "", "double");
		return false;
	}
	result = value;
	return true;
}

bool convertText(bool& result, const char* text, const TConvertSink& sink)
{
	if (!text)
		text = "";
	char* end = nullptr;
	// strtol sets errno on overflow but doesn't clear it on success, so an older ERANGE would make
	// a good number look bad.
	errno = 0;
	long value = strtol(text, &end, 10);
	// Numbers are tried before words: "2" and "-1" give true, "0" gives false. A number too large
	// for a long drops to the word tests and fails there.
	if (end != text && errno != ERANGE)
	{
		result = value != 0;
		return true;
	}
	std::string lower = toLower(std::string(text));
	if (lower == "true")
	{
		result = true;
		return true;
	}
	if (lower == "false")
	{
		result = false;
		return true;
	}
	fail(sink, text, "boolean");
	return false;
}

bool convertText(CRGBA& result, const char* text, const TConvertSink& sink)
{
	// The channels are read into locals, so a text that breaks off at the third number leaves the
	// color untouched.
	float r = 0, g = 0, b = 0;
	bool ok = false;
	if (text)
	{
		// "%f,%f,%f": each number after optional blanks, the commas right after the numbers.
		const char* p = text;
		float* channels[3] = {&r, &g, &b};
		ok = true;
		for (int i = 0; i < 3 && ok; ++i)
		{
			const char* end = p;
			*channels[i] = scanFloat(p, &end);
			// The third number needs no comma after it, and what follows it is ignored. "1,2"
			// stops at the second number, where a comma is missing.
			ok = end != p && (i == 2 || *end == ',');
			p = end + (i < 2 ? 1 : 0);
		}
		ok = ok && !std::isnan(r) && !std::isnan(g) && !std::isnan(b);
	}
	if (!ok)
	{
		fail(sink, text ? text : "", "RGB color");
		return false;
	}
	// "300,-5,12.9" becomes 255, 0, 12. Alpha isn't part of the text and keeps the value it had in
	// result.
	result.R = clampTruncate<uint8>(r, 0.0, 255.0);
	result.G = clampTruncate<uint8>(g, 0.0, 255.0);
	result.B = clampTruncate<uint8>(b, 0.0, 255.0);
	return true;
}

std::string formatValue(sint8 value)
{
	return format("%hd", short(value));
}
std::string formatValue(uint8 value)
{
	return format("%hu", (unsigned short)value);
}
std::string formatValue(sint16 value)
{
	return format("%hd", value);
}
std::string formatValue(uint16 value)
{
	return format("%hu", value);
}
std::string formatValue(sint32 value)
{
	return format("%d", int(value));
}
std::string formatValue(uint32 value)
{
	return format("%u", unsigned(value));
}
std::string formatValue(float value)
{
	return realText(value);
}
std::string formatValue(double value)
{
	return realText(value);
}
std::string formatValue(bool value)
{
	// Digits, not words; convertText reads them back through its number branch.
	return value ? "1" : "0";
}
std::string formatValue(const CRGBA& value)
{
	return format("%d,%d,%d", int(value.R), int(value.G), int(value.B));
}

} // namespace VXDORVAIN
