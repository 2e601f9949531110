#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/types_vx.h"

using namespace VXMISC;

TEST(Types, FixedSizes)
{
	static_assert(sizeof(sint8) == 1 && sizeof(uint16) == 2 && sizeof(sint32) == 4 && sizeof(uint64) == 8);
	static_assert(sizeof(ucchar) == 2);
	SUCCEED();
}

TEST(CrtRand, MatchesTheRuntimeSequence)
{
	// First values of the original runtime's rand() after the default seed 1, and after seed 0.
	CCrtRandom r;
	const sint32 seed1[] = {41, 18467, 6334, 26500, 19169};
	for (sint32 v : seed1)
		EXPECT_EQ(r.next(), v);
	r.seed(0);
	const sint32 seed0[] = {38, 7719, 21238, 2437, 8855};
	for (sint32 v : seed0)
		EXPECT_EQ(r.next(), v);
}

TEST(CrtRand, ProcessGeneratorReseeds)
{
	crtSrand(1);
	EXPECT_EQ(crtRand(), 41);
	EXPECT_EQ(crtRand(), 18467);
	crtSrand(1);
	EXPECT_EQ(crtRand(), 41);
	// The state taken puts the sequence back where it was.
	const uint32 state = crtRandState();
	const sint32 next = crtRand();
	crtRand();
	crtSrand(state);
	EXPECT_EQ(crtRand(), next);
	CCrtRandom same(state);
	same.next();
	EXPECT_EQ(crtRandState(), same.state());
}

TEST(TestMain, RunsInAFreshWorkingDirectory)
{
	EXPECT_EQ(std::filesystem::current_path(), VXTEST::workDir());
	EXPECT_EQ(VXTEST::workDir().filename().string().rfind("vyx_test_", 0), 0u);
}

// A death test's child run anew works in its parent's folder, which the parent removes: it makes
// no folder of its own that its death would leave behind.
TEST(TestMainDeathTest, AChildRunAnewWorksInItsParentsFolder)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    std::error_code ec;
		    const std::filesystem::path parent =
		        std::filesystem::read_symlink("/proc/" + std::to_string(getppid()) + "/cwd", ec);
		    std::exit(!ec && VXTEST::workDir() == parent && std::filesystem::current_path() == parent ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}
