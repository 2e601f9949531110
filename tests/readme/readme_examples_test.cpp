// The README's examples as a user runs them: the build tree installed into a prefix of the test's
// own, then every indented command marked as an example, in order, in one shell, on a fresh home
// (no configuration folder yet), from a folder outside the checkout, the windowed ones on an X
// server of the test's own. A failed command, a warning box or a missing output fails the test.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_land.h"
#include "test_support.h"
#include "virtual_display.h"
#include "vyx/3d/tile_bank.h"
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
	std::ofstream(dir.parent_path() / "examples.sh") << script;
	std::vector<std::string> args{"/bin/sh", "-ex", (dir.parent_path() / "examples.sh").string()};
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
	posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
	posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_adddup2(&fa, 1, 2);
	pid_t pid = 0;
	int status = -1;
	if (posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv.data(), envp.data()) == 0)
		waitpid(pid, &status, 0);
	posix_spawn_file_actions_destroy(&fa);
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

// An X server of the test's own on a free display, and a hand that closes the viewer's main window
// by its close box once it shows, as a user ends the windowed viewer; the paint window and the
// others it leaves alone. Counts the windows it closed.
class CClosingDisplay
{
public:
	CClosingDisplay()
	{
		_Server = VXTEST::startVirtualDisplay(Name, "1280x1024x24");
		if (_Server)
			_Hand = std::thread([this] { closeWindows(); });
	}
	~CClosingDisplay()
	{
		_Stop = true;
		if (_Hand.joinable())
			_Hand.join();
		VXTEST::stopVirtualDisplay(_Server);
	}
	CClosingDisplay(const CClosingDisplay&) = delete;
	CClosingDisplay& operator=(const CClosingDisplay&) = delete;

	std::string Name; // empty without a server
	std::atomic<int> Closed{0};

private:
	void closeWindows()
	{
		Display* x = XOpenDisplay(Name.c_str());
		if (!x)
			return;
		// A window that goes while it is looked at answers BadWindow: it is gone, nothing more.
		XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
		const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
		const Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
		while (!_Stop)
		{
			Window root = 0, parent = 0, *children = nullptr;
			unsigned count = 0;
			if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
			{
				for (unsigned i = 0; i < count; ++i)
				{
					XWindowAttributes a;
					Atom* wanted = nullptr;
					int n = 0;
					bool closable = false;
					char* title = nullptr;
					const bool viewer =
					    XFetchName(x, children[i], &title) && title && std::string(title) == "Vyx model inspector";
					if (title)
						XFree(title);
					if (viewer && XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable &&
					    XGetWMProtocols(x, children[i], &wanted, &n))
					{
						for (int k = 0; k < n; ++k)
							closable = closable || wanted[k] == deleteWindow;
						XFree(wanted);
					}
					if (!closable)
						continue;
					XEvent close{};
					close.xclient.type = ClientMessage;
					close.xclient.window = children[i];
					close.xclient.message_type = protocols;
					close.xclient.format = 32;
					close.xclient.data.l[0] = long(deleteWindow);
					close.xclient.data.l[1] = CurrentTime;
					XSendEvent(x, children[i], False, NoEventMask, &close);
					++Closed;
				}
				if (children)
					XFree(children);
			}
			XSync(x, False);
			std::this_thread::sleep_for(std::chrono::milliseconds(500));
		}
		XCloseDisplay(x);
	}

	pid_t _Server = 0;
	std::thread _Hand;
	std::atomic<bool> _Stop{false};
};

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
		// A checkout as the install command sees it: the build tree, whose install script installs
		// the build this test belongs to. Nothing else of the sources is there to lean on.
		fs::create_symlink(fs::path(VYX_TEST_BINARY_DIR) / "cmake_install.cmake",
		                   Checkout / "build" / "release" / "cmake_install.cmake");
	}
	void TearDown() override { fs::remove_all(Dir); }

	// A user's environment kept inside the test's folder: the registry, the state and the
	// temporary files under its home, and the caches too (Mesa's shader cache takes the account's
	// home from the password file, not from HOME).
	std::vector<std::string> environment(const std::string& display) const
	{
		std::vector<std::string> env{"HOME=" + Home.string(), "TMPDIR=" + (Dir / "tmp").string(),
		                             "XDG_CACHE_HOME=" + (Home / ".cache").string()};
		if (!display.empty())
			env.push_back("DISPLAY=" + display);
		std::string asan = "ASAN_OPTIONS=detect_leaks=0";
		for (char** e = environ; *e; ++e)
		{
			const std::string v(*e);
			const std::string name = v.substr(0, v.find('='));
			if (name == "ASAN_OPTIONS")
				asan = v + ":detect_leaks=0";
			else if (name == "PATH" || name == "UBSAN_OPTIONS" || name == "LANG")
				env.push_back(v);
		}
		env.push_back(asan);
		return env;
	}
	// The environment with the installed host first on the path.
	std::vector<std::string> installedEnvironment() const
	{
		std::vector<std::string> env = environment(std::string());
		for (std::string& e : env)
			if (e.rfind("PATH=", 0) == 0)
				e = "PATH=" + (Home / "vyx" / "bin").string() + ":" + e.substr(5);
		return env;
	}

	fs::path Dir, Home, Checkout;
};

const char* const Plugins[] = {"vyx_export.so",          "stelvane_utility.so", "vyx_patch_edit.so",
                               "vyx_patch_converter.so", "tileset_tool.so",     "vyx_vertex_tree_paint.so",
                               "vyx_patch_paint.so"};

} // namespace

TEST_F(ReadmeExamples, RunAsWrittenFromAnInstalledTree)
{
	if (!fs::is_directory("/usr/share/assimp/models"))
		GTEST_SKIP() << "no test models";
	const std::vector<std::string> blocks = readmeExamples(bytes(fs::path(VYX_SOURCE_DIR) / "README.md"));
	ASSERT_GE(blocks.size(), 3u);
	std::string script;
	for (const std::string& b : blocks)
		script += b;
	std::string out;
	int status = -1;
	int closed = 0;
	{
		CClosingDisplay display;
		ASSERT_FALSE(display.Name.empty()) << "no X server of the test's own (Xvfb)";
		status = runShell(Checkout, script, environment(display.Name), out);
		closed = display.Closed;
	}
	// No failed command (the shell stops at the first that fails), no warning box.
	ASSERT_EQ(status, 0) << out;
	EXPECT_EQ(out.find("[answer: "), std::string::npos) << out;
	// The box's mesh as --list prints it, its fields as the README gives them.
	EXPECT_NE(out.find("$'1'\tmesh\tparent $'box.obj'\t12 triangles\n"), std::string::npos) << out;
	// Each shape's textures are where the viewer looks for them by the time it is exported.
	EXPECT_EQ(out.find("not found on the search paths"), std::string::npos) << out;
	const fs::path work = Home / "vyx-work";
	// The settings went to the home's configuration folder, the outputs to the user's folder, nothing
	// into the checkout.
	EXPECT_TRUE(fs::exists(Home / ".config" / "vyx" / "registry.dat")) << out;
	EXPECT_FALSE(fs::exists(Checkout / "out"));
	// The windowed viewer ran on the user's own configuration, and was closed by its close box.
	EXPECT_GT(closed, 0);
	const std::string log = bytes(Home / ".local" / "state" / "vyx" / "log.log");
	EXPECT_NE(log.find("Model inspector configuration file is '" +
	                   (Home / ".config" / "vyx" / "model_inspector.cfg").string() + "'"),
	          std::string::npos)
	    << out;

	// What the examples wrote, read back.
	EXPECT_NO_FATAL_FAILURE(expectAPicture(work / "out" / "box.png"));
	EXPECT_NO_FATAL_FAILURE(expectAPicture(work / "out" / "leg.png"));
	EXPECT_NO_FATAL_FAILURE(expectAPicture(work / "out" / "box_ig.png"));
	const fs::path zoneFile = work / "out" / "land" / "zones" / "1_AA.zone";
	VX3D::CZone zone;
	CIFile zoneIn;
	ASSERT_TRUE(zoneIn.open(zoneFile.string())) << out;
	zone.serial(zoneIn);
	EXPECT_EQ(zone.getNumPatchs(), 16);
	EXPECT_TRUE(fs::exists(work / "out" / "land" / "zoneKests" / "1_AA.kestzone"));

	// The road of the checkout on the main job's bank, written by its code, through the build
	// tree's host and plug-ins: the same zone, byte for byte.
	const fs::path demo = Dir / "demo";
	for (const char* sub : {"landscape", "land/zones", "land/zoneBitmaps", "land/zoneKests"})
		fs::create_directories(demo / sub);
	VXDEMO::CDemoBank bank;
	std::string error;
	ASSERT_TRUE(VXDEMO::writeTileBank((demo / "landscape").string(), "demo.bank", bank, error)) << error;
	std::ofstream(demo / "job.ms") << "bank = \"" << (demo / "landscape" / "demo.bank").string() << "\"\nfolder = \""
	                               << (demo / "land").string() << "\"\n"
	                               << bytes(fs::path(VYX_SOURCE_DIR) / "data" / "landscape" / "landscape_road.ms");
	const fs::path lib = fs::path(VYX_TEST_BINARY_DIR) / "lib";
	const std::string built = (fs::path(VYX_TEST_BINARY_DIR) / "bin" / "vyx_host").string() + " --plugin " +
	                          (lib / "vyx_patch_converter.so").string() + " --plugin " +
	                          (lib / "vyx_patch_paint.so").string() + " --plugin " +
	                          (lib / "stelvane_utility.so").string() + " --script-file job.ms\n";
	ASSERT_EQ(runShell(demo, built, environment(std::string()), out), 0) << out;
	const std::string demoZone = bytes(demo / "land" / "zones" / "1_AA.zone");
	ASSERT_FALSE(demoZone.empty());
	EXPECT_TRUE(bytes(zoneFile) == demoZone) << "the installed road's zone differs from the main job's";
}

// Each installed plug-in, copied into a folder of its own, loads with the installed host; the
// Stelvane utility copied so still finds its driver for the zone's snapshot.
TEST_F(ReadmeExamples, CopiedPluginsLoadWithTheInstalledHost)
{
	std::string out;
	ASSERT_EQ(
	    runShell(Checkout, "cmake --install build/release --prefix \"$HOME/vyx\"\n", environment(std::string()), out),
	    0)
	    << out;
	const fs::path lib = Home / "vyx" / "lib";
	for (const char* plugin : Plugins)
	{
		SCOPED_TRACE(plugin);
		const fs::path folder = Dir / "copies" / fs::path(plugin).stem();
		fs::create_directories(folder);
		fs::copy_file(lib / plugin, folder / plugin);
		ASSERT_EQ(runShell(folder, std::string("vyx_host --plugin ./") + plugin + " --script 'print 7'\n",
		                   installedEnvironment(), out),
		          0)
		    << out;
		EXPECT_NE(out.find("\n7\n"), std::string::npos) << out;
	}

	// The road with a snapshot, its paint modifier and utility copies: the keys and the grid from the
	// user's own keys.cfg and stelvane.cfg, as the README has it.
	fs::create_directories(Home / ".config" / "vyx");
	for (const char* cfg : {"stelvane.cfg", "keys.cfg"})
		fs::copy_file(lib / cfg, Home / ".config" / "vyx" / cfg);
	const fs::path work = Dir / "work";
	for (const char* sub : {"out/land/zones", "out/land/zoneBitmaps", "out/land/zoneKests"})
		fs::create_directories(work / sub);
	const fs::path land = Home / "vyx" / "share" / "vyx" / "landscape";
	std::string road = bytes(land / "landscape_road.ms");
	const std::string noSnapshot = "#() false false)";
	ASSERT_NE(road.find(noSnapshot), std::string::npos);
	road.replace(road.find(noSnapshot), noSnapshot.size(), "#() false true)");
	std::ofstream(work / "job.ms") << "bank = \"" << (land / "demo.bank").string() << "\"\nfolder = \""
	                               << (work / "out" / "land").string() << "\"\n"
	                               << road;
	const std::string copied = "vyx_host --plugin " + (lib / "vyx_patch_converter.so").string() + " --plugin " +
	                           (Dir / "copies" / "vyx_patch_paint" / "vyx_patch_paint.so").string() + " --plugin " +
	                           (Dir / "copies" / "stelvane_utility" / "stelvane_utility.so").string() +
	                           " --script-file job.ms\n";
	ASSERT_EQ(runShell(work, copied, installedEnvironment(), out), 0) << out;
	EXPECT_EQ(out.find("[answer: "), std::string::npos) << out;
	EXPECT_NO_FATAL_FAILURE(expectAPicture(work / "out" / "land" / "zoneBitmaps" / "1_AA.tga"));

	// An installed tree without the OpenGL driver: no paint window can start, so each of the road's
	// 20 strokes fails, naming why, and the driver's box is told once with its count.
	const fs::path bare = Dir / "no_driver";
	fs::copy(Home / "vyx", bare, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
	for (const char* driver : {"opengl", "opengles", "direct3d"})
		ASSERT_TRUE(fs::remove(bare / "lib" / ("libvyx_drv_" + std::string(driver) + "_win_r.so"))) << driver;
	std::ofstream(work / "job.ms") << "bank = \"" << (land / "demo.bank").string() << "\"\nfolder = \""
	                               << (work / "out" / "land").string() << "\"\n"
	                               << bytes(land / "landscape_road.ms");
	const std::string noDriver = (bare / "bin" / "vyx_host").string() + " --plugin " +
	                             (bare / "lib" / "vyx_patch_converter.so").string() + " --plugin " +
	                             (bare / "lib" / "vyx_patch_paint.so").string() + " --plugin " +
	                             (bare / "lib" / "stelvane_utility.so").string() + " --script-file job.ms\n";
	ASSERT_EQ(runShell(work, noDriver, environment(std::string()), out), 1) << out;
	const auto count = [&out](const std::string& text)
	{
		size_t n = 0;
		for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size()))
			++n;
		return n;
	};
	EXPECT_EQ(count(": the paint window did not start: vyx_drv_opengl_win not found\n"), 20u) << out;
	EXPECT_EQ(count("[Vyx driver utility]"), 1u) << out;
	EXPECT_EQ(count("vyx_host: message box \"Vyx driver utility\": vyx_drv_opengl_win not found: shown 20 times\n"), 1u)
	    << out;
}

// The install's manifest names every file it laid out, the sample bank and its tiles too, so that
// the README's uninstall, run in the checkout, leaves no file in the prefix; a prefix given relative
// to the folder the install runs in is taken from there, the bank naming its tiles' folder in full.
// The manifest is taken from the install script's own list (the build tree's install_manifest.txt is
// shared by every install of the build).
TEST_F(ReadmeExamples, UninstallByTheManifestLeavesNoFile)
{
	const fs::path prefix = Home / "vyx", manifest = Dir / "manifest.txt";
	std::ofstream(Dir / "install.cmake") << "include(\"" << VYX_TEST_BINARY_DIR << "/cmake_install.cmake\")\n"
	                                     << "list(JOIN CMAKE_INSTALL_MANIFEST_FILES \"\\n\" files)\n"
	                                     << "file(WRITE \"" << manifest.string() << "\" \"${files}\\n\")\n";
	const std::pair<std::string, fs::path> cases[] = {{"\"$HOME/vyx\"", Checkout}, {"vyx", Home}};
	for (const auto& [given, from] : cases)
	{
		SCOPED_TRACE(given);
		fs::remove_all(prefix);
		std::string out;
		ASSERT_EQ(runShell(from,
		                   "cmake -DCMAKE_INSTALL_PREFIX=" + given + " -P " + (Dir / "install.cmake").string() + "\n",
		                   environment(std::string()), out),
		          0)
		    << out;
		const fs::path land = prefix / "share" / "vyx" / "landscape";
		VX3D::CTileBank bank;
		CIFile in;
		ASSERT_TRUE(in.open((land / "demo.bank").string())) << out;
		bank.serial(in);
		EXPECT_EQ(bank.getAbsPath(), land.string() + "/");
		ASSERT_EQ(
		    runShell(Checkout, "xargs -d '\\n' rm -f < " + manifest.string() + "\n", environment(std::string()), out),
		    0)
		    << out;
		std::string left;
		for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix))
			if (!e.is_directory())
				left += fs::relative(e.path(), prefix).string() + "\n";
		EXPECT_EQ(left, "") << "left behind by the manifest";
	}
}

// A staged install (DESTDIR) under a prefix of spaces, quotes, non-ASCII letters and a ";", put in
// its place, then moved to another folder: every driver name links to its driver there, and the
// moved tree runs the viewer on the driver of the other name and the landscape road on its own.
TEST_F(ReadmeExamples, AStagedInstallMovedElsewhereStandsAlone)
{
	const fs::path prefix = Dir / "d\xc3\xa9p\xc3\xb4t 'a' \"b\";c" / "vyx", stage = Dir / "stage";
	std::vector<std::string> env = environment(std::string());
	env.push_back("PREFIX=" + prefix.string());
	env.push_back("DESTDIR=" + stage.string());
	std::string out;
	ASSERT_EQ(runShell(Checkout, "cmake --install build/release --prefix \"$PREFIX\"\n", env, out), 0) << out;
	EXPECT_FALSE(fs::exists(prefix)) << "the staged install wrote into its prefix";
	fs::create_directories(prefix.parent_path());
	fs::rename(stage / prefix.relative_path(), prefix);
	const fs::path moved = Dir / "moved \xc3\xa9 ';\"" / "vyx";
	fs::create_directories(moved.parent_path());
	fs::rename(prefix, moved);

	const fs::path lib = moved / "lib";
	for (const auto& [name, driver] : {std::pair{"opengles", "opengl"}, {"direct3d", "opengl"}, {"xaudio2", "openal"}})
	{
		const fs::path link = lib / ("libvyx_drv_" + std::string(name) + "_win_r.so");
		EXPECT_TRUE(fs::is_symlink(link)) << link;
		EXPECT_TRUE(fs::exists(link) && fs::equivalent(link, lib / ("libvyx_drv_" + std::string(driver) + "_win_r.so")))
		    << link;
	}

	fs::create_directories(Home / ".config" / "vyx");
	{
		std::ofstream cfg(Home / ".config" / "vyx" / "model_inspector.cfg");
		cfg << "driver = \"direct3d\";\n";
	}
	const fs::path work = Dir / "work";
	for (const char* sub : {"out/land/zones", "out/land/zoneBitmaps", "out/land/zoneKests"})
		fs::create_directories(work / sub);
	const fs::path land = moved / "share" / "vyx" / "landscape";
	// The bank's path as a script string: its quote escaped.
	std::string bank = (land / "demo.bank").string();
	bank.replace(bank.find('"'), 1, "\\\"");
	std::ofstream(work / "job.ms") << "bank = \"" << bank << "\"\nfolder = \"" << (work / "out" / "land").string()
	                               << "\"\n"
	                               << bytes(land / "landscape_road.ms");
	env = environment(std::string());
	env.push_back("VYX=" + moved.string());
	ASSERT_EQ(
	    runShell(work,
	             "\"$VYX/bin/vyx_host\" --view --shot out/empty.png\n"
	             "\"$VYX/bin/vyx_host\" --plugin \"$VYX/lib/vyx_patch_converter.so\" --plugin "
	             "\"$VYX/lib/vyx_patch_paint.so\" --plugin \"$VYX/lib/stelvane_utility.so\" --script-file job.ms\n",
	             env, out),
	    0)
	    << out;
	EXPECT_NE(out.find("VyxKestExportZone land \"1_AA.kestzone\" #() false false: true"), std::string::npos) << out;
	EXPECT_TRUE(fs::exists(work / "out" / "land" / "zones" / "1_AA.zone")) << out;
}

// A driver link the install cannot make fails the install, naming it.
TEST_F(ReadmeExamples, AnInstallThatCannotMakeADriverLinkFails)
{
	fs::create_directories(Home / "vyx" / "lib" / "libvyx_drv_direct3d_win_r.so" / "taken");
	std::string out;
	EXPECT_NE(
	    runShell(Checkout, "cmake --install build/release --prefix \"$HOME/vyx\"\n", environment(std::string()), out),
	    0)
	    << out;
	EXPECT_NE(out.find("libvyx_drv_direct3d_win_r.so"), std::string::npos) << out;
}
