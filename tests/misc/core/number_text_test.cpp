// The engine's locale-free number texts: the same texts as the C library in the "C" locale,
// whatever the locale of the process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "comma_locale.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace
{

// Chosen for the edges of formatting: signed zeros, infinities and NaNs, the smallest denormal and
// normal numbers, and ties such as 0.5 and 2.5 for "%.0f". With "%g", 9.9999995e-5 rounds up to
// 0.0001 and so leaves the exponent style, which is used below 1e-4.
const double Values[] = {0.0,
                         -0.0,
                         1.0,
                         -1.5,
                         0.1,
                         2.0 / 3.0,
                         123456789.125,
                         1e-5,
                         9.9999995e-5,
                         0.00012345,
                         1e15,
                         1e300,
                         -1e308,
                         4.9e-324,
                         2.2250738585072014e-308,
                         0.5,
                         2.5,
                         1234.5678,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(),
                         -std::numeric_limits<double>::quiet_NaN()};

// Combines each kind of real conversion with flags, widths and precisions, including odd ones such
// as a repeated zero flag.
const char* const Conversions[] = {"%f",   "%.0f",  "%.10f", "%#.0f", "%12.3f", "%-12.3f", "%012.3f", "%+f",  "% f",
                                   "%F",   "%e",    "%.0e",  "%#.0e", "%E",     "%+.3e",   "%g",      "%.0g", "%.10g",
                                   "%#g",  "%#.3g", "%G",    "%08g",  "%-8g",   "%a",      "%.3a",    "%A",   "%#a",
                                   "%20a", "%020a", "%lf",   "%Lf",   "%00g",   "%03g",    "%05.1f"};

// Gives the reference text. An L modifier makes snprintf read a long double, so the value must be
// passed as one; formatReal takes a double for every conversion.
std::string cLibrary(const char* conversion, double value)
{
	// The longest text is -1e308 with "%.10f": a sign, 309 digits, a point and 10 decimals, 321
	// characters in all.
	char buffer[512];
	if (std::strchr(conversion, 'L'))
		std::snprintf(buffer, sizeof(buffer), conversion, (long double)value);
	else
		std::snprintf(buffer, sizeof(buffer), conversion, value);
	return buffer;
}

} // namespace

TEST(NumberText, RealsAsTheCLibraryWritesThemInTheCLocale)
{
	// The C library is the reference here, so it must be using the point itself. Under another
	// locale the comparison would mean nothing.
	ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
	for (const char* conversion : Conversions)
		for (double v : Values)
			EXPECT_EQ(formatReal(conversion, v), cLibrary(conversion, v)) << conversion << " of " << v;
	EXPECT_EQ(formatFixed(1.5), "1.500000");
	EXPECT_EQ(formatFixed(1.5, 10), "1.5000000000");
	// A tie goes to the even digit, so 2.5 becomes 2 and not 3.
	EXPECT_EQ(formatFixed(2.5, 0), "2");
	// Rounds to zero but keeps the minus sign, as the C library does.
	EXPECT_EQ(formatFixed(-0.0000004), "-0.000000");
	// 309 digits before the point, then the point and six decimals.
	EXPECT_EQ(formatFixed(1e308).size(), 309u + 7u);
	// Not one conversion of a real: nothing.
	EXPECT_EQ(formatReal("%d", 1.0), "");
	// The whole text must be exactly one conversion: a second one, a missing percent sign, a width
	// taken from an argument or a null format each give an empty string.
	EXPECT_EQ(formatReal("%f%f", 1.0), "");
	EXPECT_EQ(formatReal("f", 1.0), "");
	EXPECT_EQ(formatReal("%*f", 1.0), "");
	EXPECT_EQ(formatReal(nullptr, 1.0), "");
}

TEST(NumberText, FormatCIsVsnprintfWithCReals)
{
	char ours[64], theirs[64];
	// Reals stand between other types, and "%*.*f" takes two ints before its value. An argument
	// read with the wrong type or skipped would spoil all that follow, so the two texts would
	// differ.
	const int n = formatC(ours, sizeof(ours), "%s=%5.2f %d %u %x %c %ld %lld %zu %% %*.*f %-4s| %05d %p", "v", 3.14159,
	                      -7, 7u, 255u, 'q', -8L, -9LL, size_t(10), 8, 3, 2.5, "ab", 42, (void*)nullptr);
	const int m = std::snprintf(theirs, sizeof(theirs), "%s=%5.2f %d %u %x %c %ld %lld %zu %% %*.*f %-4s| %05d %p", "v",
	                            3.14159, -7, 7u, 255u, 'q', -8L, -9LL, size_t(10), 8, 3, 2.5, "ab", 42, (void*)nullptr);
	EXPECT_EQ(n, m);
	EXPECT_STREQ(ours, theirs);

	// Cut as vsnprintf cuts: the whole length, the buffer terminated within its size.
	char small[5];
	// The full text "1.500000" has 8 characters, of which a buffer of 5 keeps four and the
	// terminator.
	EXPECT_EQ(formatC(small, sizeof(small), "%f", 1.5), 8);
	EXPECT_STREQ(small, "1.50");
	// A null buffer of size 0 only measures: "12 and 0.5" is 10 characters long.
	EXPECT_EQ(formatC(nullptr, 0, "%d and %g", 12, 0.5), 10);

	// %n counts what is written so far; %m is the text of errno at the call.
	int count = -1;
	formatC(ours, sizeof(ours), "ab%ncd", &count);
	EXPECT_EQ(count, 2);
	errno = ENOENT;
	formatC(ours, sizeof(ours), "%m");
	EXPECT_STREQ(ours, std::strerror(ENOENT));
	// Formatting must leave errno as the caller set it.
	EXPECT_EQ(errno, ENOENT);
	// Arguments by position go to the C library as they are.
	formatC(ours, sizeof(ours), "%2$s %1$s", "a", "b");
	EXPECT_STREQ(ours, "b a");
}

TEST(NumberText, ScanningAsStrtodInTheCLocale)
{
	// Covers texts that end early or overflow. In "1e+" the number ends after the 1, and in "0x"
	// after the 0. "1e400" gives infinity, and "2e-324" becomes zero because it is less than half
	// the smallest denormal. Texts such as "abc" hold no number, so the end stays at the start.
	const char* const texts[] = {"0",
	                             "  -2.5e3xyz",
	                             "+.5",
	                             "1.",
	                             "1e",
	                             "1e+",
	                             "1e-400",
	                             "-1e-400",
	                             "1e400",
	                             "-1e400",
	                             "0x1.8p3",
	                             "0X1P-2",
	                             "0x",
	                             "0xg",
	                             "-0x.8",
	                             "inf",
	                             "-Infinity",
	                             "nan",
	                             "nan(12)",
	                             "nanx",
	                             "",
	                             "abc",
	                             "--1",
	                             "+-1",
	                             " \t\n 42",
	                             ".",
	                             "-.e1",
	                             "4.9e-324",
	                             "2e-324",
	                             "123456789012345678901234567890",
	                             "0.000000000000000000000000000001e30"};
	for (const char* t : texts)
	{
		char* cEnd = nullptr;
		const double c = std::strtod(t, &cEnd);
		const char* end = nullptr;
		const double v = scanDouble(t, &end);
		// Compares how far each scan got, as offsets from the start of the text.
		EXPECT_EQ(end - t, cEnd - t) << t;
		// NaN is not equal to itself, so it is checked by kind and sign instead of by value.
		if (std::isnan(c))
		{
			EXPECT_TRUE(std::isnan(v) && std::signbit(v) == std::signbit(c)) << t;
		}
		else
		{
			EXPECT_EQ(v, c) << t;
		}
		// Floats have a reference of their own, because narrowing a double rounds twice. A text
		// just above 1 + 2^-24 would first become exactly that tie and then fall to 1, while one
		// rounding gives the next float above 1.
		const float cf = std::strtof(t, &cEnd);
		const float f = scanFloat(t, &end);
		EXPECT_EQ(end - t, cEnd - t) << t;
		if (!std::isnan(cf))
		{
			EXPECT_EQ(f, cf) << t;
		}
	}
	// Rounded once to a float, not through a double.
	EXPECT_EQ(scanFloat("1.00000005960464477539062500001"), std::strtof("1.00000005960464477539062500001", nullptr));
	// A null text reads as zero, and the end pointer may be left out.
	EXPECT_EQ(scanDouble(nullptr), 0.0);
}

TEST(NumberText, ACommaLocaleChangesNothing)
{
	VX_WITH_COMMA_LOCALE(comma);
	// The locale is really there: the C library now writes and reads a comma.
	char c[32];
	// Proves that the comma locale is active; without it the checks below would pass even for code
	// that follows the locale.
	std::snprintf(c, sizeof(c), "%f", 1.5);
	ASSERT_STREQ(c, "1,500000");

	EXPECT_EQ(formatFixed(1.5), "1.500000");
	EXPECT_EQ(formatReal("%g", 2.5), "2.5");
	// 1234.5 is exact in binary, so the fourth digit is decided by a tie, which goes to the even
	// 4.
	EXPECT_EQ(formatReal("%.3e", 1234.5), "1.234e+03");
	EXPECT_EQ(scanDouble("2.5"), 2.5);
	EXPECT_EQ(scanFloat("0.25"), 0.25f);
	const char* end = nullptr;
	// A comma ends the number even though the process locale uses it as the decimal point.
	EXPECT_EQ(scanDouble("2,5", &end), 2.0);
	EXPECT_STREQ(end, ",5");
	char buffer[64];
	// The apostrophe flag asks for the locale's digit grouping, and the expected text has none.
	formatC(buffer, sizeof(buffer), "%f %'d %g", 0.5, 1234567, 1e-5);
	EXPECT_STREQ(buffer, "0.500000 1234567 1e-05");

	// toString of a real, through the same formatter.
	EXPECT_EQ(toString(1.5f), "1.500000");
	EXPECT_EQ(toString(-0.25), "-0.250000");
}
