// Test main: every test binary runs in a fresh temporary working directory, removed at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of live heap bytes (its header is not shipped with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "test_support.h"

namespace
{
std::filesystem::path WorkDir;
} // namespace

namespace VXTEST
{
const std::filesystem::path& workDir()
{
	return WorkDir;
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
} // namespace VXTEST

int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	// Tests read the null driver's records across frames; a long run drops them frame by frame.
	setenv("VYX_NULL_DRIVER_RECORD_ALL", "1", 0);

	const char* tmp = std::getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vyx_test_XXXXXX";
	std::string buf = pattern;
	if (!mkdtemp(buf.data()))
	{
		std::perror("mkdtemp");
		return 2;
	}
	WorkDir = buf;
	if (chdir(buf.c_str()) != 0)
	{
		std::perror("chdir");
		return 2;
	}

	// The registry of this run and of every process it starts lives in its folder.
	setenv("VYX_CONFIG_HOME", (WorkDir / "config").c_str(), 1);

	VXTEST::installAssertHooks();

	for (auto& hook : VXTEST::startHooks())
		hook();

	int result = RUN_ALL_TESTS();

	if (chdir("/") == 0)
	{
		std::error_code ec;
		std::filesystem::remove_all(WorkDir, ec);
	}
	return result;
}
