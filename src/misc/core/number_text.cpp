// The engine's locale-free number texts: printf's real conversions through std::to_chars, which
// writes them as printf does in the "C" locale, and strtod through std::from_chars.
#include "vyx/misc/number_text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sys/types.h>

namespace VXMISC
{

namespace
{

// One parsed conversion: flags, width, precision (-1 when absent), length and conversion letter.
struct CSpec
{
	bool Minus = false, Plus = false, Space = false, Alt = false, Zero = false;
	int Width = 0;
	// Absent must differ from zero: "%f" prints six decimals, "%.0f" none.
	int Precision = -1;
	// Room for two letters and a terminator, so isLength can compare it as a string.
	char Length[3] = {0, 0, 0};
	// Stays zero when parsing stops before a letter is reached; vformatC relies on that to tell a
	// broken conversion from an unknown one.
	char Conversion = 0;
};

bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}

bool isRealConversion(char c)
{
	// strchr also finds the terminating zero of its string, so a zero character has to be excluded
	// separately.
	return std::strchr("fFeEgGaA", c) != nullptr && c != 0;
}

// Digits of a width or precision; false when the number does not fit an int.
bool readNumber(const char*& p, int& value)
{
	// The limit is checked after each digit, so the wider type never gets beyond about ten times
	// INT_MAX. Without any digit the value is 0 and the call succeeds.
	long long v = 0;
	for (; isDigit(*p); ++p)
	{
		v = v * 10 + (*p - '0');
		if (v > INT_MAX)
			return false;
	}
	value = int(v);
	return true;
}

// Reads the conversion after its '%' (p past the '%'); '*' takes its value from args, or fails
// without them. Moves p past the conversion letter.
bool parseSpec(const char*& p, CSpec& spec, va_list* args)
{
	// Flags may come in any order and repeat. A leading zero is consumed here, so it never counts
	// as part of the width.
	for (;; ++p)
	{
		if (*p == '-')
			spec.Minus = true;
		else if (*p == '+')
			spec.Plus = true;
		else if (*p == ' ')
			spec.Space = true;
		else if (*p == '#')
			spec.Alt = true;
		else if (*p == '0')
			spec.Zero = true;
		else if (*p == '\'' || *p == 'I')
			; // grouping and locale digits: nothing in the "C" conventions
		else
			break;
	}
	if (*p == '*')
	{
		if (!args)
			return false;
		int w = va_arg(*args, int);
		// A negative width from an argument means left alignment in its absolute value. INT_MIN
		// has no positive counterpart in an int, so it becomes INT_MAX.
		if (w < 0)
		{
			spec.Minus = true;
			w = w == INT_MIN ? INT_MAX : -w;
		}
		spec.Width = w;
		++p;
	}
	else if (!readNumber(p, spec.Width))
		return false;
	if (*p == '.')
	{
		++p;
		if (*p == '*')
		{
			if (!args)
				return false;
			const int pr = va_arg(*args, int);
			// A negative precision from an argument counts as if none had been given.
			spec.Precision = pr < 0 ? -1 : pr;
			++p;
		}
		else if (!readNumber(p, spec.Precision))
			return false;
	}
	size_t n = 0;
	// The two-letter lengths are tested first; otherwise "ll" would be taken as "l" with a second
	// "l" as the conversion letter.
	if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l'))
		n = 2;
	else if (*p && std::strchr("hlLqjzt", *p))
		n = 1;
	std::memcpy(spec.Length, p, n);
	p += n;
	spec.Conversion = *p;
	if (!spec.Conversion)
		return false;
	++p;
	return true;
}

// A real converted as printf does in the "C" locale.
bool appendReal(std::string& out, double value, const CSpec& spec)
{
	const char conv = spec.Conversion;
	const bool upper = conv >= 'A' && conv <= 'Z';
	const char lower = char(upper ? conv - 'A' + 'a' : conv);
	std::string sign;
	// signbit also sees the sign of negative zero, which a comparison with 0 would miss, so -0.0
	// prints as "-0.000000" with "%f".
	if (std::signbit(value))
		sign = "-";
	else if (spec.Plus)
		sign = "+";
	else if (spec.Space)
		sign = " ";
	const double a = std::fabs(value);

	std::string prefix, body;
	const bool finite = std::isfinite(a);
	if (!finite)
		body = std::isinf(a) ? "inf" : "nan";
	else
	{
		const int p = spec.Precision;
		// Bounds the buffer allocated below; a larger precision makes the whole conversion fail.
		if (p > (1 << 24))
			return false;
		// The largest double has 309 digits before the point, so 400 characters leave room for
		// point and exponent, and the precision adds its own decimals.
		std::string buf(size_t(400 + (p > 0 ? p : 0)), '\0');
		char* b = buf.data();
		char* e = b + buf.size();
		std::to_chars_result r{};
		switch (lower)
		{
			case 'f':
				r = std::to_chars(b, e, a, std::chars_format::fixed, p < 0 ? 6 : p);
				break;
			case 'e':
				r = std::to_chars(b, e, a, std::chars_format::scientific, p < 0 ? 6 : p);
				break;
			case 'g':
			{
				// For %g the precision counts significant digits: absent means 6, and 0 is treated
				// as 1.
				const int P = p < 0 ? 6 : (p == 0 ? 1 : p);
				if (!spec.Alt)
				{
					r = std::to_chars(b, e, a, std::chars_format::general, P);
					break;
				}
				// '#' keeps the trailing zeros: the choice of %g, made by hand.
				r = std::to_chars(b, e, a, std::chars_format::scientific, P - 1);
				if (r.ec != std::errc())
					return false;
				// The exponent is read from the rounded scientific text, because rounding can
				// raise it. With "%#g", 100 gives "1.00000e+02", so X is 2 and the fixed form gets
				// 6 - 1 - 2 = 3 decimals: "100.000". With "%#.3g", 999.9 rounds to "1.00e+03"; X
				// is 3, not below P, and the scientific form stays.
				const char* x = static_cast<const char*>(std::memchr(b, 'e', size_t(r.ptr - b)));
				const int X = x ? std::atoi(x + 1) : 0;
				if (P > X && X >= -4)
					r = std::to_chars(b, e, a, std::chars_format::fixed, P - 1 - X);
				break;
			}
			case 'a':
				// to_chars writes no "0x". It is kept apart from the digits so that zero padding
				// can go between the two.
				prefix = "0x";
				r = p < 0 ? std::to_chars(b, e, a, std::chars_format::hex)
				          : std::to_chars(b, e, a, std::chars_format::hex, p);
				break;
			default:
				return false;
		}
		if (r.ec != std::errc())
			return false;
		body.assign(b, r.ptr);
		if (spec.Alt && lower != 'g' && body.find('.') == std::string::npos)
		{
			// '#': a point even without decimals.
			const size_t at = lower == 'f' ? body.size() : (lower == 'e' ? 1 : body.find('p'));
			// The point goes before the exponent if there is one: 5 becomes "5." with "%#.0f" and
			// "5.e+00" with "%#.0e".
			body.insert(at == std::string::npos ? body.size() : at, 1, '.');
		}
		else if (spec.Alt && lower == 'g' && body.find('.') == std::string::npos)
		{
			const size_t at = body.find('e');
			body.insert(at == std::string::npos ? body.size() : at, 1, '.');
		}
	}
	// Covers the exponent letter, hexadecimal digits, "0x", "inf" and "nan" alike, since the body
	// was built in lower case.
	if (upper)
	{
		for (char& c : prefix)
			c = char(std::toupper(static_cast<unsigned char>(c)));
		for (char& c : body)
			c = char(std::toupper(static_cast<unsigned char>(c)));
	}

	const size_t length = sign.size() + prefix.size() + body.size();
	const size_t width = size_t(spec.Width);
	// Left alignment wins over zero padding, and infinities and NaN are padded with spaces only.
	// Zeros go after the sign: "%08.2f" of -3.5 needs three of them and gives "-0003.50".
	if (width <= length)
		out += sign + prefix + body;
	else if (spec.Minus)
		out += sign + prefix + body + std::string(width - length, ' ');
	else if (spec.Zero && finite)
		out += sign + prefix + std::string(width - length, '0') + body;
	else
		out += std::string(width - length, ' ') + sign + prefix + body;
	return true;
}

// The spec text without the flags that mean nothing in the "C" conventions.
std::string specText(const CSpec& spec)
{
	// Width and precision taken from '*' arguments are written out as numbers here, so the C
	// library needs just the one value that appendC passes.
	std::string s = "%";
	if (spec.Minus)
		s += '-';
	if (spec.Plus)
		s += '+';
	if (spec.Space)
		s += ' ';
	if (spec.Alt)
		s += '#';
	if (spec.Zero)
		s += '0';
	if (spec.Width > 0)
		s += std::to_string(spec.Width);
	if (spec.Precision >= 0)
		s += "." + std::to_string(spec.Precision);
	s += spec.Length;
	s += spec.Conversion;
	return s;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Formats into a small stack buffer first. snprintf returns the full length even when it cuts the
// text, so a longer result is formatted a second time straight into out.
template <class T> bool appendC(std::string& out, const std::string& spec, T value)
{
	char small[128];
	const int n = std::snprintf(small, sizeof(small), spec.c_str(), value);
	if (n < 0)
		return false;
	if (size_t(n) < sizeof(small))
	{
		out.append(small, size_t(n));
		return true;
	}
	const size_t at = out.size();
	// The extra character holds the terminator that snprintf writes; the last resize takes it off
	// again.
	out.resize(at + size_t(n) + 1);
	std::snprintf(out.data() + at, size_t(n) + 1, spec.c_str(), value);
	out.resize(at + size_t(n));
	return true;
}
#pragma GCC diagnostic pop

bool isLength(const CSpec& s, const char* l)
{
	return std::strcmp(s.Length, l) == 0;
}

// One conversion other than a real, its argument taken from args.
bool appendOther(std::string& out, const CSpec& spec, va_list* args, int savedErrno)
{
	const std::string text = specText(spec);
	switch (spec.Conversion)
	{
		case 'd':
		case 'i':
			if (isLength(spec, "l"))
				return appendC(out, text, va_arg(*args, long));
			if (isLength(spec, "ll") || isLength(spec, "q") || isLength(spec, "L"))
				return appendC(out, text, va_arg(*args, long long));
			if (isLength(spec, "j"))
				return appendC(out, text, va_arg(*args, intmax_t));
			if (isLength(spec, "z"))
				return appendC(out, text, va_arg(*args, ssize_t));
			if (isLength(spec, "t"))
				return appendC(out, text, va_arg(*args, ptrdiff_t));
			// The "h" and "hh" types arrive promoted to int. The length is still in the spec text,
			// so snprintf does the narrowing.
			return appendC(out, text, va_arg(*args, int));
		case 'o':
		case 'u':
		case 'x':
		case 'X':
			if (isLength(spec, "l"))
				return appendC(out, text, va_arg(*args, unsigned long));
			if (isLength(spec, "ll") || isLength(spec, "q") || isLength(spec, "L"))
				return appendC(out, text, va_arg(*args, unsigned long long));
			if (isLength(spec, "j"))
				return appendC(out, text, va_arg(*args, uintmax_t));
			if (isLength(spec, "z"))
				return appendC(out, text, va_arg(*args, size_t));
			if (isLength(spec, "t"))
				return appendC(out, text, va_arg(*args, ptrdiff_t));
			return appendC(out, text, va_arg(*args, unsigned));
		case 'c':
			if (isLength(spec, "l"))
				return appendC(out, text, va_arg(*args, wint_t));
			return appendC(out, text, va_arg(*args, int));
		case 'C':
			return appendC(out, text, va_arg(*args, wint_t));
		case 's':
			if (isLength(spec, "l"))
				return appendC(out, text, va_arg(*args, const wchar_t*));
			return appendC(out, text, va_arg(*args, const char*));
		case 'S':
			return appendC(out, text, va_arg(*args, const wchar_t*));
		case 'p':
			return appendC(out, text, va_arg(*args, void*));
		case 'm':
			// Earlier conversions may have changed errno, so the value from entry to vformatC is
			// put back before "%m" reads it. The 0 is only a filler argument.
			errno = savedErrno;
			return appendC(out, text, 0);
		case 'n':
		{
			void* where = va_arg(*args, void*);
			// Counts the characters produced so far, including those that will not fit in the
			// caller's buffer.
			const long long count = (long long)out.size();
			if (isLength(spec, "hh"))
				*static_cast<signed char*>(where) = (signed char)count;
			else if (isLength(spec, "h"))
				*static_cast<short*>(where) = short(count);
			else if (isLength(spec, "l"))
				*static_cast<long*>(where) = long(count);
			else if (isLength(spec, "ll") || isLength(spec, "q"))
				*static_cast<long long*>(where) = count;
			else if (isLength(spec, "j"))
				*static_cast<intmax_t*>(where) = intmax_t(count);
			else if (isLength(spec, "z"))
				*static_cast<ssize_t*>(where) = ssize_t(count);
			else if (isLength(spec, "t"))
				*static_cast<ptrdiff_t*>(where) = ptrdiff_t(count);
			else
				*static_cast<int*>(where) = int(count);
			return true;
		}
		default:
			return false;
	}
}

// Whether a conversion names its argument by position ("%1$d"); such formats go to the C library.
bool hasPositional(const char* format)
{
	for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p, '%'))
	{
		++p;
		// An escaped percent sign is skipped as a pair, so "%%1$d" is not mistaken for a
		// positional conversion.
		if (*p == '%')
		{
			++p;
			continue;
		}
		const char* d = p;
		while (isDigit(*d))
			++d;
		if (d != p && *d == '$')
			return true;
	}
	return false;
}

// Whether the text from p on holds a hexadecimal digit, or a point and one.
bool startsHexNumber(const char* p)
{
	if (std::isxdigit(static_cast<unsigned char>(p[0])))
		return true;
	return p[0] == '.' && std::isxdigit(static_cast<unsigned char>(p[1]));
}

// For a number that from_chars found out of range: whether it is too large (else too small).
// The decimal (or, hexadecimal, binary) magnitude of its first significant digit decides.
bool tooLarge(const char* begin, const char* end, bool hex)
{
	long long position = 0; // of the first significant digit, relative to the point
	bool seenPoint = false, significant = false;
	long long afterPoint = 0;
	const char* p = begin;
	for (; p < end; ++p)
	{
		const char c = *p;
		if (c == '.')
		{
			seenPoint = true;
			continue;
		}
		const bool digit = hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : isDigit(c);
		if (!digit)
			break;
		if (seenPoint)
			++afterPoint;
		if (!significant && c != '0')
		{
			// Before the point the position grows with each digit from here on, so "123" gives 3;
			// after it the position is negative, so "0.001" gives -3.
			significant = true;
			position = seenPoint ? -afterPoint : 0;
		}
		if (significant && !seenPoint)
			++position;
	}
	long long exponent = 0;
	if (p < end && (*p == (hex ? 'p' : 'e') || *p == (hex ? 'P' : 'E')))
	{
		++p;
		bool negative = false;
		if (p < end && (*p == '+' || *p == '-'))
			negative = *p++ == '-';
		// The exponent stops growing once it reaches a billion, so a very long row of digits
		// cannot overflow it.
		for (; p < end && isDigit(*p); ++p)
			if (exponent < 1000000000)
				exponent = exponent * 10 + (*p - '0');
		if (negative)
			exponent = -exponent;
	}
	// A hexadecimal digit is worth four binary places, and the 'p' exponent counts binary places.
	// For a decimal "1e400" the sum is 1 + 400, too large; for "1e-400" it is -399, too small.
	const long long magnitude = (hex ? position * 4 : position) + exponent;
	return magnitude > 0;
}

template <class T> T scanReal(const char* text, const char** end)
{
	// Set first, so every early return below reports that nothing was read.
	if (end)
		*end = text;
	if (!text)
		return T(0);
	bool negative;
	const char* p = skipBlanksAndSign(text, negative);
	// The one permitted sign is already consumed. from_chars accepts a minus itself, so "+-5"
	// would otherwise be read as a number.
	if (*p == '-' || *p == '+')
		return T(0);
	const char* limit = p + std::strlen(p);
	T value = T(0);
	std::from_chars_result r;
	// "0x" counts as a prefix only when a hexadecimal number follows. Otherwise "0xg" is read as
	// the decimal 0, with the end at the 'x'.
	const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && startsHexNumber(p + 2);
	const char* digits = hex ? p + 2 : p;
	r = std::from_chars(digits, limit, value, hex ? std::chars_format::hex : std::chars_format::general);
	if (r.ec == std::errc::invalid_argument)
		return T(0);
	if (r.ec == std::errc::result_out_of_range)
	{
		// from_chars leaves the value untouched when out of range, so infinity or zero is chosen
		// here, with ERANGE as strtod reports it. The end still moves past the whole number.
		value = tooLarge(digits, r.ptr, hex) ? T(HUGE_VAL) : T(0);
		errno = ERANGE;
	}
	if (end)
		*end = r.ptr;
	// Applying the sign last keeps "-0" a negative zero and turns a too large negative number into
	// minus infinity.
	return negative ? -value : value;
}

} // namespace

std::string formatFixed(double value, uint32 decimals)
{
	CSpec spec;
	spec.Conversion = 'f';
	// The cap equals the largest precision appendReal accepts, so a huge decimals value does not
	// make it fail.
	spec.Precision = decimals > (1u << 24) ? (1 << 24) : int(decimals);
	std::string out;
	appendReal(out, value, spec);
	return out;
}

std::string formatReal(const char* conversion, double value)
{
	std::string out;
	if (!conversion || conversion[0] != '%')
		return out;
	const char* p = conversion + 1;
	CSpec spec;
	// The text must be exactly one real conversion: trailing text, a '*' or a length such as "h"
	// gives an empty result.
	if (!parseSpec(p, spec, nullptr) || *p != 0 || !isRealConversion(spec.Conversion) ||
	    !(spec.Length[0] == 0 || isLength(spec, "l") || isLength(spec, "L")))
		return out;
	if (!appendReal(out, value, spec))
		out.clear();
	return out;
}

// Returns the full length of the text, as vsnprintf does, or -1 on failure, and leaves errno as it
// found it on the path that formats here.
int vformatC(char* buffer, size_t size, const char* format, va_list args)
{
	const int savedErrno = errno;
	if (!format)
		format = "";
	if (hasPositional(format))
	{
		// Arguments named by position cannot be walked in order: the C library formats them.
		va_list copy;
		va_copy(copy, args);
		const int n = std::vsnprintf(buffer, size, format, copy);
		va_end(copy);
		return n;
	}

	std::string out;
	va_list ap;
	// Where va_list is an array type, the parameter has decayed to a pointer, so its address would
	// not be a va_list*. The local copy has the right type for parseSpec and appendOther.
	va_copy(ap, args);
	bool ok = true;
	for (const char* p = format; *p && ok;)
	{
		if (*p != '%')
		{
			const char* next = std::strchr(p, '%');
			if (!next)
				next = p + std::strlen(p);
			out.append(p, next);
			p = next;
			continue;
		}
		const char* start = p++;
		if (*p == '%')
		{
			out += '%';
			++p;
			continue;
		}
		CSpec spec;
		if (!parseSpec(p, spec, &ap) || !std::strchr("diouxXcCsSpmn"
		                                             "fFeEgGaA",
		                                             spec.Conversion))
		{
			// Not a conversion: its text as it stands, as the C library writes it.
			if (!spec.Conversion)
				p = start + std::strlen(start);
			// An unknown letter costs only its own conversion text: "100% yes" keeps "% y" and
			// goes on. If no letter was reached, the rest of the format is copied.
			out.append(start, p);
			continue;
		}
		if (isRealConversion(spec.Conversion))
		{
			// A long double must be fetched as such to keep the later arguments in step, although
			// it is then formatted as a double.
			const double value = isLength(spec, "L") ? double(va_arg(ap, long double)) : va_arg(ap, double);
			ok = appendReal(out, value, spec);
		}
		else
			ok = appendOther(out, spec, &ap, savedErrno);
	}
	va_end(ap);
	errno = savedErrno;
	if (!ok || out.size() > size_t(INT_MAX))
	{
		if (buffer && size)
			buffer[0] = 0;
		return -1;
	}
	if (buffer && size)
	{
		// With a size of 4, "hello" is stored as "hel" and a terminator, while the return value is
		// still 5.
		const size_t n = out.size() < size ? out.size() : size - 1;
		std::memcpy(buffer, out.data(), n);
		buffer[n] = 0;
	}
	return int(out.size());
}

int formatC(char* buffer, size_t size, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int n = vformatC(buffer, size, format, args);
	va_end(args);
	return n;
}

const char* skipBlanksAndSign(const char* text, bool& negative)
{
	const char* p = text;
	// The range from tab to carriage return holds the C locale's other blanks, so the current
	// locale plays no part.
	while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
		++p;
	negative = false;
	if (*p == '+' || *p == '-')
		negative = *p++ == '-';
	return p;
}

double scanDouble(const char* text, const char** end)
{
	return scanReal<double>(text, end);
}

// Scans straight to float, so the value is rounded once and overflow is judged by the range of
// float: "1e39" gives infinity.
float scanFloat(const char* text, const char** end)
{
	return scanReal<float>(text, end);
}

} // namespace VXMISC
