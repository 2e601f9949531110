// The fuzz script's command line: a wrong argument is refused before anything is built (libFuzzer
// reads a time or count it cannot parse as 0, no limit, and would run on for ever).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"
#include "test_support.h"

namespace fs = std::filesystem;

TEST(FuzzScript, AWrongArgumentIsRefusedBeforeTheBuild)
{
	// A PATH where the build tool only leaves a mark: the script must not get that far.
	const fs::path dir = VXTEST::workDir() / "fuzz_script", bin = dir / "bin", mark = dir / "built";
	fs::create_directories(bin);
	fs::create_symlink("/usr/bin/dirname", bin / "dirname");
	std::ofstream(bin / "cmake") << "#!/bin/sh\n: > '" << mark.string() << "'\nexit 1\n";
	fs::permissions(bin / "cmake", fs::perms::owner_all);
	const std::string script = std::string(VYX_TEST_DATA_DIR) + "/../../scripts/fuzz";
	struct CCase
	{
		std::vector<std::string> Args;
		std::string Why;
	} cases[] = {
	    {{"abc"}, "fuzz: SECONDS wants a whole number above 0, not 'abc'"},
	    {{"0"}, "fuzz: SECONDS wants a whole number above 0, not '0'"},
	    {{"-5"}, "fuzz: SECONDS wants a whole number above 0, not '-5'"},
	    {{"--runs"}, "fuzz: --runs needs a count"},
	    {{"--runs", "many"}, "fuzz: --runs wants a whole number above 0, not 'many'"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Args[0]);
		std::vector<std::string> args = {"/bin/bash", script};
		args.insert(args.end(), c.Args.begin(), c.Args.end());
		const VXTEST::CProgramRun r = VXTEST::runProgram(args, dir, {"PATH=" + bin.string()});
		EXPECT_EQ(r.Status, 2) << r.Err;
		EXPECT_EQ(r.Err.rfind(c.Why, 0), 0u) << r.Err;
		EXPECT_FALSE(fs::exists(mark));
	}
	const VXTEST::CProgramRun help = VXTEST::runProgram({"/bin/bash", script, "--help"}, dir, {"PATH=" + bin.string()});
	EXPECT_EQ(help.Status, 0) << help.Err;
	EXPECT_EQ(help.Out.rfind("usage: scripts/fuzz", 0), 0u) << help.Out;
	EXPECT_FALSE(fs::exists(mark));
}
