#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/variable.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

// A command that records the arguments it was given.
struct CEcho : ICommand
{
	explicit CEcho(const char* name, bool result = true) : ICommand("test", name, "echo", "<args>"), Result(result) {}
	bool execute(const std::string& raw, const std::vector<std::string>& args, CLog& log, bool, bool) override
	{
		Raw = raw;
		Args = args;
		log.displayLine("echo %u", uint32(args.size()));
		return Result;
	}
	bool Result;
	std::string Raw;
	std::vector<std::string> Args;
};

struct CThrower : ICommand
{
	CThrower() : ICommand("test", "thrower", "", "") {}
	bool execute(const std::string&, const std::vector<std::string>&, CLog&, bool, bool) override
	{
		throw Exception(std::string("boom"));
	}
};

struct CommandFixture : testing::Test
{
	CLog Log;
	CRecordingDisplayer Out;
	void SetUp() override
	{
		IVyxContext::getInstance();
		Log.addDisplayer(&Out);
	}
	bool run(const std::string& line, bool quiet = false) { return ICommand::executeLine(line, Log, quiet); }
};

bool DebugFlag = false;
int Changes = 0;
void onChange(IVariable&)
{
	++Changes;
}

} // namespace

TEST_F(CommandFixture, QuotedArgumentsAndMessages)
{
	CEcho echo("echo");
	EXPECT_TRUE(run("echo a  \"b c\" \"q\\\"x\" \"\""));
	EXPECT_EQ(echo.Args, (std::vector<std::string>{"a", "b c", "q\"x", ""}));
	EXPECT_EQ(echo.Raw, "echo a  \"b c\" \"q\\\"x\" \"\"");

	CEcho bad("badUse", false);
	EXPECT_FALSE(run("badUse x"));
	EXPECT_FALSE(run("badUse x", true));
	CThrower thrower;
	EXPECT_FALSE(run("thrower"));
	EXPECT_FALSE(run("nowhere 1"));
	EXPECT_FALSE(run("echo \"unclosed"));
	EXPECT_EQ(Out.texts(), (std::vector<std::string>{"echo 4\n", "echo 1\n", "Bad command usage, try 'help badUse'\n",
	                                                   "echo 1\n", "Command 'thrower' thrown an exception :\n",
	                                                   "boom\n", "Command 'nowhere' not found, try 'help'\n",
	                                                   "Missing end quote in 'echo \"unclosed'\n"}));
}

TEST_F(CommandFixture, RegistrationRules)
{
	CCommandRegistry& registry = CCommandRegistry::getInstance();
	VXTEST::CAssertCounter counter;
	{
		CEcho first("twice");
		CEcho second("twice"); // stops, stays unnamed
		EXPECT_EQ(counter.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "STOP");
		EXPECT_EQ(registry.findCommand("twice"), &first);
		EXPECT_TRUE(second.getName().empty());
	}
	EXPECT_FALSE(registry.commandExists("twice"));
	EXPECT_EQ(registry.getCategories().count("test"), 1u); // categories stay

	// Another module's command of the same name: the first registered keeps it, silently.
	CEcho mine("shared");
	struct CForeign : CEcho
	{
		explicit CForeign(CCommandRegistry& r) : CEcho("foreignTmp")
		{
			r.removeCommand(this);
			_Name = "shared";
		}
	} foreign(registry);
	registry.addCommand(&foreign);
	EXPECT_EQ(registry.findCommand("shared"), &mine);
	registry.removeCommand(&foreign); // not registered: nothing happens
	EXPECT_EQ(registry.findCommand("shared"), &mine);
	EXPECT_EQ(counter.count(), 1u);

	for (auto [name, form] : std::vector<std::pair<std::string, bool>>{{"", false}, {"Help", false}, {"help", true}, {"1st", true}})
		EXPECT_EQ(CCommandRegistry::hasCommandNameForm(name), form) << name;
}

TEST_F(CommandFixture, CommandsBeforeTheContextArriveWithIt)
{
	CCommandRegistry& registry = CCommandRegistry::getInstance(); // cached for this module
	IVyxContext* saved = *IVyxContext::_getInstance();
	*IVyxContext::_getInstance() = nullptr;
	{
		CEcho early("early");
		EXPECT_EQ(registry.findCommand("early"), nullptr);
		{
			CApplicationContext context;
			EXPECT_EQ(registry.findCommand("early"), &early);
			EXPECT_EQ(registry.findCommand("btohr") != nullptr, true);
		}
		// The context's end takes the module's commands out of the registry.
		EXPECT_EQ(registry.findCommand("early"), nullptr);
		EXPECT_EQ(registry.findCommand("btohr"), nullptr);
	}
	*IVyxContext::_getInstance() = saved;
	ICommand::registerLocalCommands();
	EXPECT_NE(registry.findCommand("btohr"), nullptr);
}

TEST_F(CommandFixture, BoolVariableReadsItsWordsAndCallsBack)
{
	CVariablePtr<bool> var("test", "TestFlag", "a flag", &DebugFlag, false, onChange);
	EXPECT_EQ(var.Kind, ICommand::Variable);
	EXPECT_EQ(var.ArgumentsText, "[<value>]");
	struct
	{
		const char* line;
		bool flag;
		const char* printed;
	} cases[] = {
	    {"TestFlag", false, "Variable TestFlag = 0\n"}, {"TestFlag true", true, "Variable TestFlag = 1\n"},
	    {"TestFlag 0", false, "Variable TestFlag = 0\n"}, {"TestFlag yes", false, "Variable TestFlag = 0\n"},
	    {"TestFlag 1", true, "Variable TestFlag = 1\n"},  {"TestFlag false", false, "Variable TestFlag = 0\n"},
	};
	Changes = 0;
	for (auto& c : cases)
	{
		Out.clear();
		EXPECT_TRUE(run(c.line)) << c.line;
		EXPECT_EQ(DebugFlag, c.flag) << c.line;
		EXPECT_EQ(Out.texts(), std::vector<std::string>{c.printed}) << c.line;
	}
	EXPECT_EQ(Changes, 5); // every setting from text, recognised or not
	Out.clear();
	EXPECT_TRUE(run("TestFlag 1", true));
	EXPECT_EQ(Out.texts(), std::vector<std::string>{"1\n"});
	EXPECT_FALSE(run("TestFlag 1 2", true));

	uint32 number = 5;
	CVariablePtr<uint32> numberVar("test", "TestNumber", "a number", &number);
	EXPECT_TRUE(run("TestNumber 42"));
	EXPECT_EQ(number, 42u);
	EXPECT_TRUE(run("TestNumber -1"));
	EXPECT_EQ(number, 42u);
}

TEST_F(CommandFixture, UtilityCommands)
{
	struct
	{
		const char* line;
		const char* printed;
	} cases[] = {
	    {"btohr 8192", "8192 -> 8KB\n"},        {"btohr -1", "-1 -> 16777215TB\n"},
	    {"hrtob 10KB", "10KB -> 10240\n"},      {"stohr 180", "180 -> 3mn\n"},
	    {"stohr x", "x -> 0s\n"},               {"sleep 0", "Sleeping during 0 seconds\n"},
	    {"sleep -5", "Sleeping during -5 seconds\n"},
	};
	for (auto& c : cases)
	{
		Out.clear();
		EXPECT_TRUE(run(c.line)) << c.line;
		EXPECT_EQ(Out.texts(), std::vector<std::string>{c.printed}) << c.line;
	}
	// One argument too many: false and nothing printed by the command itself.
	for (const char* line : {"btohr 1 2", "hrtob 1 2", "stohr 1 2", "sleep 1 2", "system a b", "launchProgram a b c",
	                         "killProgram 1 2"})
	{
		Out.clear();
		EXPECT_FALSE(run(line, true)) << line;
		EXPECT_TRUE(Out.Lines.empty()) << line;
	}

	Out.clear();
	EXPECT_TRUE(run("system \"echo done > system.txt\""));
	std::string text;
	std::getline(std::ifstream("system.txt"), text);
	EXPECT_EQ(text, "done");
	EXPECT_TRUE(run("system \"exit 3\""));
	EXPECT_EQ(Out.texts(), (std::vector<std::string>{"Executing 'echo done > system.txt'\n",
	                                                   "End of Execution of 'echo done > system.txt'\n",
	                                                   "Executing 'exit 3'\n",
	                                                   "Execution of 'exit 3' failed with error code 3\n"}));
}
