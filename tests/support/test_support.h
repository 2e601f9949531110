// Helpers shared by the test executables.
#ifndef VX_TEST_SUPPORT_H
#define VX_TEST_SUPPORT_H

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <sys/resource.h>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class CApplicationContext;
}

namespace VXTEST
{

// The fresh temporary directory the test binary runs in.
const std::filesystem::path& workDir();

// The bytes the heap holds for live blocks (freed blocks a sanitizer keeps aside not counted).
size_t liveHeapBytes();

// The ids of this process's threads.
std::set<long> threadIds();

// Functions run once before the tests (modules register theirs with a static StartHook).
inline std::vector<std::function<void()>>& startHooks()
{
	static std::vector<std::function<void()>> hooks;
	return hooks;
}

struct StartHook
{
	explicit StartHook(std::function<void()> f) { startHooks().push_back(std::move(f)); }
};

// From then on, a warning or a critical of the window toolkit's libraries fails the running test
// (installed by the test main).
void failOnToolkitWarnings();

// Failed assertions and stops are counted by a hook (installed by the test main) instead of
// breaking; requested debug breaks are counted too and never trap.
void installAssertHooks();
VXMISC::uint32 assertCount();
VXMISC::uint32 breakCount();
void resetAssertCount();
// The expression text of the last failed assertion ("STOP" for a stop).
std::string lastAssertExpression();

// Counts the assertions failed during its life.
class CAssertCounter
{
public:
	CAssertCounter() : _Start(assertCount()) {}
	VXMISC::uint32 count() const { return assertCount() - _Start; }

private:
	VXMISC::uint32 _Start;
};

// Writes past `bytes` in any file fail with EFBIG while it lives (the limit's signal ignored), as
// writes to a full disk fail.
class CFileSizeLimit
{
public:
	explicit CFileSizeLimit(rlim_t bytes)
	{
		getrlimit(RLIMIT_FSIZE, &_Before);
		struct sigaction ignore
		{
		};
		ignore.sa_handler = SIG_IGN;
		sigaction(SIGXFSZ, &ignore, &_Signal);
		rlimit small = _Before;
		small.rlim_cur = bytes;
		setrlimit(RLIMIT_FSIZE, &small);
	}
	~CFileSizeLimit()
	{
		setrlimit(RLIMIT_FSIZE, &_Before);
		sigaction(SIGXFSZ, &_Signal, nullptr);
	}
	CFileSizeLimit(const CFileSizeLimit&) = delete;
	CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
	rlimit _Before{};
	struct sigaction _Signal
	{
	};
};

// Leak checking off in the processes started while it lives (a sanitized host reports a
// plug-in's data as leaked once it unloads the plug-in at exit); the options are put back after.
class CChildLeakCheckOff
{
public:
	CChildLeakCheckOff()
	{
		if (const char* options = std::getenv("ASAN_OPTIONS"))
			_Saved = options;
		setenv("ASAN_OPTIONS", (_Saved ? *_Saved + ":" : std::string()).append("detect_leaks=0").c_str(), 1);
	}
	~CChildLeakCheckOff()
	{
		if (_Saved)
			setenv("ASAN_OPTIONS", _Saved->c_str(), 1);
		else
			unsetenv("ASAN_OPTIONS");
	}
	CChildLeakCheckOff(const CChildLeakCheckOff&) = delete;
	CChildLeakCheckOff& operator=(const CChildLeakCheckOff&) = delete;

private:
	std::optional<std::string> _Saved;
};

// A suite's engine context (made here unless one is up already) and its folder, name in the work
// directory; at the end the folder goes, then the debug logs and the context if it made them.
class CSuiteContext
{
public:
	explicit CSuiteContext(const std::string& name);
	~CSuiteContext();
	CSuiteContext(const CSuiteContext&) = delete;
	CSuiteContext& operator=(const CSuiteContext&) = delete;
	const std::string& folder() const { return _Folder; }

private:
	std::string _Folder;
	std::unique_ptr<VXMISC::CApplicationContext> _Context;
};

} // namespace VXTEST

#endif
