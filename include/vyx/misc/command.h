// Console commands and their registry.
#ifndef VX_COMMAND_H
#define VX_COMMAND_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/misc/app_context.h"
#include "vyx/misc/twin_map.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CLog;
class IStream;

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
	virtual bool execute(const std::string& rawCommandString, const std::vector<std::string>& args, CLog& log,
	                     bool quiet, bool human = true) = 0;

	const std::string& getName() const { return _Name; }

	std::string Category;
	std::string HelpText;
	std::string ArgumentsText;
	TKind Kind = Command;

	// Through the registry of the module's context.
	static bool executeLine(const std::string& commandWithArgs, CLog& log, bool quiet = false, bool human = true);
	static void completeLine(std::string& commandLine, CLog& log);
	static void writeCommandList(IStream& f);
	static bool commandExists(const std::string& commandName);
	static bool isObjectName(const std::string& objectName);
	static bool hasCommandNameForm(const std::string& commandName);
	static ICommand* findCommand(const std::string& commandName);
	static void setControlChars(const std::string& commandName, bool enable);
	static bool controlCharsEnabled(const std::string& commandName);

	// The context enters (and removes) every command of the module's list, in name order.
	static void registerLocalCommands();
	static void unregisterLocalCommands();

protected:
	std::string _Name;
};

// One of the commands of a class of named handlers.
struct TCommandInfo
{
	std::string Help;
	std::string Args;
	bool operator==(const TCommandInfo& other) const { return Help == other.Help && Args == other.Args; }
};
typedef std::map<std::string, TCommandInfo> TCommandHandlerCommands;

// An object that offers commands of its own, addressed as <instance name>.<command>. The derived
// class calls registerHandler once its name is known; the destructor unregisters.
class ICommandsHandler
{
public:
	virtual const std::string& getHandlerClassName() const = 0;
	virtual const std::string& getHandlerName() const = 0;
	virtual void fillCommandList(TCommandHandlerCommands& commands) = 0;
	virtual ~ICommandsHandler();
	virtual bool execute(const std::string& rawCommandString, const std::string& commandName,
	                     const std::vector<std::string>& args, CLog& log, bool quiet, bool human = true) = 0;

	void registerHandler();
	void unregisterHandler();

protected:
	ICommandsHandler() = default;
	ICommandsHandler(const ICommandsHandler&) = delete;
	ICommandsHandler& operator=(const ICommandsHandler&) = delete;

private:
	const std::string* _RegisteredClassName = nullptr;
};

// One command of a line: its name, its piece of the line as typed, its processed arguments.
struct TCommandLine
{
	std::string Name;
	std::string RawText;
	std::vector<std::string> Args;
};

// An entry of the serialised command list.
struct TCommandListEntry
{
	std::string Name;
	ICommand::TKind Kind = ICommand::Unknown;
	void serial(IStream& f);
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

	bool isObjectName(const std::string& objectName) const;

	struct THandlerClassInfo
	{
		uint32 InstanceCount = 0;
		TCommandHandlerCommands _Commands;
	};

	// Named handlers: the first of an instance name keeps it.
	void registerNamedCommandHandler(ICommandsHandler* handler, const std::string& className);
	void unregisterNamedCommandHandler(ICommandsHandler* handler, const std::string& className);

	const std::set<std::string>& getCategories() const { return _Categories; }
	const std::map<std::string, ICommand*>& getCommands() const { return _CommandsByName; }
	const CTwinMap<std::string, ICommandsHandler*>& getObjects() const { return _Objects; }
	const std::map<std::string, THandlerClassInfo>& getHandlerClasses() const { return _HandlerClasses; }

	// Commands whose arguments are read without quotes, escapes or semicolons.
	void setControlChars(const std::string& commandName, bool enable);
	bool controlCharsEnabled(const std::string& commandName) const;

	// Splits the line into commands (semicolons, double quotes and backslash escapes), then runs
	// them in order; nothing runs when the line cannot be split. True when every command ran and
	// reported a correct use.
	bool executeLine(const std::string& commandWithArgs, CLog& log, bool quiet = false, bool human = true);
	// The splitting step alone; false with error set to the message when the line is malformed.
	bool splitLine(const std::string& line, std::vector<TCommandLine>& commands, std::string& error) const;

	// Completes the last word of the line against the registered names, in place.
	void completeLine(std::string& commandLine, CLog& log);

	// The names and kinds of the registered commands, in name order.
	void writeCommandList(IStream& f);

private:
	std::set<std::string> _Categories;
	std::map<std::string, ICommand*> _CommandsByName;
	CTwinMap<std::string, ICommandsHandler*> _Objects;
	std::map<std::string, THandlerClassInfo> _HandlerClasses;
	std::set<std::string> _RawArgCommands;
};

} // namespace VXMISC

// A command object of class <category>_<name>Class; the body that follows is its execute, with
// rawCommandString, args, log, quiet and human in scope.
#define VXMISC_CATEGORISED_COMMAND(category, name, help, argsText)                                                     \
	class category##_##name##Class : public VXMISC::ICommand                                                           \
	{                                                                                                                  \
	public:                                                                                                            \
		category##_##name##Class() : VXMISC::ICommand(#category, #name, help, argsText) {}                             \
		bool execute(const std::string& rawCommandString, const std::vector<std::string>& args, VXMISC::CLog& log,     \
		             bool quiet, bool human) override;                                                                 \
	};                                                                                                                 \
	static category##_##name##Class category##_##name##Instance;                                                       \
	bool category##_##name##Class::execute(                                                                            \
	    [[maybe_unused]] const std::string& rawCommandString, [[maybe_unused]] const std::vector<std::string>& args,   \
	    [[maybe_unused]] VXMISC::CLog& log, [[maybe_unused]] bool quiet, [[maybe_unused]] bool human)

// An engine command of the category "vyx".
#define VXMISC_COMMAND(name, help, argsText) VXMISC_CATEGORISED_COMMAND(vyx, name, help, argsText)

#endif
