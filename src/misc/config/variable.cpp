/*
 * Lets a console variable be run as a command: one argument sets it, and its value is then
 * printed, bare in quiet mode or as a labelled line.
 */
#include "vyx/misc/variable.h"

#include "vyx/misc/log.h"

namespace VXMISC
{

IVariable::IVariable(const char* categoryName, const char* commandName, const char* commandHelp,
                     const char* commandArgs, bool configFileBound, TChangeCallback onChange)
    : ICommand(categoryName, commandName, commandHelp, commandArgs), ConfigFileBound(configFileBound),
      OnChange(onChange)
{
	Kind = Variable;
}

bool IVariable::execute(const std::string& /* rawCommandString */, const std::vector<std::string>& args, CLog& log,
                        bool quiet, bool human)
{
	// More than one argument is refused before anything changes.
	if (args.size() > 1)
		return false;
	if (args.size() == 1)
		fromString(args[0], human);
	// The value is read back from the variable after any change, so the output shows what it now
	// holds and not the text that was typed.
	std::string value = toString(human);
	if (quiet)
		displayText(log, value);
	else
		displayVariableLine(log, _Name, value);
	return true;
}

void IVariable::displayText(CLog& log, const std::string& text)
{
	log.displayLine("%s", text.c_str());
}

void IVariable::displayVariableLine(CLog& log, const std::string& name, const std::string& value)
{
	log.displayLine("Variable %s = %s", name.c_str(), value.c_str());
}

} // namespace VXMISC
