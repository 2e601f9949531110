/*
 * Runs script text against the host scene. ExecuteScript builds a Parser, tokenize cuts the text
 * into tokens, and run goes over them twice by recursive descent: first with _Skip raised, so that
 * only the syntax is read, then evaluating as it reads, without building a tree. Calls end up in
 * evaluate, which tries the built-in functions, then plug-in classes, then the registered
 * Primitive objects. Values made on the way are owned by one shared pool and live until
 * collectValues empties it, while text printed by scripts gathers in the one stream theListener
 * returns.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "host/class_desc.h"
#include "host/interface.h"
#include "host/modes.h"
#include "host/viewport.h"
#include "host/mtl.h"
#include "host/object.h"
#include "host/patch.h"
#include "host/script.h"
#include "number_text.h"
#include "ui/model.h"

namespace
{
constinit ValueMetaClass UndefinedClass{"UndefinedClass"}, BooleanClass{"BooleanClass"}, IntegerClass{"Integer"},
    FloatClass{"Float"}, StringClass{"String"}, NameClass{"Name"}, ArrayClass{"Array"}, MAXNodeClass{"node"},
    MAXTextureClass{"textureMap"}, Point3Class{"Point3"}, SubAnim_class{"SubAnim"};
} // namespace

// References bound to constant-initialised objects are set up before dynamic initialisation
// starts, so static objects in other modules can use these names in their constructors.
ValueMetaClass &Undefined_class = UndefinedClass, &Boolean_class = BooleanClass, &Integer_class = IntegerClass,
               &Float_class = FloatClass, &String_class = StringClass, &Name_class = NameClass,
               &Array_class = ArrayClass, &MAXNode_class = MAXNodeClass, &MAXTexture_class = MAXTextureClass,
               &Point3_class = Point3Class;

namespace
{

// A static inside the function, so the list exists when the first Value is constructed, even if
// that happens during another module's static initialisation.
std::vector<Value*>& pool()
{
	static std::vector<Value*> p;
	return p;
}

// Constant-initialised, so that no module sees them before they exist.
constinit Undefined UndefinedValue;
// The constant objects cannot have run Value's registering constructor, which is no constant
// expression. They are therefore not in the pool, and collectValues leaves them alone.
constinit Boolean TrueValue{true};
constinit Boolean FalseValue{false};
} // namespace

Value* const undefined = &UndefinedValue;
Value* const true_value = &TrueValue;
Value* const false_value = &FalseValue;

// The pool takes ownership of each value built here, so such a value has to come from new:
// collectValues calls delete on it.
Value::Value()
{
	pool().push_back(this);
}

Undefined::~Undefined() = default;
Boolean::~Boolean() = default;
Integer::~Integer() = default;
Float::~Float() = default;
String::~String() = default;
Name::~Name() = default;
Array::~Array() = default;
MAXNode::~MAXNode() = default;
MAXTexture::~MAXTexture() = default;
Point3Value::~Point3Value() = default;

// Deletes each registered value no matter who still points to it, including a result ExecuteScript
// returned earlier. The list is swapped out first, so the pool is already empty while the
// destructors run.
void collectValues()
{
	std::vector<Value*> all;
	all.swap(pool());
	for (Value* v : all)
		delete v;
}

// Counts what the next collectValues would delete; undefined, true_value and false_value are not
// part of it.
size_t liveValues()
{
	return pool().size();
}

// The base conversions all throw, and a kind that can convert overrides its own. That lets callers
// such as keyFloat and setPropertyOf convert straight away and leave a wrong kind to surface as a
// script error.
int Value::to_int()
{
	throw ConversionError(this, "Integer");
}
float Value::to_float()
{
	throw ConversionError(this, "Float");
}
const char* Value::to_string()
{
	throw ConversionError(this, "String");
}
BOOL Value::to_bool()
{
	throw ConversionError(this, "Boolean");
}
INode* Value::to_node()
{
	throw ConversionError(this, "node");
}
Texmap* Value::to_texmap()
{
	throw ConversionError(this, "textureMap");
}
Point3 Value::to_point3()
{
	throw ConversionError(this, "Point3");
}
std::string Value::print()
{
	return className();
}

// Makes a new object on each call, so two equal integers have different addresses. Comparisons
// must go through equal, which looks at the numbers.
Integer* Integer::intern(int v)
{
	return new Integer(v);
}

// A number is no truth value: setting a TYPE_BOOL parameter to 1 ends in this error, and only true
// or false will do.
BOOL Integer::to_bool()
{
	throw ConversionError(this, "Boolean");
}

Float* Float::intern(float v)
{
	return new Float(v);
}

std::string Float::print()
{
	// A text without a point, an exponent or the n of inf and nan gets ".0" added, so 2 prints as
	// 2.0 and tokenize reads it back as a Real instead of an Int.
	std::string s = realText(V);
	if (s.find_first_of(".eEn") == std::string::npos)
		s += ".0";
	return s;
}

// Escapes the two characters that tokenize would otherwise take as the end of the string or the
// start of an escape. A line break is written raw, which tokenize accepts inside quotes.
std::string String::print()
{
	std::string s = "\"";
	for (char c : V)
	{
		if (c == '\\' || c == '"')
			s += '\\';
		s += c;
	}
	return s + "\"";
}

// Items print recursively in the form a script would write them, such as #(1, 2.5, "a"). A null
// item prints as undefined.
std::string Array::print()
{
	std::string s = "#(";
	for (size_t i = 0; i < Items.size(); ++i)
		s += (i ? ", " : "") + (Items[i] ? Items[i]->print() : std::string("undefined"));
	return s + ")";
}

std::string MAXNode::print()
{
	return "$" + std::string(Node ? Node->GetName() : "<deleted>");
}

std::string MAXTexture::print()
{
	return Map ? Map->GetName() + ":textureMap" : "undefined";
}

// Coordinates go through realText directly, without the ".0" that Float::print adds to whole
// numbers.
std::string Point3Value::print()
{
	return "[" + realText(V.x) + "," + realText(V.y) + "," + realText(V.z) + "]";
}

// Errors

ArgCountError::ArgCountError(const char* fn, int expected, int given)
    : MAXScriptException("Argument count error: " + std::string(fn) + " wanted " + std::to_string(expected) + ", got " +
                         std::to_string(given)),
      Expected(expected), Given(given)
{
}

// Any of the three pointers may be null: a missing usage gives an empty text, a missing value
// reads as undefined and a missing class as "?".
TypeError::TypeError(const char* usage, Value* value, const ValueMetaClass* expected)
    : MAXScriptException("Type error: " + std::string(usage ? usage : "") + " got " +
                         (value ? value->print() : std::string("undefined")) + ", expected " +
                         (expected ? expected->name() : "?"))
{
}

ConversionError::ConversionError(Value* value, const char* to)
    : MAXScriptException("Unable to convert: " + (value ? value->print() : std::string("undefined")) +
                         " to type: " + to)
{
}

// Primitives

namespace
{
// The list is complete before the first Primitive's constructor ends, so among static objects it
// is destroyed after them, and ~Primitive can still take itself out.
std::vector<Primitive*>& primitives()
{
	static std::vector<Primitive*> p;
	return p;
}
} // namespace

// Only the pointer to the name is kept, so the text must live at least as long as the Primitive; a
// string literal does.
Primitive::Primitive(const char* name, PrimitiveFn fn, int flags) : _Name(name), _Fn(fn), _Flags(flags)
{
	primitives().push_back(this);
}

// Removes the entry so that Find cannot return a destroyed object. If a later Primitive has the
// same name, Find reaches that one from now on.
Primitive::~Primitive()
{
	auto& p = primitives();
	p.erase(std::remove(p.begin(), p.end(), this), p.end());
}

Primitive* Primitive::Find(const std::string& name)
{
	// Script names are not case-sensitive; the first registered wins.
	for (Primitive* p : primitives())
		if (strcasecmp(p->_Name, name.c_str()) == 0)
			return p;
	return nullptr;
}

std::vector<std::string> Primitive::Names()
{
	std::vector<std::string> n;
	for (Primitive* p : primitives())
		n.emplace_back(p->_Name);
	return n;
}

// Listener

void CharStream::puts(const char* s)
{
	if (s)
		_Text += s;
}

void CharStream::printf(const char* fmt, ...)
{
	va_list a;
	va_start(a, fmt);
	char small[512];
	va_list b;
	// The first vsnprintf uses up its argument list, so a second formatting pass needs this copy,
	// made before that call.
	va_copy(b, a);
	int n = std::vsnprintf(small, sizeof(small), fmt, a);
	// vsnprintf returns the full length without the closing zero, so the text fitted only if n is
	// below 512. A negative n means the formatting failed, and nothing is added.
	if (n >= 0 && size_t(n) < sizeof(small))
		_Text += small;
	else if (n >= 0)
	{
		// For a text of 600 characters the buffer holds 601, the last for the closing zero, and
		// the resize to 600 then drops that zero from the string.
		std::string big(size_t(n) + 1, '\0');
		std::vsnprintf(big.data(), big.size(), fmt, b);
		big.resize(size_t(n));
		_Text += big;
	}
	va_end(b);
	va_end(a);
}

// A line break ends a line and does not start an empty one after it: "a\nb\n" gives a and b, while
// "a\n\nb" gives a, an empty line and b.
std::vector<std::string> CharStream::Lines() const
{
	std::vector<std::string> r;
	size_t start = 0;
	while (start < _Text.size())
	{
		size_t nl = _Text.find('\n', start);
		if (nl == std::string::npos)
		{
			r.push_back(_Text.substr(start));
			break;
		}
		r.push_back(_Text.substr(start, nl - start));
		start = nl + 1;
	}
	return r;
}

unsigned long thread_locals_index = 1;

// Allocated once and not deleted, so the stream can still be written to while static objects are
// being destroyed at exit.
CharStream& theListener()
{
	static CharStream* s = new CharStream;
	return *s;
}

// Each thread gets its own MAXScript_TLS, but all of them point to the one shared listener. An
// index other than thread_locals_index gives null.
void* TlsGetValue(unsigned long index)
{
	thread_local MAXScript_TLS tls{&theListener()};
	return index == thread_locals_index ? &tls : nullptr;
}

// Evaluator

namespace
{
// Null until SetMergeSceneHandler is called; until then mergeMAXFile fails with its general
// message.
MergeSceneFn MergeHandler = nullptr;

// Wraps any Animatable a script can hold: a modifier, material, controller, base object or new
// plug-in instance. It does not own A; users find out what A is with dynamic_cast.
class SubAnimValue final : public Value
{
public:
	explicit SubAnimValue(Animatable* a) : A(a) {}
	ValueKind kind() const override { return ValueKind::SubAnim; }
	ValueMetaClass* tag() const override { return &SubAnim_class; }
	Animatable* A;
};

struct Token
{
	enum Kind
	{
		End,
		Newline,
		Ident,
		Int,
		Real,
		Str,
		NameLit,
		ArrayOpen,
		LParen,
		RParen,
		LBracket,
		RBracket,
		Comma,
		Colon,
		Dollar,
		Dot,
		Assign,
		Op
	} K;
	// For a Dollar token this is empty for a bare $, the name or pattern as written, or a quoted
	// name with a leading apostrophe kept as a marker. For the other kinds it is the text that
	// primary or the operators look at.
	std::string Text;
	int Line;
	// Decides two readings: a[1] is an index while a [1,2,3] is a separate operand, and "x -1" is
	// two operands while "x-1" is a subtraction.
	bool SpaceBefore = false;
	size_t From = 0, To = 0; // its place in the script text
};

// Tells tokenize whether a following minus or point belongs to an operand that just ended. An
// array ends in RParen, so it counts as well; words such as then are Ident tokens and count too.
bool endsOperand(const std::vector<Token>& t)
{
	if (t.empty())
		return false;
	switch (t.back().K)
	{
		case Token::Ident:
		case Token::Int:
		case Token::Real:
		case Token::Str:
		case Token::NameLit:
		case Token::RParen:
		case Token::RBracket:
		case Token::Dollar:
			return true;
		default:
			return false;
	}
}

std::vector<Token> tokenize(const std::string& s)
{
	std::vector<Token> t;
	int line = 1;
	// A UTF-8 byte order mark, as editors save it, starts no token.
	size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
	// The start of the text counts as following a space.
	bool space = true;
	auto err = [&](const std::string& why)
	{ throw CompileError("Syntax error: at line " + std::to_string(line) + ", " + why); };
	auto push = [&](Token::Kind k, std::string text = std::string())
	{
		t.push_back({k, std::move(text), line, space});
		space = false;
	};
	while (i < s.size())
	{
		// Remembered so that the end of the round can tell whether a token was pushed, and where
		// its text began. Spaces and comments push none.
		const size_t start = i, count = t.size();
		char c = s[i];
		if (c == '\n' || c == ';')
		{
			// A semicolon ends a statement just as a line break does. The token is pushed before
			// the line count goes up, so it carries the line it closes.
			push(Token::Newline);
			if (c == '\n')
				++line;
			++i;
			space = true;
		}
		else if (std::isspace((unsigned char)c))
			++i, space = true;
		else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-')
		{
			// Two minus signs open a comment even right after an operand, as in a--1. The loop
			// stops before the line break, which must still become a Newline token to end the
			// statement.
			while (i < s.size() && s[i] != '\n')
				++i; // comment
		}
		else if (c == '"')
		{
			std::string v;
			++i;
			for (;;)
			{
				if (i >= s.size())
					err("string not closed");
				char d = s[i++];
				if (d == '"')
					break;
				if (d == '\\')
				{
					if (i >= s.size())
						err("string not closed");
					char e = s[i++];
					if (e == '\\' || e == '"')
						v += e;
					else if (e == 'n')
						v += '\n';
					else if (e == 't')
						v += '\t';
					else
						err(std::string("unknown escape \\") + e);
				}
				else
				{
					// Strings may run over several lines; counting the breaks keeps the line
					// numbers of later errors right.
					if (d == '\n')
						++line;
					v += d;
				}
			}
			push(Token::Str, v);
		}
		else if (c == '#')
		{
			// The parenthesis must touch the #; with a space between them, the # is taken as the
			// start of a name and refused.
			if (i + 1 < s.size() && s[i + 1] == '(')
			{
				push(Token::ArrayOpen);
				i += 2;
			}
			else
			{
				size_t j = i + 1;
				while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
					++j;
				if (j == i + 1)
					err("name expected after #");
				push(Token::NameLit, s.substr(i + 1, j - i - 1));
				i = j;
			}
		}
		else if (std::isdigit((unsigned char)c) ||
		         // A sign starts a number where no operand ends before it, or after a space: "f x -1".
		         (c == '-' && i + 1 < s.size() && (std::isdigit((unsigned char)s[i + 1]) || s[i + 1] == '.') &&
		          (!endsOperand(t) || space)) ||
		         (c == '.' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1]) && !endsOperand(t)))
		{
			// Takes digits, points, exponent letters and a sign directly after one of those
			// letters, without checking the form. So 1e-5 is one Real token, and 1.2.3 is one too,
			// left for parseReal in primary to judge.
			size_t j = i + 1;
			bool real = c == '.';
			while (j < s.size() && (std::isdigit((unsigned char)s[j]) || s[j] == '.' || s[j] == 'e' || s[j] == 'E' ||
			                        ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
			{
				real = real || s[j] == '.' || s[j] == 'e' || s[j] == 'E';
				++j;
			}
			push(real ? Token::Real : Token::Int, s.substr(i, j - i));
			i = j;
		}
		else if (std::isalpha((unsigned char)c) || c == '_')
		{
			size_t j = i;
			while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
				++j;
			push(Token::Ident, s.substr(i, j - i));
			i = j;
		}
		else if (c == '$')
		{
			// The token is pushed first and its Text filled in afterwards, once the name behind
			// the $ has been read.
			push(Token::Dollar);
			++i;
			if (i < s.size() && s[i] == '\'')
			{
				// A quoted node name; \' and \\ stand for a quote and a backslash.
				std::string name = "'";
				for (++i;; ++i)
				{
					if (i >= s.size())
						err("quoted node name not closed");
					if (s[i] == '\'')
						break;
					if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\'' || s[i + 1] == '\\'))
						++i;
					name += s[i];
				}
				t.back().Text = name;
				++i;
			}
			else
			{
				// A name or a pattern of names: * any run of characters, ? one.
				size_t j = i;
				// Since * and ? belong to the name, $a*2 is read as one pattern and not as a
				// multiplication.
				while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_' || s[j] == '*' || s[j] == '?'))
					++j;
				t.back().Text = s.substr(i, j - i);
				i = j;
			}
		}
		else if (c == '(')
			push(Token::LParen), ++i;
		else if (c == ')')
			push(Token::RParen), ++i;
		else if (c == '[')
			push(Token::LBracket), ++i;
		else if (c == ']')
			push(Token::RBracket), ++i;
		else if (c == ',')
			push(Token::Comma), ++i;
		else if (c == ':')
			push(Token::Colon), ++i;
		else if (c == '.')
			push(Token::Dot), ++i;
		else if ((c == '=' || c == '!' || c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == '=')
			push(Token::Op, s.substr(i, 2)), i += 2;
		else if (c == '=')
			push(Token::Assign), ++i;
		else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '<' || c == '>')
			push(Token::Op, std::string(1, c)), ++i;
		else
			err(std::string("unexpected '") + c + "'");
		// From and To are byte offsets into the script, with To one past the last byte; siteOf
		// cuts the text of a call out of the script with them.
		if (t.size() > count)
			t.back().From = start, t.back().To = i;
	}
	// The End token must be last: peek clamps to the last token, so reading on past the end keeps
	// returning End.
	push(Token::End);
	t.back().From = t.back().To = s.size();
	return t;
}

// A name a script calls: a built-in, a primitive or a plug-in class, as an argument (convertTo's
// target class, for one).
class FunctionValue final : public Value
{
public:
	explicit FunctionValue(std::string name) : N(std::move(name)) {}
	// It reports the Name kind, so equal compares it by its text like a #name. Only its tag tells
	// the two apart, which convertTo relies on.
	ValueKind kind() const override { return ValueKind::Name; }
	ValueMetaClass* tag() const override { return &Function_class; }
	const char* to_string() override { return N.c_str(); }
	std::string print() override { return N + "()"; }
	static constinit ValueMetaClass Function_class;
	std::string N;
};
constinit ValueMetaClass FunctionValue::Function_class{"Primitive"};

bool same(const std::string& a, const char* b)
{
	return strcasecmp(a.c_str(), b) == 0;
}

// A class's script name: its class name with spaces as underscores.
std::string scriptName(ClassDesc* d)
{
	std::string n = d->ClassName() ? d->ClassName() : "";
	std::replace(n.begin(), n.end(), ' ', '_');
	return n;
}

// Classes without a name are passed over, and the first match wins. A class named "My Class" is
// found as my_class in any letter case.
ClassDesc* pluginClass(const std::string& name)
{
	for (ClassDesc* d : ClassDirectory::Get().All())
		if (d->ClassName() && same(name, scriptName(d).c_str()))
			return d;
	return nullptr;
}

bool wildMatch(const char* pat, const char* s)
{
	for (; *pat; ++pat, ++s)
	{
		if (*pat == '*')
		{
			// The star is tried against every rest of s, from all of it down to the empty end, so
			// Box* matches both box01 and Box. Box? does not match Box, because ? needs a
			// character.
			for (const char* r = s;; ++r)
			{
				if (wildMatch(pat + 1, r))
					return true;
				if (!*r)
					return false;
			}
		}
		if (!*s || (*pat != '?' && std::tolower((unsigned char)*pat) != std::tolower((unsigned char)*s)))
			return false;
	}
	return !*s;
}

// Lists each child before its own children and leaves out n itself, so a walk from the root node
// does not return the root.
void allNodes(INode* n, std::vector<INode*>& out)
{
	for (int i = 0; i < n->NumberOfChildren(); ++i)
	{
		out.push_back(n->GetChildNode(i));
		allNodes(n->GetChildNode(i), out);
	}
}

Array* nodeArray(const std::vector<INode*>& nodes)
{
	auto* a = new Array;
	for (INode* n : nodes)
		a->append(new MAXNode(n));
	return a;
}

// Searches the blocks in order and stops at the first parameter of that name, in any letter case.
// block and id are set only when a parameter is found.
ParamDef* findParam(Animatable* a, const std::string& name, IParamBlock2*& block, ParamID& id)
{
	if (!a)
		return nullptr;
	for (int b = 0; b < a->NumParamBlocks(); ++b)
	{
		IParamBlock2* pb = a->GetParamBlock(b);
		for (int p = 0; p < pb->NumParams(); ++p)
		{
			ParamDef& d = pb->GetParamDef(pb->IndextoID(p));
			if (strcasecmp(d.int_name, name.c_str()) == 0)
			{
				block = pb, id = pb->IndextoID(p);
				return &d;
			}
		}
	}
	return nullptr;
}

// A null result means there is no such property, and the caller may look elsewhere; undefined
// means it exists but is empty or of a type scripts cannot read. Parameters are searched before
// sub-animatables.
Value* propertyOf(Animatable* a, const std::string& name)
{
	if (!a)
		return nullptr;
	IParamBlock2* pb = nullptr;
	ParamID id = 0;
	if (ParamDef* d = findParam(a, name, pb, id))
	{
		Interval valid = FOREVER;
		// Masking off TYPE_TAB sends a table parameter to the case of its element type.
		switch (ParamType2(d->type & ~TYPE_TAB))
		{
			case TYPE_FLOAT:
			case TYPE_PCNT_FRAC:
			case TYPE_ANGLE:
			case TYPE_WORLD:
				return Float::intern(pb->GetFloat(id));
			case TYPE_INT:
				return Integer::intern(pb->GetInt(id));
			case TYPE_BOOL:
				return bool_result(pb->GetInt(id) != 0);
			case TYPE_RGBA:
			case TYPE_POINT3:
			{
				Point3 v;
				pb->GetValue(id, 0, v, valid);
				return new Point3Value(v);
			}
			case TYPE_STRING:
			case TYPE_FILENAME:
			{
				const char* str = pb->GetStr(id);
				return new String(str ? str : "");
			}
			case TYPE_TEXMAP:
			{
				Texmap* m = pb->GetTexmap(id);
				// An empty slot must come back as undefined, since null would make property report
				// the name as unknown.
				return m ? static_cast<Value*>(new MAXTexture(m)) : undefined;
			}
			default:
				return undefined;
		}
	}
	for (int i = 0; i < a->NumSubs(); ++i)
		if (strcasecmp(a->SubAnimName(i).c_str(), name.c_str()) == 0 && a->SubAnim(i))
			return new SubAnimValue(a->SubAnim(i));
	return nullptr;
}

// Sets a parameter of a's blocks by name; false when a has none of that name.
bool setPropertyOf(Animatable* a, const std::string& name, Value* v)
{
	// A null a ends up as false, because findParam finds nothing in it. The value is converted
	// before SetValue is called, so one of the wrong kind throws and leaves the parameter as it
	// was.
	IParamBlock2* pb = nullptr;
	ParamID id = 0;
	ParamDef* d = findParam(a, name, pb, id);
	if (!d)
		return false;
	switch (ParamType2(d->type & ~TYPE_TAB))
	{
		case TYPE_FLOAT:
		case TYPE_PCNT_FRAC:
		case TYPE_ANGLE:
		case TYPE_WORLD:
			pb->SetValue(id, 0, v->to_float());
			break;
		case TYPE_INT:
			pb->SetValue(id, 0, v->to_int());
			break;
		case TYPE_BOOL:
			pb->SetValue(id, 0, int(v->to_bool() != 0));
			break;
		case TYPE_RGBA:
		case TYPE_POINT3:
			pb->SetValue(id, 0, v->to_point3());
			break;
		case TYPE_STRING:
		case TYPE_FILENAME:
			pb->SetValue(id, 0, v->to_string());
			break;
		case TYPE_TEXMAP:
			// undefined empties the slot. Other kinds are refused here so that the error names the
			// parameter.
			if (v != undefined && !is_texmap(v))
				throw TypeError(name.c_str(), v, &MAXTexture_class);
			pb->SetValue(id, 0, v == undefined ? nullptr : v->to_texmap());
			break;
		default:
			// Throws instead of returning false, because the parameter does exist: false would
			// send assign on to another object or make a class call report an unknown parameter.
			throw RuntimeError("Cannot set property: \"" + name + "\"");
	}
	return true;
}

bool isNumber(Value* v)
{
	return is_integer(v) || is_float(v);
}

// Only true and false are accepted. undefined or a number as a condition is an error, not a false.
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
		// Worked out in 64 bits, where no sum or product of two ints can overflow, so the range
		// check below sees the true result: 2147483647 + 1 gives 2147483648 and is refused.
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
			// Division drops the fraction: 7 / 2 is 3 and -7 / 2 is -3. The lowest int divided by
			// -1 is caught by the range check that follows.
			r = x / y;
		}
		if (r < -2147483648LL || r > 2147483647LL)
			throw RuntimeError("-- Integer overflow: " + std::to_string(x) + " " + op + " " + std::to_string(y));
		return Integer::intern(int(r));
	}
	if (isNumber(a) && isNumber(b))
	{
		// One float is enough to make the whole operation float, so 7 / 2.0 is 3.5. Only the
		// integer branch checks for a zero divisor.
		float x = a->to_float(), y = b->to_float();
		return Float::intern(op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y);
	}
	bool pa = a && a->kind() == ValueKind::Point3Value, pb = b && b->kind() == ValueKind::Point3Value;
	if (pa && pb && (op == "+" || op == "-"))
		return new Point3Value(op == "+" ? a->to_point3() + b->to_point3() : a->to_point3() - b->to_point3());
	if (pa && isNumber(b) && (op == "*" || op == "/"))
		return new Point3Value(op == "*" ? a->to_point3() * b->to_float() : a->to_point3() / b->to_float());
	// A number times a point works in either order, but a number divided by a point has no meaning
	// and falls through to the error.
	if (isNumber(a) && pb && op == "*")
		return new Point3Value(b->to_point3() * a->to_float());
	if (is_string(a) && is_string(b) && op == "+")
		return new String(std::string(a->to_string()) + b->to_string());
	throw RuntimeError("No \"" + op + "\" function for " + (a ? a->print() : "undefined") + " and " +
	                   (b ? b->print() : "undefined"));
}

bool equal(Value* a, Value* b)
{
	// Two integers are compared as integers, since float cannot tell 16777217 from 16777216. A
	// mixed pair is compared as floats, so 1 == 1.0 is true.
	if (isNumber(a) && isNumber(b))
		return is_integer(a) && is_integer(b) ? a->to_int() == b->to_int() : a->to_float() == b->to_float();
	// Values of different kinds are unequal; unlike ordering them, this is no error.
	if (a->kind() != b->kind())
		return false;
	switch (a->kind())
	{
		case ValueKind::String:
			return std::strcmp(a->to_string(), b->to_string()) == 0;
		// Names ignore letter case, so #Left equals #left, while strings must match exactly.
		case ValueKind::Name:
			return strcasecmp(a->to_string(), b->to_string()) == 0;
		case ValueKind::Node:
			return a->to_node() == b->to_node();
		case ValueKind::Point3Value:
			return a->to_point3() == b->to_point3();
		case ValueKind::TextureMap:
			return a->to_texmap() == b->to_texmap();
		case ValueKind::SubAnim:
			return static_cast<SubAnimValue*>(a)->A == static_cast<SubAnimValue*>(b)->A;
		default:
			// Arrays, booleans and undefined compare by identity, so two separately written arrays
			// differ even with the same items.
			return a == b;
	}
}

Value* compare(const std::string& op, Value* a, Value* b)
{
	if (op == "==")
		return bool_result(equal(a, b));
	if (op == "!=")
		return bool_result(!equal(a, b));
	// Holds the sign of the comparison: below zero, zero or above zero. Strings are ordered by
	// their bytes, so "B" comes before "a".
	int c = 0;
	if (isNumber(a) && isNumber(b))
	{
		float x = a->to_float(), y = b->to_float();
		if (is_integer(a) && is_integer(b))
			c = a->to_int() < b->to_int() ? -1 : a->to_int() > b->to_int();
		else
			c = x < y ? -1 : x > y;
	}
	else if (is_string(a) && is_string(b))
		c = std::strcmp(a->to_string(), b->to_string());
	else
		throw RuntimeError("No \"" + op + "\" function for " + a->print() + " and " + b->print());
	return bool_result(op == "<" ? c < 0 : op == ">" ? c > 0 : op == "<=" ? c <= 0 : c >= 0);
}

// format's text: each % takes the next argument as print shows it (a string as its text); \% is a %.
std::string formatText(const std::string& f, const std::vector<Value*>& args)
{
	std::string out;
	size_t next = 0;
	for (size_t i = 0; i < f.size(); ++i)
	{
		if (f[i] != '%')
		{
			out += f[i];
			continue;
		}
		// The counts must agree both ways: "% and %" with one value fails here at the second sign,
		// and with three values it fails after the loop.
		if (next >= args.size())
			throw RuntimeError("format: more % than arguments in \"" + f + "\"");
		Value* v = args[next++];
		out += is_string(v) ? std::string(v->to_string()) : v->print();
	}
	if (next != args.size())
		throw RuntimeError("format: " + std::to_string(args.size() - next) + " argument(s) left over for \"" + f +
		                   "\"");
	return out;
}

using Keywords = std::vector<std::pair<std::string, Value*>>;

// The first keyword of that name wins and letter case does not matter. Null means it was not
// given.
Value* keyword(const Keywords& k, const char* name)
{
	for (const auto& [n, v] : k)
		if (same(n, name))
			return v;
	return nullptr;
}

float keyFloat(const Keywords& k, const char* name, float fallback)
{
	Value* v = keyword(k, name);
	return v ? v->to_float() : fallback;
}

int keyInt(const Keywords& k, const char* name, int fallback)
{
	Value* v = keyword(k, name);
	return v ? v->to_int() : fallback;
}

// Creation functions call this before making anything, so a mistyped keyword leaves the scene
// unchanged. An empty list refuses every keyword.
void onlyKeywords(const char* fn, const Keywords& k, std::initializer_list<const char*> known)
{
	for (const auto& kv : k)
		if (std::none_of(known.begin(), known.end(), [&](const char* n) { return same(kv.first, n); }))
			throw RuntimeError(std::string(fn) + ": unknown keyword " + kv.first + ":");
}

// A node made by a creation function: its object, its name unique after the class's, at pos:.
Value* newNode(Object* obj, const char* base, const Keywords& k)
{
	Interface* ip = GetCOREInterface();
	INode* n = ip->CreateObjectNode(obj);
	// A name the script gives is used as it stands; only the default taken from base is made
	// unique.
	Value* name = keyword(k, "name");
	MSTR unique = name ? name->to_string() : base;
	if (!name)
		ip->MakeNameUnique(unique);
	n->SetName(unique.c_str());
	if (Value* pos = keyword(k, "pos"))
	{
		// Replaces just the position and keeps the rotation and scale the node already has.
		Matrix3 tm = n->GetNodeTM(0);
		tm.SetTrans(pos->to_point3());
		n->SetNodeTM(0, tm);
	}
	return new MAXNode(n);
}

// A box of length (y) × width (x) × height (z) standing on the origin, 12 triangles.
Mesh boxMesh(float length, float width, float height)
{
	Mesh m;
	m.setNumVerts(8);
	// The bits of i choose the corner: bit 0 the side in x, bit 1 the side in y, bit 2 bottom or
	// top. Vertex 5 (binary 101) is at x = +width/2, y = -length/2, z = height.
	for (int i = 0; i < 8; ++i)
		m.setVert(i, Point3((i & 1 ? 0.5f : -0.5f) * width, (i & 2 ? 0.5f : -0.5f) * length, i & 4 ? height : 0.f));
	// Each side lists its corners counter-clockwise as seen from outside the box, so the normals
	// point outwards. A reordered row would turn that side inside out.
	static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
	m.setNumFaces(12);
	for (int q = 0; q < 6; ++q)
	{
		// Corners a, b, c, d become the triangles a b c and c d a. In both, the third edge is the
		// diagonal, which the flags 1, 1, 0 hide.
		m.faces[size_t(2 * q)].setVerts(quads[q][0], quads[q][1], quads[q][2]);
		m.faces[size_t(2 * q + 1)].setVerts(quads[q][2], quads[q][3], quads[q][0]);
		m.faces[size_t(2 * q)].setEdgeVisFlags(1, 1, 0);
		m.faces[size_t(2 * q + 1)].setEdgeVisFlags(1, 1, 0);
	}
	return m;
}

// A plane of length × width on the origin, facing up, of lengthsegs × widthsegs quads.
Mesh planeMesh(float length, float width, int ls, int ws)
{
	// Needs at least one segment each way, because the counts are divisors below; segments ensures
	// that. Four by four gives 25 vertices and 32 faces.
	Mesh m;
	m.setNumVerts((ls + 1) * (ws + 1));
	for (int y = 0; y <= ls; ++y)
		for (int x = 0; x <= ws; ++x)
			m.setVert(y * (ws + 1) + x,
			          Point3(width * (float(x) / float(ws) - 0.5f), length * (float(y) / float(ls) - 0.5f), 0.f));
	m.setNumFaces(2 * ls * ws);
	for (int y = 0; y < ls; ++y)
		for (int x = 0; x < ws; ++x)
		{
			// The quad's corners, counter-clockwise from above. With ws = 4, x = 2, y = 1 they are
			// 7, 8, 13 and 12, and the quad's two faces start at 2 * (4 + 2) = 12.
			const int a = y * (ws + 1) + x, b = a + 1, c = a + ws + 2, d = a + ws + 1;
			const size_t f = size_t(2 * (y * ws + x));
			m.faces[f].setVerts(a, b, c);
			m.faces[f + 1].setVerts(c, d, a);
			m.faces[f].setEdgeVisFlags(1, 1, 0);
			m.faces[f + 1].setEdgeVisFlags(1, 1, 0);
		}
	return m;
}

// The upper limit keeps a grid to 1000 by 1000 quads, that is 2,000,000 triangles at most.
int segments(const Keywords& k, const char* name, int fallback)
{
	int s = keyInt(k, name, fallback);
	if (s < 1 || s > 1000)
		throw RuntimeError(std::string(name) + ": " + std::to_string(s) + " segments, expected 1 to 1000");
	return s;
}

float extent(const Keywords& k, const char* name, float fallback)
{
	float v = keyFloat(k, name, fallback);
	// Written as !(v > 0) so that a NaN is refused as well, which v <= 0 would let through.
	if (!(v > 0.f) || !std::isfinite(v))
		throw RuntimeError(std::string(name) + ": " + realText(v) + ", expected a size above 0");
	return v;
}

// The modifiers of a node's stack, top first.
std::vector<Modifier*> modifiersOf(INode* n)
{
	std::vector<Modifier*> r;
	// Derived objects can be nested: each one's modifiers are listed, then the walk goes on to the
	// object below it, until one that is not derived.
	for (Object* o = n->GetObjectRef(); o && o->ClassID() == derivObjClassID;)
	{
		auto* d = static_cast<IDerivedObject*>(o);
		for (int i = 0; i < d->NumModifiers(); ++i)
			r.push_back(d->GetModifier(i));
		o = d->GetObjRef();
	}
	return r;
}

// Steps down through the derived objects to what lies under all modifiers; null when there is
// nothing there.
Object* baseObjectOf(INode* n)
{
	Object* o = n->GetObjectRef();
	while (o && o->ClassID() == derivObjClassID)
		o = static_cast<IDerivedObject*>(o)->GetObjRef();
	return o;
}

class Parser
{
public:
	// The text is held by reference and must outlive the Parser. tokenize runs here, so an error
	// in it is thrown before run starts and is not told to the watcher.
	Parser(const std::string& text, ScriptWatcher* watcher) : _S(text), _T(tokenize(text)), _Watcher(watcher) {}
	// Frees the modifiers the script made but did not put on a stack, also when a statement threw.
	~Parser()
	{
		for (Modifier* m : _Fresh)
			m->DeleteThis();
	}
	Parser(const Parser&) = delete;
	Parser& operator=(const Parser&) = delete;

	// The whole text read through once, so that a syntax error stops it before any statement runs.
	Value* run()
	{
		// With _Skip above 0, running is false and the same parsing methods only move over the
		// tokens.
		++_Skip;
		pass();
		--_Skip;
		_P = 0;
		// Drops the names noted during the read-through, so the real run starts without variables.
		_Vars.clear();
		return pass();
	}

private:
	Value* pass()
	{
		Value* last = undefined;
		for (;;)
		{
			skipNewlines();
			if (peek().K == Token::End)
				return last;
			const size_t first = _P;
			// Cleared for each statement, so siteOf reports only missing nodes the current
			// statement has named.
			_Undefined.clear();
			try
			{
				last = statement();
				// Two statements need a line break or semicolon between them; leftover tokens such
				// as the 2 in "#(1) 2" are refused.
				if (peek().K != Token::Newline && peek().K != Token::End)
					fail("end of statement expected");
			}
			catch (const std::exception& e)
			{
				// Outside any call: the statement as far as it was read.
				if (_Watcher && !_Reported)
				{
					// At least one token is quoted, even if the statement failed on its first.
					// _Reported keeps an error that call has already told from being told again.
					ScriptCall site = siteOf(first, std::max(_P, first + 1), 0);
					_Reported = true;
					_Watcher->OnError(site, e);
				}
				throw;
			}
		}
	}

	const Token& peek(size_t ahead = 0) const { return _T[std::min(_P + ahead, _T.size() - 1)]; }

	// The tokens [first, end) as the script writes them, with what they named that does not exist
	// since the undefined list held `undefinedFrom` entries.
	ScriptCall siteOf(size_t first, size_t end, size_t undefinedFrom) const
	{
		ScriptCall c;
		end = std::min(end, _T.size());
		c.Line = _T[first].Line;
		// end is one past the last token. The text runs from the start of the first token to the
		// end of the last, exactly as written, with inner spaces and comments.
		const size_t from = _T[first].From, to = end > first ? std::max(from, _T[end - 1].To) : from;
		c.Text = _S.substr(from, to - from);
		// Entries added since the call began come from its own arguments; earlier ones belong to
		// other parts of the statement.
		if (undefinedFrom < _Undefined.size())
			c.Undefined.assign(_Undefined.begin() + std::ptrdiff_t(undefinedFrom), _Undefined.end());
		return c;
	}
	// Reports the line of the token at _P, which is why primary steps back onto the token it
	// rejects before calling this.
	[[noreturn]] void fail(const std::string& why)
	{
		throw CompileError("Syntax error: at line " + std::to_string(peek().Line) + ", " + why);
	}
	// One level of nesting (a statement, an array, a not or a minus) while it is read: a text
	// nested past MaxDepth would use up the stack.
	static constexpr int MaxDepth = 256;
	class CNest
	{
	public:
		explicit CNest(Parser& p) : _P(p)
		{
			if (++_P._Depth > MaxDepth)
			{
				// A destructor does not run for an object whose constructor throws, so the level
				// has to be given back here.
				--_P._Depth;
				_P.fail("nested more than " + std::to_string(MaxDepth) + " deep");
			}
		}
		~CNest() { --_P._Depth; }
		CNest(const CNest&) = delete;
		CNest& operator=(const CNest&) = delete;

	private:
		Parser& _P;
	};
	void skipNewlines()
	{
		while (peek().K == Token::Newline)
			++_P;
	}
	bool isWord(const char* w, size_t ahead = 0) const
	{
		return peek(ahead).K == Token::Ident && same(peek(ahead).Text, w);
	}
	// Line breaks are allowed on both sides of the word, so then, to and do may stand on a line of
	// their own.
	void expectWord(const char* w)
	{
		skipNewlines();
		if (!isWord(w))
			fail(std::string("'") + w + "' expected");
		++_P;
		skipNewlines();
	}
	static bool reserved(const std::string& s)
	{
		for (const char* k :
		     {"if", "then", "else", "for", "in", "do", "to", "by", "and", "or", "not", "local", "global"})
			if (same(s, k))
				return true;
		return false;
	}
	static bool literalWord(const std::string& s)
	{
		return s == "true" || s == "false" || s == "undefined" || s == "ok";
	}
	// Variables are stored under their lower-case name, so Foo and foo are the same variable.
	// Lookups in _Vars must go through this.
	static std::string key(std::string s)
	{
		for (char& c : s)
			c = char(std::tolower((unsigned char)c));
		return s;
	}
	bool isVariable(const std::string& s) const { return _Vars.count(key(s)) != 0; }
	bool running() const { return _Skip == 0; }

	bool startsOperand() const
	{
		switch (peek().K)
		{
			case Token::Int:
			case Token::Real:
			case Token::Str:
			case Token::NameLit:
			case Token::ArrayOpen:
			case Token::LParen:
			case Token::LBracket:
			case Token::Dollar:
				return true;
			case Token::Ident:
				// A word followed by a colon starts a keyword argument, so it ends the positional
				// ones. A minus sign is no start either: "f -x" subtracts x from the result of f,
				// while "f -1" passes the number -1.
				return !reserved(peek().Text) && peek(1).K != Token::Colon;
			default:
				return false;
		}
	}

	// A body that runs or is only read through (skip), as a branch not taken.
	Value* body(bool run)
	{
		// _Skip is a counter, so skipped parts can nest. An exception leaves it raised, so a
		// Parser must not be used again after one.
		if (!run)
			++_Skip;
		Value* v = statement();
		if (!run)
			--_Skip;
		return run ? v : undefined;
	}

	Value* statement()
	{
		const CNest nest(*this);
		if (isWord("if"))
		{
			++_P;
			Value* c = expression();
			expectWord("then");
			// truth must not be asked during a read-through, where the condition is only undefined
			// and would throw. Both branches are read in any case, to move past their tokens.
			const bool yes = running() && truth(c);
			Value* v = body(yes);
			// An else may follow on a later line. If none does, the position goes back so that the
			// line break still ends the statement.
			size_t save = _P;
			skipNewlines();
			if (isWord("else"))
			{
				++_P;
				skipNewlines();
				Value* e = body(running() && !yes);
				return running() && !yes ? e : v;
			}
			_P = save;
			return running() && yes ? v : undefined;
		}
		if (isWord("for"))
			return forLoop();
		if (isWord("local") || isWord("global"))
		{
			// Both words only introduce an assignment and make no difference to it: there is one
			// table of variables and no scopes.
			++_P;
			if (peek().K != Token::Ident || peek(1).K != Token::Assign)
				fail("a variable and '=' expected");
		}
		// Must be tested before expression is called, because a name that is not yet a variable
		// would be read there as a function call.
		if (peek().K == Token::Ident && peek(1).K == Token::Assign && !reserved(peek().Text) &&
		    !literalWord(peek().Text))
		{
			std::string name = peek().Text;
			_P += 2;
			Value* v = expression();
			// emplace does not touch an existing entry, so an assignment in a branch not taken
			// leaves the value alone. It still makes the name known, so that later uses parse as a
			// variable and not as a call.
			if (running())
				_Vars[key(name)] = v;
			else
				_Vars.emplace(key(name), undefined); // known as a variable from here on
			return v;
		}
		Value* v = expression();
		if (peek().K != Token::Assign)
			return v;
		++_P;
		// The left side is a target only if the operand read last ends right at the '=' and was a
		// property or index. For "a.b + c = 1" that operand is c, without an owner, so it is
		// refused. Copied because reading the right side overwrites _Last.
		Target target = _LastEnd == _P - 1 ? _Last : Target{};
		if (!target.Owner)
			fail("a property to set expected before '='");
		Value* r = expression();
		if (running())
			assign(target, r);
		return r;
	}

	Value* forLoop()
	{
		++_P;
		if (peek().K != Token::Ident || reserved(peek().Text))
			fail("loop variable expected after for");
		std::string var = key(peek().Text);
		++_P;
		std::vector<Value*> items;
		if (isWord("in"))
		{
			++_P;
			Value* c = operand();
			if (running())
			{
				if (!is_array(c))
					throw RuntimeError("for ... in: " + c->print() + " is not a collection");
				// A copy, so statements in the body that change the array do not change what the
				// loop visits.
				items = static_cast<Array*>(c)->Items;
			}
		}
		else if (peek().K == Token::Assign)
		{
			++_P;
			Value* from = expression();
			expectWord("to");
			Value* to = expression();
			Value* by = nullptr;
			if (isWord("by"))
				++_P, by = expression();
			if (running())
			{
				if (!is_integer(from) || !is_integer(to) || (by && !is_integer(by)))
					throw RuntimeError("for ... = ... to: integer bounds expected");
				// 64-bit, so that stepping past the largest or smallest int at the end of the
				// range cannot overflow.
				const long long step = by ? by->to_int() : 1;
				if (step == 0)
					throw RuntimeError("for ... by 0 never ends");
				// "1 to 10 by 4" gives 1, 5 and 9; "3 to 1" without by gives no pass; a negative
				// step counts down. All items are made before the body first runs, and the limit
				// below bounds their number.
				for (long long i = from->to_int(); step > 0 ? i <= to->to_int() : i >= to->to_int(); i += step)
				{
					if (items.size() > 10000000)
						throw RuntimeError("for: more than 10000000 passes");
					items.push_back(Integer::intern(int(i)));
				}
			}
		}
		else
			fail("'in' or '=' expected after the loop variable");
		expectWord("do");
		// The loop variable hides an outer one of the same name, whose value comes back after the
		// loop; otherwise the name is forgotten.
		const bool had = isVariable(var);
		Value* before = had ? _Vars[var] : nullptr;
		const size_t start = _P;
		for (Value* item : items)
		{
			_P = start;
			_Vars[var] = item;
			body(true);
		}
		// One more pass over the body, only reading, puts _P behind it. This is the only pass when
		// there are no items or the whole loop is skipped, so the variable has to be made known
		// first.
		_P = start;
		_Vars.emplace(var, undefined);
		body(false);
		if (had)
			_Vars[var] = before;
		else
			_Vars.erase(var);
		return ok();
	}

	static Value* ok() { return undefined; }

	// Each level calls the next tighter one: or, and, not, comparison, sum, product, unary,
	// operand. So "not a == b" negates the comparison.
	Value* expression() { return orExpr(); }

	Value* orExpr()
	{
		Value* a = andExpr();
		while (isWord("or"))
		{
			++_P;
			// Once the left side is true the right side is only read, so a call in it does not
			// run. The left must be a boolean, but the right is checked only when it is evaluated.
			const bool done = running() && truth(a);
			Value* b = body2(!done, &Parser::andExpr);
			if (running() && !done)
				a = bool_result(truth(b));
		}
		return a;
	}

	Value* andExpr()
	{
		Value* a = notExpr();
		while (isWord("and"))
		{
			++_P;
			const bool done = running() && !truth(a);
			Value* b = body2(!done, &Parser::notExpr);
			if (running() && !done)
				a = bool_result(truth(b));
		}
		return a;
	}

	// The right side of a short-cut operator, read through when the left decides.
	Value* body2(bool run, Value* (Parser::*part)())
	{
		if (!run)
			++_Skip;
		Value* v = (this->*part)();
		if (!run)
			--_Skip;
		return v;
	}

	Value* notExpr()
	{
		if (isWord("not"))
		{
			const CNest nest(*this);
			++_P;
			Value* v = notExpr();
			return running() ? bool_result(!truth(v)) : undefined;
		}
		return comparison();
	}

	Value* comparison()
	{
		Value* a = sum();
		// The loop groups from the left, so "1 < 2 < 3" compares true with 3, which has no order
		// and raises an error.
		while (peek().K == Token::Op &&
		       (peek().Text == "==" || peek().Text == "!=" || peek().Text[0] == '<' || peek().Text[0] == '>'))
		{
			std::string op = peek().Text;
			++_P;
			Value* b = sum();
			if (running())
				a = compare(op, a, b);
		}
		return a;
	}

	Value* sum()
	{
		Value* a = product();
		while (peek().K == Token::Op && (peek().Text == "+" || peek().Text == "-"))
		{
			std::string op = peek().Text;
			++_P;
			Value* b = product();
			if (running())
				a = arithmetic(op, a, b);
		}
		return a;
	}

	Value* product()
	{
		Value* a = unary();
		while (peek().K == Token::Op && (peek().Text == "*" || peek().Text == "/"))
		{
			std::string op = peek().Text;
			++_P;
			Value* b = unary();
			if (running())
				a = arithmetic(op, a, b);
		}
		return a;
	}

	Value* unary()
	{
		if (peek().K == Token::Op && peek().Text == "-")
		{
			const CNest nest(*this);
			++_P;
			Value* v = unary();
			// Multiplying by the integer -1 keeps an integer an integer and also negates points,
			// while a string gives the usual operator error.
			return running() ? arithmetic("*", Integer::intern(-1), v) : undefined;
		}
		// A call: a name that is no variable, with its arguments.
		if (peek().K == Token::Ident && !reserved(peek().Text) && !literalWord(peek().Text) &&
		    !isVariable(peek().Text) && !same(peek().Text, "objects") && !same(peek().Text, "selection") &&
		    !same(peek().Text, "PatchObject") && !(peek(1).K == Token::LParen && peek(2).K == Token::RParen))
			return callExpression();
		// Literals, variables and node lists go here, and so does a plain name with (), so that
		// its result can be followed by .property or [index].
		return operand();
	}

	Value* callExpression()
	{
		// Arguments are operands, not whole expressions: "sin x + 1" means (sin x) + 1, and a sum
		// as an argument needs parentheses. Keywords may stand between the positional arguments.
		const size_t first = _P, undefinedFrom = _Undefined.size();
		std::string fn = peek().Text;
		++_P;
		// A struct's function: biped.getNode.
		if (peek().K == Token::Dot && peek(1).K == Token::Ident)
		{
			fn += "." + peek(1).Text;
			_P += 2;
		}
		std::vector<Value*> args;
		Keywords keys;
		// Only a dotted name arrives here with (); for a plain one, unary hands over to primary.
		if (peek().K == Token::LParen && peek(1).K == Token::RParen)
			_P += 2; // fn ()
		else
			for (;;)
			{
				if (peek().K == Token::Ident && peek(1).K == Token::Colon)
				{
					std::string k = peek().Text;
					_P += 2;
					keys.emplace_back(k, operand());
				}
				else if (startsOperand())
					args.push_back(operand());
				else
					break;
			}
		Value* r = undefined;
		if (running())
		{
			ScriptCall site;
			if (_Watcher)
				site = siteOf(first, _P, undefinedFrom);
			r = call(fn, args, keys, site);
		}
		// Forgets the properties read in the arguments, so that "f a.b = 1" is not taken for an
		// assignment to a.b.
		_Last = {};
		return r;
	}

	// The biped body's in-place modes, by property name.
	static bool* inPlaceFlag(Value* owner, const std::string& prop)
	{
		// The result points into the controller itself, so property reads and assign writes
		// through it. Null means the name is to be handled as an ordinary property.
		if (!owner || owner->kind() != ValueKind::SubAnim)
			return nullptr;
		auto* b = dynamic_cast<BipedControl*>(static_cast<SubAnimValue*>(owner)->A);
		if (!b || !b->IsBody())
			return nullptr;
		if (strcasecmp(prop.c_str(), "inPlaceMode") == 0)
			return &b->InPlace;
		if (strcasecmp(prop.c_str(), "inPlaceXMode") == 0)
			return &b->InPlaceX;
		if (strcasecmp(prop.c_str(), "inPlaceYMode") == 0)
			return &b->InPlaceY;
		return nullptr;
	}

	// The last property or index an operand read, for an assignment to it.
	struct Target
	{
		// Null means nothing can be assigned to. During a read-through it is the undefined object,
		// not null, so assignments still parse.
		Value* Owner = nullptr;
		std::string Prop;
		Value* Index = nullptr;
	};

	void assign(const Target& t, Value* v)
	{
		Value* owner = t.Owner;
		const std::string& prop = t.Prop;
		if (t.Index)
		{
			if (!is_array(owner) || !is_integer(t.Index) || t.Index->to_int() < 1 || t.Index->to_int() > 10000000)
				throw RuntimeError("Cannot set " + owner->print() + "[" + t.Index->print() + "]");
			auto& items = static_cast<Array*>(owner)->Items;
			// Setting past the end fills the gap with undefined: after a = #(1), setting a[3] = 5
			// gives the items 1, undefined and 5. The array is shared, so every variable holding
			// it sees the change.
			if (size_t(t.Index->to_int()) > items.size())
				items.resize(size_t(t.Index->to_int()), undefined);
			items[size_t(t.Index->to_int() - 1)] = v;
			return;
		}
		if (bool* flag = inPlaceFlag(owner, prop))
		{
			if (!is_bool(v))
				throw TypeError(prop.c_str(), v, &Boolean_class);
			*flag = v->to_bool() != 0;
			return;
		}
		if (is_node(owner))
		{
			INode* n = owner->to_node();
			if (same(prop, "name"))
			{
				if (!is_string(v))
					throw TypeError("name", v, &String_class);
				n->SetName(v->to_string());
				return;
			}
			if (same(prop, "pos"))
			{
				Matrix3 tm = n->GetNodeTM(0);
				tm.SetTrans(v->to_point3());
				n->SetNodeTM(0, tm);
				return;
			}
			if (same(prop, "material"))
			{
				Mtl* m = nullptr;
				// undefined takes the material off the node; other values must wrap an object that
				// really is a Mtl.
				if (v != undefined)
				{
					if (!is_texmap(v) && v->kind() != ValueKind::SubAnim)
						throw TypeError("material", v, &MAXTexture_class);
					Animatable* a = is_texmap(v) ? v->to_texmap() : static_cast<SubAnimValue*>(v)->A;
					m = dynamic_cast<Mtl*>(a);
					if (!m)
						throw TypeError("material", v, &MAXTexture_class);
				}
				n->SetMtl(m);
				return;
			}
			// The base object is tried first, and the node's own parameters only if it has none of
			// that name. The modifiers on the stack are not searched; a script reaches them
			// through modifiers.
			if (setPropertyOf(baseObjectOf(n), prop, v) || setPropertyOf(n, prop, v))
			{
				n->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
				return;
			}
		}
		else if (owner->kind() == ValueKind::SubAnim && setPropertyOf(static_cast<SubAnimValue*>(owner)->A, prop, v))
		{
			// Only a ReferenceTarget can notify dependents; another Animatable is simply changed.
			if (auto* r = dynamic_cast<ReferenceTarget*>(static_cast<SubAnimValue*>(owner)->A))
				r->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
			return;
		}
		else if (is_texmap(owner) && setPropertyOf(owner->to_texmap(), prop, v))
			return;
		throw RuntimeError("Cannot set property: \"" + prop + "\" in " + owner->print());
	}

	Value* call(const std::string& fn, std::vector<Value*>& args, const Keywords& keys, ScriptCall& site)
	{
		if (!_Watcher)
			return evaluate(fn, args, keys);
		// Copied before the call, so that the watcher sees the arguments as they were passed.
		site.Args = args;
		// evaluate tries the built-in names before the primitives, so a primitive sharing such a
		// name must not be reported as the one that runs.
		const Primitive* primitive = isOwnFunction(fn) ? nullptr : Primitive::Find(fn);
		site.IsPrimitive = primitive != nullptr;
		site.Answers = primitive && primitive->Answers();
		_Watcher->OnCall(site);
		Value* r = nullptr;
		try
		{
			r = evaluate(fn, args, keys);
		}
		catch (const std::exception& e)
		{
			if (!_Reported)
			{
				_Reported = true;
				_Watcher->OnError(site, e);
			}
			throw;
		}
		_Watcher->OnResult(site, r);
		return r;
	}

	// Keep this in step with evaluate: a built-in added there but not here would be reported as a
	// primitive if one of the same name is registered.
	static bool isOwnFunction(const std::string& fn)
	{
		for (const char* own : {"print", "format", "mergeMAXFile", "biped.getNode", "select", "clearSelection", "Box",
		                        "Plane", "QuadPatch", "addModifier", "convertTo", "viewportStroke",
		                        "modPanel.setCurrentObject", "modPanel.pressButton", "sin", "cos", "sqrt"})
			if (same(fn, own))
				return true;
		return false;
	}

	Value* evaluate(const std::string& fn, std::vector<Value*>& args, const Keywords& keys)
	{
		const bool plain = keys.empty();
		if (same(fn, "print"))
		{
			check_arg_count(print, 1, int(args.size()));
			theListener().puts(args[0]->print().c_str());
			theListener().puts("\n");
			return args[0];
		}
		if (same(fn, "format"))
		{
			if (args.empty() || !is_string(args[0]))
				throw RuntimeError("format needs a text with a % for each value");
			std::vector<Value*> rest(args.begin() + 1, args.end());
			theListener().puts(formatText(args[0]->to_string(), rest).c_str());
			return ok();
		}
		if (same(fn, "mergeMAXFile"))
		{
			if (args.empty() || !is_string(args[0]))
				throw RuntimeError("mergeMAXFile needs a file name");
			for (size_t i = 1; i < args.size(); ++i)
				if (!is_name(args[i]))
					throw RuntimeError("mergeMAXFile: unknown option " + args[i]->print());
			std::string error;
			// The handler's own error text is preferred; without one, or without a handler, the
			// message just names the file.
			if (!MergeHandler || !MergeHandler(args[0]->to_string(), &error))
				throw RuntimeError("mergeMAXFile: " +
				                   (error.empty() ? std::string("cannot merge ") + args[0]->to_string() : error));
			return true_value;
		}
		if (same(fn, "biped.getNode"))
		{
			check_arg_count(biped.getNode, 2, int(args.size()));
			type_check(args[0], MAXNode, "biped.getNode");
			type_check(args[1], Name, "biped.getNode");
			// The answer is undefined, not an error, when the node is not the body of a biped or
			// has no such limb.
			auto* body = dynamic_cast<BipedControl*>(args[0]->to_node()->GetTMController());
			INode* limb = body && body->IsBody() ? body->GetLimbNode(args[1]->to_string()) : nullptr;
			return limb ? static_cast<Value*>(new MAXNode(limb)) : undefined;
		}
		if (same(fn, "select") || same(fn, "clearSelection"))
		{
			Interface* ip = GetCOREInterface();
			// Both functions share this branch: select takes one argument, clearSelection none.
			// "select undefined" also leaves nothing selected, because nodesOf then returns an
			// empty list.
			check_arg_count(select, same(fn, "select") ? 1 : 0, int(args.size()));
			ip->ClearNodeSelection();
			if (!args.empty())
				for (INode* n : nodesOf(args[0], "select"))
					ip->SelectNode(n, 0);
			return ok();
		}
		if (same(fn, "viewportStroke"))
			return viewportStroke(args, keys);
		if (same(fn, "sin") || same(fn, "cos") || same(fn, "sqrt"))
		{
			// sin and cos of degrees.
			if (args.size() != 1)
				throw ArgCountError(fn.c_str(), 1, int(args.size()));
			if (!isNumber(args[0]))
				throw TypeError(fn.c_str(), args[0], &Float_class);
			const float x = args[0]->to_float();
			if (same(fn, "sqrt") && x < 0)
				throw RuntimeError("sqrt of " + args[0]->print() + ", below 0");
			constexpr float degree = float(M_PI / 180.0);
			return Float::intern(same(fn, "sin")   ? std::sin(x * degree)
			                     : same(fn, "cos") ? std::cos(x * degree)
			                                       : std::sqrt(x));
		}
		// rfind from position 0 tests only the start of the name. What follows is checked against
		// the table in patchFunction.
		if (fn.rfind("patch.", 0) == 0)
			return patchFunction(fn, args);
		if (same(fn, "modPanel.setCurrentObject"))
		{
			// The modifier's node selected, the modifier open in the modify panel.
			check_arg_count(modPanel.setCurrentObject, 1, int(args.size()));
			Modifier* m = args[0]->kind() == ValueKind::SubAnim
			                  ? dynamic_cast<Modifier*>(static_cast<SubAnimValue*>(args[0])->A)
			                  : nullptr;
			INode* owner = m ? nodeOfModifier(m) : nullptr;
			if (!owner)
				throw RuntimeError("modPanel.setCurrentObject: " + args[0]->print() +
				                   " is no modifier on a node's stack");
			Interface* ip = GetCOREInterface();
			ip->CloseModifier();
			ip->ClearNodeSelection();
			ip->SelectNode(owner, 0);
			ip->OpenModifier(m);
			return true_value;
		}
		if (same(fn, "modPanel.pressButton"))
		{
			// A button of the modify panel's pages, by its text, clicked as the user clicks it.
			check_arg_count(modPanel.pressButton, 1, int(args.size()));
			type_check(args[0], String, "modPanel.pressButton");
			if (HWND c = GetCOREInterface()->PanelControl(args[0]->to_string()))
				return bool_result(VXUI::click(c));
			throw RuntimeError(std::string("modPanel.pressButton: no button \"") + args[0]->to_string() +
			                   "\" on the modify panel");
		}
		if (same(fn, "Box"))
		{
			onlyKeywords("Box", keys, {"length", "width", "height", "name", "pos"});
			check_arg_count(Box, 0, int(args.size()));
			// extent can throw, so the mesh is made before the object, when there is nothing yet
			// to free.
			Mesh mesh =
			    boxMesh(extent(keys, "length", 25.f), extent(keys, "width", 25.f), extent(keys, "height", 25.f));
			TriObject* o = CreateNewTriObject();
			o->mesh = std::move(mesh);
			return newNode(o, "Box", keys);
		}
		if (same(fn, "Plane"))
		{
			onlyKeywords("Plane", keys, {"length", "width", "lengthsegs", "widthsegs", "name", "pos"});
			check_arg_count(Plane, 0, int(args.size()));
			Mesh mesh = planeMesh(extent(keys, "length", 25.f), extent(keys, "width", 25.f),
			                      segments(keys, "lengthsegs", 4), segments(keys, "widthsegs", 4));
			TriObject* o = CreateNewTriObject();
			o->mesh = std::move(mesh);
			return newNode(o, "Plane", keys);
		}
		if (same(fn, "QuadPatch"))
		{
			onlyKeywords("QuadPatch", keys, {"length", "width", "lengthsegs", "widthsegs", "name", "pos"});
			check_arg_count(QuadPatch, 0, int(args.size()));
			const float length = extent(keys, "length", 25.f), width = extent(keys, "width", 25.f);
			const int ls = segments(keys, "lengthsegs", 1), ws = segments(keys, "widthsegs", 1);
			auto* o = new PatchObject;
			// The grid takes the size of one patch, not of the whole: a width of 25 in 2 segments
			// passes 12.5.
			o->patch = QuadPatchGrid(ws, ls, width / float(ws), length / float(ls));
			return newNode(o, "QuadPatch", keys);
		}
		if (same(fn, "addModifier"))
		{
			if (!plain)
				onlyKeywords("addModifier", keys, {});
			check_arg_count(addModifier, 2, int(args.size()));
			type_check(args[0], MAXNode, "addModifier");
			Modifier* m = args[1]->kind() == ValueKind::SubAnim
			                  ? dynamic_cast<Modifier*>(static_cast<SubAnimValue*>(args[1])->A)
			                  : nullptr;
			if (!m)
				throw RuntimeError("addModifier: " + args[1]->print() + " is no modifier");
			// Only a modifier made in this run and not yet on a stack is in _Fresh, so adding the
			// same one twice is refused. Taking it out of the set ends the script's ownership, and
			// ~Parser no longer deletes it.
			auto owned = _Fresh.find(m);
			if (owned == _Fresh.end())
				throw RuntimeError("addModifier: " + args[1]->print() + " is on a stack already");
			_Fresh.erase(owned);
			INode* n = args[0]->to_node();
			IDerivedObject* stack = n->ModifierStack();
			if (!stack)
				throw RuntimeError("addModifier: " + args[0]->print() + " has no object to modify");
			stack->AddModifier(m);
			n->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
			return ok();
		}
		if (same(fn, "convertTo"))
		{
			check_arg_count(convertTo, 2, int(args.size()));
			type_check(args[0], MAXNode, "convertTo");
			// The bare word PatchObject arrives as a FunctionValue. The tag test refuses a name or
			// string with the same text.
			if (args[1]->tag() != &FunctionValue::Function_class || !same(args[1]->to_string(), "PatchObject"))
				throw RuntimeError("convertTo: " + args[1]->print() + " is no class to convert to (PatchObject)");
			INode* n = args[0]->to_node();
			ObjectState os = n->EvalWorldState(0);
			if (!os.obj || !os.obj->CanConvertToType(patchObjectClassID))
				return undefined;
			Object* p = os.obj->ConvertToType(0, patchObjectClassID);
			// An object that already is a patch may come back as itself. The clone keeps the
			// node's new base object apart from the evaluated one.
			if (p == os.obj)
			{
				RemapDir remap;
				p = static_cast<Object*>(os.obj->Clone(remap));
			}
			n->SetObjectRef(p); // the stack collapses into the converted result
			return args[0];
		}
		if (ClassDesc* d = pluginClass(fn))
		{
			check_arg_count(fn, 0, int(args.size()));
			auto* a = static_cast<Animatable*>(d->Create(FALSE));
			if (!a)
				throw RuntimeError(fn + ": the class makes no object");
			// Until the object is returned nobody else owns it, so a bad keyword or value has to
			// delete it before the error goes on. Keywords are applied in order, so a repeated one
			// ends with its last value.
			try
			{
				for (const auto& [k, v] : keys)
					if (!setPropertyOf(a, k, v))
						throw RuntimeError(fn + ": unknown parameter " + k + ":");
			}
			catch (...)
			{
				a->DeleteThis();
				throw;
			}
			if (auto* m = dynamic_cast<Modifier*>(a))
				_Fresh.insert(m);
			return new SubAnimValue(a);
		}
		// An unknown name comes to light only here, when the call really runs; by then the
		// statements before it have taken effect.
		Primitive* p = Primitive::Find(fn);
		if (!p)
			throw CompileError("Syntax error: unknown function " + fn);
		if (!plain)
			throw RuntimeError(fn + " takes no keyword arguments (" + keys[0].first + ":)");
		Value* r = p->Fn()(args.data(), int(args.size()));
		// A primitive may return null. The rest of the parser expects a real object, so it becomes
		// undefined.
		return r ? r : undefined;
	}

	// A stroke of the user's hand in the active viewport: its points (world positions, or with
	// screen:true fractions of the view from its top left) pressed, dragged and released with the
	// button, keys: held through it. The viewport sends it to the active command mode; a window that
	// mode opens gets it too, one message a frame, and is closed after it, as the user closes it.
	Value* viewportStroke(std::vector<Value*>& args, const Keywords& keys)
	{
		onlyKeywords("viewportStroke", keys, {"button", "keys", "screen"});
		check_arg_count(viewportStroke, 1, int(args.size()));
		if (!is_array(args[0]) || static_cast<Array*>(args[0])->Items.empty())
			throw RuntimeError("viewportStroke needs an array of one or more [x, y, z] points, got " +
			                   args[0]->print());
		Value* button = keyword(keys, "button");
		// Without button: the stroke uses the left one; any name other than #left or #right is
		// refused.
		const bool right = button && is_name(button) && same(button->to_string(), "right");
		if (button && (!is_name(button) || (!right && !same(button->to_string(), "left"))))
			throw RuntimeError("viewportStroke: button:" + button->print() + ", expected #left or #right");
		Value* screenKey = keyword(keys, "screen");
		const bool screen = screenKey && truth(screenKey);
		std::vector<WPARAM> held;
		if (Value* k = keyword(keys, "keys"))
		{
			std::vector<Value*> list = is_array(k) ? static_cast<Array*>(k)->Items : std::vector<Value*>{k};
			for (Value* key : list)
				held.push_back(virtualKey(key));
		}
		// All points are checked before the stroke is sent, so one bad point means that no part of
		// it happens.
		std::vector<Point3> points;
		for (Value* v : static_cast<Array*>(args[0])->Items)
		{
			if (v->kind() != ValueKind::Point3Value)
				throw TypeError("viewportStroke", v, &Point3_class);
			points.push_back(v->to_point3());
			const Point3& p = points.back();
			if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
				throw RuntimeError("viewportStroke: " + v->print() + " is no position");
			// Fractions apply to x and y only, with both 0 and 1 allowed; z is not looked at.
			if (screen && !(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1))
				throw RuntimeError("viewportStroke: [" + realText(p.x) + ", " + realText(p.y) +
				                   "] is off the view (screen:true takes fractions 0 to 1)");
		}
		GetCOREInterface()->ViewportStroke(points, right, held, screen);
		return ok();
	}

	// The patch interface on a node's base patch object, counted from 1: its vertices and vectors
	// read and set, its edges' vertices and vectors, its patches' corners and interior vectors;
	// patch.update tells the stack the patch changed.
	Value* patchFunction(const std::string& fn, std::vector<Value*>& args)
	{
		// The counts include the node as the first argument: patch.setVert takes the node, the
		// vertex number and the position.
		static const struct
		{
			const char* Name;
			int Args;
		} functions[] = {{"patch.getNumVerts", 1},  {"patch.getNumVecs", 1},
		                 {"patch.getNumEdges", 1},  {"patch.getNumPatches", 1},
		                 {"patch.getVert", 2},      {"patch.setVert", 3},
		                 {"patch.getVec", 2},       {"patch.setVec", 3},
		                 {"patch.getEdgeVert1", 2}, {"patch.getEdgeVert2", 2},
		                 {"patch.getEdgeVec12", 2}, {"patch.getEdgeVec21", 2},
		                 {"patch.getPatchVert", 3}, {"patch.getPatchInteriorVec", 3},
		                 {"patch.update", 1}};
		const auto* f =
		    std::find_if(std::begin(functions), std::end(functions), [&](const auto& k) { return same(fn, k.Name); });
		if (f == std::end(functions))
			throw CompileError("Syntax error: unknown function " + fn);
		if (int(args.size()) != f->Args)
			throw ArgCountError(fn.c_str(), f->Args, int(args.size()));
		type_check(args[0], MAXNode, fn.c_str());
		INode* n = args[0]->to_node();
		Object* base = baseObjectOf(n);
		if (!base || base->ClassID() != patchObjectClassID)
			throw RuntimeError(fn + ": " + args[0]->print() + " has no patch object (convertTo it PatchObject first)");
		// A reference into the live object: the set functions write straight into it, without
		// telling the stack. A script makes all its changes and then calls patch.update once.
		PatchMesh& m = static_cast<PatchObject*>(base)->patch;
		// Checks a script's number, counted from 1, and returns it counted from 0. With 4
		// vertices, 4 gives 3, while 0 and 5 are refused; number turns results back.
		const auto index = [&](size_t arg, int count, const char* what)
		{
			if (!is_integer(args[arg]) || args[arg]->to_int() < 1 || args[arg]->to_int() > count)
				throw RuntimeError(fn + ": " + what + " " + args[arg]->print() + " out of range 1 to " +
				                   std::to_string(count));
			return args[arg]->to_int() - 1;
		};
		const auto number = [](int i) { return Integer::intern(i + 1); };
		const std::string name = fn.substr(6);
		if (same(name, "getNumVerts"))
			return Integer::intern(m.numVerts);
		if (same(name, "getNumVecs"))
			return Integer::intern(m.numVecs);
		if (same(name, "getNumEdges"))
			return Integer::intern(m.getNumEdges());
		if (same(name, "getNumPatches"))
			return Integer::intern(m.numPatches);
		if (same(name, "update"))
		{
			// Both the patch object and the node pass the change on to what depends on them.
			base->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
			n->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
			return ok();
		}
		if (same(name, "getVert") || same(name, "setVert"))
		{
			const int i = index(1, m.numVerts, "vertex");
			if (same(name, "getVert"))
				return new Point3Value(m.verts[size_t(i)].p);
			m.verts[size_t(i)].p = args[2]->to_point3();
			return args[2];
		}
		if (same(name, "getVec") || same(name, "setVec"))
		{
			const int i = index(1, m.numVecs, "vector");
			if (same(name, "getVec"))
				return new Point3Value(m.vecs[size_t(i)].p);
			m.vecs[size_t(i)].p = args[2]->to_point3();
			return args[2];
		}
		if (name.rfind("getEdge", 0) == 0)
		{
			const PatchEdge& e = m.edges[size_t(index(1, m.getNumEdges(), "edge"))];
			// The last alternative stands for getEdgeVec21 without testing it, relying on the
			// table above. A new getEdge function needs its own test here.
			return number(same(name, "getEdgeVert1")   ? e.v1
			              : same(name, "getEdgeVert2") ? e.v2
			              : same(name, "getEdgeVec12") ? e.vec12
			                                           : e.vec21);
		}
		const Patch& p = m.patches[size_t(index(1, m.numPatches, "patch"))];
		const int corner = index(2, p.NumCorners(), "corner");
		return number(same(name, "getPatchVert") ? p.v[corner] : p.interior[corner]);
	}

	static INode* nodeOfModifier(Modifier* m)
	{
		// A search of the whole scene, so if a modifier sits on several nodes, the first one in
		// allNodes order is returned.
		std::vector<INode*> all;
		allNodes(GetCOREInterface()->GetRootNode(), all);
		for (INode* n : all)
			for (Modifier* on : modifiersOf(n))
				if (on == m)
					return n;
		return nullptr;
	}

	// A key as a script names it: a virtual-key code, a letter or digit, or #space, #escape and the like.
	static WPARAM virtualKey(Value* v)
	{
		if (is_integer(v) && v->to_int() > 0 && v->to_int() < 256)
			return WPARAM(v->to_int());
		const std::string k = is_string(v) || is_name(v) ? v->to_string() : "";
		// The virtual-key codes of letters and digits equal their upper-case ASCII codes, so "a"
		// gives 65. The string "5" is the 5 key (53), whereas the integer 5 is taken as the code 5
		// itself.
		if (k.size() == 1 && std::isalnum((unsigned char)k[0]))
			return WPARAM(std::toupper((unsigned char)k[0]));
		static const std::pair<const char*, WPARAM> named[] = {
		    {"space", 0x20},  {"escape", 0x1B}, {"return", 0x0D}, {"tab", 0x09}, {"shift", 0x10},  {"control", 0x11},
		    {"insert", 0x2D}, {"delete", 0x2E}, {"home", 0x24},   {"end", 0x23}, {"pageUp", 0x21}, {"pageDown", 0x22}};
		for (const auto& [name, code] : named)
			if (same(k, name))
				return code;
		if (k.size() >= 2 && (k[0] == 'F' || k[0] == 'f') && std::isdigit((unsigned char)k[1]))
		{
			const int n = std::atoi(k.c_str() + 1);
			// F1 is 0x70 and F12 is 0x7B. Comparing with the rebuilt text refuses spellings atoi
			// would accept, such as F05 or F1x.
			if (n >= 1 && n <= 12 && k == std::string(1, k[0]) + std::to_string(n))
				return WPARAM(0x6F + n);
		}
		throw RuntimeError("viewportStroke: unknown key " + v->print());
	}

	std::vector<INode*> nodesOf(Value* v, const char* where)
	{
		// undefined counts as no nodes and gives an empty list; an array must hold nodes only.
		std::vector<INode*> r;
		if (is_node(v))
			r.push_back(v->to_node());
		else if (is_array(v))
			for (Value* i : static_cast<Array*>(v)->Items)
			{
				type_check(i, MAXNode, where);
				r.push_back(i->to_node());
			}
		else if (v != undefined)
			throw TypeError(where, v, &MAXNode_class);
		return r;
	}

	// Sets _Last to the operand's last property or index access (none: no owner).
	Value* operand()
	{
		Value* v = primary();
		Target last;
		for (;;)
		{
			if (peek().K == Token::Dot)
			{
				++_P;
				if (peek().K != Token::Ident)
					fail("property name expected");
				std::string prop = peek().Text;
				++_P;
				last = {v, prop, nullptr};
				// A property about to be assigned is not read first. The same holds for an index,
				// where reading a[5] of a shorter array would throw although setting it is
				// allowed.
				v = running() && peek().K != Token::Assign ? property(v, prop) : undefined;
			}
			else if (peek().K == Token::LBracket && !peek().SpaceBefore)
			{
				++_P;
				Value* i = expression();
				if (peek().K != Token::RBracket)
					fail("']' expected");
				++_P;
				last = {v, "", i};
				v = running() && peek().K != Token::Assign ? index(v, i) : undefined;
			}
			else
				break;
		}
		// Stored only at the end, because operands read inside an index have overwritten _Last in
		// the meantime.
		_Last = last;
		_LastEnd = _P;
		return v;
	}

	Value* index(Value* v, Value* i)
	{
		if (is_array(v) && is_integer(i))
		{
			// get returns null for an index outside the array, which counts from 1.
			Value* r = static_cast<Array*>(v)->get(i->to_int());
			if (!r)
				throw RuntimeError("-- Array index " + i->print() + " out of range 1 to " +
				                   std::to_string(static_cast<Array*>(v)->size()));
			return r;
		}
		if (is_array(v) && (is_name(i) || is_string(i)))
		{
			// modifiers[#Vyx_Convert]: by class script name or by name.
			for (Value* item : static_cast<Array*>(v)->Items)
				if (item->kind() == ValueKind::SubAnim)
				{
					Animatable* a = static_cast<SubAnimValue*>(item)->A;
					auto* m = dynamic_cast<Modifier*>(a);
					ClassDesc* d = ClassDirectory::Get().FindClass(a->SuperClassID(), a->ClassID());
					if ((m && same(m->Name(), i->to_string())) || (d && same(scriptName(d), i->to_string())))
						return item;
				}
			// A modifier that is not there gives undefined, so a script can test for it; an
			// integer out of range is an error.
			return undefined;
		}
		if (v->kind() == ValueKind::Point3Value && is_integer(i) && i->to_int() >= 1 && i->to_int() <= 3)
			return Float::intern(v->to_point3()[i->to_int() - 1]);
		throw RuntimeError("Cannot index " + v->print() + " by " + i->print());
	}

	Value* property(Value* v, const std::string& prop)
	{
		Value* r = nullptr;
		if (bool* flag = inPlaceFlag(v, prop))
			return bool_result(*flag);
		if (is_node(v))
		{
			INode* n = v->to_node();
			if (same(prop, "name"))
				return new String(n->GetName());
			if (same(prop, "pos"))
				return new Point3Value(n->GetNodeTM(0).GetTrans());
			if (same(prop, "material"))
				return n->GetMtl() ? static_cast<Value*>(new SubAnimValue(n->GetMtl())) : undefined;
			if (same(prop, "controller") && n->GetTMController())
				return new SubAnimValue(n->GetTMController());
			if (same(prop, "modifiers"))
			{
				// A new array on every read: changing it does not change the node's stack.
				auto* a = new Array;
				for (Modifier* m : modifiersOf(n))
					a->append(new SubAnimValue(m));
				return a;
			}
			if (same(prop, "baseObject"))
				return baseObjectOf(n) ? static_cast<Value*>(new SubAnimValue(baseObjectOf(n))) : undefined;
			// Looks in the object the node refers to, then in the base object if that is a
			// different one, and last in the node itself. The first to know the name answers, even
			// with undefined.
			r = propertyOf(n->GetObjectRef(), prop);
			if (!r && baseObjectOf(n) != n->GetObjectRef())
				r = propertyOf(baseObjectOf(n), prop);
			if (!r)
				r = propertyOf(n, prop);
		}
		else if (v->kind() == ValueKind::SubAnim)
		{
			Animatable* a = static_cast<SubAnimValue*>(v)->A;
			if (same(prop, "name"))
				if (auto* m = dynamic_cast<MtlBase*>(a))
					return new String(m->GetName());
			r = propertyOf(a, prop);
		}
		else if (is_texmap(v))
			r = propertyOf(v->to_texmap(), prop);
		else if (is_array(v) && same(prop, "count"))
			return Integer::intern(static_cast<Array*>(v)->size());
		else if (v->kind() == ValueKind::Point3Value && prop.size() == 1 && std::strchr("xyzXYZ", prop[0]))
			return Float::intern(v->to_point3()[std::tolower((unsigned char)prop[0]) - 'x']);
		// Only null means unknown here; a property that exists but holds nothing has returned the
		// undefined object.
		if (!r)
			throw RuntimeError("Unknown property: \"" + prop + "\" in " + v->print());
		return r;
	}

	Value* primary()
	{
		Token t = peek();
		++_P;
		switch (t.K)
		{
			case Token::Int:
			{
				char* end = nullptr;
				long long v = std::strtoll(t.Text.c_str(), &end, 10);
				// strtoll stops at the limits of long long for a longer number, which this range
				// then refuses. -2147483648 passes, because the sign is part of the token.
				if (*end || v < -2147483648LL || v > 2147483647LL)
					fail("bad integer " + t.Text);
				return Integer::intern(int(v));
			}
			case Token::Real:
			{
				float v = 0;
				if (!parseReal(t.Text, v))
					fail("bad number " + t.Text);
				return Float::intern(v);
			}
			case Token::Str:
				return new String(t.Text);
			case Token::NameLit:
				return new Name(t.Text);
			case Token::Ident:
				if (t.Text == "true")
					return true_value;
				if (t.Text == "false")
					return false_value;
				if (t.Text == "undefined" || t.Text == "ok")
					return undefined;
				if (reserved(t.Text))
				{
					// Steps back so that the error gives the line of the reserved word itself.
					--_P;
					fail("value expected");
				}
				if (isVariable(t.Text))
					return running() ? _Vars[key(t.Text)] : undefined;
				if (peek().K == Token::LParen && peek(1).K == Token::RParen)
				{
					const size_t first = _P - 1, undefinedFrom = _Undefined.size();
					_P += 2;
					if (!running())
						return undefined;
					Keywords none;
					std::vector<Value*> args;
					ScriptCall site;
					if (_Watcher)
						site = siteOf(first, _P, undefinedFrom);
					return call(t.Text, args, none, site);
				}
				// Names are not looked up during the read-through; an undefined variable is
				// therefore an error only if its statement runs.
				if (!running())
					return undefined;
				if (same(t.Text, "objects") || same(t.Text, "selection"))
				{
					Interface* ip = GetCOREInterface();
					std::vector<INode*> nodes;
					if (same(t.Text, "objects"))
						allNodes(ip->GetRootNode(), nodes);
					else
						for (int i = 0; i < ip->GetSelNodeCount(); ++i)
							nodes.push_back(ip->GetSelNode(i));
					return nodeArray(nodes);
				}
				// A function or class named as an argument, without being called, is passed on as
				// its name.
				if (same(t.Text, "PatchObject") || pluginClass(t.Text) || Primitive::Find(t.Text))
					return new FunctionValue(t.Text);
				throw RuntimeError("-- Undefined variable: " + t.Text);
			case Token::ArrayOpen:
			{
				// Arrays take a level of their own, since nested ones call one another through
				// expression without passing statement.
				const CNest nest(*this);
				auto* a = new Array;
				if (peek().K == Token::RParen)
				{
					++_P;
					return a;
				}
				for (;;)
				{
					a->append(expression());
					if (peek().K == Token::Comma)
					{
						++_P;
						continue;
					}
					if (peek().K == Token::RParen)
					{
						++_P;
						return a;
					}
					fail("',' or ')' expected in array");
				}
			}
			case Token::LBracket:
			{
				float c[3];
				for (int k = 0; k < 3; ++k)
				{
					Value* v = expression();
					if (running() && !isNumber(v))
						throw TypeError("[x, y, z]", v, &Float_class);
					// During a read-through the values are only undefined, which cannot be
					// converted; the zeros are not used.
					c[k] = running() ? v->to_float() : 0.f;
					if (peek().K != (k < 2 ? Token::Comma : Token::RBracket))
						fail(k < 2 ? "',' expected in [x, y, z]" : "']' expected");
					++_P;
				}
				return running() ? static_cast<Value*>(new Point3Value(Point3(c[0], c[1], c[2]))) : undefined;
			}
			case Token::LParen:
			{
				// A block: statements to the closing parenthesis, its value the last one's.
				Value* v = undefined;
				skipNewlines();
				// Empty parentheses are refused, as a block has to yield a value.
				if (peek().K == Token::RParen)
					fail("value expected");
				while (peek().K != Token::RParen)
				{
					v = statement();
					if (peek().K != Token::Newline && peek().K != Token::RParen)
						fail("')' expected");
					skipNewlines();
				}
				++_P;
				_Last = {};
				return v;
			}
			case Token::Dollar:
			{
				if (!running())
					return undefined;
				Interface* ip = GetCOREInterface();
				if (t.Text.empty())
				{
					// '$' is the one selected node.
					if (ip->GetSelNodeCount() == 1)
						return new MAXNode(ip->GetSelNode(0));
					// No error yet: the expression is undefined, and the reason is kept so that a
					// later failure in the same statement can show it to the watcher.
					_Undefined.push_back(ip->GetSelNodeCount() == 0 ? "no node selected for $"
					                                                : "more than one node selected for $");
					return undefined;
				}
				// A pattern gives an array even for one match or none, while a plain name gives a
				// node or undefined. Quoted names are left out, so their * and ? are ordinary
				// characters.
				if (t.Text[0] != '\'' && t.Text.find_first_of("*?") != std::string::npos)
				{
					std::vector<INode*> all, hits;
					allNodes(ip->GetRootNode(), all);
					for (INode* n : all)
						if (wildMatch(t.Text.c_str(), n->GetName()))
							hits.push_back(n);
					return nodeArray(hits);
				}
				// Drops the apostrophe tokenize left in front of a quoted name.
				std::string name = t.Text[0] == '\'' ? t.Text.substr(1) : t.Text;
				INode* n = ip->GetINodeByName(name.c_str());
				if (!n)
					_Undefined.push_back("no node named " + name);
				return n ? static_cast<Value*>(new MAXNode(n)) : undefined;
			}
			default:
				--_P;
				fail("value expected");
		}
	}

	const std::string& _S;
	std::vector<Token> _T;
	// Index of the next token in _T. Loops and the test for else move it back to read tokens
	// again.
	size_t _P = 0;
	ScriptWatcher* _Watcher;
	bool _Reported = false;              // the error on its way out has been told
	std::vector<std::string> _Undefined; // of the current statement
	// How many enclosing parts are only being read through; statements take effect only at 0.
	int _Skip = 0;
	int _Depth = 0;
	Target _Last;
	// The value of _P when _Last was set. statement compares it with the place of the '=' to see
	// whether _Last is what is being assigned.
	size_t _LastEnd = 0;
	std::map<std::string, Value*> _Vars;
	std::set<Modifier*> _Fresh; // made by the script, on no stack: the script owns them
};
} // namespace

ScriptWatcher::~ScriptWatcher() = default;

// Writes a name so that a script finds the node whatever characters it holds: It's becomes
// $'It\'s'. Apostrophe and backslash are the only two that tokenize treats specially between the
// quotes.
std::string ScriptNodeName(const std::string& name)
{
	std::string out = "$'";
	for (char c : name)
	{
		if (c == '\'' || c == '\\')
			out += '\\';
		out += c;
	}
	return out + "'";
}

// Syntax and runtime errors come out as exceptions. The returned value belongs to the pool, so the
// caller must finish with it before the next collectValues.
Value* ExecuteScript(const std::string& text, ScriptWatcher* watcher)
{
	Parser p(text, watcher);
	return p.run();
}

// Replaces the previous handler; null turns mergeMAXFile off again.
void SetMergeSceneHandler(MergeSceneFn fn)
{
	MergeHandler = fn;
}
