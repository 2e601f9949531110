#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "win/debugger.h"

using namespace VXWIN;

TEST(Debugger, TracerPidFromTheStatusText)
{
	struct
	{
		const char* text;
		int pid;
	} cases[] = {
	    {"Name:\tx\nTracerPid:\t0\nUid:\t0\n", 0},
	    {"Name:\tx\nTracerPid:\t4242\n", 4242},
	    {"TracerPid: 7", 7},
	    {"Name:\tx\n", 0},
	    {"NotTracerPid:\t9\n", 0},
	    {"TracerPid:\t99999999999999\n", 999999999}, // bounded, still non-zero
	    {"", 0},
	};
	for (auto& c : cases)
		EXPECT_EQ(parseTracerPid(c.text), c.pid) << c.text;
}

namespace
{
int Breaks = 0;
std::string LastFile;
void countingHook(const char* file, int, const char*)
{
	++Breaks;
	LastFile = file;
}
} // namespace

TEST(Debugger, BreaksGoThroughTheHookOrAreALoggedNoOp)
{
	forceDebuggerPresent(0);
	EXPECT_FALSE(isDebuggerPresent());
	forceDebuggerPresent(1);
	EXPECT_TRUE(isDebuggerPresent());
	forceDebuggerPresent(-1);
	// The test runs without a tracer.
	EXPECT_FALSE(isDebuggerPresent());

	TBreakHook previous = setBreakHook(countingHook);
	debugBreak("site.cpp", 12, "f");
	EXPECT_EQ(Breaks, 1);
	EXPECT_EQ(LastFile, "site.cpp");
	setBreakHook(nullptr);

	// Without a hook or a debugger the break is a line on standard error, and the process goes on.
	testing::internal::CaptureStderr();
	debugBreak("site.cpp", 12, "f");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("site.cpp:12"), std::string::npos);
	EXPECT_NE(err.find("no debugger attached"), std::string::npos);
	setBreakHook(previous);
}
