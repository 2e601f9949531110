#include "vyx/misc/command.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"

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

bool CCommandRegistry::splitCommandLine(const std::string& line, std::vector<std::string>& words)
{
	words.clear();
	std::string cur;
	bool inWord = false, quoted = false;
	for (size_t i = 0; i < line.size(); ++i)
	{
		char c = line[i];
		if (quoted)
		{
			if (c == '\\' && i + 1 < line.size())
			{
				char e = line[++i];
				switch (e)
				{
				case 'n': cur += '\n'; break;
				case 't': cur += '\t'; break;
				case 'r': cur += '\r'; break;
				case '0': cur += '\0'; break;
				default: cur += e; break;
				}
			}
			else if (c == '"')
				quoted = false;
			else
				cur += c;
		}
		else if (c == '"')
		{
			quoted = true;
			inWord = true;
		}
		else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
		{
			if (inWord)
				words.push_back(cur);
			cur.clear();
			inWord = false;
		}
		else
		{
			cur += c;
			inWord = true;
		}
	}
	if (quoted)
		return false;
	if (inWord)
		words.push_back(cur);
	return true;
}

bool CCommandRegistry::executeLine(const std::string& commandWithArgs, CLog& log, bool quiet, bool human)
{
	std::vector<std::string> words;
	if (!splitCommandLine(commandWithArgs, words))
	{
		log.displayLine("Missing end quote in '%s'", commandWithArgs.c_str());
		return false;
	}
	if (words.empty())
		return false;
	std::string name = words.front();
	words.erase(words.begin());
	ICommand* command = findCommand(name);
	if (command == nullptr)
	{
		log.displayLine("Command '%s' not found, try 'help'", name.c_str());
		return false;
	}
	bool ok;
	try
	{
		ok = command->execute(commandWithArgs, words, log, quiet, human);
	}
	catch (const std::exception& e)
	{
		log.displayLine("Command '%s' thrown an exception :", name.c_str());
		log.displayLine("%s", e.what());
		return false;
	}
	if (!ok && !quiet)
		log.displayLine("Bad command usage, try 'help %s'", name.c_str());
	return ok;
}

} // namespace VXMISC
