// Assertions in tests: counted instead of breaking into a debugger.
#include <atomic>
#include <mutex>
#include <string>

#include "test_support.h"
#include "vyx/misc/debug.h"
#include "win/debug_output.h"
#include "win/debugger.h"

namespace
{
std::atomic<VXMISC::uint32> AssertCount{0};
std::atomic<VXMISC::uint32> BreakCount{0};
std::mutex LastLock;
std::string LastExpression;

void countAssert(const char*, VXMISC::sint32, const char*, const char* expression)
{
	AssertCount++;
	std::lock_guard<std::mutex> guard(LastLock);
	LastExpression = expression ? expression : "STOP";
}

void countBreak(const char*, int, const char*)
{
	BreakCount++;
}

// Debugger output of tests goes nowhere.
class CSilentDebugOutput : public VXWIN::IDebugOutputSink
{
public:
	void output(const std::u16string&) override {}
} SilentDebugOutput;
} // namespace

namespace VXTEST
{

void installAssertHooks()
{
	VXMISC::setAssertObserver(countAssert);
	VXWIN::setBreakHook(countBreak);
	// As under a debugger: no report window opens, and breaks are asked for and counted.
	VXWIN::forceDebuggerPresent(1);
	VXWIN::setDebugOutputSink(&SilentDebugOutput);
}

VXMISC::uint32 assertCount()
{
	return AssertCount.load();
}

VXMISC::uint32 breakCount()
{
	return BreakCount.load();
}

void resetAssertCount()
{
	AssertCount = 0;
	BreakCount = 0;
	std::lock_guard<std::mutex> guard(LastLock);
	LastExpression.clear();
}

std::string lastAssertExpression()
{
	std::lock_guard<std::mutex> guard(LastLock);
	return LastExpression;
}

} // namespace VXTEST
