// Console commands of the debug module: log filters, the memory log, instance counters and
// commands that provoke the crash path.
#include "vyx/misc/debug_commands.h"

#include <cstdlib>
#include <functional>

#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/instance_counter.h"
#include "vyx/misc/log.h"
#include "vyx/misc/mem_displayer.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/variable.h"

namespace VXMISC
{

// The module's switch of vxdebug, and the console variable that sets it.
bool DisableVXDebug = false;

namespace
{

CVariablePtr<bool> DisableVXDebugVariable(
    "vyx", "DisableVXDebug",
    "Disables generation and output of vxdebug logs (no code associated with the log generation is executed)",
    &DisableVXDebug, true);

// Read by nothing in the engine: a switch for console front ends.
CVariable<bool> StdDisplayerColor("vyx", "StdDisplayerColor", "Enable colors in std displayer", true, 0, true);

typedef std::function<bool(const std::vector<std::string>&, CLog&)> TBody;

class CDebugCommand : public ICommand
{
public:
	CDebugCommand(const char* name, const char* help, const char* args, TBody body)
	    : ICommand("vyx", name, help, args), _Body(std::move(body))
	{
	}
	bool execute(const std::string&, const std::vector<std::string>& args, CLog& log, bool, bool) override
	{
		return _Body(args, log);
	}

private:
	TBody _Body;
};

// Filters of one log; a log not created yet has none to change.
void resetLogFilters(CLog* log)
{
	if (log)
		log->resetFilters();
}

bool addFilter(CLog* target, const std::vector<std::string>& args, bool positive)
{
	if (args.size() != 1)
		return false;
	if (target)
	{
		if (positive)
			target->addPositiveFilter(args[0].c_str());
		else
			target->addNegativeFilter(args[0].c_str());
	}
	return true;
}

bool removeFilter(CLog* target, const std::vector<std::string>& args)
{
	if (args.size() > 1)
		return false;
	if (target)
		target->removeFilter(args.empty() ? nullptr : args[0].c_str());
	return true;
}

bool displayFilter(CLog* source, const std::vector<std::string>& args, CLog& out)
{
	if (!args.empty())
		return false;
	if (source)
		source->displayFilters(out);
	return true;
}

CDebugCommand DisplayInstanceCounter("displayInstanceCounter", "display the instance counters", "[<filter>]",
                                     [](const std::vector<std::string>& args, CLog& log)
                                     {
	                                     if (args.size() > 1)
		                                     return false;
	                                     std::vector<std::string> lines;
	                                     splitString(CInstanceCounterManager::getInstance().displayCounters(), "\n",
	                                                 lines);
	                                     for (const std::string& line : lines)
		                                     if (args.empty() || line.find(args[0]) != std::string::npos)
			                                     log.displayLine("%s", line.c_str());
	                                     return true;
                                     });

CDebugCommand ResetInstanceCounterDelta("resetInstanceCounterDelta", "reset the delta value for instance counter", "",
                                        [](const std::vector<std::string>&, CLog&)
                                        {
	                                        CInstanceCounterManager::getInstance().resetDeltaCounter();
	                                        return true;
                                        });

CDebugCommand DisplayMemlog("displayMemlog", "displays the last N line of the log in memory", "[<NbLines>]",
                            [](const std::vector<std::string>& args, CLog& log)
                            {
	                            uint32 count = 100;
	                            if (args.size() > 1)
		                            return false;
	                            if (args.size() == 1 && !fromString(args[0], count))
		                            count = 0;
	                            if (DefaultMemDisplayer == nullptr)
		                            return false;
	                            const std::deque<std::string>& lines = DefaultMemDisplayer->lockLines();
	                            size_t first = lines.size() > count ? lines.size() - count : 0;
	                            for (size_t i = first; i < lines.size(); ++i)
		                            log.displayRawUnfiltered("%s", lines[i].c_str());
	                            DefaultMemDisplayer->unlockLines();
	                            return true;
                            });

CDebugCommand ResetFilters("resetFilters", "disable all filters on Vyx loggers", "[debug|info|warning|error|assert]",
                           [](const std::vector<std::string>& args, CLog&)
                           {
	                           if (args.size() > 1)
		                           return false;
	                           if (args.empty())
	                           {
		                           resetLogFilters(DebugLog);
		                           resetLogFilters(InfoLog);
		                           resetLogFilters(WarningLog);
		                           resetLogFilters(ErrorLog);
		                           resetLogFilters(AssertLog);
	                           }
	                           else if (args[0] == "debug")
		                           resetLogFilters(DebugLog);
	                           else if (args[0] == "info")
		                           resetLogFilters(InfoLog);
	                           else if (args[0] == "warning")
		                           resetLogFilters(WarningLog);
	                           else if (args[0] == "error")
		                           resetLogFilters(ErrorLog);
	                           else if (args[0] == "assert")
		                           resetLogFilters(AssertLog);
	                           return true;
                           });

CDebugCommand AddPositiveFilterDebug("addPositiveFilterDebug", "add a positive filter on DebugLog", "<filterstr>",
                                     [](const std::vector<std::string>& args, CLog&)
                                     { return addFilter(DebugLog, args, true); });
CDebugCommand AddNegativeFilterDebug("addNegativeFilterDebug", "add a negative filter on DebugLog", "<filterstr>",
                                     [](const std::vector<std::string>& args, CLog&)
                                     { return addFilter(DebugLog, args, false); });
CDebugCommand RemoveFilterDebug("removeFilterDebug", "remove a filter on DebugLog", "[<filterstr>]",
                                [](const std::vector<std::string>& args, CLog&)
                                { return removeFilter(DebugLog, args); });
CDebugCommand DisplayFilterDebug("displayFilterDebug", "display filter on DebugLog", "",
                                 [](const std::vector<std::string>& args, CLog& log)
                                 { return displayFilter(DebugLog, args, log); });

CDebugCommand AddPositiveFilterInfo("addPositiveFilterInfo", "add a positive filter on InfoLog", "<filterstr>",
                                    [](const std::vector<std::string>& args, CLog&)
                                    { return addFilter(InfoLog, args, true); });
CDebugCommand AddNegativeFilterInfo("addNegativeFilterInfo", "add a negative filter on InfoLog", "<filterstr>",
                                    [](const std::vector<std::string>& args, CLog&)
                                    { return addFilter(InfoLog, args, false); });
CDebugCommand RemoveFilterInfo("removeFilterInfo", "remove a filter on InfoLog", "[<filterstr>]",
                               [](const std::vector<std::string>& args, CLog&) { return removeFilter(InfoLog, args); });
CDebugCommand DisplayFilterInfo("displayFilterInfo", "display filter on InfoLog", "[d|i|w|e]",
                                [](const std::vector<std::string>& args, CLog& log)
                                {
	                                if (args.size() > 1)
		                                return false;
	                                CLog* target = &log;
	                                if (args.size() == 1)
	                                {
		                                if (args[0] == "d")
			                                target = DebugLog;
		                                else if (args[0] == "i")
			                                target = InfoLog;
		                                else if (args[0] == "w")
			                                target = WarningLog;
		                                else if (args[0] == "e")
			                                target = ErrorLog;
		                                else
			                                return false;
	                                }
	                                if (InfoLog && target)
		                                InfoLog->displayFilters(*target);
	                                return true;
                                });

CDebugCommand AddPositiveFilterWarning("addPositiveFilterWarning", "add a positive filter on WarningLog", "<filterstr>",
                                       [](const std::vector<std::string>& args, CLog&)
                                       { return addFilter(WarningLog, args, true); });
CDebugCommand AddNegativeFilterWarning("addNegativeFilterWarning", "add a negative filter on WarningLog", "<filterstr>",
                                       [](const std::vector<std::string>& args, CLog&)
                                       { return addFilter(WarningLog, args, false); });
CDebugCommand RemoveFilterWarning("removeFilterWarning", "remove a filter on WarningLog", "[<filterstr>]",
                                  [](const std::vector<std::string>& args, CLog&)
                                  { return removeFilter(WarningLog, args); });
CDebugCommand DisplayFilterWarning("displayFilterWarning", "display filter on WarningLog", "",
                                   [](const std::vector<std::string>& args, CLog& log)
                                   { return displayFilter(WarningLog, args, log); });

} // namespace

// Classes of their own, so that the report names VXMISC::vyx_assertClass::execute and
// VXMISC::vyx_stopClass::execute.
VXMISC_COMMAND(assert, "generate a failed vxassert()", "")
{
	if (!args.empty())
		return false;
	vxassertmsg(false, ("Assert generated by the assert command"));
	return true;
}

VXMISC_COMMAND(stop, "generate a vxstop()", "")
{
	if (!args.empty())
		return false;
	vxstopmsg(("Stop generated by the stop command"));
	return true;
}

namespace
{

CDebugCommand AbortCommand("abort", "generate a abort()", "",
                           [](const std::vector<std::string>& args, CLog&)
                           {
	                           if (!args.empty())
		                           return false;
	                           std::abort();
	                           return true;
                           });

CDebugCommand DivByZero("divbyzero", "generate a divide by zero", "",
                        [](const std::vector<std::string>& args, CLog&)
                        {
	                        if (!args.empty())
		                        return false;
	                        volatile float zero = 0.0f;
	                        volatile float result = 10.0f / zero;
	                        (void)result;
	                        return true;
                        });

// These two exist to exercise the crash path from a console; they read their arguments as
// always but never touch the address they are given.
CDebugCommand WriteAccess("writeaccess", "write a uint8 value in an invalid address", "[<adr> [<value>]]",
                          [](const std::vector<std::string>& args, CLog&)
                          {
	                          uint32 address;
	                          uint8 value;
	                          readWriteAccessArgs(args, address, value);
	                          return true;
                          });

CDebugCommand ReadAccess("readaccess", "read a uint8 value in an invalid address", "[<adr>]",
                         [](const std::vector<std::string>& args, CLog& log)
                         {
	                         (void)readReadAccessArgs(args);
	                         uint8 value = 0;
	                         log.displayLine("value is %hu", (unsigned short)value);
	                         return true;
                         });

} // namespace

void readWriteAccessArgs(const std::vector<std::string>& args, uint32& address, uint8& value)
{
	address = 0;
	value = 123;
	if (!args.empty() && !fromString(args[0], address))
		address = 0;
	if (args.size() >= 2)
	{
		const std::string& t = args[1];
		uint32 v = 0;
		bool digits = !t.empty() && t.size() <= 3;
		for (char c : t)
			digits = digits && c >= '0' && c <= '9';
		if (digits)
			v = uint32(std::atoi(t.c_str()));
		value = digits && v <= 255 ? uint8(v) : 0;
	}
}

uint32 readReadAccessArgs(const std::vector<std::string>& args)
{
	uint32 address = 0;
	if (args.size() == 1 && !fromString(args[0], address))
		address = 0;
	return address;
}

} // namespace VXMISC
