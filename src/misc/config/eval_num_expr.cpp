/*
 * Computes the value of a text expression in doubles. evalExpression sets the cursor and starts
 * evalOneExpression, which pulls tokens from readToken, calls itself for parentheses and
 * arguments, and reduces the collected operands by binding level. The token fields (_Token, _Op,
 * _Value, _Function and the name buffers) hold a single token of lookahead, so what is needed
 * later must be copied before the next read. Names that are not built in go to evalValue and
 * evalFunction. Failures travel up as TEvalError codes, with the cursor left where reading
 * stopped.
 */
#include "vyx/misc/eval_num_expr.h"

#include <cmath>
#include <cstring>

#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

namespace
{

// The enumerators double as indices into FunctionNames and as case labels in callBuiltin, so a new
// function has to take the same position here and in the sorted table.
enum TFunction
{
	FAbs,
	FAcos,
	FAsin,
	FAtan,
	FAtan2,
	FCeil,
	FCos,
	FCosh,
	FExp,
	FExponent,
	FFloor,
	FInt,
	FLog,
	FLog10,
	FMantissa,
	FMax,
	FMin,
	FPow,
	FRand,
	FRound,
	FSin,
	FSinh,
	FSq,
	FSqrt,
	FTan,
	FTanh,
	FunctionCount
};

struct CFunctionName
{
	const char* Name;
	bool TwoArgs;
};

// Sorted in increasing byte order, searched by halves.
constexpr CFunctionName FunctionNames[FunctionCount] = {
    {"abs", false}, {"acos", false},  {"asin", false},     {"atan", false},     {"atan2", true},  {"ceil", false},
    {"cos", false}, {"cosh", false},  {"exp", false},      {"exponent", false}, {"floor", false}, {"int", false},
    {"log", false}, {"log10", false}, {"mantissa", false}, {"max", true},       {"min", true},    {"pow", true},
    {"rand", true}, {"round", false}, {"sin", false},      {"sinh", false},     {"sq", false},    {"sqrt", false},
    {"tan", false}, {"tanh", false},
};

// Binding level of the binary operators (lower binds tighter); the unary ones never reach a
// reduction legitimately.
constexpr int OperatorLevel[CEvalNumExpr::OperatorCount] = {
    0, 0,         // ! ~
    1, 1,  1,     // * / %
    2, 2,         // + -
    3, 3,  3,  3, // << >> <- ->
    4, 4,  4,  4, // < <= > >=
    5, 5,         // == !=
    6, 7,  8,     // & | ^
    9, 10, 11,    // && || ^^
};

constexpr const char* ErrorStrings[CEvalNumExpr::EvalErrorCount] = {
    "No error",
    "Unknown value",
    "Error during user defined value evaluation",
    "Unknown function",
    "Error during user defined function evaluation",
    "Syntax error in a number expression",
    "Unknown operator",
    "Should be a open parentesis",
    "Should be a close parentesis",
    "Should be a coma character",
    "Should be an expression",
    "Should not be an unary operator",
    "Should be the end of the expression",
    "Should be a double quote",
    "Divid by zero",
};

// Tests the second and later bytes of an unquoted name; a leading digit has already sent the token
// to readNumber. Bytes from 127 up pass too, which lets UTF-8 text form names.
bool isIdentifierChar(unsigned char c)
{
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
		return true;
	if (c >= 127)
		return true;
	// strchr also finds the terminating zero, so without the test for 0 a name would run past the
	// end of the expression.
	return c != 0 && std::strchr("_@$#':;?[]{}\\`\"", c) != nullptr;
}

// floor(x + 0.5) as an integer; out-of-range values saturate, a NaN gives 0.
sint64 roundToInt(double x)
{
	double r = std::floor(x + 0.5);
	if (!(r == r))
		return 0;
	// The limit sits a little under 2^63, about 9.223e18, so what reaches the cast fits a sint64.
	if (r >= 9.2e18)
		return INT64_MAX;
	if (r <= -9.2e18)
		return INT64_MIN;
	return sint64(r);
}

// Keeps the low 32 bits of the rounded value, so it wraps: -1 gives 4294967295 and 4294967296
// gives 0.
uint32 roundToU32(double x)
{
	return uint32(uint64(roundToInt(x)));
}

sint32 roundToS32(double x)
{
	return sint32(roundToU32(x));
}

// Truncation toward zero into a signed 32-bit integer, saturating.
sint32 truncToS32(double x)
{
	if (!(x == x))
		return 0;
	if (x >= 2147483647.0)
		return 2147483647;
	if (x <= -2147483648.0)
		return -2147483647 - 1;
	return sint32(x);
}

// Small list that keeps its first entries in place and grows beyond them.
template <class T> class CShortList
{
public:
	CShortList() = default;
	CShortList(const CShortList&) = delete;
	CShortList& operator=(const CShortList&) = delete;
	~CShortList() { delete[] _Heap; }
	uint32 size() const { return _Size; }
	T& operator[](uint32 i) { return data()[i]; }
	void push(const T& v)
	{
		// Inline + _HeapCap is the whole capacity, also once the entries have moved to the heap: 4
		// + 0 at first, 4 + 4 after the first growth.
		if (_Size == Inline + _HeapCap && !grow())
			return;
		data()[_Size++] = v;
	}
	void erase(uint32 i)
	{
		T* d = data();
		for (uint32 k = i; k + 1 < _Size; ++k)
			d[k] = d[k + 1];
		--_Size;
	}

private:
	static constexpr uint32 Inline = 4;
	T* data() { return _Heap ? _Heap : _Local; }
	bool grow()
	{
		uint32 cap = (_Size)*2;
		T* h = new T[cap];
		// data() still answers with the old storage here, so _Heap may change only after the copy.
		for (uint32 k = 0; k < _Size; ++k)
			h[k] = data()[k];
		delete[] _Heap;
		_Heap = h;
		_HeapCap = cap - Inline;
		return true;
	}
	T _Local[Inline];
	T* _Heap = nullptr;
	uint32 _HeapCap = 0;
	uint32 _Size = 0;
};

} // namespace

// Knows no names: it reports an unknown value and leaves the result untouched.
CEvalNumExpr::TEvalError CEvalNumExpr::evalValue(const char*, double&, uint32)
{
	return EvalUnknownValue;
}

CEvalNumExpr::TEvalError CEvalNumExpr::evalFunction(const char*, double, double, double&)
{
	return EvalUnknownFunction;
}

CEvalNumExpr::TEvalError CEvalNumExpr::evalFunction(const char*, double, double&)
{
	return EvalUnknownFunction;
}

const char* CEvalNumExpr::getErrorString(TEvalError error)
{
	if (uint32(error) >= uint32(EvalErrorCount))
		return "";
	return ErrorStrings[error];
}

// Verifies that the names rise strictly, which the halving search in readToken depends on. It does
// not compare the table with TFunction.
bool CEvalNumExpr::internalCheck()
{
	for (uint32 i = 1; i < FunctionCount; ++i)
	{
		if (std::strcmp(FunctionNames[i - 1].Name, FunctionNames[i].Name) >= 0)
		{
			vxassert(false);
			return false;
		}
	}
	return true;
}

// Stores the name of the current token. Up to 30 characters go to the fixed buffer with a
// terminator, longer names to _LongName, and _NameIsLong records which one counts.
void CEvalNumExpr::setName(const char* begin, size_t length)
{
	if (length < 31)
	{
		std::memcpy(_ShortName, begin, length);
		_ShortName[length] = '\0';
		_NameIsLong = false;
	}
	else
	{
		_LongName.assign(begin, length);
		_NameIsLong = true;
	}
}

// Evaluates the whole text; a null pointer counts as an empty text, which fails with
// EvalNeedExpression. result is written on success only. On failure errorIndex, if given, receives
// the offset reading had reached, not the start of the fault: "1/0" gives 3, since the division
// comes after both operands and the end were read.
CEvalNumExpr::TEvalError CEvalNumExpr::evalExpression(const char* expression, double& result, int* errorIndex,
                                                      uint32 userData)
{
	if (expression == nullptr)
		expression = "";
	_Text = expression;
	_Cursor = expression;
	_UserData = userData;
	double value;
	TEvalError error = evalOneExpression(value, 0);
	// The parser stops at the first token it cannot continue with, so "1 2" and "1)" are caught
	// here.
	if (error == EvalOk && _Token != End)
		error = EvalNeedEnd;
	if (error != EvalOk)
	{
		if (errorIndex)
			*errorIndex = int(_Cursor - _Text);
		return error;
	}
	result = value;
	return EvalOk;
}

// Reads the number at the cursor into _Value, choosing the base by prefix: "0x1F" gives 31, "010"
// gives 8, while "0.5" and a lone "0" are decimal. On a syntax error the cursor stays at the
// character that broke the form.
CEvalNumExpr::TEvalError CEvalNumExpr::readNumber()
{
	const char* c = _Cursor;
	auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };

	if (c[0] == '0' && c[1] == 'x')
	{
		c += 2;
		double v = 0;
		bool any = false;
		for (;; ++c)
		{
			int d;
			if (*c >= '0' && *c <= '9')
				d = *c - '0';
			else if (*c >= 'a' && *c <= 'f')
				d = *c - 'a' + 10;
			else if (*c >= 'A' && *c <= 'F')
				d = *c - 'A' + 10;
			else
				break;
			v = v * 16 + d;
			any = true;
		}
		_Cursor = c;
		if (!any)
			return EvalNumberSyntax;
		_Value = v;
		_Token = Number;
		return EvalOk;
	}
	if (c[0] == '0' && isDigit(c[1]))
	{
		++c;
		double v = 0;
		for (; isDigit(*c); ++c)
		{
			// 8 and 9 pass isDigit but not base 8, so "08" is an error instead of two tokens.
			if (*c > '7')
			{
				_Cursor = c;
				return EvalNumberSyntax;
			}
			v = v * 8 + (*c - '0');
		}
		_Cursor = c;
		_Value = v;
		_Token = Number;
		return EvalOk;
	}

	// Decimal: digits, an optional fraction of at least one digit; the exponent takes the same form.
	auto readDecimal = [&](double& out, bool needDigit) -> bool
	{
		double v = 0;
		bool any = false;
		for (; isDigit(*c); ++c)
		{
			v = v * 10 + (*c - '0');
			any = true;
		}
		if (*c == '.')
		{
			++c;
			if (!isDigit(*c))
				return false;
			double frac = 0, scale = 1;
			for (; isDigit(*c); ++c)
			{
				frac = frac * 10 + (*c - '0');
				scale *= 10;
			}
			v += frac / scale;
			any = true;
		}
		if (needDigit && !any)
			return false;
		out = v;
		return true;
	};
	double v;
	if (!readDecimal(v, true))
	{
		_Cursor = c;
		return EvalNumberSyntax;
	}
	if (*c == 'e' || *c == 'E')
	{
		++c;
		bool negative = false;
		if (*c == '-')
		{
			negative = true;
			++c;
		}
		double exponent;
		if (!readDecimal(exponent, false))
		{
			_Cursor = c;
			return EvalNumberSyntax;
		}
		v *= std::pow(10.0, negative ? -exponent : exponent);
	}
	_Cursor = c;
	_Value = v;
	_Token = Number;
	return EvalOk;
}

// Skips blanks and control characters, then reads one token and moves the cursor past it.
// Two-character operators are tried before their one-character beginnings, so "1<-2" is a signed
// left shift and gives 4, while "1< -2" is a comparison.
CEvalNumExpr::TEvalError CEvalNumExpr::readToken()
{
	while (*_Cursor >= 1 && (unsigned char)*_Cursor <= 32)
		++_Cursor;
	const char c = *_Cursor;
	const char next = c ? _Cursor[1] : '\0';
	auto op = [&](TOperator o, int length)
	{
		_Token = Operator;
		_Op = o;
		_Cursor += length;
		return EvalOk;
	};
	switch (c)
	{
		case '\0':
			_Token = End;
			return EvalOk;
		case '~':
			return op(Tilde, 1);
		case '*':
			return op(Mul, 1);
		case '/':
			return op(Div, 1);
		case '%':
			return op(Remainder, 1);
		case '+':
			return op(Plus, 1);
		case '!':
			return next == '=' ? op(NotEqual, 2) : op(Not, 1);
		case '&':
			return next == '&' ? op(LogicalAnd, 2) : op(And, 1);
		case '-':
			return next == '>' ? op(SRightShift, 2) : op(Minus, 1);
		case '<':
			if (next == '<')
				return op(ULeftShift, 2);
			if (next == '=')
				return op(InferiorEqual, 2);
			if (next == '-')
				return op(SLeftShift, 2);
			return op(Inferior, 1);
		case '=':
			if (next == '=')
				return op(Equal, 2);
			return EvalUnknownOperator;
		case '>':
			if (next == '>')
				return op(URightShift, 2);
			if (next == '=')
				return op(SuperiorEqual, 2);
			return op(Superior, 1);
		case '^':
			return next == '^' ? op(LogicalXor, 2) : op(Xor, 1);
		case '|':
			return next == '|' ? op(LogicalOr, 2) : op(Or, 1);
		case '"':
		{
			// A quoted name skips the checks for pi, e and the built-in functions, so "sin" in
			// quotes ends up in evalFunction or evalValue.
			const char* close = std::strchr(_Cursor + 1, '"');
			if (close == nullptr)
			{
				_Cursor += std::strlen(_Cursor);
				return EvalNeedQuote;
			}
			setName(_Cursor + 1, size_t(close - _Cursor - 1));
			_Cursor = close + 1;
			_Token = String;
			return EvalOk;
		}
		case '(':
			_Token = Open;
			++_Cursor;
			return EvalOk;
		case ')':
			_Token = Close;
			++_Cursor;
			return EvalOk;
		case ',':
			_Token = Coma;
			++_Cursor;
			return EvalOk;
		default:
			break;
	}
	if (c == '.' || (c >= '0' && c <= '9'))
		return readNumber();

	// An identifier; every byte left here can begin one.
	const char* begin = _Cursor;
	const char* end = begin + 1;
	while (isIdentifierChar((unsigned char)*end))
		++end;
	_Cursor = end;
	size_t length = size_t(end - begin);
	if (length == 2 && begin[0] == 'p' && begin[1] == 'i')
	{
		_Token = Number;
		_Value = 3.141592653589793;
		return EvalOk;
	}
	if (length == 1 && begin[0] == 'e')
	{
		_Token = Number;
		_Value = 2.718281828459045;
		return EvalOk;
	}
	setName(begin, length);
	const char* name = currentName();
	// The bounds are signed because hi becomes -1 when the name sorts before the first entry.
	sint32 lo = 0, hi = FunctionCount - 1;
	while (lo <= hi)
	{
		sint32 mid = (lo + hi) / 2;
		int cmp = std::strcmp(name, FunctionNames[mid].Name);
		if (cmp == 0)
		{
			_Token = FunctionNames[mid].TwoArgs ? Function2 : Function1;
			_Function = uint32(mid);
			return EvalOk;
		}
		if (cmp < 0)
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	_Token = String;
	return EvalOk;
}

namespace
{

// Computes a built-in from its table index; b is unused by the one-argument functions. Domain
// errors give what the math library returns, such as NaN for sqrt(-1), and do not stop the
// evaluation.
double callBuiltin(uint32 f, double a, double b)
{
	switch (f)
	{
		case FAbs:
			return std::fabs(a);
		case FAcos:
			return std::acos(a);
		case FAsin:
			return std::asin(a);
		case FAtan:
			return std::atan(a);
		case FAtan2:
			return std::atan2(a, b);
		case FCeil:
			return std::ceil(a);
		case FCos:
			return std::cos(a);
		case FCosh:
			return std::cosh(a);
		case FExp:
			return std::exp(a);
		case FExponent:
		{
			int e = 0;
			// frexp splits a into a mantissa and a power of two: 8 is 0.5 * 2^4, so exponent gives
			// 4 and mantissa 0.5.
			std::frexp(a, &e);
			return e;
		}
		case FFloor:
			return std::floor(a);
		case FInt:
			// Cuts toward zero, unlike floor: -2.7 gives -2 here and -3 there.
			return truncToS32(a);
		case FLog:
			return std::log(a);
		case FLog10:
			return std::log10(a);
		case FMantissa:
		{
			int e = 0;
			return std::frexp(a, &e);
		}
		case FMax:
			return a > b ? a : b;
		case FMin:
			return a < b ? a : b;
		case FPow:
			return std::pow(a, b);
		case FRand:
			return a + double(crtRand()) * (b - a) / 32768.0;
		case FRound:
			// Halves go up, so 2.5 gives 3 and -2.5 gives -2.
			return std::floor(a + 0.5);
		case FSin:
			return std::sin(a);
		case FSinh:
			return std::sinh(a);
		case FSq:
			return a * a;
		case FSqrt:
			return std::sqrt(a);
		case FTan:
			return std::tan(a);
		case FTanh:
			return std::tanh(a);
		default:
			return 0;
	}
}

// Applies one binary operator to two finished operands. Bit and shift operators round them to 32
// bits, the logical ones round them to integers, so 0.4 counts as false and 0.5 as true;
// comparisons use the doubles as they are and give 1 or 0.
CEvalNumExpr::TEvalError applyBinary(CEvalNumExpr::TOperator op, double a, double b, double& r)
{
	typedef CEvalNumExpr E;
	switch (op)
	{
		// The parser accepts ! and ~ after an operand, as in "1 ! 2", and leaves the rejection to
		// this place.
		case E::Not:
		case E::Tilde:
			return E::EvalNotUnary;
		case E::Mul:
			r = a * b;
			break;
		case E::Div:
			if (b == 0.0)
				return E::EvalDivideByZero;
			r = a / b;
			break;
		case E::Remainder:
			r = std::fmod(a, b);
			break;
		case E::Plus:
			r = a + b;
			break;
		case E::Minus:
			r = a - b;
			break;
		case E::ULeftShift:
			// The count is taken modulo 32, which keeps the shift defined: 1 << 33 gives 2.
			r = double(uint32(roundToU32(a) << (roundToU32(b) & 31)));
			break;
		case E::URightShift:
			r = double(roundToU32(a) >> (roundToU32(b) & 31));
			break;
		case E::SLeftShift:
			// Same bits as the unsigned shift, read as signed: 1 <- 31 gives -2147483648.
			r = double(sint32(uint32(roundToU32(a) << (roundToU32(b) & 31))));
			break;
		case E::SRightShift:
			// The sign is kept: -1 -> 28 stays -1, while -1 >> 28 gives 15.
			r = double(roundToS32(a) >> (roundToU32(b) & 31));
			break;
		case E::Inferior:
			r = a < b;
			break;
		case E::InferiorEqual:
			r = a <= b;
			break;
		case E::Superior:
			r = a > b;
			break;
		case E::SuperiorEqual:
			r = a >= b;
			break;
		case E::Equal:
			r = a == b;
			break;
		case E::NotEqual:
			r = a != b;
			break;
		case E::And:
			r = double(roundToU32(a) & roundToU32(b));
			break;
		case E::Or:
			r = double(roundToU32(a) | roundToU32(b));
			break;
		case E::Xor:
			r = double(roundToU32(a) ^ roundToU32(b));
			break;
		case E::LogicalAnd:
			// Both operands were computed beforehand, so there is no short circuit: "0 && 1/0"
			// still fails with a division by zero.
			r = (roundToInt(a) != 0 && roundToInt(b) != 0);
			break;
		case E::LogicalOr:
			r = (roundToInt(a) != 0 || roundToInt(b) != 0);
			break;
		case E::LogicalXor:
			r = ((roundToInt(a) != 0) != (roundToInt(b) != 0));
			break;
		default:
			r = 0;
			break;
	}
	return E::EvalOk;
}

} // namespace

// Evaluates one expression up to the token that ends it, which stays in _Token for the caller to
// check. It first collects alternating operands and operators, then reduces them. The depth limit
// bounds the recursion, and with it the stack that nested parentheses and calls use.
CEvalNumExpr::TEvalError CEvalNumExpr::evalOneExpression(double& result, uint32 depth)
{
	if (depth >= MaxNesting)
		return EvalNeedExpression;

	// ops[i] stands between values[i] and values[i + 1], so once reading ends there is one more
	// value than operators.
	CShortList<double> values;
	CShortList<TOperator> ops;
	TEvalError error = readToken();
	if (error != EvalOk)
		return error;

	for (;;)
	{
		// Operand, with its unary operators.
		CShortList<TOperator> unary;
		while (_Token == Operator && (_Op == Not || _Op == Tilde || _Op == Minus))
		{
			unary.push(_Op);
			if ((error = readToken()) != EvalOk)
				return error;
		}

		double value = 0;
		switch (_Token)
		{
			case Open:
				if ((error = evalOneExpression(value, depth + 1)) != EvalOk)
					return error;
				if (_Token != Close)
					return EvalNeedClose;
				if ((error = readToken()) != EvalOk)
					return error;
				break;
			case Function1:
			case Function2:
			{
				// Copied now, because reading the arguments overwrites _Token and _Function.
				const bool two = _Token == Function2;
				const uint32 function = _Function;
				if ((error = readToken()) != EvalOk)
					return error;
				if (_Token != Open)
					return EvalNeedOpen;
				double a = 0, b = 0;
				if ((error = evalOneExpression(a, depth + 1)) != EvalOk)
					return error;
				if (two)
				{
					if (_Token != Coma)
						return EvalNeedComma;
					if ((error = evalOneExpression(b, depth + 1)) != EvalOk)
						return error;
				}
				if (_Token != Close)
					return EvalNeedClose;
				value = callBuiltin(function, a, b);
				if ((error = readToken()) != EvalOk)
					return error;
				break;
			}
			case Number:
				value = _Value;
				if ((error = readToken()) != EvalOk)
					return error;
				break;
			case String:
			{
				// The next token may be a name too: keep this one.
				char shortName[32];
				std::string longName;
				const char* name;
				if (_NameIsLong)
				{
					longName = _LongName;
					name = longName.c_str();
				}
				else
				{
					std::memcpy(shortName, _ShortName, sizeof(shortName));
					name = shortName;
				}
				if ((error = readToken()) != EvalOk)
					return error;
				// An opening parenthesis after the name makes it a call; a comma inside picks the
				// two-argument evalFunction.
				if (_Token == Open)
				{
					double a = 0, b = 0;
					if ((error = evalOneExpression(a, depth + 1)) != EvalOk)
						return error;
					if (_Token == Coma)
					{
						if ((error = evalOneExpression(b, depth + 1)) != EvalOk)
							return error;
						if (_Token != Close)
							return EvalNeedClose;
						if ((error = evalFunction(name, a, b, value)) != EvalOk)
							return error;
					}
					else
					{
						if (_Token != Close)
							return EvalNeedClose;
						if ((error = evalFunction(name, a, value)) != EvalOk)
							return error;
					}
					if ((error = readToken()) != EvalOk)
						return error;
				}
				else if ((error = evalValue(name, value, _UserData)) != EvalOk)
					return error;
				break;
			}
			default:
				return EvalNeedExpression;
		}

		// Applied from the operator nearest the operand outwards: "-!0" first turns 0 into 1, then
		// gives -1. This comes before the binary operators, so a sign binds tighter than they do.
		for (uint32 i = unary.size(); i-- > 0;)
		{
			switch (unary[i])
			{
				case Not:
					value = roundToInt(value) == 0 ? 1.0 : 0.0;
					break;
				case Tilde:
					value = double(uint32(~roundToU32(value)));
					break;
				default:
					value = -value;
					break;
			}
		}

		values.push(value);
		if (_Token != Operator)
			break;
		ops.push(_Op);
		if ((error = readToken()) != EvalOk)
			return error;
	}

	// Reduce by binding level, equal levels from the left.
	uint32 i = 0;
	// An operator is applied when the one to its right does not bind tighter; otherwise i moves
	// right. For 1+2*3, i goes to the *, makes 6, then steps back to the + and gives 7. For 8-3-2
	// the equal levels give 5 first, then 3.
	while (values.size() > 1)
	{
		if (i + 1 == ops.size() || OperatorLevel[ops[i + 1]] >= OperatorLevel[ops[i]])
		{
			double r;
			if ((error = applyBinary(ops[i], values[i], values[i + 1], r)) != EvalOk)
				return error;
			values[i] = r;
			values.erase(i + 1);
			ops.erase(i);
			// The operator before may have been waiting for this result, so it is looked at again.
			if (i > 0)
				--i;
		}
		else
			++i;
	}
	result = values[0];
	return EvalOk;
}

} // namespace VXMISC
