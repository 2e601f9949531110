// Test main: every test binary runs in a fresh temporary working directory, removed at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of live heap bytes (its header is not shipped with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "test_support.h"
#include "virtual_display.h"

#if defined(__SANITIZE_ADDRESS__)
// This compiler's sanitizer reads the bounds of a loaded library's thread-local block from the 16
// bytes before it whenever the block starts 16 bytes into a page. A heap block there (the GL
// libraries' compiler library has one per thread) gives bounds that are no memory at all, and the
// leak checker's scan at exit crashes reading them. Untracked, such blocks are still reached
// through the threads' own thread-local tables.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
	return "intercept_tls_get_addr=0";
}
#endif

namespace
{
std::filesystem::path WorkDir;

// Stops the server: a server that has not left a few seconds after being asked is killed, so
// that a program never waits on it at exit.
void stopOwnDisplay(pid_t pid)
{
	kill(pid, SIGTERM);
	for (int i = 0; i < 300; ++i)
	{
		if (waitpid(pid, nullptr, WNOHANG) == pid)
			return;
		usleep(10000);
	}
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
}

// Programs run side by side on one X server cover each other's windows, which tests read back
// and send input to: asked to (VYX_TEST_OWN_DISPLAY=1, with a DISPLAY), a test program starts a
// virtual X server of its own and runs on it, of the screen VYX_TEST_SCREEN gives (WxHxD) if set.
// Gives the server's process, or 0.
pid_t startOwnDisplay()
{
	const char* asked = std::getenv("VYX_TEST_OWN_DISPLAY");
	if (!asked || std::strcmp(asked, "1") != 0 || !std::getenv("DISPLAY"))
		return 0;
	std::string display;
	const char* screen = std::getenv("VYX_TEST_SCREEN");
	const pid_t pid =
	    screen && *screen ? VXTEST::startVirtualDisplay(display, screen) : VXTEST::startVirtualDisplay(display);
	if (!pid)
		return 0;
	setenv("DISPLAY", display.c_str(), 1);
	// What this program starts runs on the same server.
	unsetenv("VYX_TEST_OWN_DISPLAY");
	return pid;
}
} // namespace

namespace VXTEST
{
const std::filesystem::path& workDir()
{
	return WorkDir;
}

pid_t startVirtualDisplay(std::string& display, const char* screen)
{
	if (access("/usr/bin/Xvfb", X_OK) != 0)
		return 0;
	int fds[2];
	if (pipe(fds) != 0)
		return 0;
	// The server ends with this program, however it ends.
	const pid_t pid = fork();
	if (pid == 0)
	{
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		dup2(fds[1], 3);
		const int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
		      static_cast<char*>(nullptr));
		_exit(127);
	}
	const bool started = pid > 0;
	close(fds[1]);
	// The server writes its display number once it listens.
	std::string number;
	pollfd wait{fds[0], POLLIN, 0};
	char c = 0;
	while (started && poll(&wait, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
		number += c;
	close(fds[0]);
	if (!started)
		return 0;
	if (number.empty())
	{
		stopOwnDisplay(pid);
		return 0;
	}
	display = ":" + number;
	return pid;
}

void stopVirtualDisplay(pid_t server)
{
	if (server > 0)
		stopOwnDisplay(server);
}

size_t liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	return __sanitizer_get_current_allocated_bytes();
#else
	struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
#endif
}

std::set<long> threadIds()
{
#if defined(__SANITIZE_THREAD__)
	// The thread sanitizer brings up a thread of its own at the first thread start, for good:
	// started here, it is in every list rather than new in the one after.
	static const bool runtimeThread = []
	{
		std::thread([] {}).join();
		return true;
	}();
	(void)runtimeThread;
#endif
	std::set<long> ids;
	std::error_code ec;
	for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
		ids.insert(std::strtol(entry.path().filename().c_str(), nullptr, 10));
	return ids;
}
} // namespace VXTEST

// The window toolkit's libraries keep their caches (fonts, settings, the bus) to the end, in every
// program that opened a screen (the screen tests, and the export's View, which opens one).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
	       "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libgio-2.0.so\n";
}

int main(int argc, char** argv)
{
	// A death test's child run anew works in its parent's folder, which the parent removes: a
	// folder of its own would be left behind by its death.
	const char* parentDir = std::getenv("VYX_TEST_WORK_DIR");
	const bool deathChild =
	    parentDir && *parentDir &&
	    std::any_of(argv + 1, argv + argc,
	                [](const char* a) { return std::strncmp(a, "--gtest_internal_run_death_test", 31) == 0; });
	testing::InitGoogleTest(&argc, argv);
	// Tests read the null driver's records across frames; a long run drops them frame by frame.
	setenv("VYX_NULL_DRIVER_RECORD_ALL", "1", 0);

	std::string buf;
	if (deathChild)
		buf = parentDir;
	else
	{
		const char* tmp = std::getenv("TMPDIR");
		buf = std::string(tmp && *tmp ? tmp : "/tmp") + "/vyx_test_XXXXXX";
		if (!mkdtemp(buf.data()))
		{
			std::perror("mkdtemp");
			return 2;
		}
		setenv("VYX_TEST_WORK_DIR", buf.c_str(), 1);
	}
	WorkDir = buf;
	if (chdir(buf.c_str()) != 0)
	{
		std::perror("chdir");
		return 2;
	}

	const pid_t display = startOwnDisplay();

	// The registry of this run and of every process it starts lives in its folder.
	setenv("VYX_CONFIG_HOME", (WorkDir / "config").c_str(), 1);
	// So is the state folder (logs, plug-in settings, textures an import writes out).
	setenv("XDG_STATE_HOME", (WorkDir / "state").c_str(), 1);
	// And what the toolkits keep for the user: recent files, settings, caches of shaders and fonts.
	setenv("XDG_DATA_HOME", (WorkDir / "data").c_str(), 1);
	// The desktop's toolkit settings a run is given (a font, say) go into its own config folder;
	// the settings of the shell's own config folder never do.
	if (const char* given = std::getenv("VYX_TEST_TOOLKIT_SETTINGS"))
	{
		std::error_code ignored;
		std::filesystem::create_directories(WorkDir / "xdg-config" / "gtk-3.0", ignored);
		std::filesystem::copy_file(given, WorkDir / "xdg-config" / "gtk-3.0" / "settings.ini", ignored);
	}
	setenv("XDG_CONFIG_HOME", (WorkDir / "xdg-config").c_str(), 1);
	setenv("XDG_CACHE_HOME", (WorkDir / "cache").c_str(), 1);

	VXTEST::installAssertHooks();
	VXTEST::failOnToolkitWarnings();

	for (auto& hook : VXTEST::startHooks())
		hook();

	int result = RUN_ALL_TESTS();

	if (!deathChild && chdir("/") == 0)
	{
		std::error_code ec;
		std::filesystem::remove_all(WorkDir, ec);
	}
	if (display)
		stopOwnDisplay(display);
	return result;
}
