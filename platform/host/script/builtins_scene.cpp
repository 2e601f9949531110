// The scene: mergeMAXFile, the selection, a biped's limbs.
#include "host/animatable.h"
#include "host/interface.h"
#include "script/builtins.h"

namespace
{
// Null until SetMergeSceneHandler is called, and a later call replaces the handler; while it is
// null, mergeMAXFile fails with "cannot merge" and the file name.
MergeSceneFn MergeHandler = nullptr;
} // namespace

void SetMergeSceneHandler(MergeSceneFn fn)
{
	MergeHandler = fn;
}

namespace HostScript
{
namespace
{
Value* mergeMAXFile(BuiltinCall& c)
{
	auto& args = c.Args;
	if (args.empty() || !is_string(args[0]))
		throw RuntimeError("mergeMAXFile needs a file name");
	// Options after the file name only have to be names: which ones they are is not looked at, and
	// the handler is not told of them.
	for (size_t i = 1; i < args.size(); ++i)
		if (!is_name(args[i]))
			throw RuntimeError("mergeMAXFile: unknown option " + quoted(args[i]));
	// The nodes it makes are objects as any other.
	roomForObject(c.Fn);
	std::string error;
	const std::string file = args[0]->to_string();
	if (MergeHandler && MergeHandler(file, &error))
		return true_value;
	// The handler's own reason is kept; this one covers a handler that gave none.
	if (error.empty())
		error = "cannot merge " + file;
	// A long name as a message quotes it, wherever the reason names it.
	if (const std::string shown = QuotedName(file, QuotedTextBytes); shown != file)
		for (size_t at = 0; (at = error.find(file, at)) != std::string::npos; at += shown.size())
			error.replace(at, file.size(), shown);
	throw RuntimeError("mergeMAXFile: " + error);
}

Value* bipedGetNode(BuiltinCall& c)
{
	auto& args = c.Args;
	check_arg_count(biped.getNode, 2, int(args.size()));
	type_check(args[0], MAXNode, "biped.getNode");
	type_check(args[1], Name, "biped.getNode");
	auto* body = dynamic_cast<BipedControl*>(args[0]->to_node()->GetTMController());
	// A node without a biped controller, or whose controller is not the body, gives undefined, not
	// an error.
	INode* limb = body && body->IsBody() ? body->GetLimbNode(args[1]->to_string()) : nullptr;
	return limb ? static_cast<Value*>(new MAXNode(limb)) : undefined;
}

Value* select(BuiltinCall& c)
{
	auto& args = c.Args;
	Interface* ip = GetCOREInterface();
	// Shared by two table entries: select takes one argument, clearSelection none and so stops
	// after the clearing.
	const int wanted = same(c.Fn, "select") ? 1 : 0;
	if (int(args.size()) != wanted)
		throw ArgCountError(c.Fn.c_str(), wanted, int(args.size()));
	// Selecting replaces the old selection. The argument was evaluated before this call, so
	// "select selection" still holds its nodes.
	ip->ClearNodeSelection();
	if (!args.empty())
		for (INode* n : nodesOf(args[0], "select"))
			ip->SelectNode(n, 0);
	return ok();
}

constexpr Builtin Functions[] = {
    {"mergeMAXFile", mergeMAXFile}, {"biped.getNode", bipedGetNode}, {"select", select}, {"clearSelection", select}};
} // namespace

std::span<const Builtin> sceneBuiltins()
{
	return Functions;
}
} // namespace HostScript
