// The README's examples as a user runs them: the build tree installed into a prefix of the test's
// own, then every indented command marked as an example, in order, in one shell, from a folder laid
// out as a checkout with the main job's tile bank, on the system's test models. A warning box, a
// failed call or a missing output fails the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_land.h"
#include "test_support.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace VXMISC;

namespace
{

std::string bytes(const fs::path& file)
{
	std::ifstream in(file, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The indented blocks that follow a line "<!-- example -->", unindented, in the README's order.
std::vector<std::string> readmeExamples(const std::string& readme)
{
	std::vector<std::string> blocks;
	std::istringstream in(readme);
	std::string line;
	bool marked = false, inBlock = false;
	while (std::getline(in, line))
	{
		if (line == "<!-- example -->")
		{
			marked = true;
			blocks.emplace_back();
			continue;
		}
		if (!marked)
			continue;
		if (line.rfind("    ", 0) == 0)
		{
			blocks.back() += line.substr(4) + "\n";
			inBlock = true;
		}
		else if (!line.empty() || inBlock)
			marked = inBlock = false;
	}
	return blocks;
}

// Runs the script with /bin/sh in dir, under the given environment; its exit status, its output in out.
int runShell(const fs::path& dir, const std::string& script, const std::vector<std::string>& environment,
             std::string& out)
{
	std::ofstream(dir / "examples.sh") << script;
	std::vector<std::string> args{"/bin/sh", "-ex", (dir / "examples.sh").string()};
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	std::vector<std::string> env = environment;
	std::vector<char*> envp;
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	const std::string outPath = (dir.parent_path() / "examples.out").string();
	posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_adddup2(&fa, 1, 2);
	const fs::path old = fs::current_path();
	fs::current_path(dir);
	pid_t pid = 0;
	int status = -1;
	if (posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv.data(), envp.data()) == 0)
		waitpid(pid, &status, 0);
	posix_spawn_file_actions_destroy(&fa);
	fs::current_path(old);
	out = bytes(outPath);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture read back: not one colour all over.
void expectAPicture(const fs::path& file)
{
	CBitmap picture;
	CIFile in;
	ASSERT_TRUE(in.open(file.string()) && picture.load(in) && picture.convertToType(CBitmap::RGBA)) << file;
	ASSERT_GT(picture.getWidth() * picture.getHeight(), 0u) << file;
	const auto& p = picture.getPixels();
	bool varied = false;
	for (size_t i = 4; i + 3 < p.size() && !varied; i += 4)
		varied = p[i] != p[0] || p[i + 1] != p[1] || p[i + 2] != p[2];
	EXPECT_TRUE(varied) << file << " is one colour";
}

class ReadmeExamples : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Dir = VXTEST::workDir() / "readme";
		fs::remove_all(Dir);
		Home = Dir / "home";
		Checkout = Dir / "checkout";
		for (const fs::path& d : {Home, Dir / "tmp", Checkout / "build" / "release"})
			fs::create_directories(d);
		// A checkout as the README's commands see it: the sources' test data, and the build tree,
		// whose install script installs the build this test belongs to.
		fs::create_directory_symlink(fs::path(VYX_TEST_DATA_DIR).parent_path(), Checkout / "tests");
		fs::create_symlink(fs::path(VYX_TEST_BINARY_DIR) / "cmake_install.cmake",
		                   Checkout / "build" / "release" / "cmake_install.cmake");
		// The main job's tile bank and far bank, made by its own code where it puts them.
		const std::string land = (Checkout / "build" / "release" / "demo" / "landscape").string();
		fs::create_directories(land);
		VXDEMO::CDemoBank bank;
		std::string error;
		ASSERT_TRUE(VXDEMO::writeTileBank(land, "demo.bank", bank, error)) << error;
		ASSERT_TRUE(VXDEMO::writeFarBank(land, "demo.bank", "demo.farbank", error)) << error;
	}
	void TearDown() override { fs::remove_all(Dir); }

	// A user's environment kept inside the test's folder: the registry, the state and the
	// temporary files under its home.
	std::vector<std::string> environment() const
	{
		std::vector<std::string> env{"HOME=" + Home.string(), "TMPDIR=" + (Dir / "tmp").string()};
		std::string asan = "ASAN_OPTIONS=detect_leaks=0";
		for (char** e = environ; *e; ++e)
		{
			const std::string v(*e);
			const std::string name = v.substr(0, v.find('='));
			if (name == "ASAN_OPTIONS")
				asan = v + ":detect_leaks=0";
			else if (name == "PATH" || name == "DISPLAY" || name == "UBSAN_OPTIONS" || name == "LANG")
				env.push_back(v);
		}
		env.push_back(asan);
		return env;
	}

	fs::path Dir, Home, Checkout;
};

} // namespace

TEST_F(ReadmeExamples, RunAsWrittenFromAnInstalledTree)
{
	const std::vector<std::string> blocks = readmeExamples(bytes(fs::path(VYX_SOURCE_DIR) / "README.md"));
	ASSERT_GE(blocks.size(), 3u);
	std::string script;
	for (const std::string& b : blocks)
		script += b;
	std::string out;
	const int status = runShell(Checkout, script, environment(), out);
	// No failed call (the shell stops at the first command that fails), no warning box.
	ASSERT_EQ(status, 0) << out;
	EXPECT_EQ(out.find("[answer: "), std::string::npos) << out;
	// Nothing of the user's left in the build tree: the settings went to the home folder.
	EXPECT_TRUE(fs::exists(Home / ".config" / "vyx" / "registry.dat")) << out;

	// What the examples wrote, read back.
	EXPECT_NO_FATAL_FAILURE(expectAPicture(Checkout / "out" / "box.png"));
	EXPECT_NO_FATAL_FAILURE(expectAPicture(Checkout / "out" / "leg.png"));
	EXPECT_NO_FATAL_FAILURE(expectAPicture(Checkout / "out" / "box_ig.png"));
	VX3D::CZone zone;
	CIFile zoneFile;
	ASSERT_TRUE(zoneFile.open((Checkout / "out" / "land" / "zones" / "1_AA.zone").string())) << out;
	zone.serial(zoneFile);
	EXPECT_GT(zone.getNumPatchs(), 0);
	EXPECT_TRUE(fs::exists(Checkout / "out" / "land" / "zoneKests" / "1_AA.kestzone"));

	// The utility copied out of the installed tree still finds its driver there for the zone's
	// snapshot, and the user's stelvane.cfg in the registry's folder.
	fs::create_directories(Dir / "elsewhere");
	fs::copy_file(Home / "vyx" / "lib" / "stelvane_utility.so", Dir / "elsewhere" / "stelvane_utility.so");
	fs::copy_file(Home / "vyx" / "lib" / "stelvane.cfg", Home / ".config" / "vyx" / "stelvane.cfg");
	std::string job = bytes(Checkout / "job.ms");
	const std::string noSnapshot = "#() false false)";
	ASSERT_NE(job.find(noSnapshot), std::string::npos);
	job.replace(job.find(noSnapshot), noSnapshot.size(), "#() false true)");
	std::ofstream(Checkout / "job.ms") << job;
	const std::string copied = "vyx_host --plugin " + (Home / "vyx" / "lib" / "vyx_patch_converter.so").string() +
	                           " --plugin " + (Home / "vyx" / "lib" / "vyx_patch_paint.so").string() + " --plugin " +
	                           (Dir / "elsewhere" / "stelvane_utility.so").string() + " --script-file job.ms\n";
	std::vector<std::string> env = environment();
	for (std::string& e : env)
		if (e.rfind("PATH=", 0) == 0)
			e = "PATH=" + (Home / "vyx" / "bin").string() + ":" + e.substr(5);
	ASSERT_EQ(runShell(Checkout, copied, env, out), 0) << out;
	EXPECT_EQ(out.find("[answer: "), std::string::npos) << out;
	EXPECT_NO_FATAL_FAILURE(expectAPicture(Checkout / "out" / "land" / "zoneBitmaps" / "1_AA.tga"));
}
