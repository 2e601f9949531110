// The script's own values beside the public ones (an animatable, a function by name) and the
// rules they follow in operators and tests.
#ifndef VX_HOST_SCRIPT_VALUES_H
#define VX_HOST_SCRIPT_VALUES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "host/class_desc.h"
#include "host/script.h"

namespace HostScript
{
extern ValueMetaClass SubAnim_class;
// What a node's material is set to, as a type error names it.
extern ValueMetaClass Material_class;

// A modifier, a base object, a material or a controller, reached through a node.
class SubAnimValue final : public Value
{
public:
	explicit SubAnimValue(Animatable* a);
	ValueKind kind() const override { return ValueKind::SubAnim; }
	ValueMetaClass* tag() const override { return &SubAnim_class; }
	// As the listener shows it: Vyx_Convert:Vyx_Convert, Standardmaterial:Material #1, Editable_mesh.
	std::string print() override;
	std::string gone() override;
	// What it names; a RuntimeError once that is deleted.
	Animatable* anim();
	// Null once deleted.
	Animatable* target() const { return _A.Get(); }

private:
	AnimHandle _A;
	const char* _What; // what it names, for the text once it is deleted: "modifier", "object", ...
};

// A name a script calls: a built-in, a primitive or a plug-in class, as an argument (convertTo's
// target class, for one).
class FunctionValue final : public Value
{
public:
	explicit FunctionValue(std::string name)
	    : Value(Holding{sizeof(FunctionValue), charsBytes(name)}), N(std::move(name))
	{
	}
	ValueKind kind() const override { return ValueKind::Name; }
	ValueMetaClass* tag() const override { return &Function_class; }
	const char* to_string() override { return N.c_str(); }
	std::string print() override { return N + "()"; }
	static ValueMetaClass Function_class;
	std::string N;
};

// A class as a value: what classOf and superClassOf give, a class's name in a script.
class ClassValue final : public Value
{
public:
	explicit ClassValue(std::string name) : Value(Holding{sizeof(ClassValue), charsBytes(name)}), N(std::move(name)) {}
	ValueKind kind() const override { return ValueKind::Class; }
	ValueMetaClass* tag() const override { return &Class_class; }
	const char* to_string() override { return N.c_str(); }
	std::string print() override { return N; }
	static ValueMetaClass Class_class;
	std::string N;
};

// Script names are not case-sensitive.
inline bool same(std::string_view a, const char* b)
{
	return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A class's script name: its class name with spaces as underscores.
std::string scriptName(ClassDesc* d);
// The plug-in class of that script name, or null.
ClassDesc* pluginClass(const std::string& name);
// A class of the host's own or of a loaded plug-in by its script name, as a value; null for none.
Value* classNamed(const std::string& name);
// A value's class and superclass as classOf and superClassOf give them.
std::string classOfValue(Value* v);
std::string superClassOfValue(Value* v);
// An animatable's class as scripts name it (Editable_mesh, Dummy, Vyx_Convert, Standardmaterial).
std::string classOfAnimatable(Animatable* a);
// The name a script gives an animatable: a modifier's or a material's own, else its class's.
std::string nameOfAnimatable(Animatable* a);

// Why a hold names nothing any more: "the object was replaced by convertTo", "the node was
// deleted (VyxAttachPatchMesh)"; empty while it names something.
std::string deletedText(const char* what, const AnimHandle& hold);

// The deepest a script nests its forms, and an array prints its arrays: an array that holds itself
// prints the inner one as #(...), one nested deeper as ...; the text stops at MaxPrintBytes.
constexpr int MaxNesting = 256;
constexpr size_t MaxPrintBytes = size_t(16) << 20;
// A value as a failure's text quotes it: print's form, past QuotedValueBytes cut to its start and
// "...", a string's or an array's closing kept; undefined for none.
constexpr size_t QuotedValueBytes = 256;
std::string quoted(Value* v);

// The values a loop makes: a collection frees those made since it began that none of its roots
// holds, nor an array made before it (an array written since it began, as no other can hold them).
// Loops nest: the innermost one's collection looks at no value made before it but those arrays.
class CLoopValues
{
public:
	CLoopValues();
	~CLoopValues();
	CLoopValues(const CLoopValues&) = delete;
	CLoopValues& operator=(const CLoopValues&) = delete;
	// The values made since it began and not freed.
	size_t made() const;
	// Gives the work it did, in values looked at.
	size_t collect(const std::vector<Value*>& roots);

private:
	size_t _Index;    // in the pool, where its values begin
	uint64_t _Serial; // of its first value
};

// Memory a run holds outside its values for a while (the items a loop walks), taken from the
// values' budget as a value's is, and given back when it goes.
class CHeldBytes
{
public:
	CHeldBytes() = default;
	~CHeldBytes();
	CHeldBytes(const CHeldBytes&) = delete;
	CHeldBytes& operator=(const CHeldBytes&) = delete;
	// A RuntimeError when they would take the values past the budget.
	void take(size_t bytes);

private:
	size_t _Bytes = 0;
};

// The characters a text holds, and what it takes of the budget, given back when its last string
// goes.
struct CText
{
	explicit CText(std::string s);
	~CText();
	CText(const CText&) = delete;
	CText& operator=(const CText&) = delete;
	std::string S;
	size_t Held = 0;
	bool Sealed = false; // its characters were given out as a C string: none is appended while it is
};

// A call of a function or a property read or set: the C strings of the strings it is given are
// theirs while it runs, and their texts go on in place again once it returns (none keeps them).
class CCallTexts
{
public:
	CCallTexts();
	~CCallTexts();
	CCallTexts(const CCallTexts&) = delete;
	CCallTexts& operator=(const CCallTexts&) = delete;

private:
	size_t _From; // in the texts given out, where this call's begin
};

// A number as the listener and messages show it: realText's, one form for every NaN.
std::string numberText(float v);

inline Value* ok()
{
	return undefined;
}

bool isNumber(Value* v);
// The truth of a condition; a value that is no Boolean is a type error.
bool truth(Value* v);
Value* arithmetic(const std::string& op, Value* a, Value* b);
bool equal(Value* a, Value* b);
Value* compare(const std::string& op, Value* a, Value* b);
} // namespace HostScript

#endif
