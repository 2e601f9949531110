/*
 * Checks the engine's locks for exclusion, re-entrance and error reports, using real threads and,
 * for named mutexes, forked child processes. A typical test holds a lock in one place, lets
 * another thread or process try to enter, and reads a flag to see whether it got in. Tests of the
 * system mutexes share a fixture that records the error log and shortens the wait limit, so the
 * reports can be compared as exact texts. The spin mutex is observed through a replaceable sleep
 * function instead.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mutex.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

// Records the error lines and shortens the wait limit of the system mutexes.
struct MutexFixture : testing::Test
{
	// Receives what the mutexes write to the error log. It lives as long as one test, while the
	// log is global.
	CRecordingDisplayer Errors{"ERRORS"};
	void SetUp() override
	{
		// The logs have to exist before a displayer can be added to ErrorLog.
		initDebugLogs();
		ErrorLog->addDisplayer(&Errors);
		// With 100 ms a dead lock report arrives quickly. The text of the report is fixed and
		// speaks of 10s whatever the limit.
		setMutexWaitLimitMs(100);
	}
	void TearDown() override
	{
		// Has to happen before the fixture is destroyed, or the global log would keep a pointer to
		// a dead displayer.
		ErrorLog->removeDisplayer(&Errors);
		setMutexWaitLimitMs(10000);
	}
};

// A name of this process only, so that test programs running side by side do not meet.
std::string uniqueName(const char* base)
{
	// Tests that fork build the name before the fork. Called in the child, this would give the
	// child's process number and so a different mutex.
	return std::string(base) + "-" + std::to_string(getpid());
}

// Guards Sleeps, which the waiting thread fills while the test thread polls its size.
std::mutex SleepsLock;
std::vector<uint32> Sleeps;
// Stands in for the spin mutex's sleep: it notes the time asked for but sleeps 2 ms at most. The
// guard's scope ends before the sleep, so the polling thread is not held up.
void recordSleep(uint32 ms)
{
	{
		std::lock_guard<std::mutex> g(SleepsLock);
		Sleeps.push_back(ms);
	}
	sleepMs(ms > 2 ? 2 : ms); // keep the test short
}

} // namespace

TEST(FairMutex, NamedRecursiveAndExclusive)
{
	CFairMutex unnamed;
	EXPECT_EQ(unnamed.getName(), "unset mutex name");
	CFairMutex m("LOG1");
	EXPECT_EQ(m.getName(), "LOG1");
	m.enter();
	m.enter(); // re-entrant for its owner
	std::atomic<bool> taken{false};
	std::thread other(
	    [&]
	    {
		    m.enter();
		    taken = true;
		    m.leave();
	    });
	// Gives the other thread time to reach enter. A slow machine cannot fail the check after it,
	// since the flag stays false as long as the mutex is held.
	sleepMs(20);
	EXPECT_FALSE(taken);
	// Two enters need two leaves: after this first one the mutex is still owned.
	m.leave();
	sleepMs(20);
	EXPECT_FALSE(taken);
	m.leave();
	other.join();
	EXPECT_TRUE(taken);
}

TEST(SynchronizedValue, AccessHoldsTheLock)
{
	CSynchronizedValue<int> value("counter");
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
		    [&]
		    {
			    for (int i = 0; i < 1000; ++i)
			    {
				    // The access object holds the lock from its construction to the end of the
				    // loop body, so no increment is lost: 4 threads of 1000 give 4000.
				    CSynchronizedValue<int>::CAccess access(value);
				    access.value()++;
			    }
		    });
	for (auto& t : threads)
		t.join();
	CSynchronizedValue<int>::CAccess access(value);
	EXPECT_EQ(access.value(), 4000);
}

TEST(SpinMutex, BackOffSequenceAndExclusion)
{
	// Attempts 0 to 14 do not sleep. Attempt 15 sleeps 2 ms, and the time doubles up to 128 ms at
	// attempt 21, where it stays. That makes 15 + 8 = 23 entries, the count awaited below.
	std::vector<uint32> expected(15, 0);
	for (uint32 ms : {2, 4, 8, 16, 32, 64, 128, 128})
		expected.push_back(ms);
	for (uint32 i = 0; i < expected.size(); ++i)
		EXPECT_EQ(CSpinMutex::backOffMs(i), expected[i]) << i;

	CSpinMutex spin;
	Sleeps.clear();
	// The sleep function is shared by all spin mutexes, so it is installed before the contention
	// starts and taken out again only after the waiter has been joined.
	CSpinMutex::setSleepFunction(recordSleep);
	// Taken before the waiter starts, so the waiter is certain to find it held and to go through
	// the whole sequence.
	spin.enter();
	std::atomic<bool> taken{false};
	std::thread waiter(
	    [&]
	    {
		    CSpinMutexGuard guard(spin);
		    taken = true;
	    });
	// Hold until the waiter has grown its sleeps to 128 ms.
	for (int i = 0; i < 2000; ++i)
	{
		{
			std::lock_guard<std::mutex> g(SleepsLock);
			if (Sleeps.size() >= 23)
				break;
		}
		sleepMs(1);
	}
	EXPECT_FALSE(taken);
	spin.leave();
	waiter.join();
	CSpinMutex::setSleepFunction(nullptr);
	EXPECT_TRUE(taken);
	// The copy of the first 23 entries needs at least that many. The waiter may have slept more
	// often before the release.
	ASSERT_GE(Sleeps.size(), 23u);
	EXPECT_EQ(std::vector<uint32>(Sleeps.begin(), Sleeps.begin() + 23), expected);

	// Two threads increment under the lock without losing a count.
	int counter = 0;
	// The counter is a plain int, so only the spin mutex keeps the sum right: four threads of
	// 10000 increments each make 40000.
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
		    [&]
		    {
			    for (int i = 0; i < 10000; ++i)
			    {
				    CSpinMutexGuard g(spin);
				    ++counter;
			    }
		    });
	for (auto& t : threads)
		t.join();
	EXPECT_EQ(counter, 40000);
}

TEST_F(MutexFixture, DeadLockIsReportedAndTheCallerStillWaits)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the thread sanitizer's build waits without a time limit";
#endif
	CUnfairMutex m;
	std::atomic<bool> release{false};
	std::atomic<bool> held{false};
	std::thread owner(
	    [&]
	    {
		    m.enter();
		    held = true;
		    while (!release)
			    sleepMs(1);
		    m.leave();
	    });
	// Without this wait the second thread could take the mutex first, and no dead lock would
	// arise.
	while (!held)
		sleepMs(1);
	std::atomic<bool> acquired{false};
	std::thread waiter(
	    [&]
	    {
		    m.enter();
		    acquired = true;
		    m.leave();
	    });
	// The limit passes: one report, yet the waiter does not enter without the mutex.
	for (int i = 0; i < 500 && Errors.empty(); ++i)
		sleepMs(2);
	sleepMs(20);
	EXPECT_FALSE(acquired);
	// The owner leaves only now, which lets the blocked enter finish without a second report.
	release = true;
	owner.join();
	waiter.join();
	EXPECT_TRUE(acquired);
	EXPECT_EQ(Errors.texts(),
	          std::vector<std::string>{"Dead lock in a mutex (or more that 10s for the critical section\n"});
}

TEST_F(MutexFixture, AbandonedMutexIsHandedOverAndReported)
{
	CUnfairMutex m;
	// Joining makes sure that the thread has really ended before the mutex is entered below.
	std::thread([&] { m.enter(); }).join(); // ends holding it
	m.enter();
	EXPECT_EQ(Errors.texts(), std::vector<std::string>{"A thread forgot to release the mutex\n"});
	m.enter(); // re-entrant
	m.leave();
	m.leave();
}

TEST_F(MutexFixture, ReleaseByANonOwnerIsReported)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the thread sanitizer follows neither a release by another thread nor a mutex mapped twice";
#endif
	CUnfairMutex m;
	m.enter();
	std::thread([&] { m.leave(); }).join();
	ASSERT_EQ(Errors.Lines.size(), 1u);
	// Only the start is compared, because the hexadecimal value after it is not fixed by the test.
	EXPECT_EQ(Errors.Lines[0].Text.rfind("error while releasing the mutex (0x1 1), 0x", 0), 0u) << Errors.Lines[0].Text;
	m.leave();
}

TEST_F(MutexFixture, NamedMutexesShareOneMutexByName)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the thread sanitizer follows neither a release by another thread nor a mutex mapped twice";
#endif
	const std::string name = uniqueName("vyx-test");
	CNamedMutex a, b, c;
	EXPECT_EQ(a.handle(), nullptr);
	ASSERT_TRUE(a.createByName(name.c_str()));
	ASSERT_TRUE(b.createByName(name.c_str()));
	ASSERT_TRUE(c.createByName((name + "/other").c_str()));
	EXPECT_NE(a.handle(), nullptr);
	// A missing name and one of 300 characters are both refused with false.
	EXPECT_FALSE(CNamedMutex().createByName(nullptr));
	EXPECT_FALSE(CNamedMutex().createByName(std::string(300, 'n').c_str()));

	a.enter();
	c.enter(); // another name, another mutex
	std::atomic<bool> taken{false};
	std::thread t(
	    [&]
	    {
		    b.enter();
		    taken = true;
		    b.leave();
	    });
	sleepMs(20);
	EXPECT_FALSE(taken);
	// Ownership is counted per thread and mutex, not per object: entering through a twice and
	// leaving once through b leaves one level, so the other thread stays out until a leaves again.
	a.enter(); // re-entrant for its owner, whatever the handle
	b.leave();
	sleepMs(20);
	EXPECT_FALSE(taken);
	a.leave();
	t.join();
	EXPECT_TRUE(taken);
	c.leave();
	// Destroying one object gives up only its own handle; b still refers to the mutex.
	a.destroy();
	EXPECT_EQ(a.handle(), nullptr);
	EXPECT_NE(b.handle(), nullptr);
	// Destroyed by all its users, the name starts a fresh mutex.
	b.destroy();
	c.destroy();
	ASSERT_TRUE(a.createByName(name.c_str()));
	a.enter();
	a.leave();
	EXPECT_TRUE(Errors.Lines.empty());
}

TEST_F(MutexFixture, NamedMutexIsSharedWithAChildProcess)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the thread sanitizer follows neither a release by another thread nor a mutex mapped twice";
#endif
	const std::string name = uniqueName("vyx-shared");
	CNamedMutex mine;
	ASSERT_TRUE(mine.createByName(name.c_str()));
	// The child writes one byte after it has entered, so the parent's read returns only once the
	// mutex is held elsewhere.
	int toParent[2];
	ASSERT_EQ(pipe(toParent), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		// Its own object, opened by name: holds the mutex for 300 ms, then leaves.
		close(toParent[0]);
		CNamedMutex other;
		if (!other.createByName(name.c_str()))
			_exit(2);
		other.enter();
		char c = 'T';
		if (write(toParent[1], &c, 1) != 1)
			_exit(3);
		usleep(300000);
		other.leave();
		other.destroy();
		_exit(0);
	}
	// With the parent's copy of the write end closed, a child that dies early makes the read
	// return 0 instead of blocking for ever.
	close(toParent[1]);
	char c = 0;
	ASSERT_EQ(read(toParent[0], &c, 1), 1);
	close(toParent[0]);
	// The 100 ms limit passes while the child holds it: one report, then the wait goes on.
	mine.enter();
	EXPECT_EQ(Errors.texts(),
	          std::vector<std::string>{"Dead lock in a mutex (or more that 10s for the critical section\n"});
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	mine.leave();
}

TEST_F(MutexFixture, NamedMutexLeftHeldByADeadProcessIsHandedOver)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the thread sanitizer follows neither a release by another thread nor a mutex mapped twice";
#endif
	// Taken before the fork so that parent and child use the same name.
	const std::string name = uniqueName("vyx-abandoned");
	CNamedMutex mine;
	ASSERT_TRUE(mine.createByName(name.c_str()));
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		CNamedMutex other;
		if (!other.createByName(name.c_str()))
			_exit(2);
		other.enter();
		// Ends the process at once, without running destructors, so nothing releases the mutex on
		// the way out.
		_exit(0); // ends holding it
	}
	int status = -1;
	// The child has to be gone before the parent enters, otherwise this would be an ordinary wait
	// for a living owner.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	mine.enter();
	EXPECT_EQ(Errors.texts(), std::vector<std::string>{"A thread forgot to release the mutex\n"});
	mine.leave();
	// The second entry has to be silent: taking over repairs the mutex, so the report comes once.
	Errors.clear();
	mine.enter();
	mine.leave();
	EXPECT_TRUE(Errors.Lines.empty());
	// Its last living user gone, the name is removed.
	mine.destroy();
	// The dead child never destroyed its object, yet it does not keep the name alive.
	EXPECT_FALSE(std::filesystem::exists("/dev/shm/vyx_mutex." + name));
}
