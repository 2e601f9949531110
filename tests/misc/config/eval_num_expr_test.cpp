/*
 * Evaluates numeric expressions given as text and checks the result, the error code and the offset
 * at which reading stopped. The plain evaluator handles numbers, operators and built-in names,
 * while a derived class answers other names and functions through virtual hooks and records what
 * it was asked. An evaluator is used for many texts in a row, also after errors, so each call has
 * to start afresh. A failed evaluation leaves the caller's result as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vyx/misc/eval_num_expr.h"

using namespace VXMISC;
typedef CEvalNumExpr E;

namespace
{

// Answers "x" (the user value) and one- and two-argument "twice" and "sum"; records the names it saw.
class CTestEval : public CEvalNumExpr
{
public:
	// Keeps the last name asked for, also across evaluations, so a test can tell whether the hook
	// ran and with which text.
	std::string LastName;
	TEvalError evalValue(const char* value, double& result, uint32 userData) override
	{
		LastName = value;
		// Names above 40 characters are accepted so that a long name can be followed through to
		// the result.
		if (LastName == "x" || LastName == "a b" || LastName.size() > 40)
		{
			result = userData;
			return EvalOk;
		}
		// Differs from the unknown value code below, so a test can see that the hook's own error
		// reaches the caller.
		if (LastName == "bad")
			return EvalValueError;
		return EvalUnknownValue;
	}
	TEvalError evalFunction(const char* name, double a, double& result) override
	{
		if (std::string(name) != "twice")
			return EvalUnknownFunction;
		result = a * 2;
		return EvalOk;
	}
	TEvalError evalFunction(const char* name, double a, double b, double& result) override
	{
		// Gives another code than the one-argument hook, which shows which of the two was called.
		if (std::string(name) != "sum")
			return EvalFunctionError;
		result = a + b;
		return EvalOk;
	}
};

} // namespace

TEST(EvalNumExpr, Values)
{
	// Some operators differ from C. The | binds tighter than ^, so "1 ^ 1 | 1" is 1 ^ 1 = 0. The
	// arrows shift signed numbers: "3<-2" is 3 * 4 = 12 and "-8->1" is -4. The signs << and >>
	// work on unsigned 32-bit values with the count taken modulo 32, so "1<<33" shifts by 1 and
	// gives 2, and "-1>>28" leaves the top four bits, 15. In logical operators 0.4 is false and
	// 0.6 true.
	const struct
	{
		// An exponent takes a minus sign but no plus: "1e+5" reads as 1e, which is 1, plus 5, and
		// gives 6. A leading 0 means octal, so "017" is 15.
		const char* text;
		// Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. Mantissa and exponent split 8
		// into 0.5 * 2^4. Conversions saturate: ~1e30 inverts the largest unsigned value and gives
		// 0.
		double value;
	} cases[] = {
	    {"1 + 2 * 3", 7},
	    {"2 * 3 + 4 * 5", 26},
	    {"1 - 2 - 3", -4},
	    {"1 ^ 1 | 1", 0},
	    {"-2 * 3", -6},
	    {"--5", 5},
	    {"!0", 1},
	    {"!0.4", 1},
	    {"~0", 4294967295.0},
	    {"-!0", -1},
	    {"0x1F", 31},
	    {"0xfF", 255},
	    {"017", 15},
	    {".5", 0.5},
	    {"1e3", 1000},
	    {"1e-1", 0.1},
	    {"1e+5", 6},
	    {"2.5E1.0", 25},
	    {"1e", 1},
	    {"0", 0},
	    {"pi", M_PI},
	    {"e", M_E},
	    {"3<-2", 12},
	    {"-8->1", -4},
	    {"1<<33", 2},
	    {"-1>>28", 15},
	    {"3 < 4", 1},
	    {"3<=3", 1},
	    {"2 >= 3", 0},
	    {"1.5 == 1.5", 1},
	    {"1 != 1", 0},
	    {"6 & 3", 2},
	    {"6 | 3", 7},
	    {"6 ^ 3", 5},
	    {"1 && 0.4", 0},
	    {"0 || 0.6", 1},
	    {"1 ^^ 1", 0},
	    {"7 % 3", 1},
	    {"(1 + 2) * 3", 9},
	    {"2 * (3 - (4 + 1))", -4},
	    {"1 + 2 < 4 && 5 > 3", 1},
	    {"8 / 2 / 2", 2},
	    {"2 * 3 % 4", 2},
	    {"abs(-3)", 3},
	    {"atan2(1, 1)", M_PI / 4},
	    {"max(1, 2)", 2},
	    {"min(1, 2)", 1},
	    {"pow(2, 10)", 1024},
	    {"sq(3)", 9},
	    {"sqrt(16)", 4},
	    {"int(-2.7)", -2},
	    {"int(1e20)", 2147483647},
	    {"round(2.5)", 3},
	    {"round(-2.5)", -2},
	    {"floor(-0.5)", -1},
	    {"ceil(0.2)", 1},
	    {"exponent(8)", 4},
	    {"mantissa(8)", 0.5},
	    {"exponent(0)", 0},
	    {"log10(1000)", 3},
	    {"-sqrt(4)", -2},
	    {"rand(1, 1)", 1},
	    {"~1e30", 0},
	};
	CEvalNumExpr eval;
	for (const auto& c : cases)
	{
		// No case has this result, so an evaluation that reports success without writing a value
		// would fail.
		double r = -12345;
		EXPECT_EQ(eval.evalExpression(c.text, r), E::EvalOk) << c.text;
		EXPECT_NEAR(r, c.value, 1e-12) << c.text;
	}
	double r;
	ASSERT_EQ(eval.evalExpression("5 % 0", r), E::EvalOk);
	// A remainder by zero succeeds with not-a-number, while a division by zero is an error of its
	// own.
	EXPECT_TRUE(std::isnan(r));
	ASSERT_EQ(eval.evalExpression("rand(0, 10)", r), E::EvalOk);
	// The upper bound is excluded. The value is random, so only its range can be checked.
	EXPECT_TRUE(r >= 0 && r < 10);
}

TEST(EvalNumExpr, ErrorsAndOffsets)
{
	// The offset lies behind the last token read, not at its start: "1 2" stops after the second
	// number, at 3, and "max(1)" after the closing bracket, at 6.
	const struct
	{
		const char* text;
		E::TEvalError error;
		int offset; // -1: not checked
	} cases[] = {
	    {"+5", E::EvalNeedExpression, 1},
	    {"", E::EvalNeedExpression, 0},
	    {"1 ! 2", E::EvalNotUnary, -1},
	    {"1 ~ 2", E::EvalNotUnary, -1},
	    {"5 / 0", E::EvalDivideByZero, -1},
	    {"018", E::EvalNumberSyntax, -1},
	    {"5.", E::EvalNumberSyntax, 2},
	    {".", E::EvalNumberSyntax, -1},
	    {"1 + 0x", E::EvalNumberSyntax, 6},
	    {"1e.", E::EvalNumberSyntax, -1},
	    {"PI", E::EvalUnknownValue, 2},
	    {"max(1)", E::EvalNeedComma, 6},
	    {"sqrt 4", E::EvalNeedOpen, 6},
	    {"(1 + 2", E::EvalNeedClose, 6},
	    {"sqrt(4", E::EvalNeedClose, -1},
	    {"1 2", E::EvalNeedEnd, 3},
	    {"a = b", E::EvalUnknownOperator, 2},
	    {"1 = 2", E::EvalUnknownOperator, 2},
	    {"\"abc", E::EvalNeedQuote, -1},
	    {"1 +", E::EvalNeedExpression, 3},
	    {"foo(1)", E::EvalUnknownFunction, 6},
	    {"foo(1, 2)", E::EvalUnknownFunction, -1},
	    {"1 )", E::EvalNeedEnd, 3},
	    {"()", E::EvalNeedExpression, -1},
	};
	CEvalNumExpr eval;
	for (const auto& c : cases)
	{
		double r = 77;
		int offset = -99;
		EXPECT_EQ(eval.evalExpression(c.text, r, &offset), c.error) << c.text;
		// The starting value has to survive each error.
		EXPECT_EQ(r, 77) << c.text;
		if (c.offset >= 0)
		{
			EXPECT_EQ(offset, c.offset) << c.text;
		}
	}
}

TEST(EvalNumExpr, UnknownOperatorComesFromTheScanner)
{
	// "a = b": the name a is held while "=" is scanned; the scanner refuses it before any hook runs.
	CTestEval eval;
	double r;
	EXPECT_EQ(eval.evalExpression("x = 1", r), E::EvalUnknownOperator);
	EXPECT_EQ(eval.LastName, "");
}

TEST(EvalNumExpr, HooksAndNames)
{
	CTestEval eval;
	double r = 0;
	// The last argument is handed to the hook as user data and becomes the value of x: 21 * 2 =
	// 42.
	EXPECT_EQ(eval.evalExpression("x * 2", r, nullptr, 21), E::EvalOk);
	EXPECT_EQ(r, 42);
	// Quotes allow a name with a space, and the hook receives it without them.
	EXPECT_EQ(eval.evalExpression("\"a b\" + 1", r, nullptr, 4), E::EvalOk);
	EXPECT_EQ(r, 5);
	EXPECT_EQ(eval.LastName, "a b");
	EXPECT_EQ(eval.evalExpression("twice(sum(1, 2)) - twice(x)", r, nullptr, 1), E::EvalOk);
	// The sum is 3, doubled to 6, and twice(x) with x = 1 takes away 2.
	EXPECT_EQ(r, 4);
	EXPECT_EQ(eval.evalExpression("other(1, 2)", r), E::EvalFunctionError);
	EXPECT_EQ(eval.evalExpression("1 + bad", r), E::EvalValueError);
	// The signs @ and : belong to a name, so the hook is asked once for the whole text.
	EXPECT_EQ(eval.evalExpression("x@y:z", r), E::EvalUnknownValue);
	EXPECT_EQ(eval.LastName, "x@y:z");
	// A long name is kept whole while the next token is read.
	std::string longName(45, 'n');
	EXPECT_EQ(eval.evalExpression((longName + " + " + longName).c_str(), r, nullptr, 3), E::EvalOk);
	// Both names have to arrive whole: cut to 40 characters or fewer, they would be unknown to the
	// hook. Each gives 3.
	EXPECT_EQ(r, 6);
	EXPECT_EQ(eval.LastName, longName);
	// "PI" and "Abs" are not the built-ins.
	EXPECT_EQ(eval.evalExpression("Abs(1)", r), E::EvalUnknownFunction);
}

TEST(EvalNumExpr, LongAndHostileTexts)
{
	CEvalNumExpr eval;
	double r = 0;
	std::string sum = "1";
	for (int i = 0; i < 1000; ++i)
		sum += " + 1 * 2 - 1";
	EXPECT_EQ(eval.evalExpression(sum.c_str(), r), E::EvalOk);
	// Each round adds 2 and takes 1 away, so 1000 rounds raise the starting 1 to 1001.
	EXPECT_EQ(r, 1001);
	// Deep nesting is refused instead of exhausting the stack.
	std::string deep(100000, '(');
	EXPECT_EQ(eval.evalExpression(deep.c_str(), r), E::EvalNeedExpression);
	std::string nested = std::string(100, '(') + "2" + std::string(100, ')');
	// A hundred levels are still accepted, so the nesting limit may not be lowered below that.
	EXPECT_EQ(eval.evalExpression(nested.c_str(), r), E::EvalOk);
	EXPECT_EQ(r, 2);
	// A null text gives the same error as an empty one.
	EXPECT_EQ(eval.evalExpression(nullptr, r), E::EvalNeedExpression);
}

TEST(EvalNumExpr, MessagesAndTable)
{
	EXPECT_STREQ(CEvalNumExpr::getErrorString(E::EvalOk), "No error");
	EXPECT_STREQ(CEvalNumExpr::getErrorString(E::EvalNeedEnd), "Should be the end of the expression");
	EXPECT_STREQ(CEvalNumExpr::getErrorString(E::EvalDivideByZero), "Divid by zero");
	// A number outside the listed errors still yields a string and not a null pointer, so callers
	// can print it.
	EXPECT_STREQ(CEvalNumExpr::getErrorString(E::TEvalError(99)), "");
	CEvalNumExpr eval;
	EXPECT_TRUE(eval.internalCheck());
}
