#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "host/scene_file.h"
#include "host/sdk.h"
#include "host_import.h"
#include "removed_at_end.h"
#include "run_program.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/file.h"

namespace
{
const std::string BoxScene = std::string(VYX_TEST_DATA_DIR) + "/host/box.vxs";
const std::string TestModels = "/usr/share/assimp/models";

using CRun = VXTEST::CProgramRun;

std::string slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// Runs a program (the host, or a shell that runs it) in the test's folder, the host's log and
// plug-in configuration there, not the user's.
CRun runHere(const std::vector<std::string>& args)
{
	return VXTEST::runProgram(args, std::filesystem::current_path(),
	                          {"XDG_STATE_HOME=" + std::filesystem::absolute("state").string()});
}

CRun runHost(std::vector<std::string> args)
{
	args.insert(args.begin(), VYX_HOST_EXE);
	return runHere(args);
}

// As runHere, for a host that unloads a plug-in at exit: a sanitized host reports what the
// plug-in's libraries keep (its logs among them) as leaked then.
CRun runWithPlugin(const std::vector<std::string>& args)
{
	const char* asan = std::getenv("ASAN_OPTIONS");
	return VXTEST::runProgram(
	    args, std::filesystem::current_path(),
	    {"XDG_STATE_HOME=" + std::filesystem::absolute("state").string(),
	     std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
}

int countNodes(INode* n)
{
	int c = n->IsRootNode() ? 0 : 1;
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		c += countNodes(n->GetChildNode(i));
	return c;
}

int countFaces(INode* n)
{
	int c = 0;
	if (auto* t = dynamic_cast<TriObject*>(n->GetObjectRef()))
		c += t->mesh.getNumFaces();
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		c += countFaces(n->GetChildNode(i));
	return c;
}
} // namespace

TEST(HostCli, LoadsSceneAndPluginRunsScriptsPrintsListenerSaves)
{
	std::ofstream("job.ms") << "-- from a file\ntestSay \"from a file\"\nprint (testAdd 2 3)\n";
	CRun r = runHost({"--scene", BoxScene, "--plugin", VYX_TEST_UTILITY, "--script", "testSay (testNodeName $Box01)",
	                  "--script-file", "job.ms", "--script", "print $.name", "--save", "out.vxs"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	// Each primitive call has its result line after what it printed.
	EXPECT_EQ(r.Out, "testNodeName $Box01: \"Box01\"\nBox01\ntestSay (testNodeName $Box01): true\n"
	                 "from a file\ntestSay \"from a file\": true\ntestAdd 2 3: 5\n5\n\"Box01\"\n");
	EXPECT_EQ(r.Err, "");

	Interface* ip = GetCOREInterface();
	std::string error;
	ASSERT_TRUE(LoadSceneFile(ip, "out.vxs", &error)) << error;
	INode* box = ip->GetINodeByName("Box01");
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->GetNodeTM(0).GetTrans(), Point3(5, 0, 0));
	EXPECT_EQ(slurp("out.vxs"), slurp(BoxScene)); // the fixture is in the writer's own form
	ip->ResetScene();
}

// A script file saved by an editor that starts it with a UTF-8 byte order mark runs as it is.
TEST(HostCli, ScriptFileWithAByteOrderMarkRuns)
{
	std::ofstream("marked.ms") << "\xEF\xBB\xBFtestSay \"marked\"\ntestAdd 1\n";
	CRun r = runHost({"--plugin", VYX_TEST_UTILITY, "--script-file", "marked.ms"});
	EXPECT_EQ(r.Status, 1);
	// The mark is no part of the first call, and the lines count as they did.
	EXPECT_EQ(r.Out, "marked\ntestSay \"marked\": true\n");
	EXPECT_EQ(r.Err, "vyx_host: marked.ms, line 2: testAdd 1: Argument count error: testAdd wanted 2, got 1\n");
}

// A call written over several lines has one result line, and a failed one one line of its own,
// each quoting the call with its line ends and indentation as single spaces.
TEST(HostCli, ACallOverSeveralLinesIsToldOnOne)
{
	std::ofstream("lines.ms") << "testAdd 2 (3 +\n\t4)\ntestSay #(\n\t\"a\",\r\n\t\"b\"\n)\n";
	CRun r = runHost({"--plugin", VYX_TEST_UTILITY, "--script-file", "lines.ms"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "testAdd 2 (3 + 4): 9\n");
	EXPECT_EQ(
	    r.Err,
	    "vyx_host: lines.ms, line 3: testSay #( \"a\", \"b\" ): Unable to convert: #(\"a\", \"b\") to type: String\n");
}

// What a message quotes of a script or a file shows a control byte, and a byte of no UTF-8
// character, as \xNN: no line on standard error sends the terminal a control sequence.
TEST(HostCli, AFailureLineShowsControlBytesAndBytesOfNoCharacterAsTheirCodes)
{
	std::ofstream("esc.ms") << "testAdd \"a\x1b[31m\xe9 \xc3\xa9\"\n";
	CRun r = runHost({"--plugin", VYX_TEST_UTILITY, "--script-file", "esc.ms"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: esc.ms, line 1: testAdd \"a\\x1b[31m\\xe9 \xc3\xa9\": Argument count error: testAdd "
	                 "wanted 2, got 1\n");
}

// The comments at a continued call's line ends are no part of the line that tells it: on one line
// they would hide the rest of the call. A "--" inside a string stays.
TEST(HostCli, ACallOverSeveralLinesIsToldWithoutItsComments)
{
	std::ofstream("noted.ms") << "testAdd 2 ( -- the sum\n\t3 + -- of two\n\t4)\n"
	                             "testSay #(\n\t\"a--b\", -- first\r\n\t-- a line of its own\n\t\"c\" -- last\n)\n";
	CRun r = runHost({"--plugin", VYX_TEST_UTILITY, "--script-file", "noted.ms"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "testAdd 2 ( 3 + 4): 9\n");
	EXPECT_EQ(r.Err, "vyx_host: noted.ms, line 4: testSay #( \"a--b\", \"c\" ): Unable to convert: #(\"a--b\", \"c\") "
	                 "to type: String\n");
}

// The state folder's log stays bounded: past its size at a run's start it becomes log.log.1 (the
// one before goes) and the run starts a new one; below it, runs add to it.
TEST(HostCli, TheLogIsRotatedAtItsSize)
{
	namespace fs = std::filesystem;
	fs::create_directories("rotated");
	const std::string log = "rotated/log.log", old = "rotated/log.log.1";
	std::ofstream(old) << "the oldest";
	const std::string full(1024 * 1024, 'x');
	std::ofstream(log) << full;
	EXPECT_EQ(runHost({"--state-dir", "rotated", "--plugin", VYX_TEST_UTILITY, "--script", "print 1"}).Status, 0);
	EXPECT_EQ(slurp(old), full);
	EXPECT_LT(fs::exists(log) ? fs::file_size(log) : 0, 64u * 1024);
	// Below the size, runs add to it.
	std::ofstream(log) << "small\n";
	EXPECT_EQ(runHost({"--state-dir", "rotated", "--plugin", VYX_TEST_UTILITY, "--script", "print 1"}).Status, 0);
	EXPECT_EQ(slurp(log).rfind("small\n", 0), 0u);
	EXPECT_EQ(slurp(old), full);
	// The viewer's runs share it.
	std::ofstream(log) << full << "viewer";
	runHost({"--state-dir", "rotated", "--view", "missing.shape", "--shot", "x.png"});
	EXPECT_EQ(slurp(old), full + "viewer");
	fs::remove_all("rotated");
}

// Within a run too: a run that logs megabytes keeps log.log and log.log.1 near the size, and the
// numbered backups an earlier roll-over left go.
TEST(HostCli, ALongRunKeepsTheLogAndOneBackup)
{
	namespace fs = std::filesystem;
	fs::create_directories("long");
	std::ofstream("long/log000.log") << "left by an earlier run";
	const CRun r = runWithPlugin(
	    {VYX_HOST_EXE, "--state-dir", "long", "--plugin", VYX_TEST_LOGGING, "--script", "sharerLog 30000"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	std::vector<std::string> logs;
	for (const fs::directory_entry& e : fs::directory_iterator("long"))
		if (e.is_regular_file())
			logs.push_back(e.path().filename().string());
	std::sort(logs.begin(), logs.end());
	EXPECT_EQ(logs, (std::vector<std::string>{"log.log", "log.log.1"}));
	EXPECT_LE(fs::file_size("long/log.log"), 1100u * 1024);
	EXPECT_LE(fs::file_size("long/log.log.1"), 1100u * 1024);
	EXPECT_GE(fs::file_size("long/log.log.1"), 1024u * 1024);
	fs::remove_all("long");
}

// A script that moves the working folder moves neither the later script files, the save nor the
// plug-ins' configuration folder.
TEST(HostCli, CommandLinePathsAreTakenFromTheStartFolder)
{
	std::filesystem::create_directory("moved");
	std::ofstream("second.ms") << "print \"second\"\n";
	CRun r = runHost({"--scene", BoxScene, "--plugin", VYX_TEST_UTILITY, "--state-dir", "state", "--script",
	                  "testEnterFolder \"moved\"", "--script-file", "second.ms", "--save", "saved.vxs", "--script",
	                  "testPlugCfgDir()"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out, "testEnterFolder \"moved\": true\n\"second\"\ntestPlugCfgDir(): \"" +
	                     std::filesystem::absolute("state/plugcfg").string() + "\"\n");
	EXPECT_EQ(slurp("saved.vxs"), slurp(BoxScene));
	EXPECT_FALSE(std::filesystem::exists("moved/saved.vxs"));
	std::filesystem::remove_all("moved");
}

#ifdef VYX_EXPORT_PLUGIN
// A function of an installed plug-in not loaded says which plug-in to load; one no plug-in has
// keeps the plain message.
TEST(HostCli, UnknownFunctionNamesThePluginThatHasIt)
{
	CRun r = runHost({"--scene", BoxScene, "--script", "VyxExportShape $Box01 \"box.shape\""});
	EXPECT_EQ(r.Status, 1);
	EXPECT_NE(r.Err.find("unknown function VyxExportShape: it is in a plug-in, add --plugin " +
	                     std::string(VYX_EXPORT_PLUGIN) + "\n"),
	          std::string::npos)
	    << r.Err;
	EXPECT_FALSE(std::filesystem::exists("box.shape"));
	r = runHost({"--scene", BoxScene, "--script", "noSuchFunction 1"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_NE(r.Err.find("unknown function noSuchFunction\n"), std::string::npos) << r.Err;
	// Loaded, the plug-in's function runs.
	r = runWithPlugin({VYX_HOST_EXE, "--plugin", VYX_EXPORT_PLUGIN, "--scene", BoxScene, "--script",
	                   "VyxExportShape $Box01 \"box.shape\""});
	EXPECT_EQ(r.Status, 0) << r.Err;
	std::filesystem::remove("box.shape");
}
#endif

#ifdef VYX_EXPORT_PLUGIN
// A water plane the export refuses is told with the water export's reason, not as no mesh.
TEST(HostCli, RefusedWaterPlaneNamesItsReason)
{
	const std::string plane = "p = Plane length:2 width:3 name:\"Lake\"\np.material = VyxMaterial bWater:true "
	                          "bEnableSlot_1:true bEnableSlot_5:true bEnableSlot_6:true tTexture_1:(Bitmaptexture "
	                          "filename:\"sky.tga\") tTexture_5:(Bitmaptexture filename:\"bump.tga\") ";
	const struct
	{
		const char* Maps;
		const char* Why;
	} cases[] = {
	    {"", "displace map is not a valid bitmap (when exporting water node : Lake)"},
	    {"tTexture_6:(Bitmaptexture filename:\"bump.tga\")", "bump map and displacement map should not be the same"},
	    {"tTexture_6:(Bitmaptexture filename:\"d.tga\") bEnableSlot_7:true tTexture_7:(Bitmaptexture "
	     "filename:\"s.tga\")",
	     "diffuse map found, but no mapping has been applied (when exporting water node : Lake)"},
	};
	for (const auto& c : cases)
	{
		const CRun r = runWithPlugin({VYX_HOST_EXE, "--plugin", VYX_EXPORT_PLUGIN, "--script",
		                              plane + c.Maps + "\nVyxExportShape $Lake \"lake.shape\""});
		EXPECT_EQ(r.Status, 1) << c.Why;
		EXPECT_NE(r.Err.find(c.Why), std::string::npos) << r.Err;
		EXPECT_EQ(r.Err.find("it is no mesh"), std::string::npos) << r.Err;
		EXPECT_FALSE(std::filesystem::exists("lake.shape"));
	}
}
#endif

// An enumeration out of its values is refused naming the parameter and the values; one in them is set.
TEST(HostCli, MaterialEnumerationOutOfRangeIsNamed)
{
	const std::string why = "iShaderType: 0 is out of range, valid values are 1 to 8";
	for (const char* script : {"VyxMaterial iShaderType:0", "m = VyxMaterial()\nm.iShaderType = 0"})
	{
		SCOPED_TRACE(script);
		CRun r = runHost({"--script", script});
		EXPECT_EQ(r.Status, 1);
		EXPECT_NE(r.Err.find(why), std::string::npos) << r.Err;
	}
	CRun r = runHost({"--script", "m = VyxMaterial iShaderType:9"});
	EXPECT_NE(r.Err.find("iShaderType: 9 is out of range"), std::string::npos) << r.Err;
	r = runHost({"--script", "m = VyxMaterial iShaderType:8\nprint m.iShaderType"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(r.Out.find("8\n"), std::string::npos) << r.Out;

	// The other enumerations too, on a material made or one a scene file gave back.
	r = runHost({"--script", "b = Box name:\"B\"\nb.material = VyxMaterial()", "--save", "m.vxs"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	struct CCase
	{
		const char* Set;
		const char* Why;
	} cases[] = {{"iShaderType = 0", "iShaderType: 0 is out of range, valid values are 1 to 8"},
	             {"iBlendDestFunc = 11", "iBlendDestFunc: 11 is out of range, valid values are 1 to 10"},
	             {"iRgbOperation_3 = 7", "iRgbOperation_3: 7 is out of range, valid values are 1 to 6"},
	             {"iAlphaArg1Operand_1 = 2", "iAlphaArg1Operand_1: 2 is out of range, valid values are 3 to 4"},
	             {"iTextureShader_4 = 17", "iTextureShader_4: 17 is out of range, valid values are 0 to 16"}};
	for (const CCase& c : cases)
		for (const std::string& start : {std::string("--script"), std::string("--scene")})
		{
			SCOPED_TRACE(start + " " + c.Set);
			const std::string set = std::string("$B.material.") + c.Set;
			r = start == "--scene" ? runHost({"--scene", "m.vxs", "--script", set})
			                       : runHost({"--script", "b = Box name:\"B\"\nb.material = VyxMaterial()\n" + set});
			EXPECT_EQ(r.Status, 1);
			EXPECT_NE(r.Err.find(c.Why), std::string::npos) << r.Err;
		}
	r = runHost({"--scene", "m.vxs", "--script", "$B.material.iRgbArg2_1 = 0\n$B.material.iConstantAlpha_2 = 0"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	std::filesystem::remove("m.vxs");
}

// A script given as a scene is told to go with --script-file; a damaged scene file is not.
TEST(HostCli, ScriptGivenAsSceneNamesScriptFile)
{
	std::ofstream("given.ms") << "VyxExportShape $'1' \"out/box.shape\"\n";
	std::ofstream("cut.ms") << slurp(BoxScene).substr(0, 200);
	std::ofstream("other.txt") << "VyxExportShape $'1' \"out/box.shape\"\n";
	struct CCase
	{
		std::string File;
		bool Hint;
	} cases[] = {{"given.ms", true}, {"cut.ms", false}, {"other.txt", false}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.File);
		CRun r = runHost({"--scene", c.File});
		EXPECT_EQ(r.Status, 1);
		EXPECT_NE(r.Err.find(c.File + ":"), std::string::npos) << r.Err;
		EXPECT_EQ(r.Err.find("(a script: scripts go with --script-file)") != std::string::npos, c.Hint) << r.Err;
	}
	EXPECT_NE(runHost({"--scene", "given.ms"}).Err.find("\"vyx-scene\" expected, found \"VyxExportShape\""),
	          std::string::npos);
	for (const char* f : {"given.ms", "cut.ms", "other.txt"})
		std::filesystem::remove(f);
}

TEST(HostCli, FailuresExitOneWithTheReason)
{
	std::ofstream("cut.vxs") << slurp(BoxScene).substr(0, 200);
	std::filesystem::create_directory("taken.vxs");
	struct CCase
	{
		std::vector<std::string> Args;
		std::string Why;
	} cases[] = {
	    {{"--scene", "missing.vxs"}, "missing.vxs: cannot be opened: No such file or directory"},
	    {{"--scene", "cut.vxs"}, "cut.vxs:"},
	    {{"--plugin", VYX_TEST_BAD_VERSION}, "wrong plug-in version"},
	    {{"--plugin", VYX_TEST_MISSING_ENTRY}, "missing plug-in entry point"},
	    {{"--scene", BoxScene, "--script", "noSuchFunction 1"}, "unknown function noSuchFunction"},
	    {{"--plugin", VYX_TEST_UTILITY, "--script", "testAdd 1"}, "Argument count error"},
	    {{"--script", "mergeMAXFile \"cut.vxs\""}, "cut.vxs:"},
	    {{"--script-file", "missing.ms"}, "missing.ms: cannot be opened: No such file or directory"},
	    {{"--script", "mergeMAXFile \"none.vxs\""}, "none.vxs: cannot be opened: No such file or directory"},
	    // A save that cannot be made says why.
	    {{"--scene", BoxScene, "--save", "missing/s.vxs"},
	     "missing/s.vxs: cannot be written: No such file or directory"},
	    {{"--scene", BoxScene, "--save", "taken.vxs"}, "vyx_host: taken.vxs: cannot be written: it is a folder"},
	    {{"--scene", BoxScene, "--save", "."}, "vyx_host: .: cannot be written: it is a folder"},
	    {{"--import", "missing.obj"}, "vyx_host: missing.obj: cannot be opened: No such file or directory\n"},
	    // A folder is no file: named, not read as an empty one.
	    {{"--script-file", "."}, "vyx_host: .: cannot be opened: it is a folder"},
	    {{"--scene", "."}, "vyx_host: .: cannot be opened: it is a folder"},
	    {{"--import", "."}, "vyx_host: .: cannot be opened: it is a folder"},
	    // The library is named once, as given.
	    {{"--plugin", "./missing.so"}, "vyx_host: ./missing.so: cannot open shared object file"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Args[0] + " " + (c.Args.size() > 1 ? c.Args[1] : ""));
		CRun r = runHost(c.Args);
		EXPECT_EQ(r.Status, 1);
		EXPECT_NE(r.Err.find(c.Why), std::string::npos) << r.Err;
	}
	// What the script printed before it failed is still shown.
	CRun r = runHost({"--plugin", VYX_TEST_UTILITY, "--script", "testSay \"before\"\ntestAdd 1"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "before\ntestSay \"before\": true\n");
	EXPECT_EQ(r.Err, "vyx_host: line 2: testAdd 1: Argument count error: testAdd wanted 2, got 1\n");
	// A statement left open is told at the line where the text ends.
	r = runHost({"--script", "print (\nprint 2\n"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: line 2: print 2: Syntax error: ')' expected\n");
	// What the reader refuses is told as the other failures are, its control bytes shown; nothing runs.
	std::ofstream("control.ms") << "print 1\nprint \x7f\n";
	r = runHost({"--script-file", "control.ms"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "");
	EXPECT_EQ(r.Err, "vyx_host: control.ms, line 2: print \\x7f: Syntax error: unexpected '\\x7f'\n");
}

// A folder the host cannot make is named as the command line gave it, with the reason.
TEST(HostCli, UnmadeFoldersAreNamedAsGiven)
{
	const std::string model = TestModels + "/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
	if (!std::filesystem::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	std::ofstream("plain") << "a file";
	std::filesystem::create_directories("st");
	std::ofstream("st/textures") << "a file";
	const std::string held = "vyx_host: " + model + ": texture *0 held in BoxTextured.glb: the folder ";
	struct
	{
		std::vector<std::string> Args;
		std::string Err;
	} cases[] = {
	    {{"--state-dir", "plain/state", "--scene", BoxScene},
	     "vyx_host: cannot make the state folder plain/state: Not a directory\n"},
	    {{"--import", model, "--texture-dir", "plain/tex"}, held + "plain/tex cannot be written: Not a directory\n"},
	    {{"--import", model, "--texture-dir", "./plain/../plain"},
	     held + "./plain/../plain cannot be written: Not a directory\n"},
	    // The folder of its own that the import writes into, in the state folder.
	    {{"--import", model, "--state-dir", "st"},
	     held + "st/textures/BoxTextured.glb cannot be written: Not a directory\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Args[1]);
		CRun r = runHost(c.Args);
		EXPECT_EQ(r.Status, 1);
		EXPECT_EQ(r.Err, c.Err);
	}
	std::filesystem::remove_all("st");
	std::filesystem::remove("plain");
}

// A script whose values would take more memory together than the host lets them stops at that
// line, as a failed script does: what it printed is shown, the scripts after it do not run, the
// scene is not saved.
TEST(HostCli, AScriptThatWouldTakeTooMuchMemoryStopsAtItsLine)
{
	std::ofstream("c_mem.ms") << "s = \"0123456789abcdef\"\nfor i = 1 to 19 do s = s + s\nprint \"built\"\na = #()\n"
	                             "for i = 1 to 400 do append a (s + \"!\")\nprint a.count\n";
	std::filesystem::remove("mem.vxs");
	CRun r = runHost({"--scene", BoxScene, "--script-file", "c_mem.ms", "--script", "print 2", "--save", "mem.vxs"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "\"built\"\n");
	EXPECT_EQ(r.Err.rfind("vyx_host: c_mem.ms, line 5: for i = 1 to 400 do append a (s + \"!\"): -- Too much memory: "
	                      "the script's values would take ",
	                      0),
	          0u)
	    << r.Err;
	EXPECT_TRUE(r.Err.ends_with(" bytes; at most 1073741824\n")) << r.Err;
	EXPECT_FALSE(std::filesystem::exists("mem.vxs"));
}

// Many failed calls (megabytes of lines, which the host keeps aside) are all told at the end, in order.
TEST(HostCli, EveryFailedCallOfALongLoopIsToldInOrder)
{
	constexpr int Calls = 30000;
	CRun r =
	    runHost({"--plugin", VYX_TEST_UTILITY, "--script",
	             "for i = 1 to " + std::to_string(Calls) + " do testEnterFolder \"missing\"\ntestEnterFolder \"gone\"",
	             "--script", "testAdd 1"});
	EXPECT_EQ(r.Status, 1);
	const std::string one = "vyx_host: script 1, line 1: testEnterFolder \"missing\": returned false\n";
	std::string expected;
	for (int i = 0; i < Calls; ++i)
		expected += one;
	expected += "vyx_host: script 1, line 2: testEnterFolder \"gone\": returned false\n"
	            "vyx_host: script 2, line 1: testAdd 1: Argument count error: testAdd wanted 2, got 1\n";
	EXPECT_TRUE(r.Err == expected) << r.Err.size() << " bytes, " << expected.size() << " expected; its end: "
	                               << r.Err.substr(r.Err.size() - std::min<size_t>(r.Err.size(), 300));
}

// A loop of more failed calls than are kept: the first lines and the last ones are told, with how
// many were left out between them; the temporary folder keeps nothing once the run ends.
TEST(HostCli, ALoopOfTooManyFailedCallsTellsTheFirstAndTheLast)
{
	VXTEST::CRemovedAtEnd removed{{"spill"}};
	std::filesystem::create_directory("spill");
	constexpr int Kept = 100000, More = 50000, Last = 1000;
	const std::string script = "for i = 1 to " + std::to_string(Kept) + " do testEnterFolder \"kept\"\n" +
	                           "for i = 1 to " + std::to_string(More) + " do testEnterFolder \"missing\"\n" +
	                           "testEnterFolder \"gone\"";
	CRun r =
	    VXTEST::runProgram({VYX_HOST_EXE, "--plugin", VYX_TEST_UTILITY, "--script", script, "--script", "testAdd 1"},
	                       std::filesystem::current_path(),
	                       {"XDG_STATE_HOME=" + std::filesystem::absolute("state").string(),
	                        "TMPDIR=" + std::filesystem::absolute("spill").string()});
	EXPECT_EQ(r.Status, 1);
	// Of the last lines, all but the two after the loop are its.
	const std::string kept = "vyx_host: script 1, line 1: testEnterFolder \"kept\": returned false\n";
	std::string expected;
	for (int i = 0; i < Kept; ++i)
		expected += kept;
	expected += "vyx_host: ... " + std::to_string(More - (Last - 2)) + " failure lines left out ...\n";
	for (int i = 0; i < Last - 2; ++i)
		expected += "vyx_host: script 1, line 2: testEnterFolder \"missing\": returned false\n";
	expected += "vyx_host: script 1, line 3: testEnterFolder \"gone\": returned false\n"
	            "vyx_host: script 2, line 1: testAdd 1: Argument count error: testAdd wanted 2, got 1\n";
	EXPECT_TRUE(r.Err == expected) << r.Err.size() << " bytes, " << expected.size() << " expected; from the " << Kept
	                               << "th line: " << r.Err.substr(std::min(r.Err.size(), Kept * kept.size()), 300);
	EXPECT_TRUE(std::filesystem::is_empty("spill"));
}

// A scene file of the host given to --import is told to go with --scene, known by its first record as
// the scene reader knows it, whatever its name; a model named as a scene file is still imported.
TEST(HostCli, SceneFileGivenToImportPointsToScene)
{
	const std::string scene = slurp(BoxScene);
	std::ofstream("box.obj", std::ios::binary) << scene;
	std::ofstream("spaced.vxs", std::ios::binary) << "\r\n  \n\tvyx-scene 1\r\n" << scene.substr(scene.find('\n') + 1);
	// Damaged past its first record: a scene file still, whose damage --scene tells.
	std::ofstream("cut.vxs", std::ios::binary) << "vyx-scene 1\n";
	for (const std::string& file :
	     {BoxScene, std::string("box.obj"), std::string("spaced.vxs"), std::string("cut.vxs")})
	{
		SCOPED_TRACE(file);
		CRun r = runHost({"--import", file, "--list"});
		EXPECT_EQ(r.Status, 1);
		EXPECT_EQ(r.Out, "");
		EXPECT_EQ(r.Err, "vyx_host: " + file + ": a scene file of the host: open it with --scene\n");
		r = runHost({"--scene", file, "--list"});
		EXPECT_EQ(r.Status, file == "cut.vxs" ? 1 : 0) << r.Err;
	}
	std::ofstream("square.vxs") << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
	                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
	                               "end_header\n0 0 0\n1 0 0\n1 1 0\n3 0 1 2\n";
	const CRun r = runHost({"--import", "square.vxs", "--list"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(r.Out.find("\t1 triangle\n"), std::string::npos) << r.Out;
}

// A file the export wrote, given where a model or a scene is wanted, is named as what it holds with
// where it goes, not as a model no reader takes or a scene of a wrong first record.
TEST(HostCli, AnExportedFileGivenAsModelOrSceneIsNamed)
{
	{
		VX3D::CAnimation animation;
		VXMISC::COFile f("walk.anim");
		animation.serial(f);
	}
	{
		VX3D::CTileFarBank far;
		VXMISC::COFile f("land.farbank");
		far.serial(f);
	}
	const struct
	{
		std::string File, Kind;
	} cases[] = {
	    {"walk.anim", "an animation, an exported file, not %s (an animation goes with --anim)"},
	    {"land.farbank", "a far tile bank, an exported file, not %s (the viewer shows its tiles in its test "
	                     "landscape, from the veget_ keys of model_inspector.cfg)"},
	};
	for (const auto& c : cases)
		for (const std::string& option : {std::string("--import"), std::string("--scene")})
		{
			SCOPED_TRACE(option + " " + c.File);
			const CRun r = runHost({option, c.File, "--list"});
			std::string kind = c.Kind;
			kind.replace(kind.find("%s"), 2, option == "--import" ? "a model" : "a scene of the host");
			EXPECT_EQ(r.Status, 1);
			EXPECT_EQ(r.Out, "");
			EXPECT_EQ(r.Err, "vyx_host: " + c.File + ": holds " + kind + "\n");
		}
	for (const char* f : {"walk.anim", "land.farbank"})
		std::filesystem::remove(f);
}

// An endless or huge file is refused unread, named with the reason; a script may come through a
// pipe, read up to a bound.
TEST(HostCli, EndlessOrHugeInputIsRefusedUnread)
{
	for (const char* huge : {"huge.vxs", "huge.ms"})
	{
		std::ofstream(huge) << "vyx-scene 1\n";
		std::filesystem::resize_file(huge, uintmax_t(16) << 30);
	}
	using namespace std::string_literals;
	std::ofstream("nul.ms", std::ios::binary) << "print \"a\0b\"\nprint 2\n"s;
	const std::string host = VYX_HOST_EXE;
	struct CCase
	{
		std::vector<std::string> Args;
		std::string Err;
	} cases[] = {
	    {{host, "--scene", "/dev/zero", "--list"}, "vyx_host: /dev/zero: cannot be opened: it is no plain file\n"},
	    {{host, "--scene", "huge.vxs", "--list"},
	     "vyx_host: huge.vxs: too large a scene file (17179869184 bytes; at most 1073741824)\n"},
	    {{host, "--script", "mergeMAXFile \"/dev/zero\""},
	     "vyx_host: line 1: mergeMAXFile \"/dev/zero\": mergeMAXFile: /dev/zero: cannot be opened: it is no plain "
	     "file\n"},
	    {{host, "--script", "mergeMAXFile \"huge.vxs\""},
	     "vyx_host: line 1: mergeMAXFile \"huge.vxs\": mergeMAXFile: huge.vxs: too large a scene file (17179869184 "
	     "bytes; at most 1073741824)\n"},
	    {{host, "--script-file", "/dev/zero"},
	     "vyx_host: /dev/zero: cannot be opened: it is neither a plain file nor a pipe\n"},
	    {{host, "--script-file", "huge.ms"},
	     "vyx_host: huge.ms: too large a script (17179869184 bytes; at most 16777216)\n"},
	    {{"/bin/bash", "-c", "exec \"$0\" --script-file <(head -c 16777217 /dev/zero)", host},
	     "vyx_host: /dev/fd/63: too large a script (more than 16777216 bytes)\n"},
	    // A NUL is no script text: nothing runs.
	    {{host, "--script-file", "nul.ms"},
	     "vyx_host: nul.ms, line 1: print \"a\\x00b\": Syntax error: unexpected '\\x00'\n"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Args[1] + " " + c.Args[2]);
		const CRun r = runHere(c.Args);
		EXPECT_EQ(r.Status, 1);
		EXPECT_EQ(r.Err, c.Err);
		EXPECT_EQ(r.Out, "");
	}
	const CRun r = runHere({"/bin/bash", "-c", "exec \"$0\" --script-file <(printf 'print 7\\n')", host});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out, "7\n");
	for (const char* f : {"huge.vxs", "huge.ms", "nul.ms"})
		std::filesystem::remove(f);
}

// Memory that runs out as a file is read is told as the file's error, not as an exception.
TEST(HostCli, MemoryRunningOutIsTheFilesError)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "a sanitized host does not run under a memory limit";
#endif
	// Within the bounds, past the memory the host is given: a scene read whole (400 MB), a script
	// of 16 million statements, whose tokens take 16 bytes each (200 MB).
	std::ofstream{"zero.vxs"};
	std::filesystem::resize_file("zero.vxs", uintmax_t(900) << 20);
	{
		std::ofstream script("many.ms", std::ios::binary);
		const std::string statements(size_t(1) << 20, ';');
		for (int i = 0; i < 16; ++i)
			script << statements;
	}
	// A small scene whose patch grid, at the most steps, makes a mesh of 850 MB when --list counts it.
	ASSERT_EQ(runHere({VYX_HOST_EXE, "--script", "QuadPatch lengthsegs:40 widthsegs:40", "--save", "steps.vxs"}).Status,
	          0);
	{
		std::ifstream in("steps.vxs", std::ios::binary);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		const std::string settings = "x 003020000000010000000500", most = "x 003020000000010000006400";
		const size_t at = text.find(settings);
		ASSERT_NE(at, std::string::npos);
		text.replace(at, settings.size(), most);
		std::ofstream("steps.vxs", std::ios::binary) << text;
	}
	struct CCase
	{
		const char* Limit; // in KiB
		std::vector<std::string> Args;
		std::string Err;
	} cases[] = {
	    {"400000", {"--scene", "zero.vxs"}, "vyx_host: zero.vxs: not enough memory to read it\n"},
	    {"400000", {"--scene", "steps.vxs", "--list"}, "vyx_host: --list: not enough memory\n"},
	    {"400000",
	     {"--script", "mergeMAXFile \"zero.vxs\""},
	     "vyx_host: line 1: mergeMAXFile \"zero.vxs\": mergeMAXFile: zero.vxs: not enough memory to read it\n"},
	    {"200000", {"--script-file", "many.ms"}, "vyx_host: many.ms: not enough memory\n"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Args[0]);
		const std::string limited = std::string("ulimit -v ") + c.Limit + " && exec \"$0\" \"$@\"";
		std::vector<std::string> args{"/bin/bash", "-c", limited, VYX_HOST_EXE};
		args.insert(args.end(), c.Args.begin(), c.Args.end());
		const CRun r = runHere(args);
		EXPECT_EQ(r.Status, 1);
		EXPECT_EQ(r.Err, c.Err);
	}
	std::filesystem::remove("zero.vxs");
	std::filesystem::remove("many.ms");
	std::filesystem::remove("steps.vxs");
}

TEST(HostCli, CommandLineErrorsExitTwoAndHelpZero)
{
	struct CCase
	{
		std::vector<std::string> Args;
		std::string Why;
	} cases[] = {
	    {{}, "usage: vyx_host"},
	    {{"--frobnicate", "x"}, "unknown option --frobnicate"},
	    {{"stray"}, "unexpected argument stray"},
	    {{"--scene"}, "--scene needs a value"},
	    {{"--scene", "a.vxs", "--import", "b.obj"}, "--scene and --import exclude each other"},
	    {{"--save", "a.vxs", "--save", "b.vxs"}, "--save is given twice"},
	    // An option where a value was wanted is no file name.
	    {{"--scene", "a.vxs", "--save", "--list"}, "--save needs a value (OUT.vxs)"},
	    {{"--script-file", "--verbose"}, "--script-file needs a value (FILE)"},
	    // An empty value names nothing: refused, where it saved nothing or took the default folder.
	    {{"--scene", "a.vxs", "--save", ""}, "--save needs a value (OUT.vxs)"},
	    {{"--scene", "a.vxs", "--state-dir", ""}, "--state-dir needs a value (DIR)"},
	    {{"--import", ""}, "--import needs a value (MODEL)"},
	    {{"--plugin", "", "--script", "print 1"}, "--plugin needs a value (LIB.so)"},
	    {{"--import", "b.obj", "--take", ""}, "--take needs a take's name or number"},
	    {{"--import", "b.obj", "--skin-as", "bones"}, "--skin-as takes skin or physique, not bones"},
	    // Without a scene there is nothing to list.
	    {{"--list"}, "--list goes with --import or --scene"},
	    {{"--plugin", "x.so", "--script", "print 1", "--list"}, "--list goes with --import or --scene"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Why);
		CRun r = runHost(c.Args);
		EXPECT_EQ(r.Status, 2);
		EXPECT_NE(r.Err.find(c.Why), std::string::npos) << r.Err;
		EXPECT_EQ(r.Out, "");
	}
	for (const char* help : {"--help", "-h"})
	{
		CRun r = runHost({"--scene", "ignored.vxs", help});
		EXPECT_EQ(r.Status, 0);
		for (const char* option :
		     {"--plugin", "--scene", "--import", "--list", "--script-file", "--state-dir", "--verbose"})
			EXPECT_NE(r.Out.find(option), std::string::npos) << option;
		EXPECT_EQ(r.Err, "");
		// Each line whole on an 80-column terminal.
		std::istringstream lines(r.Out);
		for (std::string l; std::getline(lines, l);)
			EXPECT_LE(l.size(), 80u) << l;
	}
}

TEST(HostImport, TestModelKeepsNodesAndFaces)
{
	const std::string model = TestModels + "/OBJ/spider.obj";
	if (!std::filesystem::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	CRun r = runHost({"--import", model, "--save", "spider.vxs"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	Interface* ip = GetCOREInterface();
	std::string error;
	ASSERT_TRUE(LoadSceneFile(ip, "spider.vxs", &error)) << error;
	// The upright group, the file's root and its 19 groups; 1368 triangles.
	EXPECT_EQ(countNodes(ip->GetRootNode()), 21);
	INode* root = ip->GetINodeByName("spider.obj");
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->GetParentNode(), ip->GetINodeByName("spider (Z up)"));
	EXPECT_EQ(root->NumberOfChildren(), 19);
	EXPECT_EQ(ip->GetINodeByName("Kopf")->GetParentNode(), root);
	EXPECT_EQ(countFaces(ip->GetRootNode()), 1368);
	auto* head = dynamic_cast<TriObject*>(ip->GetINodeByName("Kopf")->GetObjectRef());
	ASSERT_NE(head, nullptr);
	EXPECT_TRUE(head->mesh.mapSupport(1)); // texture coordinates

	// A cut binary model is refused, the scene kept.
	int before = countNodes(ip->GetRootNode());
	std::string rock = slurp(TestModels + "/3DS/fels.3ds");
	ASSERT_GT(rock.size(), 1000u);
	std::ofstream("cut.3ds", std::ios::binary) << rock.substr(0, rock.size() / 2);
	EXPECT_FALSE(ImportModel(ip, "cut.3ds", &error));
	EXPECT_NE(error.find("cut.3ds: "), std::string::npos) << error;
	EXPECT_EQ(countNodes(ip->GetRootNode()), before);
	ip->ResetScene();
}

TEST(HostImport, CutModelIsRefusedNotAborted)
{
	// A square whose faces are given no corners.
	const std::string head = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
	                         "property float z\nelement face 2\nproperty list uchar int vertex_indices\n"
	                         "end_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
	std::ofstream("nocorners.ply") << head << "0\n0\n";
	std::ofstream("whole.ply") << head << "3 0 1 2\n3 0 2 3\n";
	CRun r = runHost({"--import", "nocorners.ply", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "");
	EXPECT_EQ(r.Err, "vyx_host: nocorners.ply: face 0 of mesh 0 has no corners (a cut or damaged file)\n");
	// Its face list cut off: too short for what its header gives.
	std::ofstream("cut.ply") << head;
	r = runHost({"--import", "cut.ply", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: cut.ply: its header gives 4 vertices and 2 faces, more than its 178 bytes hold (a "
	                 "damaged file)\n");
	// Its face lines blank: it reads as points, its declared faces gone.
	std::ofstream("nofaces.ply") << head << "\n\n\n";
	r = runHost({"--import", "nofaces.ply", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "");
	EXPECT_EQ(r.Err, "vyx_host: nofaces.ply: declares 2 faces but holds none (a cut or damaged file)\n");
	// Cut inside its vertex list: too short for what its header gives.
	std::ofstream("cutvertices.ply") << head.substr(0, head.size() - 12);
	r = runHost({"--import", "cutvertices.ply", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "");
	EXPECT_EQ(r.Err, "vyx_host: cutvertices.ply: its header gives 4 vertices and 2 faces, more than its 166 bytes hold "
	                 "(a damaged file)\n");
	// Cut inside its header, which the importer would read for ever.
	std::ofstream("cutheader.ply") << head.substr(0, 60);
	r = runHost({"--import", "cutheader.ply", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: cutheader.ply: its header has no end (a cut or damaged file)\n");
	// A cut file the importer itself crashes on reading.
	const std::string cube = slurp(TestModels + "/MD5/SimpleCube.md5mesh");
	ASSERT_GT(cube.size(), 1000u);
	std::ofstream("cut.md5mesh", std::ios::binary) << cube.substr(0, cube.size() / 2);
	r = runHost({"--import", "cut.md5mesh", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "");
	EXPECT_EQ(r.Err, "vyx_host: cut.md5mesh: the importer crashed reading it (a cut or damaged file)\n");
	// A file the importer takes more than 4 GB to read, though it holds what its header gives: a
	// vertex of a byte (a file of holes, that takes no room on disk).
	const std::string vast = "ply\nformat binary_little_endian 1.0\nelement vertex 600000000\nproperty uchar x\n"
	                         "end_header\n";
	std::ofstream("vast.ply", std::ios::binary) << vast;
	std::filesystem::resize_file("vast.ply", vast.size() + 600000000);
	r = runHost({"--import", "vast.ply", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: vast.ply: reading it takes more than 4 GB of memory (a damaged or too large file)\n");
	std::filesystem::remove("vast.ply");
	// A damaged count that the importer would allocate for without bound is refused from its header.
	std::ofstream("big.ply") << "ply\nformat ascii 1.0\nelement vertex 400000000\nproperty float x\nproperty float y\n"
	                            "property float z\nend_header\n0 0 0\n";
	r = runHost({"--import", "big.ply", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(
	    r.Err,
	    "vyx_host: big.ply: its header gives 400000000 vertices, more than its 114 bytes hold (a damaged file)\n");
	r = runHost({"--import", TestModels + "/invalid/OutOfMemory.off", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: " + TestModels +
	                     "/invalid/OutOfMemory.off: its header gives 353535235358 vertices and 6 faces, more than its "
	                     "309 bytes hold (a damaged file)\n");
	r = runHost({"--import", "whole.ply", "--list"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(r.Out.find("\tmesh\tparent $'whole (Z up)'\t2 triangles\n"), std::string::npos) << r.Out;
}

// A motion file that the importer marks incomplete comes in as a motion file read whole does: its
// skeleton mesh and its take. An incomplete scene with no mesh is refused saying so.
TEST(HostImport, IncompleteMotionFileComesInWithItsSkeletonAndTake)
{
	const std::string csm = TestModels + "/CSM/ThomasFechten.csm", irr = TestModels + "/IRR/instancing.irr";
	if (!std::filesystem::exists(csm) || !std::filesystem::exists(irr))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	CRun r = runHost({"--import", csm, "--list"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(r.Out.find("\tskinned mesh\t"), std::string::npos) << r.Out;
	EXPECT_NE(r.Out.find("take 1\t$CSM_MasterAnim\t"), std::string::npos) << r.Out;
	r = runHost({"--import", irr, "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "");
	EXPECT_EQ(r.Err, "vyx_host: " + irr + ": holds no mesh to import\n");
}

// A file of lights and cameras alone, without animation, comes in as its lights and cameras, with
// no mesh of the importer's making binding them as bones; one of empty nodes alone holds nothing
// to import.
TEST(HostImport, FileWithoutMeshesKeepsItsLightsAndCameras)
{
	const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
	                         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
	                         "<asset><up_axis>Z_UP</up_axis></asset>\n";
	const std::string tail = "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/>"
	                         "</scene></COLLADA>\n";
	std::ofstream("lamps.dae")
	    << head
	    << "<library_lights><light id=\"lamp\"><technique_common><point><color>1 1 1</color></point>"
	       "</technique_common></light></library_lights>\n"
	       "<library_cameras><camera id=\"cam\"><optics><technique_common><perspective><xfov>60</xfov><znear>0.1"
	       "</znear><zfar>100</zfar></perspective></technique_common></optics></camera></library_cameras>\n"
	       "<library_visual_scenes><visual_scene id=\"s\">\n"
	       "<node id=\"Lamp\" name=\"Lamp\"><translate>0 0 5</translate><instance_light url=\"#lamp\"/></node>\n"
	       "<node id=\"Cam\" name=\"Cam\"><translate>0 -9 2</translate><instance_camera url=\"#cam\"/></node>\n"
	    << tail;
	std::ofstream("empty.dae") << head
	                           << "<library_visual_scenes><visual_scene id=\"s\">\n"
	                              "<node id=\"Group\" name=\"Group\"><translate>0 0 5</translate></node>\n"
	                           << tail;
	CRun r = runHost({"--import", "lamps.dae", "--list", "--script",
	                  "for n in objects do format \"% %\\n\" n (classOf n); print $Lamp.pos; print $Cam.pos"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out, "$'s'\tdummy\tparent none\t0 triangles\n"
	                 "$'Lamp'\tlight\tparent $'s'\t0 triangles\n"
	                 "$'Cam'\tcamera\tparent $'s'\t0 triangles\n"
	                 "$s Dummy\n$Lamp Omnilight\n$Cam Freecamera\n[0,0,5]\n[0,-9,2]\n");
	EXPECT_EQ(r.Err, "");
	r = runHost({"--import", "empty.dae", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "");
	EXPECT_EQ(r.Err, "vyx_host: empty.dae: holds no mesh to import\n");
}

TEST(HostImport, JoinsANodesMeshesWithChannels)
{
	// One object, two materials: two meshes of one node; colours and texture coordinates. The
	// first material's texture is named with the other separator, its black colour left to it.
	std::ofstream("two.mtl") << "newmtl red\nKd 0 0 0\nmap_Kd .\\maps\\red.png\nnewmtl blue\nKd 0 0 1\nd 0.5\n";
	std::ofstream("two.obj") << "mtllib two.mtl\no Pair\n"
	                            "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 1 1 0 1 1 1\n"
	                            "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
	                            "usemtl red\nf 1/1 2/2 3/3\nusemtl blue\nf 2/2 4/4 3/3\n";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	ip->CreateObjectNode(nullptr)->SetName("Before");
	std::string error;
	ASSERT_TRUE(ImportModel(ip, "two.obj", &error)) << error;
	INode* pair = ip->GetINodeByName("Pair");
	ASSERT_NE(pair, nullptr);
	EXPECT_NE(ip->GetINodeByName("Before"), nullptr);
	auto* tri = dynamic_cast<TriObject*>(pair->GetObjectRef());
	ASSERT_NE(tri, nullptr);
	Mesh& m = tri->mesh;
	ASSERT_EQ(m.getNumFaces(), 2);
	EXPECT_EQ(m.faces[0].getMatID(), 0);
	EXPECT_EQ(m.faces[1].getMatID(), 1);
	ASSERT_TRUE(m.mapSupport(0) && m.mapSupport(1));
	EXPECT_FALSE(m.mapSupport(2));
	// The second face's corners carry the second mesh's coordinates and colours.
	const TVFace& tf = m.Map(1).tf[1];
	EXPECT_EQ(m.Map(1).tv[tf.t[1]], Point3(1, 1, 0));
	EXPECT_EQ(m.Map(0).tv[m.Map(0).tf[1].t[1]], Point3(1, 1, 1));
	EXPECT_EQ(m.verts[m.faces[1].v[1]], Point3(1, 0, 1)); // the file's +Y up is the host's +Z

	// A multi-material with a sub per mesh, in face material id order, as the exporter reads it.
	Mtl* multi = pair->GetMtl();
	ASSERT_NE(multi, nullptr);
	ASSERT_TRUE(multi->IsMultiMtl());
	ASSERT_EQ(multi->NumSubMtls(), 2);
	Mtl* red = multi->GetSubMtl(0);
	Mtl* blue = multi->GetSubMtl(1);
	EXPECT_EQ(red->GetName(), "red");
	EXPECT_EQ(blue->GetName(), "blue");
	Point3 colour;
	Interval valid;
	ASSERT_TRUE(red->GetParamBlock(0)->GetValue(2, 0, colour, valid));
	EXPECT_EQ(colour, Point3(1, 1, 1));
	ASSERT_TRUE(blue->GetParamBlock(0)->GetValue(2, 0, colour, valid));
	EXPECT_EQ(colour, Point3(0, 0, 1));
	float opacity = 0;
	ASSERT_TRUE(blue->GetParamBlock(0)->GetValue(5, 0, opacity, valid));
	EXPECT_FLOAT_EQ(opacity, 0.5f);
	auto* map = dynamic_cast<BitmapTex*>(red->GetSubTexmap(ID_DI));
	ASSERT_NE(map, nullptr);
	EXPECT_STREQ(map->GetMapName(), "maps/red.png");
	EXPECT_EQ(map->GetMapChannel(), 1);
	EXPECT_EQ(blue->GetSubTexmap(ID_DI), nullptr);
	EXPECT_EQ(ip->SceneMaterials().size(), 3u);

	int before = countNodes(ip->GetRootNode());
	std::ofstream("bad.obj") << "this is not a model\n\x01\x02";
	EXPECT_FALSE(ImportModel(ip, "bad.obj", &error));
	EXPECT_FALSE(error.empty());
	EXPECT_EQ(countNodes(ip->GetRootNode()), before);
	ip->ResetScene();
}

namespace
{
Matrix3 rowMatrix(const aiMatrix4x4& m)
{
	return Matrix3(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
	               Point3(m.a4, m.b4, m.c4));
}

// A glTF transform seen in the host's axes: +Y up turned to +Z up.
const Matrix3 Upright(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3());
Matrix3 turned(const Matrix3& m)
{
	return Inverse(Upright) * m * Upright;
}

// A node's world transform with its channel's keys at time 'time' (in the file's ticks) in place of
// its own; false when a key of a channel on the way is not at that time.
bool worldAt(const aiScene* s, const aiNode* n, double time, aiMatrix4x4& out)
{
	out = aiMatrix4x4();
	for (; n; n = n->mParent)
	{
		aiMatrix4x4 local = n->mTransformation;
		for (unsigned c = 0; c < s->mAnimations[0]->mNumChannels; ++c)
		{
			const aiNodeAnim* ch = s->mAnimations[0]->mChannels[c];
			if (ch->mNodeName != n->mName)
				continue;
			aiVector3D scale, pos;
			aiQuaternion rot;
			local.Decompose(scale, rot, pos);
			auto at = [&](auto* keys, unsigned count, auto& value)
			{
				if (count == 1) // one key holds for all times
					value = keys[0].mValue;
				if (count <= 1)
					return true;
				for (unsigned k = 0; k < count; ++k)
					if (keys[k].mTime == time)
						return value = keys[k].mValue, true;
				return false;
			};
			if (!at(ch->mPositionKeys, ch->mNumPositionKeys, pos) ||
			    !at(ch->mRotationKeys, ch->mNumRotationKeys, rot) || !at(ch->mScalingKeys, ch->mNumScalingKeys, scale))
				return false;
			local = aiMatrix4x4(scale, rot.Normalize(), pos); // the file's keys are not all of unit length
		}
		out = local * out;
	}
	return true;
}
} // namespace

TEST(HostImport, SkinnedAnimatedModelKeepsWeightsAndKeys)
{
	const std::string model = TestModels + "/glTF2/simple_skin/simple_skin.gltf";
	if (!std::filesystem::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, model, CImportOptions(), &error)) << error;
	Assimp::Importer importer;
	const aiScene* s = importer.ReadFile(model, 0);
	ASSERT_TRUE(s && s->mNumAnimations && s->mNumMeshes);

	INode* body = ip->GetINodeByName("nodes[0]");
	ASSERT_NE(body, nullptr);
	auto* d = dynamic_cast<IDerivedObject*>(body->GetObjectRef());
	ASSERT_NE(d, nullptr);
	auto* skin = static_cast<ISkin*>(d->GetModifier(0)->GetInterface(I_SKIN));
	ASSERT_NE(skin, nullptr);
	ISkinContextData* c = skin->GetContextInterface(body);
	ASSERT_NE(c, nullptr);
	// A point per vertex; every weight of the file, by bone name.
	const aiMesh* mesh = s->mMeshes[0];
	ASSERT_EQ(c->GetNumPoints(), int(mesh->mNumVertices));
	ASSERT_EQ(skin->GetNumBones(), int(mesh->mNumBones));
	size_t weights = 0;
	for (unsigned b = 0; b < mesh->mNumBones; ++b)
	{
		const aiBone* bone = mesh->mBones[b];
		INode* n = ip->GetINodeByName(bone->mName.C_Str());
		ASSERT_NE(n, nullptr);
		Matrix3 init;
		ASSERT_EQ(skin->GetBoneInitTM(n, init), 1);
		// The mesh's world transform at binding, which the node's mesh holds in its points: the file's
		// points carried by it are where the node puts its own.
		Matrix3 back = turned(rowMatrix(bone->mOffsetMatrix)) * init;
		const Mesh& bound = static_cast<TriObject*>(d->GetObjRef())->mesh;
		for (unsigned v = 0; v < mesh->mNumVertices; ++v)
		{
			const aiVector3D& p = mesh->mVertices[v];
			EXPECT_LT(Length(Point3(p.x, p.y, p.z) * Upright * back - bound.verts[v] * body->GetObjectTM(0)), 1e-5f);
		}
		for (unsigned w = 0; w < bone->mNumWeights; ++w)
		{
			const aiVertexWeight& vw = bone->mWeights[w];
			bool found = false;
			for (int k = 0; k < c->GetNumAssignedBones(int(vw.mVertexId)); ++k)
				found |= skin->GetBone(c->GetAssignedBone(int(vw.mVertexId), k)) == n &&
				         c->GetBoneWeight(int(vw.mVertexId), k) == vw.mWeight;
			EXPECT_TRUE(found) << bone->mName.C_Str() << " " << vw.mVertexId;
			++weights;
		}
	}
	size_t assigned = 0;
	for (int p = 0; p < c->GetNumPoints(); ++p)
		assigned += size_t(c->GetNumAssignedBones(p));
	EXPECT_EQ(assigned, weights);
	d->GetModifier(0)->ReleaseInterface(I_SKIN, skin);

	// Every channel's node, at every key, is where the file puts it, turned from its +Y up to the
	// host's +Z up, under the model's level group node.
	INode* group = ip->GetINodeByName("simple_skin (Z up)");
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(body->GetParentNode(), group);
	EXPECT_TRUE(group->GetNodeTM(0).IsIdentity());
	const aiAnimation* a = s->mAnimations[0];
	const double rate = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 30;
	int checked = 0;
	for (unsigned ch = 0; ch < a->mNumChannels; ++ch)
	{
		const aiNodeAnim* na = a->mChannels[ch];
		INode* n = ip->GetINodeByName(na->mNodeName.C_Str());
		ASSERT_NE(n, nullptr);
		ASSERT_NE(n->GetTMController(), nullptr);
		for (unsigned k = 0; k < na->mNumRotationKeys; ++k)
		{
			aiMatrix4x4 expected;
			if (!worldAt(s, s->mRootNode->FindNode(na->mNodeName), na->mRotationKeys[k].mTime, expected))
				continue;
			Matrix3 want = turned(rowMatrix(expected)),
			        got = n->GetNodeTM(TimeValue(std::lround(na->mRotationKeys[k].mTime * 4800 / rate)));
			for (int r = 0; r < 4; ++r)
				EXPECT_LT(Length(got.GetRow(r) - want.GetRow(r)), 1e-4f) << na->mNodeName.C_Str() << " key " << k;
			++checked;
		}
	}
	EXPECT_GT(checked, 5);
	ip->ResetScene();
}

namespace
{
// A motion file of a root and a leg, three frames of the frame time given (its count of frames
// saying so, or as given).
void writeMotion(const std::string& path, const std::string& frameTime, const std::string& frames = "3")
{
	std::ofstream(path) << "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 0 0\n"
	                       "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
	                       "\tJOINT Leg\n\t{\n\t\tOFFSET 0 -1 0\n\t\tCHANNELS 3 Zrotation Yrotation Xrotation\n"
	                       "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 -1 0\n\t\t}\n\t}\n}\n"
	                       "MOTION\nFrames: "
	                    << frames << "\nFrame Time: " << frameTime
	                    << "\n0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 45 0 0\n2 0 0 0 0 0 90 0 0\n";
}

// Imports a model into the emptied scene, keeping its warnings (and takes).
bool importKeeping(const std::string& path, std::vector<std::string>& warnings, std::string& error,
                   std::vector<CImportTake>* takes = nullptr)
{
	GetCOREInterface()->ResetScene();
	CImportOptions options;
	options.Warnings = &warnings;
	options.Takes = takes;
	return ImportModel(GetCOREInterface(), path, options, &error);
}

std::vector<TimeValue> keyTimes(Control* c)
{
	std::vector<TimeValue> times;
	for (int k = 0; c && k < c->NumKeys(); ++k)
		times.push_back(c->GetKeyTime(k));
	return times;
}

// Imports the file: the node's rotation keys are at the ticks wanted, the file's one take lasts to
// the last of them, and the import warns as wanted.
void expectRotationKeys(const std::string& path, const char* node, const std::vector<TimeValue>& want,
                        const std::vector<std::string>& wantWarnings = {})
{
	std::vector<std::string> warnings;
	std::vector<CImportTake> takes;
	std::string error;
	ASSERT_TRUE(importKeeping(path, warnings, error, &takes)) << error;
	INode* n = GetCOREInterface()->GetINodeByName(node);
	ASSERT_TRUE(n && n->GetTMController());
	EXPECT_EQ(keyTimes(n->GetTMController()->GetRotationController()), want);
	ASSERT_EQ(takes.size(), 1u);
	EXPECT_NEAR(takes[0].Seconds, want.back() / 4800.0, 1e-4);
	EXPECT_EQ(warnings, wantWarnings);
}
} // namespace

// Key times are the file's ticks at its rate; a file that gives no rate, or one that is no rate (a
// motion file's frame time of 0 makes it infinite), has its keys in frames of the host's scene,
// the latter said, so that no key is lost.
TEST(HostImport, KeyTimesFollowTheFilesRate)
{
	struct
	{
		const char* FrameTime;
		std::vector<TimeValue> Want;
		const char* Warning;
		const char* Error = nullptr;
	} cases[] = {
	    {".1", {0, 480, 960}, nullptr},
	    {".0083333", {0, 40, 80}, nullptr},
	    {"0",
	     {0, 160, 320},
	     "ft.bvh: take 1 (Motion) gives inf ticks a second, which is no rate: its keys are read "
	     "as frames, 30 a second"},
	    {"-0.1",
	     {0, 160, 320},
	     "ft.bvh: take 1 (Motion) gives -10 ticks a second, which is no rate: its keys are "
	     "read as frames, 30 a second"},
	    // Finer than a tick: the frames fall on one, the last kept, said.
	    {"1e-30",
	     {0},
	     "ft.bvh: take 1 (Motion): 6 keys (the first of Hips) fall on the tick (1/4800 s) of an earlier "
	     "key of their kind and replace it: the file's keys are finer than the host's time"},
	    {"1e30", {}, nullptr, "ft.bvh: a key of Hips at 1e+30 s is past the host's time (447392 s either way of 0)"},
	};
	Interface* ip = GetCOREInterface();
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.FrameTime);
		writeMotion("ft.bvh", c.FrameTime);
		if (c.Error)
		{
			std::vector<std::string> warnings;
			std::string error;
			EXPECT_FALSE(importKeeping("ft.bvh", warnings, error));
			EXPECT_EQ(error, c.Error);
			EXPECT_EQ(ip->GetINodeByName("Leg"), nullptr);
			continue;
		}
		expectRotationKeys("ft.bvh", "Leg", c.Want,
		                   c.Warning ? std::vector<std::string>{c.Warning} : std::vector<std::string>{});
	}

	// A frame count past any memory: the library's failed allocation is told as such.
	writeMotion("many.bvh", ".1", "4000000000");
	std::string error;
	EXPECT_FALSE(ImportModel(ip, "many.bvh", &error));
#if defined(__SANITIZE_ADDRESS__)
	// The sanitizer's allocator ends the reading process on such a request rather than failing it.
	EXPECT_EQ(error, "many.bvh: the importer crashed reading it (a cut or damaged file)");
#else
	EXPECT_EQ(error, "many.bvh: reading it needs more memory than can be had (a damaged or too large file)");
#endif

	// A 3DS file gives no rate: its keys are frames of the host's scene, as the same scene saved
	// as ASE (RotatingCube.ASE, 30 frames a second) has them.
	const std::string cube = TestModels + "/3DS/RotatingCube.3DS";
	if (!std::filesystem::exists(cube))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	std::vector<std::string> warnings;
	ASSERT_TRUE(importKeeping(cube, warnings, error)) << error;
	INode* box = ip->GetINodeByName("Box01");
	ASSERT_TRUE(box && box->GetTMController());
	const std::vector<TimeValue> times = keyTimes(box->GetTMController()->GetRotationController());
	ASSERT_EQ(times.size(), 182u);
	EXPECT_EQ(times[30], 30 * 160);
	EXPECT_EQ(times.back(), 181 * 160);
	EXPECT_EQ(warnings, std::vector<std::string>{});
	ip->ResetScene();
}

// An MD5 mesh's animation, read from the .md5anim file beside it, plays at the frame rate that
// file gives, whatever rate the importer puts on its take.
TEST(HostImport, Md5AnimationPlaysAtItsFrameRate)
{
	std::ofstream("arm.md5mesh")
	    << "MD5Version 10\ncommandline \"\"\n\nnumJoints 2\nnumMeshes 1\n\n"
	       "joints {\n\t\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"arm\" 0 ( 0 0 1 ) ( 0 0 0 )\n}\n\n"
	       "mesh {\n\tshader \"\"\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 1 0 ) 1 1\n"
	       "\tvert 2 ( 0 1 ) 2 1\n\tnumtris 1\n\ttri 0 0 1 2\n\tnumweights 3\n"
	       "\tweight 0 0 1 ( 0 0 0 )\n\tweight 1 0 1 ( 1 0 0 )\n\tweight 2 1 1 ( 0 0 0 )\n}\n";
	const auto writeAnim = [](const std::string& rate)
	{
		std::ofstream("arm.md5anim") << "MD5Version 10\ncommandline \"\"\n\nnumFrames 3\nnumJoints 2\n"
		                             << rate
		                             << "\nnumAnimatedComponents 1\n\n"
		                                "hierarchy {\n\t\"root\" -1 0 0\n\t\"arm\" 0 8 0\n}\n\n"
		                                "bounds {\n\t( -1 -1 -1 ) ( 1 1 1 )\n\t( -1 -1 -1 ) ( 1 1 1 )\n"
		                                "\t( -1 -1 -1 ) ( 1 1 1 )\n}\n\n"
		                                "baseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n\t( 0 0 1 ) ( 0 0 0 )\n}\n\n"
		                                "frame 0 {\n\t0\n}\n\nframe 1 {\n\t0.2\n}\n\nframe 2 {\n\t0.4\n}\n";
	};
	const struct
	{
		const char* Rate;
		std::vector<TimeValue> Want;
	} cases[] = {
	    {"frameRate 10", {0, 480, 960}},
	    {"frameRate 60", {0, 80, 160}},
	    {"frameRate\t24", {0, 200, 400}},
	    // No rate that is one: the importer's, frames of 24 a second.
	    {"frameRate 0", {0, 200, 400}},
	    {"frameRate x", {0, 200, 400}},
	    {"frameRates 10", {0, 200, 400}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Rate);
		writeAnim(c.Rate);
		expectRotationKeys("arm.md5mesh", "arm", c.Want);
	}
	GetCOREInterface()->ResetScene();
}

// An SMD file gives its frames no rate (the compiler of the model gives it, 30 a second unless
// told): its keys are frames of the host's scene, as those of any file that gives none.
TEST(HostImport, SmdFramesAreTheHostsFrames)
{
	std::ofstream("arm.smd") << "version 1\nnodes\n0 \"root\" -1\n1 \"arm\" 0\nend\nskeleton\n"
	                            "time 0\n0 0 0 0 0 0 0\n1 0 0 1 0 0 0\ntime 1\n0 0 0 0 0 0 0\n1 0 0 1 0.5 0 0\n"
	                            "time 2\n0 0 0 0 0 0 0\n1 0 0 1 1 0 0\nend\ntriangles\nnone\n"
	                            "0 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 1 0\n1 0 0 1 0 0 1 0 1\nend\n";
	expectRotationKeys("arm.smd", "arm", {0, 160, 320});
	GetCOREInterface()->ResetScene();
}

// A take's name with control bytes keeps to its line and field of --list and of the messages that
// name it, its bytes shown as \xNN.
TEST(HostImport, TakeNamesKeepToTheirLines)
{
	const float data[11] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
	std::ofstream("takes.bin", std::ios::binary).write(reinterpret_cast<const char*>(data), sizeof data);
	std::ofstream("takes.gltf") << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
		"nodes": [{"name": "Tri", "mesh": 0}],
		"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
		"animations": [
		  {"name": "Wa\tve\nx", "samplers": [{"input": 1, "output": 2}], "channels": [{"sampler": 0, "target": {"node": 0, "path": "scale"}}]},
		  {"samplers": [{"input": 1, "output": 2}], "channels": [{"sampler": 0, "target": {"node": 0, "path": "scale"}}]}],
		"accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
		              {"bufferView": 1, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
		              {"bufferView": 2, "componentType": 5126, "count": 2, "type": "VEC3"}],
		"bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8},
		                {"buffer": 0, "byteOffset": 20, "byteLength": 24}],
		"buffers": [{"byteLength": 44, "uri": "takes.bin"}]})";
	CRun r = runHost({"--import", "takes.gltf", "--list"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(r.Out.find("\ntake 1\tWa\\x09ve\\x0ax\t1.00 s\ntake 2\t\t1.00 s\n"), std::string::npos) << r.Out;
	EXPECT_EQ(r.Err, "vyx_host: warning: takes.gltf holds 2 takes: take 1 (Wa\\x09ve\\x0ax) is read (--take chooses "
	                 "another; --list lists them)\n");
	r = runHost({"--import", "takes.gltf", "--take", "Wa\tve", "--list"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err,
	          "vyx_host: takes.gltf: no take is named or numbered Wa\\x09ve (its takes: 1 Wa\\x09ve\\x0ax, 2 (no "
	          "name))\n");
}

// A file's keys may come in any order: they are read in time order, in time proportional to their
// count (400000 keys given latest first), and of two at one time the file's last is kept.
TEST(HostImport, KeysInAnyOrderComeInTimeOrder)
{
	constexpr unsigned Count = 400000;
	std::vector<float> times, moves;
	for (unsigned k = 0; k < Count; ++k)
	{
		times.push_back(float(Count - 1 - k) / 1000.f);
		moves.insert(moves.end(), {0.f, float(k), 0.f});
	}
	times.push_back(0.f);
	moves.insert(moves.end(), {0.f, -1.f, 0.f});
	const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
	std::ofstream bin("order.bin", std::ios::binary);
	bin.write(reinterpret_cast<const char*>(corners), sizeof corners);
	bin.write(reinterpret_cast<const char*>(times.data()), std::streamsize(times.size() * sizeof(float)));
	bin.write(reinterpret_cast<const char*>(moves.data()), std::streamsize(moves.size() * sizeof(float)));
	bin.close();
	const size_t keys = times.size(), timeBytes = keys * 4, moveBytes = keys * 12;
	std::ofstream("order.gltf") << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
		"nodes": [{"name": "Tri", "mesh": 0}],
		"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
		"animations": [{"samplers": [{"input": 1, "output": 2}],
		                "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}],
		"accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
		              {"bufferView": 1, "componentType": 5126, "count": )"
	                            << keys << R"(, "type": "SCALAR", "min": [0], "max": [399.999]},
		              {"bufferView": 2, "componentType": 5126, "count": )"
	                            << keys << R"(, "type": "VEC3"}],
		"bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": )"
	                            << timeBytes << R"(},
		                {"buffer": 0, "byteOffset": )"
	                            << 36 + timeBytes << R"(, "byteLength": )" << moveBytes << R"(}],
		"buffers": [{"byteLength": )"
	                            << 36 + timeBytes + moveBytes << R"(, "uri": "order.bin"}]})";
	Interface* ip = GetCOREInterface();
	std::vector<std::string> warnings;
	std::string error;
	ASSERT_TRUE(importKeeping("order.gltf", warnings, error)) << error;
	INode* tri = ip->GetINodeByName("Tri");
	ASSERT_TRUE(tri && tri->GetTMController());
	Control* pos = tri->GetTMController()->GetPositionController();
	ASSERT_EQ(pos->NumKeys(), int(Count));
	const std::vector<Control::CKey>& got = pos->Keys();
	EXPECT_EQ(std::adjacent_find(got.begin(), got.end(),
	                             [](const Control::CKey& a, const Control::CKey& b) { return a.Time >= b.Time; }),
	          got.end());
	// The file's +Y up is the host's +Z.
	EXPECT_EQ(got.front().Time, 0);
	EXPECT_EQ(got.front().P, Point3(0, 0, -1));
	EXPECT_EQ(got[1].Time, TimeValue(std::lround(4.8)));
	EXPECT_EQ(got[1].P, Point3(0, 0, float(Count - 2)));
	EXPECT_EQ(got.back().Time, TimeValue(std::lround((Count - 1) * 4.8)));
	EXPECT_EQ(got.back().P, Point3(0, 0, 0));
	EXPECT_EQ(warnings, std::vector<std::string>{});
	ip->ResetScene();
}

TEST(HostImport, YUpModelComesInTheHostsAxes)
{
	// A triangle on an arm turned a quarter about the file's up (+Y), on a base 2 up. In the host
	// every node stands in +Z-up axes itself, so a rigid node's own transform places it upright.
	const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
	std::ofstream("arm.bin", std::ios::binary).write(reinterpret_cast<const char*>(corners), sizeof corners);
	std::ofstream("arm.gltf") << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
		"nodes": [{"name": "Base", "translation": [0, 2, 0], "children": [1]},
		          {"name": "Arm", "translation": [1, 0, 0], "rotation": [0, 0.70710678, 0, 0.70710678], "mesh": 0}],
		"meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
		"accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
		               "min": [0, 0, 0], "max": [1, 1, 0]}],
		"bufferViews": [{"buffer": 0, "byteLength": 36}],
		"buffers": [{"byteLength": 36, "uri": "arm.bin"}]})";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, "arm.gltf", &error)) << error;
	INode* group = ip->GetINodeByName("arm (Z up)");
	INode* base = ip->GetINodeByName("Base");
	INode* arm = ip->GetINodeByName("Arm");
	ASSERT_TRUE(group && base && arm);
	EXPECT_TRUE(group->GetNodeTM(0).IsIdentity());
	auto near = [](const Point3& a, const Point3& b) { return Length(a - b) < 1e-5f; };
	// The base: 2 up the host's Z, not turned.
	const Matrix3 b = base->GetNodeTM(0);
	EXPECT_TRUE(near(b.GetRow(0), Point3(1, 0, 0)) && near(b.GetRow(1), Point3(0, 1, 0)) &&
	            near(b.GetRow(2), Point3(0, 0, 1)) && near(b.GetTrans(), Point3(0, 0, 2)));
	// The arm, turned about the up: its own up is +Z; relative to the base, too.
	const Matrix3 a = arm->GetNodeTM(0);
	EXPECT_TRUE(near(a.GetRow(2), Point3(0, 0, 1))) << a.GetRow(2).x << " " << a.GetRow(2).y << " " << a.GetRow(2).z;
	EXPECT_TRUE(near(a.GetTrans(), Point3(1, 0, 2)));
	EXPECT_TRUE(near((a * Inverse(b)).GetRow(2), Point3(0, 0, 1)));
	// The corners where the file puts them, in the host's axes: file (x, y, z) is host (x, -z, y).
	auto* tri = dynamic_cast<TriObject*>(arm->GetObjectRef());
	ASSERT_NE(tri, nullptr);
	ASSERT_EQ(tri->mesh.getNumVerts(), 3);
	const Point3 want[3] = {Point3(1, 0, 2), Point3(1, 1, 2), Point3(1, 0, 3)};
	for (int v = 0; v < 3; ++v)
		EXPECT_TRUE(near(tri->mesh.verts[v] * a, want[v])) << v;
	ip->ResetScene();
}

TEST(HostImport, SkinAsPhysiqueAndBadSkinsRefused)
{
	// A triangle skinned to one bone; its weights written as Physique.
	const std::string x =
	    "xof 0303txt 0032\n"
	    "Frame Root {\n FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
	    " Frame Bone {\n  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,2.0,0.0,1.0;; }\n "
	    "}\n"
	    " Mesh Tri {\n  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n  0.0;1.0;0.0;;\n  1;\n  3;0,1,2;;\n"
	    "  SkinWeights {\n   \"Bone\";\n   2;\n   0,\n   1;\n   WEIGHT,\n   0.5;\n"
	    "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-2.0,0.0,1.0;;\n  }\n }\n}\n";
	auto write = [&](const char* path, const std::string& weight, const std::string& bone)
	{
		std::string t = x;
		t.replace(t.find("WEIGHT"), 6, weight);
		t.replace(t.find("\"Bone\";"), 7, "\"" + bone + "\";");
		std::ofstream(path) << t;
	};
	write("skinned.x", "1.0", "Bone");
	CRun r = runHost({"--import", "skinned.x", "--skin-as", "physique", "--save", "skinned.vxs"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	Interface* ip = GetCOREInterface();
	std::string error;
	ASSERT_TRUE(LoadSceneFile(ip, "skinned.vxs", &error)) << error;
	INode* bone = ip->GetINodeByName("Bone");
	INode* tri = nullptr;
	for (INode* n : {ip->GetINodeByName("Tri"), ip->GetINodeByName("Root")})
		if (n && dynamic_cast<IDerivedObject*>(n->GetObjectRef()))
			tri = n;
	ASSERT_TRUE(bone && tri);
	auto* d = static_cast<IDerivedObject*>(tri->GetObjectRef());
	auto* phy = dynamic_cast<IPhysiqueModifier*>(d->GetModifier(0));
	ASSERT_NE(phy, nullptr);
	Matrix3 init;
	EXPECT_EQ(phy->GetInitNodeTM(bone, init), MATRIX_RETURNED);
	// The offset's inverse, the file's +Y up turned to the host's +Z.
	EXPECT_LT(Length(init.GetTrans() - Point3(0, 0, 2)), 1e-6f) << init.GetTrans().z;
	auto* ex = static_cast<IPhysiqueExport*>(phy->GetInterface(I_PHYEXPORT));
	IPhyContextExport* c = ex->GetContextInterface(tri);
	ASSERT_NE(c, nullptr);
	c->ConvertToRigid(TRUE);
	c->AllowBlending(TRUE);
	int rigid = 0, none = 0;
	for (int i = 0; i < c->GetNumberVertices(); ++i)
	{
		IPhyVertexExport* v = c->GetVertexInterface(i);
		ASSERT_NE(v, nullptr);
		if (v->GetVertexType() == RIGID_TYPE)
			rigid += static_cast<IPhyRigidVertex*>(v)->GetNode() == bone;
		else
			none += static_cast<IPhyBlendedRigidVertex*>(v)->GetNumberNodes() == 0;
		c->ReleaseVertexInterface(v);
	}
	EXPECT_EQ(rigid, 2);
	EXPECT_EQ(none, c->GetNumberVertices() - 2);
	ex->ReleaseContextInterface(c);
	phy->ReleaseInterface(I_PHYEXPORT, ex);
	EXPECT_EQ(phy->Outstanding(), 0);

	// A weight past 1 refuses the import; the scene stays. (A bone that is no node is only warned of.)
	ip->ResetScene();
	ip->CreateObjectNode(nullptr)->SetName("Before");
	for (auto [weight, name, why] : {std::tuple{"7.0", "Bone", "\"Bone\": bad weight"}})
	{
		write("bad.x", weight, name);
		EXPECT_FALSE(ImportModel(ip, "bad.x", CImportOptions(), &error));
		EXPECT_NE(error.find(std::string("bad.x: bone ") + (why[0] == '"' ? "" : "\"Bone\": ") + why),
		          std::string::npos)
		    << error;
		EXPECT_EQ(countNodes(ip->GetRootNode()), 1);
	}
	write("elsewhere.x", "1.0", "Elsewhere");
	r = runHost({"--import", "elsewhere.x"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(r.Err.find("warning: bone \"Elsewhere\" is no node of the model: its weights go to"), std::string::npos)
	    << r.Err;
	r = runHost({"--scene", "skinned.vxs", "--skin-as", "skin"});
	EXPECT_EQ(r.Status, 2);
	EXPECT_NE(r.Err.find("--skin-as goes with --import"), std::string::npos);
	ip->ResetScene();
}

TEST(HostCli, ListNamesEveryNodeAsAScriptWritesIt)
{
	// A triangle skinned to a bone under a root frame.
	std::ofstream("listed.x")
	    << "xof 0303txt 0032\n"
	       "Frame Root {\n FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
	       " Frame Bone {\n  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,2.0,0.0,1.0;; "
	       "}\n }\n"
	       " Mesh Tri {\n  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n  0.0;1.0;0.0;;\n  1;\n  3;0,1,2;;\n"
	       "  SkinWeights {\n   \"Bone\";\n   1;\n   0;\n   1.0;\n"
	       "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-2.0,0.0,1.0;;\n  }\n }\n}\n";
	// Kept in its own axes, so that no turned group stands above it.
	CRun r = runHost({"--import", "listed.x", "--up-axis", "z", "--list"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out, "$'Root'\tskinned mesh\tparent none\t1 triangle\tskeleton root\n"
	                 "$'Bone'\tbone\tparent $'Root'\t0 triangles\n");

	// Names a script cannot write bare, a dummy and a light; the names listed find their nodes.
	Interface* ip = GetCOREInterface();
	std::string error;
	ASSERT_TRUE(LoadSceneFile(ip, BoxScene, &error)) << error;
	INode* odd = ip->CreateObjectNode(nullptr);
	odd->SetName("<it's a \\ name>");
	ip->GetINodeByName("Box01")->AttachChild(odd, 0);
	ip->CreateObjectNode(new GenLight(Class_ID(0x77, 0), OMNI_LIGHT))->SetName("");
	// Control bytes in a name keep the record on one line.
	ip->CreateObjectNode(nullptr)->SetName("a\tb\nc");
	ASSERT_TRUE(SaveSceneFile(ip, "listed.vxs", &error)) << error;
	ip->ResetScene();
	r = runHost({"--scene", "listed.vxs", "--list"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out, "$'Box01'\tmesh\tparent none\t1 triangle\n"
	                 "$'<it\\'s a \\\\ name>'\tdummy\tparent $'Box01'\t0 triangles\n"
	                 "$''\tlight\tparent none\t0 triangles\n"
	                 "$'a\\x09b\\x0ac'\tdummy\tparent none\t0 triangles\n");
	r = runHost({"--scene", "listed.vxs", "--plugin", VYX_TEST_UTILITY, "--script",
	             "testSay (testNodeName $'<it\\'s a \\\\ name>')", "--script",
	             "testSay (testNodeName $'a\\x09b\\x0ac')"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(r.Out.find("\n<it's a \\ name>\n"), std::string::npos) << r.Out;
	EXPECT_NE(r.Out.find("\na\tb\nc\n"), std::string::npos) << r.Out;
}

TEST(HostCli, ListTellsLightsCamerasBonesAndTheSkeletonRoot)
{
	// A light, a spot, a camera and a triangle.
	std::ofstream("lit.dae")
	    << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
	       "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
	       "<asset><up_axis>Z_UP</up_axis></asset>\n"
	       "<library_lights><light id=\"lamp\"><technique_common><point><color>2 1 1</color></point>"
	       "</technique_common></light>\n<light id=\"spot\"><technique_common><spot><color>1 1 1</color>"
	       "</spot></technique_common></light></library_lights>\n"
	       "<library_cameras><camera id=\"cam\"><optics><technique_common><perspective><xfov>60</xfov><znear>0.1"
	       "</znear><zfar>100</zfar></perspective></technique_common></optics></camera></library_cameras>\n"
	       "<library_geometries><geometry id=\"tri\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"9\">"
	       "0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\">"
	       "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
	       "type=\"float\"/></accessor></technique_common></source><vertices id=\"v\"><input "
	       "semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"1\"><input semantic=\"VERTEX\" "
	       "source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry></library_geometries>\n"
	       "<library_visual_scenes><visual_scene id=\"s\">\n"
	       "<node id=\"Lamp\" name=\"Lamp\"><instance_light url=\"#lamp\"/></node>\n"
	       "<node id=\"Spot\" name=\"Spot\"><instance_light url=\"#spot\"/></node>\n"
	       "<node id=\"Ground\" name=\"Ground\"><instance_geometry url=\"#tri\"/></node>\n"
	       "<node id=\"Cam\" name=\"Cam\"><instance_camera url=\"#cam\"/></node>\n"
	       "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
	CRun r = runHost({"--import", "lit.dae", "--up-axis", "z", "--list", "--script",
	                  "for n in objects do format \"% % %\\n\" n (classOf n) (superClassOf n); print $Lamp.Color; "
	                  "print $Lamp.Multiplier"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out,
	          "$'s'\tdummy\tparent none\t0 triangles\n"
	          "$'Lamp'\tlight\tparent $'s'\t0 triangles\n"
	          "$'Spot'\tlight\tparent $'s'\t0 triangles\n"
	          "$'Ground'\tmesh\tparent $'s'\t1 triangle\n"
	          "$'Cam'\tcamera\tparent $'s'\t0 triangles\n"
	          "$s Dummy helper\n$Lamp Omnilight light\n$Spot freeSpot light\n$Ground Editable_mesh GeometryClass\n"
	          "$Cam Freecamera camera\n[1,0.5,0.5]\n2.0\n");

	// A mesh whose weights name a frame the file lacks goes on bound to itself: a skinned mesh, the
	// root of its own skeleton, not a bone.
	std::ofstream("selfbound.x")
	    << "xof 0303txt 0032\n"
	       "Frame Top {\n Frame Body {\n  FrameTransformMatrix { "
	       "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,"
	       "0.0,1.0;; }\n"
	       "  Mesh Tri {\n  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n  0.0;1.0;0.0;;\n  1;\n  3;0,1,2;;\n"
	       "   SkinWeights {\n    \"Ghost\";\n    1;\n    0;\n    1.0;\n"
	       "    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n   }\n  }\n }\n}\n";
	r = runHost({"--import", "selfbound.x", "--up-axis", "z", "--list"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out, "$'Top'\tdummy\tparent none\t0 triangles\tskeleton root\n"
	                 "$'Body'\tskinned mesh\tparent $'Top'\t1 triangle\n");
}
