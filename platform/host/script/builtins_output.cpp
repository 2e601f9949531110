// Output to the listener: print and format.
#include "script/builtins.h"
#include "script/reader.h"

namespace HostScript
{
namespace
{
// format's text as the script writes it, its line ends and tabs as \n and \t; past
// QuotedValueBytes cut to its start and "...", as a failure quotes a value.
std::string written(std::string_view f)
{
	std::string out = "\"";
	for (char c : f)
		if ((c & 0xC0) != 0x80 && out.size() >= QuotedValueBytes)
		{
			out += "...";
			break;
		}
		else if (c == '\n')
			out += "\\n";
		else if (c == '\t')
			out += "\\t";
		else if (c == '\\' || c == '"')
			out += std::string("\\") + c;
		else
			out += (unsigned char)c >= 0x80 ? std::string(1, c) : shownByte(c);
	return out + "\"";
}

// format's text: each % takes the next argument as print shows it (a string as its text); %%
// is a % itself.
std::string formatText(std::string_view f, const std::vector<Value*>& args)
{
	std::string out;
	size_t next = 0;
	for (size_t i = 0; i < f.size(); ++i)
	{
		if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%')
		{
			out += f[i++];
			continue;
		}
		if (f[i] != '%')
		{
			out += f[i];
			continue;
		}
		if (next >= args.size())
			throw RuntimeError("format: more % than arguments in " + written(f));
		Value* v = args[next++];
		if (is_string(v))
			out += static_cast<String*>(v)->view();
		else
			out += v->print();
		// Bounded as an array's print is, however many values it is given.
		if (out.size() > MaxPrintBytes)
		{
			out.resize(MaxPrintBytes);
			return out + "...";
		}
	}
	if (next != args.size())
		throw RuntimeError("format: " + std::to_string(args.size() - next) + " argument(s) left over for " +
		                   written(f));
	return out;
}

Value* print(BuiltinCall& c)
{
	check_arg_count(print, 1, int(c.Args.size()));
	theListener().puts(c.Args[0]->print().c_str());
	theListener().puts("\n");
	return c.Args[0];
}

Value* format(BuiltinCall& c)
{
	auto& args = c.Args;
	if (args.empty() || !is_string(args[0]))
		throw RuntimeError("format needs a text with a % for each value");
	std::vector<Value*> rest(args.begin() + 1, args.end());
	theListener().puts(formatText(static_cast<String*>(args[0])->view(), rest).c_str());
	return ok();
}

constexpr Builtin Functions[] = {{"print", print}, {"format", format}};
} // namespace

std::span<const Builtin> outputBuiltins()
{
	return Functions;
}
} // namespace HostScript
