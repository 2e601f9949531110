// The utility as the command-line host loads it, beside its own stelvane.cfg, with the patch
// object class of the converter: a zone export driven by a script.
#include "stelvane_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host/scene_file.h"

extern char** environ;

using namespace VXSTELVANETEST;

namespace
{

std::string bytes(const fs::path& file)
{
	std::ifstream in(file, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the host in dir with the arguments; its exit status, its output in out.
int runHost(const fs::path& dir, const std::vector<std::string>& arguments, std::string& out)
{
	// The host's log and plug-in configuration in dir too, not in the user's state folder.
	std::vector<std::string> args{VYX_HOST_EXE, "--state-dir", dir.string()};
	args.insert(args.end(), arguments.begin(), arguments.end());
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	const std::string outPath = (dir / "host.out").string(), errPath = (dir / "host.err").string();
	posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// The host's registry lives in the test's directory; a sanitized host reports the plug-ins'
	// data as leaked once it unloads them at exit.
	std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir / "config").string(),
	                             "VYX_CONFIG_HOME=" + (dir / "config" / "vyx").string()};
	std::string asan = "ASAN_OPTIONS=detect_leaks=0";
	for (char** e = environ; *e; ++e)
	{
		const std::string v(*e);
		if (v.rfind("ASAN_OPTIONS=", 0) == 0)
			asan = v + ":detect_leaks=0";
		else if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("VYX_CONFIG_HOME=", 0) != 0)
			env.push_back(v);
	}
	env.push_back(asan);
	std::vector<char*> envp;
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	const fs::path old = fs::current_path();
	fs::current_path(dir);
	pid_t pid = 0;
	int status = -1;
	if (posix_spawn(&pid, VYX_HOST_EXE, &fa, nullptr, argv.data(), envp.data()) == 0)
		waitpid(pid, &status, 0);
	posix_spawn_file_actions_destroy(&fa);
	fs::current_path(old);
	out = bytes(dir / "host.out") + bytes(dir / "host.err");
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StelvaneHostTest : public CStelvaneTest
{
protected:
	// Runs the script as t.ms in dir with the converter and a copy of the utility beside a
	// stelvane.cfg of its own; the host's exit status, its output in out.
	static int runScript(const fs::path& dir, const std::string& script, std::string& out)
	{
		fs::create_directories(dir / "plugin");
		fs::copy_file(VYX_STELVANE_PLUGIN, dir / "plugin" / "stelvane_utility.so");
		fs::copy_file(pluginDir() / "stelvane.cfg", dir / "plugin" / "stelvane.cfg");
		std::ofstream(dir / "t.ms") << script;
		return runHost(dir,
		               {"--plugin", VYX_PATCH_CONVERTER, "--plugin", (dir / "plugin" / "stelvane_utility.so").string(),
		                "--script-file", "t.ms"},
		               out);
	}
};

} // namespace

TEST_F(StelvaneHostTest, ScriptExportsAZoneThroughTheLoadedPlugin)
{
	const fs::path dir = freshDir("host", {"o/zones", "o/zoneKests", "plugin", "config"});
	// A copy of the plug-in beside a stelvane.cfg of its own.
	fs::copy_file(VYX_STELVANE_PLUGIN, dir / "plugin" / "stelvane_utility.so");
	fs::copy_file(pluginDir() / "stelvane.cfg", dir / "plugin" / "stelvane.cfg");
	registerBank();
	INode* g = addZone("g", {{0, 0}, {1, 0}});
	(void)g;
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, (dir / "z.vxs").string(), &error)) << error;

	std::string out;
	const int status = runHost(
	    dir,
	    {"--plugin", VYX_PATCH_CONVERTER, "--plugin", (dir / "plugin" / "stelvane_utility.so").string(), "--scene",
	     "z.vxs", "--script", "VyxSetTileBank \"" + GetBankPathFromRegistry() + "\"", "--script",
	     "print (VyxKestExportZone $g \"o/g.kestzone\" #() false false)", "--script", "print (VyxKestGetCellSize())"},
	    out);
	ASSERT_EQ(status, 0) << out;
	EXPECT_NE(out.find("true"), std::string::npos) << out;
	EXPECT_NE(out.find("3.0"), std::string::npos) << out;
	EXPECT_TRUE(fs::exists(dir / "o" / "zones" / "g.zone")) << out;
	EXPECT_TRUE(fs::exists(dir / "o" / "zoneKests" / "g.kestzone")) << out;
	// The library said where it started, on the debug log.
	EXPECT_NE(bytes(dir / "log.log").find("Vyx Stelvane Utility: DllMain"), std::string::npos);
}

TEST_F(StelvaneHostTest, AFailedCallIsToldWithoutTheLogsFrame)
{
	const fs::path dir = freshDir("host_fail", {"plugin", "config"});
	fs::copy_file(VYX_STELVANE_PLUGIN, dir / "plugin" / "stelvane_utility.so");
	fs::copy_file(pluginDir() / "stelvane.cfg", dir / "plugin" / "stelvane.cfg");
	std::string out;
	const int status =
	    runHost(dir,
	            {"--plugin", VYX_PATCH_CONVERTER, "--plugin", (dir / "plugin" / "stelvane_utility.so").string(),
	             "--script", "VyxKestSetDirectory \"nowhere\""},
	            out);
	EXPECT_EQ(status, 1) << out;
	EXPECT_EQ(bytes(dir / "host.err"), "vyx_host: line 1: VyxKestSetDirectory \"nowhere\": returned false: "
	                                   "VyxKestSetDirectory: cannot enter nowhere: No such file or directory\n");
	// The log keeps the utility's own line.
	EXPECT_NE(bytes(dir / "log.log").find("KEST ERROR : VyxKestSetDirectory: cannot enter nowhere"), std::string::npos);
}

// A copied utility with no stelvane.cfg beside it and none of the user's: the failure is one line
// naming both places it looked and how to mend it; the log keeps what the file layer said.
TEST_F(StelvaneHostTest, AUtilityWithoutItsConfigurationNamesBothPlaces)
{
	const fs::path dir = freshDir("host_no_cfg", {"plugin", "config"});
	fs::copy_file(VYX_STELVANE_PLUGIN, dir / "plugin" / "stelvane_utility.so");
	registerBank();
	addZone("g", {{0, 0}, {1, 0}});
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, (dir / "z.vxs").string(), &error)) << error;
	std::string out;
	const int status =
	    runHost(dir,
	            {"--plugin", VYX_PATCH_CONVERTER, "--plugin", (dir / "plugin" / "stelvane_utility.so").string(),
	             "--scene", "z.vxs", "--script", "VyxKestExportZone $g \"g.kestzone\" #() false false"},
	            out);
	EXPECT_EQ(status, 1) << out;
	const std::string own = (dir / "config" / "vyx" / "stelvane.cfg").string();
	EXPECT_EQ(bytes(dir / "host.err"),
	          "vyx_host: line 1: VyxKestExportZone $g \"g.kestzone\" #() false false: returned "
	          "false: no stelvane.cfg: looked for " +
	              own + ", then " + (dir / "plugin" / "stelvane.cfg").string() +
	              "; copy the installed one (lib/stelvane.cfg) to " + own + " and edit it there\n");
	// The listener and the log keep the utility's own texts.
	EXPECT_NE(bytes(dir / "host.out").find("Error: can't load the config file stelvane.cfg"), std::string::npos);
	EXPECT_NE(bytes(dir / "log.log").find("Error loading the config file stelvane.cfg: "), std::string::npos);
	// The settings' getters answer undefined, and fail the same way.
	for (const std::string call : {"VyxKestGetCellSize()", "VyxKestGetSnap()"})
	{
		EXPECT_EQ(runHost(dir,
		                  {"--plugin", VYX_PATCH_CONVERTER, "--plugin",
		                   (dir / "plugin" / "stelvane_utility.so").string(), "--script", "print (" + call + ")"},
		                  out),
		          1)
		    << out;
		EXPECT_NE(bytes(dir / "host.out").find("\n" + call + ": undefined\nundefined\n"), std::string::npos);
		EXPECT_EQ(bytes(dir / "host.err"),
		          "vyx_host: line 1: " + call + ": reported an error: no stelvane.cfg: looked for " + own + ", then " +
		              (dir / "plugin" / "stelvane.cfg").string() + "; copy the installed one (lib/stelvane.cfg) to " +
		              own + " and edit it there\n");
	}
}

// A stelvane.cfg of the user's that is no plain file is passed over for the one beside the utility,
// as a warning of each call that reads it, once for a call that reads it twice.
TEST_F(StelvaneHostTest, AUsersFileThatIsNoPlainFileIsPassedOverAndTold)
{
	const fs::path dir = freshDir("host_passed_over", {"o/zones", "o/zoneKests", "plugin", "config/vyx/stelvane.cfg"});
	fs::copy_file(VYX_STELVANE_PLUGIN, dir / "plugin" / "stelvane_utility.so");
	fs::copy_file(pluginDir() / "stelvane.cfg", dir / "plugin" / "stelvane.cfg");
	registerBank();
	addZone("g", {{0, 0}, {1, 0}});
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, (dir / "z.vxs").string(), &error)) << error;
	std::string out;
	ASSERT_EQ(
	    runHost(dir,
	            {"--plugin", VYX_PATCH_CONVERTER, "--plugin", (dir / "plugin" / "stelvane_utility.so").string(),
	             "--scene", "z.vxs", "--script", "VyxSetTileBank \"" + GetBankPathFromRegistry() + "\"", "--script",
	             "VyxKestExportZone $g \"o/g.kestzone\" #() false false", "--script", "print (VyxKestGetCellSize())"},
	            out),
	    0)
	    << out;
	EXPECT_NE(bytes(dir / "host.out").find("\n3.0\n"), std::string::npos) << out;
	EXPECT_TRUE(fs::exists(dir / "o" / "zoneKests" / "g.kestzone")) << out;
	const std::string passedOver = "warning: File \"" + (dir / "config" / "vyx" / "stelvane.cfg").string() +
	                               "\" is passed over: it is a folder; \"" +
	                               (dir / "plugin" / "stelvane.cfg").string() + "\" is read in its place\n";
	EXPECT_EQ(bytes(dir / "host.err"),
	          "vyx_host: script 2, line 1: VyxKestExportZone $g \"o/g.kestzone\" #() false false: " + passedOver +
	              "vyx_host: script 3, line 1: VyxKestGetCellSize(): " + passedOver);
}

// A utility installed deep, under folders of non-ASCII names past 256 bytes in all, reads the
// stelvane.cfg beside it, not one of a folder above it.
TEST_F(StelvaneHostTest, AUtilityInstalledDeepReadsTheConfigurationBesideIt)
{
	const fs::path dir = freshDir("host_deep", {"config"});
	fs::path lib = dir;
	for (int i = 0; i < 6; ++i)
	{
		lib /= "d\xc3\xa9p\xc3\xb4t 'vyx' " + std::string(40, char('a' + i));
		// A grid of another size in each folder above, which a cut path would find.
		fs::create_directories(lib);
		std::ofstream(lib / "stelvane.cfg")
		    << "cell_size = 7.0;\nsnap = 0.1;\nzone_snapeshot_res = 64;\nprimitive_class_filename = \"\";\n";
	}
	lib /= "lib";
	ASSERT_GT(lib.string().size(), 300u);
	fs::create_directories(lib);
	fs::copy_file(VYX_STELVANE_PLUGIN, lib / "stelvane_utility.so");
	fs::copy_file(pluginDir() / "stelvane.cfg", lib / "stelvane.cfg");
	std::string out;
	ASSERT_EQ(runHost(dir,
	                  {"--plugin", VYX_PATCH_CONVERTER, "--plugin", (lib / "stelvane_utility.so").string(), "--script",
	                   "print (VyxKestGetCellSize())"},
	                  out),
	          0)
	    << out;
	EXPECT_EQ(bytes(dir / "host.out"), "VyxKestGetCellSize(): 3.0\n3.0\n") << out;
}

// One converted grid given for all nine cells of a transition: each cell's zone is that grid's,
// whatever its patch object the conversion made.
TEST_F(StelvaneHostTest, ATransitionOfOneGridInEveryCellExportsIt)
{
	const fs::path dir = freshDir("host_transition", {"config"});
	std::string out;
	ASSERT_EQ(
	    runScript(dir,
	              "m = QuadPatch length:3 width:3 lengthsegs:3 widthsegs:3 name:\"Mat\" pos:[1.5, 1.5, 0]\n"
	              "addModifier m (Vyx_Convert())\n"
	              "VyxKestExportMaterial m \"grass.material\" false false\n"
	              "n = #(m, m, m, m, m, m, m, m, m)\n"
	              "VyxKestExportTransition n \"t.transition\" \"grass.material\" \"grass.material\" false false\n",
	              out),
	    0)
	    << out;
	EXPECT_NE(out.find("VyxKestExportTransition n \"t.transition\" \"grass.material\" \"grass.material\" false false: "
	                   "true"),
	          std::string::npos)
	    << out;
	const std::string zone = bytes(dir / "grass.zone");
	ASSERT_FALSE(zone.empty());
	for (int k = 0; k < 9; ++k)
		EXPECT_EQ(bytes(dir / ("t-" + std::to_string(k) + ".zone")), zone) << k;
	EXPECT_TRUE(fs::exists(dir / "t.transition"));
}

// A reason longer than the log keeps of a line: whole on the failure line when the utility printed
// it whole, else cut between words with a mark.
TEST_F(StelvaneHostTest, AFailureLineCarriesALongReasonWhole)
{
	const std::string folder(120, 'f');
	const fs::path dir = freshDir("host_long", {"config", folder});
	std::string name;
	while (name.size() < 260)
		name += "a long name ";
	const std::string material = folder + "/grass.material";
	const std::string quoted = "\"" + material + "\"";
	std::string out;
	EXPECT_EQ(
	    runScript(dir,
	              "m = QuadPatch length:3 width:3 lengthsegs:3 widthsegs:3 pos:[1.5, 1.5, 0]\n"
	              "addModifier m (Vyx_Convert())\n"
	              "VyxKestExportMaterial m " +
	                  quoted + " false false\nVyxKestCheckZoneWithTransition m " + quoted +
	                  " 0 false\ns = QuadPatch length:3 width:3 lengthsegs:2 widthsegs:2 pos:[1.5, 1.5, 0] name:\"" +
	                  name + "\"\naddModifier s (Vyx_Convert())\nVyxKestCheckZoneWithMaterial s " + quoted + " false\n",
	              out),
	    1)
	    << out;
	const std::string err = bytes(dir / "host.err");
	EXPECT_NE(err.find("t.ms, line 4: VyxKestCheckZoneWithTransition m " + quoted +
	                   " 0 false: returned false: Error while loading the file " + material + " : " + material +
	                   ": Vyx XML Syntax error : root node has the wrong name : \"KEST_MATERIAL\" should have "
	                   "\"KEST_TRANSITION\"\n"),
	          std::string::npos)
	    << err;
	// Logged only: cut after a whole word, with a mark.
	const std::string told = "t.ms, line 7: VyxKestCheckZoneWithMaterial s " + quoted + " false: returned false: ";
	const size_t at = err.find(told);
	ASSERT_NE(at, std::string::npos) << err;
	const std::string reason = err.substr(at + told.size(), err.find('\n', at) - at - told.size());
	const std::string whole = "patch " + name + " does not fit the material";
	ASSERT_GT(reason.size(), 6u);
	const std::string kept = reason.substr(0, reason.size() - 6);
	EXPECT_EQ(reason.substr(kept.size()), " [...]") << reason;
	EXPECT_GT(kept.size(), 200u) << reason;
	EXPECT_EQ(whole.rfind(kept, 0), 0u) << reason;
	EXPECT_EQ(whole[kept.size()], ' ') << reason;
}
