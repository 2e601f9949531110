#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "maths_test_stream.h"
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
	// Runs a line; the echo of the executed line is checked once and dropped elsewhere.
	bool run(const std::string& line, bool quiet = false)
	{
		const size_t before = Out.Lines.size();
		bool ok = ICommand::executeLine(line, Log, quiet);
		if (!quiet && Out.Lines.size() > before && Out.Lines[before].Text == "Executing command : '" + line + "'\n")
			Out.Lines.erase(Out.Lines.begin() + before);
		return ok;
	}
};

bool DebugFlag = false;
int Changes = 0;
void onChange(IVariable&)
{
	++Changes;
}

} // namespace

TEST_F(CommandFixture, SplittingQuotesEscapesAndSemicolons)
{
	CCommandRegistry& registry = CCommandRegistry::getInstance();
	CEcho raw("rawArgs");
	registry.setControlChars("rawArgs", false);
	struct Case
	{
		const char* Line;
		std::vector<TCommandLine> Commands;
	};
	const Case cases[] = {
	    {"", {}},
	    {" \t\r\n", {}},
	    {"a; b \"x y\"; c", {{"a", "a", {}}, {"b", " b \"x y\"", {"x y"}}, {"c", " c", {}}}},
	    {"e a\\;b \"c;d\" x\\\\y \"\\n\\\"\"",
	     {{"e", "e a\\;b \"c;d\" x\\\\y \"\\n\\\"\"", {"a;b", "c;d", "x\\y", "\n\""}}}},
	    {"e \"q\"rest \"\" z", {{"e", "e \"q\"rest \"\" z", {"q", "rest", "z"}}}},
	    {";; a;;b;", {{"a", " a", {}}, {"b", "b", {}}}},
	    {"e x;y", {{"e", "e x", {"x"}}, {"y", "y", {}}}},
	    // A quote inside a plain word is an ordinary character.
	    {"e a\"b c\"", {{"e", "e a\"b c\"", {"a\"b", "c\""}}}},
	    {"rawArgs \"a b\" c;d\\e; f", {{"rawArgs", "rawArgs \"a b\" c;d\\e; f", {"\"a", "b\"", "c;d\\e;", "f"}}}},
	};
	for (const Case& c : cases)
	{
		std::vector<TCommandLine> commands;
		std::string error;
		ASSERT_TRUE(registry.splitLine(c.Line, commands, error)) << c.Line;
		ASSERT_EQ(commands.size(), c.Commands.size()) << c.Line;
		for (size_t i = 0; i < commands.size(); ++i)
		{
			EXPECT_EQ(commands[i].Name, c.Commands[i].Name) << c.Line;
			EXPECT_EQ(commands[i].RawText, c.Commands[i].RawText) << c.Line;
			EXPECT_EQ(commands[i].Args, c.Commands[i].Args) << c.Line;
		}
	}
	const std::pair<const char*, const char*> errors[] = {
	    {"e \"open", "Missing end quote character \""},
	    {"e \"a\\", "Missing character after the backslash \\ character"},
	    {"e a\\", "Missing character after the backslash \\ character"},
	    {"e a\\t", "Unknown escape code '\\t'"},
	    {"e \"\\;\"", "Unknown escape code '\\;'"},
	};
	for (auto [line, message] : errors)
	{
		std::vector<TCommandLine> commands;
		std::string error;
		EXPECT_FALSE(registry.splitLine(line, commands, error)) << line;
		EXPECT_EQ(error, message) << line;
	}
	registry.setControlChars("rawArgs", true);
	EXPECT_TRUE(registry.controlCharsEnabled("rawArgs"));
}

TEST_F(CommandFixture, ExecutingLinesRunsEveryCommandAndReports)
{
	CEcho a("a"), b("b"), c("c");
	EXPECT_TRUE(ICommand::executeLine("a; b \"x y\"; c", Log, false));
	EXPECT_EQ(Out.texts(), (std::vector<std::string>{"Executing command : 'a; b \"x y\"; c'\n", "echo 0\n", "echo 1\n",
	                                                 "echo 0\n"}));
	EXPECT_EQ(b.Raw, " b \"x y\"");
	EXPECT_EQ(b.Args, std::vector<std::string>{"x y"});
	EXPECT_EQ(c.Raw, " c");

	// Nothing runs when the line cannot be split; texts from the line are never formats.
	Out.clear();
	c.Args = {"untouched"};
	EXPECT_FALSE(run("c; a \"%s%n"));
	EXPECT_FALSE(run("c; a \"%s%n", true));
	EXPECT_EQ(c.Args, std::vector<std::string>{"untouched"});
	EXPECT_TRUE(run("   "));
	CEcho bad("badUse", false);
	CThrower thrower;
	EXPECT_FALSE(run("nowhere%s; a"));
	EXPECT_FALSE(run("badUse x"));
	EXPECT_FALSE(run("badUse x", true));
	EXPECT_FALSE(ICommand::executeLine("thrower", Log, true));
	EXPECT_EQ(Out.texts(), (std::vector<std::string>{"Missing end quote character \"\n",
	                                                 "Command 'nowhere%s' not found, try 'help'\n", "echo 0\n",
	                                                 "echo 1\n", "Bad command usage, try 'help badUse'\n", "echo 1\n",
	                                                 "Command 'thrower' thrown an exception :\n", "boom\n"}));
}

namespace
{
// A named handler whose commands record what they were given.
struct CHandler : ICommandsHandler
{
	CHandler(const std::string& name, bool result = true) : Name(name), Result(result) {}
	const std::string& getHandlerClassName() const override
	{
		static const std::string className = "CHandler";
		return className;
	}
	const std::string& getHandlerName() const override { return Name; }
	void fillCommandList(TCommandHandlerCommands& commands) override
	{
		commands["go"] = {"go somewhere", "<where>"};
		commands["gone"] = {"went", ""};
	}
	bool execute(const std::string& raw, const std::string& command, const std::vector<std::string>& args, CLog&, bool,
	             bool) override
	{
		Calls.push_back(command + "|" + raw + "|" + (args.empty() ? "" : args[0]));
		return Result;
	}
	std::string Name;
	bool Result;
	std::vector<std::string> Calls;
};
} // namespace

TEST_F(CommandFixture, NamedHandlersRegisterAndRunObjectCommands)
{
	CCommandRegistry& registry = CCommandRegistry::getInstance();
	VXTEST::CAssertCounter counter;
	{
		CHandler first("ship"), twin("ship"), other("boat", false);
		first.registerHandler();
		first.registerHandler(); // already registered: nothing
		twin.registerHandler();  // refused, with a warning
		other.registerHandler();
		EXPECT_TRUE(registry.isObjectName("ship"));
		EXPECT_TRUE(ICommand::isObjectName("boat"));
		ASSERT_EQ(registry.getHandlerClasses().count("CHandler"), 1u);
		EXPECT_EQ(registry.getHandlerClasses().at("CHandler").InstanceCount, 2u);
		EXPECT_EQ(registry.getHandlerClasses().at("CHandler")._Commands.size(), 2u);

		CEcho e("e");
		EXPECT_TRUE(run("ship.go far; nobody.go"));
		EXPECT_EQ(first.Calls, std::vector<std::string>{"go|ship.go far|far"});
		EXPECT_EQ(Out.texts(), (std::vector<std::string>{"Command 'nobody.go' : can't found object named 'nobody'\n"}));
		// A failed object command prints nothing more and stops later object commands.
		EXPECT_FALSE(run("boat.go; ship.gone; e"));
		EXPECT_EQ(first.Calls.size(), 1u);
		EXPECT_FALSE(run("missing; ship.go"));
		EXPECT_EQ(first.Calls.size(), 1u);

		twin.unregisterHandler(); // never registered: nothing
		other.unregisterHandler();
		EXPECT_FALSE(registry.isObjectName("boat"));
		EXPECT_EQ(registry.getHandlerClasses().at("CHandler").InstanceCount, 1u);
	}
	// The last handler's destructor removes the class record.
	EXPECT_EQ(registry.getHandlerClasses().count("CHandler"), 0u);
	EXPECT_FALSE(registry.isObjectName("ship"));
	EXPECT_EQ(counter.count(), 0u);
}

TEST_F(CommandFixture, CompletionOfNamesAndObjectCommands)
{
	CEcho alpha("zqAlpha"), alps("zqalps"), beta("zqBeta");
	CHandler ship("zqship");
	ship.registerHandler();
	struct Case
	{
		std::string Line;
		std::string Completed;
		std::vector<std::string> Printed;
	};
	const Case cases[] = {
	    {"zqb", "zqBeta ", {}},
	    {"run zqsh", "run zqship.", {}},
	    {"zqship.go", "zqship.go", {"(Matching command not unique)\n"}},
	    {"zqship.gon", "zqship.gone ", {}},
	    {"zqAL", "zqALp", {"(Matching command not unique)\n"}},
	    {"zqALp", "zqALp", {"(Matching command not unique)\n", "Matching commands:\n zqAlpha zqalps\n"}},
	    {"zqx", "zqx", {"No matching command\n"}},
	    {"nobody.g", "nobody.g", {"No matching command\n"}},
	};
	for (const Case& c : cases)
	{
		Out.clear();
		std::string line = c.Line;
		ICommand::completeLine(line, Log);
		EXPECT_EQ(line, c.Completed) << c.Line;
		EXPECT_EQ(Out.texts(), c.Printed) << c.Line;
	}
}

TEST_F(CommandFixture, CommandListNamesAndKinds)
{
	CCommandRegistry& registry = CCommandRegistry::getInstance();
	VXTEST::CByteStream out;
	registry.writeCommandList(out);
	std::vector<TCommandListEntry> expected;
	for (auto& entry : registry.getCommands())
		expected.push_back({entry.first, entry.second->Kind});
	out.rewindForReading();
	std::vector<TCommandListEntry> read;
	out.serialCont(read);
	ASSERT_EQ(read.size(), expected.size());
	bool sawVariable = false, sawCommand = false;
	for (size_t i = 0; i < read.size(); ++i)
	{
		EXPECT_EQ(read[i].Name, expected[i].Name);
		EXPECT_EQ(read[i].Kind, expected[i].Kind);
		sawVariable |= read[i].Kind == ICommand::Variable;
		sawCommand |= read[i].Kind == ICommand::Command;
	}
	EXPECT_TRUE(sawVariable && sawCommand);
	// Upper case sorts first; reading discards the list and leaves the registry alone.
	EXPECT_LT(read.front().Name, read.back().Name);
	out.seek(0, IStream::begin);
	registry.writeCommandList(out);
	EXPECT_EQ(registry.getCommands().size(), expected.size());

	// A count larger than the bytes left is refused.
	VXTEST::CByteStream bad(std::vector<uint8>{0, 0, 0, 0x40, 1, 0, 0, 0});
	EXPECT_THROW(registry.writeCommandList(bad), EStream);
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

	for (auto [name, form] :
	     std::vector<std::pair<std::string, bool>>{{"", false}, {"Help", false}, {"help", true}, {"1st", true}})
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
	    {"TestFlag", false, "Variable TestFlag = 0\n"},   {"TestFlag true", true, "Variable TestFlag = 1\n"},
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
	EXPECT_EQ(Changes, 4); // only the recognised texts set the flag and call back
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
	    {"btohr 8192", "8192 -> 8KB\n"},
	    {"btohr -1", "-1 -> 16777215TB\n"},
	    {"hrtob 10KB", "10KB -> 10240\n"},
	    {"stohr 180", "180 -> 3mn\n"},
	    {"stohr x", "x -> 0s\n"},
	    {"sleep 0", "Sleeping during 0 seconds\n"},
	    {"sleep -5", "Sleeping during -5 seconds\n"},
	};
	for (auto& c : cases)
	{
		Out.clear();
		EXPECT_TRUE(run(c.line)) << c.line;
		EXPECT_EQ(Out.texts(), std::vector<std::string>{c.printed}) << c.line;
	}
	// One argument too many: false and nothing printed by the command itself.
	for (const char* line :
	     {"btohr 1 2", "hrtob 1 2", "stohr 1 2", "sleep 1 2", "system a b", "launchProgram a b c", "killProgram 1 2"})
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
	EXPECT_EQ(Out.texts(), (std::vector<std::string>{
	                           "Executing 'echo done > system.txt'\n", "End of Execution of 'echo done > system.txt'\n",
	                           "Executing 'exit 3'\n", "Execution of 'exit 3' failed with error code 3\n"}));
}

TEST_F(CommandFixture, OwnedBoolVariableKeepsItsStatistics)
{
	Changes = 0;
	CVariable<bool> var("test", "TestOwned", "owned flag", true, 0, false, onChange, false);
	EXPECT_EQ(Changes, 0); // no callback for the default
	EXPECT_EQ(var.ArgumentsText, "[<value>|stat|mean|min|max]");
	EXPECT_EQ(var.Kind, ICommand::Variable);
	EXPECT_EQ(var.statText(), "TestOwned=1 Min=1 Max=1");
	struct Case
	{
		const char* Line;
		bool Quiet;
		const char* Printed;
	};
	const Case cases[] = {
	    {"TestOwned", false, "Variable TestOwned = 1\n"},
	    {"TestOwned 0", false, "Variable TestOwned = 0\n"},
	    {"TestOwned min", false, "Variable TestOwned = 0\n"},
	    {"TestOwned max", true, "1\n"},
	    {"TestOwned mean", true, "0\n"},
	    {"TestOwned yes", false, "Variable TestOwned = 0\n"},
	    {"TestOwned MIN", true, "0\n"},
	    {"TestOwned stat", false, "TestOwned=0 Min=0 Max=1\n"},
	};
	for (const Case& c : cases)
	{
		Out.clear();
		EXPECT_TRUE(run(c.Line, c.Quiet)) << c.Line;
		EXPECT_EQ(Out.texts(), std::vector<std::string>{c.Printed}) << c.Line;
	}
	EXPECT_EQ(Changes, 1); // only "0" set the value
	EXPECT_FALSE(var.get());
	EXPECT_FALSE(run("TestOwned 1 0", true));
	EXPECT_FALSE(var.get());

	// A statistics text above 80 characters comes in lines of at most 80.
	CVariable<bool> longName("test", "TestAVariableWhoseNameIsLongEnoughToPushItsStatisticsTextOverEightyChars", "",
	                         false);
	Out.clear();
	EXPECT_TRUE(run("TestAVariableWhoseNameIsLongEnoughToPushItsStatisticsTextOverEightyChars stat"));
	const std::string stat = longName.statText();
	ASSERT_GT(stat.size(), 80u);
	EXPECT_EQ(Out.texts(), (std::vector<std::string>{stat.substr(0, 80) + "\n", stat.substr(80) + "\n"}));
}
