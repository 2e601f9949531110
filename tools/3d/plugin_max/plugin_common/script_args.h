// What the plug-ins' script functions share: the tests of their arguments, made once with the
// function's own name and usage text, typed reads of the arguments, and their messages.
#ifndef VX_PLUGIN_SCRIPT_ARGS_H
#define VX_PLUGIN_SCRIPT_ARGS_H

#include <atomic>
#include <initializer_list>
#include <string>

#include "host/sdk.h"
#include "vyx/misc/debug.h"

// The arguments of one call. The constructor throws the host's count error naming the function
// when the count is not the number of classes given, then the type error with the usage text for
// the first argument, in order, whose class differs (a null class takes any value).
class CScriptArgs
{
public:
	CScriptArgs(Value** args, int count, const char* name, const char* usage,
	            std::initializer_list<ValueMetaClass*> classes)
	    : _Args(args), _Usage(usage)
	{
		if (count != int(classes.size()))
			throw ArgCountError(name, int(classes.size()), count);
		int i = 0;
		for (ValueMetaClass* c : classes)
		{
			if (c)
				check(args[i], c);
			++i;
		}
	}

	// The type error of this function when the value (one inside an argument) is not of the class.
	void check(Value* value, ValueMetaClass* c) const
	{
		if (!value || !value->is_kind_of(c))
			throw TypeError(_Usage, value, c);
	}

	Value* operator[](int i) const { return _Args[i]; }
	INode* node(int i) const { return _Args[i]->to_node(); }
	// The node of the first argument, asserted in the calling function's name.
	// (The caller's place through the compilers' builtins: clang 14 lacks std::source_location.)
	INode* checkedNode(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
	                   const char* caller = __builtin_FUNCTION()) const
	{
		INode* n = node(0);
		// One site for every caller: a null node is told in its caller's name.
		static std::atomic<bool> ignore{false};
		if (!n && !ignore)
		{
			const char* function = VXMISC::shortFunctionName(caller);
			if (VXMISC::assertFailed(ignore, VXMISC::sint32(line), file, function, "node"))
				VXMISC::debugBreakAt(file, VXMISC::sint32(line), function);
		}
		return n;
	}
	// The host's conversions: a value without that form throws its conversion error.
	int toInt(int i) const { return _Args[i]->to_int(); }
	// A number counted from 1, as counted from 0: the lowest integer gives a negative index too.
	long long toIndex(int i) const { return static_cast<long long>(_Args[i]->to_int()) - 1; }
	float toFloat(int i) const { return _Args[i]->to_float(); }
	bool toBool(int i) const { return _Args[i]->to_bool() != 0; }
	std::string toString(int i) const { return _Args[i]->to_string(); }
	Point3 toPoint3(int i) const { return _Args[i]->to_point3(); }
	Array* array(int i) const { return static_cast<Array*>(_Args[i]); }

private:
	Value** _Args;
	const char* _Usage;
};

// The node's name; empty for none.
inline std::string nodeName(INode* node)
{
	const char* name = node ? node->GetName() : nullptr;
	return name ? name : "";
}

// A call that fails: false for the script, and the reason on the warning log in the caller's name,
// which a batch host tells on the call's failure line.
inline Value* refused(const std::string& reason, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                      const char* caller = __builtin_FUNCTION())
{
	VXMISC::logLineAt(VXMISC::CLog::LOG_WARNING, VXMISC::sint32(line), file, caller, "%s", reason.c_str());
	return false_value;
}

// The host's current time, at which the functions evaluate nodes.
inline TimeValue scriptTime()
{
	return MAXScript_interface->GetTime();
}

// The calling thread's listener; null when it has none.
inline CharStream* scriptListener()
{
	auto* locals = static_cast<MAXScript_TLS*>(TlsGetValue(thread_locals_index));
	return locals ? locals->current_stdout : nullptr;
}

// Text on the listener; nothing without one.
inline void printToListener(const std::string& text)
{
	if (CharStream* out = scriptListener())
		out->puts(text.c_str());
}

// A message box owned by the host's main window (OK button, exclamation icon), or the message on
// a line of the listener.
inline void showScriptMessage(const std::string& message, const char* title, Interface* ip, bool inDialog)
{
	if (inDialog)
		MessageBoxA(ip ? ip->GetMAXHWnd() : nullptr, message.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
	else
		printToListener(message + "\n");
}

#endif
