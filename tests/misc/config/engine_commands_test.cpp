// The engine's console commands and variables as a console user meets them.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/variable.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

struct EngineCommands : testing::Test
{
	CLog Out{CLog::LOG_INFO};
	CRecordingDisplayer Lines{"OUT"};
	void SetUp() override
	{
		initDebugLogs();
		Out.addDisplayer(&Lines);
	}
	// Quiet by default, so the recorded lines hold the command's output without an echo to remove.
	// The displayer is emptied first, so the lines belong to this call alone.
	bool run(const std::string& line, bool quiet = true)
	{
		Lines.clear();
		return CCommandRegistry::getInstance().executeLine(line, Out, quiet);
	}
};

} // namespace

TEST_F(EngineCommands, RegisteredWithTheirTexts)
{
	// The texts are compared exactly, because a console user sees them in the help. A change of
	// wording in a command has to be repeated here.
	const struct
	{
		const char* name;
		const char* args;
		const char* help;
	} commands[] = {
	    {"btohr", "<int>", "Convert a bytes number into an human readable number"},
	    {"hrtob", "<hr>", "Convert a human readable number into a bytes number"},
	    {"stohr", "<int>", "Convert a second number into an human readable time"},
	    {"sleep", "<N>", "Freeze the service for N seconds (for debug purpose)"},
	    {"killProgram", "<pid>", "kill a program given the pid"},
	    {"displayMemlog", "[<NbLines>]", "displays the last N line of the log in memory"},
	    {"resetFilters", "[debug|info|warning|error|assert]", "disable all filters on Vyx loggers"},
	    {"displayFilterInfo", "[d|i|w|e]", "display filter on InfoLog"},
	    {"abort", "", "generate a abort()"},
	    {"iFileAccessLogDisplay", "", "Display file access logs"},
	    {"verboseAllTraffic", "", "Verbose the all-traffic logs"},
	    {"DisableVXDebug", "[<value>]",
	     "Disables generation and output of vxdebug logs (no code associated with the log generation is executed)"},
	    {"AvailableHDSpace", "[<value>]", "Hard drive space left in bytes"},
	    {"TotalPhysicalMemory", "[<value>]", "Total physical memory on this computer in bytes"},
	    {"OS", "[<value>]", "OS used"},
	};
	for (const auto& c : commands)
	{
		ICommand* cmd = ICommand::findCommand(c.name);
		// Stops the test on a missing command, since the checks below follow the pointer.
		ASSERT_NE(cmd, nullptr) << c.name;
		EXPECT_EQ(cmd->Category, "vyx") << c.name;
		EXPECT_EQ(cmd->ArgumentsText, c.args) << c.name;
		EXPECT_EQ(cmd->HelpText, c.help) << c.name;
	}
}

TEST_F(EngineCommands, ConversionOutputs)
{
	// A value exactly at the next unit keeps the smaller one: 1048576 prints as 1024KB and 3600
	// seconds as 60mn. Fractions are cut, so the largest 64-bit number, just under 16777216 TB,
	// prints as 16777215TB. In the other direction 2MB is 2 * 1024 * 1024 = 2097152, and a unit
	// without a number gives 0.
	const struct
	{
		const char* line;
		const char* printed;
	} cases[] = {
	    {"btohr 1048576", "1048576 -> 1024KB\n"},
	    {"btohr 7", "7 -> 7B\n"},
	    {"btohr 18446744073709551615", "18446744073709551615 -> 16777215TB\n"},
	    {"hrtob 2MB", "2MB -> 2097152\n"},
	    {"hrtob MB", "MB -> 0\n"},
	    {"stohr 3600", "3600 -> 60mn\n"},
	    {"stohr 259200", "259200 -> 3d\n"},
	};
	for (const auto& c : cases)
	{
		EXPECT_TRUE(run(c.line)) << c.line;
		EXPECT_EQ(Lines.texts(), std::vector<std::string>{c.printed}) << c.line;
	}
}

TEST_F(EngineCommands, LaunchProgramReportsTheEndOnlyWhenStarted)
{
	// The failure to start is reported in the text log and not in the command's own output, so it
	// needs a capture of its own.
	VXTEST::CTextLogCapture capture;
	EXPECT_TRUE(run("launchProgram ./no_such_program x"));
	// Only the starting line appears, and the command itself still counts as successful.
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"Executing './no_such_program' with argument 'x'\n"});
	EXPECT_TRUE(capture.contains("no_such_program"));

	// The argument text is handed over as words, not to a shell.
	EXPECT_TRUE(run("launchProgram /bin/echo \"a;touch injected.txt\""));
	// The end line names the same program and argument as the starting line and appears only for a
	// program that did start.
	EXPECT_EQ(Lines.texts(),
	          (std::vector<std::string>{"Executing '/bin/echo' with argument 'a;touch injected.txt'\n",
	                                    "End of Execution of '/bin/echo' with argument 'a;touch injected.txt'\n"}));
	// A shell would have taken the semicolon as the end of a command and run touch, so the file's
	// absence shows that the text stayed a plain argument.
	EXPECT_FALSE(std::filesystem::exists("injected.txt"));
}

TEST_F(EngineCommands, ComputedVariablesAnswer)
{
	EXPECT_TRUE(run("TotalPhysicalMemory", true));
	// One line has to be there before it is indexed.
	ASSERT_EQ(Lines.texts().size(), 1u);
	std::string total = Lines.texts()[0];
	EXPECT_NE(total.find('B'), std::string::npos) << total;
	EXPECT_TRUE(run("TotalPhysicalMemory 5", true));
	// The argument does not change a computed variable: the same total is printed before and
	// after. This also relies on the total staying constant between the calls.
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{total});
	EXPECT_TRUE(run("AvailableHDSpace /", true));
	// With this argument the variable answers with a fixed text instead of a size, and the command
	// still succeeds.
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"NoInfo\n"});
	EXPECT_TRUE(run("OS", true));
	ASSERT_EQ(Lines.texts().size(), 1u);
	// The recorded line includes its newline, so a size above 1 means that some name was printed.
	EXPECT_GT(Lines.texts()[0].size(), 1u);
}

TEST_F(EngineCommands, HeldVariablesAtLoad)
{
	EXPECT_TRUE(run("StdDisplayerColor", true));
	// This is the value at load, so the check holds only while no earlier test in the process has
	// changed it.
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"1\n"});
	// findCommand returns the command base class, and ConfigFileBound is read through the variable
	// class. The cast gives null for a command that is no variable, which the next check catches.
	auto* color = dynamic_cast<IVariable*>(ICommand::findCommand("StdDisplayerColor"));
	ASSERT_NE(color, nullptr);
	// This variable also offers stat, mean, min and max, while DisableVXDebug lists only a value
	// in the table of texts above.
	EXPECT_EQ(color->ArgumentsText, "[<value>|stat|mean|min|max]");
	EXPECT_EQ(color->HelpText, "Enable colors in std displayer");
	EXPECT_TRUE(color->ConfigFileBound);
	auto* disable = dynamic_cast<IVariable*>(ICommand::findCommand("DisableVXDebug"));
	ASSERT_NE(disable, nullptr);
	EXPECT_TRUE(disable->ConfigFileBound);
	auto* os = dynamic_cast<IVariable*>(ICommand::findCommand("OS"));
	ASSERT_NE(os, nullptr);
	// The value of OS is computed and not held, and it is not bound to the configuration file as
	// the two held variables are.
	EXPECT_FALSE(os->ConfigFileBound);
}

TEST_F(EngineCommands, EachCommandAndVariableIsItsNamedClass)
{
	// The names are those of the concrete classes. Renaming a class or changing how a variable is
	// declared shows up here even if the console behaviour stays the same.
	const std::pair<const char*, const char*> cases[] = {
	    {"assert", "VXMISC::vyx_assertClass"},
	    {"stop", "VXMISC::vyx_stopClass"},
	    {"displayMeasures", "VXMISC::vyx_displayMeasuresClass"},
	    {"btohr", "VXMISC::vyx_btohrClass"},
	    {"help", "VXMISC::vyx_helpClass"},
	    {"DisableVXDebug", "VXMISC::CVariablePtr<bool>"},
	    {"StdDisplayerColor", "VXMISC::CVariable<bool>"},
	    {"AvailableHDSpace", "VXMISC::AvailableHDSpaceClass"},
	    {"AvailablePhysicalMemory", "VXMISC::AvailablePhysicalMemoryClass"},
	    {"TotalPhysicalMemory", "VXMISC::TotalPhysicalMemoryClass"},
	    {"ProcessUsedMemory", "VXMISC::ProcessUsedMemoryClass"},
	    {"OS", "VXMISC::OSClass"},
	};
	for (const auto& [name, className] : cases)
	{
		ICommand* command = ICommand::findCommand(name);
		ASSERT_NE(command, nullptr) << name;
		int status = 0;
		// The pointer has to be dereferenced for typeid to give the class of the object and not
		// ICommand. With a null buffer the function allocates the result with malloc, so it is
		// released with free. On failure it returns null, which the comparison reports as a
		// mismatch.
		char* demangled = abi::__cxa_demangle(typeid(*command).name(), nullptr, nullptr, &status);
		// Not an ASSERT, so a mismatch still reaches the free below and the remaining names are
		// checked too.
		EXPECT_STREQ(demangled, className) << name;
		std::free(demangled);
	}
}
