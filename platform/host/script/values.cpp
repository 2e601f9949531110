// Script values: the constants, the collected pool, conversions, the listener's forms, the errors.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "number_text.h"
#include "host/mtl.h"
#include "host/object.h"
#include "script/values.h"

namespace
{
constinit ValueMetaClass UndefinedClass{"UndefinedClass"}, BooleanClass{"BooleanClass"}, IntegerClass{"Integer"},
    FloatClass{"Float"}, StringClass{"String"}, NameClass{"Name"}, ArrayClass{"Array"}, MAXNodeClass{"node"},
    MAXTextureClass{"textureMap"}, Point3Class{"Point3"};
} // namespace

ValueMetaClass &Undefined_class = UndefinedClass, &Boolean_class = BooleanClass, &Integer_class = IntegerClass,
               &Float_class = FloatClass, &String_class = StringClass, &Name_class = NameClass,
               &Array_class = ArrayClass, &MAXNode_class = MAXNodeClass, &MAXTexture_class = MAXTextureClass,
               &Point3_class = Point3Class;

namespace HostScript
{
constinit ValueMetaClass SubAnim_class{"SubAnim"};
constinit ValueMetaClass FunctionValue::Function_class{"Primitive"};
constinit ValueMetaClass ClassValue::Class_class{"Class"};
} // namespace HostScript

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

std::string ScriptNodeName(const std::string& name)
{
	std::string out = "$'";
	for (char c : name)
	{
		if (c == '\'' || c == '\\' || c == '*' || c == '?')
			out += '\\';
		out += c;
	}
	return out + "'";
}

// $name where the name reads back as one, else $'name'.
std::string MAXNode::print()
{
	if (!Node)
		return "$<deleted>";
	const std::string name = Node->GetName();
	const bool plain =
	    !name.empty() && (std::isalpha((unsigned char)name[0]) || name[0] == '_') &&
	    std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '_'; });
	return plain ? "$" + name : ScriptNodeName(name);
}

namespace HostScript
{
std::string SubAnimValue::print()
{
	if (!A)
		return "undefined";
	const std::string cls = classOfAnimatable(A);
	if (dynamic_cast<Modifier*>(A) || dynamic_cast<MtlBase*>(A))
		return cls + ":" + nameOfAnimatable(A);
	if (dynamic_cast<Control*>(A))
		return "Controller:" + cls;
	return cls;
}
} // namespace HostScript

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
    : MAXScriptException("Argument count error: " + std::string(fn) + " wanted " + std::to_string(expected) + ", got " +
                         std::to_string(given)),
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
