// Arrays: append.
#include "script/builtins.h"

namespace HostScript
{
namespace
{
// append array value: the value added at the end, the array itself given back.
Value* append(BuiltinCall& c)
{
	check_arg_count(append, 2, int(c.Args.size()));
	type_check(c.Args[0], Array, "append");
	auto* a = static_cast<Array*>(c.Args[0]);
	if (a->size() >= 10000000)
		throw RuntimeError("append: the array holds 10000000 items already");
	a->append(c.Args[1]);
	return a;
}

constexpr Builtin Functions[] = {{"append", append}};
} // namespace

std::span<const Builtin> arrayBuiltins()
{
	return Functions;
}
} // namespace HostScript
