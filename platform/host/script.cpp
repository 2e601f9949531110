#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/interface.h"
#include "host/script.h"
#include "number_text.h"

namespace
{
constinit ValueMetaClass UndefinedClass{"UndefinedClass"}, BooleanClass{"BooleanClass"}, IntegerClass{"Integer"},
	FloatClass{"Float"}, StringClass{"String"}, NameClass{"Name"}, ArrayClass{"Array"}, MAXNodeClass{"node"},
	MAXTextureClass{"textureMap"}, Point3Class{"Point3"}, SubAnim_class{"SubAnim"};
} // namespace

ValueMetaClass &Undefined_class = UndefinedClass, &Boolean_class = BooleanClass, &Integer_class = IntegerClass,
			   &Float_class = FloatClass, &String_class = StringClass, &Name_class = NameClass,
			   &Array_class = ArrayClass, &MAXNode_class = MAXNodeClass, &MAXTexture_class = MAXTextureClass,
			   &Point3_class = Point3Class;

namespace
{

std::vector<Value*>& pool()
{
	static std::vector<Value*> p;
	return p;
}

// Constant-initialised, so that no module sees them before they exist.
constinit Undefined UndefinedValue;
constinit Boolean TrueValue{true};
constinit Boolean FalseValue{false};
} // namespace

Value* const undefined = &UndefinedValue;
Value* const true_value = &TrueValue;
Value* const false_value = &FalseValue;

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

void collectValues()
{
	std::vector<Value*> all;
	all.swap(pool());
	for (Value* v : all)
		delete v;
}

size_t liveValues()
{
	return pool().size();
}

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

Integer* Integer::intern(int v)
{
	return new Integer(v);
}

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
	std::string s = realText(V);
	if (s.find_first_of(".eEn") == std::string::npos)
		s += ".0";
	return s;
}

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

std::string Point3Value::print()
{
	return "[" + realText(V.x) + "," + realText(V.y) + "," + realText(V.z) + "]";
}

// Errors

ArgCountError::ArgCountError(const char* fn, int expected, int given)
	: MAXScriptException("Argument count error: " + std::string(fn) + " wanted " + std::to_string(expected) +
						 ", got " + std::to_string(given)),
	  Expected(expected), Given(given)
{
}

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
std::vector<Primitive*>& primitives()
{
	static std::vector<Primitive*> p;
	return p;
}
} // namespace

Primitive::Primitive(const char* name, PrimitiveFn fn, int) : _Name(name), _Fn(fn)
{
	primitives().push_back(this);
}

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
	va_copy(b, a);
	int n = std::vsnprintf(small, sizeof(small), fmt, a);
	if (n >= 0 && size_t(n) < sizeof(small))
		_Text += small;
	else if (n >= 0)
	{
		std::string big(size_t(n) + 1, '\0');
		std::vsnprintf(big.data(), big.size(), fmt, b);
		big.resize(size_t(n));
		_Text += big;
	}
	va_end(b);
	va_end(a);
}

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

CharStream& theListener()
{
	static CharStream* s = new CharStream;
	return *s;
}

void* TlsGetValue(unsigned long index)
{
	thread_local MAXScript_TLS tls{&theListener()};
	return index == thread_locals_index ? &tls : nullptr;
}

// Evaluator

namespace
{
MergeSceneFn MergeHandler = nullptr;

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
		Comma,
		Dollar,
		Dot,
		Assign
	} K;
	std::string Text;
	int Line;
	size_t From = 0, To = 0; // its place in the script text
};

std::vector<Token> tokenize(const std::string& s)
{
	std::vector<Token> t;
	int line = 1;
	size_t i = 0;
	auto err = [&](const std::string& why) { throw CompileError("Syntax error: at line " + std::to_string(line) + ", " + why); };
	while (i < s.size())
	{
		const size_t start = i, count = t.size();
		char c = s[i];
		if (c == '\n' || c == ';')
		{
			t.push_back({Token::Newline, "", line});
			if (c == '\n')
				++line;
			++i;
		}
		else if (std::isspace((unsigned char)c))
			++i;
		else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-')
		{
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
					if (d == '\n')
						++line;
					v += d;
				}
			}
			t.push_back({Token::Str, v, line});
		}
		else if (c == '#')
		{
			if (i + 1 < s.size() && s[i + 1] == '(')
			{
				t.push_back({Token::ArrayOpen, "", line});
				i += 2;
			}
			else
			{
				size_t j = i + 1;
				while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
					++j;
				if (j == i + 1)
					err("name expected after #");
				t.push_back({Token::NameLit, s.substr(i + 1, j - i - 1), line});
				i = j;
			}
		}
		else if (std::isdigit((unsigned char)c) || (c == '-' && i + 1 < s.size() && (std::isdigit((unsigned char)s[i + 1]) || s[i + 1] == '.')) ||
				 (c == '.' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1])))
		{
			size_t j = i + 1;
			bool real = c == '.';
			while (j < s.size() && (std::isdigit((unsigned char)s[j]) || s[j] == '.' || s[j] == 'e' || s[j] == 'E' ||
									((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
			{
				real = real || s[j] == '.' || s[j] == 'e' || s[j] == 'E';
				++j;
			}
			t.push_back({real ? Token::Real : Token::Int, s.substr(i, j - i), line});
			i = j;
		}
		else if (std::isalpha((unsigned char)c) || c == '_')
		{
			size_t j = i;
			while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
				++j;
			t.push_back({Token::Ident, s.substr(i, j - i), line});
			i = j;
		}
		else if (c == '$')
		{
			t.push_back({Token::Dollar, "", line});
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
				size_t j = i;
				while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
					++j;
				t.back().Text = s.substr(i, j - i);
				i = j;
			}
		}
		else if (c == '(')
			t.push_back({Token::LParen, "", line}), ++i;
		else if (c == ')')
			t.push_back({Token::RParen, "", line}), ++i;
		else if (c == ',')
			t.push_back({Token::Comma, "", line}), ++i;
		else if (c == '.')
			t.push_back({Token::Dot, "", line}), ++i;
		else if (c == '=')
			t.push_back({Token::Assign, "", line}), ++i;
		else
			err(std::string("unexpected '") + c + "'");
		if (t.size() > count)
			t.back().From = start, t.back().To = i;
	}
	t.push_back({Token::End, "", line, s.size(), s.size()});
	return t;
}

Value* propertyOf(Animatable* a, const std::string& name)
{
	if (!a)
		return nullptr;
	for (int b = 0; b < a->NumParamBlocks(); ++b)
	{
		IParamBlock2* pb = a->GetParamBlock(b);
		for (int p = 0; p < pb->NumParams(); ++p)
		{
			ParamID id = pb->IndextoID(p);
			const ParamDef& d = pb->GetParamDef(id);
			if (strcasecmp(d.int_name, name.c_str()) != 0)
				continue;
			Interval valid = FOREVER;
			switch (ParamType2(d.type & ~TYPE_TAB))
			{
				case TYPE_FLOAT:
				case TYPE_PCNT_FRAC:
				case TYPE_ANGLE:
				case TYPE_WORLD: return Float::intern(pb->GetFloat(id));
				case TYPE_INT: return Integer::intern(pb->GetInt(id));
				case TYPE_BOOL: return bool_result(pb->GetInt(id) != 0);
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
					return m ? static_cast<Value*>(new MAXTexture(m)) : undefined;
				}
				default: return undefined;
			}
		}
	}
	for (int i = 0; i < a->NumSubs(); ++i)
		if (strcasecmp(a->SubAnimName(i).c_str(), name.c_str()) == 0 && a->SubAnim(i))
			return new SubAnimValue(a->SubAnim(i));
	return nullptr;
}

class Parser
{
public:
	Parser(const std::string& text, ScriptWatcher* watcher) : _S(text), _T(tokenize(text)), _Watcher(watcher) {}

	Value* run()
	{
		Value* last = undefined;
		for (;;)
		{
			while (peek().K == Token::Newline)
				++_P;
			if (peek().K == Token::End)
				return last;
			const size_t first = _P;
			_Undefined.clear();
			try
			{
				last = statement();
				if (peek().K != Token::Newline && peek().K != Token::End)
					fail("end of statement expected");
			}
			catch (const std::exception& e)
			{
				// Outside any call: the statement as far as it was read.
				if (_Watcher && !_Reported)
				{
					ScriptCall site = siteOf(first, std::max(_P, first + 1), 0);
					_Reported = true;
					_Watcher->OnError(site, e);
				}
				throw;
			}
		}
	}

private:
	const Token& peek() const { return _T[_P]; }

	// The tokens [first, end) as the script writes them, with what they named that does not exist
	// since the undefined list held `undefinedFrom` entries.
	ScriptCall siteOf(size_t first, size_t end, size_t undefinedFrom) const
	{
		ScriptCall c;
		end = std::min(end, _T.size());
		c.Line = _T[first].Line;
		const size_t from = _T[first].From, to = end > first ? std::max(from, _T[end - 1].To) : from;
		c.Text = _S.substr(from, to - from);
		if (undefinedFrom < _Undefined.size())
			c.Undefined.assign(_Undefined.begin() + std::ptrdiff_t(undefinedFrom), _Undefined.end());
		return c;
	}
	[[noreturn]] void fail(const std::string& why)
	{
		throw CompileError("Syntax error: at line " + std::to_string(peek().Line) + ", " + why);
	}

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
			case Token::Dollar: return true;
			case Token::Ident:
			{
				const std::string& s = peek().Text;
				return s == "true" || s == "false" || s == "undefined" || s == "ok";
			}
			default: return false;
		}
	}

	Value* statement()
	{
		if (peek().K == Token::Ident && !startsOperand())
		{
			const size_t first = _P, undefinedFrom = _Undefined.size();
			std::string fn = peek().Text;
			++_P;
			// A struct's function: biped.getNode.
			if (peek().K == Token::Dot && _T[_P + 1].K == Token::Ident)
			{
				fn += "." + _T[_P + 1].Text;
				_P += 2;
			}
			std::vector<Value*> args;
			if (peek().K == Token::LParen && _T[_P + 1].K == Token::RParen)
				_P += 2; // fn ()
			else
				while (startsOperand())
					args.push_back(operand());
			ScriptCall site;
			if (_Watcher)
				site = siteOf(first, _P, undefinedFrom);
			return call(fn, args, site);
		}
		Value* v = operand();
		if (peek().K != Token::Assign)
			return v;
		++_P;
		Value* target = _LastOwner;
		std::string prop = _LastProp;
		if (!target)
			fail("a property to set expected before '='");
		Value* r = operand();
		assign(target, prop, r);
		return r;
	}

	// The biped body's in-place modes, by property name.
	static bool* inPlaceFlag(Value* owner, const std::string& prop)
	{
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

	void assign(Value* owner, const std::string& prop, Value* v)
	{
		bool* flag = inPlaceFlag(owner, prop);
		if (!flag)
			throw RuntimeError("Cannot set property: \"" + prop + "\" in " + owner->print());
		if (!is_bool(v))
			throw TypeError(prop.c_str(), v, &Boolean_class);
		*flag = v->to_bool() != 0;
	}

	Value* call(const std::string& fn, std::vector<Value*>& args, ScriptCall& site)
	{
		if (!_Watcher)
			return evaluate(fn, args);
		site.Args = args;
		site.IsPrimitive = Primitive::Find(fn) && !isOwnFunction(fn);
		_Watcher->OnCall(site);
		Value* r = nullptr;
		try
		{
			r = evaluate(fn, args);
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

	static bool isOwnFunction(const std::string& fn)
	{
		for (const char* own : {"print", "mergeMAXFile", "biped.getNode"})
			if (strcasecmp(fn.c_str(), own) == 0)
				return true;
		return false;
	}

	Value* evaluate(const std::string& fn, std::vector<Value*>& args)
	{
		if (strcasecmp(fn.c_str(), "print") == 0)
		{
			check_arg_count(print, 1, int(args.size()));
			Value* v = args[0];
			theListener().puts((is_string(v) ? v->print() : v->print()).c_str());
			theListener().puts("\n");
			return v;
		}
		if (strcasecmp(fn.c_str(), "mergeMAXFile") == 0)
		{
			if (args.empty() || !is_string(args[0]))
				throw RuntimeError("mergeMAXFile needs a file name");
			for (size_t i = 1; i < args.size(); ++i)
				if (!is_name(args[i]))
					throw RuntimeError("mergeMAXFile: unknown option " + args[i]->print());
			std::string error;
			if (!MergeHandler || !MergeHandler(args[0]->to_string(), &error))
				throw RuntimeError("mergeMAXFile: " + (error.empty() ? std::string("cannot merge ") + args[0]->to_string() : error));
			return true_value;
		}
		if (strcasecmp(fn.c_str(), "biped.getNode") == 0)
		{
			check_arg_count(biped.getNode, 2, int(args.size()));
			type_check(args[0], MAXNode, "biped.getNode");
			type_check(args[1], Name, "biped.getNode");
			auto* body = dynamic_cast<BipedControl*>(args[0]->to_node()->GetTMController());
			INode* limb = body && body->IsBody() ? body->GetLimbNode(args[1]->to_string()) : nullptr;
			return limb ? static_cast<Value*>(new MAXNode(limb)) : undefined;
		}
		Primitive* p = Primitive::Find(fn);
		if (!p)
			throw CompileError("Syntax error: unknown function " + fn);
		Value* r = p->Fn()(args.data(), int(args.size()));
		return r ? r : undefined;
	}

	// Sets _LastOwner and _LastProp to the operand's last property access (none: null).
	Value* operand()
	{
		Value* v = primary();
		Value* owner = nullptr;
		std::string last;
		while (peek().K == Token::Dot)
		{
			++_P;
			if (peek().K != Token::Ident)
				fail("property name expected");
			last = peek().Text;
			++_P;
			owner = v;
			v = property(v, last);
		}
		_LastOwner = owner;
		_LastProp = last;
		return v;
	}

	Value* property(Value* v, const std::string& prop)
	{
		Value* r = nullptr;
		if (bool* flag = inPlaceFlag(v, prop))
			return bool_result(*flag);
		if (is_node(v))
		{
			INode* n = v->to_node();
			if (strcasecmp(prop.c_str(), "name") == 0)
				return new String(n->GetName());
			if (strcasecmp(prop.c_str(), "controller") == 0 && n->GetTMController())
				return new SubAnimValue(n->GetTMController());
			r = propertyOf(n->GetObjectRef(), prop);
			if (!r)
				r = propertyOf(n, prop);
		}
		else if (v->kind() == ValueKind::SubAnim)
			r = propertyOf(static_cast<SubAnimValue*>(v)->A, prop);
		else if (is_texmap(v))
			r = propertyOf(v->to_texmap(), prop);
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
			case Token::Str: return new String(t.Text);
			case Token::NameLit: return new Name(t.Text);
			case Token::Ident:
				if (t.Text == "true")
					return true_value;
				if (t.Text == "false")
					return false_value;
				return undefined;
			case Token::ArrayOpen:
			{
				auto* a = new Array;
				if (peek().K == Token::RParen)
				{
					++_P;
					return a;
				}
				for (;;)
				{
					a->append(operand());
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
			case Token::LParen:
			{
				Value* v = statement();
				if (peek().K != Token::RParen)
					fail("')' expected");
				++_P;
				return v;
			}
			case Token::Dollar:
			{
				Interface* ip = GetCOREInterface();
				if (t.Text.empty())
				{
					// '$' is the one selected node.
					if (ip->GetSelNodeCount() == 1)
						return new MAXNode(ip->GetSelNode(0));
					_Undefined.push_back(ip->GetSelNodeCount() == 0 ? "no node selected for $" : "more than one node selected for $");
					return undefined;
				}
				std::string name = t.Text[0] == '\'' ? t.Text.substr(1) : t.Text;
				INode* n = ip->GetINodeByName(name.c_str());
				if (!n)
					_Undefined.push_back("no node named " + name);
				return n ? static_cast<Value*>(new MAXNode(n)) : undefined;
			}
			default: --_P; fail("value expected");
		}
	}

	const std::string& _S;
	std::vector<Token> _T;
	size_t _P = 0;
	ScriptWatcher* _Watcher;
	bool _Reported = false;            // the error on its way out has been told
	std::vector<std::string> _Undefined; // of the current statement
	Value* _LastOwner = nullptr;
	std::string _LastProp;
};
} // namespace

ScriptWatcher::~ScriptWatcher() = default;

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

Value* ExecuteScript(const std::string& text, ScriptWatcher* watcher)
{
	Parser p(text, watcher);
	return p.run();
}

void SetMergeSceneHandler(MergeSceneFn fn)
{
	MergeHandler = fn;
}
