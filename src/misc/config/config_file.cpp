// Configuration file model, look-ups, errors and reading.
#include "vyx/misc/config_file.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/config_file_parser.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

using CConfigVar = CConfigFile::CConfigVar;

// Null means that no file is polled: the destructor deletes the list with its last entry and puts
// null back, so test the pointer before use.
std::vector<CConfigFile*>* CConfigFile::PolledFiles = nullptr;
uint32 CConfigFile::CheckPeriod = 1000;

// Variables

const char* CConfigVar::typeName(TValueType type)
{
	switch (type)
	{
		case TypeInt:
			return "Integer";
		case TypeString:
			return "String";
		case TypeReal:
			return "Float";
		default:
			return "Unknown";
	}
}

// Guards the readers, which need an existing element. The indexed setters go through setAt
// instead, which also takes an index equal to the size.
void CConfigVar::checkIndex(size_t count, sint32 index) const
{
	if (index < 0 || size_t(index) >= count)
		throw EBadSize(Name, sint32(count), index);
}

// The setAs methods never convert: a variable of another type, or of none yet, throws. Only the
// forceAs methods change the type.
void CConfigVar::checkType(TValueType wanted) const
{
	if (Type != wanted)
		throw EBadType(Name, Type, wanted);
}

// Converts on reading and leaves the stored values as they are. Type selects the one vector that
// is looked at; a variable without type falls to the integer branch.
sint32 CConfigVar::asInt(sint32 index) const
{
	switch (Type)
	{
		case TypeString:
		{
			checkIndex(StrValues.size(), index);
			sint32 v = 0;
			// Text that does not convert reads as 0 instead of throwing. settingInt is the strict
			// way to read the same value.
			if (!fromString(StrValues[size_t(index)], v))
				v = 0;
			return v;
		}
		case TypeReal:
			checkIndex(RealValues.size(), index);
			// Cuts toward zero and clamps: 2.9 gives 2, -2.9 gives -2, 1e10 gives 2147483647, and
			// NaN gives 0.
			return configTruncToInt(RealValues[size_t(index)]);
		default:
			checkIndex(IntValues.size(), index);
			return IntValues[size_t(index)];
	}
}

double CConfigVar::asDouble(sint32 index) const
{
	switch (Type)
	{
		case TypeInt:
			checkIndex(IntValues.size(), index);
			return double(IntValues[size_t(index)]);
		case TypeString:
			checkIndex(StrValues.size(), index);
			// No end pointer is passed, so text left after the number goes unnoticed here, whereas
			// settingNumber rejects it.
			return scanDouble(StrValues[size_t(index)].c_str());
		default:
			checkIndex(RealValues.size(), index);
			return RealValues[size_t(index)];
	}
}

float CConfigVar::asFloat(sint32 index) const
{
	return float(asDouble(index));
}

std::string CConfigVar::asString(sint32 index) const
{
	switch (Type)
	{
		case TypeInt:
			checkIndex(IntValues.size(), index);
			return toString(IntValues[size_t(index)]);
		case TypeReal:
			checkIndex(RealValues.size(), index);
			return formatFixed(RealValues[size_t(index)]).substr(0, 2047);
		default:
			checkIndex(StrValues.size(), index);
			return StrValues[size_t(index)];
	}
}

// Only the exact text "true" or the number 1 counts as true. "TRUE" and 2 are false, while the
// real 1.9 is cut to 1 and is true.
bool CConfigVar::asBool(sint32 index) const
{
	switch (Type)
	{
		case TypeString:
			checkIndex(StrValues.size(), index);
			return StrValues[size_t(index)] == "true";
		case TypeReal:
			checkIndex(RealValues.size(), index);
			return configTruncToInt(RealValues[size_t(index)]) == 1;
		default:
			checkIndex(IntValues.size(), index);
			return IntValues[size_t(index)] == 1;
	}
}

namespace
{
// An indexed set: the index may be the size (append) or address an element.
template <class T> void setAt(const std::string& name, std::vector<T>& values, const T& value, sint32 index)
{
	// With three values, index 2 overwrites the last, index 3 appends and index 4 throws.
	if (index < 0 || size_t(index) > values.size())
		throw EBadSize(name, sint32(values.size()), index);
	if (size_t(index) == values.size())
		values.push_back(value);
	else
		values[size_t(index)] = value;
}
} // namespace

void CConfigVar::setAsInt(sint32 value, sint32 index)
{
	checkType(TypeInt);
	setAt(Name, IntValues, value, index);
	// Clearing Root marks the value as the program's own. While a root file is read, the parser
	// lets a plain assignment replace a variable only if its Root is set (RootConfigFilename
	// apart), so a value set here survives that read.
	Root = false;
}

void CConfigVar::setAsDouble(double value, sint32 index)
{
	checkType(TypeReal);
	setAt(Name, RealValues, value, index);
	Root = false;
}

void CConfigVar::setAsFloat(float value, sint32 index)
{
	setAsDouble(double(value), index);
}

void CConfigVar::setAsString(const std::string& value, sint32 index)
{
	checkType(TypeString);
	setAt(Name, StrValues, value, index);
	Root = false;
}

void CConfigVar::setAsInt(const std::vector<sint32>& values)
{
	checkType(TypeInt);
	IntValues = values;
	Root = false;
}

void CConfigVar::setAsDouble(const std::vector<double>& values)
{
	checkType(TypeReal);
	RealValues = values;
	Root = false;
}

void CConfigVar::setAsFloat(const std::vector<float>& values)
{
	checkType(TypeReal);
	RealValues.assign(values.begin(), values.end());
	Root = false;
}

void CConfigVar::setAsString(const std::vector<std::string>& values)
{
	checkType(TypeString);
	StrValues = values;
	Root = false;
}

// Leaves exactly one value and empties the other two vectors, so that only the vector named by
// Type holds data. No callback runs.
void CConfigVar::forceAsInt(sint32 value)
{
	Type = TypeInt;
	IntValues.assign(1, value);
	RealValues.clear();
	StrValues.clear();
	Root = false;
}

void CConfigVar::forceAsDouble(double value)
{
	Type = TypeReal;
	RealValues.assign(1, value);
	IntValues.clear();
	StrValues.clear();
	Root = false;
}

void CConfigVar::forceAsString(const std::string& value)
{
	Type = TypeString;
	StrValues.assign(1, value);
	IntValues.clear();
	RealValues.clear();
	Root = false;
}

// Gives 0 for a variable without type, even if resetVarTypes left values in its vectors.
uint32 CConfigVar::size() const
{
	switch (Type)
	{
		case TypeInt:
			return uint32(IntValues.size());
		case TypeString:
			return uint32(StrValues.size());
		case TypeReal:
			return uint32(RealValues.size());
		default:
			return 0;
	}
}

// Compares type and values only, so a changed line number, file or callback makes no difference.
// Two variables without type are unequal, even when both are empty.
bool CConfigVar::operator==(const CConfigVar& other) const
{
	if (Type != other.Type)
		return false;
	switch (Type)
	{
		case TypeInt:
			return IntValues == other.IntValues;
		case TypeString:
			return StrValues == other.StrValues;
		case TypeReal:
			return RealValues == other.RealValues;
		default:
			return false;
	}
}

// Does nothing when the types differ. The parser's appendTo therefore turns integers into reals,
// or gives an empty list a type, before it calls this.
void CConfigVar::add(const CConfigVar& other)
{
	if (Type != other.Type)
		return;
	switch (Type)
	{
		case TypeInt:
			IntValues.insert(IntValues.end(), other.IntValues.begin(), other.IntValues.end());
			break;
		case TypeString:
			StrValues.insert(StrValues.end(), other.StrValues.begin(), other.StrValues.end());
			break;
		case TypeReal:
			RealValues.insert(RealValues.end(), other.RealValues.begin(), other.RealValues.end());
			break;
		default:
			break;
	}
}

// Settings written by hand

namespace
{
// A value as the file writes it, for messages.
std::string shownValue(const CConfigVar& var, size_t i)
{
	switch (var.Type)
	{
		case CConfigVar::TypeInt:
			return toString(var.IntValues[i]);
		case CConfigVar::TypeReal:
			return formatReal("%.10g", var.RealValues[i]);
		// The setting methods check the count before they ask for a value. A variable without type
		// has size 0 and fails there, so from them only strings arrive here.
		default:
			return "\"" + var.StrValues[i] + "\"";
	}
}
} // namespace

std::string CConfigVar::where() const
{
	return File.empty() ? std::string() : File + ", line " + toString(Line) + ": ";
}

void CConfigVar::checkSettingCount(uint32 count) const
{
	const uint32 n = size();
	if (n == count)
		return;
	const std::string held = n == 0   ? std::string("no value")
	                         : n == 1 ? std::string("1 value")
	                                  : toString(n) + " values";
	throw EBadValue(*this, "holds " + held + " where " + toString(count) + (count == 1 ? " is" : " are") + " wanted");
}

// Strict counterpart of asInt and asDouble: what those clamp or read as 0 throws here. The index
// is not checked, so callers run checkSettingCount first.
double CConfigVar::settingNumber(sint32 index, bool integer) const
{
	const std::string shown = shownValue(*this, size_t(index));
	double v = 0.0;
	switch (Type)
	{
		case TypeInt:
			// Every sint32 is exact as a double, finite and whole, so the checks below are not
			// needed.
			return double(IntValues[size_t(index)]);
		case TypeReal:
			v = RealValues[size_t(index)];
			break;
		default:
		{
			const std::string& text = StrValues[size_t(index)];
			const char* end = nullptr;
			v = scanDouble(text.c_str(), &end);
			// Blanks after the number are allowed, but only if a number was read at all: "12 "
			// passes, "12px" and an empty string throw.
			while (end != text.c_str() && (*end == ' ' || *end == '\t'))
				++end;
			if (end == text.c_str() || *end != '\0')
				throw EBadValue(*this, "is " + shown + ", which is not a number");
			break;
		}
	}
	if (!std::isfinite(v))
		throw EBadValue(*this, "is " + shown + ", which is not a finite number");
	// The bounds are those of sint32, which makes the cast in settingInts exact. 3.0 passes as an
	// integer; 2.5 and 3000000000.0 throw.
	if (integer && (v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0))
		throw EBadValue(*this, "is " + shown + ", which is not an integer");
	return v;
}

sint32 CConfigVar::settingInt(sint32 min, sint32 max) const
{
	// The count check inside guarantees one element, so [0] exists.
	return settingInts(1, min, max)[0];
}

double CConfigVar::settingDouble() const
{
	return settingDoubles(1)[0];
}

std::string CConfigVar::settingString() const
{
	// Must come first: the message below shows value 0, which has to exist. Numbers are not
	// converted as in asString, so an unquoted 5 throws.
	checkSettingCount(1);
	if (Type != TypeString)
		throw EBadValue(*this, "is " + shownValue(*this, 0) + ", which is not a string");
	return StrValues[0];
}

// Both min and max are allowed values. The first bad value throws, so the caller never gets a
// partial list.
std::vector<sint32> CConfigVar::settingInts(uint32 count, sint32 min, sint32 max) const
{
	checkSettingCount(count);
	std::vector<sint32> values;
	for (uint32 i = 0; i < count; ++i)
	{
		const sint32 v = sint32(settingNumber(sint32(i), true));
		if (v < min || v > max)
			throw EBadValue(*this, (count == 1 ? "is " : "holds ") + toString(v) + ", out of " + toString(min) +
			                           " to " + toString(max));
		values.push_back(v);
	}
	return values;
}

std::vector<double> CConfigVar::settingDoubles(uint32 count) const
{
	checkSettingCount(count);
	std::vector<double> values;
	for (uint32 i = 0; i < count; ++i)
		values.push_back(settingNumber(sint32(i), false));
	return values;
}

// Configuration

std::vector<std::vector<CConfigFile*>*>& configPollsInProgress()
{
	static std::vector<std::vector<CConfigFile*>*> polls;
	return polls;
}

CConfigFile::~CConfigFile()
{
	// Entries become null instead of being erased, so the positions in a list being walked do not
	// shift. Code walking such a list has to skip nulls.
	for (std::vector<CConfigFile*>* poll : configPollsInProgress())
		std::replace(poll->begin(), poll->end(), this, static_cast<CConfigFile*>(nullptr));
	if (PolledFiles)
	{
		PolledFiles->erase(std::remove(PolledFiles->begin(), PolledFiles->end(), this), PolledFiles->end());
		if (PolledFiles->empty())
		{
			delete PolledFiles;
			PolledFiles = nullptr;
		}
	}
}

// A placeholder left by setCallback has no type and counts as absent, but an empty list "L = { };"
// is found through IsArray. Each missing name is recorded once in UnknownNames. The pointer refers
// into Variables and is lost when that vector grows or is cleared.
CConfigVar* CConfigFile::findVar(const std::string& name)
{
	for (CConfigVar& v : Variables)
		if (v.Name == name && (v.Type != CConfigVar::TypeUnknown || v.IsArray))
			return &v;
	if (std::find(UnknownNames.begin(), UnknownNames.end(), name) == UnknownNames.end())
		UnknownNames.push_back(name);
	return nullptr;
}

CConfigVar& CConfigFile::getVar(const std::string& name)
{
	CConfigVar* v = findVar(name);
	if (!v)
		throw EUnknownVar(getFilename(), name);
	return *v;
}

// Same test as findVar, but a miss is not recorded.
bool CConfigFile::exists(const std::string& name)
{
	for (const CConfigVar& v : Variables)
		if (v.Name == name && (v.Type != CConfigVar::TypeUnknown || v.IsArray))
			return true;
	return false;
}

// Counts raw entries, placeholders included, and gives null past the end.
CConfigVar* CConfigFile::getVarAt(uint32 i)
{
	return i < Variables.size() ? &Variables[i] : nullptr;
}

CConfigVar* CConfigFile::insertVar(const std::string& name, const CConfigVar& model)
{
	// An existing variable is returned untouched and the model is ignored.
	if (CConfigVar* v = findVar(name))
		return v;
	Variables.push_back(model);
	CConfigVar& v = Variables.back();
	v.Name = name;
	v.Root = false;
	return &v;
}

// Drops the variables' callbacks and placeholders too, and invalidates pointers from findVar and
// getVar.
void CConfigFile::clear()
{
	Variables.clear();
}

// Names, values and callbacks stay. The parser matches by name alone and still finds these
// entries, while findVar now passes over those that are not lists.
void CConfigFile::resetVarTypes()
{
	for (CConfigVar& v : Variables)
		v.Type = CConfigVar::TypeUnknown;
}

const std::string& CConfigFile::getFilename() const
{
	// Static so that a reference can be returned when no file name is held.
	static const std::string none;
	return FileNames.empty() ? none : FileNames[0];
}

void CConfigFile::setCallback(void (*cb)())
{
	FileCallback = cb;
	if (isLoaded())
		vxinfo("CF: Setting callback to reload the file '%s' when modified externally", getFilename().c_str());
}

// May be called before the variable has been read. The search is by name alone, so a second call
// updates the placeholder instead of adding another. When the parser replaces the entry, it
// carries the callback over to the new value.
void CConfigFile::setCallback(const std::string& varName, void (*cb)(CConfigVar& var))
{
	for (CConfigVar& v : Variables)
	{
		if (v.Name == varName)
		{
			v.Callback = cb;
			return;
		}
	}
	CConfigVar placeholder;
	placeholder.Name = varName;
	placeholder.Callback = cb;
	Variables.push_back(placeholder);
}

// Errors

EConfigFile::EConfigFile()
{
	setReason("Unknown Config File Exception", false);
}

// Logging happens when the exception is built, not when it is thrown or caught. The text is cut to
// 2047 characters.
void EConfigFile::setReason(const std::string& reason, bool logIt)
{
	_ReasonText = reason.substr(0, 2047);
	if (logIt)
		vxinfo("CF: Exception will be launched: %s", _ReasonText.c_str());
}

EBadType::EBadType(const std::string& varName, sint32 varType, sint32 wantedType)
{
	setReason(toString("Bad variable type, variable \"%s\" is a %s and not a %s", varName.c_str(),
	                   CConfigVar::typeName(CConfigVar::TValueType(varType)),
	                   CConfigVar::typeName(CConfigVar::TValueType(wantedType))),
	          true);
}

EBadSize::EBadSize(const std::string& varName, sint32 varSize, sint32 varIndex)
{
	setReason(toString("Trying to access to the index %d but the variable \"%s\" size is %d", varIndex, varName.c_str(),
	                   varSize),
	          true);
}

EBadValue::EBadValue(const CConfigFile::CConfigVar& var, const std::string& problem)
{
	setReason(var.where() + "variable \"" + var.Name + "\" " + problem, true);
}

EUnknownVar::EUnknownVar(const std::string& fileName, const std::string& varName)
{
	setReason(toString("variable \"%s\" not found in file \"%s\"", varName.c_str(), fileName.c_str()), true);
}

EParseError::EParseError(const std::string& fileName, sint32 currentLine)
{
	setReason(toString("Parse error on the \"%s\" file, line %d", fileName.c_str(), currentLine), true);
}

EFileNotFound::EFileNotFound(const std::string& fileName, const std::string& whyNotRead)
{
	// An empty reason means the file is missing. Neither case is logged here, unlike the other
	// errors, so the catcher decides whether to report it.
	if (whyNotRead.empty())
		setReason(toString("File \"%s\" not found", fileName.c_str()), false);
	else
		setReason(toString("File \"%s\" cannot be read: %s", fileName.c_str(), whyNotRead.c_str()), false);
}

ERootConfigCycle::ERootConfigCycle(const std::string& fileName, const std::string& rootName)
{
	setReason(toString("Root config file \"%s\" named in \"%s\" was already read: the chain of root files is a cycle",
	                   rootName.c_str(), fileName.c_str()),
	          true);
}

} // namespace VXMISC
