// Console variables: commands that hold a value, printed without argument and set with one.
#ifndef VX_VARIABLE_H
#define VX_VARIABLE_H

#include <atomic>
#include <string>
#include <vector>

#include "vyx/misc/command.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

class IVariable : public ICommand
{
public:
	typedef void (*TChangeCallback)(IVariable& var);

	IVariable(const char* categoryName, const char* commandName, const char* commandHelp, const char* commandArgs = "[<value>]",
	          bool configFileBound = false, TChangeCallback onChange = nullptr);

	bool execute(const std::string& rawCommandString, const std::vector<std::string>& args, CLog& log, bool quiet,
	             bool human = true) override;
	// Sets the value from a text; false when the text is not recognised.
	virtual bool fromString(const std::string& val, bool human = false) = 0;
	virtual std::string toString(bool human = false) const = 0;

	bool ConfigFileBound;
	TChangeCallback OnChange;
};

// Text conversions of the variable types. Booleans read "1", "0", "true" and "false" and go
// through atomic accesses, since other threads read the flags they hold.
inline bool variableFromString(const std::string& text, bool& out)
{
	bool v;
	if (text == "1" || text == "true")
		v = true;
	else if (text == "0" || text == "false")
		v = false;
	else
		return false;
	std::atomic_ref<bool>(out).store(v, std::memory_order_relaxed);
	return true;
}
inline std::string variableToString(const bool& value)
{
	return std::atomic_ref<bool>(const_cast<bool&>(value)).load(std::memory_order_relaxed) ? "1" : "0";
}
inline bool variableFromString(const std::string& text, uint32& out)
{
	uint32 v;
	if (!VXMISC::fromString(text, v))
		return false;
	out = v;
	return true;
}
inline std::string variableToString(const uint32& value)
{
	return VXMISC::toString(value);
}
inline bool variableFromString(const std::string& text, sint32& out)
{
	sint32 v;
	if (!VXMISC::fromString(text, v))
		return false;
	out = v;
	return true;
}
inline std::string variableToString(const sint32& value)
{
	return VXMISC::toString(value);
}
inline bool variableFromString(const std::string& text, std::string& out)
{
	out = text;
	return true;
}
inline std::string variableToString(const std::string& value)
{
	return value;
}

// A variable bound to a value that lives elsewhere.
template <class T>
class CVariablePtr : public IVariable
{
public:
	CVariablePtr(const char* categoryName, const char* commandName, const char* commandHelp, T* valuePtr,
	             bool configFileBound = false, TChangeCallback onChange = nullptr)
	    : IVariable(categoryName, commandName, commandHelp, "[<value>]", configFileBound, onChange), _ValuePtr(valuePtr)
	{
	}

	bool fromString(const std::string& val, bool /* human */ = false) override
	{
		bool recognised = _ValuePtr != nullptr && variableFromString(val, *_ValuePtr);
		if (OnChange)
			OnChange(*this);
		return recognised;
	}

	std::string toString(bool /* human */ = false) const override
	{
		return _ValuePtr ? variableToString(*_ValuePtr) : std::string();
	}

private:
	T* _ValuePtr;
};

} // namespace VXMISC

#endif
