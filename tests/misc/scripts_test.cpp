// The scripts' command lines: a wrong argument is refused before the script does its work (the fuzz
// script's libFuzzer reads a time or count it cannot parse as 0, no limit, and would run on for
// ever; the format script formatted every source where a check was meant; the tsan script's
// build stopped at a target it did not know); the demo script takes a relative --out from the
// folder it is run in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"
#include "removed_at_end.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace
{
// A folder for a script's run whose PATH holds dirname and the tool, which only leaves a mark: the
// script must not get that far.
struct CScriptRun
{
	CScriptRun(const std::string& name, const std::string& tool, const std::string& folder = "")
	    : Dir(VXTEST::workDir() / (name + "_script" + folder)), Bin(Dir / "bin"), Mark(Dir / "ran"),
	      Script(std::string(VYX_TEST_DATA_DIR) + "/../../scripts/" + name)
	{
		fs::create_directories(Bin);
		fs::create_symlink("/usr/bin/dirname", Bin / "dirname");
		std::ofstream(Bin / tool) << "#!/bin/sh\n: > '" << Mark.string() << "'\nexit 1\n";
		fs::permissions(Bin / tool, fs::perms::owner_all);
	}
	// With more, PATH goes on to those folders after the script's own.
	VXTEST::CProgramRun run(const std::vector<std::string>& args, const std::string& more = "") const
	{
		std::vector<std::string> all = {"/bin/bash", Script};
		all.insert(all.end(), args.begin(), args.end());
		return VXTEST::runProgram(all, Dir, {"PATH=" + Bin.string() + (more.empty() ? "" : ":" + more)});
	}
	fs::path Dir, Bin, Mark;
	std::string Script;
	VXTEST::CRemovedAtEnd Gone{{Dir}};
};
} // namespace

TEST(FuzzScript, AWrongArgumentIsRefusedBeforeTheBuild)
{
	const CScriptRun fuzz("fuzz", "cmake");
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
		const VXTEST::CProgramRun r = fuzz.run(c.Args);
		EXPECT_EQ(r.Status, 2) << r.Err;
		EXPECT_EQ(r.Err.rfind(c.Why, 0), 0u) << r.Err;
		EXPECT_FALSE(fs::exists(fuzz.Mark));
	}
	const VXTEST::CProgramRun help = fuzz.run({"--help"});
	EXPECT_EQ(help.Status, 0) << help.Err;
	EXPECT_EQ(help.Out.rfind("usage: scripts/fuzz", 0), 0u) << help.Out;
	EXPECT_FALSE(fs::exists(fuzz.Mark));
}

TEST(FormatScript, AnUnknownOptionChangesNothing)
{
	const CScriptRun format("format", "clang-format");
	for (const std::vector<std::string>& args : {std::vector<std::string>{"--chek"}, {"--check", "more"}, {"-i"}})
	{
		SCOPED_TRACE(args[0]);
		const VXTEST::CProgramRun r = format.run(args);
		EXPECT_EQ(r.Status, 2) << r.Err;
		EXPECT_EQ(r.Err.rfind("format: usage: scripts/format [--check]", 0), 0u) << r.Err;
		EXPECT_FALSE(fs::exists(format.Mark));
	}
}

TEST(FormatScript, SaysWhenClangFormatIsMissing)
{
	const CScriptRun format("format", "clang-format", "_without_clang_format");
	fs::remove(format.Bin / "clang-format");
	for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}})
	{
		SCOPED_TRACE(args.empty() ? "format" : args[0]);
		const VXTEST::CProgramRun r = format.run(args);
		EXPECT_EQ(r.Status, 2) << r.Err;
		EXPECT_EQ(r.Err.rfind("format: clang-format is not on PATH", 0), 0u) << r.Err;
		EXPECT_NE(r.Err.find("scripts/setup"), std::string::npos) << r.Err;
	}
}

// A clang-format that fails for another cause than its absence (here a .clang-format it cannot
// read) has its message shown, in both modes.
TEST(FormatScript, SaysWhatClangFormatFailedOn)
{
	const CScriptRun format("format", "clang-format", "_failing");
	std::ofstream(format.Bin / "clang-format") << "#!/bin/sh\necho 'unknown key' >&2\nexit 1\n";
	// The sources listed without a checkout.
	std::ofstream(format.Bin / "git") << "#!/bin/sh\nprintf 'a.cpp\\0b.h\\0'\n";
	fs::permissions(format.Bin / "git", fs::perms::owner_all);
	for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}})
	{
		SCOPED_TRACE(args.empty() ? "format" : args[0]);
		const VXTEST::CProgramRun r = format.run(args, "/usr/bin:/bin");
		EXPECT_EQ(r.Status, 2) << r.Err;
		EXPECT_EQ(r.Err, "format: clang-format failed: unknown key\n");
	}
}

TEST(TsanScript, TakesAProgramWithOrWithoutItsSuffixAndRefusesAnUnknownOne)
{
	const CScriptRun tsan("tsan", "cmake");
	// The configure passes; the build, whose targets it notes, fails.
	std::ofstream(tsan.Bin / "cmake") << "#!/bin/sh\necho \"$*\" >> '" << tsan.Mark.string()
	                                  << "'\n[ \"$1\" != --build ]\n";
	for (const std::vector<std::string>& args :
	     {std::vector<std::string>{"misc_tests", "sound"}, {"misc", "sound_tests"}})
	{
		SCOPED_TRACE(args[0]);
		fs::remove(tsan.Mark);
		const VXTEST::CProgramRun r = tsan.run(args);
		EXPECT_NE(r.Status, 0);
		std::ifstream in(tsan.Mark);
		const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_NE(calls.find(" misc_tests sound_tests\n"), std::string::npos) << calls;
	}
	fs::remove(tsan.Mark);
	const VXTEST::CProgramRun r = tsan.run({"misc", "nosuch_tests"});
	EXPECT_EQ(r.Status, 2) << r.Err;
	EXPECT_EQ(r.Err.rfind("tsan: no test program 'nosuch_tests'; the programs: misc ", 0), 0u) << r.Err;
	EXPECT_NE(r.Err.find(" export "), std::string::npos) << r.Err;
	EXPECT_FALSE(fs::exists(tsan.Mark));
}

// Every run checks the probe's reports: both must show, nothing else may, and a probe that was not
// built fails the run too. A project of the script, with stand-ins of cmake and the test programs.
TEST(TsanScript, PassesOnlyWhenTheProbeIsCaught)
{
	const fs::path dir = VXTEST::workDir() / "tsan_probe_script", root = dir / "project", bin = dir / "bin";
	const VXTEST::CRemovedAtEnd gone{{dir}};
	fs::create_directories(root / "scripts");
	fs::create_directories(root / "tests");
	fs::create_directories(root / "build/tsan/bin");
	fs::create_directories(bin);
	fs::copy_file(std::string(VYX_TEST_DATA_DIR) + "/../../scripts/tsan", root / "scripts/tsan");
	std::ofstream(root / "tests/CMakeLists.txt") << "vyx_add_module_tests(misc LIBS vyx::misc)\n";
	const auto program = [](const fs::path& path, const std::string& body)
	{
		std::ofstream(path) << "#!/bin/sh\n" << body;
		fs::permissions(path, fs::perms::owner_all);
	};
	program(bin / "cmake", "exit 0\n");
	program(root / "build/tsan/bin/misc_tests", "echo '[==========] 3 tests from 1 test suite ran.'\n");
	const std::string race = "WARNING: ThreadSanitizer: data race (pid=7)\n"
	                         "  Write of size 4 at 0x7b04 by main thread:\n"
	                         "    #0 (anonymous namespace)::bumpShared() probe.cpp:19 (tsan_probe_tests+0x1)\n\n"
	                         "SUMMARY: ThreadSanitizer: data race probe.cpp:19 in bumpShared\n";
	const std::string inversion = "WARNING: ThreadSanitizer: lock-order-inversion (potential deadlock) (pid=7)\n"
	                              "  Cycle in lock order graph: M0 (0x1) => M1 (0x2) => M0\n\n"
	                              "    #1 (anonymous namespace)::lockUnderEmission(_GObject*, void*) probe.cpp:38\n\n"
	                              "SUMMARY: ThreadSanitizer: lock-order-inversion (potential deadlock) in lock\n";
	const std::string other = "WARNING: ThreadSanitizer: data race (pid=7)\n"
	                          "    #0 g_main_dispatch gmain.c:3454 (libglib-2.0.so.0+0x1)\n\n"
	                          "SUMMARY: ThreadSanitizer: data race in g_main_dispatch\n";
	struct CCase
	{
		const char* What;
		bool Screen;
		std::string Reports;
		int Status;
		std::string Says;
	} cases[] = {
	    {"caught", true, race + inversion, 0,
	     "== tsan_probe_tests: the probe was caught: a data race naming bumpShared"},
	    {"no inversion", true, race, 1, "   missing: the lock-order inversion naming lockUnderEmission"},
	    {"no race", true, inversion, 1, "   missing: the data race naming bumpShared"},
	    {"another report", true, inversion + other + race, 1, "   1 reports the probe does not make"},
	    {"not built", false, "", 1, "== tsan_probe_tests: not built (the screen face is off"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.What);
		std::ofstream(root / "build/tsan/CMakeCache.txt") << (c.Screen ? "VYX_UI_SCREEN:INTERNAL=1\n" : "");
		std::ofstream(dir / "reports.txt") << c.Reports;
		program(root / "build/tsan/bin/tsan_probe_tests",
		        "cat '" + (dir / "reports.txt").string() +
		            "' >&2\necho '[==========] 2 tests from 1 test suite ran.'\n");
		const VXTEST::CProgramRun r =
		    VXTEST::runProgram({"/bin/bash", (root / "scripts/tsan").string(), "misc"}, dir,
		                       {"PATH=" + bin.string() + ":/usr/bin:/bin", "DISPLAY=:0", "TMPDIR=" + dir.string()});
		EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
		EXPECT_NE(r.Out.find("== misc_tests: 3 tests, passed, 0 reports"), std::string::npos) << r.Out;
		EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
	}
}

TEST(DemoScript, ARelativeOutIsTheRunFoldersAndTheDefaultTheProjects)
{
	if (!fs::is_directory("/usr/share/assimp/models"))
		GTEST_SKIP() << "no test models";
	// A project of the script and stand-ins of its release programs; the demo notes its --out.
	const fs::path dir = VXTEST::workDir() / "demo_script", root = dir / "project", run = dir / "run";
	const VXTEST::CRemovedAtEnd gone{{dir}};
	fs::create_directories(root / "scripts");
	fs::copy_file(std::string(VYX_TEST_DATA_DIR) + "/../../scripts/demo", root / "scripts/demo");
	const fs::path release = root / "build/release";
	fs::create_directories(release / "bin");
	fs::create_directories(release / "lib");
	fs::create_directories(release / "drivers/opengl");
	fs::create_directories(run);
	for (const char* f : {"bin/vyx_host", "bin/vyx_demo_particles", "lib/vyx_export.so", "lib/vyx_patch_converter.so",
	                      "lib/libmodel_inspector_dll_r.so"})
		std::ofstream(release / f) << "";
	const fs::path noted = dir / "out.txt";
	std::ofstream(release / "bin/vyx_demo") << "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --out ] && echo \"$2\" > '"
	                                        << noted.string() << "'; shift; done\n";
	fs::permissions(release / "bin/vyx_demo", fs::perms::owner_all);
	const auto demo = [&](const std::vector<std::string>& args)
	{
		std::vector<std::string> all = {"/bin/bash", (root / "scripts/demo").string()};
		all.insert(all.end(), args.begin(), args.end());
		fs::remove(noted);
		const VXTEST::CProgramRun r = VXTEST::runProgram(all, run);
		EXPECT_EQ(r.Status, 0) << r.Err;
		std::ifstream in(noted);
		std::string out;
		std::getline(in, out);
		return fs::path(out);
	};
	struct CCase
	{
		std::vector<std::string> Args;
		fs::path Out;
	} cases[] = {
	    {{"--out", "pictures"}, run / "pictures"},
	    {{"--out", "../elsewhere"}, run / "../elsewhere"},
	    {{"--out", (dir / "absolute").string()}, dir / "absolute"},
	    {{}, "build/release/demo"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Out);
		EXPECT_EQ(demo(c.Args), c.Out);
		// The folder made, and the report in it.
		const fs::path made = c.Out.is_absolute() ? c.Out : root / c.Out;
		EXPECT_TRUE(fs::exists(made / "report.txt"));
	}
	EXPECT_FALSE(fs::exists(root / "pictures"));
	// A wrong command line exits 2, as the host's does.
	for (const std::vector<std::string>& args : {std::vector<std::string>{"--out"}, {"--out", ""}, {"--frobnicate"}})
	{
		std::vector<std::string> all = {"/bin/bash", (root / "scripts/demo").string()};
		all.insert(all.end(), args.begin(), args.end());
		const VXTEST::CProgramRun r = VXTEST::runProgram(all, run);
		EXPECT_EQ(r.Status, 2) << args[0] << ": " << r.Err;
		EXPECT_NE(r.Err.find("usage: scripts/demo"), std::string::npos) << r.Err;
	}
}
