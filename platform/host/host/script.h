// Host stand-in: script values, their errors, primitives registered by plug-ins, the listener
// and a small evaluator of the script forms the plug-ins send.
#ifndef VX_HOST_SCRIPT_H
#define VX_HOST_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/node.h"

enum class ValueKind
{
	Undefined,
	Boolean,
	Integer,
	Float,
	String,
	Name,
	Array,
	Node,
	TextureMap,
	Point3Value,
	SubAnim,
	Class
};

// A script value class, as an object: a value's tag is one of them.
class VXHOST_API ValueMetaClass
{
public:
	constexpr explicit ValueMetaClass(const char* name) : _Name(name) {}
	ValueMetaClass(const ValueMetaClass&) = delete;
	ValueMetaClass& operator=(const ValueMetaClass&) = delete;
	const char* name() const { return _Name; }

private:
	const char* _Name;
};
// References, so that a module's copy of the data still names the library's object.
extern VXHOST_API ValueMetaClass &Undefined_class, &Boolean_class, &Integer_class, &Float_class, &String_class,
    &Name_class, &Array_class, &MAXNode_class, &MAXTexture_class, &Point3_class;

// What the values live at once may take together, in bytes: what each takes of the heap, its own
// block and its place among the values (ValueSlotBytes), a string its text's, an array its
// items' room, ItemBytes an item, a node, a map or another animatable the hold on it. A value that
// would take more is not made (a RuntimeError), so that no script takes all memory.
constexpr size_t DefaultValueBudget = size_t(1) << 30;
constexpr size_t ItemBytes = sizeof(void*);
// A value's place in the list of values (with room for it to grow) and in a collection's lists.
constexpr size_t ValueSlotBytes = 4 * sizeof(void*);
// The heap a block of n bytes takes, with its header and its rounding; saturating.
constexpr size_t heapBytes(size_t n)
{
	return n > SIZE_MAX - 32 ? SIZE_MAX : n + 8 <= 32 ? 32 : (n + 8 + 15) & ~size_t(15);
}
// The heap a string's characters take: none while they fit in the string itself.
inline size_t charsBytes(const std::string& s)
{
	return s.capacity() > std::string().capacity() ? heapBytes(s.capacity() + 1) : 0;
}
// Sets the budget (DefaultValueBudget at the start), giving the one before.
VXHOST_API size_t setValueBudget(size_t bytes);
VXHOST_API size_t valueBudget();
// What the values live now take of it.
VXHOST_API size_t valueBytes();
// What the host may hold of memory, resident, when a script makes an object (a node, its object,
// a modifier, a material or a map): a call that would make one past it is refused (a
// RuntimeError), so that a script that makes objects without end stops before memory runs out.
constexpr size_t DefaultObjectMemory = size_t(8) << 30;
// Sets it (DefaultObjectMemory at the start), giving the one before.
VXHOST_API size_t setObjectMemory(size_t bytes);
// Refuses (a RuntimeError naming what) an evaluation, a conversion or an export that would take
// bytes more while the host would then hold more than setObjectMemory allows: an object a script
// may make is checked again where its sizes turn into memory, before it is taken.
VXHOST_API void roomForMemory(uint64_t bytes, const std::string& what);
// The bytes of count items of size each, saturating rather than wrapping.
constexpr uint64_t itemBytes(uint64_t count, uint64_t size)
{
	return size && count > UINT64_MAX / size ? UINT64_MAX : count * size;
}
// The resident bytes of a process, read from its statm file; 0 when it cannot be read.
VXHOST_API long ResidentBytes(const std::string& statm = "/proc/self/statm");

namespace HostScript
{
class CLoopValues;
struct CText;
} // namespace HostScript

// Values live until the next collection (collectValues), as in a garbage-collected script.
class VXHOST_API Value
{
public:
	virtual ~Value();
	Value(const Value&) = delete;
	Value& operator=(const Value&) = delete;
	virtual ValueKind kind() const = 0;
	virtual ValueMetaClass* tag() const = 0;
	const char* className() const { return tag()->name(); }
	// An integer is a number wherever a float is asked (it converts exactly); a float is no integer.
	bool is_kind_of(const ValueMetaClass* c) const
	{
		return tag() == c || (c == &Float_class && tag() == &Integer_class);
	}
	// Conversions throw a ConversionError when the value has no such form.
	virtual int to_int();
	virtual float to_float();
	virtual const char* to_string();
	virtual BOOL to_bool();
	virtual INode* to_node();
	virtual Texmap* to_texmap();
	virtual Point3 to_point3();
	virtual std::string print(); // the listener's form
	// Why the value names nothing any more (what it named was deleted); empty while it does.
	virtual std::string gone() { return std::string(); }
	Value* eval() { return this; }

protected:
	struct NotPooled
	{
	};
	constexpr explicit Value(NotPooled) {} // the constants, never collected
	// The size of the value's class, and what it holds of the heap beyond its own block from its
	// start (a string's characters).
	struct Holding
	{
		size_t Own;
		size_t Bytes = 0;
	};
	explicit Value(Holding more);
	// Takes more of the budget for what the value grows by.
	void hold(size_t bytes);
	// Bytes of what it holds that something else gives back from now on.
	size_t handOver(size_t bytes);

private:
	friend class HostScript::CLoopValues;
	friend class Array;
	size_t _Held = 0;     // of the budget, given back when the value goes
	uint64_t _Serial = 0; // the order values are made in, from 1; 0 for the constants
	bool _Kept = false;   // reached by the collection under way
};

class VXHOST_API Undefined final : public Value
{
public:
	~Undefined() override; // out of line: the class's vtable lives in this library
	constexpr Undefined() : Value(NotPooled{}) {}
	ValueKind kind() const override { return ValueKind::Undefined; }
	ValueMetaClass* tag() const override { return &Undefined_class; }
	std::string print() override { return "undefined"; }
};

class VXHOST_API Boolean final : public Value
{
public:
	~Boolean() override; // out of line: the class's vtable lives in this library
	constexpr explicit Boolean(bool v) : Value(NotPooled{}), V(v) {}
	ValueKind kind() const override { return ValueKind::Boolean; }
	ValueMetaClass* tag() const override { return &Boolean_class; }
	BOOL to_bool() override { return V; }
	std::string print() override { return V ? "true" : "false"; }
	bool V;
};

class VXHOST_API Integer final : public Value
{
public:
	~Integer() override; // out of line: the class's vtable lives in this library
	explicit Integer(int v) : Value(Holding{sizeof(Integer)}), V(v) {}
	static Integer* intern(int v);
	ValueKind kind() const override { return ValueKind::Integer; }
	ValueMetaClass* tag() const override { return &Integer_class; }
	int to_int() override { return V; }
	float to_float() override { return float(V); }
	BOOL to_bool() override;
	std::string print() override { return std::to_string(V); }
	int V;
};

class VXHOST_API Float final : public Value
{
public:
	~Float() override; // out of line: the class's vtable lives in this library
	explicit Float(float v) : Value(Holding{sizeof(Float)}), V(v) {}
	static Float* intern(float v);
	ValueKind kind() const override { return ValueKind::Float; }
	ValueMetaClass* tag() const override { return &Float_class; }
	int to_int() override; // a ConversionError past the integer range
	float to_float() override { return V; }
	std::string print() override;
	float V;
};

// Its characters live in a text that the strings made from it by concatenation share: the string
// at the text's end appends to it in place, so that a string built up piece by piece is not copied
// at each piece.
class VXHOST_API String final : public Value
{
public:
	~String() override; // out of line: the class's vtable lives in this library
	explicit String(std::string v);
	// a's characters and then b's; a RuntimeError past the length a string may have.
	static String* concat(String* a, String* b);
	ValueKind kind() const override { return ValueKind::String; }
	ValueMetaClass* tag() const override { return &String_class; }
	const char* to_string() override;
	std::string print() override; // quoted, with \\ and \" escaped
	std::string_view view() const;
	size_t size() const { return _Size; }

private:
	// Its first size characters of text (all for npos), charged bytes of the budget taken for the
	// text (its room for npos).
	String(std::shared_ptr<HostScript::CText> text, size_t size, size_t charged);
	std::shared_ptr<HostScript::CText> _Text;
	size_t _Size;
	std::unique_ptr<std::string> _Own; // its characters on their own, once the text goes on past them
};

class VXHOST_API Name final : public Value
{
public:
	~Name() override; // out of line: the class's vtable lives in this library
	explicit Name(std::string v) : Value(Holding{sizeof(Name), charsBytes(v)}), V(std::move(v)) {}
	ValueKind kind() const override { return ValueKind::Name; }
	ValueMetaClass* tag() const override { return &Name_class; }
	const char* to_string() override { return V.c_str(); }
	std::string print() override { return "#" + V; }
	std::string V;
};

// 1-based, as scripts index them. Items are written through append and set only, so that a
// loop's collection knows the arrays made before it that may hold what it made.
class VXHOST_API Array final : public Value
{
public:
	Array();
	~Array() override; // out of line: the class's vtable lives in this library
	ValueKind kind() const override { return ValueKind::Array; }
	ValueMetaClass* tag() const override { return &Array_class; }
	Value* get(int index) { return index >= 1 && size_t(index) <= Items.size() ? Items[size_t(index - 1)] : nullptr; }
	void append(Value* v);
	// Item index (from 1) set to v, the array grown with undefined to reach it.
	void set(size_t index, Value* v);
	// Room for count items at least, taken from the budget before it is made.
	void reserve(size_t count);
	int size() const { return int(Items.size()); }
	std::string print() override;
	std::vector<Value*> Items;

private:
	friend class HostScript::CLoopValues;
	void written(size_t index);
	// The first item written while each loop ran, by the serial the loop began at, the innermost
	// last; kept while the array is in the list of arrays written while a loop made after it runs.
	struct CWrites
	{
		uint64_t Loop;
		size_t From;
	};
	std::vector<CWrites> _Writes;
	bool _Remembered = false;
};

class VXHOST_API MAXNode final : public Value
{
public:
	~MAXNode() override; // out of line: the class's vtable lives in this library
	explicit MAXNode(INode* n);
	ValueKind kind() const override { return ValueKind::Node; }
	ValueMetaClass* tag() const override { return &MAXNode_class; }
	INode* to_node() override; // a RuntimeError once the node is deleted
	std::string print() override;
	std::string gone() override;

private:
	AnimHandle _Node;
};

class VXHOST_API MAXTexture final : public Value
{
public:
	~MAXTexture() override; // out of line: the class's vtable lives in this library
	explicit MAXTexture(Texmap* m);
	ValueKind kind() const override { return ValueKind::TextureMap; }
	ValueMetaClass* tag() const override { return &MAXTexture_class; }
	Texmap* to_texmap() override; // a RuntimeError once the map is deleted
	std::string print() override;
	std::string gone() override;

private:
	AnimHandle _Map;
};

class VXHOST_API Point3Value final : public Value
{
public:
	~Point3Value() override; // out of line: the class's vtable lives in this library
	explicit Point3Value(const Point3& p) : Value(Holding{sizeof(Point3Value)}), V(p) {}
	ValueKind kind() const override { return ValueKind::Point3Value; }
	ValueMetaClass* tag() const override { return &Point3_class; }
	Point3 to_point3() override { return V; }
	std::string print() override;
	Point3 V;
};

extern VXHOST_API Value* const undefined;
extern VXHOST_API Value* const true_value;
extern VXHOST_API Value* const false_value;
inline Value* bool_result(bool b)
{
	return b ? true_value : false_value;
}

inline bool is_node(Value* v)
{
	return v && v->kind() == ValueKind::Node;
}
inline bool is_string(Value* v)
{
	return v && v->kind() == ValueKind::String;
}
inline bool is_array(Value* v)
{
	return v && v->kind() == ValueKind::Array;
}
inline bool is_integer(Value* v)
{
	return v && v->kind() == ValueKind::Integer;
}
inline bool is_float(Value* v)
{
	return v && v->kind() == ValueKind::Float;
}
inline bool is_bool(Value* v)
{
	return v && v->kind() == ValueKind::Boolean;
}
inline bool is_texmap(Value* v)
{
	return v && v->kind() == ValueKind::TextureMap;
}
inline bool is_name(Value* v)
{
	return v && v->kind() == ValueKind::Name;
}

VXHOST_API void collectValues();
VXHOST_API size_t liveValues();
// The work of the script's values since the process began: values made, values the loops'
// collections looked at, and characters concatenations copied (not those they appended in place).
struct ScriptValueWork
{
	size_t Made = 0, Looked = 0, Copied = 0;
};
VXHOST_API ScriptValueWork scriptValueWork();

// Errors raised into the script; a plug-in's catch (...) catches them.
class VXHOST_API MAXScriptException : public std::exception
{
public:
	explicit MAXScriptException(std::string what) : _What(std::move(what)) {}
	const char* what() const noexcept override { return _What.c_str(); }

private:
	std::string _What;
};

class VXHOST_API ArgCountError : public MAXScriptException
{
public:
	ArgCountError(const char* fn, int expected, int given);
	int Expected, Given;
};

class VXHOST_API TypeError : public MAXScriptException
{
public:
	TypeError(const char* usage, Value* value, const ValueMetaClass* expected);
};

class VXHOST_API ConversionError : public MAXScriptException
{
public:
	ConversionError(Value* value, const char* to);
};

class VXHOST_API CompileError : public MAXScriptException
{
public:
	using MAXScriptException::MAXScriptException;
};

class VXHOST_API RuntimeError : public MAXScriptException
{
public:
	using MAXScriptException::MAXScriptException;
};

#define check_arg_count(fn, w, c)                                                                                      \
	if ((w) != (c))                                                                                                    \
	throw ArgCountError(#fn, w, c)
#define type_check(val, cl, where)                                                                                     \
	if (!(val) || !(val)->is_kind_of(&cl##_class))                                                                     \
	throw TypeError(where, val, &cl##_class)

// A primitive: a script function a plug-in defines with a static object. It is known from the
// object's construction (the library's load) to its destruction (the unload).
using PrimitiveFn = Value* (*)(Value** args, int count);
// Flags of a primitive: its false is an answer (a test), not a failure of the call; it writes no
// file it names (a date set changes no byte).
enum : int
{
	PrimitiveAnswers = 1,
	PrimitiveWritesNoFile = 2
};
class VXHOST_API Primitive
{
public:
	Primitive(const char* name, PrimitiveFn fn, int flags = 0);
	~Primitive();
	Primitive(const Primitive&) = delete;
	Primitive& operator=(const Primitive&) = delete;
	const char* Name() const { return _Name; }
	PrimitiveFn Fn() const { return _Fn; }
	bool Answers() const { return (_Flags & PrimitiveAnswers) != 0; }
	bool WritesNoFile() const { return (_Flags & PrimitiveWritesNoFile) != 0; }
	static Primitive* Find(const std::string& name);
	static std::vector<std::string> Names(); // in registration order

private:
	const char* _Name;
	PrimitiveFn _Fn;
	int _Flags;
};
#define def_visible_primitive(fn, name) static Primitive fn##_pf(name, fn##_cf)

// The listener: what scripts and plug-ins print.
class VXHOST_API CharStream
{
public:
	void puts(const char* s);
	void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
	const std::string& Text() const { return _Text; }
	std::vector<std::string> Lines() const;
	void Clear() { _Text.clear(); }
	// Once the text holds at least `at` bytes, it is handed to spill and cleared (a host that
	// writes the listener out as the script runs, so that what it prints takes no memory).
	void spillTo(std::function<void(const std::string&)> spill, size_t at);

private:
	void spillIfFull();
	std::string _Text;
	std::function<void(const std::string&)> _Spill;
	size_t _SpillAt = 0;
};

struct MAXScript_TLS
{
	CharStream* current_stdout;
};
extern VXHOST_API unsigned long thread_locals_index;
VXHOST_API void* TlsGetValue(unsigned long index);
#define mxs_thread_local(field) (static_cast<MAXScript_TLS*>(TlsGetValue(thread_locals_index))->field)
VXHOST_API CharStream& theListener();

// A node name as a script writes it: $'name', with \' and \\ for a quote and a backslash, \* and \?
// for the characters that would make it a pattern.
VXHOST_API std::string ScriptNodeName(const std::string& name);
// A node as print shows it: $name where the name reads back as one, else ScriptNodeName's form.
VXHOST_API std::string ScriptNodeRef(const std::string& name);
// A name in a line of text: its control bytes as \xNN, so that it keeps to its line and field.
VXHOST_API std::string ShownName(const std::string& name);

// A call of a running script, as a watcher sees it.
struct ScriptCall
{
	int Line = 0;
	std::string Text;                   // as the script writes it
	std::string Function;               // the function called, as the script names it
	bool IsPrimitive = false;           // a plug-in's primitive, not one of the evaluator's own
	bool Answers = false;               // a primitive whose false is an answer, not a failure
	bool WritesNoFile = false;          // a primitive that writes no file it names
	std::vector<Value*> Args;           // live until the call returns
	std::vector<std::string> Undefined; // what its arguments named that does not exist
};

// A text of several lines on one: each line end and the blanks around it as one space, its
// trailing spaces dropped.
VXHOST_API std::string OneLine(std::string text);
// A name or a text of a script as a message quotes it: past limit, its first limit bytes (no
// UTF-8 character split), "..." and its length. A name's limit is QuotedNameBytes, a string's (a
// path, most often) QuotedTextBytes, the longest path the system takes.
constexpr size_t QuotedNameBytes = 256, QuotedTextBytes = 4096;
VXHOST_API std::string QuotedName(std::string_view name, size_t limit = QuotedNameBytes);
// A call's text as a message quotes it, on one line: each name or string in it past its limit as
// QuotedName gives it (a string's quotes kept); then past QuotedCallBytes, its
// arrays, the longest first, keep their first elements and their last, " ... " in place of the
// rest, until it fits; a call with no array to shorten is quoted whole.
constexpr size_t QuotedCallBytes = 120;
VXHOST_API std::string QuotedCall(const std::string& text);

// Told of every call of a script run; an error is told once, with the innermost call it came
// from (or the statement, outside any call), before it leaves ExecuteScript.
class VXHOST_API ScriptWatcher
{
public:
	virtual ~ScriptWatcher();
	virtual void OnCall(const ScriptCall&) {}
	virtual void OnResult(const ScriptCall&, Value*) {}
	virtual void OnError(const ScriptCall&, const std::exception&) {}
};

// Compiles and runs a script text; throws CompileError for a form it does not know and passes on
// the errors the script raises.
VXHOST_API Value* ExecuteScript(const std::string& text, ScriptWatcher* watcher = nullptr);
// The text of a script file, a plain one or a pipe ("<(...)"), at most as long as a string may be;
// false with the file and the reason in error.
VXHOST_API bool ReadScriptFile(const std::string& path, std::string& text, std::string* error);
// Loads the nodes and materials of a scene file into the current scene (mergeMAXFile).
using MergeSceneFn = bool (*)(const std::string& path, std::string* error);
VXHOST_API void SetMergeSceneHandler(MergeSceneFn fn);

#endif
