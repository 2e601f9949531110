#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

struct CHelpSubject : ICommand
{
	CHelpSubject(const char* category, const char* name, const char* help, const char* args)
	    : ICommand(category, name, help, args)
	{
	}
	bool execute(const std::string&, const std::vector<std::string>&, CLog&, bool, bool) override { return true; }
};

struct CRobot : ICommandsHandler
{
	explicit CRobot(const std::string& name) : Name(name) {}
	const std::string& getHandlerClassName() const override
	{
		static const std::string className = "CRobotHelp";
		return className;
	}
	const std::string& getHandlerName() const override { return Name; }
	void fillCommandList(TCommandHandlerCommands& commands) override
	{
		commands["walk"] = {"walk around", "<steps>\n<speed>\n"};
		commands["zzhalt"] = {"stop at once", ""};
	}
	bool execute(const std::string&, const std::string&, const std::vector<std::string>&, CLog&, bool, bool) override
	{
		return true;
	}
	std::string Name;
};

struct HelpFixture : testing::Test
{
	CLog Log;
	CRecordingDisplayer Out;
	void SetUp() override
	{
		IVyxContext::getInstance();
		Log.addDisplayer(&Out);
	}
	// The lines help prints for one argument (none when empty).
	std::vector<std::string> help(const std::string& arg, bool* result = nullptr)
	{
		ICommand* cmd = CCommandRegistry::getInstance().findCommand("help");
		EXPECT_NE(cmd, nullptr);
		Out.clear();
		std::vector<std::string> args;
		if (!arg.empty())
			args.push_back(arg);
		const bool ok = cmd ? cmd->execute("help " + arg, args, Log, false, true) : false;
		if (result)
			*result = ok;
		std::vector<std::string> lines;
		for (const std::string& t : Out.texts())
			lines.push_back(t.substr(0, t.size() - 1));
		return lines;
	}
};

bool has(const std::vector<std::string>& lines, const std::string& line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST_F(HelpFixture, ListsCategoriesAndCategoryContents)
{
	CHelpSubject a("zzcat", "zzfirst", "first help", ""), b("zzcat", "zzsecond", "second help", "");
	const std::vector<std::string> top = help("");
	ASSERT_GE(top.size(), 5u);
	EXPECT_EQ(top[0], "Help commands:");
	EXPECT_EQ(top[1], "- help all");
	EXPECT_TRUE(has(top, "- help vyx"));
	EXPECT_TRUE(has(top, "- help zzcat"));
	EXPECT_EQ(top[top.size() - 2], "- help <wildcard>");
	EXPECT_EQ(top.back(), "- help <command name>");

	EXPECT_EQ(help("zzcat"),
	          (std::vector<std::string>{"Displaying commands and variables from category: zzcat",
	                                    " 0 zzfirst        : first help", " 1 zzsecond       : second help"}));

	// A name that is both a category and a command shows the category.
	CHelpSubject both("zzboth", "zzboth", "a command", "");
	EXPECT_EQ(help("zzboth")[0], "Displaying commands and variables from category: zzboth");

	bool ok = true;
	CCommandRegistry::getInstance().findCommand("help")->execute("help a b", {"a", "b"}, Log, false, true);
	Out.clear();
	ok = CCommandRegistry::getInstance().findCommand("help")->execute("help a b", {"a", "b"}, Log, false, true);
	EXPECT_FALSE(ok);
	EXPECT_TRUE(Out.Lines.empty());
}

TEST_F(HelpFixture, CommandUsageAndUnknownNames)
{
	CHelpSubject two("zzcat", "zztwolines", "two lines", "<a>\n<b>\n"), none("zzcat", "zznoargs", "no args", "");
	EXPECT_EQ(help("zztwolines"), (std::vector<std::string>{"two lines", "usage: zztwolines <a>", "<b>"}));
	EXPECT_EQ(help("zznoargs"), (std::vector<std::string>{"no args", "usage: zznoargs "}));
	EXPECT_EQ(help("zznothing"),
	          (std::vector<std::string>{
	              "'zznothing' is not a command, category or wildcard. Type 'help' for more information"}));
}

TEST_F(HelpFixture, HandlerClassesObjectsAndWildcards)
{
	CRobot robo("zzrobo");
	robo.registerHandler();

	EXPECT_EQ(help("CRobotHelp"),
	          (std::vector<std::string>{"CRobotHelp      :", "  walk           : walk around",
	                                    "  zzhalt         : stop at once",
	                                    " Here is a list of the 1 named instance of this class", "  zzrobo         "}));
	EXPECT_EQ(help("zzrobo"),
	          (std::vector<std::string>{"  walk           : walk around", "  zzhalt         : stop at once"}));
	EXPECT_EQ(help("CRobotHelp.zzhalt"),
	          (std::vector<std::string>{"CRobotHelp::zzhalt", "usage: <instanceName>.zzhalt  : stop at once"}));
	EXPECT_EQ(help("zzrobo.zzhalt"),
	          (std::vector<std::string>{"zzrobo.zzhalt", "usage: zzrobo.zzhalt  : stop at once"}));
	// A class command reached by its bare name.
	EXPECT_EQ(help("walk"), (std::vector<std::string>{"walk around", "usage: walk <steps>", "<speed>"}));
	// A class, a dot and a command it lacks falls through to the end.
	EXPECT_EQ(help("CRobotHelp.fly").back(),
	          "'CRobotHelp.fly' is not a command, category or wildcard. Type 'help' for more information");

	CHelpSubject z("zzcat", "zzwild", "wild one", "");
	EXPECT_EQ(help("zz*"), (std::vector<std::string>{
	                           "Displaying commands, variables and objects matching wildcard: 'zz*'",
	                           " Global commands and variables :", " 0 zzwild         : wild one",
	                           " Named objects instances : <name> : <className>", "  zzrobo         : 'CRobotHelp'",
	                           " Class commands :", "  CRobotHelp::zzhalt         : stop at once"}));

	const std::vector<std::string> all = help("all");
	const size_t count = CCommandRegistry::getInstance().getCommands().size();
	EXPECT_EQ(all[0], "Displaying all " + std::to_string(count) + " variables and commands: ");
	EXPECT_TRUE(has(all, "CRobotHelp      :"));
	EXPECT_TRUE(has(all, "  walk           : walk around"));
	EXPECT_TRUE(has(all, "Listing named object instance : <name> : <className>"));
	EXPECT_EQ(all.back(), " zzrobo         : CRobotHelp");
	EXPECT_GE(all.size(), 1 + count + 3 + 1 + 1);
	robo.unregisterHandler();
}
