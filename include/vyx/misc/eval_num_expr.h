// Numeric expressions: numbers, constants, C-like operators, built-in functions, and names that a
// derived class answers through its hooks.
#ifndef VX_EVAL_NUM_EXPR_H
#define VX_EVAL_NUM_EXPR_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CEvalNumExpr
{
public:
	enum TEvalError
	{
		EvalOk = 0,
		EvalUnknownValue,
		EvalValueError,
		EvalUnknownFunction,
		EvalFunctionError,
		EvalNumberSyntax,
		EvalUnknownOperator,
		EvalNeedOpen,
		EvalNeedClose,
		EvalNeedComma,
		EvalNeedExpression,
		EvalNotUnary,
		EvalNeedEnd,
		EvalNeedQuote,
		EvalDivideByZero,
		EvalErrorCount
	};

	// Parentheses and calls nest at most this deep; deeper text is refused, not evaluated.
	static constexpr uint32 MaxNesting = 256;

	virtual ~CEvalNumExpr() = default;

	// A name the evaluator does not know; the base class knows none.
	virtual TEvalError evalValue(const char* value, double& result, uint32 userData);
	// A function the evaluator does not know, with two or one argument.
	virtual TEvalError evalFunction(const char* funcName, double arg0, double arg1, double& result);
	virtual TEvalError evalFunction(const char* funcName, double arg0, double& result);

	// result is written on success only; errorIndex receives the offset where evaluation stopped.
	TEvalError evalExpression(const char* expression, double& result, int* errorIndex = nullptr, uint32 userData = 0);

	static const char* getErrorString(TEvalError error);

	// The built-in name table is strictly sorted (asserts otherwise).
	bool internalCheck();

	enum TToken
	{
		Number,
		Function1,
		Function2,
		String,
		Operator,
		Open,
		Close,
		Coma,
		End
	};

	enum TOperator
	{
		Not,         // !
		Tilde,       // ~
		Mul,         // *
		Div,         // /
		Remainder,   // %
		Plus,        // +
		Minus,       // -
		ULeftShift,  // <<
		URightShift, // >>
		SLeftShift,  // <-
		SRightShift, // ->
		Inferior,    // <
		InferiorEqual,
		Superior,
		SuperiorEqual,
		Equal,    // ==
		NotEqual, // !=
		And,      // &
		Or,       // |
		Xor,      // ^
		LogicalAnd,
		LogicalOr,
		LogicalXor,
		OperatorCount
	};

private:
	TEvalError readToken();
	TEvalError readNumber();
	TEvalError evalOneExpression(double& result, uint32 depth);
	const char* currentName() const { return _NameIsLong ? _LongName.c_str() : _ShortName; }
	void setName(const char* begin, size_t length);

	const char* _Text = nullptr;
	const char* _Cursor = nullptr;
	uint32 _UserData = 0;

	TToken _Token = End;
	double _Value = 0;
	TOperator _Op = Plus;
	uint32 _Function = 0;

	char _ShortName[32] = {};
	std::string _LongName;
	bool _NameIsLong = false;
};

} // namespace VXMISC

#endif
