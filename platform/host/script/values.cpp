// Script values: the constants, the collected pool, conversions, the listener's forms, the errors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <utility>

#include "number_text.h"
#include "host/mtl.h"
#include "host/object.h"
#include "script/reader.h"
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
constinit ValueMetaClass Material_class{"material"};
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

// What the live values take, and may take, of memory.
constinit size_t HeldBytes = 0;
constinit size_t Budget = DefaultValueBudget;
// The serial of the next value made.
constinit uint64_t NextSerial = 1;

bool fits(size_t bytes)
{
	return bytes <= Budget - std::min(HeldBytes, Budget);
}

void take(size_t bytes)
{
	if (!fits(bytes))
		throw RuntimeError("-- Too much memory: the script's values would take " +
		                   std::to_string(HeldBytes + std::min(bytes, SIZE_MAX - HeldBytes)) + " bytes; at most " +
		                   std::to_string(Budget));
	HeldBytes += bytes;
}

// Constant-initialised, so that no module sees them before they exist.
constinit Undefined UndefinedValue;
constinit Boolean TrueValue{true};
constinit Boolean FalseValue{false};
} // namespace

Value* const undefined = &UndefinedValue;
Value* const true_value = &TrueValue;
Value* const false_value = &FalseValue;

size_t setValueBudget(size_t bytes)
{
	return std::exchange(Budget, bytes);
}

size_t valueBudget()
{
	return Budget;
}

size_t valueBytes()
{
	return HeldBytes;
}

Value::Value(Holding more)
{
	const size_t bytes = heapBytes(more.Own) + ValueSlotBytes + more.Bytes;
	take(bytes);
	_Held = bytes;
	try
	{
		pool().push_back(this);
	}
	catch (...)
	{
		HeldBytes -= _Held;
		throw;
	}
	_Serial = NextSerial++;
}

Value::~Value()
{
	HeldBytes -= _Held;
}

void Value::hold(size_t bytes)
{
	take(bytes);
	_Held += bytes;
}

size_t Value::handOver(size_t bytes)
{
	_Held -= bytes;
	return bytes;
}

namespace
{
// What the values and the collections did in all.
constinit ScriptValueWork Work;
// Where the loops running now began, the innermost last.
std::vector<uint64_t>& loopSerials()
{
	static std::vector<uint64_t> s;
	return s;
}
// The arrays written while a loop made after them ran, each once.
std::vector<Array*>& remembered()
{
	static std::vector<Array*> r;
	return r;
}
} // namespace

void Array::append(Value* v)
{
	reserve(Items.size() + 1);
	Items.push_back(v);
	written(Items.size() - 1);
}

void Array::set(size_t index, Value* v)
{
	if (index > Items.size())
	{
		reserve(index);
		Items.resize(index, undefined);
	}
	Items[index - 1] = v;
	written(index - 1);
}

void Array::written(size_t index)
{
	const std::vector<uint64_t>& loops = loopSerials();
	if (loops.empty() || _Serial >= loops.back())
		return;
	// What loops that have ended wrote was written while the innermost one now ran.
	const uint64_t loop = loops.back();
	while (!_Writes.empty() && _Writes.back().Loop > loop)
	{
		index = std::min(index, _Writes.back().From);
		_Writes.pop_back();
	}
	if (!_Writes.empty() && _Writes.back().Loop == loop)
		_Writes.back().From = std::min(_Writes.back().From, index);
	else
		_Writes.push_back({loop, index});
	if (!_Remembered)
	{
		remembered().push_back(this);
		_Remembered = true;
	}
}

void Array::reserve(size_t count)
{
	const size_t had = Items.capacity();
	if (count <= had)
		return;
	const auto bytes = [had](size_t room)
	{
		return room > SIZE_MAX / ItemBytes ? SIZE_MAX
		                                   : heapBytes(room * ItemBytes) - (had ? heapBytes(had * ItemBytes) : 0);
	};
	// Grows by half again, so that items added one by one are not copied each time, unless only
	// the room asked for fits.
	size_t room = std::max(count, had + had / 2);
	if (!fits(bytes(room)))
		room = count;
	hold(bytes(room));
	Items.reserve(room);
}

// Its place in the list of arrays a loop wrote, with room for it to grow, beside its own.
Array::Array() : Value(Holding{sizeof(Array), 2 * sizeof(Array*)}) {}

Undefined::~Undefined() = default;
Boolean::~Boolean() = default;
Integer::~Integer() = default;
Float::~Float() = default;
String::~String() = default;

String::String(std::string v)
    : String(std::make_shared<HostScript::CText>(std::move(v)), std::string::npos, std::string::npos)
{
}

namespace
{
// What a text takes of the heap with room for room characters: its block, shared with its count,
// and its characters'.
size_t textBytes(size_t room)
{
	return heapBytes(2 * sizeof(void*) + sizeof(HostScript::CText)) +
	       (room > std::string().capacity() ? heapBytes(room + 1) : 0);
}
// What the text takes that the budget has not taken yet.
size_t unheld(const HostScript::CText& t)
{
	return textBytes(t.S.capacity()) - std::min(textBytes(t.S.capacity()), t.Held);
}
} // namespace

String::String(std::shared_ptr<HostScript::CText> text, size_t size, size_t charged)
    : Value(Holding{sizeof(String), charged == std::string::npos ? unheld(*text) : charged}), _Text(std::move(text)),
      _Size(size == std::string::npos ? _Text->S.size() : size)
{
	_Text->Held += handOver(charged == std::string::npos ? unheld(*_Text) : charged);
}

String* String::concat(String* a, String* b)
{
	// As long as an array's print may be: a doubling in a loop would take all memory.
	const size_t length = a->_Size + b->_Size;
	if (length > HostScript::MaxPrintBytes)
		throw RuntimeError("-- String too long: " + std::to_string(length) + " bytes");
	HostScript::CText& text = *a->_Text;
	if (a->_Size != text.S.size() || text.Sealed)
	{
		// Made to its length: an appended copy would hold up to twice what it takes.
		std::string s;
		s.reserve(length);
		s.append(a->view()).append(b->view());
		Work.Copied += length;
		return new String(std::move(s));
	}
	// a ends its text: the text goes on with b, room made for more at twice the length it had
	// unless only the room asked for fits, and the budget takes what its room takes.
	if (text.S.capacity() < length)
	{
		const size_t own = heapBytes(sizeof(String)) + ValueSlotBytes;
		const auto grows = [&](size_t room) { return textBytes(room) - std::min(textBytes(room), text.Held) + own; };
		size_t room = std::min(std::max(length, 2 * text.S.size()), HostScript::MaxPrintBytes);
		if (!fits(grows(room)))
			room = length;
		if (!fits(grows(room)))
			take(grows(room)); // the budget's error
		Work.Copied += text.S.size();
		text.S.reserve(room);
	}
	auto* r = new String(a->_Text, length, unheld(text));
	if (b->_Text.get() == &text)
		text.S.append(text.S, 0, b->_Size);
	else
		text.S.append(b->view());
	return r;
}

namespace
{
// The texts whose C string was given out while a call ran, the outermost call's first: each call
// takes back those it gave out when it returns.
std::vector<std::shared_ptr<HostScript::CText>>& lentTexts()
{
	static std::vector<std::shared_ptr<HostScript::CText>> l;
	return l;
}
constinit int RunningCalls = 0;
} // namespace

const char* String::to_string()
{
	if (_Size == _Text->S.size())
	{
		// What it gives stays as it is while the call it is given to runs, or while the string
		// lives outside any call: the text goes on no more till then.
		if (!_Text->Sealed && RunningCalls > 0)
			lentTexts().push_back(_Text);
		_Text->Sealed = true;
		return _Text->S.c_str();
	}
	if (!_Own)
	{
		hold(heapBytes(sizeof(std::string)) + textBytes(_Size) - textBytes(0));
		_Own = std::make_unique<std::string>(view());
	}
	return _Own->c_str();
}

std::string_view String::view() const
{
	return std::string_view(_Text->S).substr(0, _Size);
}

namespace HostScript
{
CCallTexts::CCallTexts() : _From(lentTexts().size())
{
	++RunningCalls;
}

CCallTexts::~CCallTexts()
{
	--RunningCalls;
	std::vector<std::shared_ptr<CText>>& lent = lentTexts();
	for (size_t i = _From; i < lent.size(); ++i)
		lent[i]->Sealed = false;
	lent.resize(_From);
}

void CHeldBytes::take(size_t bytes)
{
	::take(bytes);
	_Bytes += bytes;
}

CHeldBytes::~CHeldBytes()
{
	HeldBytes -= _Bytes;
}

CText::CText(std::string s) : S(std::move(s)) {}
CText::~CText()
{
	HeldBytes -= Held;
}
} // namespace HostScript
Name::~Name() = default;
Array::~Array() = default;
MAXNode::~MAXNode() = default;
MAXTexture::~MAXTexture() = default;
Point3Value::~Point3Value() = default;

void collectValues()
{
	std::vector<Value*> all;
	all.swap(pool());
	remembered().clear();
	for (Value* v : all)
		delete v;
}

size_t liveValues()
{
	return pool().size();
}

namespace HostScript
{
CLoopValues::CLoopValues() : _Index(pool().size()), _Serial(NextSerial)
{
	loopSerials().push_back(_Serial);
}

CLoopValues::~CLoopValues()
{
	std::vector<uint64_t>& loops = loopSerials();
	loops.pop_back();
	if (!loops.empty())
		return;
	for (Array* a : remembered())
	{
		a->_Remembered = false;
		a->_Writes.clear();
	}
	remembered().clear();
}

size_t CLoopValues::made() const
{
	return pool().size() - std::min(_Index, pool().size());
}

size_t CLoopValues::collect(const std::vector<Value*>& roots)
{
	std::vector<Value*>& all = pool();
	if (_Index >= all.size())
		return 0;
	const auto young = [this](const Value* v) { return v->_Serial >= _Serial; };
	std::vector<Value*> todo(roots.begin(), roots.end());
	// Of the arrays made before, only those written since may hold a value made since.
	for (Array* a : remembered())
	{
		if (young(a))
			continue;
		size_t from = a->Items.size();
		for (auto w = a->_Writes.rbegin(); w != a->_Writes.rend() && w->Loop >= _Serial; ++w)
			from = std::min(from, w->From);
		todo.insert(todo.end(), a->Items.begin() + std::ptrdiff_t(from), a->Items.end());
	}
	size_t work = all.size() - _Index + todo.size();
	try
	{
		while (!todo.empty())
		{
			Value* v = todo.back();
			todo.pop_back();
			if (!v || !young(v) || v->_Kept)
				continue;
			v->_Kept = true;
			if (is_array(v))
			{
				const std::vector<Value*>& items = static_cast<Array*>(v)->Items;
				todo.insert(todo.end(), items.begin(), items.end());
				work += items.size();
			}
		}
	}
	catch (...)
	{
		// Nothing freed: a mark left would keep a later collection from looking inside.
		for (size_t i = _Index; i < all.size(); ++i)
			all[i]->_Kept = false;
		throw;
	}
	std::vector<Array*>& arrays = remembered();
	arrays.erase(std::remove_if(arrays.begin(), arrays.end(), [&](const Array* a) { return young(a) && !a->_Kept; }),
	             arrays.end());
	std::vector<Value*> dead;
	size_t out = _Index;
	for (size_t i = _Index; i < all.size(); ++i)
		if (all[i]->_Kept)
		{
			all[i]->_Kept = false;
			all[out++] = all[i];
		}
		else
			dead.push_back(all[i]);
	all.resize(out);
	for (Value* v : dead)
		delete v;
	Work.Looked += work;
	return work;
}

} // namespace HostScript

ScriptValueWork scriptValueWork()
{
	ScriptValueWork w = Work;
	w.Made = size_t(NextSerial - 1);
	return w;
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

int Float::to_int()
{
	// Both bounds are exact in a float; NaN is in no range.
	if (!(V >= -2147483648.f && V < 2147483648.f))
		throw ConversionError(this, "Integer");
	return int(V);
}

std::string HostScript::numberText(float v)
{
	return std::isnan(v) ? std::string("nan") : realText(v);
}

std::string Float::print()
{
	std::string s = HostScript::numberText(V);
	if (s.find_first_of(".eEn") == std::string::npos)
		s += ".0";
	return s;
}

namespace
{
// Values printed into one text, bounded whatever they hold: themselves, a deep chain, or the same
// array many times over. Past Limit the rest is "...", with the open quote and parentheses closed.
struct CValuePrinter
{
	size_t Limit = HostScript::MaxPrintBytes;
	bool CutStrings = false; // else a string is written whole, as print gives it
	std::string Out;
	std::vector<const Array*> Open; // the arrays being printed, outermost first
	bool Cut = false;

	bool full()
	{
		if (Out.size() < Limit)
			return false;
		if (!Cut)
			Out += "...";
		Cut = true;
		return true;
	}
	void string(std::string_view s)
	{
		Out += '"';
		if (!CutStrings)
		{
			// Whole: the runs between the characters escaped appended at once.
			size_t from = 0;
			for (size_t i = 0; i < s.size(); ++i)
				if (s[i] == '\\' || s[i] == '"')
				{
					Out.append(s.data() + from, i - from).append(1, '\\');
					from = i;
				}
			Out.append(s.data() + from, s.size() - from);
			Out += '"';
			return;
		}
		for (char c : s)
		{
			// Cut between characters, not inside one's UTF-8 bytes.
			if (CutStrings && (c & 0xC0) != 0x80 && full())
				break;
			if (c == '\\' || c == '"')
				Out += '\\';
			Out += c;
		}
		Out += '"';
	}
	// Another value's form (a node's, a material's), cut as a string is: its start, "...", a quoted
	// name's closing kept, an escape or a UTF-8 character never split.
	void form(const std::string& s)
	{
		if (!CutStrings || Out.size() + s.size() <= Limit)
		{
			Out += s;
			return;
		}
		const bool quotedName = s.size() > 2 && s.compare(0, 2, "$'") == 0 && s.back() == '\'';
		const size_t end = quotedName ? s.size() - 1 : s.size();
		size_t i = 0;
		while (i < end && !full())
		{
			size_t n = 1;
			if (s[i] == '\\' && quotedName)
				n = s[i + 1] == 'x' ? 4 : 2;
			else
				while (i + n < end && (s[i + n] & 0xC0) == 0x80)
					++n;
			n = std::min(n, end - i);
			Out.append(s, i, n);
			i += n;
		}
		if (quotedName)
			Out += '\'';
	}
	void value(Value* v)
	{
		if (full())
			return;
		if (!v)
			Out += "undefined";
		else if (CutStrings && is_string(v))
			string(static_cast<String*>(v)->view());
		else if (!is_array(v))
			form(v->print());
		else if (std::find(Open.begin(), Open.end(), v) != Open.end())
			Out += "#(...)";
		else if (Open.size() >= size_t(HostScript::MaxNesting))
			Out += "...";
		else
		{
			const auto* a = static_cast<const Array*>(v);
			Open.push_back(a);
			Out += "#(";
			for (size_t i = 0; i < a->Items.size() && !Cut; ++i)
			{
				if (i)
					Out += ", ";
				value(a->Items[i]);
			}
			Out += ")";
			Open.pop_back();
		}
	}
};
} // namespace

std::string String::print()
{
	CValuePrinter p;
	p.Out.reserve(_Size + 2);
	p.string(view());
	return std::move(p.Out);
}

std::string Array::print()
{
	CValuePrinter p;
	p.value(this);
	return std::move(p.Out);
}

std::string HostScript::quoted(Value* v)
{
	CValuePrinter p;
	p.Limit = QuotedValueBytes;
	p.CutStrings = true;
	p.value(v);
	return std::move(p.Out);
}

std::string ScriptNodeName(const std::string& name)
{
	std::string out = "$'";
	for (char c : name)
	{
		// A control byte as \xNN, so that the name stays on one line and reads back.
		if ((unsigned char)c < 0x20 || c == 0x7f)
		{
			out += HostScript::shownByte(c);
			continue;
		}
		if (c == '\'' || c == '\\' || c == '*' || c == '?')
			out += '\\';
		out += c;
	}
	return out + "'";
}

std::string ShownName(const std::string& name)
{
	std::string out;
	for (char c : name)
		out += (unsigned char)c < 0x20 || c == 0x7f ? HostScript::shownByte(c) : std::string(1, c);
	return out;
}

MAXNode::MAXNode(INode* n) : Value(Holding{sizeof(MAXNode), AnimHandle::HeapBytes}), _Node(n) {}

INode* MAXNode::to_node()
{
	if (_Node.Deleted())
		throw RuntimeError(gone());
	return static_cast<INode*>(_Node.Get());
}

std::string MAXNode::gone()
{
	return _Node.Deleted() ? HostScript::deletedText("node", _Node) : std::string();
}

std::string MAXNode::print()
{
	if (!_Node.Get())
		return _Node.Deleted() ? "$<deleted>" : "undefined";
	return ScriptNodeRef(static_cast<INode*>(_Node.Get())->GetName());
}

std::string ScriptNodeRef(const std::string& name)
{
	const bool plain =
	    !name.empty() && (std::isalpha((unsigned char)name[0]) || name[0] == '_') &&
	    std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '_'; });
	return plain ? "$" + name : ScriptNodeName(name);
}

namespace HostScript
{
std::string deletedText(const char* what, const AnimHandle& hold)
{
	if (!hold.Deleted())
		return std::string();
	const std::string& by = hold.DeletedBy();
	const std::string the = std::string("the ") + what;
	if (same(by, "convertTo"))
		return the + (std::strcmp(what, "object") == 0 ? " was replaced by convertTo"
		                                               : " was deleted by convertTo (its stack collapsed)");
	return the + " was deleted" + (by.empty() ? std::string() : " (" + by + ")");
}

namespace
{
const char* whatIs(Animatable* a)
{
	if (dynamic_cast<Modifier*>(a))
		return "modifier";
	if (dynamic_cast<Texmap*>(a))
		return "map";
	if (dynamic_cast<MtlBase*>(a))
		return "material";
	if (dynamic_cast<Control*>(a))
		return "controller";
	if (dynamic_cast<INode*>(a))
		return "node";
	if (dynamic_cast<Object*>(a))
		return "object";
	if (dynamic_cast<IParamBlock2*>(a))
		return "parameter block";
	return "animatable";
}
} // namespace

SubAnimValue::SubAnimValue(Animatable* a)
    : Value(Holding{sizeof(SubAnimValue), AnimHandle::HeapBytes}), _A(a), _What(whatIs(a))
{
}

Animatable* SubAnimValue::anim()
{
	if (_A.Deleted())
		throw RuntimeError(gone());
	return _A.Get();
}

std::string SubAnimValue::gone()
{
	return deletedText(_What, _A);
}

std::string SubAnimValue::print()
{
	Animatable* a = _A.Get();
	if (!a)
		return _A.Deleted() ? std::string("<deleted ") + _What + ">" : "undefined";
	const std::string cls = classOfAnimatable(a);
	if (dynamic_cast<Modifier*>(a) || dynamic_cast<MtlBase*>(a))
		return cls + ":" + nameOfAnimatable(a);
	if (dynamic_cast<Control*>(a))
		return "Controller:" + cls;
	return cls;
}
} // namespace HostScript

MAXTexture::MAXTexture(Texmap* m) : Value(Holding{sizeof(MAXTexture), AnimHandle::HeapBytes}), _Map(m) {}

Texmap* MAXTexture::to_texmap()
{
	if (_Map.Deleted())
		throw RuntimeError(gone());
	return static_cast<Texmap*>(_Map.Get());
}

std::string MAXTexture::gone()
{
	return HostScript::deletedText("map", _Map);
}

std::string MAXTexture::print()
{
	if (!_Map.Get())
		return _Map.Deleted() ? "<deleted map>" : "undefined";
	return static_cast<Texmap*>(_Map.Get())->GetName() + ":textureMap";
}

std::string Point3Value::print()
{
	using HostScript::numberText;
	return "[" + numberText(V.x) + "," + numberText(V.y) + "," + numberText(V.z) + "]";
}

// Errors

ArgCountError::ArgCountError(const char* fn, int expected, int given)
    : MAXScriptException("Argument count error: " + std::string(fn) + " wanted " + std::to_string(expected) + ", got " +
                         std::to_string(given)),
      Expected(expected), Given(given)
{
}

TypeError::TypeError(const char* usage, Value* value, const ValueMetaClass* expected)
    : MAXScriptException("Type error: " + std::string(usage ? usage : "") + " got " + HostScript::quoted(value) +
                         ", expected " + (expected ? expected->name() : "?"))
{
}

ConversionError::ConversionError(Value* value, const char* to)
    : MAXScriptException("Unable to convert: " + HostScript::quoted(value) + " to type: " + to)
{
}
