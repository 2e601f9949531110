// Console commands and their registry.
#ifndef VX_COMMAND_H
#define VX_COMMAND_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/misc/app_context.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CLog;

// Base of every console command and variable. Constructing one enters it into its module's
// command list and, when the module has a context, into the context's registry.
class ICommand
{
public:
	enum TKind
	{
		Unknown = 0,
		Command = 1,
		Variable = 2
	};

	ICommand(const char* categoryName, const char* commandName, const char* commandHelp, const char* commandArgs);
	virtual ~ICommand();
	ICommand(const ICommand&) = delete;
	ICommand& operator=(const ICommand&) = delete;

	// The command's body; false means a wrong use.
	virtual bool execute(const std::string& rawCommandString, const std::vector<std::string>& args, CLog& log, bool quiet,
	                     bool human = true) = 0;

	const std::string& getName() const { return _Name; }

	std::string Category;
	std::string HelpText;
	std::string ArgumentsText;
	TKind Kind = Command;

	// Through the registry of the module's context.
	static bool executeLine(const std::string& commandWithArgs, CLog& log, bool quiet = false, bool human = true);
	static bool commandExists(const std::string& commandName);
	static ICommand* findCommand(const std::string& commandName);

	// The context enters (and removes) every command of the module's list, in name order.
	static void registerLocalCommands();
	static void unregisterLocalCommands();

protected:
	std::string _Name;
};

// The commands of a context, found by name.
class CCommandRegistry
{
	VXMISC_SAFE_SINGLETON_DECL(CCommandRegistry)

public:
	CCommandRegistry();

	// The first registered object of a name keeps it.
	void addCommand(ICommand* command);
	void removeCommand(ICommand* command);

	bool commandExists(const std::string& commandName) const;
	ICommand* findCommand(const std::string& commandName) const;
	// Not empty and not starting with an upper-case letter A to Z.
	static bool hasCommandNameForm(const std::string& commandName);

	const std::set<std::string>& getCategories() const { return _Categories; }
	const std::map<std::string, ICommand*>& getCommands() const { return _CommandsByName; }

	// Splits the line into the command name and its arguments (blanks separate words, a double-
	// quoted group is one argument with backslash escapes), runs the command and reports on log.
	bool executeLine(const std::string& commandWithArgs, CLog& log, bool quiet = false, bool human = true);

	// The words of a command line; false when a quote is not closed.
	static bool splitCommandLine(const std::string& line, std::vector<std::string>& words);

private:
	std::set<std::string> _Categories;
	std::map<std::string, ICommand*> _CommandsByName;
};

} // namespace VXMISC

// A command object of class <category>_<name>Class; the body that follows is its execute, with
// rawCommandString, args, log, quiet and human in scope.
#define VXMISC_CATEGORISED_COMMAND(category, name, help, argsText)                                                   \
	class category##_##name##Class : public VXMISC::ICommand                                                          \
	{                                                                                                                 \
	public:                                                                                                           \
		category##_##name##Class() : VXMISC::ICommand(#category, #name, help, argsText) {}                            \
		bool execute(const std::string& rawCommandString, const std::vector<std::string>& args, VXMISC::CLog& log,    \
		             bool quiet, bool human) override;                                                                \
	};                                                                                                                \
	static category##_##name##Class category##_##name##Instance;                                                      \
	bool category##_##name##Class::execute([[maybe_unused]] const std::string& rawCommandString,                      \
	                                       [[maybe_unused]] const std::vector<std::string>& args,                     \
	                                       [[maybe_unused]] VXMISC::CLog& log, [[maybe_unused]] bool quiet,            \
	                                       [[maybe_unused]] bool human)

// An engine command of the category "vyx".
#define VXMISC_COMMAND(name, help, argsText) VXMISC_CATEGORISED_COMMAND(vyx, name, help, argsText)

#endif
