#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/tds.h"
#include "vyx/misc/win_thread.h"

using namespace VXMISC;

extern char** environ;

namespace
{

// Waits (bounded) until the condition holds.
template <class F> bool eventually(F condition)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!condition())
	{
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// Records what the thread saw; optionally holds until released.
class CProbe : public IRunnable
{
public:
	std::atomic<int> Runs{0};
	std::atomic<IThread*> Seen{nullptr};
	std::atomic<bool> Hold{false};
	std::atomic<bool> Started{false};
	std::atomic<bool> Ended{false};
	bool Throw = false;

	void run() override
	{
		Seen = IThread::getCurrentThread();
		Started = true;
		while (Hold)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		++Runs;
		Ended = true;
		if (Throw)
			throw std::runtime_error("from run");
	}
	void getName(std::string& result) const override { result = "probe"; }
};

} // namespace

TEST(Thread, CurrentThreadOnEachKindOfThread)
{
	IThread* main = IThread::getCurrentThread();
	ASSERT_NE(main, nullptr);
	auto* wrapper = dynamic_cast<CWinThread*>(main);
	ASSERT_NE(wrapper, nullptr);
	EXPECT_TRUE(wrapper->isMainThreadWrapper());
	EXPECT_EQ(wrapper->getRunnable(), nullptr);
	EXPECT_TRUE(main->isRunning());

	CProbe probe;
	std::unique_ptr<IThread> thread(IThread::create(&probe));
	EXPECT_FALSE(thread->isRunning());
	thread->start();
	EXPECT_NE(static_cast<CWinThread*>(thread.get())->getThreadId(), 0u);
	thread->wait();
	EXPECT_EQ(probe.Seen.load(), thread.get());
	EXPECT_EQ(thread->getRunnable(), &probe);

	IThread* foreign = main;
	std::thread([&] { foreign = IThread::getCurrentThread(); }).join();
	EXPECT_EQ(foreign, nullptr);
}

TEST(Thread, StartTwiceThrowsAndRestartAfterWait)
{
	CProbe probe;
	probe.Hold = true;
	std::unique_ptr<IThread> thread(IThread::create(&probe));
	thread->start();
	ASSERT_TRUE(eventually([&] { return probe.Started.load(); }));
	try
	{
		thread->start();
		ADD_FAILURE() << "second start accepted";
	}
	catch (const EThread& e)
	{
		EXPECT_STREQ(
		    e.what(),
		    "Starting a thread that is already started, existing thread will continue running, this should not happen");
	}
	EXPECT_TRUE(thread->isRunning());
	probe.Hold = false;
	thread->wait();
	EXPECT_FALSE(thread->isRunning());
	EXPECT_EQ(probe.Runs, 1);

	thread->start();
	thread->wait();
	EXPECT_EQ(probe.Runs, 2);

	// Never started: wait returns at once.
	CProbe idle;
	std::unique_ptr<IThread> unstarted(IThread::create(&idle));
	unstarted->wait();
	EXPECT_EQ(idle.Runs, 0);
}

TEST(Thread, EndedThreadIsNotRunningAndEscapingExceptionsEndIt)
{
	CProbe probe;
	probe.Throw = true;
	std::unique_ptr<IThread> thread(IThread::create(&probe, 256 * 1024));
	thread->start();
	ASSERT_TRUE(eventually([&] { return !thread->isRunning(); }));
	EXPECT_EQ(probe.Runs, 1);
	thread->wait();
}

TEST(Thread, DeletingARunningThreadWaitsInsteadOfKilling)
{
	CProbe probe;
	probe.Hold = true;
	IThread* thread = IThread::create(&probe);
	thread->start();
	ASSERT_TRUE(eventually([&] { return probe.Started.load(); }));
	std::thread releaser(
	    [&]
	    {
		    std::this_thread::sleep_for(std::chrono::milliseconds(50));
		    probe.Hold = false;
	    });
	initDebugLogs();
	VXTEST::CRecordingDisplayer warnings;
	WarningLog->addDisplayer(&warnings);
	delete thread;
	WarningLog->removeDisplayer(&warnings);
	// The runnable was allowed to finish its run, and the missing wait was reported.
	EXPECT_TRUE(probe.Ended);
	ASSERT_EQ(warnings.Lines.size(), 1u);
	EXPECT_NE(warnings.Lines[0].Text.find("'probe'"), std::string::npos);
	releaser.join();

	// terminate waits the same way.
	CProbe second;
	std::unique_ptr<IThread> t2(IThread::create(&second));
	t2->start();
	t2->terminate();
	EXPECT_TRUE(second.Ended);
	EXPECT_FALSE(t2->isRunning());
}

TEST(Thread, SuspendResumeAndPriorityAreBookkeeping)
{
	CProbe probe;
	probe.Hold = true;
	CWinThread thread(&probe);
	{
		VXTEST::CAssertCounter asserts;
		thread.setPriority(1);
		thread.suspend();
		thread.incSuspendCount();
		EXPECT_EQ(asserts.count(), 2u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "ThreadHandle");
	}
	EXPECT_EQ(thread.getSuspendCount(), -1);
	thread.start();
	EXPECT_EQ(thread.getSuspendCount(), 0);
	thread.suspend();
	thread.suspend();
	EXPECT_EQ(thread.getSuspendCount(), 1);
	thread.incSuspendCount();
	EXPECT_EQ(thread.getSuspendCount(), 2);
	thread.resume();
	EXPECT_EQ(thread.getSuspendCount(), 0);
	{
		VXTEST::CAssertCounter asserts;
		thread.decSuspendCount();
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "_SuspendCount > 0");
	}
	thread.setPriority(2);
	EXPECT_EQ(thread.getPriority(), 2);
	probe.Hold = false;
	thread.wait();
	EXPECT_EQ(thread.getSuspendCount(), -1);
}

TEST(Thread, ALowerPriorityIsAppliedAndARaiseStaysRecorded)
{
	CProbe probe;
	probe.Hold = true;
	CWinThread thread(&probe);
	thread.start();
	for (int i = 0; i < 1000 && thread.getThreadId() == 0; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	const id_t tid = id_t(thread.getThreadId());
	ASSERT_NE(tid, 0u);
	const int callerBefore = getpriority(PRIO_PROCESS, id_t(gettid()));
	// The system reads back a higher nice value (a lower priority) for that thread alone.
	thread.setPriority(-1);
	EXPECT_GE(getpriority(PRIO_PROCESS, tid), 5);
	thread.setPriority(-2);
	EXPECT_GE(getpriority(PRIO_PROCESS, tid), 10);
	EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), callerBefore);
	// Above normal is never given for real.
	thread.setPriority(2);
	EXPECT_EQ(thread.getPriority(), 2);
	EXPECT_GE(getpriority(PRIO_PROCESS, tid), 0);
	probe.Hold = false;
	thread.wait();
}

namespace
{
// In a process of its own: raises its nice, starts a thread and reads back the nice each
// priority gives it. Exits with the count of wrong values, each told on standard error.
[[noreturn]] void checkPrioritiesAboveTheStartNice()
{
	const id_t self = id_t(gettid());
	errno = 0;
	const int base = getpriority(PRIO_PROCESS, self);
	// Nice 6 leaves room for 10 more; under a higher one, one more than it.
	const int start = base <= 6 ? 6 : std::min(base + 1, 19);
	if (errno != 0 || setpriority(PRIO_PROCESS, self, start) != 0)
		std::_Exit(100);
	CProbe probe;
	probe.Hold = true;
	CWinThread thread(&probe);
	thread.start();
	const id_t tid = id_t(thread.getThreadId());
	// Whether this process may raise a priority again (lower a nice value).
	const bool mayRaise = start > 0 && setpriority(PRIO_PROCESS, self, start - 1) == 0;
	setpriority(PRIO_PROCESS, self, start);
	int wrong = 0;
	auto expect = [&](int priority, int nice)
	{
		thread.setPriority(priority);
		const int got = getpriority(PRIO_PROCESS, tid);
		if (got != nice)
		{
			std::fprintf(stderr, "priority %d from nice %d: nice %d, wanted %d\n", priority, start, got, nice);
			++wrong;
		}
	};
	expect(0, start);
	expect(2, start);
	expect(-1, std::min(start + 5, 19));
	expect(-2, std::min(start + 10, 19));
	expect(-3, 19);
	if (mayRaise)
	{
		expect(0, start);
		expect(-1, std::min(start + 5, 19));
		expect(2, start);
	}
	// The thread's start is its own: a later change of the process's nice leaves it.
	setpriority(PRIO_PROCESS, self, std::min(start + 1, 19));
	expect(-1, std::min(start + 5, 19));
	if (getpriority(PRIO_PROCESS, self) != std::min(start + 1, 19))
		++wrong;
	probe.Hold = false;
	thread.wait();
	std::fflush(stderr);
	std::_Exit(wrong);
}
} // namespace

// Priorities are nice values above the one a thread starts with, never the same values whatever
// the process's nice.
TEST(ThreadNiceDeathTest, PrioritiesAreTakenFromTheNiceTheThreadStartedWith)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(checkPrioritiesAboveTheStartNice(), ::testing::ExitedWithCode(0), "");
}

TEST(Thread, CPUMasks)
{
	CProbe probe;
	probe.Hold = true;
	CWinThread thread(&probe);
	EXPECT_EQ(thread.getCPUMask(), 1u);
	EXPECT_FALSE(thread.setCPUMask(1));

	uint64 processMask = IProcess::getCurrentProcess()->getCPUMask();
	EXPECT_NE(processMask, 0u);
	thread.start();
	uint64 mask = thread.getCPUMask();
	EXPECT_EQ(mask, processMask);
	EXPECT_EQ(thread.getCPUMask(), mask);
	// Pin to the first processor the process may use.
	uint64 first = processMask & (~processMask + 1);
	if (first <= 0xffffffffu)
	{
		EXPECT_TRUE(thread.setCPUMask(first));
		EXPECT_EQ(thread.getCPUMask(), first);
	}
	probe.Hold = false;
	thread.wait();
	EXPECT_TRUE(IProcess::getCurrentProcess()->setCPUMask(processMask) || processMask > 0xffffffffu);
}

TEST(Thread, UserName)
{
	std::unique_ptr<IThread> thread(IThread::create(nullptr));
	EXPECT_FALSE(thread->getUserName().empty());
	EXPECT_THROW(thread->start(), EThread);
}

TEST(Tds, EachThreadHasItsOwnValue)
{
	CTDS slot;
	int a = 1, b = 2;
	EXPECT_EQ(slot.getPointer(), nullptr);
	slot.setPointer(&a);
	void* seen = &b;
	std::thread(
	    [&]
	    {
		    seen = slot.getPointer();
		    slot.setPointer(&b);
	    })
	    .join();
	EXPECT_EQ(seen, nullptr);
	EXPECT_EQ(slot.getPointer(), &a);
}

namespace
{
// A process table for the process functions.
std::map<uint32, std::vector<std::string>> FakeTable;
uint32 FakeUnreadable = 0;

bool fakeEnumProcesses(uint32* ids, uint32 bytes, uint32* used)
{
	uint32 n = 0;
	for (auto& p : FakeTable)
		if (n < bytes / 4)
			ids[n++] = p.first;
	*used = n * 4;
	return true;
}
bool fakeEnumModules(uint32 pid, uint32* modules, uint32 bytes, uint32* needed)
{
	auto it = FakeTable.find(pid);
	if (it == FakeTable.end())
		return false;
	for (uint32 i = 0; i < it->second.size() && i < bytes / 4; ++i)
		modules[i] = i;
	*needed = uint32(it->second.size() * 4);
	return true;
}
uint32 fakeModuleName(uint32 pid, uint32 module, char* name, uint32 size)
{
	const std::string& m = FakeTable.at(pid).at(module);
	if (m.empty())
		return 0;
	snprintf(name, size, "%s", m.c_str());
	return uint32(m.size());
}
bool fakeOpen(uint32 pid)
{
	return pid != FakeUnreadable;
}

struct CFakeProcessTable
{
	CPSAPILib::TEnumProcesses E = CPSAPILib::EnumProcesses;
	CPSAPILib::TEnumProcessModules M = CPSAPILib::EnumProcessModules;
	CPSAPILib::TGetModuleFileNameExA N = CPSAPILib::GetModuleFileNameExA;
	CPSAPILib::TOpenProcess O = CPSAPILib::OpenProcess;
	CFakeProcessTable()
	{
		EXPECT_TRUE(CPSAPILib::init());
		E = CPSAPILib::EnumProcesses;
		M = CPSAPILib::EnumProcessModules;
		N = CPSAPILib::GetModuleFileNameExA;
		O = CPSAPILib::OpenProcess;
		CPSAPILib::EnumProcesses = fakeEnumProcesses;
		CPSAPILib::EnumProcessModules = fakeEnumModules;
		CPSAPILib::GetModuleFileNameExA = fakeModuleName;
		CPSAPILib::OpenProcess = fakeOpen;
	}
	~CFakeProcessTable()
	{
		CPSAPILib::EnumProcesses = E;
		CPSAPILib::EnumProcessModules = M;
		CPSAPILib::GetModuleFileNameExA = N;
		CPSAPILib::OpenProcess = O;
	}
};
} // namespace

TEST(Process, FindsProcessesByModuleFileName)
{
	CFakeProcessTable fake;
	FakeTable.clear();
	FakeTable[4] = {"/usr/lib/libc.so.6", "/opt/tools/Viewer.BIN"};
	FakeTable[9] = {"/opt/other/viewer.bin"};
	for (uint32 pid = 100; pid < 140; ++pid)
		FakeTable[pid] = {"/bin/sh", "", "/lib/a.so", "/lib/b.so", "/lib/c.so"};
	FakeUnreadable = 4;

	// The unreadable process is passed over; the match ignores case and the directory.
	EXPECT_EQ(CWinProcess::findProcessIdByModuleName("VIEWER.bin"), 9u);
	FakeUnreadable = 0;
	EXPECT_EQ(CWinProcess::findProcessIdByModuleName("viewer.bin"), 4u);
	EXPECT_EQ(CWinProcess::findProcessIdByModuleName("tools"), 0u);
	EXPECT_EQ(CWinProcess::findProcessIdByModuleName("missing.so"), 0u);

	std::vector<uint32> ids;
	ASSERT_TRUE(CWinProcess::enumProcessesId(ids));
	EXPECT_EQ(ids.size(), 42u);
	// Modules whose name cannot be read are skipped.
	std::vector<std::string> modules;
	ASSERT_TRUE(CWinProcess::getProcessModules(120, modules));
	EXPECT_EQ(modules, (std::vector<std::string>{"/bin/sh", "/lib/a.so", "/lib/b.so", "/lib/c.so"}));
	EXPECT_FALSE(CWinProcess::getProcessModules(77, modules));
}

TEST(Process, RealProcessTable)
{
	std::vector<uint32> ids;
	ASSERT_TRUE(CWinProcess::enumProcessesId(ids));
	EXPECT_NE(std::find(ids.begin(), ids.end(), uint32(getpid())), ids.end());

	std::vector<std::string> modules;
	ASSERT_TRUE(CWinProcess::getProcessModules(uint32(getpid()), modules));
	char exe[4096] = {};
	ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
	EXPECT_NE(std::find(modules.begin(), modules.end(), std::string(exe)), modules.end());

	// Another test binary of this name may run at the same time: any process found has the module.
	std::string name = std::string(exe).substr(std::string(exe).rfind('/') + 1);
	for (char& c : name)
		c = char(toupper(static_cast<unsigned char>(c)));
	uint32 found = CWinProcess::findProcessIdByModuleName(name);
	EXPECT_NE(found, 0u);

	EXPECT_FALSE(CWinProcess::terminateProcess(0));
	EXPECT_FALSE(CWinProcess::terminateProcess(0xfffffff0u));

	pid_t child;
	char sleepPath[] = "/bin/sleep";
	char seconds[] = "30";
	char* argv[] = {sleepPath, seconds, nullptr};
	ASSERT_EQ(posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ), 0);
	EXPECT_TRUE(CWinProcess::terminateProcess(uint32(child), 3));
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFSIGNALED(status));
}
