// Test main: every test binary runs in a fresh temporary working directory, removed at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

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
} // namespace VXTEST

int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);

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
