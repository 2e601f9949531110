// The script's own functions, by family (builtins_<family>.cpp), and what they share: keyword
// arguments, the scene's nodes, a node's stack.
#ifndef VX_HOST_SCRIPT_BUILTINS_H
#define VX_HOST_SCRIPT_BUILTINS_H

#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/object.h"
#include "script/values.h"

namespace HostScript
{
using Keywords = std::vector<std::pair<std::string, Value*>>;

// What a script run owns beside its variables.
struct ScriptState
{
	std::set<Modifier*> Fresh; // made by the script, on no stack: the script owns them
};

// A call of a built-in: its name as the script wrote it, its arguments and keyword arguments.
struct BuiltinCall
{
	const std::string& Fn;
	std::vector<Value*>& Args;
	const Keywords& Keys;
	ScriptState& State;
};
using BuiltinFn = Value* (*)(BuiltinCall&);
struct Builtin
{
	const char* Name;
	BuiltinFn Fn;
	// Whether it takes keyword arguments (and checks them); any other refuses them.
	bool Keywords = false;
};

// Each family's functions.
std::span<const Builtin> outputBuiltins();
std::span<const Builtin> mathBuiltins();
std::span<const Builtin> sceneBuiltins();
std::span<const Builtin> createBuiltins();
std::span<const Builtin> viewportBuiltins();
std::span<const Builtin> classBuiltins();
std::span<const Builtin> arrayBuiltins();
// patch.<function>: the patch interface, one function for them all.
Value* patchFunction(BuiltinCall& c);

// The built-in of that script name, or null; keywords: whether it takes keyword arguments.
BuiltinFn findBuiltin(const std::string& fn, bool* keywords = nullptr);
// A plug-in class called as a function: a new object of it, its parameters from the keywords.
Value* createPluginObject(ClassDesc* d, BuiltinCall& c);

// Sets a creation parameter of a Box, Plane or QuadPatch (length, width, height, lengthsegs,
// widthsegs) and makes the object again from them; false for any other object or name.
bool setCreationParameter(Object* o, const std::string& name, Value* v);

// A position given as v; one that is not finite is an error of `where`.
Point3 finitePosition(Value* v, const std::string& where);
// Refuses, naming fn, an object made once the host holds more memory than setObjectMemory allows.
void roomForObject(const std::string& fn);

// Keyword arguments by name.
Value* keyword(const Keywords& k, const char* name);
float keyFloat(const Keywords& k, const char* name, float fallback);
int keyInt(const Keywords& k, const char* name, int fallback);
// A keyword the function does not know is an error.
void onlyKeywords(const char* fn, const Keywords& k, std::initializer_list<const char*> known);

// A node name pattern: * any run of characters, ? one, a backslash before a character for the
// character itself; not case-sensitive. work counts the characters read again as the last star
// takes one more; past MaxPatternWork a RuntimeError, so that a long pattern against long names
// does not run for hours.
constexpr uint64_t MaxPatternWork = 100000000;
bool wildMatch(const char* pat, const char* s, uint64_t& work);
// Whether the pattern has a wildcard; the name it stands for when it has none.
bool isPattern(const std::string& pat);
std::string patternText(const std::string& pat);
// Every node below n, depth first.
void allNodes(INode* n, std::vector<INode*>& out);
Array* nodeArray(const std::vector<INode*>& nodes);
// A node or an array of nodes (undefined: none); anything else is a type error of `where`.
std::vector<INode*> nodesOf(Value* v, const char* where);
// The modifiers of a node's stack, top first.
std::vector<Modifier*> modifiersOf(INode* n);
Object* baseObjectOf(INode* n);
} // namespace HostScript

#endif
