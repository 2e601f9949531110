/*
 * Checks the conversion of sheet text to numbers, booleans and colours, and the formatting back to
 * text. convertText returns whether it succeeded and tells failures to a sink, which CSinkRecord
 * stores for comparison. Numbers pass through single precision, and integers are then truncated
 * and clamped to their type. The last test formats and reads back under a locale with a decimal
 * comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "../misc/text_log_capture.h"
#include "comma_locale.h"
#include "vyx/dorvain/value_conversion.h"

using namespace VXDORVAIN;
using VXMISC::CRGBA;

namespace
{

struct CSinkRecord
{
	std::string Message;
	int Count = 0;
	// The returned sink holds a pointer to this record, so the record must outlive it and stay in
	// place.
	TConvertSink sink()
	{
		return [this](const char* message)
		{
			Message = message;
			++Count;
		};
	}
};

// One integer conversion: the text, whether it converts, the value (as a double, for every width).
struct CIntCase
{
	// The name both selects the template instance and appears in the expected message, so it must
	// be spelled as convertText reports it. Expected is ignored when Ok is false.
	const char* Type;
	const char* Text;
	bool Ok;
	double Expected;
};

template <class T> void checkInt(const CIntCase& c)
{
	CSinkRecord record;
	// No case expects 77, so a conversion that claims success without writing is caught too.
	T value = T(77);
	bool ok = convertText(value, c.Text, record.sink());
	EXPECT_EQ(ok, c.Ok) << c.Type << " " << c.Text;
	if (c.Ok)
	{
		EXPECT_EQ(double(value), c.Expected) << c.Type << " " << c.Text;
		EXPECT_EQ(record.Count, 0);
	}
	else
	{
		EXPECT_EQ(value, T(77)) << "target untouched on failure";
		EXPECT_EQ(record.Message, std::string("Can't convert the string \"") + c.Text + "\" in " + c.Type + ".");
	}
}

} // namespace

TEST(DorvainConversion, IntegersClampAndTruncate)
{
	// Clamping follows the rounding to float: 16777217 has no float of its own and becomes
	// 16777216, while 4294967295 rounds up to 4294967296 and is clamped back to the maximum. Text
	// after a leading number is ignored, and infinity clamps like any large value.
	const CIntCase cases[] = {
	    {"uint8", "300", true, 255},
	    {"uint8", "-5", true, 0},
	    {"uint8", "2.9", true, 2},
	    {"sint8", "-2.9", true, -2},
	    {"sint8", "-1000", true, -128},
	    {"sint16", "1e3", true, 1000},
	    {"sint16", "12abc", true, 12},
	    {"sint16", "  -7", true, -7},
	    {"sint16", "abc", false, 0},
	    {"sint16", "", false, 0},
	    {"uint16", "70000", true, 65535},
	    {"sint32", "2147483647", true, 2147483647.0},
	    {"sint32", "-1e20", true, -2147483648.0},
	    {"uint32", "4294967295", true, 4294967295.0},
	    {"uint32", "16777217", true, 16777216.0},
	    {"uint32", "inf", true, 4294967295.0},
	    // Not-a-number is refused, not cast.
	    {"uint32", "nan", false, 0},
	    {"sint8", "NAN", false, 0},
	    {"sint32", "-nan", false, 0},
	};
	for (const CIntCase& c : cases)
	{
		std::string type = c.Type;
		// Names not listed here run as uint32, so a new width needs its own branch.
		if (type == "sint8")
			checkInt<sint8>(c);
		else if (type == "uint8")
			checkInt<uint8>(c);
		else if (type == "sint16")
			checkInt<sint16>(c);
		else if (type == "uint16")
			checkInt<uint16>(c);
		else if (type == "sint32")
			checkInt<sint32>(c);
		else
			checkInt<uint32>(c);
	}
}

TEST(DorvainConversion, FloatsPassThroughSinglePrecision)
{
	CSinkRecord record;
	double d = 5;
	ASSERT_TRUE(convertText(d, "0.1", record.sink()));
	EXPECT_EQ(d, double(0.1f));
	float f = 5;
	ASSERT_TRUE(convertText(f, "1.5", record.sink()));
	EXPECT_EQ(f, 1.5f);

	// The float held 1.5 and is overwritten with 0, whereas the double below keeps its 3 when
	// given "nan".
	EXPECT_FALSE(convertText(f, "x", record.sink()));
	EXPECT_EQ(f, 0.f) << "a failed float read gives 0";
	EXPECT_EQ(record.Message, "Can't convert the string \"x\" in float.");
	d = 3;
	EXPECT_FALSE(convertText(d, "nan", record.sink()));
	EXPECT_EQ(d, 3.0);
	EXPECT_EQ(record.Message, "Can't convert the string \"nan\" in double.");
}

TEST(DorvainConversion, Booleans)
{
	// A leading integer counts as true unless it is zero, and text after it is ignored. Words must
	// match whole, in any case, so "true " with its space fails. A number too large is refused
	// here, not clamped as for integers.
	struct
	{
		const char* Text;
		bool Ok;
		bool Value;
	} cases[] = {
	    {"2", true, true},     {"-1", true, true},      {"0", true, false},
	    {"TRUE", true, true},  {"False", true, false},  {"7abc", true, true},
	    {"yes", false, false}, {"true ", false, false}, {"99999999999999999999", false, false},
	};
	for (const auto& c : cases)
	{
		CSinkRecord record;
		// Starting from the opposite value exposes a success that writes nothing.
		bool value = !c.Value;
		EXPECT_EQ(convertText(value, c.Text, record.sink()), c.Ok) << c.Text;
		if (c.Ok)
			EXPECT_EQ(value, c.Value) << c.Text;
		else
			EXPECT_EQ(record.Message, std::string("Can't convert the string \"") + c.Text + "\" in boolean.");
	}
}

TEST(DorvainConversion, ColoursKeepAlpha)
{
	CSinkRecord record;
	CRGBA colour;
	colour.A = 40;
	ASSERT_TRUE(convertText(colour, "300,-4,12.7", record.sink()));
	EXPECT_EQ(colour.R, 255);
	EXPECT_EQ(colour.G, 0);
	EXPECT_EQ(colour.B, 12);
	EXPECT_EQ(colour.A, 40);

	// Components must not be stored one by one as they are read: green is 0 here and would become
	// 128 from the first text or 1 from the second.
	CRGBA before = colour;
	EXPECT_FALSE(convertText(colour, "255,128", record.sink()));
	EXPECT_EQ(record.Message, "Can't convert the string \"255,128\" in RGB color.");
	EXPECT_FALSE(convertText(colour, "nan,1,2", record.sink()));
	EXPECT_EQ(colour.R, before.R);
	EXPECT_EQ(colour.G, before.G);

	CRGBA written;
	written.R = 10;
	written.G = 20;
	written.B = 30;
	written.A = 40;
	EXPECT_EQ(formatValue(written), "10,20,30");
	CRGBA back;
	// The text carries no alpha, so the target's 99 must survive, not the written colour's 40.
	back.A = 99;
	ASSERT_TRUE(convertText(back, formatValue(written).c_str(), record.sink()));
	EXPECT_EQ(back.R, 10);
	EXPECT_EQ(back.B, 30);
	EXPECT_EQ(back.A, 99);
}

TEST(DorvainConversion, FormattingInTheCConventions)
{
	EXPECT_EQ(formatValue(sint8(-5)), "-5");
	EXPECT_EQ(formatValue(uint8(200)), "200");
	EXPECT_EQ(formatValue(sint16(-32768)), "-32768");
	EXPECT_EQ(formatValue(uint16(65535)), "65535");
	// Written as a subtraction because 2147483648 does not fit in an int.
	EXPECT_EQ(formatValue(sint32(-2147483647 - 1)), "-2147483648");
	EXPECT_EQ(formatValue(uint32(4294967295u)), "4294967295");
	EXPECT_EQ(formatValue(true), "1");
	EXPECT_EQ(formatValue(false), "0");

	// A process locale with a decimal comma changes neither direction.
	VX_WITH_COMMA_LOCALE(comma);
	EXPECT_EQ(formatValue(1.5f), "1.500000");
	EXPECT_EQ(formatValue(-2.25), "-2.250000");
	// These are the digits of the double nearest to 1e30, so a double is not narrowed to float
	// before being written.
	EXPECT_EQ(formatValue(1e30), "1000000000000000019884624838656.000000");
	// Six decimals unless they lose the value: then the digits that read back as the same float.
	const struct
	{
		// With six decimals 0.1234567 would shrink to 0.123457 and 1e-7 to zero, so both need the
		// other form.
		double Value;
		const char* Text;
	} reals[] = {{0.1234567, "0.1234567"}, {1e-7, "1e-07"}, {-3.5e-9, "-3.5e-09"}};
	for (const auto& c : reals)
	{
		EXPECT_EQ(formatValue(c.Value), c.Text);
		EXPECT_EQ(formatValue(float(c.Value)), c.Text);
		double back = 0;
		ASSERT_TRUE(convertText(back, formatValue(c.Value).c_str(), TConvertSink()));
		// Compared as floats because reading rounds to single precision; the double read back need
		// not equal the original.
		EXPECT_EQ(float(back), float(c.Value)) << c.Text;
	}
	float f = 0;
	EXPECT_TRUE(convertText(f, "2.5", TConvertSink()));
	EXPECT_EQ(f, 2.5f);
	CRGBA colour;
	EXPECT_TRUE(convertText(colour, "1.5,2.5,300", TConvertSink()));
	// The expected alpha is taken from the result itself, which limits the comparison to red,
	// green and blue.
	EXPECT_EQ(colour, CRGBA(1, 2, 255, colour.A));
}
