// The script's operators: arithmetic, comparison, equality and truth.
#include <cmath>
#include <cstring>

#include "script/values.h"

namespace HostScript
{
bool isNumber(Value* v)
{
	return is_integer(v) || is_float(v);
}

bool truth(Value* v)
{
	if (!is_bool(v))
		throw TypeError("if, and, or, not", v, &Boolean_class);
	return v->to_bool() != 0;
}

Value* arithmetic(const std::string& op, Value* a, Value* b)
{
	if (is_integer(a) && is_integer(b))
	{
		// Two 32-bit operands cannot overflow 64 bits in any of the four operations, so the range
		// test below sees the true result. It also catches -2147483648 / -1, which is 2147483648.
		// Division drops the fraction: 7 / 2 gives 3.
		long long x = a->to_int(), y = b->to_int(), r = 0;
		if (op == "+")
			r = x + y;
		else if (op == "-")
			r = x - y;
		else if (op == "*")
			r = x * y;
		else
		{
			if (y == 0)
				throw RuntimeError("-- Divide by zero");
			r = x / y;
		}
		if (r < -2147483648LL || r > 2147483647LL)
			throw RuntimeError("-- Integer overflow: " + std::to_string(x) + " " + op + " " + std::to_string(y));
		return Integer::intern(int(r));
	}
	if (isNumber(a) && isNumber(b))
	{
		// One float operand is enough to get here, so 7 / 2.0 gives 3.5. Dividing by zero does not
		// throw as it does for integers; it gives an infinity or NaN.
		float x = a->to_float(), y = b->to_float();
		return Float::intern(op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y);
	}
	bool pa = a && a->kind() == ValueKind::Point3Value, pb = b && b->kind() == ValueKind::Point3Value;
	if (pa && pb && (op == "+" || op == "-"))
		return new Point3Value(op == "+" ? a->to_point3() + b->to_point3() : a->to_point3() - b->to_point3());
	if (pa && isNumber(b) && (op == "*" || op == "/"))
		return new Point3Value(op == "*" ? a->to_point3() * b->to_float() : a->to_point3() / b->to_float());
	// A number may stand before a point only in a product; number / point falls through to the
	// error.
	if (isNumber(a) && pb && op == "*")
		return new Point3Value(b->to_point3() * a->to_float());
	if (is_string(a) && is_string(b) && op == "+")
		return String::concat(static_cast<String*>(a), static_cast<String*>(b));
	throw RuntimeError("No \"" + op + "\" function for " + quoted(a) + " and " + quoted(b));
}

bool equal(Value* a, Value* b)
{
	// Two integers are compared as integers because a float cannot tell 16777217 from 16777216. A
	// mixed pair is compared as floats, so 1 equals 1.0.
	if (isNumber(a) && isNumber(b))
		return is_integer(a) && is_integer(b) ? a->to_int() == b->to_int() : a->to_float() == b->to_float();
	// Past the numbers, differing kinds are simply unequal, not an error: a string never equals a
	// name, even with the same letters. Strings compare with case, names without.
	if (a->kind() != b->kind())
		return false;
	switch (a->kind())
	{
		case ValueKind::String:
			return static_cast<String*>(a)->view() == static_cast<String*>(b)->view();
		case ValueKind::Name:
			return strcasecmp(a->to_string(), b->to_string()) == 0;
		case ValueKind::Node:
			return a->to_node() == b->to_node();
		case ValueKind::Point3Value:
			return a->to_point3() == b->to_point3();
		case ValueKind::TextureMap:
			return a->to_texmap() == b->to_texmap();
		case ValueKind::SubAnim:
			return static_cast<SubAnimValue*>(a)->anim() == static_cast<SubAnimValue*>(b)->anim();
		case ValueKind::Class:
			return strcasecmp(a->to_string(), b->to_string()) == 0;
		default:
			// Kinds without a case above are equal only when they are the very same object.
			return a == b;
	}
}

Value* compare(const std::string& op, Value* a, Value* b)
{
	if (op == "==")
		return bool_result(equal(a, b));
	if (op == "!=")
		return bool_result(!equal(a, b));
	// c is -1, 0 or 1 for numbers and any sign for strings, so the last line tests only its sign.
	// NaN has to leave early: it would end with c at 0 and make <= and >= true.
	int c = 0;
	if (isNumber(a) && isNumber(b))
	{
		float x = a->to_float(), y = b->to_float();
		if (is_integer(a) && is_integer(b))
			c = a->to_int() < b->to_int() ? -1 : a->to_int() > b->to_int();
		else if (std::isnan(x) || std::isnan(y))
			return false_value; // unordered: no comparison holds
		else
			c = x < y ? -1 : x > y;
	}
	else if (is_string(a) && is_string(b))
		c = static_cast<String*>(a)->view().compare(static_cast<String*>(b)->view());
	else
		throw RuntimeError("No \"" + op + "\" function for " + quoted(a) + " and " + quoted(b));
	return bool_result(op == "<" ? c < 0 : op == ">" ? c > 0 : op == "<=" ? c <= 0 : c >= 0);
}
} // namespace HostScript
