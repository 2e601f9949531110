// Numbers: sin and cos of degrees, sqrt.
#include <cmath>

#include "script/builtins.h"

namespace HostScript
{
namespace
{
// One body serves all three table entries and picks the operation by the called name; sqrt is the
// fallback, so another name added to the table would compute a square root until it has a branch
// here.
Value* trigonometry(BuiltinCall& c)
{
	const std::string& fn = c.Fn;
	auto& args = c.Args;
	// sin and cos of degrees.
	if (args.size() != 1)
		throw ArgCountError(fn.c_str(), 1, int(args.size()));
	if (!isNumber(args[0]))
		throw TypeError(fn.c_str(), args[0], &Float_class);
	const float x = args[0]->to_float();
	if (same(fn, "sqrt") && x < 0)
		throw RuntimeError("sqrt of " + quoted(args[0]) + ", below 0");
	// Degrees to radians: sin 30 becomes std::sin(0.5236), about 0.5.
	constexpr float degree = float(M_PI / 180.0);
	return Float::intern(same(fn, "sin")   ? std::sin(x * degree)
	                     : same(fn, "cos") ? std::cos(x * degree)
	                                       : std::sqrt(x));
}

constexpr Builtin Functions[] = {{"sin", trigonometry}, {"cos", trigonometry}, {"sqrt", trigonometry}};
} // namespace

std::span<const Builtin> mathBuiltins()
{
	return Functions;
}
} // namespace HostScript
