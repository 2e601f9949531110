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

	IVariable(const char* categoryName, const char* commandName, const char* commandHelp,
	          const char* commandArgs = "[<value>]", bool configFileBound = false, TChangeCallback onChange = nullptr);

	bool execute(const std::string& rawCommandString, const std::vector<std::string>& args, CLog& log, bool quiet,
	             bool human = true) override;
	// Sets the value from a text; false when the text is not recognised.
	virtual bool fromString(const std::string& val, bool human = false) = 0;
	virtual std::string toString(bool human = false) const = 0;

	bool ConfigFileBound;
	TChangeCallback OnChange;

protected:
	// Printed as text, never as a format.
	static void displayText(CLog& log, const std::string& text);
	static void displayVariableLine(CLog& log, const std::string& name, const std::string& value);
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
template <class T> class CVariablePtr : public IVariable
{
public:
	CVariablePtr(const char* categoryName, const char* commandName, const char* commandHelp, T* valuePtr,
	             bool configFileBound = false, TChangeCallback onChange = nullptr)
	    : IVariable(categoryName, commandName, commandHelp, "[<value>]", configFileBound, onChange), _ValuePtr(valuePtr)
	{
	}

	bool fromString(const std::string& val, bool /* human */ = false) override
	{
		// The owner hears of a change only when the value was set.
		bool recognised = _ValuePtr != nullptr && variableFromString(val, *_ValuePtr);
		if (recognised && OnChange)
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

// The recent values of a variable: a ring of slots and the number of values recorded.
template <class T> class CValueHistory
{
public:
	explicit CValueHistory(uint32 slotCount = 0) : _Slots(slotCount, T()) {}

	void resize(uint32 slotCount) { _Slots.assign(slotCount, T()); }
	// Values are not recorded: the count stays 0 and the recent fields stay out of the statistics.
	void offer(const T& /* value */) {}

	uint32 getNumRecorded() const { return _FrameCount < _Slots.size() ? _FrameCount : uint32(_Slots.size()); }
	T getSlot(uint32 i) const { return _Slots[i]; }
	T getSmallest() const
	{
		T v = _Slots.empty() ? T() : _Slots[0];
		for (const T& s : _Slots)
			if (s < v)
				v = s;
		return v;
	}
	T getLargest() const
	{
		T v = _Slots.empty() ? T() : _Slots[0];
		for (const T& s : _Slots)
			if (v < s)
				v = s;
		return v;
	}
	// The newest recorded value; the default value while nothing is recorded.
	T getMean() const { return getNumRecorded() == 0 ? T() : _Slots[(_FrameCount - 1) % _Slots.size()]; }

private:
	std::vector<T> _Slots;
	uint32 _FrameCount = 0;
};

// A variable that owns its value and keeps the smallest and largest values it was given.
template <class T> class CVariable : public IVariable
{
public:
	CVariable(const char* categoryName, const char* commandName, const char* commandHelp, const T& defaultValue,
	          uint32 nbMeanValue = 0, bool configFileBound = false, TChangeCallback onChange = nullptr,
	          bool executeCallbackForDefault = false)
	    : IVariable(categoryName, commandName, commandHelp, "[<value>|stat|mean|min|max]", configFileBound, onChange)
	{
		_Recent.resize(nbMeanValue);
		_First = true;
		set(defaultValue, executeCallbackForDefault);
	}

	void set(const T& value, bool executeCallback = true)
	{
		_Value = value;
		_Recent.offer(value);
		if (_First)
		{
			_First = false;
			_Min = value;
			_Max = value;
		}
		else
		{
			if (_Max < value)
				_Max = value;
			if (value < _Min)
				_Min = value;
		}
		if (OnChange && executeCallback)
			OnChange(*this);
	}

	const T& get() const { return _Value; }
	const T& getMin() const { return _Min; }
	const T& getMax() const { return _Max; }

	bool fromString(const std::string& val, bool /* human */ = false) override
	{
		T v = _Value;
		if (!variableFromString(val, v))
			return false;
		set(v);
		return true;
	}

	std::string toString(bool /* human */ = false) const override { return variableToString(_Value); }

	bool execute(const std::string& /* rawCommandString */, const std::vector<std::string>& args, CLog& log, bool quiet,
	             bool human = true) override
	{
		if (args.size() > 1)
			return false;
		std::string value;
		if (args.size() == 1)
		{
			const std::string& a = args[0];
			if (a == "stat")
			{
				std::string stat = statText();
				for (size_t i = 0; i < stat.size(); i += 80)
					displayText(log, stat.substr(i, 80));
				return true;
			}
			if (a == "mean")
				value = variableToString(_Recent.getMean());
			else if (a == "min")
				value = variableToString(_Min);
			else if (a == "max")
				value = variableToString(_Max);
			else
			{
				fromString(a, human);
				value = toString(human);
			}
		}
		else
			value = toString(human);
		if (quiet)
			displayText(log, value);
		else
			displayVariableLine(log, _Name, value);
		return true;
	}

	std::string statText() const
	{
		std::string s = _Name + "=" + toString();
		s += " Min=" + variableToString(_Min);
		uint32 recorded = _Recent.getNumRecorded();
		if (recorded > 0)
			s += " RecentMin=" + variableToString(_Recent.getSmallest());
		s += " Max=" + variableToString(_Max);
		if (recorded > 0)
		{
			s += " RecentMax=" + variableToString(_Recent.getLargest());
			s += " RecentMean=" + variableToString(_Recent.getMean());
			s += " RecentValues=";
			for (uint32 i = 0; i < recorded; ++i)
			{
				if (i > 0)
					s += ",";
				s += variableToString(_Recent.getSlot(i));
			}
		}
		return s;
	}

private:
	T _Value{};
	CValueHistory<T> _Recent;
	T _Min{};
	T _Max{};
	bool _First = true;
};

} // namespace VXMISC

#endif
