#include "vyx/misc/command.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
typedef std::map<std::string, ICommand*> TCommandMap;

// The module's command list: created by the first command, deleted with the last.
TCommandMap*& localCommands()
{
	static TCommandMap* commands = nullptr;
	return commands;
}
} // namespace

ICommand::ICommand(const char* categoryName, const char* commandName, const char* commandHelp, const char* commandArgs)
{
	std::string name = commandName ? commandName : "";
	TCommandMap*& commands = localCommands();
	if (commands == nullptr)
		commands = new TCommandMap;
	if (commands->find(name) != commands->end())
	{
		vxstopmsg(("There are 2 commands that have the same name in the project (command name '%s'), skip the second "
		           "definition",
		           name.c_str()));
		if (commands->empty())
		{
			delete commands;
			commands = nullptr;
		}
		return;
	}
	Category = categoryName ? categoryName : "";
	HelpText = commandHelp ? commandHelp : "";
	ArgumentsText = commandArgs ? commandArgs : "";
	_Name = name;
	Kind = Command;
	(*commands)[_Name] = this;
	if (IVyxContext::isContextInitialised())
		CCommandRegistry::getInstance().addCommand(this);
}

ICommand::~ICommand()
{
	TCommandMap*& commands = localCommands();
	if (commands == nullptr)
		return;
	bool found = false;
	for (auto it = commands->begin(); it != commands->end(); ++it)
		if (it->second == this)
		{
			commands->erase(it);
			found = true;
			break;
		}
	if (!found)
		return;
	if (commands->empty())
	{
		delete commands;
		commands = nullptr;
	}
	if (IVyxContext::isContextInitialised())
		CCommandRegistry::getInstance().removeCommand(this);
}

void ICommand::registerLocalCommands()
{
	TCommandMap* commands = localCommands();
	if (commands == nullptr)
		return;
	CCommandRegistry& registry = CCommandRegistry::getInstance();
	for (auto& entry : *commands)
		registry.addCommand(entry.second);
}

void ICommand::unregisterLocalCommands()
{
	TCommandMap* commands = localCommands();
	if (commands == nullptr)
		return;
	CCommandRegistry& registry = CCommandRegistry::getInstance();
	for (auto& entry : *commands)
		registry.removeCommand(entry.second);
}

bool ICommand::executeLine(const std::string& commandWithArgs, CLog& log, bool quiet, bool human)
{
	try
	{
		return CCommandRegistry::getInstance().executeLine(commandWithArgs, log, quiet, human);
	}
	catch (const std::exception& e)
	{
		log.displayLine("Command '%s' thrown an exception :", commandWithArgs.c_str());
		log.displayLine("%s", e.what());
		return false;
	}
}

bool ICommand::commandExists(const std::string& commandName)
{
	return CCommandRegistry::getInstance().commandExists(commandName);
}

ICommand* ICommand::findCommand(const std::string& commandName)
{
	return CCommandRegistry::getInstance().findCommand(commandName);
}

void ICommand::completeLine(std::string& commandLine, CLog& log)
{
	CCommandRegistry::getInstance().completeLine(commandLine, log);
}

void ICommand::writeCommandList(IStream& f)
{
	CCommandRegistry::getInstance().writeCommandList(f);
}

bool ICommand::isObjectName(const std::string& objectName)
{
	return CCommandRegistry::getInstance().isObjectName(objectName);
}

bool ICommand::hasCommandNameForm(const std::string& commandName)
{
	return CCommandRegistry::hasCommandNameForm(commandName);
}

void ICommand::setControlChars(const std::string& commandName, bool enable)
{
	CCommandRegistry::getInstance().setControlChars(commandName, enable);
}

bool ICommand::controlCharsEnabled(const std::string& commandName)
{
	return CCommandRegistry::getInstance().controlCharsEnabled(commandName);
}

// ---------------------------------------------------------------------------------------------

ICommandsHandler::~ICommandsHandler()
{
	unregisterHandler();
}

void ICommandsHandler::registerHandler()
{
	if (_RegisteredClassName != nullptr)
		return;
	_RegisteredClassName = &getHandlerClassName();
	CCommandRegistry::getInstance().registerNamedCommandHandler(this, *_RegisteredClassName);
}

void ICommandsHandler::unregisterHandler()
{
	if (_RegisteredClassName == nullptr)
		return;
	CCommandRegistry::getInstance().unregisterNamedCommandHandler(this, *_RegisteredClassName);
	_RegisteredClassName = nullptr;
}

void TCommandListEntry::serial(IStream& f)
{
	f.serial(Name);
	f.serialEnum(Kind);
}

// ---------------------------------------------------------------------------------------------

VXMISC_SAFE_SINGLETON_IMPL(CCommandRegistry)

CCommandRegistry::CCommandRegistry() = default;

void CCommandRegistry::addCommand(ICommand* command)
{
	if (command == nullptr)
		return;
	if (_CommandsByName.find(command->getName()) != _CommandsByName.end())
		return;
	_CommandsByName[command->getName()] = command;
	_Categories.insert(command->Category);
}

void CCommandRegistry::removeCommand(ICommand* command)
{
	for (auto it = _CommandsByName.begin(); it != _CommandsByName.end(); ++it)
		if (it->second == command)
		{
			_CommandsByName.erase(it);
			return;
		}
}

bool CCommandRegistry::commandExists(const std::string& commandName) const
{
	return _CommandsByName.find(commandName) != _CommandsByName.end();
}

ICommand* CCommandRegistry::findCommand(const std::string& commandName) const
{
	auto it = _CommandsByName.find(commandName);
	return it == _CommandsByName.end() ? nullptr : it->second;
}

bool CCommandRegistry::hasCommandNameForm(const std::string& commandName)
{
	return !commandName.empty() && !(commandName[0] >= 'A' && commandName[0] <= 'Z');
}

bool CCommandRegistry::isObjectName(const std::string& objectName) const
{
	return _Objects.getB(objectName) != nullptr;
}

void CCommandRegistry::registerNamedCommandHandler(ICommandsHandler* handler, const std::string& className)
{
	if (handler == nullptr)
		return;
	const std::string& name = handler->getHandlerName();
	if (_Objects.getB(name) != nullptr)
	{
		vxwarning("CCommandRegistry : a commands handler with the name '%s' already exist, ignoring new candidat",
		          name.c_str());
		return;
	}
	_Objects.add(name, handler);
	auto it = _HandlerClasses.find(className);
	if (it == _HandlerClasses.end())
	{
		vxinfo("CCommandRegistry : adding commands handler for class '%s'", className.c_str());
		it = _HandlerClasses.emplace(className, THandlerClassInfo()).first;
	}
	THandlerClassInfo& chci = it->second;
	++chci.InstanceCount;
	TCommandHandlerCommands commands;
	handler->fillCommandList(commands);
	vxassert(chci._Commands.empty() || chci._Commands == commands);
	if (chci._Commands.empty())
		chci._Commands = commands;
}

void CCommandRegistry::unregisterNamedCommandHandler(ICommandsHandler* handler, const std::string& className)
{
	if (_Objects.getA(handler) == nullptr)
		return;
	_Objects.removeWithB(handler);
	auto it = _HandlerClasses.find(className);
	if (it == _HandlerClasses.end())
		return;
	if (it->second.InstanceCount > 0)
		--it->second.InstanceCount;
	if (it->second.InstanceCount == 0)
	{
		vxinfo("CCommandRegistry : removing commands handler for class '%s'", className.c_str());
		_HandlerClasses.erase(it);
	}
}

void CCommandRegistry::setControlChars(const std::string& commandName, bool enable)
{
	if (enable)
		_RawArgCommands.erase(commandName);
	else
		_RawArgCommands.insert(commandName);
}

bool CCommandRegistry::controlCharsEnabled(const std::string& commandName) const
{
	return _RawArgCommands.find(commandName) == _RawArgCommands.end();
}

void CCommandRegistry::writeCommandList(IStream& f)
{
	std::vector<TCommandListEntry> list;
	if (!f.isReading())
		for (const auto& entry : _CommandsByName)
		{
			TCommandListEntry e;
			e.Name = entry.first;
			e.Kind = entry.second->Kind;
			list.push_back(e);
		}
	// Reading checks the count against what remains and discards the list read.
	f.serialCont(list);
}

namespace
{
// A command's words: a leading quote opens a quoted word; backslash escapes; an unescaped
// semicolon ends the command.
const CWordRules CommandWords = {true, false, true, ';', "\"\\;n", "\"\\n"};
// After a command that takes its arguments raw: words split at blanks only.
const CWordRules RawWords = {false, false, false, 0, "", ""};
} // namespace

bool CCommandRegistry::splitLine(const std::string& line, std::vector<TCommandLine>& commands, std::string& error) const
{
	commands.clear();
	error.clear();
	bool controlChars = true;
	bool expectName = true;
	size_t commandStart = 0;
	size_t pos = 0;
	const size_t n = line.size();
	while (pos < n)
	{
		while (pos < n && isWordBlank(line[pos]))
			++pos;
		if (pos >= n)
			break;
		std::string word;
		if (!readWord(line, pos, controlChars ? CommandWords : RawWords, word, error))
			return false;
		if (!word.empty())
		{
			if (expectName)
			{
				TCommandLine command;
				command.Name = word;
				commands.push_back(command);
				expectName = false;
				if (!controlCharsEnabled(word))
					controlChars = false;
			}
			else
				commands.back().Args.push_back(word);
		}
		if (controlChars && pos < n && line[pos] == ';')
		{
			if (!commands.empty() && commands.back().RawText.empty())
				commands.back().RawText = line.substr(commandStart, pos - commandStart);
			expectName = true;
			++pos;
			commandStart = pos;
		}
	}
	if (!commands.empty() && commands.back().RawText.empty() && commandStart <= n)
		commands.back().RawText = line.substr(commandStart);
	return true;
}

bool CCommandRegistry::executeLine(const std::string& commandWithArgs, CLog& log, bool quiet, bool human)
{
	if (!quiet)
		log.displayLine("Executing command : '%s'", commandWithArgs.c_str());
	std::vector<TCommandLine> commands;
	std::string error;
	if (!splitLine(commandWithArgs, commands, error))
	{
		if (!quiet)
			log.displayLine("%s", error.c_str());
		return false;
	}
	bool ret = true;
	for (const TCommandLine& command : commands)
	{
		std::string::size_type dot = command.Name.find('.');
		if (dot == std::string::npos)
		{
			ICommand* found = findCommand(command.Name);
			if (found == nullptr)
			{
				ret = false;
				if (!quiet)
					log.displayLine("Command '%s' not found, try 'help'", command.Name.c_str());
				continue;
			}
			bool ok = found->execute(command.RawText, command.Args, log, quiet, human);
			ret = ret && ok;
			if (!ok && !quiet)
				log.displayLine("Bad command usage, try 'help %s'", command.Name.c_str());
		}
		else
		{
			std::string objectName = command.Name.substr(0, dot);
			std::string commandName = command.Name.substr(dot + 1);
			ICommandsHandler* const* handler = _Objects.getB(objectName);
			if (handler == nullptr)
			{
				if (!quiet)
					log.displayLine("Command '%s' : can't found object named '%s'", command.Name.c_str(),
					                objectName.c_str());
				continue;
			}
			if (ret)
				ret = (*handler)->execute(command.RawText, commandName, command.Args, log, quiet, human);
		}
	}
	return ret;
}

namespace
{
// The word of the previous completion that had several candidates (per module).
std::string& lastCompletion()
{
	static std::string last;
	return last;
}

bool beginsWithNoCase(const std::string& candidate, const std::string& word)
{
	if (candidate.size() < word.size())
		return false;
	for (size_t i = 0; i < word.size(); ++i)
		if (toLower(candidate[i]) != toLower(word[i]))
			return false;
	return true;
}
} // namespace

void CCommandRegistry::completeLine(std::string& commandLine, CLog& log)
{
	std::string::size_type lastSpace = commandLine.rfind(' ');
	std::string::size_type lastDot = commandLine.rfind('.');
	std::string objectName;
	bool withObject = false;
	std::string::size_type wordStart = 0;
	if (lastDot != std::string::npos && (lastSpace == std::string::npos || lastDot > lastSpace))
	{
		withObject = true;
		std::string::size_type nameStart = lastSpace == std::string::npos ? 0 : lastSpace + 1;
		objectName = commandLine.substr(nameStart, lastDot - nameStart);
		wordStart = lastDot + 1;
	}
	else if (lastSpace != std::string::npos)
		wordStart = lastSpace + 1;
	std::string prefix = commandLine.substr(0, wordStart);
	std::string word = commandLine.substr(wordStart);

	std::vector<std::string> candidates;
	if (!withObject)
	{
		for (const auto& entry : _CommandsByName)
			if (beginsWithNoCase(entry.first, word))
				candidates.push_back(entry.first);
		for (const auto& entry : _Objects.getAToBMap())
			if (beginsWithNoCase(entry.first, word))
				candidates.push_back(entry.first);
	}
	else
	{
		ICommandsHandler* const* handler = _Objects.getB(objectName);
		if (handler != nullptr)
		{
			auto cls = _HandlerClasses.find((*handler)->getHandlerClassName());
			if (cls != _HandlerClasses.end())
				for (const auto& entry : cls->second._Commands)
					if (beginsWithNoCase(entry.first, word))
						candidates.push_back(entry.first);
		}
	}

	if (candidates.empty())
		log.displayLine("No matching command");
	else if (candidates.size() == 1)
		word = candidates.front() + (isObjectName(candidates.front()) ? "." : " ");
	else
	{
		std::string common = word;
		for (size_t pos = word.size();; ++pos)
		{
			bool same = true;
			for (const std::string& c : candidates)
				if (c.size() <= pos || c[pos] != candidates.front()[pos])
				{
					same = false;
					break;
				}
			if (!same)
				break;
			common += candidates.front()[pos];
		}
		log.displayLine("(Matching command not unique)");
		word = common;
		if (word == lastCompletion())
		{
			std::string list = "Matching commands:\n";
			for (const std::string& c : candidates)
				list += " " + c;
			log.displayLine("%s", list.c_str());
		}
		lastCompletion() = word;
	}
	commandLine = prefix + word;
}

} // namespace VXMISC

// ---------------------------------------------------------------------------------------------
// The help command

namespace
{
// The usage line of a command, then the further lines of its argument text.
void displayUsage(VXMISC::CLog& log, const std::string& name, const std::string& help, const std::string& argsText)
{
	log.displayLine("%s", help.c_str());
	std::vector<std::string> lines;
	VXMISC::splitStringNonEmpty(argsText, "\n", lines);
	log.displayLine("usage: %s %s", name.c_str(), lines.empty() ? "" : lines[0].c_str());
	for (size_t i = 1; i < lines.size(); ++i)
		log.displayLine("%s", lines[i].c_str());
}
} // namespace

namespace VXMISC
{

VXMISC_COMMAND(help, "display help on a specific variable/commands or on all variables and commands",
               "[<variable>|<command>]")
{
	using namespace VXMISC;
	if (args.size() > 1)
		return false;
	const CCommandRegistry& reg = CCommandRegistry::getInstance();
	const auto& commands = reg.getCommands();
	const auto& classes = reg.getHandlerClasses();
	const auto& objects = reg.getObjects().getAToBMap();

	if (args.empty())
	{
		log.displayLine("Help commands:");
		log.displayLine("- help all");
		for (const std::string& category : reg.getCategories())
			log.displayLine("- help %s", category.c_str());
		log.displayLine("- help <wildcard>");
		log.displayLine("- help <command name>");
		return true;
	}

	const std::string& a = args[0];
	if (a == "all")
	{
		log.displayLine("Displaying all %d variables and commands: ", sint32(commands.size()));
		sint32 i = 0;
		for (const auto& c : commands)
			log.displayLine("%2d %-15s: %s", i++, c.first.c_str(), c.second->HelpText.c_str());
		for (const auto& cls : classes)
		{
			log.displayLine("%-15s :", cls.first.c_str());
			for (const auto& cmd : cls.second._Commands)
				log.displayLine("  %-15s: %s", cmd.first.c_str(), cmd.second.Help.c_str());
		}
		log.displayLine("Listing named object instance : <name> : <className>");
		for (const auto& o : objects)
			log.displayLine(" %-15s: %s", o.first.c_str(), o.second->getHandlerClassName().c_str());
		return true;
	}

	if (reg.getCategories().count(a) != 0)
	{
		log.displayLine("Displaying commands and variables from category: %s", a.c_str());
		sint32 i = 0;
		for (const auto& c : commands)
			if (c.second->Category == a)
				log.displayLine("%2d %-15s: %s", i++, c.first.c_str(), c.second->HelpText.c_str());
		return true;
	}

	const size_t dot = a.find('.');
	const std::string head = a.substr(0, dot);
	const std::string tail = dot == std::string::npos ? std::string() : a.substr(dot + 1);

	auto cls = classes.find(head);
	if (cls != classes.end())
	{
		if (dot == std::string::npos)
		{
			log.displayLine("%-15s :", a.c_str());
			for (const auto& cmd : cls->second._Commands)
				log.displayLine("  %-15s: %s", cmd.first.c_str(), cmd.second.Help.c_str());
			log.displayLine(" Here is a list of the %u named instance of this class", cls->second.InstanceCount);
			for (const auto& o : objects)
				if (o.second->getHandlerClassName() == a)
					log.displayLine("  %-15s", o.first.c_str());
			return true;
		}
		auto cmd = cls->second._Commands.find(tail);
		if (cmd != cls->second._Commands.end())
		{
			log.displayLine("%s::%s", head.c_str(), tail.c_str());
			log.displayLine("usage: <instanceName>.%s %s : %s", tail.c_str(), cmd->second.Args.c_str(),
			                cmd->second.Help.c_str());
			return true;
		}
	}

	auto obj = objects.find(head);
	if (obj != objects.end())
	{
		auto objClass = classes.find(obj->second->getHandlerClassName());
		if (objClass != classes.end())
		{
			if (dot == std::string::npos)
			{
				for (const auto& cmd : objClass->second._Commands)
					log.displayLine("  %-15s: %s", cmd.first.c_str(), cmd.second.Help.c_str());
				return true;
			}
			auto cmd = objClass->second._Commands.find(tail);
			if (cmd != objClass->second._Commands.end())
			{
				log.displayLine("%s.%s", head.c_str(), tail.c_str());
				log.displayLine("usage: %s.%s %s : %s", head.c_str(), tail.c_str(), cmd->second.Args.c_str(),
				                cmd->second.Help.c_str());
				return true;
			}
		}
	}

	if (a.find_first_of("*?") != std::string::npos)
	{
		log.displayLine("Displaying commands, variables and objects matching wildcard: '%s'", a.c_str());
		log.displayLine(" Global commands and variables :");
		sint32 i = 0;
		for (const auto& c : commands)
			if (matchWildcard(c.first, a))
				log.displayLine("%2d %-15s: %s", i++, c.first.c_str(), c.second->HelpText.c_str());
		log.displayLine(" Named objects instances : <name> : <className>");
		for (const auto& o : objects)
			if (matchWildcard(o.first, a))
				log.displayLine("  %-15s: '%s'", o.first.c_str(), o.second->getHandlerClassName().c_str());
		log.displayLine(" Class commands :");
		for (const auto& c : classes)
			for (const auto& cmd : c.second._Commands)
				if (matchWildcard(cmd.first, a))
					log.displayLine("  %s::%-15s: %s", c.first.c_str(), cmd.first.c_str(), cmd.second.Help.c_str());
		return true;
	}

	auto command = commands.find(a);
	if (command != commands.end())
	{
		displayUsage(log, a, command->second->HelpText, command->second->ArgumentsText);
		return true;
	}

	for (const auto& c : classes)
	{
		auto cmd = c.second._Commands.find(a);
		if (cmd != c.second._Commands.end())
		{
			displayUsage(log, a, cmd->second.Help, cmd->second.Args);
			return true;
		}
	}

	log.displayLine("'%s' is not a command, category or wildcard. Type 'help' for more information", a.c_str());
	return true;
}

} // namespace VXMISC
